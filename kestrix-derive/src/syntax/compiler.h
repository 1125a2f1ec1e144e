// What the engine asks of its compiler beyond standard C++17, with a branch
// for each of GCC, Clang (also as clang-cl) and MSVC's cl: the one place the
// compiler is told apart. Every other file uses the macros and functions
// below, never a compiler's own spelling.
#ifndef KESTRIX_SYNTAX_COMPILER_H
#define KESTRIX_SYNTAX_COMPILER_H

#include <stddef.h>

// Exactly one of KX_CLANG, KX_GCC and KX_MSVC; KX_GNU_EXTENSIONS with the
// first two. Clang is asked first: it defines __GNUC__, and clang-cl also
// _MSC_VER.
#if defined(__clang__)
#define KX_CLANG
#define KX_GNU_EXTENSIONS
#elif defined(__GNUC__)
#define KX_GCC
#define KX_GNU_EXTENSIONS
#elif defined(_MSC_VER)
#define KX_MSVC
#else
#error "the engine is written for GCC, Clang and MSVC's cl"
#endif

// For the smallest helpers on hot paths: inlined even without optimisation,
// the level every user's build compiles the engine at.
#ifdef KX_GNU_EXTENSIONS
#define KX_INLINE __attribute__((always_inline)) inline
#else
#define KX_INLINE __forceinline
#endif

// Current Clang deprecates `__has_trivial_destructor`; GCC 12 has no other.
#ifdef KX_GCC
#define KX_TRIVIALLY_DESTRUCTIBLE(T) __has_trivial_destructor(T)
#else
#define KX_TRIVIALLY_DESTRUCTIBLE(T) __is_trivially_destructible(T)
#endif

// The C library's allocation functions, as the engine calls them. GCC and
// Clang know them as builtins, which spares every unit parsing <stdlib.h>, a
// twentieth of its compile. qsort is no builtin, and is declared as the C
// library declares it.
#ifdef KX_GNU_EXTENSIONS
extern "C" void qsort(void *base, size_t count, size_t size,
                      int (*compare)(const void *, const void *));
#define KX_LIBC(name) __builtin_##name
#else
#include <stdlib.h>
#define KX_LIBC(name) ::name
#endif

// cl's compare-and-swap, declared as <intrin.h> declares it, whose x86
// and x64 parts would cost every unit more than the rest of the engine's
// headers. On 32-bit Windows the pointer form is no intrinsic of its own.
#if defined(KX_MSVC) && defined(_WIN64)
extern "C" void *__cdecl _InterlockedCompareExchangePointer(void *volatile *, void *, void *);
#pragma intrinsic(_InterlockedCompareExchangePointer)
#elif defined(KX_MSVC)
extern "C" long __cdecl _InterlockedCompareExchange(long volatile *, long, long);
#pragma intrinsic(_InterlockedCompareExchange)
#endif

namespace kx {

// Pointer slots that every thread shares (the engine's process-wide
// caches). Loads acquire, exchanges acquire and release; cl's interlocked
// operations are full barriers.

// Stores `desired` in `*slot` if it holds `*expected`; otherwise puts what
// it holds in `*expected`. Whether it stored.
template <class T> KX_INLINE bool atomic_compare_exchange(T **slot, T **expected, T *desired) {
#ifdef KX_GNU_EXTENSIONS
  return __atomic_compare_exchange_n(slot, expected, desired, false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE);
#else
#ifdef _WIN64
  void *seen = _InterlockedCompareExchangePointer(reinterpret_cast<void *volatile *>(slot), desired,
                                                  *expected);
#else
  void *seen = reinterpret_cast<void *>(_InterlockedCompareExchange(
      reinterpret_cast<long volatile *>(slot), reinterpret_cast<long>(desired),
      reinterpret_cast<long>(*expected)));
#endif
  bool stored = seen == *expected;
  *expected = static_cast<T *>(seen);
  return stored;
#endif
}

template <class T> KX_INLINE T *atomic_load(T **slot) {
#ifdef KX_GNU_EXTENSIONS
  return __atomic_load_n(slot, __ATOMIC_ACQUIRE);
#else
  // A compare-and-swap that stores only what the slot already holds.
  T *seen = nullptr;
  atomic_compare_exchange(slot, &seen, seen);
  return seen;
#endif
}

// Stores `value` in `*slot` and returns what it held.
template <class T> KX_INLINE T *atomic_exchange(T **slot, T *value) {
  T *seen = atomic_load(slot);
  while (!atomic_compare_exchange(slot, &seen, value)) {
  }
  return seen;
}

} // namespace kx

#endif // KESTRIX_SYNTAX_COMPILER_H
