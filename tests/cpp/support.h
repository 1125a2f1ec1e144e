// Shared helpers of the engine's unit tests.
#ifndef KESTRIX_TESTS_SUPPORT_H
#define KESTRIX_TESTS_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "ast.h"
#include "syntax/lex.h"
#include "syntax/parse.h"

namespace kx::test {

// Runs `f` inside a guarded call with its own arena; an internal error fails
// the test with its message and, when it named one, the engine's source line.
template <class F> void guarded(F f) {
  auto trampoline = [](void *p) { (*static_cast<F *>(p))(); };
  CodeSite site;
  if (const char *message = run_guarded(trampoline, &f, &site)) {
    if (site.file)
      ADD_FAILURE_AT(site.file, static_cast<int>(site.line)) << "internal error: " << message;
    else
      ADD_FAILURE() << "internal error: " << message;
  }
}

inline std::string str(Str s) { return std::string(s.ptr, s.len); }

// `*` for a span resolved at the call site, else nothing: appended to the
// text a span covers where a test tells both.
inline const char *resolution(Span span) { return span & kResolvedAtCallSite ? "*" : ""; }

// Source text lexed with a span per token, so spans can be checked as the
// text they cover; `$( ... )` is an invisible group, as macro_rules! passes a
// substituted fragment.
struct Source {
  explicit Source(const char *text) : map(Str(text)) {
    Status s = lex_with_invisible_groups(Str(text), buf, &map);
    if (s)
      ADD_FAILURE() << "lex error: " << str(s->message);
  }
  Tokens tokens() const { return buf.view(); }
  std::string text(Span span) const { return str(map.text(span)); }

  TokenBuf buf;
  SourceMap map;
};

// The canonical printing of Rust text: lexed, then printed, so expectations
// are written as ordinary Rust.
inline std::string canonical(const char *rust) {
  TokenBuf b;
  Status s = lex(Str(rust), b, nullptr);
  if (s)
    return "<lex error: " + str(s->message) + ">";
  return str(to_str(b.view()));
}

inline std::string printed(Tokens t) { return str(to_str(t)); }

// The source text from the start of `start` to the end of `end`.
inline std::string covered(const Source &src, Span start, Span end) {
  const SourceMap::Location *a = src.map.find(start);
  const SourceMap::Location *b = src.map.find(end);
  if (!a || !b)
    return "<call site>";
  return str(src.map.source().sub(a->begin, b->end - a->begin));
}

// The source text a token range covers, from its first tree to its last.
inline std::string covered(const Source &src, Tokens t) {
  return t.empty() ? "" : covered(src, t.first_span(), t.last_span());
}

inline std::string covered(const Source &src, const Error &e) {
  return covered(src, e.start, e.end);
}

// "ok", or "message @ covered text" for an error.
inline std::string reported(const Source &src, Status s) {
  return s ? str(s->message) + " @ " + covered(src, *s) : "ok";
}

// Parses `src` as a derive input. A parse error fails the test, naming `what`
// and the text the error points at, and gives false.
inline bool parse_item(const Source &src, DeriveInput *item, const char *what) {
  Status s = parse_derive_input(src.tokens(), item);
  if (s)
    ADD_FAILURE() << what << ": parse error: " << reported(src, s);
  return !s;
}

// One item lexed, parsed and built into the model; a parse or model error
// fails the test and is kept in `status`.
struct Built {
  explicit Built(const char *rust) : src(rust) {
    Status parsed = parse_derive_input(src.tokens(), &item);
    status = parsed ? parsed : Input::from_syntax(item, &input);
    if (status)
      ADD_FAILURE() << rust << (parsed ? ": parse error: " : ": model error: ")
                    << reported(src, status);
  }
  std::string text(Span s) const { return s == kCallSite ? "<call site>" : src.text(s); }

  Source src;
  DeriveInput item{};
  Input input{};
  Status status = kOk;
};

#define EXPECT_TOKENS(actual, expected_rust)                                                       \
  EXPECT_EQ(::kx::test::printed(actual), ::kx::test::canonical(expected_rust))

} // namespace kx::test

#endif // KESTRIX_TESTS_SUPPORT_H
