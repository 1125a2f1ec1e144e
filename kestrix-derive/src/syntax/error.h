// The one diagnostic a derive call can report, and its compile-error form.
#ifndef KESTRIX_SYNTAX_ERROR_H
#define KESTRIX_SYNTAX_ERROR_H

#include "syntax/token.h"

namespace kx {

struct Error {
  Str message;
  Span start;
  Span end;
};

// The outcome of a fallible step: empty on success, else the error that ends
// the derive. Errors are never collected or combined. The compiler rejects a
// call whose status is dropped, so a failed step cannot go unnoticed.
class [[nodiscard]] Status {
public:
  constexpr Status() = default;
  KX_INLINE constexpr Status(const Error *error)
      : error_(error) {} // NOLINT(google-explicit-constructor)

  KX_INLINE constexpr explicit operator bool() const { return error_ != nullptr; }
  constexpr const Error *operator->() const { return error_; }
  constexpr const Error &operator*() const { return *error_; }
  constexpr const Error *get() const { return error_; }
  constexpr bool operator==(Status o) const { return error_ == o.error_; }
  constexpr bool operator!=(Status o) const { return error_ != o.error_; }

private:
  const Error *error_ = nullptr;
};
constexpr Status kOk{};

#define KX_TRY(expr)                                                                               \
  do {                                                                                             \
    if (::kx::Status kx_status_ = (expr))                                                          \
      return kx_status_;                                                                           \
  } while (0)

// How many levels of types, bounds and groups the parsers and the format
// arguments' reader follow: each level is a recursion, and deeper input gets
// the error below rather than risking the stack. Real items stay far below.
constexpr uint32_t kMaxNesting = 256;
constexpr Str kNestingTooDeep = "nesting too deep: kestrix reads at most 256 levels";

// An error at one span.
Status error_at(Span span, Str message);
// An error over a syntax element: from its first token tree to its last.
Status error_spanning(Tokens tokens, Str message);

// `::core::compile_error! { "message" }`: the path and `!` carry the start
// span, the braces and the string literal the end span, so the compiler
// underlines the whole range.
void append_compile_error(TokenBuf &out, const Error &error);

} // namespace kx

#endif // KESTRIX_SYNTAX_ERROR_H
