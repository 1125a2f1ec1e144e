use kestrix::Error;

#[derive(Debug, Error)]
#[error("e")]
pub struct E<'a> {
    /// Borrowed cause.
    #[source]
    pub cause: Option<&'a std::io::Error>,
}
