//! kestrix renamed in `[dependencies]`, its derive named by path.

use errs::Error;

include!("../../errors.rs");

#[derive(errs::Error, Debug)]
#[error("code {0}")]
pub struct Coded(pub u16, #[source] pub LoadError);

#[test]
fn derive_by_path() {
    use std::error::Error as _;
    let e = Coded(7, LoadError::Other("inner".into()));
    assert_eq!(e.to_string(), "code 7");
    assert_eq!(e.source().unwrap().to_string(), "inner");
}
