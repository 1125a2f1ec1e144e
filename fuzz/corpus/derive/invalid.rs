#[derive(Error, Debug)]
#[error("first")]
#[error("second")]
pub struct Twice {
    #[from]
    #[from]
    a: io::Error,
    #[source]
    b: fmt::Error,
}
