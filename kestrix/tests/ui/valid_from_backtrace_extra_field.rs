use kestrix::Error;

// The from field is its own backtrace, so a second field is one too many.
#[derive(Debug, Error)]
pub enum E {
    #[error("e")]
    A(#[from] #[backtrace] std::io::Error, std::backtrace::Backtrace),
}
