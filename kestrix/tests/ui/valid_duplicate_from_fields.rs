use kestrix::Error;

#[derive(Debug, Error)]
#[error("e")]
pub struct E {
    #[from]
    pub a: std::io::Error,
    #[from]
    pub b: std::fmt::Error,
}
