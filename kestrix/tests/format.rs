#![deny(warnings)]
// A labelled loop is one of the argument forms under test.
#![allow(clippy::never_loop)]

// Format strings as rustc sees them after the derive: every formatting trait,
// positional and named arguments beside field references, explicit names,
// the `.field` shorthand deep inside expressions, enum-level strings resolved
// per variant, and generic fields bound by exactly the trait they print with.

use kestrix::Error;
use std::fmt::{self, Display};
use std::path::PathBuf;

fn assert_messages(cases: &[(&dyn Display, &str)]) {
    for (i, (value, expected)) in cases.iter().enumerate() {
        assert_eq!(value.to_string(), *expected, "case {i}");
    }
}

#[derive(Error, Debug)]
#[error(
    "d={n} dbg={n:?} o={n:#o} x={n:x} X={n:#X} b={n:#010b} e={f:e} E={f:.2E} xdbg={v:x?} pretty={v:#?}"
)]
struct EveryTrait {
    n: u32,
    f: f64,
    v: Vec<u8>,
}

// Fields are bound by reference, so `{0:p}` prints where the field lives,
// not the address it holds.
#[derive(Error, Debug)]
#[error("{0:p} {0:?}")]
struct PointerField(&'static u8);

#[derive(Error, Debug)]
#[error("[{0:^7}] [{0:*<5}] [{0:+}] [{1:08.3}] [{1:>+9.1e}] [{2:5}] [{2:.1}]")]
struct FillAlignSign(i16, f64, &'static str);

#[test]
fn every_formatting_trait() {
    static BYTE: u8 = 1;
    let pointer = PointerField(&BYTE);
    let address = format!("{:p}", &pointer.0);
    assert_ne!(address, format!("{:p}", &BYTE));
    assert_messages(&[
        (
            &EveryTrait {
                n: 44,
                f: 1234.5,
                v: vec![10, 255],
            },
            "d=44 dbg=44 o=0o54 x=2c X=0x2C b=0b00101100 e=1.2345e3 E=1.23E3 \
             xdbg=[a, ff] pretty=[\n    10,\n    255,\n]",
        ),
        (&pointer, &format!("{address} 1")),
        (
            &FillAlignSign(-42, 3.04159, "abc"),
            "[  -42  ] [-42**] [-42] [0003.042] [   +3.0e0] [abc  ] [a]",
        ),
    ]);
}

#[derive(Error, Debug)]
#[error("{} {0} {name} {1:?} {}", .a, .b, name = "n")]
struct PositionalBesideNamed {
    a: u8,
    b: &'static str,
}

// A tuple struct's `{0}` is its field; an index with no field names an
// extra argument by its place among them.
#[derive(Error, Debug)]
#[error("{0} {} {1}", "x", "y")]
struct IndexPastFields(u8);

#[derive(Error, Debug)]
#[error("{:.*}|{:>0$}|{name:^width$.prec$}", 3, 1.23456, .id, width = 9, prec = 3)]
struct WidthAndPrecisionArguments {
    id: u8,
    name: f64,
}

#[derive(Error, Debug)]
#[error("{{{code}}} {{}} {{{0}}}", .code * 10)]
struct BracesAroundPlaceholders {
    code: u8,
}

#[derive(Error, Debug)]
#[error("{code} {code:?} {}", self.code, code = self.code * 2)]
struct ExplicitSelf {
    code: u8,
}

// The user's binding replaces the field for every placeholder of that name,
// whatever trait it is printed with.
#[derive(Error, Debug)]
#[error("{code:?} {code} {code:x}", code = 255u16 + *.code as u16)]
struct ExplicitShadowsField {
    code: u8,
}

// An explicit name that is not a field is free to be used with any spec.
#[derive(Error, Debug)]
#[error("{label:>5}:{value:#x}", label = .name.as_str(), value = .id + 1)]
struct ExplicitNotFields {
    name: String,
    id: u32,
}

// Multi-digit positions, leading zeros, and implicit `{}` that count only
// the extra arguments.
#[derive(Error, Debug)]
#[error("{11} {10:?} {007} {0:>3} {} {}", .1, .11 * 2)]
struct TwelveFields(u8, u8, u8, u8, u8, u8, u8, &'static str, u8, u8, char, u8);

const LIMIT: u32 = 64;

// A name that is no field is bound to itself and resolved where the impl is.
#[derive(Error, Debug)]
#[error("{size} over {LIMIT:#x}")]
struct OverLimit {
    size: u32,
}

#[test]
fn arguments_beside_fields() {
    assert_messages(&[
        (
            &PositionalBesideNamed { a: 1, b: "two" },
            "1 1 n \"two\" two",
        ),
        (&IndexPastFields(7), "7 x y"),
        (
            &TwelveFields(0, 1, 2, 3, 4, 5, 6, "seven", 8, 9, 'a', 11),
            "11 'a' seven   0 1 22",
        ),
        (&OverLimit { size: 65 }, "65 over 0x40"),
        (
            &WidthAndPrecisionArguments { id: 5, name: 2.5 },
            "1.235|  5|  2.500  ",
        ),
        (&BracesAroundPlaceholders { code: 4 }, "{4} {} {40}"),
        (&ExplicitSelf { code: 21 }, "42 42 21"),
        (&ExplicitShadowsField { code: 1 }, "256 256 100"),
        (
            &ExplicitNotFields {
                name: "ab".into(),
                id: 15,
            },
            "   ab:0x10",
        ),
    ]);
}

// Names inside a spec are left to rustc, which captures the fields' locals.
#[derive(Error, Debug)]
#[error("[{name:>width$}] [{value:.prec$}] [{name:^width$.prec$}]")]
struct WidthAndPrecisionFields {
    name: &'static str,
    value: f64,
    width: usize,
    prec: usize,
}

// The string is read by value: escapes are resolved before placeholders are
// looked for, and a raw string works the same.
#[derive(Error, Debug)]
#[error("\u{7b}code\u{7d}\t\"{{q}}\"\n")]
struct EscapedPlaceholder {
    code: u8,
}

#[derive(Error, Debug)]
#[error(r#"{code:?} "raw" {{{0}}}"#, .code + 1)]
struct RawString {
    code: u8,
}

// A name starting with a non-ASCII letter names its field as any other.
#[derive(Error, Debug)]
#[error("größe {über:>4} ✓ {0}", .über * 2)]
struct NonAscii {
    über: u16,
}

#[test]
fn specs_and_literals_left_to_rustc() {
    assert_messages(&[
        (
            &WidthAndPrecisionFields {
                name: "abcdef",
                value: 2.0,
                width: 8,
                prec: 3,
            },
            "[  abcdef] [2.000] [  abc   ]",
        ),
        (&EscapedPlaceholder { code: 5 }, "5\t\"{q}\"\n"),
        (&RawString { code: 5 }, "5 \"raw\" {6}"),
        (&NonAscii { über: 12 }, "größe   12 ✓ 24"),
    ]);
}

#[derive(Error, Debug)]
#[error("{}: {}", .path.display(), .code)]
struct PathAndCode {
    path: PathBuf,
    code: i32,
}

#[derive(Error, Debug)]
#[error(
    "{} {} {} {}",
    .items.iter().map(|x| x * .scale).sum::<u32>(),
    .items[*.pick],
    match .items.len() { 0 => "none", 1 => "one", _ => "many" },
    { let total: u32 = .items.iter().sum(); total > *.limit }
)]
struct NestedShorthand {
    items: Vec<u32>,
    scale: u32,
    pick: usize,
    limit: u32,
}

#[derive(Error, Debug)]
#[error("{} {} {:?}", .0.1, .1.len(), (.0.0, [.1.as_str()]))]
struct TupleShorthand((u8, u8), String);

#[test]
fn shorthand_in_expressions() {
    assert_messages(&[
        (
            &PathAndCode {
                path: PathBuf::from("a/b.txt"),
                code: -2,
            },
            "a/b.txt: -2",
        ),
        (
            &NestedShorthand {
                items: vec![1, 2, 3],
                scale: 10,
                pick: 2,
                limit: 5,
            },
            "60 3 many true",
        ),
        (
            &NestedShorthand {
                items: vec![4],
                scale: 0,
                pick: 0,
                limit: 5,
            },
            "0 4 one false",
        ),
        (&TupleShorthand((3, 4), "xy".into()), "4 2 (3, [\"xy\"])"),
    ]);
}

// One enum-level string, resolved against each variant's own fields: the
// named fields sit at different positions and have different types, and a
// variant with its own string keeps it.
#[derive(Error, Debug)]
#[error("{name} ({id:>3}) {id:?}")]
enum Who {
    User {
        name: String,
        id: u32,
    },
    Group {
        id: &'static str,
        name: char,
        members: usize,
    },
    #[error("anonymous {0:#x}")]
    Anonymous(u16),
}

#[derive(Error, Debug)]
#[error("[{0:>5}] {}", .0.to_string().len())]
enum Padded {
    Num(u16),
    Word(&'static str),
    Pair(f32, bool),
}

#[test]
fn enum_level_string_per_variant() {
    assert_messages(&[
        (
            &Who::User {
                name: "ann".into(),
                id: 7,
            },
            "ann (  7) 7",
        ),
        (
            &Who::Group {
                id: "g1",
                name: 'g',
                members: 3,
            },
            "g ( g1) \"g1\"",
        ),
        (&Who::Anonymous(255), "anonymous 0xff"),
        (&Padded::Num(42), "[   42] 2"),
        (&Padded::Word("abc"), "[  abc] 3"),
        (&Padded::Pair(0.5, true), "[  0.5] 3"),
    ]);
}

// Types implementing one formatting trait each, and nothing else: a generic
// field printed with that trait compiles only if the inferred bound asks for
// exactly it.
macro_rules! only {
    ($($ty:ident: $trait:ident => $text:literal,)*) => {$(
        struct $ty;
        impl fmt::$trait for $ty {
            fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
                f.write_str($text)
            }
        }
    )*};
}

only! {
    OnlyDisplay: Display => "display",
    OnlyDebug: Debug => "debug",
    OnlyOctal: Octal => "octal",
    OnlyLowerHex: LowerHex => "lowerhex",
    OnlyUpperHex: UpperHex => "upperhex",
    OnlyPointer: Pointer => "pointer",
    OnlyBinary: Binary => "binary",
    OnlyLowerExp: LowerExp => "lowerexp",
    OnlyUpperExp: UpperExp => "upperexp",
}

#[derive(Error)]
#[error("{0}")]
struct ShowDisplay<T>(T);

#[derive(Error)]
#[error("{0:?} {0:#?} {0:x?} {0:X?}")]
struct ShowDebug<T>(T);

#[derive(Error)]
#[error("{value:o} {value:#o}")]
struct ShowOctal<T> {
    value: T,
}

#[derive(Error)]
#[error("{0:x} {0:#x}")]
struct ShowLowerHex<T>(T);

#[derive(Error)]
#[error("{0:X}")]
struct ShowUpperHex<T>(T);

#[derive(Error)]
#[error("{0:p}")]
struct ShowPointer<T>(T);

#[derive(Error)]
#[error("{0:b} {0:#b}")]
struct ShowBinary<T>(T);

#[derive(Error)]
#[error("{0:e}")]
struct ShowLowerExp<T>(T);

#[derive(Error)]
#[error("{0:E}")]
struct ShowUpperExp<T>(T);

// Two parameters, each with its own trait, one of them used twice.
#[derive(Error)]
#[error("{a:x}/{b:e}/{a:X}")]
struct TwoParams<A, B> {
    a: A,
    b: B,
}

// The bound lands on the field's type as written.
#[derive(Error)]
#[error("{0:?}")]
struct DebugVec<T>(Vec<T>);

// An inherited string binds each variant's own field: `T` is printed only
// with `{:b}`, `U` with `{:b}` in one variant and `{:o}` in another.
#[derive(Error)]
#[error("{0:b}")]
enum InheritedBinary<T, U> {
    One(T),
    Two(U, T),
    #[error("{1:o}")]
    Own(u8, U),
}

struct Both;
impl Display for Both {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("both")
    }
}
impl fmt::LowerHex for Both {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("hex")
    }
}

#[derive(Error)]
#[error("{0} {0:x}")]
struct DisplayAndHex<T>(T);

struct BinaryOctal;
impl fmt::Binary for BinaryOctal {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("b")
    }
}
impl fmt::Octal for BinaryOctal {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("o")
    }
}

#[test]
fn generic_fields_bound_by_their_trait() {
    let pointer = ShowPointer(OnlyPointer);
    let address = format!("{:p}", &pointer.0);
    assert_messages(&[
        (&ShowDisplay(OnlyDisplay), "display"),
        (&ShowDebug(OnlyDebug), "debug debug debug debug"),
        (&ShowOctal { value: OnlyOctal }, "octal octal"),
        (&ShowLowerHex(OnlyLowerHex), "lowerhex lowerhex"),
        (&ShowUpperHex(OnlyUpperHex), "upperhex"),
        (&pointer, &address),
        (&ShowBinary(OnlyBinary), "binary binary"),
        (&ShowLowerExp(OnlyLowerExp), "lowerexp"),
        (&ShowUpperExp(OnlyUpperExp), "upperexp"),
        (
            &TwoParams {
                a: 255u8,
                b: 1500.0f32,
            },
            "ff/1.5e3/FF",
        ),
        (&DebugVec(vec![OnlyDebug]), "[debug]"),
        (&DisplayAndHex(Both), "both hex"),
        (
            &InheritedBinary::<_, BinaryOctal>::One(OnlyBinary),
            "binary",
        ),
        (&InheritedBinary::Two(BinaryOctal, OnlyBinary), "b"),
        (&InheritedBinary::<OnlyBinary, _>::Own(0, BinaryOctal), "o"),
    ]);
}

// Each argument below precedes `x = "shadow"`, which must be found as the
// user's own binding of `x`: reading an argument past its end would hide it,
// and the derive's own `x = x` would then clash with it in rustc.
#[derive(Error, Debug)]
enum Discovered {
    #[error("{:?} {x}", 1 + 2 * 3, x = "shadow")]
    Arithmetic { x: u8 },
    #[error("{:?} {x}", if false { 1 } else if true { 2 } else { 3 }, x = "shadow")]
    IfElseChain { x: u8 },
    #[error("{:?} {x}", match 3 { 0 => "zero", _ => "other" }, x = "shadow")]
    Match { x: u8 },
    #[error("{:?} {x}", 'outer: loop { break 'outer 4 }, x = "shadow")]
    LabeledLoop { x: u8 },
    #[error("{:?} {x}", const { 2 + 3 }, x = "shadow")]
    ConstBlock { x: u8 },
    #[error("{:?} {x}", std::ops::Range { start: 1, end: 4 }.len(), x = "shadow")]
    StructLiteral { x: u8 },
    #[error("{:?} {x}", 1.., x = "shadow")]
    OpenRange { x: u8 },
    #[error("{:?} {x}", .., x = "shadow")]
    FullRange { x: u8 },
    #[error("{:?} {x}", ..=*.x, x = "shadow")]
    InclusiveTo { x: u8 },
    #[error("{:?} {x}", 300u16 as u8 as i32, x = "shadow")]
    Casts { x: u8 },
    #[error("{:?} {x}", [1u8, 2].iter().map::<u8, _>(|v| v * 2).collect::<Vec<_>>(), x = "shadow")]
    Turbofish { x: u8 },
    #[error("{:?} {x}", vec![1, 2], x = "shadow")]
    MacroCall { x: u8 },
    #[error("{:?} {x}", <u8 as Default>::default(), x = "shadow")]
    QualifiedPath { x: u8 },
    #[error("{:?} {x}", u8::MAX != *.x, x = "shadow")]
    NotEqualAfterPath { x: u8 },
    #[error("{:?} {x}", -(*.x as i8), x = "shadow")]
    Prefix { x: u8 },
    #[error("{:?} {x}", { let y = *.x; y + 1 }, x = "shadow")]
    Block { x: u8 },
    #[error("{a:?} {x} {b}", a = -1.5, b = (1, 2).0 == 1, x = "shadow")]
    NamedBefore { x: u8 },
    #[error("{:?} {x}", !(*.x > 1 && *.x < 9) || *.x == 0, x = "shadow",)]
    TrailingComma { x: u8 },
}

#[test]
fn explicit_names_found_after_any_expression() {
    use Discovered::*;
    assert_messages(&[
        (&Arithmetic { x: 0 }, "7 shadow"),
        (&IfElseChain { x: 0 }, "2 shadow"),
        (&Match { x: 0 }, "\"other\" shadow"),
        (&LabeledLoop { x: 0 }, "4 shadow"),
        (&ConstBlock { x: 0 }, "5 shadow"),
        (&StructLiteral { x: 0 }, "3 shadow"),
        (&OpenRange { x: 0 }, "1.. shadow"),
        (&FullRange { x: 0 }, ".. shadow"),
        (&InclusiveTo { x: 6 }, "..=6 shadow"),
        (&Casts { x: 0 }, "44 shadow"),
        (&Turbofish { x: 0 }, "[2, 4] shadow"),
        (&MacroCall { x: 0 }, "[1, 2] shadow"),
        (&QualifiedPath { x: 0 }, "0 shadow"),
        (&NotEqualAfterPath { x: 255 }, "false shadow"),
        (&Prefix { x: 3 }, "-3 shadow"),
        (&Block { x: 3 }, "4 shadow"),
        (&NamedBefore { x: 0 }, "-1.5 shadow true"),
        (&TrailingComma { x: 5 }, "false shadow"),
    ]);
}

// Fragments substituted by a macro arrive wrapped in invisible groups, each
// read as one argument.
macro_rules! substituted {
    ($ty:ident, $value:expr, $name:ident) => {
        #[derive(Error, Debug)]
        #[error("{} {x}", $value, $name = "shadow")]
        struct $ty {
            x: u8,
        }
    };
}

substituted!(FromMacro, if 1 > 2 { "no" } else { "yes" }, x);

// rustfmt indents this attribute further on every run.
#[rustfmt::skip]
macro_rules! substituted_kinds {
    ($ty:ident, $t:ty, $p:path, $e:expr, $l:lifetime) => {
        #[derive(Error, Debug)]
        #[error(
            "{} {} {} {x}",
            300u16 as $t,
            <$p>::default(),
            $l: loop { break $l $e },
            x = "shadow"
        )]
        struct $ty {
            x: u8,
        }
    };
}

substituted_kinds!(KindsFromMacro, u8, u16, 1 + 2, 'a);

#[test]
fn explicit_names_beside_substituted_fragments() {
    assert_eq!(FromMacro { x: 0 }.to_string(), "yes shadow");
    assert_eq!(KindsFromMacro { x: 0 }.to_string(), "44 0 3 shadow");
}

// The derive against rustc's own `format!` capturing the same locals: for
// named fields the two must print the same for any spec.
macro_rules! same_as_format {
    ([$a:ident $b:ident $c:ident] $($name:ident: $fmt:literal,)*) => {
        $(
            #[derive(Error, Debug)]
            #[error($fmt)]
            struct $name {
                $a: u32,
                $b: &'static str,
                $c: f64,
            }
        )*

        #[test]
        fn same_as_format_macro() {
            $({
                let e = $name { $a: 42, $b: "kes", $c: -1.5 };
                #[allow(unused_variables)]
                let expected = {
                    let $name { $a, $b, $c } = &e;
                    format!($fmt)
                };
                assert_eq!(e.to_string(), expected, "{}", $fmt);
            })*
        }
    };
}

same_as_format! {
    [a b c]
    F1: "{a}|{a:?}|{a:5}|{a:<5}|{a:^5}|{a:>5}|{a:*^9}|{a:+}|{a:#}",
    F2: "{a:#x}|{a:#X}|{a:#o}|{a:#b}|{a:08}|{a:#010x}|{a:>5x}|{a:x?}|{a:#X?}",
    F3: "{a:a>5}|{a:x<5}|{a:e^6}|{a:?>6?}|{b:─^7}|{a:-}|{a:.0?}",
    F4: "{b}|{b:.2}|{b:>8.2}|{b:?}|{b:#?}|{b:<6?}",
    F5: "{c}|{c:e}|{c:E}|{c:.3}|{c:+.1e}|{c:10.2}|{c:<10?}|{c:^+12.2E}",
    F6: "{{a}}|{{{a}}}|}}{a}{{|{a}{a:?}{a:x}|{{}}",
    F7: "",
    F8: "{b}{a}{c}{b}",
}

// The same for a tuple struct: its fields stand where `format!`'s positional
// arguments do.
macro_rules! same_as_positional_format {
    ($($name:ident: $fmt:literal,)*) => {
        $(
            #[derive(Error, Debug)]
            #[error($fmt)]
            struct $name(u32, &'static str, f64);
        )*

        #[test]
        fn same_as_positional_format_macro() {
            $({
                let e = $name(42, "kes", -1.5);
                assert_eq!(e.to_string(), format!($fmt, e.0, e.1, e.2), "{}", $fmt);
            })*
        }
    };
}

same_as_positional_format! {
    P1: "{0}|{1}|{2}|{0:?}|{1:?}|{2:?}",
    P2: "{2:e}|{0:#x}|{00:>+6}|{01:─^7}|{0002:<9.1E}",
    P3: "{{{0}}}|{1:.1}{{|}}{2}",
    P4: "{1:#?}{0:#010b}{2:?>10?}",
}
