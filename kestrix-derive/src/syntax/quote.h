// Building output from templates of Rust tokens with named holes, so that a
// generator reads like the code it emits:
//
//   quote(out, "impl $impl_generics ::core::fmt::Display for $ty $ty_generics "
//              "$where { fn fmt(...) -> ::core::fmt::Result { $body } }",
//         {{"impl_generics", g.impl}, {"ty", name}, ...});
//
// Every token of the template carries one span (the call site unless one is
// given), group delimiters included; a hole is filled by tokens that keep
// their own spans. The identifiers a template spells at a given span are
// resolved at the call site: rustc places its complaints at that span, but
// `self` and the bindings the template names are the derive's own, even
// where the span comes from the caller of a `macro_rules!` macro.
#ifndef KESTRIX_SYNTAX_QUOTE_H
#define KESTRIX_SYNTAX_QUOTE_H

#include "syntax/token.h"

namespace kx {

// A `$name` of a template and the tokens that fill it.
struct Hole {
  Str name;
  Tokens tokens;

  Hole(Str n, Tokens t) : name(n), tokens(t) {}
  // The buffer's tokens so far; they live in the arena, so the hole stays
  // valid after a temporary buffer is gone.
  Hole(Str n, const TokenBuf &b) : name(n), tokens(b.view()) {}
  // One token tree, such as an identifier taken from the input.
  Hole(Str n, const Token *t) : name(n), tokens(tree_at(t)) {}
};

// Appends `tmpl` with its holes filled to `out`. `tmpl` must be a string
// literal: it is lexed once (for all threads) and kept, keyed by its address. A
// template that does not lex, or a hole without tokens given, is an internal
// error; so is, where KX_CHECK_TEMPLATES is defined (debug and test builds),
// tokens given for a hole the template does not have.
void quote(TokenBuf &out, Span span, const char *tmpl, const Hole *holes, uint32_t count);

inline void quote(TokenBuf &out, Span span, const char *tmpl) {
  quote(out, span, tmpl, nullptr, 0);
}
inline void quote(TokenBuf &out, const char *tmpl) { quote(out, kCallSite, tmpl, nullptr, 0); }

template <size_t N> void quote(TokenBuf &out, Span span, const char *tmpl, const Hole (&holes)[N]) {
  quote(out, span, tmpl, holes, static_cast<uint32_t>(N));
}
template <size_t N> void quote(TokenBuf &out, const char *tmpl, const Hole (&holes)[N]) {
  quote(out, kCallSite, tmpl, holes, static_cast<uint32_t>(N));
}

} // namespace kx

#endif // KESTRIX_SYNTAX_QUOTE_H
