#![deny(warnings)]

mod common;

// Generic errors: the inferred bounds ask exactly what the message and the
// source need, so each instantiation below compiles only if they do.

use common::chain;
use kestrix::Error;
use std::error::Error as StdError;
use std::fmt::{Debug, Display};
use std::io;

#[derive(Error, Debug)]
#[error("leaf")]
struct Leaf;

/// Debug but neither Display nor Error.
#[derive(Debug)]
struct Opaque;

#[derive(Error, Debug)]
#[error("wrapped {0}")]
struct Wrapped<T>(T);

#[derive(Error, Debug)]
#[error("debug {0:?}")]
struct DebugOnly<T>(T);

#[derive(Error, Debug)]
#[error("hex {value:x}")]
struct Hex<T> {
    value: T,
}

#[derive(Error, Debug)]
#[error("code {code}")]
struct Tagged<T> {
    code: u16,
    tag: T,
}

#[derive(Error, Debug)]
#[error("context")]
struct Context<E> {
    #[source]
    cause: E,
}

#[derive(Error, Debug)]
#[error("maybe")]
struct Maybe<E> {
    #[source]
    cause: Option<E>,
}

#[derive(Error, Debug)]
#[error(transparent)]
struct Transparent<E>(E);

// The parameter may share its name with the trait; generated code names the
// trait by its full path.
#[derive(Error, Debug)]
#[error("named like the trait")]
struct ParamNamedError<Error> {
    source: Error,
}

#[derive(Error, Debug)]
#[error("{0} within {1}")]
struct Bounded<T: Clone, U>(T, U)
where
    U: Copy;

#[test]
fn generic_structs() {
    let cases: Vec<(Box<dyn StdError>, &[&str])> = vec![
        (Box::new(Wrapped(Leaf)), &["wrapped leaf"]),
        // Displayed only, so no Error bound on the parameter.
        (Box::new(Wrapped(7)), &["wrapped 7"]),
        (Box::new(DebugOnly(Opaque)), &["debug Opaque"]),
        (Box::new(DebugOnly("s")), &["debug \"s\""]),
        (Box::new(Hex { value: 255u8 }), &["hex ff"]),
        // The parameter is in a field the message never mentions.
        (
            Box::new(Tagged {
                code: 3,
                tag: Opaque,
            }),
            &["code 3"],
        ),
        (Box::new(Context { cause: Leaf }), &["context", "leaf"]),
        (
            Box::new(Context {
                cause: Context {
                    cause: io::Error::other("io"),
                },
            }),
            &["context", "context", "io"],
        ),
        (Box::new(Maybe { cause: Some(Leaf) }), &["maybe", "leaf"]),
        (Box::new(Maybe::<Leaf> { cause: None }), &["maybe"]),
        (
            Box::new(ParamNamedError { source: Leaf }),
            &["named like the trait", "leaf"],
        ),
        (
            Box::new(Transparent(Context { cause: Leaf })),
            &["context", "leaf"],
        ),
        (Box::new(Bounded(String::from("a"), 2)), &["a within 2"]),
    ];
    for (e, expected) in cases {
        assert_eq!(chain(&*e), expected);
    }
}

#[derive(Error, Debug)]
#[error("unknown key {key} in {0}", .section)]
struct UnknownKey<'a> {
    key: &'a str,
    section: &'a String,
}

#[derive(Error, Debug)]
#[error("needs {N} bytes, got {len}")]
struct Short<const N: usize> {
    len: usize,
}

#[derive(Error, Debug)]
#[error("{item} in {}", .list.len())]
// A reference to a parameter gets no inferred bound: it is written out.
struct Mixed<'a, T: Display, const N: usize>
where
    T: 'a,
{
    item: &'a T,
    list: [T; N],
}

#[test]
fn lifetimes_and_consts() {
    let section = String::from("core");
    let e = UnknownKey {
        key: "colour",
        section: &section,
    };
    assert_eq!(e.to_string(), "unknown key colour in core");
    assert_eq!(Short::<16> { len: 3 }.to_string(), "needs 16 bytes, got 3");

    let two = 2;
    let e = Mixed {
        item: &two,
        list: [1, 2, 3],
    };
    assert_eq!(e.to_string(), "2 in 3");
    let _: &dyn StdError = &e;
}

#[derive(Error, Debug)]
enum Generic<T, E> {
    #[error("value {0}")]
    Value(T),
    #[error("debug {0:?}")]
    Dbg(T),
    #[error(transparent)]
    Inner(E),
    #[error("caused")]
    Caused {
        #[source]
        cause: E,
    },
    #[error("maybe")]
    Maybe {
        #[source]
        cause: Option<E>,
    },
}

#[test]
fn generic_enum() {
    fn cases<T: Display + Debug + 'static, E: StdError + 'static>(
        value: impl Fn() -> T,
        inner: impl Fn() -> E,
        expected: [&[&str]; 6],
    ) {
        let errors = [
            Generic::Value(value()),
            Generic::Dbg(value()),
            Generic::Inner(inner()),
            Generic::Caused { cause: inner() },
            Generic::Maybe {
                cause: Some(inner()),
            },
            Generic::Maybe { cause: None },
        ];
        for (e, expected) in errors.into_iter().zip(expected) {
            assert_eq!(chain(&e), expected);
        }
    }

    cases(
        || 5,
        || Context { cause: Leaf },
        [
            &["value 5"],
            &["debug 5"],
            &["context", "leaf"],
            &["caused", "context", "leaf"],
            &["maybe", "context", "leaf"],
            &["maybe"],
        ],
    );
    cases(
        || "t",
        || io::Error::other("io"),
        [
            &["value t"],
            &["debug \"t\""],
            &["io"],
            &["caused", "io"],
            &["maybe", "io"],
            &["maybe"],
        ],
    );
}

// Only a debug-printed parameter: the enum is an error for any Debug type.
#[derive(Error, Debug)]
enum DebugEnum<T> {
    #[error("got {0:?}")]
    Got(T),
    #[error("none")]
    Nothing,
}

#[test]
fn generic_enum_debug_only() {
    let e: Box<dyn StdError> = Box::new(DebugEnum::Got(Opaque));
    assert_eq!(e.to_string(), "got Opaque");
    assert_eq!(DebugEnum::<Opaque>::Nothing.to_string(), "none");
}
