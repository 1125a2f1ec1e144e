// Valid error types by grammar, each with the text its Display must give.
// Every choice is read from a byte string, so libFuzzer's mutations of the
// bytes walk the grammar, and the bytes running out picks the smallest
// choice. An item uses raw and non-ASCII field names and the names that
// collide with them, every escape of a string literal, format specs,
// positional, named and `.field` arguments, and deep or long pieces (groups
// around an argument, a macro type nested thousands deep, names and text
// past 8 KiB).
//
// What is generated is what rustc accepts: the items compile, and their
// Display is `expected`. `fuzz/derive_grammar_fuzz.cpp` runs the engine over
// them; `scripts/fuzz-rustc` compiles them with rustc and compares.
#ifndef KESTRIX_FUZZ_ITEM_GRAMMAR_H
#define KESTRIX_FUZZ_ITEM_GRAMMAR_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace kx::grammar {

// The choices: one byte each for a small range, two for a larger one.
class Choices {
public:
  Choices(const uint8_t *p, size_t n) : p_(p), end_(p + n) {}
  // A number below `n` (0 once the bytes are used up).
  uint32_t below(uint32_t n) {
    if (n <= 1)
      return 0;
    uint32_t v = next();
    if (n > 256)
      v = v << 8 | next();
    return v % n;
  }
  bool chance(uint32_t one_in) { return below(one_in) == one_in - 1; }

private:
  uint32_t next() { return p_ < end_ ? *p_++ : 0; }
  const uint8_t *p_;
  const uint8_t *end_;
};

// A field's value, as the item's constructor writes it and as it displays.
struct Value {
  enum Kind { Int, Str, Char } kind;
  uint32_t n = 0;
  std::string s; // for Str and Char: the characters themselves (UTF-8)
};

struct Field {
  std::string name; // empty for a tuple field
  std::string type; // as written in the item
  Value value;
};

struct Item {
  std::string prelude;   // a macro the item uses, or nothing
  std::string source;    // the item with its derive
  std::string construct; // an expression of its type
  std::string expected;  // what its Display writes
};

// ---- Formatting as Rust does, for the values generated -----------------------

inline std::string digits(uint32_t v, uint32_t base, bool upper) {
  const char *d = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), d[v % base]);
    v /= base;
  } while (v);
  return out;
}

inline size_t char_count(const std::string &s) {
  size_t n = 0;
  for (unsigned char c : s)
    n += (c & 0xC0) != 0x80;
  return n;
}

// `{:?}` of a string or char made of the characters the generator uses:
// letters, digits, spaces and a few that Debug escapes.
inline std::string debug_text(const std::string &s, char quote) {
  std::string out(1, quote);
  for (char c : s) {
    if (c == '\\' || c == quote)
      out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + quote;
}

// A format spec and its effect on one value.
struct Spec {
  const char *text; // after the `:`, or "" for none
  char fill;
  char align; // '<', '>', '^', or 0 for the type's default
  uint32_t width;
  char kind; // 0 Display, '?' Debug, 'x' 'X' 'o' 'b' radix
  bool alternate;
  bool zero; // `0` padding, after the sign and prefix
  bool plus;
};

// Specs for every value kind, and those only an integer takes.
const Spec kAnySpecs[] = {
    {"", ' ', 0, 0, 0, false, false, false},     {"?", ' ', 0, 0, '?', false, false, false},
    {">6", ' ', '>', 6, 0, false, false, false}, {"*<5", '*', '<', 5, 0, false, false, false},
    {"^7", ' ', '^', 7, 0, false, false, false}, {"-^4?", '-', '^', 4, '?', false, false, false},
};
const Spec kIntSpecs[] = {
    {"x", ' ', 0, 0, 'x', false, false, false},  {"#X", ' ', 0, 0, 'X', true, false, false},
    {"o", ' ', 0, 0, 'o', false, false, false},  {"#010b", ' ', 0, 10, 'b', true, true, false},
    {"+", ' ', 0, 0, 0, false, false, true},     {"05", ' ', 0, 5, 0, false, true, false},
    {"x?", ' ', 0, 0, 'x', false, false, false}, {"#o", ' ', 0, 0, 'o', true, false, false},
};

inline std::string formatted(const Value &v, const Spec &spec) {
  std::string body, prefix;
  if (v.kind == Value::Int) {
    uint32_t base = spec.kind == 'x' || spec.kind == 'X' ? 16
                    : spec.kind == 'o'                   ? 8
                    : spec.kind == 'b'                   ? 2
                                                         : 10;
    body = digits(v.n, base, spec.kind == 'X');
    if (spec.alternate && base != 10)
      prefix = base == 16 ? "0x" : base == 8 ? "0o" : "0b";
    if (spec.plus)
      prefix = "+" + prefix;
  } else if (spec.kind == '?') {
    // Debug of a string or char writes its text, ignoring width and fill.
    return debug_text(v.s, v.kind == Value::Str ? '"' : '\'');
  } else {
    body = v.s;
  }
  size_t len = char_count(prefix) + char_count(body);
  if (spec.width <= len)
    return prefix + body;
  size_t pad = spec.width - len;
  if (spec.zero)
    return prefix + std::string(pad, '0') + body;
  char align = spec.align ? spec.align : v.kind == Value::Int ? '>' : '<';
  size_t before = align == '>' ? pad : align == '^' ? pad / 2 : 0;
  return std::string(before, spec.fill) + prefix + body + std::string(pad - before, spec.fill);
}

// ---- The generator --------------------------------------------------------------

class Generator {
public:
  explicit Generator(Choices &c) : c_(c) {}

  Item item() {
    shape_ = static_cast<Shape>(c_.below(3));
    uint32_t count = 1 + c_.below(shape_ == Enum ? 3 : 5);
    generic_ = c_.chance(3);
    for (uint32_t i = 0; i < count; ++i)
      fields_.push_back(field(i));
    if (generic_)
      fields_[0].type = "T";
    std::string display = format_attribute();

    Item it;
    if (deep_ > 0)
      it.prelude = "macro_rules! any_type { ($($t:tt)*) => { u32 }; }\n";
    it.source += "#[derive(kestrix::Error, Debug)]\n";
    std::string params = generic_ ? "<T>" : "";
    std::string body = fields_body();
    if (shape_ == Enum) {
      it.source +=
          "pub enum Generated" + params + " {\n    " + display + "\n    V" + body + ",\n}\n";
      it.construct = "Generated::V" + values();
    } else {
      it.source +=
          display + "\npub struct Generated" + params + body + (shape_ == Tuple ? ";" : "") + "\n";
      it.construct = "Generated" + values();
    }
    it.expected = expected_;
    return it;
  }

private:
  enum Shape { Named, Tuple, Enum };

  // ---- Fields

  std::string name(uint32_t i) {
    // Raw names, the plain names they would collide with, names past
    // ASCII, keywords that must be raw, and long ones.
    static const char *const kNames[] = {
        "code", "r#type", "r_type", "r__type", "größe", "naïve", "ρ",     "日本",
        "r#in", "r_in",   "_x",     "x1",      "r#fn",  "r#dyn", "r#try", "r#match",
        "é_ü",  "r#loop", "width",  "r#r_in",  "π2",    "ǅx",    "_ñ",    "r#yield",
    };
    std::string n = kNames[c_.below(sizeof(kNames) / sizeof(kNames[0]))];
    // Often the name an earlier raw name's argument would take.
    for (const Field &f : fields_)
      if (f.name.rfind("r#", 0) == 0 && c_.chance(2))
        n = "r_" + f.name.substr(2);
    if (c_.chance(16))
      n += std::string(c_.chance(2) ? 9000 : 200 + c_.below(600), 'a');
    for (const Field &f : fields_)
      if (same_name(f.name, n))
        return "f" + std::to_string(i);
    return n;
  }
  // `r#x` and `x` are one name.
  static bool same_name(const std::string &a, const std::string &b) {
    auto bare = [](const std::string &s) { return s.rfind("r#", 0) == 0 ? s.substr(2) : s; };
    return bare(a) == bare(b);
  }

  Field field(uint32_t i) {
    Field f;
    if (shape_ != Tuple)
      f.name = name(i);
    switch (c_.below(3)) {
    case 0:
      f.value.kind = Value::Int;
      f.value.n = c_.below(3) == 0 ? c_.below(10) : c_.below(65536) * 65537u;
      f.type = "u32";
      // (rustc's own derives refuse type macros in generic items.)
      if (!generic_ && c_.chance(6)) {
        // A type nested deeper than any parser recurses, inside a macro call.
        deep_ = 1 + c_.below(1500);
        f.type = "any_type!" + std::string(deep_, '{') + std::string(deep_, '}');
      }
      break;
    case 1: {
      static const char *const kText[] = {"a b", "größe", "q\"t",      "日本語",
                                          "",    "x\\y",  "line\nnext"};
      f.value.kind = Value::Str;
      f.value.s = kText[c_.below(sizeof(kText) / sizeof(kText[0]))];
      f.type = "&'static str";
      break;
    }
    default: {
      static const char *const kChars[] = {"c", "é", "日", "'", "\\"};
      f.value.kind = Value::Char;
      f.value.s = kChars[c_.below(sizeof(kChars) / sizeof(kChars[0]))];
      f.type = "char";
      break;
    }
    }
    return f;
  }

  std::string fields_body() const {
    std::string out = shape_ == Tuple ? "(" : " { ";
    for (const Field &f : fields_)
      out += (shape_ == Tuple ? "" : f.name + ": ") + f.type + ", ";
    return out + (shape_ == Tuple ? ")" : "}");
  }

  static std::string rust_text(const Value &v) {
    std::string out;
    for (char c : v.s) {
      if (c == '\\' || c == '"' || c == '\'')
        out += '\\';
      if (c == '\n') {
        out += "\\n";
        continue;
      }
      out += c;
    }
    return out;
  }
  static std::string literal(const Value &v) {
    if (v.kind == Value::Int)
      return std::to_string(v.n) + "u32"; // a generic field's type is inferred
    if (v.kind == Value::Char)
      return "'" + rust_text(v) + "'";
    return "\"" + rust_text(v) + "\"";
  }

  std::string values() const {
    std::string out = shape_ == Tuple ? "(" : " { ";
    for (const Field &f : fields_)
      out += (shape_ == Tuple ? "" : f.name + ": ") + literal(f.value) + ", ";
    return out + (shape_ == Tuple ? ")" : "}");
  }

  // ---- The format string

  // A piece of plain text: its source form and the text it stands for.
  void text_piece(bool raw) {
    static const struct {
      const char *source, *value;
    } kPieces[] = {
        {"a", "a"},
        {" ", " "},
        {"{{", "{"},
        {"}}", "}"},
        {"é", "é"},
        {"日本", "日本"},
        {"\\n", "\n"},
        {"\\t", "\t"},
        {"\\\\", "\\"},
        {"\\\"", "\""},
        {"\\'", "'"},
        {"\\0", "\0"},
        {"\\x41", "A"},
        {"\\x7f", "\x7f"},
        {"\\u{e9}", "é"},
        {"\\u{202E}", "\u202E"},
        {"\\u{2066}", "\u2066"},
        {"\\u{7}", "\x07"},
        {"\\u{85}", "\u0085"},
        {"\\r", "\r"},
        {"\\u{1F600}", "\U0001F600"},
        {"\\\n   x", "x"},
        {"\\u{200F}", "\u200F"},
        {"\\x1b", "\x1b"},
    };
    if (raw) {
      // Only what a raw string writes as itself.
      static const char *const kRaw[] = {"a", " ", "{{", "}}", "é", "\\", "\"", "日本", "\\n"};
      const char *p = kRaw[c_.below(sizeof(kRaw) / sizeof(kRaw[0]))];
      std::string s = p;
      format_ += s;
      expected_ += s == "{{" ? "{" : s == "}}" ? "}" : s;
      return;
    }
    uint32_t k = c_.below(sizeof(kPieces) / sizeof(kPieces[0]));
    format_ += kPieces[k].source;
    // `\0` has a NUL as its value, which a C string cannot hold.
    if (kPieces[k].source == std::string("\\0"))
      expected_ += '\0';
    else
      expected_ += kPieces[k].value;
  }

  const Spec &spec_for(const Value &v) {
    uint32_t any = sizeof(kAnySpecs) / sizeof(kAnySpecs[0]);
    uint32_t ints = sizeof(kIntSpecs) / sizeof(kIntSpecs[0]);
    uint32_t k = c_.below(c_.chance(2) ? 2 : v.kind == Value::Int ? any + ints : any);
    return k < any ? kAnySpecs[k] : kIntSpecs[k - any];
  }

  // `{:spec}` or `{name:spec}` with the format spec chosen for `v`.
  static std::string braces(const std::string &name, const Spec &s) {
    return "{" + name + (*s.text ? ":" : "") + s.text + "}";
  }

  // A placeholder that names a field, or an argument made for it.
  void placeholder() {
    uint32_t i = c_.below(static_cast<uint32_t>(fields_.size()));
    const Field &f = fields_[i];
    const Spec &spec = spec_for(f.value);
    if (generic_ && i == 0 && spec.kind != 0 && spec.kind != '?') {
      // The generic field is printed with Display or Debug only: the type
      // given is u32, but no radix bound needs testing twice.
      return;
    }
    std::string ref = shape_ == Tuple ? std::to_string(i) : f.name;
    // Bounds are inferred from placeholders only: the generic field is
    // never an argument.
    switch (generic_ && i == 0 ? 0 : c_.below(4)) {
    case 0: // the field itself
      format_ += braces(ref, spec);
      break;
    case 1: { // a positional argument, `.field` shorthand, maybe deep or wide
      std::string arg = shape_ == Tuple ? "." + std::to_string(i) : "." + f.name;
      if (c_.chance(4)) {
        uint32_t depth = 1 + c_.below(200);
        arg = std::string(depth, '(') + arg + std::string(depth, ')');
      } else if (c_.chance(4)) {
        arg = "(" + arg;
        for (uint32_t n = 1 + c_.below(3000); n > 0; --n)
          arg += ", [()]";
        arg += ").0";
      }
      positional_.push_back(arg);
      format_ += braces("", spec);
      break;
    }
    case 2: { // a named argument of another name
      std::string arg = "arg" + std::to_string(named_.size());
      std::string dot = shape_ == Tuple ? "." + std::to_string(i) : "." + f.name;
      named_.push_back(arg + " = " + dot);
      format_ += braces(arg, spec);
      break;
    }
    default: // an argument of a constant
      positional_.push_back(literal(f.value));
      format_ += braces("", spec);
      break;
    }
    expected_ += formatted(f.value, spec);
  }

  std::string format_attribute() {
    bool raw = c_.chance(5);
    uint32_t pieces = 1 + c_.below(12);
    for (uint32_t p = 0; p < pieces; ++p) {
      if (c_.chance(2))
        placeholder();
      else
        text_piece(raw);
      if (c_.chance(40)) {
        // A long run of text.
        std::string run(8200 + c_.below(4000), 'z');
        format_ += run;
        expected_ += run;
      }
    }
    static const char *const kHashes[] = {"#", "", "##"};
    std::string hashes = kHashes[c_.below(3)];
    if (format_.find('"') != std::string::npos && hashes.empty())
      hashes = "#";
    std::string lit = raw ? "r" + hashes + "\"" + format_ + "\"" + hashes : "\"" + format_ + "\"";
    std::string args;
    for (const std::string &a : positional_)
      args += ", " + a;
    for (const std::string &a : named_)
      args += ", " + a;
    if (!args.empty() && c_.chance(4))
      args += ",";
    return "#[error(" + lit + args + ")]";
  }

  Choices &c_;
  Shape shape_ = Named;
  bool generic_ = false;
  uint32_t deep_ = 0;
  std::vector<Field> fields_;
  std::vector<std::string> positional_, named_;
  std::string format_, expected_;
};

inline Item generate(const uint8_t *data, size_t size) {
  Choices c(data, size);
  return Generator(c).item();
}

} // namespace kx::grammar

#endif // KESTRIX_FUZZ_ITEM_GRAMMAR_H
