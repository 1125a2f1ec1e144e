use kestrix::Error;

#[derive(Debug, Error)]
#[error("e")]
pub struct E {
    #[error("code")]
    pub code: u8,
}
