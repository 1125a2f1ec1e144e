// kestrix-expand's work on one source text: its items found, each parsed,
// checked or expanded by the derive's engine, and the output handed back
// piece by piece. The Rust entry point owns everything else (arguments,
// files, rustfmt, output streams), so nothing here touches a file or a
// process.
#ifndef KESTRIX_EXPAND_TOOL_H
#define KESTRIX_EXPAND_TOOL_H

#include <stddef.h>
#include <stdint.h>

extern "C" {

enum KxMode {
  KX_EXPAND = 0,     // generated code of every item deriving Error
  KX_CHECK = 1,      // only the diagnostics of those items
  KX_PARSE_ONLY = 2, // parse every struct, enum and union
};

enum KxPieceKind {
  KX_HEADER = 0,     // `// ---- Name (line N) ----` before an item's output
  KX_CODE = 1,       // generated code, which rustfmt may lay out
  KX_DIAGNOSTIC = 2, // an item the derive rejects, drawn as rustc does
  KX_NOTE = 3,       // an item inside a macro call that was not read
  KX_BAD_INPUT = 4,  // the text cannot be lexed, or an internal error
};

// One piece of output. The pointers are valid only during the callback.
struct KxPiece {
  int32_t kind;
  // As shown to people (with a final newline, coloured when asked); for
  // KX_BAD_INPUT the message alone.
  const char *text;
  size_t text_len;
  // For all but headers and code: the message, and the range it points at
  // in the input: bytes from 0, lines and columns (characters) from 1, the
  // end exclusive. A bad input points at its start, or has line 0.
  const char *message;
  size_t message_len;
  uint32_t byte_start, byte_end, line_start, column_start, line_end, column_end;
};

// How many items were read: parsed (and, unless only parsing, accepted),
// rejected, and left unread because they sit in a macro call's input and do
// not parse.
struct KxCounts {
  uint32_t parsed, rejected, unread;
};

typedef void (*KxEmit)(void *sink, const KxPiece *piece);

// Whether items are expanded as nightly compilers get them, with `provide`
// methods (nonzero, the default), or as stable and beta do. The runtime
// crate is named as the package in CARGO_MANIFEST_DIR names it, as the
// derive does.
void kestrix_expand_set_provide(int32_t provide);

// Processes the source text `source` of the file shown as `path`, which must
// be well-formed UTF-8 of at most 2 GiB (a leading byte order mark and a
// `#!` line are skipped). Calls `emit` with each piece in order and adds to
// `counts`. Returns 0 when every item read is accepted, 1 when one is
// rejected, 2 when the text cannot be lexed or an internal error stopped
// the file (one KX_BAD_INPUT piece says why).
int32_t kestrix_expand_source(const char *path, size_t path_len, const char *source,
                              size_t source_len, int32_t mode, int32_t color, KxEmit emit,
                              void *sink, KxCounts *counts);
}

#endif // KESTRIX_EXPAND_TOOL_H
