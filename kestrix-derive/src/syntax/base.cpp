#include "syntax/base.h"

#include <setjmp.h>
#include <stdlib.h>

namespace kx {

int Str::compare(Str o) const {
  uint32_t n = len < o.len ? len : o.len;
  int c = n == 0 ? 0 : memcmp(ptr, o.ptr, n);
  if (c != 0)
    return c;
  return len < o.len ? -1 : len > o.len ? 1 : 0;
}

int32_t Str::find(char c, uint32_t from) const {
  for (uint32_t i = from; i < len; ++i)
    if (ptr[i] == c)
      return static_cast<int32_t>(i);
  return -1;
}

Str Str::sub(uint32_t from, uint32_t n) const {
  if (from > len)
    from = len;
  if (n > len - from)
    n = len - from;
  return Str(ptr + from, n);
}

// ---- Arena and guarded calls -------------------------------------------------

namespace {

struct Chunk {
  Chunk *prev;
  size_t size;
  size_t used;
  alignas(16) unsigned char bytes[1];
};

struct CallFrame {
  CallFrame *outer;
  Chunk *chunks;
  const char *message;
  jmp_buf exit;
};

thread_local CallFrame *current_call = nullptr;

constexpr size_t kChunkBytes = 64 * 1024;

void release(Chunk *c) {
  while (c) {
    Chunk *prev = c->prev;
    free(c);
    c = prev;
  }
}

} // namespace

void *arena_alloc(size_t size) {
  CallFrame *call = current_call;
  if (!call)
    internal_error("arena used outside a guarded call");
  size = (size + 15) & ~static_cast<size_t>(15);
  Chunk *c = call->chunks;
  if (!c || c->size - c->used < size) {
    size_t bytes = size > kChunkBytes ? size : kChunkBytes;
    c = static_cast<Chunk *>(malloc(sizeof(Chunk) + bytes));
    if (!c)
      internal_error("out of memory");
    c->prev = call->chunks;
    c->size = bytes;
    c->used = 0;
    call->chunks = c;
  }
  void *p = c->bytes + c->used;
  c->used += size;
  return p;
}

size_t arena_bytes_used() {
  size_t total = 0;
  for (const Chunk *c = current_call ? current_call->chunks : nullptr; c; c = c->prev)
    total += c->used;
  return total;
}

Str arena_str(Str s) {
  char *p = static_cast<char *>(arena_alloc(s.len ? s.len : 1));
  if (s.len)
    memcpy(p, s.ptr, s.len);
  return Str(p, s.len);
}

void internal_error(const char *message) {
  CallFrame *call = current_call;
  if (!call)
    abort(); // no guarded call to return to: a bug in the caller
  call->message = message;
  longjmp(call->exit, 1);
}

const char *run_guarded(void (*body)(void *), void *context) {
  // `call` lives across setjmp, so it is only read through a pointer that
  // longjmp cannot clobber.
  CallFrame *call = static_cast<CallFrame *>(malloc(sizeof(CallFrame)));
  if (!call)
    return "out of memory";
  call->outer = current_call;
  call->chunks = nullptr;
  call->message = nullptr;
  current_call = call;
  if (setjmp(call->exit) == 0)
    body(context);
  CallFrame *done = current_call;
  current_call = done->outer;
  release(done->chunks);
  const char *message = done->message;
  free(done);
  return message;
}

// ---- Sorted string sets ------------------------------------------------------

// Position of `s` in the sorted `v`, or where it would go; `*found` says which.
uint32_t sorted_find(const Vec<Str> &v, Str s, bool *found) {
  uint32_t lo = 0, hi = v.size();
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (v[mid] < s)
      lo = mid + 1;
    else
      hi = mid;
  }
  *found = lo < v.size() && v[lo] == s;
  return lo;
}

// Inserts `s` into the sorted `v`; false when it was there already.
bool sorted_insert(Vec<Str> &v, Str s) {
  bool found;
  uint32_t at = sorted_find(v, s, &found);
  if (found)
    return false;
  v.insert(at, s);
  return true;
}

// ---- Buf ---------------------------------------------------------------------

Buf &Buf::operator<<(Str s) {
  bytes_.reserve(bytes_.size() + s.len);
  for (char c : s)
    bytes_.push(c);
  return *this;
}

Buf &Buf::operator<<(char c) {
  bytes_.push(c);
  return *this;
}

Buf &Buf::num(uint32_t n) {
  char digits[10];
  int i = 0;
  do {
    digits[i++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n);
  while (i)
    bytes_.push(digits[--i]);
  return *this;
}

} // namespace kx
