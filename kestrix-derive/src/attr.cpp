#include "attr.h"

#include "syntax/lit.h"

namespace kx {

// ---- Trait and FieldTrait ------------------------------------------------------

void append_trait(TokenBuf &out, Trait t) {
  out.puncts("::");
  out.ident("core");
  out.puncts("::");
  out.ident("fmt");
  out.puncts("::");
  out.ident(kTraits[static_cast<uint8_t>(t)].name);
}

bool operator<(FieldTrait a, FieldTrait b) {
  if (a.position != b.position)
    return a.position < b.position;
  return static_cast<uint8_t>(a.trait) < static_cast<uint8_t>(b.trait);
}

bool operator==(FieldTrait a, FieldTrait b) {
  return a.position == b.position && a.trait == b.trait;
}

// ---- Display -------------------------------------------------------------------

void Display::append_tokens(TokenBuf &out) const {
  if (needs_write_macro) {
    out.puncts("::");
    out.ident("core");
    out.puncts("::");
    out.ident("write");
    out.punct('!', false);
    out.open(Delim::Paren);
    out.ident("__formatter");
    out.punct(',', false);
    out.append(tree_at(format_literal));
    out.append(arg_tokens);
    out.close();
    return;
  }
  out.ident("__formatter");
  out.punct('.', false);
  out.ident("write_str");
  out.open(Delim::Paren);
  out.append(tree_at(format_literal));
  out.close();
}

// ---- Format arguments ------------------------------------------------------------

// Whether an expression may begin right after `t`.
static bool starts_expression_after(const Token &t) {
  if (t.kind == Kind::Ident) {
    static const char *const kKeywords[] = {"break", "continue", "if",     "in",
                                            "match", "mut",      "return", "while"};
    for (const char *k : kKeywords)
      if (t.text == Str(k))
        return true;
    return false;
  }
  return t.kind == Kind::Punct && strchr("+&!^,/=><|%;*-", t.ch) != nullptr;
}

// `text` read as a tuple index: unsuffixed, within 32 bits.
static bool tuple_index_of(Str text, uint32_t *index) {
  Token probe{};
  probe.kind = Kind::Literal;
  probe.text = text;
  uint64_t value;
  Str suffix;
  if (!int_literal_value(probe, &value, &suffix) || !suffix.empty() || value > UINT32_MAX)
    return false;
  *index = static_cast<uint32_t>(value);
  return true;
}

static Str positional_name(uint32_t index) {
  Buf b;
  b << '_';
  b.num(index);
  return b.str();
}

static Status read_token_expr(Cursor &stream, bool at_expression_start, TokenBuf &out,
                              uint32_t depth) {
  while (const Token *t = stream.peek()) {
    if (t->is_open(Delim::None)) {
      out.append(stream.next_tree());
      at_expression_start = false;
      continue;
    }
    const Token *after = t + 1 < stream.end ? t + 1 : nullptr;
    if (at_expression_start && t->is_punct('.') && after) {
      // The field's local, at the user's token but resolved at the call
      // site, where the display pattern binds it.
      const Span local = resolved_at_call_site(after->span);
      if (after->kind == Kind::Ident && !is_reserved_word(after->text)) {
        out.ident(after->text, local);
        stream.pos = after + 1;
        at_expression_start = false;
        continue;
      }
      uint64_t value;
      Str suffix;
      if (int_literal_value(*after, &value, &suffix)) {
        if (!suffix.empty())
          return error_at(after->span, "expected unsuffixed integer");
        if (value > UINT32_MAX)
          return error_at(after->span, "number too large to fit in target type");
        out.ident(positional_name(static_cast<uint32_t>(value)), local);
        stream.pos = after + 1;
        at_expression_start = false;
        continue;
      }
      if (is_float_literal(*after)) {
        // `.0.1` arrives as `.` and the literal `0.1`: a nested tuple access.
        Str text = after->text;
        int32_t dot = text.find('.');
        uint32_t a, b;
        if (dot >= 0 && text.find('.', dot + 1) < 0 && tuple_index_of(text.sub(0, dot), &a) &&
            tuple_index_of(text.sub(dot + 1), &b)) {
          out.ident(positional_name(a), local);
          out.punct('.', false, after->span);
          out.int_literal(b, after->span);
          stream.pos = after + 1;
          at_expression_start = false;
          continue;
        }
      }
    }
    at_expression_start = starts_expression_after(*t);
    if (t->kind == Kind::Open) {
      if (depth >= kMaxNesting)
        return error_at(t->span, kNestingTooDeep);
      const Token &close = t[t->jump];
      Cursor inner = stream.enter();
      out.open(t->delim, t->span, t->open_span);
      KX_TRY(read_token_expr(inner, true, out, depth + 1));
      out.close(close.span);
      continue;
    }
    out.append(stream.next_tree());
  }
  return kOk;
}

Status parse_token_expr(Cursor &stream, bool at_expression_start, TokenBuf &out) {
  return read_token_expr(stream, at_expression_start, out, 0);
}

// ---- Attribute reader --------------------------------------------------------------

static Status parse_error_attribute(Attrs &attrs, const Attribute &attribute) {
  if (attribute.form == AttrForm::Bare)
    return error_spanning(attribute.path.tokens,
                          "expected attribute arguments in parentheses: #[error(...)]");
  if (attribute.form == AttrForm::NameValue)
    return error_at(attribute.args_at->span, "expected parentheses: #[error(...)]");

  const Token *open = attribute.args_at;
  Cursor args(attribute.args, open[open->jump].span);
  const Token *first = args.peek_leaf();
  if (first && first->is_ident("transparent")) {
    args.bump();
    if (attrs.transparent_attr)
      return error_spanning(attribute.tokens, "duplicate #[error(transparent)] attribute");
    attrs.transparent_attr = arena_new(TransparentAttr{&attribute, first->span});
    if (!args.at_end())
      return unexpected_token(args);
    return kOk;
  }
  if (!first)
    return error_at(args.end_span,
                    "unexpected end of input, expected string literal or `transparent`");
  if (!is_string_literal(*first))
    return error_at(first->span, "expected string literal or `transparent`");
  if (has_string_suffix(*first))
    return error_at(first->span, "suffixes on string literals are invalid");
  args.bump();

  TokenBuf *arg_tokens = arena_new(TokenBuf());
  Cursor lone_comma = args;
  if (lone_comma.peek_punct(',')) {
    lone_comma.bump();
    if (lone_comma.at_end())
      args = lone_comma;
  }
  if (!args.at_end())
    KX_TRY(parse_token_expr(args, false, *arg_tokens));
  if (!args.at_end())
    return unexpected_token(args);

  Display display;
  display.attribute = &attribute;
  display.format_literal = first;
  display.arg_tokens = arg_tokens->view();
  display.needs_write_macro = !arg_tokens->empty();
  display.uses_display_adapter = false;
  if (attrs.display_attr)
    return error_spanning(attribute.tokens, "only one #[error(...)] attribute is allowed");
  attrs.display_attr = arena_new(take(display));
  return kOk;
}

// `#[source]` and `#[backtrace]` take no arguments.
static Status require_bare(const Attribute &attribute) {
  switch (attribute.form) {
  case AttrForm::Bare:
    return kOk;
  case AttrForm::List:
    return error_at(attribute.args_at->open_span, "unexpected token in attribute");
  case AttrForm::NameValue:
    return error_at(attribute.args_at->span, "unexpected token in attribute");
  }
  KX_UNREACHABLE();
}

Status get(const Vec<Attribute> &attributes, Attrs *out) {
  Attrs attrs;
  for (const Attribute &attribute : attributes) {
    if (!attribute.single_ident)
      continue;
    Str name = attribute.single_ident->text;
    if (name == "error") {
      KX_TRY(parse_error_attribute(attrs, attribute));
    } else if (name == "source") {
      KX_TRY(require_bare(attribute));
      if (attrs.source_attr)
        return error_spanning(attribute.tokens, "duplicate #[source] attribute");
      attrs.source_attr = &attribute;
    } else if (name == "backtrace") {
      KX_TRY(require_bare(attribute));
      if (attrs.backtrace_attr)
        return error_spanning(attribute.tokens, "duplicate #[backtrace] attribute");
      attrs.backtrace_attr = &attribute;
    } else if (name == "from") {
      if (attribute.form != AttrForm::Bare)
        continue;
      if (attrs.from_attr)
        return error_spanning(attribute.tokens, "duplicate #[from] attribute");
      attrs.from_attr = &attribute;
    }
  }
  *out = attrs;
  return kOk;
}

} // namespace kx
