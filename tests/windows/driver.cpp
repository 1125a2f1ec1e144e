// Runs the engine over Rust items and prints what it makes of each, in a
// form that is the same on every platform: tests/windows/run compares a
// MinGW build of this driver, run under wine, with the native one.
//
//   driver FILE...   each file holds items separated by lines "// ----"
//
// Per item: the derive's verdict (ok, or the message and the text it points
// at), its output tokens, and a hash of the output bytes of the C entry
// point, spans included. Last, the internal-error path: malformed bytes
// inside nested groups make the engine longjmp out of its decoder.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "expand.h"
#include "lib.h"
#include "syntax/lex.h"
#include "syntax/parse.h"

using namespace kx;

namespace {

uint64_t fnv1a(const uint8_t *p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i)
    h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

struct Case {
  Str text;
};

void run_case(void *context) {
  Str text = static_cast<Case *>(context)->text;
  SourceMap map(text);
  TokenBuf tokens;
  if (Status s = lex(text, tokens, &map)) {
    printf("lex error: %.*s\n", int(s->message.len), s->message.ptr);
    return;
  }
  DeriveInput item{};
  Status s = parse_derive_input(tokens.view(), &item);
  TokenBuf out;
  if (!s)
    s = try_expand(item, out);
  if (s) {
    const SourceMap::Location *from = map.find(s->start), *to = map.find(s->end);
    Str at = from && to ? text.sub(from->begin, to->end - from->begin) : Str("<call site>");
    printf("rejected: %.*s @ %.*s\n", int(s->message.len), s->message.ptr, int(at.len), at.ptr);
  } else {
    printf("accepted\n");
  }
  TokenBuf full;
  if (!parse_derive_input(tokens.view(), &item))
    derive(item, full);
  Str printed = to_str(full.view());
  printf("%.*s\n", int(printed.len), printed.ptr);

  size_t in_len = 0;
  uint8_t *in = encode(tokens.view(), &in_len);
  uint8_t *bytes = nullptr;
  size_t len = 0;
  int status = kestrix_derive_error(in, in_len, &bytes, &len);
  printf("entry: status %d, %zu bytes, hash %016llx\n", status, len,
         static_cast<unsigned long long>(fnv1a(bytes, len)));
  kestrix_free(bytes);
  free(in);
}

void run_file(const char *path) {
  FILE *f = fopen(path, "rb");
  if (!f) {
    printf("cannot read %s\n", path);
    exit(2);
  }
  static char buf[1 << 20];
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  const char *sep = "\n// ----";
  const char *at = buf;
  for (int index = 1; at && *at; ++index) {
    const char *next = strstr(at, sep);
    size_t len = next ? size_t(next - at) : strlen(at);
    // Windows checkouts may carry CRs; the engine's output must not differ.
    char *item = static_cast<char *>(malloc(len + 1));
    size_t k = 0;
    for (size_t i = 0; i < len; ++i)
      if (at[i] != '\r')
        item[k++] = at[i];
    printf("== %s #%d\n", path, index);
    Case c{Str(item, uint32_t(k))};
    if (const char *message = run_guarded(run_case, &c))
      printf("internal error: %s\n", message);
    free(item);
    at = next ? strchr(next + 1, '\n') : nullptr;
  }
}

// Groups three deep, then an identifier whose text runs past the end.
void internal_error_case() {
  const uint8_t open[] = {3, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  const uint8_t truncated_ident[] = {0, 1, 0, 0, 0, 0xe8, 0x03, 0, 0};
  uint8_t in[3 * sizeof open + sizeof truncated_ident];
  for (int i = 0; i < 3; ++i)
    memcpy(in + i * sizeof open, open, sizeof open);
  memcpy(in + 3 * sizeof open, truncated_ident, sizeof truncated_ident);
  uint8_t *out = nullptr;
  size_t len = 0;
  int status = kestrix_derive_error(in, sizeof in, &out, &len);
  printf("== malformed bytes\nentry: status %d: %.*s\n", status, int(len),
         reinterpret_cast<const char *>(out));
  kestrix_free(out);
}

} // namespace

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i)
    run_file(argv[i]);
  internal_error_case();
  return 0;
}
