use kestrix::Error;

#[derive(Debug, Error)]
#[error("e")]
pub struct E {
    #[source(x)]
    pub cause: std::io::Error,
}
