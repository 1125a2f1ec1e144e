#include "syntax/base.h"

#include <setjmp.h>

namespace kx {

void *grow_block(void *data, uint32_t size, uint32_t *cap, uint32_t need, uint32_t first,
                 size_t width) {
  uint32_t grown = *cap < first ? first : *cap * 2;
  if (grown < need)
    grown = need;
  // Only a block ending at the arena's newest allocation grows in place; a
  // copy sharing it then sees that end moved, and reallocates.
  if (data && arena_extend(data, width * *cap, width * grown)) {
    *cap = grown;
    return data;
  }
  void *block = arena_alloc(width * grown);
  // The old block is abandoned, never destroyed: its elements move as bytes.
  if (size)
    memcpy(block, data, width * size);
  *cap = grown;
  return block;
}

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
  unsigned char *last_end; // just past the newest allocation's requested bytes
  const char *message;
  CodeSite site;
  jmp_buf exit;
};

thread_local CallFrame *current_call = nullptr;

constexpr size_t kChunkBytes = 64 * 1024;

// Spare chunks kept between calls: a fresh chunk per call costs the
// allocator's page faults each time. Slots are taken and filled by atomic
// exchange, so any thread may use them; what they hold stays reachable.
constexpr int kSpareChunks = 4;
Chunk *spare_chunks[kSpareChunks];

Chunk *take_spare() {
  for (Chunk *&slot : spare_chunks)
    if (atomic_load(&slot))
      if (Chunk *c = atomic_exchange(&slot, static_cast<Chunk *>(nullptr)))
        return c;
  return nullptr;
}

bool keep_spare(Chunk *c) {
  for (Chunk *&slot : spare_chunks) {
    Chunk *empty = nullptr;
    if (atomic_compare_exchange(&slot, &empty, c))
      return true;
  }
  return false;
}

void release(Chunk *c) {
  while (c) {
    Chunk *prev = c->prev;
    if (c->size != kChunkBytes || !keep_spare(c))
      heap_free(c);
    c = prev;
  }
}

} // namespace

void *arena_alloc(size_t size) {
  CallFrame *call = current_call;
  if (!call)
    internal_error("arena used outside a guarded call");
  size_t exact = size;
  size = (size + 15) & ~static_cast<size_t>(15);
  Chunk *c = call->chunks;
  if (!c || c->size - c->used < size) {
    c = size <= kChunkBytes ? take_spare() : nullptr;
    if (!c) {
      size_t bytes = size > kChunkBytes ? size : kChunkBytes;
      c = static_cast<Chunk *>(heap_alloc(sizeof(Chunk) + bytes));
      if (!c)
        internal_error("out of memory");
      c->size = bytes;
    }
    c->prev = call->chunks;
    c->used = 0;
    call->chunks = c;
  }
  void *p = c->bytes + c->used;
  c->used += size;
  call->last_end = static_cast<unsigned char *>(p) + exact;
  return p;
}

bool arena_extend(void *p, size_t old_size, size_t new_size) {
  CallFrame *call = current_call;
  if (!call || static_cast<unsigned char *>(p) + old_size != call->last_end)
    return false;
  Chunk *c = call->chunks;
  size_t start = static_cast<size_t>(static_cast<unsigned char *>(p) - c->bytes);
  size_t size = (new_size + 15) & ~static_cast<size_t>(15);
  if (c->size - start < size)
    return false;
  c->used = start + size;
  call->last_end = static_cast<unsigned char *>(p) + new_size;
  return true;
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

void *heap_resize(void *p, size_t bytes) {
  void *q = heap_realloc(p, bytes ? bytes : 1);
  if (!q) {
    heap_free(p);
    internal_error("out of memory");
  }
  return q;
}

void internal_error(const char *message, CodeSite site) {
  CallFrame *call = current_call;
  if (!call)
    abort_process(); // no guarded call to return to: a bug in the caller
  call->message = message;
  call->site = site;
  longjmp(call->exit, 1);
}

const char *run_guarded(void (*body)(void *), void *context, CodeSite *site) {
  // `call` lives across setjmp, so it is only read through a pointer that
  // longjmp cannot clobber.
  CallFrame *call = static_cast<CallFrame *>(heap_alloc(sizeof(CallFrame)));
  if (!call)
    return "out of memory";
  call->outer = current_call;
  call->chunks = nullptr;
  call->last_end = nullptr;
  call->message = nullptr;
  call->site = CodeSite();
  current_call = call;
  if (setjmp(call->exit) == 0)
    body(context);
  CallFrame *done = current_call;
  current_call = done->outer;
  release(done->chunks);
  const char *message = done->message;
  if (site)
    *site = done->site;
  heap_free(done);
  return message;
}

// ---- Sorting -------------------------------------------------------------------

static int compare_str(const void *a, const void *b) {
  return static_cast<const Str *>(a)->compare(*static_cast<const Str *>(b));
}

void sort_unique(Vec<Str> &v) { sort_unique(v, compare_str); }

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

// ---- StrMap ------------------------------------------------------------------

void StrMap::rehash(uint32_t size) {
  Vec<Slot> old = take(slots_);
  slots_.push_zeroed(size); // an unused slot is all zero bytes
  for (const Slot &s : old)
    if (s.used)
      probe(s.key) = s;
}

// ---- Buf ---------------------------------------------------------------------

Buf &Buf::operator<<(Str s) {
  bytes_.push_all(s.ptr, s.len);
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
