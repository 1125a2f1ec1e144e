// The token model: a flat, immutable array of small tokens in which a group
// is an Open token and a Close token around its contents. A cursor is a
// position, a fork is a copy, and skipping a group is one jump.
#ifndef KESTRIX_SYNTAX_TOKEN_H
#define KESTRIX_SYNTAX_TOKEN_H

#include "syntax/base.h"

namespace kx {

// An opaque span id. Ids from the compiler index the bridge's span table; ids
// made by the lexer index a SourceMap. Id 0 is the call site.
using Span = uint32_t;
constexpr Span kCallSite = 0;

// Set in an output span id: the position of the span with the id below it,
// resolved at the call site. Rustc then reports at the user's token, while
// the name resolves as the derive's own, whichever side of a `macro_rules!`
// macro the token came from. Input spans never carry it.
constexpr Span kResolvedAtCallSite = 0x80000000u;

// The position of `at`, resolved at the call site; the call site itself
// stays as it is.
constexpr Span resolved_at_call_site(Span at) {
  return at == kCallSite ? kCallSite : at | kResolvedAtCallSite;
}

// The span whose position `s` has: `s` without the flag.
constexpr Span position_of(Span s) { return s & ~kResolvedAtCallSite; }

enum class Kind : uint8_t { Ident, Punct, Literal, Open, Close };
enum class Delim : uint8_t { Paren, Brace, Bracket, None };

struct Token {
  Kind kind;
  Delim delim;    // Open and Close
  bool joint;     // Punct: joined to the next punctuation character
  char ch;        // Punct: the character
  Span span;      // Ident, Punct, Literal: its span; Open: the whole group;
                  // Close: the closing delimiter
  Span open_span; // Open: the opening delimiter
  uint32_t jump;  // Open: distance to its Close; Close: distance back to its Open
  Str text;       // Ident (raw ones keep `r#`) and Literal: the exact text

  KX_INLINE bool is_punct(char c) const { return kind == Kind::Punct && ch == c; }
  KX_INLINE bool is_ident(Str word) const { return kind == Kind::Ident && text == word; }
  KX_INLINE bool is_open(Delim d) const { return kind == Kind::Open && delim == d; }
};
static_assert(sizeof(Token) <= 32, "tokens stay small");

// Token buffers are filled with templates a few dozen tokens at a time:
// starting small only means copying them as they grow.
template <> struct FirstBlock<Token> { static constexpr uint32_t size = 32; };

// A balanced run of tokens: whole token trees, a view into some buffer.
struct Tokens {
  const Token *ptr = nullptr;
  uint32_t len = 0;
  // Known to close every group it opens (a buffer's tokens, one tree), so
  // that copying it needs no look at its groups; else it is checked.
  bool whole = false;

  KX_INLINE bool empty() const { return len == 0; }
  KX_INLINE const Token *begin() const { return ptr; }
  KX_INLINE const Token *end() const { return ptr + len; }
  KX_INLINE const Token &operator[](uint32_t i) const { return ptr[i]; }

  // The span of the first token tree, and of the last one (a group's whole
  // span when the last tree is a group). kCallSite when empty.
  Span first_span() const;
  Span last_span() const;
};

// The one-token (or one-tree, when `t` opens a group) view starting at `t`.
Tokens tree_at(const Token *t);

// ---- Building --------------------------------------------------------------

// Appends tokens to a growing stream. Groups are balanced by construction:
// `open` pushes, `close` pops, `append` copies whole trees.
class TokenBuf {
public:
  void ident(Str text, Span span = kCallSite);
  void punct(char ch, bool joint, Span span = kCallSite);
  // Every character of `ops` (such as "::" or "=>"), each joined to the next
  // except the last.
  void puncts(Str ops, Span span = kCallSite);
  // A lifetime: `'` joined to the identifier `name` (given without the `'`).
  void lifetime(Str name, Span span = kCallSite);
  void literal(Str text, Span span = kCallSite);
  // A string literal holding `value`, escaped as needed.
  void string_literal(Str value, Span span = kCallSite);
  // An unsuffixed decimal integer literal.
  void int_literal(uint32_t value, Span span = kCallSite);

  // A group: `open`, then its contents, then `close`. A group made here has
  // `span` as its whole, open and close span unless `close_span` is given.
  void open(Delim delim, Span span = kCallSite);
  void open(Delim delim, Span whole, Span open_span);
  void close();
  void close(Span close_span);

  // Copies `tokens` with their spans. Unbalanced delimiters in the input (as
  // left by a range cut inside an invisible group) are repaired: a stray
  // Close is dropped, an unclosed Open is closed.
  void append(Tokens tokens);
  void append(const TokenBuf &other) { append(other.view()); }
  // Copies one token as it stands, spans included: an Open opens a group
  // here, a Close closes the innermost one.
  void copy(const Token &t);
  // Copies `tokens` with `span` in place of every span they carry.
  void append_respanned(Tokens tokens, Span span);
  // Copies a run of a template's tokens, which may open or close groups: every
  // token at `span` but identifiers, which get `ident_span`.
  void append_template(Tokens run, Span span, Span ident_span);

  // The tokens so far. Valid until the next append; only whole when every
  // group is closed.
  Tokens view() const { return Tokens{toks_.begin(), toks_.size(), open_.empty()}; }
  uint32_t size() const { return toks_.size(); }
  bool empty() const { return toks_.empty(); }
  void reserve(uint32_t tokens) { toks_.reserve(tokens); }
  void clear();

private:
  KX_INLINE void push(const Token &t) { toks_.push(t); }
  Vec<Token> toks_;
  Vec<uint32_t> open_;

  // Pairs the Close at `at` with the innermost open group, whose Open gets
  // its jump; returns where that Open is.
  KX_INLINE uint32_t pair_close(uint32_t at) {
    if (open_.empty())
      KX_UNREACHABLE();
    uint32_t open = open_.back();
    open_.pop();
    toks_[open].jump = at - open;
    return open;
  }
};

// ---- Reading ---------------------------------------------------------------

// A position in a stream with the end of its scope. Copy it to fork.
//
// Invisible groups (what macro_rules! wraps around a substituted fragment)
// are groups to the tree-level operations, and transparent to the leaf-level
// ones: where one identifier, punctuation, literal or lifetime is expected,
// `peek_leaf` and `bump` look through them, so an item generated by a macro
// reads like one written by hand.
struct Cursor {
  const Token *pos = nullptr;
  const Token *end = nullptr;
  Span end_span = kCallSite; // where "unexpected end of input" points

  Cursor() = default;
  Cursor(Tokens t, Span at_end = kCallSite) : pos(t.ptr), end(t.ptr + t.len), end_span(at_end) {}

  bool at_end();
  // The next token tree (an Open for a group), or null at the end.
  const Token *peek();
  // The next leaf token (an Open only for a delimited group that is not
  // invisible), or null at the end. Does not move. The parser asks this for
  // nearly every token, so the usual case, a plain token, is inline.
  KX_INLINE const Token *peek_leaf() {
    if (pos < end && pos->kind != Kind::Close && !pos->is_open(Delim::None))
      return pos;
    return peek_leaf_at(0);
  }
  // The n-th leaf from here (0 is peek_leaf), looking through invisible
  // groups; null past the end.
  const Token *peek_leaf_at(uint32_t n);

  // Consumes the leaf returned by peek_leaf (a whole group when it is one),
  // and any invisible closers right after it.
  const Token *bump();
  // Consumes the next token tree as it stands.
  Tokens next_tree();
  // For the group at the cursor: a cursor over its contents, whose end span
  // is its closing delimiter; the outer cursor moves past the group.
  Cursor enter();
  // Everything from here to the end of the scope.
  Tokens rest();
  // The span of the next token (the group's whole span), or end_span.
  Span span();

  // The leaf-level convenience tests, looking through invisible groups.
  bool peek_punct(char c);
  // `ops` as joined punctuation (all but the last joined), such as "::".
  bool peek_puncts(Str ops);
  bool peek_ident(Str word);
  bool peek_any_ident();
  bool peek_lifetime(); // `'` joined to an identifier
  bool peek_literal();
  bool peek_group(Delim d);

private:
  // Inside a cursor's scope a Close can only be the closer of an invisible
  // group that a leaf-level step entered: it is not a token of its own.
  KX_INLINE void skip_closers() {
    while (pos < end && pos->kind == Kind::Close)
      ++pos;
  }
};

// The tokens from `from` (a position of some cursor) up to `to`.
Tokens between(const Token *from, const Token *to);

// ---- Printing --------------------------------------------------------------

// Renders tokens as Rust text: one space between tokens, none after a joined
// punctuation character; groups as `( ... )`, invisible groups by their
// contents alone. Two streams that differ only in spans print the same.
void print(Buf &out, Tokens tokens);
Str to_str(Tokens tokens);

} // namespace kx

#endif // KESTRIX_SYNTAX_TOKEN_H
