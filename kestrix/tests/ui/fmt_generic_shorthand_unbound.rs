use kestrix::Error;

// Extra arguments are the user's expressions: nothing is inferred from them,
// and rustc points at the shorthand that needs the bound.
#[derive(Debug, Error)]
#[error("value {}", .0)]
pub struct Shorthand<T>(pub T);
