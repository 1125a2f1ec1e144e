//! The derive macro of `kestrix`: `#[derive(Error)]`.
//!
//! Depend on the [`kestrix`](https://docs.rs/kestrix) crate, which
//! re-exports this derive and documents its attributes. This crate only hands the item's tokens to the expansion
//! engine (C++, compiled by the build script) through `kestrix-bridge` and
//! returns its answer to the compiler.

extern crate proc_macro;

use proc_macro::TokenStream;
use std::ffi::OsString;
use std::os::raw::{c_char, c_int};
use std::path::Path;
use std::sync::Mutex;

mod runtime_name;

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
    fn kestrix_set_runtime(crate_name: *const c_char, len: usize, provide: c_int);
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
    tell_runtime();
    let engine = kestrix_bridge::Engine {
        entry: kestrix_derive_error,
        free: kestrix_free,
    };
    kestrix_bridge::call(engine, input)
}

/// Whether the compiler offers `Error::provide` (see `build/provide.rs`).
fn compiler_has_provide() -> bool {
    option_env!("KESTRIX_PROVIDE") == Some("1")
}

/// The crate being compiled (its manifest's folder) and the name it gives
/// the runtime crate, empty for `kestrix`: the manifests are read once per
/// process and crate, and later calls compare one variable. A server that
/// expands for an editor sets each crate's variables before its calls.
static RUNTIME_NAME: Mutex<Option<(OsString, Vec<u8>)>> = Mutex::new(None);

/// Tells the engine how generated code names the runtime crate and whether
/// it writes `provide`.
fn tell_runtime() {
    let dir = std::env::var_os("CARGO_MANIFEST_DIR").unwrap_or_default();
    let mut cached = RUNTIME_NAME
        .lock()
        .unwrap_or_else(|poisoned| poisoned.into_inner());
    if cached.as_ref().map_or(true, |(for_dir, _)| *for_dir != dir) {
        let name = runtime_name::of_package(Path::new(&dir));
        *cached = Some((dir, name));
    }
    let name = cached.as_ref().map_or(&[][..], |(_, name)| &name[..]);
    // SAFETY: the engine copies the name before returning.
    unsafe {
        kestrix_set_runtime(
            name.as_ptr().cast(),
            name.len(),
            c_int::from(compiler_has_provide()),
        )
    };
}
