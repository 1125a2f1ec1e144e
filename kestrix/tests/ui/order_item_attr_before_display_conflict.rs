use kestrix::Error;

// A helper attribute on the item is reported before the display conflict and
// before the transparent item's missing field.
#[derive(Debug, Error)]
#[error(transparent)]
#[error("e")]
#[source]
#[backtrace]
pub struct E;
