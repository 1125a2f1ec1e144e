use kestrix::Error;

// The field list is checked as a whole before any single field.
#[derive(Debug, Error)]
#[error("e")]
pub struct E {
    #[error("a")]
    #[source]
    pub a: std::io::Error,
    #[source]
    pub b: std::io::Error,
}
