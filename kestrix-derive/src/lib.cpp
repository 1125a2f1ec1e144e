#include "lib.h"

#include "expand.h"
#include "manifest.h"
#include "syntax/parse.h"

namespace kx {
namespace {

// The byte format's token tags (see lib.h); the delimiter codes are Delim's.
enum Tag : uint8_t { kIdent = 0, kPunct = 1, kLiteral = 2, kOpen = 3, kClose = 4 };
static_assert(static_cast<uint8_t>(Delim::Paren) == 0 && static_cast<uint8_t>(Delim::Brace) == 1 &&
                  static_cast<uint8_t>(Delim::Bracket) == 2 &&
                  static_cast<uint8_t>(Delim::None) == 3,
              "delimiter codes of the byte format");

// Bytes of each record, tag included: a text token's span and length (its
// text follows), a punctuation's span, character and spacing, a group's
// delimiter and its whole, open and close spans.
constexpr size_t kTextHead = 1 + 4 + 4;
constexpr size_t kPunctRecord = 1 + 4 + 1 + 1;
constexpr size_t kOpenRecord = 1 + 1 + 4 * 3;
constexpr size_t kCloseRecord = 1;
static_assert(kTextHead <= kOpenRecord && kPunctRecord <= kOpenRecord &&
                  kCloseRecord <= kOpenRecord,
              "an Open's record is the longest but a text's");

// Reads the byte format. The bytes come from our own Rust side, so anything
// malformed is a bug there: an internal error, never undefined behaviour.
class Reader {
public:
  Reader(const uint8_t *p, size_t n) : p_(p), end_(p + n) {}
  // Inline: each is asked a few times per input token.
  KX_INLINE bool done() const { return p_ == end_; }
  KX_INLINE uint8_t u8() {
    need(1);
    return *p_++;
  }
  KX_INLINE uint32_t u32() {
    need(4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    uint32_t v = static_cast<uint32_t>(p_[0]) | static_cast<uint32_t>(p_[1]) << 8 |
                 static_cast<uint32_t>(p_[2]) << 16 | static_cast<uint32_t>(p_[3]) << 24;
#else
    uint32_t v;
    memcpy(&v, p_, 4); // one load on a little-endian host, as the format is
#endif
    p_ += 4;
    return v;
  }
  // An input span id: an index into the caller's table, never flagged.
  KX_INLINE Span span() {
    Span s = u32();
    if (s & kResolvedAtCallSite)
      internal_error("malformed token bytes: flagged input span");
    return s;
  }
  Str text() {
    uint32_t n = u32();
    need(n);
    Str s(reinterpret_cast<const char *>(p_), n);
    p_ += n;
    return s;
  }

private:
  KX_INLINE void need(size_t n) {
    if (static_cast<size_t>(end_ - p_) < n)
      internal_error("malformed token bytes: truncated");
  }
  const uint8_t *p_;
  const uint8_t *end_;
};

void decode(const uint8_t *bytes, size_t len, TokenBuf &out) {
  if (len > UINT32_MAX)
    internal_error("malformed token bytes: input too large");
  Reader r(bytes, len);
  // Room made once, for as many tokens as punctuation records would fill
  // the bytes, spares growing the buffer a block at a time.
  out.reserve(static_cast<uint32_t>(len / kPunctRecord));
  Vec<Span> closes; // the close span of every group still open
  while (!r.done()) {
    switch (r.u8()) {
    case kIdent: {
      Span span = r.span();
      Str text = r.text();
      if (text.empty())
        internal_error("malformed token bytes: empty identifier");
      out.ident(text, span);
      break;
    }
    case kPunct: {
      Span span = r.span();
      uint8_t ch = r.u8();
      uint8_t joint = r.u8();
      if (ch <= ' ' || ch >= 0x7F || joint > 1)
        internal_error("malformed token bytes: bad punctuation");
      out.punct(static_cast<char>(ch), joint == 1, span);
      break;
    }
    case kLiteral: {
      Span span = r.span();
      Str text = r.text();
      if (text.empty())
        internal_error("malformed token bytes: empty literal");
      out.literal(text, span);
      break;
    }
    case kOpen: {
      uint8_t delim = r.u8();
      if (delim > static_cast<uint8_t>(Delim::None))
        internal_error("malformed token bytes: bad delimiter");
      Span whole = r.span();
      Span open = r.span();
      Span close = r.span();
      out.open(static_cast<Delim>(delim), whole, open);
      closes.push(close);
      break;
    }
    case kClose:
      if (closes.empty())
        internal_error("malformed token bytes: unbalanced group end");
      out.close(closes.back());
      closes.pop();
      break;
    default:
      internal_error("malformed token bytes: unknown token kind");
    }
  }
  if (!closes.empty())
    internal_error("malformed token bytes: unclosed group");
}

} // namespace

static KX_INLINE uint8_t *put_u32(uint8_t *p, uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
#else
  // One store where the host is little-endian, as the format is: even
  // unoptimised, a fixed-size memcpy is a single move.
  memcpy(p, &v, 4);
#endif
  return p + 4;
}

static KX_INLINE uint8_t *put_text(uint8_t *p, uint8_t tag, Span span, Str text) {
  *p++ = tag;
  p = put_u32(p, span);
  p = put_u32(p, text.len);
  if (text.len)
    memcpy(p, text.ptr, text.len);
  return p + text.len;
}

// One pass into a malloc'd buffer: every record but a text's fits in
// kOpenRecord bytes, so room for that per token and a text allowance only
// grows when the texts outrun it, which an expansion's short names rarely do.
uint8_t *encode(Tokens tokens, size_t *len) {
  const size_t records = static_cast<size_t>(tokens.len) * kOpenRecord;
  size_t text_room = 4096;
  size_t text_used = 0;
  uint8_t *out = static_cast<uint8_t *>(heap_resize(nullptr, records + text_room));
  uint8_t *p = out;
  for (const Token &t : tokens) {
    switch (t.kind) {
    case Kind::Ident:
    case Kind::Literal:
      text_used += t.text.len;
      if (text_used > text_room) {
        size_t at = static_cast<size_t>(p - out);
        text_room = 2 * text_used;
        out = static_cast<uint8_t *>(heap_resize(out, records + text_room));
        p = out + at;
      }
      p = put_text(p, t.kind == Kind::Ident ? kIdent : kLiteral, t.span, t.text);
      break;
    case Kind::Punct:
      *p++ = kPunct;
      p = put_u32(p, t.span);
      *p++ = static_cast<uint8_t>(t.ch);
      *p++ = t.joint ? 1 : 0;
      break;
    case Kind::Open:
      *p++ = kOpen;
      *p++ = static_cast<uint8_t>(t.delim);
      p = put_u32(p, t.span);
      p = put_u32(p, t.open_span);
      p = put_u32(p, (&t)[t.jump].span);
      break;
    case Kind::Close:
      *p++ = kClose;
      break;
    }
  }
  *len = static_cast<size_t>(p - out);
  return out;
}

namespace {

// One call across the C boundary: the input bytes and, once done, the
// malloc'd output.
struct Call {
  const uint8_t *input;
  size_t input_len;
  bool echo;
  Runtime runtime;
  uint8_t *out = nullptr;
  size_t out_len = 0;
};

void run(void *context) {
  Call &call = *static_cast<Call *>(context);
  TokenBuf input;
  decode(call.input, call.input_len, input);
  TokenBuf output;
  // An expansion is several times its input: room made once spares the
  // copies of growing a block at a time.
  output.reserve(input.size() * 8);
  if (call.echo) {
    output.append(input);
  } else {
    DeriveInput item;
    if (Status s = parse_derive_input(input.view(), &item))
      append_compile_error(output, *s);
    else
      derive(item, output, call.runtime);
  }
  // Checked before anything is allocated: an internal error would leak it.
  if (!output.view().whole)
    internal_error("output group left open");
  // The arena is gone once the guarded call returns: the bytes go to
  // malloc'd memory.
  call.out = encode(output.view(), &call.out_len);
}

int finish(Call &call, const char *message, CodeSite site, uint8_t **out, size_t *out_len) {
  if (!message) {
    *out = call.out;
    *out_len = call.out_len;
    return 0;
  }
  *out = internal_error_text(message, site, out_len);
  return 1;
}

int enter(const uint8_t *input, size_t input_len, bool echo, bool provide, uint8_t **out,
          size_t *out_len) {
  // Files are read before the guarded call, whose internal errors would
  // leave them open.
  Call call{input, input_len, echo,
            Runtime{echo ? Str("kestrix") : package_runtime_name(), provide}};
  CodeSite site;
  const char *message = run_guarded(run, &call, &site);
  return finish(call, message, site, out, out_len);
}

} // namespace

// The file's path from the engine's source folder: the part after the last
// `src` folder, whichever separators the compiler wrote.
static Str engine_path(Str file) {
  uint32_t from = 0;
  for (uint32_t i = 0; i + 4 <= file.len; ++i) {
    bool after_separator = i == 0 || file[i - 1] == '/' || file[i - 1] == '\\';
    if (after_separator && memcmp(file.ptr + i, "src", 3) == 0 &&
        (file[i + 3] == '/' || file[i + 3] == '\\'))
      from = i + 4;
  }
  return file.sub(from);
}

uint8_t *internal_error_text(const char *message, CodeSite site, size_t *len) {
  Str text(message), file = site.file ? engine_path(Str(site.file)) : Str();
  char digits[10];
  uint32_t n = 0;
  for (uint32_t line = site.line; n == 0 || line != 0; line /= 10)
    digits[n++] = char('0' + line % 10);
  const Str engine(" (engine: ");
  size_t size = text.len + (site.file ? engine.len + file.len + 1 + n + 1 : 0);
  char *out = static_cast<char *>(heap_alloc(size));
  if (!out) {
    *len = 0;
    return nullptr;
  }
  char *at = out;
  auto put = [&at](Str s) {
    memcpy(at, s.ptr, s.len);
    at += s.len;
  };
  put(text);
  if (site.file) {
    put(engine);
    put(file);
    *at++ = ':';
    while (n)
      *at++ = digits[--n];
    *at++ = ')';
  }
  *len = size;
  return reinterpret_cast<uint8_t *>(out);
}

} // namespace kx

int kestrix_derive_error(const uint8_t *input, size_t input_len, uint8_t **out, size_t *out_len) {
  return kx::enter(input, input_len, false, true, out, out_len);
}

int kestrix_derive_error_without_provide(const uint8_t *input, size_t input_len, uint8_t **out,
                                         size_t *out_len) {
  return kx::enter(input, input_len, false, false, out, out_len);
}

int kestrix_echo(const uint8_t *input, size_t input_len, uint8_t **out, size_t *out_len) {
  return kx::enter(input, input_len, true, true, out, out_len);
}

void kestrix_free(uint8_t *bytes) { kx::heap_free(bytes); }
