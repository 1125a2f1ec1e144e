//! `#[derive(Error)]` for your own error types.

pub use kestrix_derive::Error;
