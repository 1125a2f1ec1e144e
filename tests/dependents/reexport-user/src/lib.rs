//! The derive through a re-export: `kestrix` brought into scope from the
//! crate that re-exports it, where the derive is used.

use common::kestrix;

#[derive(common::Error, Debug)]
#[error("reached through common")]
pub struct Reexported;

use common::Error;

include!("../../errors.rs");

pub mod nested {
    use common::kestrix;

    #[derive(common::Error, Debug)]
    #[error("nested {0}")]
    pub struct Nested(pub u8);
}

#[test]
fn derive_at_the_root_and_in_a_module() {
    assert_eq!(Reexported.to_string(), "reached through common");
    assert_eq!(nested::Nested(3).to_string(), "nested 3");
}
