// Runs the readers of settings values, the number-text helpers and the page
// lists on arbitrary text. The first byte chooses how the rest becomes text:
// even, one byte per character (so that tokens and digits come often); odd,
// little-endian UTF-16. Every buffer has exactly the size of its text, so any
// read or write past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "settings/number_text.h"
#include "settings/value_readers.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

using Text = std::vector<WCHAR>;  // always ends with its terminator

size_t Length(const Text& t) { return t.size() - 1; }

// A reader's cursor stays in the value and moves unless the value ended.
void CheckCursor(const Text& buf, LPWSTR before, LPWSTR after) {
  Check(after >= buf.data() && after <= buf.data() + Length(buf));
  Check(after != before || ValueAtEnd(after));
}

// A text handed back lies in the buffer and ends inside it.
void CheckText(const Text& buf, LPCWSTR text) {
  Check(text != nullptr);
  if (text[0] == 0) return;
  Check(text >= buf.data() && text < buf.data() + buf.size());
  const WCHAR* end = text;
  while (end < buf.data() + buf.size() && *end) ++end;
  Check(end < buf.data() + buf.size());
}

void ReadItems(const Text& source) {
  Text buf = source;
  LPWSTR pos = buf.data();
  for (size_t step = 0; !ValueAtEnd(pos); ++step) {
    Check(step <= Length(buf));
    LPWSTR before = pos;
    switch (step % 6) {
      case 0:
        ParseNumber(&pos);
        break;
      case 1:
        ParseSignedNumber(&pos);
        break;
      case 2:
        CheckText(buf, ParseQuotedText(&pos));
        break;
      case 3: {
        INT yn = ParseYesNo(&pos);
        Check(yn >= 0 && yn <= 2);
        break;
      }
      case 4:
        Check((ParseSourceMask(&pos) & ~0x5F0F03FFu) == 0);
        break;
      case 5:
        Check((ParseFinisherType(&pos) & ~0x1F07u) == 0);
        break;
    }
    CheckCursor(buf, before, pos);
  }
}

void ReadWholeValues(const Text& source) {
  // One reader over the whole value, each on its own copy.
  Text buf = source;
  LPWSTR pos = buf.data();
  while (!ValueAtEnd(pos)) {
    LPWSTR before = pos;
    CheckText(buf, ParseQuotedText(&pos));
    CheckCursor(buf, before, pos);
  }
  buf = source;
  pos = buf.data();
  while (!ValueAtEnd(pos)) {
    LPWSTR before = pos;
    ParseSourceMask(&pos);
    CheckCursor(buf, before, pos);
  }
  buf = source;
  pos = buf.data();
  ParseFinisherType(&pos);
  Check(ValueAtEnd(pos));
}

void NumberTexts(const Text& source) {
  const LPCWSTR text = source.data();
  ParseSignedDecimal(text);
  DWORD value = 0;
  Check(ParseLeadingDigits(text, &value) <= static_cast<INT>(Length(source)));
  for (INT digits = 0; digits <= 3; ++digits) {
    INT r = ParseScaledDecimal(text, digits, &value);
    Check(r == 0 || (r == 1 && value == 0));
    SHORT s = 0;
    r = ParseScaledShort(text, digits, &s);
    Check(r == 0 ? s >= 0 : s == 0);
  }
  // Formatting numbers taken from the text's characters.
  DWORD number = 0;
  for (size_t i = 0; i < Length(source) && i < 2; ++i) number = number << 16 | source[i];
  WCHAR out[NUMBER_TEXT_CHARS];
  for (INT digits = 0; digits <= 10; ++digits) Check(FormatFixedPoint(out, number, digits) < NUMBER_TEXT_CHARS);
  Check(FormatDecimal(static_cast<LONG>(number), out) < NUMBER_TEXT_CHARS);
  Check(ParseSignedDecimal(out) == static_cast<LONG>(number));
  Check(CompareAsciiNoCase(text, text) == 0);
}

void PageLists(const Text& source) {
  WORD set[PAGE_SET_WORDS];
  WORD parsed = ParsePageRanges(source.data(), set);
  Text buf = source;
  WORD normalized = NormalizePageRanges(buf.data(), static_cast<DWORD>(buf.size()));
  if (parsed != PAGE_RANGES_OK) {
    Check(normalized == parsed && buf == source);
    return;
  }
  if (normalized != PAGE_RANGES_OK) {
    Check(normalized == PAGE_RANGES_BAD_LIST && buf == source);  // did not fit
    return;
  }
  // The list written reads back as the same pages (page 0 is never
  // written), and writing it again changes nothing.
  WORD again[PAGE_SET_WORDS];
  Check(ParsePageRanges(buf.data(), again) == PAGE_RANGES_OK);
  set[0] = static_cast<WORD>(set[0] & 0xFFFE);
  Check(memcmp(set, again, sizeof set) == 0);
  size_t n = 0;
  while (buf[n]) ++n;
  Text copy(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n) + 1);
  Check(NormalizePageRanges(copy.data(), static_cast<DWORD>(copy.size())) == PAGE_RANGES_OK);
  Check(memcmp(copy.data(), buf.data(), (n + 1) * sizeof(WCHAR)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  Text text;
  if (data[0] % 2 == 0) {
    for (size_t i = 1; i < size; ++i) text.push_back(static_cast<WCHAR>(data[i]));
  } else {
    for (size_t i = 1; i + 1 < size; i += 2) text.push_back(static_cast<WCHAR>(data[i] | data[i + 1] << 8));
  }
  // The text ends at its first zero, as a profile read gives it.
  size_t n = 0;
  while (n < text.size() && text[n]) ++n;
  text.resize(n);
  text.push_back(0);
  ReadItems(text);
  ReadWholeValues(text);
  NumberTexts(text);
  PageLists(text);
  return 0;
}
