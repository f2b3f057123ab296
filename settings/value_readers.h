// Readers of settings values.
//
// A value is a list of items separated by ','; a ';' ends the value (a
// comment follows). Items are numbers (decimal, or hexadecimal after 0x),
// double-quoted texts with \x escapes, Yes/No words and masks of tokens.
//
// Cursor convention. A value is read in place from its buffer, which the
// readers may write into (ParseQuotedText and the mask readers do). An item
// reader takes `pos`, the address of a pointer to the item to read, reads
// one item and moves *pos:
//   - past the ',' that ended the item, onto the first character of the
//     next item; or
//   - onto the ';' or the terminating zero that ended the value, where it
//     stays: every further read gives an empty item (0, "", 2, no mask bits).
// So a caller reads the items of a value one after the other:
//     LPWSTR pos = buffer;
//     DWORD first = ParseNumber(&pos), second = ParseNumber(&pos);
// and ValueAtEnd(pos) tells whether any item is left. A reader never reads
// past the value's terminating zero, and never writes outside the item it
// reads. A NULL pos (or *pos) reads as an empty value.
#pragma once

#include "platform/base/types.h"

// 0 when the two texts are equal with the letters a-z taken as A-Z (every
// other character compares as it is); else negative or positive as a sorts
// before or after b. A text that ends before the other is not equal to it.
// NULL reads as "".
INT CompareAsciiNoCase(LPCWSTR a, LPCWSTR b);

// The built-in texts of the two mask values.
#define DEFAULT_SOURCE_MASK_TEXT u"TRAY.12345AMPD_ + STK.UD + FIN.UD + EJS23L23PS"
#define DEFAULT_FINISHER_TYPE_TEXT u"PUNCH.2__ + TRAY._2_45"

// TRUE when no item is left: pos is NULL or on the ';' or the zero that
// ends the value.
BOOL ValueAtEnd(LPCWSTR pos);

// One number item: decimal digits accumulate; "0x" or "0X" switches to
// hexadecimal (0-9, A-F, a-f) for the rest of the item; every other
// character is skipped. Unsigned 32-bit (wraps on overflow).
DWORD ParseNumber(LPWSTR* pos);
// As ParseNumber, negated when the item holds a '-' anywhere.
LONG ParseSignedNumber(LPWSTR* pos);

// One text item, decoded in place; returns the text (never NULL: "" for an
// empty value). The text starts after the item's first double quote and
// ends at the next one; a ',' or ';' ends it even inside the quotes. An item
// without a double quote gives the text from the item's first character to
// the end of the value (',' does not cut it; ';' does). Escapes: a backslash,
// x or X and one or two hexadecimal digits (the escape ends at the first
// character that is not one) stand for a character. All escapes of a text
// share one 16-bit accumulator that starts at 0 and is never cleared: each
// digit shifts it left by four bits and adds itself, and the escape stands
// for the accumulator's value after its digits. The decoded characters are
// written from the start of the text and the text ends after the last of
// them. A backslash not followed by x, and "\x" without a hexadecimal
// digit, are no escape: a text without any escape keeps its characters.
LPWSTR ParseQuotedText(LPWSTR* pos);

// Skips to the first 'Y', 'y', 'N' or 'n' of the value (or its end): 1 for
// "Yes" in any case, 0 for 'N' followed by 'o' or 'O', 2 for anything else.
INT ParseYesNo(LPWSTR* pos);

// The SourceMask of the tokens TRAY., STK., FIN. and EJS (PaperSourceType,
// AllMediatype), read up to ',' ';' or the end. Double quotes are replaced
// by zeros and skipped. A token takes its length and one separator
// character, also when it is malformed (its rest is not read as tokens).
DWORD ParseSourceMask(LPWSTR* pos);
// The 16-bit finisher mask of the tokens PUNCH. and TRAY. (wFinisherType),
// read up to ';' or the end (',' does not end it).
WORD ParseFinisherType(LPWSTR* pos);
