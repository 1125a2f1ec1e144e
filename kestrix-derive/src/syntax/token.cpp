#include "syntax/token.h"

namespace kx {

Span Tokens::first_span() const { return len ? ptr[0].span : kCallSite; }

Span Tokens::last_span() const {
  if (!len)
    return kCallSite;
  const Token &last = ptr[len - 1];
  if (last.kind == Kind::Close && last.jump < len)
    return ptr[len - 1 - last.jump].span;
  return last.span;
}

Tokens tree_at(const Token *t) { return Tokens{t, t->kind == Kind::Open ? t->jump + 1 : 1, true}; }

Tokens between(const Token *from, const Token *to) {
  return Tokens{from, static_cast<uint32_t>(to - from)};
}

// ---- TokenBuf ----------------------------------------------------------------

void TokenBuf::clear() {
  toks_.clear();
  open_.clear();
}

void TokenBuf::ident(Str text, Span span) {
  push(Token{Kind::Ident, Delim::None, false, 0, span, span, 0, text});
}

void TokenBuf::punct(char ch, bool joint, Span span) {
  push(Token{Kind::Punct, Delim::None, joint, ch, span, span, 0, Str()});
}

void TokenBuf::puncts(Str ops, Span span) {
  for (uint32_t i = 0; i < ops.len; ++i)
    punct(ops[i], i + 1 < ops.len, span);
}

void TokenBuf::lifetime(Str name, Span span) {
  punct('\'', true, span);
  ident(name, span);
}

void TokenBuf::literal(Str text, Span span) {
  push(Token{Kind::Literal, Delim::None, false, 0, span, span, 0, text});
}

// How the character at `value[i]` is written inside a string literal, as
// `*len` bytes of `value` that become the text returned, or empty where it
// stands as itself. Control characters and the code points that change the
// direction of text are escaped: neither shows as itself, and rustc rejects
// the second kind raw in a literal.
static Str escape_at(Str value, uint32_t i, uint32_t *len) {
  static const char kHex[] = "0123456789abcdef";
  unsigned char c = static_cast<unsigned char>(value[i]);
  *len = 1;
  switch (c) {
  case '"':
    return "\\\"";
  case '\\':
    return "\\\\";
  case '\n':
    return "\\n";
  case '\r':
    return "\\r";
  case '\t':
    return "\\t";
  case '\0':
    return "\\0";
  default:
    break;
  }
  Buf b;
  if (c < 0x20 || c == 0x7F) {
    b << "\\x" << kHex[c >> 4] << kHex[c & 15];
    return b.str();
  }
  // C1 controls (U+0080 to U+009F); U+200E, U+200F and U+2028 to U+202E;
  // U+2066 to U+2069. Each is 2 or 3 bytes, read straight from UTF-8.
  unsigned char b1 = i + 1 < value.len ? static_cast<unsigned char>(value[i + 1]) : 0;
  unsigned char b2 = i + 2 < value.len ? static_cast<unsigned char>(value[i + 2]) : 0;
  uint32_t cp = 0;
  if (c == 0xC2 && b1 >= 0x80 && b1 <= 0x9F) {
    cp = b1;
    *len = 2;
  } else if (c == 0xE2 && b1 == 0x80 && (b2 == 0x8E || b2 == 0x8F || (b2 >= 0xA8 && b2 <= 0xAE))) {
    cp = 0x2000u + (b2 - 0x80u);
    *len = 3;
  } else if (c == 0xE2 && b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9) {
    cp = 0x2040u + (b2 - 0x80u);
    *len = 3;
  } else {
    return Str();
  }
  b << "\\u{";
  for (int shift = cp > 0xFF ? 12 : 4; shift >= 0; shift -= 4)
    b << kHex[cp >> shift & 15];
  b << '}';
  return b.str();
}

void TokenBuf::string_literal(Str value, Span span) {
  Buf b;
  b << '"';
  // Runs of characters that stand as themselves are copied at once.
  uint32_t run = 0;
  for (uint32_t i = 0; i < value.len; ++i) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
      continue;
    uint32_t len;
    Str escaped = escape_at(value, i, &len);
    if (!escaped.empty()) {
      b << value.sub(run, i - run) << escaped;
      run = i + len;
      i += len - 1;
    }
  }
  b << value.sub(run) << '"';
  literal(b.str(), span);
}

void TokenBuf::int_literal(uint32_t value, Span span) {
  Buf b;
  b.num(value);
  literal(b.str(), span);
}

void TokenBuf::open(Delim delim, Span span) { open(delim, span, span); }

void TokenBuf::open(Delim delim, Span whole, Span open_span) {
  open_.push(toks_.size());
  push(Token{Kind::Open, delim, false, 0, whole, open_span, 0, Str()});
}

void TokenBuf::close() {
  if (open_.empty())
    KX_UNREACHABLE();
  close(toks_[open_.back()].span);
}

void TokenBuf::close(Span close_span) {
  uint32_t at = pair_close(toks_.size());
  push(
      Token{Kind::Close, toks_[at].delim, false, 0, close_span, close_span, toks_[at].jump, Str()});
}

void TokenBuf::copy(const Token &t) {
  if (t.kind == Kind::Open)
    open(t.delim, t.span, t.open_span);
  else if (t.kind == Kind::Close)
    close(t.span);
  else
    push(t);
}

// Whether `tokens` are whole trees, every group closing inside them: then
// they copy as they stand, since a group's jump is relative.
static bool whole_trees(Tokens tokens) {
  for (uint32_t i = 0; i < tokens.len; ++i) {
    const Token &t = tokens[i];
    if (t.kind == Kind::Close)
      return false;
    if (t.kind == Kind::Open) {
      uint32_t close = i + t.jump;
      if (t.jump == 0 || close >= tokens.len || tokens[close].kind != Kind::Close ||
          tokens[close].jump != t.jump)
        return false;
      i = close;
    }
  }
  return true;
}

void TokenBuf::append(Tokens tokens) {
  if (tokens.whole || whole_trees(tokens)) {
    toks_.push_all(tokens.ptr, tokens.len);
    return;
  }
  uint32_t depth = 0;
  toks_.reserve(toks_.size() + tokens.len);
  for (const Token &t : tokens) {
    switch (t.kind) {
    case Kind::Open:
      open(t.delim, t.span, t.open_span);
      ++depth;
      break;
    case Kind::Close:
      if (depth == 0)
        break; // a stray closer of an invisible group cut by a range
      close(t.span);
      --depth;
      break;
    default:
      push(t);
    }
  }
  while (depth--)
    close();
}

void TokenBuf::append_respanned(Tokens tokens, Span span) {
  uint32_t from = toks_.size();
  append(tokens);
  for (uint32_t i = from; i < toks_.size(); ++i)
    toks_[i].span = toks_[i].open_span = span;
}

void TokenBuf::append_template(Tokens run, Span span, Span ident_span) {
  // One copy, then each token mended in place: unoptimised, a call per
  // token cost more than the rest.
  uint32_t from = toks_.size();
  toks_.push_all(run.ptr, run.len);
  for (uint32_t i = from; i < from + run.len; ++i) {
    Token &t = toks_[i];
    t.span = t.open_span = t.kind == Kind::Ident ? ident_span : span;
    if (t.kind == Kind::Open)
      open_.push(i);
    else if (t.kind == Kind::Close)
      t.jump = i - pair_close(i);
  }
}

// ---- Cursor --------------------------------------------------------------------

bool Cursor::at_end() {
  skip_closers();
  return pos >= end;
}

const Token *Cursor::peek() {
  skip_closers();
  return pos < end ? pos : nullptr;
}

const Token *Cursor::peek_leaf_at(uint32_t n) {
  const Token *p = pos;
  for (;;) {
    while (p < end && (p->kind == Kind::Close || p->is_open(Delim::None)))
      ++p;
    if (p >= end)
      return nullptr;
    if (n == 0)
      return p;
    --n;
    p += p->kind == Kind::Open ? p->jump + 1 : 1;
  }
}

const Token *Cursor::bump() {
  const Token *t = peek_leaf();
  if (!t)
    return nullptr;
  pos = t + (t->kind == Kind::Open ? t->jump + 1 : 1);
  skip_closers();
  return t;
}

Tokens Cursor::next_tree() {
  const Token *t = peek();
  if (!t)
    return Tokens{pos, 0};
  Tokens tree = tree_at(t);
  pos = t + tree.len;
  return tree;
}

Cursor Cursor::enter() {
  const Token *t = peek();
  if (!t || t->kind != Kind::Open)
    KX_UNREACHABLE();
  Cursor inner(Tokens{t + 1, t->jump - 1}, t[t->jump].span);
  pos = t + t->jump + 1;
  return inner;
}

Tokens Cursor::rest() {
  skip_closers();
  return between(pos, end);
}

Span Cursor::span() {
  const Token *t = peek();
  return t ? t->span : end_span;
}

bool Cursor::peek_punct(char c) {
  const Token *t = peek_leaf();
  return t && t->is_punct(c);
}

bool Cursor::peek_puncts(Str ops) {
  for (uint32_t i = 0; i < ops.len; ++i) {
    const Token *t = peek_leaf_at(i);
    if (!t || !t->is_punct(ops[i]) || (i + 1 < ops.len && !t->joint))
      return false;
  }
  return true;
}

bool Cursor::peek_ident(Str word) {
  const Token *t = peek_leaf();
  return t && t->is_ident(word);
}

bool Cursor::peek_any_ident() {
  const Token *t = peek_leaf();
  return t && t->kind == Kind::Ident;
}

bool Cursor::peek_lifetime() {
  const Token *q = peek_leaf_at(0);
  const Token *id = peek_leaf_at(1);
  return q && q->is_punct('\'') && q->joint && id && id->kind == Kind::Ident;
}

bool Cursor::peek_literal() {
  const Token *t = peek_leaf();
  return t && t->kind == Kind::Literal;
}

bool Cursor::peek_group(Delim d) {
  const Token *t = peek();
  return t && t->is_open(d);
}

// ---- Printing --------------------------------------------------------------------

static char open_char(Delim d) { return d == Delim::Paren ? '(' : d == Delim::Brace ? '{' : '['; }
static char close_char(Delim d) { return d == Delim::Paren ? ')' : d == Delim::Brace ? '}' : ']'; }

void print(Buf &out, Tokens tokens) {
  bool space = false; // a space goes before the next token
  for (const Token &t : tokens) {
    if (t.delim == Delim::None && (t.kind == Kind::Open || t.kind == Kind::Close))
      continue;
    if (t.kind == Kind::Close) {
      // `()` for an empty group, `( x )` otherwise.
      if ((&t - t.jump + 1) != &t)
        out << ' ';
      out << close_char(t.delim);
      space = true;
      continue;
    }
    if (space)
      out << ' ';
    switch (t.kind) {
    case Kind::Ident:
    case Kind::Literal:
      out << t.text;
      space = true;
      break;
    case Kind::Punct:
      out << t.ch;
      space = !t.joint;
      break;
    case Kind::Open:
      out << open_char(t.delim);
      space = t.jump > 1;
      break;
    case Kind::Close:
      break;
    }
  }
}

Str to_str(Tokens tokens) {
  Buf b;
  print(b, tokens);
  return b.str();
}

} // namespace kx
