#include "expand.h"

#include "generics.h"
#include "prop.h"
#include "span.h"
#include "syntax/quote.h"
#include "valid.h"

namespace kx {

// ---- Pieces shared by every generator --------------------------------------------

namespace {

// The item's generics split for an implementation.
struct ImplGenerics {
  TokenBuf impl;
  TokenBuf ty;
  TokenBuf where;
};

} // namespace

static ImplGenerics split_for_impl(const Generics &g) {
  ImplGenerics out;
  append_impl_generics(out.impl, g);
  append_ty_generics(out.ty, g);
  if (g.has_where)
    append_where_clause(out.where, g.where_clause);
  return out;
}

static TokenBuf where_tokens(const WhereClause &w) {
  TokenBuf out;
  append_where_clause(out, w);
  return out;
}

static TokenBuf member_tokens(const Member &m) {
  TokenBuf out;
  m.append_tokens(out);
  return out;
}

static TokenBuf tokens_of(const char *tmpl) {
  TokenBuf out;
  quote(out, tmpl);
  return out;
}

// `#[allow(unused_qualifications)] #[automatically_derived] impl<...> TRAIT
// for NAME<...> WHERE {`, every implementation's head, with `trait` a
// template (with at most one hole, filled by `trait_hole`); the caller
// writes the body and closes it.
static void open_impl(TokenBuf &out, const ImplGenerics &g, const char *trait, const Token *name,
                      Tokens where, const Hole *trait_hole = nullptr) {
  quote(out, "#[allow(unused_qualifications)] #[automatically_derived] impl $impl_generics",
        {{"impl_generics", g.impl}});
  quote(out, kCallSite, trait, trait_hole, trait_hole ? 1 : 0);
  quote(out, "for $ty $ty_generics $where",
        {{"ty", name}, {"ty_generics", g.ty}, {"where", where}});
  out.open(Delim::Brace);
}

// The one field of a transparent struct or variant; validation guarantees it.
static const Field &transparent_field(const Vec<Field> &fields) {
  if (fields.size() != 1)
    KX_UNREACHABLE();
  return fields[0];
}

// The bound a transparent field's type needs to forward `source`.
static void insert_transparent_bound(InferredBounds &bounds, const Field &f) {
  if (f.mentions_type_param)
    bounds.insert(f.field_type->tokens, tokens_of("std::error::Error").view());
}

// The bound a source field's type needs to be returned as a source.
static void insert_source_bound(InferredBounds &bounds, const Field &s) {
  if (s.mentions_type_param)
    bounds.insert(unoptional_type(*s.field_type), tokens_of("std::error::Error + 'static").view());
}

// Inserts the bounds a display's field references imply, in the order of
// its (position, trait) set.
static void insert_display_bounds(InferredBounds &bounds, const Vec<Field> &fields,
                                  const Vec<FieldTrait> &uses) {
  for (const FieldTrait &use : uses) {
    if (use.position >= fields.size())
      KX_UNREACHABLE();
    const Field &f = fields[use.position];
    if (f.mentions_type_param)
      bounds.insert(f.field_type->tokens, use.trait);
  }
}

// `Self: Debug + Display`, which the error trait itself requires.
static void insert_self_bounds(InferredBounds &bounds, const Generics &g) {
  if (!g.has_type_params())
    return;
  TokenBuf self;
  self.ident("Self");
  bounds.insert(self.view(), Trait::Debug);
  bounds.insert(self.view(), Trait::Display);
}

// Provides the backtrace reached by `place` (`&self.$bt` in a struct, the
// arm's binding in an enum), unwrapping an option first.
static TokenBuf self_backtrace_provide(const Field &b, Tokens place, const TokenBuf &request) {
  TokenBuf out;
  const char *tmpl = type_is_option(*b.field_type)
                         ? "if let ::core::option::Option::Some(backtrace) = $place { "
                           "$request.provide_ref::<std::backtrace::Backtrace>(backtrace); }"
                         : "$request.provide_ref::<std::backtrace::Backtrace>($place);";
  quote(out, tmpl, {{"place", place}, {"request", request}});
  return out;
}

// `impl Error`, the same for a struct and an enum once their methods are
// built; its where clause adds `Self: Debug + Display` to the bounds the
// methods need.
static void append_error_impl(TokenBuf &out, const ImplGenerics &g, const Token *name,
                              const Generics &generics, InferredBounds &error_bounds,
                              const TokenBuf &source_method, const TokenBuf &provide_method) {
  insert_self_bounds(error_bounds, generics);
  open_impl(out, g, "std::error::Error", name,
            where_tokens(error_bounds.augment_where_clause(generics)).view());
  out.append(source_method);
  out.append(provide_method);
  out.close();
}

// `impl From<T>` for the from field's type (an option's inner type); `ctor`
// is what the value is built with: the struct's name, or `Enum::Variant`.
static void append_from_impl(TokenBuf &out, const ImplGenerics &g, const Token *name, Tokens ctor,
                             const Field &from, const Field *backtrace) {
  Tokens from_type = unoptional_type(*from.field_type);
  TokenBuf from_body;
  from_initializer(from, backtrace, from_body);
  const Hole from_hole("from", from_type);
  open_impl(out, g, "::core::convert::From<$from>", name, g.where.view(), &from_hole);
  quote(out, "#[allow(deprecated)] fn from(source: $from) -> Self { $ctor $from_body }",
        {{"from", from_type}, {"ctor", ctor}, {"from_body", from_body}});
  out.close();
}

// ---- Shared helpers ----------------------------------------------------------------

const Type *type_parameter_of_option(const Type &written) {
  const Type &ty = ungroup(written);
  if (ty.kind != TypeKind::Path)
    return nullptr;
  const PathSegment &last = ty.path.segments.back();
  if (last.ident->text != "Option")
    return nullptr;
  if (last.args_kind != PathArgs::Angle || last.args.size() != 1)
    return nullptr;
  const GenericArg &arg = last.args[0];
  return arg.kind == GenericArgKind::Type ? arg.ty : nullptr;
}

bool type_is_option(const Type &ty) { return type_parameter_of_option(ty) != nullptr; }

Tokens unoptional_type(const Type &ty) {
  const Type *inner = type_parameter_of_option(ty);
  return inner ? inner->tokens : ty.tokens;
}

void fields_pat(const Vec<Field> &fields, TokenBuf &out) {
  if (fields.empty()) {
    out.open(Delim::Brace);
    out.close();
    return;
  }
  if (fields[0].member.is_named()) {
    out.open(Delim::Brace);
    for (uint32_t i = 0; i < fields.size(); ++i) {
      if (i)
        out.punct(',', false);
      const Member &m = fields[i].member;
      if (!m.is_named())
        KX_UNREACHABLE();
      out.ident(m.ident->text, binding_span(m));
    }
    out.close();
    return;
  }
  out.open(Delim::Paren);
  for (uint32_t i = 0; i < fields.size(); ++i) {
    if (i)
      out.punct(',', false);
    Buf name;
    name << '_';
    name.num(i);
    out.ident(name.str(), binding_span(fields[i].member));
  }
  out.close();
}

void from_initializer(const Field &from_field, const Field *backtrace_field, TokenBuf &out) {
  TokenBuf some_source;
  if (type_is_option(*from_field.field_type))
    quote(some_source, "::core::option::Option::Some(source)");
  else
    some_source.ident("source");

  TokenBuf backtrace_init;
  if (backtrace_field) {
    const char *tmpl =
        type_is_option(*backtrace_field->field_type)
            ? "$bt_member: ::core::option::Option::Some(std::backtrace::Backtrace::capture()),"
            : "$bt_member: ::core::convert::From::from(std::backtrace::Backtrace::capture()),";
    quote(backtrace_init, tmpl, {{"bt_member", member_tokens(backtrace_field->member)}});
  }

  quote(out, "{ $from_member: $some_source, $backtrace_init }",
        {{"from_member", member_tokens(from_field.member)},
         {"some_source", some_source},
         {"backtrace_init", backtrace_init}});
}

void use_as_display(bool flag, Tokens runtime, TokenBuf &out) {
  if (flag)
    quote(out, "use $kestrix::__private::AsDisplay as _;", {{"kestrix", runtime}});
}

// The runtime crate's name as generated paths begin with it.
static TokenBuf runtime_path(const Runtime &runtime) {
  TokenBuf out;
  out.ident(runtime.crate_name);
  return out;
}

// ---- Structs -----------------------------------------------------------------------

// The expression `source` returns, or false when the struct has no source.
static bool struct_source_body(const Struct &input, InferredBounds &error_bounds, TokenBuf &body) {
  if (const TransparentAttr *transparent = input.attributes.transparent_attr) {
    const Field &f = transparent_field(input.fields);
    insert_transparent_bound(error_bounds, f);
    quote(body, transparent->keyword_span, "std::error::Error::source(self.$member.as_dyn_error())",
          {{"member", member_tokens(f.member)}});
    return true;
  }
  const Field *s = source_field(input.fields);
  if (!s)
    return false;
  insert_source_bound(error_bounds, *s);
  TokenBuf asref;
  if (type_is_option(*s->field_type))
    quote(asref, member_span(s->member), ".as_ref()?");
  TokenBuf dyn_error;
  quote(dyn_error, source_span(*s), "self.$src $asref .as_dyn_error()",
        {{"src", member_tokens(s->member)}, {"asref", asref}});
  quote(body, "::core::option::Option::Some($dyn_error)", {{"dyn_error", dyn_error}});
  return true;
}

static void struct_provide_method(const Struct &input, Tokens runtime, TokenBuf &out) {
  const Field *b = backtrace_field(input.fields);
  if (!b)
    return;
  TokenBuf request;
  request.ident("request");
  TokenBuf self_place;
  quote(self_place, "&self.$bt", {{"bt", member_tokens(b->member)}});
  TokenBuf self_provide = self_backtrace_provide(*b, self_place.view(), request);

  TokenBuf body;
  if (const Field *s = source_field(input.fields)) {
    Span m = member_span(s->member);
    TokenBuf source_provide;
    const char *tmpl = type_is_option(*s->field_type)
                           ? "if let ::core::option::Option::Some(source) = &self.$src { "
                             "source.kestrix_provide($request); }"
                           : "self.$src.kestrix_provide($request);";
    quote(source_provide, m, tmpl, {{"src", member_tokens(s->member)}, {"request", request}});
    // A source that is its own backtrace field provides the backtrace itself.
    Tokens own;
    if (!(s->member == b->member))
      own = self_provide.view();
    quote(body, "use $kestrix::__private::KestrixProvide as _; $source_provide $self_provide",
          {{"kestrix", runtime}, {"source_provide", source_provide}, {"self_provide", own}});
  } else {
    body = take(self_provide);
  }
  quote(out,
        "fn provide<'_request>(&'_request self, $request: &mut std::error::Request<'_request>) "
        "{ $body }",
        {{"request", request}, {"body", body}});
}

// `impl Display`, when the struct is transparent or has a display attribute.
static void struct_display_impl(const Struct &input, const ImplGenerics &g, Tokens runtime,
                                TokenBuf &out) {
  const Attrs &attrs = input.attributes;
  TokenBuf body;
  Vec<FieldTrait> uses;
  if (attrs.transparent_attr) {
    uses.push(FieldTrait{0, Trait::Display});
    quote(body, "::core::fmt::Display::fmt(&self.$member, __formatter)",
          {{"member", member_tokens(transparent_field(input.fields).member)}});
  } else if (const Display *d = attrs.display_attr) {
    uses = d->field_trait_uses.share();
    TokenBuf adapter;
    use_as_display(d->uses_display_adapter, runtime, adapter);
    TokenBuf pat;
    fields_pat(input.fields, pat);
    TokenBuf display;
    d->append_tokens(display);
    quote(body,
          "$use_as_display #[allow(unused_variables, deprecated)] let Self $pat = self; $display",
          {{"use_as_display", adapter}, {"pat", pat}, {"display", display}});
  } else {
    return;
  }
  InferredBounds bounds;
  insert_display_bounds(bounds, input.fields, uses);
  open_impl(out, g, "::core::fmt::Display", input.name,
            where_tokens(bounds.augment_where_clause(*input.item_generics)).view());
  quote(out,
        "#[allow(clippy::used_underscore_binding)] "
        "fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result { "
        "$body }",
        {{"body", body}});
  out.close();
}

void impl_struct(const Struct &input, const Runtime &runtime, TokenBuf &out) {
  const Generics &generics = *input.item_generics;
  ImplGenerics g = split_for_impl(generics);
  InferredBounds error_bounds;
  TokenBuf kestrix = runtime_path(runtime);

  TokenBuf source_method;
  TokenBuf source_body;
  if (struct_source_body(input, error_bounds, source_body))
    quote(source_method,
          "fn source(&self) -> ::core::option::Option<&(dyn std::error::Error + 'static)> { "
          "use $kestrix::__private::AsDynError as _; $body }",
          {{"kestrix", kestrix}, {"body", source_body}});

  TokenBuf provide_method;
  if (runtime.provide)
    struct_provide_method(input, kestrix.view(), provide_method);

  append_error_impl(out, g, input.name, generics, error_bounds, source_method, provide_method);
  struct_display_impl(input, g, kestrix.view(), out);
  if (const Field *f = from_field(input.fields))
    append_from_impl(out, g, input.name, tree_at(input.name), *f,
                     distinct_backtrace_field(input.fields));
}

// ---- Enums -------------------------------------------------------------------------

static void enum_source_arm(const Enum &input, const Variant &v, InferredBounds &error_bounds,
                            TokenBuf &arms) {
  if (const TransparentAttr *transparent = v.attributes.transparent_attr) {
    const Field &f = transparent_field(v.fields);
    insert_transparent_bound(error_bounds, f);
    TokenBuf forward;
    quote(forward, transparent->keyword_span,
          "std::error::Error::source(transparent.as_dyn_error())");
    quote(arms, "$ty::$variant {$member: transparent} => $forward,",
          {{"ty", input.name},
           {"variant", v.name},
           {"member", member_tokens(f.member)},
           {"forward", forward}});
    return;
  }
  if (const Field *s = source_field(v.fields)) {
    insert_source_bound(error_bounds, *s);
    TokenBuf dyn_error;
    dyn_error.ident("source");
    if (type_is_option(*s->field_type))
      quote(dyn_error, member_span(s->member), ".as_ref()?");
    quote(dyn_error, source_span(*s), ".as_dyn_error()");
    quote(arms, "$ty::$variant {$src: source, ..} => ::core::option::Option::Some($dyn_error),",
          {{"ty", input.name},
           {"variant", v.name},
           {"src", member_tokens(s->member)},
           {"dyn_error", dyn_error}});
    return;
  }
  quote(arms, "$ty::$variant {..} => ::core::option::Option::None,",
        {{"ty", input.name}, {"variant", v.name}});
}

// `source.kestrix_provide(request);` for the binding `source`, guarded by
// `if let Some` for an option; created tokens carry the member's span, the
// binding itself the call site.
static TokenBuf enum_source_provide(const Field &s, const TokenBuf &request) {
  TokenBuf source;
  source.ident("source");
  TokenBuf out;
  Span m = member_span(s.member);
  if (type_is_option(*s.field_type)) {
    quote(out, m,
          "if let ::core::option::Option::Some(source) = $source { "
          "source.kestrix_provide($request); }",
          {{"source", source}, {"request", request}});
  } else {
    out.append(source);
    quote(out, m, ".kestrix_provide($request);", {{"request", request}});
  }
  return out;
}

static void enum_provide_arm(const Enum &input, const Variant &v, Tokens runtime,
                             const TokenBuf &request, TokenBuf &arms) {
  const Field *b = backtrace_field(v.fields);
  if (!b) {
    quote(arms, "$ty::$variant {..} => {}", {{"ty", input.name}, {"variant", v.name}});
    return;
  }
  const Field *s = source_field(v.fields);
  TokenBuf backtrace;
  backtrace.ident("backtrace");
  if (s && !b->attributes.backtrace_attr) {
    quote(arms,
          "$ty::$variant { $bt: backtrace, $src: source, .. } => { "
          "use $kestrix::__private::KestrixProvide as _; $source_provide $self_provide }",
          {{"kestrix", runtime},
           {"ty", input.name},
           {"variant", v.name},
           {"bt", member_tokens(b->member)},
           {"src", member_tokens(s->member)},
           {"source_provide", enum_source_provide(*s, request)},
           {"self_provide", self_backtrace_provide(*b, backtrace.view(), request)}});
    return;
  }
  if (s && b->member == s->member) {
    quote(arms,
          "$ty::$variant { $bt: source, .. } => { "
          "use $kestrix::__private::KestrixProvide as _; $source_provide }",
          {{"kestrix", runtime},
           {"ty", input.name},
           {"variant", v.name},
           {"bt", member_tokens(b->member)},
           {"source_provide", enum_source_provide(*s, request)}});
    return;
  }
  quote(arms, "$ty::$variant { $bt: backtrace, .. } => { $self_provide }",
        {{"ty", input.name},
         {"variant", v.name},
         {"bt", member_tokens(b->member)},
         {"self_provide", self_backtrace_provide(*b, backtrace.view(), request)}});
}

// One arm of `fmt`, adding the bounds its field references imply.
static void enum_display_arm(const Enum &input, const Variant &v, InferredBounds &bounds,
                             TokenBuf &arms) {
  TokenBuf display;
  if (const Display *d = v.attributes.display_attr) {
    insert_display_bounds(bounds, v.fields, d->field_trait_uses);
    d->append_tokens(display);
  } else {
    if (!v.attributes.transparent_attr)
      KX_UNREACHABLE();
    Vec<FieldTrait> uses;
    uses.push(FieldTrait{0, Trait::Display});
    insert_display_bounds(bounds, v.fields, uses);
    // The name `fields_pat` binds the field under.
    const Member &m = transparent_field(v.fields).member;
    TokenBuf binding;
    binding.ident(m.is_named() ? m.ident->text : Str("_0"), binding_span(m));
    quote(display, "::core::fmt::Display::fmt($binding, __formatter)", {{"binding", binding}});
  }
  TokenBuf pat;
  fields_pat(v.fields, pat);
  quote(arms, "$ty::$variant $pat => $display,",
        {{"ty", input.name}, {"variant", v.name}, {"pat", pat}, {"display", display}});
}

static void enum_display_impl(const Enum &input, const ImplGenerics &g, Tokens runtime,
                              TokenBuf &out) {
  bool adapter = false;
  for (const Variant &v : input.variants)
    if (v.attributes.display_attr && v.attributes.display_attr->uses_display_adapter)
      adapter = true;
  TokenBuf use_adapter;
  use_as_display(adapter, runtime, use_adapter);
  TokenBuf deref;
  if (input.variants.empty())
    deref.punct('*', false);

  InferredBounds bounds;
  TokenBuf arms;
  for (const Variant &v : input.variants)
    enum_display_arm(input, v, bounds, arms);

  open_impl(out, g, "::core::fmt::Display", input.name,
            where_tokens(bounds.augment_where_clause(*input.item_generics)).view());
  quote(out,
        "fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result { "
        "$use_as_display "
        "#[allow(unused_variables, deprecated, clippy::used_underscore_binding)] "
        "match $deref self { $arms } }",
        {{"use_as_display", use_adapter}, {"deref", deref}, {"arms", arms}});
  out.close();
}

static void enum_from_impls(const Enum &input, const ImplGenerics &g, TokenBuf &out) {
  for (const Variant &v : input.variants) {
    const Field *f = from_field(v.fields);
    if (!f)
      continue;
    TokenBuf ctor;
    quote(ctor, "$ty::$variant", {{"ty", input.name}, {"variant", v.name}});
    append_from_impl(out, g, input.name, ctor.view(), *f, distinct_backtrace_field(v.fields));
  }
}

void impl_enum(const Enum &input, const Runtime &runtime, TokenBuf &out) {
  const Generics &generics = *input.item_generics;
  ImplGenerics g = split_for_impl(generics);
  InferredBounds error_bounds;
  TokenBuf kestrix = runtime_path(runtime);
  TokenBuf request;
  request.ident("request");

  TokenBuf source_method;
  if (has_source(input)) {
    TokenBuf arms;
    for (const Variant &v : input.variants)
      enum_source_arm(input, v, error_bounds, arms);
    quote(source_method,
          "fn source(&self) -> ::core::option::Option<&(dyn std::error::Error + 'static)> { "
          "use $kestrix::__private::AsDynError as _; #[allow(deprecated)] match self { $arms } }",
          {{"kestrix", kestrix}, {"arms", arms}});
  }

  TokenBuf provide_method;
  if (runtime.provide && has_backtrace(input)) {
    TokenBuf arms;
    for (const Variant &v : input.variants)
      enum_provide_arm(input, v, kestrix.view(), request, arms);
    quote(provide_method,
          "fn provide<'_request>(&'_request self, $request: &mut std::error::Request<'_request>) "
          "{ #[allow(deprecated)] match self { $arms } }",
          {{"request", request}, {"arms", arms}});
  }

  // Straight into `out`: for a wide enum these are most of the output, and
  // a buffer of their own would hold it all once more.
  append_error_impl(out, g, input.name, generics, error_bounds, source_method, provide_method);
  if (has_display(input))
    enum_display_impl(input, g, kestrix.view(), out);
  enum_from_impls(input, g, out);
}

// ---- Driver ------------------------------------------------------------------------

void fallback(const DeriveInput &item, const Error &error, TokenBuf &out) {
  ImplGenerics g = split_for_impl(item.generics);

  // The item's own predicates, each followed by a comma: a written trailing
  // comma is the one that separates the last of them from the new predicate.
  TokenBuf error_where;
  quote(error_where, "where");
  if (item.generics.has_where)
    for (Tokens predicate : item.generics.where_clause.predicates) {
      error_where.append(predicate);
      error_where.punct(',', false);
    }
  quote(error_where, "for<'workaround> $ty $ty_generics: ::core::fmt::Debug,",
        {{"ty", item.ident}, {"ty_generics", g.ty}});

  append_compile_error(out, error);
  open_impl(out, g, "std::error::Error", item.ident, error_where.view());
  out.close();
  open_impl(out, g, "::core::fmt::Display", item.ident, g.where.view());
  quote(out, "fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result { "
             "::core::unreachable!() }");
  out.close();
}

Status try_expand(const DeriveInput &item, TokenBuf &out, const Runtime &runtime,
                  bool *has_backtrace) {
  Input input = Input();
  KX_TRY(Input::from_syntax(item, &input));
  KX_TRY(validate(input));
  switch (input.which) {
  case Input::Case::Struct:
    if (has_backtrace)
      *has_backtrace = backtrace_field(input.struct_.fields) != nullptr;
    impl_struct(input.struct_, runtime, out);
    return kOk;
  case Input::Case::Enum:
    if (has_backtrace)
      *has_backtrace = kx::has_backtrace(input.enum_);
    impl_enum(input.enum_, runtime, out);
    return kOk;
  }
  KX_UNREACHABLE();
}

void derive(const DeriveInput &item, TokenBuf &out, const Runtime &runtime) {
  // The generators cannot fail, so nothing reaches `out` before an error.
  if (Status error = try_expand(item, out, runtime))
    fallback(item, *error, out);
}

} // namespace kx
