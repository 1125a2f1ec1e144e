use kestrix::Error;

// A backtrace field is allowed beside a from field, any other field is not.
#[derive(Debug, Error)]
#[error("e")]
pub struct E {
    #[from]
    pub cause: std::io::Error,
    pub trace: std::backtrace::Backtrace,
    pub code: u8,
}
