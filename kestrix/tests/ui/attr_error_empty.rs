use kestrix::Error;

#[derive(Debug, Error)]
pub enum E {
    #[error()]
    A,
}
