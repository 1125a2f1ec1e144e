#include "syntax/quote.h"

#include <stdint.h>

#include "syntax/lex.h"

namespace kx {

namespace {

// A lexed template, kept for the life of the process. A hole is stored as
// one `$` punctuation token whose text is the hole's name, and `holes` lists
// where they are, so that the runs between them are copied whole. Open and
// Close keep only their delimiter: the output buffer pairs them again.
struct Template {
  const char *key;
  const Token *tokens;
  uint32_t len;
  const uint32_t *holes;
  uint32_t hole_count;
  Template *next;
};

constexpr uint32_t kBuckets = 64;

// Zero-initialised POD, so there is no constructor to run. Templates are
// malloc'd outside the per-call arena so that they outlive the call, and
// shared by every thread: a per-thread cache would be lost (leaked) with
// each thread the compiler runs a derive on. Entries are only ever added,
// at a bucket's head with a compare-and-swap, and never freed.
Template *cache[kBuckets];

Template *compile(const char *tmpl) {
  TokenBuf lexed;
  if (lex(Str(tmpl), lexed, nullptr))
    KX_UNREACHABLE();
  Tokens in = lexed.view();

  // One token per `$name` pair; the text of every identifier and literal is
  // copied, since the lexer's may point into the arena.
  uint32_t count = 0;
  size_t text_bytes = 0;
  for (uint32_t i = 0; i < in.len; ++i) {
    const Token &t = in[i];
    if (t.is_punct('$') && i + 1 < in.len && in[i + 1].kind == Kind::Ident) {
      text_bytes += in[i + 1].text.len;
      ++i;
    } else {
      text_bytes += t.text.len;
    }
    ++count;
  }

  Token *tokens = static_cast<Token *>(heap_resize(nullptr, sizeof(Token) * count));
  char *text = static_cast<char *>(heap_resize(nullptr, text_bytes));
  uint32_t *holes = static_cast<uint32_t *>(heap_resize(nullptr, sizeof(uint32_t) * count));
  uint32_t n = 0;
  uint32_t hole_count = 0;
  for (uint32_t i = 0; i < in.len; ++i) {
    Token t = in[i];
    if (t.is_punct('$') && i + 1 < in.len && in[i + 1].kind == Kind::Ident) {
      t.text = in[++i].text;
      // The lexer joined the operator before `$` to it; the hole ends it.
      if (n && tokens[n - 1].kind == Kind::Punct)
        tokens[n - 1].joint = false;
      holes[hole_count++] = n;
    }
    if (!t.text.empty()) {
      memcpy(text, t.text.ptr, t.text.len);
      t.text = Str(text, t.text.len);
      text += t.text.len;
    }
    t.jump = 0;
    new (At{tokens + n++}) Token(t);
  }

  Template *entry = static_cast<Template *>(heap_resize(nullptr, sizeof(Template)));
  *entry = Template{tmpl, tokens, count, holes, hole_count, nullptr};
  return entry;
}

const Template *lookup(const char *tmpl) {
  uint32_t bucket = static_cast<uint32_t>((reinterpret_cast<uintptr_t>(tmpl) >> 3) % kBuckets);
  Template *head = atomic_load(&cache[bucket]);
  for (const Template *t = head; t; t = t->next)
    if (t->key == tmpl)
      return t;
  // Two threads may both compile a template; both entries are equal, and
  // the one found first serves.
  Template *fresh = compile(tmpl);
  do
    fresh->next = head;
  while (!atomic_compare_exchange(&cache[bucket], &head, fresh));
  return fresh;
}

#ifdef KX_CHECK_TEMPLATES
// Every hole given is one the template has: a name that matches none is a
// generator's mistake that would otherwise drop tokens without a word.
void check_holes_given(const Template &t, const Hole *holes, uint32_t count) {
  for (uint32_t h = 0; h < count; ++h) {
    bool found = false;
    for (uint32_t k = 0; k < t.hole_count && !found; ++k)
      found = t.tokens[t.holes[k]].text == holes[h].name;
    if (!found)
      KX_UNREACHABLE();
  }
}
#endif

} // namespace

void quote(TokenBuf &out, Span span, const char *tmpl, const Hole *holes, uint32_t count) {
  const Template *t = lookup(tmpl);
#ifdef KX_CHECK_TEMPLATES
  check_holes_given(*t, holes, count);
#endif
  const Span ident_span = resolved_at_call_site(span);
  uint32_t run = 0;
  for (uint32_t k = 0; k < t->hole_count; ++k) {
    uint32_t at = t->holes[k];
    out.append_template(Tokens{t->tokens + run, at - run}, span, ident_span);
    const Token &hole = t->tokens[at];
    uint32_t h = 0;
    while (h < count && holes[h].name != hole.text)
      ++h;
    if (h == count)
      KX_UNREACHABLE();
    out.append(holes[h].tokens);
    run = at + 1;
  }
  out.append_template(Tokens{t->tokens + run, t->len - run}, span, ident_span);
}

} // namespace kx
