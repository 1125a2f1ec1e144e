// The C entry point on arbitrary bytes, as the bridge's format: malformed
// bytes end in the call's internal error (exit status 1 and a message),
// never a crash; well-formed ones give a checked derive output, whose spans
// are the input's, and resolved at the call site only on identifiers.
#include <unordered_set>

#include "fuzz_support.h"

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  uint8_t *out = nullptr;
  size_t out_len = 0;
  int rc = kestrix_derive_error(data, size, &out, &out_len);
  KX_FUZZ_CHECK(rc == 0 || rc == 1, Str());
  std::string result(reinterpret_cast<char *>(out), out_len);
  kestrix_free(out);
  if (rc == 1) {
    // Only the decoder refuses: everything past it is reachable by the
    // compiler's own tokens.
    KX_FUZZ_CHECK(result.rfind("malformed token bytes: ", 0) == 0, Str(result.c_str()));
    return 0;
  }
  fuzz::guarded([&] {
    // Accepted input was well-formed: read it back to know whether it parses.
    TokenBuf input;
    fuzz::decode(data, size, input);
    DeriveInput item;
    Status parsed = parse_derive_input(input.view(), &item);
    TokenBuf output;
    fuzz::decode(reinterpret_cast<const uint8_t *>(result.data()), result.size(), output);
    fuzz::check_derive_output(output.view(), parsed ? parsed->message : Str(), false);

    std::unordered_set<Span> input_spans{kCallSite};
    for (const Token &t : input.view()) {
      input_spans.insert(t.span);
      if (t.kind == Kind::Open)
        input_spans.insert(t.open_span);
    }
    for (const Token &t : output.view()) {
      bool flagged = (t.span & kResolvedAtCallSite) != 0;
      KX_FUZZ_CHECK(!flagged || (t.kind == Kind::Ident && t.span != kResolvedAtCallSite),
                    to_str(output.view()));
      KX_FUZZ_CHECK(input_spans.count(position_of(t.span)), to_str(output.view()));
      KX_FUZZ_CHECK(t.kind != Kind::Open || input_spans.count(t.open_span), to_str(output.view()));
    }
  });
  return 0;
}
