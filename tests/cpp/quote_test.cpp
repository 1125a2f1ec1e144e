#include "syntax/quote.h"

#include "lib.h"
#include "support.h"

namespace kx::test {
namespace {

// Every token of `t` with the span it carries, as `text@span` (groups as
// their delimiters, with the whole span on the opener and the close span on
// the closer; `@rN` for span N resolved at the call site), so tests can see
// which tokens came from where.
std::string spans_of(Tokens t) {
  std::string s;
  for (const Token &tok : t) {
    switch (tok.kind) {
    case Kind::Ident:
    case Kind::Literal:
      s += str(tok.text);
      break;
    case Kind::Punct:
      s += tok.ch;
      break;
    case Kind::Open:
      s += tok.delim == Delim::Paren ? "(" : tok.delim == Delim::Brace ? "{" : "[";
      break;
    case Kind::Close:
      s += tok.delim == Delim::Paren ? ")" : tok.delim == Delim::Brace ? "}" : "]";
      break;
    }
    s += tok.span & kResolvedAtCallSite ? "@r" : "@";
    s += std::to_string(position_of(tok.span));
    if (tok.kind == Kind::Open)
      s += "/" + std::to_string(tok.open_span);
    s += " ";
  }
  return s;
}

TEST(QuoteTest, FillsHolesInPlace) {
  guarded([] {
    TokenBuf ty, body, empty;
    ty.ident("E");
    quote(body, "self.0");
    TokenBuf out;
    quote(out, "impl Display for $ty $where { fn fmt(&self) { $body } }",
          {{"ty", ty}, {"body", body}, {"where", empty}});
    EXPECT_TOKENS(out.view(), "impl Display for E { fn fmt(&self) { self.0 } }");
  });
}

TEST(QuoteTest, KeepsSpacingLifetimesAndLiterals) {
  guarded([] {
    TokenBuf out;
    quote(out, "::core::option::Option<&(dyn std::error::Error + 'static)> => \"x\" 1u8");
    EXPECT_TOKENS(out.view(),
                  "::core::option::Option<&(dyn std::error::Error + 'static)> => \"x\" 1u8");
    // `::` is two colons, the first joined; `=>` likewise.
    ASSERT_GE(out.size(), 2u);
    EXPECT_TRUE(out.view()[0].joint);
    EXPECT_FALSE(out.view()[1].joint);
  });
}

// The identifiers a template spells are resolved at the call site; the
// hole's tokens are the user's, as they came.
TEST(QuoteTest, TemplateTokensTakeTheChosenSpanAndHolesKeepTheirs) {
  guarded([] {
    TokenBuf member;
    member.ident("cause", 7);
    TokenBuf out;
    quote(out, 5, "self.$m.f()", {{"m", member}});
    EXPECT_EQ(spans_of(out.view()), "self@r5 .@5 cause@7 .@5 f@r5 (@5/5 )@5 ");
    TokenBuf at_call_site;
    quote(at_call_site, "self.$m", {{"m", member}});
    EXPECT_EQ(spans_of(at_call_site.view()), "self@0 .@0 cause@7 ");
  });
}

TEST(QuoteTest, HoleTokensKeepGroupSpans) {
  guarded([] {
    Source src("(a)");
    TokenBuf out;
    quote(out, "[$x]", {{"x", src.tokens()}});
    Tokens t = out.view();
    ASSERT_EQ(t.len, 5u);
    EXPECT_EQ(src.text(t[1].span), "(a)");
    EXPECT_EQ(src.text(t[1].open_span), "(");
    EXPECT_EQ(src.text(t[2].span), "a");
    EXPECT_EQ(src.text(t[3].span), ")");
    EXPECT_EQ(t[0].span, kCallSite);
  });
}

TEST(QuoteTest, HoleMayRepeatAndNeighbourOperators) {
  guarded([] {
    TokenBuf ty, v;
    ty.ident("E");
    v.ident("V");
    TokenBuf out;
    quote(out, "$ty::$v => $ty", {{"ty", ty}, {"v", v}});
    EXPECT_TOKENS(out.view(), "E::V => E");
    // An operator before a hole ends there: `&` and a filled `&y` stay two.
    TokenBuf ref, out2;
    quote(ref, "&y");
    quote(out2, "&$x", {{"x", ref}});
    EXPECT_TOKENS(out2.view(), "& &y");
  });
}

// The cache is keyed by the template's address: a second use of the same
// template gives the same tokens, with the new call's span and holes.
TEST(QuoteTest, CachedTemplateServesLaterCalls) {
  auto emit = [](TokenBuf &out, Span span, const char *word) {
    TokenBuf h;
    h.ident(Str(word));
    quote(out, span, "fn $name() {}", {{"name", h}});
  };
  for (int call = 0; call < 2; ++call)
    guarded([&] {
      TokenBuf a, b;
      emit(a, 1, "a");
      emit(b, 2, "b");
      EXPECT_EQ(spans_of(a.view()), "fn@r1 a@0 (@1/1 )@1 {@1/1 }@1 ");
      EXPECT_EQ(spans_of(b.view()), "fn@r2 b@0 (@2/2 )@2 {@2/2 }@2 ");
    });
}

TEST(QuoteTest, MissingHoleIsAnInternalError) {
  auto body = [](void *) {
    TokenBuf out;
    quote(out, "a $nothing b");
  };
  CodeSite site;
  const char *message = run_guarded(body, nullptr, &site);
  ASSERT_NE(message, nullptr);
  EXPECT_STREQ(message, kUnreachable);
  // The user's message names the engine's file and line, to report.
  ASSERT_NE(site.file, nullptr);
  EXPECT_GT(site.line, 0u);
  size_t len = 0;
  uint8_t *text = internal_error_text(message, site, &len);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(text), len),
            std::string(kUnreachable) + " (engine: syntax/quote.cpp:" + std::to_string(site.line) +
                ")");
  kestrix_free(text);
}

#ifdef KX_CHECK_TEMPLATES
// A hole given that the template lacks would drop its tokens silently.
TEST(QuoteTest, HoleTheTemplateLacksIsAnInternalError) {
  auto body = [](void *) {
    TokenBuf out, x;
    x.ident("x");
    quote(out, "a $given b", {{"given", x}, {"misspelt", x}});
  };
  EXPECT_STREQ(run_guarded(body, nullptr), kUnreachable);
}
#endif

TEST(QuoteTest, UnlexableTemplateIsAnInternalError) {
  auto body = [](void *) {
    TokenBuf out;
    quote(out, "fn f( {");
  };
  const char *message = run_guarded(body, nullptr);
  ASSERT_NE(message, nullptr);
  EXPECT_STREQ(message, kUnreachable);
}

} // namespace
} // namespace kx::test
