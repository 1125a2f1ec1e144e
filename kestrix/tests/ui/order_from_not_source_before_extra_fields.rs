use kestrix::Error;

// A `#[from]` away from the `#[source]` field is reported before the extra field.
#[derive(Debug, Error)]
#[error("e")]
pub struct E {
    pub code: u8,
    #[source]
    pub cause: std::io::Error,
    #[from]
    pub other: std::fmt::Error,
}
