// 8-bit texts of the language monitor: bounded conversions between UTF-16
// and the OEM or ANSI code page, and owned copies.
#pragma once

#include "platform/base/types.h"

// Converts `text` (NUL-terminated) into `out` of `size` bytes with the code
// page: whole characters that fit, always NUL-terminated. Returns the length
// written (0 for no text or no room).
int ToCodePageBuffer(UINT codePage, LPCWSTR text, char* out, int size);
// Converts an 8-bit text of at most `length` bytes (it may end earlier at a
// NUL) into `out` of `count` characters, NUL-terminated.
int ToWideBuffer(UINT codePage, const char* text, int length, LPWSTR out, int count);
// Process-heap copies that the caller frees with HeapFree(GetProcessHeap()):
// UTF-16 of an OEM text and OEM text of a UTF-16 one; NULL when a step fails.
LPWSTR ToWideText(const char* text);
char* ToOemText(LPCWSTR text);
// A LocalAlloc copy of a text (NULL when it cannot be made), freed with
// LocalFree.
char* CopyLocalText(const char* text);
// Copies at most size - 1 bytes of text and NUL-terminates; the length.
size_t CopyBounded(char* out, size_t size, const char* text);
