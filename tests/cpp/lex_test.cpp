/*
 * Checks how source text turns into tokens: their kinds and spacing, doc comments, errors, spans
 * and nesting. The table of token kinds runs through a helper that lexes without a source map and
 * flattens the tokens to a string, so a row can compare a whole stream at once. Tests about
 * positions lex with a SourceMap and look spans up in it afterwards, so the map has to be built
 * from the same text that is lexed. Lexing fills a TokenBuf and returns a Status, which tests true
 * on failure and then carries a message and a span.
 */
#include "syntax/lex.h"

#include <vector>

#include "support.h"

namespace kx::test {
namespace {

// Every token with its kind and spacing: `I(x)` identifier, `L(x)` literal,
// `P(x)` / `P(xj)` punctuation alone / joint, delimiters as themselves.
const char *const kOpen[] = {"(", "{", "[", "«"};
// Both arrays are indexed by the numeric value of the token's delimiter, so their order has to
// match that enum and each other.
const char *const kClose[] = {")", "}", "]", "»"};

// Spans and jumps are left out of the string, so they need tests of their own. `a::b` comes out as
// `I(a) P(:j) P(:) I(b)`.
std::string dump(Tokens tokens) {
  std::string s;
  for (const Token &t : tokens) {
    if (!s.empty())
      s += ' ';
    // There is no default case: a kind not listed here would add nothing but the separating space.
    switch (t.kind) {
    case Kind::Ident:
      s += "I(" + str(t.text) + ")";
      break;
    case Kind::Literal:
      s += "L(" + str(t.text) + ")";
      break;
    case Kind::Punct:
      // The std::string has to come first, since adding a character to a bare literal would move
      // the pointer instead of appending.
      s += std::string("P(") + t.ch + (t.joint ? "j)" : ")");
      break;
    case Kind::Open:
      s += kOpen[static_cast<int>(t.delim)];
      break;
    case Kind::Close:
      s += kClose[static_cast<int>(t.delim)];
      break;
    }
  }
  return s;
}

// The result lives outside the guarded lambda as a string of its own, because the buffer is gone
// once the lambda ends. A failure is returned as text starting with `error: `, so it shows up as a
// mismatch in the table.
std::string lexed(const char *text) {
  std::string out;
  guarded([&] {
    TokenBuf buf;
    if (Status s = lex(Str(text), buf, nullptr))
      out = "error: " + str(s->message);
    else
      out = dump(buf.view());
  });
  return out;
}

struct Case {
  const char *input;
  const char *tokens;
};

TEST(Lex, TokenKinds) {
  // A dot belongs to a number unless another dot or an identifier follows: `(1.)` holds one
  // literal, but `1.max` and `0..n` split after the digit. `x.0.1` gives the literal `0.1`, while
  // `1.0.1` gives `1.0`, `.`, `1`. A doc comment becomes a raw string with enough `#`s for its
  // text: `say "hi"#!` contains `"#`, so it needs two. A carriage return can't stand in a raw
  // string, so that row expects an escaped one.
  const Case cases[] = {
      {"", ""},
      {"foo r#match _ x1 é_ß", "I(foo) I(r#match) I(_) I(x1) I(é_ß)"},
      // Lifetimes against character literals.
      {"'a 'static '_ &'a T", "P('j) I(a) P('j) I(static) P('j) I(_) P(&) P('j) I(a) I(T)"},
      {"'r#a", "P('j) I(r#a)"},
      {"'a' '\\n' '\\'' 'é' '\\u{1F600}' b'x' b'\\\\'",
       "L('a') L('\\n') L('\\'') L('é') L('\\u{1F600}') L(b'x') L(b'\\\\')"},
      {"<'a, 'b'>", "P(<) P('j) I(a) P(,) L('b') P(>)"},
      // Strings of every prefix, kept as written.
      {R"("a\"b" r"x" r#"a"b"# b"x" br"x" br#"x"# c"x" cr"x" cr##"a"#b"##)",
       R"(L("a\"b") L(r"x") L(r#"a"b"#) L(b"x") L(br"x") L(br#"x"#) L(c"x") L(cr"x") L(cr##"a"#b"##))"},
      {"\"two\nlines\" \"\\\\\"", "L(\"two\nlines\") L(\"\\\\\")"},
      {"b c r br cr bx", "I(b) I(c) I(r) I(br) I(cr) I(bx)"},
      // Numbers and suffixes.
      {"1u8 1_000u32 0x1F 0x1Fu8 0b1010 0o17i64 1f32 \"x\"suf 'c'suf",
       "L(1u8) L(1_000u32) L(0x1F) L(0x1Fu8) L(0b1010) L(0o17i64) L(1f32) L(\"x\"suf) L('c'suf)"},
      {"1.0 1e3 1E-3 2.5f32 1.0e+10f64 1e_3 0x1e3", "L(1.0) L(1e3) L(1E-3) L(2.5f32) L(1.0e+10f64) "
                                                    "L(1e_3) L(0x1e3)"},
      {"(1.) 1.max(2) 0..n 1.e3", "( L(1.) ) L(1) P(.) I(max) ( L(2) ) L(0) P(.j) P(.) I(n) L(1) "
                                  "P(.) I(e3)"},
      {"x.0.1 1.0.1", "I(x) P(.) L(0.1) L(1.0) P(.) L(1)"},
      // Spacing: joint only when another operator character follows at once.
      {"a::b => c += -1; x<<=y", "I(a) P(:j) P(:) I(b) P(=j) P(>) I(c) P(+j) P(=) P(-) L(1) P(;) "
                                 "I(x) P(<j) P(<j) P(=) I(y)"},
      {"#[x] #![y] $z @ ~ ? %^|", "P(#) [ I(x) ] P(#j) P(!) [ I(y) ] P($) I(z) P(@) P(~) P(?) "
                                  "P(%j) P(^j) P(|)"},
      {"+//c\n- +/*c*/- &'a", "P(+) P(-) P(+) P(-) P(&) P('j) I(a)"},
      // Comments and whitespace, Unicode included.
      {"a // c\nb /* x /* nested */ y */ c\u2028d\u0085e", "I(a) I(b) I(c) I(d) I(e)"},
      {"//// four\n/***/ /**/ x", "I(x)"},
      // Doc comments as the compiler passes them.
      {"/// hi\nstruct S;", "P(#) [ I(doc) P(=) L(r\" hi\") ] I(struct) I(S) P(;)"},
      {"//! inner", "P(#) P(!) [ I(doc) P(=) L(r\" inner\") ]"},
      {"/** block */ /*! in /* nested */ */",
       "P(#) [ I(doc) P(=) L(r\" block \") ] P(#) P(!) [ I(doc) P(=) L(r\" in /* nested */ \") ]"},
      {"/// say \"hi\"#!", "P(#) [ I(doc) P(=) L(r##\" say \"hi\"#!\"##) ]"},
      {"///\n", "P(#) [ I(doc) P(=) L(r\"\") ]"},
      {"/** a\rb */", "P(#) [ I(doc) P(=) L(\" a\\rb \") ]"},
      {"( [ { } ] ) ()", "( [ { } ] ) ( )"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(lexed(c.input), c.tokens) << "input: " << c.input;
}

struct ErrorCase {
  const char *input;
  const char *message;
  const char *at; // the source text the error's span covers
};

// An unterminated literal or comment is reported at its opening mark, prefix included, as in
// `br##"`. An unclosed delimiter is reported at the innermost one open: `{ x (` points at `(` and
// not at `{`. A mismatch is reported at the closing side.
TEST(Lex, Errors) {
  const ErrorCase cases[] = {
      {"(a]", "mismatched closing delimiter: `]`", "]"},
      {"a ) b", "unexpected closing delimiter: `)`", ")"},
      {"{ ( }", "mismatched closing delimiter: `}`", "}"},
      {"{ x (", "this file contains an unclosed delimiter", "("},
      {"x \"abc", "unterminated double quote string", "\""},
      {"\"a\\\"", "unterminated double quote string", "\""},
      {"b\"abc", "unterminated double quote byte string", "b\""},
      {"c\"abc", "unterminated C string", "c\""},
      {"r#\"abc\"", "unterminated raw string", "r#\""},
      {"br##\"abc\"#", "unterminated raw string", "br##\""},
      {"r##x", "invalid raw string delimiter: expected `\"` after `#`s", "r##x"},
      {"'\\n", "unterminated character literal", "'"},
      {"''", "empty character literal", "'"},
      {"' ", "unterminated character literal", "'"},
      {"b'ab'", "unterminated byte constant", "b'"},
      {"a /* b /* c */", "unterminated block comment", "/*"},
      {"a ` b", "unknown start of token: `", "`"},
      {"\\", "unknown start of token: \\", "\\"},
  };
  for (const ErrorCase &c : cases) {
    guarded([&] {
      SourceMap map{Str(c.input)};
      TokenBuf buf;
      Status s = lex(Str(c.input), buf, &map);
      ASSERT_TRUE(s) << "input: " << c.input;
      EXPECT_EQ(str(s->message), c.message) << "input: " << c.input;
      EXPECT_EQ(str(map.text(s->start)), c.at) << "input: " << c.input;
      // Start and end are the same span, so the error covers a single entry of the map.
      EXPECT_EQ(s->start, s->end);
    });
  }
}

// An opening token carries two spans: `span` covers the whole group and `open_span` just the
// delimiter, hence `[|[u8]`. The closing token covers its own character. Tokens made from one
// lifetime or doc comment share their text but still have differing span ids.
TEST(Lex, SpansCoverTheirSourceText) {
  guarded([] {
    Source src("fn f<'a>(x: &'a str) -> [u8] {\n  \"s\" /// d\n}");
    std::vector<std::string> texts;
    for (const Token &t : src.tokens()) {
      std::string s = src.text(t.span);
      if (t.kind == Kind::Open)
        s = src.text(t.open_span) + "|" + s;
      texts.push_back(s);
    }
    std::vector<std::string> expected = {
        // A lifetime's two tokens both cover it, as the compiler's do.
        "fn", "f", "<", "'a", "'a", ">", "(|(x: &'a str)", "x", ":", "&", "'a", "'a", "str", ")",
        "-", ">", "[|[u8]", "u8", "]", "{|{\n  \"s\" /// d\n}", "\"s\"",
        // The doc comment's tokens all point at the comment.
        "/// d", "/// d|/// d", "/// d", "/// d", "/// d", "/// d", "}"};
    EXPECT_EQ(texts, expected);
    // Distinct ids, so a diagnostic at one token never lands on another.
    for (uint32_t i = 1; i < src.tokens().len; ++i)
      EXPECT_NE(src.tokens()[i].span, src.tokens()[i - 1].span);
  });
}

TEST(Lex, LinesAndColumnsCountCharacters) {
  guarded([] {
    Source src("a\n  bé c\n\n\t'x'");
    struct Want {
      const char *text;
      uint32_t line, column;
    };
    // `é` takes two bytes but one column: `bé` fills columns 3 and 4 and a space column 5, so `c`
    // is at 6. A tab also counts as one column, which puts `'x'` at 2, and the empty third line
    // still counts.
    const Want want[] = {{"a", 1, 1}, {"bé", 2, 3}, {"c", 2, 6}, {"'x'", 4, 2}};
    ASSERT_EQ(src.tokens().len, 4u);
    for (uint32_t i = 0; i < 4; ++i) {
      const SourceMap::Location *l = src.map.find(src.tokens()[i].span);
      ASSERT_TRUE(l);
      EXPECT_EQ(src.text(src.tokens()[i].span), want[i].text);
      EXPECT_EQ(l->line, want[i].line) << want[i].text;
      EXPECT_EQ(l->column, want[i].column) << want[i].text;
      // Resolved at the call site, a span keeps its place.
      EXPECT_EQ(src.map.find(resolved_at_call_site(src.tokens()[i].span)), l);
    }
    EXPECT_EQ(src.map.find(kCallSite), nullptr);
    EXPECT_EQ(resolved_at_call_site(kCallSite), kCallSite);
    EXPECT_EQ(src.text(kCallSite), "");
    EXPECT_EQ(src.map.find(kResolvedAtCallSite | 5), nullptr); // past the map
    // Spans added out of order still get the right position.
    Span early = src.map.add(2, 3);
    EXPECT_EQ(src.map.find(early)->line, 2u);
    EXPECT_EQ(src.map.find(early)->column, 1u);
  });
}

// With a null map, the last argument becomes the span of the tokens, including those made from the
// doc comment and the lifetime.
TEST(Lex, WithoutAMapEveryTokenTakesTheGivenSpan) {
  guarded([] {
    TokenBuf buf;
    ASSERT_FALSE(lex("a (b) /// d\n'c", buf, nullptr, 7));
    for (const Token &t : buf.view()) {
      EXPECT_EQ(t.span, 7u);
      if (t.kind == Kind::Open) {
        EXPECT_EQ(t.open_span, 7u);
      }
    }
    // The group's jump lets a cursor skip it.
    Cursor c(buf.view());
    // The first step passes `a` and the second the whole of `(b)`, which leaves the cursor at the
    // `#` that the doc comment begins with.
    c.next_tree();
    c.next_tree();
    EXPECT_TRUE(c.peek_punct('#'));
  });
}

// Recursing once per nesting level could exhaust the call stack at this depth, so the open
// delimiters have to be tracked some other way.
TEST(Lex, DeepNestingNeedsNoStack) {
  guarded([] {
    std::string deep(100000, '(');
    deep += std::string(100000, ')');
    TokenBuf buf;
    ASSERT_FALSE(lex(Str(deep.c_str()), buf, nullptr));
    // There are 200,000 tokens, so the closer that matches the first opener is at index 199999.
    EXPECT_EQ(buf.view()[0].jump, 199999u);
    // Dropping one closer leaves the outermost opener unmatched, which puts the error path through
    // the same depth.
    deep.pop_back();
    TokenBuf unclosed;
    Status s = lex(Str(deep.c_str()), unclosed, nullptr);
    ASSERT_TRUE(s);
    EXPECT_EQ(str(s->message), "this file contains an unclosed delimiter");
  });
}

// Every cut of a text full of tricky tokens lexes or fails cleanly, with the
// error inside the text: no read past the end (the sanitizer build checks).
TEST(Lex, EveryPrefixLexesOrFailsCleanly) {
  // The text is plain ASCII, so no cut can split a character. Cuts land inside raw strings,
  // escapes, nested comments, numbers and lifetimes.
  const std::string text = "#[doc = r##\"a\"#\"##] /** d */ fn f<'a>(x: &'a [u8; 0x1F]) -> "
                           "Option<char> { let c = '\\u{1F600}'; b'\\'' as u8; x.0.1e3f32 "
                           "/* /* */ */ // e\n cr#\"z\"# 'b' r#x }";
  for (size_t n = 0; n <= text.size(); ++n) {
    guarded([&] {
      // A copy of exactly n bytes, so any overread is caught.
      std::vector<char> cut(text.begin(), text.begin() + n);
      // The copy has no terminating zero, so the length is passed explicitly. For the empty
      // prefix, the vector's data pointer may be null.
      Str source(cut.data(), static_cast<uint32_t>(n));
      SourceMap map(source);
      TokenBuf buf;
      if (Status s = lex(source, buf, &map)) {
        const SourceMap::Location *at = map.find(s->start);
        ASSERT_TRUE(at) << n;
        // An error may reach the end of the cut but not go past it.
        EXPECT_LE(at->end, n);
      }
    });
  }
}

} // namespace
} // namespace kx::test
