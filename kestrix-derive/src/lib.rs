//! The derive macro of `kestrix`: `#[derive(Error)]`.
//!
//! Depend on the `kestrix` crate, which re-exports this derive and documents
//! its attributes. This crate only hands the item's tokens to the expansion
//! engine (C++, compiled by the build script) through `kestrix-bridge` and
//! returns its answer to the compiler.

extern crate proc_macro;

use proc_macro::TokenStream;
use std::os::raw::c_int;

// Named here rather than in the bridge: the engine's static library is
// linked for this crate, and a linker reading it before the bridge's rlib
// would not see a reference made only from there.
extern "C" {
    fn kestrix_derive_error(
        input: *const u8,
        len: usize,
        out: *mut *mut u8,
        out_len: *mut usize,
    ) -> c_int;
    fn kestrix_free(bytes: *mut u8);
}

/// Derives `std::error::Error`, `Display` and `From` from `#[error(...)]`,
/// `#[source]`, `#[from]` and `#[backtrace]`. See the `kestrix` crate.
#[proc_macro_derive(Error, attributes(backtrace, error, from, source))]
pub fn derive_error(input: TokenStream) -> TokenStream {
    let engine = kestrix_bridge::Engine {
        entry: kestrix_derive_error,
        free: kestrix_free,
    };
    kestrix_bridge::call(engine, input)
}
