#include "lib.h"

#include <stdlib.h>

#include <string>
#include <vector>

#include "support.h"

namespace kx::test {
namespace {

// Writes the bridge's byte format by hand, as the Rust side does.
struct Bytes {
  std::vector<uint8_t> b;

  Bytes &u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes &u32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes &text(const std::string &s) {
    u32(static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Bytes &ident(uint32_t span, const std::string &s) { return u8(0).u32(span).text(s); }
  Bytes &punct(uint32_t span, char ch, bool joint) {
    return u8(1).u32(span).u8(static_cast<uint8_t>(ch)).u8(joint);
  }
  Bytes &literal(uint32_t span, const std::string &s) { return u8(2).u32(span).text(s); }
  Bytes &open(uint8_t delim, uint32_t whole, uint32_t open, uint32_t close) {
    return u8(3).u8(delim).u32(whole).u32(open).u32(close);
  }
  Bytes &close() { return u8(4); }
};

struct Result {
  int code;
  std::vector<uint8_t> out;
  std::string text() const { return std::string(out.begin(), out.end()); }
};

Result call(int (*entry)(const uint8_t *, size_t, uint8_t **, size_t *),
            const std::vector<uint8_t> &in) {
  uint8_t *out = nullptr;
  size_t len = 0;
  int code = entry(in.data(), in.size(), &out, &len);
  Result r{code, std::vector<uint8_t>(out, out + len)};
  kestrix_free(out);
  return r;
}

TEST(Bridge, EchoKeepsEveryTokenKindAndSpan) {
  Bytes in;
  in.ident(1, "foo")
      .ident(2, "r#match")
      .punct(3, ':', true)
      .punct(4, ':', false)
      .punct(5, '\'', true)
      .ident(6, "a")
      .literal(7, "r#\"raw\"#")
      .literal(8, "b'x'")
      .literal(9, "1.5e3f64")
      .open(0, 10, 11, 12) // ( [ ] { invisible } )
      .open(2, 13, 14, 15)
      .close()
      .open(1, 16, 17, 18)
      .open(3, 19, 20, 21)
      .ident(0, "call_site")
      .close()
      .close()
      .close()
      .literal(0xFFFFFFFFu, "\"é\"");
  Result r = call(kestrix_echo, in.b);
  ASSERT_EQ(r.code, 0) << r.text();
  EXPECT_EQ(r.out, in.b);
}

TEST(Bridge, EchoOfNothingIsNothing) {
  Result r = call(kestrix_echo, {});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.out.empty());
}

TEST(Bridge, MalformedBytesAreInternalErrors) {
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
  };
  auto truncate = [](Bytes b, size_t drop) {
    b.b.resize(b.b.size() - drop);
    return b.b;
  };
  const Case cases[] = {
      {"unknown kind", Bytes().u8(9).b},
      {"truncated span", truncate(Bytes().ident(1, "x"), 7)},
      {"text past the end", truncate(Bytes().ident(1, "abc"), 1)},
      {"huge text length", Bytes().u8(0).u32(1).u32(0xFFFFFFF0u).b},
      {"empty identifier", Bytes().ident(1, "").b},
      {"empty literal", Bytes().literal(1, "").b},
      {"control character as punctuation", Bytes().punct(1, '\n', false).b},
      {"spacing not 0 or 1", Bytes().u8(1).u32(1).u8('+').u8(2).b},
      {"bad delimiter", Bytes().open(4, 1, 2, 3).close().b},
      {"group end without start", Bytes().ident(1, "x").close().b},
      {"group never closed", Bytes().open(0, 1, 2, 3).open(1, 4, 5, 6).close().b},
      {"truncated group start", truncate(Bytes().open(0, 1, 2, 3), 2)},
  };
  for (const Case &c : cases) {
    Result r = call(kestrix_echo, c.bytes);
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_EQ(r.text().rfind("malformed token bytes", 0), 0u) << c.what << ": " << r.text();
  }
}

} // namespace
} // namespace kx::test
