#[derive(Error, Debug)]
pub enum ParseError<'a, T: fmt::Debug, E = io::Error>
where
    T: Clone + 'static,
{
    #[error("unexpected {found:?} at {pos}, wanted {}", .wanted.join(", "))]
    Unexpected { found: T, pos: usize, wanted: Vec<&'a str> },
    #[error("inner: {0}")]
    Inner(#[source] E),
    #[error("{0:#x} is out of range")]
    Range(u64),
}
