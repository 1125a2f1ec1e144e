use kestrix::Error;

#[derive(Debug, Error)]
pub enum E {
    #[error("a")]
    A(#[source] std::io::Error, #[source] std::fmt::Error),
}
