use kestrix::Error;

// A variant's own rules come before its missing display attribute.
#[derive(Debug, Error)]
pub enum E {
    #[error("a")]
    A,
    B(#[from] std::io::Error, u8),
}
