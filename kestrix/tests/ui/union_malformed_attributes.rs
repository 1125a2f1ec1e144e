use kestrix::Error;

// A union is rejected before any of its attributes is read.
#[derive(Error)]
#[error]
pub union U {
    #[source(x)]
    #[from]
    #[from]
    pub a: u8,
}
