// PlaneMode line drawing: the segment walk in its eight forms (colour or
// black only, 1 or 2 bits per pixel, replacing or adding ink), the style
// handling, and segment clipping.
#include "render/planes/line_raster.h"

#include "render/ddi_entries.h"
#include "render/planes/plane_raster.h"
#include "render/inked_rows.h"
#include "render/render_pdev.h"

namespace {

// One 8-pixel unit (a byte at 1 bit, a word at 2 bits) of row y of every
// plane of the target, written under `mask` (16 bits; the low byte is used
// at 1 bit per pixel). `unit` is the unit index within the row.
void WriteUnit(const LinePlaneTarget& t, long long y, long long unit, unsigned mask) {
  // Cells are stepped in whole units of eight pixels, so the horizontal origin counts as originX
  // >> 3.
  const long long cellUnit = unit + ((t.originX) >> 3);
  const long long cy0 = y + t.originY;
  for (int p = 0; p < 4; ++p) {
    BYTE* plane = t.planes[p];
    if (!plane) continue;
    // A plane without a cell keeps c at 0: a replacing write then clears the masked pixels, while
    // an adding write leaves them alone.
    unsigned c = 0;
    if (t.cells[p] && t.cellRows[p] && t.cellBytes[p]) {
      const long long rows = static_cast<long long>(t.cellRows[p]);
      const long long bytes = static_cast<long long>(t.cellBytes[p]);
      // The remainder takes the sign of the dividend, so a row above the origin needs the
      // correction: row -1 of a 4-row cell becomes row 3.
      long long cy = cy0 % rows;
      if (cy < 0) cy += rows;
      const BYTE* cellRow = t.cells[p] + static_cast<size_t>(cy) * static_cast<size_t>(bytes);
      if (t.twoBit) {
        long long off = (cellUnit * 2) % bytes;
        if (off < 0) off += bytes;
        const unsigned hi = cellRow[off];
        // When a cell row has an odd number of bytes, the second half of the word wraps round to
        // the row's first byte.
        const unsigned lo = off + 1 < bytes ? cellRow[off + 1] : cellRow[0];
        c = (hi << 8) | lo;
      } else {
        long long off = cellUnit % bytes;
        if (off < 0) off += bytes;
        c = cellRow[off];
      }
    }
    BYTE* row = plane + static_cast<size_t>(y) * t.stride;
    if (t.twoBit) {
      BYTE* w = row + static_cast<size_t>(unit) * 2;
      // The word is put together byte by byte, so the leftmost pixel sits in the top two bits
      // whatever the byte order of the machine.
      const unsigned old = (static_cast<unsigned>(w[0]) << 8) | w[1];
      const unsigned v = t.maskPen ? (old | (c & mask)) : ((c & mask) | (old & ~mask));
      w[0] = static_cast<BYTE>(v >> 8);
      w[1] = static_cast<BYTE>(v);
    } else {
      BYTE* b = row + static_cast<size_t>(unit);
      // With old 0xF0, cell 0xCC and mask 0x3C, adding gives 0xFC and replacing gives 0xCC.
      const unsigned m = mask & 0xFF;
      const unsigned old = *b;
      *b = static_cast<BYTE>(t.maskPen ? (old | (c & m)) : ((c & m) | (old & ~m)));
    }
  }
}

bool Inside(const LinePlaneTarget& t, long long x, long long y) {
  return x >= 0 && y >= 0 && x < t.widthPixels && y < t.rows;
}

// The rounded line equation may land outside the planes, so the check is made for each pixel.
// Pixel x = 10 is in unit 1 with mask 0x20 at one bit, or 0x0C00 at two.
void WritePixel(const LinePlaneTarget& t, long long x, long long y) {
  if (!Inside(t, x, y)) return;
  const unsigned mask = t.twoBit ? (0xC000u >> (2 * (x & 7))) : (0x80u >> (x & 7));
  WriteUnit(t, y, x >> 3, mask);
}

// Both ends are drawn. The run is cut to the target here because WriteUnit itself checks no
// bounds.
void HorizontalRun(const LinePlaneTarget& t, long long y, long long x1, long long x2) {
  if (y < 0 || y >= t.rows) return;
  if (x1 < 0) x1 = 0;
  if (x2 >= t.widthPixels) x2 = t.widthPixels - 1;
  if (x1 > x2) return;
  const long long first = x1 >> 3, last = x2 >> 3;
  // Counts the pixels used in the last unit, 0 meaning all eight. A run from 3 to 12 at one bit
  // has k = 5, so unit 0 gets 0x1F and unit 1 gets 0xF8; a run within one unit gets both masks
  // combined.
  const long long k = (x2 + 1) & 7;
  unsigned firstMask, lastMask, full;
  if (t.twoBit) {
    full = 0xFFFF;
    firstMask = 0xFFFFu >> (2 * (x1 & 7));
    lastMask = k == 0 ? 0xFFFFu : (0xFFFFu << (2 * (8 - k))) & 0xFFFFu;
  } else {
    full = 0xFF;
    firstMask = 0xFFu >> (x1 & 7);
    lastMask = k == 0 ? 0xFFu : (0xFFu << (8 - k)) & 0xFFu;
  }
  for (long long u = first; u <= last; ++u) {
    unsigned m = full;
    if (u == first) m &= firstMask;
    if (u == last) m &= lastMask;
    WriteUnit(t, y, u, m);
  }
}

}  // namespace

BOOL DrawSegmentOn(const LinePlaneTarget& t, POINTL* p1, POINTL* p2, BOOL xMajor, BOOL vertical, BOOL horizontal,
                   BOOL reverse, const LINEATTRS* la, LineStyleState* state) {
  if (!p1 || !p2) return TRUE;
  // Horizontal and vertical runs return before the style is looked at, so they are drawn solid and
  // leave the state as it was.
  if (horizontal) {
    HorizontalRun(t, p1->y, p1->x, p2->x);
    return TRUE;
  }
  if (vertical) {
    // Needs P1 above P2; with the ends the other way round nothing is drawn.
    for (long long y = p1->y; y < p2->y; ++y) WritePixel(t, p1->x, y);
    return TRUE;
  }
  // The line through the ends as given; 64-bit products (a page at 1200 dpi
  // overflows 32 bits once the coordinates are multiplied).
  const long long x1 = p1->x, y1 = p1->y, x2 = p2->x, y2 = p2->y;
  const long long DX = x2 - x1, DY = y2 - y1;
  // The major-axis difference is the divisor in write, so a segment without extent along that axis
  // must stop here.
  if (xMajor ? DX == 0 : DY == 0) return TRUE;
  // The constant term of the line equation: for an x-major line, y = (DY * x + cross) / DX.
  const long long cross = xMajor ? (y1 * x2 - y2 * x1) : (y2 * x1 - y1 * x2);
  auto write = [&](long long v) {
    if (xMajor) {
      // Rounds to the nearest row by way of tenths: from (0, 0) to (4, 3), x = 2 gives 60 / 4 =
      // 15, then (15 + 5) / 10 = 2.
      const long long y = ((10 * (DY * v + cross)) / DX + 5) / 10;
      WritePixel(t, v, y);
    } else {
      const long long x = ((10 * (DX * v + cross)) / DY + 5) / 10;
      WritePixel(t, x, v);
    }
  };
  const long long d = reverse ? -1 : 1;
  // A reversed walk starts on P2 and runs down to P1. The solid walk leaves out P2 going forward
  // but draws both ends in reverse, as inWalk shows.
  long long s = reverse ? (xMajor ? x2 : y2) : (xMajor ? x1 : y1);
  const long long e = reverse ? (xMajor ? x1 : y1) : (xMajor ? x2 : y2);
  auto inWalk = [&](long long v) { return reverse ? v >= e : v < e; };
  auto beyond = [&](long long v) { return reverse ? v < e : v > e; };

  const bool styled = state && state->step != 0 && la && la->pstyle && la->cstyle != 0;
  if (!styled) {
    for (long long v = s; inWalk(v); v += d) write(v);
    return TRUE;
  }

  const unsigned long long b = state->step;
  const bool startGap = (la->fl & LA_STARTGAP) != 0;
  auto inGap = [&] { return ((state->styleIndex & 1) != 0) != startGap; };
  // Moves to the next style element, wrapping after the last, and loads its length in units. Each
  // caller does this as soon as unitsLeft reaches 0, so dash and gap lengths carry over between
  // segments.
  auto nextElement = [&] {
    ULONG i = state->styleIndex + 1;
    if (i >= la->cstyle) i = 0;
    state->styleIndex = i;
    state->unitsLeft = la->pstyle[i].l;
  };
  // The index may come from a stroke with a longer style array; starting over keeps the reads of
  // pstyle within bounds.
  if (state->styleIndex >= la->cstyle) state->styleIndex = 0;
  // Turns the carried percentage back into pixels: 75 per cent of a step of 8 is 6. The cap below
  // keeps the unsigned b - used from wrapping round.
  unsigned long long used = b * state->unitPercent / 100;
  if (used > b) used = b;
  // Moves only the major coordinate of the end the walk starts from; the other coordinate keeps
  // its old value.
  auto storeStart = [&] {
    POINTL* start = reverse ? p2 : p1;
    (xMajor ? start->x : start->y) = static_cast<LONG>(s);
  };
  auto distance = [&](long long v) { return static_cast<unsigned long long>(v > e ? v - e : e - v); };

  // The state begins in a gap: skip its units without visiting them.
  if (inGap()) {
    do {
      // The first jump covers only what is left of the unit in progress; later ones take a whole
      // step, since used is then 0.
      const long long next = s + d * static_cast<long long>(b - used);
      if (beyond(next)) {
        // The segment ends inside the gap, so the part of the unit it covered is saved for the
        // next one. With a step of 8, 4 pixels used, s = 10 and e = 12, this is (4 + 2 + 1) * 100
        // / 8 = 87.
        state->unitPercent = static_cast<ULONG>((used + distance(s) + 1) * 100 / b);
        storeStart();
        return TRUE;
      }
      s = next;
      used = 0;
      if (--state->unitsLeft == 0) nextElement();
    } while (inGap());
    storeStart();
    used = 0;
  }

  // With a step of 4, a dash of 2 units and a gap of 1, a fresh walk from 0 writes 0 to 8 (pixel 4
  // is the uncounted one), jumps from 9 to 13 and begins the next dash there.
  for (long long v = s; inWalk(v); v += d) {
    if (used < b) {
      ++used;
      write(v);
      continue;
    }
    used = 0;
    if (--state->unitsLeft != 0) {
      write(v);  // first pixel of the next unit, not counted
      continue;
    }
    nextElement();
    // A dash ended: skip at least one unit, then every unit of the gap.
    do {
      // The test comes before the jump, so v never passes the end and unitsLeft still counts the
      // unfinished gap unit when the state is saved.
      const long long next = v + d * static_cast<long long>(b);
      if (beyond(next)) {
        state->unitPercent = static_cast<ULONG>(distance(v) * 100 / b);
        return TRUE;
      }
      // Changes the loop's own variable: the walk goes on from the first pixel of the next dash,
      // which is written below without being counted.
      v = next;
      if (--state->unitsLeft == 0) nextElement();
    } while (inGap());
    write(v);
  }
  // Kept as a percentage of the step, rounded down, for the next segment to pick up: 6 of 8 pixels
  // are stored as 75.
  state->unitPercent = static_cast<ULONG>(used * 100 / b);
  return TRUE;
}

LinePlaneTarget LineTargetOf(RenderPdev* pdev, RealizedBrush* brush, bool maskPen) {
  LinePlaneTarget t;
  const PlaneVariant v = PlaneVariantOf(pdev);
  t.twoBit = v.twoBit;
  t.maskPen = maskPen;
  t.stride = pdev->BytesPerLine;
  t.widthPixels = PlanePixelsPerRow(pdev);
  t.rows = static_cast<long long>(PlaneRowsAllocated(pdev));
  t.originX = pdev->BandOriginX;
  t.originY = pdev->BandOriginY;
  const HalftoneScreenSet& set = pdev->HalftoneScreenSet[v.color ? kScreenSetColorGraphics : kScreenSetMonoGraphics];
  const ScreenRepeatTable* repeat = v.color ? pdev->ColorScreenRepeat : pdev->MonoScreenRepeat;
  // In a black-only variant the three colour planes stay null, and both WriteUnit and the row
  // marking skip them.
  for (int p = v.color ? kPlaneCyan : kPlaneBlack; p < kPlaneCount; ++p) {
    t.planes[p] = pdev->PlaneBuffers[p];
    // The plane is already set but its cell stays null, so a replacing line still clears this ink
    // where the brush has none.
    if (!brush || !repeat || brush->Levels[p] == 0) continue;
    const PlaneScreen& s = set.planes[p];
    if (!s.cellWidth || !s.cellHeight || !s.thresholds) continue;
    const ULONGLONG pixels = static_cast<ULONGLONG>(s.cellWidth) * repeat->repeat[p];
    // A cell 12 pixels wide repeated twice is 24 pixels: 3 bytes a row at one bit, 6 at two.
    t.cellBytes[p] = v.twoBit ? pixels / 4 : pixels / 8;
    if (!t.cellBytes[p]) continue;
    t.cellRows[p] = s.cellHeight;
    t.cells[p] = BrushCell(brush, p);
  }
  return t;
}

BOOL DispatchSegment(RenderPdev* pdev, POINTL* p1, POINTL* p2, RealizedBrush* brush, BOOL xMajor, BOOL vertical,
                     BOOL horizontal, BOOL reverse, const LINEATTRS* attributes, LineStyleState* state, MIX mix) {
  const LinePlaneTarget t = LineTargetOf(pdev, brush, mix == kMixMaskPen);
  // The walk stays between the ends' rows (a row either side for the
  // rounding of the line equation).
  if (p1 && p2) {
    // An x-major segment may rise or fall, so its rows have to be put in order before they are
    // marked.
    const long long top = p1->y < p2->y ? p1->y : p2->y, bottom = p1->y < p2->y ? p2->y : p1->y;
    for (int p = 0; p < kPlaneCount; ++p)
      if (t.planes[p]) MarkInkedRows(pdev, p, top - 1, bottom + 2);
  }
  return DrawSegmentOn(t, p1, p2, xMajor, vertical, horizontal, reverse, attributes, state);
}

int ClipSegmentToRect(const RECTL* rect, POINTL* p1, POINTL* p2) {
  // Inclusive edges: right and bottom are exclusive in the rectangle, and a
  // point on them would be a pixel past the row (or the plane's last row).
  const long long L = rect->left, T = rect->top, R = static_cast<long long>(rect->right) - 1,
                  B = static_cast<long long>(rect->bottom) - 1;
  if (L > R || T > B) return 0;
  POINTL* const ends[2] = {p1, p2};
  // x phase: move each end along the line onto the left or right edge.
  if (p1->x == p2->x) {
    if (p1->x < L || p1->x > R) return 0;
  } else {
    for (POINTL* q : ends) {
      long long edge;
      if (q->x < L) edge = L;
      else if (q->x > R) edge = R;
      else continue;
      // Read afresh for each end, because the first may already have been moved onto an edge.
      const long long ax = p1->x, ay = p1->y, bx = p2->x, by = p2->y;
      // The line equation solved at the edge: for (0, 0) to (10, 5) and a left edge of 4, y = -20
      // / -10 = 2.
      const long long y = ((ay - by) * edge - ay * bx + by * ax) / (ax - bx);
      if (y < T || y > B) return 0;
      q->x = static_cast<LONG>(edge);
      q->y = static_cast<LONG>(y);
    }
  }
  // y phase: the same onto the top or bottom edge.
  if (p1->y == p2->y) {
    if (p1->y < T || p1->y > B) return 0;
  } else {
    for (POINTL* q : ends) {
      long long edge;
      if (q->y < T) edge = T;
      else if (q->y > B) edge = B;
      else continue;
      const long long ax = p1->x, ay = p1->y, bx = p2->x, by = p2->y;
      const long long x = ((ax - bx) * edge - ax * by + bx * ay) / (ay - by);
      if (x < L || x > R) return 0;
      q->y = static_cast<LONG>(edge);
      q->x = static_cast<LONG>(x);
    }
  }
  // A segment wholly to one side can have both ends moved to the same edge point; it is dropped
  // here, as is one that was a single point from the start.
  if (p1->x == p2->x && p1->y == p2->y) return 0;
  return 1;
}

// R2_WHITE is 16, so its low four bits are 0 and it takes the first entry; the other codes index
// by their own value.
const BYTE g_MixRopTable[16] = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A,
                                0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA};

ROP4 Rop4OfMix(MIX mix) {
  // Mix 0x0909 takes entry 9 twice and gives 0xA0A0, the same code PlanePaint uses in AND mode.
  return (static_cast<ROP4>(g_MixRopTable[(mix >> 8) & 0xF]) << 8) | g_MixRopTable[mix & 0xF];
}

BOOL PlanePaint(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix) {
  RenderPdev* pdev = surface ? PdevOf(surface) : nullptr;
  if (!pdev) return FALSE;
  RECTL target;
  if (clip && clip->rclBounds.left < clip->rclBounds.right && clip->rclBounds.top < clip->rclBounds.bottom) {
    target = clip->rclBounds;
  } else {
    // Also reached when a clip is given but its bounds are empty; the clip itself is still passed
    // on to the blit.
    target = {0, 0, surface->sizlBitmap.cx, surface->sizlBitmap.cy};
  }
  const ROP4 rop4 = (pdev->JobFlags & kJobAndMode) ? 0xA0A0 : Rop4OfMix(mix);
  return DrvBitBlt(surface, nullptr, nullptr, clip, nullptr, &target, nullptr, nullptr, brush, brushOrigin, rop4);
}
