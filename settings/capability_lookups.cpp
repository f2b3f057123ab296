#include "settings/capability_lookups.h"

#include "platform/sysinfo.h"

namespace {

bool IsInchCountryCode(DWORD code) {
  switch (code) {
    case 1: case 2: case 51: case 52: case 54: case 56: case 57: case 58:
    case 591: case 593: case 595: case 598:
      return true;
    default:
      return code >= 501 && code <= 507;
  }
}

}  // namespace

BOOL IsInchCountry(void) {
  WCHAR text[16] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, 16) <= 0) return FALSE;
  DWORD code = 0;
  for (int i = 0; i < 15 && text[i] >= u'0' && text[i] <= u'9'; ++i) code = code * 10 + (text[i] - u'0');
  return IsInchCountryCode(code) ? TRUE : FALSE;
}
