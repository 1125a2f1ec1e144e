use kestrix::Error;

// The extra field beside `#[from]` is reported before the borrowed source.
#[derive(Debug, Error)]
#[error("e")]
pub struct E<'a>(pub u8, #[from] pub &'a std::io::Error);
