#![deny(warnings)]

mod common;

// Enums: one message, source and `From` per variant; messages shared from the
// enum; transparent variants; the empty enum.

use common::chain;
use kestrix::Error;
use std::error::Error as StdError;
use std::io;
use std::num::{ParseFloatError, ParseIntError};

#[derive(Error, Debug)]
#[error("leaf")]
struct Leaf;

#[derive(Error, Debug)]
enum Shapes {
    #[error("unit")]
    Unit,
    #[error("tuple {0} and {1:?}")]
    Tuple(u8, String),
    #[error("braced {id} named {name}")]
    Braced { id: u32, name: String },
    #[error("shorthand {}", .0 * 2)]
    Shorthand(u8),
    #[error("empty tuple")]
    EmptyTuple(),
    #[error("empty braces")]
    EmptyBraces {},
}

#[test]
fn every_variant_shape_displays() {
    let cases = [
        (Shapes::Unit, "unit"),
        (Shapes::Tuple(1, "x".into()), "tuple 1 and \"x\""),
        (
            Shapes::Braced {
                id: 2,
                name: "n".into(),
            },
            "braced 2 named n",
        ),
        (Shapes::Shorthand(21), "shorthand 42"),
        (Shapes::EmptyTuple(), "empty tuple"),
        (Shapes::EmptyBraces {}, "empty braces"),
    ];
    for (e, expected) in cases {
        assert_eq!(e.to_string(), expected);
        assert!(e.source().is_none());
    }
}

// The enum's message is shared by every variant without one of its own, and
// each variant resolves `{0}` against its own field.
#[derive(Error, Debug)]
#[error("invalid {0}")]
enum Invalid {
    Name(String),
    Age(u8),
    #[error("nothing given")]
    Missing,
}

#[derive(Error, Debug)]
#[error("request failed")]
enum Request {
    Timeout,
    Refused { port: u16 },
}

#[test]
fn enum_level_message() {
    let cases = [
        (Invalid::Name("ann".into()).to_string(), "invalid ann"),
        (Invalid::Age(200).to_string(), "invalid 200"),
        (Invalid::Missing.to_string(), "nothing given"),
        (Request::Timeout.to_string(), "request failed"),
        (Request::Refused { port: 80 }.to_string(), "request failed"),
    ];
    for (message, expected) in cases {
        assert_eq!(message, expected);
    }
}

#[derive(Error, Debug)]
enum Load {
    #[error("i/o")]
    Io(#[from] io::Error),
    #[error("int")]
    Int {
        #[from]
        cause: ParseIntError,
    },
    #[error("float")]
    Float(#[source] ParseFloatError),
    #[error("by name")]
    ByName { source: Leaf },
    #[error("optional")]
    Optional {
        #[source]
        cause: Option<Leaf>,
    },
    #[error("no source {0}")]
    Plain(u8),
    #[error(transparent)]
    Other(Box<dyn StdError + Send + Sync>),
}

fn parse_int(text: &str) -> Result<i64, Load> {
    Ok(text.parse()?)
}

fn read() -> Result<(), Load> {
    Err(io::Error::other("eof"))?;
    Ok(())
}

#[test]
fn sources_per_variant() {
    let float = "f".parse::<f64>().unwrap_err();
    let cases: Vec<(Load, &[&str])> = vec![
        (Load::Io(io::Error::other("eof")), &["i/o", "eof"]),
        (Load::Float(float), &["float", "invalid float literal"]),
        (Load::ByName { source: Leaf }, &["by name", "leaf"]),
        (Load::Optional { cause: Some(Leaf) }, &["optional", "leaf"]),
        (Load::Optional { cause: None }, &["optional"]),
        (Load::Plain(3), &["no source 3"]),
        // Transparent: the boxed error's own message and source, not the box.
        (
            Load::Other(Box::new(Load::ByName { source: Leaf })),
            &["by name", "leaf"],
        ),
    ];
    for (e, expected) in cases {
        assert_eq!(chain(&e), expected);
    }
}

#[test]
fn from_per_variant() {
    assert_eq!(parse_int("-5").unwrap(), -5);
    let e = parse_int("five").unwrap_err();
    assert!(matches!(e, Load::Int { .. }));
    assert_eq!(chain(&e), ["int", "invalid digit found in string"]);

    let e = read().unwrap_err();
    assert!(matches!(e, Load::Io(_)));
    assert_eq!(chain(&e), ["i/o", "eof"]);
}

// `#[error(transparent)]` on the enum makes every variant transparent.
#[derive(Error, Debug)]
#[error(transparent)]
enum Either {
    Left(#[from] io::Error),
    Right(Box<dyn StdError + Send + Sync>),
    #[error("own message")]
    Own,
}

#[test]
fn enum_level_transparent() {
    let e = Either::from(io::Error::other(Load::ByName { source: Leaf }));
    assert_eq!(chain(&e), ["by name", "leaf"]);
    let e = Either::Right("boxed text".into());
    assert_eq!(chain(&e), ["boxed text"]);
    assert_eq!(chain(&Either::Own), ["own message"]);
}

// An enum without variants is still a complete error type.
#[derive(Error, Debug)]
enum Never {}

#[test]
fn empty_enum() {
    fn is_error<E: StdError + Send + Sync + 'static>() {}
    is_error::<Never>();
}

// Without any display attribute the derive leaves `Display` to the user.
#[derive(Error, Debug)]
enum HandWritten {
    A,
    B(#[source] Leaf),
}

impl std::fmt::Display for HandWritten {
    fn fmt(&self, f: &mut std::fmt::Formatter) -> std::fmt::Result {
        f.write_str(match self {
            HandWritten::A => "hand a",
            HandWritten::B(_) => "hand b",
        })
    }
}

#[test]
fn user_supplied_display() {
    assert_eq!(chain(&HandWritten::A), ["hand a"]);
    assert_eq!(chain(&HandWritten::B(Leaf)), ["hand b", "leaf"]);
}
