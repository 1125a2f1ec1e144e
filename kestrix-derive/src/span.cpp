/*
 * Picks a member's own span and derives its binding's from that.
 */
#include "span.h"

namespace kx {

Span member_span(const Member &m) { return m.is_named() ? m.ident->span : m.span; }

Span binding_span(const Member &m) { return resolved_at_call_site(member_span(m)); }

} // namespace kx
