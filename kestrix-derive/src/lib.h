// The engine's half of the bridge: its C entry point, which the Rust half
// (kestrix-bridge/src/lib.rs, called from kestrix-derive/src/lib.rs) calls
// with the item's tokens as bytes and decodes the answer of.
//
// Byte format, the same in both directions (integers little-endian):
//   stream  := token*
//   token   := 0 span:u32 len:u32 text        identifier (raw ones start with r#)
//            | 1 span:u32 ch:u8 joint:u8      punctuation character
//            | 2 span:u32 len:u32 text        literal, its exact source text
//            | 3 delim:u8 whole:u32 open:u32 close:u32   group start
//            | 4                              group end
//   delim   := 0 ( ) | 1 { } | 2 [ ] | 3 invisible
// Input spans index the caller's span table from 1; output spans do too, and
// 0 means the call site. An output span with the top bit set (0x80000000) is
// the position of the span whose id is the rest, resolved at the call site
// (`Span::resolved_at`); input spans never have it.
#ifndef KESTRIX_LIB_H
#define KESTRIX_LIB_H

#include <stddef.h>
#include <stdint.h>

#include "syntax/token.h"

extern "C" {

// Expands one `#[derive(Error)]` input, for a compiler that offers
// `Error::provide` (nightly) or, without it, one that does not (stable and
// beta), naming the runtime crate as the manifest of the package being
// compiled (CARGO_MANIFEST_DIR) does. On success returns 0 and sets `*out`
// to the encoded output; on an internal error returns 1 and sets `*out` to
// the message's bytes. Either way `*out` is freed with `kestrix_free`.
int kestrix_derive_error(const uint8_t *input, size_t input_len, uint8_t **out, size_t *out_len);
int kestrix_derive_error_without_provide(const uint8_t *input, size_t input_len, uint8_t **out,
                                         size_t *out_len);

// Decodes and re-encodes `input`: the bridge's round trip, for tests.
int kestrix_echo(const uint8_t *input, size_t input_len, uint8_t **out, size_t *out_len);

void kestrix_free(uint8_t *bytes);
}

namespace kx {

// The byte form of `tokens` (whole trees), as the entry points write their
// output, in a malloc'd buffer of `*len` bytes that `free` releases; tools
// and tests use it to hand them lexed tokens, lexer span ids standing in for
// the caller's.
uint8_t *encode(Tokens tokens, size_t *len);

// What the entry points answer for an internal error: `message`, and where
// the engine raised it when `site` names a place ("... (engine:
// syntax/parse.cpp:412)"), in a malloc'd buffer of `*len` bytes.
uint8_t *internal_error_text(const char *message, CodeSite site, size_t *len);

} // namespace kx

#endif // KESTRIX_LIB_H
