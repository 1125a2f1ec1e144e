// The derive input: attributes, visibility, bodies and discriminants, and the
// parser's error helpers. Types, paths and generics are in parse_type.cpp.
#include "syntax/parse.h"

#include "syntax/parse_util.h"

namespace kx {

// ---- Small helpers -------------------------------------------------------------

// Sorted, for a binary search; constexpr, so no static constructor.
static constexpr Str kKeywords[] = {
    "Self",     "abstract", "as",      "async",    "await", "become", "box",    "break",  "const",
    "continue", "crate",    "do",      "dyn",      "else",  "enum",   "extern", "false",  "final",
    "fn",       "for",      "if",      "impl",     "in",    "let",    "loop",   "macro",  "match",
    "mod",      "move",     "mut",     "override", "priv",  "pub",    "ref",    "return", "self",
    "static",   "struct",   "super",   "trait",    "true",  "try",    "type",   "typeof", "unsafe",
    "unsized",  "use",      "virtual", "where",    "while", "yield",
};

bool is_rust_keyword(Str s) {
  uint32_t lo = 0, hi = sizeof(kKeywords) / sizeof(kKeywords[0]);
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    int order = kKeywords[mid].compare(s);
    if (order == 0)
      return true;
    if (order < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return false;
}

// An identifier in a name position: keywords and `_` are not names.
Status parse_ident(Cursor &c, const Token **out) {
  const Token *t = c.peek_leaf();
  if (!t || t->kind != Kind::Ident)
    return expected(c, "identifier");
  if (t->text == "_")
    return error_at(t->span, "expected identifier, found `_`");
  if (is_rust_keyword(t->text)) {
    Buf b;
    b << "expected identifier, found keyword `" << t->text << "`";
    return error_at(t->span, b.str());
  }
  *out = c.bump();
  return kOk;
}

// ---- Lookahead -------------------------------------------------------------------

bool Lookahead::check(bool seen, Str description) {
  if (!seen && count_ < sizeof(tried_) / sizeof(tried_[0]))
    tried_[count_++] = description;
  return seen;
}

bool Lookahead::peek_ident(Str word) {
  Buf b;
  b << '`' << word << '`';
  return check(cursor_.peek_ident(word), b.str());
}

bool Lookahead::peek_punct(char c) {
  Buf b;
  b << '`' << c << '`';
  return check(cursor_.peek_punct(c), b.str());
}

Status Lookahead::error() {
  Buf b;
  const Token *t = cursor_.peek_leaf();
  if (!t)
    b << "unexpected end of input";
  if (count_ == 0) {
    if (t)
      b << "unexpected token";
  } else {
    b << (t ? Str("expected ") : Str(", expected "));
    if (count_ > 2)
      b << "one of: ";
    for (uint32_t i = 0; i < count_; ++i) {
      if (i > 0)
        b << (count_ == 2 ? Str(" or ") : Str(", "));
      b << tried_[i];
    }
  }
  return error_at(t ? t->span : cursor_.end_span, b.str());
}

Status unexpected_token(Cursor &c) {
  const Token *t = c.peek_leaf();
  if (!t)
    return error_at(c.end_span, "unexpected end of input");
  return error_at(t->span, "unexpected token");
}

// ---- Attributes and visibility --------------------------------------------------------

// A path of plain segments, as in attributes and `pub(in a::b)`.
static Status parse_mod_path(Cursor &c, Path *out) {
  const Token *from = start_of(c);
  if (c.peek_puncts("::")) {
    c.bump();
    c.bump();
    out->leading_colon = true;
  }
  for (;;) {
    PathSegment seg{};
    const Token *seg_from = start_of(c);
    if (!c.peek_any_ident())
      return expected(c, "identifier");
    seg.ident = c.bump();
    seg.tokens = node_tokens(seg_from, c);
    out->segments.push(take(seg));
    if (!c.peek_puncts("::"))
      break;
    c.bump();
    c.bump();
  }
  out->tokens = node_tokens(from, c);
  return kOk;
}

static Status parse_attribute(Cursor &c, Attribute *a) {
  const Token *from = start_of(c);
  c.bump(); // `#`
  if (!peek_delimited(c, Delim::Bracket))
    return expected(c, "square brackets");
  Cursor in = enter_leaf(c);
  KX_TRY(parse_mod_path(in, &a->path));
  if (in.peek_punct('=')) {
    a->form = AttrForm::NameValue;
    a->args_at = in.bump();
    if (in.at_end())
      return expected(in, "expression");
    a->args = node_tokens(in.pos, in.end);
  } else if (const Token *g = in.peek_leaf()) {
    // Looking for a leaf: empty invisible groups (an empty fragment a macro
    // substituted) after the path are not arguments.
    if (g->kind != Kind::Open)
      return unexpected_token(in);
    a->form = AttrForm::List;
    a->args_at = g;
    a->args = Tokens{g + 1, g->jump - 1};
    in.bump();
    if (in.peek_leaf())
      return unexpected_token(in);
  }
  if (!a->path.leading_colon && a->path.segments.size() == 1)
    a->single_ident = a->path.segments[0].ident;
  a->tokens = node_tokens(from, c);
  return kOk;
}

static Status parse_outer_attrs(Cursor &c, Vec<Attribute> *out) {
  while (c.peek_punct('#')) {
    Attribute a;
    KX_TRY(parse_attribute(c, &a));
    out->push(take(a));
  }
  return kOk;
}

// `pub`, `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in path)`, or `crate`
// alone; empty for the inherited visibility.
static Status parse_vis(Cursor &c, Tokens *out) {
  const Token *from = start_of(c);
  if (c.peek_ident("pub")) {
    c.bump();
    const Token *g = c.peek_leaf();
    if (g && g->is_open(Delim::Paren)) {
      // `pub (A, B)` in a tuple struct is a visibility and a type.
      Cursor in(Tokens{g + 1, g->jump - 1}, g[g->jump].span);
      bool in_path = in.peek_ident("in");
      bool scope = (in.peek_ident("crate") || in.peek_ident("self") || in.peek_ident("super")) &&
                   !in.peek_leaf_at(1);
      if (in_path || scope) {
        c.bump();
        if (in_path) {
          in.bump();
          Path p;
          KX_TRY(parse_mod_path(in, &p));
          if (!in.at_end())
            return unexpected_token(in);
        }
      }
    }
  } else if (c.peek_ident("crate")) {
    Cursor f = c;
    f.bump();
    if (!f.peek_puncts("::"))
      c.bump();
  }
  *out = node_tokens(from, c);
  return kOk;
}

// ---- Bodies -----------------------------------------------------------------------------

// The fields in the group at the next leaf: `name: Type` in braces for
// `Style::Named`, `Type` in parentheses for `Style::Unnamed`.
static Status parse_fields(Cursor &c, Style style, FieldsSyn *out) {
  Cursor in = enter_leaf(c);
  out->style = style;
  while (!in.at_end()) {
    FieldSyn f{};
    const Token *from = start_of(in);
    KX_TRY(parse_outer_attrs(in, &f.attrs));
    KX_TRY(parse_vis(in, &f.vis));
    if (style == Style::Named) {
      KX_TRY(parse_ident(in, &f.ident));
      KX_TRY(expect_punct(in, ':', "`:`"));
    }
    KX_TRY(parse_type(in, &f.ty));
    f.tokens = node_tokens(from, in);
    out->fields.push(take(f));
    if (in.at_end())
      break;
    KX_TRY(expect_punct(in, ',', "`,`"));
  }
  return kOk;
}

// Skips a discriminant expression up to the `,` that ends it. Commas can only
// hide in groups, in generic arguments (`f::<A, B>()`, `<T as Tr<A, B>>::N`)
// and in a cast's type (`x as S<A, B>`), so those are parsed; everything else
// is skipped a tree at a time.
static Status skip_discriminant(Cursor &c) {
  bool operand = true;      // the next token starts an operand
  bool after_joint = false; // the last token was a joined operator character
  for (;;) {
    const Token *tree = c.peek();
    if (!tree)
      return kOk;
    if (tree->is_open(Delim::None)) {
      c.next_tree();
      operand = after_joint = false;
      continue;
    }
    const Token *t = c.peek_leaf();
    if (!t || t->is_punct(','))
      return kOk;
    if (peek_turbofish(c)) {
      KX_TRY(parse_optional_turbofish(c));
      operand = after_joint = false;
    } else if (t->is_punct('<') && operand && !after_joint) {
      KX_TRY(parse_expr_path(c));
      operand = after_joint = false;
    } else if (t->is_ident("as")) {
      c.bump();
      const Type *ty;
      KX_TRY(parse_type_no_plus(c, &ty));
      operand = after_joint = false;
    } else {
      c.bump();
      bool punct = t->kind == Kind::Punct;
      operand = punct && !t->is_punct('?');
      after_joint = punct && t->joint;
    }
  }
}

static Status parse_variants(Cursor &c, Vec<VariantSyn> *out) {
  Cursor in = enter_leaf(c);
  while (!in.at_end()) {
    VariantSyn v{};
    const Token *from = start_of(in);
    KX_TRY(parse_outer_attrs(in, &v.attrs));
    Tokens vis;
    KX_TRY(parse_vis(in, &vis));
    KX_TRY(parse_ident(in, &v.ident));
    if (peek_delimited(in, Delim::Brace))
      KX_TRY(parse_fields(in, Style::Named, &v.fields));
    else if (peek_delimited(in, Delim::Paren))
      KX_TRY(parse_fields(in, Style::Unnamed, &v.fields));
    if (in.peek_punct('=') && !in.peek_puncts("==")) {
      in.bump();
      const Token *expr = start_of(in);
      if (in.at_end() || in.peek_punct(','))
        return expected(in, "expression");
      KX_TRY(skip_discriminant(in));
      v.discriminant = node_tokens(expr, in);
    }
    v.tokens = node_tokens(from, in);
    out->push(take(v));
    if (in.at_end())
      break;
    KX_TRY(expect_punct(in, ',', "`,`"));
  }
  return kOk;
}

// After the name and generics of a struct: `where` and a body in either order
// the language allows.
static Status parse_struct_body(Cursor &c, DeriveInput *out) {
  Lookahead look(c);
  if (look.peek_ident("where")) {
    KX_TRY(parse_where_clause(c, &out->generics));
    Lookahead after(c);
    if (after.check(peek_delimited(c, Delim::Brace), "curly braces"))
      return parse_fields(c, Style::Named, &out->fields);
    if (after.peek_punct(';')) {
      c.bump();
      return kOk;
    }
    return after.error();
  }
  if (look.check(peek_delimited(c, Delim::Paren), "parentheses")) {
    KX_TRY(parse_fields(c, Style::Unnamed, &out->fields));
    KX_TRY(parse_where_clause(c, &out->generics));
    return expect_punct(c, ';', "`;`");
  }
  if (look.check(peek_delimited(c, Delim::Brace), "curly braces"))
    return parse_fields(c, Style::Named, &out->fields);
  if (look.peek_punct(';')) {
    c.bump();
    return kOk;
  }
  return look.error();
}

Status parse_derive_input(Tokens input, DeriveInput *out) {
  *out = DeriveInput{};
  Cursor c(input);
  const Token *from = start_of(c);
  KX_TRY(parse_outer_attrs(c, &out->attrs));
  KX_TRY(parse_vis(c, &out->vis));
  Lookahead look(c);
  if (look.peek_ident("struct"))
    out->kind = DataKind::Struct;
  else if (look.peek_ident("enum"))
    out->kind = DataKind::Enum;
  else if (look.peek_ident("union"))
    out->kind = DataKind::Union;
  else
    return look.error();
  c.bump();
  KX_TRY(parse_ident(c, &out->ident));
  KX_TRY(parse_generics(c, &out->generics));
  if (out->kind == DataKind::Struct) {
    KX_TRY(parse_struct_body(c, out));
  } else {
    KX_TRY(parse_where_clause(c, &out->generics));
    if (!peek_delimited(c, Delim::Brace))
      return expected(c, "curly braces");
    if (out->kind == DataKind::Enum)
      KX_TRY(parse_variants(c, &out->variants));
    else
      KX_TRY(parse_fields(c, Style::Named, &out->fields));
  }
  if (!c.at_end())
    return unexpected_token(c);
  out->tokens = node_tokens(from, c);
  return kOk;
}

} // namespace kx
