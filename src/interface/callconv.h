// The host's COM-like calling convention: __stdcall on 32-bit Windows (as
// STDMETHODCALLTYPE and STDAPI), the platform's default everywhere else.
// Marks the five exports and every function in the interface tables.
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define ZEL_COM __stdcall
#else
#define ZEL_COM
#endif
