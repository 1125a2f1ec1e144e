// The input model: the item as the generators see it, and its constructor
// from the parsed item. The records hold data and small queries only; which
// field plays which role is prop's to decide.
#ifndef KESTRIX_AST_H
#define KESTRIX_AST_H

#include "attr.h"

namespace kx {

// How generated code addresses a field: by name, or by position with the
// span chosen when the model is built.
struct Member {
  const Token *ident = nullptr; // named; null for a positional member
  uint32_t index = 0;           // positional
  Span span = kCallSite;        // positional

  bool is_named() const { return ident != nullptr; }
  // Equality ignores spans; a named member never equals a positional one.
  bool operator==(const Member &o) const;
  // Appends the member as written in an expression or pattern: its
  // identifier, or its index as an unsuffixed integer literal.
  void append_tokens(TokenBuf &out) const;
};

struct Field {
  const FieldSyn *syntax;
  Attrs attributes;
  Member member;
  const Type *field_type;
  bool mentions_type_param;
};

struct Variant {
  const VariantSyn *syntax;
  Attrs attributes;
  const Token *name;
  Vec<Field> fields;
};

struct Struct {
  const DeriveInput *syntax;
  Attrs attributes;
  const Token *name;
  const Generics *item_generics;
  Vec<Field> fields;
};

struct Enum {
  const DeriveInput *syntax;
  Attrs attributes;
  const Token *name;
  const Generics *item_generics;
  Vec<Variant> variants;
};

struct Input {
  enum class Case : uint8_t { Struct, Enum } which;
  Struct struct_;
  Enum enum_;

  static Status from_syntax(const DeriveInput &item, Input *out);
};

// The span of `attrs`' format string, else of its `transparent` keyword;
// false when it has neither.
bool attrs_span(const Attrs &attrs, Span *out);

} // namespace kx

#endif // KESTRIX_AST_H
