#include "generics.h"

namespace kx {

// Types come from the parser, which bounds their nesting already; the walk
// keeps its own limit so that it never depends on that.
constexpr uint32_t kMaxCrawlDepth = 256;

// ---- ParamsInScope -------------------------------------------------------------

// Sorted once at the end: inserting each name in place would be quadratic
// in the number of parameters.
ParamsInScope::ParamsInScope(const Generics &generics) {
  for (const GenericParam &p : generics.params)
    if (p.kind == ParamKind::Type)
      type_param_names_.push(p.ident->text);
  sort_unique(type_param_names_);
}

bool ParamsInScope::intersects(const Type &ty) const {
  bool found = false;
  crawl(*this, ty, &found);
  return found;
}

static void crawl_at(const Vec<Str> &names, const Type &written, bool *found, uint32_t depth) {
  const Type &ty = ungroup(written);
  if (ty.kind != TypeKind::Path || depth >= kMaxCrawlDepth)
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

// The entry for `key`, or null.
InferredBounds::Entry *InferredBounds::entry_for(Str key) {
  const uint32_t *at = by_key_.find(key);
  return at ? type_order_[*at] : nullptr;
}

void InferredBounds::insert(Tokens ty, Tokens bound) {
  Str key = to_str(ty);
  Entry *entry = entry_for(key);
  if (!entry) {
    // Copied, so callers may pass tokens of a buffer that does not outlive
    // the call.
    TokenBuf *owned = arena_new(TokenBuf());
    owned->append(ty);
    entry = arena_new(Entry{owned->view(), key, Vec<Str>(), TokenBuf()});
    by_key_.put(key, type_order_.size());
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
    // The written predicates copied, as the inferred ones are pushed after.
    const WhereClause &written = generics.where_clause;
    clause.where_token = written.where_token;
    clause.predicates = written.predicates.clone();
    clause.trailing_comma = written.trailing_comma;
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
