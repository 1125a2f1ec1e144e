#include "span.h"

namespace kx {

Span member_span(const Member &m) { return m.is_named() ? m.ident->span : m.span; }

} // namespace kx
