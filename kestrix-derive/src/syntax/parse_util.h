// Cursor helpers shared by the two halves of the parser (parse.cpp and
// parse_type.cpp). Private to them: include after "syntax/parse.h".
#ifndef KESTRIX_SYNTAX_PARSE_UTIL_H
#define KESTRIX_SYNTAX_PARSE_UTIL_H

#include "syntax/parse.h"

namespace kx {

// Where a node starts: the cursor's position past any closers and empty
// invisible groups (an empty `$vis` arrives as one).
static inline const Token *start_of(Cursor &c) {
  while (!c.at_end() && c.pos->is_open(Delim::None) && c.pos->jump == 1)
    c.pos += 2;
  return c.pos;
}

// The tokens of a node from `from` to `to`, without the closers of invisible
// groups that opened before the node (a leaf step consumes them).
static inline Tokens node_tokens(const Token *from, const Token *to) {
  while (to > from && to[-1].kind == Kind::Close && to - 1 - to[-1].jump < from)
    --to;
  return between(from, to);
}

static inline Tokens node_tokens(const Token *from, const Cursor &c) {
  return node_tokens(from, c.pos);
}

// "expected X" at the next token, or "unexpected end of input, expected X" at
// the end of the scope.
static inline Status expected(Cursor &c, Str what) {
  Buf b;
  const Token *t = c.peek_leaf();
  if (!t) {
    b << "unexpected end of input, expected " << what;
    return error_at(c.end_span, b.str());
  }
  b << "expected " << what;
  return error_at(t->span, b.str());
}

static inline Status expect_punct(Cursor &c, char ch, Str what) {
  if (!c.peek_punct(ch))
    return expected(c, what);
  c.bump();
  return kOk;
}

static inline bool peek_delimited(Cursor &c, Delim d) {
  const Token *t = c.peek_leaf();
  return t && t->is_open(d);
}

// For the delimited group at the next leaf: a cursor over its contents (ending
// at its closing delimiter); `c` moves past it.
static inline Cursor enter_leaf(Cursor &c) {
  const Token *g = c.bump();
  if (!g || g->kind != Kind::Open)
    KX_UNREACHABLE();
  return Cursor(Tokens{g + 1, g->jump - 1}, g[g->jump].span);
}

static inline bool peek_turbofish(Cursor &c) {
  const Token *lt = c.peek_leaf_at(2);
  return c.peek_puncts("::") && lt && lt->is_punct('<');
}

} // namespace kx

#endif
