// The input model built from a parsed item, and the field-role queries.
#include "ast.h"

#include "prop.h"
#include "span.h"
#include "support.h"

namespace kx::test {
namespace {

// "message @ covered text" of building `rust`, or "ok".
std::string build_outcome(const char *rust) {
  // If the item doesn't parse, this stays empty, which matches no row of the table. The text is
  // made inside the lambda, while the source that its spans refer to is still alive.
  std::string out;
  guarded([&] {
    Source src(rust);
    DeriveInput item{};
    if (!parse_item(src, &item, rust))
      return;
    Input input{};
    out = reported(src, Input::from_syntax(item, &input));
  });
  return out;
}

// A field as the role tables name it: its identifier or position.
std::string name_of(const Field *f) {
  // A null field means that nobody holds the role and prints as `-`. Positional fields print their
  // index.
  if (!f)
    return "-";
  return f->member.is_named() ? str(f->member.ident->text) : std::to_string(f->member.index);
}

// Rows hold several faults to show which one is reported. In `A(#[source()] u8), B(#[source()]
// u8)` with a bare `#[error]` on `A`, the attribute of `A` is reported and neither field is
// reached. In the row where a field of `A` and the attribute of `B` are both wrong, the field
// comes first.
TEST(ModelBuild, ErrorsStopTheBuildInReadingOrder) {
  struct Case {
    const char *rust;
    const char *outcome;
  } cases[] = {
      {"union U { a: u8 }", "union as errors are not supported @ union U { a: u8 }"},
      // Only the union error, whatever else is wrong.
      {"#[error] #[source(x)] pub union U<T> { #[from] #[from] a: T }",
       "union as errors are not supported @ #[error] #[source(x)] pub union U<T> { #[from] "
       "#[from] a: T }"},
      // The item's attributes are read before its fields ...
      {"#[error] struct S { #[source = 1] a: u8 }",
       "expected attribute arguments in parentheses: #[error(...)] @ error"},
      {"struct S { a: u8, #[source = 1] b: u8, #[error] c: u8 }",
       "unexpected token in attribute @ ="},
      {"struct S(#[from] #[from] u8);", "duplicate #[from] attribute @ #[from]"},
      // ... and each variant's before its fields, variant by variant.
      {"#[error()] enum E { #[error] A }",
       "unexpected end of input, expected string literal or `transparent` @ )"},
      {"enum E { #[error] A(#[source()] u8), B(#[source()] u8) }",
       "expected attribute arguments in parentheses: #[error(...)] @ error"},
      {"enum E { A(#[backtrace()] u8), #[error] B }", "unexpected token in attribute @ ("},
      {"enum E { A, B { #[error(\"a\", .0u8)] x: u8 } }", "expected unsuffixed integer @ 0u8"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(build_outcome(c.rust), c.outcome) << c.rust;
}

// The model points back into the parsed item instead of copying it, so the item has to stay where
// it is for as long as the model is used. The checks compare addresses for that reason.
TEST(ModelBuild, StructRecord) {
  guarded([] {
    Built b(
        "/// doc\n#[error(\"e\")] pub struct S<'a, T: 'a> where T: Clone { pub a: &'a T, b: T }");
    ASSERT_EQ(b.status, kOk);
    ASSERT_EQ(b.input.which, Input::Case::Struct);
    const Struct &s = b.input.struct_;
    EXPECT_EQ(s.syntax, &b.item);
    EXPECT_EQ(s.name, b.item.ident);
    EXPECT_EQ(s.item_generics, &b.item.generics);
    ASSERT_NE(s.attributes.display_attr, nullptr);
    // Index 1, because the doc comment is itself an attribute and takes index 0.
    EXPECT_EQ(s.attributes.display_attr->attribute, &b.item.attrs[1]);
    ASSERT_EQ(s.fields.size(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
      EXPECT_EQ(s.fields[i].syntax, &b.item.fields.fields[i]);
      EXPECT_EQ(s.fields[i].field_type, b.item.fields.fields[i].ty);
      EXPECT_EQ(s.fields[i].member.ident, b.item.fields.fields[i].ident);
    }
    // `&'a T` contains the parameter, but behind a reference, which doesn't count; the bare `T` of
    // the second field does.
    EXPECT_FALSE(s.fields[0].mentions_type_param);
    EXPECT_TRUE(s.fields[1].mentions_type_param);
  });
  guarded([] {
    Built b("struct Unit;");
    ASSERT_EQ(b.input.which, Input::Case::Struct);
    EXPECT_TRUE(b.input.struct_.fields.empty());
  });
}

// A positional field has no identifier to point at, so it borrows a span: from its own variant's
// display attribute, else from the enum's, else the call site. In the mixed enum, `A` takes the
// enum's `transparent` and `B` its own `"b"`. When a struct has both a format string and
// `transparent`, the string wins.
TEST(ModelBuild, PositionalMembersTakeTheNearestDisplaySpan) {
  struct Case {
    const char *rust;
    const char *spans; // each variant's (or the struct's) member spans, `;` between nodes
  } cases[] = {
      {"struct S(u8, u8);", "<call site> <call site>;"},
      {"#[error(\"s\")] struct S(u8, u8);", "\"s\" \"s\";"},
      {"#[error(transparent)] struct S(u8);", "transparent;"},
      {"#[error(r\"a\")] #[error(transparent)] struct S(u8);", "r\"a\";"},
      {"enum E { A(u8), B(u8) }", "<call site>;<call site>;"},
      {"#[error(transparent)] enum E { A(u8), #[error(\"b\")] B(u8, u8), #[error(transparent)] "
       "C(u8) }",
       "transparent;\"b\" \"b\";transparent;"},
      {"#[error(\"e\")] enum E { A(u8), #[error(transparent)] B(u8), C { x: u8 } }",
       "\"e\";transparent;x;"},
  };
  for (const Case &c : cases) {
    guarded([&] {
      Built b(c.rust);
      ASSERT_EQ(b.status, kOk);
      std::string spans;
      // Adds the spans of one field list, separated by spaces and closed by `;`, so the boundaries
      // between variants stay visible in the expected text.
      auto add = [&](const Vec<Field> &fields) {
        for (uint32_t i = 0; i < fields.size(); ++i) {
          const Member &m = fields[i].member;
          if (!m.is_named()) {
            EXPECT_EQ(m.index, i);
          }
          // For a named field this is the span of its identifier, which is why variant `C` reads
          // `x`.
          spans += (i ? " " : "") + b.text(member_span(m));
        }
        spans += ";";
      };
      if (b.input.which == Input::Case::Struct)
        add(b.input.struct_.fields);
      else
        for (const Variant &v : b.input.enum_.variants)
          add(v.fields);
      EXPECT_EQ(spans, c.spans) << c.rust;
    });
  }
}

// A variant without a display of its own takes the enum's, even if it is marked transparent
// itself, which gives `enum/own`. The enum's transparent marker is passed down when the variant
// has neither a display nor a marker of its own. An enum with both therefore gives `enum/-`,
// because the display comes first.
TEST(ModelBuild, VariantsInheritTheEnumsDisplayOrTransparency) {
  struct Case {
    const char *rust;
    const char *records; // per variant: whose display / whose transparent marker
  } cases[] = {
      {"#[error(\"{0}\")] enum E { A(u8), B { code: u8 }, #[error(\"own\")] C }",
       "enum/- enum/- own/-"},
      {"#[error(transparent)] enum E { A(u8), #[error(\"a\")] B(u8), C }", "-/enum own/- -/enum"},
      {"#[error(transparent)] enum E { A(u8), #[error(transparent)] B(u8) }", "-/enum -/own"},
      // Both, for validation to reject.
      {"#[error(\"e\")] enum E { #[error(transparent)] A(u8) }", "enum/own"},
      {"#[error(\"e\")] #[error(transparent)] enum E { A(u8) }", "enum/-"},
      {"enum E { A, #[error(\"b\")] B }", "-/- own/-"},
  };
  for (const Case &c : cases) {
    guarded([&] {
      Built b(c.rust);
      ASSERT_EQ(b.status, kOk);
      const Enum &e = b.input.enum_;
      std::string got;
      for (const Variant &v : e.variants) {
        const Attrs &a = v.attributes;
        std::string display = "-";
        if (a.display_attr) {
          // Always a copy of its own, rewritten for this variant.
          EXPECT_NE(a.display_attr, e.attributes.display_attr);
          // The copy has an address of its own, so its origin is told by the attribute it was
          // parsed from.
          bool inherited = e.attributes.display_attr &&
                           a.display_attr->attribute == e.attributes.display_attr->attribute;
          display = inherited ? "enum" : "own";
        }
        std::string transparent = "-";
        // The transparent marker is shared and not copied, so comparing addresses is enough to
        // tell whose it is.
        if (a.transparent_attr)
          transparent = a.transparent_attr == e.attributes.transparent_attr ? "enum" : "own";
        got += (got.empty() ? "" : " ") + display + "/" + transparent;
      }
      EXPECT_EQ(got, c.records) << c.rust;
    });
  }
}

// `{0}` fits variant `A` and `{x}` fits `B`, so the format has to be worked out per variant. The
// enum keeps its original text with no field uses recorded; if the variants shared that one
// record, rewriting it for one would spoil it for the next.
TEST(ModelBuild, EnumKeepsItsOwnDisplayUnrewritten) {
  guarded([] {
    Built b("#[error(\"{0} {x}\", .0)] enum E { A(u8), B { x: u8 } }");
    ASSERT_EQ(b.status, kOk);
    const Display *own = b.input.enum_.attributes.display_attr;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(str(own->format_literal->text), "\"{0} {x}\"");
    // The argument `.0` already reads `_0` here, with the comma in front, so that change doesn't
    // wait for the rewriting per variant.
    EXPECT_TOKENS(own->arg_tokens, ", _0");
    EXPECT_TRUE(own->field_trait_uses.empty());
    EXPECT_FALSE(own->uses_display_adapter);
    for (const Variant &v : b.input.enum_.variants) {
      ASSERT_NE(v.attributes.display_attr, nullptr);
      EXPECT_EQ(v.attributes.display_attr->attribute, own->attribute);
      // The variant's literal still points at the text as it was written, so messages about it
      // land on the enum's attribute.
      EXPECT_EQ(b.src.text(v.attributes.display_attr->format_literal->span), "\"{0} {x}\"");
    }
  });
}

// Named members are equal when their identifiers have the same text, and positional ones when
// their indexes match. `a1` and `a2` differ in token, index and span and are still equal; `a1` and
// `p0` both have index 0 but are of different sorts, so they differ.
TEST(ModelMember, EqualityIgnoresSpansAndRendering) {
  guarded([] {
    Source src("a a b");
    const Token *t = src.tokens().begin();
    Member a1{&t[0], 0, kCallSite}, a2{&t[1], 5, 7}, b{&t[2], 0, kCallSite};
    Member p0{nullptr, 0, 3}, p0b{nullptr, 0, 9}, p1{nullptr, 1, 3};
    EXPECT_TRUE(a1 == a2);
    EXPECT_FALSE(a1 == b);
    EXPECT_TRUE(p0 == p0b);
    EXPECT_FALSE(p0 == p1);
    EXPECT_FALSE(a1 == p0);
    EXPECT_FALSE(p0 == a1);

    TokenBuf out;
    // A named member emits its identifier with the span it has in the source. A positional one
    // emits its index as a literal with the stored span, here `1` with span 3.
    a2.append_tokens(out);
    p1.append_tokens(out);
    EXPECT_TOKENS(out.view(), "a 1");
    EXPECT_EQ(src.text(out.view()[0].span), "a");
    EXPECT_EQ(out.view()[1].span, 3u);
    // The stored 7 is ignored for a named member; the span comes from its identifier.
    EXPECT_EQ(member_span(a2), t[1].span);
    EXPECT_EQ(member_span(p0b), 9u);
  });
}

// For the source, an explicit attribute beats a field called `source`, and the first field with
// `#[source]` or `#[from]` wins: with `#[from] b` before `#[source] c` the answer is `b`. For the
// backtrace, the attribute beats the type, and a type qualifies when its path ends in a bare
// `Backtrace`, so `Backtrace<X>` and `Option<Backtrace>` don't. The last column is `-` when the
// backtrace field is also the from field, as in `{ #[from] inner: Backtrace }`.
TEST(ModelRoles, FieldRolesOfOneFieldList) {
  struct Case {
    const char *fields;
    const char *roles; // from source backtrace distinct_backtrace
  } cases[] = {
      {"{ a: u8 }", "- - - -"},
      {"{ source: E1, #[source] cause: E2 }", "- cause - -"},
      {"{ source: E }", "- source - -"},
      {"{ r#source: E }", "- - - -"},
      {"{ #[from] inner: E }", "inner inner - -"},
      {"{ a: u8, #[source] b: E, #[from] c: E }", "c b - -"},
      {"{ a: u8, #[from] b: E, #[source] c: E }", "b b - -"},
      {"(E)", "- - - -"},
      {"(u8, #[source] E)", "- 1 - -"},
      {"{ bt: std::backtrace::Backtrace, #[backtrace] other: Backtrace }", "- - other other"},
      {"{ a: Option<Backtrace>, b: Backtrace<X>, c: &Backtrace, d: (Backtrace,), e: u8 }",
       "- - - -"},
      {"{ a: Box<Backtrace>, b: Backtrace() }", "- - - -"},
      {"{ a: my::Backtrace }", "- - a a"},
      {"{ a: ::Backtrace }", "- - a a"},
      {"{ a: <T as Tr>::Backtrace }", "- - a a"},
      {"{ a: Backtrace::Inner }", "- - - -"},
      {"{ #[from] #[backtrace] inner: E }", "inner inner inner -"},
      {"{ #[from] inner: E, bt: Backtrace }", "inner inner bt bt"},
      {"{ #[from] inner: Backtrace }", "inner inner inner -"},
      {"{ #[backtrace] a: u8, #[from] b: E }", "b b a a"},
      {"(#[from] E, #[backtrace] Backtrace)", "0 0 1 1"},
  };
  for (const Case &c : cases) {
    guarded([&] {
      // A tuple struct needs a closing semicolon and a struct with braces must not have one, so
      // the first character decides.
      std::string rust = std::string("struct S ") + c.fields + (c.fields[0] == '(' ? ";" : "");
      Built b(rust.c_str());
      ASSERT_EQ(b.status, kOk);
      const Struct &s = b.input.struct_;
      std::string got = name_of(from_field(s.fields)) + " " + name_of(source_field(s.fields)) +
                        " " + name_of(backtrace_field(s.fields)) + " " +
                        name_of(distinct_backtrace_field(s.fields));
      EXPECT_EQ(got, c.roles) << c.fields;

      // Variants answer the same way.
      std::string as_enum = std::string("enum E { V") + c.fields + " }";
      // The same list fits behind a variant name without a semicolon, so one row covers both kinds
      // of item.
      Built e(as_enum.c_str());
      ASSERT_EQ(e.status, kOk);
      const Variant &v = e.input.enum_.variants[0];
      EXPECT_EQ(name_of(from_field(v.fields)) + " " + name_of(source_field(v.fields)) + " " +
                    name_of(backtrace_field(v.fields)) + " " +
                    name_of(distinct_backtrace_field(v.fields)),
                c.roles)
          << c.fields;
    });
  }
}

// The word `source` is preferred to `from` whichever is written first. Without either attribute
// the span is the member's own: the identifier of a named field, or the borrowed display span of a
// positional one.
TEST(ModelRoles, SourceSpanPrefersTheAttributeWord) {
  struct Case {
    const char *rust;
    const char *span;
  } cases[] = {
      {"struct S { #[from] #[source] a: E }", "source"},
      {"struct S { #[source] #[from] a: E }", "source"},
      {"struct S { #[from] a: E }", "from"},
      {"struct S { source: E }", "source"},
      {"struct S { a: E }", "a"},
      {"#[error(\"m\")] struct S(E);", "\"m\""},
      {"struct S(E);", "<call site>"},
  };
  for (const Case &c : cases) {
    guarded([&] {
      Built b(c.rust);
      ASSERT_EQ(b.status, kOk);
      // The first field is asked directly, whether or not it would be picked as the source; in
      // `struct S(E);` it wouldn't be.
      Span span = source_span(b.input.struct_.fields[0]);
      EXPECT_EQ(b.text(span), c.span) << c.rust;
    });
  }
}

// One variant with a display is enough for the enum to have one, but transparency counts just when
// it holds for the whole enum: `A` transparent with a plain `B` gives no display. An empty enum
// meets that condition trivially and so has one. A single variant is enough for a source or a
// backtrace, and a transparent variant counts as having a source.
TEST(ModelRoles, EnumSummaries) {
  struct Case {
    const char *rust;
    const char *summary; // display source backtrace
  } cases[] = {
      {"enum E {}", "display - -"},
      {"enum E { A, B }", "- - -"},
      {"enum E { #[error(\"a\")] A, B }", "display - -"},
      {"enum E { A, #[error(\"b\")] B }", "display - -"},
      {"#[error(\"e\")] enum E { A }", "display - -"},
      {"#[error(transparent)] enum E { A(X) }", "display source -"},
      {"enum E { #[error(transparent)] A(X), #[error(transparent)] B(Y) }", "display source -"},
      {"enum E { #[error(transparent)] A(X), B(Y) }", "- source -"},
      {"enum E { A { source: X }, B }", "- source -"},
      {"enum E { A(X), B(#[from] Y) }", "- source -"},
      {"enum E { A(X), B { bt: Backtrace } }", "- - backtrace"},
      {"enum E { A(#[backtrace] X) }", "- - backtrace"},
  };
  for (const Case &c : cases) {
    guarded([&] {
      Built b(c.rust);
      ASSERT_EQ(b.status, kOk);
      const Enum &e = b.input.enum_;
      std::string got = std::string(has_display(e) ? "display" : "-") + " " +
                        (has_source(e) ? "source" : "-") + " " +
                        (has_backtrace(e) ? "backtrace" : "-");
      EXPECT_EQ(got, c.summary) << c.rust;
    });
  }
}

} // namespace
} // namespace kx::test
