use kestrix::Error;

// Only the plain word is the keyword.
#[derive(Debug, Error)]
#[error(r#transparent)]
pub struct E(pub std::io::Error);
