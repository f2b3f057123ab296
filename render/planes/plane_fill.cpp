// PlaneMode brush fills: the dispatcher, FillRect (brush realization, code
// check, device mapping, the white fast path, the role choice) and the
// solid, masked and transparent fill roles. Every role tiles the brush's
// HalftoneCells over the plane rows and merges them under the code (and the
// mask), each row's operand and mask bytes laid out once for the merge.
#include <string.h>

#include <algorithm>
#include <vector>

#include "platform/base/memory.h"
#include "platform/gdi/engine.h"
#include "render/planes/mask_transforms.h"
#include "render/page_layout.h"
#include "render/planes/black_as_inks.h"
#include "render/planes/plane_merge.h"
#include "render/inked_rows.h"
#include "render/render_pdev.h"

namespace {

// The graphics screens the brush cells were made from, per plane: cell
// height and row bytes.
struct CellGeometry {
  ULONGLONG rows[4] = {0, 0, 0, 0};
  ULONGLONG rowBytes[4] = {0, 0, 0, 0};
};

CellGeometry CellGeometryOf(const RenderPdev* pdev, PlaneVariant v) {
  CellGeometry g;
  const HalftoneScreenSet& set = pdev->HalftoneScreenSet[v.color ? kScreenSetColorGraphics : kScreenSetMonoGraphics];
  const ScreenRepeatTable* repeat = v.color ? pdev->ColorScreenRepeat : pdev->MonoScreenRepeat;
  if (!repeat) return g;
  for (int p = 0; p < 4; ++p) {
    const PlaneScreen& s = set.planes[p];
    if (!s.cellWidth || !s.cellHeight || !s.thresholds) continue;
    const ULONGLONG pixels = static_cast<ULONGLONG>(s.cellWidth) * repeat->repeat[p];
    g.rowBytes[p] = v.twoBit ? pixels / 4 : pixels / 8;
    g.rows[p] = g.rowBytes[p] ? s.cellHeight : 0;
  }
  return g;
}

// Clips a device rectangle to the planes. FALSE when nothing is left.
bool ClipToPlanes(const RenderPdev* pdev, RECTL* r) {
  const LONG width = PlanePixelsPerRow(pdev);
  const size_t rows = PlaneRowsAllocated(pdev);
  const LONG maxRows = rows > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(rows);
  if (r->left < 0) r->left = 0;
  if (r->top < 0) r->top = 0;
  if (r->right > width) r->right = width;
  if (r->bottom > maxRows) r->bottom = maxRows;
  return r->left < r->right && r->top < r->bottom;
}

// The brush fill proper, shared by every role: for each plane of the
// variant and each row, the cell bytes merged under the code and the mask.
ULONG FillCells(PlaneVariant v, RenderPdev* pdev, SURFOBJ* mask, POINTL* maskOrigin, const RECTL* rect,
                RealizedBrush* brush, ULONG code, bool readCells) {
  RECTL r = *rect;
  if (!ClipToPlanes(pdev, &r)) return 1;
  const BYTE hi = static_cast<BYTE>(code >> 8), lo = static_cast<BYTE>(code);
  PreparedMask prepared;
  const bool masked = mask && hi != lo;
  if (masked) {
    POINTL origin = maskOrigin ? *maskOrigin : POINTL{0, 0};
    // The mask lines up with the rectangle as the front end clipped it.
    if (!prepared.Prepare(pdev, v.twoBit, mask, &origin, *rect)) return 0;
  }
  const long long bitsPerPixel = v.twoBit ? 2 : 1;
  const long long pixelsPerByte = 8 / bitsPerPixel;
  const long long bit0 = static_cast<long long>(r.left) * bitsPerPixel;
  const long long bit1 = static_cast<long long>(r.right) * bitsPerPixel;
  const long long maskBit0 = static_cast<long long>(rect->left) * bitsPerPixel;
  const long long x0c = (static_cast<long long>(r.left) + pdev->BandOriginX) / pixelsPerByte;
  const CellGeometry cells = readCells ? CellGeometryOf(pdev, v) : CellGeometry{};
  const size_t stride = pdev->BytesPerLine;
  // The run's bytes of a row, the first holding bit0.
  const long long first = bit0 >> 3, last = (bit1 - 1) >> 3;
  const size_t runBytes = static_cast<size_t>(last - first + 1);
  // The cell row of plane p for device row y, repeated from the column of
  // the run's first byte (the cell's bytes for row byte k at out[k - first]).
  auto layCellRow = [&](int p, const BYTE* cell, LONG y, BYTE* out, size_t count) {
    const ULONGLONG cellRows = cells.rows[p], cellBytes = cells.rowBytes[p];
    const long long cy = (static_cast<long long>(y) + pdev->BandOriginY) % static_cast<long long>(cellRows);
    const BYTE* cellRow = cell + static_cast<size_t>(cy < 0 ? cy + static_cast<long long>(cellRows) : cy) * cellBytes;
    long long column = x0c % static_cast<long long>(cellBytes);
    if (column < 0) column += static_cast<long long>(cellBytes);
    for (size_t at = 0; at < count;) {
      const size_t n = std::min(count - at, static_cast<size_t>(cellBytes - column));
      memcpy(out + at, cellRow + column, n);
      at += n;
      column = 0;
    }
  };
  auto cellOf = [&](int p) -> const BYTE* {
    const bool hasCell = readCells && brush && brush->Levels[p] != 0 && cells.rows[p] && cells.rowBytes[p];
    return hasCell ? BrushCell(brush, p) : nullptr;
  };
  if (CodeReadsBlackAsInks(v, code)) {
    // The four planes merged together, black read as the three colour inks.
    BYTE* planes[kPlaneCount];
    for (int p = 0; p < kPlaneCount; ++p) {
      planes[p] = pdev->PlaneBuffers[p];
      if (!planes[p]) return 1;
      MarkInkedRows(pdev, p, r.top, r.bottom);
    }
    const size_t count = runBytes;
    std::vector<BYTE> laid;
    try {
      laid.assign(count * (kPlaneCount + 1), 0);
    } catch (...) {
      return 0;
    }
    const BYTE* ops[kPlaneCount];
    const BYTE* planeCells[kPlaneCount];
    for (int p = 0; p < kPlaneCount; ++p) {
      ops[p] = laid.data() + static_cast<size_t>(p) * count;
      planeCells[p] = cellOf(p);
    }
    BYTE* maskBytes = masked ? laid.data() + kPlaneCount * count : nullptr;
    for (LONG y = r.top; y < r.bottom; ++y) {
      BYTE* rows[kPlaneCount];
      for (int p = 0; p < kPlaneCount; ++p) {
        rows[p] = planes[p] + static_cast<size_t>(y) * stride;
        if (planeCells[p]) layCellRow(p, planeCells[p], y, laid.data() + static_cast<size_t>(p) * count, count);
      }
      if (maskBytes) prepared.Run(y, first, count, maskBit0, maskBytes);
      MergeRowsReadingBlackAsInks(rows, bit0, bit1, hi, lo, ops, maskBytes);
    }
    return 1;
  }
  struct PlaneRun {
    BYTE* plane = nullptr;
    int index = 0;
    const BYTE* cell = nullptr;
    bool constant = false;
    BYTE constantByte = 0;
    InkedRows rows;  // the rows of the rectangle that this plane's fill writes
  };
  PlaneRun runs[kPlaneCount];
  int planes[kPlaneCount];
  int planeCount = 0;
  for (int p = v.color ? kPlaneCyan : kPlaneBlack; p < kPlaneCount; ++p) {
    PlaneRun& run = runs[p];
    run.plane = pdev->PlaneBuffers[p];
    if (!run.plane) continue;
    planes[planeCount++] = p;
    run.index = p;
    run.cell = cellOf(p);
    // A code that reads neither the plane nor (without a cell, or by its
    // nature) the brush gives every byte of the run the same value.
    run.constant = !masked && !OpReadsDestination(lo) && (!run.cell || (lo & kOpNoOperand));
    run.constantByte = run.constant ? ApplyPlaneOp(lo, 0, 0) : 0;
    // A code that leaves a white plane white (white itself, or a plane
    // without a cell, such as cyan under black text, whose operand is 0)
    // changes no row never written: only the plane's inked rows are
    // written, so that a white background or black text costs nothing in
    // the planes it does not ink.
    const bool keepsWhite = run.constant ? run.constantByte == 0
                                         : !run.cell && ApplyPlaneOp(lo, 0, 0) == 0 &&
                                               (!masked || ApplyPlaneOp(hi, 0, 0) == 0);
    run.rows = keepsWhite ? WithinInkedRows(pdev, p, r.top, r.bottom) : InkedRows{r.top, r.bottom};
    MarkInkedRows(pdev, p, run.rows.Top, run.rows.Bottom);
  }
  // The run's operand bytes of one row: the cell row repeated from the
  // column of the run's first byte, laid out once per row so that the
  // merge reads them straight. Without a cell the operand is 0.
  std::vector<BYTE> operands(runBytes, 0), masks(masked ? runBytes : 0);
  auto layOperands = [&](const PlaneRun& run, LONG y) {
    layCellRow(run.index, run.cell, y, operands.data(), runBytes);
  };
  if (masked) {
    // Row by row, the mask's bytes read once for every plane.
    for (LONG y = r.top; y < r.bottom; ++y) {
      bool maskRead = false;
      for (int i = 0; i < planeCount; ++i) {
        const PlaneRun& run = runs[planes[i]];
        if (y < run.rows.Top || y >= run.rows.Bottom) continue;
        if (!maskRead) {
          prepared.Run(y, first, runBytes, maskBit0, masks.data());
          maskRead = true;
        }
        if (run.cell)
          layOperands(run, y);
        else
          memset(operands.data(), 0, runBytes);
        MergePlaneRowMasked(run.plane + static_cast<size_t>(y) * stride, bit0, bit1, hi, lo, operands.data(),
                            masks.data());
      }
    }
    return 1;
  }
  for (int i = 0; i < planeCount; ++i) {
    const PlaneRun& run = runs[planes[i]];
    if (!run.cell) memset(operands.data(), 0, runBytes);
    for (LONG y = run.rows.Top; y < run.rows.Bottom; ++y) {
      BYTE* row = run.plane + static_cast<size_t>(y) * stride;
      if (run.constant) {
        FillPlaneRow(row, bit0, bit1, run.constantByte);
        continue;
      }
      if (run.cell) layOperands(run, y);
      MergePlaneRowBytes(row, bit0, bit1, lo, operands.data());
    }
  }
  return 1;
}

bool CodeNeedsSource(BYTE q) { return !(q & kOpUsesPattern) && !(q & kOpNoOperand); }

// Cyan, magenta and yellow cleared over a device rectangle: pure black
// keeps only black where it is drawn, whatever lay below (the other inks
// elsewhere on the page, halftoned tints among them, stay as drawn).
void ClearColorUnderBlack(PlaneVariant v, RenderPdev* pdev, const RECTL* rect) {
  RECTL r = *rect;
  if (!ClipToPlanes(pdev, &r)) return;
  const long long bitsPerPixel = v.twoBit ? 2 : 1;
  const long long bit0 = static_cast<long long>(r.left) * bitsPerPixel;
  const long long bit1 = static_cast<long long>(r.right) * bitsPerPixel;
  for (int p = kPlaneCyan; p < kPlaneBlack; ++p) {
    BYTE* plane = pdev->PlaneBuffers[p];
    if (!plane) continue;
    // Rows never written hold no colour to clear.
    const InkedRows rows = WithinInkedRows(pdev, p, r.top, r.bottom);
    for (LONG y = rows.Top; y < rows.Bottom; ++y)
      FillPlaneRow(plane + static_cast<size_t>(y) * pdev->BytesPerLine, bit0, bit1, 0);
  }
}

}  // namespace

// ------------------------------------------------------------ the mask

PreparedMask::~PreparedMask() {
  if (owned_ && bits_) GlobalFree(bits_);
}

bool PreparedMask::Prepare(RenderPdev* pdev, bool twoBit, SURFOBJ* mask, POINTL* origin, const RECTL& deviceRect) {
  const LineMode mode = RasterLineMode(pdev);
  RECTL maskRect = deviceRect;
  bool widened = twoBit;
  if (mode == LineMode::Doubled600) {
    maskRect.top >>= 1;
    maskRect.bottom >>= 1;
  } else if (mode == LineMode::Doubled300 && !twoBit) {
    widened = true;
    maskRect.left >>= 1;
    maskRect.top >>= 1;
    maskRect.right >>= 1;
    maskRect.bottom >>= 1;
  }
  LONG stride = 0;
  BYTE* bits = widened ? PrepareMaskBitsDoubled(pdev, mask, &stride, origin, &maskRect)
                       : PrepareMaskBits(pdev, mask, &stride, origin, &maskRect);
  if (!bits) return false;
  bits_ = bits;
  owned_ = bits != mask->pvScan0;
  stride_ = stride;
  rowBits_ = static_cast<long long>(stride < 0 ? -static_cast<long long>(stride) : stride) * 8;
  const RotationKind kind = GetRotationKind(pdev);
  const long long maskRows = mask->sizlBitmap.cy < 0 ? -static_cast<long long>(mask->sizlBitmap.cy)
                                                     : mask->sizlBitmap.cy;
  if (kind == kRotationTurnedAcross || kind == kRotationAcross)
    rows_ = (static_cast<long long>(maskRect.bottom) - maskRect.top + 7) / 8 * 8;
  else
    rows_ = maskRows;
  bit0_ = widened ? 2LL * origin->x : origin->x;
  row0_ = origin->y;
  top_ = deviceRect.top;
  halfRows_ = mode == LineMode::Doubled600 || mode == LineMode::Doubled300;
  return true;
}

// --------------------------------------------------------------- roles

ULONG FillSpanSolid(PlaneVariant v, RenderPdev* pdev, SURFOBJ*, POINTL*, const RECTL* rect, RealizedBrush* brush,
                    ULONG code) {
  return FillCells(v, pdev, nullptr, nullptr, rect, brush, code, true);
}

ULONG FillByteSolid(PlaneVariant v, RenderPdev* pdev, const RECTL* rect, RealizedBrush* brush, ULONG code) {
  return FillCells(v, pdev, nullptr, nullptr, rect, brush, code, true);
}

ULONG FillSpanMasked(PlaneVariant v, RenderPdev* pdev, SURFOBJ* mask, POINTL* maskOrigin, const RECTL* rect,
                     RealizedBrush* brush, ULONG code) {
  return FillCells(v, pdev, mask, maskOrigin, rect, brush, code, true);
}

ULONG FillSpanTransparent(PlaneVariant v, RenderPdev* pdev, SURFOBJ* mask, POINTL* maskOrigin, const RECTL* rect,
                          RealizedBrush* brush, ULONG code) {
  // The low byte 0x0A leaves the plane where the mask is 0.
  return FillCells(v, pdev, mask, maskOrigin, rect, brush, (code & 0xFF00) | 0x0A, true);
}

ULONG FillByteMasked(PlaneVariant v, RenderPdev* pdev, SURFOBJ* mask, POINTL* maskOrigin, const RECTL* rect,
                     RealizedBrush* brush, ULONG code) {
  return FillCells(v, pdev, mask, maskOrigin, rect, brush, code, true);
}

// ------------------------------------------------------------ FillRect

ULONG FillRect(PlaneVariant v, SURFOBJ* target, SURFOBJ* mask, XLATEOBJ* xlo, RECTL* rect, POINTL* maskOrigin,
               BRUSHOBJ* brush, POINTL* brushOrigin, ULONG code) {
  if (!target || !brush) return 0;
  RenderPdev* pdev = PdevOf(target);
  if (!pdev) return 0;
  RealizedBrush* rb = static_cast<RealizedBrush*>(brush->pvRbrush);
  // Solid black copied or merged in: every plane's ink is drawn, then
  // cyan, magenta and yellow are cleared under it, so that it prints with
  // black alone.
  bool knockout = false;
  if (!rb && brush->iSolidColor == 0xFFFFFFFF) {
    rb = static_cast<RealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush));
  } else if (!rb) {
    const ULONG c = brush->iSolidColor;
    const bool blackSpecial = v.color && c == 0 && (code == 0xA0A0 || code == 0x8484);
    if (blackSpecial) {
      knockout = true;
      if (pdev->SolidBrushColor != 0x8FFFFFFF || !pdev->SolidBrush) {
        // The key names the brush only once the brush is there.
        if (BuildRealizedBrush(nullptr, target, nullptr, nullptr, nullptr, c | 0xC0000000u))
          pdev->SolidBrushColor = 0x8FFFFFFF;
      }
    } else if (c != pdev->SolidBrushColor || !pdev->SolidBrush) {
      if (BuildRealizedBrush(nullptr, target, nullptr, nullptr, nullptr, c | kBrushDitherColor))
        pdev->SolidBrushColor = c;
    }
    rb = pdev->SolidBrush;
  }
  if (!rb) return 0;
  if (v.color) pdev->InkFlags |= rb->InkBits;
  if (brush->iSolidColor == 0xFFFFFFFF && !(rb->ColorWord & kBrushDitherColor))
    return FillPattern(v, target, xlo, rect, brush, brushOrigin, code, nullptr, mask, maskOrigin) ? 1 : 0;
  const BYTE hi = static_cast<BYTE>(code >> 8), lo = static_cast<BYTE>(code);
  if (hi == 0 || lo == 0 || CodeNeedsSource(hi) || CodeNeedsSource(lo)) return 0;
  if (hi != lo && !mask) return 0;
  if (!rect) return 1;
  MapRectToDevice(pdev, rect);
  if (rect->left >= rect->right || rect->top >= rect->bottom) return 1;
  // White fast path: nothing of the brush is read.
  const bool white = !mask && (lo == 0x0C || (lo == 0x84 && (rb->ColorWord & 0xFFFFFF) == 0xFFFFFF &&
                                              !rb->Pattern && !rb->Mask));
  if (white) return FillCells(v, pdev, nullptr, nullptr, rect, nullptr, 0x0C0C, false);
  const long long n = v.twoBit ? ((static_cast<long long>(rect->right) + 4) >> 2) - (rect->left >> 2)
                               : ((static_cast<long long>(rect->right) + 8) >> 3) - (rect->left >> 3);
  if (knockout) {
    const ULONG done = n == 1 ? FillByteSolid(v, pdev, rect, rb, code) : FillSpanSolid(v, pdev, nullptr, maskOrigin, rect, rb, code);
    if (done) ClearColorUnderBlack(v, pdev, rect);
    return done;
  }
  if (n == 1) {
    if (mask) return FillByteMasked(v, pdev, mask, maskOrigin, rect, rb, code);
    return FillByteSolid(v, pdev, rect, rb, code);
  }
  if (!mask) return FillSpanSolid(v, pdev, nullptr, maskOrigin, rect, rb, code);
  if (code == 0x840A || code == 0xA00A) return FillSpanTransparent(v, pdev, mask, maskOrigin, rect, rb, code);
  return FillSpanMasked(v, pdev, mask, maskOrigin, rect, rb, code);
}

ULONG DispatchBrushFill(SURFOBJ* target, SURFOBJ* mask, XLATEOBJ* xlo, RECTL* rect, POINTL* maskOrigin,
                        BRUSHOBJ* brush, POINTL* brushOrigin, ULONG code, ULONG) {
  RenderPdev* pdev = PdevOf(target);
  if (!pdev) return 0;
  return FillRect(PlaneVariantOf(pdev), target, mask, xlo, rect, maskOrigin, brush, brushOrigin, code);
}
