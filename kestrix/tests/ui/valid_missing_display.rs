use kestrix::Error;

// A transparent variant needs no display string; `C` does.
#[derive(Debug, Error)]
pub enum E {
    #[error("a")]
    A,
    #[error(transparent)]
    B(std::io::Error),
    /// Undocumented display.
    C {
        code: u8,
    },
}
