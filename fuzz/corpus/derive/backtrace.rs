#[derive(Error, Debug)]
pub enum Failure {
    #[error("parse failed")]
    Parse {
        #[from]
        source: std::num::ParseIntError,
        #[backtrace]
        trace: Option<std::backtrace::Backtrace>,
    },
    #[error("io failed: {0}")]
    Io(#[source] #[backtrace] io::Error),
}
