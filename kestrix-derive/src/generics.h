// Generic scope, and the bounds generated implementations infer: which type
// parameters a field's type mentions, and the where clause each impl gets.
// The syntax of generics (parsing, splitting for an impl) is in
// syntax/parse_type.cpp.
#ifndef KESTRIX_GENERICS_H
#define KESTRIX_GENERICS_H

#include "attr.h"

namespace kx {

class ParamsInScope {
public:
  explicit ParamsInScope(const Generics &generics);
  // Whether `ty` mentions one of the item's type parameters.
  bool intersects(const Type &ty) const;

private:
  Vec<Str> type_param_names_; // sorted
  friend void crawl(const ParamsInScope &params, const Type &ty, bool *found);
};

void crawl(const ParamsInScope &params, const Type &ty, bool *found);

// Facts of the form "this type needs that bound", de-duplicated by text and
// kept in first-insertion order.
class InferredBounds {
public:
  void insert(Tokens ty, Tokens bound);
  void insert(Tokens ty, Trait bound);
  // The item's where clause followed by one predicate per inferred type.
  WhereClause augment_where_clause(const Generics &generics) const;

private:
  struct Entry {
    Tokens ty;
    Str key;
    Vec<Str> seen_bounds; // sorted texts
    TokenBuf bound_list;  // bounds joined by `+`
  };
  Entry *entry_for(Str key);
  Vec<Entry *> type_order_; // first-insertion order
  StrMap by_key_;           // key to position in type_order_
};

} // namespace kx

#endif // KESTRIX_GENERICS_H
