// The whole derive on any token stream: arbitrary bytes, lexed as Rust
// (`$( ... )` standing for an invisible group), through the C entry point.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > UINT32_MAX / 2)
    return 0;
  kx::fuzz::derive_source(data, size);
  return 0;
}
