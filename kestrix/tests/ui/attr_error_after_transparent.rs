use kestrix::Error;

#[derive(Debug, Error)]
#[error(transparent, "e")]
pub struct E(pub std::io::Error);
