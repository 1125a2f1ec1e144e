// The lexer on arbitrary bytes: tokens or one error, spans inside the
// source, and printed tokens that lex back to themselves.
#include "fuzz_support.h"

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > UINT32_MAX / 2)
    return 0;
  fuzz::guarded([&] {
    Str source = arena_str(Str(reinterpret_cast<const char *>(data), static_cast<uint32_t>(size)));
    SourceMap map(source);
    TokenBuf out;
    if (Status s = lex(source, out, &map)) {
      KX_FUZZ_CHECK(!s->message.empty(), source);
      KX_FUZZ_CHECK(map.find(s->start) && map.find(s->end), s->message);
      return;
    }
    for (const Token &t : out.view()) {
      const SourceMap::Location *at = map.find(t.span);
      KX_FUZZ_CHECK(at && at->begin <= at->end && at->end <= size, source);
      if (t.kind == Kind::Ident || t.kind == Kind::Literal)
        KX_FUZZ_CHECK(!t.text.empty(), source);
    }
    fuzz::check_balanced(out.view());
    fuzz::check_relexes(out.view());
  });
  return 0;
}
