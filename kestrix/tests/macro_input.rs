#![deny(warnings)]

// Items written by `macro_rules!`: the derive sees substituted fragments
// (literals, types, identifiers, expressions) and must read them as if typed
// out by hand.

use kestrix::Error;
use std::error::Error as StdError;
use std::io;

// A field named in the message must come from the same side of the macro as
// the message: macro hygiene keeps a caller's `{value}` from seeing a field
// that the macro body names.
macro_rules! value_error {
    ($name:ident { $field:ident: $t:ty }, $msg:literal) => {
        #[derive(Error, Debug)]
        #[error($msg)]
        struct $name {
            $field: $t,
        }
    };
    ($name:ident, $t:ty) => {
        #[derive(Error, Debug)]
        #[error("{value:?} from the macro body")]
        struct $name {
            value: $t,
        }
    };
}

value_error!(TooBig { value: u64 }, "value {value} is too big");
value_error!(BadName { name: String }, "bad name {name:?}");
value_error!(NoPlaceholders { unit: () }, "no placeholders");
value_error!(Inside, Option<u8>);

macro_rules! wrapping_error {
    ($name:ident, $source:ty, $msg:literal) => {
        #[derive(Error, Debug)]
        #[error($msg)]
        struct $name(#[from] $source);
    };
}

wrapping_error!(IoFailed, io::Error, "i/o failed");
wrapping_error!(ParseFailed, std::num::ParseIntError, "parse failed");

macro_rules! field_error {
    ($name:ident, $field:ident, $limit:expr) => {
        #[derive(Error, Debug)]
        #[error("{} exceeds {}", .$field, $limit)]
        struct $name {
            $field: u32,
        }
    };
}

field_error!(OverLimit, amount, 10 * 10);

macro_rules! enum_error {
    ($name:ident { $($variant:ident($t:ty) => $msg:literal),* $(,)? }) => {
        #[derive(Error, Debug)]
        enum $name {
            $(
                #[error($msg)]
                $variant(#[source] $t),
            )*
        }
    };
}

enum_error!(Generated {
    Io(io::Error) => "io: {0}",
    Fmt(std::fmt::Error) => "formatting",
});

fn parse(text: &str) -> Result<u8, ParseFailed> {
    Ok(text.parse()?)
}

#[test]
fn generated_structs() {
    assert_eq!(TooBig { value: 99 }.to_string(), "value 99 is too big");
    assert_eq!(
        BadName { name: "a b".into() }.to_string(),
        "bad name \"a b\""
    );
    assert_eq!(NoPlaceholders { unit: () }.to_string(), "no placeholders");
    assert_eq!(
        Inside { value: Some(1) }.to_string(),
        "Some(1) from the macro body"
    );
    assert_eq!(OverLimit { amount: 250 }.to_string(), "250 exceeds 100");

    let e = IoFailed::from(io::Error::other("closed"));
    assert_eq!(e.to_string(), "i/o failed");
    assert_eq!(e.source().unwrap().to_string(), "closed");
    assert_eq!(
        parse("300").unwrap_err().source().unwrap().to_string(),
        "number too large to fit in target type"
    );
}

#[test]
fn generated_enum() {
    let e = Generated::Io(io::Error::other("pipe"));
    assert_eq!(e.to_string(), "io: pipe");
    assert_eq!(e.source().unwrap().to_string(), "pipe");
    let e = Generated::Fmt(std::fmt::Error);
    assert_eq!(e.to_string(), "formatting");
    assert!(e.source().is_some());
}

// A type passed as `$t:ty` reaches the derive wrapped in an invisible group;
// the field roles and bounds see through it as for the written type.
macro_rules! typed_error {
    ($name:ident<$p:ident>, $source:ty, $shown:ty) => {
        #[derive(Error, Debug)]
        #[error("shown: {shown}")]
        struct $name<$p> {
            #[source]
            cause: $source,
            shown: $shown,
        }
    };
}

typed_error!(Optional<T>, Option<io::Error>, T);

#[test]
fn substituted_types_keep_their_roles() {
    let with = Optional {
        cause: Some(io::Error::other("gone")),
        shown: 3,
    };
    assert_eq!(with.to_string(), "shown: 3");
    assert_eq!(with.source().unwrap().to_string(), "gone");
    let without = Optional::<&str> {
        cause: None,
        shown: "x",
    };
    assert!(without.source().is_none());
}
