use kestrix::Error;

#[derive(Debug, Error)]
#[error(42)]
pub struct E;
