// Validation: the rules a finished model must satisfy before generation,
// checked in a fixed order, one function per rule; the first broken rule is
// the derive's one error.
#ifndef KESTRIX_VALID_H
#define KESTRIX_VALID_H

#include "ast.h"

namespace kx {

Status validate(const Input &input);
bool contains_non_static_lifetime(const Type &ty);

} // namespace kx

#endif // KESTRIX_VALID_H
