use kestrix::Error;

// A named field keeps its text, so rustc points at the format spec itself.
#[derive(Debug, Error)]
#[error("{code:y}")]
pub struct E {
    pub code: u8,
}
