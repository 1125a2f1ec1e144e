use kestrix::Error;

#[derive(Debug, Error)]
#[error("e")]
pub struct E {
    #[from]
    #[error(transparent)]
    pub cause: std::io::Error,
}
