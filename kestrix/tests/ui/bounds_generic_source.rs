use kestrix::Error;

// The error impl holds only where the source type is an error itself.
#[derive(Debug, Error)]
#[error("wrapped")]
pub struct Wrap<T> {
    #[source]
    pub cause: T,
}

pub fn as_error(wrap: &Wrap<u8>) -> &(dyn std::error::Error + 'static) {
    wrap
}
