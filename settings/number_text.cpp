/*
 * Splits a 32-bit value into ten digits and copies them out with the point put in; the signed form
 * writes '-' and passes on the magnitude.
 */
#include "settings/number_text.h"

INT FormatFixedPoint(LPWSTR out, DWORD value, INT fractionDigits) {
  if (!out) return 0;
  if (fractionDigits < 0) fractionDigits = 0;
  if (fractionDigits > 9) fractionDigits = 9;
  // The ten digit positions of a 32-bit value, highest first; the last
  // fractionDigits of them are the fraction.
  WCHAR digits[10];
  DWORD rest = value;
  for (int i = 9; i >= 0; --i) {
    digits[i] = static_cast<WCHAR>(u'0' + rest % 10);
    rest /= 10;
  }
  const int firstFraction = 10 - fractionDigits;
  INT length = 0;
  for (int i = 0; i < 10; ++i) {
    // Without fraction digits firstFraction is 10, which i never reaches, so no '.' is written.
    if (i == firstFraction) {
      if (length == 0) out[length++] = u'0';
      out[length++] = u'.';
    }
    if (i >= firstFraction || length > 0 || digits[i] != u'0') out[length++] = digits[i];
  }
  // Still empty only for value 0 without fraction digits.
  if (length == 0) out[length++] = u'0';
  out[length] = 0;
  return length;
}

INT FormatSignedFixedPoint(LPWSTR out, LONG value, INT fractionDigits) {
  if (!out) return 0;
  if (value >= 0) return FormatFixedPoint(out, static_cast<DWORD>(value), fractionDigits);
  out[0] = u'-';
  // Negated as unsigned because -2147483648 has no positive LONG; it gives 2147483648.
  return 1 + FormatFixedPoint(out + 1, 0u - static_cast<DWORD>(value), fractionDigits);
}
