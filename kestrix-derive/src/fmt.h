// Display format expansion: field references inside a format string.
#ifndef KESTRIX_FMT_H
#define KESTRIX_FMT_H

#include "ast.h"

namespace kx {

// Rewrites `display` against the fields of the node that owns it.
void expand_shorthand(Display *display, const Vec<Field> &fields);

// The identifiers that format arguments (`, a = 1, b`) bind by name, sorted
// by text without repeats. Names inside groups are never collected.
Vec<Str> explicit_named_args(Tokens args);

} // namespace kx

#endif // KESTRIX_FMT_H
