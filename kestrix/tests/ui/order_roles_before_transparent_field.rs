use kestrix::Error;

// A repeated role on a field is reported before the field's transparent marker.
#[derive(Debug, Error)]
#[error("e")]
pub struct E {
    #[backtrace]
    pub a: std::backtrace::Backtrace,
    #[error(transparent)]
    #[backtrace]
    pub b: std::backtrace::Backtrace,
}
