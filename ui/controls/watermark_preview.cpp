// VEKPAGE_WATERMARK_CTL: the state block, the WPM_* messages and the paint
// (see watermark_preview.h). All arithmetic is in integers, divisions
// truncating, with the preview's table of sines.
#include "ui/controls/watermark_preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_surface.h"
#include "platform/window/paint.h"
#include "ui/controls/layout_preview.h"

namespace {

// The window's extra bytes at offset 0 hold the state block's handle. They are 0 before WM_CREATE
// stores it and after WM_DESTROY clears it, so callers test for null.
HGLOBAL StateBlock(HWND hwnd) { return reinterpret_cast<HGLOBAL>(GetWindowLongPtrW(hwnd, 0)); }

// Two values travel in one LPARAM as signed 16-bit halves. The cast to SHORT keeps the sign, so a
// low half of 0xFFFB is read as -5.
SHORT Low(LPARAM v) { return static_cast<SHORT>(static_cast<ULONG_PTR>(v) & 0xFFFF); }
SHORT High(LPARAM v) { return static_cast<SHORT>((static_cast<ULONG_PTR>(v) >> 16) & 0xFFFF); }

// Products with the table's sines (x 10000).
LONG Mul(LONG length, LONG sine) { return static_cast<LONG>(static_cast<int64_t>(length) * sine / 10000); }

// s and c are looked up for an angle of 0 to 90 and serve as lengths only; the direction has to
// come from the quadrant.
struct Angle {
  INT theta;    // 0..359
  INT quadrant; // 0: 0-90, 1: 91-180, 2: 181-270, 3: 271-359
  LONG s, c;    // table sine and cosine of the distance to the horizontal
};

// Brings any angle into 0..359 and measures it from the nearer horizontal. For example -30 becomes
// 330, quadrant 3, alpha 30, so s is the sine of 30 and c the sine of 60.
Angle MakeAngle(INT degrees) {
  Angle a{};
  // The remainder of a negative number is negative in C++, hence the added 360 and the second
  // remainder.
  a.theta = ((degrees % 360) + 360) % 360;
  INT alpha;
  if (a.theta <= 90) a.quadrant = 0, alpha = a.theta;
  else if (a.theta <= 180) a.quadrant = 1, alpha = 180 - a.theta;
  else if (a.theta <= 270) a.quadrant = 2, alpha = a.theta - 180;
  else a.quadrant = 3, alpha = 360 - a.theta;
  a.s = PreviewSine(alpha);
  a.c = PreviewSine(90 - alpha);
  return a;
}

// The bounding box of a width x height rectangle turned by the angle.
void TurnedBox(const Angle& a, LONG width, LONG height, LONG* bw, LONG* bh) {
  *bw = static_cast<LONG>((static_cast<int64_t>(width) * a.c + static_cast<int64_t>(height) * a.s) / 10000);
  *bh = static_cast<LONG>((static_cast<int64_t>(width) * a.s + static_cast<int64_t>(height) * a.c) / 10000);
}

// The F x G rectangle turned by the angle, its bounding box's top-left at
// (x, y), drawn as a closed line through its four corners.
void TurnedFrame(HDC dc, const Angle& a, LONG x, LONG y, LONG f, LONG g) {
  LONG bw, bh;
  TurnedBox(a, f, g, &bw, &bh);
  POINT p[5];
  // Half a turn leaves a rectangle's outline unchanged, so quadrants 0 and 2 share the corners of
  // a frame rising to the right, and 1 and 3 those of one falling to the right.
  if (a.quadrant == 0 || a.quadrant == 2) {
    p[0] = {x + Mul(g, a.s), y + bh};
    p[1] = {x + bw, y + Mul(g, a.c)};
    p[2] = {x + Mul(f, a.c), y};
    p[3] = {x, y + Mul(f, a.s)};
  } else {
    p[0] = {x + Mul(g, a.s), y};
    p[1] = {x + bw, y + Mul(f, a.s)};
    p[2] = {x + Mul(f, a.c), y + bh};
    p[3] = {x, y + Mul(g, a.c)};
  }
  // Polyline does not close a figure by itself, so the fifth point repeats the first.
  p[4] = p[0];
  Polyline(dc, p, 5);
}

// The whole part of the square root: 24 gives 4. The floating-point result is only a first guess;
// the two loops correct it with 64-bit products, which a LONG could overflow.
LONG Root(int64_t squares) {
  LONG r = static_cast<LONG>(std::sqrt(static_cast<double>(squares)));
  while (static_cast<int64_t>(r) * r > squares) --r;
  while (static_cast<int64_t>(r + 1) * (r + 1) <= squares) ++r;
  return r;
}

// The tiled copies: a lattice of the text over the whole page.
void DrawTiled(HDC mem, const Angle& a, LONG w, LONG h, const RECT& page, POINT origin, const WCHAR* glyphs,
               UINT count) {
  const LONG wc = Mul(w, a.c), ws = Mul(w, a.s), hc = Mul(h, a.c), hs = Mul(h, a.s);
  POINT t{}, v{}, sr{}, sc{};
  // t is one text width along the baseline and v one text height from the top of the text to its
  // bottom. The steps sr and sc are chosen from them so that in every quadrant a row step goes
  // right and down and a column step right and up. That lets the loops below use one scheme for
  // all angles.
  switch (a.quadrant) {
    case 0: t = {wc, -ws}, v = {hs, hc}, sr = v, sc = t; break;
    case 1: t = {-wc, -ws}, v = {hs, -hc}, sr = {-t.x, -t.y}, sc = v; break;
    case 2: t = {-wc, ws}, v = {-hs, -hc}, sr = {-v.x, -v.y}, sc = {-t.x, -t.y}; break;
    default: t = {wc, ws}, v = {-hs, hc}, sr = t, sc = {-v.x, -v.y}; break;
  }
  LONG lr = Root(static_cast<int64_t>(sr.x) * sr.x + static_cast<int64_t>(sr.y) * sr.y);
  LONG lc = Root(static_cast<int64_t>(sc.x) * sc.x + static_cast<int64_t>(sc.y) * sc.y);
  // Both lengths are divisors below, so a step of length zero counts as 1.
  if (lr == 0) lr = 1;
  if (lc == 0) lc = 1;
  const LONG pw = page.right - page.left, ph = page.bottom - page.top;
  LONG rows, firstColumn, lastColumn;
  // The page's corners are projected on the two step directions: the bottom right one limits the
  // rows, the bottom left and top right ones the columns. With sine 0 and cosine 10000, a 100 x
  // 140 page, lr 20 and lc 40, rows is 8 and the columns run from -1 to 3.
  if (a.quadrant == 0 || a.quadrant == 2) {
    rows = (Mul(pw, a.s) + Mul(ph, a.c)) / lr + 1;
    firstColumn = -(Mul(ph, a.s) / lc) - 1;
    lastColumn = Mul(pw, a.c) / lc + 1;
  } else {
    rows = (Mul(pw, a.c) + Mul(ph, a.s)) / lr + 1;
    firstColumn = -(Mul(ph, a.c) / lc) - 1;
    lastColumn = Mul(pw, a.s) / lc + 1;
  }
  for (LONG r = 0; r <= rows; ++r) {
    for (LONG j = firstColumn; j <= lastColumn; ++j) {
      POINT p{origin.x + r * sr.x + j * sc.x, origin.y + r * sr.y + j * sc.y};
      // p is the bottom left of the text, as TA_BOTTOM sets it, so the other corners lie along t
      // and against v.
      const POINT corners[4] = {p, {p.x + t.x, p.y + t.y}, {p.x - v.x, p.y - v.y}, {p.x - v.x + t.x, p.y - v.y + t.y}};
      RECT box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
      for (const POINT& q : corners) {
        box.left = std::min(box.left, q.x), box.right = std::max(box.right, q.x);
        box.top = std::min(box.top, q.y), box.bottom = std::max(box.bottom, q.y);
      }
      // Copies wholly off the page are skipped; one that only touches the edge is still drawn and
      // clipped.
      if (box.right < page.left || box.left > page.right || box.bottom < page.top || box.top > page.bottom) continue;
      // Each copy is cut at the page's edge; the text colour fills its glyphs.
      ExtTextOutW(mem, p.x, p.y, ETO_GLYPH_INDEX | ETO_CLIPPED, &page, glyphs, count, nullptr);
    }
  }
}

// Runs at each paint but makes a palette only once per colour, and only on a palette display that
// cannot show the colour exactly. The state owns the result; WPM_SETCOLOR and WM_DESTROY delete
// it.
void MakePalette(HDC screen, WatermarkPreviewState* s) {
  if (s->palette) return;
  if (GetNearestColor(screen, s->color) == s->color) return;
  if (!(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE)) return;
  const int size = GetDeviceCaps(screen, SIZEPALETTE);
  if (size <= 0) return;
  std::vector<BYTE> bytes(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(size));
  auto* lp = reinterpret_cast<LOGPALETTE*>(bytes.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<WORD>(size);
  // Starting from the system's entries keeps the other colours as they are; only the middle one is
  // replaced.
  GetSystemPaletteEntries(screen, 0, static_cast<UINT>(size), lp->palPalEntry);
  // The paint selects this entry with PALETTEINDEX(size / 2), so both places must use the same
  // index.
  PALETTEENTRY& middle = lp->palPalEntry[size / 2];
  middle.peRed = GetRValue(s->color);
  middle.peGreen = GetGValue(s->color);
  middle.peBlue = GetBValue(s->color);
  // PC_RESERVED keeps other windows from matching their colours to this entry.
  middle.peFlags = PC_RESERVED;
  s->palette = CreatePalette(lp);
}

}  // namespace

// The frame and the page's edge go straight to dc. The page's contents are composed in a memory
// bitmap as large as the control, so both use the same coordinates, and then only the page's
// rectangle is copied.
void PaintWatermarkPreview(HDC dc, WatermarkPreviewState* s, LONG cw, LONG ch) {
  if (!s) return;
  HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HPEN highlight = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  // 1. The sunken frame of the client area.
  HGDIOBJ ownPen = SelectObject(dc, shadow);
  // The four lines form one path, each LineTo starting where the last ended: up and right in the
  // shadow colour, then down and back left in the highlight. Changing the order would move the
  // colours to other edges.
  MoveToEx(dc, 0, ch - 1, nullptr);
  LineTo(dc, 0, 0);
  LineTo(dc, cw - 1, 0);
  SelectObject(dc, highlight);
  LineTo(dc, cw - 1, ch - 1);
  LineTo(dc, 0, ch - 1);
  SelectObject(dc, ownPen);
  // 2. The page at scale, centred. A control of 16 pixels or less on its
  // smaller side has no room for a page: it shows the frame only.
  const LONG room = std::min(cw, ch) - 16;
  // The state block starts zero-filled, so there is no page until WPM_SETPAPERSIZE has given both
  // sides.
  const bool hasPage = s->pageWidth > 0 && s->pageLength > 0 && room > 0;
  LONG a = 1, W = 0, H = 0, left = 0, top = 0;
  if (hasPage) {
    // a is the number of page units per pixel, times 100. A 2100 x 2970 page with room 184 gives a
    // = 1614, W = 130 and H = 184. The lower limit of 1 keeps the divisions by a valid.
    a = std::max<LONG>(1, std::max<LONG>(s->pageWidth, s->pageLength) * 100 / room);
    W = s->pageWidth * 100 / a;
    H = s->pageLength * 100 / a;
    left = (cw - W) / 2;
    top = (ch - H) / 2;
    HGDIOBJ ownBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // The rectangle lies one pixel outside the page, so the final copy does not cover it. The
    // lines after it double its right and lower edges.
    Rectangle(dc, left - 1, top - 1, left + W + 1, top + H + 1);
    MoveToEx(dc, left + W + 1, top, nullptr);
    LineTo(dc, left + W + 1, top + H + 1);
    LineTo(dc, left, top + H + 1);
    SelectObject(dc, ownBrush);
  }
  auto px = [a](LONG points) { return points * 100 / a; };
  // 3. A palette when the display needs one for the text colour.
  MakePalette(dc, s);
  // 4. The page is composed off-screen.
  HDC mem = CreateCompatibleDC(dc);
  // The bitmap is made to match dc, because a new memory DC holds a monochrome bitmap and would
  // give a monochrome one.
  HBITMAP bitmap = mem ? CreateCompatibleBitmap(dc, std::max<LONG>(1, cw), std::max<LONG>(1, ch)) : nullptr;
  HGDIOBJ ownBitmap = bitmap ? SelectObject(mem, bitmap) : nullptr;
  HFONT font = nullptr;
  HGDIOBJ ownFont = nullptr;
  UINT ownAlign = 0;
  COLORREF ownColor = 0;
  int ownMode = 0;
  if (mem && bitmap) {
    PatBlt(mem, 0, 0, cw, ch, WHITENESS);
    if (hasPage) {
      // 5. The font at the page's scale, turned by the angle.
      const Angle turn = MakeAngle(s->angle);
      LOGFONTW lf = s->font;
      // Width 0 lets GDI choose the width that suits the height.
      lf.lfWidth = 0;
      // Size times 100 / a, rounded to nearest, plus 2 pixels. Size 480 at a = 1614 gives 97614 /
      // 3228 = 30, so 32. The size is read as unsigned.
      lf.lfHeight = static_cast<LONG>((a + static_cast<int64_t>(static_cast<USHORT>(s->size)) * 200) / (2 * a) + 2);
      // GDI counts the escapement in tenths of a degree, so 330 becomes 3300.
      lf.lfEscapement = static_cast<LONG>(static_cast<UINT>(turn.theta) * 10);
      font = CreateFontIndirectW(&lf);
      ownFont = font ? SelectObject(mem, font) : nullptr;
      ownMode = SetBkMode(mem, TRANSPARENT);
      HPALETTE ownPalette = nullptr;
      COLORREF textColor = s->color;
      int paletteSize = 0;
      if (s->palette) {
        paletteSize = GetDeviceCaps(dc, SIZEPALETTE);
        // The palette must be selected and realized before a PALETTEINDEX colour can refer to its
        // entry.
        ownPalette = SelectPalette(mem, s->palette, FALSE);
        RealizePalette(mem);
        textColor = PALETTEINDEX(paletteSize / 2);
      }
      ownColor = SetTextColor(mem, textColor);
      // Text is placed by the bottom left of its cell; ref below and the corners in DrawTiled rely
      // on this.
      ownAlign = SetTextAlign(mem, TA_BOTTOM);
      // 6. Measures and the placing area.
      const bool tiled = s->position == 7;
      const int length = lstrlenW(s->text);
      SIZE extent{};
      // GDI measures the text as if it were horizontal, whatever the escapement, so the turned box
      // is worked out separately below.
      GetTextExtentPoint32W(mem, s->text, length, &extent);
      LONG w = extent.cx, h = extent.cy;
      // One blank is added to the width so that neighbouring copies on a line do not touch.
      if (tiled) {
        SIZE blank{};
        GetTextExtentPoint32W(mem, u" ", 1, &blank);
        w += blank.cx;
      }
      const LONG marginX = px(s->marginX), marginY = px(s->marginY);
      // A single watermark keeps to the larger of the page margin and the device offset. Tiling
      // uses the plain margin and ignores the offsets.
      const LONG mx = tiled ? marginX : px(std::max(s->marginX, s->deviceOffsetX));
      const LONG my = tiled ? marginY : px(std::max(s->marginY, s->deviceOffsetY));
      const LONG offX = tiled ? 0 : px(s->offsetX), offY = tiled ? 0 : px(s->offsetY);
      // The offset moves the placing area but does not shrink it; only the margins reduce AW and
      // AH.
      const LONG areaLeft = left + mx + offX, areaTop = top + my + offY;
      const LONG AW = W - 2 * mx, AH = H - 2 * my;
      // 7. The turned text box and the text's reference point in it.
      LONG bw, bh;
      TurnedBox(turn, w, h, &bw, &bh);
      POINT ref{};
      // The text's bottom left corner, measured from the top left of its turned box. At 0 degrees
      // it is (0, bh); at 180 the text is upside down and it is (bw, 0).
      switch (turn.quadrant) {
        case 0: ref = {Mul(h, turn.s), bh}; break;
        case 1: ref = {bw, Mul(w, turn.s)}; break;
        case 2: ref = {Mul(w, turn.c), 0}; break;
        default: ref = {0, Mul(h, turn.c)}; break;
      }
      // 8. The outline box.
      const SHORT outline = tiled ? 0 : s->outline;
      const bool big = static_cast<USHORT>(s->size) >= 222;
      LONG I = bw, M = bh, d = 0;
      // With h = 30 and w = 100, G is 40 and F is 116. The outer frame then adds 3 pixels on each
      // side, or 4 when big.
      const LONG G = h * 120 / 100 + 4, F = w + 2 * (G - h) - 4;
      const LONG outerF = F + (big ? 8 : 6), outerG = G + (big ? 8 : 6);
      if (outline == 1) {
        // The text's diagonal as diameter holds the text at any angle: 30 x 40 gives 50.
        d = Root(static_cast<int64_t>(w) * w + static_cast<int64_t>(h) * h);
        I = M = d;
      } else if (outline == 2) {
        TurnedBox(turn, F, G, &I, &M);
      } else if (outline == 3) {
        TurnedBox(turn, outerF, outerG, &I, &M);
      }
      // 9. The outline box in the placing area; the text box centred in it.
      LONG x, y;
      // Positions 0 to 2 are the top row and 4 to 6 the bottom row, each from left to right; any
      // other value is centred both ways. With AW 100 and I 40, x is 0, 30 or 60.
      switch (s->position) {
        case 0: case 4: x = 0; break;
        case 2: case 6: x = AW - I; break;
        default: x = AW / 2 - I / 2; break;
      }
      switch (s->position) {
        case 0: case 1: case 2: y = 0; break;
        case 4: case 5: case 6: y = AH - M; break;
        default: y = AH / 2 - M / 2; break;
      }
      x += areaLeft;
      y += areaTop;
      const POINT at{x + I / 2 - bw / 2 + ref.x, y + M / 2 - bh / 2 + ref.y};
      // 10. The outline in the text colour.
      if (length > 0 && outline >= 1 && outline <= 3) {
        const int width = outline == 3 ? (big ? 2 : 1) : (big ? 3 : 2);
        HPEN pen = CreatePen(PS_SOLID, width, s->color);
        HGDIOBJ ownOutlinePen = SelectObject(mem, pen);
        if (outline == 1) {
          // Ellipse also fills its inside with the DC's brush, so the outline has to be drawn
          // before the text.
          Ellipse(mem, x - 2, y - 2, x + d + 2, y + d + 2);
        } else if (outline == 2) {
          TurnedFrame(mem, turn, x, y, F, G);
        } else {
          TurnedFrame(mem, turn, x, y, outerF, outerG);
          LONG ibw, ibh;
          TurnedBox(turn, F, G, &ibw, &ibh);
          // Half the difference of the two bounding boxes centres the inner frame in the outer one
          // at any angle.
          TurnedFrame(mem, turn, x + (I - ibw) / 2, y + (M - ibh) / 2, F, G);
        }
        SelectObject(mem, ownOutlinePen);
        DeleteObject(pen);
      }
      // 11. The text, from its glyph indices.
      if (length > 0 && static_cast<USHORT>(s->size) >= 5) {
        WCHAR glyphs[kPreviewTextChars] = {};
        GCP_RESULTSW results{};
        results.lStructSize = sizeof results;
        results.lpGlyphs = glyphs;
        results.nGlyphs = kPreviewTextChars;
        GetCharacterPlacementW(mem, s->text, length, 0, &results, 0);
        // nGlyphs is the array's capacity on the way in and the number of glyphs on the way out;
        // the limit keeps the count within the array.
        const UINT count = std::min<UINT>(results.nGlyphs, kPreviewTextChars);
        if (s->palette) RealizePalette(mem);
        if (!tiled) {
          // The clip uses the plain page margins, so text moved by an offset is cut there.
          const RECT clip{left + marginX, top + marginY, left + W - marginX, top + H - marginY};
          ExtTextOutW(mem, at.x, at.y, ETO_GLYPH_INDEX | ETO_CLIPPED, &clip, glyphs, count, nullptr);
        } else {
          HBRUSH brush = CreateSolidBrush(s->color);
          HGDIOBJ ownBrush = SelectObject(mem, brush);
          const RECT page{left, top, left + W, top + H};
          DrawTiled(mem, turn, w, h, page, POINT{left + marginX, top + marginY}, glyphs, count);
          // A stock brush takes the place of ours, since a brush must not be deleted while it is
          // selected.
          SelectObject(mem, GetStockObject(BLACK_BRUSH));
          (void)ownBrush;
          DeleteObject(brush);
        }
      }
      if (ownPalette) SelectPalette(mem, ownPalette, FALSE);
    }
    // 12. The page to the screen in one copy.
    if (hasPage) {
      SetTextAlign(mem, ownAlign);
      SetTextColor(mem, ownColor);
      // The font has to leave the DC before it can be deleted below.
      if (ownFont) SelectObject(mem, ownFont);
      SetBkMode(mem, ownMode);
      // On a palette display the screen must use the same palette before the copy, or the bitmap's
      // indices would show other colours.
      HPALETTE screenPalette = s->palette ? SelectPalette(dc, s->palette, FALSE) : nullptr;
      if (s->palette) RealizePalette(dc);
      // Only the page's rectangle is copied, so outline strokes that run past the page are dropped
      // and the frame drawn earlier stays.
      BitBlt(dc, left, top, W, H, mem, left, top, SRCCOPY);
      if (screenPalette) SelectPalette(dc, screenPalette, FALSE);
    }
  }
  // 13. Free what the paint made.
  if (font) DeleteObject(font);
  // GDI does not delete a bitmap that is still selected, so the DC gets its own one back first.
  if (mem && ownBitmap) SelectObject(mem, ownBitmap);
  if (bitmap) DeleteObject(bitmap);
  if (mem) DeleteDC(mem);
  DeleteObject(black);
  DeleteObject(highlight);
  DeleteObject(shadow);
}

// Each message locks the state block only while it is handled. The WPM_* messages just store
// values; the drawing is done by a later WM_PAINT.
LRESULT CALLBACK WatermarkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      HGLOBAL block = GlobalAlloc(GHND, sizeof(WatermarkPreviewState));
      if (!block) {
        // DefWindowProc answers WM_CLOSE by destroying the window. The stored handle is still 0,
        // so WM_DESTROY then has nothing to free.
        SendMessageW(hwnd, WM_CLOSE, 0, 0);
        return 1;
      }
      SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(block));
      return 0;
    }
    case WM_DESTROY: {
      HGLOBAL block = StateBlock(hwnd);
      if (block) {
        if (auto* s = static_cast<WatermarkPreviewState*>(GlobalLock(block))) {
          // The palette is a GDI object that freeing the block would not release, so it goes
          // first.
          if (s->palette) DeleteObject(s->palette);
          GlobalUnlock(block);
        }
        GlobalFree(block);
        SetWindowLongPtrW(hwnd, 0, 0);
      }
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint run even without a state block, because they validate the update
      // region; otherwise WM_PAINT would keep coming.
      HDC dc = BeginPaint(hwnd, &ps);
      HGLOBAL block = StateBlock(hwnd);
      if (auto* s = block ? static_cast<WatermarkPreviewState*>(GlobalLock(block)) : nullptr) {
        RECT client;
        GetClientRect(hwnd, &client);
        PaintWatermarkPreview(dc, s, client.right - client.left, client.bottom - client.top);
        GlobalUnlock(block);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WPM_SETPAPERSIZE: case WPM_SETOFFSET: case WPM_SETFONT: case WPM_SETANGLE: case WPM_SETSIZE:
    case WPM_SETCOLOR: case WPM_SETTEXT: case WPM_SETPOSITION: case WPM_SETPAGEMARGINS: case WPM_SETDEVICEOFFSET:
    case WPM_SETOUTLINE: {
      HGLOBAL block = StateBlock(hwnd);
      auto* s = block ? static_cast<WatermarkPreviewState*>(GlobalLock(block)) : nullptr;
      if (!s) return 0;
      switch (msg) {
        case WPM_SETPAPERSIZE: s->pageWidth = Low(lParam), s->pageLength = High(lParam); break;
        case WPM_SETOFFSET: s->offsetX = Low(lParam), s->offsetY = High(lParam); break;
        case WPM_SETFONT:
          // The structure is copied, so the sender may discard its own afterwards; a null pointer
          // keeps the current font.
          if (lParam) s->font = *reinterpret_cast<const LOGFONTW*>(lParam);
          break;
        case WPM_SETANGLE: s->angle = Low(lParam); break;
        case WPM_SETSIZE: s->size = Low(lParam); break;
        case WPM_SETCOLOR: {
          const COLORREF color = static_cast<COLORREF>(lParam);
          // MakePalette does nothing while a palette exists, so one holding the old colour must be
          // dropped here for the next paint to make a new one.
          if (s->palette && color != s->color) {
            DeleteObject(s->palette);
            s->palette = nullptr;
          }
          s->color = color;
          break;
        }
        case WPM_SETTEXT: {
          auto* text = reinterpret_cast<LPCWSTR>(lParam);
          // A null pointer or "!" clears the text, and with no text neither glyphs nor outline are
          // drawn. Longer text is cut to kPreviewTextChars - 1 characters.
          if (!text || lstrcmpiW(text, u"!") == 0) s->text[0] = 0;
          else lstrcpynW(s->text, text, kPreviewTextChars);
          break;
        }
        case WPM_SETPOSITION: s->position = Low(lParam); break;
        case WPM_SETPAGEMARGINS: s->marginX = Low(lParam), s->marginY = High(lParam); break;
        case WPM_SETDEVICEOFFSET: s->deviceOffsetX = Low(lParam), s->deviceOffsetY = High(lParam); break;
        case WPM_SETOUTLINE: s->outline = Low(lParam); break;
      }
      GlobalUnlock(block);
      // A sender can set several values with wParam 0 and ask for a single repaint with the last
      // one.
      if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}
