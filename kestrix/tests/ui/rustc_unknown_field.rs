use kestrix::Error;

// rustc's complaint about an unknown name points at the format string.
#[derive(Debug, Error)]
#[error("code {missing} here")]
pub struct E {
    pub code: u8,
}
