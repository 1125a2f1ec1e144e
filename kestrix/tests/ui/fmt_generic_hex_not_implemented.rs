use kestrix::Error;
use std::fmt::Display;

#[derive(Debug, Error)]
#[error("hex {value:x}")]
pub struct Hex<T> {
    pub value: T,
}

fn show(_: impl Display) {}

pub fn f() {
    show(Hex { value: String::new() });
}
