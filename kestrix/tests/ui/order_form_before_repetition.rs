use kestrix::Error;

#[derive(Debug, Error)]
#[error("e")]
pub struct E {
    #[source] #[source(x)]
    pub cause: std::io::Error,
}
