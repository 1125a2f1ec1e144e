/*
 * Turns a parsed derive item into the model the generators read: attributes are collected per
 * node, fields get a member and a type-parameter flag, and display shorthand is resolved against
 * the fields that will show it. Input::from_syntax picks the struct or the enum builder, and both
 * build their fields through fields_from_syntax. A node's attributes are read before its fields,
 * because their span is handed down to positional members. Each builder fills a local record and
 * stores it at the end, so a failed step leaves that output record unwritten. The model points
 * into the parsed item, which has to outlive it.
 */
#include "ast.h"

#include "fmt.h"
#include "generics.h"

namespace kx {

// ---- Member --------------------------------------------------------------------

bool Member::operator==(const Member &o) const {
  if (is_named() != o.is_named())
    return false;
  // Both sides are of the same kind by now, so neither ident is null in the named case.
  return is_named() ? ident->text == o.ident->text : index == o.index;
}

void Member::append_tokens(TokenBuf &out) const {
  if (is_named())
    out.append(tree_at(ident));
  else
    out.int_literal(index, span);
}

bool attrs_span(const Attrs &attrs, Span *out) {
  if (attrs.display_attr) {
    *out = attrs.display_attr->format_literal->span;
    return true;
  }
  if (attrs.transparent_attr) {
    *out = attrs.transparent_attr->keyword_span;
    return true;
  }
  return false;
}

// Picks the span for positional members. A struct falls back to kCallSite and a variant to its
// enum's span, so the nearest attribute wins.
static Span attrs_span_or(const Attrs &attrs, Span fallback) {
  Span span;
  return attrs_span(attrs, &span) ? span : fallback;
}

// ---- Construction -------------------------------------------------------------

static Status field_from_syntax(uint32_t position, const FieldSyn &syntax,
                                const ParamsInScope &scope, Span span, Field *out) {
  Field field;
  field.syntax = &syntax;
  KX_TRY(get(syntax.attrs, &field.attributes));
  field.member = Member();
  if (syntax.ident) {
    field.member.ident = syntax.ident;
  } else {
    // Position in declaration order, counted from 0, and the span of the enclosing node's
    // attribute rather than of the field.
    field.member.index = position;
    field.member.span = span;
  }
  field.field_type = syntax.ty;
  // Decides whether the generators infer bounds for this field; a type that uses no type parameter
  // gets none.
  field.mentions_type_param = scope.intersects(*syntax.ty);
  *out = field;
  return kOk;
}

static Status fields_from_syntax(const FieldsSyn &syntax, const ParamsInScope &scope, Span span,
                                 Vec<Field> *out) {
  Vec<Field> fields;
  fields.reserve(syntax.fields.size());
  for (uint32_t i = 0; i < syntax.fields.size(); ++i) {
    Field field;
    KX_TRY(field_from_syntax(i, syntax.fields[i], scope, span, &field));
    fields.push(field);
  }
  *out = take(fields);
  return kOk;
}

// A display record rewritten against the fields of the node that shows it.
// The original stays untouched, so an enum's record can serve every variant:
// the rewrite replaces the copy's arguments and trait set, never edits them.
static const Display *expanded(const Display &display, const Vec<Field> &fields) {
  Display *copy = arena_new(display.share());
  expand_shorthand(copy, fields);
  return copy;
}

static Status struct_from_syntax(const DeriveInput &item, Struct *out) {
  Struct s;
  s.syntax = &item;
  KX_TRY(get(item.attrs, &s.attributes));
  ParamsInScope scope(item.generics);
  Span span = attrs_span_or(s.attributes, kCallSite);
  KX_TRY(fields_from_syntax(item.fields, scope, span, &s.fields));
  // Has to come after fields_from_syntax, since the rewrite looks the shorthand up in s.fields.
  if (s.attributes.display_attr)
    s.attributes.display_attr = expanded(*s.attributes.display_attr, s.fields);
  s.name = item.ident;
  s.item_generics = &item.generics;
  *out = take(s);
  return kOk;
}

static Status variant_from_syntax(const VariantSyn &syntax, const ParamsInScope &scope,
                                  Span fallback, Variant *out) {
  Variant v;
  v.syntax = &syntax;
  KX_TRY(get(syntax.attrs, &v.attributes));
  Span span = attrs_span_or(v.attributes, fallback);
  v.name = syntax.ident;
  KX_TRY(fields_from_syntax(syntax.fields, scope, span, &v.fields));
  *out = take(v);
  return kOk;
}

static Status enum_from_syntax(const DeriveInput &item, Enum *out) {
  Enum e;
  e.syntax = &item;
  KX_TRY(get(item.attrs, &e.attributes));
  ParamsInScope scope(item.generics);
  Span span = attrs_span_or(e.attributes, kCallSite);
  e.variants.reserve(item.variants.size());
  for (const VariantSyn &syntax : item.variants) {
    Variant v;
    KX_TRY(variant_from_syntax(syntax, scope, span, &v));
    Attrs &attrs = v.attributes;
    // A variant without its own display string shows the enum's, resolved
    // against its own fields.
    const Display *display = attrs.display_attr ? attrs.display_attr : e.attributes.display_attr;
    // The enum's transparent marker is inherited only when neither level has a display string and
    // the variant has no marker of its own.
    if (display)
      attrs.display_attr = expanded(*display, v.fields);
    else if (!attrs.transparent_attr)
      attrs.transparent_attr = e.attributes.transparent_attr;
    e.variants.push(take(v));
  }
  e.name = item.ident;
  e.item_generics = &item.generics;
  *out = take(e);
  return kOk;
}

Status Input::from_syntax(const DeriveInput &item, Input *out) {
  switch (item.kind) {
  case DataKind::Struct:
    out->which = Case::Struct;
    return struct_from_syntax(item, &out->struct_);
  case DataKind::Enum:
    out->which = Case::Enum;
    return enum_from_syntax(item, &out->enum_);
  case DataKind::Union:
    // Unions end here, so later stages have just the two cases to handle.
    return error_spanning(item.tokens, "union as errors are not supported");
  }
  KX_UNREACHABLE();
}

} // namespace kx
