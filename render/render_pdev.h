// The rendering plug-in's device record: one RenderPdev per printer device
// context, built by DrvEnablePDEV and handed to every other entry point (as
// the dhpdev, or the dhpdev of a SURFOBJ). One zero-filled GlobalAlloc block.
//
// The fields up to and including TwoBitBandLines are in the order every part
// of the plug-in expects; the plug-in's own bookkeeping follows them.
#pragma once

#include <stddef.h>

#include "platform/base/types.h"
#include "platform/gdi/types.h"
#include "render/brushes.h"
#include "render/color_modules.h"
#include "render/halftone_screens.h"
#include "render/page_geometry.h"
#include "render/spool_buffer.h"
#include "settings/model_caps.h"
#include "interfaces/private_devmode.h"

// Both signature fields of a valid record hold this ("ZWDD").
inline constexpr DWORD kRenderPdevSignature = 0x5A574444;

// JobFlags bits.
inline constexpr DWORD kJobDocumentStarted = 0x1;       // DrvStartDoc .. DrvEndDoc
inline constexpr DWORD kJobWriteError = 0x2;            // a WritePrinter failed: later page calls fail
inline constexpr DWORD kJobHeaderSent = 0x4;            // PJL job header sent or due: the trailer is due
inline constexpr DWORD kJobTakenOver = 0x8;             // state taken over by DrvResetPDEV
inline constexpr DWORD kJobHeaderPending = 0x20;        // PJL job header still to be written
inline constexpr DWORD kJobAndMode = 0x80;              // AND mode (escapes 10000 / 10001)
inline constexpr DWORD kJobPlanesHandedOver = 0x100;    // PlaneBuffers belong to the newer record
inline constexpr DWORD kJobPageSettingsChanged = 0x1000;  // PJL page settings to be sent again

// NupFlags bits.
inline constexpr DWORD kNupOn = 0x1;            // N-up in effect
inline constexpr DWORD kNupUneven = 0x2;        // NupRows and NupColumns differ
inline constexpr DWORD kNupFirstLandscape = 0x4;  // the job's first page is landscape

// RasterModeFlags bits (of the resolution row).
inline constexpr WORD kRasterDoubledLines = 0x1;  // 600 dpi with every line doubled
inline constexpr WORD kRasterTwoBit = 0x2;        // two bits per pixel
inline constexpr WORD kRasterDoubled300 = 0x10;   // 300 dpi doubled to 600 both ways

// How the raster's lines stand to the drawn ones: as drawn, every line
// doubled at 600 dpi (bit 0 of the flags), or 300 dpi doubled to 600 in
// both directions (bit 4); each flag counts only at its resolution.
enum class LineMode { AsDrawn, Doubled600, Doubled300 };
inline LineMode RasterLineMode(LONG resolution, WORD rasterModeFlags) {
  if (resolution == 600 && (rasterModeFlags & kRasterDoubledLines)) return LineMode::Doubled600;
  if (resolution == 300 && (rasterModeFlags & kRasterDoubled300)) return LineMode::Doubled300;
  return LineMode::AsDrawn;
}

// Planes of PlaneBuffers, PlaneBlockBuffer and the JBIG encoders.
inline constexpr int kPlaneCyan = 0;
inline constexpr int kPlaneMagenta = 1;
inline constexpr int kPlaneYellow = 2;
inline constexpr int kPlaneBlack = 3;
inline constexpr int kPlaneCount = 4;

// The rows of a page plane written since it was last cleared: [Top,
// Bottom), none when Top >= Bottom. Every row outside is white and was
// never written, so the page's output, blank test and clearing leave it
// alone (and its memory is never taken).
struct InkedRows {
  LONG Top;
  LONG Bottom;
};

// The four HalftoneScreenSets.
inline constexpr int kScreenSetColorGraphics = 0;
inline constexpr int kScreenSetColorImage = 1;
inline constexpr int kScreenSetMonoGraphics = 2;
inline constexpr int kScreenSetMonoImage = 3;
inline constexpr int kScreenSetCount = 4;

// The job-information texts, in the order of their escapes 11021, 11020,
// 11024, 11025, 11030, 11031, 11032, 11033, 11034.
inline constexpr int kJobInfoTextCount = 9;

// Characters of the fixed text fields, the terminating zero included.
inline constexpr int kDefaultFontNameChars = 33;
inline constexpr int kModuleNameChars = 32;
inline constexpr int kPdevDriverNameChars = 32;

// Lines of a raster block.
inline constexpr DWORD kBlockLines = 256;

// An owned text or byte string kept from an escape (GlobalAlloc).
struct JobText {
  BYTE* Text;
  DWORD Length;
};

struct RenderPdev {
  HDEV EngineDevice;              // stored by DrvCompletePDEV
  HSURF SurfaceHandle;            // BandingMode: the band bitmap; PlaneMode: the device surface
  HSURF BandDeviceSurface;        // BandingMode: the device surface marked for banding
  DWORD Signature;                // kRenderPdevSignature
  HANDLE PrinterHandle;           // the spooler printer of the device context
  DriverDevMode DevMode;          // the job's DEVMODE, merged and adjusted
  ModelCaps* ModelCapsRef;        // the model's ModelCaps inside the ModelDatabase
  SHORT Resolution;               // device dpi: 300, 600 or 1200
  WORD RasterModeFlags;           // kRaster* bits
  HPALETTE DefaultPalette;        // the RGB palette of DEVINFO
  // Page geometry.
  PaperGeometry DocPaper;              // the document paper's geometry
  PrintableAreaRecord PrintableArea;   // the document paper's printable area, 0.01 mm
  DWORD Signature2;               // kRenderPdevSignature
  SURFOBJ* LockedBandSurface;     // BandingMode: the locked band bitmap
  DWORD PageCounter;              // physical pages emitted in this job
  WCHAR* DocumentName;            // owned copy of DrvStartDoc's document name
  JobText ProofJobName;           // JOB NAME of proof and secure jobs (escape 11000)
  LONG PageRotated;               // 1: the logical page lies across the raster
  BYTE* BandBits;                 // owned pixels of the band bitmap
  LONG SheetWidth, SheetHeight;   // N-up: cell x grid; else the page, device pixels
  LONG PageResX, PageResY;        // GDIINFO ulHorzRes, ulVertRes
  LONG SheetPixelsX, SheetPixelsY;  // the N-up sheet in page pixels
  LONG BandBitmapWidth, BandBitmapHeight;
  DWORD BandCount;                // bands a page is cut into
  DWORD BandStep;                 // current band length, units of 8 pixels
  LONG BandOriginX, BandOriginY;  // page coordinates of the current band
  DWORD BandProgress;             // page covered by bands so far, units of 8 pixels
  LONG CellOriginX, CellOriginY;  // device origin of the current N-up cell
  LONG PageWidth, PageHeight;     // logical page or N-up cell, device pixels
  LONG SurfaceWidth, SurfaceHeight;  // size of the device surface given to the engine
  DWORD SheetPageCount;           // logical pages on the current N-up sheet
  DWORD NupFlags;                 // kNup* bits
  DWORD SheetBindingEdge, SheetOrientation;  // kept from the sheet's first page
  ::SpoolBuffer SpoolBuffer;      // the 4096-byte output buffer
  LONG PrintLengthDots, PrintWidthDots;  // printable area printed on: along the feed, across it
  DWORD JobFlags;                 // kJob* bits
  const MonoDitherTable* MonoDitherTableRef;  // the built-in table chosen at enable
  ::MonoDitherMatrix MonoDitherMatrix;        // the matrix built from it
  WCHAR DefaultFontName[kDefaultFontNameChars];  // printer data DefaultFont
  DWORD DefaultFontNameSize;      // its size in bytes as the spooler reported it
  RealizedBrush* SolidBrush;      // owned one-entry solid brush
  DWORD JobId;                    // spooler job id of the first DrvStartDoc
  DWORD SolidBrushColor;          // colour key of SolidBrush; 0xFFFFFFFF none
  DWORD CopyCount;                // copies to print
  LONG PageOffsetX, PageOffsetY;  // origin of the page on the raster
  DWORD BindingEdge;              // edge 0..4 of the binding margin
  SHORT BindingMargin;            // binding margin, device pixels
  DWORD BindingShift;             // shift away from the binding edge, device pixels
  ColorModuleBlock ColorModules;  // the colour module block (1200 bytes)
  DWORD BookletGap;               // half the blank between booklet pages, device pixels
  SHORT CustomSizeUnit;           // escape 11100
  DWORD RasterWidth;              // raster width in pixels, a multiple of 8
  DWORD BytesPerLine;             // bytes of one plane line
  DWORD BlockLines;               // lines of a raster block: 256
  DWORD BlockFill;                // lines in the current block
  DWORD PageLinesRounded;         // raster lines of a page rounded to whole blocks
  LONG DuplexSide;                // 0, 0x10000 (front) or 0x20000 (back)
  DWORD DrvComp;                  // printer data DrvComp: non-zero = JBIG blocks
  ::PlaneBlockBuffer PlaneBlockBuffer[kPlaneCount];  // cyan, magenta, yellow, black
  WCHAR ColorModuleName[kModuleNameChars];     // printer data ColorModule3
  WCHAR CompressModuleName[kModuleNameChars];  // printer data CompressModule3
  BYTE* PlaneBuffers[kPlaneCount];  // owned page planes: cyan, magenta, yellow, black
  ::InkedRows PlaneInkedRows[kPlaneCount];  // per plane the rows drawn into since it was last cleared
  ::HalftoneScreenSet HalftoneScreenSet[kScreenSetCount];  // kScreenSet* order
  JbigState Jbig;                 // JBIG module, entries, current plane, encoders
  LONG RasterWidthDots;           // raster width in device dots before rounding
  LONG PageLines;                 // raster lines of a page
  DWORD CellTurnCode, NupOrderCode, NupOrderCodeBack;
  DWORD RemoveCmyUnderK;
  BYTE* ScratchBuffer;            // owned
  DWORD ScratchBufferSize;
  DWORD InkFlags;
  const ScreenRepeatTable* ColorScreenRepeat;  // of the chosen colour screen table
  const ScreenRepeatTable* MonoScreenRepeat;   // of the chosen monochrome screen table
  JobText JobInfoTexts[kJobInfoTextCount];     // escapes 11021, 11020, 11024, 11025, 11030..11034
  DWORD Division;                 // printer data Division
  JobText JobInfoCommand;         // escape 11060
  WCHAR SuperColorModuleName[kModuleNameChars];  // printer data SuperColor3
  DWORD PageEmpty;                // 1 while nothing was emitted for the page
  DWORD TwoBitLevelCount;         // 3 once a two-bit screen set was built
  DWORD CellTurn;                 // 1: the paper row is fed turned
  ::BrushCellCache* BrushCellCache;  // owned
  DWORD TwoBitBandLines;          // lines already converted by the two-bit band road

  // The plug-in's own bookkeeping.
  DWORD FinisherInstalled;        // the DEVMODE's finisher option: chooses the user-size range
  WCHAR DriverName[kPdevDriverNameChars];  // the driver (model) name of DrvEnablePDEV
};

// TRUE when pdev is a record whose two signatures both hold.
inline bool IsValidPdev(const RenderPdev* pdev) {
  return pdev && pdev->Signature == kRenderPdevSignature && pdev->Signature2 == kRenderPdevSignature;
}
inline RenderPdev* PdevOf(DHPDEV dhpdev) {
  RenderPdev* pdev = reinterpret_cast<RenderPdev*>(dhpdev);
  return IsValidPdev(pdev) ? pdev : nullptr;
}
inline RenderPdev* PdevOf(SURFOBJ* pso) { return pso ? PdevOf(pso->dhpdev) : nullptr; }

// The rendering mode of the record's DEVMODE: BandingMode when set.
inline bool IsBandingMode(const RenderPdev* pdev) {
  return (pdev->DevMode.Private.RenderFlags & ROP_MULTICOLOR_BIT) != 0;
}
// A colour job draws four planes; any other ColorOn value only black.
inline bool IsColorJob(const RenderPdev* pdev) { return pdev->DevMode.Private.ColorOn == 1; }
// The line mode of the record's resolution and mode flags.
inline LineMode RasterLineMode(const RenderPdev* pdev) {
  return RasterLineMode(pdev->Resolution, pdev->RasterModeFlags);
}
