// The wsprintf family: the platform's small printf, for UTF-16 and 8-bit
// output, with a hard limit on what it writes.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/text.h"

namespace {

// The bounded output that the formatting helpers write through. `n` never exceeds `cap`, which
// leaves the place after the text free for the terminator that FormatInto writes.
template <typename Ch>
struct FormatOut {
  Ch* buf;
  size_t cap;  // characters that may be stored, without the terminator
  size_t n = 0;
  // Set by the first character that does not fit and never cleared. It ends the loops below and
  // the one in Format; filling the buffer exactly does not set it.
  bool cut = false;
  void Put(Ch c) {
    if (n < cap)
      buf[n++] = c;
    else
      cut = true;
  }
  void Put(const Ch* s, size_t len) {
    for (size_t i = 0; i < len && !cut; ++i) Put(s[i]);
  }
  // The count can be as large as the clamped width, about a million, so stopping at the cut
  // matters here.
  void Pad(Ch c, size_t count) {
    for (size_t i = 0; i < count && !cut; ++i) Put(c);
  }
};

// Long changes only text and character conversions; for numbers it reads the same 32 bits as
// Default.
enum class Size { Default, Short, Long, Int64 };

struct Conversion {
  bool left = false;
  bool alternate = false;
  bool zero = false;
  size_t width = 0;
  // -1 means that no precision was given, which differs from 0: "%.s" prints no text, "%s" prints
  // all of it.
  int precision = -1;
  Size size = Size::Default;
};

// A field with its padding: zeros go after the sign and prefix of a number.
template <typename Ch>
void PutField(FormatOut<Ch>& out, const Conversion& cv, const Ch* head, size_t headLen, const Ch* body, size_t bodyLen) {
  size_t len = headLen + bodyLen;
  // The comparison avoids an unsigned wrap when the field is already wider than asked; such a
  // field is never shortened.
  size_t pad = cv.width > len ? cv.width - len : 0;
  if (cv.left) {
    out.Put(head, headLen);
    out.Put(body, bodyLen);
    out.Pad(Ch(' '), pad);
  } else if (cv.zero) {
    out.Put(head, headLen);
    // With width 6, head "-" and body "42" this gives "-00042". Text passes an empty head, so
    // "%05s" with "ab" gives "000ab".
    out.Pad(Ch('0'), pad);
    out.Put(body, bodyLen);
  } else {
    out.Pad(Ch(' '), pad);
    out.Put(head, headLen);
    out.Put(body, bodyLen);
  }
}

// Builds sign or prefix and digits separately, so that PutField can put zeros between them. `cv`
// is a copy because the zero flag may be dropped below.
template <typename Ch>
void PutNumber(FormatOut<Ch>& out, Conversion cv, unsigned long long magnitude, bool negative, unsigned base, bool upper,
               size_t minDigits = 0) {
  const char* digitChars = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // Holds the digits in reverse order. A 64-bit value needs at most 20 in base 10 and 16 in base
  // 16.
  Ch digits[32];
  size_t nd = 0;
  // The body runs at least once, so zero prints as "0" even with precision 0.
  do {
    digits[nd++] = Ch(digitChars[magnitude % base]);
    magnitude /= base;
  } while (magnitude);
  size_t want = minDigits;
  // The cap of 512 keeps the leading zeros within `body`; raising it means enlarging that array
  // too.
  if (cv.precision >= 0) want = std::max(want, static_cast<size_t>(std::min(cv.precision, 512)));
  Ch body[600];
  size_t nb = 0;
  while (nb + nd < want) body[nb++] = Ch('0');
  while (nd) body[nb++] = digits[--nd];
  Ch head[3];
  size_t nh = 0;
  if (negative) head[nh++] = Ch('-');
  // A plain zero gets no prefix, so "%#x" prints "0". The test looks at the finished body: with
  // precision 3 it is "000" and the prefix is written.
  if (cv.alternate && base == 16 && !(nb == 1 && body[0] == Ch('0'))) {
    head[nh++] = Ch('0');
    head[nh++] = Ch(upper ? 'X' : 'x');
  }
  // A precision turns off zero padding: "%08.3d" with 5 gives five spaces and "005".
  if (cv.precision >= 0) cv.zero = false;
  PutField(out, cv, head, nh, body, nb);
}

// Text of the other character type, converted through the ANSI code page;
// at most `max` source elements are read.
std::u16string Widen(const char* s, size_t max) {
  // strnlen stops after `max` bytes, so with a precision the source needs no terminator.
  return platform::MultiByteToUtf16(CP_ACP, std::string_view(s, strnlen(s, max)));
}

// The limit is tested before the unit is read, so exactly `max` units without a terminator are
// fine.
size_t BoundedLength(const char16_t* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

std::string Narrow(const char16_t* s, size_t max) {
  return platform::Utf16ToMultiByte(CP_ACP, std::u16string_view(s, BoundedLength(s, max)));
}

// The length of at most `max` bytes of ANSI text without splitting a
// double-byte character.
size_t WholeCharsPrefix(const std::string& s, size_t max) {
  size_t i = 0;
  while (i < s.size()) {
    // A lead byte at the very end has no partner and counts as one byte.
    size_t step = (IsDBCSLeadByte(static_cast<BYTE>(s[i])) && i + 1 < s.size()) ? 2 : 1;
    // With 'a', a two-byte character and `max` 2, the second step would reach 3, so the result is
    // 1.
    if (i + step > max) break;
    i += step;
  }
  return i;
}

template <typename Ch>
void PutText(FormatOut<Ch>& out, const Conversion& cv, const void* p, bool wide) {
  // Without a precision the largest size_t serves as the limit, so the length functions run to the
  // terminator.
  size_t max = cv.precision >= 0 ? static_cast<size_t>(cv.precision) : static_cast<size_t>(-1);
  if (!p) {
    static const char kNull[] = "(null)";
    Ch text[6];
    for (int i = 0; i < 6; ++i) text[i] = Ch(kNull[i]);
    // The precision applies here too: "%.3s" with NULL prints "(nu".
    PutField(out, cv, text, 0, text, std::min<size_t>(6, max));
    return;
  }
  // The branches must be chosen at compile time, because PutField accepts only text of the
  // output's own type.
  if constexpr (sizeof(Ch) == 2) {
    if (wide) {
      const char16_t* s = static_cast<const char16_t*>(p);
      PutField(out, cv, s, 0, s, BoundedLength(s, max));
    } else {
      std::u16string w = Widen(static_cast<const char*>(p), max);
      PutField(out, cv, w.data(), 0, w.data(), std::min(w.size(), max));
    }
  } else {
    if (wide) {
      std::string a = Narrow(static_cast<const char16_t*>(p), max);
      // The precision limits the source units first and then the bytes: two units that convert to
      // two bytes each give four bytes, and precision 2 keeps the first character whole.
      PutField(out, cv, a.data(), 0, a.data(), WholeCharsPrefix(a, max));
    } else {
      const char* s = static_cast<const char*>(p);
      PutField(out, cv, s, 0, s, strnlen(s, max));
    }
  }
}

template <typename Ch>
void PutChar(FormatOut<Ch>& out, const Conversion& cv, int value, bool wide) {
  Conversion s = cv;
  s.precision = -1;
  if constexpr (sizeof(Ch) == 2) {
    if (wide) {
      Ch c = static_cast<Ch>(value);
      // The length is given explicitly, so a zero character is stored like any other and does not
      // end the output.
      PutField(out, s, &c, 0, &c, 1);
    } else {
      char b = static_cast<char>(value);
      std::u16string w = platform::MultiByteToUtf16(CP_ACP, std::string_view(&b, 1));
      PutField(out, s, w.data(), 0, w.data(), w.size());
    }
  } else {
    if (wide) {
      char16_t c = static_cast<char16_t>(value);
      std::string a = platform::Utf16ToMultiByte(CP_ACP, std::u16string_view(&c, 1));
      // One unit may convert to two bytes, and the width then counts both.
      PutField(out, s, a.data(), 0, a.data(), a.size());
    } else {
      char c = static_cast<char>(value);
      PutField(out, s, &c, 0, &c, 1);
    }
  }
}

// Parses the format once from left to right. The argument list comes by pointer so that all reads
// advance the same list.
template <typename Ch>
void Format(FormatOut<Ch>& out, const Ch* fmt, va_list* ap) {
  constexpr bool kWideOutput = sizeof(Ch) == 2;
  // After a cut the rest of the format is skipped and its arguments are not read.
  while (*fmt && !out.cut) {
    if (*fmt != Ch('%')) {
      out.Put(*fmt++);
      continue;
    }
    ++fmt;
    Conversion cv;
    for (;; ++fmt) {
      if (*fmt == Ch('-'))
        cv.left = true;
      else if (*fmt == Ch('#'))
        cv.alternate = true;
      else if (*fmt == Ch('0'))
        cv.zero = true;
      else
        break;
    }
    // '-' wins over '0' in whichever order they were written.
    if (cv.left) cv.zero = false;
    // Widths and precisions beyond the output limit change nothing but the
    // padding that is cut anyway; keep them from overflowing.
    while (*fmt >= Ch('0') && *fmt <= Ch('9')) {
      cv.width = std::min<size_t>(cv.width * 10 + (*fmt - Ch('0')), 1u << 20);
      ++fmt;
    }
    if (*fmt == Ch('.')) {
      ++fmt;
      // A point without digits means precision 0.
      cv.precision = 0;
      while (*fmt >= Ch('0') && *fmt <= Ch('9')) {
        cv.precision = std::min(cv.precision * 10 + (*fmt - Ch('0')), 1 << 20);
        ++fmt;
      }
    }
    if (*fmt == Ch('l')) {
      cv.size = Size::Long;
      ++fmt;
    } else if (*fmt == Ch('h')) {
      cv.size = Size::Short;
      ++fmt;
    } else if (fmt[0] == Ch('I') && fmt[1] == Ch('6') && fmt[2] == Ch('4')) {
      // Only the full "I64" is taken. A lone 'I' becomes the conversion character and is printed
      // as it is, without reading an argument.
      cv.size = Size::Int64;
      fmt += 3;
    }
    Ch type = *fmt;
    // The format ended inside a conversion: nothing is printed for it and the loop ends.
    if (!type) break;
    ++fmt;
    switch (type) {
      case Ch('c'):
      case Ch('C'): {
        // Without a size, the lower-case letter follows the output type and the upper-case one the
        // opposite: in 8-bit output %c is narrow and %C is wide.
        bool wide = cv.size == Size::Long || (cv.size != Size::Short && ((type == Ch('c')) == kWideOutput));
        PutChar(out, cv, va_arg(*ap, int), wide);
        break;
      }
      case Ch('s'):
      case Ch('S'): {
        bool wide = cv.size == Size::Long || (cv.size != Size::Short && ((type == Ch('s')) == kWideOutput));
        PutText(out, cv, va_arg(*ap, const void*), wide);
        break;
      }
      case Ch('d'):
      case Ch('i'): {
        long long v;
        // The type read must match what the caller passed, or later arguments are misread. Shorts
        // arrive promoted to int and are cut back: "%hd" with 65535 prints -1.
        if (cv.size == Size::Int64)
          v = va_arg(*ap, long long);
        else if (cv.size == Size::Short)
          v = static_cast<short>(va_arg(*ap, int));
        else
          v = static_cast<int32_t>(va_arg(*ap, int));  // 'l' too: LONG is 32 bits
        // The negation is done in unsigned arithmetic, because the lowest 64-bit value has no
        // positive signed counterpart.
        unsigned long long m = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        PutNumber(out, cv, m, v < 0, 10, false);
        break;
      }
      case Ch('u'):
      case Ch('x'):
      case Ch('X'): {
        unsigned long long v;
        if (cv.size == Size::Int64)
          v = va_arg(*ap, unsigned long long);
        else if (cv.size == Size::Short)
          v = static_cast<unsigned short>(va_arg(*ap, unsigned));
        else
          v = static_cast<uint32_t>(va_arg(*ap, unsigned));  // 'l' too: ULONG and DWORD are 32 bits
        // '#' has no effect on %u, since the prefix is written only for base 16.
        PutNumber(out, cv, v, false, type == Ch('u') ? 10 : 16, type == Ch('X'));
        break;
      }
      case Ch('p'): {
        Conversion p = cv;
        p.alternate = false;
        // Two digits for each byte of a pointer, so with 8-byte pointers the value 0x1F prints as
        // 000000000000001F.
        PutNumber(out, p, reinterpret_cast<uintptr_t>(va_arg(*ap, void*)), false, 16, true, 2 * sizeof(void*));
        break;
      }
      default:
        // "%%" and unknown conversions give the character itself.
        out.Put(type);
        break;
    }
  }
}

// Formats into `buf` holding `cch` characters with the terminator. -1 when
// there is no room at all; otherwise the characters stored, and `cut` says
// whether the output was longer.
template <typename Ch>
int FormatInto(Ch* buf, size_t cch, const Ch* fmt, va_list args, bool& cut) {
  // Set before the early return, so callers can always read it.
  cut = false;
  if (!buf || cch == 0) return -1;
  FormatOut<Ch> out{buf, cch - 1};
  if (fmt) {
    va_list ap;
    // The copy leaves the caller's list where it was. It also gives a real va_list to point to: as
    // a parameter the type may have decayed to a pointer.
    va_copy(ap, args);
    Format(out, fmt, &ap);
    va_end(ap);
  }
  buf[out.n] = 0;
  cut = out.cut;
  return static_cast<int>(out.n);
}

// The limit is fixed and says nothing about the real buffer, which must have room for the output.
// A missing buffer gives 0, and a cut is not reported.
template <typename Ch>
int Unbounded(Ch* buf, const Ch* fmt, va_list args) {
  bool cut;
  int n = FormatInto(buf, WSPRINTF_LIMIT, fmt, args, cut);
  return n < 0 ? 0 : n;
}

template <typename Ch>
int Bounded(Ch* buf, int cch, const Ch* fmt, va_list args) {
  // Tested before the cast, which would turn a negative size into a huge one.
  if (cch <= 0) return -1;
  bool cut;
  int n = FormatInto(buf, static_cast<size_t>(cch), fmt, args, cut);
  // With `cch` 4, "abc" returns 3, while "abcd" returns -1 and leaves "abc" in the buffer.
  return cut ? -1 : n;
}

}  // namespace

PLATFORM_API int WINAPI wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist) {
  return Unbounded(lpOut, lpFmt, arglist);
}

PLATFORM_API int wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...) {
  va_list ap;
  va_start(ap, lpFmt);
  // A variadic function cannot pass its arguments on directly, so both forms meet in a helper that
  // takes a va_list.
  int n = Unbounded(lpOut, lpFmt, ap);
  va_end(ap);
  return n;
}

PLATFORM_API int WINAPI wvnsprintfW(LPWSTR lpOut, int cchDest, LPCWSTR lpFmt, va_list arglist) {
  return Bounded(lpOut, cchDest, lpFmt, arglist);
}

PLATFORM_API int wnsprintfW(LPWSTR lpOut, int cchDest, LPCWSTR lpFmt, ...) {
  va_list ap;
  va_start(ap, lpFmt);
  int n = Bounded(lpOut, cchDest, lpFmt, ap);
  va_end(ap);
  return n;
}

// The 8-bit forms share the templates above; the character type is deduced from the buffer and the
// format, which must agree.
PLATFORM_API int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist) {
  return Unbounded(lpOut, lpFmt, arglist);
}

PLATFORM_API int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) {
  va_list ap;
  va_start(ap, lpFmt);
  int n = Unbounded(lpOut, lpFmt, ap);
  va_end(ap);
  return n;
}

PLATFORM_API int WINAPI wvnsprintfA(LPSTR lpOut, int cchDest, LPCSTR lpFmt, va_list arglist) {
  return Bounded(lpOut, cchDest, lpFmt, arglist);
}

PLATFORM_API int wnsprintfA(LPSTR lpOut, int cchDest, LPCSTR lpFmt, ...) {
  va_list ap;
  va_start(ap, lpFmt);
  int n = Bounded(lpOut, cchDest, lpFmt, ap);
  va_end(ap);
  return n;
}
