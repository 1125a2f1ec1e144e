use kestrix::Error;

// A reference does not count as mentioning `T`, so no bound is inferred for
// it; without the user's own `T: Display` rustc rejects the format string.
#[derive(Debug, Error)]
#[error("borrowed {0}")]
pub struct Borrowed<'a, T>(pub &'a T);
