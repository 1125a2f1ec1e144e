use kestrix::Error;

// The enum's own attributes come before any of its variants.
#[derive(Debug, Error)]
#[error("e")]
#[backtrace]
pub enum E {
    #[error(transparent)]
    A,
}
