// The driver and the generators.
#ifndef KESTRIX_EXPAND_H
#define KESTRIX_EXPAND_H

#include "ast.h"

namespace kx {

// The output for one parsed item: the implementations, or one compile error
// and the fallback implementations.
void derive(const DeriveInput &item, TokenBuf &out);
Status try_expand(const DeriveInput &item, TokenBuf &out);
void fallback(const DeriveInput &item, const Error &error, TokenBuf &out);

void impl_struct(const Struct &input, TokenBuf &out);
void impl_enum(const Enum &input, TokenBuf &out);

// Shared helpers of both generators.
const Type *type_parameter_of_option(const Type &ty);
bool type_is_option(const Type &ty);
Tokens unoptional_type(const Type &ty);
void fields_pat(const Vec<Field> &fields, TokenBuf &out);
void from_initializer(const Field &from_field, const Field *backtrace_field, TokenBuf &out);
void use_as_display(bool flag, TokenBuf &out);

} // namespace kx

#endif // KESTRIX_EXPAND_H
