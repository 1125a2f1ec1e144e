#![deny(warnings)]

// Display messages: field references inside the format string, format specs,
// and the `.field` shorthand in extra arguments.

use kestrix::Error;
use std::fmt::Display;
use std::path::{Path, PathBuf};

fn assert_messages(cases: &[(&dyn Display, &str)]) {
    for (i, (value, expected)) in cases.iter().enumerate() {
        assert_eq!(value.to_string(), *expected, "case {i}");
    }
}

#[derive(Error, Debug)]
#[error("plain message")]
struct Plain;

#[derive(Error, Debug)]
#[error("{{braces}} and {{{{doubled}}}} are literal")]
struct Escaped;

#[derive(Error, Debug)]
#[error("user {name} has id {id}")]
struct Named {
    name: String,
    id: u32,
}

#[derive(Error, Debug)]
#[error("{0} then {1:?} then {0:?}")]
struct Tuple(String, String);

#[derive(Error, Debug)]
#[error("{00}|{01}")]
struct LeadingZeros(u8, u8);

#[derive(Error, Debug)]
#[error("hex {value:#x} HEX {value:X} oct {value:o} bin {value:b} exp {real:e} [{value:>6}] [{value:<4}]")]
struct Specs {
    value: u32,
    real: f64,
}

#[derive(Error, Debug)]
#[error("{text:?} is {text}")]
struct DebugThenDisplay {
    text: String,
}

#[test]
fn field_references() {
    assert_messages(&[
        (&Plain, "plain message"),
        (&Escaped, "{braces} and {{doubled}} are literal"),
        (
            &Named {
                name: "ann".into(),
                id: 7,
            },
            "user ann has id 7",
        ),
        (&Tuple("a".into(), "b".into()), "a then \"b\" then \"a\""),
        (&LeadingZeros(4, 2), "4|2"),
        (
            &Specs {
                value: 300,
                real: 1500.0,
            },
            "hex 0x12c HEX 12C oct 454 bin 100101100 exp 1.5e3 [   300] [300 ]",
        ),
        (
            &DebugThenDisplay {
                text: "x\ty".into(),
            },
            "\"x\\ty\" is x\ty",
        ),
    ]);
}

#[derive(Error, Debug)]
#[error("{} of {} done", .done, .total)]
struct Progress {
    done: u32,
    total: u32,
}

#[derive(Error, Debug)]
#[error("first is {}, second is {:?}", .0, .1)]
struct TupleShorthand(u8, &'static str);

#[derive(Error, Debug)]
#[error("{} items, {} left over", .items.len(), .items.len() % *.per_box)]
struct MethodCall {
    items: Vec<u8>,
    per_box: usize,
}

#[derive(Error, Debug)]
#[error("{}", if *.ok { "fine" } else { "broken" })]
struct Conditional {
    ok: bool,
}

#[derive(Error, Debug)]
#[error("sum {}, neg {}, pair {}", .a + .b, -*.a, .pair.0 + .pair.1)]
struct Operators {
    a: i32,
    b: i32,
    pair: (i32, i32),
}

#[derive(Error, Debug)]
#[error("{0}: {code} then {name}", .name.to_uppercase(), name = "given")]
struct PositionalAndExplicit {
    code: u16,
    name: String,
}

#[derive(Error, Debug)]
#[error("code {code}", code = .code + 100)]
struct ExplicitOverridesField {
    code: u16,
}

#[derive(Error, Debug)]
#[error("[{name:>width$}] [{name:.prec$}]", width = 6, prec = 2)]
struct WidthArgument {
    name: String,
}

#[derive(Error, Debug)]
#[error("{code} and {}", .extra,)]
struct TrailingComma {
    code: u8,
    extra: u8,
}

#[test]
fn extra_arguments() {
    assert_messages(&[
        (&Progress { done: 3, total: 9 }, "3 of 9 done"),
        (&TupleShorthand(1, "two"), "first is 1, second is \"two\""),
        (
            &MethodCall {
                items: vec![0; 7],
                per_box: 3,
            },
            "7 items, 1 left over",
        ),
        (&Conditional { ok: true }, "fine"),
        (&Conditional { ok: false }, "broken"),
        (
            &Operators {
                a: 2,
                b: 3,
                pair: (10, 20),
            },
            "sum 5, neg -2, pair 30",
        ),
        (
            &PositionalAndExplicit {
                code: 9,
                name: "abc".into(),
            },
            "ABC: 9 then given",
        ),
        (&ExplicitOverridesField { code: 5 }, "code 105"),
        (
            &WidthArgument {
                name: "kestrel".into(),
            },
            "[kestrel] [ke]",
        ),
        (&WidthArgument { name: "ab".into() }, "[    ab] [ab]"),
        (&TrailingComma { code: 1, extra: 2 }, "1 and 2"),
    ]);
}

#[derive(Error, Debug)]
#[error("cannot read {path}")]
struct OwnedPath {
    path: PathBuf,
}

#[derive(Error, Debug)]
#[error("cannot write {0} (from {1}, {1:?})")]
struct BorrowedPath<'a>(&'a Path, &'a str);

#[test]
fn paths_print_through_display() {
    assert_messages(&[
        (
            &OwnedPath {
                path: PathBuf::from("/etc/kestrix.toml"),
            },
            "cannot read /etc/kestrix.toml",
        ),
        (
            &BorrowedPath(Path::new("out/log.txt"), "cli"),
            "cannot write out/log.txt (from cli, \"cli\")",
        ),
    ]);
}

#[derive(Error, Debug)]
#[error("{r#type} {r#fn:?} {}", .r#match)]
struct RawIdentifiers {
    r#type: String,
    r#fn: u8,
    r#match: char,
}

#[test]
fn raw_identifiers() {
    let e = RawIdentifiers {
        r#type: "kind".into(),
        r#fn: 3,
        r#match: 'm',
    };
    assert_eq!(e.to_string(), "kind 3 m");
}
