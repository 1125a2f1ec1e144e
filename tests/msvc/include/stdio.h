// The declarations of MSVC's <stdio.h> that the engine uses, as the UCRT
// declares them, for the cl check.
#pragma once
#include <stddef.h>
extern "C" {
typedef struct _iobuf {
  void *_Placeholder;
} FILE;
FILE *__cdecl fopen(char const *, char const *);
FILE *__cdecl _wfopen(wchar_t const *, wchar_t const *);
size_t __cdecl fread(void *, size_t, size_t, FILE *);
int __cdecl fclose(FILE *);
}
