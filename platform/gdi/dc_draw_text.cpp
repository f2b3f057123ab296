// Text: the DC's font realized from the installed faces (fontconfig's
// match), the layout of a string in device pixels (advances, alignment,
// spacing, lpDx) along the font's escapement, opaque and clipping
// rectangles, underline and strike-out bars.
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

// Ascent plus descent of the face per pixel of em height, for the cell
// heights (positive lfHeight).
double CellPerEm(const platform::fonts::Face& face) {
  static std::mutex lock;
  static std::map<platform::fonts::Face, double> cache;
  std::lock_guard<std::mutex> g(lock);
  auto it = cache.find(face);
  if (it != cache.end()) return it->second;
  double r = 1.0;
  if (FONTOBJ* fo = platform::CreateFontObj(face, 1000)) {
    LONG asc = 0, desc = 0;
    if (platform::FontMetrics(fo, asc, desc) && asc + desc > 0) r = (asc + desc) / 1000.0;
    platform::DeleteFontObj(fo);
  }
  cache[face] = r;
  return r;
}

constexpr double kTenthToRadian = M_PI / 1800.0;

// The visible turn of the logical x axis in tenths of a degree
// counter-clockwise (0 for a mapping that mirrors).
LONG AxisTurn(const Matrix& l2d) {
  if (l2d.Det() <= 0) return 0;
  double vx, vy;
  l2d.ApplyVec(1, 0, vx, vy);
  return static_cast<LONG>(std::lround(std::atan2(-vy, vx) / kTenthToRadian));
}

// The DC's font for the device.
DcFont RealizeFont(const DcDrawState& s) {
  const DcAttrs& a = s.a;
  DcFont f;
  if (a.fontObj) f.logFont = a.fontObj->logFont;
  f.face = platform::fonts::MatchLogFont(f.logFont);
  Matrix l2d = LogicalToDevice(a);
  double vx, vy;
  l2d.ApplyVec(0, f.logFont.lfHeight, vx, vy);
  double h = std::hypot(vx, vy);
  double em;
  if (f.logFont.lfHeight == 0)
    em = (s.info.dpiY > 0 ? s.info.dpiY : 96) * 12.0 / 72.0;  // 12 points
  else if (f.logFont.lfHeight < 0)
    em = h;
  else
    em = h / CellPerEm(f.face);
  f.pixelHeight = std::max<LONG>(1, std::min<LONG>(2000, RoundL(em)));
  // The glyphs turn with the escapement (in the advanced graphics mode by
  // their own orientation) and with the world transform's turn.
  const int mode = a.textGlyphMode ? a.textGlyphMode : a.graphicsMode;
  LONG turn = mode == GM_ADVANCED ? f.logFont.lfOrientation : f.logFont.lfEscapement;
  f.angle = (turn % 3600 + AxisTurn(l2d)) % 3600;
  if (f.angle < 0) f.angle += 3600;
  return f;
}

// A device vector turned counter-clockwise on the page (y grows down) by
// the font's escapement.
struct Turn {
  double co = 1, si = 0;
  explicit Turn(LONG tenths) {
    if (tenths % 3600) co = std::cos(tenths * kTenthToRadian), si = std::sin(tenths * kTenthToRadian);
  }
  bool None() const { return si == 0 && co == 1; }
  void Apply(double& x, double& y) const {
    double nx = x * co + y * si, ny = -x * si + y * co;
    x = nx;
    y = ny;
  }
};

struct Layout {
  DcFont font;
  std::vector<double> ox, oy;  // offsets of each glyph from the start, device
  double endX = 0, endY = 0;   // offset after the last glyph
  LONG ascent = 0, descent = 0;
  double downX = 0, downY = 1;  // a pixel from the ascent towards the descent
};

// Advances of the string in device pixels: lpDx (logical units, dx and dy
// pairs with ETO_PDY) or the font's advances and the character extra;
// `turned`: along the escapement (measuring calls take them level).
bool LayOut(const DcDrawState& s, const WCHAR* text, UINT c, bool glyphs, const INT* dx, bool pdy, Layout& lay,
            bool turned = true) {
  const DcAttrs& a = s.a;
  lay.font = RealizeFont(s);
  FONTOBJ* fo = platform::CreateFontObj(lay.font.face.file.empty() ? platform::fonts::DefaultFace() : lay.font.face,
                                        lay.font.pixelHeight);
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
  const Turn turn(turned ? lay.font.logFont.lfEscapement : 0);
  turn.Apply(lay.downX, lay.downY);
  double x = 0, y = 0;
  for (UINT i = 0; i < c; ++i) {
    lay.ox.push_back(x);
    lay.oy.push_back(y);
    turn.Apply(adv[i], advY[i]);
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

int platform::draw::SetTextGlyphMode(HDC hdc, int mode) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return 0;
  int old = s->a.textGlyphMode;
  s->a.textGlyphMode = mode;
  return old;
}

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
  // The reference point and the alignment (the vertical one across the
  // base line, which the escapement turns).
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
  if (v == TA_TOP) sx += lay.ascent * lay.downX, sy += lay.ascent * lay.downY;
  else if (v == TA_BOTTOM) sx -= lay.descent * lay.downX, sy -= lay.descent * lay.downY;
  const bool turned = lay.downX != 0 || lay.downY != 1;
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
  // The text's cell: from the start to the end along the base line, from
  // the ascent to the descent across it.
  auto cell = [&](double from, double to) {
    const double ux = -lay.downX, uy = -lay.downY;  // towards the ascent
    return std::vector<DPoint>{{sx + ux * from, sy + uy * from},
                               {sx + lay.endX + ux * from, sy + lay.endY + uy * from},
                               {sx + lay.endX + ux * to, sy + lay.endY + uy * to},
                               {sx + ux * to, sy + uy * to}};
  };
  auto boundsOf = [](const std::vector<DPoint>& quad) {
    double x0 = quad[0].x, y0 = quad[0].y, x1 = x0, y1 = y0;
    for (const DPoint& p : quad) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    return RECTL{RoundL(std::floor(x0)), RoundL(std::floor(y0)), RoundL(std::ceil(x1)), RoundL(std::ceil(y1))};
  };
  double x0 = std::min(sx, sx + lay.endX), x1 = std::max(sx, sx + lay.endX);
  RECTL box = turned ? boundsOf(cell(-lay.descent, lay.ascent))
                     : RECTL{RoundL(std::floor(x0)), Plus(RoundL(sy), -int64_t{lay.ascent}), RoundL(std::ceil(x1)),
                             Plus(RoundL(sy), lay.descent)};
  // Turned text fills its turned cell and draws its bars as figures of
  // their own: the op's rectangles stand level on the page.
  std::vector<std::vector<DPoint>> before, after;
  if (useRect && (options & ETO_OPAQUE)) {
    op.opaque = true;
    op.opaqueRect = rect;
  } else if (a.bkMode == OPAQUE && turned) {
    before.push_back(cell(-lay.descent, lay.ascent));
  } else if (a.bkMode == OPAQUE) {
    op.opaque = true;
    op.opaqueRect = box;
  }
  // Underline below the base line, strike-out through the middle of the
  // lower-case letters; both as thick as a fourteenth of the em.
  LONG thick = std::max<LONG>(1, RoundL(lay.font.pixelHeight / 14.0));
  std::vector<std::pair<double, double>> bars;  // from and to, towards the ascent
  if (lay.font.logFont.lfUnderline) {
    double top = -std::max<LONG>(1, lay.descent / 3);
    bars.emplace_back(top - thick, top);
  }
  if (lay.font.logFont.lfStrikeOut) {
    double top = RoundL(lay.ascent * 0.3);
    bars.emplace_back(top - thick, top);
  }
  for (const auto& [from, to] : bars) {
    if (turned) {
      after.push_back(cell(from, to));
      continue;
    }
    LONG top = Plus(RoundL(sy), -int64_t{RoundL(to)});
    op.extraRects.push_back(RECTL{box.left, top, box.right, Plus(top, thick)});
  }
  op.dest = Union(box, op.opaque ? op.opaqueRect : RECTL{0, 0, 0, 0});
  // Glyphs reach past their advance by a little: the bounds allow for it
  // (all round for turned glyphs).
  op.dest.left = Plus(op.dest.left, -int64_t{lay.font.pixelHeight / 2});
  op.dest.right = Plus(op.dest.right, lay.font.pixelHeight / 2);
  if (turned) {
    op.dest.top = Plus(op.dest.top, -int64_t{lay.font.pixelHeight / 2});
    op.dest.bottom = Plus(op.dest.bottom, lay.font.pixelHeight / 2);
  }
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
  // A figure in the text's or the background's colour, solid.
  auto figure = [&](const std::vector<DPoint>& quad, COLORREF color) {
    DeviceOp f;
    f.kind = DeviceOp::FillPath;
    f.clip = clip;
    f.brush.kind = platform::DcBrush::Solid;
    f.brush.color = color;
    f.mix = R2_COPYPEN | (R2_COPYPEN << 8);
    f.fillMode = FP_ALTERNATEMODE;
    for (const DPoint& p : quad) f.path.points.push_back(POINTFIX{ToFix(p.x), ToFix(p.y)});
    f.path.types = {PT_MOVETO, PT_LINETO, PT_LINETO, static_cast<BYTE>(PT_LINETO | PT_CLOSEFIGURE)};
    f.dest = boundsOf(quad);
    f.dest.right = Plus(f.dest.right, 1);
    f.dest.bottom = Plus(f.dest.bottom, 1);
    return Submit(hdc, f);
  };
  BOOL ok = TRUE;
  for (const auto& q : before) ok = figure(q, a.bkColor) && ok;
  ok = Submit(hdc, op) && ok;
  for (const auto& q : after) ok = figure(q, a.textColor) && ok;
  return ok;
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
  if (!LayOut(*s, lpString, n, false, nullptr, false, lay, false)) return 0;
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
    if (FONTOBJ* fo = platform::CreateFontObj(lay.font.face, lay.font.pixelHeight)) {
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
  if (!LayOut(*s, lpString, static_cast<UINT>(c), false, nullptr, false, lay, false)) return FALSE;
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
