// Shared helpers of the engine's unit tests.
#ifndef KESTRIX_TESTS_SUPPORT_H
#define KESTRIX_TESTS_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "syntax/lex.h"

namespace kx::test {

// Runs `f` inside a guarded call with its own arena; an internal error fails
// the test with its message.
template <class F> void guarded(F f) {
  auto trampoline = [](void *p) { (*static_cast<F *>(p))(); };
  if (const char *message = run_guarded(trampoline, &f))
    ADD_FAILURE() << "internal error: " << message;
}

inline std::string str(Str s) { return std::string(s.ptr, s.len); }

// Source text lexed with a span per token, so spans can be checked as the
// text they cover.
struct Source {
  explicit Source(const char *text) : map(Str(text)) {
    Status s = lex(Str(text), buf, &map);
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

#define EXPECT_TOKENS(actual, expected_rust)                                   \
  EXPECT_EQ(::kx::test::printed(actual), ::kx::test::canonical(expected_rust))

} // namespace kx::test

#endif // KESTRIX_TESTS_SUPPORT_H
