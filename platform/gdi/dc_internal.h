// Inside the device context: what the document side hands the executor of
// drawing operations. Not for driver code.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/dc_device_ops.h"
#include "platform/gdi/engine.h"

namespace platform::dc {

// An edge of a path's area in page pixels, from its upper end (y0 < y1)
// down; dir is +1 where the figure runs down there, -1 where it runs up.
struct RegionEdge {
  double x0, y0, x1, y1;
  int dir;
};

// The edges of the page's large paths, built the first time a band draws
// one and kept for the page's other bands, so that a path of a million
// points is flattened once per page and not once per band.
struct PathEdgeCache {
  std::map<const DcPath*, std::vector<RegionEdge>> edges;
  // And the same paths with their curves cut into lines, for a device that
  // takes no curves.
  std::map<const DcPath*, DcPath> lines;
};

// The surface one operation is drawn on, with what the engine knows of the
// device. `offset` is the page position of the surface's top-left pixel
// (the band origin in BandingMode, 0 otherwise); `width` and `height` the
// surface's size.
struct Target {
  SURFOBJ* pso = nullptr;
  FLONG hooks = 0;
  HDEV hdev = nullptr;
  DHPDEV dhpdev = nullptr;
  FLONG graphicsCaps = 0;     // DEVINFO flGraphicsCaps
  HPALETTE palette = nullptr; // DEVINFO hpalDefault
  ULONG ditherFormat = 0;     // DEVINFO iDitherFormat
  USHORT cxDither = 0, cyDither = 0;
  bool monochrome = false;    // a job printed in black only
  POINTL offset{0, 0};
  LONG width = 0, height = 0;
  PathEdgeCache* edgeCache = nullptr;  // the page's, while it is played band by band
};

// Draws one operation through the driver's hooks, with the engine's
// fallbacks. TRUE also when nothing of the operation is visible on the
// surface.
BOOL ExecuteOp(const Target& t, const DeviceOp& op);

// The page area (device pixels of the whole page) outside which ExecuteOp
// draws nothing of the operation, whatever band it is played into: the
// bounds ExecuteOp clips the operation to, within the op's clip. An empty
// rectangle: the op draws nothing anywhere.
RECTL OpPageBounds(const DeviceOp& op);

// The device value of an RGB colour (0x00BBGGRR) in the device's palette.
ULONG DeviceColor(HPALETTE palette, COLORREF rgb);

// The area of a path as non-overlapping rectangles (pixels whose centres
// lie inside by the fill rule), limited to `bounds`.
void PathToRegion(const DcPath& path, ULONG fillMode, const RECTL& bounds, std::vector<RECTL>& out);

// The path's edges in page pixels (Bezier curves cut into lines as
// PathToRegion cuts them).
std::vector<RegionEdge> PathEdges(const DcPath& path);

// A path of at least this many points has its edges kept for the page's
// bands.
constexpr size_t kKeptEdgesPathPoints = size_t(1) << 14;

// How many times this process has cut a path into the edges of its area
// (once per band for a small path, once per page for a large one): the work
// a fill costs, for the tests.
size_t PathsCutIntoEdges();

// The rectangles of `a` that also lie in `b` (both non-overlapping lists).
std::vector<RECTL> IntersectRects(const std::vector<RECTL>& a, const std::vector<RECTL>& b);

// The print processor's playback (print_processor.h): a DC of the printer
// that renders the spooled job `jobId` into that job, enabled with the
// journal's DEVMODE and without document events; and a driver escape or a
// drawing escape of the journal played on it.
HDC CreatePlaybackDc(const std::u16string& printer, const std::vector<BYTE>& devmode, DWORD jobId);
int PlayJournalEscape(HDC hdc, ULONG code, const std::vector<BYTE>& input, ULONG outputSize);
BOOL PlayJournalDrawEscape(HDC hdc, ULONG code, const RECTL& rect, const std::vector<BYTE>& input);

}  // namespace platform::dc
