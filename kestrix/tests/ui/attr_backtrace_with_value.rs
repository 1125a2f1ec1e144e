use kestrix::Error;

#[derive(Debug, Error)]
#[error("e")]
pub struct E {
    #[backtrace = "x"]
    pub trace: std::backtrace::Backtrace,
}
