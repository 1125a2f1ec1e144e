use kestrix::Error;

// Conversions are compared only once every variant has passed.
#[derive(Debug, Error)]
pub enum E {
    #[error("a")]
    A(#[from] std::io::Error),
    #[error("b")]
    B(#[from] std::io::Error),
    C,
}
