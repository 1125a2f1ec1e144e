use kestrix::Error;

#[derive(Debug, Error)]
#[error("{}", .0u8)]
pub struct E(pub u8);
