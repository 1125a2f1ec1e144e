#include "syntax/lit.h"

namespace kx {

// The number of `#` of a raw string (`r##"..."##`), or -1 when `text` is not
// a raw string literal.
static int32_t raw_hashes(Str text) {
  if (text.len < 2 || text[0] != 'r')
    return -1;
  uint32_t i = 1;
  while (i < text.len && text[i] == '#')
    ++i;
  if (i >= text.len || text[i] != '"')
    return -1;
  return static_cast<int32_t>(i - 1);
}

bool is_string_literal(const Token &t) {
  if (t.kind != Kind::Literal || t.text.empty())
    return false;
  return t.text[0] == '"' || raw_hashes(t.text) >= 0;
}

bool has_string_suffix(const Token &t) {
  char last = t.text[t.text.len - 1];
  return last != '"' && last != '#';
}

static int hex_digit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

static void push_utf8(Buf &out, uint32_t cp) {
  if (cp < 0x80) {
    out << static_cast<char>(cp);
  } else if (cp < 0x800) {
    out << static_cast<char>(0xC0 | (cp >> 6));
    out << static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out << static_cast<char>(0xE0 | (cp >> 12));
    out << static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out << static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out << static_cast<char>(0xF0 | (cp >> 18));
    out << static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out << static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out << static_cast<char>(0x80 | (cp & 0x3F));
  }
}

static bool is_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Resolves the escapes of the body of a plain string (between its quotes).
// The compiler has validated the literal already; anything malformed that a
// hand-made token might carry is kept as written rather than rejected.
static Str unescape(Str body) {
  // Most bodies have no escape: they are their own value.
  if (body.find('\\') < 0)
    return body;
  Buf out;
  uint32_t i = 0;
  while (i < body.len) {
    // Copy the run up to the next backslash at once.
    int32_t slash = body.find('\\', i);
    uint32_t run_end = slash < 0 ? body.len : static_cast<uint32_t>(slash);
    if (run_end > i) {
      out << body.sub(i, run_end - i);
      i = run_end;
      continue;
    }
    if (i + 1 >= body.len) {
      out << body[i];
      ++i;
      continue;
    }
    char e = body[i + 1];
    i += 2;
    switch (e) {
    case 'n':
      out << '\n';
      break;
    case 'r':
      out << '\r';
      break;
    case 't':
      out << '\t';
      break;
    case '\\':
      out << '\\';
      break;
    case '0':
      out << '\0';
      break;
    case '\'':
      out << '\'';
      break;
    case '"':
      out << '"';
      break;
    case '\n':
    case '\r':
      // A line continuation: the newline and the whitespace after it vanish.
      while (i < body.len && is_whitespace(body[i]))
        ++i;
      break;
    case 'x': {
      int hi = i < body.len ? hex_digit(body[i]) : -1;
      int lo = i + 1 < body.len ? hex_digit(body[i + 1]) : -1;
      if (hi < 0 || lo < 0) {
        out << '\\' << 'x';
        break;
      }
      out << static_cast<char>(hi * 16 + lo);
      i += 2;
      break;
    }
    case 'u': {
      uint32_t j = i;
      if (j >= body.len || body[j] != '{') {
        out << '\\' << 'u';
        break;
      }
      ++j;
      uint32_t cp = 0, digits = 0;
      while (j < body.len && body[j] != '}') {
        int d = hex_digit(body[j]);
        if (d >= 0) {
          cp = cp * 16 + static_cast<uint32_t>(d);
          ++digits;
        } else if (body[j] != '_') {
          break;
        }
        if (digits > 6)
          break;
        ++j;
      }
      if (j >= body.len || body[j] != '}' || digits == 0 || cp > 0x10FFFF) {
        out << '\\' << 'u';
        break;
      }
      push_utf8(out, cp);
      i = j + 1;
      break;
    }
    default:
      out << '\\' << e;
    }
  }
  return out.str();
}

Str string_value(const Token &t) {
  Str text = t.text;
  int32_t hashes = raw_hashes(text);
  if (hashes >= 0) {
    // r##"body"##suffix: the body ends at the first `"` followed by as many `#`.
    uint32_t start = static_cast<uint32_t>(hashes) + 2;
    for (uint32_t i = start; i < text.len; ++i) {
      if (text[i] != '"')
        continue;
      uint32_t n = 0;
      while (n < static_cast<uint32_t>(hashes) && i + 1 + n < text.len && text[i + 1 + n] == '#')
        ++n;
      if (n == static_cast<uint32_t>(hashes))
        return arena_str(text.sub(start, i - start));
    }
    return arena_str(text.sub(start));
  }
  // "body"suffix: the closing quote is the first one not escaped.
  uint32_t i = 1;
  while (i < text.len && text[i] != '"')
    i += text[i] == '\\' ? 2 : 1;
  if (i > text.len)
    i = text.len;
  return unescape(text.sub(1, i - 1));
}

static bool is_decimal(char c) { return c >= '0' && c <= '9'; }

// Splits a numeric literal into its base, its digits (with `_`) and its
// suffix. A leading `0x`, `0o` or `0b` selects the base; the digits run while
// they are valid in it.
struct Numeric {
  uint32_t base;
  Str digits;
  Str suffix;
};

static bool split_numeric(Str text, Numeric *out) {
  if (text.empty() || !is_decimal(text[0]))
    return false;
  uint32_t base = 10, i = 0;
  if (text.len >= 2 && text[0] == '0') {
    char p = text[1];
    base = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 10;
    if (base != 10)
      i = 2;
  }
  uint32_t start = i;
  while (i < text.len) {
    char c = text[i];
    int d = hex_digit(c);
    if (c != '_' && (d < 0 || static_cast<uint32_t>(d) >= base))
      break;
    ++i;
  }
  *out = Numeric{base, text.sub(start, i - start), text.sub(i)};
  return true;
}

// Whether a decimal literal's text from its suffix on makes it a float: a
// fraction, an exponent, or an `f32`/`f64` suffix.
static bool float_tail(Str tail) {
  if (tail.empty())
    return false;
  char c = tail[0];
  if (c == '.')
    return tail.len == 1 ||
           !(tail[1] == '.' || tail[1] == '_' || (tail[1] >= 'a' && tail[1] <= 'z') ||
             (tail[1] >= 'A' && tail[1] <= 'Z'));
  if (c == 'e' || c == 'E') {
    uint32_t i = 1;
    if (i < tail.len && (tail[i] == '+' || tail[i] == '-'))
      ++i;
    while (i < tail.len && tail[i] == '_')
      ++i;
    return i < tail.len && is_decimal(tail[i]);
  }
  return tail == Str("f32") || tail == Str("f64");
}

bool int_literal_value(const Token &t, uint64_t *value, Str *suffix) {
  if (t.kind != Kind::Literal)
    return false;
  Numeric n;
  if (!split_numeric(t.text, &n))
    return false;
  if (n.base == 10 && float_tail(n.suffix))
    return false;
  uint64_t v = 0;
  bool any = false;
  for (char c : n.digits) {
    if (c == '_')
      continue;
    any = true;
    uint64_t d = static_cast<uint64_t>(hex_digit(c));
    if (v > (UINT64_MAX - d) / n.base)
      v = UINT64_MAX;
    else
      v = v * n.base + d;
  }
  if (!any)
    return false;
  *value = v;
  *suffix = n.suffix;
  return true;
}

bool is_float_literal(const Token &t) {
  if (t.kind != Kind::Literal)
    return false;
  Numeric n;
  return split_numeric(t.text, &n) && n.base == 10 && float_tail(n.suffix);
}

} // namespace kx
