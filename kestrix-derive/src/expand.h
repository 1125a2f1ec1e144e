// The driver and the generators.
#ifndef KESTRIX_EXPAND_H
#define KESTRIX_EXPAND_H

#include "ast.h"

namespace kx {

// What the generated code may name outside the item: the runtime crate, by
// the name the user's crate gives it (a relative path, so a re-export under
// that name works too), and whether the compiler offers `Error::provide`,
// which only nightly compilers do. The defaults are the nightly form with
// the crate under its own name.
struct Runtime {
  Str crate_name = "kestrix";
  bool provide = true;
};

// The output for one parsed item: the implementations, or one compile error
// and the fallback implementations.
void derive(const DeriveInput &item, TokenBuf &out, const Runtime &runtime = Runtime());
// `*has_backtrace`, when given, tells whether the item carries a backtrace:
// whether its expansion depends on `runtime.provide`.
Status try_expand(const DeriveInput &item, TokenBuf &out, const Runtime &runtime = Runtime(),
                  bool *has_backtrace = nullptr);
void fallback(const DeriveInput &item, const Error &error, TokenBuf &out);

void impl_struct(const Struct &input, const Runtime &runtime, TokenBuf &out);
void impl_enum(const Enum &input, const Runtime &runtime, TokenBuf &out);

// Shared helpers of both generators.
const Type *type_parameter_of_option(const Type &ty);
bool type_is_option(const Type &ty);
Tokens unoptional_type(const Type &ty);
void fields_pat(const Vec<Field> &fields, TokenBuf &out);
void from_initializer(const Field &from_field, const Field *backtrace_field, TokenBuf &out);
void use_as_display(bool flag, Tokens runtime, TokenBuf &out);

} // namespace kx

#endif // KESTRIX_EXPAND_H
