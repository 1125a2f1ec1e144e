use kestrix::Error;
use std::io;

// Types are compared by their tokens, so spacing does not make them differ.
#[derive(Debug, Error)]
pub enum E {
    #[error("a")]
    A(#[from] io::Error),
    #[error("b")]
    B(#[from] io :: Error),
}
