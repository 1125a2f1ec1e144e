use kestrix::Error;

#[derive(Debug, Error)]
#[error("e")]
pub struct E {
    #[from]
    pub a: std::io::Error,
    #[source]
    pub b: std::io::Error,
}
