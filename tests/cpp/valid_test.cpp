// The rules a model must satisfy before generation: messages, spans, order.
#include "valid.h"

#include "support.h"

namespace kx::test {
namespace {

// "ok", or the first broken rule as "message @ covered text".
std::string validated(const char *rust) {
  // Stays empty if the source does not parse, since the ASSERT below leaves only the lambda. An
  // empty string equals neither "ok" nor a message, so a row with a typo cannot pass by accident.
  std::string out;
  guarded([&] {
    Built b(rust);
    ASSERT_EQ(b.status, kOk);
    // `b.src` is passed along so that the status's span can be shown as the source text it covers.
    out = reported(b.src, validate(b.input));
  });
  return out;
}

// One item and what `validated` must return for it. The outcome checks both the wording and the
// place of an error, so a right message on the wrong tokens fails.
struct Case {
  const char *rust;
  const char *outcome;
};

// Walks the half-open range from `begin` to `end`. EXPECT lets the remaining rows run after a
// failure, and the Rust source is printed with it because the reported line is the same for all
// rows.
void check(const Case *begin, const Case *end) {
  for (const Case *c = begin; c != end; ++c)
    EXPECT_EQ(validated(c->rust), c->outcome) << c->rust;
}

// Takes the name of an array, not a pointer: the row count comes from the array's type through
// `std::end`.
#define CHECK_ALL(cases) check(std::begin(cases), std::end(cases))

// Shared by the rows of NonStaticLifetimeInTheSource, which add only the text of the field.
const char kLifetime[] = "non-static lifetimes are not allowed in the source of an error, because "
                         "std::error::Error requires the source is dyn Error + 'static";

// Many rows sit just inside a limit that a later test crosses. A `#[from]` field may be joined by
// one backtrace, recognised by its attribute or by the type name `Backtrace`, whereas a `u8` there
// is rejected. `io::Error` and `std::io::Error` pass as two `#[from]` types because they are
// compared as written, not resolved. An enum without any display attribute is accepted as well.
TEST(Valid, AcceptsWellFormedItems) {
  Case cases[] = {
      {"#[error(\"x\")] struct S;", "ok"},
      {"struct S { a: u8 }", "ok"},
      {"#[error(\"x\")] struct S { #[from] #[source] a: E }", "ok"},
      {"#[error(\"x\")] struct S { #[from] a: E, bt: Backtrace }", "ok"},
      {"#[error(\"x\")] struct S { #[from] a: E, #[backtrace] bt: Bt }", "ok"},
      {"#[error(\"x\")] struct S { #[from] #[backtrace] a: E }", "ok"},
      {"#[error(transparent)] struct S(#[from] E);", "ok"},
      {"#[error(transparent)] struct S { #[backtrace] a: E }", "ok"},
      {"#[error(\"x\")] struct S { #[source] a: &'static E, b: u8 }", "ok"},
      {"#[error(\"x\")] struct S { #[source] a: &E }", "ok"},
      {"#[error(\"x\")] struct S<'a> { #[source] a: Box<dyn Error + 'a> }", "ok"},
      {"#[error(\"x\")] struct S<'a> { #[source] a: (E, &'a E) }", "ok"},
      {"#[error(\"x\")] struct S<'a> { #[source] a: outer::Type<'a>::Inner }", "ok"},
      {"#[error(\"x\")] struct S<'a> { #[source] a: Cow<'static, str> }", "ok"},
      // Only marked sources are checked for lifetimes.
      {"#[error(\"x\")] struct S<'a> { source: &'a E }", "ok"},
      {"enum E {}", "ok"},
      {"enum E { A, B(u8) }", "ok"},
      {"enum E { #[error(\"a\")] A, #[error(transparent)] B(E) }", "ok"},
      {"#[error(\"e\")] enum E { A, B(u8) }", "ok"},
      {"#[error(transparent)] enum E { A(X), #[error(\"b\")] B }", "ok"},
      {"enum E { #[error(\"a\")] A(#[from] io::Error), #[error(\"b\")] B(#[from] std::io::Error) }",
       "ok"},
      {"enum E { #[error(\"a\")] A(#[from] X), #[error(\"b\")] B(#[source] X) }", "ok"},
      {"#[doc = \"x\"] #[allow(x)] #[error(\"x\")] struct S { #[doc = \"y\"] a: u8 }", "ok"},
  };
  CHECK_ALL(cases);
}

// Which error is reported depends on the order of the checks, not on the order in the source: with
// `#[backtrace] #[from]` on an enum it is `#[from]` that is named, although it comes second.
// Likewise a misplaced `#[from]` wins over a clash between `transparent` and a message. The clash
// itself is reported on the message attribute, even when that one sits on the enum and
// `transparent` on the variant.
TEST(Valid, ItemAndVariantAttributes) {
  Case cases[] = {
      {"#[from] struct S;",
       "not expected here; the #[from] attribute belongs on a specific field @ #[from]"},
      // Checked before any field.
      {"#[source] struct S { #[from] a: E, #[from] b: E }",
       "not expected here; the #[source] attribute belongs on a specific field @ #[source]"},
      {"#[backtrace] #[from] enum E { A }",
       "not expected here; the #[from] attribute belongs on a specific field @ #[from]"},
      {"#[backtrace] #[source] enum E { A }",
       "not expected here; the #[source] attribute belongs on a specific field @ #[source]"},
      {"enum E { #[error(\"a\")] A, #[backtrace] B }",
       "not expected here; the #[backtrace] attribute belongs on a specific field @ #[backtrace]"},
      {"#[error(transparent)] #[error(\"x\")] struct S(E);",
       "cannot have both #[error(transparent)] and a display attribute @ #[error(\"x\")]"},
      {"#[error(\"x\")] #[from] #[error(transparent)] struct S(E);",
       "not expected here; the #[from] attribute belongs on a specific field @ #[from]"},
      // The variant inherits the enum's display: the error is on the enum's.
      {"#[error(\"e\")] enum E { #[error(transparent)] A(X) }",
       "cannot have both #[error(transparent)] and a display attribute @ #[error(\"e\")]"},
      {"enum E { #[error(transparent)] #[error(\"v\")] A(X) }",
       "cannot have both #[error(transparent)] and a display attribute @ #[error(\"v\")]"},
  };
  CHECK_ALL(cases);
}

// The place of the error differs by kind. A struct with the wrong number of fields is reported on
// its `#[error(transparent)]`, a variant on its whole text, from doc comment to discriminant, as
// in `A = 3`. That also works when the attribute is inherited and the variant has none of its own.
// `#[source]` is refused on the single field, while `#[from]` is allowed there, as
// AcceptsWellFormedItems shows.
TEST(Valid, TransparentShape) {
  Case cases[] = {
      {"#[error(transparent)] struct S;",
       "#[error(transparent)] requires exactly one field @ #[error(transparent)]"},
      {"#[error(transparent)] struct S(A, B);",
       "#[error(transparent)] requires exactly one field @ #[error(transparent)]"},
      {"#[error(transparent)] struct S { #[source] a: E }",
       "transparent error struct can't contain #[source] @ #[source]"},
      {"enum E { #[error(transparent)] A }",
       "#[error(transparent)] requires exactly one field @ #[error(transparent)] A"},
      {"enum E { /// doc\n#[error(transparent)] A = 3 }",
       "#[error(transparent)] requires exactly one field @ /// doc\n#[error(transparent)] A = 3"},
      // Inherited from the enum, still spanned on the variant.
      {"#[error(transparent)] enum E { A(X), B { a: X, b: Y } }",
       "#[error(transparent)] requires exactly one field @ B { a: X, b: Y }"},
      {"enum E { #[error(transparent)] A(#[source] X) }",
       "transparent variant can't contain #[source] @ #[source]"},
      // The shape is checked before the fields.
      {"#[error(transparent)] struct S(#[from] A, #[from] B);",
       "#[error(transparent)] requires exactly one field @ #[error(transparent)]"},
  };
  CHECK_ALL(cases);
}

// The last rows pin down how fields are counted for `#[from]`: the field itself plus at most one
// separate backtrace. In `#[from] a: E, #[backtrace] b: Bt, c: Backtrace` the marked `b` takes the
// backtrace place, so `c` is one too many. When `a` carries both `#[from]` and `#[backtrace]` it
// fills both places, and even a single `b: Backtrace` is extra. An explicit `#[source]` on another
// field is a different error, since `#[from]` must be on the source.
TEST(Valid, FieldAttributes) {
  Case cases[] = {
      {"#[error(\"x\")] struct S { #[from] a: A, #[from] b: B }",
       "duplicate #[from] attribute @ #[from]"},
      {"#[error(\"x\")] struct S { #[source] a: A, #[source] b: B }",
       "duplicate #[source] attribute @ #[source]"},
      {"#[error(\"x\")] struct S { #[backtrace] a: A, #[backtrace] b: B }",
       "duplicate #[backtrace] attribute @ #[backtrace]"},
      // Within one field, `from` is checked before `source`.
      {"#[error(\"x\")] struct S { #[source] #[from] a: A, #[from] #[source] b: B }",
       "duplicate #[from] attribute @ #[from]"},
      {"#[error(\"x\")] struct S { #[from] #[error(transparent)] a: E }",
       "#[error(transparent)] needs to go outside the enum or struct, not on an individual field "
       "@ #[error(transparent)]"},
      {"#[error(\"x\")] struct S { #[error(\"f\")] a: E }",
       "not expected here; the #[error(...)] attribute belongs on top of a struct or an enum "
       "variant @ #[error(\"f\")]"},
      // All fields pass the shared checks before any field-level one.
      {"#[error(\"x\")] struct S { #[error(\"f\")] a: E, #[from] b: E, #[from] c: E }",
       "duplicate #[from] attribute @ #[from]"},
      {"#[error(\"x\")] struct S { #[from] a: A, #[source] b: B }",
       "#[from] is only supported on the source field, not any other field @ #[from]"},
      {"#[error(\"x\")] struct S(#[source] A, #[from] B);",
       "#[from] is only supported on the source field, not any other field @ #[from]"},
      {"#[error(\"x\")] struct S { #[from] a: E, b: u8 }",
       "deriving From requires no fields other than source and backtrace @ #[from]"},
      {"#[error(\"x\")] struct S { #[from] #[backtrace] a: E, b: Backtrace }",
       "deriving From requires no fields other than source and backtrace @ #[from]"},
      {"#[error(\"x\")] struct S { #[from] a: E, #[backtrace] b: Bt, c: Backtrace }",
       "deriving From requires no fields other than source and backtrace @ #[from]"},
      {"#[error(\"x\")] struct S { #[from] a: E, b: Backtrace, c: Backtrace }",
       "deriving From requires no fields other than source and backtrace @ #[from]"},
      {"enum E { #[error(\"x\")] A(#[from] E, u8) }",
       "deriving From requires no fields other than source and backtrace @ #[from]"},
  };
  CHECK_ALL(cases);
}

// The error covers the whole field, with its attributes and `pub`, not just the lifetime. The rows
// expected to pass show where the search stops: it does not enter an associated type binding, the
// parentheses of `Fn(...)` or an array. The anonymous `'_` counts as non-static, and a leading
// `'static` argument does not end the search, as `E<'static, &'a X>` shows.
TEST(Valid, NonStaticLifetimeInTheSource) {
  // Ends in the separator that `reported` puts before the covered text, so appending a row's field
  // gives the full outcome.
  std::string msg = std::string(kLifetime) + " @ ";
  struct Row {
    const char *rust;
    const char *field; // covered text, or "" for ok
  } rows[] = {
      {"#[error(\"x\")] struct S<'a> { #[source] a: &'a E }", "#[source] a: &'a E"},
      {"#[error(\"x\")] struct S<'a> { #[from] pub a: Wrapper<'a> }", "#[from] pub a: Wrapper<'a>"},
      {"#[error(\"x\")] struct S<'a>(#[source] Option<&'a E>);", "#[source] Option<&'a E>"},
      {"#[error(\"x\")] struct S<'a> { #[source] a: Vec<Cow<'a, str>> }",
       "#[source] a: Vec<Cow<'a, str>>"},
      {"enum E<'a> { #[error(\"x\")] A(#[from] &'a E) }", "#[from] &'a E"},
      {"#[error(\"x\")] struct S<'a> { #[source] a: &'_ E }", "#[source] a: &'_ E"},
      {"#[error(\"x\")] struct S<'a> { #[source] a: E<'static, &'a X> }",
       "#[source] a: E<'static, &'a X>"},
      {"#[error(\"x\")] struct S<'a> { #[source] a: E<Item = &'a X> }", ""},
      {"#[error(\"x\")] struct S<'a> { #[source] a: Fn(&'a X) }", ""},
      {"#[error(\"x\")] struct S<'a> { #[source] a: [&'a X; 1] }", ""},
      // The source field, not the from field, when both exist.
      {"#[error(\"x\")] struct S<'a> { #[source] #[from] a: &'a E }", "#[source] #[from] a: &'a E"},
  };
  for (const Row &r : rows) {
    // `*r.field` reads the first character, which is the terminator for "", so rows with an empty
    // field expect "ok".
    EXPECT_EQ(validated(r.rust), *r.field ? msg + r.field : "ok") << r.rust;
  }
}

// One variant with a message obliges the others to have one or be transparent. Variants are taken
// in order, each finished before the next: in the third row `B` fails on its duplicate `#[from]`
// before its missing display is looked at, while in the fourth the missing display on `B` is
// reported before the duplicate in `C` is reached.
TEST(Valid, EnumDisplayCoverage) {
  Case cases[] = {
      {"enum E { #[error(\"a\")] A, B, C }", "missing #[error(\"...\")] display attribute @ B"},
      {"enum E { #[error(\"a\")] A, #[error(transparent)] B(X), /// c\nC { x: u8 } }",
       "missing #[error(\"...\")] display attribute @ /// c\nC { x: u8 }"},
      // Each variant is validated in full before its display is checked.
      {"enum E { #[error(\"a\")] A, B(#[from] X, #[from] Y) }",
       "duplicate #[from] attribute @ #[from]"},
      {"enum E { #[error(\"a\")] A, B, C(#[from] X, #[from] Y) }",
       "missing #[error(\"...\")] display attribute @ B"},
      // No display anywhere and not every variant transparent: nothing to cover.
      {"enum E { #[error(transparent)] A(X), B }", "ok"},
  };
  CHECK_ALL(cases);
}

// Types are compared by tokens, so `Vec<u8>` and `Vec < u8 >` are the same. In that row the two
// are variants `A` and `C` with a different type between them, which shows that a type is compared
// with more than its neighbour's. The error lands on the later field, and the comparison comes
// last: in the final row the missing display on `C` wins although `A` and `B` already share `X`.
TEST(Valid, FromTypesAreDistinctAcrossVariants) {
  Case cases[] = {
      {"enum E { #[error(\"a\")] A(#[from] io::Error), #[error(\"b\")] B(#[from] io::Error) }",
       "cannot derive From because another variant has the same source type @ #[from] io::Error"},
      {"enum E { #[error(\"a\")] A { #[from] x: Vec<u8> }, #[error(\"b\")] B(#[from] X), "
       "#[error(\"c\")] C { #[from] y: Vec < u8 > } }",
       "cannot derive From because another variant has the same source type @ #[from] y: Vec < "
       "u8 >"},
      // Only after every variant passed its own checks.
      {"enum E { #[error(\"a\")] A(#[from] X), #[error(\"b\")] B(#[from] X), C }",
       "missing #[error(\"...\")] display attribute @ C"},
  };
  CHECK_ALL(cases);
}

// Asks the query directly, without an item around the type. A lifetime counts on a reference,
// behind a reference, or among the generic arguments of a path's last segment, at any depth shown:
// `Vec<Cow<'a, str>>` is true. `outer::Type<'a>::Inner` is false because the argument is on an
// earlier segment. Tuples, trait objects, raw pointers and `<T as Tr<'a>>` are not searched, and
// `&E`, which names no lifetime, is false.
TEST(Valid, LifetimeQueryOnTypes) {
  struct Row {
    const char *ty;
    bool non_static;
  } rows[] = {
      {"&'a E", true},
      {"&'static E", false},
      {"&E", false},
      {"&mut E", false},
      {"Wrapper<'a>", true},
      {"Option<&'a E>", true},
      {"Vec<Cow<'a, str>>", true},
      {"Box<dyn Error + 'a>", false},
      {"(E, &'a E)", false},
      {"outer::Type<'a>::Inner", false},
      {"a::b::C<'x>", true},
      {"C<N, { 3 }>", false},
      {"<T as Tr<'a>>::X", false},
      {"Fn(&'a X) -> &'a Y", false},
      {"*const &'a X", false},
  };
  for (const Row &r : rows) {
    // One guarded call per row, so a type that fails to parse ends only its own lambda and the
    // loop goes on.
    guarded([&] {
      Source src(r.ty);
      Cursor c(src.tokens());
      // Set by `parse_type`. The query runs inside the same lambda, while the source and cursor
      // the type was parsed from are still alive.
      const Type *ty = nullptr;
      ASSERT_EQ(parse_type(c, &ty), kOk) << r.ty;
      EXPECT_EQ(contains_non_static_lifetime(*ty), r.non_static) << r.ty;
    });
  }
}

} // namespace
} // namespace kx::test
