// Font enumeration over the installed families as fontconfig lists them
// (see font_enum.h).
#include "platform/gdi/font_enum.h"

#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/gdi/dc_draw.h"
#include "platform/gdi/dc_draw_internal.h"
#include "platform/gdi/dc_surface.h"
#include "platform/gdi/font_match.h"
#include "platform/gdi/internal.h"

namespace {

using platform::fonts::Family;
using platform::fonts::Style;

constexpr LONG kCellHeight = 16;  // the size the fonts are reported at

bool SameNoCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

void Copy(WCHAR* out, size_t chars, const std::u16string& text) {
  size_t n = std::min(text.size(), chars - 1);
  for (size_t i = 0; i < n; ++i) out[i] = text[i];
  out[n] = 0;
}

// The code-page bit of a character set in a font signature.
DWORD CodePageBit(BYTE charset) {
  switch (charset) {
    case ANSI_CHARSET: return 1u << 0;
    case EASTEUROPE_CHARSET: return 1u << 1;
    case RUSSIAN_CHARSET: return 1u << 2;
    case GREEK_CHARSET: return 1u << 3;
    case TURKISH_CHARSET: return 1u << 4;
    case HEBREW_CHARSET: return 1u << 5;
    case ARABIC_CHARSET: return 1u << 6;
    case BALTIC_CHARSET: return 1u << 7;
    case 163: return 1u << 8;  // VIETNAMESE_CHARSET
    case THAI_CHARSET: return 1u << 16;
    case SHIFTJIS_CHARSET: return 1u << 17;
    case GB2312_CHARSET: return 1u << 18;
    case HANGUL_CHARSET: return 1u << 19;
    case CHINESEBIG5_CHARSET: return 1u << 20;
    default: return 0;
  }
}

// One font of the enumeration: a style of a family in one character set.
int Report(HDC probe, const Family& f, const Style& st, BYTE charset, FONTENUMPROCW proc, LPARAM lParam) {
  platform::gdi::FaceDetails details;
  platform::gdi::FaceDetailsOf(st.face, details);
  const BYTE pitch = f.fixedPitch ? FIXED_PITCH : VARIABLE_PITCH;
  const BYTE family = f.fixedPitch && details.family == FF_DONTCARE ? FF_MODERN : details.family;
  ENUMLOGFONTEXW elf{};
  LOGFONTW& lf = elf.elfLogFont;
  lf.lfHeight = kCellHeight;
  lf.lfWeight = st.weight;
  lf.lfItalic = st.italic ? 1 : 0;
  lf.lfCharSet = charset;
  lf.lfOutPrecision = 3;  // OUT_STROKE_PRECIS
  lf.lfClipPrecision = 2;  // CLIP_STROKE_PRECIS
  lf.lfQuality = 1;        // DRAFT_QUALITY
  lf.lfPitchAndFamily = static_cast<BYTE>(pitch | family);
  Copy(lf.lfFaceName, LF_FACESIZE, f.name);
  const bool regular = st.weight == FW_NORMAL && !st.italic;
  std::u16string full = f.name;
  if (!regular && !st.name.empty()) full += u" " + st.name;
  Copy(elf.elfFullName, LF_FULLFACESIZE, full);
  Copy(elf.elfStyle, LF_FACESIZE, st.name);
  Copy(elf.elfScript, LF_FACESIZE, platform::fonts::ScriptName(charset));
  NEWTEXTMETRICEXW ntm{};
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(probe, font);
  GetTextMetricsW(probe, &ntm.ntmTm.tm);
  SelectObject(probe, old);
  DeleteObject(font);
  ntm.ntmTm.tm.tmWeight = lf.lfWeight;
  ntm.ntmTm.tm.tmItalic = lf.lfItalic;
  ntm.ntmTm.tm.tmCharSet = charset;
  // TMPF_TRUETYPE | TMPF_VECTOR, and TMPF_FIXED_PITCH set for the
  // variable-pitch fonts (the bit's meaning is inverted).
  ntm.ntmTm.tm.tmPitchAndFamily = static_cast<BYTE>(family | 0x04 | 0x02 | (f.fixedPitch ? 0 : 0x01));
  ntm.ntmTm.ntmFlags = (st.weight >= FW_BOLD ? NTM_BOLD : 0) | (st.italic ? NTM_ITALIC : 0) | (regular ? NTM_REGULAR : 0);
  ntm.ntmTm.ntmSizeEM = details.unitsPerEm;
  ntm.ntmTm.ntmCellHeight = static_cast<UINT>(ntm.ntmTm.tm.tmHeight);
  ntm.ntmTm.ntmAvgWidth = static_cast<UINT>(ntm.ntmTm.tm.tmAveCharWidth);
  // The code pages of the family's character sets.
  for (BYTE c : f.charsets) ntm.ntmFontSig.fsCsb[0] |= CodePageBit(c);
  // ENUMLOGFONTW and NEWTEXTMETRICW are the heads of the EX records.
  return proc(reinterpret_cast<const LOGFONTW*>(&elf), reinterpret_cast<const TEXTMETRICW*>(&ntm), TRUETYPE_FONTTYPE,
              lParam);
}

// Reports the fonts. family NULL: the first style of each family, else
// every style of that family. EnumFontFamiliesW reports each style once in
// its family's native character set; EnumFontFamiliesExW once per
// character set asked for (DEFAULT_CHARSET: every one the family covers).
int Enumerate(HDC hdc, const char16_t* family, BYTE charset, bool everySet, FONTENUMPROCW proc, LPARAM lParam) {
  if (!hdc || !GetObjectType(hdc) || !proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int answer = 1;
  HDC probe = CreateCompatibleDC(nullptr);
  for (const Family& f : platform::fonts::InstalledFamilies()) {
    if (family && !SameNoCase(family, f.name)) continue;
    std::vector<BYTE> sets;
    if (charset == DEFAULT_CHARSET)
      sets = everySet ? f.charsets : std::vector<BYTE>{f.charsets.front()};
    else if (std::find(f.charsets.begin(), f.charsets.end(), charset) != f.charsets.end())
      sets = {charset};
    for (BYTE set : sets) {
      for (const Style& st : f.styles) {
        answer = Report(probe, f, st, set, proc, lParam);
        if (answer == 0 || !family) break;  // one call per family
      }
      if (answer == 0) break;
    }
    if (answer == 0) break;
  }
  DeleteDC(probe);
  return answer;
}

}  // namespace

PLATFORM_API int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR lpszFamily, FONTENUMPROCW lpProc, LPARAM lParam) {
  return Enumerate(hdc, lpszFamily, DEFAULT_CHARSET, false, lpProc, lParam);
}

PLATFORM_API int WINAPI EnumFontFamiliesExW(HDC hdc, LPLOGFONTW lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam,
                                            DWORD dwFlags) {
  if (!lpLogfont || dwFlags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string face;
  for (int i = 0; i < LF_FACESIZE && lpLogfont->lfFaceName[i]; ++i) face += lpLogfont->lfFaceName[i];
  return Enumerate(hdc, face.empty() ? nullptr : face.c_str(), lpLogfont->lfCharSet, true, lpProc, lParam);
}
