use kestrix::Error;

// A `from` with arguments is not ours and does not count.
#[derive(Debug, Error)]
#[error("e")]
pub struct E(
    #[from] #[from(other)] #[doc = "x"] #[from]
    pub std::io::Error,
);
