// Where the current logical page lies on the raster and how it is turned:
// binding margin and page offsets, the N-up cell and its order, the
// 180-degree turn of the page and the side of manual two-sided printing,
// the mapping of drawing rectangles into device plane space, and the white
// fill of the band bitmap.
#include "render/page_layout.h"

#include "render/render_pdev.h"

namespace {

// Both bits of a mask are set in a value.
inline bool Has(DWORD value, DWORD bits) { return (value & bits) == bits; }

// The grid sides, never below 1 (the DEVMODE merge keeps them at 1 or more;
// a damaged record must not divide by zero).
inline LONG RowsOf(const PrivateDevMode& p) { return p.NupRows > 0 ? p.NupRows : 1; }
inline LONG ColumnsOf(const PrivateDevMode& p) { return p.NupColumns > 0 ? p.NupColumns : 1; }

inline bool NupOn(const RenderPdev* pdev) { return (pdev->NupFlags & kNupOn) != 0; }
inline bool FirstLandscape(const RenderPdev* pdev) { return (pdev->NupFlags & kNupFirstLandscape) != 0; }
inline bool IsBooklet(const RenderPdev* pdev) { return pdev->DevMode.Private.LayoutMode == LAYOUT_MODE_BOOKLET; }

inline bool Doubled600(const RenderPdev* pdev) {
  return RasterLineMode(pdev) == LineMode::Doubled600;
}
inline bool Doubled300(const RenderPdev* pdev) {
  return RasterLineMode(pdev) == LineMode::Doubled300;
}

// The first pages of a manual two-sided booklet fed from tray 1 are the
// backs printed in the first pass.
bool InFirstManualPass(const RenderPdev* pdev) {
  const PrivateDevMode& p = pdev->DevMode.Private;
  if (pdev->DevMode.Public.dmDefaultSource != 1) return false;
  const long long half = static_cast<long long>(p.ManualDuplexPageCount) / 2 + (p.GuidanceFlags & GUIDANCE_PRINT);
  return static_cast<long long>(pdev->PageCounter) < half;
}

// The back of a sheet that the printer's duplex unit prints in a
// short-edge job: the unit turns its sheets over their long edge, so such a
// back is printed turned by 180 degrees to read the right way up once the
// sheet is turned over its short edge (a booklet's sheets always are).
bool UnitTurnsBack(const RenderPdev* pdev) {
  const DEVMODEW& pub = pdev->DevMode.Public;
  return !pdev->DevMode.Private.DuplexActive && (pub.dmFields & DM_DUPLEX) && pub.dmDuplex == DMDUP_HORIZONTAL &&
         pdev->DuplexSide == kDuplexSideBack;
}

inline void SetTurnBits(RenderPdev* pdev, DWORD bits) {
  WORD& turn = pdev->DevMode.Private.PageTurn;
  turn = static_cast<WORD>((turn & ~kPageTurnBits) | (bits & kPageTurnBits));
}
inline void ToggleTurnBits(RenderPdev* pdev) {
  pdev->DevMode.Private.PageTurn = static_cast<WORD>(pdev->DevMode.Private.PageTurn ^ kPageTurnBits);
}

// Cell column and row of sheet index i by the cell order code.
void CellOfIndex(DWORD code, LONG i, LONG r, LONG n, LONG* h, LONG* v) {
  switch (code) {
    case 2: case 0x20000: *h = i / n; *v = i % n; break;
    case 4: case 0x40000: *h = r - 1 - i % r; *v = i / r; break;
    case 8: case 0x80000: *h = r - 1 - i / n; *v = i % n; break;
    case 16: case 0x100000: *h = i % r; *v = n - 1 - i / r; break;
    case 32: case 0x200000: *h = i / n; *v = n - 1 - i % n; break;
    case 48: case 0x300000: *h = r - 1 - i % r; *v = n - 1 - i / r; break;
    case 64: case 0x400000: *h = r - 1 - i / n; *v = n - 1 - i % n; break;
    default: *h = i % r; *v = i / r; break;  // 1, 0x10000 and any other code
  }
}

// A device coordinate past this is off every plane by far; holding mapped
// coordinates to it keeps their differences and doublings inside LONG.
constexpr long long kFarCoordinate = 0x3FFFFFFF;

LONG HoldFar(long long v) {
  return static_cast<LONG>(v > kFarCoordinate ? kFarCoordinate : v < -kFarCoordinate ? -kFarCoordinate : v);
}

void MapRect(const RenderPdev* pdev, RECTL* rect, bool clamp) {
  if (!pdev || !rect) return;
  long long across, down;
  if (NupOn(pdev)) {
    across = pdev->PrintWidthDots / RowsOf(pdev->DevMode.Private);
    down = pdev->PrintLengthDots / ColumnsOf(pdev->DevMode.Private);
  } else if (pdev->PageRotated) {
    across = pdev->PageHeight;
    down = pdev->PageWidth;
  } else {
    across = pdev->PageWidth;
    down = pdev->PageHeight;
  }
  // In 64 bits: a rectangle may reach to the ends of the LONG range, and
  // turning, the cell's origin and doubling take it past them.
  const long long l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
  const bool turned = IsPageTurned(pdev);
  long long out[4];  // left, top, right, bottom
  if (!pdev->PageRotated && !turned) {
    out[0] = l, out[1] = t, out[2] = r, out[3] = b;
  } else if (!pdev->PageRotated) {
    out[0] = across - r, out[1] = down - b, out[2] = across - l, out[3] = down - t;
    if (clamp && out[0] < 0) out[0] = 0;
    if (clamp && out[1] < 0) out[1] = 0;
  } else if (!turned) {
    out[0] = t, out[1] = down - r, out[2] = b, out[3] = down - l;
    if (clamp && out[1] < 0) out[1] = 0;
  } else {
    out[0] = across - b, out[1] = l, out[2] = across - t, out[3] = r;
    if (clamp && out[0] < 0) out[0] = 0;
  }
  out[0] += pdev->CellOriginX;
  out[2] += pdev->CellOriginX;
  out[1] += pdev->CellOriginY;
  out[3] += pdev->CellOriginY;
  if (Doubled600(pdev)) {
    out[1] *= 2;
    out[3] *= 2;
  } else if (Doubled300(pdev)) {
    for (long long& v : out) v *= 2;
  }
  *rect = RECTL{HoldFar(out[0]), HoldFar(out[1]), HoldFar(out[2]), HoldFar(out[3])};
}

}  // namespace

// ------------------------------------------------------------- page turns

BOOL IsPageTurned(const RenderPdev* pdev) {
  return pdev && Has(pdev->DevMode.Private.PageTurn, kPageTurnBits);
}

RotationKind GetRotationKind(const RenderPdev* pdev) {
  if (!pdev) return kRotationNone;
  const bool turned = IsPageTurned(pdev);
  if (pdev->PageRotated) return turned ? kRotationTurnedAcross : kRotationAcross;
  return turned ? kRotationTurned : kRotationNone;
}

// ---------------------------------------------------- placement on the sheet

SHORT GetBindingMargin(RenderPdev* pdev) {
  if (!pdev) return 0;
  const PrivateDevMode& p = pdev->DevMode.Private;
  DWORD edge = static_cast<DWORD>(p.BandArea) & BINDING_EDGE_MASK;
  if (edge > 4) edge = 0;
  // A two-sided job bound on the other side: the opposite edge.
  if (edge && pdev->DevMode.Public.dmDuplex != 1 && (p.BindingFlags & BINDING_OPPOSITE_ON_BACK))
    edge = (edge + 1) % 4 + 1;
  pdev->BindingEdge = edge;
  if (!(p.BandArea & BINDING_MARGIN_ON)) return 0;
  LONG margin = static_cast<LONG>(p.BandWidth) * pdev->Resolution;
  if (IsBooklet(pdev)) margin *= 2;
  return static_cast<SHORT>(margin / 254);
}

BOOL SetPageOffsets(RenderPdev* pdev, DWORD page) {
  if (!pdev) return TRUE;
  const LONG m = pdev->BindingMargin;
  const LONG e = static_cast<LONG>(pdev->BindingShift);
  // Every page of an N-up sheet is bound like its first page.
  if (NupOn(pdev)) {
    if (pdev->SheetPageCount == 0)
      pdev->SheetBindingEdge = pdev->BindingEdge;
    else
      pdev->BindingEdge = pdev->SheetBindingEdge;
  }
  LONG x = 0, y = 0;
  if (IsBooklet(pdev)) {
    x = e;
    y = m;
  } else if (pdev->DevMode.Public.dmDuplex != 1) {
    // Two-sided: the margin along edges 2 and 4 alternates with the side.
    const bool even = (page & 1) == 0;
    switch (pdev->BindingEdge) {
      case 1: x = m; y = e; break;
      case 2: x = e; y = even ? 0 : m; break;
      case 3: x = 0; y = e; break;
      case 4: x = e; y = even ? m : 0; break;
      default: break;
    }
  } else {
    switch (pdev->BindingEdge) {
      case 1: x = m; y = e; break;
      case 2: x = e; y = m; break;
      case 3: x = 0; y = e; break;
      case 4: x = e; y = 0; break;
      default: break;
    }
  }
  pdev->PageOffsetX = x;
  pdev->PageOffsetY = y;
  return TRUE;
}

void SetCellTurnCode(RenderPdev* pdev) {
  if (!pdev) return;
  const PrivateDevMode& p = pdev->DevMode.Private;
  const bool landscape = FirstLandscape(pdev);
  const DWORD key = landscape ? (p.NupOrder & NUP_ORDER_LANDSCAPE_CODE) : (p.NupOrder & NUP_ORDER_PORTRAIT_CODE);
  // Keys outside the ones the settings offer give no cell turn.
  DWORD w = 0;
  switch (key) {
    case 1: case 2: case 0x10000: case 0x20000: w = 0x1100000; break;
    case 4: case 8: case 0x40000: case 0x80000: w = 0x110; break;
    default: break;
  }
  if (IsBooklet(pdev) && (p.LayoutFlags & BOOKLET_RIGHT_TO_LEFT))
    w = (!landscape && (p.LayoutFlags & BOOKLET_TWO_UP)) ? 0x11001010 : 0x110101;
  const bool square = p.NupRows == p.NupColumns;
  const int shift = landscape ? (square ? 8 : 24) : (square ? 0 : 16);
  pdev->CellTurnCode = (w >> shift) & 0x11;
}

DWORD GetNupOrderCode(RenderPdev* pdev) {
  if (!pdev) return 0;
  const PrivateDevMode& p = pdev->DevMode.Private;
  if (pdev->NupOrderCode == 0) {
    DWORD a = 0x80000, b = 0x40000, c = 0x400000, d = 0x300000;
    DWORD e = 0x200000, f = 0x100000, g = 0x20000, h = 0x10000;
    const bool square = p.NupRows == p.NupColumns;
    DWORD k;
    bool replace;
    if (FirstLandscape(pdev)) {
      k = p.NupOrder & NUP_ORDER_LANDSCAPE_CODE;
      replace = !square;
    } else {
      k = p.NupOrder & NUP_ORDER_PORTRAIT_CODE;
      replace = square;
    }
    if (replace) {
      a = 48, b = 64, c = 16, d = 32;
      e = f = g = h = k;
    }
    DWORD codeA, codeK;
    switch (k) {
      case 1: case 0x10000: codeA = a; codeK = e; break;
      case 2: case 0x20000: codeA = b; codeK = f; break;
      case 4: case 0x40000: codeA = c; codeK = g; break;
      case 8: case 0x80000: codeA = d; codeK = h; break;
      default: codeA = 0; codeK = k; break;
    }
    if (IsPageTurned(pdev)) {
      pdev->NupOrderCode = codeA;
      pdev->NupOrderCodeBack = codeK;
    } else {
      pdev->NupOrderCode = codeK;
      pdev->NupOrderCodeBack = codeA;
    }
  }
  if (pdev->DuplexSide == kDuplexSideBack && pdev->DevMode.Public.dmDuplex == 2) return pdev->NupOrderCodeBack;
  return pdev->NupOrderCode;
}

void SetPageTurn(RenderPdev* pdev) {
  if (!pdev) return;
  const PrivateDevMode& p = pdev->DevMode.Private;
  const DEVMODEW& pub = pdev->DevMode.Public;
  DWORD c = pdev->CellTurnCode;
  if (pub.dmDuplex == 2 && pdev->DuplexSide == kDuplexSideBack) c ^= 0x11;
  const bool square = p.NupRows == p.NupColumns;
  DWORD t;
  if (FirstLandscape(pdev))
    t = square ? (p.LandscapeRotate ? 0 : 3) : (p.PortDirect ? 3 : 0);
  else
    t = square ? (p.PortDirect ? 3 : 0) : (p.LandscapeRotate == 0 ? 3 : 0);
  if ((pub.dmOrientation == 1 && (c & 1)) || (pub.dmOrientation != 1 && (c & 0x10))) t ^= 3;
  if (IsBooklet(pdev) && (InFirstManualPass(pdev) || UnitTurnsBack(pdev))) t ^= 3;
  SetTurnBits(pdev, t);
}

void SetCellOrigin(RenderPdev* pdev) {
  if (!pdev) return;
  if (pdev->NupFlags == 0) {
    pdev->CellOriginX = pdev->PageOffsetX;
    pdev->CellOriginY = pdev->PageOffsetY;
    return;
  }
  const PrivateDevMode& p = pdev->DevMode.Private;
  const bool booklet = IsBooklet(pdev);
  const bool landscape = FirstLandscape(pdev);
  const bool twoUp = (p.LayoutFlags & BOOKLET_TWO_UP) != 0;
  const bool rightToLeft = (p.LayoutFlags & BOOKLET_RIGHT_TO_LEFT) != 0;
  LONG i = static_cast<LONG>(pdev->SheetPageCount);
  if (booklet) {
    if (rightToLeft) {
      if (twoUp && !landscape)
        i = 3 - i;
      else if (!twoUp && landscape)
        i = 1 - i;
    }
    // A sheet printed turned by 180 degrees takes its pages in the other
    // halves (quarters) too.
    if (InFirstManualPass(pdev) || UnitTurnsBack(pdev)) i = twoUp ? 3 - i : 1 - i;
  }
  const LONG r = RowsOf(p), n = ColumnsOf(p);
  const LONG pitchX = pdev->SheetPixelsX / r;
  const LONG pitchY = pdev->SheetPixelsY / n;
  const DWORD code = GetNupOrderCode(pdev);
  SetPageTurn(pdev);
  LONG h, v;
  CellOfIndex(code, i, r, n, &h, &v);
  const LONG offX = pdev->PageOffsetX, offY = pdev->PageOffsetY;
  if (!booklet) {
    pdev->CellOriginX = h * pitchX + offX;
    pdev->CellOriginY = v * pitchY + offY;
    return;
  }
  // A booklet page is centred in its half of the sheet.
  const LONG u = pdev->PageRotated ? pdev->PageResY : pdev->PageResX;
  const LONG vv = pdev->PageRotated ? pdev->PageResX : pdev->PageResY;
  const LONG delta = pitchY - vv;
  LONG ox, oy;
  if (twoUp) {
    const LONG pp = (pdev->RasterWidthDots - 2 * (offX + u)) / 2;
    const LONG q = (pdev->PageLines - 2 * vv - offY) / 2;
    LONG j = i, k = i;
    if (landscape && rightToLeft) {
      j = (i & 2) ? i - 2 : i + 2;
    } else if (landscape) {
      k = i + 1;
    }
    oy = q + ((j & 2) ? offY - delta : 0);
    ox = pp + ((k & 1) ? 3 * offX / 2 - delta : offX / 2);
  } else {
    ox = offX + (pdev->RasterWidthDots - 2 * offX - u) / 2;
    const LONG gap = static_cast<LONG>(pdev->BookletGap);
    oy = gap;
    if (2 * gap < offY) {
      const LONG k = rightToLeft ? 1 - i : i;
      oy = (pdev->PageLines - 2 * vv - offY) / 2 + ((k & 1) ? offY - delta : 0);
    }
  }
  const bool turned = IsPageTurned(pdev);
  if (turned) ox -= pitchX - u;
  if (turned != (pdev->PageRotated != 0)) oy -= delta;
  pdev->CellOriginX = h * pitchX + ox;
  pdev->CellOriginY = v * pitchY + oy;
}

void GetCellPosition(const RenderPdev* pdev, LONG index, LONG* x, LONG* y) {
  if (!pdev) return;
  const PrivateDevMode& p = pdev->DevMode.Private;
  const LONG i = index == 0 ? p.PagesPerSheet - 1 : index - 1;
  const LONG c = pdev->PageRotated ? ColumnsOf(p) : RowsOf(p);
  const LONG b = pdev->PageRotated ? RowsOf(p) : ColumnsOf(p);
  const LONG w = pdev->PageWidth, hgt = pdev->PageHeight;
  DWORD order = pdev->DevMode.Public.dmOrientation == 2 ? (p.NupOrder >> NUP_ORDER_LANDSCAPE_SHIFT)
                                                        : (p.NupOrder & NUP_ORDER_PORTRAIT);
  if (order == 0) order = 1;
  const DWORD low = order & (~order + 1);
  LONG px, py;
  switch (low) {
    case 2: px = i / b; py = i % b; break;
    case 4: px = c - 1 - i % c; py = i / c; break;
    case 8: px = c - 1 - i / b; py = i % b; break;
    case 16: px = i % c; py = b - 1 - i / c; break;
    case 32: px = i / b; py = b - 1 - i % b; break;
    case 64: px = c - 1 - i % c; py = b - 1 - i / c; break;
    case 128: px = c - 1 - i / b; py = b - 1 - i % b; break;
    default: px = i % c; py = i / c; break;  // 1, and 256 or higher
  }
  if (x) *x = px * w;
  if (y) *y = py * hgt;
}

void SetSideAndTurn(RenderPdev* pdev) {
  if (!pdev) return;
  const PrivateDevMode& p = pdev->DevMode.Private;
  const DEVMODEW& pub = pdev->DevMode.Public;
  bool f;
  if (pdev->NupFlags) {
    const bool square = p.NupRows == p.NupColumns;
    if (FirstLandscape(pdev))
      f = square ? p.LandscapeRotate == 0 : p.PortDirect == 1;
    else
      f = square ? p.PortDirect == 1 : p.LandscapeRotate == 0;
  } else if (pub.dmOrientation == 1) {
    // The feed of a paper fed turned turns the page, and upside down
    // turns it back.
    f = (p.PortDirect == 1) != (pdev->CellTurn == 1);
  } else {
    f = p.LandscapeRotate == 0;
  }
  // A paper printed turned by 180 degrees turns the page back.
  if (pdev->DocPaper.Flags & PAPER_GEOMETRY_TURNED_180) f = !f;
  SetTurnBits(pdev, f ? kPageTurnBits : 0);

  if (!p.DuplexActive) {
    // The printer's duplex unit prints the job two-sided: the sheets' fronts
    // and backs alternate, counted from the first page after a cover sheet.
    if ((pub.dmFields & DM_DUPLEX) && pub.dmDuplex != 1) {
      long long side = pdev->PageCounter;
      if (p.CoverPrint && p.LayoutMode != LAYOUT_MODE_BOOKLET && side > 0) --side;
      pdev->DuplexSide = (side & 1) ? kDuplexSideBack : kDuplexSideFront;
      // A page of its own on the sheet: its turn is the sheet's (N-up
      // pages take theirs at their page start).
      if (!pdev->NupFlags && UnitTurnsBack(pdev)) ToggleTurnBits(pdev);
    }
    return;
  }
  const long long g = p.GuidanceFlags & GUIDANCE_PRINT;
  const long long count = p.ManualDuplexPageCount;
  const long long page = pdev->PageCounter;
  if (pub.dmDefaultSource == SOURCE_TRAY_1) {
    // Tray 1: the backs of the first half come first.
    const long long half = count / 2 + g;
    if (page >= half || (g && page == 0)) {
      pdev->DuplexSide = kDuplexSideFront;
    } else {
      pdev->DuplexSide = kDuplexSideBack;
      if (pub.dmDuplex == 3 && p.LayoutMode != LAYOUT_MODE_BOOKLET) ToggleTurnBits(pdev);
    }
  } else if (pub.dmDefaultSource == SOURCE_MANUAL) {
    // Front tray: fronts and backs alternate; the odd last page is a front.
    const long long pp = page + g;
    const long long m = count + g;
    if (pp & 1) {
      pdev->DuplexSide = kDuplexSideFront;
    } else if ((count & 1) && pp == m - 1) {
      pdev->DuplexSide = kDuplexSideFront;
    } else {
      pdev->DuplexSide = kDuplexSideBack;
      if (pub.dmDuplex == 2) ToggleTurnBits(pdev);
    }
  }
}

void PlacePageOnSheet(RenderPdev* pdev) {
  if (!pdev) return;
  const bool nup = NupOn(pdev);
  if (nup && pdev->SheetPageCount == 0) {
    if (pdev->PageCounter == 0) {
      if (pdev->DevMode.Public.dmOrientation == 2)
        pdev->NupFlags |= kNupFirstLandscape;
      else
        pdev->NupFlags &= ~kNupFirstLandscape;
    }
    pdev->SheetOrientation = static_cast<DWORD>(pdev->DevMode.Public.dmOrientation);
    SetCellTurnCode(pdev);
  }
  // Only the binding edge: the margin keeps the value of the enable.
  if (nup) GetBindingMargin(pdev);
  SetPageOffsets(pdev, pdev->PageCounter + 1);
  SetCellOrigin(pdev);
  if (nup) pdev->SheetPageCount += 1;
}

// ---------------------------------------------------------- device mapping

void MapRectToDevice(const RenderPdev* pdev, RECTL* rect) { MapRect(pdev, rect, true); }

void MapRectToDeviceUnclamped(const RenderPdev* pdev, RECTL* rect) { MapRect(pdev, rect, false); }

// ------------------------------------------------------------------- fill

BOOL WhiteFillRect(SURFOBJ* surface, const RECTL* rect, ULONG) {
  if (!surface || !rect) return TRUE;
  // The record's band bitmap; a surface without a record is filled through
  // its own description.
  BYTE* bits;
  LONG width, height;
  LONG_PTR stride;
  if (RenderPdev* pdev = PdevOf(surface)) {
    bits = pdev->BandBits;
    width = pdev->BandBitmapWidth;
    height = pdev->BandBitmapHeight;
    stride = static_cast<LONG_PTR>(width) * 3;
  } else {
    if (surface->iBitmapFormat != BMF_24BPP) return TRUE;
    bits = static_cast<BYTE*>(surface->pvScan0);
    width = surface->sizlBitmap.cx;
    height = surface->sizlBitmap.cy;
    stride = surface->lDelta;
  }
  if (!bits) return TRUE;
  const LONG left = rect->left < 0 ? 0 : rect->left;
  const LONG top = rect->top < 0 ? 0 : rect->top;
  const LONG right = rect->right > width ? width : rect->right;
  const LONG bottom = rect->bottom > height ? height : rect->bottom;
  if (left >= right) return TRUE;
  const size_t bytes = static_cast<size_t>(right - left) * 3;
  for (LONG row = top; row < bottom; ++row) {
    BYTE* p = bits + static_cast<LONG_PTR>(row) * stride + static_cast<LONG_PTR>(left) * 3;
    for (size_t n = 0; n < bytes; ++n) p[n] = 0xFF;
  }
  return TRUE;
}
