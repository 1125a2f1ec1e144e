//! `#[derive(Error)]` for your own error types.
//!
//! kestrix writes the boilerplate of an error type for you: from one struct or
//! enum marked up with a few attributes it generates the implementations of
//! [`std::error::Error`], [`Display`](core::fmt::Display) and [`From`]. The
//! generated code is what you would write by hand; the derive leaves no trace
//! in your public API, so switching to or from it is not a breaking change for
//! your users.
//!
//! ```
//! use kestrix::Error;
//!
//! #[derive(Error, Debug)]
//! pub enum LoadError {
//!     #[error("cannot read {path}")]
//!     Read { path: std::path::PathBuf, #[source] cause: std::io::Error },
//!     #[error("line {0}: expected `key = value`")]
//!     Syntax(usize),
//!     #[error("bad number")]
//!     Number(#[from] std::num::ParseIntError),
//!     #[error(transparent)]
//!     Other(Box<dyn std::error::Error + Send + Sync>),
//! }
//!
//! assert_eq!(LoadError::Syntax(3).to_string(), "line 3: expected `key = value`");
//! let e = LoadError::from("x".parse::<u8>().unwrap_err());
//! assert_eq!(e.to_string(), "bad number");
//! ```
//!
//! # Adding kestrix
//!
//! ```toml
//! [dependencies]
//! kestrix = "0.1"
//! # or, from a clone of the repository (the crate is its `kestrix` folder):
//! # kestrix = { path = "../kestrix/kestrix" }
//! ```
//!
//! kestrix needs Rust 1.63 or newer (1.81 without its `std` feature), on
//! Linux, the BSDs, macOS and Windows (MSVC and MinGW). The derive's engine
//! is C++17 and is compiled when the derive is built, with the C++ compiler
//! the host already has for C and C++ builds (g++ or clang, the Xcode
//! command line tools, Visual Studio's C++ build tools, MinGW-w64's g++); no
//! C++ runtime library is needed. The repository's README names the
//! variables that choose the compiler.
//!
//! # Display messages
//!
//! `#[error("...")]` on a struct, or on every variant of an enum, gives the
//! `Display` message. It is a format string as for `format!`, in which the
//! fields of the struct or variant can be named directly: `{name}` for a named
//! field, `{0}` for a tuple field, each with an optional format spec such as
//! `{0:?}` or `{size:>8}`.
//!
//! ```
//! use kestrix::Error;
//!
//! #[derive(Error, Debug)]
//! #[error("cannot open {path}: permission {mode:o} denied")]
//! pub struct OpenError {
//!     path: String,
//!     mode: u32,
//! }
//!
//! #[derive(Error, Debug)]
//! #[error("unexpected token {0:?} at offset {1}")]
//! pub struct Unexpected(char, usize);
//!
//! let e = OpenError { path: "/etc/shadow".into(), mode: 0o640 };
//! assert_eq!(e.to_string(), "cannot open /etc/shadow: permission 640 denied");
//! assert_eq!(Unexpected('}', 17).to_string(), "unexpected token '}' at offset 17");
//! ```
//!
//! A field of type [`Path`](std::path::Path) or
//! [`PathBuf`](std::path::PathBuf) named by a bare `{path}` is written
//! through its `display()`.
//!
//! Further arguments after the string work as in `format!`; in them, `.name`
//! and `.0` stand for the fields:
//!
//! ```
//! use kestrix::Error;
//!
//! #[derive(Error, Debug)]
//! #[error("limit exceeded by {}", .used - .limit)]
//! pub struct OverLimit {
//!     used: u64,
//!     limit: u64,
//! }
//!
//! assert_eq!(OverLimit { used: 12, limit: 10 }.to_string(), "limit exceeded by 2");
//! ```
//!
//! # Sources
//!
//! A field marked `#[source]`, or a field simply named `source`, is the lower
//! level error that caused this one: [`Error::source`](std::error::Error::source)
//! returns it. Its type must implement `std::error::Error` (a boxed
//! `dyn Error` works too). An `Option` field is a source when it is `Some`.
//!
//! ```
//! use kestrix::Error;
//! use std::error::Error as _;
//!
//! #[derive(Error, Debug)]
//! #[error("cannot load the configuration")]
//! pub struct ConfigError {
//!     #[source]
//!     cause: std::io::Error,
//! }
//!
//! let e = ConfigError { cause: std::io::Error::other("no such file") };
//! assert_eq!(e.source().unwrap().to_string(), "no such file");
//! ```
//!
//! # Conversions
//!
//! `#[from]` on a field generates `From<FieldType>` for the error, so `?`
//! converts into it. The field is also the source. Apart from it, the struct
//! or variant may only hold a backtrace (which the conversion captures).
//!
//! ```
//! use kestrix::Error;
//!
//! #[derive(Error, Debug)]
//! #[error("bad port number")]
//! pub struct PortError(#[from] std::num::ParseIntError);
//!
//! fn port(text: &str) -> Result<u16, PortError> {
//!     Ok(text.parse()?)
//! }
//!
//! assert_eq!(port("8080").unwrap(), 8080);
//! assert_eq!(port("http").unwrap_err().to_string(), "bad port number");
//! ```
//!
//! # Transparent errors
//!
//! `#[error(transparent)]` on a struct or variant with exactly one field
//! forwards both `Display` and `source` to that field, adding no message of
//! its own. It suits opaque public error types and "anything else" variants.
//!
//! ```
//! use kestrix::Error;
//!
//! #[derive(Error, Debug)]
//! #[error(transparent)]
//! pub struct PublicError(#[from] Inner);
//!
//! #[derive(Error, Debug)]
//! #[error("inner trouble")]
//! struct Inner;
//!
//! assert_eq!(PublicError::from(Inner).to_string(), "inner trouble");
//! ```
//!
//! # Enums
//!
//! Every variant carries its own `#[error(...)]`, or the enum carries one that
//! every variant without its own shares. Unit, tuple and struct variants can
//! be mixed freely.
//!
//! ```
//! use kestrix::Error;
//! use std::error::Error as _;
//!
//! #[derive(Error, Debug)]
//! pub enum StoreError {
//!     #[error("key {0:?} not found")]
//!     NotFound(String),
//!     #[error("store is read-only")]
//!     ReadOnly,
//!     #[error("value of {size} bytes is too large (max {max})")]
//!     TooLarge { size: usize, max: usize },
//!     #[error("i/o failure")]
//!     Io(#[from] std::io::Error),
//!     #[error(transparent)]
//!     Other(Box<dyn std::error::Error + Send + Sync>),
//! }
//!
//! let e = StoreError::NotFound("user:7".into());
//! assert_eq!(e.to_string(), "key \"user:7\" not found");
//! assert!(e.source().is_none());
//!
//! let e = StoreError::from(std::io::Error::other("disk gone"));
//! assert_eq!(e.to_string(), "i/o failure");
//! assert_eq!(e.source().unwrap().to_string(), "disk gone");
//! ```
//!
//! # Attribute reference
//!
//! | Attribute | Where | Effect |
//! |---|---|---|
//! | `#[error("fmt", args...)]` | struct, enum, variant | the `Display` message; fields as `{name}`, `{0}`, `.name`, `.0` |
//! | `#[error(transparent)]` | struct or variant with one field, or enum | `Display` and `source` forward to that field |
//! | `#[source]` | field | the field is returned by `source()` |
//! | `#[from]` | field | `From<FieldType>` is generated; the field is the source |
//! | `#[backtrace]` | field | the field is the backtrace (captured by `From`; on nightly, offered through `provide`), or, on a source, the source is asked for one |
//!
//! Generic types get the bounds they need inferred: a type parameter that a
//! message prints with `{0}` must be `Display`, with `{0:?}` `Debug`, and one
//! that is a source must be `Error + 'static`.
//!
//! Without `#[error(...)]` (on a struct, or on no variant of an enum) no
//! `Display` is generated: write it by hand. The error implementation still
//! is, and it needs one.
//!
//! ```
//! use kestrix::Error;
//! use std::fmt;
//!
//! #[derive(Error, Debug)]
//! pub struct Status {
//!     code: u16,
//! }
//!
//! impl fmt::Display for Status {
//!     fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
//!         let kind = if self.code >= 500 { "server" } else { "client" };
//!         write!(f, "{kind} error {}", self.code)
//!     }
//! }
//!
//! assert_eq!(Status { code: 503 }.to_string(), "server error 503");
//! ```
//!
//! # Backtraces
//!
//! A field of type [`Backtrace`](std::backtrace::Backtrace) (Rust 1.65 and
//! newer), or a field marked `#[backtrace]`, which may also be an
//! `Option<Backtrace>`, is the error's backtrace. A `#[from]` conversion
//! captures it, on every compiler:
//!
//! ```
//! # fn main() {
//! use kestrix::Error;
//! use std::backtrace::Backtrace;
//!
//! #[derive(Error, Debug)]
//! #[error("cannot read the index")]
//! pub struct IndexError {
//!     #[from]
//!     source: std::io::Error,
//!     backtrace: Backtrace,
//! }
//!
//! let e = IndexError::from(std::io::Error::other("gone"));
//! println!("{e}, at:\n{}", e.backtrace);
//! # }
//! ```
//!
//! On a nightly compiler the derive also hands the backtrace out through
//! `Error::provide`, so a caller holding any `&dyn Error` gets it with
//! `std::error::request_ref::<Backtrace>(&error)`; `#[backtrace]` on a
//! source field instead asks the source for its backtrace. `provide`
//! belongs to the generic member access API, which only nightly compilers
//! offer: the crate that derives needs
//! `#![feature(error_generic_member_access)]` there (without it rustc says
//! so). Stable and beta compilers get the same code without the `provide`
//! method. kestrix tells the compilers apart when it is built and needs no
//! configuration.
//!
//! # Renamed dependencies and re-exports
//!
//! The generated code names the runtime crate by the name your crate gives
//! it: the derive reads the crate's `Cargo.toml` (once per build) for a
//! rename in `[dependencies]`, `[dev-dependencies]` or a
//! `[target.'cfg(...)'.dependencies]` table, also one inherited with
//! `workspace = true` from the workspace's `[workspace.dependencies]`:
//!
//! ```toml
//! [dependencies]
//! errs = { package = "kestrix", version = "0.1" }
//! ```
//!
//! and then `#[derive(errs::Error)]`, or `use errs::Error;`:
//!
//! ```ignore
//! #[derive(errs::Error, Debug)]
//! #[error("code {0}")]
//! pub struct Coded(pub u16, #[source] pub LoadError);
//! ```
//!
//! To re-export the derive from a crate of your own, re-export the crate too,
//! and bring it into scope under the name `kestrix` where the derive is used:
//! the generated code names it by that relative path. In the crate that
//! re-exports it, `common`:
//!
//! ```ignore
//! pub use kestrix;
//! pub use kestrix::Error;
//! ```
//!
//! and in a crate that depends on `common` alone:
//!
//! ```ignore
//! use common::kestrix;
//!
//! #[derive(common::Error, Debug)]
//! #[error("reached through common")]
//! pub struct Reexported;
//! ```
//!
//! (Each of these blocks is part of a crate of the repository's
//! `tests/dependents`, built and run by its tests.)
//!
//! # `no_std`
//!
//! With `default-features = false` kestrix is a `no_std` crate (Rust 1.81 and
//! newer, where the error trait is in `core`), for every attribute but
//! backtraces. The generated code names `std::error::Error`; a `no_std`
//! crate points that name at `core` at its root:
//!
//! ```toml
//! [dependencies]
//! kestrix = { version = "0.1", default-features = false }
//! ```
//!
//! ```ignore
//! #![no_std]
//!
//! extern crate core as std;
//!
//! use kestrix::Error;
//!
//! #[derive(Error, Debug)]
//! #[error("sensor {id} out of range: {value:#x}")]
//! pub struct OutOfRange {
//!     pub id: u8,
//!     pub value: u32,
//! }
//! ```
//!
//! The `std` feature, on by default, only adds the `display()` of `Path`
//! and `PathBuf` fields named by a bare `{path}`.

#![no_std]
#![cfg_attr(kestrix_provide, feature(error_generic_member_access))]

#[cfg(feature = "std")]
extern crate std;

pub use kestrix_derive::Error;

// The error trait, where the build has it: `core` has it only from Rust
// 1.81, which the crate asks for without `std` alone.
mod error {
    #[cfg(not(feature = "std"))]
    pub use core::error::*;
    #[cfg(feature = "std")]
    pub use std::error::*;
}

// Not public API: the generated code calls these traits by name.
#[doc(hidden)]
pub mod __private {
    pub use crate::display::AsDisplay;
    pub use crate::dyn_error::AsDynError;
    #[cfg(kestrix_provide)]
    pub use crate::provide::KestrixProvide;
}

mod display;
mod dyn_error;
#[cfg(kestrix_provide)]
mod provide;
