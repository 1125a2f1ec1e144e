//! Tokens sent through the bridge come back identical: kind, text, spacing,
//! delimiter and span.

use kestrix_bridge_tests::{rebuilt, roundtrip};

/// The tokens of a description, without their spans.
fn tokens(description: &str) -> String {
    description
        .lines()
        .map(|l| l.split(" @ ").next().unwrap())
        .collect::<Vec<_>>()
        .join(" ")
}

macro_rules! check {
    ($expected:expr, $($input:tt)*) => {{
        let [before, after] = roundtrip!($($input)*);
        assert_eq!(before, after, "round trip changed the tokens");
        assert_eq!(tokens(before), $expected);
    }};
}

#[test]
fn literals_of_every_kind() {
    check!(
        r##"L("s") L("a\"b\n") L(r"raw") L(r#"h"a"#) L(b'x') L(b'\\') L(b"bs") L(br"rb") L(br#"r"b"#) L(c"cs") L(cr"rc") L(cr#"r"c"#)"##,
        "s" "a\"b\n" r"raw" r#"h"a"# b'x' b'\\' b"bs" br"rb" br#"r"b"# c"cs" cr"rc" cr#"r"c"#
    );
    check!(r"L('c') L('\n') L('\'') L('é') L('\u{1F600}')", 'c' '\n' '\'' 'é' '\u{1F600}');
    check!(
        "L(1) L(1u8) L(1_000i64) L(0x1F) L(0b10usize) L(0o7) L(1.5) L(2.5f32) L(1e3) L(1.0e-3f64) P(-) L(7)",
        1 1u8 1_000i64 0x1F 0b10usize 0o7 1.5 2.5f32 1e3 1.0e-3f64 -7
    );
}

#[test]
fn identifiers_raw_and_plain() {
    check!("I(foo) I(r#match) I(r#type) I(_) I(self) I(Self) I(é)", foo r#match r#type _ self Self é);
}

#[test]
fn punctuation_keeps_its_spacing() {
    check!(
        "I(a) P(:j) P(:) I(b) P(=j) P(>) P(+j) P(=) P(-) P(>j) P(>j) P(=) P(&) P('j) I(a) P(#) P(!) P($) P(.j) P(.j) P(.)",
        a::b => += - >>= &'a # ! $ ...
    );
}

#[test]
fn groups_of_all_four_delimiters() {
    check!("( [ { I(x) } ] ) ( )", ([{ x }])());
    macro_rules! through_ty {
        ($t:ty) => {{
            let [before, after] = roundtrip!($t);
            assert_eq!(before, after);
            assert_eq!(tokens(before), "« I(Vec) P(<) P('j) I(a) P(>) »");
        }};
    }
    through_ty!(Vec<'a>);
}

#[test]
fn doc_comments_arrive_as_attributes() {
    check!(r#"P(#) [ I(doc) P(=) L(r" text") ] I(x)"#, /// text
    x);
}

#[test]
fn spans_point_at_the_source() {
    let [before, _] = roundtrip!(first
        second);
    let at = |line: &str| -> (usize, usize) {
        let pos = line.split(" @ ").nth(1).unwrap().split(' ').next().unwrap();
        let (l, c) = pos.split_once(':').unwrap();
        (l.parse().unwrap(), c.parse().unwrap())
    };
    let lines: Vec<&str> = before.lines().collect();
    let (line, column) = at(lines[0]);
    assert_eq!(column, 34, "{}", lines[0]);
    assert_eq!(at(lines[1]), (line + 1, 9), "{}", lines[1]);
}

#[test]
fn literals_rebuilt_from_their_text_are_the_same() {
    // Plain strings and decimal integers are made without the lexer; the
    // rest go through it. Either way the text, and the value, must not move.
    let (before, after, strings) = rebuilt!(
        "" "plain text {name:?} 'q' ~!#" "a\"b" "tab\t" "back\\slash" "\x41" "é" "e\u{301}" r"raw" r#"h"a"# b"bytes"
    );
    assert_eq!(after, before);
    assert_eq!(
        strings,
        ("", "plain text {name:?} 'q' ~!#", "a\"b", "tab\t", "back\\slash", "A", "é", "e\u{301}", "raw", "h\"a", b"bytes")
    );
    let (before, after, ints) = rebuilt!(0 7 42 999999999 1000000000 4294967295 007 1_000 1u8 0x1F 1.5 'c');
    assert_eq!(after, before);
    assert_eq!(ints, (0, 7, 42, 999999999, 1000000000u64, 4294967295u64, 7, 1000, 1u8, 31, 1.5, 'c'));
}
