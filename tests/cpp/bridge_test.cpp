#include "lib.h"

#include <stdlib.h>

#include <string>
#include <type_traits>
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
      .literal(0x7FFFFFFFu, "\"é\""); // the largest input id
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
      // The flag is the output's alone.
      {"flagged identifier span", Bytes().ident(0x80000001u, "x").b},
      {"flagged group span", Bytes().open(0, 1, 0x80000002u, 3).close().b},
  };
  for (const Case &c : cases) {
    Result r = call(kestrix_echo, c.bytes);
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_EQ(r.text().rfind("malformed token bytes", 0), 0u) << c.what << ": " << r.text();
  }
}

// A user reports an internal error by its text: it names the engine's file
// from its source folder, whatever folder the crate was built in.
TEST(Bridge, InternalErrorsNameWhereTheEngineRaisedThem) {
  struct Case {
    CodeSite site;
    const char *expected;
  };
  const Case cases[] = {
      {{}, "boom"},
      {{"/home/u/.cargo/registry/src/index-1/kestrix-derive-0.1.0/src/syntax/parse.cpp", 412},
       "boom (engine: syntax/parse.cpp:412)"},
      // cl.exe joins the include folder and the name as written.
      {{"C:\\Users\\u\\src\\kestrix-derive-0.1.0\\src\\syntax/lex.cpp", 7},
       "boom (engine: syntax/lex.cpp:7)"},
      {{"/work/kestrix-derive/src/tool/render.cpp", 0}, "boom (engine: tool/render.cpp:0)"},
      {{"expand.cpp", 1000000}, "boom (engine: expand.cpp:1000000)"},
  };
  for (const Case &c : cases) {
    size_t len = 0;
    uint8_t *text = internal_error_text("boom", c.site, &len);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(text), len), c.expected);
    kestrix_free(text);
  }
}

// Lexed Rust text in the byte format, spans numbered as the lexer made them.
std::vector<uint8_t> encoded(Tokens tokens) {
  Bytes b;
  for (const Token &t : tokens) {
    switch (t.kind) {
    case Kind::Ident:
      b.ident(t.span, str(t.text));
      break;
    case Kind::Punct:
      b.punct(t.span, t.ch, t.joint);
      break;
    case Kind::Literal:
      b.literal(t.span, str(t.text));
      break;
    case Kind::Open:
      b.open(static_cast<uint8_t>(t.delim), t.span, t.open_span, (&t)[t.jump].span);
      break;
    case Kind::Close:
      b.close();
      break;
    }
  }
  return b.b;
}

// The output bytes, checked by the echo's decoder once the flags are
// cleared, and printed: texts, `x~` for a joint punctuation character, `.`
// for a group end; with every span id, the largest position among them, and
// the printed tokens whose span is resolved at the call site.
struct Decoded {
  std::string printed;
  std::vector<Span> spans;
  Span max_span = 0;
  std::string flagged;
};

Decoded decoded(const std::vector<uint8_t> &bytes) {
  Decoded d;
  std::vector<uint8_t> unflagged = bytes;
  // Walk the bytes: every record starts with its kind and, but for a group
  // end, spans follow.
  size_t i = 0;
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
  };
  bool flagged = false;
  auto span = [&](size_t at) {
    d.spans.push_back(u32(at));
    flagged = flagged || (d.spans.back() & kResolvedAtCallSite);
    unflagged[at + 3] &= 0x7F;
  };
  std::string out;
  while (i < bytes.size()) {
    uint8_t kind = bytes[i];
    if (!out.empty())
      out += ' ';
    size_t token_start = out.size();
    flagged = false;
    if (kind == 0 || kind == 2) {
      span(i + 1);
      uint32_t n = u32(i + 5);
      out += std::string(bytes.begin() + i + 9, bytes.begin() + i + 9 + n);
      i += 9 + n;
    } else if (kind == 1) {
      span(i + 1);
      out += static_cast<char>(bytes[i + 5]);
      if (bytes[i + 6])
        out += '~'; // joint
      i += 7;
    } else if (kind == 3) {
      out += "({[<"[bytes[i + 1]];
      for (int k = 0; k < 3; ++k)
        span(i + 2 + 4 * k);
      i += 14;
    } else {
      out += '.';
      i += 1;
    }
    if (flagged)
      d.flagged += (d.flagged.empty() ? "" : " ") + out.substr(token_start);
  }
  d.printed = out;
  Result echo = call(kestrix_echo, unflagged);
  EXPECT_EQ(echo.code, 0) << echo.text();
  EXPECT_EQ(echo.out, unflagged);
  for (Span s : d.spans)
    d.max_span = position_of(s) > d.max_span ? position_of(s) : d.max_span;
  return d;
}

TEST(Bridge, UnparsableInputGivesOnlyTheCompileError) {
  guarded([] {
    TokenBuf item;
    ASSERT_FALSE(lex("struct", item, nullptr, 1));
    Result r = call(kestrix_derive_error, encoded(item.view()));
    ASSERT_EQ(r.code, 0) << r.text();
    Decoded d = decoded(r.out);
    // `::core::compile_error! { "..." }`: the message varies, its shape not.
    EXPECT_EQ(d.printed.rfind(":~ : core :~ : compile_error ! { \"", 0), 0u) << d.printed;
    EXPECT_EQ(d.printed.substr(d.printed.size() - 3), "\" .") << d.printed; // nothing after
    EXPECT_LE(d.max_span, 1u);
  });
}

TEST(Bridge, DeriveOutputSpansIndexTheInput) {
  guarded([] {
    Source src("#[error(\"bad {0}\")] pub struct E<T>(#[from] T);");
    std::vector<uint8_t> in = encoded(src.tokens());
    Result r = call(kestrix_derive_error, in);
    ASSERT_EQ(r.code, 0) << r.text();
    Decoded d = decoded(r.out);
    EXPECT_NE(d.printed.find("std :~ : error :~ : Error for E"), std::string::npos) << d.printed;
    EXPECT_EQ(d.printed.find("compile_error"), std::string::npos) << d.printed;
    // Every span id is the call site or one the input carried, seen through
    // the flag that only identifiers the derive made carry: the source's
    // `self` and method at `from`, the field's local `_0` and what the
    // format string binds to it at `"bad {0}"`.
    uint32_t input_spans = 0;
    for (const Token &t : src.tokens())
      input_spans = t.span > input_spans ? t.span : input_spans;
    EXPECT_LE(d.max_span, input_spans);
    EXPECT_EQ(d.flagged, "self as_dyn_error _0 _0 _0 as_display");
  });
}

TEST(Bridge, MalformedBytesNeverReachTheDerive) {
  Result r = call(kestrix_derive_error, Bytes().ident(1, "struct").close().b);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.text(), "malformed token bytes: unbalanced group end");
}

// Every call's arena grows its newest block in place, and keeps spare chunks
// for the next call: neither may let two arrays share a slot.
// An array is never copied by accident: its copies are named.
static_assert(!std::is_copy_constructible_v<Vec<int>> && !std::is_copy_assignable_v<Vec<int>>);

TEST(BridgeArena, CopiesOfAnArrayGrowApart) {
  guarded([] {
    // Full, and the newest block: the shared copy grows in place, the
    // original must then move.
    Vec<int> full;
    for (int i = 0; i < 16; ++i)
      full.push(i);
    Vec<int> copy = full.share();
    copy.push(100);
    full.push(200);
    EXPECT_EQ(copy[16], 100);
    EXPECT_EQ(full[16], 200);
    EXPECT_EQ(copy[15], 15);
    // Not full: the shared copy's capacity (63 bytes) ends short of the block's,
    // though both round up to the same 64.
    Vec<char> part;
    for (int i = 0; i < 63; ++i)
      part.push('a');
    Vec<char> other = part.share();
    other.push('x');
    part.push('y');
    EXPECT_EQ(other[63], 'x');
    EXPECT_EQ(part[63], 'y');
    // Growth far past one chunk keeps every element.
    Vec<uint32_t> big;
    for (uint32_t i = 0; i < 100000; ++i)
      big.push(i);
    for (uint32_t i = 0; i < 100000; i += 997)
      EXPECT_EQ(big[i], i);
  });
}

TEST(BridgeArena, CallsAfterCallsGiveTheSameOutput) {
  guarded([] {
    Source src("#[error(\"bad {0}\")] pub struct E<T>(#[from] T);");
    std::vector<uint8_t> in = encoded(src.tokens());
    Result first = call(kestrix_derive_error, in);
    ASSERT_EQ(first.code, 0) << first.text();
    for (int i = 0; i < 20; ++i) {
      Result again = call(kestrix_derive_error, in);
      ASSERT_EQ(again.code, 0) << again.text();
      EXPECT_EQ(again.out, first.out);
    }
  });
}

} // namespace
} // namespace kx::test
