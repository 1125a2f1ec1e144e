// The spans generated code gives a member: beside the model, for the
// generators and the format rewrite.
#ifndef KESTRIX_SPAN_H
#define KESTRIX_SPAN_H

#include "ast.h"

namespace kx {

// A named member's identifier span, or a positional member's stored span.
Span member_span(const Member &m);

// The span of the local a field is bound to (`_0`, or the field's name) and
// of every reference the display makes to it: at the member, resolved at
// the call site, so binding and references meet whichever side of a
// `macro_rules!` macro wrote the field and the format string.
Span binding_span(const Member &m);

} // namespace kx

#endif // KESTRIX_SPAN_H
