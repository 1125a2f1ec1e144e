use kestrix::Error;

#[derive(Debug, Error)]
#[backtrace]
pub enum E {
    #[error("a")]
    A,
}
