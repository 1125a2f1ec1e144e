#include "generics.h"

namespace kx {

// Types come from the parser, which bounds their nesting already; the walk
// keeps its own limit so that it never depends on that.
constexpr uint32_t kMaxDepth = 256;

// Position of `s` in the sorted `v`, or where it would go; `*found` says which.
static uint32_t sorted_find(const Vec<Str> &v, Str s, bool *found) {
  uint32_t lo = 0, hi = v.size();
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (v[mid] < s)
      lo = mid + 1;
    else
      hi = mid;
  }
  *found = lo < v.size() && v[lo] == s;
  return lo;
}

// Inserts `s` into the sorted `v`; false when it was there already.
static bool sorted_insert(Vec<Str> &v, Str s) {
  bool found;
  uint32_t at = sorted_find(v, s, &found);
  if (found)
    return false;
  v.insert(at, s);
  return true;
}

// ---- ParamsInScope -------------------------------------------------------------

ParamsInScope::ParamsInScope(const Generics &generics) {
  for (const GenericParam &p : generics.params)
    if (p.kind == ParamKind::Type)
      sorted_insert(type_param_names_, p.ident->text);
}

bool ParamsInScope::intersects(const Type &ty) const {
  bool found = false;
  crawl(*this, ty, &found);
  return found;
}

static void crawl_at(const Vec<Str> &names, const Type &written, bool *found, uint32_t depth) {
  const Type &ty = ungroup(written);
  if (ty.kind != TypeKind::Path || depth >= kMaxDepth)
    return;
  const Path &path = ty.path;
  if (!ty.has_qself && !path.leading_colon && path.segments.size() == 1 &&
      path.segments[0].args_kind == PathArgs::None) {
    bool hit;
    sorted_find(names, path.segments[0].ident->text, &hit);
    if (hit)
      *found = true;
  }
  for (const PathSegment &seg : path.segments) {
    if (seg.args_kind != PathArgs::Angle)
      continue;
    for (const GenericArg &arg : seg.args)
      if (arg.kind == GenericArgKind::Type)
        crawl_at(names, *arg.ty, found, depth + 1);
  }
}

void crawl(const ParamsInScope &params, const Type &ty, bool *found) {
  crawl_at(params.type_param_names_, ty, found, 0);
}

// ---- InferredBounds ------------------------------------------------------------

void InferredBounds::insert(Tokens ty, Tokens bound) {
  Str key = to_str(ty);
  Entry *entry = nullptr;
  for (Entry *e : type_order_)
    if (e->key == key) {
      entry = e;
      break;
    }
  if (!entry) {
    // Copied, so callers may pass tokens of a buffer that does not outlive
    // the call.
    TokenBuf *owned = arena_new(TokenBuf());
    owned->append(ty);
    entry = arena_new(Entry{owned->view(), key, Vec<Str>(), TokenBuf()});
    type_order_.push(entry);
  }
  if (!sorted_insert(entry->seen_bounds, to_str(bound)))
    return;
  if (!entry->bound_list.empty())
    entry->bound_list.punct('+', false);
  entry->bound_list.append(bound);
}

void InferredBounds::insert(Tokens ty, Trait bound) {
  TokenBuf b;
  append_trait(b, bound);
  insert(ty, b.view());
}

WhereClause InferredBounds::augment_where_clause(const Generics &generics) const {
  WhereClause clause;
  if (generics.has_where) {
    clause = generics.where_clause;
    clause.predicates = clause.predicates.clone();
  }
  for (const Entry *e : type_order_) {
    TokenBuf *predicate = arena_new(TokenBuf());
    predicate->append(e->ty);
    predicate->punct(':', false);
    predicate->append(e->bound_list.view());
    clause.predicates.push(predicate->view());
    // The written trailing comma now separates; the clause ends without one.
    clause.trailing_comma = false;
  }
  return clause;
}

} // namespace kx
