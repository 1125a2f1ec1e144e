#![deny(warnings)]

mod common;

// Structs: sources and source chains, `From` with `?`, transparent forwarding.

use common::chain;
use kestrix::Error;
use std::error::Error as StdError;
use std::io;
use std::num::ParseIntError;
use std::panic::UnwindSafe;

fn io_error(text: &str) -> io::Error {
    io::Error::other(text.to_owned())
}

#[derive(Error, Debug)]
#[error("leaf")]
struct Leaf;

#[derive(Error, Debug)]
#[error("marked")]
struct Marked {
    #[source]
    cause: io::Error,
}

#[derive(Error, Debug)]
#[error("by name")]
struct ByName {
    source: Marked,
}

#[derive(Error, Debug)]
#[error("tuple")]
struct TupleSource(#[source] ByName);

#[derive(Error, Debug)]
#[error("boxed")]
struct Boxed {
    #[source]
    cause: Box<dyn StdError + Send + Sync>,
}

#[derive(Error, Debug)]
#[error("boxed local")]
struct BoxedLocal(#[source] Box<dyn StdError>);

#[derive(Error, Debug)]
#[error("no source, {detail}")]
struct NoSource {
    detail: String,
}

#[test]
fn source_chains() {
    let nested = TupleSource(ByName {
        source: Marked {
            cause: io_error("disk"),
        },
    });
    assert_eq!(chain(&nested), ["tuple", "by name", "marked", "disk"]);

    let boxed = Boxed {
        cause: Box::new(Leaf),
    };
    assert_eq!(chain(&boxed), ["boxed", "leaf"]);
    let boxed = BoxedLocal(Box::new(nested));
    assert_eq!(
        chain(&boxed),
        ["boxed local", "tuple", "by name", "marked", "disk"]
    );

    assert_eq!(
        chain(&NoSource {
            detail: "none".into()
        }),
        ["no source, none"]
    );
}

// A boxed trait object with any set of auto traits, as a source and behind a
// transparent wrapper.
macro_rules! boxed_errors {
    ($($source:ident, $transparent:ident: $object:ty;)*) => {
        $(
            #[derive(Error, Debug)]
            #[error("boxed")]
            struct $source(#[source] Box<$object>);

            #[derive(Error, Debug)]
            #[error(transparent)]
            struct $transparent(Box<$object>);
        )*

        #[test]
        fn boxed_trait_objects() {
            $(
                assert_eq!(chain(&$source(Box::new(Leaf))), ["boxed", "leaf"]);
                let e = $transparent(Box::new(Inner { cause: Leaf }));
                assert_eq!(chain(&e), ["inner message", "leaf"]);
            )*
        }
    };
}

boxed_errors! {
    DynPlain, DynPlainT: dyn StdError;
    DynSend, DynSendT: dyn StdError + Send;
    DynSync, DynSyncT: dyn StdError + Sync;
    DynSendSync, DynSendSyncT: dyn StdError + Send + Sync;
    DynUnwind, DynUnwindT: dyn StdError + UnwindSafe;
    DynSendUnwind, DynSendUnwindT: dyn StdError + Send + UnwindSafe;
    DynSyncUnwind, DynSyncUnwindT: dyn StdError + Sync + UnwindSafe;
    DynAll, DynAllT: dyn StdError + Send + Sync + UnwindSafe;
}

#[test]
fn source_is_the_field_itself() {
    let e = Marked {
        cause: io_error("x"),
    };
    let source = e.source().unwrap();
    assert!(std::ptr::addr_eq(source, &e.cause));
}

#[derive(Error, Debug)]
#[error("optional")]
struct OptionalSource {
    #[source]
    cause: Option<Leaf>,
}

#[derive(Error, Debug)]
#[error("optional by name")]
struct OptionalByName {
    source: Option<io::Error>,
}

#[test]
fn optional_sources() {
    assert_eq!(
        chain(&OptionalSource { cause: Some(Leaf) }),
        ["optional", "leaf"]
    );
    assert_eq!(chain(&OptionalSource { cause: None }), ["optional"]);
    let e = OptionalByName {
        source: Some(io_error("gone")),
    };
    assert_eq!(chain(&e), ["optional by name", "gone"]);
    assert_eq!(
        chain(&OptionalByName { source: None }),
        ["optional by name"]
    );
}

// A field merely called `source` gives way to one marked `#[source]`; if it
// were taken as the source, `String` would fail to compile as an error.
#[derive(Error, Debug)]
#[error("origin {source}")]
struct MarkedBeatsName {
    source: String,
    #[source]
    cause: Leaf,
}

// `r#source` is not the name `source`.
#[derive(Error, Debug)]
#[error("raw {r#source}")]
struct RawSourceName {
    r#source: String,
}

#[test]
fn which_field_is_the_source() {
    let e = MarkedBeatsName {
        source: "cli".into(),
        cause: Leaf,
    };
    assert_eq!(chain(&e), ["origin cli", "leaf"]);
    assert_eq!(
        chain(&RawSourceName {
            r#source: "s".into()
        }),
        ["raw s"]
    );
}

#[derive(Error, Debug)]
#[error("bad number")]
struct BadNumber(#[from] ParseIntError);

#[derive(Error, Debug)]
#[error("read failed")]
struct ReadFailed {
    #[from]
    #[source]
    cause: io::Error,
}

#[derive(Error, Debug)]
#[error("maybe")]
struct FromIntoOption {
    #[from]
    cause: Option<Leaf>,
}

fn parse(text: &str) -> Result<i32, BadNumber> {
    Ok(text.parse::<i32>()?)
}

fn read() -> Result<(), ReadFailed> {
    Err(io_error("eof"))?;
    Ok(())
}

fn leaf() -> Result<(), FromIntoOption> {
    Err(Leaf)?
}

#[test]
fn from_and_question_mark() {
    assert_eq!(parse("42").unwrap(), 42);
    let e = parse("4x2").unwrap_err();
    assert_eq!(chain(&e), ["bad number", "invalid digit found in string"]);

    assert_eq!(chain(&read().unwrap_err()), ["read failed", "eof"]);

    let e = leaf().unwrap_err();
    assert!(e.cause.is_some());
    assert_eq!(chain(&e), ["maybe", "leaf"]);
}

#[derive(Error, Debug)]
#[error("inner message")]
struct Inner {
    #[source]
    cause: Leaf,
}

#[derive(Error, Debug)]
#[error(transparent)]
struct Opaque(#[from] Inner);

#[derive(Error, Debug)]
#[error(transparent)]
struct OpaqueNamed {
    inner: Box<dyn StdError + Send + Sync>,
}

#[derive(Error, Debug)]
#[error(transparent)]
struct OpaqueIo(io::Error);

#[test]
fn transparent_forwards_display_and_source() {
    // The wrapper is invisible: its message and source are the inner error's.
    let e = Opaque::from(Inner { cause: Leaf });
    assert_eq!(chain(&e), ["inner message", "leaf"]);

    let e = OpaqueNamed {
        inner: Box::new(Opaque(Inner { cause: Leaf })),
    };
    assert_eq!(chain(&e), ["inner message", "leaf"]);

    let e = OpaqueIo(io::Error::other(Inner { cause: Leaf }));
    assert_eq!(chain(&e), ["inner message", "leaf"]);
}

#[test]
fn derived_errors_are_ordinary_error_values() {
    fn boxed(e: impl StdError + Send + Sync + 'static) -> Box<dyn StdError + Send + Sync> {
        Box::new(e)
    }
    let e = boxed(ReadFailed {
        cause: io_error("eof"),
    });
    assert_eq!(e.to_string(), "read failed");
    assert!(e.downcast_ref::<ReadFailed>().is_some());
}
