use kestrix::Error;

#[derive(Debug, Error)]
#[error(transparent)]
pub struct E(#[source] pub std::io::Error);
