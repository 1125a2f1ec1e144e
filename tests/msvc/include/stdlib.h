// The declarations of MSVC's <stdlib.h> that the engine uses, as the UCRT
// declares them, for the cl check.
#pragma once
#include <stddef.h>
extern "C" {
void *__cdecl malloc(size_t);
void *__cdecl realloc(void *, size_t);
void __cdecl free(void *);
__declspec(noreturn) void __cdecl abort(void);
void __cdecl qsort(void *, size_t, size_t, int(__cdecl *)(void const *, void const *));
}
