// Which field plays which role: the one place that decides it, for the
// field list of a struct or of a variant alike. Queries are pure and cheap:
// evaluated again where needed, never stored.
#ifndef KESTRIX_PROP_H
#define KESTRIX_PROP_H

#include "ast.h"

namespace kx {

// The field `From` converts from: the one marked #[from].
const Field *from_field(const Vec<Field> &fields);
// The field `source` returns: marked #[from] or #[source], else one named
// `source` in an unmarked list.
const Field *source_field(const Vec<Field> &fields);
// The field `provide` gives: marked #[backtrace], else of a backtrace type.
const Field *backtrace_field(const Vec<Field> &fields);
// The backtrace field `From` must capture: none when it is the converted
// value itself.
const Field *distinct_backtrace_field(const Vec<Field> &fields);

// The span generated source code carries: the #[source] or #[from]
// keyword, else the member.
Span source_span(const Field &field);
// The field's type is `Backtrace` (any path ending in it, no arguments).
bool is_backtrace(const Field &field);
bool type_is_backtrace(const Type &ty);

// Whether any variant has a source (or is transparent), a backtrace, and
// whether the enum generates `Display` at all.
bool has_source(const Enum &e);
bool has_backtrace(const Enum &e);
bool has_display(const Enum &e);

} // namespace kx

#endif // KESTRIX_PROP_H
