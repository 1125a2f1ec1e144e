use kestrix::Error;

#[derive(Debug, Error)]
#[error(transparent)]
#[error(transparent)]
pub struct E(pub std::io::Error);
