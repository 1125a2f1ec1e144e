//! A crate that re-exports the derive for crates that do not depend on
//! kestrix: the runtime crate under its name, and the derive.

pub use kestrix;
pub use kestrix::Error;
