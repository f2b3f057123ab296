// The parts of the band road that do not send a band straight on as one-bit
// raster (two-bit bands, the N-up composition into the page-sized planes and
// the sheet output), and the PlaneMode page output.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/types.h"

struct RenderPdev;

// BandingMode: converts the locked band and, with flushSheet, sends the
// composed N-up sheet. FALSE on failure.
BOOL ConvertBand(SURFOBJ* band, BOOL flushSheet);

// The two-bit conversion of a band without N-up: the band through the colour
// module into temporary two-bit planes, unpacked into the four-row raster
// layout of the block buffers, full blocks of 256 rows written as they fill,
// the page ended when the band reaches its end.
BOOL ConvertTwoBitBand(SURFOBJ* band);

// The N-up composition of the finished band into its cell of the
// PlaneBuffers (one bit per pixel, or the two-bit four-row layout when
// twoBit). *sheetComplete is set when the band ends the last page of the
// sheet. FALSE when the colour module failed.
BOOL ComposeNupBand(SURFOBJ* band, bool twoBit, BOOL* sheetComplete);

// Sends the N-up sheet in the PlaneBuffers (frames, JBIG or raw blocks),
// clears the planes and ends the page. FALSE on a failed write.
BOOL OutputNupSheet(RenderPdev* pdev);

// PlaneMode: sends the page (or N-up sheet) in the PlaneBuffers. Non-zero on
// success.
INT OutputPlanePage(RenderPdev* pdev);

// PlaneMode: 1 when every plane the job sends (cyan, magenta, yellow and
// black for a colour job, else black) has only zero bytes over `bytes`
// (only its inked rows are read: the rest was never written).
INT IsSheetBlank(const RenderPdev* pdev, DWORD bytes);
// Sets the plane's inked rows to zero and marks it as having none: the
// rows outside were never written.
void ClearInkedRows(RenderPdev* pdev, int plane);

// Clears cyan, magenta and yellow under black over `bytes` bytes of the four
// planes (rows BytesPerLine apart), where a rich black (all four inks) area
// is more than two pixels wide in a word or has rich black in the row below:
// one bit per pixel, and two bits per pixel (a pixel counts when both its
// bits are set in every plane).
void RemoveCmyUnderBlack(const RenderPdev* pdev, BYTE* cyan, BYTE* magenta, BYTE* yellow, const BYTE* black,
                         DWORD bytes);
void RemoveCmyUnderBlack2Bit(const RenderPdev* pdev, BYTE* cyan, BYTE* magenta, BYTE* yellow, const BYTE* black,
                             DWORD bytes);
