// Reading literal tokens: string values with escapes resolved, integers.
#ifndef KESTRIX_SYNTAX_LIT_H
#define KESTRIX_SYNTAX_LIT_H

#include "syntax/token.h"

namespace kx {

// A plain or raw string literal (`"..."`, `r"..."`, `r#"..."#`), with no
// byte or C prefix.
bool is_string_literal(const Token &t);

// Whether a string literal ends in a suffix (`"x"suffix`), which the
// language refuses on strings everywhere but in a macro's own tokens.
bool has_string_suffix(const Token &t);

// The value of a string literal with its escapes resolved (in the arena).
// Only for tokens that pass `is_string_literal`.
Str string_value(const Token &t);

// An integer literal (decimal, hex, octal or binary, `_` separators allowed):
// its value, saturated at UINT64_MAX, and its suffix (empty when none).
// False for any other token.
bool int_literal_value(const Token &t, uint64_t *value, Str *suffix);

// A floating-point literal, such as `0.1`, `1e3` or `2.5f32`.
bool is_float_literal(const Token &t);

} // namespace kx

#endif // KESTRIX_SYNTAX_LIT_H
