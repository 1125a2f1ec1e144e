use kestrix::Error;

// The enum's string is resolved against each variant's own fields: `Empty`
// has no field 0, so `{0}` stays a positional argument that rustc misses.
#[derive(Debug, Error)]
#[error("bad {0}")]
pub enum E {
    Value(u8),
    Empty,
}
