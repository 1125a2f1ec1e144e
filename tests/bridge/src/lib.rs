//! A function-like macro that sends its input through kestrix-derive's
//! bridge and back, so tests can compare the tokens before and after. It
//! lives here because kestrix-derive registers only its derive.

extern crate proc_macro;

use kestrix_bridge as bridge;
use proc_macro::{Delimiter, Literal, Spacing, TokenStream, TokenTree};
use std::os::raw::c_int;

extern "C" {
    fn kestrix_echo(input: *const u8, len: usize, out: *mut *mut u8, out_len: *mut usize) -> c_int;
    fn kestrix_free(bytes: *mut u8);
}

/// `roundtrip!(tokens)` expands to `[before, after]`: two string literals
/// describing the input and its round trip, one token per line, each with
/// its span (`I(x)`, `L(x)`, `P(x)` or `P(xj)` for a joint one, delimiters
/// as themselves, `«` `»` for an invisible group).
#[proc_macro]
pub fn roundtrip(input: TokenStream) -> TokenStream {
    let before = describe(input.clone());
    let engine = bridge::Engine {
        entry: kestrix_echo,
        free: kestrix_free,
    };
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
    let rebuilt = TokenTree::Group(proc_macro::Group::new(Delimiter::Parenthesis, trees.into_iter().collect()));
    let items = [
        Literal::string(&before).into(),
        TokenTree::from(proc_macro::Punct::new(',', Spacing::Alone)),
        Literal::string(&after).into(),
        TokenTree::from(proc_macro::Punct::new(',', Spacing::Alone)),
        rebuilt,
    ];
    TokenTree::Group(proc_macro::Group::new(Delimiter::Parenthesis, items.into_iter().collect())).into()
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
                let joint = if p.spacing() == Spacing::Joint { "j" } else { "" };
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
        out.push_str(&format!("{text} @ {}:{} {span:?}\n", start.line(), start.column()));
        if let Some((close, stream)) = close {
            describe_into(stream, out);
            out.push_str(close);
            out.push('\n');
        }
    }
}
