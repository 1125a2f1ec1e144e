#[derive(Error, Debug)]
#[error("failed to read {path}: {source}")]
pub struct ReadError {
    path: PathBuf,
    #[source]
    source: io::Error,
    backtrace: Backtrace,
}
