// The helper-attribute reader, the format-argument shorthand and the token
// forms of `Display` and `Trait`.
#include "attr.h"

#include "support.h"

namespace kx::test {
namespace {

// Reads the attributes of `struct S;` written after `attrs`.
struct ItemAttrs {
  explicit ItemAttrs(const std::string &attrs) : text(attrs + " struct S;"), src(text.c_str()) {
    if (!parse_item(src, &item, text.c_str()))
      return;
    status = get(item.attrs, &attrs_);
  }
  // "message @ covered text", or "ok".
  std::string outcome() const { return reported(src, status); }

  std::string text;
  Source src;
  DeriveInput item{};
  Status status = kOk;
  Attrs attrs_;
};

std::string attr_text(const Source &src, const Attribute *a) {
  return a ? covered(src, a->tokens.first_span(), a->tokens.last_span()) : "-";
}

TEST(AttrGet, RejectsMalformedAndRepeatedAttributes) {
  struct Case {
    const char *attrs;
    const char *outcome;
  } cases[] = {
      {"#[error]", "expected attribute arguments in parentheses: #[error(...)] @ error"},
      {"#[error = \"x\"]", "expected parentheses: #[error(...)] @ ="},
      {"#[error()]", "unexpected end of input, expected string literal or `transparent` @ )"},
      {"#[error[]]", "unexpected end of input, expected string literal or `transparent` @ ]"},
      {"#[error(42)]", "expected string literal or `transparent` @ 42"},
      {"#[error(b\"x\")]", "expected string literal or `transparent` @ b\"x\""},
      {"#[error(r#transparent)]", "expected string literal or `transparent` @ r#transparent"},
      {"#[error(\"x\"suffix)]", "suffixes on string literals are invalid @ \"x\"suffix"},
      {"#[error(r#\"x\"#s, a)]", "suffixes on string literals are invalid @ r#\"x\"#s"},
      {"#[error((\"x\"))]", "expected string literal or `transparent` @ (\"x\")"},
      {"#[error(transparent, \"x\")]", "unexpected token @ ,"},
      {"#[error(transparent x)]", "unexpected token @ x"},
      {"#[source(x)]", "unexpected token in attribute @ ("},
      {"#[source = x]", "unexpected token in attribute @ ="},
      {"#[backtrace()]", "unexpected token in attribute @ ("},
      {"#[backtrace{}]", "unexpected token in attribute @ {"},
      // Form is checked before repetition.
      {"#[source] #[source(x)]", "unexpected token in attribute @ ("},
      {"#[error(\"a\")] #[error(\"b\")]",
       "only one #[error(...)] attribute is allowed @ #[error(\"b\")]"},
      // The second list's own error comes before the repetition.
      {"#[error(\"a\")] #[error(42)]", "expected string literal or `transparent` @ 42"},
      {"#[error(\"a\")] #[error(\"b\", .0u8)]", "expected unsuffixed integer @ 0u8"},
      {"#[error(transparent)] #[error(transparent)]",
       "duplicate #[error(transparent)] attribute @ #[error(transparent)]"},
      {"#[source] #[backtrace] #[source]", "duplicate #[source] attribute @ #[source]"},
      {"#[backtrace] #[doc = \"x\"] #[backtrace]",
       "duplicate #[backtrace] attribute @ #[backtrace]"},
      {"#[from] #[from(x)] #[from]", "duplicate #[from] attribute @ #[from]"},
      // The first error ends the node: the later malformed one is unread.
      {"#[from] #[from] #[error]", "duplicate #[from] attribute @ #[from]"},
  };
  for (const Case &c : cases)
    guarded([&] { EXPECT_EQ(ItemAttrs(c.attrs).outcome(), c.outcome) << c.attrs; });
}

TEST(AttrGet, RecordsHelperAttributesAndSkipsOthers) {
  struct Case {
    const char *attrs;
    const char *display; // format literal, or "-"
    const char *transparent;
    const char *source;
    const char *backtrace;
    const char *from;
  } cases[] = {
      {"", "-", "-", "-", "-", "-"},
      {"#[error(\"x\")]", "\"x\"", "-", "-", "-", "-"},
      {"#[error[\"x\"]]", "\"x\"", "-", "-", "-", "-"},
      {"#[error{r#\"x\"#}]", "r#\"x\"#", "-", "-", "-", "-"},
      {"#[error(transparent)]", "-", "#[error(transparent)]", "-", "-", "-"},
      // Both are recorded; validation rejects the pair.
      {"#[error(transparent)] #[error(\"x\")]", "\"x\"", "#[error(transparent)]", "-", "-", "-"},
      {"#[source] #[backtrace] #[from]", "-", "-", "#[source]", "#[backtrace]", "#[from]"},
      // Forms of `from` with arguments are passed over and do not count.
      {"#[from(anything)] #[from = x] #[from]", "-", "-", "-", "-", "#[from]"},
      {"#[from(x)]", "-", "-", "-", "-", "-"},
      {"#[doc = \"d\"] #[allow(x)] #[a::error(1)] #[b::source = 3] #[::from] #[error::x] "
       "#[source]",
       "-", "-", "#[source]", "-", "-"},
  };
  for (const Case &c : cases) {
    guarded([&] {
      ItemAttrs r(c.attrs);
      ASSERT_EQ(r.outcome(), "ok") << c.attrs;
      const Attrs &a = r.attrs_;
      EXPECT_EQ(a.display_attr ? r.src.text(a.display_attr->format_literal->span) : "-", c.display)
          << c.attrs;
      EXPECT_EQ(attr_text(r.src, a.transparent_attr ? a.transparent_attr->attribute : nullptr),
                c.transparent)
          << c.attrs;
      EXPECT_EQ(attr_text(r.src, a.source_attr), c.source) << c.attrs;
      EXPECT_EQ(attr_text(r.src, a.backtrace_attr), c.backtrace) << c.attrs;
      EXPECT_EQ(attr_text(r.src, a.from_attr), c.from) << c.attrs;
    });
  }
}

TEST(AttrGet, TransparentKeepsKeywordSpanAndAttribute) {
  guarded([] {
    ItemAttrs r("#[doc = \"d\"] #[error(transparent)]");
    ASSERT_EQ(r.outcome(), "ok");
    ASSERT_NE(r.attrs_.transparent_attr, nullptr);
    EXPECT_EQ(r.src.text(r.attrs_.transparent_attr->keyword_span), "transparent");
    EXPECT_EQ(r.attrs_.transparent_attr->attribute, &r.item.attrs[1]);
  });
}

TEST(AttrGet, LooksThroughInvisibleGroupsAroundTheLiteralAndKeyword) {
  // `#[error(⟦"x"⟧, .0)] #[error(⟦transparent⟧)] struct S(u8);`, as a
  // macro_rules! expansion hands it over.
  guarded([] {
    TokenBuf in;
    auto attribute = [&](void (*arg)(TokenBuf &), bool with_args) {
      in.punct('#', false);
      in.open(Delim::Bracket);
      in.ident("error");
      in.open(Delim::Paren);
      in.open(Delim::None);
      arg(in);
      in.close();
      if (with_args) {
        in.punct(',', false);
        in.punct('.', false);
        in.literal("0");
      }
      in.close();
      in.close();
    };
    attribute([](TokenBuf &b) { b.literal("\"x\""); }, true);
    attribute([](TokenBuf &b) { b.ident("transparent"); }, false);
    in.ident("struct");
    in.ident("S");
    in.open(Delim::Paren);
    in.ident("u8");
    in.close();
    in.punct(';', false);
    DeriveInput item{};
    ASSERT_EQ(parse_derive_input(in.view(), &item), kOk);
    Attrs attrs;
    ASSERT_EQ(get(item.attrs, &attrs), kOk);
    ASSERT_NE(attrs.display_attr, nullptr);
    EXPECT_EQ(str(attrs.display_attr->format_literal->text), "\"x\"");
    EXPECT_TOKENS(attrs.display_attr->arg_tokens, ", _0");
    ASSERT_NE(attrs.transparent_attr, nullptr);
    EXPECT_EQ(attrs.transparent_attr->attribute, &item.attrs[1]);
  });
}

TEST(AttrDisplay, ReadsArgumentsAndWritesTheFmtBody) {
  struct Case {
    const char *attr;
    const char *args;
    bool write_macro;
    const char *body;
  } cases[] = {
      {"#[error(\"x\")]", "", false, "__formatter.write_str(\"x\")"},
      {"#[error(\"x\",)]", "", false, "__formatter.write_str(\"x\")"},
      {"#[error(\"x\", a)]", ", a", true, "::core::write!(__formatter, \"x\", a)"},
      {"#[error(\"x\", a,)]", ", a,", true, "::core::write!(__formatter, \"x\", a,)"},
      {"#[error(\"x\",,)]", ",,", true, "::core::write!(__formatter, \"x\",,)"},
      // Left for the compiler to reject.
      {"#[error(\"x\" a)]", "a", true, "::core::write!(__formatter, \"x\" a)"},
      {"#[error(\"{}\", .0.to_string())]", ", _0.to_string()", true,
       "::core::write!(__formatter, \"{}\", _0.to_string())"},
  };
  for (const Case &c : cases) {
    guarded([&] {
      ItemAttrs r(c.attr);
      ASSERT_EQ(r.outcome(), "ok") << c.attr;
      const Display *d = r.attrs_.display_attr;
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->attribute, &r.item.attrs[0]);
      EXPECT_TOKENS(d->arg_tokens, c.args) << c.attr;
      EXPECT_EQ(d->needs_write_macro, c.write_macro) << c.attr;
      EXPECT_FALSE(d->uses_display_adapter);
      EXPECT_TRUE(d->field_trait_uses.empty());
      TokenBuf body;
      d->append_tokens(body);
      EXPECT_TOKENS(body.view(), c.body) << c.attr;
    });
  }
}

// Each token's span as the text it covers, `_` for the call site.
std::string span_list(const Source &src, Tokens tokens) {
  std::string out;
  for (const Token &t : tokens) {
    bool call_site = t.span == kCallSite && (t.kind != Kind::Open || t.open_span == kCallSite);
    out += (call_site ? std::string("_") : src.text(t.span)) + " ";
  }
  return out;
}

TEST(AttrDisplay, FmtBodyKeepsUserSpansAndPutsTheRestAtTheCallSite) {
  guarded([] {
    ItemAttrs r("#[error(\"x {}\", a.b)]");
    ASSERT_EQ(r.outcome(), "ok");
    TokenBuf body;
    r.attrs_.display_attr->append_tokens(body);
    EXPECT_EQ(span_list(r.src, body.view()), "_ _ _ _ _ _ _ _ _ _ \"x {}\" , a . b _ ");
  });
  guarded([] {
    ItemAttrs r("#[error(\"x\")]");
    ASSERT_EQ(r.outcome(), "ok");
    TokenBuf body;
    r.attrs_.display_attr->append_tokens(body);
    EXPECT_EQ(span_list(r.src, body.view()), "_ _ _ _ \"x\" _ ");
  });
}

TEST(AttrDisplay, SharedCopyGrowsApart) {
  guarded([] {
    ItemAttrs r("#[error(\"x\", a)]");
    ASSERT_EQ(r.outcome(), "ok");
    Display original = r.attrs_.display_attr->share();
    original.field_trait_uses.push(FieldTrait{0, Trait::Debug});
    Display copy = original.share();
    copy.field_trait_uses.push(FieldTrait{1, Trait::Display});
    EXPECT_EQ(original.field_trait_uses.size(), 1u);
    EXPECT_EQ(copy.field_trait_uses.size(), 2u);
    EXPECT_EQ(copy.field_trait_uses[0].trait, Trait::Debug);
    EXPECT_TOKENS(copy.arg_tokens, ", a");
    EXPECT_EQ(r.src.text(copy.arg_tokens[1].span), "a");
    EXPECT_EQ(copy.format_literal, original.format_literal);
    EXPECT_EQ(copy.attribute, original.attribute);
    EXPECT_TRUE(copy.needs_write_macro);
  });
}

// ---- The `.field` shorthand ----------------------------------------------------

// Reads `args` as the arguments after a format literal.
std::string shorthand(const char *args) {
  std::string result;
  guarded([&] {
    Source src(args);
    Cursor c(src.tokens());
    TokenBuf out;
    Status s = parse_token_expr(c, false, out);
    result = s ? "error: " + str(s->message) + " @ " + covered(src, *s) : printed(out.view());
    if (!s) {
      EXPECT_TRUE(c.at_end());
    }
  });
  return result;
}

TEST(AttrShorthand, RewritesFieldReferencesWhereAnExpressionStarts) {
  struct Case {
    const char *args;
    const char *expected;
  } cases[] = {
      {"", ""},
      {", .name", ", name"},
      {", .0", ", _0"},
      {", .007", ", _7"},
      {", .0x1f", ", _31"},
      {", .0.1", ", _0 . 1"},
      {", .0.01", ", _0 . 1"},
      {", .a + .b * .c", ", a + b * c"},
      {", .a.b", ", a.b"},
      {", .0.len()", ", _0.len()"},
      {", a.b, self.x", ", a.b, self.x"},
      {", f(.x, [.y], {.z})", ", f(x, [y], {z})"},
      {", (.a)(.b)", ", (a)(b)"},
      {", & .x, ! .ok, - .n, * .p, ^ .q, / .r, % .s, | .t, ; .u",
       ", &x, !ok, -n, *p, ^q, /r, %s, |t, ;u"},
      {", x == .y, a -> .b, c <= .d, e && .f", ", x == y, a -> b, c <= d, e && f"},
      {", if .a { .b } else { .c }", ", if a { b } else { c }"},
      {", match .a { _ => .b }", ", match a { _ => b }"},
      {", return .a, break .b, continue .c, while .d, x in .e, mut .f",
       ", return a, break b, continue c, while d, x in e, mut f"},
      // After a literal, a group, `?`, `:` or `.` the dot is a field access.
      {" .x", " .x"},
      {", 1 .x, (a) .y, a? .z, a: .w, a. .v", ", 1 .x, (a) .y, a? .z, a: .w, a. .v"},
      {", else .x, loop .y", ", else .x, loop .y"},
      {", .type, ._, .self, .Self, .crate", ", .type, ._, .self, .Self, .crate"},
      {", .r#type", ", r#type"},
      {", .1e3, .0.1f32, .1.", ", .1e3, .0.1f32, .1."},
      {", .1.2.3", ", _1 . 2 . 3"},
      {", .'a", ", .'a"},
      {", .", ", ."},
      {", .4294967295", ", _4294967295"},
  };
  for (const Case &c : cases)
    guarded([&] { EXPECT_EQ(shorthand(c.args), canonical(c.expected)) << c.args; });
}

TEST(AttrShorthand, DropsTheDotAfterJoinedPunctuation) {
  // `&.x` arrives as `&` joined to `.`; the `&` keeps its spacing.
  EXPECT_EQ(shorthand(", &.x, !.y, -.0"), ", &x , !y , -_0");
}

TEST(AttrShorthand, RejectsTupleIndicesThatAreNotPlainU32) {
  struct Case {
    const char *args;
    const char *expected;
  } cases[] = {
      {", .0u8", "error: expected unsuffixed integer @ 0u8"},
      {", .1_usize", "error: expected unsuffixed integer @ 1_usize"},
      {", .4294967296", "error: number too large to fit in target type @ 4294967296"},
      {", .99999999999999999999999", "error: number too large to fit in target type @ "
                                     "99999999999999999999999"},
      // Inside groups too; the whole reading ends there.
      {", f([{.0i32}]), .1u8", "error: expected unsuffixed integer @ 0i32"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(shorthand(c.args), c.expected) << c.args;
}

TEST(AttrShorthand, RewrittenTokensTakeTheSpansOfWhatWasWritten) {
  guarded([] {
    Source src(", .name + .3 + .1.2 + g(.x)");
    Cursor c(src.tokens());
    TokenBuf out;
    ASSERT_EQ(parse_token_expr(c, false, out), kOk);
    std::string spans;
    for (const Token &t : out.view()) {
      if (t.kind == Kind::Close)
        spans += "<" + src.text(t.span) + ">";
      else if (t.kind == Kind::Open)
        spans += "[" + src.text(t.span) + "|" + src.text(t.open_span) + "]";
      else
        spans += src.text(t.span) + resolution(t.span) +
                 (t.kind == Kind::Punct && t.joint ? "~" : "") + " ";
    }
    // The fields' locals are resolved at the call site, where the display
    // pattern binds them; the rest is as written.
    EXPECT_EQ(spans, ", name* + 3* + 1.2* 1.2 1.2 + g [(.x)|(]x* <)>");
  });
}

TEST(AttrShorthand, InvisibleGroupsPassThroughWhole) {
  guarded([] {
    // `, ⟦.x⟧ .y` as macro_rules! would hand over an `$e:expr`.
    TokenBuf in;
    in.punct(',', false);
    in.open(Delim::None);
    in.punct('.', false);
    in.ident("x");
    in.close();
    in.punct('.', false);
    in.ident("y");
    Cursor c(in.view());
    TokenBuf out;
    ASSERT_EQ(parse_token_expr(c, false, out), kOk);
    EXPECT_EQ(out.size(), in.size());
    EXPECT_TRUE(out.view()[1].is_open(Delim::None));
    EXPECT_EQ(printed(out.view()), ", . x . y");
  });
}

TEST(AttrShorthand, DeepNestingIsAnErrorNotACrash) {
  guarded([] {
    TokenBuf in;
    in.punct(',', false);
    for (int i = 0; i < 100000; ++i)
      in.open(Delim::Bracket);
    in.punct('.', false);
    in.ident("x");
    for (int i = 0; i < 100000; ++i)
      in.close();
    Cursor c(in.view());
    TokenBuf out;
    Status s = parse_token_expr(c, false, out);
    ASSERT_NE(s, kOk);
    EXPECT_EQ(str(s->message), "nesting too deep: kestrix reads at most 256 levels");
  });
}

// ---- Traits --------------------------------------------------------------------

TEST(AttrTrait, PathsAndOrder) {
  const char *names[] = {"Debug",   "Display", "Octal",    "LowerHex", "UpperHex",
                         "Pointer", "Binary",  "LowerExp", "UpperExp"};
  for (uint8_t i = 0; i < 9; ++i) {
    guarded([&] {
      TokenBuf b;
      append_trait(b, static_cast<Trait>(i));
      EXPECT_TOKENS(b.view(), (std::string("::core::fmt::") + names[i]).c_str());
      for (const Token &t : b.view())
        EXPECT_EQ(t.span, kCallSite);
    });
  }
  FieldTrait sorted[] = {{0, Trait::Display},
                         {0, Trait::UpperExp},
                         {1, Trait::Debug},
                         {1, Trait::Octal},
                         {7, Trait::Debug}};
  for (const FieldTrait &a : sorted) {
    for (const FieldTrait &b : sorted) {
      EXPECT_EQ(a < b, &a < &b);
      EXPECT_EQ(a == b, &a == &b);
    }
  }
}

} // namespace
} // namespace kx::test
