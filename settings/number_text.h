// Numbers as text in the property sheets and settings: decimal numbers,
// fixed-point numbers with fraction digits (sizes in 0.1 or 0.01 units), and
// page lists such as "1,3-5,7-".
#pragma once

#include "platform/base/types.h"

// Room for any text FormatDecimal, FormatFixedPoint or
// FormatSignedFixedPoint writes.
#define NUMBER_TEXT_CHARS 16

// Prints value / 10^fractionDigits into out (NUMBER_TEXT_CHARS characters):
// no leading zeros, a '.' before the first fraction digit, preceded by '0'
// when no digit came before it; 0 with no fraction digit prints "0". So 2159
// with one digit prints 215.9, 5 with two prints 0.05. fractionDigits is
// taken as 0 to 9. Returns the number of characters written.
INT FormatFixedPoint(LPWSTR out, DWORD value, INT fractionDigits);

// FormatFixedPoint of the value's magnitude, after a '-' for a negative
// value (sizes in DEVMODEs and labels, which a damaged record may make
// negative). Returns the number of characters written.
INT FormatSignedFixedPoint(LPWSTR out, LONG value, INT fractionDigits);

// Page lists: a set of pages 0..999, bit n being bit n % 16 of word n / 16.
#define PAGE_SET_WORDS 64
#define PAGE_SET_LAST_PAGE 999
// Results of ParsePageRanges and NormalizePageRanges.
#define PAGE_RANGES_OK 0
#define PAGE_RANGES_BAD_LIST 0xFFFF  // a character or dash out of place
#define PAGE_RANGES_TOO_LARGE 0xFFFE  // a page number above 999

// Writes the decimal digits of value (a '-' before a negative one) and a
// terminating zero into out (NUMBER_TEXT_CHARS characters); returns the
// number of characters written without the zero.
INT FormatDecimal(LONG value, LPWSTR out);

// Skips blanks (' ' only), takes one optional '+' or '-', then decimal digits
// up to the first other character. No digits gives 0. Wraps on overflow.
LONG ParseSignedDecimal(LPCWSTR text);

// value = the decimal digits at the start of text (no sign, no blanks);
// returns how many digits were read (0: value 0). Saturates at 0xFFFFFFFF.
INT ParseLeadingDigits(LPCWSTR text, LPDWORD value);

// Reads decimal digits, then optionally '.' and fraction digits, as value
// scaled by 10^fractionDigits: up to fractionDigits digits after the '.' are
// taken, missing ones count as 0, further ones are checked but not taken.
// No sign and no blanks; "" reads as 0. Returns 0 on success, 1 when a
// character other than a digit (or the one '.') appears; *value is 0 then.
// Values beyond 32 bits saturate at 0xFFFFFFFF.
INT ParseScaledDecimal(LPCWSTR text, INT fractionDigits, LPDWORD value);

// *value = 0; ParseScaledDecimal; 1 on its error or for a value above 32767,
// else *value = the value and 0.
INT ParseScaledShort(LPCWSTR text, INT fractionDigits, SHORT* value);

// Fills pageSet (PAGE_SET_WORDS words) from a page list: numbers, ranges
// "a-b" (either order), open ranges "a-" (to 999), "-b" (from 0), separated
// by ','; blanks are skipped. Returns PAGE_RANGES_OK, PAGE_RANGES_BAD_LIST
// or PAGE_RANGES_TOO_LARGE. NULL reads as "".
WORD ParsePageRanges(LPCWSTR text, WORD* pageSet);

// TRUE when page is in the set.
BOOL PageInSet(const WORD* pageSet, DWORD page);

// Parses the list and rewrites it in place from the set, pages 1..999 in
// ascending order: single pages as numbers, runs of two or more as
// "first-last", separated by ','. On an error the text stays as it was and
// the error is returned. textChars is the size of the buffer; a rewritten
// list that does not fit in it leaves the text as it was and gives
// PAGE_RANGES_BAD_LIST.
WORD NormalizePageRanges(LPWSTR text, DWORD textChars);
