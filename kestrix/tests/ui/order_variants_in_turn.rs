use kestrix::Error;

// Each variant is checked in full before the next one.
#[derive(Debug, Error)]
pub enum E {
    #[error("a")]
    A,
    B,
    #[error(transparent)]
    C(std::io::Error, std::io::Error),
}
