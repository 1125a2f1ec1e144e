use kestrix::Error;

// A transparent struct's `#[source]` is reported before the field's own
// misplaced marker.
#[derive(Debug, Error)]
#[error(transparent)]
pub struct E(#[error(transparent)] #[source] std::io::Error);
