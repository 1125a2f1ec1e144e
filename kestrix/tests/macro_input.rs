#![deny(warnings)]

// Items written by `macro_rules!`: the derive sees substituted fragments
// (literals, types, identifiers, expressions) and must read them as if typed
// out by hand.

#[macro_use]
mod common;

use common::chain;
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

// Attributes written by a macro's caller come from another hygiene context
// than the `#[derive]` in the macro body. The locals the derive makes
// (`self`, its bindings and parameters) must resolve all the same.

// The derive handed in, the item's attributes written in the macro body.
macro_rules! derive_from_caller {
    ($(#[$m:meta])*) => {
        $(#[$m])*
        #[error("outer")]
        pub struct DerivedByCaller(#[source] pub io::Error);

        $(#[$m])*
        pub enum DerivedEnumByCaller {
            #[error(transparent)]
            Inner(io::Error),
            #[error("wrapped")]
            Wrapped { #[from] cause: std::fmt::Error },
        }
    };
}

meta_struct!(
    #[error(transparent)]
    MetaTransparent(io::Error)
);
meta_struct!(
    #[error(transparent)]
    MetaTransparentNamed { inner: io::Error }
);
meta_struct!(
    #[error("wrapped: {0}")]
    MetaSource(
        #[source]
        io::Error
    )
);
meta_struct!(#[error("optional")] MetaOptional { #[source] cause: Option<io::Error> });
meta_struct!(
    #[error("by name")]
    MetaByName { source: io::Error }
);
meta_struct!(
    #[error("from")]
    MetaFrom(
        #[from]
        io::Error
    )
);
meta_struct!(
    #[error("from {inner}")]
    MetaFromNamed {
        #[from]
        inner: io::Error
    }
);

tt_item!(
    #[error(transparent)]
    pub struct TtTransparent(io::Error);
);
tt_item!(
    #[error(transparent)]
    pub struct TtTransparentNamed {
        inner: io::Error,
    }
);
tt_item!(
    #[error("wrapped: {0}")]
    pub struct TtSource(#[source] io::Error);
);
tt_item!(
    #[error("optional")]
    pub struct TtOptional {
        #[source]
        cause: Option<io::Error>,
    }
);
tt_item!(
    #[error("by name")]
    pub struct TtByName {
        source: io::Error,
    }
);
tt_item!(
    #[error("from")]
    pub struct TtFrom(#[from] io::Error);
);

meta_enum!(MetaEnum {
    #[error(transparent)] Transparent(io::Error),
    #[error(transparent)] TransparentNamed { inner: io::Error },
    #[error("source {0}")] Source(#[source] io::Error),
    #[error("optional")] Optional { #[source] cause: Option<io::Error> },
    #[error("from")] From(#[from] std::fmt::Error),
    #[error("plain")] Plain,
});
meta_enum!(#[error(transparent)] MetaEnumTransparent { A(io::Error), B { inner: std::fmt::Error } });

tt_item!(
    pub enum TtEnum {
        #[error(transparent)]
        Transparent(io::Error),
        #[error(transparent)]
        TransparentNamed { inner: io::Error },
        #[error("source {0}")]
        Source(#[source] io::Error),
        #[error("optional")]
        Optional {
            #[source]
            cause: Option<io::Error>,
        },
        #[error("from")]
        From(#[from] std::fmt::Error),
        #[error("plain")]
        Plain,
    }
);
tt_item!(
    #[error(transparent)]
    pub enum TtEnumTransparent {
        A(io::Error),
        B { inner: std::fmt::Error },
    }
);

derive_from_caller!(#[derive(Error, Debug)]);

fn closed() -> io::Error {
    io::Error::other("closed")
}

#[test]
fn caller_attributes_on_structs() {
    let cases: Vec<(Box<dyn StdError>, &[&str])> = vec![
        (Box::new(MetaTransparent(closed())), &["closed"]),
        (Box::new(TtTransparent(closed())), &["closed"]),
        (
            Box::new(MetaTransparentNamed { inner: closed() }),
            &["closed"],
        ),
        (
            Box::new(TtTransparentNamed { inner: closed() }),
            &["closed"],
        ),
        (
            Box::new(MetaSource(closed())),
            &["wrapped: closed", "closed"],
        ),
        (Box::new(TtSource(closed())), &["wrapped: closed", "closed"]),
        (
            Box::new(MetaOptional {
                cause: Some(closed()),
            }),
            &["optional", "closed"],
        ),
        (
            Box::new(TtOptional {
                cause: Some(closed()),
            }),
            &["optional", "closed"],
        ),
        (Box::new(MetaOptional { cause: None }), &["optional"]),
        (Box::new(TtOptional { cause: None }), &["optional"]),
        (
            Box::new(MetaByName { source: closed() }),
            &["by name", "closed"],
        ),
        (
            Box::new(TtByName { source: closed() }),
            &["by name", "closed"],
        ),
        (Box::new(MetaFrom::from(closed())), &["from", "closed"]),
        (Box::new(TtFrom::from(closed())), &["from", "closed"]),
        (
            Box::new(MetaFromNamed::from(closed())),
            &["from closed", "closed"],
        ),
        (Box::new(DerivedByCaller(closed())), &["outer", "closed"]),
    ];
    for (error, expected) in cases {
        assert_eq!(chain(&*error), expected, "{error:?}");
    }
}

#[test]
fn caller_attributes_on_enums() {
    let cases: Vec<(Box<dyn StdError>, &[&str])> = vec![
        (Box::new(MetaEnum::Transparent(closed())), &["closed"]),
        (Box::new(TtEnum::Transparent(closed())), &["closed"]),
        (
            Box::new(MetaEnum::TransparentNamed { inner: closed() }),
            &["closed"],
        ),
        (
            Box::new(TtEnum::TransparentNamed { inner: closed() }),
            &["closed"],
        ),
        (
            Box::new(MetaEnum::Source(closed())),
            &["source closed", "closed"],
        ),
        (
            Box::new(TtEnum::Source(closed())),
            &["source closed", "closed"],
        ),
        (
            Box::new(MetaEnum::Optional {
                cause: Some(closed()),
            }),
            &["optional", "closed"],
        ),
        (
            Box::new(TtEnum::Optional {
                cause: Some(closed()),
            }),
            &["optional", "closed"],
        ),
        (Box::new(MetaEnum::Optional { cause: None }), &["optional"]),
        (Box::new(TtEnum::Optional { cause: None }), &["optional"]),
        (
            Box::new(MetaEnum::from(std::fmt::Error)),
            &["from", "an error occurred when formatting an argument"],
        ),
        (
            Box::new(TtEnum::from(std::fmt::Error)),
            &["from", "an error occurred when formatting an argument"],
        ),
        (Box::new(MetaEnum::Plain), &["plain"]),
        (Box::new(TtEnum::Plain), &["plain"]),
        (Box::new(MetaEnumTransparent::A(closed())), &["closed"]),
        (Box::new(TtEnumTransparent::A(closed())), &["closed"]),
        (
            Box::new(MetaEnumTransparent::B {
                inner: std::fmt::Error,
            }),
            &["an error occurred when formatting an argument"],
        ),
        (
            Box::new(TtEnumTransparent::B {
                inner: std::fmt::Error,
            }),
            &["an error occurred when formatting an argument"],
        ),
        (Box::new(DerivedEnumByCaller::Inner(closed())), &["closed"]),
        (
            Box::new(DerivedEnumByCaller::from(std::fmt::Error)),
            &["wrapped", "an error occurred when formatting an argument"],
        ),
    ];
    for (error, expected) in cases {
        assert_eq!(chain(&*error), expected, "{error:?}");
    }
}

// The `.field` shorthand and `{field}` placeholders with the format string
// on one side of the macro and the arguments on the other: the names the
// derive rewrites and binds resolve to each other, whichever side wrote them.

// The format string from the caller; arguments and fields in the body.
macro_rules! caller_message {
    (tuple $name:ident, $msg:literal) => {
        #[derive(Error, Debug)]
        #[error($msg, .0, .1.len())]
        pub struct $name(pub u32, pub String);
    };
    (named $name:ident, $msg:literal) => {
        #[derive(Error, Debug)]
        #[error($msg, .code, .path.len())]
        pub struct $name {
            pub code: u32,
            pub path: String,
        }
    };
    (enum $name:ident, $tuple:literal, $named:literal) => {
        #[derive(Error, Debug)]
        pub enum $name {
            #[error($tuple, .0, .1.len())]
            Tuple(u32, String),
            #[error($named, .code, .path.len())]
            Named { code: u32, path: String },
        }
    };
}

// The arguments from the caller as token trees; format string and fields in
// the body.
macro_rules! caller_arguments {
    (tuple $name:ident, $($args:tt)*) => {
        #[derive(Error, Debug)]
        #[error("code {} ({} bytes), path {1}", $($args)*)]
        pub struct $name(pub u32, pub String);
    };
    (named $name:ident, $($args:tt)*) => {
        #[derive(Error, Debug)]
        #[error("code {} ({} bytes), path {path}", $($args)*)]
        pub struct $name {
            pub code: u32,
            pub path: String,
        }
    };
    (enum $name:ident, [$($tuple:tt)*], [$($named:tt)*]) => {
        #[derive(Error, Debug)]
        pub enum $name {
            #[error("code {} ({} bytes), path {1}", $($tuple)*)]
            Tuple(u32, String),
            #[error("code {} ({} bytes), path {path}", $($named)*)]
            Named { code: u32, path: String },
        }
    };
}

const LIMIT: u32 = 10;

caller_message!(tuple MessageTuple, "code {} ({} bytes), path {1}");
caller_message!(named MessageNamed, "code {} ({} bytes), path {path}");
caller_message!(
    enum MessageEnum,
    "code {} ({} bytes), path {1}",
    "code {} ({} bytes), path {path}"
);
caller_arguments!(tuple ArgumentsTuple, .0, .1.len());
caller_arguments!(named ArgumentsNamed, .code, .path.len());
caller_arguments!(
    enum ArgumentsEnum,
    [.0, .1.len()],
    [(*.code).min(LIMIT), .path.len()]
);

#[test]
fn shorthand_across_macro_sides() {
    let shown = [
        MessageTuple(7, "ab".into()).to_string(),
        MessageNamed {
            code: 7,
            path: "ab".into(),
        }
        .to_string(),
        MessageEnum::Tuple(7, "ab".into()).to_string(),
        MessageEnum::Named {
            code: 7,
            path: "ab".into(),
        }
        .to_string(),
        ArgumentsTuple(7, "ab".into()).to_string(),
        ArgumentsNamed {
            code: 7,
            path: "ab".into(),
        }
        .to_string(),
        ArgumentsEnum::Tuple(7, "ab".into()).to_string(),
        ArgumentsEnum::Named {
            code: 70,
            path: "ab".into(),
        }
        .to_string(),
    ];
    for (i, text) in shown.iter().enumerate() {
        let code = if i == 7 { 10 } else { 7 };
        assert_eq!(*text, format!("code {code} (2 bytes), path ab"), "case {i}");
    }
}
