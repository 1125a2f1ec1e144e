use kestrix::Error;

// `A` lacks a display string, but reading `B`'s attributes fails first.
#[derive(Debug, Error)]
pub enum E {
    A,
    #[error("b")]
    B(#[from] #[from] std::io::Error),
}
