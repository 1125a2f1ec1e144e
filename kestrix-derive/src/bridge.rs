//! Token streams to the engine's byte format and back.
//!
//! The format (defined in `lib.h`, the same in both directions; integers
//! little-endian):
//!
//! ```text
//! token := 0 span:u32 len:u32 text                  identifier (raw: `r#` + name)
//!        | 1 span:u32 ch:u8 joint:u8                punctuation character
//!        | 2 span:u32 len:u32 text                  literal, as written
//!        | 3 delim:u8 whole:u32 open:u32 close:u32  group start
//!        | 4                                        group end
//! delim := 0 () | 1 {} | 2 [] | 3 invisible
//! ```
//!
//! A span travels as an index into `spans` from 1; 0 is the call site. The
//! engine can give a group distinct open and close spans, but `proc_macro`
//! only lets a rebuilt group take one span: `Group::set_span` gets the whole
//! span, and the compiler derives the delimiters' spans from it.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::os::raw::c_int;

type Entry = unsafe extern "C" fn(*const u8, usize, *mut *mut u8, *mut usize) -> c_int;

extern "C" {
    fn kestrix_derive_error(input: *const u8, len: usize, out: *mut *mut u8, out_len: *mut usize) -> c_int;
    #[allow(dead_code)] // used by the bridge's round-trip tests
    fn kestrix_echo(input: *const u8, len: usize, out: *mut *mut u8, out_len: *mut usize) -> c_int;
    fn kestrix_free(bytes: *mut u8);
}

pub fn derive_error(input: TokenStream) -> TokenStream {
    call(kestrix_derive_error, input)
}

/// The input decoded and encoded again by the engine: the bridge's round trip.
#[allow(dead_code)] // used by the bridge's round-trip tests
pub fn echo(input: TokenStream) -> TokenStream {
    call(kestrix_echo, input)
}

fn call(entry: Entry, input: TokenStream) -> TokenStream {
    let mut spans = Vec::new();
    let bytes = encode(input, &mut spans);
    let mut out: *mut u8 = std::ptr::null_mut();
    let mut out_len = 0usize;
    // SAFETY: the engine reads `bytes` only during the call and sets `out`
    // to memory of `out_len` bytes that we own until `kestrix_free`.
    let code = unsafe { entry(bytes.as_ptr(), bytes.len(), &mut out, &mut out_len) };
    let result = if out.is_null() {
        Vec::new()
    } else {
        // SAFETY: see above; copied before the memory is freed.
        let v = unsafe { std::slice::from_raw_parts(out, out_len) }.to_vec();
        unsafe { kestrix_free(out) };
        v
    };
    if code != 0 {
        panic!("{}", String::from_utf8_lossy(&result));
    }
    decode(&result, &spans).unwrap_or_else(|message| panic!("internal error: {message}"))
}

fn encode(input: TokenStream, spans: &mut Vec<Span>) -> Vec<u8> {
    let mut out = Vec::new();
    let mut id = |span: Span| {
        spans.push(span);
        u32::try_from(spans.len()).expect("fewer than 2^32 spans")
    };
    // Groups nest as deep as the user wrote them: walk with an explicit stack.
    let mut stack = vec![input.into_iter()];
    while let Some(iter) = stack.last_mut() {
        let Some(tree) = iter.next() else {
            stack.pop();
            if !stack.is_empty() {
                out.push(4);
            }
            continue;
        };
        match tree {
            TokenTree::Ident(ident) => {
                out.push(0);
                put_u32(&mut out, id(ident.span()));
                put_text(&mut out, &ident.to_string());
            }
            TokenTree::Punct(punct) => {
                out.push(1);
                put_u32(&mut out, id(punct.span()));
                out.push(punct.as_char() as u8);
                out.push(u8::from(punct.spacing() == Spacing::Joint));
            }
            TokenTree::Literal(literal) => {
                out.push(2);
                put_u32(&mut out, id(literal.span()));
                put_text(&mut out, &literal.to_string());
            }
            TokenTree::Group(group) => {
                out.push(3);
                out.push(match group.delimiter() {
                    Delimiter::Parenthesis => 0,
                    Delimiter::Brace => 1,
                    Delimiter::Bracket => 2,
                    Delimiter::None => 3,
                });
                put_u32(&mut out, id(group.span()));
                put_u32(&mut out, id(group.span_open()));
                put_u32(&mut out, id(group.span_close()));
                stack.push(group.stream().into_iter());
            }
        }
    }
    out
}

fn put_u32(out: &mut Vec<u8>, v: u32) {
    out.extend_from_slice(&v.to_le_bytes());
}

fn put_text(out: &mut Vec<u8>, text: &str) {
    put_u32(out, u32::try_from(text.len()).expect("token text under 4 GiB"));
    out.extend_from_slice(text.as_bytes());
}

struct Reader<'a> {
    bytes: &'a [u8],
    spans: &'a [Span],
}

impl Reader<'_> {
    fn u8(&mut self) -> Result<u8, String> {
        let (&b, rest) = self.bytes.split_first().ok_or("truncated token bytes")?;
        self.bytes = rest;
        Ok(b)
    }
    fn u32(&mut self) -> Result<u32, String> {
        if self.bytes.len() < 4 {
            return Err("truncated token bytes".into());
        }
        let (v, rest) = self.bytes.split_at(4);
        self.bytes = rest;
        Ok(u32::from_le_bytes([v[0], v[1], v[2], v[3]]))
    }
    fn span(&mut self) -> Result<Span, String> {
        match self.u32()? as usize {
            0 => Ok(Span::call_site()),
            i => self
                .spans
                .get(i - 1)
                .copied()
                .ok_or_else(|| format!("span id {i} out of range")),
        }
    }
    fn text(&mut self) -> Result<&str, String> {
        let n = self.u32()? as usize;
        if self.bytes.len() < n {
            return Err("truncated token bytes".into());
        }
        let (t, rest) = self.bytes.split_at(n);
        self.bytes = rest;
        std::str::from_utf8(t).map_err(|_| "token text is not UTF-8".to_string())
    }
}

struct Frame {
    delimiter: Delimiter,
    span: Span,
    trees: Vec<TokenTree>,
}

fn decode(bytes: &[u8], spans: &[Span]) -> Result<TokenStream, String> {
    let mut r = Reader { bytes, spans };
    let mut stack = vec![Frame {
        delimiter: Delimiter::None,
        span: Span::call_site(),
        trees: Vec::new(),
    }];
    while !r.bytes.is_empty() {
        let tree = match r.u8()? {
            0 => {
                let span = r.span()?;
                let text = r.text()?;
                TokenTree::Ident(match text.strip_prefix("r#") {
                    Some(name) => Ident::new_raw(name, span),
                    None => Ident::new(text, span),
                })
            }
            1 => {
                let span = r.span()?;
                let ch = r.u8()? as char;
                let spacing = if r.u8()? == 1 { Spacing::Joint } else { Spacing::Alone };
                let mut punct = Punct::new(ch, spacing);
                punct.set_span(span);
                TokenTree::Punct(punct)
            }
            2 => {
                let span = r.span()?;
                let text = r.text()?;
                let mut literal: Literal = text.parse().map_err(|_| format!("invalid literal `{text}`"))?;
                literal.set_span(span);
                TokenTree::Literal(literal)
            }
            3 => {
                let delimiter = match r.u8()? {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    3 => Delimiter::None,
                    d => return Err(format!("bad delimiter {d}")),
                };
                let span = r.span()?;
                r.span()?; // open and close: see the module comment
                r.span()?;
                stack.push(Frame {
                    delimiter,
                    span,
                    trees: Vec::new(),
                });
                continue;
            }
            4 => {
                if stack.len() < 2 {
                    return Err("unbalanced group end".into());
                }
                let frame = stack.pop().unwrap();
                let mut group = Group::new(frame.delimiter, frame.trees.into_iter().collect());
                group.set_span(frame.span);
                TokenTree::Group(group)
            }
            k => return Err(format!("unknown token kind {k}")),
        };
        stack.last_mut().unwrap().trees.push(tree);
    }
    if stack.len() != 1 {
        return Err("unclosed group".into());
    }
    Ok(stack.pop().unwrap().trees.into_iter().collect())
}
