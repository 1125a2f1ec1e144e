//! A function-like macro that sends its input through kestrix-derive's
//! bridge and back, so tests can compare the tokens before and after. It
//! lives here because kestrix-derive registers only its derive.

extern crate proc_macro;

use kestrix_bridge as bridge;
use proc_macro::{Delimiter, Literal, Spacing, TokenStream, TokenTree};
use std::os::raw::c_int;
use std::panic::{self, AssertUnwindSafe};
use std::sync::atomic::{AtomicU32, Ordering};

extern "C" {
    fn kestrix_echo(input: *const u8, len: usize, out: *mut *mut u8, out_len: *mut usize) -> c_int;
    fn kestrix_free(bytes: *mut u8);
}

const ECHO: bridge::Engine = bridge::Engine {
    entry: kestrix_echo,
    free: kestrix_free,
};

const FLAGGED_ECHO: bridge::Engine = bridge::Engine {
    entry: flagged_echo,
    free: kestrix_free,
};

/// The span id `flagged_echo` gives the first identifier; 0 for its own,
/// flagged.
static FIRST_ID: AtomicU32 = AtomicU32::new(0);

/// `kestrix_echo` with every identifier's span id flagged, as the engine
/// flags the identifiers it makes; the first one's id is `FIRST_ID` unless
/// that is 0.
unsafe extern "C" fn flagged_echo(
    input: *const u8,
    len: usize,
    out: *mut *mut u8,
    out_len: *mut usize,
) -> c_int {
    let code = kestrix_echo(input, len, out, out_len);
    if code != 0 || (*out).is_null() {
        return code;
    }
    let bytes = std::slice::from_raw_parts_mut(*out, *out_len);
    let mut first = FIRST_ID.load(Ordering::Relaxed);
    let mut at = 0;
    while at < bytes.len() {
        let u32_at = |at: usize| u32::from_le_bytes(bytes[at..at + 4].try_into().unwrap());
        match bytes[at] {
            0 | 2 => {
                let len = u32_at(at + 5) as usize;
                if bytes[at] == 0 {
                    let id = match std::mem::take(&mut first) {
                        0 => u32_at(at + 1) | bridge::RESOLVED_AT_CALL_SITE,
                        forced => forced,
                    };
                    bytes[at + 1..at + 5].copy_from_slice(&id.to_le_bytes());
                }
                at += 9 + len;
            }
            1 => at += 7,
            3 => at += 14,
            _ => at += 1,
        }
    }
    code
}

/// `roundtrip!(tokens)` expands to `[before, after]`: two string literals
/// describing the input and its round trip, one token per line, each with
/// its span (`I(x)`, `L(x)`, `P(x)` or `P(xj)` for a joint one, delimiters
/// as themselves, `«` `»` for an invisible group).
#[proc_macro]
pub fn roundtrip(input: TokenStream) -> TokenStream {
    described_round_trip(ECHO, input)
}

/// `flagged_roundtrip!(tokens)`: as `roundtrip!`, every identifier coming
/// back with its span id flagged.
#[proc_macro]
pub fn flagged_roundtrip(input: TokenStream) -> TokenStream {
    described_round_trip(FLAGGED_ECHO, input)
}

/// `flagged!(tokens)`: the tokens through the bridge, every identifier with
/// its span id flagged, so that it resolves where `flagged!` is called.
#[proc_macro]
pub fn flagged(input: TokenStream) -> TokenStream {
    bridge::call(FLAGGED_ECHO, input)
}

/// `bad_first_id!(ID tokens)`: the message the bridge panics with when the
/// first identifier of `tokens` comes back with the span id `ID`, as a
/// string literal; "none" if it does not panic.
#[proc_macro]
pub fn bad_first_id(input: TokenStream) -> TokenStream {
    let mut trees = input.into_iter();
    let id = match trees.next() {
        Some(TokenTree::Literal(id)) => {
            let text = id.to_string().replace('_', "");
            match text.strip_prefix("0x") {
                Some(hex) => u32::from_str_radix(hex, 16).unwrap(),
                None => text.parse().unwrap(),
            }
        }
        _ => panic!("bad_first_id! takes the id first"),
    };
    FIRST_ID.store(id, Ordering::Relaxed);
    let quiet = panic::take_hook();
    panic::set_hook(Box::new(|_| {}));
    let result = panic::catch_unwind(AssertUnwindSafe(|| {
        bridge::call(FLAGGED_ECHO, trees.collect())
    }));
    panic::set_hook(quiet);
    FIRST_ID.store(0, Ordering::Relaxed);
    let message = match result {
        Ok(_) => "none".to_string(),
        Err(payload) => payload
            .downcast_ref::<String>()
            .cloned()
            .unwrap_or_default(),
    };
    TokenTree::Literal(Literal::string(&message)).into()
}

fn described_round_trip(engine: bridge::Engine, input: TokenStream) -> TokenStream {
    let before = describe(input.clone());
    let after = describe(bridge::call(engine, input));
    let mut out = TokenStream::new();
    let pair = [
        Literal::string(&before).into(),
        TokenTree::from(proc_macro::Punct::new(',', Spacing::Alone)),
        Literal::string(&after).into(),
    ];
    out.extend([TokenTree::Group(proc_macro::Group::new(
        Delimiter::Bracket,
        pair.into_iter().collect(),
    ))]);
    out
}

/// `rebuilt!(literals)` expands to `[before, after]`: the literals' texts as
/// written and as the bridge makes them again from those texts, one a line,
/// followed by the rebuilt literals themselves, so the compiler reads them.
#[proc_macro]
pub fn rebuilt(input: TokenStream) -> TokenStream {
    let mut before = String::new();
    let mut after = String::new();
    let mut trees = Vec::new();
    for tree in input {
        let TokenTree::Literal(literal) = tree else {
            panic!("rebuilt! takes literals only");
        };
        let text = literal.to_string();
        let again = bridge::literal(&text).unwrap();
        before.push_str(&text);
        before.push('\n');
        after.push_str(&again.to_string());
        after.push('\n');
        trees.push(TokenTree::Literal(again));
        trees.push(proc_macro::Punct::new(',', Spacing::Alone).into());
    }
    let rebuilt = TokenTree::Group(proc_macro::Group::new(
        Delimiter::Parenthesis,
        trees.into_iter().collect(),
    ));
    let items = [
        Literal::string(&before).into(),
        TokenTree::from(proc_macro::Punct::new(',', Spacing::Alone)),
        Literal::string(&after).into(),
        TokenTree::from(proc_macro::Punct::new(',', Spacing::Alone)),
        rebuilt,
    ];
    TokenTree::Group(proc_macro::Group::new(
        Delimiter::Parenthesis,
        items.into_iter().collect(),
    ))
    .into()
}

fn describe(input: TokenStream) -> String {
    let mut out = String::new();
    describe_into(input, &mut out);
    out
}

fn describe_into(input: TokenStream, out: &mut String) {
    for tree in input {
        let span = tree.span();
        let (text, close) = match &tree {
            TokenTree::Ident(i) => (format!("I({i})"), None),
            TokenTree::Literal(l) => (format!("L({l})"), None),
            TokenTree::Punct(p) => {
                let joint = if p.spacing() == Spacing::Joint {
                    "j"
                } else {
                    ""
                };
                (format!("P({}{joint})", p.as_char()), None)
            }
            TokenTree::Group(g) => {
                let (open, close) = match g.delimiter() {
                    Delimiter::Parenthesis => ("(", ")"),
                    Delimiter::Brace => ("{", "}"),
                    Delimiter::Bracket => ("[", "]"),
                    Delimiter::None => ("«", "»"),
                };
                (open.to_string(), Some((close, g.stream())))
            }
        };
        let start = span.start();
        out.push_str(&format!(
            "{text} @ {}:{} {span:?}\n",
            start.line(),
            start.column()
        ));
        if let Some((close, stream)) = close {
            describe_into(stream, out);
            out.push_str(close);
            out.push('\n');
        }
    }
}
