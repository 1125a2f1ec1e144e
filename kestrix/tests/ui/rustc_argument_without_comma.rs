use kestrix::Error;

// Arguments are passed on as written; rustc rejects the missing comma.
#[derive(Debug, Error)]
#[error("x" a)]
pub struct E {
    pub a: u8,
}
