// Which field plays which role: the one place that decides it.
#ifndef KESTRIX_PROP_H
#define KESTRIX_PROP_H

#include "ast.h"

namespace kx {

const Field *from_field(const Vec<Field> &fields);
const Field *source_field(const Vec<Field> &fields);
const Field *backtrace_field(const Vec<Field> &fields);
const Field *distinct_backtrace_field(const Field *backtrace_field, const Field *from_field);
bool type_is_backtrace(const Type &ty);

} // namespace kx

#endif // KESTRIX_PROP_H
