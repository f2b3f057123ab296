// The layout preview's booklet drawing (the folded sheets in perspective,
// their pictures, spine, gutter and reading order) and its poster drawing
// (one page over a grid of sheets with joins, overlaps, registration marks
// and the printing order). All arithmetic is integer; every divisor is
// checked first, and a zero one leaves the frame empty.
#include <algorithm>
#include <cstdint>

#include "platform/gdi/dc_draw.h"
#include "ui/controls/layout_preview.h"
#include "ui/controls/layout_preview_draw.h"

namespace {

// The values rise from 0 to 90 degrees, which the fold angle search relies on. Cosines come from
// the same table as kSine[90 - angle], so the angle has to stay within 0 to 90.
const INT kSine[91] = {
    0,    175,  349,  523,  698,  872,  1045, 1219, 1392, 1564, 1736, 1908, 2079, 2250, 2419, 2588,
    2756, 2924, 3090, 3256, 3420, 3584, 3746, 3907, 4067, 4226, 4384, 4540, 4695, 4848, 5000, 5150,
    5299, 5446, 5592, 5736, 5878, 6018, 6157, 6293, 6428, 6561, 6691, 6820, 6947, 7071, 7193, 7314,
    7431, 7547, 7660, 7771, 7880, 7986, 8090, 8192, 8290, 8387, 8480, 8572, 8660, 8746, 8829, 8910,
    8988, 9063, 9135, 9205, 9272, 9336, 9397, 9455, 9511, 9563, 9613, 9659, 9703, 9744, 9781, 9816,
    9848, 9877, 9903, 9925, 9945, 9962, 9976, 9986, 9994, 9998, 10000,
};

using I64 = int64_t;

// The stack never holds more sheets than this, whatever signature a
// damaged DEVMODE carries.
constexpr INT kMaxStackSheets = 16;

// Limits a 64-bit result to half the LONG range, so that adding two such coordinates still cannot
// overflow. A plain cast would wrap a huge size to an arbitrary position.
LONG L(I64 v) { return static_cast<LONG>(std::clamp<I64>(v, -0x3FFFFFFF, 0x3FFFFFFF)); }

// Places of the joins of n sheets across a length (2 to 4 sheets).
int Joins(INT n, LONG length, LONG out[3]) {
  if (n < 2 || n > 4) return 0;
  // Each join is taken from the whole length instead of adding rounded steps, so rounding does not
  // build up: 3 sheets over 200 pixels join at 66 and 133.
  for (INT k = 1; k < n; ++k) out[k - 1] = L(static_cast<I64>(length) * k / n);
  return n - 1;
}

// The centre of the first sheet of n along a length from its start (the
// middle for other counts).
LONG FirstCentre(INT n, LONG length) {
  if (n >= 2 && n <= 4) return length / (2 * n);
  return length / 2;
}

struct ArrowTools {
  HPEN pen;
  HBRUSH brush;
  HGDIOBJ oldPen, oldBrush;
  int oldRop;
};

// Pair each call with EndArrow, which frees the pen and brush made here. R2_MASKPEN ANDs the
// colour with the pixels beneath, so dark lines and pictures stay visible through the arrow.
ArrowTools BeginArrow(HDC dc) {
  ArrowTools t{};
  t.pen = CreatePen(PS_SOLID, 3, RGB(64, 128, 128));
  t.brush = CreateSolidBrush(RGB(64, 128, 128));
  t.oldPen = SelectObject(dc, t.pen);
  t.oldBrush = SelectObject(dc, t.brush);
  t.oldRop = SetROP2(dc, R2_MASKPEN);
  return t;
}

void EndArrow(HDC dc, const ArrowTools& t) {
  // The old objects go back first, because GDI does not delete a pen or brush that is still
  // selected.
  SelectObject(dc, t.oldPen);
  SelectObject(dc, t.oldBrush);
  SetROP2(dc, t.oldRop);
  DeleteObject(t.pen);
  DeleteObject(t.brush);
}

}  // namespace

INT PreviewSine(INT degrees) { return kSine[std::clamp(degrees, 0, 90)]; }

// The output sheet is brought to the size of the largest paper, converted to pixels, given a fold
// angle and centred together with its stack. After FALSE the structure is only partly filled and
// must not be drawn from.
BOOL ComputeBookletGeometry(const LayoutPreviewState& s, LONG width, LONG height, BookletGeometry* g) {
  *g = BookletGeometry{};
  bool portrait = s.orientation == 1;
  g->kind = portrait ? (s.twoUp ? 2 : 1) : (s.twoUp ? 4 : 3);
  g->verticalSpine = g->kind == 1 || g->kind == 4;
  I64 maxW = s.maxWidth, maxL = s.maxLength, outW = s.outputWidth, outL = s.outputLength;
  // The 2-up kinds exchange the two sides of both papers, so outputWidth lies across the picture;
  // the other two kinds lay outputLength across.
  if (g->kind == 2 || g->kind == 4) std::swap(maxW, maxL), std::swap(outW, outL);
  I64 ratio, normW, normL;
  if (g->verticalSpine) {
    if (maxL <= 0) return FALSE;
    // Matches the side across the spine to the largest paper and carries the other side along in
    // proportion. With maxL 4200, outL 2100 and outW 1480 the ratio is 50, normL is 4200 and normW
    // is 2960.
    ratio = outL * 100 / maxL;
    if (ratio <= 0) return FALSE;
    normL = maxL;
    normW = outW * 100 / ratio;
  } else {
    if (maxW <= 0) return FALSE;
    ratio = outW * 100 / maxW;
    if (ratio <= 0) return FALSE;
    normW = maxW;
    normL = outL * 100 / ratio;
  }
  I64 side = static_cast<I64>(std::min(width, height)) - 24;
  if (side <= 0) return FALSE;
  // The largest paper's longer side fills the space left in the control: 4200 units over 140
  // pixels give a scale of 3000, which is 30 units to the pixel.
  I64 scale = std::max<I64>(s.maxWidth, s.maxLength) * 100 / side;
  if (scale <= 0) return FALSE;
  I64 Lh = normL * 100 / scale, Lv = normW * 100 / scale;
  if (Lh <= 0 || Lv <= 0) return FALSE;
  g->ratio = L(ratio), g->scale = L(scale), g->spreadWidth = L(Lh), g->spreadHeight = L(Lv);
  // X is the sine, times 10000, that the slope of a leaf has to reach; it grows with the side
  // along the spine relative to the side across it. For Lh 140 and Lv 99 it is 3610, and the first
  // table value not below that is 3746, so the angle becomes 22.
  I64 X = g->verticalSpine ? Lv * 720000 / (Lh * 141) : Lh * 720000 / (Lv * 141);
  // Kept when no smaller angle reaches X, also when X is above 10000. At 0 a leaf lies flat, at 90
  // it stands upright.
  g->angle = 90;
  for (INT d = 0; d < 90; ++d)
    if (kSine[d] >= X) {
      g->angle = d;
      break;
    }
  // A signature of -1 is drawn as 8 sheets packed one pixel apart, other values as that many
  // sheets 6 pixels apart, so 4 sheets spread over 18 pixels.
  if (s.signature == -1) g->sheets = 8, g->step = 1;
  else g->sheets = std::clamp(s.signature, 0, kMaxStackSheets), g->step = 6;
  I64 t = static_cast<I64>(std::max(g->sheets - 1, 0)) * g->step;
  I64 r = Lh / 2, o = Lv / 2, sn = kSine[g->angle];
  if (g->verticalSpine) {
    g->left = L((width - t - Lh) / 2);
    // The outer edges rise r * sn / 10000 above the spine's top, so the spine moves down by half
    // of that to centre the whole outline. For a horizontal spine the edges lean left, and the
    // same correction goes into left.
    g->top = L((height - (1 - r * sn / 10000) - t - Lv) / 2);
  } else {
    g->left = L((width - (1 - o * sn / 10000) - t - Lh) / 2);
    g->top = L((height - t - Lv) / 2);
  }
  return TRUE;
}

// Paints back to front: the stack from its deepest sheet, the pictures, the page divider, the
// gutter, the spine and the order arrow. What follows the stack is placed on the front sheet,
// whose offset is 0.
void DrawBookletPreview(HWND, HDC dc, const LayoutPreviewState& s, const RECT& client, const PreviewPens& pens) {
  LONG width = client.right - client.left, height = client.bottom - client.top;
  BookletGeometry g;
  if (!ComputeBookletGeometry(s, width, height, &g)) return;
  const I64 sn = kSine[g.angle], cs = kSine[90 - g.angle];
  // S gives how far a point of a leaf is displaced by the fold and Co how far from the spine it
  // appears, both from its distance along the leaf. At 22 degrees a half spread of 70 pixels rises
  // 26 and reaches 64.
  auto S = [&](I64 len) { return len * sn / 10000; };
  auto Co = [&](I64 len) { return len * cs / 10000; };
  const I64 B = g.left, C = g.top, Lh = g.spreadWidth, Lv = g.spreadHeight, r = Lh / 2, o = Lv / 2;
  const I64 t = static_cast<I64>(std::max(g.sheets - 1, 0)) * g.step;
  HGDIOBJ ownPen = GetCurrentObject(dc, OBJ_PEN);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  for (INT n = g.sheets; n >= 1; --n) {
    I64 off = static_cast<I64>(n - 1) * g.step;
    POINT p[7];
    if (g.verticalSpine) {
      p[0] = {L(B + r - Co(r) + off), L(C - S(r) + off)};
      p[1] = {L(B + r - Co(r) + off), L(C + Lv - 1 - S(r) + off)};
      p[2] = {L(B + r + off), L(C + Lv - 1 + off)};
      p[3] = {L(B + r + Co(r) - 1 + off), L(C + Lv - 1 - S(r) + off)};
      p[4] = {L(B + r + Co(r) - 1 + off), L(C - S(r) + off)};
      p[5] = {L(B + r + off), L(C + off)};
    } else {
      p[0] = {L(B - S(o) + off), L(C + o - Co(o) + off)};
      p[1] = {L(B + off), L(C + o + off)};
      p[2] = {L(B - S(o) + off), L(C + o + Co(o) - 1 + off)};
      p[3] = {L(B + Lh - S(o) - 1 + off), L(C + o + Co(o) - 1 + off)};
      p[4] = {L(B + Lh - 1 + off), L(C + o + off)};
      p[5] = {L(B + Lh - S(o) - 1 + off), L(C + o - Co(o) + off)};
    }
    p[6] = p[0];
    // In the packed stack the inner sheets get the shadow pen, so that the first and last outlines
    // stand out.
    bool middle = s.signature == -1 && n != g.sheets && n != 1;
    SelectObject(dc, middle ? pens.shadow : ownPen);
    Polygon(dc, p, 7);
    SelectObject(dc, ownPen);
    if (n == g.sheets) {
      // The bottom sheet's 1-pixel shadow.
      if (g.verticalSpine) {
        POINT low[3] = {{p[1].x, p[1].y + 1}, {p[2].x, p[2].y + 1}, {p[3].x, p[3].y + 1}};
        Polyline(dc, low, 3);
        POINT right[2] = {{p[4].x + 1, p[4].y + 1}, {p[3].x + 1, p[3].y + 1}};
        Polyline(dc, right, 2);
      } else {
        POINT low[2] = {{p[2].x, p[2].y + 1}, {p[3].x, p[3].y + 1}};
        Polyline(dc, low, 2);
        POINT right[3] = {{p[3].x + 1, p[3].y}, {p[4].x + 1, p[4].y}, {p[5].x + 1, p[5].y}};
        Polyline(dc, right, 3);
      }
    }
  }
  // The page pictures, 5 mm inside the spread, the binding margin taken
  // along the spine.
  const I64 u = 500000 / (static_cast<I64>(g.scale) * g.ratio);
  // The margin passes through the same ratio as the sheet to stay in proportion: 100 at ratio 50
  // and scale 3000 becomes 200, then 6 pixels.
  const I64 v = s.bindingEdge ? static_cast<I64>(s.bindingMargin) * 100 / g.ratio * 100 / g.scale : 0;
  static const WORD kIds[4][4][4] = {
      {{342, 363}, {362, 343}, {352, 373}, {372, 353}},
      {{344, 364, 365, 365}, {364, 344, 365, 365}, {354, 374, 375, 375}, {374, 354, 375, 375}},
      {{346, 367}, {346, 367}, {356, 377}, {356, 377}},
      {{348, 368, 369, 369}, {368, 368, 349, 369}, {358, 378, 379, 379}, {378, 378, 359, 379}},
  };
  const WORD* ids = kIds[g.kind - 1][(s.colour ? 0 : 2) + (s.rightToLeft ? 1 : 0)];
  auto pic = [&](WORD id, I64 x, I64 y, I64 w, I64 h) {
    preview_draw::StretchPicture(dc, s.pictures, id, L(x), L(y), L(w), L(h), SRCAND);
  };
  const I64 uv = u + v;
  if (g.verticalSpine) {
    I64 Pw = Lh - 2 * u, h = Pw / 2;
    // Taking t off puts the pictures on the front sheet instead of the middle of the stack;
    // areaLeft comes to B + u.
    I64 areaLeft = (width - Pw - t) / 2;
    struct Row {
      I64 top, height;
      WORD left, right;
    } rows[2];
    int count = 1;
    if (g.kind == 1) {
      I64 Ph = Lv - 2 * uv;
      rows[0] = {(height - (1 - S(r)) - Ph - t) / 2, Ph, ids[0], ids[1]};
    } else {
      I64 Qh = (Lv - 2 * uv) / 2;
      // The two rows are centred at a quarter and three quarters of the spread's height, each
      // moved u towards the other. The ids run leaf by leaf: ids[0] and ids[1] down the left one,
      // ids[2] and ids[3] down the right.
      rows[0] = {C + Lv / 4 - Qh / 2 + u, Qh, ids[0], ids[2]};
      rows[1] = {C + 3 * Lv / 4 - Qh / 2 - u, Qh, ids[1], ids[3]};
      count = 2;
    }
    for (int k = 0; k < count; ++k) {
      const Row& row = rows[k];
      // The picture is an upright rectangle over a slanting leaf, so it gains S(h) in height to
      // reach from the raised outer edge to the foot of the spine.
      I64 y = row.top - S(h) + 1, rh = row.height + S(h) - 4;
      I64 lx = areaLeft + h - Co(h) + 1, lw = B + r - Co(uv) - lx;
      I64 rx = B + r + Co(uv) + 1;
      I64 rw = g.kind == 1 ? areaLeft + h + Co(h) - 4 - (B + r + Co(uv)) : B + r + Co(h) - h - areaLeft - Co(uv) - 4;
      pic(row.left, lx, y, lw, rh);
      pic(row.right, rx, y, rw, rh);
    }
  } else {
    I64 Ph = Lv - 2 * u, h = Ph / 2;
    I64 areaTop = (height - Ph - t) / 2;
    struct Column {
      I64 left, width;
      WORD upper, lower;
    } cols[2];
    int count = 1;
    if (g.kind == 3) {
      I64 Pw = Lh - 2 * uv;
      cols[0] = {(width - (1 - S(o)) - Pw - t) / 2, Pw, ids[0], ids[1]};
    } else {
      I64 Qw = (Lh - 2 * uv) / 2;
      cols[0] = {B + Lh / 4 - Qw / 2 + u, Qw, ids[0], ids[2]};
      cols[1] = {B + 3 * Lh / 4 - Qw / 2 - u, Qw, ids[1], ids[3]};
      count = 2;
    }
    for (int k = 0; k < count; ++k) {
      const Column& col = cols[k];
      I64 x = col.left - S(h) + 1, cw = col.width + S(h) - 4;
      I64 uy = areaTop + h - Co(h) + 1, uh = C + o - Co(uv) - uy;
      I64 ly = C + o + Co(uv) + 1, lh = areaTop + h + Co(h) - 2 - (C + o + Co(uv));
      pic(col.upper, x, uy, cw, uh);
      pic(col.lower, x, ly, cw, lh);
    }
  }
  if (g.kind == 4 || g.kind == 2) {
    POINT d[3];
    if (g.kind == 4)
      d[0] = {L(B + r - Co(r) + 1), L(C + o - S(r))}, d[1] = {L(B + r), L(C + o)},
      d[2] = {L(B + r + Co(r) - 1), L(C + o - S(r))};
    else
      d[0] = {L(B + r - S(o)), L(C + o - Co(o) + 1)}, d[1] = {L(B + r), L(C + o)},
      d[2] = {L(B + r - S(o)), L(C + o + Co(o) - 1)};
    SelectObject(dc, pens.face);
    Polyline(dc, d, 3);
    SelectObject(dc, ownPen);
  }
  // The gutter reaches uv from the spine on both sides and follows the slope of the leaves. It has
  // to come after the pictures and before the spine line, which its grey fill would cover.
  if (s.bindingEdge) {
    const I64 w = uv;
    POINT q[7];
    if (g.verticalSpine) {
      q[0] = {L(B + r - Co(w)), L(C - S(w) + 1)};
      q[1] = {L(B + r - Co(w)), L(C + Lv - 2 - S(w))};
      q[2] = {L(B + r), L(C + Lv - 2)};
      q[3] = {L(B + r + Co(w)), L(C + Lv - 2 - S(w))};
      q[4] = {L(B + r + Co(w)), L(C - S(w) + 1)};
      q[5] = {L(B + r), L(C + 1)};
    } else {
      q[0] = {L(B - S(w) + 1), L(C + o - Co(w))};
      q[1] = {L(B + 1), L(C + o)};
      q[2] = {L(B - S(w) + 1), L(C + o + Co(w))};
      q[3] = {L(B + Lh - 2 - S(w)), L(C + o + Co(w))};
      q[4] = {L(B + Lh - 2), L(C + o)};
      q[5] = {L(B + Lh - 2 - S(w)), L(C + o - Co(w))};
    }
    q[6] = q[0];
    SelectObject(dc, pens.face);
    HGDIOBJ b = SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    Polygon(dc, q, 7);
    SelectObject(dc, b);
    SelectObject(dc, ownPen);
  }
  if (g.verticalSpine) MoveToEx(dc, L(B + r), L(C), nullptr), LineTo(dc, L(B + r), L(C + Lv - 1));
  else MoveToEx(dc, L(B), L(C + o), nullptr), LineTo(dc, L(B + Lh), L(C + o));
  // The reading order.
  POINT a[4];
  NupArrow head = NupArrow::Right;
  switch (g.kind) {
    case 1: {
      I64 y = C + o - S(r) / 2, xa = B + r - Co(r) / 2, xb = B + r + Co(r) / 2;
      if (s.rightToLeft) std::swap(xa, xb), head = NupArrow::Left;
      // The points are doubled so that a straight arrow goes through the same four-point Polyline
      // as the bent ones.
      a[0] = a[1] = {L(xa), L(y)};
      a[2] = a[3] = {L(xb), L(y)};
      break;
    }
    case 2: {
      I64 xa = B + Lh / 4 - S(o) / 2, xb = B + 3 * Lh / 4 - S(o) / 2, ya = C + o - Co(o) / 2, yb = C + o + Co(o) / 2;
      if (s.rightToLeft) std::swap(xa, xb), head = NupArrow::Left;
      a[0] = {L(xa), L(ya)}, a[1] = {L(xb), L(ya)}, a[2] = {L(xa), L(yb)}, a[3] = {L(xb), L(yb)};
      break;
    }
    case 3: {
      I64 x = B + r - S(o) / 2;
      a[0] = a[1] = {L(x), L(C + o - Co(o) / 2)};
      a[2] = a[3] = {L(x), L(C + o + Co(o) / 2)};
      head = NupArrow::Down;
      break;
    }
    default: {
      // Each leaf is read downwards before the other, so right to left exchanges the leaves while
      // the head still points down.
      I64 xa = B + r - Co(r) / 2, xb = B + r + Co(r) / 2, ya = C + Lv / 4 - S(r) / 2, yb = C + 3 * Lv / 4 - S(r) / 2;
      if (s.rightToLeft) std::swap(xa, xb);
      a[0] = {L(xa), L(ya)}, a[1] = {L(xa), L(yb)}, a[2] = {L(xb), L(ya)}, a[3] = {L(xb), L(yb)};
      head = NupArrow::Down;
      break;
    }
  }
  ArrowTools tools = BeginArrow(dc);
  Polyline(dc, a, 4);
  Ellipse(dc, a[0].x - 5, a[0].y - 5, a[0].x + 5, a[0].y + 5);
  SelectObject(dc, GetStockObject(NULL_PEN));
  preview_draw::ArrowHead(dc, a[3], head);
  EndArrow(dc, tools);
  SelectObject(dc, oldBrush);
  SelectObject(dc, ownPen);
}

// Adds up the output sheets, scales the poster so that its longer side matches the largest paper,
// then fits the single page into it. A zero paper size still returns TRUE with an empty picture,
// so the grid appears without a page.
BOOL ComputePosterGeometry(const LayoutPreviewState& s, LONG width, LONG height, PosterGeometry* g) {
  *g = PosterGeometry{};
  I64 ow = s.outputWidth, ol = s.outputLength, aw, ah;
  INT C, R;
  switch (s.posterTiles) {
    case -1:
      C = s.posterColumns, R = s.posterRows;
      // Sheets keep their width across when both directions agree, else they are turned: 3 columns
      // by 2 rows of 2100 x 2970 measure 6300 x 5940, or turned 8910 x 4200.
      if (s.posterDirection == s.orientation) aw = C * ow, ah = R * ol;
      else aw = C * ol, ah = R * ow;
      break;
    case 4: C = R = 2, aw = 2 * ow, ah = 2 * ol; break;
    case 9: C = R = 3, aw = 3 * ow, ah = 3 * ol; break;
    default:
      if (s.orientation == 2) C = 2, R = 1, aw = 2 * ol, ah = ow;
      else C = 1, R = 2, aw = ol, ah = 2 * ow;
      break;
  }
  if (C <= 0 || R <= 0 || aw <= 0 || ah <= 0) return FALSE;
  g->columns = C, g->rows = R;
  I64 Lmax = s.orientation == 2 ? s.maxWidth : s.maxLength;
  if (Lmax <= 0) return FALSE;
  // The longer side sets the ratio. Four sheets of 2100 x 2970 measure 4200 x 5940; against an
  // Lmax of 4200 that gives 141, so nw is 2978 and nh 4212.
  I64 ratio = (aw > ah ? aw : ah) * 100 / Lmax;
  if (ratio <= 0) return FALSE;
  I64 nw = aw * 100 / ratio, nh = ah * 100 / ratio;
  I64 pw0 = static_cast<I64>(s.paperWidth) * 100 / ratio, ph0 = static_cast<I64>(s.paperLength) * 100 / ratio;
  I64 side = static_cast<I64>(std::min(width, height)) - 24;
  if (side <= 0) return FALSE;
  I64 scale = std::max<I64>(s.maxWidth, s.maxLength) * 100 / side;
  if (scale <= 0) return FALSE;
  I64 W = nw * 100 / scale, H = nh * 100 / scale;
  if (W <= 0 || H <= 0) return FALSE;
  g->ratio = L(ratio), g->scale = L(scale);
  LONG left = L((width - W) / 2), top = L((height - H) / 2);
  g->area = RECT{left, top, L(left + W), L(top + H)};
  I64 pw = pw0 * 100 / scale, ph = ph0 * 100 / scale, v = 0, u = 0;
  if (pw > 0 && ph > 0) {
    // The factor is a 16-bit value: held at its largest rather than wrapped.
    I64 f = std::min<I64>(std::min<I64>(W * 100 / pw, 32767), std::min<I64>(H * 100 / ph, 32767));
    // The smaller factor wins, so the page fits both ways undistorted. An area of 99 x 140 and a
    // paper of 49 x 70 give 202 and 200, hence a picture of 98 x 140.
    v = pw * f / 100, u = ph * f / 100;
  }
  if (s.overlap && v > 0 && u > 0) {
    I64 A = static_cast<I64>(s.overlapWidth) * 10000 / (scale * ratio);
    // With more sheets one way than the other, the picture grows by one overlap in that direction
    // if there is room, else its other side shrinks. For 2 x 1 sheets, A 6 and a picture of 100 x
    // 70 filling W, a is 97, b is 70 and the height becomes 67. Equal counts change nothing.
    I64 a = v - (C - 1) * A / 2, b = u - (R - 1) * A / 2;
    if (C > R) {
      if (W - v > 1) v += A;
      else u = b * a / v;
    } else if (C < R) {
      if (H - u > 1) u += A;
      else v = b * a / u;
    }
  }
  g->pictureWidth = L(v), g->pictureHeight = L(u);
  g->pictureLeft = L((width - v) / 2), g->pictureTop = L((height - u) / 2);
  return TRUE;
}

// Places a 10-pixel square wherever a join meets another join or the poster's border. A 2 x 2
// poster gets five, its centre being drawn by both loops at the same spot. An axis with more than
// 4 sheets has no joins and so adds none.
void DrawPosterMarks(HDC dc, const LayoutPreviewState& s, LONG left, LONG top, LONG width, LONG height) {
  INT C = 0, R = 0;
  switch (s.posterTiles) {
    case -1: C = s.posterColumns, R = s.posterRows; break;
    case 4: C = R = 2; break;
    case 9: C = R = 3; break;
    default: C = s.orientation == 2 ? 2 : 1, R = s.orientation == 2 ? 1 : 2; break;
  }
  if (C <= 0 || R <= 0) return;
  HGDIOBJ b = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  LONG joins[3];
  int n = Joins(C, width, joins);
  for (int k = 0; k < n; ++k)
    for (INT j = 0; j <= R; ++j) {
      LONG x = left + joins[k], y = L(top + static_cast<I64>(j) * height / R);
      Rectangle(dc, x - 5, y - 5, x + 5, y + 5);
    }
  n = Joins(R, height, joins);
  for (int k = 0; k < n; ++k)
    for (INT j = 0; j <= C; ++j) {
      LONG y = top + joins[k], x = L(left + static_cast<I64>(j) * width / C);
      Rectangle(dc, x - 5, y - 5, x + 5, y + 5);
    }
  SelectObject(dc, b);
}

void DrawPosterPreview(HWND, HDC dc, const LayoutPreviewState& s, const RECT& client, const PreviewPens& pens) {
  LONG width = client.right - client.left, height = client.bottom - client.top;
  PosterGeometry g;
  if (!ComputePosterGeometry(s, width, height, &g)) return;
  const INT C = g.columns, R = g.rows;
  const LONG left = g.area.left, top = g.area.top, right = g.area.right, bottom = g.area.bottom;
  const LONG W = right - left, H = bottom - top;
  HGDIOBJ ownPen = GetCurrentObject(dc, OBJ_PEN);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Rectangle(dc, left, top, right, bottom);
  MoveToEx(dc, right, top + 1, nullptr);
  LineTo(dc, right, bottom);
  LineTo(dc, left, bottom);
  // Keeps the picture, overlap bands and marks off the sheet's outline. The clip has to be lifted
  // again before the joins are drawn, because those cut through the outline and its shadow.
  HRGN clip = CreateRectRgn(left + 1, top + 1, right - 1, bottom - 1);
  SelectClipRgn(dc, clip);
  const LONG x = g.pictureLeft, y = g.pictureTop, v = g.pictureWidth, u = g.pictureHeight;
  WORD id = static_cast<WORD>(340 + (s.colour ? 0 : 10) + (s.orientation == 2 ? 1 : 0));
  // Two pixels in on each side leaves exactly the ring that the red frame fills later.
  preview_draw::StretchPicture(dc, s.pictures, id, x + 2, y + 2, v - 4, u - 4, SRCCOPY);
  LONG cols[3], rows[3];
  int nc = Joins(C, W, cols), nr = Joins(R, H, rows);
  if (s.overlap) {
    I64 sr = static_cast<I64>(g.scale) * g.ratio;
    LONG A = L(static_cast<I64>(s.overlapWidth) * 10000 / sr), F = L(500000 / sr);
    // A band covers the overlap, the 5 mm edge and two more pixels on each side of its join: with
    // A 2 and F 1 it is 10 pixels wide. R2_MASKPEN keeps the picture visible through the grey.
    LONG half = F + A + 2;
    HGDIOBJ p = SelectObject(dc, pens.face);
    HGDIOBJ b = SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    int rop = SetROP2(dc, R2_MASKPEN);
    for (int k = 0; k < nc; ++k) Rectangle(dc, left + cols[k] - half, top + 1, left + cols[k] + half, bottom - 1);
    for (int k = 0; k < nr; ++k) Rectangle(dc, left + 1, top + rows[k] - half, right - 1, top + rows[k] + half);
    SetROP2(dc, rop);
    SelectObject(dc, b);
    SelectObject(dc, p);
  }
  if (s.registMarks) DrawPosterMarks(dc, s, left, top, W, H);
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
  {
    HGDIOBJ p = SelectObject(dc, pens.black);
    HGDIOBJ b = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    // Black bars first, then a one-pixel light line in the middle of each. The light line runs one
    // pixel further to cross the shadow along the sheet's right and bottom sides.
    for (int k = 0; k < nc; ++k) Rectangle(dc, left + cols[k] - 2, top, left + cols[k] + 2, bottom);
    for (int k = 0; k < nr; ++k) Rectangle(dc, left, top + rows[k] - 2, right, top + rows[k] + 2);
    SelectObject(dc, pens.face);
    SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    for (int k = 0; k < nc; ++k) Rectangle(dc, left + cols[k], top, left + cols[k] + 1, bottom + 1);
    for (int k = 0; k < nr; ++k) Rectangle(dc, left, top + rows[k], right + 1, top + rows[k] + 1);
    SelectObject(dc, b);
    SelectObject(dc, p);
  }
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ p = SelectObject(dc, red);
  POINT frame[5] = {{x + 1, y + 1}, {x + 1, y + u - 2}, {x + v - 2, y + u - 2}, {x + v - 2, y + 1}, {x + 1, y + 1}};
  Polyline(dc, frame, 5);
  SelectObject(dc, p);
  DeleteObject(red);
  if (!(C == 1 && R == 1)) {
    LONG O = left + FirstCentre(C, W), P = right - FirstCentre(C, W);
    LONG Ts = top + FirstCentre(R, H), Te = bottom - FirstCentre(R, H);
    // FirstCentre gives the middle for these counts, but measured from both ends it would differ
    // for an odd size: W 101 puts O at 50 and P at 51. Setting them together keeps the arrow
    // straight.
    if (C < 2 || C > 4) O = P = left + W / 2;
    if (R < 2 || R > 4) Ts = Te = top + H / 2;
    ArrowTools tools = BeginArrow(dc);
    Ellipse(dc, O - 5, Ts - 5, O + 5, Ts + 5);
    // Runs along the first row, back to the start of the last row and along it. With one column
    // the two sides coincide and the path becomes a vertical line, hence the downward head.
    POINT path[4] = {{O, Ts}, {P, Ts}, {O, Te}, {P, Te}};
    Polyline(dc, path, 4);
    SelectObject(dc, GetStockObject(NULL_PEN));
    preview_draw::ArrowHead(dc, POINT{P, Te}, C == 1 ? NupArrow::Down : NupArrow::Right);
    EndArrow(dc, tools);
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, ownPen);
}
