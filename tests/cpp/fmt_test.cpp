// Display format expansion and named-argument discovery.
#include "fmt.h"

#include "support.h"

#include <vector>

namespace kx::test {
namespace {

const char *trait_name(Trait t) {
  static const char *const names[] = {"Debug",   "Display", "Octal",    "LowerHex", "UpperHex",
                                      "Pointer", "Binary",  "LowerExp", "UpperExp"};
  return names[static_cast<uint8_t>(t)];
}

// The fields of a node: "code path" names them, "#2" makes two positional
// ones.
Vec<Field> make_fields(const Source &names, const char *shape) {
  Vec<Field> fields;
  if (shape[0] == '#') {
    for (int i = 0; i < shape[1] - '0'; ++i) {
      Field f{};
      f.member.index = static_cast<uint32_t>(i);
      fields.push(f);
    }
    return fields;
  }
  for (const Token &t : names.tokens()) {
    Field f{};
    f.member.ident = &t;
    fields.push(f);
  }
  return fields;
}

// `canonical` outside a guarded call.
std::string canon(const char *rust) {
  std::string out;
  guarded([&] { out = canonical(rust); });
  return out;
}

struct Expanded {
  std::string literal; // the format literal's text
  std::string args;    // the argument tokens, printed
  std::string bounds;  // "0 Display, 1 Debug"
  bool write_macro;
  bool adapter;
};

// Reads `literal_and_args` as an `#[error(...)]` list would hold it and
// expands it against `fields`.
Expanded expand(const char *fields, const char *literal_and_args) {
  Expanded e{};
  guarded([&] {
    Source names(fields[0] == '#' ? "" : fields);
    Source src(literal_and_args);
    Tokens all = src.tokens();
    Display d{};
    d.format_literal = &all[0];
    d.arg_tokens = Tokens{all.ptr + 1, all.len - 1};
    d.needs_write_macro = !d.arg_tokens.empty();
    expand_shorthand(&d, make_fields(names, fields));
    e.literal = str(d.format_literal->text);
    e.args = printed(d.arg_tokens);
    for (FieldTrait ft : d.field_trait_uses) {
      if (!e.bounds.empty())
        e.bounds += ", ";
      e.bounds += std::to_string(ft.position) + " " + trait_name(ft.trait);
    }
    e.write_macro = d.needs_write_macro;
    e.adapter = d.uses_display_adapter;
  });
  return e;
}

TEST(FmtExpand, RewritesFieldPlaceholders) {
  struct Case {
    const char *fields;
    const char *input; // the format literal, then the arguments as written
    const char *literal;
    const char *args;
    const char *bounds;
    bool write_macro;
    bool adapter;
  } cases[] = {
      {"code path", R"("{code}: {path:?}")", R"("{code}: {path:?}")",
       ", code = code.as_display(), path = path", "0 Display, 1 Debug", true, true},
      {"code path", R"("{{code}}")", R"("{{code}}")", "", "", true, false},
      {"code path", R"("{} {:?}")", R"("{} {:?}")", "", "", true, false},
      {"#2", R"("{0}: {1:x}")", R"("{_0}: {_1:x}")", ", _0 = _0.as_display(), _1 = _1",
       "0 Display, 1 LowerHex", true, true},
      {"r#type", R"("{r#type}")", R"("{r_type}")", ", r_type = r#type.as_display()", "0 Display",
       true, true},
      // A raw local's argument name is one that nothing else in reach has.
      {"r#type r_type", R"("{r#type} {r_type} {r#type:?}")", R"("{r__type} {r_type} {r__type:?}")",
       ", r__type = r#type.as_display(), r_type = r_type.as_display()",
       "0 Debug, 0 Display, 1 Display", true, true},
      {"r#type", R"("{r#type} {r_type}")", R"("{r__type} {r_type}")",
       ", r__type = r#type.as_display(), r_type = r_type", "0 Display", true, true},
      {"r#type", R"("{r#type:r_type$}", r__type = 1)", R"("{r___type:r_type$}")",
       ", r__type = 1, r___type = r#type", "0 Display", true, false},
      {"r#type r#r_type", R"("{r#r_type}{r#type}")", R"("{r_r_type}{r__type}")",
       ", r_r_type = r#r_type.as_display(), r__type = r#type.as_display()", "0 Display, 1 Display",
       true, true},
      // Names are read as rustc reads identifiers, past ASCII too.
      {"größe ℝ ρ_1", R"("{größe} {ℝ:?} {ρ_1}")", R"("{größe} {ℝ:?} {ρ_1}")",
       ", größe = größe.as_display(), ℝ = ℝ, ρ_1 = ρ_1.as_display()",
       "0 Display, 1 Debug, 2 Display", true, true},
      {"a", R"("{a·b} {日本} {é́}")", R"("{a·b} {日本} {é́}")", ", a·b = a·b, 日本 = 日本, é́ = é́", "",
       true, false},
      // Without braces nothing changes, and the flag keeps its value.
      {"code", R"("plain")", R"("plain")", "", "", false, false},
      {"code", R"("plain", x)", R"("plain")", ", x", "", true, false},
      {"code", R"("a}b")", R"("a}b")", "", "", true, false},
      // The first placeholder of a name decides its binding.
      {"#1", R"("{0} {0:?}")", R"("{_0} {_0:?}")", ", _0 = _0.as_display()", "0 Debug, 0 Display",
       true, true},
      {"#1", R"("{0:?} {0}")", R"("{_0:?} {_0}")", ", _0 = _0", "0 Debug, 0 Display", true, false},
      {"code", R"("{code}{code:?}")", R"("{code}{code:?}")", ", code = code.as_display()",
       "0 Debug, 0 Display", true, true},
      // A name the user bound is not bound again, but its bound still counts.
      {"code", R"("{code}", code = 7)", R"("{code}")", ", code = 7", "0 Display", true, false},
      {"#1", R"("{0}", _0 = 5)", R"("{_0}")", ", _0 = 5", "0 Display", true, false},
      // Numbers that are not fields stay positional format arguments.
      {"code", R"("{0}", value)", R"("{0}")", ", value", "", true, false},
      {"#1", R"("{00}")", R"("{_0}")", ", _0 = _0.as_display()", "0 Display", true, true},
      {"#1", R"("{07}")", R"("{07}")", "", "", true, false},
      {"#1", R"("{0} {4294967295}")", R"("{_0} {4294967295}")", ", _0 = _0.as_display()",
       "0 Display", true, true},
      // A trailing comma is used once.
      {"code", R"("{code} {}", extra,)", R"("{code} {}")", ", extra, code = code.as_display()",
       "0 Display", true, true},
      {"a b", R"("{a}{b}", x,)", R"("{a}{b}")", ", x, a = a.as_display(), b = b.as_display()",
       "0 Display, 1 Display", true, true},
      // Names that are not fields are bound to themselves, keywords included.
      {"code", R"("{other}")", R"("{other}")", ", other = other", "", true, false},
      {"code", R"("{self} {type:?}")", R"("{self} {type:?}")", ", self = self, type = type", "",
       true, false},
      {"code", R"("{other")", R"("{other")", ", other = other", "", true, false},
      // Only the characters right after `{` name something: `width` is not bound.
      {"x y z w v u t s r q",
       R"("{x:#?}{y:x?}{z:08.3e}{w:>10}{v:width$}{u:E}{t:b}{s:p}{r:o}{q:X}")",
       R"("{x:#?}{y:x?}{z:08.3e}{w:>10}{v:width$}{u:E}{t:b}{s:p}{r:o}{q:X}")",
       ", x = x, y = y, z = z, w = w, v = v, u = u, t = t, s = s, r = r, q = q",
       "0 Debug, 1 Debug, 2 LowerExp, 3 Display, 4 Display, 5 UpperExp, 6 Binary, 7 Pointer, "
       "8 Octal, 9 UpperHex",
       true, false},
      {"code", R"("{{{code}}}")", R"("{{{code}}}")", ", code = code.as_display()", "0 Display",
       true, true},
      {"_a1", R"("{_a1:?}")", R"("{_a1:?}")", ", _a1 = _a1", "0 Debug", true, false},
      // The value is re-escaped; raw strings come out plain.
      {"code", R"("say \"{code}\"\n\u{e9}")", "\"say \\\"{code}\\\"\\n\xC3\xA9\"",
       ", code = code.as_display()", "0 Display", true, true},
      {"#1", R"(r#"{0} "q""#)", R"("{_0} \"q\"")", ", _0 = _0.as_display()", "0 Display", true,
       true},
      {"#1", R"("{0:\u{3f}}")", R"("{_0:?}")", ", _0 = _0", "0 Debug", true, false},
  };
  for (const Case &c : cases) {
    Expanded e = expand(c.fields, c.input);
    EXPECT_EQ(e.literal, c.literal) << c.input;
    EXPECT_EQ(e.args, canon(c.args)) << c.input;
    EXPECT_EQ(e.bounds, c.bounds) << c.input;
    EXPECT_EQ(e.write_macro, c.write_macro) << c.input;
    EXPECT_EQ(e.adapter, c.adapter) << c.input;
  }
}

// A malformed placeholder stops the expansion: the literal, arguments and
// bounds stay as they were, even when earlier placeholders were rewritten.
TEST(FmtExpand, LeavesMalformedStringsToTheCompiler) {
  struct Case {
    const char *fields;
    const char *input;
  } cases[] = {
      {"#1", R"("{0} {99999999999}", x)"},
      {"code", R"("{code} code {", x)"},
      {"code", R"("{code}{")"},
      {"code", R"("{code")"},
      {"code", R"("{code} {code", x)"},
      // Names that are not one identifier token.
      {"code", R"("{code} {r#}")"},
      {"code", R"("{code} {r#1}")"},
      {"code", R"("{code} {r#self}")"},
      {"code", R"("{code} {r#Self}")"},
      {"code", R"("{code} {r#crate}")"},
      {"code", R"("{code} {r#super}")"},
      {"code", R"("{code} {r#_}")"},
      {"code", R"("{code} {_}")"},
  };
  for (const Case &c : cases) {
    Expanded e = expand(c.fields, c.input);
    std::string input = c.input;
    bool has_args = input.find("\", ") != std::string::npos;
    std::string literal = has_args ? input.substr(0, input.find("\", ") + 1) : input;
    EXPECT_EQ(e.literal, literal) << c.input;
    EXPECT_EQ(e.args, has_args ? ", x" : "") << c.input;
    EXPECT_EQ(e.bounds, "") << c.input;
    EXPECT_TRUE(e.write_macro) << c.input;
    EXPECT_FALSE(e.adapter) << c.input;
  }
}

// A character that may only continue an identifier (the middle dot) starts
// no name; the placeholder after it is rewritten.
TEST(FmtExpand, SkipsPlaceholdersStartingWithOtherCharacters) {
  Expanded e = expand("a", R"("{·a} {a} { a} {:a}")");
  EXPECT_EQ(e.literal, R"("{·a} {a} { a} {:a}")");
  EXPECT_EQ(e.args, canon(", a = a.as_display()"));
}

// Made tokens carry the literal's span, except a field's local, which carries
// the span its binding in the display pattern has: the field's name, or the
// positional member's span. The identifiers made are resolved at the call
// site (`*`), as the binding is. Given arguments keep their spans.
TEST(FmtExpand, MadeTokensCarryTheLiteralSpan) {
  struct Case {
    const char *source; // a field name or member-span token, then the literal and arguments
    bool positional;
    const char *args;
    std::vector<std::string> spans; // the text each argument token's span covers
  } cases[] = {
      {R"(code "{code} {other}", x)",
       false,
       ", x, code = code.as_display(), other = other",
       {",", "x", "L", "L*", "L", "code*", "L", "L*", "L", "L", "L", "L*", "L", "L*"}},
      {R"(m "{0:?} {0}")", true, ", _0 = _0", {"L", "L*", "L", "m*"}},
  };
  for (const Case &c : cases) {
    guarded([&] {
      Source src(c.source);
      Tokens all = src.tokens();
      Field field{};
      if (c.positional)
        field.member.span = all[0].span;
      else
        field.member.ident = &all[0];
      Vec<Field> fields;
      fields.push(field);
      Display d{};
      d.format_literal = &all[1];
      d.arg_tokens = Tokens{all.ptr + 2, all.len - 2};
      d.needs_write_macro = true;
      expand_shorthand(&d, fields);
      const std::string literal = src.text(all[1].span);
      EXPECT_EQ(src.text(d.format_literal->span), literal);
      Tokens args = d.arg_tokens;
      ASSERT_EQ(printed(args), canonical(c.args));
      ASSERT_EQ(args.len, c.spans.size());
      for (uint32_t i = 0; i < args.len; ++i) {
        std::string expected = c.spans[i][0] == 'L' ? literal + c.spans[i].substr(1) : c.spans[i];
        EXPECT_EQ(src.text(args[i].span) + resolution(args[i].span), expected)
            << c.source << " token " << i;
      }
    });
  }
}

// Every prefix of a tricky string and of its arguments expands without
// failing, under the sanitizers too.
TEST(FmtExpand, SurvivesEveryPrefix) {
  const std::string format = R"({{a}} {0:?} {r#type:>w$} {a:#x}{{ {b} {} {ñ} {r#)";
  const std::string args = R"(, a = if x { 1 } else { 2 }, |p, q| p, b = [c = 1],)";
  for (size_t n = 0; n <= format.size(); ++n) {
    std::string input = "\"" + format.substr(0, n) + "\"";
    Expanded e = expand("a r#type b", input.c_str());
    EXPECT_FALSE(e.literal.empty()) << input;
  }
  for (size_t n = 0; n <= args.size(); ++n) {
    std::string cut = args.substr(0, n);
    int depth = 0;
    for (char ch : cut)
      depth += ch == '{' || ch == '[' ? 1 : ch == '}' || ch == ']' ? -1 : 0;
    if (depth != 0)
      continue; // only balanced prefixes lex
    std::string input = "\"{a} {b}\"" + cut;
    Expanded e = expand("a b", input.c_str());
    EXPECT_EQ(e.literal, "\"{a} {b}\"") << input;
  }
}

std::string discovered(const char *args) {
  std::string out;
  guarded([&] {
    Source src(args);
    for (Str name : explicit_named_args(src.tokens())) {
      if (!out.empty())
        out += " ";
      out += str(name);
    }
  });
  return out;
}

TEST(FmtNamedArgs, FindsTopLevelNames) {
  struct Case {
    const char *args;
    const char *names;
  } cases[] = {
      {"", ""},
      {", a = 1, b = a + 1", "a b"},
      {", x, y", ""},
      {", a == b", ""},
      {", a = b == c", "a"},
      {", self = 1", "self"},
      {", r#type = 1", "r#type"},
      {", a = 1,", "a"},
      {", b = 1, a = 2, b = 3", "a b"},
      {", f(a = 1), [b = 2], { c = 3 }", ""},
      {", a = if x { 1 } else { 2 }, b = 3", "a b"},
      {", a = if x { b = 1 } else { 2 }", "a"},
      // A closure's parameter list is not an argument list...
      {", a = |x, b = 2| x, c = 3", "a c"},
      // ... unless the strict reading fails and the loose one takes over.
      {", a = 1 2, b = 3", "a b"},
      {", a = 1 2, b = |x, c = 3| x", "a b c"},
      {", x = 1 y = 2", "x"},
      {"a = 1, b = 2", "b"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(discovered(c.args), c.names) << c.args;
}

} // namespace
} // namespace kx::test
