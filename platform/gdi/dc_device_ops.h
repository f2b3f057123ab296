// The seam between the device context's drawing calls and its output.
//
// The drawing functions (dc_draw.h) keep the DC's attributes (mapping,
// transforms, selected objects, clip) and turn every call into one or more
// DeviceOps: records in device pixels of the whole page, with the pen, brush,
// bitmap, font and clip resolved. The device context (dc.h) executes each
// op against the printer driver's hooks, or records it in BandingMode and
// replays it into every band it meets with the band's offset and clip, and
// builds the engine objects (CLIPOBJ, BRUSHOBJ, XLATEOBJ, PATHOBJ, STROBJ,
// FONTOBJ) as the engine does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/gdi/font_match.h"
#include "platform/gdi/types.h"
#include "platform/system/machine.h"

namespace platform {

// A clip in device pixels: `whole` means no clip at all; otherwise the
// visible area is the union of `rects` (non-overlapping, left/top inclusive,
// right/bottom exclusive), and no rectangle means nothing is visible.
struct DcRegion {
  bool whole = true;
  std::vector<RECTL> rects;
};

// A bitmap handed to a blit, kept in its own format (the executor makes an
// engine bitmap of it and the colour translation from `palette`).
struct DcBitmap {
  ULONG format = 0;             // BMF_1BPP ... BMF_32BPP
  LONG width = 0, height = 0;   // pixels
  LONG stride = 0;              // bytes per row (DWORD-aligned as a DIB)
  bool topDown = false;         // rows top-down in `bits`
  std::vector<BYTE> bits;
  std::vector<ULONG> palette;   // 0x00RRGGBB per index (1, 4, 8 bpp)
  ULONG redMask = 0, greenMask = 0, blueMask = 0;  // BI_BITFIELDS (16, 32 bpp); 0 = the default layout
};

// The brush of a call, as the DC selected it.
struct DcBrush {
  enum Kind { Null, Solid, Hatched, Pattern } kind = Null;
  COLORREF color = 0;            // Solid; the hatch lines of Hatched
  ULONG hatch = 0;               // HS_* of Hatched
  COLORREF background = 0x00FFFFFF;  // background of Hatched and of a 1-bpp Pattern
  bool opaqueBackground = true;  // the DC's background mode was OPAQUE
  COLORREF foreground = 0;       // text colour: the 1s of a 1-bpp Pattern
  DcBitmap pattern;              // Pattern
  POINTL origin{0, 0};           // brush origin in device pixels
};

// The pen of a stroke, as the DC selected it.
struct DcPen {
  enum Kind { Null, Cosmetic, Geometric } kind = Null;
  COLORREF color = 0;
  ULONG style = 0;               // PS_SOLID, PS_DASH, ... PS_USERSTYLE
  ULONG endCap = 0, join = 0;    // PS_ENDCAP_*, PS_JOIN_* (geometric)
  FLOAT width = 1;               // device pixels (geometric)
  std::vector<ULONG> userStyle;  // PS_USERSTYLE lengths in device pixels
};

// A path in 28.4 device coordinates with the PT_* types of CreatePathObj.
struct DcPath {
  std::vector<POINTFIX> points;
  std::vector<BYTE> types;
};

// The most points a path may have once its Bezier curves are cut into
// lines for a fill or a region (each point then costs its edge): a drawing
// call of a larger path is refused (ERROR_NOT_ENOUGH_MEMORY).
constexpr size_t kMaxFlatPathPoints = size_t(1) << 22;

// How many points the path has with its curves cut into lines, as fills and
// regions cut them; counting stops past kMaxFlatPathPoints.
size_t FlatPointCount(const DcPath& path);

// A font realized for the device: the installed face, the em height in
// device pixels and the glyphs' turn (what CreateFontObj takes), with the
// LOGFONTW it came from.
struct DcFont {
  fonts::Face face;              // no file: the engine's default face
  LONG pixelHeight = 0;
  LONG angle = 0;                // tenths of a degree counter-clockwise on the page
  LOGFONTW logFont{};
};

struct DeviceOp {
  enum Kind {
    Blit,            // DrvBitBlt / DrvCopyBits: dest, optional source/mask, brush, rop4
    Stretch,         // DrvStretchBlt / DrvStretchBltROP: dest, source, srcRect, stretchMode, rop4
    FillPath,        // DrvFillPath: path, brush, mix, fillMode
    StrokePath,      // DrvStrokePath: path, pen, mix
    StrokeAndFill,   // DrvStrokeAndFillPath: path, pen, brush, mix, fillMode
    Text,            // DrvTextOut: font, glyphs, positions, colours, opaque rect, extra rects
    Paint,           // DrvPaint: the clip area filled with brush and mix
  } kind = Blit;

  DcRegion clip;                 // the DC's clip for this call, device pixels
  RECTL dest{};                  // Blit, Stretch (may be inverted for mirroring); Text: bounds
  bool hasSource = false;
  DcBitmap source;               // Blit, Stretch
  POINTL srcOrigin{0, 0};        // Blit: the source pixel at dest's top-left
  RECTL srcRect{};               // Stretch
  ULONG stretchMode = 0;         // COLORONCOLOR, HALFTONE, ... of the DC
  bool hasMask = false;
  DcBitmap mask;                 // 1 bpp (MaskBlt)
  POINTL maskOrigin{0, 0};
  ULONG rop4 = 0xCCCC;           // Blit, Stretch
  MIX mix = 0x0D0D;              // paths, text, paint: R2_* | R2_* << 8
  DcBrush brush;                 // Blit/Stretch pattern, fills, paint
  DcPen pen;                     // strokes
  DcPath path;                   // path ops
  ULONG fillMode = 0;            // FP_ALTERNATEMODE or FP_WINDINGMODE

  // Text
  DcFont font;
  std::vector<WCHAR> text;       // characters, or glyph indexes when glyphIndexes
  bool glyphIndexes = false;     // ETO_GLYPH_INDEX
  std::vector<POINTL> positions; // base-line origin of each glyph, device pixels
  COLORREF textColor = 0;
  bool opaque = false;           // ETO_OPAQUE or OPAQUE background mode
  RECTL opaqueRect{};            // filled with backColor when `opaque`
  COLORREF backColor = 0x00FFFFFF;
  std::vector<RECTL> extraRects; // underline and strike-out bars
};

// What the drawing functions need to know of the device.
struct DcDeviceInfo {
  LONG horzRes = 0, vertRes = 0;   // the printable page in device pixels (GDIINFO ulHorzRes/ulVertRes)
  LONG dpiX = 0, dpiY = 0;         // GDIINFO ulLogPixelsX/Y
  LONG physWidth = 0, physHeight = 0, offsetX = 0, offsetY = 0;  // physical page and printable offset
  ULONG bitsPerPel = 24;
};

// ---- provided by the drawing functions (dc_draw*.cpp) to the device context
struct DcDrawState;
ZD_EXPORT DcDrawState* CreateDcDrawState(const DcDeviceInfo& info);
ZD_EXPORT void DeleteDcDrawState(DcDrawState* state);
// ResetDC: the device (and with it the resolution or page size) may change;
// the attributes are kept as the platform keeps them.
ZD_EXPORT void SetDcDrawStateDevice(DcDrawState* state, const DcDeviceInfo& info);

// ---- provided by the device context (dc*.cpp) to the drawing functions
// The drawing state of a printer DC; NULL for a handle that is not a DC.
ZD_EXPORT DcDrawState* DcDrawStateOf(HDC hdc);
ZD_EXPORT bool DcDeviceInfoOf(HDC hdc, DcDeviceInfo* info);
// Draws (PlaneMode) or records (BandingMode) one op. FALSE when the DC has
// no page started, the job was aborted, or the driver and the engine's
// fallbacks all refused the call.
ZD_EXPORT BOOL DcSubmit(HDC hdc, const DeviceOp& op);

}  // namespace platform
