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
//! crate is usually built without optimisation, where every generic std
//! call is a real call: so the bytes are written into room set aside and
//! read by slice patterns, each group's trees are decoded straight into the
//! one call that builds its stream, identifiers are copied from the ones
//! made lately, and literals are made without asking the compiler to lex
//! them where an exact constructor exists. Sending call-site tokens as text
//! for one `TokenStream::from_str` costs the compiler more: its lexer spends
//! more per token than it does taking the trees. The crate's compile is part
//! of every clean build too, so its types derive no trait they do not need.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::fmt;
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

/// One of the engine's entry points, as `lib.h` declares them: the input's
/// bytes in, and a buffer set to the output (or, returning 1, to an internal
/// error's message) that `Engine::free` releases.
pub type Entry = unsafe extern "C" fn(*const u8, usize, *mut *mut u8, *mut usize) -> c_int;

/// An engine entry point and the engine's `kestrix_free`.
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
    let mut enc = Encoder {
        bytes: Box::new([]),
        len: 0,
        spans: Vec::new(),
        literals: Vec::new(),
    };
    enc.encode(input);
    let mut out = Output {
        ptr: std::ptr::null_mut(),
        len: 0,
        free: engine.free,
    };
    let input = enc.input();
    // SAFETY: the engine reads `input` only during the call and sets `out`
    // as `Output` expects.
    let code = unsafe { (engine.entry)(input.as_ptr(), input.len(), &mut out.ptr, &mut out.len) };
    let bytes = out.bytes();
    if code != 0 {
        panic!("{}", String::from_utf8_lossy(bytes));
    }
    decode(bytes, &enc).unwrap_or_else(|message| panic!("internal error: {message}"))
}

/// The input's bytes and what decoding the answer needs from the input.
struct Encoder {
    /// The encoded input is `bytes[..len]`; the rest is zeroed room to
    /// write into (see `room`). A box, as indexing through a `Vec` is
    /// several calls more, unoptimised.
    bytes: Box<[u8]>,
    len: usize,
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

/// Appends formatted text to the encoder's bytes, so no token text needs a
/// `String` of its own.
struct Sink<'a>(&'a mut Encoder);

impl fmt::Write for Sink<'_> {
    fn write_str(&mut self, s: &str) -> fmt::Result {
        self.0.room(s.len()).copy_from_slice(s.as_bytes());
        Ok(())
    }
}

impl Encoder {
    #[inline(always)]
    fn id(&mut self, span: Span) -> u32 {
        self.spans.push(span);
        let id = self.spans.len();
        assert!(id < RESOLVED_AT_CALL_SITE as usize, "fewer than 2^31 spans");
        id as u32
    }

    /// The next `n` bytes to write, counted as written. Unoptimised, as
    /// this crate usually is, `Vec`'s appending costs several times the
    /// bytes it copies; writing into room set aside beforehand does not.
    #[inline(always)]
    fn room(&mut self, n: usize) -> &mut [u8] {
        let at = self.len;
        if self.bytes.len() - at < n {
            self.grow(n);
        }
        self.len = at + n;
        &mut self.bytes[at..at + n]
    }

    /// Room for at least `n` more bytes. `vec!` of zeros gets zeroed memory
    /// at once, where `resize` would write each byte.
    fn grow(&mut self, n: usize) {
        let mut bytes = vec![0; (self.len + n).max(2 * self.bytes.len()).max(2048)];
        bytes[..self.len].copy_from_slice(&self.bytes[..self.len]);
        self.bytes = bytes.into_boxed_slice();
    }

    /// A token's fixed-size part, written at once.
    #[inline(always)]
    fn put<const N: usize>(&mut self, bytes: [u8; N]) {
        self.room(N).copy_from_slice(&bytes);
    }

    /// The kind and span of a token with text, then the length and text of
    /// `token` as it displays. Returns where the text starts.
    fn text(&mut self, kind: u8, id: u32, token: &dyn fmt::Display) -> usize {
        let [a, b, c, d] = id.to_le_bytes();
        self.put([kind, a, b, c, d, 0, 0, 0, 0]);
        let start = self.len;
        // `fmt::write` itself: `write!` adds generic layers, unoptimised.
        fmt::write(&mut Sink(self), format_args!("{token}")).expect("writing to memory");
        let len = u32::try_from(self.len - start).expect("token text under 4 GiB");
        self.bytes[start - 4..start].copy_from_slice(&len.to_le_bytes());
        start
    }

    fn encode(&mut self, input: TokenStream) {
        self.spans.reserve(1024);
        // Groups nest as deep as the user wrote them: walk with an explicit stack.
        let mut stack = vec![input.into_iter()];
        while let Some(iter) = stack.last_mut() {
            let tree = match iter.next() {
                Some(tree) => tree,
                None => {
                    stack.pop();
                    if !stack.is_empty() {
                        self.put([TAG_CLOSE]);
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
                    let text_len = self.len - text_at;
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

    /// The encoded input.
    fn input(&self) -> &[u8] {
        &self.bytes[..self.len]
    }

    /// The input literal with span id `id` if its text is `text`.
    fn same_literal(&self, id: u32, text: &[u8]) -> Option<&Literal> {
        // Searched by hand: unoptimised, `binary_search_by_key` and its
        // closures cost several times this loop.
        let literals = &self.literals[..];
        let (mut low, mut high) = (0, literals.len());
        while low < high {
            let mid = (low + high) / 2;
            let l = &literals[mid];
            if l.id < id {
                low = mid + 1;
            } else if l.id > id {
                high = mid;
            } else {
                let same = self.bytes[l.text_at..l.text_at + l.text_len] == *text;
                return same.then_some(&l.literal);
            }
        }
        None
    }
}

fn truncated() -> String {
    "truncated token bytes".to_string()
}

/// The little-endian `u32` of four bytes.
#[inline(always)]
fn le_u32(a: u8, b: u8, c: u8, d: u8) -> u32 {
    a as u32 | (b as u32) << 8 | (c as u32) << 16 | (d as u32) << 24
}

fn bad_span(id: u32) -> String {
    format!("span id {id} out of range")
}

/// A literal of exactly `text`, made without the compiler's lexer where
/// that gives the same token: a string of plain printable characters, or a
/// decimal integer without suffix, underscores or leading zeros.
// Ranges are compared by hand: unoptimised, a range's `contains` is calls,
// and its code is compiled in every clean build.
#[allow(clippy::manual_range_contains)]
pub fn literal(text: &str) -> Result<Literal, String> {
    let b = text.as_bytes();
    let n = b.len();
    if n >= 2 && b[0] == b'"' && b[n - 1] == b'"' {
        let mut plain = true;
        let mut i = 1;
        while i < n - 1 {
            let c = b[i];
            if c < b' ' || c > b'~' || c == b'"' || c == b'\\' {
                plain = false;
                break;
            }
            i += 1;
        }
        if plain {
            return Ok(Literal::string(&text[1..n - 1]));
        }
    } else if n >= 1 && n <= 9 && (n == 1 || b[0] != b'0') {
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

/// Identifiers made lately, by a hash of their text: the engine writes the
/// same few names over and over, and a copy given the span costs less than
/// validating and interning the text again. A copy is exactly the token
/// `Ident::new` would make, as only the text and the span make one.
struct Idents<'a> {
    slots: [Option<(&'a [u8], Ident)>; IDENT_SLOTS],
}

const IDENT_SLOTS: usize = 256;
const NO_IDENT: Option<(&[u8], Ident)> = None;

impl<'a> Idents<'a> {
    fn new() -> Idents<'a> {
        Idents {
            slots: [NO_IDENT; IDENT_SLOTS],
        }
    }

    /// The identifier of `text` (not empty) at `span`, or why there is none.
    #[inline(always)]
    fn make(&mut self, text: &'a [u8], span: Span) -> Result<Ident, &'static str> {
        let n = text.len();
        // Shifts and exclusive ors: unoptimised, arithmetic checks overflow.
        let hash =
            n << 6 ^ text[0] as usize ^ (text[n - 1] as usize) << 1 ^ (text[n >> 1] as usize) << 3;
        let slot = &mut self.slots[hash & (IDENT_SLOTS - 1)];
        if let Some((seen, ident)) = slot {
            if seen.len() == n && <[u8]>::eq(seen, text) {
                let mut ident = ident.clone();
                ident.set_span(span);
                return Ok(ident);
            }
        }
        let name = match std::str::from_utf8(text) {
            Ok(name) => name,
            Err(_) => return Err("token text is not UTF-8"),
        };
        let ident = if n > 2 && text[0] == b'r' && text[1] == b'#' {
            Ident::new_raw(&name[2..], span)
        } else {
            Ident::new(name, span)
        };
        *slot = Some((text, ident.clone()));
        Ok(ident)
    }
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

/// Decoding's state, shared by the group being read and the groups around
/// it: the bytes left, what the input gave, and the first fault met, after
/// which every group ends.
struct Decoder<'a> {
    rest: &'a [u8],
    input: &'a Encoder,
    call_site: CallSite,
    idents: Idents<'a>,
    error: Option<String>,
    /// A group begun deeper than `MAX_RECURSION`, left for `deep_group`.
    opened: Option<(Delimiter, Span)>,
}

/// How deep `Trees` recurses, once per level of groups; a group deeper
/// than this is read by `deep_group`, whose stack is on the heap, so the
/// output nests as deep as the input can without the compiler's stack
/// running out.
const MAX_RECURSION: usize = 256;

/// The trees of one group (or of the whole output), each decoded as
/// `TokenStream::from_iter` takes it and a group's own trees by a `Trees`
/// of their own: no tree waits in a buffer, which unoptimised costs more
/// than decoding it.
struct Trees<'d, 'a> {
    decoder: &'d mut Decoder<'a>,
    depth: usize,
}

impl Iterator for Trees<'_, '_> {
    type Item = TokenTree;

    fn next(&mut self) -> Option<TokenTree> {
        self.decoder.tree(self.depth)
    }

    fn for_each<F: FnMut(TokenTree)>(self, mut f: F) {
        while let Some(tree) = self.decoder.tree(self.depth) {
            f(tree);
        }
    }
}

/// The span with id `id`: the call site for 0, else the input's span
/// `id`, else a flagged id's span resolved at the call site; a bad id ends
/// decoding.
macro_rules! span_at {
    ($decoder:expr, $id:expr) => {{
        let id = $id as usize;
        let spans = &$decoder.input.spans;
        if id == 0 {
            $decoder.call_site.span
        } else if id <= spans.len() {
            spans[id - 1]
        } else {
            match $decoder.call_site.resolve(spans, id as u32) {
                Ok(span) => span,
                Err(message) => return $decoder.fail(message),
            }
        }
    }};
}

impl<'a> Decoder<'a> {
    /// Records the first fault and ends every group.
    fn fail(&mut self, message: String) -> Option<TokenTree> {
        if self.error.is_none() {
            self.error = Some(message);
        }
        self.rest = &[];
        None
    }

    /// The next tree of a group `depth` deep (0 for the output itself), or
    /// none at its end. Each token's fixed part is matched at once: one
    /// length check, no indexing.
    fn tree(&mut self, depth: usize) -> Option<TokenTree> {
        let rest: &'a [u8] = self.rest;
        match rest {
            [TAG_PUNCT, s0, s1, s2, s3, ch, joint, tail @ ..] => {
                self.rest = tail;
                let id = le_u32(*s0, *s1, *s2, *s3);
                let span = span_at!(self, id);
                let spacing = if *joint == 1 {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                let mut punct = Punct::new(*ch as char, spacing);
                // Made tokens are at the call site already.
                if id != 0 {
                    punct.set_span(span);
                }
                Some(TokenTree::Punct(punct))
            }
            [tag @ (TAG_IDENT | TAG_LITERAL), s0, s1, s2, s3, l0, l1, l2, l3, tail @ ..] => {
                let id = le_u32(*s0, *s1, *s2, *s3);
                let span = span_at!(self, id);
                let len = le_u32(*l0, *l1, *l2, *l3) as usize;
                if tail.len() < len {
                    return self.fail(truncated());
                }
                let text = &tail[..len];
                self.rest = &tail[len..];
                if *tag == TAG_IDENT {
                    if len == 0 {
                        return self.fail("empty identifier".into());
                    }
                    // Matched rather than `?`: unoptimised, that is one call more.
                    return match self.idents.make(text, span) {
                        Ok(ident) => Some(TokenTree::Ident(ident)),
                        Err(message) => self.fail(message.into()),
                    };
                }
                let mut literal = match self.input.same_literal(id, text) {
                    Some(literal) => literal.clone(),
                    None => match std::str::from_utf8(text) {
                        Ok(text) => match literal(text) {
                            Ok(literal) => literal,
                            Err(message) => return self.fail(message),
                        },
                        Err(_) => return self.fail("token text is not UTF-8".into()),
                    },
                };
                if id != 0 {
                    literal.set_span(span);
                }
                Some(TokenTree::Literal(literal))
            }
            [TAG_OPEN, delim, w0, w1, w2, w3, o0, o1, o2, o3, c0, c1, c2, c3, tail @ ..] => {
                self.rest = tail;
                let delimiter = match *delim {
                    DELIM_PAREN => Delimiter::Parenthesis,
                    DELIM_BRACE => Delimiter::Brace,
                    DELIM_BRACKET => Delimiter::Bracket,
                    DELIM_NONE => Delimiter::None,
                    d => return self.fail(format!("bad delimiter {d}")),
                };
                // The open and close spans are not used: see the module comment.
                let span = span_at!(self, le_u32(*w0, *w1, *w2, *w3));
                span_at!(self, le_u32(*o0, *o1, *o2, *o3));
                span_at!(self, le_u32(*c0, *c1, *c2, *c3));
                if depth >= MAX_RECURSION {
                    if depth == MAX_RECURSION {
                        return self.deep_group(delimiter, span);
                    }
                    self.opened = Some((delimiter, span));
                    return None;
                }
                let stream: TokenStream = Trees {
                    decoder: self,
                    depth: depth + 1,
                }
                .collect();
                if self.error.is_some() {
                    return None;
                }
                let mut group = Group::new(delimiter, stream);
                group.set_span(span);
                Some(TokenTree::Group(group))
            }
            [TAG_CLOSE, tail @ ..] => {
                if depth == 0 {
                    return self.fail("unbalanced group end".into());
                }
                self.rest = tail;
                None
            }
            [] => {
                if depth > 0 {
                    return self.fail("unclosed group".into());
                }
                None
            }
            [TAG_IDENT | TAG_PUNCT | TAG_LITERAL | TAG_OPEN, ..] => self.fail(truncated()),
            [k, ..] => self.fail(format!("unknown token kind {k}")),
        }
    }

    /// A group and everything inside it, read in a loop with the open
    /// groups on a stack: deeper than `MAX_RECURSION`, `tree` hands each
    /// group it begins back here rather than recursing.
    #[cold]
    fn deep_group(&mut self, delimiter: Delimiter, span: Span) -> Option<TokenTree> {
        let mut open = vec![(delimiter, span, Vec::new())];
        loop {
            if let Some(tree) = self.tree(MAX_RECURSION + 1) {
                open.last_mut()?.2.push(tree);
            } else if self.error.is_some() {
                return None;
            } else if let Some((delimiter, span)) = self.opened.take() {
                open.push((delimiter, span, Vec::new()));
            } else {
                let (delimiter, span, trees) = open.pop()?;
                let mut group = Group::new(delimiter, trees.into_iter().collect());
                group.set_span(span);
                match open.last_mut() {
                    Some(outer) => outer.2.push(TokenTree::Group(group)),
                    None => return Some(TokenTree::Group(group)),
                }
            }
        }
    }
}

fn decode(bytes: &[u8], input: &Encoder) -> Result<TokenStream, String> {
    let mut decoder = Decoder {
        rest: bytes,
        input,
        call_site: CallSite::new(),
        idents: Idents::new(),
        error: None,
        opened: None,
    };
    let stream: TokenStream = Trees {
        decoder: &mut decoder,
        depth: 0,
    }
    .collect();
    match decoder.error {
        Some(message) => Err(message),
        None => Ok(stream),
    }
}
