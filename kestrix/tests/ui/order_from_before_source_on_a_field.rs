use kestrix::Error;

// On one field a repeated `#[from]` is reported before a repeated `#[source]`.
#[derive(Debug, Error)]
#[error("e")]
pub struct E {
    #[from]
    #[source]
    pub a: std::io::Error,
    #[source] #[from]
    pub b: std::io::Error,
}
