use kestrix::Error;

#[derive(Debug, Error)]
#[error("e")]
pub struct E {
    #[source]
    #[backtrace]
    #[source]
    pub cause: std::io::Error,
}
