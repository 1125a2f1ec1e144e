#include "fmt.h"

#include "scan_expr.h"
#include "span.h"
#include "syntax/ident.h"
#include "syntax/lit.h"

namespace kx {

static int compare_field_trait(const void *a, const void *b) {
  FieldTrait x = *static_cast<const FieldTrait *>(a);
  FieldTrait y = *static_cast<const FieldTrait *>(b);
  return x < y ? -1 : y < x ? 1 : 0;
}

// ---- Named-argument discovery ------------------------------------------------------

// The n-th token tree from the cursor (0 is the next), or null.
static const Token *tree(Cursor c, uint32_t n) {
  for (;;) {
    const Token *t = c.peek();
    if (!t || n == 0)
      return t;
    --n;
    c.next_tree();
  }
}

// `name =` at the cursor, where the `=` is not the start of `==`.
static bool name_equals_at(const Cursor &c, uint32_t from) {
  const Token *name = tree(c, from);
  const Token *eq = tree(c, from + 1);
  if (!name || name->kind != Kind::Ident || !eq || !eq->is_punct('='))
    return false;
  const Token *after = eq->joint ? tree(c, from + 2) : nullptr;
  return !(after && after->is_punct('='));
}

// The strict reading: `, [name =] expr` repeated, an optional trailing
// comma. The syntax layer has no full expression grammar, so every argument
// is skipped with the scanner; any failure gives up this reading.
static Status try_explicit_named_args(Cursor &input, Vec<Str> *names) {
  while (!input.at_end()) {
    if (!input.peek()->is_punct(','))
      return error_at(input.span(), "expected `,`");
    input.next_tree();
    if (input.at_end())
      break;
    if (name_equals_at(input, 0)) {
      names->push(input.peek()->text);
      input.next_tree();
      input.next_tree();
    }
    KX_TRY(scan_expr(input));
  }
  return kOk;
}

// The loose reading: every top-level `, name =` counts.
static void fallback_explicit_named_args(Cursor &input, Vec<Str> *names) {
  while (!input.at_end()) {
    if (input.peek()->is_punct(',') && name_equals_at(input, 1)) {
      input.next_tree();
      names->push(input.peek()->text);
      input.next_tree();
      input.next_tree();
      continue;
    }
    input.next_tree();
  }
}

Vec<Str> explicit_named_args(Tokens args) {
  Vec<Str> names;
  Cursor strict(args);
  if (try_explicit_named_args(strict, &names) != kOk) {
    names.clear();
    Cursor loose(args);
    fallback_explicit_named_args(loose, &names);
  }
  sort_unique(names);
  return names;
}

// ---- Display format expansion ------------------------------------------------------

static bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
static bool is_ascii_ident_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
static bool is_ascii_ident_char(char c) { return is_ascii_ident_start(c) || is_ascii_digit(c); }

// Removes the leading run of digits from `remaining` and returns it.
static Str take_int(Str &remaining) {
  uint32_t n = 0;
  while (n < remaining.len && is_ascii_digit(remaining[n]))
    ++n;
  Str digits = remaining.sub(0, n);
  remaining = remaining.sub(n);
  return digits;
}

// Removes a leading `r#` and the run of identifier characters after it from
// `remaining`, and returns them as one name.
static Str take_ident(Str &remaining) {
  uint32_t n = remaining.starts_with("r#") ? 2 : 0;
  while (n < remaining.len) {
    char c = remaining[n];
    uint32_t len = is_ascii_ident_char(c)                 ? 1
                   : static_cast<unsigned char>(c) < 0x80 ? 0
                                                          : ident_continue_len(remaining, n);
    if (len == 0)
      break;
    n += len;
  }
  Str name = remaining.sub(0, n);
  remaining = remaining.sub(n);
  return name;
}

// Whether a taken name is one identifier token. `take_ident` also collects a
// bare `r#`, `r#` before a digit, raw forms of words that cannot be raw, and
// `_`; those placeholders are left for the compiler's format checks.
static bool is_identifier(Str name) {
  if (name == Str("_"))
    return false;
  if (!name.starts_with("r#"))
    return true;
  Str rest = name.sub(2);
  if (rest.empty() || ident_start_len(rest, 0) == 0)
    return false;
  static constexpr const char *kNeverRaw[] = {"self", "crate", "super", "Self", "_"};
  for (const char *w : kNeverRaw)
    if (rest == Str(w))
      return false;
  return true;
}

// A run of digits as a 32-bit number; false when it does not fit.
static bool parse_u32(Str digits, uint32_t *out) {
  uint64_t v = 0;
  for (char c : digits) {
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > UINT32_MAX)
      return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

namespace {

// Where each field is: named members by text, positional ones by index.
struct MemberIndex {
  StrMap named;
  Vec<int32_t> positional; // by member index; -1 for none

  explicit MemberIndex(const Vec<Field> &fields) {
    positional.reserve(fields.size());
    for (uint32_t i = 0; i < fields.size(); ++i)
      positional.push(-1);
    for (uint32_t i = 0; i < fields.size(); ++i) {
      const Member &m = fields[i].member;
      if (m.is_named())
        named.put(m.ident->text, i);
      else if (m.index < positional.size())
        positional[m.index] = static_cast<int32_t>(i);
    }
  }

  const uint32_t *find(Str name) const { return named.find(name); }
  bool find(uint32_t index, uint32_t *position) const {
    if (index >= positional.size() || positional[index] < 0)
      return false;
    *position = static_cast<uint32_t>(positional[index]);
    return true;
  }
};

// Whether `word` stands in `text` whole: not inside a longer run of ASCII
// letters, digits and `_` (a name next to any other byte counts, which can
// only make a raw argument name longer than it needs to be).
static bool has_word(Str text, Str word) {
  for (int32_t at = text.find(word[0]); at >= 0; at = text.find(word[0], at + 1)) {
    uint32_t i = static_cast<uint32_t>(at);
    if (!text.sub(i).starts_with(word))
      continue;
    bool starts = i == 0 || !is_ascii_ident_char(text[i - 1]);
    bool ends = i + word.len == text.len || !is_ascii_ident_char(text[i + word.len]);
    if (starts && ends)
      return true;
  }
  return false;
}

// The argument names given to raw locals so far in one format string.
struct RawArg {
  Str local;
  Str arg;
};

// The format argument that stands for the raw local `r#rest`, which cannot
// name one itself: `r_rest`, with one more `_` after the `r` while a field,
// an argument, a word of the format string or another raw local has that
// name, since the argument would hide it from the placeholders that mean it.
static Str raw_arg_name(Str local, Str value, const MemberIndex &members, const StrMap &args,
                        Vec<RawArg> &raw_args) {
  for (const RawArg &r : raw_args)
    if (r.local == local)
      return r.arg;
  Buf underscores;
  for (;;) {
    underscores << '_';
    Buf name;
    name << 'r' << underscores.str() << local.sub(2);
    Str arg = name.str();
    bool taken = members.find(arg) || args.contains(arg) || has_word(value, arg);
    for (const RawArg &r : raw_args)
      taken = taken || r.arg == arg;
    if (!taken) {
      raw_args.push(RawArg{local, arg});
      return arg;
    }
  }
}

} // namespace

void expand_shorthand(Display *display, const Vec<Field> &fields) {
  StrMap explicit_names;
  for (Str name : explicit_named_args(display->arg_tokens))
    explicit_names.put(name, 0);
  MemberIndex members(fields);

  const Span anchor = display->format_literal->span;
  // The identifiers made here: at the format string, resolved at the call site.
  const Span made = resolved_at_call_site(anchor);
  const Str value = string_value(*display->format_literal);
  Str remaining = value;
  Buf out;
  TokenBuf *args = arena_new(TokenBuf());
  args->append(display->arg_tokens);
  bool uses_display_adapter = false;
  Vec<FieldTrait> bounds;
  Vec<RawArg> raw_args;

  const Tokens given = display->arg_tokens;
  bool trailing_comma = !given.empty() && given[given.len - 1].is_punct(',');

  if (value.find('}') >= 0)
    display->needs_write_macro = true;

  // Offset in `value` of the next `}` at or after the current position, so
  // that finding a placeholder's end never rescans: the search only moves
  // forward.
  int32_t next_close = -1;

  for (;;) {
    int32_t open = remaining.find('{');
    if (open < 0)
      break;
    display->needs_write_macro = true;
    out << remaining.sub(0, static_cast<uint32_t>(open) + 1);
    remaining = remaining.sub(static_cast<uint32_t>(open) + 1);
    if (remaining.starts_with("{")) {
      out << '{';
      remaining = remaining.sub(1);
      continue;
    }
    if (remaining.empty())
      return; // a `{` ends the string

    // Whether the placeholder names a field, at which position; and the
    // identifier the bound field (or the name itself) is known by.
    bool is_field;
    uint32_t position = 0;
    Str local;
    // A field's local carries the span the display pattern binds it with;
    // any other name is at the format string, resolved at the call site as
    // well, so that it sees what the derive's own code sees.
    Span local_span = made;
    char first = remaining[0];
    if (is_ascii_digit(first)) {
      Str digits = take_int(remaining);
      uint32_t index;
      if (!parse_u32(digits, &index))
        return;
      if (!members.find(index, &position)) {
        out << digits; // a positional format argument
        continue;
      }
      is_field = true;
      local_span = binding_span(fields[position].member);
      Buf name;
      name << '_';
      name.num(index);
      local = name.str();
    } else if (is_ascii_ident_start(first) ||
               (static_cast<unsigned char>(first) >= 0x80 && ident_start_len(remaining, 0))) {
      local = take_ident(remaining);
      if (!is_identifier(local))
        return;
      const uint32_t *at = members.find(local);
      is_field = at != nullptr;
      if (at) {
        position = *at;
        local_span = binding_span(fields[position].member);
      }
    } else {
      continue; // `{}`, `{:?}` and the like stay as written
    }

    uint32_t here = static_cast<uint32_t>(remaining.ptr - value.ptr);
    if (is_field) {
      if (next_close < static_cast<int32_t>(here))
        next_close = value.find('}', here);
      if (next_close < 0)
        return;
      Str spec = value.sub(here, static_cast<uint32_t>(next_close) - here);
      bounds.push(FieldTrait{position, trait_of_spec(spec)});
    }

    Str arg = local.starts_with("r#")
                  ? raw_arg_name(local, value, members, explicit_names, raw_args)
                  : local;
    out << arg;

    if (explicit_names.contains(arg))
      continue;
    explicit_names.put(arg, 0);
    if (!trailing_comma)
      args->punct(',', false, anchor);
    args->ident(arg, made);
    args->punct('=', false, anchor);
    args->ident(local, local_span);
    if (is_field && remaining.starts_with("}")) {
      args->punct('.', false, anchor);
      args->ident("as_display", made);
      args->open(Delim::Paren, anchor);
      args->close();
      uses_display_adapter = true;
    }
    trailing_comma = false;
  }
  out << remaining;

  TokenBuf *literal = arena_new(TokenBuf());
  literal->string_literal(out.str(), anchor);
  display->format_literal = literal->view().ptr;
  display->arg_tokens = args->view();
  display->uses_display_adapter = uses_display_adapter;
  sort_unique(bounds, compare_field_trait);
  display->field_trait_uses = take(bounds);
}

} // namespace kx
