// The page geometry of a device record: the document paper, the paper
// printed on, the raster size, the rotation and N-up flags.
#include "render/page_geometry.h"

#include "render/render_pdev.h"
#include "settings/capability_lookups.h"
#include "settings/global_tables.h"
#include "settings/model_database.h"
#include "settings/model_defaults.h"

namespace {

constexpr INT kCustomSizeCode = 256;
constexpr INT kVariableSizeA = 263;
constexpr INT kVariableSizeB = 264;

const PaperTableRow* PaperRowOf(const ModelCaps& caps, int index) {
  int32_t row = caps.activePapers.entries[index];
  if (row < 0 || row >= kPaperTableRows) return nullptr;
  return &g_paperTable[row];
}

int PaperCount(const ModelCaps& caps) {
  int count = caps.activePapers.count;
  if (count < 0) return 0;
  return count > kPaperListCapacity ? kPaperListCapacity : count;
}

SHORT Clamp16(LONG v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<SHORT>(v);
}

void CopyPortraitToLandscape(PaperGeometry* paper) {
  paper->LandPrintableWidth = paper->PrintableWidth;
  paper->LandPrintableLength = paper->PrintableLength;
  paper->LandMarginX = paper->MarginX;
  paper->LandMarginY = paper->MarginY;
}

LONG Scale(LONG resolution, LONG dots300) { return resolution * dots300 / 300; }

}  // namespace

INT LookupPaperGeometry(LPCWSTR driverName, INT code, BOOL finisher, PaperGeometry* paper,
                        PrintableAreaRecord* area) {
  ModelRecord* record = FindModelRecord(driverName);
  if (!record || !paper || !area) return 0;
  record->caps.infoType = static_cast<uint16_t>(record->caps.infoType & ~1u);
  const ModelCaps& caps = record->caps;
  INT search = (code == kVariableSizeA || code == kVariableSizeB) ? kCustomSizeCode : code;
  int count = PaperCount(caps);
  for (int i = 0; i < count; ++i) {
    const PaperTableRow* row = PaperRowOf(caps, i);
    if (!row || row->code != search) continue;
    paper->Code = row->code;
    paper->Flags = row->flags;
    paper->PaperWidth = row->width;
    paper->PaperLength = row->length;
    paper->PrintableWidth = row->portrait.printableWidth;
    paper->PrintableLength = row->portrait.printableLength;
    paper->MarginX = row->portrait.left;
    paper->MarginY = row->portrait.top;
    paper->LandPrintableWidth = row->landscape.printableWidth;
    paper->LandPrintableLength = row->landscape.printableLength;
    paper->LandMarginX = row->landscape.left;
    paper->LandMarginY = row->landscape.top;
    if (search == kCustomSizeCode) {
      // The largest user size of the model, with the installed finisher
      // taken from this device's settings, not from the shared caps.
      ModelCaps local = caps;
      if (finisher)
        local.finisherType = static_cast<uint16_t>(local.finisherType | FINISHER_INSTALLED_BIT);
      else
        local.finisherType = static_cast<uint16_t>(local.finisherType & ~FINISHER_INSTALLED_BIT);
      int16_t range[kUserSizeItems] = {};
      GetUserSizeRange(&local, range);
      paper->PaperWidth = range[kUserSizeMaxWidthDots];
      paper->PaperLength = range[kUserSizeMaxLengthDots];
      paper->PrintableWidth = Clamp16(LONG{paper->PaperWidth} - 2 * LONG{paper->MarginX});
      paper->PrintableLength = Clamp16(LONG{paper->PaperLength} - 2 * LONG{paper->MarginY});
      CopyPortraitToLandscape(paper);
      if (code == kVariableSizeA) {
        paper->Code = kVariableSizeA;
        paper->Flags = 1;
      } else {
        paper->Code = kVariableSizeB;
        paper->Flags = 7;
      }
    }
    break;
  }
  for (int i = 0; i < count; ++i) {
    const PaperTableRow* row = PaperRowOf(caps, i);
    if (!row || row->code != search) continue;
    area->Code = row->code;
    area->PrintableWidth = Dots300ToMm100(row->portrait.printableWidth);
    area->PrintableLength = Dots300ToMm100(row->portrait.printableLength);
  }
  return 1;
}

void ApplyUserSizeGeometry(RenderPdev* pdev, PaperGeometry* paper, PrintableAreaRecord* area) {
  const DEVMODEW& dm = pdev->DevMode.Public;
  paper->PaperWidth = Clamp16(Mm10ToDots300(dm.dmPaperWidth));
  paper->PaperLength = Clamp16(Mm10ToDots300(dm.dmPaperLength));
  paper->PrintableWidth = Clamp16(LONG{paper->PaperWidth} - 2 * LONG{paper->MarginX});
  paper->PrintableLength = Clamp16(LONG{paper->PaperLength} - 2 * LONG{paper->MarginY});
  CopyPortraitToLandscape(paper);
  area->PrintableWidth = Dots300ToMm100(paper->PrintableWidth);
  area->PrintableLength = Dots300ToMm100(paper->PrintableLength);
}

INT BuildPageGeometry(RenderPdev* pdev) {
  DEVMODEW& dm = pdev->DevMode.Public;
  PrivateDevMode& p = pdev->DevMode.Private;
  WCHAR driverName[kDriverNameChars + 1] = {};
  for (int i = 0; i < kDriverNameChars && p.DriverName[i]; ++i) driverName[i] = p.DriverName[i];
  BOOL finisher = pdev->FinisherInstalled ? TRUE : FALSE;

  // The paper printed on.
  INT printedCode = dm.dmPaperSize;
  if (p.PaperFlags & PAPER_FIT_TO_PAGE) {
    printedCode = p.FitPaperSize;
    if (printedCode == kVariableSizeA || printedCode == kVariableSizeB) {
      dm.dmPaperWidth = p.FirstUserWidth;
      dm.dmPaperLength = p.FirstUserLength;
    }
  }
  // The printed paper's row of the paper table.
  PaperGeometry printed{};
  PrintableAreaRecord printedArea{};
  if (!LookupPaperGeometry(driverName, printedCode, finisher, &printed, &printedArea)) return 0;
  if (printed.Flags & PAPER_GEOMETRY_USER_SIZE) ApplyUserSizeGeometry(pdev, &printed, &printedArea);
  // The document paper.
  if (!LookupPaperGeometry(driverName, dm.dmPaperSize, finisher, &pdev->DocPaper, &pdev->PrintableArea)) return 0;
  if (pdev->DocPaper.Flags & PAPER_GEOMETRY_USER_SIZE)
    ApplyUserSizeGeometry(pdev, &pdev->DocPaper, &pdev->PrintableArea);
  // A paper the model does not know leaves the rows empty: nothing to
  // print on, and every size below would divide by zero.
  if (printed.PrintableWidth <= 0 || printed.PrintableLength <= 0 || pdev->DocPaper.PrintableWidth <= 0 ||
      pdev->DocPaper.PrintableLength <= 0 || pdev->PrintableArea.PrintableWidth <= 0 ||
      pdev->PrintableArea.PrintableLength <= 0)
    return 0;
  dm.dmPaperSize = static_cast<SHORT>(printedCode);
  pdev->PageRotated = ((dm.dmFields & DM_ORIENTATION) && dm.dmOrientation == DMORIENT_LANDSCAPE) ? 1 : 0;
  // The feed is the paper printed on: a fitted paper's own feed does not
  // turn the raster that is sized for the sheet (nor its PJL paper name).
  pdev->CellTurn = (printed.Flags & PAPER_GEOMETRY_FED_TURNED) ? 1 : 0;
  if (p.LayoutMode != LAYOUT_MODE_POSTER) {
    pdev->NupFlags = 0;
    if (p.NupRows != 1 || p.NupColumns != 1) {
      pdev->NupFlags = kNupOn;
      if (p.NupRows != p.NupColumns) pdev->NupFlags |= kNupUneven;
    }
    if (pdev->NupFlags & kNupUneven) pdev->PageRotated ^= 1;
  }
  PaperGeometry& doc = pdev->DocPaper;
  doc.LandPrintableWidth = doc.PrintableLength;
  doc.LandPrintableLength = doc.PrintableWidth;
  doc.LandMarginX = doc.MarginY;
  doc.LandMarginY = doc.MarginX;
  if (printed.Flags & PAPER_GEOMETRY_FED_TURNED) {
    pdev->PrintLengthDots = Scale(pdev->Resolution, printed.PrintableWidth);
    pdev->PrintWidthDots = Scale(pdev->Resolution, printed.PrintableLength);
  } else {
    pdev->PrintWidthDots = Scale(pdev->Resolution, printed.PrintableWidth);
    pdev->PrintLengthDots = Scale(pdev->Resolution, printed.PrintableLength);
  }
  pdev->RasterWidthDots = pdev->PrintWidthDots;
  pdev->PageLines = pdev->PrintLengthDots;
  ApplyOrientationStep(pdev);
  return 1;
}

void ApplyOrientationStep(RenderPdev* pdev) {
  DEVMODEW& dm = pdev->DevMode.Public;
  PrivateDevMode& p = pdev->DevMode.Private;
  PaperGeometry& doc = pdev->DocPaper;
  // The 180-degree turn, inverted once for each reason that holds, in
  // either print mode: every later page takes the same turn when the page
  // before it ends, so the first one does too.
  int turns = 0;
  if (doc.Flags & PAPER_GEOMETRY_TURNED_180) ++turns;
  if (pdev->PageRotated && p.LandscapeRotate == 0) ++turns;
  // A portrait page on a paper fed turned is turned once for the feed and
  // once more when upside down is chosen: the two undo each other.
  if (!pdev->PageRotated && p.PortDirect != 0) ++turns;
  if (!pdev->PageRotated && pdev->CellTurn == 1) ++turns;
  for (int i = 0; i < turns; ++i) p.PageTurn = static_cast<WORD>(p.PageTurn ^ 3u);
  const PaperGeometry before = doc;
  if (pdev->PageRotated) {
    doc.PrintableWidth = doc.LandPrintableWidth;
    doc.PrintableLength = doc.LandPrintableLength;
    doc.MarginX = doc.LandMarginX;
    doc.MarginY = doc.LandMarginY;
  }
  // The page itself is landscape.
  if (static_cast<DWORD>(pdev->PageRotated != 0) != ((pdev->NupFlags & kNupUneven) ? 1u : 0u)) {
    SHORT t = doc.PaperWidth;
    doc.PaperWidth = doc.PaperLength;
    doc.PaperLength = t;
    t = dm.dmPaperWidth;
    dm.dmPaperWidth = dm.dmPaperLength;
    dm.dmPaperLength = t;
    LONG a = pdev->PrintableArea.PrintableWidth;
    pdev->PrintableArea.PrintableWidth = pdev->PrintableArea.PrintableLength;
    pdev->PrintableArea.PrintableLength = a;
  }
  if ((dm.dmFields & DM_ORIENTATION) && dm.dmOrientation != DMORIENT_LANDSCAPE) {
    doc.LandPrintableWidth = before.PrintableWidth;
    doc.LandPrintableLength = before.PrintableLength;
    doc.LandMarginX = before.MarginX;
    doc.LandMarginY = before.MarginY;
  }
}
