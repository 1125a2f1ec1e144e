// Basic vocabulary of the engine: byte views, the per-call arena, growable
// arrays and internal errors.
//
// The engine includes no C++ standard library header, not even <new>: every
// translation unit is part of each user's clean build, and these few C
// headers cost a tenth of what <string> and <vector> do. Everything a derive
// call allocates lives in one arena that is freed when the call returns, so
// no type needs a destructor and an internal error can unwind with longjmp.
#ifndef KESTRIX_SYNTAX_BASE_H
#define KESTRIX_SYNTAX_BASE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "syntax/compiler.h"

namespace kx {
KX_INLINE void *heap_alloc(size_t n) { return KX_LIBC(malloc)(n); }
KX_INLINE void *heap_realloc(void *p, size_t n) { return KX_LIBC(realloc)(p, n); }
KX_INLINE void heap_free(void *p) { KX_LIBC(free)(p); }
[[noreturn]] KX_INLINE void abort_process() { KX_LIBC(abort)(); }
} // namespace kx

namespace kx {
// Where a placement `new (At{p}) T(...)` builds its object, without <new>.
struct At {
  void *p;
};
} // namespace kx
KX_INLINE void *operator new(size_t, kx::At at) noexcept { return at.p; }
inline void operator delete(void *, kx::At) noexcept {}

namespace kx {

// A view of bytes; never owns them.
struct Str {
  const char *ptr = nullptr;
  uint32_t len = 0;

  KX_INLINE constexpr Str() = default;
  KX_INLINE constexpr Str(const char *p, uint32_t n) : ptr(p), len(n) {}
  // From a string literal, whose length is known while compiling: taking it
  // at run time would call strlen, which LLVM selects on its slow path in
  // every function that calls it, unoptimised. Not inlined by force: it is
  // made in hundreds of places, and inlining each costs the compile more
  // than the call costs the run.
  template <size_t N>
  constexpr Str(const char (&literal)[N]) // NOLINT(google-explicit-constructor)
      : ptr(literal), len(static_cast<uint32_t>(N - 1)) {}
  // A writable array may hold a shorter string than it has room for.
  template <size_t N> Str(char (&)[N]) = delete;
  // From any NUL-terminated string.
  constexpr explicit Str(const char *cstr)
      : ptr(cstr), len(static_cast<uint32_t>(__builtin_strlen(cstr))) {}

  KX_INLINE bool empty() const { return len == 0; }
  KX_INLINE char operator[](uint32_t i) const { return ptr[i]; }
  KX_INLINE const char *begin() const { return ptr; }
  KX_INLINE const char *end() const { return ptr + len; }

  KX_INLINE bool operator==(Str o) const {
    return len == o.len && (len == 0 || memcmp(ptr, o.ptr, len) == 0);
  }
  KX_INLINE bool operator!=(Str o) const { return !(*this == o); }
  // Byte-wise order, shorter first on a common prefix.
  int compare(Str o) const;
  bool operator<(Str o) const { return compare(o) < 0; }

  bool starts_with(Str p) const { return len >= p.len && memcmp(ptr, p.ptr, p.len) == 0; }
  // Index of the first `c` at or after `from`, or -1.
  int32_t find(char c, uint32_t from = 0) const;
  // The bytes [from, from + n), clamped to the view.
  Str sub(uint32_t from, uint32_t n = UINT32_MAX) const;
};

// ---- Internal errors -------------------------------------------------------

// The message of states that no input can reach.
constexpr const char *kUnreachable = "internal error: entered unreachable code";

// Where in the engine an internal error was raised: tests and fuzz targets
// report it; a user sees only the message.
struct CodeSite {
  const char *file = nullptr; // null when the error named no place
  uint32_t line = 0;
};

// Ends the current derive call with an internal error: control returns to
// the innermost `run_guarded`, which reports `message`. Never returns.
[[noreturn]] void internal_error(const char *message, CodeSite site = CodeSite());

// A state no input can reach, recording where it was.
#define KX_UNREACHABLE()                                                                           \
  ::kx::internal_error(::kx::kUnreachable, ::kx::CodeSite{__FILE__, __LINE__})

// Runs `body(context)` with a fresh arena installed for this thread. Returns
// null when it completed, or the message passed to `internal_error` (and,
// with `site`, where it was raised). All arena memory is released before it
// returns, so results must be copied out (into malloc'd memory) inside
// `body`. Calls may nest; each has its own arena.
const char *run_guarded(void (*body)(void *), void *context, CodeSite *site = nullptr);

// A heap block of `bytes`, made anew when `p` is null and else resized from
// `p`, for memory that outlives the call's arena. Running out of memory is an
// internal error, and `p` is freed then.
void *heap_resize(void *p, size_t bytes);

// ---- Arena -----------------------------------------------------------------

// Memory from the current call's arena, aligned for any scalar. Exhausting
// memory is an internal error. Only valid inside `run_guarded`.
void *arena_alloc(size_t size);

// Grows the newest allocation, `p` of `old_size` bytes, to `new_size` in
// place when its chunk has room; false (nothing changed) otherwise.
bool arena_extend(void *p, size_t old_size, size_t new_size);

template <class T> struct Plain { using type = T; };
template <class T> struct Plain<T &> { using type = T; };
template <class T> struct Plain<const T &> { using type = T; };

// `v` copied (an lvalue) or moved (an rvalue) into the arena.
template <class T> typename Plain<T>::type *arena_new(T &&v) {
  using U = typename Plain<T>::type;
  static_assert(KX_TRIVIALLY_DESTRUCTIBLE(U), "arena objects are never destroyed");
  return new (At{arena_alloc(sizeof(U))}) U(static_cast<T &&>(v));
}

// A copy of the bytes of `s` in the arena.
Str arena_str(Str s);

// The bytes the current call's arena has handed out so far, which is also
// its peak: nothing is freed before the call ends. For measurements.
size_t arena_bytes_used();

// ---- Growable array --------------------------------------------------------

// `x` as an rvalue, so that a move-only value (anything holding a Vec) can
// be handed on; `x` is left empty. The engine has no <utility>.
template <class T> KX_INLINE T &&take(T &x) { return static_cast<T &&>(x); }

// How many elements a Vec's first block holds: about 64 bytes, since most
// arrays of large records (path segments, generic arguments) keep one or
// two, and eight of them would make a parsed type several times the size
// of its tokens. A type whose arrays run long says otherwise.
template <class T> struct FirstBlock {
  static constexpr uint32_t size = sizeof(T) >= 64 ? 1 : 64 / sizeof(T);
};

// A Vec's block grown to hold `need` elements of `width` bytes (`size` of
// them in use, room for `*cap`, which it updates; `first` when there is no
// block yet): one function for every element type.
void *grow_block(void *data, uint32_t size, uint32_t *cap, uint32_t need, uint32_t first,
                 size_t width);

// A growable array in the arena. It cannot be copied: a copy would share the
// elements, so that an element changed through one copy changed the other.
// Moving hands the elements over and leaves the source empty; `share` is
// the cheap copy that shares them on purpose (later pushes on either copy
// never disturb the other: a shared copy reallocates before its first
// push), and `clone` is the independent one.
template <class T> class Vec {
  static_assert(KX_TRIVIALLY_DESTRUCTIBLE(T), "arena objects are never destroyed");

public:
  KX_INLINE Vec() = default;
  Vec(const Vec &) = delete;
  Vec &operator=(const Vec &) = delete;
  Vec(Vec &&o) noexcept : data_(o.data_), size_(o.size_), cap_(o.cap_) { o.forget(); }
  Vec &operator=(Vec &&o) noexcept {
    if (this != &o) {
      data_ = o.data_;
      size_ = o.size_;
      cap_ = o.cap_;
      o.forget();
    }
    return *this;
  }

  // A copy that shares these elements, for reading them in two places: an
  // element edited through one copy is edited for both.
  Vec share() const {
    Vec s;
    s.data_ = data_;
    s.size_ = size_;
    s.cap_ = size_;
    return s;
  }
  // An independent copy of the elements (which must be copyable).
  Vec clone() const {
    Vec c;
    c.push_all(data_, size_);
    return c;
  }

  KX_INLINE uint32_t size() const { return size_; }
  KX_INLINE bool empty() const { return size_ == 0; }
  KX_INLINE T &operator[](uint32_t i) { return data_[i]; }
  KX_INLINE const T &operator[](uint32_t i) const { return data_[i]; }
  KX_INLINE T *begin() { return data_; }
  KX_INLINE T *end() { return data_ + size_; }
  KX_INLINE const T *begin() const { return data_; }
  KX_INLINE const T *end() const { return data_ + size_; }
  KX_INLINE T &back() { return data_[size_ - 1]; }
  KX_INLINE const T &back() const { return data_[size_ - 1]; }

  KX_INLINE void push(const T &v) {
    if (size_ == cap_)
      grow(size_ + 1);
    // Plain bytes are assigned: unoptimised, placement new is a call.
    if constexpr (__is_trivially_copyable(T))
      data_[size_] = v;
    else
      new (At{data_ + size_}) T(v);
    ++size_;
  }
  KX_INLINE void push(T &&v) {
    if (size_ == cap_)
      grow(size_ + 1);
    if constexpr (__is_trivially_copyable(T))
      data_[size_] = v;
    else
      new (At{data_ + size_}) T(take(v));
    ++size_;
  }
  KX_INLINE void pop() { --size_; }
  void clear() { size_ = 0; }
  // Inserts `v` before position `at`.
  void insert(uint32_t at, const T &v) {
    push(v);
    for (uint32_t i = size_ - 1; i > at; --i)
      data_[i] = take(data_[i - 1]);
    data_[at] = v;
  }
  // Appends the `n` elements at `p`, which may lie in this array.
  void push_all(const T *p, uint32_t n) {
    if (size_ + n > cap_)
      grow(size_ + n); // the arena keeps the old block, so `p` stays valid
    copy_to(data_ + size_, p, n);
    size_ += n;
  }
  void reserve(uint32_t n) {
    if (n > cap_)
      grow(n);
  }
  // Appends `n` elements of all zero bytes, in one write.
  void push_zeroed(uint32_t n) {
    static_assert(__is_trivially_copyable(T), "zero bytes make the value");
    reserve(size_ + n);
    memset(static_cast<void *>(data_ + size_), 0, sizeof(T) * static_cast<size_t>(n));
    size_ += n;
  }

private:
  void forget() {
    data_ = nullptr;
    size_ = 0;
    cap_ = 0;
  }

  static constexpr uint32_t kFirst = FirstBlock<T>::size;

  void grow(uint32_t need) {
    data_ = static_cast<T *>(grow_block(data_, size_, &cap_, need, kFirst, sizeof(T)));
  }

  // Copies `n` elements into the uninitialised `dst`: plain bytes at once.
  static KX_INLINE void copy_to(T *dst, const T *src, uint32_t n) {
    if constexpr (__is_trivially_copyable(T)) {
      if (n)
        memcpy(static_cast<void *>(dst), src, sizeof(T) * static_cast<size_t>(n));
    } else {
      for (uint32_t i = 0; i < n; ++i)
        new (At{dst + i}) T(src[i]);
    }
  }

  T *data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t cap_ = 0;
};

// Sorts `v` by `cmp` and drops repeats, in O(n log n).
template <class T> void sort_unique(Vec<T> &v, int (*cmp)(const void *, const void *)) {
  if (v.size() < 2)
    return;
  qsort(v.begin(), v.size(), sizeof(T), cmp);
  uint32_t kept = 1;
  for (uint32_t i = 1; i < v.size(); ++i)
    if (cmp(&v[i], &v[kept - 1]) != 0)
      v[kept++] = v[i];
  while (v.size() > kept)
    v.pop();
}
// The same for names, by text.
void sort_unique(Vec<Str> &v);

// A sorted Vec<Str> as a small set of names.
// Position of `s` in the sorted `v`, or where it would go; `*found` says which.
uint32_t sorted_find(const Vec<Str> &v, Str s, bool *found);
// Inserts `s` into the sorted `v`; false when it was there already.
bool sorted_insert(Vec<Str> &v, Str s);

// A map from text to a number, in the arena. Format strings and items can
// hold thousands of names, so lookups hash (open addressing, at most half
// full) rather than scan.
class StrMap {
public:
  // The value stored for `key`, or null.
  const uint32_t *find(Str key) const {
    if (slots_.empty())
      return nullptr;
    uint32_t mask = slots_.size() - 1;
    for (uint32_t i = hash(key) & mask;; i = (i + 1) & mask) {
      const Slot &s = slots_[i];
      if (!s.used)
        return nullptr;
      if (s.key == key)
        return &s.value;
    }
  }
  bool contains(Str key) const { return find(key) != nullptr; }
  // Stores `value` for `key`, replacing an earlier one.
  void put(Str key, uint32_t value) {
    if ((count_ + 1) * 2 > slots_.size())
      rehash(slots_.empty() ? 16 : slots_.size() * 2);
    Slot &s = probe(key);
    if (!s.used)
      ++count_;
    s = Slot{key, value, true};
  }

private:
  struct Slot {
    Str key;
    uint32_t value;
    bool used;
  };
  static uint32_t hash(Str key) {
    uint32_t h = 2166136261u; // FNV-1a
    for (char c : key)
      h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
  }
  Slot &probe(Str key) {
    uint32_t mask = slots_.size() - 1;
    for (uint32_t i = hash(key) & mask;; i = (i + 1) & mask) {
      Slot &s = slots_[i];
      if (!s.used || s.key == key)
        return s;
    }
  }
  void rehash(uint32_t size);

  Vec<Slot> slots_;
  uint32_t count_ = 0;
};

// A string being built, in the arena.
class Buf {
public:
  Buf &operator<<(Str s);
  Buf &operator<<(char c);
  Buf &num(uint32_t n); // in decimal
  Str str() const { return Str(bytes_.begin(), bytes_.size()); }
  uint32_t size() const { return bytes_.size(); }
  void clear() { bytes_.clear(); }

private:
  Vec<char> bytes_;
};

} // namespace kx

#endif // KESTRIX_SYNTAX_BASE_H
