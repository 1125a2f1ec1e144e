// Identifier characters past ASCII, from the generated XID table.
#include "syntax/ident.h"

#include "support.h"

namespace kx::test {
namespace {

// The first character's byte length as an identifier's start and as its
// continuation: XID_Start (or `_`) and XID_Continue, over UTF-8 that must be
// well-formed.
TEST(Ident, CharactersAsRustcReadsThem) {
  struct Case {
    Str text;
    uint32_t start, cont;
  } cases[] = {
      {"a", 1, 1},
      {"_", 1, 1},
      {"7", 0, 1},
      {"-", 0, 0},
      {"ü", 2, 2},
      {"\u00aa", 2, 2},                   // ª, a letter of the Latin-1 block
      {"\u00b7", 0, 2},                   // middle dot: continues only
      {"\u0300", 0, 2},                   // combining grave accent
      {"\u0661", 0, 2},                   // Arabic-Indic digit one
      {"\u2118", 3, 3},                   // ℘, a start by Other_ID_Start
      {"\u309b", 0, 0},                   // a spacing voiced mark, excluded by XID
      {"\u65e5", 3, 3},                   // 日
      {"\uff10", 0, 3},                   // fullwidth digit zero
      {"\U0001F600", 0, 0},               // an emoji
      {"\U000E0100", 0, 4},               // a variation selector
      {Str("\xc0\x80", 2), 0, 0},         // an overlong NUL
      {Str("\x80", 1), 0, 0},             // a continuation byte alone
      {Str("\xe6\x97", 2), 0, 0},         // 日 cut short
      {Str("\xed\xa0\x80", 3), 0, 0},     // a surrogate
      {Str("\xf4\x90\x80\x80", 4), 0, 0}, // past U+10FFFF
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ident_start_len(c.text, 0), c.start) << str(c.text);
    EXPECT_EQ(ident_continue_len(c.text, 0), c.cont) << str(c.text);
  }
}

} // namespace
} // namespace kx::test
