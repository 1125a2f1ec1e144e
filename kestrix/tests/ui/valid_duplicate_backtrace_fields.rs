use kestrix::Error;
use std::backtrace::Backtrace;

#[derive(Debug, Error)]
#[error("e")]
pub struct E {
    #[backtrace]
    pub first: Backtrace,
    #[backtrace]
    pub second: Backtrace,
}
