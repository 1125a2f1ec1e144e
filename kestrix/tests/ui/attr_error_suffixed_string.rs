use kestrix::Error;

#[derive(Debug, Error)]
#[error("x"suffix)]
pub struct E;
