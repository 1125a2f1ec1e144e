/*
 * Makes errors in the call's arena, where each only views its message bytes, and renders one as
 * tokens.
 */
#include "syntax/error.h"

namespace kx {

Status error_at(Span span, Str message) { return arena_new(Error{message, span, span}); }

Status error_spanning(Tokens tokens, Str message) {
  return arena_new(Error{message, tokens.first_span(), tokens.last_span()});
}

void append_compile_error(TokenBuf &out, const Error &error) {
  out.puncts("::", error.start);
  out.ident("core", error.start);
  out.puncts("::", error.start);
  out.ident("compile_error", error.start);
  out.punct('!', false, error.start);
  // Braces let the macro call stand as an item without a trailing semicolon.
  out.open(Delim::Brace, error.end);
  out.string_literal(error.message, error.end);
  out.close();
}

} // namespace kx
