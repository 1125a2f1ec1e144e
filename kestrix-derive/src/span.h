// The span generated code gives a member.
#ifndef KESTRIX_SPAN_H
#define KESTRIX_SPAN_H

#include "ast.h"

namespace kx {

// A named member's identifier span, or a positional member's stored span.
Span member_span(const Member &m);

} // namespace kx

#endif // KESTRIX_SPAN_H
