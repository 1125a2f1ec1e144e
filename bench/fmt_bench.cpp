// Display format expansion and named-argument discovery on large inputs:
// time per placeholder (or per argument) at two sizes, which stays flat when
// the work is linear.
//
// Build and run from the repository root (the per_unit column is the time per
// placeholder or argument):
//   cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build --target fmt_bench
//   ./build/fmt_bench
#include <benchmark/benchmark.h>

#include <string>

#include "fmt.h"
#include "syntax/lex.h"

namespace kx {
namespace {

struct Input {
  std::string names;  // the field names, lexed into members
  std::string source; // the format literal, then the arguments
  int64_t units;      // placeholders or arguments, for the per-unit rate
  bool discovery_only;
  benchmark::State *state;
};

struct Lexed {
  Vec<Field> fields;
  Display display;
  Tokens args;
};

void run_iteration(void *p) {
  auto *l = static_cast<Lexed *>(p);
  Display d = l->display.share();
  expand_shorthand(&d, l->fields);
  benchmark::DoNotOptimize(d.arg_tokens.len);
}

void run_discovery(void *p) {
  auto *l = static_cast<Lexed *>(p);
  benchmark::DoNotOptimize(explicit_named_args(l->args).size());
}

// Lexes once in an outer call; every iteration gets an arena of its own.
void run_input(void *p) {
  auto *in = static_cast<Input *>(p);
  TokenBuf names, src;
  if (lex(Str(in->names.c_str()), names, nullptr) || lex(Str(in->source.c_str()), src, nullptr))
    internal_error("lex failed");
  Lexed l;
  for (const Token &t : names.view()) {
    Field f{};
    f.member.ident = &t;
    l.fields.push(f);
  }
  Tokens all = src.view();
  l.display = Display{};
  l.display.format_literal = &all[0];
  l.display.arg_tokens = Tokens{all.ptr + 1, all.len - 1};
  l.display.needs_write_macro = !l.display.arg_tokens.empty();
  l.args = l.display.arg_tokens;
  for (auto _ : *in->state)
    if (const char *m = run_guarded(in->discovery_only ? run_discovery : run_iteration, &l))
      in->state->SkipWithError(m);
}

void run(benchmark::State &state, Input in) {
  in.state = &state;
  if (const char *m = run_guarded(run_input, &in))
    state.SkipWithError(m);
  state.counters["per_unit"] = benchmark::Counter(static_cast<double>(in.units),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

// N fields, each named once in the string with a spec mix, plus N explicit
// arguments that discovery must read.
void BM_ExpandPlaceholders(benchmark::State &state) {
  int n = static_cast<int>(state.range(0));
  Input in{};
  std::string lit = "\"";
  std::string args;
  static const char *const specs[] = {"", ":?", ":x", ":>8", ":e"};
  for (int i = 0; i < n; ++i) {
    std::string f = "f" + std::to_string(i);
    in.names += f + " ";
    lit += "{" + f + specs[i % 5] + "} {{" + std::to_string(i) + "}} ";
    args += ", e" + std::to_string(i) + " = " + f + ".len() + 1";
  }
  in.source = lit + "\"" + args;
  in.units = n;
  run(state, in);
}
BENCHMARK(BM_ExpandPlaceholders)->Arg(1000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// Names that are not fields, each bound to itself: the set of bound names
// grows with every placeholder.
void BM_ExpandUnknownNames(benchmark::State &state) {
  int n = static_cast<int>(state.range(0));
  Input in{};
  std::string lit = "\"";
  for (int i = 0; i < n; ++i)
    lit += "{n" + std::to_string(i) + "}{n" + std::to_string(i) + ":?}";
  in.source = lit + "\"";
  in.units = n;
  run(state, in);
}
BENCHMARK(BM_ExpandUnknownNames)->Arg(1000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// Discovery alone over N named arguments of assorted forms.
void BM_NamedArgs(benchmark::State &state) {
  int n = static_cast<int>(state.range(0));
  Input in{};
  std::string args;
  static const char *const exprs[] = {"1", "a + b * c", "if x { 1 } else { 2 }", "|p, q| p",
                                      "v.iter().map::<u8, _>(f)"};
  for (int i = 0; i < n; ++i)
    args += ", a" + std::to_string(i) + " = " + exprs[i % 5];
  in.source = "\"\"" + args;
  in.units = n;
  in.discovery_only = true;
  run(state, in);
}
BENCHMARK(BM_NamedArgs)->Arg(1000)->Arg(8000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kx
