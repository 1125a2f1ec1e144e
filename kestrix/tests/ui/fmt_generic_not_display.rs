use kestrix::Error;
use std::fmt::Display;

#[derive(Debug)]
pub struct Opaque;

// `{0}` bounds `T: Display` on the Display impl; rustc rejects the use, not
// the derive.
#[derive(Debug, Error)]
#[error("wrapped {0}")]
pub struct Wrapped<T>(pub T);

fn show(_: impl Display) {}

pub fn f() {
    show(Wrapped(Opaque));
}
