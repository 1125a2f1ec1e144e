// The whole derive on mutations of real-looking error types (the seeds in
// fuzz/corpus/derive). Most mutations work on token trees, so results stay
// close to an item a user could write: a tree dropped, doubled, copied,
// wrapped or nested, a helper attribute or a format piece put in.
#include "fuzz_support.h"

using namespace kx;

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t max_size);

namespace {

// Tokens worth putting in: the helper attributes and what their rules are
// about.
const char *const kPieces[] = {
    "#[error(\"{0}\")]",
    "#[error(\"{x:?} {}\", .y)]",
    "#[error(transparent)]",
    "#[from]",
    "#[source]",
    "#[backtrace]",
    "#[error]",
    "#[error = \"x\"]",
    "#[error(\"{}\", .0.1)]",
    "source: Box<dyn std::error::Error + Send>",
    "backtrace: std::backtrace::Backtrace",
    "Option<Backtrace>",
    "'a",
    "T",
    "<T>",
    "&'a str",
    "where T: Clone",
    "(u8)",
    "{ x: u8 }",
    "#",
    ",",
    ":",
    "::",
    "=",
    "<",
    ">",
    ".",
    "'static",
    "$(",
    "io::Error",
    "r#type",
    "Self",
    "_",
};

// Pieces of a format string.
const char *const kFormat[] = {"{",  "}",  "{0}",     "{x}",   "{:?}", "{0:#x}", "{r#type}",
                               "{}", "{{", "{x:>w$}", "{:.*}", "{_0}", "{a.b}",  "}}"};

template <size_t N> const char *pick(const char *const (&list)[N], uint32_t r) {
  return list[r % N];
}

struct Rng {
  uint64_t s;
  uint32_t below(uint32_t n) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return n ? static_cast<uint32_t>((s >> 33) % n) : 0;
  }
};

uint32_t tree_len(Tokens t, uint32_t i) { return t[i].kind == Kind::Open ? t[i].jump + 1 : 1; }

std::string text_of(Tokens t, uint32_t from, uint32_t to) {
  Str s = to_str(Tokens{t.ptr + from, to - from});
  return std::string(s.ptr, s.len);
}

// One tree-level change to `src`; empty when `src` does not lex.
struct Mutation {
  const std::string *src;
  Rng *rng;
  std::string out;

  void run() {
    Rng &r = *rng;
    TokenBuf buf;
    if (lex(Str(src->data(), static_cast<uint32_t>(src->size())), buf, nullptr) != kOk)
      return;
    Tokens t = buf.view();
    std::vector<uint32_t> starts; // every tree, at every depth
    for (uint32_t i = 0; i < t.len; ++i)
      if (t[i].kind != Kind::Close)
        starts.push_back(i);
    if (starts.empty()) {
      out = pick(kPieces, r.below(1000));
      return;
    }
    uint32_t at = starts[r.below(static_cast<uint32_t>(starts.size()))];
    uint32_t end = at + tree_len(t, at);
    uint32_t other = starts[r.below(static_cast<uint32_t>(starts.size()))];
    std::string before = text_of(t, 0, at), tree = text_of(t, at, end);
    std::string after = text_of(t, end, t.len);
    switch (r.below(7)) {
    case 0: // drop a tree
      out = before + " " + after;
      break;
    case 1: // double it
      out = before + " " + tree + " " + tree + " " + after;
      break;
    case 2: // put a piece in
      out = before + " " + pick(kPieces, r.below(1000)) + " " + tree + " " + after;
      break;
    case 3: // copy another tree here
      out = before + " " + text_of(t, other, other + tree_len(t, other)) + " " + tree + " " + after;
      break;
    case 4: { // wrap it in a group
      static const char *const kOpen[] = {"(", "[", "{", "$(", "Box<"};
      static const char *const kClose[] = {")", "]", "}", ")", ">"};
      uint32_t k = r.below(5);
      out = before + " " + kOpen[k] + " " + tree + " " + kClose[k] + " " + after;
      break;
    }
    case 5: { // nest it deeply, around the nesting limit
      static const char *const kOpen[] = {"(", "[", "Box<", "$(", "&"};
      static const char *const kClose[] = {")", "]", ">", ")", ""};
      uint32_t k = r.below(5), times = 200 + r.below(120);
      std::string open, close;
      for (uint32_t i = 0; i < times; ++i) {
        open += kOpen[k];
        close += kClose[k];
      }
      out = before + " " + open + tree + close + " " + after;
      break;
    }
    case 6: { // a format piece into a string literal
      if (t[at].kind != Kind::Literal || tree.size() < 2 || tree[0] != '"') {
        out = before + " \"" + pick(kFormat, r.below(1000)) + "\" " + tree + " " + after;
        break;
      }
      size_t pos = 1 + r.below(static_cast<uint32_t>(tree.size() - 1));
      tree.insert(pos, pick(kFormat, r.below(1000)));
      out = before + " " + tree + " " + after;
      break;
    }
    }
  }
};

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t max_size,
                                          unsigned int seed) {
  Rng rng{seed * 0x9E3779B97F4A7C15ull + 1};
  // Byte-level changes now and then reach what no tree-level change does:
  // broken literals, stray characters, cut groups.
  if (rng.below(4) == 0)
    return LLVMFuzzerMutate(data, size, max_size);
  std::string src(reinterpret_cast<const char *>(data), size);
  Mutation m{&src, &rng, std::string()};
  run_guarded([](void *p) { static_cast<Mutation *>(p)->run(); }, &m);
  if (m.out.empty() || m.out.size() > max_size)
    return LLVMFuzzerMutate(data, size, max_size);
  memcpy(data, m.out.data(), m.out.size());
  return m.out.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > UINT32_MAX / 2)
    return 0;
  fuzz::derive_source(data, size);
  return 0;
}
