// Rendering for people: generated tokens laid out as Rust text, and
// diagnostics drawn the way the compiler draws them.
#ifndef KESTRIX_EXPAND_RENDER_H
#define KESTRIX_EXPAND_RENDER_H

#include "syntax/base.h"
#include "syntax/token.h"

namespace kx::tool {

// Appends `tokens` as Rust text with a simple layout of its own: a line per
// item, statement, attribute, field and match arm, four spaces of indent per
// brace level, short brace groups kept on one line.
void layout(Buf &out, Tokens tokens);

// A place in a source file: byte offset, line and column (both from 1, the
// column counted in characters).
struct Position {
  uint32_t offset, line, column;
};

// Appends the diagnostic `message` for the bytes [begin, end) of `source`:
//
//     error: MESSAGE
//      --> FILE:LINE:COL
//       |
//     12 | the source line
//       |        ^^^^^^
//
// The carets cover the range on its first line (at least one caret); tabs in
// the line are shown as four spaces, and a line too long for a terminal is
// cut to a window around the carets, with `...` where it was cut. With
// `color`, in rustc's colours: `error` and the carets bold red, the message
// bold, the gutter bold blue.
void render_diagnostic(Buf &out, Str file, Str source, Str message, Position begin, uint32_t end,
                       bool color = false);

// Appends `note: MESSAGE` and a newline, `note` bold green with `color`.
void render_note(Buf &out, Str message, bool color = false);

} // namespace kx::tool

#endif // KESTRIX_EXPAND_RENDER_H
