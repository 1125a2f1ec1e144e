use kestrix::Error;

// `{0}` is rewritten to `{_0}` under the string's own span, and rustc counts
// its columns in the rewritten text: the mark lands one character late.
#[derive(Debug, Error)]
#[error("{0:y}")]
pub struct E(pub u8);
