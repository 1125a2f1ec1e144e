#include "generics.h"

#include <stdlib.h>

namespace kx {

// Types come from the parser, which bounds their nesting already; the walk
// keeps its own limit so that it never depends on that.
constexpr uint32_t kMaxCrawlDepth = 256;

// ---- ParamsInScope -------------------------------------------------------------

static int compare_names(const void *a, const void *b) {
  return static_cast<const Str *>(a)->compare(*static_cast<const Str *>(b));
}

// Sorted once at the end: inserting each name in place would be quadratic
// in the number of parameters.
ParamsInScope::ParamsInScope(const Generics &generics) {
  for (const GenericParam &p : generics.params)
    if (p.kind == ParamKind::Type)
      type_param_names_.push(p.ident->text);
  Vec<Str> &v = type_param_names_;
  if (v.size() < 2)
    return;
  qsort(v.begin(), v.size(), sizeof(Str), compare_names);
  uint32_t kept = 1;
  for (uint32_t i = 1; i < v.size(); ++i)
    if (v[i] != v[kept - 1])
      v[kept++] = v[i];
  while (v.size() > kept)
    v.pop();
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

static uint32_t hash_str(Str key) {
  uint32_t h = 2166136261u;
  for (char c : key)
    h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

// Puts `e` in the first free slot of its probe sequence.
template <class E> static void place(Vec<E *> &slots, E *e) {
  uint32_t mask = slots.size() - 1;
  uint32_t i = hash_str(e->key) & mask;
  while (slots[i])
    i = (i + 1) & mask;
  slots[i] = e;
}

// The entry for `key`, or null. Items can have thousands of bounded types,
// so this hashes rather than scans.
InferredBounds::Entry *InferredBounds::entry_for(Str key) {
  if (by_key_.empty())
    return nullptr;
  uint32_t mask = by_key_.size() - 1;
  for (uint32_t i = hash_str(key) & mask;; i = (i + 1) & mask) {
    Entry *e = by_key_[i];
    if (!e || e->key == key)
      return e;
  }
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
    type_order_.push(entry);
    // At most half full, so every probe ends at a free slot.
    if (type_order_.size() * 2 > by_key_.size()) {
      uint32_t slots = by_key_.empty() ? 16 : by_key_.size() * 2;
      by_key_ = Vec<Entry *>();
      by_key_.reserve(slots);
      for (uint32_t i = 0; i < slots; ++i)
        by_key_.push(nullptr);
      for (Entry *e : type_order_)
        place(by_key_, e);
    } else {
      place(by_key_, entry);
    }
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
