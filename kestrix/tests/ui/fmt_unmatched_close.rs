use kestrix::Error;

#[derive(Debug, Error)]
#[error("a}b")]
pub struct E;
