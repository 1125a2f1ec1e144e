#include "items.h"

namespace kx::tool {

static bool is_attr_start(const Token *t, const Token *end) {
  if (!t->is_punct('#'))
    return false;
  const Token *n = t + 1;
  if (n < end && n->is_punct('!'))
    ++n;
  return n < end && n->is_open(Delim::Bracket);
}

// Past the group opened at `t`.
static const Token *past_group(const Token *t) { return t + t->jump + 1; }

// Whether a comma-separated list of derive paths names `Error`; returns the
// identifier that does, or null.
static const Token *derive_list_error(Tokens list) {
  const Token *last_ident = nullptr;
  for (const Token *t = list.begin(); t < list.end(); ++t) {
    if (t->kind == Kind::Open) {
      t += t->jump;
      last_ident = nullptr;
    } else if (t->is_punct(',')) {
      if (last_ident && last_ident->is_ident("Error"))
        return last_ident;
      last_ident = nullptr;
    } else if (t->kind == Kind::Ident) {
      last_ident = t;
    } else if (!t->is_punct(':')) {
      last_ident = nullptr;
    }
  }
  return last_ident && last_ident->is_ident("Error") ? last_ident : nullptr;
}

// The contents of an attribute (inside `#[...]`): `derive(...)`, or a
// `cfg_attr(predicate, attributes...)` that holds one. Nested `cfg_attr`s are
// followed to a small fixed depth, more than any real code uses.
static const Token *attr_error(Tokens contents, int depth) {
  if (contents.len < 2 || contents[0].kind != Kind::Ident || !contents[1].is_open(Delim::Paren))
    return nullptr;
  const Token *group = &contents[1];
  Tokens inner{group + 1, group->jump - 1};
  if (contents[0].is_ident("derive"))
    return derive_list_error(inner);
  if (!contents[0].is_ident("cfg_attr") || depth >= 8)
    return nullptr;
  // Each attribute after the predicate, split at top-level commas.
  bool past_predicate = false;
  const Token *from = inner.begin();
  for (const Token *t = inner.begin(); t <= inner.end(); ++t) {
    if (t < inner.end() && t->kind == Kind::Open) {
      t += t->jump;
      continue;
    }
    if (t < inner.end() && !t->is_punct(','))
      continue;
    if (past_predicate)
      if (const Token *e = attr_error(between(from, t), depth + 1))
        return e;
    past_predicate = true;
    from = t + 1;
  }
  return nullptr;
}

static const Token *derives_error(const Token *from, const Token *to) {
  for (const Token *t = from; t < to; ++t) {
    if (!is_attr_start(t, to))
      continue;
    const Token *group = t + 1;
    if (group->is_punct('!'))
      ++group;
    if (const Token *e = attr_error(Tokens{group + 1, group->jump - 1}, 0))
      return e;
    t = group + group->jump;
  }
  return nullptr;
}

// Past the end of the item whose keyword is at `kw`: its brace body, or the
// `;` after a unit or tuple struct. Angle brackets are counted so that a
// braced const argument in the generics does not end it. At a stray end of
// the scope the item ends there, and the parser says what is wrong.
static const Token *item_end(const Token *kw, const Token *end) {
  const Token *t = kw + 1;
  uint32_t angles = 0;
  const Token *prev = nullptr;
  while (t < end) {
    if (t->kind == Kind::Close)
      return t;
    if (t->kind == Kind::Open) {
      if (angles == 0 && t->delim == Delim::Brace)
        return past_group(t);
      prev = t;
      t = past_group(t);
      continue;
    }
    if (t->is_punct('<')) {
      ++angles;
    } else if (t->is_punct('>')) {
      bool arrow =
          prev && prev->kind == Kind::Punct && prev->joint && (prev->ch == '-' || prev->ch == '=');
      if (!arrow && angles > 0)
        --angles;
    } else if (t->is_punct(';') && angles == 0) {
      return t + 1;
    }
    prev = t;
    ++t;
  }
  return end;
}

// A keyword followed by a name: what follows `struct` in a code template
// (`struct #name` in quote!) is no item.
static bool is_item_keyword(const Token *t, const Token *end) {
  if (!(t->is_ident("struct") || t->is_ident("enum") || t->is_ident("union")))
    return false;
  return t + 1 < end && t[1].kind == Kind::Ident;
}

// Keywords that may stand before a `!` that negates: `if !(a) {}` is no
// macro call.
static bool negation_may_follow(const Token &t) {
  static constexpr Str kKeywords[] = {"if", "while", "match", "return",
                                      "in", "break", "else",  "yield"};
  for (Str k : kKeywords)
    if (t.text == k)
      return true;
  return false;
}

// The group holding a macro call's input, when `t` is the `!` of one.
static const Token *macro_call_body(const Token *t, const Token *begin, const Token *end) {
  if (!t->is_punct('!') || t == begin || t + 1 >= end || t[1].kind != Kind::Open)
    return nullptr;
  const Token &name = t[-1];
  if (name.kind != Kind::Ident || negation_may_follow(name))
    return nullptr;
  return t + 1;
}

void find_items(Tokens file, Vec<Item> &out) {
  const Token *begin = file.begin();
  const Token *end = file.end();
  const Token *start = nullptr;     // first attribute or `pub` of the item ahead
  const Token *macro_end = nullptr; // past the outermost macro call body around `t`
  for (const Token *t = begin; t < end;) {
    if (macro_end && t >= macro_end)
      macro_end = nullptr;
    if (!macro_end)
      if (const Token *body = macro_call_body(t, begin, end))
        macro_end = past_group(body);
    if (is_attr_start(t, end)) {
      const Token *group = t[1].is_punct('!') ? t + 2 : t + 1;
      // An inner attribute belongs to the scope, not to what follows.
      if (group == t + 1 && !start)
        start = t;
      t = past_group(group);
      continue;
    }
    if (t->is_ident("pub")) {
      if (!start)
        start = t;
      ++t;
      if (t < end && t->is_open(Delim::Paren))
        t = past_group(t);
      continue;
    }
    if (t->is_ident("macro_rules") && t + 3 < end && t[1].is_punct('!') &&
        t[2].kind == Kind::Ident && t[3].kind == Kind::Open) {
      start = nullptr;
      t = past_group(t + 3);
      continue;
    }
    if (is_item_keyword(t, end)) {
      const Token *from = start ? start : t;
      const Token *to = item_end(t, end);
      out.push(Item{between(from, to), t, t + 1, derives_error(from, t), macro_end != nullptr});
    }
    // Any other token ends the prefix; groups are entered, so items nested
    // in blocks and macro calls are found too.
    start = nullptr;
    ++t;
  }
}

} // namespace kx::tool
