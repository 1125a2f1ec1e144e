use kestrix::Error;

// One past the largest tuple index, inside a group.
#[derive(Debug, Error)]
#[error("{}", (.4294967296))]
pub struct E(pub u8);
