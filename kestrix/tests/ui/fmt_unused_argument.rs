use kestrix::Error;

#[derive(Debug, Error)]
#[error("fixed", .a)]
pub struct E {
    pub a: u8,
}
