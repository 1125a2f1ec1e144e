use kestrix::Error;

// Every variant takes the enum's marker and must have one field.
#[derive(Debug, Error)]
#[error(transparent)]
pub enum E {
    A(std::io::Error),
    B(std::io::Error, u8),
}
