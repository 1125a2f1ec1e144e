use kestrix::Error;

#[derive(Debug)]
pub struct Opaque;

#[derive(Debug, Error)]
#[error("value {value}")]
pub struct E {
    pub value: Opaque,
}
