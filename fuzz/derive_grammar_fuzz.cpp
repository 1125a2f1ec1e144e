// The whole derive on valid items made by grammar (fuzz/item_grammar.h):
// rustc accepts each, so the derive must too, with output that lexes and
// string literals that carry no raw control or text-direction character.
// Their Display is checked through rustc by scripts/fuzz-rustc.
#include "fuzz_support.h"
#include "item_grammar.h"

using namespace kx;

namespace {

// A control character (C0, DEL, C1) or a code point that changes the
// direction of text, raw in a string literal's source text.
bool hides_text(Str text) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text.ptr);
  for (uint32_t i = 0; i < text.len; ++i) {
    unsigned char c = p[i], b1 = i + 1 < text.len ? p[i + 1] : 0,
                  b2 = i + 2 < text.len ? p[i + 2] : 0;
    if (c < 0x20 || c == 0x7F || (c == 0xC2 && b1 >= 0x80 && b1 <= 0x9F))
      return true;
    if (c == 0xE2 && ((b1 == 0x80 && ((b2 >= 0xAA && b2 <= 0xAE) || b2 == 0x8E || b2 == 0x8F)) ||
                      (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)))
      return true;
  }
  return false;
}

void check_item(const grammar::Item &item) {
  fuzz::guarded([&] {
    Str source = arena_str(Str(item.source.data(), static_cast<uint32_t>(item.source.size())));
    TokenBuf input;
    Status lexed = lex_with_invisible_groups(source, input, nullptr);
    KX_FUZZ_CHECK(lexed == kOk, source);
    std::vector<uint8_t> bytes = fuzz::encode(input.view());
    uint8_t *out = nullptr;
    size_t out_len = 0;
    KX_FUZZ_CHECK(kestrix_derive_error(bytes.data(), bytes.size(), &out, &out_len) == 0, source);
    TokenBuf output;
    fuzz::decode(out, out_len, output);
    kestrix_free(out);
    Tokens t = output.view();
    fuzz::check_derive_output(t, Str());
    KX_FUZZ_CHECK(!fuzz::contains(t, "compile_error"), source);
    for (const Token &k : t)
      if (k.kind == Kind::Literal && (k.text[0] == '"' || k.text[0] == 'r'))
        KX_FUZZ_CHECK(!hides_text(k.text), k.text);
  });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  check_item(grammar::generate(data, size));
  return 0;
}
