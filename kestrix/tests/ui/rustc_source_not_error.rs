use kestrix::Error;

#[derive(Debug)]
pub struct Opaque;

// rustc's complaint about the source field points at its attribute.
#[derive(Debug, Error)]
#[error("e")]
pub struct E {
    #[source]
    pub cause: Opaque,
}
