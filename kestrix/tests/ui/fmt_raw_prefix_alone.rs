use kestrix::Error;

// A bare `r#` is no name; the string goes to rustc as written.
#[derive(Debug, Error)]
#[error("{r#}")]
pub struct E {
    pub code: u8,
}
