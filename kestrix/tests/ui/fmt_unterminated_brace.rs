use kestrix::Error;

// The derive leaves a string ending in `{` alone; rustc rejects it inside it.
#[derive(Debug, Error)]
#[error("code {")]
pub struct E {
    pub code: u8,
}
