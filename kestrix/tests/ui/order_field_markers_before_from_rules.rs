use kestrix::Error;

// Every field's markers are read before `#[from]` is weighed against the
// source and the other fields.
#[derive(Debug, Error)]
#[error("e")]
pub struct E {
    #[from]
    pub a: std::io::Error,
    #[source]
    pub b: std::io::Error,
    #[error(transparent)]
    pub c: u8,
}
