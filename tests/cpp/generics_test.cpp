// Which field types mention a type parameter, and the where clauses built
// from inferred bounds.
#include "generics.h"

#include "support.h"

namespace kx::test {
namespace {

// Each row's type becomes the one field of a struct, and the scope built from that struct's
// generics is asked whether the type mentions a parameter. A `T` counts when it is a whole path by
// itself or an angle-bracketed argument of a path, so `Option<Box<T>>` is true. References,
// pointers, arrays, tuples, trait objects and `T::Assoc` end the search, which is why `Vec<&T>` is
// false although `T` occurs in it.
TEST(GenericsScope, WhichTypesMentionATypeParameter) {
  struct Row {
    const char *ty;
    bool mentions;
  } rows[] = {
      {"T", true},
      {"Vec<T>", true},
      {"Option<Box<T>>", true},
      {"HashMap<String, T>", true},
      {"std::vec::Vec<T>", true},
      {"a::<T>::b", true},
      {"Outer<'a, 3, T>", true},
      {"Wrap<[u8; 2], U>", true},
      {"Vec<&T>", false},
      {"&T", false},
      {"&'a T", false},
      {"*const T", false},
      {"[T; 4]", false},
      {"[T]", false},
      {"(T, u8)", false},
      {"(T)", false},
      {"Box<dyn Trait<T>>", false},
      {"dyn Trait<T>", false},
      {"impl Trait<T>", false},
      {"T::Assoc", false},
      {"::T", false},
      {"T<u8>", false},
      {"<T as Trait>::Assoc", false},
      // The trait path's own arguments are visited; the self type is not.
      {"<X as Trait<T>>::Assoc", true},
      {"Iterator<Item = T>", false},
      {"Fn(T) -> T", false},
      {"fn(T)", false},
      {"m!(T)", false},
      {"X", false},
      {"N", false}, // a const parameter
      {"a", false}, // a lifetime's name
      {"t", false},
  };
  for (const Row &r : rows) {
    guarded([&] {
      // The parameter list mixes a lifetime, a plain type parameter, one with a bound and a
      // default, and a const parameter. The rows `a` and `N` therefore name declared parameters
      // and still have to be false, while `Wrap<[u8; 2], U>` shows that a bound and a default
      // don't hide `U`.
      std::string rust =
          std::string("struct S<'a, T, U: Clone = u8, const N: usize> { f: ") + r.ty + " }";
      Source src(rust.c_str());
      DeriveInput item{};
      // A failed ASSERT returns from this lambda, not from the test, so a row that doesn't parse
      // leaves the remaining rows to run.
      ASSERT_EQ(parse_derive_input(src.tokens(), &item), kOk) << rust;
      ParamsInScope scope(item.generics);
      EXPECT_EQ(scope.intersects(*item.fields.fields[0].ty), r.mentions) << r.ty;
    });
  }
}

// There is no name resolution: a parameter that happens to be called `Error` makes the field type
// `Error` count as a mention. `std::Error` doesn't, because there the name is a later segment of a
// longer path.
TEST(GenericsScope, MatchesParametersByTextAlone) {
  guarded([] {
    Source src("struct E<Error, R> { source: Error, b: r#R, c: std::Error }");
    DeriveInput item{};
    ASSERT_EQ(parse_derive_input(src.tokens(), &item), kOk);
    ParamsInScope scope(item.generics);
    EXPECT_TRUE(scope.intersects(*item.fields.fields[0].ty));
    EXPECT_FALSE(scope.intersects(*item.fields.fields[1].ty)); // `r#R` is another text
    EXPECT_FALSE(scope.intersects(*item.fields.fields[2].ty));
  });
  // Without generics the scope is empty, so `T` is an ordinary type name here.
  guarded([] {
    Source src("struct S { a: T }");
    DeriveInput item{};
    ASSERT_EQ(parse_derive_input(src.tokens(), &item), kOk);
    EXPECT_FALSE(ParamsInScope(item.generics).intersects(*item.fields.fields[0].ty));
  });
}

// The flag accumulates. `u8` mentions nothing, yet a flag that is already true stays true, so a
// caller who wants a fresh answer has to start from false.
TEST(GenericsScope, CrawlOnlyEverSetsTheFlag) {
  guarded([] {
    Source src("struct S<T> { a: u8 }");
    DeriveInput item{};
    ASSERT_EQ(parse_derive_input(src.tokens(), &item), kOk);
    ParamsInScope scope(item.generics);
    bool found = true;
    crawl(scope, *item.fields.fields[0].ty, &found);
    EXPECT_TRUE(found);
  });
}

// An item to take generics from, and token streams to insert.
struct Fixture {
  // The body runs after both members are initialised, so parse_item fills an item that has already
  // been zeroed.
  explicit Fixture(const char *item_text) : src(item_text) { parse_item(src, &item, item_text); }
  // `text` lexed with spans of its own.
  Tokens toks(const char *text) {
    // The Source is built in arena memory and not as a local, so it isn't destroyed when this
    // function returns and the tokens handed back don't hang on a dead object.
    Source *s = new (arena_alloc(sizeof(Source))) Source(text);
    return s->tokens();
  }
  // Merges the collected bounds with the item's own where clause and prints the result. Nothing is
  // kept between calls, so the same collector can be printed twice and compared.
  std::string where(const InferredBounds &b) {
    TokenBuf out;
    append_where_clause(out, b.augment_where_clause(item.generics));
    return printed(out.view());
  }

  // Declared before `item` so that it is constructed first and destroyed last; the item is parsed
  // from this source.
  Source src;
  DeriveInput item{};
};

// Each row gives an item, the bounds to insert in order, and the clause expected. Types are keyed
// by their tokens and not their spacing: `Vec<U>`, `T`, `Vec < U >` gives two predicates, with the
// third bound joined to the first. A trailing comma in the item's clause survives when nothing is
// inserted, and becomes the single separator when something is.
TEST(GenericsBounds, WhereClausesInInsertionOrder) {
  struct Insert {
    const char *ty;
    const char *bound; // token text, or a trait name after `@`
  };
  struct Case {
    const char *item;
    // Entries a row leaves out are zero-initialised, so a null `ty` marks the end of the list. A
    // row can hold at most four insertions.
    Insert inserts[4];
    const char *where;
  } cases[] = {
      {"struct S<T>(T);", {}, ""},
      {"struct S<T>(T) where;", {}, ""},
      {"struct S<T>(T) where T: Clone;", {}, "where T: Clone"},
      {"struct S<T>(T) where T: Clone,;", {}, "where T: Clone,"},
      {"struct S<T>(T);",
       {{"T", "std::error::Error + 'static"}},
       "where T : std::error::Error + 'static"},
      // Same type, same bound: one predicate, one bound.
      {"struct S<T>(T);",
       {{"T", "std::error::Error + 'static"}, {"T", "std::error::Error+'static"}},
       "where T : std::error::Error + 'static"},
      // Bounds in insertion order, not trait order.
      {"struct S<T>(T);",
       {{"T", "@Display"}, {"T", "@Debug"}, {"T", "@Display"}},
       "where T : ::core::fmt::Display + ::core::fmt::Debug"},
      // Types in first-insertion order; the whole type is bounded.
      {"struct S<T, U>(T, U);",
       {{"Vec<U>", "@Display"}, {"T", "@Debug"}, {"Vec < U >", "std::error::Error"}},
       "where Vec<U> : ::core::fmt::Display + std::error::Error, T : ::core::fmt::Debug"},
      {"struct S<T>(T) where T: Clone;",
       {{"T", "@Display"}},
       "where T: Clone, T : ::core::fmt::Display"},
      {"struct S<T>(T) where T: Clone,;",
       {{"T", "@Display"}},
       "where T: Clone, T : ::core::fmt::Display"},
      {"struct S<T>(T) where T: Clone, T: Copy;",
       {{"T", "@Display"}, {"Self", "@Debug"}},
       "where T: Clone, T: Copy, T : ::core::fmt::Display, Self : ::core::fmt::Debug"},
      {"struct S<T>(T) where;", {{"T", "@Display"}}, "where T : ::core::fmt::Display"},
      // Different tokens are different keys.
      {"struct S<T>(T);",
       {{"T", "@Display"}, {"&T", "@Display"}, {"T", "@Debug"}},
       "where T : ::core::fmt::Display + ::core::fmt::Debug, &T : ::core::fmt::Display"},
  };
  // The position in this array is cast to Trait below, so the order has to match the enum's
  // values: `Debug` is 0 and `Display` is 1.
  const char *traits[] = {"Debug",   "Display", "Octal",    "LowerHex", "UpperHex",
                          "Pointer", "Binary",  "LowerExp", "UpperExp"};
  for (const Case &c : cases) {
    guarded([&] {
      Fixture f(c.item);
      InferredBounds bounds;
      for (const Insert &in : c.inserts) {
        if (!in.ty)
          break;
        // Plain text goes in as bound tokens, while `@Display` takes the overload that accepts a
        // Trait. Rows expect the latter to print as `::core::fmt::Display`.
        if (in.bound[0] != '@') {
          bounds.insert(f.toks(in.ty), f.toks(in.bound));
          continue;
        }
        // The limit equals the number of names in `traits`, and `+ 1` skips the `@`. A name that
        // matches none of them inserts nothing.
        for (uint8_t t = 0; t < 9; ++t)
          if (std::string(traits[t]) == in.bound + 1)
            bounds.insert(f.toks(in.ty), static_cast<Trait>(t));
      }
      EXPECT_EQ(f.where(bounds), canonical(c.where)) << c.item;
      // Reading the clause changes neither the collector nor the item.
      EXPECT_EQ(f.where(bounds), canonical(c.where)) << c.item;
    });
  }
}

// The same type and bound arrive from two sources, followed by a new bound from the second. The
// duplicate is dropped, so the merged predicate has five tokens: `T`, `:`, `Display`, `+`,
// `Debug`.
TEST(GenericsBounds, KeepsTheTokensOfTheFirstInsertion) {
  guarded([] {
    Fixture f("struct S<T>(T) where T: Clone;");
    InferredBounds bounds;
    Source first("T Display");
    Source second("T Display Debug");
    Tokens a = first.tokens(), b = second.tokens();
    // Single-token slices of the streams: token 0 is the type, tokens 1 and 2 are bounds.
    bounds.insert(Tokens{a.ptr, 1}, Tokens{a.ptr + 1, 1});
    bounds.insert(Tokens{b.ptr, 1}, Tokens{b.ptr + 1, 1});
    bounds.insert(Tokens{b.ptr, 1}, Tokens{b.ptr + 2, 1});
    WhereClause w = bounds.augment_where_clause(f.item.generics);
    EXPECT_EQ(w.where_token, f.item.generics.where_clause.where_token);
    ASSERT_EQ(w.predicates.size(), 2u);
    EXPECT_TOKENS(w.predicates[0], "T: Clone");
    // Equal pointers mean that the existing predicate is reused in place and not copied.
    EXPECT_EQ(w.predicates[0].ptr, f.item.generics.where_clause.predicates[0].ptr);
    Tokens p = w.predicates[1];
    EXPECT_TOKENS(p, "T : Display + Debug");
    ASSERT_EQ(p.len, 5u);
    EXPECT_EQ(first.text(p[0].span), "T");
    // The collector makes the punctuation itself, so it has no source text and carries the
    // call-site span.
    EXPECT_EQ(p[1].span, kCallSite); // `:`
    EXPECT_FALSE(p[1].joint);
    EXPECT_EQ(first.text(p[2].span), "Display");
    EXPECT_EQ(p[3].span, kCallSite); // `+`
    EXPECT_EQ(second.text(p[4].span), "Debug");
    // The item's own clause is untouched.
    EXPECT_EQ(f.item.generics.where_clause.predicates.size(), 1u);
  });
}

// The collector has to copy what it is given. Both buffers are overwritten with `Wrong` and then
// destroyed before the clause is read, so a stored view would show the wrong name or dead memory.
TEST(GenericsBounds, InsertedTokensMayComeFromShortLivedBuffers) {
  guarded([] {
    Fixture f("struct S<T>(T);");
    InferredBounds bounds;
    {
      TokenBuf ty, bound;
      ty.ident("Self");
      bound.ident("Send");
      bounds.insert(ty.view(), bound.view());
      ty.clear();
      bound.clear();
      ty.ident("Wrong");
      bound.ident("Wrong");
    }
    EXPECT_EQ(f.where(bounds), canonical("where Self : Send"));
  });
}

} // namespace
} // namespace kx::test
