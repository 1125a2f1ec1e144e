use kestrix::Error;

#[derive(Debug, Error)]
pub enum E {
    #[error("a")]
    #[source]
    A(std::io::Error),
}
