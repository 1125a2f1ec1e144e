// The declarations of MSVC's <string.h> that the engine uses, as the UCRT
// declares them, for the cl check: no GNU mode needed.
#pragma once
#include <stddef.h>
extern "C" {
int __cdecl memcmp(void const *, void const *, size_t);
void *__cdecl memcpy(void *, void const *, size_t);
void *__cdecl memmove(void *, void const *, size_t);
void *__cdecl memset(void *, int, size_t);
size_t __cdecl strlen(char const *);
char *__cdecl strchr(char const *, int);
}
