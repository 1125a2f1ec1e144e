use kestrix::Error;

#[derive(Debug, Error)]
pub enum E {
    #[error("a")]
    #[error("b")]
    A,
}
