use kestrix::Error;

#[derive(Debug, Error)]
pub enum E {
    #[error(transparent)]
    Io {
        #[source]
        cause: std::io::Error,
    },
}
