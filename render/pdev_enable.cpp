// DrvEnablePDEV, DrvCompletePDEV and DrvDisablePDEV: the device record from
// the printer handle and the application's DEVMODE, and its release.
#include <string.h>

#include "platform/base/errors.h"
#include "platform/base/memory.h"
#include "platform/gdi/engine.h"
#include "platform/spooler/spooler.h"
#include "platform/system/files.h"
#include "render/brushes.h"
#include "render/color_modules.h"
#include "render/ddi_entries.h"
#include "render/device_info.h"
#include "render/halftone_screens.h"
#include "render/page_geometry.h"
#include "render/pdev_lifecycle.h"
#include "render/process_state.h"
#include "render/render_pdev.h"
#include "render/spool_buffer.h"
#include "settings/capability_lookups.h"
#include "settings/devmode_default.h"
#include "settings/devmode_merge.h"
#include "settings/model_database.h"
#include "settings/model_database_caches.h"

namespace {

// The booklet's page orders: landscape order 2 with portrait order 1 or 3.
constexpr DWORD kBookletOrderFirst = (NUP_ORDER_2 << NUP_ORDER_LANDSCAPE_SHIFT) | NUP_ORDER_1;
constexpr DWORD kBookletOrderThird = (NUP_ORDER_2 << NUP_ORDER_LANDSCAPE_SHIFT) | NUP_ORDER_3;
static_assert(kBookletOrderFirst == 0x20001 && kBookletOrderThird == 0x20004);
constexpr DWORD kDivisionDefault = 0x80000;
constexpr DWORD kDivisionMin = 0x10000;
constexpr DWORD kDivisionMax = 0x100000;
// Printer data texts longer than this are not read at all.
constexpr DWORD kPrinterTextLimitBytes = 4096;

// Copies at most chars - 1 characters of text into field and ends it with
// a zero.
void CopyBounded(WCHAR* field, int chars, const WCHAR* text) {
  int n = 0;
  if (text)
    for (; n < chars - 1 && text[n]; ++n) field[n] = text[n];
  field[n] = 0;
}

// The ModelCaps of a driver name with bit 0 of its InfoType cleared; null
// when the name has no record.
ModelCaps* CapsOf(LPCWSTR driverName) {
  ModelRecord* record = FindModelRecord(driverName);
  if (!record) return nullptr;
  record->caps.infoType = static_cast<uint16_t>(record->caps.infoType & ~1u);
  return &record->caps;
}

// A spooler block of a Get* call at `level`: size first, then the data.
BYTE* GetPrinterBlock(HANDLE printer, DWORD level, bool driver) {
  DWORD needed = 0;
  BOOL ok = driver ? GetPrinterDriverW(printer, nullptr, level, nullptr, 0, &needed)
                   : GetPrinterW(printer, level, nullptr, 0, &needed);
  if (ok || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return nullptr;
  BYTE* block = static_cast<BYTE*>(GlobalAlloc(GPTR, needed));
  if (!block) return nullptr;
  ok = driver ? GetPrinterDriverW(printer, nullptr, level, block, needed, &needed)
              : GetPrinterW(printer, level, block, needed, &needed);
  if (!ok) {
    GlobalFree(block);
    return nullptr;
  }
  return block;
}

DWORD ReadDword(HANDLE printer, const char16_t* name, DWORD fallback) {
  DWORD value = 0;
  DWORD type = 0;
  DWORD needed = 0;
  WCHAR valueName[32];
  CopyBounded(valueName, 32, name);
  if (GetPrinterDataW(printer, valueName, &type, reinterpret_cast<BYTE*>(&value), sizeof value, &needed) !=
          ERROR_SUCCESS ||
      needed < sizeof value)
    return fallback;
  return value;
}

// Reads a text value into a field of `chars` characters (terminator
// included). The field stays empty when the value is missing, empty,
// unreadable or longer than the field. Returns the value's size in bytes
// as the spooler reported it (0 when the field stays empty).
DWORD ReadText(HANDLE printer, const char16_t* name, WCHAR* field, int chars) {
  field[0] = 0;
  WCHAR valueName[32];
  CopyBounded(valueName, 32, name);
  DWORD type = 0;
  DWORD needed = 0;
  // One read, into room for the longest value taken: one that does not fit
  // is longer and stays out. After the value's bytes come zero ones: an odd
  // last byte makes a character of its own, and a zero character follows
  // the whole ones, so no read runs past them.
  alignas(WCHAR) BYTE data[kPrinterTextLimitBytes + 2 * sizeof(WCHAR)];
  DWORD result = GetPrinterDataW(printer, valueName, &type, data, kPrinterTextLimitBytes, &needed);
  if (result != ERROR_SUCCESS || needed == 0 || needed > kPrinterTextLimitBytes) return 0;
  memset(data + needed, 0, 2 * sizeof(WCHAR));
  const DWORD units = (needed + 1) / sizeof(WCHAR);
  const WCHAR* text = reinterpret_cast<const WCHAR*>(data);
  DWORD length = 0;
  while (length < units && text[length]) ++length;
  if (length + 1 > static_cast<DWORD>(chars)) return 0;
  CopyBounded(field, chars, text);
  return needed;
}

void FreeJobText(JobText& text) {
  if (text.Text) GlobalFree(text.Text);
  text = JobText{};
}

DWORD RoundUp(DWORD value, DWORD step) { return (value + step - 1) / step * step; }

// The initialisation of a new record after its printer handle is kept.
BOOL InitRenderPdev(RenderPdev* pdev, DEVMODEW* appDevMode, const WCHAR* driverName) {
  pdev->SolidBrushColor = 0xFFFFFFFF;
  pdev->Signature = kRenderPdevSignature;
  pdev->Signature2 = kRenderPdevSignature;
  CopyBounded(pdev->DriverName, kPdevDriverNameChars, driverName);
  pdev->ModelCapsRef = CapsOf(driverName);
  BYTE* info = GetPrinterBlock(pdev->PrinterHandle, 2, false);
  if (!info) return FALSE;
  const PRINTER_INFO_2W* printer = reinterpret_cast<const PRINTER_INFO_2W*>(info);
  WCHAR printerDriver[kPdevDriverNameChars];
  CopyBounded(printerDriver, kPdevDriverNameChars, printer->pDriverName);
  BOOL filled = FillDefaultDevMode(&pdev->DevMode, CapsOf(printerDriver), driverName, printerDriver);
  GlobalFree(info);
  if (!filled) return FALSE;
  if (appDevMode) {
    DWORD bytes = static_cast<DWORD>(appDevMode->dmSize) + appDevMode->dmDriverExtra;
    MergeDevMode(&pdev->DevMode, appDevMode, bytes);
  }
  // The finisher option of this device's settings; the shared ModelCaps
  // are not changed, so no other device's user-size range moves with it.
  pdev->FinisherInstalled = (pdev->DevMode.Private.DeviceOption & DEVICE_OPTION_FINISHER) ? 1 : 0;
  DEVMODEW& dm = pdev->DevMode.Public;
  PrivateDevMode& p = pdev->DevMode.Private;
  pdev->Resolution = static_cast<SHORT>(GetQualityResolution(pdev->ModelCapsRef, dm.dmPrintQuality));
  pdev->RasterModeFlags =
      static_cast<WORD>(GetQualityModeFlags(pdev->ModelCapsRef, dm.dmPrintQuality, p.MultiColorOn, p.UiQuality));
  if (pdev->Resolution <= 0) return FALSE;
  // The DEVMODE fitted to the device before its geometry is built.
  AdjustRenderDevMode(pdev);
  if (!BuildPageGeometry(pdev)) return FALSE;
  pdev->PageCounter = 0;
  pdev->CopyCount = static_cast<DWORD>(dm.dmCopies);
  if (p.DuplexActive) {
    dm.dmCopies = 1;
    pdev->CopyCount = 1;
  }
  if (RasterLineMode(pdev) == LineMode::Doubled300)
    p.DetailFlags = static_cast<WORD>(p.DetailFlags | DETAIL_ADJ_LINE);
  SetRasterGeometry(pdev);
  pdev->PageEmpty = 1;
  pdev->BrushCellCache = CreateBrushCellCache();
  return pdev->BrushCellCache ? TRUE : FALSE;
}

}  // namespace

void AdjustRenderDevMode(RenderPdev* pdev) {
  DEVMODEW& dm = pdev->DevMode.Public;
  PrivateDevMode& p = pdev->DevMode.Private;
  if (p.JobType == JOB_TYPE_PROOF && dm.dmCopies == 1) p.JobType = JOB_TYPE_NORMAL;
  p.ColorOn = (p.ColorOn == 1 && dm.dmColor == DMCOLOR_COLOR) ? 1 : 8;
  // Poster.
  if (p.LayoutMode == LAYOUT_MODE_POSTER) {
    if (!(p.PaperFlags & PAPER_FIT_TO_PAGE)) {
      p.PaperFlags |= PAPER_FIT_TO_PAGE;
      p.FitPaperSize = dm.dmPaperSize;
      p.FirstUserWidth = dm.dmPaperWidth;
      p.FirstUserLength = dm.dmPaperLength;
    }
    p.BandArea = static_cast<SHORT>(p.BandArea & ~BINDING_MARGIN_ON);
    p.DetailFlags = static_cast<WORD>(p.DetailFlags | DETAIL_DRIVER_EXPAND);
    p.NupRows = 1;
    p.NupColumns = 1;
  }
  // Booklet.
  if (p.LayoutMode == LAYOUT_MODE_BOOKLET) {
    dm.dmDuplex = DMDUP_HORIZONTAL;
    p.NupColumns = 2;
    const bool twoUp = (p.LayoutFlags & BOOKLET_TWO_UP) != 0;
    p.PagesPerSheet = twoUp ? 4 : 2;
    p.NupRows = twoUp ? 2 : 1;
    p.PageBorder = 0;
    if (!(p.LayoutFlags & BOOKLET_RIGHT_TO_LEFT)) {
      p.LandscapeRotate = 0;
      p.PortDirect = 0;
      p.NupOrder = kBookletOrderFirst;
    } else if (dm.dmOrientation == 1) {
      p.LandscapeRotate = 0;
      p.PortDirect = 0;
      p.NupOrder = twoUp ? kBookletOrderFirst : kBookletOrderThird;
    } else {
      p.NupOrder = kBookletOrderThird;
      p.LandscapeRotate = 1;
      p.PortDirect = 1;
    }
    if (p.BandArea & BINDING_MARGIN_ON) p.BandArea = BINDING_MARGIN_ON | BINDING_EDGE_TOP;
  }
  if ((p.PaperFlags & PAPER_FIT_TO_PAGE) && (p.FitPaperSize > 275 || p.FitPaperSize == 256))
    p.FitPaperSize = (p.PaperFlags & PAPER_OUTPUT_SPECIAL) ? 264 : 263;
  if (p.LayoutExtraOption != 0 && dm.dmScale < 100) dm.dmScale = 100;
  if (dm.dmPaperSize > 275 || dm.dmPaperSize == 256) dm.dmPaperSize = p.UserDefPaperKind ? 264 : 263;
  dm.dmYResolution = pdev->Resolution;
}

void SetRasterGeometry(RenderPdev* pdev) {
  const WORD flags = pdev->RasterModeFlags;
  const bool doubled300 = RasterLineMode(pdev) == LineMode::Doubled300;
  const bool doubled600 = RasterLineMode(pdev) == LineMode::Doubled600;
  const bool twoBit = (flags & kRasterTwoBit) != 0;
  DWORD widthDots = pdev->RasterWidthDots > 0 ? static_cast<DWORD>(pdev->RasterWidthDots) : 0;
  pdev->RasterWidth = RoundUp(widthDots, 8);
  if (doubled300) pdev->RasterWidth *= 2;
  pdev->BytesPerLine = pdev->RasterWidth / 8;
  if (twoBit && !IsBandingMode(pdev)) pdev->BytesPerLine *= 2;
  pdev->BlockLines = kBlockLines;
  pdev->BlockFill = 0;
  pdev->DuplexSide = 0;
  DWORD lines = pdev->PageLines > 0 ? static_cast<DWORD>(pdev->PageLines) : 0;
  if (twoBit && IsBandingMode(pdev))
    pdev->PageLinesRounded = (lines * 4 + 255) / 256 * 256;
  else if (doubled600 || doubled300)
    pdev->PageLinesRounded = RoundUp(lines, 256) * 2;
  else if (twoBit)
    pdev->PageLinesRounded = RoundUp(lines * 4, 256);
  else
    pdev->PageLinesRounded = RoundUp(lines, 256);
}

void ReadPrinterDataValues(RenderPdev* pdev) {
  HANDLE printer = pdev->PrinterHandle;
  DWORD division = ReadDword(printer, u"Division", kDivisionDefault);
  if (division < kDivisionMin || division > kDivisionMax) division = kDivisionDefault;
  pdev->Division = division;
  pdev->DefaultFontNameSize = ReadText(printer, u"DefaultFont", pdev->DefaultFontName, kModuleNameChars);
  pdev->DrvComp = ReadDword(printer, u"DrvComp", 1);
  ReadText(printer, u"ColorModule3", pdev->ColorModuleName, kModuleNameChars);
  ReadText(printer, u"SuperColor3", pdev->SuperColorModuleName, kModuleNameChars);
  ReadText(printer, u"CompressModule3", pdev->CompressModuleName, kModuleNameChars);
}

BYTE* DuplicateBlock(const void* data, DWORD length) {
  if (!data || length == 0) return nullptr;
  BYTE* copy = static_cast<BYTE*>(GlobalAlloc(GPTR, length));
  if (copy) memcpy(copy, data, length);
  return copy;
}

void ReleaseRenderPdev(RenderPdev* pdev) {
  if (!pdev) return;
  if (pdev->MonoDitherMatrix.Thresholds &&
      !(pdev->MonoDitherTableRef && pdev->MonoDitherMatrix.Thresholds == pdev->MonoDitherTableRef->Thresholds))
    GlobalFree(pdev->MonoDitherMatrix.Thresholds);
  pdev->MonoDitherMatrix.Thresholds = nullptr;
  if (pdev->ScratchBuffer) GlobalFree(pdev->ScratchBuffer);
  pdev->ScratchBuffer = nullptr;
  pdev->ScratchBufferSize = 0;
  if (pdev->DefaultPalette) EngDeletePalette(pdev->DefaultPalette);
  pdev->DefaultPalette = nullptr;
  FreeJobText(pdev->ProofJobName);
  for (JobText& text : pdev->JobInfoTexts) FreeJobText(text);
  FreeJobText(pdev->JobInfoCommand);
  FreeColorBlobs(pdev);
  for (HalftoneScreenSet& set : pdev->HalftoneScreenSet) FreeScreenSet(&set);
  if (pdev->BrushCellCache) {
    FreeBrushCells(pdev->BrushCellCache);
    GlobalFree(pdev->BrushCellCache);
    pdev->BrushCellCache = nullptr;
  }
  // What a job or a surface left behind when the engine did not end them.
  if (pdev->DocumentName) GlobalFree(pdev->DocumentName);
  pdev->DocumentName = nullptr;
  FreeSpoolBuffer(pdev);
  FreePlaneBlockBuffers(pdev);
  // Planes handed to a newer record are no longer held here; the planes a
  // record holds are its own (also those handed to it before its surface).
  for (BYTE*& plane : pdev->PlaneBuffers)
    if (plane) GlobalFree(plane);
  if (pdev->BandBits) GlobalFree(pdev->BandBits);
  if (pdev->SolidBrush) GlobalFree(pdev->SolidBrush);
  pdev->Signature = 0;
  pdev->Signature2 = 0;
  GlobalFree(pdev);
}

DHPDEV APIENTRY DrvEnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                              ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                              HANDLE hDriver) {
  if (!hDriver || !pwszDeviceName || !hdev) return nullptr;
  BYTE* block = GetPrinterBlock(hDriver, 2, true);
  if (!block) return nullptr;
  const DRIVER_INFO_2W* driver = reinterpret_cast<const DRIVER_INFO_2W*>(block);
  SetDriverFolderPath(driver->pDriverPath);
  WCHAR driverName[kPdevDriverNameChars];
  CopyBounded(driverName, kPdevDriverNameChars, driver->pName);
  GlobalFree(block);
  // Without the model's cache printing is impossible.
  RefreshModelDatabase(driverName);
  ModelRecord* record = FindModelRecord(driverName);
  if (!record || !record->loaded) {
    // The caller learns whether the model's cache is missing or was refused
    // (damaged: its size, a table index or its records' names).
    WCHAR cache[MAX_PATH];
    bool present = BuildCacheFileName(driverName, u"DefaultFile", cache, MAX_PATH) &&
                   GetFileAttributesW(cache) != INVALID_FILE_ATTRIBUTES;
    SetLastError(present ? ERROR_FILE_CORRUPT : ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  record->caps.infoType = static_cast<uint16_t>(record->caps.infoType & ~1u);
  RenderPdev* pdev = static_cast<RenderPdev*>(GlobalAlloc(GPTR, sizeof(RenderPdev)));
  if (!pdev) return nullptr;
  pdev->PrinterHandle = hDriver;
  if (!InitRenderPdev(pdev, pdm, driverName)) {
    ReleaseRenderPdev(pdev);
    return nullptr;
  }
  pdev->MonoDitherTableRef =
      GetMonoDitherTable(RasterLineMode(pdev) == LineMode::Doubled600);
  if (!BuildMonoDitherMatrix(pdev)) {
    ReleaseRenderPdev(pdev);
    return nullptr;
  }
  BuildGdiInfo(pdev, cjCaps, reinterpret_cast<GDIINFO*>(pdevcaps));
  ReadPrinterDataValues(pdev);
  if (!BuildDevInfo(pdev, cjDevInfo, pdi)) {
    ReleaseRenderPdev(pdev);
    return nullptr;
  }
  // No standard patterns.
  if (phsurfPatterns)
    for (ULONG i = 0; i < cPat; ++i) phsurfPatterns[i] = nullptr;
  return reinterpret_cast<DHPDEV>(pdev);
}

VOID APIENTRY DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  RenderPdev* pdev = PdevOf(dhpdev);
  if (pdev) pdev->EngineDevice = hdev;
}

VOID APIENTRY DrvDisablePDEV(DHPDEV dhpdev) {
  RenderPdev* pdev = PdevOf(dhpdev);
  if (pdev) ReleaseRenderPdev(pdev);
}
