//! Internal to `kestrix-derive`, not a public API: token streams to the
//! engine's byte format and back. Depend on `kestrix` instead.
//!
//! It is a crate of its own so that cargo compiles it while
//! `kestrix-derive`'s build script compiles the engine. The engine's entry
//! points are named by the proc-macro crate, which links the engine, and
//! handed in as an [`Engine`]: a native library is placed on the linker line
//! by the crate whose build script names it, which may be before this rlib.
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
//! A span travels as an index into `spans` from 1; 0 is the call site. In
//! the output, an id with the top bit set ([`RESOLVED_AT_CALL_SITE`]) is the
//! span of the id below it resolved at the call site: rustc reports at the
//! user's token, but the name resolves as one the derive wrote, whichever
//! side of a `macro_rules!` macro the token came from. Input ids never have
//! it. The engine can give a group distinct open and close spans, but
//! `proc_macro` only lets a rebuilt group take one span: `Group::set_span`
//! gets the whole span, and the compiler derives the delimiters' spans from
//! it.
//!
//! Every call into `proc_macro` is a round trip to the compiler, and this
//! crate is usually built without optimisation, so both directions walk the
//! bytes with plain indexing, build each group's stream with one call, and
//! make literals without asking the compiler to lex them where an exact
//! constructor exists. Sending call-site tokens as text for one
//! `TokenStream::from_str` costs the compiler more: its lexer spends more
//! per token than it does taking the trees.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::fmt::{self, Write as _};
use std::os::raw::c_int;

/// The bit of an output span id that asks for `Span::resolved_at` the call
/// site; it stays clear in input ids.
pub const RESOLVED_AT_CALL_SITE: u32 = 1 << 31;

// The byte format's token tags and delimiter codes, as `lib.h` numbers them.
const TAG_IDENT: u8 = 0;
const TAG_PUNCT: u8 = 1;
const TAG_LITERAL: u8 = 2;
const TAG_OPEN: u8 = 3;
const TAG_CLOSE: u8 = 4;
const DELIM_PAREN: u8 = 0;
const DELIM_BRACE: u8 = 1;
const DELIM_BRACKET: u8 = 2;
const DELIM_NONE: u8 = 3;
// The bytes after a tag: a text token's span and length (its text follows),
// a punctuation's span, character and spacing, a group's delimiter and its
// whole, open and close spans.
const TEXT_HEAD: usize = 4 + 4;
const PUNCT_BODY: usize = 4 + 1 + 1;
const OPEN_BODY: usize = 1 + 4 * 3;

/// One of the engine's entry points, as `lib.h` declares them: the input's
/// bytes in, and a buffer set to the output (or, returning 1, to an internal
/// error's message) that `Engine::free` releases.
pub type Entry = unsafe extern "C" fn(*const u8, usize, *mut *mut u8, *mut usize) -> c_int;

/// An engine entry point and the engine's `kestrix_free`.
#[derive(Clone, Copy)]
pub struct Engine {
    pub entry: Entry,
    pub free: unsafe extern "C" fn(*mut u8),
}

/// The engine's output, owned until dropped.
struct Output {
    ptr: *mut u8,
    len: usize,
    free: unsafe extern "C" fn(*mut u8),
}

impl Output {
    fn bytes(&self) -> &[u8] {
        if self.ptr.is_null() {
            return &[];
        }
        // SAFETY: the engine set `ptr` to `len` bytes that we own until
        // `free`, which only `drop` calls.
        unsafe { std::slice::from_raw_parts(self.ptr, self.len) }
    }
}

impl Drop for Output {
    fn drop(&mut self) {
        if !self.ptr.is_null() {
            // SAFETY: see `bytes`.
            unsafe { (self.free)(self.ptr) };
        }
    }
}

/// `input` through the engine's entry point and back. An internal error of
/// the engine's, or bytes that do not decode, panic.
pub fn call(engine: Engine, input: TokenStream) -> TokenStream {
    let mut enc = Encoder::default();
    enc.encode(input);
    let mut out = Output {
        ptr: std::ptr::null_mut(),
        len: 0,
        free: engine.free,
    };
    // SAFETY: the engine reads `enc.bytes` only during the call and sets
    // `out` as `Output` expects.
    let code = unsafe {
        (engine.entry)(
            enc.bytes.as_ptr(),
            enc.bytes.len(),
            &mut out.ptr,
            &mut out.len,
        )
    };
    let bytes = out.bytes();
    if code != 0 {
        panic!("{}", String::from_utf8_lossy(bytes));
    }
    decode(bytes, &enc).unwrap_or_else(|message| panic!("internal error: {message}"))
}

/// The input's bytes and what decoding the answer needs from the input.
#[derive(Default)]
struct Encoder {
    bytes: Vec<u8>,
    /// Span id `i` is `spans[i - 1]`.
    spans: Vec<Span>,
    /// The input's literals by span id, ascending, with where their text
    /// is in `bytes`: an output literal of the same span and text is the
    /// same token, and is copied rather than lexed again.
    literals: Vec<InputLiteral>,
}

struct InputLiteral {
    id: u32,
    text_at: usize,
    text_len: usize,
    literal: Literal,
}

/// Appends formatted text to the byte buffer, so no token text needs a
/// `String` of its own.
struct Sink<'a>(&'a mut Vec<u8>);

impl fmt::Write for Sink<'_> {
    fn write_str(&mut self, s: &str) -> fmt::Result {
        self.0.extend_from_slice(s.as_bytes());
        Ok(())
    }
}

impl Encoder {
    fn id(&mut self, span: Span) -> u32 {
        self.spans.push(span);
        let id = self.spans.len();
        assert!(id < RESOLVED_AT_CALL_SITE as usize, "fewer than 2^31 spans");
        id as u32
    }

    /// A token's fixed-size part, written at once: unoptimised, as this
    /// crate usually is, each call into `Vec` costs more than the bytes.
    fn put<const N: usize>(&mut self, bytes: [u8; N]) {
        self.bytes.extend_from_slice(&bytes);
    }

    /// The kind and span of a token with text, then the length and text of
    /// `token` as it displays. Returns where the text starts.
    fn text(&mut self, kind: u8, id: u32, token: &dyn fmt::Display) -> usize {
        let [a, b, c, d] = id.to_le_bytes();
        self.put([kind, a, b, c, d, 0, 0, 0, 0]);
        let at = self.bytes.len() - 4;
        let start = self.bytes.len();
        write!(Sink(&mut self.bytes), "{token}").expect("writing to memory");
        let len = u32::try_from(self.bytes.len() - start).expect("token text under 4 GiB");
        self.bytes[at..start].copy_from_slice(&len.to_le_bytes());
        start
    }

    fn encode(&mut self, input: TokenStream) {
        self.bytes.reserve(4096);
        self.spans.reserve(512);
        // Groups nest as deep as the user wrote them: walk with an explicit stack.
        let mut stack = vec![input.into_iter()];
        while let Some(iter) = stack.last_mut() {
            let tree = match iter.next() {
                Some(tree) => tree,
                None => {
                    stack.pop();
                    if !stack.is_empty() {
                        self.bytes.push(TAG_CLOSE);
                    }
                    continue;
                }
            };
            match tree {
                TokenTree::Ident(ident) => {
                    let id = self.id(ident.span());
                    self.text(TAG_IDENT, id, &ident);
                }
                TokenTree::Punct(punct) => {
                    let [a, b, c, d] = self.id(punct.span()).to_le_bytes();
                    let joint = punct.spacing() == Spacing::Joint;
                    self.put([TAG_PUNCT, a, b, c, d, punct.as_char() as u8, joint as u8]);
                }
                TokenTree::Literal(literal) => {
                    let id = self.id(literal.span());
                    let text_at = self.text(TAG_LITERAL, id, &literal);
                    let text_len = self.bytes.len() - text_at;
                    self.literals.push(InputLiteral {
                        id,
                        text_at,
                        text_len,
                        literal,
                    });
                }
                TokenTree::Group(group) => {
                    let delim = match group.delimiter() {
                        Delimiter::Parenthesis => DELIM_PAREN,
                        Delimiter::Brace => DELIM_BRACE,
                        Delimiter::Bracket => DELIM_BRACKET,
                        Delimiter::None => DELIM_NONE,
                    };
                    let [w0, w1, w2, w3] = self.id(group.span()).to_le_bytes();
                    let [o0, o1, o2, o3] = self.id(group.span_open()).to_le_bytes();
                    let [c0, c1, c2, c3] = self.id(group.span_close()).to_le_bytes();
                    self.put([
                        TAG_OPEN, delim, w0, w1, w2, w3, o0, o1, o2, o3, c0, c1, c2, c3,
                    ]);
                    stack.push(group.stream().into_iter());
                }
            }
        }
    }

    /// The input literal with span id `id` if its text is `text`.
    fn same_literal(&self, id: u32, text: &[u8]) -> Option<&Literal> {
        let i = self.literals.binary_search_by_key(&id, |l| l.id).ok()?;
        let l = &self.literals[i];
        (self.bytes[l.text_at..l.text_at + l.text_len] == *text).then_some(&l.literal)
    }
}

fn truncated() -> String {
    "truncated token bytes".to_string()
}

#[inline(always)]
fn u32_at(bytes: &[u8], at: usize) -> u32 {
    bytes[at] as u32
        | (bytes[at + 1] as u32) << 8
        | (bytes[at + 2] as u32) << 16
        | (bytes[at + 3] as u32) << 24
}

fn bad_span(id: u32) -> String {
    format!("span id {id} out of range")
}

/// A literal of exactly `text`, made without the compiler's lexer where
/// that gives the same token: a string of plain printable characters, or a
/// decimal integer without suffix, underscores or leading zeros.
pub fn literal(text: &str) -> Result<Literal, String> {
    let b = text.as_bytes();
    let n = b.len();
    if n >= 2 && b[0] == b'"' && b[n - 1] == b'"' {
        let mut plain = true;
        let mut i = 1;
        while i < n - 1 {
            let c = b[i];
            if !(b' '..=b'~').contains(&c) || c == b'"' || c == b'\\' {
                plain = false;
                break;
            }
            i += 1;
        }
        if plain {
            return Ok(Literal::string(&text[1..n - 1]));
        }
    } else if (1..=9).contains(&n) && (n == 1 || b[0] != b'0') {
        let mut value = 0u32;
        let mut i = 0;
        while i < n && b[i].is_ascii_digit() {
            value = value * 10 + (b[i] - b'0') as u32;
            i += 1;
        }
        if i == n {
            return Ok(Literal::u32_unsuffixed(value));
        }
    }
    text.parse()
        .map_err(|_| format!("invalid literal `{text}`"))
}

struct Frame {
    /// Where the group's trees start in the shared tree stack.
    start: usize,
    delimiter: Delimiter,
    span: Span,
}

/// The call site, and the spans of the flagged ids resolved lately: an
/// id often comes flagged several times close together (a binding, then
/// the format argument naming it), and each `resolved_at` is a round trip
/// to the compiler.
struct CallSite {
    span: Span,
    resolved: [(u32, Span); 4],
}

impl CallSite {
    fn new() -> CallSite {
        let span = Span::call_site();
        CallSite {
            span,
            resolved: [(0, span); 4],
        }
    }

    /// The span of flagged id `id` resolved at the call site. Apart from
    /// the plain ids, so that those cost no more than without flags.
    fn resolve(&mut self, spans: &[Span], id: u32) -> Result<Span, String> {
        let slot = &mut self.resolved[id as usize % 4];
        if slot.0 == id {
            return Ok(slot.1);
        }
        let at = (id & !RESOLVED_AT_CALL_SITE) as usize;
        if id & RESOLVED_AT_CALL_SITE == 0 || at == 0 || at > spans.len() {
            return Err(bad_span(id));
        }
        *slot = (id, spans[at - 1].resolved_at(self.span));
        Ok(slot.1)
    }
}

/// The span with id `id`: the call site for 0, else `spans[id - 1]`, else
/// a flagged id's span resolved at the call site, else an error from the
/// function using it.
macro_rules! span_at {
    ($spans:expr, $call_site:expr, $id:expr) => {{
        let id = $id as usize;
        if id == 0 {
            $call_site.span
        } else if id <= $spans.len() {
            $spans[id - 1]
        } else {
            $call_site.resolve($spans, id as u32)?
        }
    }};
}

fn decode(bytes: &[u8], input: &Encoder) -> Result<TokenStream, String> {
    let spans = &input.spans[..];
    let mut call_site = CallSite::new();
    // The trees of every open group, innermost last: one buffer for all.
    let mut trees: Vec<TokenTree> = Vec::with_capacity(256);
    let mut frames: Vec<Frame> = Vec::with_capacity(32);
    let n = bytes.len();
    let mut at = 0;
    while at < n {
        let kind = bytes[at];
        at += 1;
        let tree = match kind {
            TAG_IDENT | TAG_LITERAL => {
                if n - at < TEXT_HEAD {
                    return Err(truncated());
                }
                let id = u32_at(bytes, at);
                let span = span_at!(spans, call_site, id);
                let len = u32_at(bytes, at + 4) as usize;
                at += TEXT_HEAD;
                if n - at < len {
                    return Err(truncated());
                }
                let raw = &bytes[at..at + len];
                at += len;
                let text = match std::str::from_utf8(raw) {
                    Ok(text) => text,
                    Err(_) => return Err("token text is not UTF-8".into()),
                };
                if kind == TAG_IDENT {
                    if len == 0 {
                        return Err("empty identifier".into());
                    }
                    let ident = if len > 2 && raw[0] == b'r' && raw[1] == b'#' {
                        Ident::new_raw(&text[2..], span)
                    } else {
                        Ident::new(text, span)
                    };
                    TokenTree::Ident(ident)
                } else {
                    let mut literal = match input.same_literal(id, raw) {
                        Some(literal) => literal.clone(),
                        None => literal(text)?,
                    };
                    // Made tokens are at the call site already.
                    if id != 0 {
                        literal.set_span(span);
                    }
                    TokenTree::Literal(literal)
                }
            }
            TAG_PUNCT => {
                if n - at < PUNCT_BODY {
                    return Err(truncated());
                }
                let id = u32_at(bytes, at);
                let span = span_at!(spans, call_site, id);
                let ch = bytes[at + 4];
                let joint = bytes[at + 5] == 1;
                at += PUNCT_BODY;
                let spacing = if joint {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                let mut punct = Punct::new(ch as char, spacing);
                if id != 0 {
                    punct.set_span(span);
                }
                TokenTree::Punct(punct)
            }
            TAG_OPEN => {
                if n - at < OPEN_BODY {
                    return Err(truncated());
                }
                let delimiter = match bytes[at] {
                    DELIM_PAREN => Delimiter::Parenthesis,
                    DELIM_BRACE => Delimiter::Brace,
                    DELIM_BRACKET => Delimiter::Bracket,
                    DELIM_NONE => Delimiter::None,
                    d => return Err(format!("bad delimiter {d}")),
                };
                // The open and close spans are not used: see the module comment.
                let span = span_at!(spans, call_site, u32_at(bytes, at + 1));
                span_at!(spans, call_site, u32_at(bytes, at + 5));
                span_at!(spans, call_site, u32_at(bytes, at + 9));
                at += OPEN_BODY;
                frames.push(Frame {
                    start: trees.len(),
                    delimiter,
                    span,
                });
                continue;
            }
            TAG_CLOSE => {
                let frame = match frames.pop() {
                    Some(frame) => frame,
                    None => return Err("unbalanced group end".into()),
                };
                let stream: TokenStream = trees.drain(frame.start..).collect();
                let mut group = Group::new(frame.delimiter, stream);
                group.set_span(frame.span);
                TokenTree::Group(group)
            }
            k => return Err(format!("unknown token kind {k}")),
        };
        trees.push(tree);
    }
    if !frames.is_empty() {
        return Err("unclosed group".into());
    }
    Ok(trees.into_iter().collect())
}
