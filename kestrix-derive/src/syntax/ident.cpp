#include "syntax/ident.h"

#include "syntax/xid_table.h"

namespace kx {

// The code point of the UTF-8 sequence at `text[at]` and its byte length,
// or length 0 where the bytes are not one well-formed sequence.
static uint32_t decode_utf8(Str text, uint32_t at, uint32_t *cp) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text.ptr) + at;
  uint32_t left = text.len - at;
  uint32_t n = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 0;
  if (n == 0 || n > left || p[0] > 0xF4)
    return 0;
  uint32_t v = p[0] & (0x7F >> n);
  for (uint32_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80)
      return 0;
    v = v << 6 | (p[i] & 0x3F);
  }
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kLeast[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
    return 0;
  *cp = v;
  return n;
}

// 2 for a code point past ASCII that may start an identifier, 1 for one
// that may only continue it, 0 for neither.
static int xid_kind(uint32_t cp) {
  uint32_t low = 0, high = sizeof(kXidRuns) / sizeof(kXidRuns[0]);
  while (low < high) {
    uint32_t mid = (low + high) / 2;
    uint32_t first = kXidRuns[mid] & 0x1FFFFF;
    if (cp < first) {
      high = mid;
    } else if (cp > first + (kXidRuns[mid] >> 22)) {
      low = mid + 1;
    } else {
      return kXidRuns[mid] >> 21 & 1 ? 2 : 1;
    }
  }
  return 0;
}

static bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of an identifier character at `at` whose kind is at least
// `least` (2 to start, 1 to continue).
static uint32_t ident_char_len(Str text, uint32_t at, int least) {
  char c = text[at];
  if (static_cast<unsigned char>(c) < 0x80)
    return is_ascii_letter(c) || c == '_' || (least == 1 && c >= '0' && c <= '9') ? 1 : 0;
  uint32_t cp;
  uint32_t n = decode_utf8(text, at, &cp);
  return n && xid_kind(cp) >= least ? n : 0;
}

uint32_t ident_start_len(Str text, uint32_t at) { return ident_char_len(text, at, 2); }
uint32_t ident_continue_len(Str text, uint32_t at) { return ident_char_len(text, at, 1); }

} // namespace kx
