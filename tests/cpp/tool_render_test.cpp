// kestrix-expand's built-in layout of generated code and its drawing of
// diagnostics.
#include "render.h"

#include "support.h"

namespace kx::test {
namespace {

// Opens no guard of its own; both callers, the overload below and the invisible group test, call
// it from inside `guarded`.
std::string laid_out(Tokens tokens) {
  Buf out;
  tool::layout(out, tokens);
  return str(out.str());
}

std::string laid_out(const char *rust) {
  std::string text;
  guarded([&] {
    TokenBuf b;
    // A status that tests true is a lexing error. The return leaves only the lambda, so the outer
    // function then yields "" and the caller's comparison fails as well.
    if (Status s = lex(Str(rust), b, nullptr)) {
      ADD_FAILURE() << str(s->message);
      return;
    }
    text = laid_out(b.view());
  });
  return text;
}

// Each level that is broken over lines adds four spaces: `Some(y)` sits inside the impl, the fn,
// the match and the arm, hence 16. Braces do not force a break by themselves, since `A::B { .. }`
// and the empty `{}` stay on their line. Top-level impls are separated by a blank line.
TEST(ToolLayout, LinesAndIndentFollowTheBlocks) {
  EXPECT_EQ(laid_out("#[automatically_derived] impl std::error::Error for A { fn source(&self) "
                     "-> Option<&(dyn Error + 'static)> { use x as _; match self { A::B { .. } "
                     "=> None, A::C(x) => { let y = x; Some(y) } } } } impl X for A {}"
                     " impl<T> Y for A<T> {}"),
            "#[automatically_derived]\n"
            "impl std::error::Error for A {\n"
            "    fn source(&self) -> Option<&(dyn Error + 'static)> {\n"
            "        use x as _;\n"
            "        match self {\n"
            "            A::B { .. } => None,\n"
            "            A::C(x) => {\n"
            "                let y = x;\n"
            "                Some(y)\n"
            "            }\n"
            "        }\n"
            "    }\n"
            "}\n"
            "\n"
            "impl X for A {}\n"
            "\n"
            "impl<T> Y for A<T> {}\n");
  // `else` carries on the line of the closing brace instead of starting its own.
  EXPECT_EQ(laid_out("fn f() { if a { b(); } else { c(); } }"),
            "fn f() {\n    if a {\n        b();\n    } else {\n        c();\n    }\n}\n");
}

// Apart from line breaks, each row expects the spacing it was written with. The same character
// needs different spacing by role: `&` hugs its operand in `&'a mut` but stands apart in `a & b`,
// and `!` is a prefix in `!d` but part of the macro name in `write!`.
TEST(ToolLayout, SpacingReadsLikeWrittenRust) {
  const std::pair<const char *, const char *> cases[] = {
      {"impl<T> ::core::convert::From<T> for E<T> where T: ::core::fmt::Debug {}",
       "impl<T> ::core::convert::From<T> for E<T> where T: ::core::fmt::Debug {}\n"},
      {"x = Foo::<T>::new(a, b)?.c[0];", "x = Foo::<T>::new(a, b)?.c[0];\n"},
      {"fn f<'a>(&'a mut self, p: *const u8) -> ::core::fmt::Result;",
       "fn f<'a>(&'a mut self, p: *const u8) -> ::core::fmt::Result;\n"},
      {"let v: Vec<Vec<u8>> = <T as Tr>::X::new();",
       "let v: Vec<Vec<u8>> = <T as Tr>::X::new();\n"},
      {"::core::write!(f, \"{}\", x); ::core::compile_error! { \"m\" }",
       "::core::write!(f, \"{}\", x);\n::core::compile_error! { \"m\" }\n"},
      {"pub(crate) struct S { a: u8, b: [u8; 3] }", "pub(crate) struct S { a: u8, b: [u8; 3] }\n"},
      {"let c = a & b && !d || x != y;", "let c = a & b && !d || x != y;\n"},
      {"match x { E::A { 0: s, .. } => f(&*s), }",
       "match x {\n    E::A { 0: s, .. } => f(&*s),\n}\n"},
  };
  for (auto &[rust, expected] : cases)
    EXPECT_EQ(laid_out(rust), expected) << rust;
}

// Built by hand because invisible delimiters have no source text to lex. The group must leave no
// trace at its edges: one space before `Vec`, none before the `;` after it.
TEST(ToolLayout, InvisibleGroupsReadAsTheirContents) {
  guarded([] {
    TokenBuf b;
    b.ident("let");
    b.ident("x");
    b.punct(':', false);
    b.open(Delim::None);
    b.ident("Vec");
    b.punct('<', false);
    b.ident("u8");
    b.punct('>', false);
    b.close();
    b.punct(';', false);
    EXPECT_EQ(laid_out(b.view()), "let x: Vec<u8>;\n");
  });
}

std::string diagnostic(const char *source, uint32_t begin, uint32_t end, bool color = false) {
  std::string text;
  guarded([&] {
    Str src(source);
    tool::Position at{begin, 1, 1};
    for (uint32_t i = 0; i < begin; ++i) {
      if (src[i] == '\n') {
        ++at.line;
        at.column = 1;
      } else if ((static_cast<unsigned char>(src[i]) & 0xC0) != 0x80) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so a two-byte letter moves the
        // column by one.
        ++at.column;
      }
    }
    Buf out;
    tool::render_diagnostic(out, Str("f.rs"), src, Str("bad"), at, end, color);
    text = str(out.str());
  });
  return text;
}

TEST(ToolDiagnostic, CaretsCoverTheRangeOnItsFirstLine) {
  struct Case {
    const char *what;
    const char *source;
    uint32_t begin, end;
    const char *expected;
  };
  const Case cases[] = {
      {"a range on one line", "let abc = 1;\n", 4, 7,
       "error: bad\n --> f.rs:1:5\n  |\n1 | let abc = 1;\n  |     ^^^\n"},
      {"an empty range still gets a caret, at the end of a file without newline", "ab", 2, 2,
       "error: bad\n --> f.rs:1:3\n  |\n1 | ab\n  |   ^\n"},
      {"a carriage return is not part of the line", "x\r\nlet y;\r\n", 7, 8,
       "error: bad\n --> f.rs:2:5\n  |\n2 | let y;\n  |     ^\n"},
      {"a range past its line stops at the line's end", "\n\n\n\n\n\n\n\n\nab cd\nef\n", 12, 18,
       "error: bad\n  --> f.rs:10:4\n   |\n10 | ab cd\n   |    ^^\n"},
      {"an empty line", "a\n\nb", 2, 2, "error: bad\n --> f.rs:2:1\n  |\n2 |\n  | ^\n"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(diagnostic(c.source, c.begin, c.end), c.expected) << c.what;
}

// In both cases the shown text comes to 140 columns, dots included: 3 + 40 + 4 + 90 + 3 here, 2 +
// 135 + 3 below. The header keeps the column in the full line, 101, while the carets are indented
// by 43, the three dots plus the 40 characters kept before the span.
TEST(ToolDiagnostic, LongLinesAreCutAroundTheCarets) {
  // 200 columns: `x` * 100, the span `span`, `y` * 96.
  std::string line = std::string(100, 'x') + "span" + std::string(96, 'y');
  std::string shown = "..." + std::string(40, 'x') + "span" + std::string(90, 'y') + "...";
  EXPECT_EQ(diagnostic(line.c_str(), 100, 104), "error: bad\n --> f.rs:1:101\n  |\n1 | " + shown +
                                                    "\n  | " + std::string(43, ' ') + "^^^^\n");
  // Near the start only the end is cut; a span running past the cut stops
  // at the `...`.
  line = "ab" + std::string(198, 'z');
  // The span starts at the second of the 137 characters kept, which leaves 136 carets.
  shown = "ab" + std::string(135, 'z') + "...";
  EXPECT_EQ(diagnostic(line.c_str(), 1, 200), "error: bad\n --> f.rs:1:2\n  |\n1 | " + shown +
                                                  "\n  |  " + std::string(136, '^') + "\n");
}

// Each styled run ends in a reset before the next one begins, so no style leaks into the path or
// the source text, which stay plain.
TEST(ToolDiagnostic, ColoursAsRustcDoes) {
  // `error` and the carets bold red, the message bold, the gutter bold blue;
  // without colour the text is the same, less the escape codes.
  const std::string red = "\x1b[1m\x1b[38;5;9m", blue = "\x1b[1m\x1b[38;5;12m", bold = "\x1b[1m",
                    reset = "\x1b[0m";
  EXPECT_EQ(diagnostic("let abc = 1;\n", 4, 7, true),
            red + "error" + reset + bold + ": bad" + reset + "\n " + blue + "-->" + reset +
                " f.rs:1:5\n  " + blue + "|" + reset + "\n" + blue + "1 |" + reset +
                " let abc = 1;\n  " + blue + "|" + reset + "     " + red + "^^^" + reset + "\n");
  std::string note;
  guarded([&] {
    Buf b;
    tool::render_note(b, Str("f.rs:1:1: not read"), true);
    note = str(b.str());
  });
  // Unlike an error, a note styles only its first word; the message after it is plain.
  EXPECT_EQ(note, "\x1b[1m\x1b[38;5;10mnote" + reset + ": f.rs:1:1: not read\n");
}

} // namespace
} // namespace kx::test
