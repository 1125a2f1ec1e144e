use kestrix::Error;

#[derive(Debug, Error)]
pub enum E {
    /// Nothing to forward to.
    #[error(transparent)]
    Empty,
}
