use kestrix::Error;

#[derive(Debug, Error)]
#[error("{} and {}", .a)]
pub struct E {
    pub a: u8,
}
