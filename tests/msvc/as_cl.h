// Forced into every unit of the cl check (tests/msvc/run): clang-cl stops
// calling itself Clang, so the engine takes the branches cl.exe takes, and
// every GCC or Clang spelling that cl lacks is an error where it is used.
#undef __clang__
#undef __clang_major__
#undef __clang_minor__
#undef __clang_patchlevel__
#undef __clang_version__
#undef __ATOMIC_RELAXED
#undef __ATOMIC_CONSUME
#undef __ATOMIC_ACQUIRE
#undef __ATOMIC_RELEASE
#undef __ATOMIC_ACQ_REL
#undef __ATOMIC_SEQ_CST

// Keywords and attributes.
#pragma clang poison __attribute__ __attribute __typeof__ __typeof typeof __extension__
#pragma clang poison __asm__ __asm asm __volatile__ __restrict__ __inline__ __const__
#pragma clang poison __signed__ __label__ __auto_type __int128 __thread __null
#pragma clang poison __PRETTY_FUNCTION__ __alignof__ __complex__ __real__ __imag__ gnu
#pragma clang poison __has_trivial_destructor __has_trivial_constructor __has_trivial_copy
// Atomics and their orders.
#pragma clang poison __ATOMIC_RELAXED __ATOMIC_CONSUME __ATOMIC_ACQUIRE __ATOMIC_RELEASE
#pragma clang poison __ATOMIC_ACQ_REL __ATOMIC_SEQ_CST __atomic_load_n __atomic_store_n
#pragma clang poison __atomic_exchange_n __atomic_compare_exchange_n __atomic_load
#pragma clang poison __atomic_store __atomic_exchange __atomic_compare_exchange
#pragma clang poison __atomic_fetch_add __atomic_fetch_sub __atomic_add_fetch
#pragma clang poison __atomic_sub_fetch __atomic_thread_fence __sync_synchronize
#pragma clang poison __sync_val_compare_and_swap __sync_bool_compare_and_swap
#pragma clang poison __sync_lock_test_and_set __sync_fetch_and_add
// Builtins. cl has __builtin_strlen, __builtin_memcmp and __builtin_offsetof
// (its C++ library uses them), so they stay allowed.
#pragma clang poison __builtin_malloc __builtin_calloc __builtin_realloc __builtin_free
#pragma clang poison __builtin_abort __builtin_expect __builtin_unreachable __builtin_trap
#pragma clang poison __builtin_memcpy __builtin_memmove __builtin_memset __builtin_strchr
#pragma clang poison __builtin_strcmp __builtin_clz __builtin_clzll __builtin_ctz
#pragma clang poison __builtin_ctzll __builtin_popcount __builtin_popcountll
#pragma clang poison __builtin_add_overflow __builtin_sub_overflow __builtin_mul_overflow
#pragma clang poison __builtin_alloca __builtin_constant_p __builtin_prefetch
#pragma clang poison __builtin_assume_aligned __builtin_bswap16 __builtin_bswap32
#pragma clang poison __builtin_bswap64 __builtin_types_compatible_p __builtin_choose_expr
#pragma clang poison __builtin_frame_address __builtin_return_address
#pragma clang poison __builtin_setjmp __builtin_longjmp __builtin_va_list
