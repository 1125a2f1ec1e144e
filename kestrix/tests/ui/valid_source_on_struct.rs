use kestrix::Error;

#[derive(Debug, Error)]
#[error("e")]
#[source]
pub struct E {
    #[source]
    pub cause: std::io::Error,
}
