use kestrix::Error;

// Item attributes are checked before fields, `#[from]` before `#[source]`.
#[derive(Debug, Error)]
#[error("e")]
#[source]
#[from]
pub struct E {
    #[source]
    pub a: std::io::Error,
    #[source]
    pub b: std::io::Error,
}
