// What every fuzz target checks beyond "no crash": the engine's output is
// well-formed Rust tokens, and it is either the implementations or exactly
// one compile error followed by the two fallback implementations. A broken
// property traps, so libFuzzer keeps the input as a crash.
#ifndef KESTRIX_FUZZ_FUZZ_SUPPORT_H
#define KESTRIX_FUZZ_FUZZ_SUPPORT_H

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "lib.h"
#include "syntax/lex.h"
#include "syntax/parse.h"

namespace kx::fuzz {

[[noreturn]] inline void violated(const char *what, Str detail = Str()) {
  fprintf(stderr, "fuzz property violated: %s\n%.*s\n", what, static_cast<int>(detail.len),
          detail.ptr);
  fflush(stderr);
  __builtin_trap();
}

#define KX_FUZZ_CHECK(cond, detail)                                                                \
  do {                                                                                             \
    if (!(cond))                                                                                   \
      ::kx::fuzz::violated(#cond, detail);                                                         \
  } while (0)

// Runs `f` in a guarded call; an internal error is a bug for every target.
template <class F> void guarded(F f) {
  auto trampoline = [](void *p) { (*static_cast<F *>(p))(); };
  CodeSite site;
  if (const char *message = run_guarded(trampoline, &f, &site)) {
    if (site.file)
      fprintf(stderr, "raised at %s:%u\n", site.file, static_cast<unsigned>(site.line));
    violated("internal error", Str(message));
  }
}

// Every Open has a matching Close of the same delimiter at `jump`, nested
// properly, and nothing is left open.
inline void check_balanced(Tokens t) {
  std::vector<uint32_t> open;
  for (uint32_t i = 0; i < t.len; ++i) {
    const Token &k = t[i];
    if (k.kind == Kind::Open) {
      KX_FUZZ_CHECK(k.jump > 0 && i + k.jump < t.len, to_str(t));
      open.push_back(i);
    } else if (k.kind == Kind::Close) {
      KX_FUZZ_CHECK(!open.empty(), to_str(t));
      uint32_t at = open.back();
      open.pop_back();
      KX_FUZZ_CHECK(at + t[at].jump == i && k.jump == t[at].jump, to_str(t));
      KX_FUZZ_CHECK(k.delim == t[at].delim, to_str(t));
    } else {
      KX_FUZZ_CHECK(k.kind != Kind::Ident || !k.text.empty(), to_str(t));
      KX_FUZZ_CHECK(k.kind != Kind::Literal || !k.text.empty(), to_str(t));
    }
  }
  KX_FUZZ_CHECK(open.empty(), to_str(t));
}

// A copy of `t` without invisible delimiters, in which only a punctuation
// character that another one (or, for `'`, an identifier) follows in print
// is joined: the compiler reads a joined character before anything else as
// standing alone.
inline void copy_normalized(Tokens t, TokenBuf &out) {
  for (uint32_t i = 0; i < t.len; ++i) {
    const Token &k = t[i];
    // Printing shows invisible groups by their contents alone: an empty one
    // inside `( )` is not there once printed.
    if ((k.kind == Kind::Open || k.kind == Kind::Close) && k.delim == Delim::None)
      continue;
    if (k.kind != Kind::Punct) {
      out.copy(k);
      continue;
    }
    // Printing shows no invisible delimiters, so look through them.
    uint32_t n = i + 1;
    while (n < t.len && t[n].delim == Delim::None &&
           (t[n].kind == Kind::Open || t[n].kind == Kind::Close))
      ++n;
    const Token *next = n < t.len ? &t[n] : nullptr;
    bool joins = next && (next->kind == Kind::Punct || (k.ch == '\'' && next->kind == Kind::Ident));
    out.punct(k.ch, k.joint && joins, k.span);
  }
}

// The printed tokens lex again, and printing what they lex to gives the
// same text: nothing printed is ambiguous or lost.
inline void check_relexes(Tokens t) {
  TokenBuf normal;
  copy_normalized(t, normal);
  Str text = to_str(normal.view());
  TokenBuf again;
  Status s = lex(to_str(t), again, nullptr);
  KX_FUZZ_CHECK(s == kOk, to_str(t));
  check_balanced(again.view());
  TokenBuf again_normal;
  copy_normalized(again.view(), again_normal);
  Str reprinted = to_str(again_normal.view());
  if (reprinted != text) {
    Buf b;
    b << text << "\nprinted again as\n" << reprinted;
    violated("printed tokens lex back to themselves", b.str());
  }
}

// ---- The bridge's byte format (lib.h) -------------------------------------------

inline void put_u32(std::vector<uint8_t> &out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline std::vector<uint8_t> encode(Tokens tokens) {
  std::vector<uint8_t> out;
  for (const Token &t : tokens) {
    switch (t.kind) {
    case Kind::Ident:
    case Kind::Literal:
      out.push_back(t.kind == Kind::Ident ? 0 : 2);
      put_u32(out, t.span);
      put_u32(out, t.text.len);
      out.insert(out.end(), t.text.begin(), t.text.end());
      break;
    case Kind::Punct:
      out.push_back(1);
      put_u32(out, t.span);
      out.push_back(static_cast<uint8_t>(t.ch));
      out.push_back(t.joint ? 1 : 0);
      break;
    case Kind::Open:
      out.push_back(3);
      out.push_back(static_cast<uint8_t>(t.delim));
      put_u32(out, t.span);
      put_u32(out, t.open_span);
      put_u32(out, (&t)[t.jump].span);
      break;
    case Kind::Close:
      out.push_back(4);
      break;
    }
  }
  return out;
}

// Reads the engine's output back; any malformed byte is a violation.
inline void decode(const uint8_t *p, size_t n, TokenBuf &out) {
  const uint8_t *end = p + n;
  auto need = [&](size_t k) {
    if (static_cast<size_t>(end - p) < k)
      violated("output bytes truncated");
  };
  auto u32 = [&] {
    need(4);
    uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    p += 4;
    return v;
  };
  std::vector<Span> closes; // of the groups still open
  while (p < end) {
    switch (*p++) {
    case 0:
    case 2: {
      bool ident = p[-1] == 0;
      Span span = u32();
      uint32_t len = u32();
      need(len);
      Str text = arena_str(Str(reinterpret_cast<const char *>(p), len));
      p += len;
      if (text.empty())
        violated("empty identifier or literal in output");
      if (ident)
        out.ident(text, span);
      else
        out.literal(text, span);
      break;
    }
    case 1: {
      Span span = u32();
      need(2);
      char ch = static_cast<char>(p[0]);
      bool joint = p[1] == 1;
      if (ch <= ' ' || ch >= 0x7F || p[1] > 1)
        violated("bad punctuation in output");
      p += 2;
      out.punct(ch, joint, span);
      break;
    }
    case 3: {
      need(1);
      uint8_t delim = *p++;
      if (delim > 3)
        violated("bad delimiter in output");
      Span whole = u32(), open = u32();
      closes.push_back(u32());
      out.open(static_cast<Delim>(delim), whole, open);
      break;
    }
    case 4:
      if (closes.empty())
        violated("unbalanced group end in output");
      out.close(closes.back());
      closes.pop_back();
      break;
    default:
      violated("unknown token kind in output");
    }
  }
  if (!closes.empty())
    violated("unclosed group in output");
}

// ---- Input shaping ---------------------------------------------------------------

// ---- The shape of a derive's output ----------------------------------------------

// Where an implementation starts: `#[allow(unused_qualifications)]
// #[automatically_derived] impl`. User tokens copied into the output (bounds,
// types, format arguments) cannot spell this at the top level.
inline bool impl_starts_at(Tokens t, uint32_t i) {
  static const char *const kPrefix =
      "# [ allow ( unused_qualifications ) ] # [ automatically_derived ] impl";
  if (!t[i].is_punct('#'))
    return false;
  uint32_t end = i;
  for (int trees = 0; trees < 5 && end < t.len; ++trees)
    end += t[end].kind == Kind::Open ? t[end].jump + 1 : 1;
  return to_str(Tokens{t.ptr + i, end - i}) == Str(kPrefix);
}

// Top-level ranges, one per implementation; what comes before the first one
// goes to `*prefix`.
inline std::vector<Tokens> split_impls(Tokens t, Tokens *prefix) {
  std::vector<uint32_t> starts;
  for (uint32_t i = 0; i < t.len; i += t[i].kind == Kind::Open ? t[i].jump + 1 : 1)
    if (impl_starts_at(t, i))
      starts.push_back(i);
  *prefix = Tokens{t.ptr, starts.empty() ? t.len : starts[0]};
  std::vector<Tokens> impls;
  for (size_t k = 0; k < starts.size(); ++k) {
    uint32_t end = k + 1 < starts.size() ? starts[k + 1] : t.len;
    impls.push_back(Tokens{t.ptr + starts[k], end - starts[k]});
  }
  return impls;
}

inline bool contains(Tokens t, const char *needle) {
  Str text = to_str(t);
  size_t n = strlen(needle);
  for (uint32_t i = 0; i + n <= text.len; ++i)
    if (memcmp(text.ptr + i, needle, n) == 0)
      return true;
  return false;
}

// An implementation ends with its body; the trait it implements comes right
// after its generics.
inline void check_impl(Tokens impl, const char *trait) {
  const Token &last = impl[impl.len - 1];
  KX_FUZZ_CHECK(last.kind == Kind::Close && last.delim == Delim::Brace, to_str(impl));
  KX_FUZZ_CHECK(contains(impl, trait), to_str(impl));
}

// `::core::compile_error! { "message" }` at the start of `t`: its message,
// or an empty view.
inline Str compile_error_message(Tokens t) {
  if (t.len < 10 || to_str(Tokens{t.ptr, 7}) != Str(":: core :: compile_error !"))
    return Str();
  if (!t[7].is_open(Delim::Brace) || t[7].jump != 2 || t[8].kind != Kind::Literal)
    return Str();
  return t[8].text;
}

// `parse_error` is the message when the item does not parse: the output is
// then that one compile error alone. Otherwise it is the implementations, or
// one compile error and both fallback implementations.
// `relex` is false where identifier and literal texts are arbitrary bytes
// (the bridge target), which the compiler never sends.
inline void check_derive_output(Tokens out, Str parse_error, bool relex = true) {
  check_balanced(out);
  if (relex)
    check_relexes(out);
  Tokens prefix;
  std::vector<Tokens> impls = split_impls(out, &prefix);
  if (!parse_error.empty()) {
    KX_FUZZ_CHECK(prefix.len == 10 && impls.empty(), to_str(out));
    TokenBuf expected;
    expected.string_literal(parse_error);
    KX_FUZZ_CHECK(compile_error_message(prefix) == expected.view()[0].text, to_str(out));
    return;
  }
  KX_FUZZ_CHECK(!impls.empty(), to_str(out));
  if (prefix.empty()) {
    // The implementations: Error, Display unless no node has a display
    // string (the user writes it), then one From per `#[from]`.
    check_impl(impls[0], " std :: error :: Error for ");
    size_t from = 1;
    if (impls.size() > 1 && contains(impls[1], " :: core :: fmt :: Display for "))
      check_impl(impls[from++], " :: core :: fmt :: Display for ");
    for (size_t k = from; k < impls.size(); ++k)
      check_impl(impls[k], " :: core :: convert :: From <");
    return;
  }
  // One error, with a real message, then both fallback implementations.
  KX_FUZZ_CHECK(prefix.len == 10, to_str(out));
  Str message = compile_error_message(prefix);
  KX_FUZZ_CHECK(message.len > 2 && message[0] == '"', to_str(prefix));
  KX_FUZZ_CHECK(!message.starts_with("\"internal error"), message);
  KX_FUZZ_CHECK(impls.size() == 2, to_str(out));
  check_impl(impls[0], " std :: error :: Error for ");
  check_impl(impls[1], " :: core :: fmt :: Display for ");
  KX_FUZZ_CHECK(contains(impls[1], ":: core :: unreachable ! ()"), to_str(impls[1]));
}

// Runs the whole derive on `input` through the C entry point, as the
// compiler's call does, and checks what comes back.
inline void derive_and_check(Tokens input) {
  std::vector<uint8_t> bytes = encode(input);
  uint8_t *out = nullptr;
  size_t out_len = 0;
  int rc = kestrix_derive_error(bytes.data(), bytes.size(), &out, &out_len);
  if (rc != 0) {
    std::string message(reinterpret_cast<char *>(out), out_len);
    kestrix_free(out);
    fprintf(stderr, "input: %.*s\n", static_cast<int>(to_str(input).len), to_str(input).ptr);
    violated("internal error", Str(message.c_str()));
  }
  TokenBuf output;
  decode(out, out_len, output);
  kestrix_free(out);
  DeriveInput item;
  Status parsed = parse_derive_input(input, &item);
  check_derive_output(output.view(), parsed ? parsed->message : Str());
}

// Lexes `data` (dropping it when it is not Rust tokens), shapes invisible
// groups and runs the checked derive.
inline void derive_source(const uint8_t *data, size_t size) {
  guarded([&] {
    Str source = arena_str(Str(reinterpret_cast<const char *>(data), static_cast<uint32_t>(size)));
    SourceMap map(source);
    TokenBuf input;
    if (lex_with_invisible_groups(source, input, &map) != kOk)
      return;
    derive_and_check(input.view());
  });
}

} // namespace kx::fuzz

#endif // KESTRIX_FUZZ_FUZZ_SUPPORT_H
