// Finding the structs, enums and unions of a source file, as kestrix-expand
// does before expanding them.
#include "items.h"

#include "support.h"

namespace kx::test {
namespace {

// Each item found, as "E " (derives Error) or "- ", then its tokens.
std::string found(const char *rust) {
  std::string all;
  // The listing is declared outside the lambda because `src` and `items` are destroyed when it
  // returns; each item has to become text while they are still alive.
  guarded([&] {
    Source src(rust);
    Vec<tool::Item> items;
    tool::find_items(src.tokens(), items);
    for (const tool::Item &item : items) {
      // `derive_error` is a pointer to the `Error` token in a derive list, null when there is
      // none. Here it only serves as a flag; PointsAtTheDerivedErrorAndTheName checks where it
      // points.
      all += item.derive_error ? "E " : "- ";
      all += printed(item.tokens);
      all += "\n";
    }
  });
  return all;
}

// The same listing written out: canonical token text per item.
std::string expected(const std::vector<std::pair<bool, const char *>> &items) {
  std::string all;
  guarded([&] {
    // Going through `canonical` lets a row be written as ordinary Rust while the comparison is
    // made on tokens. An empty list gives an empty string, meaning no item at all.
    for (auto &[derives, tokens] : items)
      all += std::string(derives ? "E " : "- ") + canonical(tokens) + "\n";
  });
  return all;
}

struct Case {
  const char *what;
  const char *source;
  std::vector<std::pair<bool, const char *>> items; // derives Error, tokens
};

// The listing is compared as one string, so a missing, extra or reordered item fails a row just as
// a wrong extent does. Several rows end in an item such as `struct After;` to show that the scan
// goes on past what it must skip: the `macro_rules!` row lists `After` but not the `struct $n;` in
// the macro's body.
TEST(ToolItems, FindsItemsWithTheirAttributesAndVisibility) {
  const Case cases[] = {
      {"attributes, doc comments and visibility belong to the item",
       "use x::y;\n/// doc\n#[derive(Error)]\n#[error(\"e\")]\npub(crate) struct A;\nfn f() {}",
       {{true, "#[doc = r\" doc\"] #[derive(Error)] #[error(\"e\")] pub(crate) struct A;"}}},
      {"an inner attribute stays with its scope",
       "#![allow(dead_code)]\nstruct A;",
       {{false, "struct A;"}}},
      {"an attribute of something else does not leak onto the next item",
       "#[derive(Error)] fn f() {} struct A;",
       {{false, "struct A;"}}},
      {"nested in modules, functions, impl and trait blocks, closures and macro calls",
       "mod m { enum A {} }\nfn f() { let c = || { struct B(u8); }; }\n"
       "impl X { fn g() { union C { a: u8 } } }\ntrait T { fn h() { struct D; } }\n"
       "wrap! { struct E {} }",
       {{false, "enum A {}"},
        {false, "struct B(u8);"},
        {false, "union C { a: u8 }"},
        {false, "struct D;"},
        {false, "struct E {}"}}},
      {"macro_rules! bodies are templates, not items",
       "macro_rules! m { ($n:ident) => { struct $n; } }\nstruct After;",
       {{false, "struct After;"}}},
      {"a keyword without a name is a code template, not an item",
       "quote! { struct #name; enum #e {} } struct After;",
       {{false, "struct After;"}}},
      {"union is a keyword only before a name",
       "fn union() {} fn f(a: S) { a.union(b); union(); } union U { a: u8 }",
       {{false, "union U { a: u8 }"}}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(found(c.source), expected(c.items)) << c.what;
}

// The first three rows hold tokens that look like an end but are not: `{ 3 }` is a const default
// and no body, the `>` of `->` closes no generic list, and `>>>` closes three at once. A miscount
// would cut the item short or swallow the one after it. The last row has neither body nor
// semicolon, so `struct A<T>` stops where `mod m` closes and `B` is still found.
TEST(ToolItems, ItemEndsAtItsBodyOrSemicolon) {
  const Case cases[] = {
      {"a braced const default in the generics",
       "struct A<const N: usize = { 3 }> { a: [u8; N] } struct B;",
       {{false, "struct A<const N: usize = { 3 }> { a: [u8; N] }"}, {false, "struct B;"}}},
      {"a tuple struct with a where clause, and arrows in bounds",
       "struct T<X: Fn() -> u8>(X) where X: Fn(u8) -> u8; enum E<F> where F: Fn() -> u8 {} struct "
       "C;",
       {{false, "struct T<X: Fn() -> u8>(X) where X: Fn(u8) -> u8;"},
        {false, "enum E<F> where F: Fn() -> u8 {}"},
        {false, "struct C;"}}},
      {"shifts closing nested generics",
       "struct S<T = Vec<Vec<u8>>>(T); struct D;",
       {{false, "struct S<T = Vec<Vec<u8>>>(T);"}, {false, "struct D;"}}},
      {"an unfinished item ends with its scope, for the parser to report",
       "mod m { struct A<T> } struct B;",
       {{false, "struct A<T>"}, {false, "struct B;"}}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(found(c.source), expected(c.items)) << c.what;
}

// What counts is the last segment of a path in the list: `kestrix::Error` matches, `Error::Kind`
// does not. In `cfg_attr` the first argument is the predicate, so only the later ones are
// searched, nested `cfg_attr` included.
TEST(ToolItems, RecognisesErrorInDeriveLists) {
  const std::pair<const char *, bool> cases[] = {
      {"#[derive(Error)]", true},
      {"#[derive(Debug, Error,)]", true},
      {"#[derive(kestrix::Error)]", true},
      {"#[derive(::kestrix::Error, Clone)]", true},
      {"#[derive(Debug)] #[derive(Error)]", true},
      {"#[cfg_attr(feature = \"x\", derive(Error))]", true},
      {"#[cfg_attr(all(), allow(x), cfg_attr(unix, derive(Debug, Error)))]", true},
      {"#[derive(ErrorKind)]", false},
      {"#[derive(Error::Kind)]", false},
      {"#[derive(Debug)] #[error(\"Error\")]", false},
      {"#[cfg_attr(derive(Error), allow(x))]", false}, // that is the predicate
      {"#[doc = \"derive(Error)\"]", false},
  };
  for (auto &[attrs, derives] : cases) {
    // Kept in a named string because the expected list below stores only the pointer from
    // `c_str()`.
    std::string source = std::string(attrs) + " struct A;";
    // The attributes are part of the item, so the whole source doubles as its expected tokens and
    // only the flag varies between rows.
    EXPECT_EQ(found(source.c_str()), expected({{derives, source.c_str()}})) << attrs;
  }
}

// The names of the items found inside a macro call's input.
std::string in_macro_calls(const char *rust) {
  // Names are joined with a trailing space, in source order. Items outside macro calls are found
  // too but left out, so "" means that none was flagged, not that none was found.
  std::string names;
  guarded([&] {
    Source src(rust);
    Vec<tool::Item> items;
    tool::find_items(src.tokens(), items);
    for (const tool::Item &item : items)
      if (item.in_macro_call)
        names += str(item.name->text) + " ";
  });
  return names;
}

// The negative rows put `!` before a delimiter without a call: in `if !(a)` and `while !{` a
// keyword stands where a macro's name would, and in `-> ! {` the `!` is a type.
TEST(ToolItems, TellsMacroInputFromRust) {
  struct MacroCase {
    const char *what, *source, *names;
  };
  const MacroCase cases[] = {
      {"each shape of call, with a path, and nested",
       "a!(struct P;) b![struct B;] c! { struct C; } ::x::d! { mod m { e!(struct E;) } struct D; }",
       "P B C E D "},
      {"items after a call, and in blocks, impls and test modules, are Rust",
       "a!(x); struct A; fn f() { println!(\"{}\", 1); struct F; } impl X { fn g() { struct G; } }"
       " #[cfg(test)] mod tests { struct T; }",
       ""},
      {"a `!` that negates or names a type opens no call",
       "fn f() -> ! { if !(a) { struct I; } while !{ struct W; true } {} let x = !(b); struct L; }"
       " impl !Send for S {} #![allow(x)] struct After;",
       ""},
      {"inner attributes and `!=` are no calls",
       "#![doc = \"x\"] fn f() { if a != (b) { struct N; } }", ""},
  };
  for (const MacroCase &c : cases)
    EXPECT_EQ(in_macro_calls(c.source), c.names) << c.what;
}

TEST(ToolItems, PointsAtTheDerivedErrorAndTheName) {
  guarded([] {
    Source src("#[derive(Debug, kestrix::Error)] enum Problem {}");
    Vec<tool::Item> items;
    tool::find_items(src.tokens(), items);
    // ASSERT rather than EXPECT: it leaves the lambda on a wrong count, before `items[0]` is read.
    ASSERT_EQ(items.size(), 1u);
    // Of the path `kestrix::Error` only the last segment is pointed at.
    EXPECT_EQ(src.text(items[0].derive_error->span), "Error");
    EXPECT_EQ(src.text(items[0].name->span), "Problem");
    EXPECT_EQ(src.text(items[0].keyword->span), "enum");
  });
}

} // namespace
} // namespace kx::test
