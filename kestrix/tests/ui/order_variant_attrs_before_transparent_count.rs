use kestrix::Error;

// A variant's own attributes are checked before its transparent shape.
#[derive(Debug, Error)]
pub enum E {
    #[error(transparent)]
    #[from]
    A(std::io::Error, u8),
}
