// Identifier characters as rustc reads them: Unicode XID_Start (or `_`) to
// begin, XID_Continue after, over UTF-8 text.
#ifndef KESTRIX_SYNTAX_IDENT_H
#define KESTRIX_SYNTAX_IDENT_H

#include "syntax/base.h"

namespace kx {

// The byte length of the character at `text[at]` when it may begin an
// identifier, else 0.
uint32_t ident_start_len(Str text, uint32_t at);

// The same for a character that may continue one.
uint32_t ident_continue_len(Str text, uint32_t at);

} // namespace kx

#endif // KESTRIX_SYNTAX_IDENT_H
