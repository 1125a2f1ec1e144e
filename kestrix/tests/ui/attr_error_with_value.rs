use kestrix::Error;

#[derive(Debug, Error)]
#[error = "e"]
pub struct E;
