use kestrix::Error;

#[derive(Debug, Error)]
#[error(transparent)]
pub struct E {
    pub cause: std::io::Error,
    pub code: u8,
}
