use kestrix::Error;

#[derive(Debug, Error)]
#[error(transparent)]
#[error("e")]
pub struct E(pub std::io::Error);
