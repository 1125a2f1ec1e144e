use kestrix::Error;

// The variant takes the enum's display string, which clashes with its marker.
#[derive(Debug, Error)]
#[error("e")]
pub enum E {
    A,
    #[error(transparent)]
    B(std::io::Error),
}
