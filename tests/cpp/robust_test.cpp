// The whole derive on deeply nested items: every position where user tokens
// nest gives output or one "nesting too deep" error, never a stack overflow,
// and at the deepest accepted nesting the call stays within a small stack.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "expand.h"
#include "generics.h"
#include "lib.h"
#include "support.h"
#include "syntax/parse.h"

namespace kx::test {
namespace {

// ---- Running on a measured stack ------------------------------------------------

constexpr unsigned char kPaint = 0xA5;

// The stack bytes a run touched: the painted region below the first changed
// byte is what it never reached. The stack belongs to a thread that has
// ended, which AddressSanitizer and valgrind rightly report a read of: the
// kernel copies it out instead, through /proc/self/mem.
size_t touched(const unsigned char *low, size_t size) {
  std::vector<unsigned char> copy(size);
  int fd = open("/proc/self/mem", O_RDONLY);
  ssize_t n = fd < 0 ? -1 : pread(fd, copy.data(), size, reinterpret_cast<intptr_t>(low));
  if (fd >= 0)
    close(fd);
  if (n != static_cast<ssize_t>(size)) {
    ADD_FAILURE() << "cannot read the stack through /proc/self/mem";
    return size;
  }
  size_t i = 0;
  while (i < size && copy[i] == kPaint)
    ++i;
  return size - i;
}

template <class F> void *thread_main(void *f) {
  (*static_cast<F *>(f))();
  return nullptr;
}

// Runs `f` on a thread with a fresh `size`-byte stack above a guard page, so
// an overflow faults at once; returns how much of the stack it used.
template <class F> size_t stack_used(size_t size, F f) {
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size = (size + page - 1) / page * page;
  void *map =
      mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) {
    ADD_FAILURE() << "mmap failed";
    return 0;
  }
  unsigned char *guard = static_cast<unsigned char *>(map);
  mprotect(guard, page, PROT_NONE);
  unsigned char *low = guard + page;
  memset(low, kPaint, size);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, low, size);
  pthread_t thread;
  size_t used = 0;
  if (pthread_create(&thread, &attr, thread_main<F>, &f) != 0) {
    ADD_FAILURE() << "pthread_create failed";
  } else {
    pthread_join(thread, nullptr);
    used = touched(low, size);
  }
  pthread_attr_destroy(&attr);
  munmap(map, size + page);
  return used;
}

// What a derive call may use at the deepest nesting it accepts. The
// compiler's thread has megabytes (8 MiB for rustc's); this keeps a wide
// margin below that. Measured at the limit: about 120 KiB optimised, 240 KiB
// unoptimised, 430 KiB under AddressSanitizer, whose frames are larger.
#if defined(__SANITIZE_ADDRESS__)
#define KX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_ASAN 1
#endif
#endif
#if defined(KX_ASAN)
constexpr size_t kStackBudget = 1024 * 1024;
#elif defined(__OPTIMIZE__)
constexpr size_t kStackBudget = 256 * 1024;
#else
constexpr size_t kStackBudget = 512 * 1024;
#endif

// ---- Deriving from text -----------------------------------------------------------

// The derive's output for `rust`, printed, as the compiler's call makes it:
// the compile error alone when the item does not parse.
std::string derived(const std::string &rust) {
  std::string printed_out;
  guarded([&] {
    TokenBuf in;
    if (Status s = lex_with_invisible_groups(Str(rust.c_str()), in, nullptr)) {
      printed_out = "<lex error: " + str(s->message) + ">";
      return;
    }
    TokenBuf out;
    DeriveInput item;
    if (Status s = parse_derive_input(in.view(), &item))
      append_compile_error(out, *s);
    else
      derive(item, out);
    printed_out = printed(out.view());
  });
  return printed_out;
}

const char *const kTooDeep =
    ":: core :: compile_error ! { \"nesting too deep: kestrix reads at most 256 levels\" }";

bool too_deep(const std::string &out) { return out.rfind(kTooDeep, 0) == 0; }

// Output with no compile error at all, or one that is not about nesting.
bool fine(const std::string &out) {
  return !too_deep(out) && out.find("<lex error") == std::string::npos &&
         out.find("internal error") == std::string::npos;
}

struct Nest {
  const char *what;
  const char *before; // the item up to the nesting
  const char *open, *inner, *close;
  const char *after;
  // false: any depth gives output, as the tokens are carried whole, or a
  // walk over them that gives up on too deep a nesting loses nothing but
  // precision (the format-argument scanner falls back to a loose reading).
  bool limited;
};

std::string nested(const Nest &k, uint32_t levels) {
  std::string s = k.before;
  for (uint32_t i = 0; i < levels; ++i)
    s += k.open;
  s += k.inner;
  for (uint32_t i = 0; i < levels; ++i)
    s += k.close;
  return s + k.after;
}

// Every place where an item's tokens nest, each reaching a different
// recursive walk: the type grammar, bounds, where clauses, const
// arguments, the format-argument reader, the expression scanner, the
// generic-parameter crawl of field types, the lifetime check of sources,
// invisible groups around fragments.
const Nest kNests[] = {
    {"field type", "#[error(\"e\")] struct S(", "Box<", "u8", ">", ");", true},
    {"tuple type", "#[error(\"e\")] struct S(", "(", "u8", ",)", ");", true},
    {"slice type", "#[error(\"e\")] struct S(", "[", "u8", "]", ");", true},
    {"reference type", "#[error(\"e\")] struct S(", "&", "u8", "", ");", true},
    {"fn pointer", "#[error(\"e\")] struct S(", "fn() -> ", "u8", "", ");", true},
    {"qualified path", "#[error(\"e\")] struct S<T>(", "<", "T", " as Tr>::X", ");", true},
    {"trait object", "#[error(\"e\")] struct S(", "Box<dyn Tr<X = ", "u8", ">>", ");", true},
    {"Fn sugar", "#[error(\"e\")] struct S(", "Box<dyn Fn(", "u8", ")>", ");", true},
    {"invisible groups", "#[error(\"e\")] struct S(", "$(", "u8", ")", ");", true},
    {"source with a type parameter", "#[error(\"e\")] struct S<T>(#[source] ", "Box<", "T", ">",
     ");", true},
    {"from with a lifetime", "#[error(\"e\")] struct S<'a>(#[from] ", "Box<", "&'a u8", ">", ");",
     true},
    {"variant field", "enum E { #[error(\"{0}\")] A(", "Vec<", "u8", ">", ") }", true},
    {"generic bound", "#[error(\"e\")] struct S<T: ", "Tr<", "u8", ">", ">(T);", true},
    {"generic default", "#[error(\"e\")] struct S<T = ", "Box<", "u8", ">", ">(T);", true},
    {"where clause", "#[error(\"e\")] struct S<T>(T) where T: ", "Tr<", "u8", ">", ";", true},
    {"where clause type", "#[error(\"e\")] struct S<T>(T) where ", "Box<", "T", ">", ": Tr;", true},
    {"const argument", "#[error(\"e\")] struct S(", "A<{ 1 }, ", "u8", ">", ");", true},
    {"discriminant turbofish", "enum E { #[error(\"e\")] A = ", "f::<", "u8", ">", "() }", true},
    {"format argument groups", "#[error(\"{}\", ", "(", ".0", ")", ")] struct S(u8);", true},
    {"format argument brackets", "#[error(\"{}\", ", "[", ".0", "]", ")] struct S(u8);", true},
    {"format argument turbofish", "#[error(\"{} {x}\", f::<", "Box<", "u8", ">",
     ">(), x = 1)] struct S;", false},
    {"variant format argument", "enum E { #[error(\"{x}\", x = ", "(", ".0", ")", ")] A(u8) }",
     true},
    {"other attribute", "#[error(\"e\")] #[doc(", "(", "x", ")", ")] struct S;", false},
    {"field attribute", "#[error(\"e\")] struct S(#[serde(", "[", "x", "]", ")] u8);", false},
    {"discriminant groups", "enum E { #[error(\"e\")] A = ", "(", "1", ")", " }", false},
};

// The most levels of `k` that derive without a nesting error (0 when even
// one is refused), searched up to `most`.
uint32_t deepest_accepted(const Nest &k, uint32_t most) {
  uint32_t lo = 0, hi = most + 1; // lo is accepted, hi is not
  while (hi - lo > 1) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (too_deep(derived(nested(k, mid))))
      hi = mid;
    else
      lo = mid;
  }
  return lo;
}

// Real items nest a handful of levels; every position takes at least this
// many of its compound levels (one `Box<dyn Tr<X = ` is six of the parser's).
constexpr uint32_t kAtLeast = 32;

TEST(RobustNesting, EveryPositionHasALimitAndWorksUpToIt) {
  for (const Nest &k : kNests) {
    SCOPED_TRACE(k.what);
    EXPECT_TRUE(fine(derived(nested(k, 1)))) << derived(nested(k, 1));
    if (!k.limited) {
      // No depth is too deep here (see `limited`).
      EXPECT_TRUE(fine(derived(nested(k, 100000))));
      continue;
    }
    uint32_t deepest = deepest_accepted(k, 2000);
    EXPECT_GE(deepest, kAtLeast);
    EXPECT_LT(deepest, 2000u);
    std::string at = derived(nested(k, deepest));
    EXPECT_TRUE(fine(at)) << at.substr(0, 300);
    // Beyond the limit, and far beyond it: the one error, either alone (the
    // item does not parse) or before both fallback implementations.
    for (uint32_t levels : {deepest + 1, deepest + 2, 100000u}) {
      std::string out = derived(nested(k, levels));
      EXPECT_TRUE(too_deep(out)) << levels << ": " << out.substr(0, 300);
      EXPECT_EQ(out.find("compile_error", 20), std::string::npos) << levels;
      size_t impls = 0;
      for (size_t at = out.find("# [ automatically_derived ] impl"); at != std::string::npos;
           at = out.find("# [ automatically_derived ] impl", at + 1))
        ++impls;
      EXPECT_TRUE(impls == 0 || impls == 2) << out.substr(0, 300);
    }
  }
}

// At the deepest nesting each position accepts, and at far more than that,
// the whole derive (parse, model, generation) fits a small stack.
TEST(RobustNesting, StackStaysSmallAtAndBeyondTheLimit) {
  size_t worst = 0;
  const char *worst_what = "";
  for (const Nest &k : kNests) {
    SCOPED_TRACE(k.what);
    uint32_t deepest = k.limited ? deepest_accepted(k, 2000) : 100000;
    for (uint32_t levels : {deepest, deepest + 1, 100000u}) {
      std::string text = nested(k, levels);
      std::string out;
      size_t used = stack_used(8 << 20, [&] { out = derived(text); });
      EXPECT_LT(used, kStackBudget) << levels << " levels";
      EXPECT_TRUE(levels == deepest ? fine(out) : too_deep(out) || !k.limited);
      if (used > worst) {
        worst = used;
        worst_what = k.what;
      }
    }
  }
  printf("deepest stack: %zu KiB (%s), budget %zu KiB\n", worst / 1024, worst_what,
         kStackBudget / 1024);
}

// Deep groups and long runs of tokens through the byte interface that the
// compiler's call uses: decoding, encoding and the derive in between.
TEST(RobustNesting, ByteInterfaceTakesDeepGroups) {
  std::string bytes;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto ident = [&](const char *text) {
    bytes.push_back(0);
    u32(0);
    u32(static_cast<uint32_t>(strlen(text)));
    bytes += text;
  };
  // struct S ( ((((...u8...)))) ) with invisible and round groups mixed.
  ident("struct");
  ident("S");
  constexpr int kDepth = 200000;
  for (int i = 0; i < kDepth; ++i) {
    bytes.push_back(3);
    bytes.push_back(static_cast<char>(i % 2 ? 3 : 0));
    u32(0);
    u32(0);
    u32(0);
  }
  ident("u8");
  for (int i = 0; i < kDepth; ++i)
    bytes.push_back(4);
  bytes.push_back(1);
  u32(0);
  bytes.push_back(';');
  bytes.push_back(0);
  uint8_t *out = nullptr;
  size_t out_len = 0;
  int rc = 1;
  size_t used = stack_used(8 << 20, [&] {
    rc = kestrix_derive_error(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), &out,
                              &out_len);
  });
  ASSERT_EQ(rc, 0) << std::string(reinterpret_cast<char *>(out), out_len);
  EXPECT_LT(used, kStackBudget);
  // The one error: `::core::compile_error! { "nesting too deep: ..." }`.
  std::string text(reinterpret_cast<char *>(out), out_len);
  EXPECT_NE(text.find("nesting too deep: kestrix reads at most 256 levels"), std::string::npos);
  EXPECT_NE(text.find("compile_error"), std::string::npos);
  kestrix_free(out);
}

// Inputs the fuzzer found. A Unicode space right after `'` or `r#` once
// gave an identifier with no text.
TEST(RobustLex, NoTokenIsEmpty) {
  const char *cases[] = {
      "'\xC2\x85/",      "'\xE2\x80\xA8 x", "r#\xC2\x85x",
      "'r#\xE2\x80\x8F", "1.\xC2\x85",      "\nI\xC2\xC2\x85/\xC2%\n1i\xC2\xC2\xC2\x85/'\xC2\x85/",
  };
  for (const char *text : cases) {
    guarded([&] {
      TokenBuf out;
      if (lex(Str(text), out, nullptr) != kOk)
        return;
      for (const Token &t : out.view())
        if (t.kind == Kind::Ident || t.kind == Kind::Literal)
          EXPECT_FALSE(t.text.empty()) << text;
    });
  }
}

// Found by fuzzing the byte interface: an empty invisible group (an empty
// fragment a macro substituted) right after an attribute's path was read as
// its argument group through a null token.
TEST(RobustFragments, EmptyFragmentsInAttributes) {
  const char *items[] = {
      "#[doc $()] #[error(\"e\")] struct S;",
      "#[doc(x) $()] #[error(\"e\")] struct S;",
      "#[error(\"e\") $()] struct S;",
      "#[error(\"e\")] struct S(#[source $()] io::Error);",
      "#[error(\"e\")] struct S(#[from $() $()] io::Error);",
      "#[error $()] struct S;",
  };
  for (const char *item : items) {
    std::string out = derived(item);
    EXPECT_EQ(out.find("internal error"), std::string::npos) << item;
    EXPECT_EQ(out.find("<lex error"), std::string::npos) << item;
  }
  // Read as the bare form: nothing follows the path.
  EXPECT_TRUE(fine(derived("#[doc $()] #[error(\"e\")] struct S;")));
  EXPECT_NE(derived("#[error $()] struct S;")
                .find("expected attribute arguments in parentheses: #[error(...)]"),
            std::string::npos);
}

// ---- Threads ----------------------------------------------------------------------

// The compiler may run derives on several threads, and on threads that then
// end: every call gives the same output, and nothing a call keeps is lost
// with its thread (the leak check of the sanitized build sees that).
TEST(RobustThreads, DerivesOnManyThreadsAgree) {
  const std::string item =
      "#[error(\"{a} {b:?} {}\", .c)] struct S<T> { a: T, b: u8, c: u8, #[source] s: io::Error }";
  const std::string expected = derived(item);
  ASSERT_TRUE(fine(expected)) << expected;
  constexpr int kThreads = 8;
  std::string outs[kThreads];
  pthread_t threads[kThreads];
  struct Job {
    const std::string *item;
    std::string *out;
  } jobs[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    jobs[i] = Job{&item, &outs[i]};
    auto body = [](void *p) -> void * {
      Job &job = *static_cast<Job *>(p);
      for (int k = 0; k < 20; ++k)
        *job.out = derived(*job.item);
      return nullptr;
    };
    ASSERT_EQ(pthread_create(&threads[i], nullptr, body, &jobs[i]), 0);
  }
  for (pthread_t &t : threads)
    pthread_join(t, nullptr);
  for (const std::string &out : outs)
    EXPECT_EQ(out, expected);
}

// ---- Wide items -------------------------------------------------------------------

// Thousands of bounded types, each met several times: one predicate per
// type in first-insertion order, its bounds without repeats.
TEST(RobustWide, InferredBoundsOverThousandsOfTypes) {
  guarded([] {
    constexpr int kTypes = 3000;
    std::string text;
    for (int i = 0; i < kTypes; ++i)
      text += "Vec<T" + std::to_string(i) + "> ; ";
    Source src(text.c_str());
    Vec<Tokens> types;
    Cursor c(src.tokens());
    while (!c.at_end()) {
      const Token *from = c.pos;
      while (!c.peek_punct(';'))
        c.bump();
      types.push(between(from, c.pos));
      c.bump();
    }
    ASSERT_EQ(types.size(), static_cast<uint32_t>(kTypes));
    InferredBounds bounds;
    for (Trait t : {Trait::Display, Trait::Debug, Trait::Display})
      for (Tokens ty : types)
        bounds.insert(ty, t);
    Generics none;
    WhereClause w = bounds.augment_where_clause(none);
    ASSERT_EQ(w.predicates.size(), static_cast<uint32_t>(kTypes));
    for (int i = 0; i < kTypes; i += 997) {
      std::string expected =
          "Vec<T" + std::to_string(i) + "> : ::core::fmt::Display + ::core::fmt::Debug";
      EXPECT_TOKENS(w.predicates[i], expected.c_str());
    }
  });
}

// Among thousands of `#[from]` variants, the error for a repeated source type
// is on the first variant whose type an earlier one already has.
TEST(RobustWide, RepeatedFromTypeAmongThousands) {
  std::string item = "enum E {";
  for (int i = 0; i < 3000; ++i) {
    std::string ty = "m" + std::to_string(i) + "::Error";
    if (i == 2500)
      ty = "m7::Error"; // a repeat, but not the first one
    if (i == 1200)
      ty = "m2100::Error"; // of a type whose first use comes later
    if (i == 2100)
      ty = "m2100::Error"; // the first repeat in declaration order
    item += " #[error(\"v\")] V" + std::to_string(i) + "(#[from] " + ty + "),";
  }
  item += " }";
  guarded([&] {
    Source src(item.c_str());
    DeriveInput syntax;
    ASSERT_EQ(parse_derive_input(src.tokens(), &syntax), kOk);
    TokenBuf out;
    derive(syntax, out);
    EXPECT_EQ(printed(out.view())
                  .rfind(":: core :: compile_error ! { \"cannot derive From because "
                         "another variant has the same source type\" }",
                         0),
              0u);
    // Spanning the field of V2100: from `#[from]` to its type's last token
    // (the start span is on the path, the end span on the message's group).
    EXPECT_EQ(src.text(out.view()[0].span), "#");
    EXPECT_EQ(src.text(out.view()[7].span), "Error");
    uint32_t v2100 = static_cast<uint32_t>(item.find("V2100"));
    const SourceMap::Location *at = src.map.find(out.view()[0].span);
    ASSERT_NE(at, nullptr);
    EXPECT_GT(at->begin, v2100);
    EXPECT_LT(at->begin, v2100 + 20);
  });
}

} // namespace
} // namespace kx::test
