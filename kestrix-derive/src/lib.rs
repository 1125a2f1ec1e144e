//! The derive macro of `kestrix`: `#[derive(Error)]`.
//!
//! Depend on the [`kestrix`](https://docs.rs/kestrix) crate, which
//! re-exports this derive and documents its attributes. This crate only
//! hands the item's tokens to the expansion engine (C++, compiled by the
//! build script) through `kestrix-bridge` and returns its answer to the
//! compiler.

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
    fn kestrix_derive_error_without_provide(
        input: *const u8,
        len: usize,
        out: *mut *mut u8,
        out_len: *mut usize,
    ) -> c_int;
    fn kestrix_free(bytes: *mut u8);
}

/// Derives `std::error::Error`, `Display` and `From` for a struct or enum
/// from its attributes.
///
/// ```ignore
/// use kestrix::Error;
///
/// #[derive(Error, Debug)]
/// pub enum LoadError {
///     #[error("cannot read {path}")]
///     Read { path: std::path::PathBuf, #[source] cause: std::io::Error },
///     #[error("line {0}: expected `key = value`")]
///     Syntax(usize),
///     #[error("bad number")]
///     Number(#[from] std::num::ParseIntError),
///     #[error(transparent)]
///     Other(Box<dyn std::error::Error + Send + Sync>),
/// }
/// ```
///
/// | Attribute | Where | Effect |
/// |---|---|---|
/// | `#[error("fmt", args...)]` | struct, enum, variant | the `Display` message; fields as `{name}`, `{0}`, `{0:?}`, and `.name`, `.0` in `args` |
/// | `#[error(transparent)]` | struct or variant with one field, or enum | `Display` and `source` forward to that field |
/// | `#[source]` | field (or a field named `source`) | the field is returned by `source()` |
/// | `#[from]` | field | `From<FieldType>` is generated; the field is the source |
/// | `#[backtrace]` | field (or a field of type `Backtrace`) | the backtrace, captured by `From`; on nightly also offered through `provide` |
///
/// Without `#[error(...)]` no `Display` is generated: write it by hand.
/// Generic parameters get the bounds their use needs. The derive is used
/// through the [`kestrix`](https://docs.rs/kestrix) crate, whose
/// documentation covers each attribute, backtraces on stable and nightly
/// compilers, renamed dependencies, re-exports and `no_std`.
#[proc_macro_derive(Error, attributes(backtrace, error, from, source))]
pub fn derive_error(input: TokenStream) -> TokenStream {
    let engine = kestrix_bridge::Engine {
        entry: if compiler_has_provide() {
            kestrix_derive_error
        } else {
            kestrix_derive_error_without_provide
        },
        free: kestrix_free,
    };
    kestrix_bridge::call(engine, input)
}

/// Whether the compiler offers `Error::provide` (see `build/provide.rs`).
fn compiler_has_provide() -> bool {
    option_env!("KESTRIX_PROVIDE") == Some("1")
}
