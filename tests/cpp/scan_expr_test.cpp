// The expression scanner: where one format argument ends.
#include "scan_expr.h"

#include "support.h"

namespace kx::test {
namespace {

// "ok" and the printed tokens left after the scan, or the scanner's own
// message and the text it points at, or "parse error" for a failure the
// syntax parser reported.
std::string outcome(const Source &src, Tokens tokens) {
  Cursor c(tokens);
  Status s = scan_expr(c);
  if (!s) {
    std::string rest = printed(c.rest());
    return rest.empty() ? "ok" : "ok " + rest;
  }
  std::string message = str(s->message);
  if (message == "unexpected end of input, unsupported expression")
    return message;
  if (message == "unsupported expression")
    return message + " @ " + src.text(s->start);
  return "parse error";
}

TEST(ScanExpr, StopsAtTheCommaEndingTheArgument) {
  struct Case {
    const char *rust;
    const char *outcome;
  } cases[] = {
      // Operators and operands.
      {"a + b, c", "ok , c"},
      {"a == b, c", "ok , c"},
      {"a <= b && c << 2 || d -= 1, e", "ok , e"},
      {"a = b, c", "ok , c"},
      {"x != y, z", "ok , z"},
      {"-1, z", "ok , z"},
      {"- x * !ok, z", "ok , z"},
      {"*p", "ok"},
      {"&mut v, z", "ok , z"},
      {"&raw const v", "ok"},
      {"&raw mut v", "ok"},
      {"&raw", "ok"},
      {"x?, z", "ok , z"},
      {"a.await", "ok"},
      {"t.0, z", "ok , z"},
      {"t.0.1", "ok"},
      {"true, false", "ok , false"},
      {"\"s\".len(), z", "ok , z"},
      // Groups are one token: their commas never end the argument.
      {"f(x, y)", "ok"},
      {"(a, b), c", "ok , c"},
      {"[1, 2][0], c", "ok , c"},
      {"{ a, b }, c", "ok , c"},
      // Paths, macro calls and struct literals.
      {"::std::mem::take(x), z", "ok , z"},
      {"<T as Tr>::f(x), z", "ok , z"},
      {"Vec::<u8>::new(), z", "ok , z"},
      {"m!(x, y), z", "ok , z"},
      {"S { a: 1 }, z", "ok , z"},
      {"v.iter().map::<u8, _>(f), z", "ok , z"},
      // Casts read one type without `+`.
      {"x as u8, z", "ok , z"},
      {"x as u8 + 1, z", "ok , z"},
      {"x as &'static str", "ok"},
      // Ranges.
      {"a.., z", "ok , z"},
      {"..", "ok"},
      {"..=b", "ok"},
      {"a..=b, z", "ok , z"},
      {"a..b, z", "ok , z"},
      {"..b.len(), z", "ok , z"},
      // Heads and their blocks.
      {"if a { b } else if c { d } else { e }, z", "ok , z"},
      {"if a { b }, z", "ok , z"},
      {"if x { 1 } else { 2 }.len(), z", "ok , z"},
      {"match x { _ => 1 }, z", "ok , z"},
      {"while let Some(v) = it.next() { }, z", "ok , z"},
      {"for v in list { }, z", "ok , z"},
      {"for (a, b) in x.iter() { }", "ok"},
      {"let Some(ref mut x @ 1..=2) = y", "ok"},
      // Blocks, labels and jumps.
      {"unsafe { f() }, z", "ok , z"},
      {"const { 1 }", "ok"},
      {"async move { }, z", "ok , z"},
      {"'outer: loop { }, z", "ok , z"},
      {"break 'outer value, z", "ok , z"},
      {"break, z", "ok , z"},
      {"break { 1 }", "ok"},
      {"continue 'outer, z", "ok , z"},
      {"return, z", "ok , z"},
      {"return x + 1, z", "ok , z"},
      {"yield x", "ok"},
      {"#[attr] x, z", "ok , z"},
      {"_, z", "ok , z"},
      // Closures: parameter commas stay inside the closure.
      {"|x| x + 1, z", "ok , z"},
      {"|a, b| a, z", "ok , z"},
      {"|| 1, z", "ok , z"},
      {"move |x| x", "ok"},
      {"async move |x| x", "ok"},
      {"static || 1", "ok"},
      {"|x| -> u8 { x }, z", "ok , z"},
      {"for<'a> |x: &'a u8| *x, z", "ok , z"},
      // Failures.
      {"if a", "unexpected end of input, unsupported expression"},
      {"if a, b", "unsupported expression @ ,"},
      {"if a { b } c", "unsupported expression @ c"},
      {"if a { b } else c", "unsupported expression @ c"},
      {"a b", "unsupported expression @ b"},
      {"x? y", "unsupported expression @ y"},
      {"loop x", "unsupported expression @ x"},
      {"a.fn", "unsupported expression @ fn"},
      {"'a x", "unsupported expression @ x"},
      {"|x| -> u8 x", "unsupported expression @ x"},
      {", x", "parse error"},
      {"", "parse error"},
      {"x as", "parse error"},
      {"x.f::<u8", "parse error"},
  };
  for (const Case &c : cases) {
    guarded([&] {
      Source src(c.rust);
      EXPECT_EQ(outcome(src, src.tokens()), c.outcome) << c.rust;
    });
  }
}

TEST(ScanExpr, BoxIsNotAnExpression) {
  guarded([] {
    Source src("box x");
    Cursor c(src.tokens());
    EXPECT_NE(scan_expr(c), kOk);
  });
}

// A fragment that a macro substituted arrives in an invisible group, which
// is skipped whole like any other group.
TEST(ScanExpr, SkipsInvisibleGroupsWhole) {
  guarded([] {
    Source inner("a, b");
    Source after(", c");
    TokenBuf b;
    b.open(Delim::None);
    b.append(inner.tokens());
    b.close();
    b.append(after.tokens());
    EXPECT_EQ(outcome(after, b.view()), "ok , c");
  });
}

} // namespace
} // namespace kx::test
