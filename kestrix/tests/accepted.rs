#![deny(warnings)]

mod common;

// Shapes that sit right beside a rejected one and must keep compiling and
// behaving: the derive may not reject more than it has to.

use common::chain;
use kestrix::Error;
use std::error::Error as StdError;
use std::fmt;
use std::io;

#[derive(Error, Debug)]
#[error("leaf")]
struct Leaf;

// `#[from]` and `#[source]` may name the same field, in either order.
#[derive(Error, Debug)]
#[error("from and source")]
struct FromAndSource {
    #[from]
    #[source]
    cause: Leaf,
}

#[derive(Error, Debug)]
enum FromAndSourceVariant {
    #[error("tuple")]
    Tuple(
        #[source]
        #[from]
        Leaf,
    ),
    #[error("named")]
    Named {
        #[from]
        #[source]
        cause: io::Error,
    },
}

#[test]
fn from_and_source_on_one_field() {
    assert_eq!(
        chain(&FromAndSource::from(Leaf)),
        ["from and source", "leaf"]
    );
    assert_eq!(chain(&FromAndSourceVariant::from(Leaf)), ["tuple", "leaf"]);
    let e = FromAndSourceVariant::from(io::Error::other("disk"));
    assert!(matches!(e, FromAndSourceVariant::Named { .. }));
    assert_eq!(chain(&e), ["named", "disk"]);
}

// A `#[from]` next to an ignored `#[from(...)]` on the same field is no
// repetition.
#[derive(Error, Debug)]
#[error("from with arguments")]
struct FromWithArguments(
    #[from]
    #[from(ignored)]
    Leaf,
);

#[test]
fn from_with_arguments_is_not_a_second_from() {
    assert_eq!(
        chain(&FromWithArguments::from(Leaf)),
        ["from with arguments", "leaf"]
    );
}

// A transparent item may convert from its one field.
#[derive(Error, Debug)]
#[error(transparent)]
struct TransparentFrom(#[from] io::Error);

#[derive(Error, Debug)]
enum TransparentFromVariant {
    #[error(transparent)]
    Io(#[from] io::Error),
    #[error("other")]
    Other,
}

#[test]
fn transparent_with_from() {
    let e = TransparentFrom::from(io::Error::other("disk"));
    assert_eq!(e.to_string(), "disk");
    let e = TransparentFromVariant::from(io::Error::other("net"));
    assert_eq!(e.to_string(), "net");
    assert_eq!(TransparentFromVariant::Other.to_string(), "other");
}

// Sources borrowed for `'static`, or naming only `'static` lifetimes.
static LEAF: Leaf = Leaf;

#[derive(Error, Debug)]
#[error("borrowed")]
struct Borrowed {
    #[source]
    cause: &'static Leaf,
}

#[derive(Error, Debug)]
#[error("borrowed, converted")]
struct BorrowedFrom(#[from] &'static Leaf);

#[derive(Error, Debug)]
#[error("wrapper of {0}")]
struct Wrapper<'a>(&'a str);

#[derive(Error, Debug)]
#[error("static argument")]
struct StaticArgument {
    #[source]
    cause: Wrapper<'static>,
}

#[test]
fn static_lifetimes_in_the_source() {
    assert_eq!(chain(&Borrowed { cause: &LEAF }), ["borrowed", "leaf"]);
    assert_eq!(
        chain(&BorrowedFrom::from(&LEAF)),
        ["borrowed, converted", "leaf"]
    );
    let e = StaticArgument {
        cause: Wrapper("x"),
    };
    assert_eq!(chain(&e), ["static argument", "wrapper of x"]);
}

// Lifetimes elsewhere than in the source, and a field called `source` that
// is not marked, are not the source's business.
#[derive(Error, Debug)]
#[error("in {name}")]
struct LifetimeBesideSource<'a> {
    name: &'a str,
    #[source]
    cause: Leaf,
}

#[derive(Error, Debug)]
#[error("{0}")]
struct BorrowedField<'a>(Wrapper<'a>);

#[test]
fn lifetimes_outside_the_source() {
    let name = String::from("config");
    let e = LifetimeBesideSource {
        name: &name,
        cause: Leaf,
    };
    assert_eq!(e.to_string(), "in config");
    assert!(e.source().is_some());
    assert!(BorrowedField(Wrapper(&name)).source().is_none());
}

// A trait object's lifetime bound is no lifetime argument: the derive lets
// it through, and an object that lives for `'static` is a source.
#[derive(Error, Debug)]
#[error("boxed")]
struct Boxed {
    #[source]
    cause: Box<dyn StdError + Send + Sync + 'static>,
}

// With `'a: 'static` the object's lifetime satisfies `source`.
#[derive(Error, Debug)]
#[error("boxed, bound")]
struct BoxedBound<'a>
where
    'a: 'static,
{
    #[source]
    cause: Box<dyn StdError + 'a>,
}

#[test]
fn boxed_trait_object_source() {
    let e = Boxed {
        cause: Box::new(Leaf),
    };
    assert_eq!(chain(&e), ["boxed", "leaf"]);
    let e = BoxedBound {
        cause: Box::new(Leaf),
    };
    assert_eq!(chain(&e), ["boxed, bound", "leaf"]);
}

// Two `#[from]` types that differ as written are distinct conversions; here
// `io::Error` is a local type, not `std::io::Error`.
mod local {
    pub mod io {
        #[derive(kestrix::Error, Debug)]
        #[error("local io")]
        pub struct Error;
    }
}

#[derive(Error, Debug)]
enum TwoSpellings {
    #[error("local")]
    Local(#[from] local::io::Error),
    #[error("std")]
    Std(#[from] std::io::Error),
}

#[test]
fn from_types_compared_as_written() {
    use local::io;
    assert!(matches!(
        TwoSpellings::from(io::Error),
        TwoSpellings::Local(_)
    ));
    let e = TwoSpellings::from(std::io::Error::other("disk"));
    assert!(matches!(e, TwoSpellings::Std(_)));
    assert_eq!(chain(&e), ["std", "disk"]);
}

// Without any display attribute an enum is not missing one: `Display` is
// then the user's to write.
#[derive(Error, Debug)]
enum OwnDisplay {
    Leaf(#[source] Leaf),
    Plain,
}

impl fmt::Display for OwnDisplay {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str(match self {
            OwnDisplay::Leaf(_) => "own leaf",
            OwnDisplay::Plain => "own plain",
        })
    }
}

// A transparent variant needs no display of its own; an enum-wide
// transparent marker lets a variant keep its own display.
#[derive(Error, Debug)]
enum MixedDisplay {
    #[error("plain")]
    Plain,
    #[error(transparent)]
    Forwarded(Leaf),
}

#[derive(Error, Debug)]
#[error(transparent)]
enum TransparentEnum {
    Io(io::Error),
    #[error("own")]
    Own,
}

#[test]
fn display_coverage() {
    assert_eq!(chain(&OwnDisplay::Leaf(Leaf)), ["own leaf", "leaf"]);
    assert!(OwnDisplay::Plain.source().is_none());
    assert_eq!(MixedDisplay::Plain.to_string(), "plain");
    assert_eq!(MixedDisplay::Forwarded(Leaf).to_string(), "leaf");
    assert_eq!(
        TransparentEnum::Io(io::Error::other("disk")).to_string(),
        "disk"
    );
    assert_eq!(TransparentEnum::Own.to_string(), "own");
}
