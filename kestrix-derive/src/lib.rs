//! The derive macro of `kestrix`: `#[derive(Error)]`.
//!
//! Depend on the `kestrix` crate, which re-exports this derive and documents
//! its attributes. This crate only hands the item's tokens to the expansion
//! engine (C++, compiled by the build script) and turns its answer back into
//! tokens for the compiler.

extern crate proc_macro;

mod bridge;

use proc_macro::TokenStream;

/// Derives `std::error::Error`, `Display` and `From` from `#[error(...)]`,
/// `#[source]`, `#[from]` and `#[backtrace]`. See the `kestrix` crate.
#[proc_macro_derive(Error, attributes(backtrace, error, from, source))]
pub fn derive_error(input: TokenStream) -> TokenStream {
    bridge::derive_error(input)
}
