// VEKLAYOUTPREVIEW_CTL: the window procedure, its state block, the paint
// with its sunken frame, the developer menu and the pages-per-sheet drawing.
#include "ui/controls/layout_preview.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/memory.h"
#include "platform/gdi/dc_draw.h"
#include "platform/window/image.h"
#include "platform/window/menu.h"
#include "platform/window/paint.h"
#include "ui/controls/custom_controls.h"
#include "ui/controls/layout_preview_draw.h"

namespace {

// Shows a small picture of a printed sheet: its shape, the pages on it, binding gutter, staple,
// punch holes and a folded corner for two-sided output. Private messages store settings in a
// per-window memory block without repainting; a separate redraw message invalidates the window
// once they are set. Painting locks that block, draws the sunken frame and picks a drawing routine
// by mode. For pages per sheet, all positions are first computed as a geometry record in pixels,
// and the drawing then works from that record. A developer menu changes the same settings.
const NupRow kNupTable[12] = {
    {1, 1, 0, 1, 1}, {1, 2, 0, 1, 1}, {2, 1, 1, 2, 1}, {2, 2, 1, 1, 2}, {4, 1, 0, 2, 2},  {4, 2, 0, 2, 2},
    {6, 1, 1, 3, 2}, {6, 2, 1, 2, 3}, {9, 1, 0, 3, 3}, {9, 2, 0, 3, 3}, {16, 1, 0, 4, 4}, {16, 2, 0, 4, 4},
};

// Hole offsets from the middle of the punched edge, in the same units as the paper sizes; they are
// scaled to pixels together with the sheet.
const int kHoles2[] = {-400, 400};
const int kHoles3[] = {-1080, 0, 1080};
const int kHoles4[] = {-1200, -400, 400, 1200};

struct MenuItem {
  UINT id;
  const char16_t* text;
};

// The ids tie this table to MenuCommand, which turns each range into a value by subtracting its
// first id. An entry with null text becomes a separator.
const MenuItem kMenu[] = {
    {60, u"1-UP"},         {61, u"2-UP"},          {62, u"4-UP"},          {63, u"6-UP"},
    {64, u"9-UP"},         {65, u"16-UP"},         {0, nullptr},           {66, u"1x2"},
    {67, u"4x2"},          {68, u"2x4"},           {69, u"3x4"},           {70, u"4x3"},
    {71, u"5x5"},          {0, nullptr},           {10, u"N-UP DEFAULT"},  {11, u"N-UP LRLR"},
    {12, u"N-UP LLRR"},    {13, u"N-UP RLRL"},     {14, u"N-UP RRLL"},     {0, nullptr},
    {20, u"Border"},       {0, nullptr},           {30, u"Duplex None"},   {31, u"Duplex Vert."},
    {32, u"Duplex Hori."}, {0, nullptr},           {40, u"Bainding none"}, {41, u"Bainding Left"},
    {42, u"Bainding Top"}, {43, u"Bainding Right"}, {44, u"Bainding Bottom"},
};

// Indexed by menu id minus 60, so the order must follow the first twelve commands of the menu.
// Values from 256 up hold columns in the high byte and rows in the low byte: 0x0402 is four
// columns by two rows.
const SHORT kMenuGrids[12] = {1, 2, 4, 6, 9, 16, 0x0102, 0x0402, 0x0204, 0x0304, 0x0403, 0x0505};

// The handle lives at offset 0 of the window's extra bytes, so the window class must reserve room
// for one pointer there. It is null before WM_CREATE has stored it and after WM_DESTROY.
HGLOBAL StateBlock(HWND hwnd) { return reinterpret_cast<HGLOBAL>(GetWindowLongPtrW(hwnd, 0)); }

// Both halves come back signed: a packed 40000 arrives as -25536. The geometry refuses output
// sizes that are not positive.
SHORT Low(ULONG_PTR v) { return static_cast<SHORT>(v & 0xFFFF); }
SHORT High(ULONG_PTR v) { return static_cast<SHORT>((v >> 16) & 0xFFFF); }

// Stores what a private message carries; FALSE for a message that is none.
BOOL Store(LayoutPreviewState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  ULONG_PTR l = static_cast<ULONG_PTR>(lParam);
  switch (msg) {
    case LPM_SETPAPERSIZE: s.paperWidth = Low(l), s.paperLength = High(l); break;
    case LPM_SETORIENTATION: s.orientation = Low(l); break;
    case LPM_SETBORDER: s.frameStyle = static_cast<INT>(l & 0xFFFF); break;
    case LPM_SETMAXPAPERSIZE: s.maxWidth = Low(l), s.maxLength = High(l); break;
    case LPM_SETNUPGRID: s.gridCode = Low(l), s.pageOrder = High(l); break;
    case LPM_SETDUPLEX: s.twoSided = Low(wParam); break;
    case LPM_SETBINDING: s.bindingEdge = Low(wParam), s.bindingMargin = Low(l); break;
    case LPM_SETOUTPUTSIZE: s.outputWidth = Low(l), s.outputLength = High(l); break;
    case LPM_SETMODE: s.mode = Low(wParam); break;
    case LPM_SETFINISHING: s.punchCode = Low(wParam), s.stapleCorner = Low(l); break;
    case LPM_SETPOSTER: s.posterTiles = Low(wParam), s.posterColumns = Low(l), s.posterRows = High(l); break;
    case LPM_SETREGISTMARKS: s.registMarks = static_cast<INT>(wParam); break;
    case LPM_SETOVERLAP: s.overlap = static_cast<INT>(wParam); break;
    case LPM_SETOVERLAPWIDTH: s.overlapWidth = Low(wParam); break;
    case LPM_SETPOSTERDIRECTION: s.posterDirection = Low(wParam); break;
    case LPM_SETRIGHTTOLEFT: s.rightToLeft = Low(wParam); break;
    case LPM_SET2UP: s.twoUp = Low(wParam); break;
    case LPM_SETRESOURCELIBRARY: s.pictures = reinterpret_cast<HMODULE>(wParam); break;
    case LPM_SETCOLOR: s.colour = static_cast<INT>(wParam & 0xFFFF); break;
    case LPM_SETSIGNATURE: s.signature = static_cast<INT>(lParam); break;
    default: return FALSE;
  }
  return TRUE;
}

void MenuCommand(LayoutPreviewState& s, UINT id) {
  // For example, id 68 gives kMenuGrids[8], 0x0204, two columns by four rows. An id outside all
  // the ranges changes nothing.
  if (id >= 60 && id <= 71) s.gridCode = kMenuGrids[id - 60];
  else if (id >= 10 && id <= 14) s.pageOrder = static_cast<SHORT>(id - 10);
  else if (id == 20) s.frameStyle = s.frameStyle ? 0 : 1;
  else if (id >= 30 && id <= 32) s.twoSided = static_cast<SHORT>(id - 30);
  else if (id >= 40 && id <= 44) s.bindingEdge = static_cast<SHORT>(id - 40);
}

void ShowDeveloperMenu(HWND hwnd, LPARAM lParam) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  for (const MenuItem& item : kMenu)
    AppendMenuW(menu, item.text ? MF_STRING : MF_SEPARATOR, item.id, item.text);
  ULONG_PTR l = static_cast<ULONG_PTR>(lParam);
  POINT p{static_cast<LONG>(l & 0xFFFF), static_cast<LONG>((l >> 16) & 0xFFFF)};
  ClientToScreen(hwnd, &p);
  // Without TPM_RETURNCMD the choice comes back to this window as WM_COMMAND, where it is stored
  // and the preview repainted.
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_LEFTBUTTON, p.x, p.y, 0, hwnd, nullptr);
  DestroyMenu(menu);
}

void Paint(HWND hwnd, HDC dc) {
  HGLOBAL block = StateBlock(hwnd);
  // The block is moveable memory, so the state pointer is valid until the unlock at the end of the
  // paint; the drawing routines borrow it by reference during that time.
  auto* s = block ? static_cast<LayoutPreviewState*>(GlobalLock(block)) : nullptr;
  if (!s) return;
  PreviewPens pens{CreatePen(PS_SOLID, 1, RGB(0, 0, 0)), CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT)),
                   CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)),
                   CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE))};
  RECT client;
  GetClientRect(hwnd, &client);
  LONG r = client.right - 1, b = client.bottom - 1;
  // The DC's own pen is kept, since a pen still selected into a DC cannot be deleted. It is
  // selected again before the four pens are destroyed.
  HGDIOBJ own = SelectObject(dc, pens.shadow);
  MoveToEx(dc, 0, b, nullptr);
  LineTo(dc, 0, 0);
  LineTo(dc, r, 0);
  SelectObject(dc, pens.highlight);
  // Continues from the top right corner where the shadow line ended. LineTo leaves out its end
  // point, so the corner pixel takes the highlight colour, while the bottom left pixel keeps the
  // shadow drawn first.
  LineTo(dc, r, b);
  LineTo(dc, 0, b);
  SelectObject(dc, own);
  // A mode other than these three leaves just the sunken frame.
  switch (s->mode) {
    case 0: DrawNupPreview(hwnd, dc, *s, client, pens); break;
    case 1: DrawBookletPreview(hwnd, dc, *s, client, pens); break;
    case 2: DrawPosterPreview(hwnd, dc, *s, client, pens); break;
    default: break;
  }
  SelectObject(dc, own);
  DeleteObject(pens.black);
  DeleteObject(pens.highlight);
  DeleteObject(pens.shadow);
  DeleteObject(pens.face);
  GlobalUnlock(block);
}

// Polygon region of n points, alternate fill, made the clip (the previous
// clip region deleted).
void ClipTo(HDC dc, HRGN* current, const POINT* pts, int n) {
  // SelectClipRgn works with a copy of the region, so the old one can be deleted at once. The
  // caller owns the region left in current and deletes it when drawing ends.
  HRGN rgn = CreatePolygonRgn(pts, n, ALTERNATE);
  SelectClipRgn(dc, rgn);
  if (*current) DeleteObject(*current);
  *current = rgn;
}

}  // namespace

// Codes from 256 up are split into columns and rows and accept any orientation; smaller ones must
// match a table row in both page count and orientation. So 0x0403 gives 12 pages, turned, 4 by 3,
// while a plain 8 finds nothing. On FALSE the row is left as it was.
BOOL FindNupRow(INT gridCode, INT orientation, NupRow* row) {
  if (gridCode >= 256) {
    SHORT c = static_cast<SHORT>((gridCode >> 8) & 0xFF), r = static_cast<SHORT>(gridCode & 0xFF);
    // A zero count would later be a divisor in the cell size calculation.
    if (c == 0 || r == 0) return FALSE;
    *row = NupRow{static_cast<SHORT>(c * r), static_cast<SHORT>(orientation), static_cast<SHORT>(c != r ? 1 : 0), c, r};
    return TRUE;
  }
  for (const NupRow& t : kNupTable)
    if (t.pages == gridCode && t.orientation == orientation) {
      *row = t;
      return TRUE;
    }
  return FALSE;
}

// Maps row i and column j, both from 0, to the page printed there. On a grid of 3 columns and 2
// rows, the top left cell gets page 1 for order 1 (across) and 2 (down), page 3 for order 3
// (across from the right) and page 5 for order 4 (down from the right).
INT LayoutPageNumber(const NupRow& row, INT order, INT i, INT j) {
  INT C = row.columns, R = row.rows;
  // Two pages lie either side by side or one above the other, so one test of "first cell or not"
  // serves both grids; orders 3 and 4 swap the pair.
  if (row.pages == 2) {
    if (order == 3 || order == 4) return (i || j) ? 1 : 2;
    return (!i && !j) ? 1 : 2;
  }
  switch (order) {
    case 2: return j * R + i + 1;
    case 3: return (i + 1) * C - j;
    case 4: return (C - j - 1) * R + i + 1;
    default: return i * C + j + 1;
  }
}

// Works in two steps of whole-number percent scaling: paper to a nominal sheet whose long side is
// L, then nominal sheet to pixels. It starts by resetting the record, fills it as it goes and
// returns FALSE as soon as a size or divisor is unusable, so the record may be drawn from only
// after TRUE.
BOOL ComputeNupGeometry(const LayoutPreviewState& s, LONG width, LONG height, BOOL font, NupGeometry* g) {
  *g = NupGeometry{};
  // Chooses the folded corner: 0 bottom right, 1 bottom left, 2 top right. The fold moves away
  // from a right or bottom binding, or from a staple at the bottom right; the binding is looked at
  // first.
  g->corner = s.bindingEdge == 3 ? 1 : s.bindingEdge == 4 ? 2 : s.stapleCorner == 3 ? 1 : 0;
  LONG L = s.orientation == 2 ? s.maxWidth : s.maxLength;
  LONG ow = s.outputWidth, ol = s.outputLength, W0, H0;
  if (L <= 0 || ow <= 0 || ol <= 0) return FALSE;
  LONG ratio;
  if (ow > ol) {
    ratio = ow * 100 / L;
    if (ratio <= 0) return FALSE;
    W0 = L;
    H0 = ol * 100 / ratio;
  } else {
    // With output 2100 by 2970 and L = 4200, ratio is 297000 / 4200 = 70, so the nominal sheet is
    // 3000 wide and 4200 high.
    ratio = ol * 100 / L;
    // The division rounds down to 0 when the long side is under a hundredth of L, and ratio is a
    // divisor from here on.
    if (ratio <= 0) return FALSE;
    H0 = L;
    W0 = ow * 100 / ratio;
  }
  LONG M0 = s.bindingMargin * 100 / ratio;
  if (!FindNupRow(s.gridCode, s.orientation, &g->row)) return FALSE;
  const LONG pageW0 = W0, pageH0 = H0;  // the logical page keeps the unturned shape
  // A turned grid lays the sheet on its other side while its pages keep their shape: two upright
  // pages side by side need a wide sheet.
  if (g->row.turned) std::swap(W0, H0);
  // Leaves 24 pixels in all, about 12 on each side, between the sheet and the control's edges.
  LONG side = std::min(width, height) - 24;
  if (side <= 0) return FALSE;
  // Uses the larger maximum dimension whichever way the sheet lies, so turning it does not change
  // the scale. With a maximum of 4200 and a side of 150 this is 2800, and the 3000 by 4200 sheet
  // becomes 107 by 150 pixels.
  LONG s100 = std::max<LONG>(s.maxWidth, s.maxLength) * 100 / side;
  if (s100 <= 0) return FALSE;
  g->ratio = ratio;
  g->scale = s100;
  LONG W = W0 * 100 / s100, H = H0 * 100 / s100, m = M0 * 100 / s100;
  if (W <= 0 || H <= 0) return FALSE;
  LONG left = (width - W) / 2, top = (height - H) / 2;
  g->sheet = RECT{left, top, left + W, top + H};
  g->margin = m;
  // Takes a length in paper units through both scalings. With ratio 70 and scale 2800, 130 becomes
  // 185 and then 6 pixels. Division truncates towards zero, so -400 and 400 give -20 and 20 and
  // the holes stay symmetric.
  auto p = [&](int v) -> LONG { return static_cast<LONG>(v) * 100 / ratio * 100 / s100; };
  LONG x1 = left + W, y1 = top + H;
  // The staple is a short slanted line across its corner: 1 top left, 2 top right, 3 bottom right,
  // 4 bottom left.
  switch (s.stapleCorner) {
    case 1: g->staple[0] = {left + p(60), top + p(130) + 1}, g->staple[1] = {left + p(130) + 1, top + p(60)}; break;
    case 2: g->staple[0] = {x1 - 1 - p(130), top + p(60)}, g->staple[1] = {x1 - p(60), top + p(130) + 1}; break;
    case 3:
      g->staple[0] = {x1 - 1 - p(130), y1 - 1 - p(60)}, g->staple[1] = {x1 - p(60), y1 - 2 - p(130)};
      break;
    case 4:
      g->staple[0] = {left + p(60), y1 - 2 - p(130)}, g->staple[1] = {left + p(130) + 1, y1 - 1 - p(60)};
      break;
    default: break;
  }
  if (s.punchCode) {
    INT code = s.punchCode;
    const int* offsets = kHoles2;
    int count = 2, edge = code & 0xF;
    // The hex digit that is set gives the number of holes, and its value gives the edge. 0x002
    // means two holes, 0x020 three and 0x200 four, all along the top; the highest digit set wins.
    if (code & 0xF00) offsets = kHoles4, count = 4, edge = (code >> 8) & 0xF;
    else if (code & 0xF0) offsets = kHoles3, count = 3, edge = (code >> 4) & 0xF;
    for (int h = 0; h < count; ++h) {
      // The stored point is the top left of a 6-pixel circle, hence the 3 subtracted to centre it.
      // The circle sits 2 pixels inside the sheet's edge.
      LONG q = p(offsets[h]);
      switch (edge) {
        case 2: g->holes.push_back({left + W / 2 + q - 3, top + 2}); break;
        case 3: g->holes.push_back({x1 - 8, top + H / 2 + q - 3}); break;
        case 4: g->holes.push_back({left + W / 2 + q - 3, y1 - 8}); break;
        default: g->holes.push_back({left + 2, top + H / 2 + q - 3}); break;
      }
    }
  }
  g->gutterDepth = (g->row.pages == 1 || s.pageOrder == 0) ? 4 : 3;
  LONG Wp = W, Hp = H;
  // The margin is taken off the bound side, and the other dimension shrinks by the same percentage
  // to keep the shape. For a 107 by 150 sheet with a margin of 10 at the left, the width is 97,
  // the percentage 90 and the height 135, moved down 7 to stay centred.
  if (s.bindingEdge == 1 || s.bindingEdge == 3) {
    Wp = W - m;
    Hp = H * ((W - m) * 100 / W) / 100;
    top += (H - Hp) / 2;
    if (s.bindingEdge == 1) left += m;
  } else if (s.bindingEdge == 2 || s.bindingEdge == 4) {
    Hp = H - m;
    Wp = W * ((H - m) * 100 / H) / 100;
    left += (W - Wp) / 2;
    if (s.bindingEdge == 2) top += m;
  }
  g->pageArea = RECT{left, top, left + Wp, top + Hp};
  LONG C = g->row.columns, R = g->row.rows;
  // Cells are separated from each other and from the area's edge by 3 pixels, which makes C + 1
  // gaps across and R + 1 down. A width of 107 with two columns leaves (107 - 9) / 2 = 49 per
  // cell.
  LONG cw = (Wp - 3 * C - 3) / C, ch = (Hp - 3 * (R + 1)) / R;
  if (cw < 1) cw = 1;
  if (ch < 1) ch = 1;
  LONG rw = Wp - C * (cw + 3) - 3, rh = Hp - R * (ch + 3) - 3;
  // The larger of the two factors is the tighter fit, so the page fits its cell in both directions
  // and keeps its proportions. A 3000 by 4200 page in a 49 by 70 cell gives 6122 and becomes 49 by
  // 68.
  LONG f = std::max(pageW0 * 100 / cw, pageH0 * 100 / ch);
  if (f <= 0) return FALSE;
  LONG pw = pageW0 * 100 / f, ph = pageH0 * 100 / f;
  g->cellWidth = cw, g->cellHeight = ch, g->leftoverWidth = rw, g->leftoverHeight = rh;
  g->pageWidth = pw, g->pageHeight = ph;
  g->numbered = g->row.pages > 1 && s.pageOrder != 0 && font;
  INT order = s.pageOrder;
  POINT slots[4];
  bool filled[4] = {};
  for (LONG i = 0; i < R; ++i)
    for (LONG j = 0; j < C; ++j) {
      // Pixels lost to the division are handed out one per gap from the left and the top, and the
      // page is centred in its cell. In a height of 150 with two rows of 70 one pixel is left
      // over, so the rows start at top + 5 and top + 78.
      LONG x = left + 3 + j * (cw + 3) + (cw - pw) / 2 + std::min(j + 1, rw);
      LONG y = top + 3 + i * (ch + 3) + (ch - ph) / 2 + std::min(i + 1, rh);
      INT n = g->row.pages == 1 ? 1 : LayoutPageNumber(g->row, order, static_cast<INT>(i), static_cast<INT>(j));
      g->cells.push_back(NupCell{RECT{x, y, x + pw, y + ph}, n, static_cast<INT>(i), static_cast<INT>(j)});
      if (!g->numbered) continue;
      POINT centre{x + pw / 2, y + ph / 2};
      // A slot is the place of a corner cell along the reading path, not its position on the
      // sheet. Order 1 visits top left, top right, bottom left, bottom right; order 4 visits top
      // right, bottom right, top left, bottom left.
      int slot = -1;
      bool topRow = i == 0, bottomRow = i == R - 1, leftCol = j == 0, rightCol = j == C - 1;
      if (g->row.pages == 2) {
        slot = n == 1 ? 0 : 1;
      } else if (topRow && leftCol) {
        slot = order == 4 ? 2 : order == 3 ? 1 : 0;
      } else if (R == 1 ? (topRow && rightCol) : C == 1 ? false : (topRow && rightCol)) {
        slot = (order == 3 || order == 4) ? 0 : order == 2 ? 2 : 1;
      } else if (bottomRow && leftCol) {
        slot = (order == 3 || order == 4) ? 3 : order == 2 ? 1 : 2;
      } else if (C > 1 && R > 1 && bottomRow && rightCol) {
        slot = order == 4 ? 1 : order == 3 ? 2 : 3;
      }
      if (slot >= 0 && !filled[slot]) slots[slot] = centre, filled[slot] = true;
    }
  // Grids of one row or one column fill fewer slots, so the used ones are packed together in path
  // order. The first point then carries the arrow's dot and the last its head.
  for (int k = 0; k < 4; ++k)
    if (filled[k]) g->arrow[g->arrowPoints++] = slots[k];
  if (g->row.pages == 2) {
    if (s.orientation == 2) g->head = (order == 3 || order == 4) ? NupArrow::Up : NupArrow::Down;
    else g->head = (order == 3 || order == 4) ? NupArrow::Left : NupArrow::Right;
  } else {
    // The head follows the direction of the path's last leg: down for the column orders 2 and 4,
    // left for order 3, right otherwise.
    g->head = (order == 2 || order == 4) ? NupArrow::Down : order == 3 ? NupArrow::Left : NupArrow::Right;
  }
  return TRUE;
}

namespace preview_draw {

// Stretches a bitmap resource over the given rectangle and leaves the DC's stretch mode as it was.
// It draws nothing for a missing library or bitmap, or for a rectangle without area, which a very
// small page gives once its border is taken off.
void StretchPicture(HDC dc, HMODULE library, WORD id, LONG x, LONG y, LONG w, LONG h, DWORD rop) {
  if (!library || w <= 0 || h <= 0) return;
  HBITMAP bm = LoadBitmapW(library, MAKEINTRESOURCEW(id));
  if (!bm) return;
  BITMAP info{};
  if (GetObjectW(bm, sizeof info, &info)) {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bm);
    int mode = SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, x, y, w, h, mem, 0, 0, info.bmWidth, info.bmHeight, rop);
    SetStretchBltMode(dc, mode);
    // The bitmap has to leave the memory DC before it can be deleted below.
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  DeleteObject(bm);
}

// The tip lies n pixels beyond p in the arrow's direction and the base n pixels behind it, 2n
// wide. The current pen and brush of the DC are used.
void ArrowHead(HDC dc, POINT p, NupArrow head, LONG n) {
  POINT t[4];
  switch (head) {
    case NupArrow::Up: t[0] = {p.x, p.y - n}, t[1] = {p.x - n, p.y + n}, t[2] = {p.x + n, p.y + n}; break;
    case NupArrow::Down: t[0] = {p.x, p.y + n}, t[1] = {p.x - n, p.y - n}, t[2] = {p.x + n, p.y - n}; break;
    case NupArrow::Left: t[0] = {p.x - n, p.y}, t[1] = {p.x + n, p.y - n}, t[2] = {p.x + n, p.y + n}; break;
    case NupArrow::Right: t[0] = {p.x + n, p.y}, t[1] = {p.x - n, p.y - n}, t[2] = {p.x - n, p.y + n}; break;
  }
  t[3] = t[0];
  Polygon(dc, t, 4);
}

}  // namespace preview_draw

void DrawNupPreview(HWND hwnd, HDC dc, const LayoutPreviewState& s, const RECT& client, const PreviewPens& pens) {
  LONG width = client.right - client.left, height = client.bottom - client.top;
  // The page numbers use the parent window's font; if the parent reports none, the preview is
  // drawn without numbers and arrow.
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(GetParent(hwnd), WM_GETFONT, 0, 0));
  NupGeometry g;
  if (!ComputeNupGeometry(s, width, height, font != nullptr, &g)) return;
  LONG left = g.sheet.left, top = g.sheet.top, x1 = g.sheet.right, y1 = g.sheet.bottom;
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  HRGN clip = nullptr;
  if (!s.twoSided) {
    Rectangle(dc, left, top, x1, y1);
    // Rectangle stops one pixel short of its right and bottom, so these lines lie just outside it
    // and thicken those two edges like a shadow.
    MoveToEx(dc, x1, top + 1, nullptr);
    LineTo(dc, x1, y1);
    LineTo(dc, left, y1);
  } else {
    POINT poly[5], shadow[4];
    int shadowCount = 4;
    POINT edges[3], clipPts[6];
    LONG hatchFrom, hatchTo;
    // Each case sets the five-sided outline with one corner cut 20 pixels in, the shadow along the
    // right and bottom, the flap's inner edges, the six-sided clip that leaves the flap out, and
    // the vertical extent of the hatching.
    switch (g.corner) {
      case 1:
        poly[0] = {left, top}, poly[1] = {left, y1 - 21}, poly[2] = {left + 20, y1 - 1}, poly[3] = {x1 - 1, y1 - 1},
        poly[4] = {x1 - 1, top};
        shadow[0] = {left + 20, y1}, shadow[1] = {x1, y1}, shadow[2] = {x1, top}, shadowCount = 3;
        edges[0] = {left, y1 - 21}, edges[1] = {left + 20, y1 - 21}, edges[2] = {left + 20, y1 - 1};
        clipPts[0] = {left, top}, clipPts[1] = {left, y1 - 21}, clipPts[2] = {left + 21, y1 - 21},
        clipPts[3] = {left + 21, y1 - 1}, clipPts[4] = {x1 - 1, y1 - 1}, clipPts[5] = {x1 - 1, top};
        hatchFrom = y1 - 17, hatchTo = y1;
        break;
      case 2:
        poly[0] = {left, top}, poly[1] = {left, y1 - 1}, poly[2] = {x1 - 1, y1 - 1}, poly[3] = {x1 - 1, top + 20},
        poly[4] = {x1 - 21, top};
        shadow[0] = {left, y1}, shadow[1] = {x1, y1}, shadow[2] = {x1, top + 20}, shadowCount = 3;
        edges[0] = {x1 - 21, top}, edges[1] = {x1 - 21, top + 20}, edges[2] = {x1 - 1, top + 20};
        clipPts[0] = {left, top}, clipPts[1] = {left, y1 - 1}, clipPts[2] = {x1 - 1, y1 - 1},
        clipPts[3] = {x1 - 1, top + 21}, clipPts[4] = {x1 - 21, top + 21}, clipPts[5] = {x1 - 21, top};
        hatchFrom = top + 17, hatchTo = top;
        break;
      default:
        poly[0] = {left, top}, poly[1] = {left, y1 - 1}, poly[2] = {x1 - 21, y1 - 1}, poly[3] = {x1 - 1, y1 - 21},
        poly[4] = {x1 - 1, top};
        shadow[0] = {left, y1}, shadow[1] = {x1 - 21, y1}, shadow[2] = {x1, y1 - 21}, shadow[3] = {x1, top};
        edges[0] = {x1 - 21, y1 - 1}, edges[1] = {x1 - 21, y1 - 21}, edges[2] = {x1 - 1, y1 - 21};
        clipPts[0] = {left, top}, clipPts[1] = {left, y1 - 1}, clipPts[2] = {x1 - 21, y1 - 1},
        clipPts[3] = {x1 - 21, y1 - 21}, clipPts[4] = {x1 - 1, y1 - 21}, clipPts[5] = {x1 - 1, top};
        hatchFrom = y1 - 17, hatchTo = y1;
        break;
    }
    Polygon(dc, poly, 5);
    Polyline(dc, shadow, shadowCount);
    // The turned-up flap: its two inner edges, then vertical hatching
    // clipped to the triangle they make with the cut.
    Polyline(dc, edges, 3);
    ClipTo(dc, &clip, edges, 3);
    // A flap at the left is hatched from its inner side outwards to the sheet's left edge, the two
    // at the right towards the right edge, in steps of 3 pixels.
    if (g.corner == 1) {
      for (LONG x = left + 17; x > left; x -= 3) MoveToEx(dc, x, hatchFrom, nullptr), LineTo(dc, x, hatchTo);
    } else {
      for (LONG x = x1 - 17; x < x1; x += 3) MoveToEx(dc, x, hatchFrom, nullptr), LineTo(dc, x, hatchTo);
    }
    // From here the clip is the sheet without the flap's square, so the gutter and pages drawn
    // next cannot cover the fold.
    ClipTo(dc, &clip, clipPts, 6);
  }
  if (s.bindingEdge >= 1 && s.bindingEdge <= 4) {
    HGDIOBJ p = SelectObject(dc, pens.face);
    HGDIOBJ b = SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    LONG d = g.gutterDepth, m = g.margin;
    switch (s.bindingEdge) {
      case 1: Rectangle(dc, left + 2, top + 2, left + d + m, y1 - 2); break;
      case 2: Rectangle(dc, left + 2, top + 2, x1 - 2, top + d + m); break;
      case 3: Rectangle(dc, x1 - d - m, top + 2, x1 - 2, y1 - 2); break;
      default: Rectangle(dc, left + 2, y1 - d - m, x1 - 2, y1 - 2); break;
    }
    SelectObject(dc, b);
    SelectObject(dc, p);
  }
  HGDIOBJ oldFont = nullptr;
  UINT oldAlign = 0;
  COLORREF oldBk = 0;
  if (g.numbered) {
    oldFont = SelectObject(dc, font);
    oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
    oldBk = SetBkColor(dc, RGB(255, 255, 255));
  }
  bool landscape = s.orientation == 2;
  for (const NupCell& c : g.cells) {
    LONG x = c.page.left, y = c.page.top, pw = g.pageWidth, ph = g.pageHeight;
    // With the border switched off the frame is still drawn, but in the button face colour, which
    // makes it fainter.
    HGDIOBJ p = SelectObject(dc, s.frameStyle ? pens.shadow : pens.face);
    if (g.row.pages > 1) {
      Rectangle(dc, x, y, x + pw, y + ph);
      MoveToEx(dc, x + pw, y + 1, nullptr);
      LineTo(dc, x + pw, y + ph);
      LineTo(dc, x, y + ph);
    }
    SelectObject(dc, p);
    // The picture id is built from three choices. Page 3 without colour in landscape is 360 + 10 +
    // 1 = 371; page 1 in colour and portrait is 340.
    WORD id = static_cast<WORD>((c.number == 1 ? 340 : 360) + (s.colour ? 0 : 10) + (landscape ? 1 : 0));
    preview_draw::StretchPicture(dc, s.pictures, id, x + 1, y + 1, pw - 2, ph - 2, SRCCOPY);
    if (g.numbered) {
      WCHAR text[16];
      char narrow[16];
      int n = snprintf(narrow, sizeof narrow, "%d", c.number);
      // Widens the digits one by one, including the terminating zero, which is why the loop runs
      // up to n itself.
      for (int k = 0; k <= n; ++k) text[k] = static_cast<WCHAR>(narrow[k]);
      SIZE ext{};
      GetTextExtentPoint32W(dc, text, n, &ext);
      // The opaque background is as large as the text but is cut at the page's edge, so a number
      // too big for a small page does not spill into its neighbour.
      RECT r{x + 1, y + 1, std::min(x + 1 + ext.cx, x + pw), std::min(y + 1 + ext.cy, y + ph)};
      ExtTextOutW(dc, x + 1, y + 1, ETO_OPAQUE | ETO_CLIPPED, &r, text, static_cast<UINT>(n), nullptr);
    }
  }
  if (s.stapleCorner >= 1 && s.stapleCorner <= 4) {
    MoveToEx(dc, g.staple[0].x, g.staple[0].y, nullptr);
    LineTo(dc, g.staple[1].x, g.staple[1].y);
    // The same line again one pixel lower, to make the staple two pixels thick.
    MoveToEx(dc, g.staple[0].x, g.staple[0].y + 1, nullptr);
    LineTo(dc, g.staple[1].x, g.staple[1].y + 1);
  }
  if (!g.holes.empty()) {
    HGDIOBJ b = SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    for (const POINT& h : g.holes) {
      // Replaces the clip that left out the fold by the whole sheet, so that a hole near the
      // folded corner is drawn in full. This clip stays in force for the arrow.
      HRGN r = CreateRectRgn(left, top, x1 + 1, y1 + 1);
      SelectClipRgn(dc, r);
      if (clip) DeleteObject(clip);
      clip = r;
      Ellipse(dc, h.x, h.y, h.x + 6, h.y + 6);
    }
    SelectObject(dc, b);
  }
  if (g.numbered && g.arrowPoints > 0) {
    // The arrow, its dot and its head keep to the pages' scale: full size
    // over pages of 30 pixels and more, smaller over the small preview's.
    const LONG mark = std::max<LONG>(1, std::min<LONG>(5, std::min(g.pageWidth, g.pageHeight) / 6));
    HPEN pen = CreatePen(PS_SOLID, mark >= 4 ? 3 : mark >= 2 ? 2 : 1, RGB(64, 128, 128));
    HBRUSH brush = CreateSolidBrush(RGB(64, 128, 128));
    // Combines the arrow's colour with what is already there by a bitwise AND, so black digits
    // under it stay black while white paper takes the colour.
    int rop = SetROP2(dc, R2_MASKPEN);
    HGDIOBJ p = SelectObject(dc, pen);
    Polyline(dc, g.arrow, g.arrowPoints);
    SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ b = SelectObject(dc, brush);
    Ellipse(dc, g.arrow[0].x - mark, g.arrow[0].y - mark, g.arrow[0].x + mark, g.arrow[0].y + mark);
    preview_draw::ArrowHead(dc, g.arrow[g.arrowPoints - 1], g.head, mark);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    // The pen and brush created here must be out of the DC before they are deleted.
    SelectObject(dc, p);
    SelectObject(dc, b);
    DeleteObject(pen);
    DeleteObject(brush);
    SetROP2(dc, rop);
  }
  if (g.numbered) {
    SelectObject(dc, oldFont);
    SetTextAlign(dc, oldAlign);
    SetBkColor(dc, oldBk);
  }
  // Lifts the clip so that later drawing on this DC is not limited to the sheet; the region itself
  // is still owned here and is freed last.
  SelectClipRgn(dc, nullptr);
  SelectObject(dc, oldBrush);
  if (clip) DeleteObject(clip);
}

LRESULT CALLBACK LayoutPreviewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      // The block starts zero-filled. Until sizes have been sent, the geometry refuses the zero
      // dimensions and just the frame is painted.
      HGLOBAL block = GlobalAlloc(GHND, sizeof(LayoutPreviewState));
      if (!block) {
        SendMessageW(hwnd, WM_CLOSE, 0, 0);
        return 1;
      }
      SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(block));
      return 0;
    }
    case WM_DESTROY: {
      HGLOBAL block = StateBlock(hwnd);
      if (block) GlobalFree(block);
      // Clearing the slot makes any message that still arrives find no block instead of a freed
      // one.
      SetWindowLongPtrW(hwnd, 0, 0);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) Paint(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_COMMAND: {
      HGLOBAL block = StateBlock(hwnd);
      auto* s = block ? static_cast<LayoutPreviewState*>(GlobalLock(block)) : nullptr;
      if (s) {
        MenuCommand(*s, LOWORD(wParam));
        GlobalUnlock(block);
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_LBUTTONDOWN:
      // The developer menu opens only when Shift and Ctrl are both held during the click.
      if ((wParam & (MK_SHIFT | MK_CONTROL)) == (MK_SHIFT | MK_CONTROL)) ShowDeveloperMenu(hwnd, lParam);
      return 0;
    case LPM_REDRAW:
      // The setting messages do not repaint by themselves, so a caller can send several and then
      // this one, with a non-zero wParam, to repaint once.
      if (StateBlock(hwnd) && wParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    default:
      break;
  }
  if (msg >= LPM_SETPAPERSIZE && msg <= LPM_SETSIGNATURE) {
    HGLOBAL block = StateBlock(hwnd);
    auto* s = block ? static_cast<LayoutPreviewState*>(GlobalLock(block)) : nullptr;
    if (!s) {
      // Without a state block the control's own messages are ignored.
      LayoutPreviewState scratch{};
      // Storing into a throwaway state tells whether the message is one of the control's own, so
      // the reply is the same as with a block: 0 if it is, default handling if not.
      if (Store(scratch, msg, wParam, lParam)) return 0;
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    BOOL mine = Store(*s, msg, wParam, lParam);
    GlobalUnlock(block);
    if (mine) return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
