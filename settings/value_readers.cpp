#include "settings/value_readers.h"

#include "platform/base/text.h"

// Keywords, tokens and names compare by the letters a-z only.
using platform::UpperAscii;

INT CompareAsciiNoCase(LPCWSTR a, LPCWSTR b) {
  if (!a) a = u"";
  if (!b) b = u"";
  for (;; ++a, ++b) {
    WCHAR x = UpperAscii(*a), y = UpperAscii(*b);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}
