// Rust source text to tokens: every template of the generated code is lexed
// once, on its first use; tests and tools lex whole sources. The item a
// derive reads comes as tokens from the compiler.
#ifndef KESTRIX_SYNTAX_LEX_H
#define KESTRIX_SYNTAX_LEX_H

#include "syntax/error.h"

namespace kx {

// Where lexed spans point: one entry per span id, id 1 first.
class SourceMap {
public:
  struct Location {
    uint32_t begin, end;   // byte range in the source
    uint32_t line, column; // of `begin`, both from 1
  };

  explicit SourceMap(Str source) : source_(source) {}
  Span add(uint32_t begin, uint32_t end);
  // The source text a span covers; empty for the call site. A span
  // resolved at the call site covers its position's text.
  Str text(Span span) const;
  const Location *find(Span span) const; // null for the call site
  Str source() const { return source_; }

private:
  Str source_;
  Vec<Location> locations_;
};

// Lexes `source` into `out`. With a map, every token gets a span of its own
// recorded there (a group: its whole, open and close spans); without one,
// every token gets `span`. Doc comments become `#[doc = "..."]` as the
// compiler passes them. Fails on unbalanced delimiters and unterminated
// literals or comments.
Status lex(Str source, TokenBuf &out, SourceMap *map, Span span = kCallSite);

// The same, with `$( ... )` made an invisible group around its contents, as
// a macro_rules! expansion passes a substituted fragment: source text cannot
// spell one otherwise. For tests and fuzzing.
Status lex_with_invisible_groups(Str source, TokenBuf &out, SourceMap *map);

} // namespace kx

#endif // KESTRIX_SYNTAX_LEX_H
