use kestrix::Error;
use std::io;

// Two spellings of one type pass the derive; the compiler rejects the second
// conversion.
#[derive(Debug, Error)]
pub enum E {
    #[error("a")]
    A(#[from] io::Error),
    #[error("b")]
    B(#[from] std::io::Error),
}
