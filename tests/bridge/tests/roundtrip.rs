//! Tokens sent through the bridge come back identical: kind, text, spacing,
//! delimiter and span.

use kestrix_bridge_tests::{bad_first_id, flagged, flagged_roundtrip, rebuilt, roundtrip};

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

// Decoding recurses only so deep and reads the groups below that with a
// stack of its own: the deepest come back whole either way.
#[rustfmt::skip]
#[test]
fn groups_nested_a_thousand_deep() {
    let [before, after] = roundtrip!((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((( x )))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))));
    assert_eq!(before, after, "round trip changed the tokens");
    let nested = format!("{}I(x){}", "( ".repeat(1000), " )".repeat(1000));
    assert_eq!(tokens(before), nested);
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
        (
            "",
            "plain text {name:?} 'q' ~!#",
            "a\"b",
            "tab\t",
            "back\\slash",
            "A",
            "é",
            "e\u{301}",
            "raw",
            "h\"a",
            b"bytes"
        )
    );
    let (before, after, ints) =
        rebuilt!(0 7 42 999999999 1000000000 4294967295 007 1_000 1u8 0x1F 1.5 'c');
    assert_eq!(after, before);
    assert_eq!(
        ints,
        (
            0,
            7,
            42,
            999999999,
            1000000000u64,
            4294967295u64,
            7,
            1000,
            1u8,
            31,
            1.5,
            'c'
        )
    );
}

/// The `LINE:COLUMN` of each token of a description (a group end has none).
fn positions(description: &str) -> Vec<&str> {
    description
        .lines()
        .filter_map(|l| Some(l.split(" @ ").nth(1)?.split(' ').next().unwrap()))
        .collect()
}

// A flagged span id comes back as the span it names, resolved at the call
// site: the same tokens at the same places, but an identifier from a macro's
// caller then sees the macro body's locals.
#[test]
fn flagged_spans_keep_their_position_and_resolve_at_the_call_site() {
    let [before, after] = flagged_roundtrip!(first (second: 2) r#third);
    assert_eq!(tokens(after), tokens(before));
    assert_eq!(positions(after), positions(before));
    assert_ne!(after, before, "the identifiers' spans resolve elsewhere");

    macro_rules! seven_in_the_body {
        ($e:expr) => {{
            let x = 7;
            flagged!($e)
        }};
    }
    let x = 1;
    assert_eq!(seven_in_the_body!(x + 1), 8);
    assert_eq!(x, 1);
}

#[test]
fn span_ids_past_the_table_are_refused() {
    // Three tokens, so three spans: 1, 2 and 3.
    assert_eq!(bad_first_id!(0 a b c), "none");
    assert_eq!(bad_first_id!(3 a b c), "none");
    assert_eq!(bad_first_id!(0x8000_0003 a b c), "none");
    for message in [
        bad_first_id!(4 a b c),
        bad_first_id!(0x8000_0000 a b c),
        bad_first_id!(0x8000_0004 a b c),
        bad_first_id!(0xFFFF_FFFF a b c),
    ] {
        assert!(
            message.starts_with("internal error: span id ") && message.ends_with(" out of range"),
            "{message}"
        );
    }
}
