use kestrix::Error;

// Too large for a field position: left as written for rustc.
#[derive(Debug, Error)]
#[error("{99999999999}")]
pub struct E(pub u8);
