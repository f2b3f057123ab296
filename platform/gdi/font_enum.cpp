// Font enumeration over the installed DejaVu families (see font_enum.h).
#include "platform/gdi/font_enum.h"

#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/gdi/dc_draw.h"
#include "platform/gdi/dc_draw_internal.h"
#include "platform/gdi/dc_surface.h"

namespace {

struct Style {
  const char* file;
  const char16_t* name;
  bool bold, italic;
};
struct Family {
  const char16_t* name;
  BYTE pitchAndFamily;
  Style styles[4];
};
const Family kFamilies[] = {
    {u"DejaVu Sans", VARIABLE_PITCH | FF_SWISS,
     {{"DejaVuSans.ttf", u"Book", false, false},
      {"DejaVuSans-Bold.ttf", u"Bold", true, false},
      {"DejaVuSans-Oblique.ttf", u"Oblique", false, true},
      {"DejaVuSans-BoldOblique.ttf", u"Bold Oblique", true, true}}},
    {u"DejaVu Serif", VARIABLE_PITCH | FF_ROMAN,
     {{"DejaVuSerif.ttf", u"Book", false, false},
      {"DejaVuSerif-Bold.ttf", u"Bold", true, false},
      {"DejaVuSerif-Italic.ttf", u"Italic", false, true},
      {"DejaVuSerif-BoldItalic.ttf", u"Bold Italic", true, true}}},
    {u"DejaVu Sans Mono", FIXED_PITCH | FF_MODERN,
     {{"DejaVuSansMono.ttf", u"Book", false, false},
      {"DejaVuSansMono-Bold.ttf", u"Bold", true, false},
      {"DejaVuSansMono-Oblique.ttf", u"Oblique", false, true},
      {"DejaVuSansMono-BoldOblique.ttf", u"Bold Oblique", true, true}}},
};
constexpr UINT kEmSize = 2048;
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

// Reports the fonts; family NULL: the first installed style of each family.
int Enumerate(HDC hdc, const char16_t* family, FONTENUMPROCW proc, LPARAM lParam, bool extended) {
  if (!hdc || !GetObjectType(hdc) || !proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int answer = 1;
  HDC probe = CreateCompatibleDC(nullptr);
  for (const Family& f : kFamilies) {
    if (family && !SameNoCase(family, f.name)) continue;
    for (const Style& st : f.styles) {
      if (platform::draw::InstalledFontFile(st.file).empty()) continue;
      ENUMLOGFONTEXW elf{};
      LOGFONTW& lf = elf.elfLogFont;
      lf.lfHeight = kCellHeight;
      lf.lfWeight = st.bold ? FW_BOLD : FW_NORMAL;
      lf.lfItalic = st.italic ? 1 : 0;
      lf.lfCharSet = ANSI_CHARSET;
      lf.lfOutPrecision = 3;  // OUT_STROKE_PRECIS
      lf.lfClipPrecision = 2;  // CLIP_STROKE_PRECIS
      lf.lfQuality = 1;        // DRAFT_QUALITY
      lf.lfPitchAndFamily = f.pitchAndFamily;
      Copy(lf.lfFaceName, LF_FACESIZE, f.name);
      std::u16string full = f.name;
      if (st.bold || st.italic) full += u" " + std::u16string(st.name);
      Copy(elf.elfFullName, LF_FULLFACESIZE, full);
      Copy(elf.elfStyle, LF_FACESIZE, st.name);
      Copy(elf.elfScript, LF_FACESIZE, u"Western");
      NEWTEXTMETRICEXW ntm{};
      HFONT font = CreateFontIndirectW(&lf);
      HGDIOBJ old = SelectObject(probe, font);
      GetTextMetricsW(probe, &ntm.ntmTm.tm);
      SelectObject(probe, old);
      DeleteObject(font);
      ntm.ntmTm.tm.tmWeight = lf.lfWeight;
      ntm.ntmTm.tm.tmItalic = lf.lfItalic;
      ntm.ntmTm.tm.tmCharSet = ANSI_CHARSET;
      // TMPF_TRUETYPE | TMPF_VECTOR, and TMPF_FIXED_PITCH set for the
      // variable-pitch fonts (the bit's meaning is inverted).
      ntm.ntmTm.tm.tmPitchAndFamily = static_cast<BYTE>((f.pitchAndFamily & 0xF0) | 0x04 | 0x02 |
                                                        ((f.pitchAndFamily & 0x3) == VARIABLE_PITCH ? 0x01 : 0));
      ntm.ntmTm.ntmFlags = (st.bold ? NTM_BOLD : 0) | (st.italic ? NTM_ITALIC : 0) |
                           (!st.bold && !st.italic ? NTM_REGULAR : 0);
      ntm.ntmTm.ntmSizeEM = kEmSize;
      ntm.ntmTm.ntmCellHeight = static_cast<UINT>(ntm.ntmTm.tm.tmHeight);
      ntm.ntmTm.ntmAvgWidth = static_cast<UINT>(ntm.ntmTm.tm.tmAveCharWidth);
      ntm.ntmFontSig.fsCsb[0] = 0x1;  // Latin 1
      (void)extended;  // ENUMLOGFONTW and NEWTEXTMETRICW are the heads of the EX records
      answer = proc(reinterpret_cast<const LOGFONTW*>(&elf), reinterpret_cast<const TEXTMETRICW*>(&ntm),
                    TRUETYPE_FONTTYPE, lParam);
      if (answer == 0) break;
      if (!family) break;  // one call per family
    }
    if (answer == 0) break;
  }
  DeleteDC(probe);
  return answer;
}

}  // namespace

PLATFORM_API int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR lpszFamily, FONTENUMPROCW lpProc, LPARAM lParam) {
  return Enumerate(hdc, lpszFamily, lpProc, lParam, false);
}

PLATFORM_API int WINAPI EnumFontFamiliesExW(HDC hdc, LPLOGFONTW lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam,
                                            DWORD dwFlags) {
  if (!lpLogfont || dwFlags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (lpLogfont->lfCharSet != DEFAULT_CHARSET && lpLogfont->lfCharSet != ANSI_CHARSET) return 1;
  std::u16string face;
  for (int i = 0; i < LF_FACESIZE && lpLogfont->lfFaceName[i]; ++i) face += lpLogfont->lfFaceName[i];
  return Enumerate(hdc, face.empty() ? nullptr : face.c_str(), lpProc, lParam, true);
}
