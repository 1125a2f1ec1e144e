use kestrix::Error;

// `self` has no raw form, so `r#self` is left in the string for rustc.
#[derive(Debug, Error)]
#[error("{r#self}")]
pub struct E {
    pub code: u8,
}
