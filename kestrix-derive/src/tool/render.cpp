#include "render.h"

namespace kx::tool {

// ---- Layout --------------------------------------------------------------------

static bool is_keyword(const Token &t) {
  static constexpr Str kKeywords[] = {
      "as",    "async",  "await",  "box", "break", "const", "continue", "dyn",    "else",
      "enum",  "extern", "fn",     "for", "if",    "impl",  "in",       "let",    "loop",
      "match", "mod",    "move",   "mut", "pub",   "ref",   "return",   "static", "struct",
      "trait", "type",   "unsafe", "use", "where", "while"};
  if (t.kind != Kind::Ident || t.text.len > 8)
    return false;
  for (Str k : kKeywords)
    if (t.text == k)
      return true;
  return false;
}

// Something a binary operator could follow: then `&` and `*` are binary.
static bool is_operand(const Token &t) {
  return (t.kind == Kind::Ident && !is_keyword(t)) || t.kind == Kind::Literal ||
         t.kind == Kind::Close;
}

static bool is_joint_punct(const Token *t, char c) {
  return t && t->kind == Kind::Punct && t->joint && t->ch == c;
}

namespace {

struct Frame {
  bool broken;    // one line per element
  bool attribute; // the brackets of an attribute standing on its own line
};

class Layout {
public:
  explicit Layout(Buf &out) : out_(out), start_(out.size()) { frames_.push(Frame{true, false}); }

  void run(Tokens tokens) {
    const Token *end = tokens.end();
    end_ = end;
    for (const Token *t = tokens.begin(); t < end; ++t) {
      // Invisible groups only carry what a macro substituted: lay out their
      // contents as if written in place.
      if ((t->kind == Kind::Open || t->kind == Kind::Close) && t->delim == Delim::None)
        continue;
      switch (t->kind) {
      case Kind::Open:
        open(t);
        break;
      case Kind::Close:
        close(t, t + 1 < end ? t + 1 : nullptr);
        break;
      default:
        leaf(t, t + 1 < end ? t + 1 : nullptr);
        break;
      }
    }
    if (started())
      out_ << '\n';
  }

private:
  bool top_broken() const { return frames_.back().broken; }
  bool started() const { return out_.size() > start_; }

  void open(const Token *t) {
    if (t->delim == Delim::Brace) {
      bool broken = should_break(t);
      emit(t, Str("{"));
      frames_.push(Frame{broken, false});
      if (broken) {
        ++indent_;
        pending_ = 1;
      }
      return;
    }
    emit(t, t->delim == Delim::Paren ? Str("(") : Str("["));
    frames_.push(Frame{false, t == attribute_open_});
  }

  void close(const Token *t, const Token *next) {
    Frame frame = frames_.back();
    if (frames_.size() > 1)
      frames_.pop();
    if (t->delim != Delim::Brace) {
      emit(t, t->delim == Delim::Paren ? Str(")") : Str("]"));
      if (frame.attribute && top_broken())
        pending_ = 1;
      return;
    }
    if (frame.broken) {
      --indent_;
      pending_ = 1;
    }
    emit(t, Str("}"));
    if (!top_broken() || !next)
      return;
    if (frame.broken ? !continues_line(next) : starts_item(next))
      pending_ = frames_.size() == 1 ? 2 : 1;
  }

  // After a short `{ ... }` in a block: the next item or attribute, not the
  // rest of a pattern or expression.
  static bool starts_item(const Token *next) {
    if (next->kind == Kind::Ident)
      return !next->is_ident("else") && !next->is_ident("as");
    return next->is_punct('#');
  }

  void leaf(const Token *t, const Token *next) {
    if (t->kind == Kind::Punct) {
      char ch[2] = {t->ch, 0};
      // An attribute on its own line in a block of lines.
      if (t->ch == '#' && top_broken() && next) {
        const Token *n = next->is_punct('!') ? next + 1 : next;
        if (n->is_open(Delim::Bracket))
          attribute_open_ = n;
      }
      emit(t, Str(ch, 1));
      if ((t->ch == ';' || (t->ch == ',' && frames_.size() > 1)) && top_broken())
        pending_ = 1;
      return;
    }
    emit(t, t->text);
  }

  // What stays on the line of a closing brace.
  static bool continues_line(const Token *next) {
    if (!next)
      return false;
    if (next->kind == Kind::Close)
      return true;
    if (next->kind == Kind::Punct)
      return next->ch == ',' || next->ch == ';' || next->ch == '.' || next->ch == '?';
    return next->is_ident("else");
  }

  // A brace group gets lines of its own when it holds statements, arms,
  // attributes or blocks, or is long.
  static bool should_break(const Token *open) {
    const Token *end = open + open->jump;
    if (open->jump > 24)
      return true;
    for (const Token *t = open + 1; t < end; ++t) {
      if (t->kind == Kind::Open) {
        if (t->delim == Delim::Brace)
          return true;
        t += t->jump;
        continue;
      }
      if (t->is_punct(';') || t->is_punct('#') || (is_joint_punct(t, '=') && t[1].is_punct('>')))
        return true;
    }
    return false;
  }

  void emit(const Token *t, Str text) {
    if (pending_ && started()) {
      for (int i = 0; i < pending_; ++i)
        out_ << '\n';
      for (int i = 0; i < indent_; ++i)
        out_ << "    ";
    } else if (started() && space_before(*t)) {
      out_ << ' ';
    }
    pending_ = 0;
    out_ << text;
    track_angles(t);
    prev2_ = prev_;
    prev_ = t;
  }

  // Generic brackets: whether the last `>` closed the generics of an `impl`
  // (followed by a space) or of a path (followed by `::` or `(` directly).
  void track_angles(const Token *t) {
    if (t->is_punct('<') && opens_generics(*t)) {
      angles_.push(prev_ && (prev_->is_ident("impl") || prev_->is_ident("for")));
    } else if (t->is_punct('>') && !arrow_end(t, prev_)) {
      closed_impl_generics_ = !angles_.empty() && angles_.back();
      if (!angles_.empty())
        angles_.pop();
    }
  }

  // A `<` that is not the start of `<=`, `<<` or `<-`. Generated code
  // compares nothing, so every other `<` opens generics.
  bool opens_generics(const Token &t) const {
    if (!t.joint)
      return true;
    const Token *n = &t + 1;
    return n >= end_ || !(n->is_punct('=') || n->is_punct('<') || n->is_punct('-'));
  }

  static bool arrow_end(const Token *t, const Token *before) {
    return t->is_punct('>') && (is_joint_punct(before, '-') || is_joint_punct(before, '='));
  }

  bool space_before(const Token &cur) const {
    const Token *prev = prev_;
    if (!prev)
      return false;
    if (prev->kind == Kind::Punct && prev->joint)
      return false;
    bool prev_arrow = arrow_end(prev, prev2_);
    if (cur.kind == Kind::Close)
      return cur.delim == Delim::Brace && !prev->is_open(Delim::Brace);
    if (prev->kind == Kind::Open)
      return prev->delim == Delim::Brace;
    if (cur.kind == Kind::Punct) {
      switch (cur.ch) {
      case ',':
      case ';':
      case '?':
        return false;
      case '.':
        return prev->is_punct(',') || prev->is_punct('=');
      case ':':
        if (!cur.joint)
          return false;
        // The start of `::`: glued to a path before it, spaced after a
        // keyword, an arrow, a bound's colon or an impl's generics.
        if (prev_arrow)
          return true;
        if (prev->kind == Kind::Ident)
          return is_keyword(*prev);
        if (prev->is_punct('>'))
          return closed_impl_generics_;
        return !(prev->is_punct('<') || prev->is_punct('&') || prev->is_punct('*') ||
                 prev->is_punct('!'));
      case '!':
        return cur.joint || !(prev->kind == Kind::Ident && !is_keyword(*prev));
      case '<':
        if (!opens_generics(cur))
          break;
        return !(prev->kind == Kind::Ident || prev->kind == Kind::Close ||
                 (prev->is_punct(':') && is_joint_punct(prev2_, ':')));
      case '>':
        return false;
      default:
        break;
      }
    }
    if (prev->kind == Kind::Punct) {
      switch (prev->ch) {
      case '.':
      case '#':
        return false;
      case ':':
        return !is_joint_punct(prev2_, ':');
      case '!':
        return cur.is_open(Delim::Brace);
      case '<':
        if (opens_generics(*prev))
          return false;
        break;
      case '>':
        if (prev_arrow)
          return true;
        return !(cur.kind == Kind::Open && cur.delim != Delim::Brace);
      case '&':
      case '*':
        return prev2_ && is_operand(*prev2_);
      default:
        break;
      }
    }
    if (cur.kind == Kind::Open) {
      if (cur.delim == Delim::Brace)
        return true;
      bool glued = (prev->kind == Kind::Ident && (!is_keyword(*prev) || prev->is_ident("pub"))) ||
                   prev->kind == Kind::Close;
      return !glued;
    }
    return true;
  }

  Buf &out_;
  uint32_t start_; // where this layout's text begins in `out_`
  Vec<Frame> frames_;
  Vec<bool> angles_;
  bool closed_impl_generics_ = false;
  const Token *attribute_open_ = nullptr;
  const Token *prev_ = nullptr;
  const Token *prev2_ = nullptr;
  const Token *end_ = nullptr;
  int indent_ = 0;
  int pending_ = 0; // line breaks owed before the next token
};

} // namespace

void layout(Buf &out, Tokens tokens) { Layout(out).run(tokens); }

// ---- Diagnostics -----------------------------------------------------------------

static bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Columns on screen: a character each, a tab four.
static uint32_t width(Str s) {
  uint32_t w = 0;
  for (char c : s) {
    if (c == '\t')
      w += 4;
    else if (!is_continuation(static_cast<unsigned char>(c)))
      ++w;
  }
  return w;
}

static void repeat(Buf &out, char c, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    out << c;
}

// The widest source line shown whole; longer ones are cut to a window
// around the carets, marked with `...` where cut.
constexpr uint32_t kMaxLineWidth = 140;
constexpr uint32_t kContextBefore = 40;

// The characters of `shown` (tabs already expanded) in columns [from, to).
static void columns(Buf &out, Str shown, uint32_t from, uint32_t to) {
  uint32_t col = 0;
  for (uint32_t i = 0; i < shown.len; ++i) {
    if (!is_continuation(static_cast<unsigned char>(shown[i])) && i > 0)
      ++col;
    if (col >= to)
      break;
    if (col >= from)
      out << shown[i];
  }
}

// Terminal colours as rustc sets them: bold, with the bright palette.
constexpr Str kRed("\x1b[1m\x1b[38;5;9m");
constexpr Str kGreen("\x1b[1m\x1b[38;5;10m");
constexpr Str kBlue("\x1b[1m\x1b[38;5;12m");
constexpr Str kBold("\x1b[1m");
constexpr Str kReset("\x1b[0m");

// Writes escape codes only when colour is on.
struct Paint {
  bool on;
  Buf &operator()(Buf &out, Str code) const { return on ? out << code : out; }
};

void render_diagnostic(Buf &out, Str file, Str source, Str message, Position begin, uint32_t end,
                       bool color) {
  uint32_t at = begin.offset > source.len ? source.len : begin.offset;
  uint32_t line_start = at, line_end = at;
  while (line_start > 0 && source[line_start - 1] != '\n')
    --line_start;
  while (line_end < source.len && source[line_end] != '\n')
    ++line_end;
  Str line = source.sub(line_start, line_end - line_start);
  if (line.len && line[line.len - 1] == '\r')
    --line.len;
  if (end > line_start + line.len)
    end = line_start + line.len;
  uint32_t caret_at = width(source.sub(line_start, at - line_start));
  uint32_t carets = end > at ? width(source.sub(at, end - at)) : 0;
  if (carets == 0)
    carets = 1;

  Buf shown;
  for (char c : line) {
    if (c == '\t')
      shown << "    ";
    else
      shown << c;
  }
  uint32_t line_width = width(line);
  Buf cut;
  if (line_width > kMaxLineWidth) {
    uint32_t from = caret_at > kContextBefore ? caret_at - kContextBefore : 0;
    uint32_t to = from + kMaxLineWidth - (from ? 3 : 0);
    if (to < line_width)
      to -= 3;
    else
      to = line_width;
    if (from) {
      cut << "...";
      caret_at = caret_at - from + 3;
    }
    columns(cut, shown.str(), from, to);
    if (to < line_width)
      cut << "...";
    uint32_t visible_end = (from ? 3 : 0) + (to - from);
    if (caret_at + carets > visible_end)
      carets = visible_end > caret_at ? visible_end - caret_at : 1;
  } else {
    cut << shown.str();
  }

  Buf number;
  number.num(begin.line);
  uint32_t gutter = number.size();
  Paint paint{color};
  paint(out, kRed) << "error";
  paint(out, kReset);
  paint(out, kBold) << ": " << message;
  paint(out, kReset) << '\n';
  repeat(out, ' ', gutter);
  paint(out, kBlue) << "-->";
  paint(out, kReset) << ' ' << file << ':';
  out.num(begin.line) << ':';
  out.num(begin.column) << '\n';
  repeat(out, ' ', gutter + 1);
  paint(out, kBlue) << '|';
  paint(out, kReset) << '\n';
  paint(out, kBlue) << number.str() << " |";
  paint(out, kReset);
  if (cut.size())
    out << ' ' << cut.str();
  out << '\n';
  repeat(out, ' ', gutter + 1);
  paint(out, kBlue) << '|';
  paint(out, kReset) << ' ';
  repeat(out, ' ', caret_at);
  paint(out, kRed);
  repeat(out, '^', carets);
  paint(out, kReset) << '\n';
}

void render_note(Buf &out, Str message, bool color) {
  Paint paint{color};
  paint(out, kGreen) << "note";
  paint(out, kReset) << ": " << message << '\n';
}

} // namespace kx::tool
