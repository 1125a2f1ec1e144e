use kestrix::Error;

#[derive(Debug, Error)]
#[error("e")]
pub struct E {
    #[backtrace] #[backtrace]
    pub trace: std::backtrace::Backtrace,
}
