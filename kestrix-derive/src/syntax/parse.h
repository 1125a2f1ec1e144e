// The syntax tree of a derive input and its parser.
//
// Nodes keep the tokens they were parsed from (`tokens`), so an error can
// span a node and a type can be re-emitted exactly as written, spans
// included. Nodes point into the input buffer, which outlives them.
#ifndef KESTRIX_SYNTAX_PARSE_H
#define KESTRIX_SYNTAX_PARSE_H

#include "syntax/error.h"

namespace kx {

struct Type;

// ---- Paths and types ---------------------------------------------------------

enum class GenericArgKind : uint8_t {
  Lifetime,   // 'a
  Type,       // T
  Const,      // 3, -1, { N + 1 }
  AssocType,  // Item = T, Item<'a> = T
  AssocConst, // N = 3 (only when the value cannot be a type)
  Constraint, // Item: Bound
};

struct GenericArg {
  GenericArgKind kind;
  Tokens tokens;
  const Token *name = nullptr; // Lifetime: the identifier after `'`;
                               // AssocType/AssocConst/Constraint: the name
  const Type *ty = nullptr;    // Type, and the value of an AssocType
};

enum class PathArgs : uint8_t { None, Angle, Paren };

struct PathSegment {
  const Token *ident;
  PathArgs args_kind = PathArgs::None;
  Vec<GenericArg> args;         // Angle: the arguments in order
  Vec<const Type *> inputs;     // Paren: `Fn(A, B)`
  const Type *output = nullptr; // Paren: `-> R`, or null
  Tokens tokens;
};

struct Path {
  bool leading_colon = false;
  Vec<PathSegment> segments; // never empty once parsed
  Tokens tokens;
};

enum class TypeKind : uint8_t {
  Path,        // a::B<T>, <T as Tr>::X, Fn(A) -> B
  Reference,   // &'a mut T
  Ptr,         // *const T, *mut T
  Slice,       // [T]
  Array,       // [T; N]
  Tuple,       // (), (A,), (A, B)
  BareFn,      // for<'a> unsafe extern "C" fn(A, ...) -> B
  TraitObject, // dyn A + B + 'a, and the bare form `A + Send`
  ImplTrait,   // impl A + B
  Never,       // !
  Infer,       // _
  Macro,       // m!(...)
  Paren,       // (T)
  Group,       // an invisible group around a type, as macro_rules! passes $t:ty
};

struct Type {
  TypeKind kind;
  Tokens tokens;
  // Path: the path; with a qualified self (`<T as Tr>::X`) `qself` is the
  // self type and `path` the rest, `Tr::X`. Macro: the macro's path.
  Path path;
  const Type *qself = nullptr;
  bool has_qself = false;
  // Reference: the identifier of its lifetime (after the `'`), or null.
  const Token *lifetime = nullptr;
  bool is_mut = false; // Reference, Ptr
  // Reference, Ptr, Slice, Array, Paren, Group: the inner type.
  const Type *elem = nullptr;
  // Tuple: the element types; BareFn: the parameter types.
  Vec<const Type *> elems;
};

// The type itself, looking through the invisible groups a macro wraps
// around a substituted `$t:ty`, so queries on a generated item's types
// answer as for the same type written by hand.
inline const Type &ungroup(const Type &ty) {
  const Type *t = &ty;
  while (t->kind == TypeKind::Group)
    t = t->elem;
  return *t;
}

// ---- Attributes ----------------------------------------------------------------

enum class AttrForm : uint8_t {
  Bare,      // #[path]
  List,      // #[path(...)], #[path[...]], #[path{...}]
  NameValue, // #[path = value]
};

struct Attribute {
  Tokens tokens; // from `#` to the closing `]`
  Path path;
  // The path when it is one identifier with no leading `::` and no arguments,
  // else null. Helper attributes are recognised only in this form.
  const Token *single_ident = nullptr;
  AttrForm form = AttrForm::Bare;
  // List: the argument group's Open token; NameValue: the `=`.
  const Token *args_at = nullptr;
  // List: the group's contents; NameValue: the value's tokens.
  Tokens args;
};

// ---- Generics ------------------------------------------------------------------

enum class ParamKind : uint8_t { Lifetime, Type, Const };

struct GenericParam {
  ParamKind kind;
  Tokens tokens;          // the whole parameter, attributes and default included
  Tokens without_default; // the same up to its `= default`, if any
  const Token *ident;     // its name (for a lifetime, the identifier after `'`)
};

struct WhereClause {
  const Token *where_token = nullptr; // null for a clause made by the engine
  Vec<Tokens> predicates;             // each without its separating comma
  bool trailing_comma = false;        // the written clause ended with `,`
};

struct Generics {
  Vec<GenericParam> params;
  bool has_where = false;
  WhereClause where_clause;

  bool has_type_params() const;
};

// The generics split for an implementation:
// `impl <params, bounds kept, defaults dropped>` ...
void append_impl_generics(TokenBuf &out, const Generics &g);
// ... `for Type <names only>` ...
void append_ty_generics(TokenBuf &out, const Generics &g);
// ... `where predicates`: nothing when there are no predicates, else `where`
// and the predicates joined by `,`, with the written trailing comma when the
// clause is the written one.
void append_where_clause(TokenBuf &out, const WhereClause &w);

// ---- Derive input ------------------------------------------------------------

enum class Style : uint8_t { Named, Unnamed, Unit };

struct FieldSyn {
  Vec<Attribute> attrs;
  Tokens vis;                   // empty for the inherited visibility
  const Token *ident = nullptr; // null for a tuple field
  const Type *ty;
  Tokens tokens; // the whole field: attributes, visibility, name and type
};

struct FieldsSyn {
  Style style = Style::Unit;
  Vec<FieldSyn> fields;
};

struct VariantSyn {
  Vec<Attribute> attrs;
  const Token *ident;
  FieldsSyn fields;
  Tokens discriminant; // the expression after `=`, or empty
  Tokens tokens;       // the whole variant, attributes included
};

enum class DataKind : uint8_t { Struct, Enum, Union };

struct DeriveInput {
  Vec<Attribute> attrs;
  Tokens vis;
  const Token *ident;
  Generics generics;
  DataKind kind;
  FieldsSyn fields;         // Struct and Union
  Vec<VariantSyn> variants; // Enum
  Tokens tokens;            // the whole item
};

// Parses a struct, enum or union as the compiler hands it to a derive.
Status parse_derive_input(Tokens input, DeriveInput *out);

// Parses one type from `c`, leaving `c` after it.
Status parse_type(Cursor &c, const Type **out);
// The same, without a top-level `+` list of bounds (as after `as` or `->`).
Status parse_type_no_plus(Cursor &c, const Type **out);

// `<params>` when `c` is at `<` (nothing otherwise), into `out->params`.
Status parse_generics(Cursor &c, Generics *out);
// `where predicates` when `c` is at `where` (nothing otherwise), into `out`.
Status parse_where_clause(Cursor &c, Generics *out);

// A path in expression position: an optional leading `::` or qualified
// `<T as Tr>::` start, then segments with optional `::<...>` arguments.
Status parse_expr_path(Cursor &c);
// `::<generic arguments>` when `c` is at `::`; nothing otherwise.
Status parse_optional_turbofish(Cursor &c);

// ---- Parse helpers -------------------------------------------------------------

// Remembers what was looked for at one position, to report "expected X or Y"
// ("unexpected end of input, expected ..." at the end of the scope).
class Lookahead {
public:
  explicit Lookahead(Cursor &c) : cursor_(c) {}
  bool peek_ident(Str word); // describes itself as `word`
  bool peek_punct(char c);   // as `c`
  // Records `description` for the message and answers `seen`.
  bool check(bool seen, Str description);
  Status error();

private:
  Cursor &cursor_;
  Str tried_[8];
  uint32_t count_ = 0;
};

// An identifier that is not a keyword or `_`, as a name.
Status parse_ident(Cursor &c, const Token **out);
// A strict or reserved keyword: no name unless written raw (`r#type`).
bool is_rust_keyword(Str word);
// A keyword, or `_`: words that are never a plain identifier.
inline bool is_reserved_word(Str word) { return word == "_" || is_rust_keyword(word); }

// "unexpected token" at the next token of `c`.
Status unexpected_token(Cursor &c);

} // namespace kx

#endif // KESTRIX_SYNTAX_PARSE_H
