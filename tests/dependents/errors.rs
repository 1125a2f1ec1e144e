// Error types using every path into the runtime crate, and the tests of
// their behaviour; each crate here includes them with `Error` in scope
// however it reaches kestrix.

use std::path::PathBuf;

#[derive(Error, Debug)]
pub enum LoadError {
    #[error("cannot read {path}")]
    Read {
        path: PathBuf,
        #[source]
        cause: std::io::Error,
    },
    #[error("bad number {0}")]
    Number(#[from] std::num::ParseIntError),
    #[error(transparent)]
    Other(Box<dyn std::error::Error + Send + Sync>),
}

#[test]
fn errors_behave() {
    use std::error::Error as _;

    let e = LoadError::Read {
        path: PathBuf::from("/etc/app.toml"),
        cause: std::io::Error::other("denied"),
    };
    assert_eq!(e.to_string(), "cannot read /etc/app.toml");
    assert_eq!(e.source().unwrap().to_string(), "denied");
    let e = LoadError::from("x".parse::<u8>().unwrap_err());
    assert_eq!(e.to_string(), "bad number invalid digit found in string");
    let e = LoadError::Other("opaque".into());
    assert_eq!(e.to_string(), "opaque");
}
