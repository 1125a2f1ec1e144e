// Skipping over one expression of a format argument list without building a
// syntax tree: just enough grammar to find the `,` that ends the argument.
#ifndef KESTRIX_SCAN_EXPR_H
#define KESTRIX_SCAN_EXPR_H

#include "syntax/error.h"

namespace kx {

// Moves `stream` past one expression, leaving it at the top-level `,` that
// ends the argument or at the end of the stream. Delimited groups are skipped
// whole. On failure the stream's position is meaningless.
Status scan_expr(Cursor &stream);

} // namespace kx

#endif // KESTRIX_SCAN_EXPR_H
