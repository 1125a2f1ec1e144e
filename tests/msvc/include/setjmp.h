// MSVC's <setjmp.h> as far as the engine uses it, for the cl check: setjmp
// is the compiler's _setjmp, and a jump buffer is 256 aligned bytes, as large
// as the largest the UCRT defines.
#pragma once
extern "C" {
typedef struct __declspec(align(16)) _JBTYPE {
  unsigned char bytes[16];
} _JBTYPE;
typedef _JBTYPE jmp_buf[16];
int __cdecl _setjmp(jmp_buf);
__declspec(noreturn) void __cdecl longjmp(jmp_buf, int);
}
#define setjmp _setjmp
