// GDIINFO, COLORINFO and DEVINFO of a device record, and the page size and
// binding-margin values worked out with them.
#include "render/device_info.h"

#include <string.h>

#include "platform/gdi/engine.h"
#include "render/page_layout.h"
#include "render/render_pdev.h"

namespace {

// Products of dots, paper units and percentages can pass 32 bits, so they are formed in this type
// and narrowed only after the division.
typedef long long Wide;

// Truncates toward zero. A zero divisor gives 0, so an empty paper geometry leads to zero sizes
// and not to a division fault.
LONG Div(Wide a, Wide b) { return b == 0 ? 0 : static_cast<LONG>(a / b); }

bool Booklet(const RenderPdev* pdev) { return pdev->DevMode.Private.LayoutMode == LAYOUT_MODE_BOOKLET; }

// Never returns less than 1, so callers may divide by it unchecked.
LONG ScaleOf(const RenderPdev* pdev) {
  SHORT scale = pdev->DevMode.Public.dmScale;
  return scale > 0 ? scale : 100;
}

// The page size (ulHorzRes x ulVertRes), PageWidth x PageHeight and the
// physical size in millimetres at the scale.
void FillPageSize(RenderPdev* pdev, GDIINFO& gi) {
  const PrivateDevMode& p = pdev->DevMode.Private;
  const PaperGeometry& doc = pdev->DocPaper;
  const LONG res = pdev->Resolution;
  const LONG scale = ScaleOf(pdev);
  // The scale divides, so an enlarged job sees a smaller page: a PrintableWidth of 20000 is 200 mm
  // at scale 100 and 100 mm at scale 200.
  gi.ulHorzSize = static_cast<ULONG>(pdev->PrintableArea.PrintableWidth / scale);
  gi.ulVertSize = static_cast<ULONG>(pdev->PrintableArea.PrintableLength / scale);
  const LONG lpw = doc.LandPrintableWidth;
  const LONG lpl = doc.LandPrintableLength;
  // The natural size in dots: 2400 paper units at Resolution 600 become 4800.
  const LONG w0 = Div(Wide{res} * lpw, 300);
  const LONG h0 = Div(Wide{res} * lpl, 300);
  LONG width = 0;
  LONG height = 0;
  // The poster's page keeps the document's natural size (its tiles are cut
  // from it). Everywhere else the driver's own expand lays the document's
  // printable area on the sheet like any other page: fitted into the area
  // the sheet has for it (less a binding margin that the slack does not
  // hold), scaled up or down with its proportions kept. A page of the
  // natural size would run past the raster under a margin or a smaller
  // paper printed on, and a larger one would print 1:1 in a corner.
  if ((p.DetailFlags & DETAIL_DRIVER_EXPAND) && p.LayoutMode == LAYOUT_MODE_POSTER) {
    width = w0;
    height = h0;
    pdev->PageWidth = w0;
    pdev->PageHeight = h0;
  } else if (pdev->NupFlags) {
    // Counts below 1 are taken as 1, which keeps the divisions below defined.
    const DWORD rows = p.NupRows > 0 ? static_cast<DWORD>(p.NupRows) : 1;
    const DWORD cols = p.NupColumns > 0 ? static_cast<DWORD>(p.NupColumns) : 1;
    LONG cw, ch;
    // A rotated page sees its cell with the sides swapped. With 4800 dots of print width, 6800 of
    // length, two rows and one column, the cell is 2400 x 6800 upright and 6800 x 2400 rotated.
    if (pdev->PageRotated) {
      cw = static_cast<LONG>(static_cast<DWORD>(pdev->PrintLengthDots) / cols);
      ch = static_cast<LONG>(static_cast<DWORD>(pdev->PrintWidthDots) / rows);
    } else {
      cw = static_cast<LONG>(static_cast<DWORD>(pdev->PrintWidthDots) / rows);
      ch = static_cast<LONG>(static_cast<DWORD>(pdev->PrintLengthDots) / cols);
    }
    // The record keeps the whole cell, even where the page fitted into it below is smaller;
    // BuildGdiInfo multiplies these values up to the sheet size.
    pdev->PageWidth = cw;
    pdev->PageHeight = ch;
    if (p.NupRows == p.NupColumns && !Booklet(pdev)) {
      width = cw;
      height = ch;
    } else {
      // Compares the two enlargements in percent; the smaller one limits the page. A cell of 2400
      // x 3000 for a page of 2000 x 3000 gives 120 against 100, so the height limits and the width
      // becomes 2000.
      bool heightLimits = Div(Wide{cw} * 100, lpw) > Div(Wide{ch} * 100, lpl);
      if (heightLimits) {
        width = Div(Wide{lpw} * ch, lpl);
        height = ch;
      } else {
        width = cw;
        height = Div(Wide{lpl} * cw, lpw);
      }
      if (Booklet(pdev)) {
        if (width > w0) {
          // Wider than its natural size: the page keeps the natural size and
          // the engine is told the unscaled physical size.
          width = w0;
          height = h0;
        } else if (p.LayoutFlags & BOOKLET_SCALE_TO_SHEET) {
          // Scales the physical size by the page's own factor, side * 300 / (land * res). A side
          // of 3000 dots for 2000 units at Resolution 600 gives 0.75, so 200 mm becomes 150 mm.
          Wide side = heightLimits ? ch : cw;
          Wide land = heightLimits ? lpl : lpw;
          gi.ulHorzSize = static_cast<ULONG>(Div(Wide{gi.ulHorzSize} * side * 300, land * res));
          gi.ulVertSize = static_cast<ULONG>(Div(Wide{gi.ulVertSize} * side * 300, land * res));
        }
      }
    }
  } else {
    // Each of the two turns swaps the axes, so both together cancel out.
    const bool across = (pdev->CellTurn != 0) != (pdev->PageRotated != 0);
    const LONG aw = across ? pdev->PrintLengthDots : pdev->PrintWidthDots;
    const LONG ah = across ? pdev->PrintWidthDots : pdev->PrintLengthDots;
    const LONG pw = doc.PrintableWidth;
    const LONG pl = doc.PrintableLength;
    if (Div(Wide{aw} * 100, pw) < Div(Wide{ah} * 100, pl)) {
      width = aw;
      height = Div(Wide{pl} * aw, pw);
    } else {
      height = ah;
      width = Div(Wide{pw} * ah, pl);
    }
    // The percentages above are truncated, so nearly equal ratios can pick the side that
    // overshoots. An area of 4790 x 6799 for a page of 2400 x 3400 compares 199 with 199 and
    // yields a width of 4799, which is cut to 4790 here.
    if (width > aw) width = aw;
    if (height > ah) height = ah;
    pdev->PageWidth = width;
    pdev->PageHeight = height;
  }
  // The fields are unsigned, and a negative size would turn into a huge one.
  gi.ulHorzRes = static_cast<ULONG>(width < 0 ? 0 : width);
  gi.ulVertRes = static_cast<ULONG>(height < 0 ? 0 : height);
}

// Fills the local GDIINFO from the record; returns the booklet gap h.
DWORD FillGdi(RenderPdev* pdev, GDIINFO& gi) {
  const DEVMODEW& dm = pdev->DevMode.Public;
  const PrivateDevMode& p = pdev->DevMode.Private;
  const PaperGeometry& doc = pdev->DocPaper;
  // Must come first, since the values below are derived from the ulHorzRes and ulVertRes it sets.
  FillPageSize(pdev, gi);
  gi.ulVersion = 0x500;
  gi.ulTechnology = DT_RASPRINTER;
  gi.cBitsPixel = 24;
  gi.cPlanes = 1;
  gi.ulNumColors = 8;
  gi.flRaster = 0;
  // Dots per inch of the page as fitted, at 25.4 mm to the inch: 4800 dots over a PrintableWidth
  // of 20320 at scale 100 give 600, and 2400 dots give 300. Both axes get this value.
  const LONG log = Div(Wide{ScaleOf(pdev)} * gi.ulHorzRes * 254, Wide{pdev->PrintableArea.PrintableWidth} * 10);
  gi.ulLogPixelsX = static_cast<ULONG>(log);
  gi.ulLogPixelsY = static_cast<ULONG>(log);
  gi.ulDACRed = gi.ulDACGreen = gi.ulDACBlue = 0;
  // Square pixels: 707 is the diagonal of 500 by 500.
  gi.ulAspectX = 500;
  gi.ulAspectY = 500;
  gi.ulAspectXY = 707;
  gi.xStyleStep = 1;
  gi.yStyleStep = 1;
  gi.denStyleStep = pdev->Resolution / 25;
  const LONG lpl = doc.LandPrintableLength;
  // Margins and paper follow the fitted page through the ratio ulVertRes / lpl. With 3000 dots for
  // 6000 units, a margin of 100 becomes 50.
  gi.ptlPhysOffset.x = Div(Wide{doc.MarginX} * gi.ulVertRes, lpl);
  gi.ptlPhysOffset.y = Div(Wide{doc.MarginY} * gi.ulVertRes, lpl);
  gi.szlPhysSize.cx = Div(Wide{doc.PaperWidth} * gi.ulVertRes, lpl);
  gi.szlPhysSize.cy = Div(Wide{doc.PaperLength} * gi.ulVertRes, lpl);
  FillColorInfo(&gi.ciDevice);
  gi.ulDevicePelsDPI = 0;
  if (!Booklet(pdev)) return 0;
  const bool twoUp = (p.LayoutFlags & BOOKLET_TWO_UP) != 0;
  const bool vertical = (dm.dmOrientation == 1 && twoUp) || (dm.dmOrientation == 2 && !twoUp);
  // s is the page side that lies along the print length. Two pages of 3300 dots on a length of
  // 7000 leave 400, so the gap returned is 200.
  const DWORD s = vertical ? gi.ulVertRes : gi.ulHorzRes;
  return (static_cast<DWORD>(pdev->PrintLengthDots) - 2 * s) / 2;
}

}  // namespace

void FillColorInfo(COLORINFO* info) {
  *info = COLORINFO{};
  // These values have four implied decimals: 3127 means 0.3127, and a gamma of 12500 means 1.25.
  info->Red = {6380, 3350, 0};
  info->Green = {2345, 6075, 0};
  info->Blue = {1410, 932, 0};
  info->Cyan = {2000, 2450, 0};
  info->Magenta = {5210, 2100, 0};
  info->Yellow = {4750, 5100, 0};
  info->AlignmentWhite = {3127, 3290, 0};
  info->RedGamma = 12500;
  info->GreenGamma = 12500;
  info->BlueGamma = 12500;
  info->MagentaInCyanDye = 585;
  info->YellowInCyanDye = 120;
  info->CyanInMagentaDye = 0;
  info->YellowInMagentaDye = 0;
  info->CyanInYellowDye = 0;
  info->MagentaInYellowDye = 10000;
}

void BuildGdiInfo(RenderPdev* pdev, ULONG size, GDIINFO* engineInfo) {
  const PrivateDevMode& p = pdev->DevMode.Private;
  const ULONG bytes = size < sizeof(GDIINFO) ? size : sizeof(GDIINFO);
  GDIINFO gi{};
  // Starting from the engine's own contents hands back unchanged the fields that are not set here.
  // No more than the size it passed is read or, at the end, written.
  if (engineInfo && bytes) memcpy(&gi, engineInfo, bytes);
  // A first pass over the full print area, needed to learn how much room the page leaves before
  // the margin is applied.
  DWORD h = FillGdi(pdev, gi);
  LONG d = GetBindingMargin(pdev);
  // Stored before d is reduced below, so the record keeps the full margin.
  pdev->BindingMargin = static_cast<SHORT>(d);
  const bool nup = pdev->NupFlags != 0;
  const bool acrossFeed = (p.BandArea & BINDING_EDGE_SIDE_BIT) != 0;
  // The print area before the margin shrinks it; the shift further down is measured against these.
  const LONG L0 = pdev->PrintLengthDots;
  const LONG W0 = pdev->PrintWidthDots;
  LONG g = 0;
  if (!nup) {
    if (acrossFeed)
      g = pdev->PrintWidthDots - static_cast<LONG>(pdev->PageRotated ? gi.ulVertRes : gi.ulHorzRes);
    else
      g = pdev->PrintLengthDots - static_cast<LONG>(pdev->PageRotated ? gi.ulHorzRes : gi.ulVertRes);
  }
  const bool marginOn = (p.BandArea & BINDING_MARGIN_ON) != 0;
  // Outside booklets h is 0, so a positive margin gets in here even when the slack g could hold
  // it; the choice of m then leaves the area unchanged.
  if (d > static_cast<LONG>(2 * h) || (!Booklet(pdev) && marginOn && !nup && g < d)) {
    // A booklet's gap takes up part of the margin, counted at the size it has after shrinking. For
    // a length of 7000, h of 100 and d of 700 that is 180, which leaves 520.
    if (Booklet(pdev)) d -= Div((Wide{pdev->PrintLengthDots} - d) * 2 * h, pdev->PrintLengthDots);
    // m is the part of the margin that the slack holds. For W of 4800, d of 300 and g of 100, newW
    // is 4500 * 4800 / 4700 = 4595; the page then takes about 4499 dots and leaves the margin
    // free. With m equal to d, newW is W.
    const LONG m = g < d ? g : d;
    if (acrossFeed) {
      const LONG W = pdev->PrintWidthDots;
      LONG newW = nup ? W - d : (W - m != 0 ? Div(Wide{W - d} * W, W - m) : W);
      if (newW > 0 && W > 0) {
        // The other side shrinks in the same proportion, so the page keeps its fit. It is computed
        // first because W must still be the old width.
        pdev->PrintLengthDots = Div(Wide{pdev->PrintLengthDots} * newW, W);
        pdev->PrintWidthDots = newW;
      }
    } else {
      const LONG L = pdev->PrintLengthDots;
      LONG newL = nup ? L - d : (L - m != 0 ? Div(Wide{L - d} * L, L - m) : L);
      if (newL > 0 && L > 0) {
        pdev->PrintWidthDots = Div(Wide{pdev->PrintWidthDots} * newL, L);
        pdev->PrintLengthDots = newL;
      }
    }
    // The first pass measured the old print area, so the sizes and the gap are worked out again.
    h = FillGdi(pdev, gi);
  }
  if (Booklet(pdev)) pdev->BookletGap = h / 2;
  pdev->PageResX = static_cast<LONG>(gi.ulHorzRes);
  pdev->PageResY = static_cast<LONG>(gi.ulVertRes);
  LONG shift;
  // Centres the page along the side that the margin does not use: L0 of 7000 and a page of 6600
  // give a shift of 200.
  if (acrossFeed) {
    if (nup)
      shift = (L0 - pdev->PrintLengthDots) / 2;
    else
      shift = (L0 - static_cast<LONG>(pdev->PageRotated ? gi.ulHorzRes : gi.ulVertRes)) / 2;
  } else {
    if (nup)
      shift = (W0 - pdev->PrintWidthDots) / 2;
    else
      shift = (W0 - static_cast<LONG>(pdev->PageRotated ? gi.ulVertRes : gi.ulHorzRes)) / 2;
  }
  // A booklet keeps its shift without a margin; other layouts need the margin switched on and not
  // zero.
  if (!Booklet(pdev) && (!marginOn || pdev->BindingMargin == 0)) shift = 0;
  pdev->BindingShift = static_cast<DWORD>(shift < 0 ? 0 : shift);
  const LONG rows = p.NupRows;
  const LONG cols = p.NupColumns;
  // Undoes the swap of a rotated cell: 6800 x 2400 with two rows and one column gives a sheet of
  // 4800 x 6800.
  if (pdev->PageRotated) {
    pdev->SheetPixelsX = pdev->PageHeight * rows;
    pdev->SheetPixelsY = pdev->PageWidth * cols;
  } else {
    pdev->SheetPixelsX = pdev->PageWidth * rows;
    pdev->SheetPixelsY = pdev->PageHeight * cols;
  }
  gi.ulPrimaryOrder = PRIMARY_ORDER_ABC;
  gi.ulHTPatternSize = 5;
  gi.ulHTOutputFormat = HT_FORMAT_24BPP;
  gi.flHTFlags = HT_FLAG_HAS_BLACK_DYE;
  if (engineInfo && bytes) memcpy(engineInfo, &gi, bytes);
}

INT BuildDevInfo(RenderPdev* pdev, ULONG size, DEVINFO* engineInfo) {
  const PrivateDevMode& p = pdev->DevMode.Private;
  DEVINFO di{};
  // GCAPS_DITHERONREALIZE makes the engine pass a colour straight to DrvRealizeBrush, without a
  // DrvDitherColor call first.
  di.flGraphicsCaps = GCAPS_HALFTONE | GCAPS_COLOR_DITHER | GCAPS_MONO_DITHER | GCAPS_DITHERONREALIZE;
  // Asks the engine not to journal the job. The flag is withheld from booklets, posters and jobs
  // that meet one of the other conditions.
  if (p.LayoutMode != LAYOUT_MODE_BOOKLET && p.LayoutMode != LAYOUT_MODE_POSTER && p.DuplexActive == 0 &&
      p.Reserved400 == 0 && !(p.WmFlags & WMF_CHOSEN) && !(p.DetailFlags & DETAIL_SPOOL_EMF))
    di.flGraphicsCaps |= GCAPS_DONTJOURNAL;
  if (pdev->DefaultFontName[0]) {
    di.lfDefaultFont.lfCharSet = DEFAULT_CHARSET_DDI;
    int n = 0;
    for (; n < LF_FACESIZE - 1 && pdev->DefaultFontName[n]; ++n) di.lfDefaultFont.lfFaceName[n] = pdev->DefaultFontName[n];
    di.lfDefaultFont.lfFaceName[n] = 0;
  }
  di.iDitherFormat = BMF_24BPP;
  di.cxDither = static_cast<USHORT>(pdev->MonoDitherMatrix.Width);
  di.cyDither = static_cast<USHORT>(pdev->MonoDitherMatrix.Height);
  // The record owns a single palette, so an earlier one is deleted before its handle is
  // overwritten.
  if (pdev->DefaultPalette) {
    EngDeletePalette(pdev->DefaultPalette);
    pdev->DefaultPalette = nullptr;
  }
  pdev->DefaultPalette = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  // On failure the engine's DEVINFO is left untouched, because the copy comes only after this
  // point.
  if (!pdev->DefaultPalette) return 0;
  di.hpalDefault = pdev->DefaultPalette;
  di.flGraphicsCaps2 = 0;
  const ULONG bytes = size < sizeof(DEVINFO) ? size : sizeof(DEVINFO);
  if (engineInfo && bytes) memcpy(engineInfo, &di, bytes);
  return 1;
}
