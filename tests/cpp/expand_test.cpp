#include "expand.h"

#include "support.h"

namespace kx::test {
namespace {

// Pieces every generated implementation repeats.
#define ATTRS "#[allow(unused_qualifications)] #[automatically_derived] "
#define SOURCE_FN                                                                                  \
  "fn source(&self) -> ::core::option::Option<&(dyn std::error::Error + 'static)> { "              \
  "use kestrix::__private::AsDynError as _; "
#define PROVIDE_FN                                                                                 \
  "fn provide<'_request>(&'_request self, request: &mut std::error::Request<'_request>) "
#define FMT_FN "fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result { "
#define STRUCT_FMT "#[allow(clippy::used_underscore_binding)] " FMT_FN
#define STRUCT_LET "#[allow(unused_variables, deprecated)] let Self "
#define ENUM_MATCH "#[allow(unused_variables, deprecated, clippy::used_underscore_binding)] match "
#define SELF_BOUNDS "Self: ::core::fmt::Debug + ::core::fmt::Display"
#define CAPTURE "std::backtrace::Backtrace::capture()"
#define PROVIDE_REF "request.provide_ref::<std::backtrace::Backtrace>"

// Lexes and parses `rust` as a derive input, derives it and hands the source
// and the output to `check`, all inside one guarded call.
template <class F> void with_derived(const char *rust, F check) {
  guarded([&] {
    Source src(rust);
    DeriveInput item;
    if (!parse_item(src, &item, rust))
      return;
    TokenBuf out;
    derive(item, out);
    check(src, out.view());
  });
}

struct Golden {
  const char *what;
  const char *input;
  const char *output;
};

void expect_goldens(const Golden *cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].what);
    with_derived(cases[i].input,
                 [&](const Source &, Tokens out) { EXPECT_TOKENS(out, cases[i].output); });
  }
}

TEST(ExpandStructTest, Goldens) {
  const Golden cases[] = {
      {"unit struct", R"(#[error("oops")] struct E;)",
       ATTRS "impl std::error::Error for E {} " ATTRS
             "impl ::core::fmt::Display for E { " STRUCT_FMT STRUCT_LET
             "{} = self; __formatter.write_str(\"oops\") } }"},
      {"transparent",
       R"(#[error(transparent)] struct E(Box<dyn std::error::Error + Send + Sync>);)",
       ATTRS "impl std::error::Error for E { " SOURCE_FN
             "std::error::Error::source(self.0 .as_dyn_error()) } } " ATTRS
             "impl ::core::fmt::Display for E { " STRUCT_FMT
             "::core::fmt::Display::fmt(&self.0, __formatter) } }"},
      {"generic transparent", R"(#[error(transparent)] struct E<T>(T);)",
       ATTRS "impl<T> std::error::Error for E<T> where T: std::error::Error, " SELF_BOUNDS
             " { " SOURCE_FN "std::error::Error::source(self.0 .as_dyn_error()) } } " ATTRS
             "impl<T> ::core::fmt::Display for E<T> where T: ::core::fmt::Display { " STRUCT_FMT
             "::core::fmt::Display::fmt(&self.0, __formatter) } }"},
      {"option source", R"(#[error("x")] struct E { #[source] cause: Option<io::Error> })",
       ATTRS "impl std::error::Error for E { " SOURCE_FN
             "::core::option::Option::Some(self.cause.as_ref()? .as_dyn_error()) } } " ATTRS
             "impl ::core::fmt::Display for E { " STRUCT_FMT STRUCT_LET
             "{ cause } = self; __formatter.write_str(\"x\") } }"},
      {"generic option source, bounds after own predicates",
       R"(#[error("x")] struct E<T> where T: Clone { #[source] cause: Option<T> })",
       ATTRS "impl<T> std::error::Error for E<T> where T: Clone, "
             "T: std::error::Error + 'static, " SELF_BOUNDS " { " SOURCE_FN
             "::core::option::Option::Some(self.cause.as_ref()? .as_dyn_error()) } } " ATTRS
             "impl<T> ::core::fmt::Display for E<T> where T: Clone { " STRUCT_FMT STRUCT_LET
             "{ cause } = self; __formatter.write_str(\"x\") } }"},
      {"no display attribute: no Display, Self bounds kept", R"(struct E<T> { source: T })",
       ATTRS "impl<T> std::error::Error for E<T> where T: std::error::Error + 'static, " SELF_BOUNDS
             " { " SOURCE_FN "::core::option::Option::Some(self.source.as_dyn_error()) } }"},
      {"lifetime parameters only: no Self bounds",
       R"(#[error("{msg}")] struct E<'a, const N: usize> { msg: &'a str })",
       ATTRS "impl<'a, const N: usize> std::error::Error for E<'a, N> {} " ATTRS
             "impl<'a, const N: usize> ::core::fmt::Display for E<'a, N> { " STRUCT_FMT
             "use kestrix::__private::AsDisplay as _; " STRUCT_LET
             "{ msg } = self; ::core::write!(__formatter, \"{msg}\", msg = msg.as_display()) } }"},
      {"display bounds in position then trait order",
       R"(#[error("{1:?} {0:x} {1}")] struct E<T, U>(T, U, T);)",
       ATTRS "impl<T, U> std::error::Error for E<T, U> where " SELF_BOUNDS " {} " ATTRS
             "impl<T, U> ::core::fmt::Display for E<T, U> where T: ::core::fmt::LowerHex, "
             "U: ::core::fmt::Debug + ::core::fmt::Display { " STRUCT_FMT STRUCT_LET
             "(_0, _1, _2) = self; ::core::write!(__formatter, \"{_1:?} {_0:x} {_1}\", "
             "_1 = _1, _0 = _0) } }"},
      {"from and backtrace on one field",
       R"(#[error("x")] struct E { #[from] #[backtrace] source: Inner })",
       ATTRS "impl std::error::Error for E { " SOURCE_FN
             "::core::option::Option::Some(self.source.as_dyn_error()) } " PROVIDE_FN
             "{ use kestrix::__private::KestrixProvide as _; "
             "self.source.kestrix_provide(request); } } " ATTRS
             "impl ::core::fmt::Display for E { " STRUCT_FMT STRUCT_LET
             "{ source } = self; __formatter.write_str(\"x\") } } " ATTRS
             "impl ::core::convert::From<Inner> for E { #[allow(deprecated)] "
             "fn from(source: Inner) -> Self { E { source: source, } } }"},
      {"from with a separate backtrace",
       R"(#[error("x")] struct E { #[from] inner: Inner, bt: std::backtrace::Backtrace })",
       ATTRS "impl std::error::Error for E { " SOURCE_FN
             "::core::option::Option::Some(self.inner.as_dyn_error()) } " PROVIDE_FN
             "{ use kestrix::__private::KestrixProvide as _; "
             "self.inner.kestrix_provide(request); " PROVIDE_REF "(&self.bt); } } " ATTRS
             "impl ::core::fmt::Display for E { " STRUCT_FMT STRUCT_LET
             "{ inner, bt } = self; __formatter.write_str(\"x\") } } " ATTRS
             "impl ::core::convert::From<Inner> for E { #[allow(deprecated)] "
             "fn from(source: Inner) -> Self { E { inner: source, "
             "bt: ::core::convert::From::from(" CAPTURE "), } } }"},
      {"optional from and optional backtrace",
       R"(#[error("x")] struct E { #[from] inner: Option<Inner>, #[backtrace] bt: Option<Backtrace> })",
       ATTRS "impl std::error::Error for E { " SOURCE_FN
             "::core::option::Option::Some(self.inner.as_ref()? .as_dyn_error()) } " PROVIDE_FN
             "{ use kestrix::__private::KestrixProvide as _; "
             "if let ::core::option::Option::Some(source) = &self.inner { "
             "source.kestrix_provide(request); } "
             "if let ::core::option::Option::Some(backtrace) = &self.bt { " PROVIDE_REF
             "(backtrace); } } } " ATTRS "impl ::core::fmt::Display for E { " STRUCT_FMT STRUCT_LET
             "{ inner, bt } = self; __formatter.write_str(\"x\") } } " ATTRS
             "impl ::core::convert::From<Inner> for E { #[allow(deprecated)] "
             "fn from(source: Inner) -> Self { E { inner: ::core::option::Option::Some(source), "
             "bt: ::core::option::Option::Some(" CAPTURE "), } } }"},
      {"backtrace without source", R"(#[error("x")] struct E { bt: Backtrace })",
       ATTRS "impl std::error::Error for E { " PROVIDE_FN "{ " PROVIDE_REF "(&self.bt); } } " ATTRS
             "impl ::core::fmt::Display for E { " STRUCT_FMT STRUCT_LET
             "{ bt } = self; __formatter.write_str(\"x\") } }"},
      {"tuple from", R"(#[error("x")] struct E(#[from] io::Error);)",
       ATTRS "impl std::error::Error for E { " SOURCE_FN
             "::core::option::Option::Some(self.0 .as_dyn_error()) } } " ATTRS
             "impl ::core::fmt::Display for E { " STRUCT_FMT STRUCT_LET
             "(_0) = self; __formatter.write_str(\"x\") } } " ATTRS
             "impl ::core::convert::From<io::Error> for E { #[allow(deprecated)] "
             "fn from(source: io::Error) -> Self { E { 0: source, } } }"},
      {"from keeps the item's generics and own where clause only",
       R"(#[error("x")] struct E<T: Clone = u8> where T: Send { #[from] source: T })",
       ATTRS "impl<T: Clone> std::error::Error for E<T> where T: Send, "
             "T: std::error::Error + 'static, " SELF_BOUNDS " { " SOURCE_FN
             "::core::option::Option::Some(self.source.as_dyn_error()) } } " ATTRS
             "impl<T: Clone> ::core::fmt::Display for E<T> where T: Send { " STRUCT_FMT STRUCT_LET
             "{ source } = self; __formatter.write_str(\"x\") } } " ATTRS
             "impl<T: Clone> ::core::convert::From<T> for E<T> where T: Send { "
             "#[allow(deprecated)] fn from(source: T) -> Self { E { source: source, } } }"},
  };
  expect_goldens(cases, sizeof cases / sizeof cases[0]);
}

TEST(ExpandEnumTest, Goldens) {
  const Golden cases[] = {
      {"empty enum", "enum E {}",
       ATTRS "impl std::error::Error for E {} " ATTRS
             "impl ::core::fmt::Display for E { " FMT_FN ENUM_MATCH "*self {} } }"},
      {"unit, from, transparent and option-source variants",
       R"(enum E {
            #[error("oops")] Unit,
            #[error("io")] Io(#[from] std::io::Error),
            #[error(transparent)] Other(Box<dyn std::error::Error + Send + Sync>),
            #[error("x")] V { #[source] cause: Option<E2> },
          })",
       ATTRS "impl std::error::Error for E { " SOURCE_FN "#[allow(deprecated)] match self { "
             "E::Unit {..} => ::core::option::Option::None, "
             "E::Io {0: source, ..} => ::core::option::Option::Some(source.as_dyn_error()), "
             "E::Other {0: transparent} => std::error::Error::source(transparent.as_dyn_error()), "
             "E::V {cause: source, ..} => "
             "::core::option::Option::Some(source.as_ref()? .as_dyn_error()), } } } " ATTRS
             "impl ::core::fmt::Display for E { " FMT_FN ENUM_MATCH "self { "
             "E::Unit {} => __formatter.write_str(\"oops\"), "
             "E::Io (_0) => __formatter.write_str(\"io\"), "
             "E::Other (_0) => ::core::fmt::Display::fmt(_0, __formatter), "
             "E::V { cause } => __formatter.write_str(\"x\"), } } } " ATTRS
             "impl ::core::convert::From<std::io::Error> for E { #[allow(deprecated)] "
             "fn from(source: std::io::Error) -> Self { E::Io { 0: source, } } }"},
      {"generic display and transparent share one predicate",
       R"(enum E<T> { #[error("{0}")] A(T), #[error(transparent)] B(T) })",
       ATTRS "impl<T> std::error::Error for E<T> where T: std::error::Error, " SELF_BOUNDS
             " { " SOURCE_FN "#[allow(deprecated)] match self { "
             "E::A {..} => ::core::option::Option::None, "
             "E::B {0: transparent} => std::error::Error::source(transparent.as_dyn_error()), "
             "} } } " ATTRS
             "impl<T> ::core::fmt::Display for E<T> where T: ::core::fmt::Display { " FMT_FN
             "use kestrix::__private::AsDisplay as _; " ENUM_MATCH "self { "
             "E::A (_0) => ::core::write!(__formatter, \"{_0}\", _0 = _0.as_display()), "
             "E::B (_0) => ::core::fmt::Display::fmt(_0, __formatter), } } }"},
      {"error predicates: own first, then by first contribution, then Self",
       R"(enum E<T, U> where T: Clone {
            #[error("a")] A(#[source] U),
            #[error(transparent)] B(T),
            #[error("c")] C { source: Option<U> },
          })",
       ATTRS "impl<T, U> std::error::Error for E<T, U> where T: Clone, "
             "U: std::error::Error + 'static, T: std::error::Error, " SELF_BOUNDS " { " SOURCE_FN
             "#[allow(deprecated)] match self { "
             "E::A {0: source, ..} => ::core::option::Option::Some(source.as_dyn_error()), "
             "E::B {0: transparent} => std::error::Error::source(transparent.as_dyn_error()), "
             "E::C {source: source, ..} => "
             "::core::option::Option::Some(source.as_ref()? .as_dyn_error()), } } } " ATTRS
             "impl<T, U> ::core::fmt::Display for E<T, U> where T: Clone, "
             "T: ::core::fmt::Display { " FMT_FN ENUM_MATCH "self { "
             "E::A (_0) => __formatter.write_str(\"a\"), "
             "E::B (_0) => ::core::fmt::Display::fmt(_0, __formatter), "
             "E::C { source } => __formatter.write_str(\"c\"), } } }"},
      {"display bounds in insertion order across variants",
       R"(enum E<T> { #[error("{0}")] A(T), #[error("{x:?}")] B { x: T } })",
       ATTRS "impl<T> std::error::Error for E<T> where " SELF_BOUNDS " {} " ATTRS
             "impl<T> ::core::fmt::Display for E<T> where "
             "T: ::core::fmt::Display + ::core::fmt::Debug { " FMT_FN
             "use kestrix::__private::AsDisplay as _; " ENUM_MATCH "self { "
             "E::A (_0) => ::core::write!(__formatter, \"{_0}\", _0 = _0.as_display()), "
             "E::B { x } => ::core::write!(__formatter, \"{x:?}\", x = x), } } }"},
      {"enum-level display inherited by each variant",
       R"(#[error("{0}")] enum E { A(u8), B { code: u8 } })",
       ATTRS "impl std::error::Error for E {} " ATTRS "impl ::core::fmt::Display for E { " FMT_FN
             "use kestrix::__private::AsDisplay as _; " ENUM_MATCH "self { "
             "E::A (_0) => ::core::write!(__formatter, \"{_0}\", _0 = _0.as_display()), "
             "E::B { code } => ::core::write!(__formatter, \"{0}\"), } } }"},
      {"no display anywhere: no Display impl", R"(enum E { A(#[source] Inner) })",
       ATTRS "impl std::error::Error for E { " SOURCE_FN "#[allow(deprecated)] match self { "
             "E::A {0: source, ..} => ::core::option::Option::Some(source.as_dyn_error()), "
             "} } }"},
      {"provide cases",
       R"(enum E {
            #[error("1")] V1 { #[source] inner: E2, bt: std::backtrace::Backtrace },
            #[error("1o")] V1o { #[source] inner: Option<E2>, bt: Backtrace },
            #[error("2")] V2 { #[from] #[backtrace] source: E3 },
            #[error("3")] V3 { #[source] inner: E2, #[backtrace] bt: Backtrace },
            #[error("3o")] V3o { #[backtrace] bt: Option<Backtrace> },
            #[error("4")] V4,
          })",
       ATTRS
       "impl std::error::Error for E { " SOURCE_FN "#[allow(deprecated)] match self { "
       "E::V1 {inner: source, ..} => ::core::option::Option::Some(source.as_dyn_error()), "
       "E::V1o {inner: source, ..} => "
       "::core::option::Option::Some(source.as_ref()? .as_dyn_error()), "
       "E::V2 {source: source, ..} => ::core::option::Option::Some(source.as_dyn_error()), "
       "E::V3 {inner: source, ..} => ::core::option::Option::Some(source.as_dyn_error()), "
       "E::V3o {..} => ::core::option::Option::None, "
       "E::V4 {..} => ::core::option::Option::None, } } " PROVIDE_FN
       "{ #[allow(deprecated)] match self { "
       "E::V1 { bt: backtrace, inner: source, .. } => { "
       "use kestrix::__private::KestrixProvide as _; source.kestrix_provide(request); " PROVIDE_REF
       "(backtrace); } "
       "E::V1o { bt: backtrace, inner: source, .. } => { "
       "use kestrix::__private::KestrixProvide as _; "
       "if let ::core::option::Option::Some(source) = source { "
       "source.kestrix_provide(request); } " PROVIDE_REF "(backtrace); } "
       "E::V2 { source: source, .. } => { "
       "use kestrix::__private::KestrixProvide as _; source.kestrix_provide(request); } "
       "E::V3 { bt: backtrace, .. } => { " PROVIDE_REF "(backtrace); } "
       "E::V3o { bt: backtrace, .. } => { "
       "if let ::core::option::Option::Some(backtrace) = backtrace { " PROVIDE_REF
       "(backtrace); } } "
       "E::V4 {..} => {} } } } " ATTRS "impl ::core::fmt::Display for E { " FMT_FN ENUM_MATCH
       "self { E::V1 { inner, bt } => __formatter.write_str(\"1\"), "
       "E::V1o { inner, bt } => __formatter.write_str(\"1o\"), "
       "E::V2 { source } => __formatter.write_str(\"2\"), "
       "E::V3 { inner, bt } => __formatter.write_str(\"3\"), "
       "E::V3o { bt } => __formatter.write_str(\"3o\"), "
       "E::V4 {} => __formatter.write_str(\"4\"), } } } " ATTRS
       "impl ::core::convert::From<E3> for E { #[allow(deprecated)] "
       "fn from(source: E3) -> Self { E::V2 { source: source, } } }"},
      {"from variant fills a separate backtrace",
       R"(enum E<'a> { #[error("x")] V(#[from] Inner, Backtrace), #[error("y")] W(&'a str) })",
       ATTRS
       "impl<'a> std::error::Error for E<'a> { " SOURCE_FN "#[allow(deprecated)] match self { "
       "E::V {0: source, ..} => ::core::option::Option::Some(source.as_dyn_error()), "
       "E::W {..} => ::core::option::Option::None, } } " PROVIDE_FN
       "{ #[allow(deprecated)] match self { "
       "E::V { 1: backtrace, 0: source, .. } => { "
       "use kestrix::__private::KestrixProvide as _; source.kestrix_provide(request); " PROVIDE_REF
       "(backtrace); } E::W {..} => {} } } } " ATTRS
       "impl<'a> ::core::fmt::Display for E<'a> { " FMT_FN ENUM_MATCH
       "self { E::V (_0, _1) => __formatter.write_str(\"x\"), "
       "E::W (_0) => __formatter.write_str(\"y\"), } } } " ATTRS
       "impl<'a> ::core::convert::From<Inner> for E<'a> { #[allow(deprecated)] "
       "fn from(source: Inner) -> Self { E::V { 0: source, "
       "1: ::core::convert::From::from(" CAPTURE "), } } }"},
  };
  expect_goldens(cases, sizeof cases / sizeof cases[0]);
}

// Every path into the runtime crate takes its name, and without `provide`
// only the provide method goes: the source, Display, From and the
// backtrace its conversion captures stay as they are.
TEST(ExpandRuntimeTest, CrateNameAndProvide) {
  const char *input = R"(enum E {
      #[error("{0}")] A(#[from] Inner, std::backtrace::Backtrace),
      #[error("b")] B { #[source] inner: Inner, #[backtrace] bt: Backtrace },
    })";
  const char *expected_head =
      ATTRS "impl std::error::Error for E { " SOURCE_FN "#[allow(deprecated)] match self { "
            "E::A {0: source, ..} => ::core::option::Option::Some(source.as_dyn_error()), "
            "E::B {inner: source, ..} => ::core::option::Option::Some(source.as_dyn_error()), "
            "} } ";
  const char *expected_provide = PROVIDE_FN
      "{ #[allow(deprecated)] match self { "
      "E::A { 1: backtrace, 0: source, .. } => { "
      "use kestrix::__private::KestrixProvide as _; source.kestrix_provide(request); " PROVIDE_REF
      "(backtrace); } "
      "E::B { bt: backtrace, .. } => { " PROVIDE_REF "(backtrace); } } } ";
  const char *expected_tail =
      "} " ATTRS "impl ::core::fmt::Display for E { " FMT_FN
      "use kestrix::__private::AsDisplay as _; " ENUM_MATCH
      "self { E::A (_0, _1) => ::core::write!(__formatter, \"{_0}\", _0 = _0.as_display()), "
      "E::B { inner, bt } => __formatter.write_str(\"b\"), } } } " ATTRS
      "impl ::core::convert::From<Inner> for E { #[allow(deprecated)] fn from(source: Inner) -> "
      "Self { E::A { 0: source, 1: ::core::convert::From::from(" CAPTURE "), } } }";
  const std::string nightly = std::string(expected_head) + expected_provide + expected_tail;
  std::string renamed = nightly;
  for (size_t at; (at = renamed.find("kestrix::")) != std::string::npos;)
    renamed.replace(at, 7, "errs");
  struct Case {
    const char *what;
    Runtime runtime;
    std::string expected;
  } cases[] = {
      {"nightly, own name", Runtime(), nightly},
      {"stable", Runtime{"kestrix", false}, std::string(expected_head) + expected_tail},
      {"renamed", Runtime{"errs", true}, renamed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    guarded([&] {
      Source src(input);
      DeriveInput item;
      if (!parse_item(src, &item, input))
        return;
      TokenBuf out;
      derive(item, out, c.runtime);
      EXPECT_TOKENS(out.view(), c.expected.c_str());
    });
  }
}

TEST(ExpandHelpersTest, OptionTypes) {
  struct Case {
    const char *ty;
    const char *unoptional; // null: not an option
  };
  const Case cases[] = {
      {"Option<std::io::Error>", "std::io::Error"},
      {"std::option::Option<T>", "T"},
      {"::core::option::Option<T>", "T"},
      {"my::Option<Box<dyn Error>>", "Box<dyn Error>"},
      {"Option<Option<E>>", "Option<E>"}, // one level only
      {"Option<'a>", nullptr},
      {"Option", nullptr},
      {"Option<A, B>", nullptr},
      {"Option<N = 3>", nullptr},
      {"Option(E)", nullptr},
      {"Option::<E>::Some", nullptr},
      {"&Option<E>", nullptr},
      {"(Option<E>)", nullptr},
      {"[Option<E>; 1]", nullptr},
      {"MaybeError", nullptr},
      {"r#Option<E>", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ty);
    guarded([&] {
      Source src(c.ty);
      Cursor cursor(src.tokens());
      const Type *ty = nullptr;
      ASSERT_EQ(parse_type(cursor, &ty), kOk);
      EXPECT_EQ(type_is_option(*ty), c.unoptional != nullptr);
      EXPECT_TOKENS(unoptional_type(*ty), c.unoptional ? c.unoptional : c.ty);
    });
  }
}

#define FALLBACK_FMT FMT_FN "::core::unreachable!() } }"

TEST(ExpandFallbackTest, Goldens) {
  const Golden cases[] = {
      {"plain struct", R"(#[error("a")] #[error("b")] struct E;)",
       "::core::compile_error! { \"only one #[error(...)] attribute is allowed\" } " ATTRS
       "impl std::error::Error for E where for<'workaround> E: ::core::fmt::Debug, {} " ATTRS
       "impl ::core::fmt::Display for E { " FALLBACK_FMT},
      {"generic struct", R"(#[error("a")] #[error("b")] struct E<T: Clone = u8>(T);)",
       "::core::compile_error! { \"only one #[error(...)] attribute is allowed\" } " ATTRS
       "impl<T: Clone> std::error::Error for E<T> "
       "where for<'workaround> E<T> : ::core::fmt::Debug, {} " ATTRS
       "impl<T: Clone> ::core::fmt::Display for E<T> { " FALLBACK_FMT},
      {"own where clause", R"(#[error("a")] #[error("b")] struct E<T>(T) where T: Clone;)",
       "::core::compile_error! { \"only one #[error(...)] attribute is allowed\" } " ATTRS
       "impl<T> std::error::Error for E<T> "
       "where T: Clone, for<'workaround> E<T> : ::core::fmt::Debug, {} " ATTRS
       "impl<T> ::core::fmt::Display for E<T> where T: Clone { " FALLBACK_FMT},
      {"own where clause with trailing comma",
       R"(#[error("a")] #[error("b")] struct E<T, U>(T, U) where T: Clone, U: Copy,;)",
       "::core::compile_error! { \"only one #[error(...)] attribute is allowed\" } " ATTRS
       "impl<T, U> std::error::Error for E<T, U> "
       "where T: Clone, U: Copy, for<'workaround> E<T, U> : ::core::fmt::Debug, {} " ATTRS
       "impl<T, U> ::core::fmt::Display for E<T, U> where T: Clone, U: Copy, { " FALLBACK_FMT},
      {"union", R"(#[error("x")] union U<T: Copy> { a: T })",
       "::core::compile_error! { \"union as errors are not supported\" } " ATTRS
       "impl<T: Copy> std::error::Error for U<T> "
       "where for<'workaround> U<T> : ::core::fmt::Debug, {} " ATTRS
       "impl<T: Copy> ::core::fmt::Display for U<T> { " FALLBACK_FMT},
      {"a model fault wins over a later validation fault",
       R"(enum E { #[error("a")] A(#[from] Inner, #[source] Other), B(#[from] #[from] X) })",
       "::core::compile_error! { \"duplicate #[from] attribute\" } " ATTRS
       "impl std::error::Error for E where for<'workaround> E: ::core::fmt::Debug, {} " ATTRS
       "impl ::core::fmt::Display for E { " FALLBACK_FMT},
  };
  expect_goldens(cases, sizeof cases / sizeof cases[0]);
}

// ---- Spans -----------------------------------------------------------------------

// The source text that the `nth` token spelled `text` in `out` covers
// ("<call site>" for the call site, "<none>" when there is no such token).
std::string span_of(const Source &src, Tokens out, const char *text, int nth = 0) {
  for (const Token &t : out) {
    bool match =
        (t.kind == Kind::Punct && t.text.empty() && strlen(text) == 1 && t.ch == text[0]) ||
        ((t.kind == Kind::Ident || t.kind == Kind::Literal) && t.text == Str(text));
    if (match && nth-- == 0)
      return t.span == kCallSite ? "<call site>" : src.text(t.span);
  }
  return "<none>";
}

TEST(ExpandSpanTest, SourceCallCarriesTheAttributeWord) {
  with_derived(R"(#[error("x")] struct E { #[source] cause: Option<Io> })",
               [](const Source &src, Tokens out) {
                 EXPECT_EQ(span_of(src, out, "as_dyn_error"), "source");
                 EXPECT_EQ(span_of(src, out, "self", 1), "source"); // after `fn source(&self)`
                 EXPECT_EQ(span_of(src, out, "cause"), "cause");
                 EXPECT_EQ(span_of(src, out, "as_ref"), "cause"); // the member's span
                 EXPECT_EQ(span_of(src, out, "Some"), "<call site>");
               });
}

TEST(ExpandSpanTest, TransparentForwardingCarriesTheKeyword) {
  with_derived(
      R"(#[error(transparent)] struct E(Box<dyn Error>);)", [](const Source &src, Tokens out) {
        EXPECT_EQ(span_of(src, out, "as_dyn_error"), "transparent");
        EXPECT_EQ(span_of(src, out, "std", 2), "transparent"); // `std::error::Error::source`
        // The positional member takes the keyword's span too.
        EXPECT_EQ(span_of(src, out, "0"), "transparent");
        EXPECT_EQ(span_of(src, out, "E"), "E");
      });
  with_derived(R"(enum E { #[error(transparent)] A(Box<dyn Error>) })",
               [](const Source &src, Tokens out) {
                 EXPECT_EQ(span_of(src, out, "as_dyn_error"), "transparent");
                 EXPECT_EQ(span_of(src, out, "std", 2), "transparent");
                 EXPECT_EQ(span_of(src, out, "transparent"), "<call site>"); // the binding
                 EXPECT_EQ(span_of(src, out, "transparent", 1), "transparent");
                 EXPECT_EQ(span_of(src, out, "_0"), "transparent");
               });
}

// The names generated code binds and uses resolve to each other, whichever
// hygiene context the user's tokens come from: an identifier the derive
// spells at a user's token is resolved at the call site, and one that is not
// is the user's own token, copied. Among them every local (`self`, the
// bindings, `request`) is at the call site or resolved there; names of
// fields (after `.` or before a lone `:`), of functions and path segments
// such as `std::error::Error::source` are no locals.
TEST(ExpandSpanTest, NamesTheDeriveMakesResolveAtTheCallSite) {
  const char *items[] = {
      R"(#[error(transparent)] struct E(Box<dyn Error>);)",
      R"(#[error(transparent)] struct E { inner: Box<dyn Error> })",
      R"(#[error("x")] struct E { #[source] #[backtrace] cause: Option<Io> })",
      R"(#[error("x {0} {}", .1)] struct E(#[source] Io, Backtrace);)",
      R"(#[error("{source:?} {}", .backtrace)] struct E { source: Io, backtrace: Backtrace })",
      R"(#[error("x")] struct E { #[from] inner: Io, #[backtrace] bt: Option<Backtrace> })",
      R"(enum E {
        #[error(transparent)] A(Box<dyn Error>),
        #[error(transparent)] B { inner: Box<dyn Error> },
        #[error("c {cause:?}")] C { #[source] #[backtrace] cause: Option<Io> },
        #[error("d {}", .0)] D(#[source] Io, Backtrace),
        #[error("e")] F { #[from] source: Io, #[backtrace] bt: Backtrace },
        #[error("g")] G(#[source] Option<Io>, Backtrace),
      })",
  };
  const char *locals[] = {"self", "source", "transparent", "backtrace", "request", "__formatter",
                          "_0",   "_1",     "inner",       "cause",     "bt"};
  for (const char *item : items) {
    with_derived(item, [&](const Source &src, Tokens out) {
      ASSERT_EQ(span_of(src, out, "compile_error"), "<none>") << item;
      for (uint32_t i = 0; i < out.len; ++i) {
        const Token &t = out[i];
        if (t.kind != Kind::Ident || t.span == kCallSite)
          continue;
        std::string text = str(t.text);
        bool resolved = (t.span & kResolvedAtCallSite) != 0;
        EXPECT_TRUE(resolved || src.text(t.span) == text)
            << item << ": `" << text << "` at `" << src.text(t.span) << "`, token " << i;
        const Token *before = i ? &out[i - 1] : nullptr;
        const Token *after = i + 1 < out.len ? &out[i + 1] : nullptr;
        bool field =
            (before && before->is_punct('.')) || (after && after->is_punct(':') && !after->joint);
        bool path_segment = i > 1 && out[i - 2].is_punct(':') && before->is_punct(':');
        bool function = before && before->is_ident("fn");
        bool local = false;
        for (const char *name : locals)
          local = local || text == name;
        if (local && !field && !path_segment && !function)
          EXPECT_TRUE(resolved) << item << ": local `" << text << "`, token " << i;
      }
    });
  }
}

TEST(ExpandSpanTest, EnumSourceArmSplitsSpans) {
  with_derived(R"(enum E { #[error("x")] V { #[from] cause: Option<Io>, bt: Backtrace } })",
               [](const Source &src, Tokens out) {
                 // `source $asref .as_dyn_error()`: the binding at the call site, the
                 // unwrapping at the member, the conversion at the attribute word.
                 EXPECT_EQ(span_of(src, out, "as_ref"), "cause");
                 EXPECT_EQ(span_of(src, out, "as_dyn_error"), "from");
                 EXPECT_EQ(span_of(src, out, "kestrix_provide"), "cause");
                 EXPECT_EQ(span_of(src, out, "provide_ref"), "<call site>");
               });
}

TEST(ExpandSpanTest, CompileErrorRunsFromStartToEndSpan) {
  with_derived(R"(#[error("a")] #[error("b")] struct E;)", [](const Source &src, Tokens out) {
    ASSERT_GE(out.len, 9u);
    for (uint32_t i = 0; i < 7; ++i)
      EXPECT_EQ(src.text(out[i].span), "#") << i;
    ASSERT_TRUE(out[7].is_open(Delim::Brace));
    EXPECT_EQ(src.text(out[7].span), "[error(\"b\")]");
    EXPECT_EQ(src.text(out[7].open_span), "[error(\"b\")]");
    EXPECT_EQ(src.text(out[8].span), "[error(\"b\")]");
    EXPECT_EQ(span_of(src, out, "workaround"), "<call site>");
    EXPECT_EQ(span_of(src, out, "E"), "E");
  });
}

} // namespace
} // namespace kx::test
