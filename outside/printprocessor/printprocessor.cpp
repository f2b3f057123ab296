// Stand-in for the driver's print processor (ZDHKPP3.DLL): the spooler
// hands it each journaled job of a printer that uses it, and it plays the
// job's pages onto the printer's DC in the order and at the size the
// driver's layout needs, which the rendering plug-in cannot do itself as it
// gets the pages one by one:
//   - a booklet: the pages in the order that folds, each booklet in as many
//     sheets as its signature asks (all pages in one booklet without one),
//     the last sheet of a booklet filled with blank pages; without a duplex
//     unit, from tray 1, the driver's manual two-sided job: the backs of
//     all sheets, then (after the paper-side switch) their fronts;
//   - a poster: every page enlarged over a grid of sheets, one sheet per
//     tile, the tiles overlapping by the width asked for, with registration
//     marks where the sheets meet when they are asked for;
//   - anything else: the pages in their order, each with its own DEVMODE.
// It takes the driver's DEVMODE of the job's first page as the layout.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/dc_draw.h"
#include "platform/spooler/print_processor.h"
#include "platform/spooler/spooler.h"
#include "interfaces/private_devmode.h"

namespace {

struct Processor {
  std::u16string printer;
  DWORD jobId = 0;
  bool cancelled = false;
};

// The driver's private settings of a DEVMODE, or null for another one.
const DriverDevMode* DriverSettings(const DEVMODEW* dm) {
  if (!dm || dm->dmSize != sizeof(DEVMODEW) || dm->dmDriverExtra != kPrivateDevModeSize) return nullptr;
  return reinterpret_cast<const DriverDevMode*>(dm);
}

bool SameDevMode(const DEVMODEW* a, const DEVMODEW* b) {
  if (!a || !b) return a == b;
  size_t na = size_t(a->dmSize) + a->dmDriverExtra, nb = size_t(b->dmSize) + b->dmDriverExtra;
  return na == nb && memcmp(a, b, na) == 0;
}

// One output page holding the journal page `page` (0: a blank page).
bool PlayPage(HANDLE file, DWORD page, RECT* document = nullptr, RECT* clip = nullptr) {
  if (!GdiStartPageEMF(file)) return false;
  if (page && !GdiPlayPageEMF(file, GdiGetPageHandle(file, page, nullptr), document, nullptr, clip)) return false;
  return GdiEndPageEMF(file, 0) != FALSE;
}

// The pages in their order; a page drawn with another DEVMODE than the one
// before resets the DC first.
bool PlayInOrder(HANDLE file, DWORD pages) {
  for (DWORD page = 1; page <= pages; ++page) {
    DEVMODEW *current = nullptr, *last = nullptr;
    if (page > 1 && GdiGetDevmodeForPage(file, page, &current, &last) && !SameDevMode(current, last) &&
        !GdiResetDCEMF(file, current))
      return false;
    if (!PlayPage(file, page)) return false;
  }
  return true;
}

// The order of the pages of one booklet of `count` booklet pages (a
// multiple of 4), as the sheets take them: sheet k has the last-but-2k and
// the (2k+1)-th page on its front, the (2k+2)-th and the last-but-(2k+1)
// on its back, the first of each pair on the side of the sheet that comes
// first in reading order.
std::vector<DWORD> BookletSheetOrder(DWORD count) {
  std::vector<DWORD> order;
  for (DWORD k = 0; k < count / 4; ++k) {
    order.push_back(count - 2 * k);
    order.push_back(1 + 2 * k);
    order.push_back(2 + 2 * k);
    order.push_back(count - 1 - 2 * k);
  }
  return order;
}

// A booklet printed two-sided by hand: the driver's manual two-sided job
// from tray 1 (no duplex unit to turn the sheets; the front tray and the
// other sources have no such job). The rendering plug-in prints the job's
// first half of sheet sides, then the paper-side switch, then the rest;
// the sides of the first half are printed turned by 180 degrees, as the
// duplex unit prints a booklet's backs.
bool ManualTwoSided(const DEVMODEW& dm, const PrivateDevMode& p) {
  return p.DuplexActive && !(p.DeviceOption & DEVICE_OPTION_DUPLEX) && dm.dmDefaultSource == 1;
}

// A booklet job: booklets of the signature's sheets (4 booklet pages a
// sheet), each booklet page carrying one page of the job, or two with two
// pages per booklet side; pages past the job's end are blank.
//
// With the duplex unit the sheets go out front, back, front, back, ...
// Printed by hand from tray 1, the backs of all sheets come first, in the
// order of the sheets, then the fronts in the same order: the printer
// takes the top sheet of tray 1 and lays each printed sheet face down on
// the ones before; turned over as a stack (the sheets keep their leading
// edge) and put back into tray 1, the first sheet printed is fed first
// again. The printed stack then lies fronts down with the first sheet at
// the bottom, and folds with it outside, as the unit's stack does.
bool PlayBooklet(HANDLE file, DWORD pages, const DEVMODEW& dm, const PrivateDevMode& p) {
  const DWORD perBookletPage = (p.LayoutFlags & 0x20) ? 2 : 1;
  // A booklet that opens right to left: the driver turns the order of its
  // sheets' cells around (and, one page a side, the pages with them), which
  // makes the pages of the side that come first for a reader from the left
  // the ones a reader from the right meets last; so the two booklet pages
  // of each side trade places.
  const bool swapPairs = (p.LayoutFlags & 0x2) != 0;
  const DWORD bookletPages = (pages + perBookletPage - 1) / perBookletPage;
  DWORD perBooklet = p.BookletSignature >= 1 && p.BookletSignature <= 4 ? 4 * DWORD(p.BookletSignature) : 0;
  if (!perBooklet) perBooklet = std::max<DWORD>(4, (bookletPages + 3) / 4 * 4);
  // The sheet sides in sheet order, front then back, each the job's pages
  // on it (0: a blank page).
  std::vector<std::vector<DWORD>> sides;
  for (DWORD first = 0; first < bookletPages; first += perBooklet) {
    const DWORD here = std::min(perBooklet, (bookletPages - first + 3) / 4 * 4);
    std::vector<DWORD> order = BookletSheetOrder(here);
    if (swapPairs)
      for (size_t i = 0; i + 1 < order.size(); i += 2) std::swap(order[i], order[i + 1]);
    for (size_t at = 0; at < order.size(); at += 2) {
      std::vector<DWORD>& side = sides.emplace_back();
      for (size_t b = at; b < at + 2; ++b) {
        for (DWORD i = 0; i < perBookletPage; ++i) {
          DWORD page = ((first + order[b] - 1) * perBookletPage) + i + 1;
          side.push_back(page <= pages ? page : 0);
        }
      }
    }
  }
  if (ManualTwoSided(dm, p)) {
    std::vector<std::vector<DWORD>> passes;
    for (size_t pass = 1; pass <= 2; ++pass)
      for (size_t at = pass % 2; at < sides.size(); at += 2) passes.push_back(sides[at]);
    sides.swap(passes);
    // The rendering plug-in finds the passes by the job's count of sides;
    // no guidance page goes before them.
    std::vector<BYTE> copy(reinterpret_cast<const BYTE*>(&dm),
                           reinterpret_cast<const BYTE*>(&dm) + dm.dmSize + dm.dmDriverExtra);
    auto* manual = reinterpret_cast<DriverDevMode*>(copy.data());
    manual->Private.ManualDuplexPageCount = static_cast<LONG>(sides.size());
    manual->Private.GuidanceFlags &= ~1u;
    if (!GdiResetDCEMF(file, &manual->Public)) return false;
  }
  for (const std::vector<DWORD>& side : sides)
    for (DWORD page : side)
      if (!PlayPage(file, page)) return false;
  return true;
}

// The grid of a poster: columns and rows of sheets, and whether the sheets
// stand the other way than the page.
struct PosterGrid {
  int columns = 1, rows = 1;
  bool turned = false;
};

PosterGrid PosterGridOf(const DEVMODEW& dm, const PrivateDevMode& p) {
  PosterGrid g;
  const bool landscape = dm.dmOrientation == DMORIENT_LANDSCAPE;
  switch (p.PosterTiles) {
    case 2:
      // Two sheets turned against the page: side by side under a landscape
      // page, one above the other under a portrait one.
      g.columns = landscape ? 2 : 1;
      g.rows = landscape ? 1 : 2;
      g.turned = true;
      break;
    case 4: g.columns = g.rows = 2; break;
    case 9: g.columns = g.rows = 3; break;
    default:
      g.columns = std::clamp<int>(p.PosterColumns, 1, 4);
      g.rows = std::clamp<int>(p.PosterRows, 1, 4);
      // The sheets' direction: portrait sheets with 0x2 (set by the
      // driver from the best fit when the direction is automatic).
      g.turned = ((p.PosterFlags & 0x2) != 0) == landscape;
      break;
  }
  return g;
}

// A registration mark centred on (x, y): a cross with a square round it,
// `size` pixels across.
void DrawMark(HDC dc, LONG x, LONG y, LONG size) {
  const LONG h = size / 2, q = size / 4;
  MoveToEx(dc, x - h, y, nullptr);
  LineTo(dc, x + h + 1, y);
  MoveToEx(dc, x, y - h, nullptr);
  LineTo(dc, x, y + h + 1);
  MoveToEx(dc, x - q, y - q, nullptr);
  LineTo(dc, x + q, y - q);
  LineTo(dc, x + q, y + q);
  LineTo(dc, x - q, y + q);
  LineTo(dc, x - q, y - q);
}

// A poster job: each page enlarged evenly over the grid's sheets and
// centred on it, one sheet per tile from the top left, row by row; the
// tiles overlap by `overlap` device pixels. Registration marks lie on the
// middle of every join, near both of its ends and at its middle, on both
// sheets it joins, so that they cover each other when the sheets are laid
// on each other.
bool PlayPoster(HANDLE file, DWORD pages, const DEVMODEW& dm, const PrivateDevMode& p) {
  HDC dc = GdiGetDC(file);
  const LONG pageWidth = GetDeviceCaps(dc, HORZRES), pageHeight = GetDeviceCaps(dc, VERTRES);
  const PosterGrid grid = PosterGridOf(dm, p);
  if (grid.turned) {
    std::vector<BYTE> turned(reinterpret_cast<const BYTE*>(&dm),
                             reinterpret_cast<const BYTE*>(&dm) + dm.dmSize + dm.dmDriverExtra);
    auto* t = reinterpret_cast<DEVMODEW*>(turned.data());
    t->dmOrientation = dm.dmOrientation == DMORIENT_LANDSCAPE ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
    t->dmFields |= DM_ORIENTATION;
    if (!GdiResetDCEMF(file, t)) return false;
    dc = GdiGetDC(file);
  }
  const LONG sheetWidth = GetDeviceCaps(dc, HORZRES), sheetHeight = GetDeviceCaps(dc, VERTRES);
  const LONG dpi = std::max(1, GetDeviceCaps(dc, LOGPIXELSX));
  if (pageWidth <= 0 || pageHeight <= 0 || sheetWidth <= 0 || sheetHeight <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  LONG overlap = (p.PosterFlags & 0x8) ? std::clamp<LONG>(p.OverlapWidth, 0, 200) * dpi / 254 : 0;
  overlap = std::min({overlap, sheetWidth / 2, sheetHeight / 2});
  const LONG stepX = sheetWidth - overlap, stepY = sheetHeight - overlap;
  const double areaWidth = double(grid.columns) * sheetWidth - double(grid.columns - 1) * overlap;
  const double areaHeight = double(grid.rows) * sheetHeight - double(grid.rows - 1) * overlap;
  const double scale = std::min(areaWidth / pageWidth, areaHeight / pageHeight);
  const LONG posterWidth = static_cast<LONG>(pageWidth * scale), posterHeight = static_cast<LONG>(pageHeight * scale);
  const LONG left = static_cast<LONG>((areaWidth - posterWidth) / 2), top = static_cast<LONG>((areaHeight - posterHeight) / 2);
  const bool marks = (p.PosterFlags & 0x4) != 0;
  const LONG markSize = std::max<LONG>(8, dpi * 3 / 10);  // 7.6 mm
  for (DWORD page = 1; page <= pages; ++page) {
    for (int row = 0; row < grid.rows; ++row) {
      for (int column = 0; column < grid.columns; ++column) {
        const LONG x0 = column * stepX, y0 = row * stepY;
        RECT document{left - x0, top - y0, left - x0 + posterWidth, top - y0 + posterHeight};
        RECT clip{0, 0, sheetWidth, sheetHeight};
        if (!GdiStartPageEMF(file) ||
            !GdiPlayPageEMF(file, GdiGetPageHandle(file, page, nullptr), &document, nullptr, &clip))
          return false;
        if (marks) {
          HPEN pen = CreatePen(PS_SOLID, std::max<LONG>(1, dpi / 150), static_cast<COLORREF>(p.RegistMarkColor));
          HGDIOBJ old = SelectObject(dc, pen);
          auto along = [&](LONG length) {
            return std::vector<LONG>{markSize, length / 2, length - markSize};
          };
          // The joins with the sheets left and right, above and below.
          for (int side = 0; side < 2; ++side) {
            const int neighbour = column + (side ? 1 : -1);
            if (neighbour < 0 || neighbour >= grid.columns) continue;
            const LONG x = side ? sheetWidth - overlap / 2 : overlap / 2;
            for (LONG y : along(sheetHeight)) DrawMark(dc, x, y, markSize);
          }
          for (int side = 0; side < 2; ++side) {
            const int neighbour = row + (side ? 1 : -1);
            if (neighbour < 0 || neighbour >= grid.rows) continue;
            const LONG y = side ? sheetHeight - overlap / 2 : overlap / 2;
            for (LONG x : along(sheetWidth)) DrawMark(dc, x, y, markSize);
          }
          SelectObject(dc, old);
          DeleteObject(pen);
        }
        if (!GdiEndPageEMF(file, 0)) return false;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL WINAPI EnumPrintProcessorDatatypesW(
    LPWSTR, LPWSTR, DWORD Level, LPBYTE pDatatypes, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  static const char16_t* const kTypes[] = {platform::kJournalDatatype, u"RAW"};
  if (Level != 1 || !pcbNeeded || !pcReturned) {
    SetLastError(Level != 1 ? ERROR_INVALID_LEVEL : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t need = sizeof kTypes / sizeof kTypes[0] * sizeof(DATATYPES_INFO_1W);
  for (const char16_t* t : kTypes) need += (std::char_traits<char16_t>::length(t) + 1) * sizeof(char16_t);
  *pcbNeeded = static_cast<DWORD>(need);
  *pcReturned = 0;
  if (!pDatatypes || cbBuf < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* records = reinterpret_cast<DATATYPES_INFO_1W*>(pDatatypes);
  auto* text = reinterpret_cast<char16_t*>(records + sizeof kTypes / sizeof kTypes[0]);
  for (const char16_t* t : kTypes) {
    const size_t n = std::char_traits<char16_t>::length(t) + 1;
    memcpy(text, t, n * sizeof(char16_t));
    records[(*pcReturned)++].pName = text;
    text += n;
  }
  return TRUE;
}

extern "C" __attribute__((visibility("default"))) HANDLE WINAPI OpenPrintProcessor(
    LPWSTR pPrinterName, PPRINTPROCESSOROPENDATA pPrintProcessorOpenData) {
  if (!pPrinterName || !*pPrinterName || !pPrintProcessorOpenData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* p = new Processor;
  p->printer = pPrinterName;
  p->jobId = pPrintProcessorOpenData->JobId;
  return p;
}

extern "C" __attribute__((visibility("default"))) BOOL WINAPI PrintDocumentOnPrintProcessor(HANDLE hPrintProcessor,
                                                                                           LPWSTR pDocumentName) {
  auto* processor = static_cast<Processor*>(hPrintProcessor);
  if (!processor || !pDocumentName) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  HANDLE file = GdiGetSpoolFileHandle(processor->printer.data(), nullptr, pDocumentName);
  if (!file) return FALSE;
  const DWORD pages = GdiGetPageCount(file);
  DEVMODEW* first = nullptr;
  if (pages) GdiGetDevmodeForPage(file, 1, &first, nullptr);
  const DriverDevMode* settings = DriverSettings(first);
  bool ok = GdiStartDocEMF(file, nullptr) != FALSE;
  if (ok && !processor->cancelled) {
    if (settings && settings->Private.LayoutMode == 1)
      ok = PlayBooklet(file, pages, settings->Public, settings->Private);
    else if (settings && settings->Private.LayoutMode == 2)
      ok = PlayPoster(file, pages, settings->Public, settings->Private);
    else
      ok = PlayInOrder(file, pages);
  }
  const DWORD error = ok ? ERROR_SUCCESS : (GetLastError() ? GetLastError() : ERROR_GEN_FAILURE);
  if (!GdiEndDocEMF(file)) ok = false;
  GdiDeleteSpoolFileHandle(file);
  if (!ok) SetLastError(error);
  return ok;
}

extern "C" __attribute__((visibility("default"))) BOOL WINAPI ControlPrintProcessor(HANDLE hPrintProcessor,
                                                                                   DWORD Command) {
  auto* processor = static_cast<Processor*>(hPrintProcessor);
  if (!processor) return FALSE;
  if (Command == JOB_CONTROL_CANCEL) processor->cancelled = true;
  return TRUE;
}

extern "C" __attribute__((visibility("default"))) BOOL WINAPI ClosePrintProcessor(HANDLE hPrintProcessor) {
  delete static_cast<Processor*>(hPrintProcessor);
  return TRUE;
}
