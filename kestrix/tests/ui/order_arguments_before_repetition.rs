use kestrix::Error;

// A second display attribute reports its own bad arguments first.
#[derive(Debug, Error)]
#[error("a")]
#[error("b", .0u8)]
pub struct E(pub u8);
