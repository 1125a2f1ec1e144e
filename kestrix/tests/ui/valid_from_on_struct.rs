use kestrix::Error;

#[derive(Debug, Error)]
#[error("e")]
#[from]
pub struct E(pub std::io::Error);
