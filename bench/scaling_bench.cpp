// How one derive call scales with its input: each shape is measured at two
// sizes, N and 2N, and the summary prints the 2N/N ratio of the time, which
// stays near 2 when every stage is linear, and the arena bytes the call
// allocated per input token and per byte of its encoded input, which stay
// flat. The time includes first touches of fresh memory, so on a loaded
// machine the ratio of the largest shapes wavers above 2; an instruction
// count (valgrind --tool=callgrind) settles whether a stage is linear.
//
// Run it with bench/scaling (add --benchmark_repetitions=5 on a busy
// machine: the summary then takes medians). Built by CMake when Google Benchmark is
// installed:
//   cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-rel -j4 --target scaling_bench && ./build-rel/scaling_bench
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "expand.h"
#include "lib.h"
#include "syntax/lex.h"
#include "syntax/parse.h"

namespace kx {
namespace {

// ---- Inputs ----------------------------------------------------------------------

std::string num(int64_t i) { return std::to_string(i); }

// A struct with n named fields, displayed through a few of them.
std::string many_fields(int64_t n) {
  std::string s = "#[error(\"{f0} {f1:?}\")] struct S {";
  for (int64_t i = 0; i < n; ++i)
    s += " f" + num(i) + ": u8,";
  return s + " }";
}

// An enum with n variants, each with its own display string and a field.
std::string many_variants(int64_t n) {
  std::string s = "enum E {";
  for (int64_t i = 0; i < n; ++i)
    s += " #[error(\"v" + num(i) + " {0}\")] V" + num(i) + "(u" + num(8 << (i % 3)) + "),";
  return s + " }";
}

// An enum with n variants converting from n distinct types.
std::string many_from_variants(int64_t n) {
  std::string s = "enum E {";
  for (int64_t i = 0; i < n; ++i)
    s += " #[error(\"v{0}\")] V" + num(i) + "(#[from] m" + num(i) + "::Error),";
  return s + " }";
}

// An enum over one type parameter whose n variants all display it, so one
// inferred bound is met n times.
std::string many_generic_variants(int64_t n) {
  std::string s = "enum E<T> {";
  for (int64_t i = 0; i < n; ++i)
    s += " #[error(\"{0} {1:?}\")] V" + num(i) + "(T, Vec<T>),";
  return s + " }";
}

// A struct whose n fields each carry documentation and other attributes.
std::string many_attributes(int64_t n) {
  std::string s = "#[error(\"{f0}\")] struct S {";
  for (int64_t i = 0; i < n; ++i)
    s += " /// Field " + num(i) + ".\n #[serde(rename = \"x\")] pub f" + num(i) + ": u8,";
  return s + " }";
}

// n where predicates on an item that breaks a rule: the error and the
// fallback implementations, which repeat the predicates.
std::string fallback_predicates(int64_t n) {
  std::string s = "#[error(\"{0}\")] #[error(\"again\")] struct S<T>(T) where";
  for (int64_t i = 0; i < n; ++i)
    s += " T: Tr" + num(i) + ",";
  return s + ";";
}

// n type parameters, each the type of a field the display string uses, so
// every one gets an inferred bound.
std::string many_generics(int64_t n) {
  std::string s = "#[error(\"";
  for (int64_t i = 0; i < n; ++i)
    s += "{" + num(i) + "}";
  s += "\")] struct S<";
  for (int64_t i = 0; i < n; ++i)
    s += "T" + num(i) + ": Clone, ";
  s += ">(";
  for (int64_t i = 0; i < n; ++i)
    s += "Vec<T" + num(i) + ">, ";
  return s + ");";
}

// A where clause of n predicates.
std::string many_predicates(int64_t n) {
  std::string s = "#[error(\"{0}\")] struct S<T>(T) where";
  for (int64_t i = 0; i < n; ++i)
    s += " T: Tr" + num(i) + "<u8>,";
  return s + ";";
}

// A format string with n placeholders over a few fields and traits.
std::string many_placeholders(int64_t n) {
  static const char *const kPieces[] = {"{a}", "{b:?}", "{c:#x}", "{a:>8}", "{0}"};
  std::string s = "#[error(\"";
  for (int64_t i = 0; i < n; ++i)
    s += std::string(kPieces[i % 5]) + " ";
  return s + "\", 0 = self.a)] struct S { a: u8, b: u8, c: u32 }";
}

// A format string naming n fields once each.
std::string many_named_fields(int64_t n) {
  std::string s = "#[error(\"";
  for (int64_t i = 0; i < n; ++i)
    s += "{f" + num(i) + "} ";
  s += "\")] struct S {";
  for (int64_t i = 0; i < n; ++i)
    s += " f" + num(i) + ": u8,";
  return s + " }";
}

// n explicit format arguments, each named and used.
std::string many_arguments(int64_t n) {
  std::string s = "#[error(\"";
  for (int64_t i = 0; i < n; ++i)
    s += "{x" + num(i) + "}";
  s += "\"";
  for (int64_t i = 0; i < n; ++i)
    s += ", x" + num(i) + " = .a + " + num(i);
  return s + ")] struct S { a: u8 }";
}

// ---- Encoding for the C entry point ------------------------------------------------

void put_u32(std::string &out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>(v >> (8 * i)));
}

std::string encode(Tokens tokens) {
  std::string out;
  for (const Token &t : tokens) {
    switch (t.kind) {
    case Kind::Ident:
    case Kind::Literal:
      out.push_back(t.kind == Kind::Ident ? 0 : 2);
      put_u32(out, 1);
      put_u32(out, t.text.len);
      out.append(t.text.ptr, t.text.len);
      break;
    case Kind::Punct:
      out.push_back(1);
      put_u32(out, 1);
      out.push_back(t.ch);
      out.push_back(t.joint ? 1 : 0);
      break;
    case Kind::Open:
      out.push_back(3);
      out.push_back(static_cast<char>(t.delim));
      put_u32(out, 1);
      put_u32(out, 1);
      put_u32(out, 1);
      break;
    case Kind::Close:
      out.push_back(4);
      break;
    }
  }
  return out;
}

struct Prepared {
  std::string bytes; // the item as the compiler's call passes it
  uint32_t tokens = 0;
  size_t arena = 0;          // bytes the derive's arena handed out
  bool expect_error = false; // the shape breaks a rule on purpose
  bool ok = false;           // it derived as expected
};

// Lexes `text`, encodes it and measures the arena of one derive over it:
// the input buffer, the parse, the model and the output tokens, as the C
// entry point builds them (less its output bytes).
Prepared prepare(const std::string &text, bool expect_error) {
  Prepared p;
  p.expect_error = expect_error;
  auto body = [](void *ctx) {
    auto &pair = *static_cast<std::pair<const std::string *, Prepared *> *>(ctx);
    Prepared &p = *pair.second;
    bool expect_error = p.expect_error;
    TokenBuf lexed;
    if (lex(Str(pair.first->data(), static_cast<uint32_t>(pair.first->size())), lexed, nullptr))
      return;
    p.bytes = encode(lexed.view());
    p.tokens = lexed.size();
    size_t before = arena_bytes_used();
    TokenBuf input;
    input.append(lexed);
    DeriveInput item;
    TokenBuf out;
    if (parse_derive_input(input.view(), &item))
      return;
    derive(item, out);
    bool error = out.size() > 5 && out.view()[5].is_ident("compile_error");
    p.ok = out.size() > 0 && error == expect_error;
    p.arena = arena_bytes_used() - before;
  };
  std::pair<const std::string *, Prepared *> ctx{&text, &p};
  if (const char *message = run_guarded(body, &ctx))
    fprintf(stderr, "internal error: %s\n", message);
  return p;
}

// ---- Benchmarks --------------------------------------------------------------------

void run(benchmark::State &state, std::string (*make)(int64_t)) {
  Prepared p = prepare(make(state.range(0)), make == fallback_predicates);
  if (!p.ok) {
    state.SkipWithError("the input does not derive cleanly");
    return;
  }
  for (auto _ : state) {
    uint8_t *out = nullptr;
    size_t out_len = 0;
    int rc = kestrix_derive_error(reinterpret_cast<const uint8_t *>(p.bytes.data()), p.bytes.size(),
                                  &out, &out_len);
    benchmark::DoNotOptimize(rc);
    kestrix_free(out);
  }
  state.counters["tokens"] = p.tokens;
  state.counters["arena_B/token"] = static_cast<double>(p.arena) / p.tokens;
  // Against the bytes the compiler's call hands over.
  state.counters["arena/input"] = static_cast<double>(p.arena) / p.bytes.size();
  state.counters["ns/token"] = benchmark::Counter(static_cast<double>(p.tokens),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

#define SCALING(name, n)                                                                           \
  BENCHMARK_CAPTURE(run, name, name)->Arg(n)->Arg(2 * (n))->Unit(benchmark::kMillisecond)

SCALING(many_fields, 4000);
SCALING(many_variants, 20000);
SCALING(many_from_variants, 10000);
SCALING(many_generics, 2000);
SCALING(many_generic_variants, 10000);
SCALING(many_attributes, 4000);
SCALING(fallback_predicates, 4000);
SCALING(many_predicates, 4000);
SCALING(many_placeholders, 4000);
SCALING(many_named_fields, 4000);
SCALING(many_arguments, 2000);

// Prints the usual table, then per shape the 2N/N time ratio and the arena
// figures at both sizes.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  // Called per shape and size, and with --benchmark_repetitions once more
  // with the aggregates: the median then replaces the single run, which
  // rides out a busy machine better.
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    const Run *pick = nullptr;
    for (const Run &r : runs) {
      if (r.error_occurred)
        continue;
      if (r.run_type == Run::RT_Aggregate ? r.aggregate_name == "median" : !pick)
        pick = &r;
    }
    if (!pick)
      return;
    std::vector<Size> &sizes = shapes_[pick->run_name.function_name];
    if (sizes.empty() || sizes.back().args != pick->run_name.args)
      sizes.push_back(Size{pick->run_name.args, 0, 0, 0});
    Size &size = sizes.back();
    size.time = pick->GetAdjustedRealTime();
    auto per_token = pick->counters.find("arena_B/token");
    auto per_input = pick->counters.find("arena/input");
    size.per_token = per_token != pick->counters.end() ? per_token->second.value : 0;
    size.per_input = per_input != pick->counters.end() ? per_input->second.value : 0;
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    printf("\n%-28s %10s %22s %22s\n", "shape", "time 2N/N", "arena B/token at N, 2N",
           "arena/input at N, 2N");
    for (const auto &[shape, s] : shapes_) {
      if (s.size() != 2)
        continue;
      printf("%-28s %10.2f %11.0f %10.0f %11.1f %10.1f\n", shape.c_str(), s[1].time / s[0].time,
             s[0].per_token, s[1].per_token, s[0].per_input, s[1].per_input);
    }
  }

private:
  struct Size {
    std::string args;
    double time, per_token, per_input;
  };
  std::map<std::string, std::vector<Size>> shapes_;
};

} // namespace
} // namespace kx

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  kx::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
