#include "syntax/token.h"

#include "support.h"

namespace kx::test {
namespace {

TEST(TokenBuf, BuildsAndPrints) {
  guarded([] {
    TokenBuf b;
    b.puncts("::", 1);
    b.ident("core");
    b.lifetime("a", 2);
    b.open(Delim::Paren);
    b.close();
    b.open(Delim::Brace, 3, 4);
    b.string_literal("q\"\\\n\r\t");
    b.int_literal(4294967295u);
    b.open(Delim::None);
    b.ident("hidden");
    b.close();
    b.close(5);
    EXPECT_EQ(printed(b.view()), ":: core 'a () { \"q\\\"\\\\\\n\\r\\t\" 4294967295 hidden }");
    const Tokens t = b.view();
    EXPECT_TRUE(t[0].joint);
    EXPECT_FALSE(t[1].joint);
    EXPECT_EQ(t[0].span, 1u);
    EXPECT_EQ(t[3].span, 2u); // both halves of the lifetime
    EXPECT_EQ(t[4].span, 2u);
    // A group: whole and open span on its Open, close span on its Close.
    const Token &brace = t[7];
    ASSERT_TRUE(brace.is_open(Delim::Brace));
    EXPECT_EQ(brace.span, 3u);
    EXPECT_EQ(brace.open_span, 4u);
    EXPECT_EQ((&brace)[brace.jump].span, 5u);
    EXPECT_EQ(t.first_span(), 1u);
    EXPECT_EQ(t.last_span(), 3u); // the trailing group's whole span
  });
}

// Control characters and text-direction code points become escapes; other
// characters, past ASCII too, stand as themselves.
TEST(TokenBuf, StringLiteralEscapesWhatDoesNotShow) {
  struct Case {
    Str value;
    const char *literal;
  } cases[] = {
      {Str("a\0b", 3), R"("a\0b")"},
      {"\x01\x1f\x7f", R"("\x01\x1f\x7f")"},
      {"\u0085|\u009f|\u00a0", "\"\\u{85}|\\u{9f}|\u00a0\""},
      {"rtl \u202e{0}\u202c end", R"("rtl \u{202e}{0}\u{202c} end")"},
      {"\u200e\u200f\u2028\u2029\u202a\u2066\u2069",
       R"("\u{200e}\u{200f}\u{2028}\u{2029}\u{202a}\u{2066}\u{2069}")"},
      {"\u200d\u2030\u2065\u206a größe \u00c2", "\"\u200d\u2030\u2065\u206a größe \u00c2\""},
      {Str("\xc2", 1), "\"\xc2\""},
      {Str("\xe2\x80", 2), "\"\xe2\x80\""},
  };
  guarded([&] {
    for (const Case &c : cases) {
      TokenBuf b;
      b.string_literal(c.value);
      EXPECT_EQ(printed(b.view()), c.literal) << c.literal;
    }
  });
}

TEST(TokenBuf, AppendRepairsCutGroups) {
  guarded([] {
    Source src("a ( b ) c");
    const Tokens t = src.tokens();
    TokenBuf b;
    b.append(Tokens{t.ptr + 2, 3}); // "b ) c": a stray closer
    EXPECT_EQ(printed(b.view()), "b c");
    TokenBuf c;
    c.append(Tokens{t.ptr, 3}); // "a ( b": an unclosed group
    EXPECT_EQ(printed(c.view()), "a ( b )");
    EXPECT_EQ(c.view()[1].jump, 2u);
    TokenBuf d;
    d.append_respanned(t, 9);
    for (const Token &tok : d.view())
      EXPECT_EQ(tok.span, 9u);
  });
}

// Whole trees are copied as they stand, even from the buffer itself, and
// stay groups that close where they did.
TEST(TokenBuf, AppendCopiesWholeTrees) {
  guarded([] {
    TokenBuf b;
    b.ident("f", 1);
    b.open(Delim::Paren, 2, 3);
    b.open(Delim::Bracket, 4);
    b.close(5);
    b.close(6);
    b.open(Delim::Brace); // still open: appended trees land inside it
    b.append(Tokens{b.view().ptr, 5});
    b.append(Tokens{b.view().ptr + 6, 5});
    b.close();
    EXPECT_EQ(printed(b.view()), "f ( [] ) { f ( [] ) f ( [] ) }");
    const Tokens t = b.view();
    for (uint32_t at : {1u, 7u, 12u}) {
      ASSERT_TRUE(t[at].is_open(Delim::Paren));
      EXPECT_EQ(t[at].jump, 3u);
      EXPECT_EQ(t[at].span, 2u);
      EXPECT_EQ(t[at].open_span, 3u);
      EXPECT_EQ(t[at + 1].jump, 1u);
      EXPECT_EQ((&t[at])[3].span, 6u);
    }
    EXPECT_EQ(t[5].jump, 11u);
  });
}

// Tokens with invisible groups around `T` and `'a`, as macro_rules! passes
// substituted fragments.
TokenBuf with_invisible(Span close_span) {
  TokenBuf b;
  b.ident("x", 1);
  b.open(Delim::None, 2);
  b.ident("T", 3);
  b.close();
  b.open(Delim::None, 4);
  b.open(Delim::None, 5);
  b.lifetime("a", 6);
  b.close();
  b.close();
  b.puncts("::", 7);
  b.open(Delim::Paren, 8);
  b.ident("inner", 9);
  b.close(close_span);
  return b;
}

TEST(Cursor, LeavesLookThroughInvisibleGroups) {
  guarded([] {
    TokenBuf b = with_invisible(10);
    Cursor c(b.view(), 11);
    EXPECT_TRUE(c.peek_ident("x"));
    c.bump();
    // Tree level: the invisible group is one tree; leaf level: its contents.
    EXPECT_TRUE(c.peek()->is_open(Delim::None));
    EXPECT_TRUE(c.peek_ident("T"));
    EXPECT_EQ(c.peek_leaf_at(1)->ch, '\'');
    EXPECT_TRUE(c.bump()->is_ident("T"));
    EXPECT_TRUE(c.peek_lifetime());
    c.bump();
    c.bump();
    EXPECT_TRUE(c.peek_puncts("::"));
    EXPECT_FALSE(c.peek_puncts(":::"));
    c.bump();
    c.bump();
    ASSERT_TRUE(c.peek_group(Delim::Paren));
    Cursor inner = c.enter();
    EXPECT_TRUE(c.at_end());
    EXPECT_EQ(c.span(), 11u);
    EXPECT_TRUE(inner.peek_ident("inner"));
    inner.bump();
    EXPECT_TRUE(inner.at_end());
    EXPECT_EQ(inner.span(), 10u); // the closing delimiter
    EXPECT_EQ(inner.bump(), nullptr);
  });
}

TEST(Cursor, ForksAreCopiesAndTreesSkipWhole) {
  guarded([] {
    Source src("a (b [c]) d");
    Cursor c(src.tokens());
    c.bump();
    Cursor fork = c;
    Tokens group = fork.next_tree();
    EXPECT_EQ(printed(group), "( b [ c ] )");
    EXPECT_TRUE(fork.peek_ident("d"));
    EXPECT_TRUE(c.peek_group(Delim::Paren)); // the original did not move
    EXPECT_EQ(printed(between(c.pos, fork.pos)), "( b [ c ] )");
    EXPECT_EQ(printed(fork.rest()), "d");
    EXPECT_EQ(src.text(c.span()), "(b [c])");
  });
}

TEST(Print, SpacingFollowsJointness) {
  const char *cases[][2] = {
      {"a::b<'c>", "a :: b < 'c >"},
      {"x += -1 ..= y", "x += - 1 ..= y"},
      {"f() [ ] {x}", "f () [] { x }"},
      {"#[doc = r\"d\"]", "# [ doc = r\"d\" ]"},
  };
  for (auto &c : cases) {
    guarded([&] {
      TokenBuf b;
      ASSERT_FALSE(lex(Str(c[0]), b, nullptr));
      EXPECT_EQ(printed(b.view()), c[1]) << c[0];
    });
  }
}

} // namespace
} // namespace kx::test
