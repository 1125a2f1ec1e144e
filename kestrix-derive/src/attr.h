// The attribute layer: reading the helper attributes of one node into an
// `Attrs` record (`get`), the format-argument reader that rewrites the
// `.field` shorthand (`parse_token_expr`), and the `Display` and `Trait`
// records with their token forms. It knows syntax only, nothing of the model.
#ifndef KESTRIX_ATTR_H
#define KESTRIX_ATTR_H

#include "syntax/parse.h"

namespace kx {

// The formatting traits, smallest first.
enum class Trait : uint8_t {
  Debug,
  Display,
  Octal,
  LowerHex,
  UpperHex,
  Pointer,
  Binary,
  LowerExp,
  UpperExp,
};

// Each trait's name and the last character of the format spec that asks for
// it, in the order of `Trait`. Display, asked for by any other spec, has none.
inline constexpr struct {
  Str name;
  char spec;
} kTraits[] = {
    {"Debug", '?'},   {"Display", 0},  {"Octal", 'o'},    {"LowerHex", 'x'}, {"UpperHex", 'X'},
    {"Pointer", 'p'}, {"Binary", 'b'}, {"LowerExp", 'e'}, {"UpperExp", 'E'},
};
static_assert(sizeof(kTraits) / sizeof(kTraits[0]) == static_cast<size_t>(Trait::UpperExp) + 1,
              "one row per trait");

// Appends `::core::fmt::$Trait`, at the call site.
void append_trait(TokenBuf &out, Trait t);

// The same table by spec character, made at compile time.
struct TraitsBySpec {
  Trait of[128];
};
constexpr TraitsBySpec traits_by_spec() {
  TraitsBySpec t{};
  for (Trait &trait : t.of)
    trait = Trait::Display;
  for (uint32_t i = 0; i < sizeof(kTraits) / sizeof(kTraits[0]); ++i)
    if (kTraits[i].spec)
      t.of[static_cast<uint8_t>(kTraits[i].spec)] = static_cast<Trait>(i);
  return t;
}
inline constexpr TraitsBySpec kTraitsBySpec = traits_by_spec();

// The trait a format spec (the text after `:` in a placeholder) asks for,
// by its last character.
inline Trait trait_of_spec(Str spec) {
  if (spec.empty())
    return Trait::Display;
  uint8_t last = static_cast<uint8_t>(spec[spec.len - 1]);
  return last < 128 ? kTraitsBySpec.of[last] : Trait::Display;
}

// A (field position, trait) pair; sets of them are kept sorted by position,
// then trait.
struct FieldTrait {
  uint32_t position;
  Trait trait;
};
bool operator<(FieldTrait a, FieldTrait b);
bool operator==(FieldTrait a, FieldTrait b);

// One `#[error("...", args)]`.
struct Display {
  const Attribute *attribute;
  const Token *format_literal; // the string literal token (text and span)
  Tokens arg_tokens;           // after the literal, leading comma included
  bool needs_write_macro;
  bool uses_display_adapter;
  Vec<FieldTrait> field_trait_uses; // sorted, no duplicates

  // A copy sharing the trait set, for a rewrite that replaces the arguments
  // and the trait set whole.
  Display share() const {
    return Display{attribute,         format_literal,       arg_tokens,
                   needs_write_macro, uses_display_adapter, field_trait_uses.share()};
  }
  // The body expression of a generated `fmt`: `::core::write!(...)` or
  // `__formatter.write_str(...)`.
  void append_tokens(TokenBuf &out) const;
};

// One `#[error(transparent)]`.
struct TransparentAttr {
  const Attribute *attribute;
  Span keyword_span;
};

struct Attrs {
  const Display *display_attr = nullptr;
  const Attribute *source_attr = nullptr;
  const Attribute *backtrace_attr = nullptr;
  const Attribute *from_attr = nullptr;
  const TransparentAttr *transparent_attr = nullptr;
};

// Reads a node's attributes. Other attributes are passed over unread.
Status get(const Vec<Attribute> &attributes, Attrs *out);

// Reads the arguments after a format literal, rewriting the `.field` and `.0`
// shorthands to the local names the display pattern binds.
Status parse_token_expr(Cursor &stream, bool at_expression_start, TokenBuf &out);

} // namespace kx

#endif // KESTRIX_ATTR_H
