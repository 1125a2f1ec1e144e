#![deny(warnings)]
// The names under test are what these lints are about.
#![allow(uncommon_codepoints, mixed_script_confusables, non_snake_case)]

// Names in format strings read as rustc reads them, and the names the
// display code binds fields to: raw identifiers beside their underscore
// spellings, identifiers past ASCII, text-direction and control characters
// in the string, and an item nested deeper than the bridge recurses.

use kestrix::Error;
use std::fmt::Display;
use std::path::PathBuf;

fn assert_messages(cases: &[(&dyn Display, &str)]) {
    for (i, (value, expected)) in cases.iter().enumerate() {
        assert_eq!(value.to_string(), *expected, "case {i}");
    }
}

#[derive(Error, Debug)]
#[error("{r#type} {r_type}")]
struct Collide {
    r#type: u8,
    r_type: u8,
}

#[derive(Error, Debug)]
#[error("{r#type} {r_type}")]
struct CollideReversed {
    r_type: u8,
    r#type: u8,
}

// `r_type` is no field here but an argument; `r__type` is taken too.
#[derive(Error, Debug)]
#[error("{r_type} {r#type:?} {r__type} {r#type}", r_type = 7, r__type = 8)]
struct CollideWithArguments {
    r#type: u8,
}

#[derive(Error, Debug)]
enum CollideInVariant {
    #[error("{r#in}/{r_in}/{r__in}")]
    V { r#in: u8, r_in: u8, r__in: u8 },
}

#[test]
fn raw_names_never_collide() {
    assert_messages(&[
        (
            &Collide {
                r#type: 1,
                r_type: 2,
            },
            "1 2",
        ),
        (
            &CollideReversed {
                r_type: 2,
                r#type: 1,
            },
            "1 2",
        ),
        (&CollideWithArguments { r#type: 1 }, "7 1 8 1"),
        (
            &CollideInVariant::V {
                r#in: 1,
                r_in: 2,
                r__in: 3,
            },
            "1/2/3",
        ),
    ]);
}

#[derive(Error, Debug)]
#[error("größe {größe}, {naïve:?}")]
struct Size {
    größe: u32,
    naïve: &'static str,
}

#[derive(Error, Debug)]
#[error("{π:.2} {日本}")]
struct Scripts {
    π: f64,
    日本: u8,
}

// The generic field gets its Display bound, the path its adapter.
#[derive(Error, Debug)]
#[error("{ℝ} at {ρ}")]
struct Real<T> {
    ℝ: T,
    ρ: PathBuf,
}

#[derive(Error, Debug)]
#[error("{}", .ünit)]
struct Shorthand {
    ünit: char,
}

#[test]
fn names_past_ascii() {
    assert_messages(&[
        (
            &Size {
                größe: 7,
                naïve: "n",
            },
            "größe 7, \"n\"",
        ),
        (
            &Scripts {
                π: 1.23456,
                日本: 2,
            },
            "1.23 2",
        ),
        (
            &Real {
                ℝ: 1.5,
                ρ: PathBuf::from("/tmp/r"),
            },
            "1.5 at /tmp/r",
        ),
        (&Shorthand { ünit: 'u' }, "u"),
    ]);
}

#[derive(Error, Debug)]
#[error("rtl \u{202E}{0}\u{202C} end")]
struct RightToLeft(u8);

#[derive(Error, Debug)]
#[error("\u{2066}{name}\u{2069} \x07\x1b[0m \u{85}\u{200f}")]
struct Controls {
    name: &'static str,
}

#[test]
fn characters_that_do_not_show_are_kept() {
    assert_messages(&[
        (&RightToLeft(1), "rtl \u{202E}1\u{202C} end"),
        (
            &Controls { name: "n" },
            "\u{2066}n\u{2069} \x07\x1b[0m \u{85}\u{200f}",
        ),
    ]);
}

// Crates name the locals of fields outright: `_0` for a tuple field, and a
// named field in a plain argument.
#[derive(Debug)]
enum Kind {
    Protocol,
}

impl Display for Kind {
    fn fmt(&self, f: &mut std::fmt::Formatter) -> std::fmt::Result {
        f.write_str("protocol")
    }
}

#[derive(Error, Debug)]
enum Bound {
    #[error("Invalid argument: {}", _0)]
    Invalid(u8),
    #[error("{}: {}", Kind::Protocol, msg)]
    Named { msg: String },
    #[error("{} and {}", _1, _0)]
    Pair(u8, u8),
}

#[test]
fn field_locals_by_name() {
    assert_messages(&[
        (&Bound::Invalid(4), "Invalid argument: 4"),
        (
            &Bound::Named {
                msg: "closed".into(),
            },
            "protocol: closed",
        ),
        (&Bound::Pair(1, 2), "2 and 1"),
    ]);
}

macro_rules! any_type {
    ($($t:tt)*) => {
        u8
    };
}

// Deeper than the bridge's decoder recurses: the rest is read with a heap
// stack, and the item compiles as it does written by hand.
#[rustfmt::skip]
#[derive(Error, Debug)]
#[error("deep {0}")]
struct Deep(any_type!{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{ x }}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}});

#[test]
fn a_macro_type_nested_deeper_than_decoding_recurses() {
    assert_eq!(Deep(5).to_string(), "deep 5");
}
