#include "syntax/lex.h"

namespace kx {

// ---- SourceMap -----------------------------------------------------------------

static bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

Span SourceMap::add(uint32_t begin, uint32_t end) {
  if (begin > source_.len)
    begin = source_.len;
  if (end < begin)
    end = begin;
  if (end > source_.len)
    end = source_.len;
  // Spans are mostly added in source order: continue counting from the last
  // one instead of from the start.
  uint32_t at = 0, line = 1, column = 1;
  if (!locations_.empty() && locations_.back().begin <= begin) {
    const Location &last = locations_.back();
    at = last.begin;
    line = last.line;
    column = last.column;
  }
  for (; at < begin; ++at) {
    unsigned char c = static_cast<unsigned char>(source_[at]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if (!is_continuation(c)) {
      ++column;
    }
  }
  // The next id must not look flagged.
  if (locations_.size() + 1 >= kResolvedAtCallSite)
    internal_error("too many spans");
  locations_.push(Location{begin, end, line, column});
  return locations_.size();
}

const SourceMap::Location *SourceMap::find(Span span) const {
  span = position_of(span);
  if (span == kCallSite || span > locations_.size())
    return nullptr;
  return &locations_[span - 1];
}

Str SourceMap::text(Span span) const {
  const Location *l = find(span);
  return l ? source_.sub(l->begin, l->end - l->begin) : Str();
}

// ---- Character classes -----------------------------------------------------------

// Non-ASCII bytes count as identifier characters: the compiler has already
// checked the identifiers it hands over, and tests only feed valid text.
static bool is_ident_start(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
static bool is_ident_continue(unsigned char c) {
  return is_ident_start(c) || (c >= '0' && c <= '9');
}
static bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
static bool is_hex_digit(unsigned char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The characters the compiler hands over as punctuation.
static bool is_op_char(unsigned char c) { return c && strchr("=<>!~+-*/%^&|@.,;:#$?", c); }

namespace {

// A token of the first pass: byte ranges instead of span ids, and for a
// delimiter the index of its partner, so spans can be numbered in order.
struct RawToken {
  Kind kind;
  Delim delim;
  bool joint;
  char ch;
  uint32_t begin, end;
  uint32_t partner; // Open: index of its Close
  Str text;
};

class Lexer {
public:
  Lexer(Str src, SourceMap *map, Span span) : src_(src), map_(map), span_(span) {}

  Status run() {
    while (true) {
      KX_TRY(skip_trivia_and_docs());
      if (pos_ >= src_.len)
        break;
      KX_TRY(token());
    }
    if (!open_.empty()) {
      const RawToken &o = raws_[open_.back()];
      return fail(o.begin, o.end, "this file contains an unclosed delimiter");
    }
    return kOk;
  }

  void emit(TokenBuf &out) {
    for (uint32_t i = 0; i < raws_.size(); ++i) {
      const RawToken &r = raws_[i];
      switch (r.kind) {
      case Kind::Ident:
        out.ident(r.text, span(r.begin, r.end));
        break;
      case Kind::Literal:
        out.literal(r.text, span(r.begin, r.end));
        break;
      case Kind::Punct:
        out.punct(r.ch, r.joint, span(r.begin, r.end));
        break;
      case Kind::Open: {
        Span whole = span(r.begin, raws_[r.partner].end);
        out.open(r.delim, whole, span(r.begin, r.end));
        break;
      }
      case Kind::Close:
        out.close(span(r.begin, r.end));
        break;
      }
    }
  }

private:
  unsigned char at(uint32_t i) const {
    return i < src_.len ? static_cast<unsigned char>(src_[i]) : 0;
  }
  bool has(uint32_t i) const { return i < src_.len; }
  Span span(uint32_t begin, uint32_t end) { return map_ ? map_->add(begin, end) : span_; }

  Status fail(uint32_t begin, uint32_t end, Str message) {
    return error_at(span(begin, end), message);
  }
  // The byte length of the UTF-8 character at `i`.
  uint32_t char_len(uint32_t i) const {
    uint32_t n = 1;
    while (has(i + n) && is_continuation(at(i + n)))
      ++n;
    return n;
  }

  void push(Kind kind, uint32_t begin, uint32_t end, Str text = Str(), char ch = 0,
            bool joint = false) {
    raws_.push(RawToken{kind, Delim::None, joint, ch, begin, end, 0, text});
  }
  Str slice(uint32_t begin, uint32_t end) const { return src_.sub(begin, end - begin); }

  void open(Delim d, uint32_t begin, uint32_t end) {
    open_.push(raws_.size());
    raws_.push(RawToken{Kind::Open, d, false, 0, begin, end, 0, Str()});
  }
  Status close(Delim d, uint32_t begin, uint32_t end, char ch) {
    if (open_.empty()) {
      Buf b;
      b << "unexpected closing delimiter: `" << ch << '`';
      return fail(begin, end, b.str());
    }
    RawToken &o = raws_[open_.back()];
    if (o.delim != d) {
      Buf b;
      b << "mismatched closing delimiter: `" << ch << '`';
      return fail(begin, end, b.str());
    }
    close_innermost(begin, end);
    return kOk;
  }
  // Closes the innermost open group, whose delimiter matches.
  void close_innermost(uint32_t begin, uint32_t end) {
    RawToken &o = raws_[open_.back()];
    o.partner = raws_.size();
    open_.pop();
    raws_.push(RawToken{Kind::Close, o.delim, false, 0, begin, end, 0, Str()});
  }

  // Unicode whitespace the language allows besides ASCII: U+0085, U+200E,
  // U+200F, U+2028, U+2029. Returns its byte length, or 0.
  uint32_t unicode_space(uint32_t i) const {
    if (at(i) == 0xC2 && at(i + 1) == 0x85)
      return 2;
    if (at(i) == 0xE2 && at(i + 1) == 0x80) {
      unsigned char c = at(i + 2);
      if (c == 0x8E || c == 0x8F || c == 0xA8 || c == 0xA9)
        return 3;
    }
    return 0;
  }
  bool at_trivia(uint32_t i) const {
    unsigned char c = at(i);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
      return true;
    if (c == '/' && (at(i + 1) == '/' || at(i + 1) == '*'))
      return true;
    return unicode_space(i) != 0;
  }

  // Skips whitespace and comments; doc comments become attribute tokens.
  Status skip_trivia_and_docs() {
    while (has(pos_)) {
      unsigned char c = at(pos_);
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        ++pos_;
      } else if (uint32_t n = unicode_space(pos_)) {
        pos_ += n;
      } else if (c == '/' && at(pos_ + 1) == '/') {
        line_comment();
      } else if (c == '/' && at(pos_ + 1) == '*') {
        KX_TRY(block_comment());
      } else {
        break;
      }
    }
    return kOk;
  }

  void line_comment() {
    uint32_t begin = pos_;
    uint32_t end = begin;
    while (has(end) && at(end) != '\n')
      ++end;
    pos_ = end;
    // `///` but not `////`; `//!`.
    bool outer = at(begin + 2) == '/' && at(begin + 3) != '/';
    bool inner = at(begin + 2) == '!';
    if (!outer && !inner)
      return;
    uint32_t text_end = end;
    if (text_end > begin + 3 && at(text_end - 1) == '\r')
      --text_end;
    doc(begin, end, inner, slice(begin + 3, text_end));
  }

  Status block_comment() {
    uint32_t begin = pos_;
    uint32_t i = begin + 2;
    uint32_t depth = 1;
    while (depth) {
      if (!has(i)) {
        return fail(begin, begin + 2, "unterminated block comment");
      }
      if (at(i) == '/' && at(i + 1) == '*') {
        ++depth;
        i += 2;
      } else if (at(i) == '*' && at(i + 1) == '/') {
        --depth;
        i += 2;
      } else {
        ++i;
      }
    }
    pos_ = i;
    // `/**` but not `/***` nor the empty `/**/`; `/*!`.
    uint32_t len = i - begin;
    bool outer = at(begin + 2) == '*' && at(begin + 3) != '*' && len > 4;
    bool inner = at(begin + 2) == '!';
    if (outer || inner)
      doc(begin, i, inner, slice(begin + 3, i - 2));
    return kOk;
  }

  // `#[doc = r"text"]` (`#![...]` for an inner comment), every token at the
  // comment's range.
  void doc(uint32_t begin, uint32_t end, bool inner, Str text) {
    push(Kind::Punct, begin, end, Str(), '#');
    if (inner)
      push(Kind::Punct, begin, end, Str(), '!');
    open(Delim::Bracket, begin, end);
    push(Kind::Ident, begin, end, Str("doc"));
    push(Kind::Punct, begin, end, Str(), '=');
    push(Kind::Literal, begin, end, doc_literal(text));
    close_innermost(begin, end);
  }

  // A raw string with enough `#`s to hold `text`; an escaped string when the
  // text holds a carriage return, which raw strings may not.
  static Str doc_literal(Str text) {
    Buf b;
    if (text.find('\r') >= 0) {
      TokenBuf t;
      t.string_literal(text);
      return t.view()[0].text;
    }
    uint32_t hashes = 0, run = 0;
    bool after_quote = false;
    for (char c : text) {
      if (c == '"') {
        after_quote = true;
        run = 0;
        if (hashes < 1)
          hashes = 1;
      } else if (c == '#' && after_quote) {
        ++run;
        if (run + 1 > hashes)
          hashes = run + 1;
      } else {
        after_quote = false;
      }
    }
    b << 'r';
    for (uint32_t i = 0; i < hashes; ++i)
      b << '#';
    b << '"' << text << '"';
    for (uint32_t i = 0; i < hashes; ++i)
      b << '#';
    return b.str();
  }

  Status token() {
    uint32_t begin = pos_;
    unsigned char c = at(pos_);
    switch (c) {
    case '(':
      ++pos_;
      open(Delim::Paren, begin, pos_);
      return kOk;
    case '[':
      ++pos_;
      open(Delim::Bracket, begin, pos_);
      return kOk;
    case '{':
      ++pos_;
      open(Delim::Brace, begin, pos_);
      return kOk;
    case ')':
      ++pos_;
      return close(Delim::Paren, begin, pos_, ')');
    case ']':
      ++pos_;
      return close(Delim::Bracket, begin, pos_, ']');
    case '}':
      ++pos_;
      return close(Delim::Brace, begin, pos_, '}');
    case '"':
      return quoted(begin, pos_, "unterminated double quote string");
    case '\'':
      return quote_or_lifetime();
    default:
      break;
    }
    if (is_digit(c))
      return number();
    if (c == 'b' || c == 'c' || c == 'r')
      if (Status s = prefixed(c); s || pos_ != begin)
        return s;
    if (ident_starts(pos_)) {
      uint32_t end = ident_end(pos_);
      push(Kind::Ident, begin, end, slice(begin, end));
      pos_ = end;
      return kOk;
    }
    if (is_op_char(c)) {
      ++pos_;
      bool joint = is_op_char(at(pos_)) && !at_trivia(pos_);
      push(Kind::Punct, begin, pos_, Str(), static_cast<char>(c), joint);
      return kOk;
    }
    Buf b;
    uint32_t n = char_len(pos_);
    b << "unknown start of token: " << slice(begin, begin + n);
    return fail(begin, begin + n, b.str());
  }

  // An identifier character at `i` that is not the lead byte of a Unicode
  // space (both are non-ASCII): a name never starts empty.
  bool ident_starts(uint32_t i) const { return is_ident_start(at(i)) && !unicode_space(i); }

  uint32_t ident_end(uint32_t i) const {
    while (has(i) && is_ident_continue(at(i)) && !unicode_space(i))
      ++i;
    return i;
  }

  // An optional suffix after a literal, then the literal token itself.
  Status finish_literal(uint32_t begin, uint32_t end) {
    if (ident_starts(end))
      end = ident_end(end);
    push(Kind::Literal, begin, end, slice(begin, end));
    pos_ = end;
    return kOk;
  }

  // A `"..."` body whose opening quote is at `quote`.
  Status quoted(uint32_t begin, uint32_t quote, Str unterminated) {
    uint32_t i = quote + 1;
    while (has(i) && at(i) != '"')
      i += at(i) == '\\' && has(i + 1) ? 2 : 1;
    if (!has(i))
      return fail(begin, quote + 1, unterminated);
    return finish_literal(begin, i + 1);
  }

  // A raw string body: `#`* `"` ... `"` `#`*, starting at `hashes_at`.
  Status raw_quoted(uint32_t begin, uint32_t hashes_at) {
    uint32_t i = hashes_at, n = 0;
    while (at(i) == '#') {
      ++i;
      ++n;
    }
    if (at(i) != '"')
      return fail(begin, i + (has(i) ? 1 : 0),
                  "invalid raw string delimiter: expected `\"` after `#`s");
    uint32_t opener_end = i + 1;
    for (++i; has(i); ++i) {
      if (at(i) != '"')
        continue;
      uint32_t k = 0;
      while (k < n && at(i + 1 + k) == '#')
        ++k;
      if (k == n)
        return finish_literal(begin, i + 1 + n);
    }
    return fail(begin, opener_end, "unterminated raw string");
  }

  // Literals and raw identifiers starting with `b`, `c` or `r`. Leaves
  // `pos_` alone when the text is a plain identifier.
  Status prefixed(unsigned char c) {
    uint32_t b = pos_;
    unsigned char n1 = at(b + 1), n2 = at(b + 2);
    if (c == 'r') {
      if (n1 == '"')
        return raw_quoted(b, b + 1);
      if (n1 == '#' && ident_starts(b + 2)) {
        uint32_t end = ident_end(b + 2);
        push(Kind::Ident, b, end, slice(b, end));
        pos_ = end;
        return kOk;
      }
      if (n1 == '#')
        return raw_quoted(b, b + 1);
      return kOk;
    }
    if (c == 'b' && n1 == '\'')
      return char_literal(b, b + 1, "unterminated byte constant");
    if ((c == 'b' || c == 'c') && n1 == '"')
      return quoted(b, b + 1,
                    c == 'b' ? Str("unterminated double quote byte string")
                             : Str("unterminated C string"));
    if ((c == 'b' || c == 'c') && n1 == 'r' && (n2 == '"' || n2 == '#'))
      return raw_quoted(b, b + 2);
    return kOk;
  }

  // `'x'`, `'\n'`, `b'x'`: the opening quote is at `quote`.
  Status char_literal(uint32_t begin, uint32_t quote, Str unterminated) {
    uint32_t i = quote + 1;
    if (at(i) == '\\') {
      i += 2;
      while (has(i) && at(i) != '\'' && at(i) != '\n')
        ++i;
    } else if (has(i) && at(i) != '\n' && at(i) != '\'') {
      i += char_len(i);
    }
    if (at(i) != '\'' || !has(i))
      return fail(begin, quote + 1, unterminated);
    return finish_literal(begin, i + 1);
  }

  // A character literal, or a lifetime: `'` joined to an identifier.
  Status quote_or_lifetime() {
    uint32_t q = pos_;
    unsigned char c = at(q + 1);
    if (c == '\\')
      return char_literal(q, q, "unterminated character literal");
    if (has(q + 1) && c != '\n' && c != '\'' && at(q + 1 + char_len(q + 1)) == '\'')
      return char_literal(q, q, "unterminated character literal");
    if (ident_starts(q + 1)) {
      uint32_t name = q + 1;
      if (c == 'r' && at(q + 2) == '#' && ident_starts(q + 3))
        name = q + 3;
      uint32_t end = ident_end(name);
      // Both halves cover the whole lifetime, as the compiler's tokens do.
      push(Kind::Punct, q, end, Str(), '\'', true);
      push(Kind::Ident, q, end, slice(q + 1, end));
      pos_ = end;
      return kOk;
    }
    return fail(q, q + 1,
                c == '\'' ? Str("empty character literal") : Str("unterminated character literal"));
  }

  // Integers and floats, kept as written. `1.` is a float unless an
  // identifier or another `.` follows (`1.max(2)`, `0..n`), and `x.0.1`
  // yields the float `0.1`, as the compiler's lexer does.
  Status number() {
    uint32_t begin = pos_, i = pos_;
    if (at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'o' || at(i + 1) == 'b')) {
      bool hex = at(i + 1) == 'x';
      i += 2;
      while (has(i) && (at(i) == '_' || (hex ? is_hex_digit(at(i)) : is_digit(at(i)))))
        ++i;
      return finish_literal(begin, i);
    }
    while (has(i) && (is_digit(at(i)) || at(i) == '_'))
      ++i;
    if (at(i) == '.' && at(i + 1) != '.' && !ident_starts(i + 1)) {
      ++i;
      if (is_digit(at(i))) {
        while (has(i) && (is_digit(at(i)) || at(i) == '_'))
          ++i;
        i = exponent(i);
      }
      return finish_literal(begin, i);
    }
    return finish_literal(begin, exponent(i));
  }

  // Past an exponent `e[+-]digits` at `i`, or `i` when there is none (an `e`
  // without digits starts a suffix).
  uint32_t exponent(uint32_t i) const {
    if (at(i) != 'e' && at(i) != 'E')
      return i;
    uint32_t j = i + 1;
    if (at(j) == '+' || at(j) == '-')
      ++j;
    while (at(j) == '_')
      ++j;
    if (!is_digit(at(j)))
      return i;
    while (has(j) && (is_digit(at(j)) || at(j) == '_'))
      ++j;
    return j;
  }

  Str src_;
  SourceMap *map_;
  Span span_;
  uint32_t pos_ = 0;
  Vec<RawToken> raws_;
  Vec<uint32_t> open_;
};

} // namespace

Status lex(Str source, TokenBuf &out, SourceMap *map, Span span) {
  Lexer lexer(source, map, span);
  KX_TRY(lexer.run());
  lexer.emit(out);
  return kOk;
}

static bool opens_invisible_group(Tokens t, uint32_t i) {
  return i + 1 < t.len && t[i].is_punct('$') && t[i + 1].is_open(Delim::Paren);
}

Status lex_with_invisible_groups(Str source, TokenBuf &out, SourceMap *map) {
  TokenBuf lexed;
  KX_TRY(lex(source, lexed, map));
  Tokens in = lexed.view();
  for (uint32_t i = 0; i < in.len; ++i) {
    const Token &t = in[i];
    if (opens_invisible_group(in, i)) {
      out.open(Delim::None, in[i + 1].span, in[i + 1].open_span);
      ++i;
    } else if (t.kind == Kind::Punct && opens_invisible_group(in, i + 1)) {
      // Joined only to the `$` that is now a delimiter: no longer joined.
      out.punct(t.ch, false, t.span);
    } else {
      out.copy(t);
    }
  }
  return kOk;
}

} // namespace kx
