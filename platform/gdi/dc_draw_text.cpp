// Text: the DC's font realized from the installed font files, the layout of
// a string in device pixels (advances, alignment, spacing, lpDx), opaque
// and clipping rectangles, underline and strike-out bars.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/gdi/dc_draw_internal.h"
#include "platform/gdi/internal.h"

using namespace platform::draw;
using platform::DcDrawState;
using platform::DcFont;
using platform::DeviceOp;

namespace {

const char* const kFontFolders[] = {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/dejavu/",
                                    "/usr/share/fonts/TTF/", "/usr/share/fonts/truetype/"};

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FindFontFile(const std::string& name) {
  for (const char* folder : kFontFolders) {
    std::string p = std::string(folder) + name;
    if (Exists(p)) return p;
  }
  return std::string();
}

std::string Lower(const WCHAR* face) {
  std::string s;
  for (int i = 0; i < LF_FACESIZE && face[i]; ++i) {
    WCHAR c = face[i];
    s.push_back(c < 0x80 ? static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c) : '?');
  }
  return s;
}

// The installed file for a logical font: DejaVu Sans Mono for fixed-pitch
// and typewriter faces, DejaVu Serif for serif faces, DejaVu Sans for the
// rest; the bold and italic faces by weight and slant. Empty: the engine's
// default font.
std::string FontFileFor(const LOGFONTW& lf) {
  std::string face = Lower(lf.lfFaceName);
  auto has = [&](const char* w) { return face.find(w) != std::string::npos; };
  BYTE family = lf.lfPitchAndFamily & 0xF0, pitch = lf.lfPitchAndFamily & 0x03;
  enum { Sans, Serif, Mono } kind = Sans;
  if (has("mono") || has("courier") || has("consol") || has("typewriter") || has("fixed") ||
      (face.empty() && (pitch == FIXED_PITCH || family == FF_MODERN)))
    kind = Mono;
  else if (has("sans") || has("arial") || has("helvet") || has("verdana") || has("tahoma") || has("calibri") ||
           has("segoe") || has("system"))
    kind = Sans;
  else if (has("serif") || has("times") || has("roman") || has("georgia") || has("cambria") || has("garamond") ||
           has("book") || has("palatino") || (face.empty() && family == FF_ROMAN))
    kind = Serif;
  bool bold = lf.lfWeight >= FW_SEMIBOLD, italic = lf.lfItalic != 0;
  static const char* const kNames[3][4] = {
      {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"},
      {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf", "DejaVuSerif-BoldItalic.ttf"},
      {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf",
       "DejaVuSansMono-BoldOblique.ttf"}};
  std::string f = FindFontFile(kNames[kind][(bold ? 1 : 0) + (italic ? 2 : 0)]);
  if (f.empty()) f = FindFontFile(kNames[kind][0]);
  if (f.empty()) f = FindFontFile(kNames[0][0]);
  return f;
}

// Ascent plus descent of the font per pixel of em height, for the cell
// heights (positive lfHeight).
double CellPerEm(const std::string& file) {
  static std::mutex lock;
  static std::map<std::string, double> cache;
  std::lock_guard<std::mutex> g(lock);
  auto it = cache.find(file);
  if (it != cache.end()) return it->second;
  double r = 1.0;
  if (FONTOBJ* fo = platform::CreateFontObj(file.empty() ? nullptr : file.c_str(), 1000)) {
    LONG asc = 0, desc = 0;
    if (platform::FontMetrics(fo, asc, desc) && asc + desc > 0) r = (asc + desc) / 1000.0;
    platform::DeleteFontObj(fo);
  }
  cache[file] = r;
  return r;
}

// The DC's font for the device.
DcFont RealizeFont(const DcDrawState& s) {
  const DcAttrs& a = s.a;
  DcFont f;
  if (a.fontObj) f.logFont = a.fontObj->logFont;
  f.file = FontFileFor(f.logFont);
  double vx, vy;
  LogicalToDevice(a).ApplyVec(0, f.logFont.lfHeight, vx, vy);
  double h = std::hypot(vx, vy);
  double em;
  if (f.logFont.lfHeight == 0)
    em = (s.info.dpiY > 0 ? s.info.dpiY : 96) * 12.0 / 72.0;  // 12 points
  else if (f.logFont.lfHeight < 0)
    em = h;
  else
    em = h / CellPerEm(f.file);
  f.pixelHeight = std::max<LONG>(1, std::min<LONG>(2000, RoundL(em)));
  return f;
}

struct Layout {
  DcFont font;
  std::vector<POINTL> positions;
  std::vector<double> ox, oy;  // offsets of each glyph from the start, device
  double endX = 0, endY = 0;   // offset after the last glyph
  LONG ascent = 0, descent = 0;
};

// Advances of the string in device pixels: lpDx (logical units, dx and dy
// pairs with ETO_PDY) or the font's advances and the character extra.
bool LayOut(const DcDrawState& s, const WCHAR* text, UINT c, bool glyphs, const INT* dx, bool pdy, Layout& lay) {
  const DcAttrs& a = s.a;
  lay.font = RealizeFont(s);
  FONTOBJ* fo = platform::CreateFontObj(lay.font.file.empty() ? nullptr : lay.font.file.c_str(), lay.font.pixelHeight);
  if (!fo) return false;
  platform::FontMetrics(fo, lay.ascent, lay.descent);
  std::vector<double> adv(c, 0.0), advY(c, 0.0);
  Matrix l2d = LogicalToDevice(a);
  if (dx) {
    for (UINT i = 0; i < c; ++i) {
      double lx = (pdy ? dx[2 * i] : dx[i]) + static_cast<double>(a.charExtra), ly = pdy ? -static_cast<double>(dx[2 * i + 1]) : 0.0;
      l2d.ApplyVec(lx, ly, adv[i], advY[i]);
    }
  } else {
    double ex, ey;
    l2d.ApplyVec(a.charExtra, 0, ex, ey);
    if (glyphs) {
      for (UINT i = 0; i < c; ++i) {
        HGLYPH hg = text[i];
        void* pv = nullptr;
        if (FONTOBJ_cGetGlyphs(fo, FO_GLYPHBITS, 1, &hg, &pv) == 1 && pv)
          adv[i] = static_cast<const GLYPHDATA*>(pv)->fxD / 16.0;
        adv[i] += ex;
        advY[i] = ey;
      }
    } else {
      std::vector<HGLYPH> hgs;
      std::vector<LONG> widths;
      platform::gdi::GlyphIndexes(fo, text, c, hgs, widths);
      // A surrogate pair is one glyph: its advance goes to the pair's second unit.
      size_t g = 0;
      for (UINT i = 0; i < c && g < widths.size(); ++i) {
        bool pair = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < c && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
        if (pair) ++i;
        adv[i] = widths[g++] + ex;
        advY[i] = ey;
      }
    }
  }
  platform::DeleteFontObj(fo);
  double x = 0, y = 0;
  for (UINT i = 0; i < c; ++i) {
    lay.ox.push_back(x);
    lay.oy.push_back(y);
    x += adv[i];
    y += advY[i];
  }
  lay.endX = x;
  lay.endY = y;
  return true;
}

RECTL DeviceRectOf(const DcAttrs& a, const RECT& r) {
  DPoint p0 = ToDevice(a, r.left, r.top), p1 = ToDevice(a, r.right, r.bottom);
  return RECTL{RoundL(std::min(p0.x, p1.x)), RoundL(std::min(p0.y, p1.y)), RoundL(std::max(p0.x, p1.x)),
               RoundL(std::max(p0.y, p1.y))};
}

// a + b held inside the LONG range.
LONG Plus(LONG a, int64_t b) { return static_cast<LONG>(std::clamp<int64_t>(a + b, -INT32_MAX, INT32_MAX)); }

RECTL Union(const RECTL& a, const RECTL& b) {
  if (a.left >= a.right || a.top >= a.bottom) return b;
  if (b.left >= b.right || b.top >= b.bottom) return a;
  return RECTL{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace

std::string platform::draw::InstalledFontFile(const std::string& name) { return FindFontFile(name); }

PLATFORM_API BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
  if (c < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, static_cast<UINT>(c), nullptr);
}

PLATFORM_API BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString,
                                     UINT c, const INT* lpDx) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  DcAttrs& a = s->a;
  if ((c && !lpString) || c > 0x100000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (a.pathState == PathState::Open) return TRUE;  // text adds nothing to a path
  platform::DcRegion clip = OpClip(*s);
  bool useRect = lprect && (options & (ETO_OPAQUE | ETO_CLIPPED));
  RECTL rect = useRect ? DeviceRectOf(a, *lprect) : RECTL{0, 0, 0, 0};
  if (useRect && (options & ETO_CLIPPED)) {
    Region r = Region::FromRect(rect);
    Region visible = clip.whole ? r : Region::Combine(Region::FromRects(clip.rects.data(), clip.rects.size()), r, RGN_AND);
    clip.whole = false;
    clip.rects = visible.Rects();
  }
  if (!clip.whole && clip.rects.empty()) return TRUE;
  if (c == 0) {
    // Only the opaque rectangle: a fill in the background colour.
    if (!useRect || !(options & ETO_OPAQUE) || rect.left >= rect.right || rect.top >= rect.bottom) return TRUE;
    DeviceOp op;
    op.kind = DeviceOp::Blit;
    op.clip = clip;
    op.dest = rect;
    op.rop4 = 0xF0F0;
    op.brush.kind = platform::DcBrush::Solid;
    op.brush.color = a.bkColor;
    return Submit(hdc, op);
  }
  Layout lay;
  if (!LayOut(*s, lpString, c, (options & ETO_GLYPH_INDEX) != 0, lpDx, (options & ETO_PDY) != 0, lay)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // The reference point and the alignment.
  POINT ref = (a.textAlign & TA_UPDATECP) ? a.cur : POINT{x, y};
  DPoint r = ToDevice(a, ref.x, ref.y);
  double sx = r.x, sy = r.y;
  UINT h = a.textAlign & TA_CENTER;
  if (h == TA_RIGHT) {
    sx -= lay.endX;
    sy -= lay.endY;
  } else if (h == TA_CENTER) {
    sx -= lay.endX / 2;
    sy -= lay.endY / 2;
  }
  UINT v = a.textAlign & TA_BASELINE;
  if (v == TA_TOP) sy += lay.ascent;
  else if (v == TA_BOTTOM) sy -= lay.descent;
  DeviceOp op;
  op.kind = DeviceOp::Text;
  op.clip = clip;
  op.font = lay.font;
  op.text.assign(lpString, lpString + c);
  op.glyphIndexes = (options & ETO_GLYPH_INDEX) != 0;
  for (UINT i = 0; i < c; ++i) op.positions.push_back(POINTL{RoundL(sx + lay.ox[i]), RoundL(sy + lay.oy[i])});
  op.textColor = a.textColor;
  op.backColor = a.bkColor;
  op.brush.kind = platform::DcBrush::Solid;
  op.brush.color = a.textColor;
  op.mix = R2_COPYPEN | (R2_COPYPEN << 8);
  double x0 = std::min(sx, sx + lay.endX), x1 = std::max(sx, sx + lay.endX);
  RECTL box{RoundL(std::floor(x0)), Plus(RoundL(sy), -int64_t{lay.ascent}), RoundL(std::ceil(x1)),
            Plus(RoundL(sy), lay.descent)};
  if (useRect && (options & ETO_OPAQUE)) {
    op.opaque = true;
    op.opaqueRect = rect;
  } else if (a.bkMode == OPAQUE) {
    op.opaque = true;
    op.opaqueRect = box;
  }
  // Underline below the base line, strike-out through the middle of the
  // lower-case letters; both as thick as a fourteenth of the em.
  LONG thick = std::max<LONG>(1, RoundL(lay.font.pixelHeight / 14.0));
  if (lay.font.logFont.lfUnderline) {
    LONG top = Plus(RoundL(sy), std::max<LONG>(1, lay.descent / 3));
    op.extraRects.push_back(RECTL{box.left, top, box.right, Plus(top, thick)});
  }
  if (lay.font.logFont.lfStrikeOut) {
    LONG top = Plus(RoundL(sy), -int64_t{RoundL(lay.ascent * 0.3)});
    op.extraRects.push_back(RECTL{box.left, top, box.right, Plus(top, thick)});
  }
  op.dest = Union(box, op.opaque ? op.opaqueRect : RECTL{0, 0, 0, 0});
  // Glyphs reach past their advance by a little: the bounds allow for it.
  op.dest.left = Plus(op.dest.left, -int64_t{lay.font.pixelHeight / 2});
  op.dest.right = Plus(op.dest.right, lay.font.pixelHeight / 2);
  for (const RECTL& e : op.extraRects) op.dest = Union(op.dest, e);
  if (a.textAlign & TA_UPDATECP) {
    // The current position moves past the text (back for right alignment).
    Matrix inv;
    if (LogicalToDevice(a).Invert(inv) && h != TA_CENTER) {
      double lx, ly;
      inv.ApplyVec(lay.endX, lay.endY, lx, ly);
      double k = h == TA_RIGHT ? -1 : 1;
      a.cur = POINT{RoundL(ref.x + k * lx), RoundL(ref.y + k * ly)};
    }
  }
  return Submit(hdc, op);
}

PLATFORM_API DWORD WINAPI GetCharacterPlacementW(HDC hdc, LPCWSTR lpString, int nCount, int nMaxExtent,
                                                 LPGCP_RESULTSW lpResults, DWORD dwFlags) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return 0;
  if (nCount < 0 || (nCount && !lpString) || (lpResults && lpResults->lStructSize < sizeof(GCP_RESULTSW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT n = static_cast<UINT>(nCount);
  if (lpResults) n = std::min(n, lpResults->nGlyphs);
  Layout lay;
  if (!LayOut(*s, lpString, n, false, nullptr, false, lay)) return 0;
  Matrix inv;
  if (!LogicalToDevice(s->a).Invert(inv)) return 0;
  // Logical x of each character's start, and of the end.
  auto logicalX = [&](double dx, double dy) {
    double lx, ly;
    inv.ApplyVec(dx, dy, lx, ly);
    return std::hypot(lx, ly);
  };
  std::vector<LONG> start(n + 1);
  for (UINT i = 0; i < n; ++i) start[i] = RoundL(logicalX(lay.ox[i], lay.oy[i]));
  start[n] = RoundL(logicalX(lay.endX, lay.endY));
  if ((dwFlags & GCP_MAXEXTENT) && nMaxExtent >= 0) {
    UINT fit = 0;
    while (fit < n && start[fit + 1] <= nMaxExtent) ++fit;
    n = fit;
  }
  if (lpResults) {
    std::vector<HGLYPH> glyphs;
    std::vector<LONG> widths;
    if (FONTOBJ* fo = platform::CreateFontObj(lay.font.file.empty() ? nullptr : lay.font.file.c_str(),
                                              lay.font.pixelHeight)) {
      platform::gdi::GlyphIndexes(fo, lpString, n, glyphs, widths);
      platform::DeleteFontObj(fo);
    }
    size_t g = 0;
    for (UINT i = 0; i < n; ++i) {
      bool pair = lpString[i] >= 0xD800 && lpString[i] < 0xDC00 && i + 1 < n && lpString[i + 1] >= 0xDC00 &&
                  lpString[i + 1] < 0xE000;
      WCHAR glyph = g < glyphs.size() ? static_cast<WCHAR>(glyphs[g]) : 0;
      for (UINT k = 0; k < (pair ? 2u : 1u); ++k) {
        UINT at = i + k;
        if (lpResults->lpGlyphs) lpResults->lpGlyphs[at] = glyph;
        if (lpResults->lpDx) lpResults->lpDx[at] = static_cast<int>(start[at + 1] - start[at]);
        if (lpResults->lpCaretPos) lpResults->lpCaretPos[at] = static_cast<int>(start[at]);
        if (lpResults->lpOrder) lpResults->lpOrder[at] = at;
        if (lpResults->lpClass) lpResults->lpClass[at] = 0;  // GCPCLASS_LATIN
        if (lpResults->lpOutString) lpResults->lpOutString[at] = lpString[at];
      }
      if (pair) ++i;
      ++g;
    }
    lpResults->nGlyphs = n;
    lpResults->nMaxFit = static_cast<int>(n);
  }
  double hx, hy;
  inv.ApplyVec(0, lay.ascent + lay.descent, hx, hy);
  LONG width = start[n] - start[0], height = std::abs(RoundL(std::hypot(hx, hy)));
  return static_cast<DWORD>(std::min<LONG>(width, 0xFFFF)) | (static_cast<DWORD>(std::min<LONG>(height, 0xFFFF)) << 16);
}

PLATFORM_API BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  if (c < 0 || (c && !lpString) || !psizl) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Layout lay;
  if (!LayOut(*s, lpString, static_cast<UINT>(c), false, nullptr, false, lay)) return FALSE;
  Matrix inv;
  if (!LogicalToDevice(s->a).Invert(inv)) return FALSE;
  double wx, wy, hx, hy;
  inv.ApplyVec(lay.endX, lay.endY, wx, wy);
  inv.ApplyVec(0, lay.ascent + lay.descent, hx, hy);
  psizl->cx = std::abs(RoundL(std::hypot(wx, wy)));
  psizl->cy = std::abs(RoundL(std::hypot(hx, hy)));
  return TRUE;
}

PLATFORM_API BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm) {
  if (!tm) return FALSE;
  std::memset(tm, 0, sizeof *tm);
  static const char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE sz{};
  if (!GetTextExtentPoint32W(hdc, kLetters, 52, &sz)) return FALSE;
  tm->tmHeight = sz.cy;
  tm->tmAscent = sz.cy * 4 / 5;
  tm->tmDescent = sz.cy - tm->tmAscent;
  tm->tmAveCharWidth = (sz.cx / 26 + 1) / 2;
  tm->tmMaxCharWidth = tm->tmAveCharWidth * 2;
  tm->tmWeight = FW_NORMAL;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = u'?';
  tm->tmBreakChar = u' ';
  tm->tmPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  return TRUE;
}
