// Helpers shared by the band conversions, the N-up composition and the page
// output: the colour module's conversion call, the source of a band, the
// block buffers of the job's planes.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/types.h"
#include "render/planes/plane_band.h"

struct RenderPdev;
struct HalftoneScreenSet;

// The planes of the job, in the order their blocks go out: cyan, magenta,
// yellow and black for a colour job, else black alone.
int FirstJobPlane(const RenderPdev* pdev);

// Writes the current block of every plane of the job (cyan to black) from
// the block buffers. FALSE on the first failed write.
BOOL WriteJobBlocks(RenderPdev* pdev);
// Moves every block buffer of the job on by `rows` rows of BytesPerLine.
void AdvanceJobBlocks(RenderPdev* pdev, DWORD rows);

// The screen set of the band road: colour graphics for a colour job, else
// monochrome graphics.
HalftoneScreenSet* BandScreenSet(RenderPdev* pdev);

// A 24-bit top-down source header of width x rows pixels, rows `stride`
// bytes apart, in the drawing surface's byte order.
void SetBandSourceHeader(BITMAPINFOHEADER* header, LONG width, LONG rows, LONG_PTR stride);

// The colour module's stretch-and-halftone conversion of the source into the
// descriptor's planes (the SuperColor entry when that module is loaded, the
// grey entry for a monochrome job). 0 when the module failed; else
// COLOR_RESULT_OK with the ink bits of the planes that received ink.
DWORD ConvertThroughColorModule(RenderPdev* pdev, const BYTE* bits, const BITMAPINFOHEADER* header,
                                const RECTL* source, const RECTL* destination, PlaneBandDescriptor* descriptor,
                                const RECTL* clip);

// The band's pixels in raster order: the band's own bits, or a copy of the
// region turned for the page (RotateSurfaceForPage) when the page is turned
// or lies across the raster.
struct BandSource {
  const BYTE* Bits;
  LONG_PTR Stride;
  LONG Width;  // pixels of a row
  LONG Rows;   // rows that may be read
  BYTE* Turned;  // the turned copy, or null
};
// FALSE when the band has no bits or its region cannot be turned.
bool PrepareBandSource(RenderPdev* pdev, SURFOBJ* band, const RECTL& region, LONG lines, BandSource* source);
// Frees the turned copy unless it is the record's scratch buffer.
void ReleaseBandSource(RenderPdev* pdev, BandSource* source);

// Lines of the band being converted: BandStep x 8, or for the band that
// reaches the page's end (endsPage set) only the lines up to it.
LONG BandLines(const RenderPdev* pdev, bool* endsPage);

// Raster rows of a page of the PlaneBuffers: PageLines, doubled at 600 dpi
// with doubled lines and at 300 dpi doubled to 600.
DWORD PlaneRows(const RenderPdev* pdev);
