// Reading literal tokens: string values, integer values and suffixes, floats.
#include "syntax/lit.h"

#include "support.h"

namespace kx::test {
namespace {

// The one token of `rust`, lexed.
const Token &only_token(const Source &src) {
  // The reference points at a token of `src`, so the caller has to keep `src` alive while using
  // it.
  EXPECT_EQ(src.tokens().len, 1u);
  return src.tokens()[0];
}

TEST(LitString, DecodesEscapesAndRawForms) {
  struct Case {
    const char *rust;
    // A std::string and not a C string, because one row decodes to text with a zero byte inside.
    // That row passes its length, 7, explicitly: three letters, the zero byte, three letters.
    std::string value;
  } cases[] = {
      {R"("plain {x}")", "plain {x}"},
      {R"("")", ""},
      {R"("a\nb\rc\td")", "a\nb\rc\td"},
      {R"("\\ \' \"")", "\\ ' \""},
      {R"("nul\0end")", std::string("nul\0end", 7)},
      {R"("\x41\x7f")", "A\x7f"},
      {R"("\u{41}\u{e9}\u{20AC}\u{1F600}")", "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {R"("\u{1_F6_00}")", "\xF0\x9F\x98\x80"},
      // A line continuation drops the newline and the indentation after it,
      // but not the spaces before the backslash.
      {"\"one \\\n      two\"", "one two"},
      {"\"a\\\n\n   \t b\"", "ab"},
      // A raw newline is kept.
      {"\"a\nb\"", "a\nb"},
      {R"(r"no \n escapes")", "no \\n escapes"},
      {R"(r#"quote " inside"#)", "quote \" inside"},
      {R"(r##"a "# b"##)", "a \"# b"},
      {R"("\u{7B}")", "{"},
      {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
  };
  for (const Case &c : cases) {
    guarded([&] {
      Source src(c.rust);
      const Token &t = only_token(src);
      // string_value is called just on tokens that is_string_literal accepts; a failed check
      // leaves the lambda before the call.
      ASSERT_TRUE(is_string_literal(t)) << c.rust;
      EXPECT_EQ(str(string_value(t)), c.value) << c.rust;
    });
  }
}

// Byte strings and C strings are literals too, but they don't count as strings here. The bare `r`
// is an identifier, although it starts like a raw string.
TEST(LitString, RecognisesOnlyPlainAndRawStrings) {
  struct Case {
    const char *rust;
    bool is_string;
  } cases[] = {
      {R"("x")", true},    {R"(r"x")", true},  {R"(r#"x"#)", true}, {R"(b"x")", false},
      {R"(br"x")", false}, {R"(c"x")", false}, {"'x'", false},      {"1", false},
      {"r", false},        {"x", false},
  };
  for (const Case &c : cases) {
    guarded([&] {
      Source src(c.rust);
      EXPECT_EQ(is_string_literal(only_token(src)), c.is_string) << c.rust;
    });
  }
}

// The integer and float answers are checked separately, since strings, characters and identifiers
// are neither. A suffix alone makes `1f64` a float, but after `0x` the same letters are digits:
// `0x1f32` is 7986 and `0x1e3` is 483. A value too large for 64 bits still counts as an integer
// and is clamped to UINT64_MAX, so it can't be told apart from a literal of exactly that value.
TEST(LitNumber, ReadsIntegersAndTellsFloats) {
  struct Case {
    const char *rust;
    bool is_int;
    uint64_t value;
    const char *suffix;
    bool is_float;
  } cases[] = {
      {"0", true, 0, "", false},
      {"42", true, 42, "", false},
      {"007", true, 7, "", false},
      {"1_000_000", true, 1000000, "", false},
      {"0x1F", true, 31, "", false},
      {"0xff_ff", true, 65535, "", false},
      {"0o17", true, 15, "", false},
      {"0b1010", true, 10, "", false},
      {"0b_1", true, 1, "", false},
      {"5u8", true, 5, "u8", false},
      {"0x10i64", true, 16, "i64", false},
      // `f` and `e` are hex digits, not a float suffix or an exponent.
      {"0x1f32", true, 0x1f32, "", false},
      {"0x1e3", true, 0x1e3, "", false},
      {"1_usize", true, 1, "usize", false},
      {"4294967295", true, 4294967295u, "", false},
      {"4294967296", true, 4294967296u, "", false},
      {"18446744073709551615", true, UINT64_MAX, "", false},
      {"99999999999999999999999", true, UINT64_MAX, "", false},
      {"0.1", false, 0, "", true},
      {"1.", false, 0, "", true},
      {"1e3", false, 0, "", true},
      {"1E-3", false, 0, "", true},
      {"2.5f32", false, 0, "", true},
      {"1f64", false, 0, "", true},
      {"1_0.0_1", false, 0, "", true},
      {"\"1\"", false, 0, "", false},
      {"'1'", false, 0, "", false},
      {"x1", false, 0, "", false},
  };
  for (const Case &c : cases) {
    guarded([&] {
      Source src(c.rust);
      const Token &t = only_token(src);
      // Starting values that no row expects, so a success that forgot to write its outputs would
      // fail, even for `0` with an empty suffix.
      uint64_t value = 12345;
      Str suffix = "unset";
      EXPECT_EQ(int_literal_value(t, &value, &suffix), c.is_int) << c.rust;
      // For tokens that aren't integers, the outputs are left unchecked, and the row's `value` and
      // `suffix` are just fillers.
      if (c.is_int) {
        EXPECT_EQ(value, c.value) << c.rust;
        EXPECT_EQ(str(suffix), c.suffix) << c.rust;
      }
      EXPECT_EQ(is_float_literal(t), c.is_float) << c.rust;
    });
  }
}

} // namespace
} // namespace kx::test
