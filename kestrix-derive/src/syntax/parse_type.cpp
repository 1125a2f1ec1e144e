// The grammar of types, paths, bounds and generics.
#include "syntax/parse.h"

#include "syntax/parse_util.h"

namespace kx {

// Every level of type, generic-argument list, bound or invisible group counts
// against kMaxNesting: at a few hundred bytes of stack per level the
// recursion it allows fits easily in the compiler thread's stack.

// What the public entry points start at: the item around a type or path is
// the first level.
static constexpr uint32_t kTopLevel = 1;

// At the token where the limit is crossed; for a group, its opening
// delimiter rather than all of it.
static Status too_deep(Cursor &c) {
  const Token *t = c.peek_leaf();
  Span at = !t ? c.end_span : t->kind == Kind::Open ? t->open_span : t->span;
  return error_at(at, kNestingTooDeep);
}

// ---- Small helpers -------------------------------------------------------------

// A single `:` or `=`, not the start of `::` or `==`.
static bool peek_lone(Cursor &c, char ch) {
  const Token *t = c.peek_leaf();
  if (!t || !t->is_punct(ch))
    return false;
  const Token *n = c.peek_leaf_at(1);
  return !(t->joint && n && n->is_punct(ch));
}

// `'a`; returns the identifier after the `'`.
static const Token *bump_lifetime(Cursor &c) {
  c.bump();
  return c.bump();
}

// Attributes where the tree keeps none (on generic and fn-pointer
// parameters): `#` and a bracket group each.
static Status skip_attrs(Cursor &c) {
  while (c.peek_punct('#')) {
    c.bump();
    if (!peek_delimited(c, Delim::Bracket))
      return expected(c, "square brackets");
    c.bump();
  }
  return kOk;
}

// ---- Paths -------------------------------------------------------------------------

static Status parse_type_at(Cursor &c, bool allow_plus, uint32_t depth, const Type **out);
static Status parse_bounds(Cursor &c, uint32_t depth);
static Status parse_angle_args(Cursor &c, uint32_t depth, Vec<GenericArg> *out);

// `-> Type` after a parenthesised argument list, if present.
static Status parse_return_type(Cursor &c, uint32_t depth, const Type **out) {
  if (!c.peek_puncts("->"))
    return kOk;
  c.bump();
  c.bump();
  return parse_type_at(c, false, depth + 1, out);
}

// The arguments after a segment's identifier. Type paths take `<...>`,
// `::<...>` and `(A, B) -> C`; expression paths only `::<...>`.
static Status parse_segment_args(Cursor &c, bool expr_style, uint32_t depth, PathSegment *seg) {
  if (!expr_style && c.peek_punct('<')) {
    seg->args_kind = PathArgs::Angle;
    return parse_angle_args(c, depth + 1, &seg->args);
  }
  if (peek_turbofish(c)) {
    c.bump();
    c.bump();
    seg->args_kind = PathArgs::Angle;
    return parse_angle_args(c, depth + 1, &seg->args);
  }
  if (!expr_style && peek_delimited(c, Delim::Paren)) {
    if (depth > kMaxNesting)
      return too_deep(c);
    seg->args_kind = PathArgs::Paren;
    Cursor in = enter_leaf(c);
    while (!in.at_end()) {
      const Type *t;
      KX_TRY(parse_type_at(in, true, depth + 1, &t));
      seg->inputs.push(t);
      if (in.at_end())
        break;
      KX_TRY(expect_punct(in, ',', "`,`"));
    }
    return parse_return_type(c, depth, &seg->output);
  }
  return kOk;
}

// Segments separated by `::`, the first one at the cursor.
static Status parse_segments(Cursor &c, bool expr_style, uint32_t depth, Path *out) {
  for (;;) {
    PathSegment seg{};
    const Token *from = start_of(c);
    const Token *id = c.peek_leaf();
    if (!id || id->kind != Kind::Ident)
      return expected(c, "identifier");
    seg.ident = c.bump();
    KX_TRY(parse_segment_args(c, expr_style, depth, &seg));
    seg.tokens = node_tokens(from, c);
    out->segments.push(take(seg));
    if (!c.peek_puncts("::"))
      return kOk;
    c.bump();
    c.bump();
  }
}

static Status parse_path(Cursor &c, bool expr_style, uint32_t depth, Path *out) {
  const Token *from = start_of(c);
  if (c.peek_puncts("::")) {
    c.bump();
    c.bump();
    out->leading_colon = true;
  }
  KX_TRY(parse_segments(c, expr_style, depth, out));
  out->tokens = node_tokens(from, c);
  return kOk;
}

// `<Self as Trait>::rest` or `<Self>::rest`: `path` gets the trait's segments
// followed by the rest.
static Status parse_qualified_path(Cursor &c, bool expr_style, uint32_t depth, const Type **qself,
                                   Path *path) {
  if (depth > kMaxNesting)
    return too_deep(c);
  c.bump(); // `<`
  KX_TRY(parse_type_at(c, false, depth + 1, qself));
  const Token *from = start_of(c);
  bool has_trait = false;
  if (c.peek_ident("as")) {
    c.bump();
    from = start_of(c);
    KX_TRY(parse_path(c, false, depth + 1, path));
    has_trait = true;
  }
  if (!c.peek_punct('>'))
    return expected(c, has_trait ? Str("`>`") : Str("`as` or `>`"));
  c.bump();
  if (!c.peek_puncts("::"))
    return expected(c, "`::`");
  if (!has_trait)
    from = start_of(c);
  c.bump();
  c.bump();
  KX_TRY(parse_segments(c, expr_style, depth, path));
  path->tokens = node_tokens(from, c);
  return kOk;
}

Status parse_expr_path(Cursor &c) {
  if (c.peek_punct('<')) {
    const Type *qself;
    Path path;
    return parse_qualified_path(c, true, kTopLevel, &qself, &path);
  }
  Path path;
  return parse_path(c, true, kTopLevel, &path);
}

// ---- Generic arguments -------------------------------------------------------------

// A const argument or default: a literal, `-literal`, a block or a path.
static Status parse_const_arg(Cursor &c, uint32_t depth) {
  const Token *tree = c.peek();
  if (tree && tree->is_open(Delim::None)) {
    c.next_tree(); // an expression a macro substituted, whole
    return kOk;
  }
  if (peek_delimited(c, Delim::Brace) || c.peek_literal()) {
    c.bump();
    return kOk;
  }
  if (c.peek_punct('-')) {
    c.bump();
    if (!c.peek_literal())
      return expected(c, "literal");
    c.bump();
    return kOk;
  }
  if (c.peek_any_ident() || c.peek_puncts("::")) {
    Path p;
    return parse_path(c, true, depth, &p);
  }
  return expected(c, "const argument");
}

static bool peek_const_arg(Cursor &c) {
  if (peek_delimited(c, Delim::Brace) || c.peek_literal())
    return true;
  const Token *lit = c.peek_leaf_at(1);
  return c.peek_punct('-') && lit && lit->kind == Kind::Literal;
}

// Moves past an identifier and its `<...>`, if any, without parsing them, so
// that telling `Name<..> = T` from a type costs no second parse. Answers
// whether there was an identifier.
static bool skip_assoc_name(Cursor &f) {
  if (!f.peek_any_ident())
    return false;
  f.bump();
  if (!f.peek_punct('<'))
    return true;
  uint32_t open = 0;
  bool arrow = false; // the last token was the `-` of `->`
  while (const Token *t = f.bump()) {
    if (t->is_punct('<')) {
      if (++open > kMaxNesting)
        return true; // too deep to be anything; the real parse says so
    } else if (t->is_punct('>') && !arrow && --open == 0) {
      return true;
    }
    arrow = t->is_punct('-') && t->joint;
  }
  return true;
}

static Status parse_generic_arg(Cursor &c, uint32_t depth, GenericArg *out) {
  const Token *from = start_of(c);
  if (c.peek_lifetime()) {
    out->kind = GenericArgKind::Lifetime;
    out->name = bump_lifetime(c);
  } else if (peek_const_arg(c)) {
    out->kind = GenericArgKind::Const;
    KX_TRY(parse_const_arg(c, depth));
  } else {
    // `Name = ...`, `Name<...> = ...` or `Name: Bounds`; else a type.
    bool assoc = false;
    Cursor f = c;
    if (skip_assoc_name(f) && (peek_lone(f, '=') || peek_lone(f, ':'))) {
      assoc = true;
      out->name = c.bump();
      if (c.peek_punct('<')) {
        Vec<GenericArg> gat_args;
        KX_TRY(parse_angle_args(c, depth + 1, &gat_args));
      }
      if (c.peek_punct(':')) {
        c.bump();
        out->kind = GenericArgKind::Constraint;
        KX_TRY(parse_bounds(c, depth + 1));
      } else {
        c.bump();
        if (peek_const_arg(c)) {
          out->kind = GenericArgKind::AssocConst;
          KX_TRY(parse_const_arg(c, depth));
        } else {
          out->kind = GenericArgKind::AssocType;
          KX_TRY(parse_type_at(c, true, depth + 1, &out->ty));
        }
      }
    }
    const Token *tree = c.peek();
    if (!assoc && tree && tree->is_open(Delim::None)) {
      // A substituted fragment is a type if it reads as one, else a const
      // expression (`$n + 1`); either way it is read once.
      Cursor f = c;
      const Type *ty;
      if (parse_type_at(f, true, depth + 1, &ty) == kOk &&
          (f.peek_punct(',') || f.peek_punct('>'))) {
        out->kind = GenericArgKind::Type;
        out->ty = ty;
        c = f;
      } else {
        out->kind = GenericArgKind::Const;
        c.next_tree();
      }
    } else if (!assoc) {
      out->kind = GenericArgKind::Type;
      KX_TRY(parse_type_at(c, true, depth + 1, &out->ty));
    }
  }
  out->tokens = node_tokens(from, c);
  return kOk;
}

// `<` arguments `>`, the cursor at `<`.
static Status parse_angle_args(Cursor &c, uint32_t depth, Vec<GenericArg> *out) {
  if (depth > kMaxNesting)
    return too_deep(c);
  c.bump();
  while (!c.peek_punct('>')) {
    GenericArg arg{};
    KX_TRY(parse_generic_arg(c, depth, &arg));
    out->push(arg);
    if (c.peek_punct('>'))
      break;
    KX_TRY(expect_punct(c, ',', "`,` or `>`"));
  }
  c.bump();
  return kOk;
}

Status parse_optional_turbofish(Cursor &c) {
  if (!peek_turbofish(c))
    return kOk;
  c.bump();
  c.bump();
  Vec<GenericArg> args;
  return parse_angle_args(c, kTopLevel, &args);
}

// ---- Bounds ------------------------------------------------------------------------

// `'b + 'c` after `'a:`; may be empty.
static void skip_lifetime_bounds(Cursor &c) {
  while (c.peek_lifetime()) {
    bump_lifetime(c);
    if (!c.peek_punct('+'))
      return;
    c.bump();
  }
}

// `for<'a, 'b: 'a>`, the cursor at `for`.
static Status parse_bound_lifetimes(Cursor &c) {
  c.bump();
  KX_TRY(expect_punct(c, '<', "`<`"));
  while (!c.peek_punct('>')) {
    KX_TRY(skip_attrs(c));
    if (!c.peek_lifetime())
      return expected(c, "lifetime");
    bump_lifetime(c);
    if (c.peek_punct(':')) {
      c.bump();
      skip_lifetime_bounds(c);
    }
    if (c.peek_punct('>'))
      break;
    KX_TRY(expect_punct(c, ',', "`,` or `>`"));
  }
  c.bump();
  return kOk;
}

// `?Sized`, `for<'a> Fn(&'a u8)`, `a::Tr<T>`, with the modifiers nightly
// compilers accept (`~const`, `const`, `async`, `!`) on either side of `for`.
static Status parse_trait_bound(Cursor &c, uint32_t depth) {
  if (c.peek_ident("for"))
    KX_TRY(parse_bound_lifetimes(c));
  if (c.peek_punct('~')) {
    c.bump();
    if (!c.peek_ident("const"))
      return expected(c, "`const`");
  }
  if (c.peek_ident("const"))
    c.bump();
  if (c.peek_ident("async"))
    c.bump();
  if (c.peek_punct('?') || c.peek_punct('!'))
    c.bump();
  if (c.peek_ident("for"))
    KX_TRY(parse_bound_lifetimes(c));
  if (!c.peek_any_ident() && !c.peek_puncts("::"))
    return expected(c, "trait bound");
  Path p;
  return parse_path(c, false, depth, &p);
}

static bool peek_bound(Cursor &c) {
  return c.peek_lifetime() || c.peek_punct('?') || c.peek_punct('~') || c.peek_punct('!') ||
         peek_delimited(c, Delim::Paren) || c.peek_any_ident() || c.peek_puncts("::");
}

static Status parse_bound(Cursor &c, uint32_t depth) {
  if (depth > kMaxNesting)
    return too_deep(c);
  if (c.peek_lifetime()) {
    bump_lifetime(c);
    return kOk;
  }
  if (peek_delimited(c, Delim::Paren)) {
    Cursor in = enter_leaf(c);
    KX_TRY(parse_trait_bound(in, depth + 1));
    if (!in.at_end())
      return unexpected_token(in);
    return kOk;
  }
  return parse_trait_bound(c, depth + 1);
}

// Bounds joined by `+`; the list may be empty or end with `+`.
static Status parse_bounds(Cursor &c, uint32_t depth) {
  while (peek_bound(c)) {
    KX_TRY(parse_bound(c, depth));
    if (!c.peek_punct('+'))
      break;
    c.bump();
  }
  return kOk;
}

// `impl`/`dyn` bounds: one bound without `+`, else the `+` list. At least one.
static Status parse_object_bounds(Cursor &c, bool allow_plus, uint32_t depth) {
  if (!peek_bound(c))
    return expected(c, "trait bound");
  if (!allow_plus)
    return parse_bound(c, depth);
  return parse_bounds(c, depth);
}

// ---- Types ---------------------------------------------------------------------------

static bool peek_fn_start(Cursor &c) {
  return c.peek_ident("fn") || c.peek_ident("unsafe") || c.peek_ident("extern");
}

static Status parse_bare_fn(Cursor &c, uint32_t depth, Type *t) {
  t->kind = TypeKind::BareFn;
  if (c.peek_ident("for"))
    KX_TRY(parse_bound_lifetimes(c));
  if (c.peek_ident("unsafe"))
    c.bump();
  if (c.peek_ident("extern")) {
    c.bump();
    if (c.peek_literal())
      c.bump();
  }
  if (!c.peek_ident("fn"))
    return expected(c, "`fn`");
  c.bump();
  if (!peek_delimited(c, Delim::Paren))
    return expected(c, "parentheses");
  Cursor in = enter_leaf(c);
  while (!in.at_end()) {
    KX_TRY(skip_attrs(in));
    const Token *colon = in.peek_leaf_at(1);
    if (in.peek_any_ident() && colon && colon->is_punct(':') && !colon->joint) {
      in.bump();
      in.bump();
    }
    if (in.peek_puncts("...")) {
      in.bump();
      in.bump();
      in.bump();
    } else {
      const Type *param;
      KX_TRY(parse_type_at(in, true, depth + 1, &param));
      t->elems.push(param);
    }
    if (in.at_end())
      break;
    KX_TRY(expect_punct(in, ',', "`,`"));
  }
  const Type *ret = nullptr;
  return parse_return_type(c, depth, &ret);
}

// `( ... )` in type position: unit, a parenthesised type or a tuple.
static Status parse_paren_type(Cursor &c, bool allow_plus, uint32_t depth, Type *t) {
  Cursor in = enter_leaf(c);
  t->kind = TypeKind::Tuple;
  if (in.at_end())
    return kOk;
  const Type *first;
  KX_TRY(parse_type_at(in, true, depth + 1, &first));
  if (in.at_end()) {
    t->kind = TypeKind::Paren;
    t->elem = first;
    if (allow_plus && c.peek_punct('+')) {
      // `(Tr) + Send`: a bare trait object led by a parenthesised bound.
      c.bump();
      t->kind = TypeKind::TraitObject;
      return parse_bounds(c, depth + 1);
    }
    return kOk;
  }
  t->elems.push(first);
  while (!in.at_end()) {
    KX_TRY(expect_punct(in, ',', "`,`"));
    if (in.at_end())
      break;
    const Type *e;
    KX_TRY(parse_type_at(in, true, depth + 1, &e));
    t->elems.push(e);
  }
  return kOk;
}

static Status parse_slice_or_array(Cursor &c, uint32_t depth, Type *t) {
  Cursor in = enter_leaf(c);
  KX_TRY(parse_type_at(in, true, depth + 1, &t->elem));
  if (in.at_end()) {
    t->kind = TypeKind::Slice;
    return kOk;
  }
  KX_TRY(expect_punct(in, ';', "`;`"));
  if (in.at_end())
    return expected(in, "expression");
  // The length is whatever the brackets hold; the compiler checks it.
  t->kind = TypeKind::Array;
  return kOk;
}

// A path type, a macro invocation, or a bare trait object `Path + Bound`.
static Status parse_path_type(Cursor &c, bool allow_plus, uint32_t depth, Type *t) {
  t->kind = TypeKind::Path;
  KX_TRY(parse_path(c, false, depth, &t->path));
  // `m!(..)`; `x as u8 != y` is a cast and a comparison.
  if (c.peek_punct('!') && !c.peek_puncts("!=")) {
    c.bump();
    const Token *g = c.peek_leaf();
    if (!g || g->kind != Kind::Open || g->delim == Delim::None)
      return expected(c, "parentheses, square brackets or curly braces");
    c.bump();
    t->kind = TypeKind::Macro;
    return kOk;
  }
  if (allow_plus && c.peek_punct('+')) {
    c.bump();
    t->kind = TypeKind::TraitObject;
    return parse_bounds(c, depth + 1);
  }
  return kOk;
}

// `dyn::a::B`: a path whose first segment is named `dyn` (edition 2015).
static bool peek_dyn_path(Cursor &c) {
  Cursor f = c;
  f.bump();
  return f.peek_puncts("::");
}

static Status parse_type_at(Cursor &c, bool allow_plus, uint32_t depth, const Type **out) {
  if (depth > kMaxNesting)
    return too_deep(c);
  Type *t = arena_new(Type{});
  const Token *from = start_of(c);
  const Token *tree = c.peek();
  const Token *l = c.peek_leaf();
  if (!tree || !l)
    return expected(c, "type");
  if (tree->is_open(Delim::None)) {
    // A type a macro substituted: it holds one whole type.
    Cursor in = c.enter();
    KX_TRY(parse_type_at(in, true, depth + 1, &t->elem));
    if (!in.at_end())
      return unexpected_token(in);
    t->kind = TypeKind::Group;
  } else if (l->is_open(Delim::Paren)) {
    KX_TRY(parse_paren_type(c, allow_plus, depth, t));
  } else if (l->is_open(Delim::Bracket)) {
    KX_TRY(parse_slice_or_array(c, depth, t));
  } else if (l->is_punct('!')) {
    c.bump();
    t->kind = TypeKind::Never;
  } else if (l->is_punct('_') || l->is_ident("_")) {
    c.bump();
    t->kind = TypeKind::Infer;
  } else if (l->is_punct('*')) {
    c.bump();
    t->kind = TypeKind::Ptr;
    if (c.peek_ident("mut"))
      t->is_mut = true;
    else if (!c.peek_ident("const"))
      return expected(c, "`mut` or `const`");
    c.bump();
    KX_TRY(parse_type_at(c, false, depth + 1, &t->elem));
  } else if (l->is_punct('&')) {
    c.bump();
    t->kind = TypeKind::Reference;
    if (c.peek_lifetime())
      t->lifetime = bump_lifetime(c);
    if (c.peek_ident("mut")) {
      c.bump();
      t->is_mut = true;
    }
    KX_TRY(parse_type_at(c, false, depth + 1, &t->elem));
  } else if (l->is_punct('<')) {
    t->kind = TypeKind::Path;
    t->has_qself = true;
    KX_TRY(parse_qualified_path(c, false, depth, &t->qself, &t->path));
  } else if (peek_fn_start(c)) {
    KX_TRY(parse_bare_fn(c, depth, t));
  } else if (l->is_ident("for")) {
    Cursor f = c;
    KX_TRY(parse_bound_lifetimes(f));
    if (peek_fn_start(f)) {
      KX_TRY(parse_bare_fn(c, depth, t));
    } else {
      t->kind = TypeKind::TraitObject;
      KX_TRY(parse_object_bounds(c, allow_plus, depth + 1));
    }
  } else if (l->is_ident("impl") || (l->is_ident("dyn") && !peek_dyn_path(c))) {
    c.bump();
    t->kind = l->is_ident("impl") ? TypeKind::ImplTrait : TypeKind::TraitObject;
    KX_TRY(parse_object_bounds(c, allow_plus, depth + 1));
  } else if (l->kind == Kind::Ident || c.peek_puncts("::")) {
    KX_TRY(parse_path_type(c, allow_plus, depth, t));
  } else {
    return expected(c, "type");
  }
  t->tokens = node_tokens(from, c);
  *out = t;
  return kOk;
}

Status parse_type(Cursor &c, const Type **out) { return parse_type_at(c, true, kTopLevel, out); }

Status parse_type_no_plus(Cursor &c, const Type **out) {
  return parse_type_at(c, false, kTopLevel, out);
}

// ---- Generics -------------------------------------------------------------------------------

static Status parse_generic_param(Cursor &c, GenericParam *p) {
  const Token *from = start_of(c);
  KX_TRY(skip_attrs(c));
  const Token *default_at = nullptr;
  if (c.peek_lifetime()) {
    p->kind = ParamKind::Lifetime;
    p->ident = bump_lifetime(c);
    if (c.peek_punct(':')) {
      c.bump();
      skip_lifetime_bounds(c);
    }
  } else if (c.peek_ident("const")) {
    p->kind = ParamKind::Const;
    c.bump();
    KX_TRY(parse_ident(c, &p->ident));
    KX_TRY(expect_punct(c, ':', "`:`"));
    const Type *ty;
    KX_TRY(parse_type_at(c, true, kTopLevel, &ty));
    if (c.peek_punct('=')) {
      default_at = start_of(c);
      c.bump();
      KX_TRY(parse_const_arg(c, kTopLevel));
    }
  } else if (c.peek_any_ident()) {
    p->kind = ParamKind::Type;
    KX_TRY(parse_ident(c, &p->ident));
    if (c.peek_punct(':')) {
      c.bump();
      KX_TRY(parse_bounds(c, kTopLevel));
    }
    if (c.peek_punct('=')) {
      default_at = start_of(c);
      c.bump();
      const Type *ty;
      KX_TRY(parse_type_at(c, true, kTopLevel, &ty));
    }
  } else {
    Lookahead look(c);
    look.check(false, "lifetime");
    look.check(false, "identifier");
    look.check(false, "`const`");
    return look.error();
  }
  p->tokens = node_tokens(from, c);
  p->without_default = default_at ? node_tokens(from, default_at) : p->tokens;
  return kOk;
}

Status parse_generics(Cursor &c, Generics *g) {
  if (!c.peek_punct('<'))
    return kOk;
  c.bump();
  while (!c.peek_punct('>')) {
    GenericParam p{};
    KX_TRY(parse_generic_param(c, &p));
    g->params.push(p);
    if (c.peek_punct('>'))
      break;
    KX_TRY(expect_punct(c, ',', "`,` or `>`"));
  }
  c.bump();
  return kOk;
}

Status parse_where_clause(Cursor &c, Generics *g) {
  if (!c.peek_ident("where"))
    return kOk;
  g->has_where = true;
  WhereClause &w = g->where_clause;
  w.where_token = c.bump();
  for (;;) {
    if (c.at_end() || peek_delimited(c, Delim::Brace) || c.peek_punct(';') || c.peek_punct(',') ||
        c.peek_punct('='))
      break;
    const Token *from = start_of(c);
    if (c.peek_lifetime()) {
      bump_lifetime(c);
      KX_TRY(expect_punct(c, ':', "`:`"));
      skip_lifetime_bounds(c);
    } else {
      if (c.peek_ident("for"))
        KX_TRY(parse_bound_lifetimes(c));
      const Type *ty;
      KX_TRY(parse_type_at(c, false, kTopLevel, &ty));
      KX_TRY(expect_punct(c, ':', "`:`"));
      KX_TRY(parse_bounds(c, kTopLevel));
    }
    w.predicates.push(node_tokens(from, c));
    w.trailing_comma = false;
    if (!c.peek_punct(','))
      break;
    c.bump();
    w.trailing_comma = true;
  }
  return kOk;
}

bool Generics::has_type_params() const {
  for (const GenericParam &p : params)
    if (p.kind == ParamKind::Type)
      return true;
  return false;
}

void append_impl_generics(TokenBuf &out, const Generics &g) {
  if (g.params.empty())
    return;
  out.punct('<', false);
  for (uint32_t i = 0; i < g.params.size(); ++i) {
    if (i > 0)
      out.punct(',', false);
    out.append(g.params[i].without_default);
  }
  out.punct('>', false);
}

void append_ty_generics(TokenBuf &out, const Generics &g) {
  if (g.params.empty())
    return;
  out.punct('<', false);
  for (uint32_t i = 0; i < g.params.size(); ++i) {
    const GenericParam &p = g.params[i];
    if (i > 0)
      out.punct(',', false);
    if (p.kind == ParamKind::Lifetime) {
      const Token *quote = p.ident - 1;
      out.punct('\'', true, quote->is_punct('\'') ? quote->span : p.ident->span);
    }
    out.ident(p.ident->text, p.ident->span);
  }
  out.punct('>', false);
}

void append_where_clause(TokenBuf &out, const WhereClause &w) {
  if (w.predicates.empty())
    return;
  out.ident("where", w.where_token ? w.where_token->span : kCallSite);
  for (uint32_t i = 0; i < w.predicates.size(); ++i) {
    if (i > 0)
      out.punct(',', false);
    out.append(w.predicates[i]);
  }
  if (w.trailing_comma)
    out.punct(',', false);
}

} // namespace kx
