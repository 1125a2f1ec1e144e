use kestrix::Error;
use std::io;

// Types are compared as written: `io::Error` and `std::io::Error` differ.
#[derive(Debug, Error)]
pub enum E {
    #[error("a")]
    A(#[from] io::Error),
    #[error("b")]
    B(#[from] std::io::Error),
    #[error("c")]
    C(#[from] io::Error),
}
