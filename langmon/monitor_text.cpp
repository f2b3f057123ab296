// Bounded code-page conversions of the language monitor.
#include "langmon/monitor_text.h"

#include <cstring>

#include "platform/base/memory.h"
#include "platform/base/text.h"

// Converts between UTF-16 and 8-bit text, either into a caller's fixed buffer or into a new copy
// that the caller owns. When a conversion fails, the buffer functions leave an empty string and
// the copying ones return NULL. ToWideText and ToOemText measure first and convert second, in
// process-heap memory, while CopyLocalText uses LocalAlloc, so a copy must go back to the
// allocator it came from.
int ToCodePageBuffer(UINT codePage, LPCWSTR text, char* out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = '\0';
  if (!text) return 0;
  int length = lstrlenW(text);
  // Whole characters only: shorten the source until its bytes fit.
  while (length > 0) {
    int needed = WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (needed > 0 && needed <= size - 1) {
      int written = WideCharToMultiByte(codePage, 0, text, length, out, size - 1, nullptr, nullptr);
      if (written <= 0) break;
      out[written] = '\0';
      return written;
    }
    if (needed <= 0) break;
    // Drops half the excess bytes, rounded up and at least one, then measures again, since a
    // character may take one byte or two. With size 11 and 15 one-byte characters, the length goes
    // 15, 12, 11, 10 and then fits.
    length -= (needed - (size - 1) + 1) / 2 > 0 ? (needed - (size - 1) + 1) / 2 : 1;
  }
  out[0] = '\0';
  return 0;
}

int ToWideBuffer(UINT codePage, const char* text, int length, LPWSTR out, int count) {
  if (!out || count <= 0) return 0;
  out[0] = 0;
  if (!text || length <= 0) return 0;
  int n = 0;
  while (n < length && text[n]) ++n;
  if (n == 0) return 0;
  int written = MultiByteToWideChar(codePage, 0, text, n, out, count - 1);
  // A text that does not fit is not cut: five ASCII letters with count 4 make the call fail, and
  // the result is empty.
  if (written <= 0) {
    out[0] = 0;
    return 0;
  }
  out[written] = 0;
  return written;
}

LPWSTR ToWideText(const char* text) {
  if (!text) return nullptr;
  int n = static_cast<int>(strlen(text));
  // The API treats a source length of 0 as an error, so an empty text skips both calls and still
  // yields an allocated empty string.
  int needed = n ? MultiByteToWideChar(CP_OEMCP, 0, text, n, nullptr, 0) : 0;
  if (n && needed <= 0) return nullptr;
  auto* out = static_cast<LPWSTR>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (needed + 1) * sizeof(WCHAR)));
  if (!out) return nullptr;
  if (n && MultiByteToWideChar(CP_OEMCP, 0, text, n, out, needed) != needed) {
    HeapFree(GetProcessHeap(), 0, out);
    return nullptr;
  }
  out[needed] = 0;
  return out;
}

char* ToOemText(LPCWSTR text) {
  if (!text) return nullptr;
  int n = lstrlenW(text);
  int needed = n ? WideCharToMultiByte(CP_OEMCP, 0, text, n, nullptr, 0, nullptr, nullptr) : 0;
  if (n && needed <= 0) return nullptr;
  auto* out = static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, needed + 1));
  if (!out) return nullptr;
  if (n && WideCharToMultiByte(CP_OEMCP, 0, text, n, out, needed, nullptr, nullptr) != needed) {
    HeapFree(GetProcessHeap(), 0, out);
    return nullptr;
  }
  out[needed] = '\0';
  return out;
}

char* CopyLocalText(const char* text) {
  if (!text) return nullptr;
  size_t n = strlen(text);
  auto* out = static_cast<char*>(LocalAlloc(LPTR, n + 1));
  if (out) memcpy(out, text, n + 1);
  return out;
}

// The cut counts bytes: "abcdef" with size 4 gives "abc" and returns 3. A NULL text gives an empty
// string, and size 0 writes nothing.
size_t CopyBounded(char* out, size_t size, const char* text) {
  if (!out || size == 0) return 0;
  size_t n = 0;
  if (text)
    while (n + 1 < size && text[n]) {
      out[n] = text[n];
      ++n;
    }
  out[n] = '\0';
  return n;
}
