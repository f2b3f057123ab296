// Page lists: the page ranges a user types, parsed and written back.
#include "platform/base/memory.h"
#include "settings/number_text.h"

namespace {

inline bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

// Page n is bit n % 16 of word n / 16, so page 17 is bit 1 of word 1. Nothing is checked here:
// callers keep page at or below PAGE_SET_LAST_PAGE.
void SetPage(WORD* set, DWORD page) { set[page / 16] = static_cast<WORD>(set[page / 16] | (1u << (page % 16))); }

// Accepts the ends in either order, so "9-7" marks 7, 8 and 9, and stops at PAGE_SET_LAST_PAGE
// whatever to holds.
void SetPages(WORD* set, DWORD from, DWORD to) {
  if (from > to) {
    DWORD t = from;
    from = to;
    to = t;
  }
  for (DWORD page = from; page <= to && page <= PAGE_SET_LAST_PAGE; ++page) SetPage(set, page);
}

// Appends the decimal digits of a page number (1..999).
void AppendNumber(WCHAR* out, DWORD* length, DWORD value) {
  WCHAR digits[4];
  int n = 0;
  do {
    digits[n++] = static_cast<WCHAR>(u'0' + value % 10);
    value /= 10;
  } while (value && n < 4);
  while (n) out[(*length)++] = digits[--n];
}

}  // namespace

// Writes no more than 12 characters for a 32-bit LONG, terminator included (-2147483648 takes them
// all); out must have that room. The result leaves out the terminator.
INT FormatDecimal(LONG value, LPWSTR out) {
  if (!out) return 0;
  // The magnitude in 64 bits, so that the most negative value prints too.
  long long magnitude = value;
  INT length = 0;
  if (magnitude < 0) {
    out[length++] = u'-';
    magnitude = -magnitude;
  }
  WCHAR digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<WCHAR>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  while (n) out[length++] = digits[--n];
  out[length] = 0;
  return length;
}

LONG ParseSignedDecimal(LPCWSTR text) {
  if (!text) return 0;
  while (*text == u' ') ++text;
  bool negative = false;
  if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
  DWORD value = 0;
  for (; IsDigit(*text); ++text) value = value * 10u + static_cast<DWORD>(*text - u'0');
  return static_cast<LONG>(negative ? 0u - value : value);
}

INT ParseLeadingDigits(LPCWSTR text, LPDWORD value) {
  unsigned long long v = 0;
  INT count = 0;
  for (; text && IsDigit(text[count]); ++count) {
    v = v * 10 + static_cast<unsigned>(text[count] - u'0');
    // Clamping after each digit keeps the next v * 10 + 9 well inside 64 bits, and a longer number
    // still has all its digits counted.
    if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
  }
  if (value) *value = static_cast<DWORD>(v);
  return count;
}

// Returns 0 on success and 1 on bad text; null and empty text succeed with the value 0. With two
// fraction digits "12" gives 1200, "1.5" gives 150 and "1.239" gives 123, since surplus digits are
// cut, not rounded.
INT ParseScaledDecimal(LPCWSTR text, INT fractionDigits, LPDWORD value) {
  if (value) *value = 0;
  if (fractionDigits < 0) fractionDigits = 0;
  if (!text) return 0;
  unsigned long long v = 0;
  auto take = [&v](unsigned digit) {
    v = v * 10 + digit;
    if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
  };
  LPCWSTR p = text;
  for (; IsDigit(*p); ++p) take(static_cast<unsigned>(*p - u'0'));
  INT taken = 0;
  if (*p) {
    if (*p != u'.') return 1;
    for (++p; *p; ++p) {
      // Checked before the digit count, so that junk after the surplus digits still fails the
      // text.
      if (!IsDigit(*p)) return 1;
      if (taken < fractionDigits) {
        take(static_cast<unsigned>(*p - u'0'));
        ++taken;
      }
    }
  }
  for (; taken < fractionDigits; ++taken) take(0);
  if (value) *value = static_cast<DWORD>(v);
  return 0;
}

INT ParseScaledShort(LPCWSTR text, INT fractionDigits, SHORT* value) {
  if (value) *value = 0;
  DWORD v = 0;
  if (ParseScaledDecimal(text, fractionDigits, &v) != 0 || v > 32767) return 1;
  if (value) *value = static_cast<SHORT>(v);
  return 0;
}

WORD ParsePageRanges(LPCWSTR text, WORD* pageSet) {
  if (!pageSet) return PAGE_RANGES_BAD_LIST;
  ZeroMemory(pageSet, PAGE_SET_WORDS * sizeof(WORD));
  if (!text) return PAGE_RANGES_OK;
  long previous = 0;  // -1 right after a range
  bool dash = false;
  for (LPCWSTR p = text; *p;) {
    WCHAR c = *p;
    if (IsDigit(c)) {
      DWORD n = 0;
      for (; IsDigit(*p); ++p) {
        n = n * 10 + static_cast<DWORD>(*p - u'0');
        // Testing after each digit also keeps n from overflowing on a long run of digits.
        if (n > PAGE_SET_LAST_PAGE) return PAGE_RANGES_TOO_LARGE;
      }
      if (dash) {
        // A dash with no number before it starts at previous = 0, so "-5" marks 0 to 5. The -1
        // then makes "1-3-5" fail at its second dash.
        SetPages(pageSet, static_cast<DWORD>(previous), n);
        previous = -1;
        dash = false;
      } else {
        SetPage(pageSet, n);
        previous = static_cast<long>(n);
      }
      continue;
    }
    if (c == u'-') {
      if (previous == -1) return PAGE_RANGES_BAD_LIST;
      dash = true;
    } else if (c == u',') {
      // A dash left open before a comma or at the end runs to the last page: "7-" marks 7 onward.
      if (dash && previous >= 0) SetPages(pageSet, static_cast<DWORD>(previous), PAGE_SET_LAST_PAGE);
      previous = 0;
      dash = false;
    } else if (c != u' ') {
      return PAGE_RANGES_BAD_LIST;
    }
    ++p;
  }
  if (dash && previous >= 0) SetPages(pageSet, static_cast<DWORD>(previous), PAGE_SET_LAST_PAGE);
  return PAGE_RANGES_OK;
}

BOOL PageInSet(const WORD* pageSet, DWORD page) {
  if (!pageSet || page > PAGE_SET_LAST_PAGE) return FALSE;
  return (pageSet[page / 16] >> (page % 16)) & 1;
}

// Rewrites the text in ascending order with overlaps and neighbours merged: "5,1-3,4" becomes
// "1-5".
WORD NormalizePageRanges(LPWSTR text, DWORD textChars) {
  WORD set[PAGE_SET_WORDS];
  WORD result = ParsePageRanges(text, set);
  if (result != PAGE_RANGES_OK) return result;
  // The longest list of pages 1..999 is every other page: under 2000
  // characters.
  WCHAR list[2048];
  DWORD length = 0;
  // Starts at 1, which drops the page 0 that "0" or "-5" may have marked.
  for (DWORD page = 1; page <= PAGE_SET_LAST_PAGE;) {
    if (!PageInSet(set, page)) {
      ++page;
      continue;
    }
    DWORD last = page;
    while (last < PAGE_SET_LAST_PAGE && PageInSet(set, last + 1)) ++last;
    if (length) list[length++] = u',';
    AppendNumber(list, &length, page);
    if (last > page) {
      list[length++] = u'-';
      AppendNumber(list, &length, last);
    }
    page = last + 1;
  }
  if (!text || length + 1 > textChars) return PAGE_RANGES_BAD_LIST;
  CopyMemory(text, list, length * sizeof(WCHAR));
  text[length] = 0;
  return PAGE_RANGES_OK;
}
