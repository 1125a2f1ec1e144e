use kestrix::Error;

#[derive(Debug, Error)]
#[error]
pub struct E;
