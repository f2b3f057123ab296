// PlaneMode drawing: the blit front end of DrvBitBlt and DrvCopyBits and the
// plane rasterizer's roles it dispatches to (brush fills, pattern fills,
// source-bitmap blits), which draw straight into the page-sized
// PlaneBuffers of the RenderPdev.
//
// A 16-bit PlaneOpCode carries the one-byte code for pixels whose mask bit
// is 1 in its high byte and the code for mask bit 0 in its low byte. A code
// byte Q combines an operand bit X (the brush's halftone bit, a pattern bit
// or a halftoned source bit) with the plane bit D (ApplyPlaneOp).
//
// Every role comes in four variants: colour or monochrome (four planes or
// black only) times one or two bits per pixel. The variant is picked from
// the RenderPdev by PlaneVariantOf; the roles take it as their first
// argument.
//
// Failure rule shared by every role: a role that refuses its arguments, or
// cannot get the memory it needs (temporary planes, a pattern record, a
// prepared mask, a repacked source), draws nothing and returns its failure
// result (0 / FALSE), so that the drawing call fails instead of reporting a
// page with a hole in it as drawn.
#pragma once

#include <stddef.h>

#include "platform/base/types.h"
#include "platform/gdi/types.h"
#include "render/brushes.h"

struct RenderPdev;

// ------------------------------------------------------------ codes

// The one-byte code of every ROP3 (0: not drawn by the rasterizer).
extern const BYTE g_PlaneOpCode[256];

// The 16-bit code of a ROP4: high byte the code of its low byte (the
// foreground ROP3, where the mask is 1), low byte the code of its second
// byte (the background ROP3). Higher bits are ignored.
ULONG PlaneOpCodeOfRop4(ULONG rop4);

// The code AND mode uses for every call: pattern AND destination.
inline constexpr ULONG kPlaneOpAndMode = 0xA0A0;

// Code byte bits.
inline constexpr BYTE kOpUsesPattern = 0x80;
inline constexpr BYTE kOpInvertOperand = 0x40;
inline constexpr BYTE kOpNoOperand = 0x08;

// The result bits of code byte q on operand bits x and plane bits d,
// eight pixels (or four two-bit pixels: both bits alike) at a time. Inline:
// the rows' loops call it for every byte with the same code.
inline BYTE ApplyPlaneOp(BYTE q, BYTE x, BYTE d) {
  BYTE r;
  if (q & kOpNoOperand) {
    if (q & 0x33)
      r = d;
    else
      r = q == 0x0C ? 0x00 : 0xFF;
  } else {
    const BYTE xs = (q & kOpInvertOperand) ? static_cast<BYTE>(~x) : x;
    switch (q & 0x30) {
      case 0x00: r = xs; break;
      case 0x10: r = static_cast<BYTE>(xs & d); break;
      case 0x20: r = static_cast<BYTE>(xs | d); break;
      default: r = static_cast<BYTE>(~(xs ^ d)); break;
    }
  }
  if (q & 0x01) r = static_cast<BYTE>(~r);
  return r;
}
// TRUE when code byte q reads the plane bits (any of 0x33).
inline bool OpReadsDestination(BYTE q) { return (q & 0x33) != 0; }

// ---------------------------------------------------------- variants

struct PlaneVariant {
  bool color;   // four planes (cyan, magenta, yellow, black); else black only
  bool twoBit;  // two bits per pixel
};
PlaneVariant PlaneVariantOf(const RenderPdev* pdev);

// Rows allocated for each plane of the PlaneBuffers.
size_t PlaneRowsAllocated(const RenderPdev* pdev);
// Pixels of a plane row (RasterWidth, or BytesPerLine x 4 at two bits).
LONG PlanePixelsPerRow(const RenderPdev* pdev);

// Source-blit flag values.
inline constexpr ULONG kBlitSourceSurfaceOrder = 0x2;  // biCompression 0x10000: bits in device RGB order
inline constexpr ULONG kBlitDeviceOriented = 0x4;      // source and rectangles already turned for the page

// ----------------------------------------------------- shared helpers

// The intersection of `target` and `clip` into `result`. When the clip's
// left (top) is at or right of (below) the target's, both origins (when
// given) advance by the difference. TRUE when the result is not empty;
// otherwise the result collapses (left = right, top = bottom).
BOOL ClipRectAndOrigins(RECTL* result, const RECTL* target, const RECTL* clip, POINTL* originA, POINTL* originB);
// Fills the 1-bpp `mask` (the source's size) from `source`: with sense 1
// mask bit 1 where the (translated) value is 0, with sense 0 where it is
// not 0. A 1-bpp source is copied row by row, inverted with sense 1.
void MaskFromSource(SURFOBJ* source, SURFOBJ* mask, XLATEOBJ* xlo, ULONG sense);
// TRUE when every (translated) pixel of the surface is 0 or 0xFFFFFF.
BOOL IsBlackOrWhiteSurface(SURFOBJ* surface, XLATEOBJ* xlo);
// TRUE for a 24-bpp source whose translation changes the probe 0x123456.
BOOL IsTranslated24BppSource(SURFOBJ* source, XLATEOBJ* xlo);
// TRUE when the surface's row stride is not the packed DWORD-aligned one.
BOOL SourceNeedsRepack(SURFOBJ* surface);

// ------------------------------------------------------- front end

// The PlaneMode halves of the hooks (the target or destination is the
// device surface of a record in PlaneMode).
BOOL PlaneDrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlo, RECTL* rect,
                    POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4);
BOOL PlaneBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlo, RECTL* rect,
                 POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4);
// Copies onto the device surface; FALSE from the validation pass hands the
// call to EngCopyBits (inside).
BOOL PlaneCopyBits(SURFOBJ* dest, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlo, RECTL* rect, POINTL* sourcePoint);
// One clipped rectangle (null: the validation pass). Non-zero on success.
ULONG BlitOneRect(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, XLATEOBJ* xlo, RECTL* rect,
                  const POINTL* sourceOrigin, POINTL* maskOrigin, BRUSHOBJ* brush, POINTL* brushOrigin, ULONG code,
                  ULONG spare, ULONG flags);

// ------------------------------------------------------ brush fills

// Picks the variant and calls FillRect; the last argument is passed as 0.
ULONG DispatchBrushFill(SURFOBJ* target, SURFOBJ* mask, XLATEOBJ* xlo, RECTL* rect, POINTL* maskOrigin,
                        BRUSHOBJ* brush, POINTL* brushOrigin, ULONG code, ULONG spare);
// Realizes the brush, checks the code, maps the rectangle to device space
// (in place) and fills it; a pattern brush goes to FillPattern. A null
// rectangle only checks. 1 drawn or acceptable, 0 refused or failed.
ULONG FillRect(PlaneVariant v, SURFOBJ* target, SURFOBJ* mask, XLATEOBJ* xlo, RECTL* rect, POINTL* maskOrigin,
               BRUSHOBJ* brush, POINTL* brushOrigin, ULONG code);
// The fill roles on a device rectangle (non-empty; clipped to the planes
// inside). 1, or 0 when a mask cannot be prepared.
ULONG FillSpanSolid(PlaneVariant v, RenderPdev* pdev, SURFOBJ* mask, POINTL* maskOrigin, const RECTL* rect,
                    RealizedBrush* brush, ULONG code);
ULONG FillByteSolid(PlaneVariant v, RenderPdev* pdev, const RECTL* rect, RealizedBrush* brush, ULONG code);
ULONG FillSpanMasked(PlaneVariant v, RenderPdev* pdev, SURFOBJ* mask, POINTL* maskOrigin, const RECTL* rect,
                     RealizedBrush* brush, ULONG code);
ULONG FillSpanTransparent(PlaneVariant v, RenderPdev* pdev, SURFOBJ* mask, POINTL* maskOrigin, const RECTL* rect,
                          RealizedBrush* brush, ULONG code);
ULONG FillByteMasked(PlaneVariant v, RenderPdev* pdev, SURFOBJ* mask, POINTL* maskOrigin, const RECTL* rect,
                     RealizedBrush* brush, ULONG code);

// ----------------------------------------------------- pattern fills

// A pattern brush prepared for one drawing call (zero-filled by its user,
// emptied with FreePatternRecord).
struct PatternRecord {
  RealizedBrush* brush;
  SURFOBJ* image;       // the pattern scaled, rotated and phased for the device
  SURFOBJ* mask;        // its mask prepared likewise, or null
  SURFOBJ* tiledImage;  // image repeated across, or image
  SURFOBJ* tiledMask;   // mask repeated across, or mask
  BITMAPINFOHEADER* header;  // describes tiledImage to the ColorModule (room for 256 colours)
  LONG bitsPerPixel;    // 1, 4, 8, 16, 24, 32; 0 for another format
};
static_assert(sizeof(PatternRecord) == 56);

// The halftoned rows of a pattern record over the device bounds of one
// region, converted as the region's rectangles reach them and shared by
// all of them. The colour module halftones each pixel with the screens at
// the phase of its place, and the pattern repeats from the device origin:
// a pixel's bits depend on its place alone, so a row of the bounds is
// converted once for every rectangle that crosses it, and a plane's row
// once for all rows a whole number of tiles and of its screen's cells
// apart. Zero-filled by its user with the bounds set; emptied with
// FreePatternRows.
struct PatternRows {
  RECTL bounds;        // device pixels the rows may cover
  bool ready;          // laid out for the record
  bool off;            // not usable: the rectangles are filled one by one
  long long rowBytes, chunks;
  struct Plane {
    long long period;  // rows a slot repeats after, or 0: one slot per row
    long long slots;
    BYTE* bits;        // slot after slot, rowBytes each
    BYTE* done;        // slots x chunks: 1 where a chunk is converted
  } planes[4];         // cyan, magenta, yellow, black
};
void FreePatternRows(PatternRows* rows);

// `hasCallMask`: the call brings its own mask, so codes whose bytes differ
// are drawable without a brush mask.
ULONG PreparePatternRecord(RenderPdev* pdev, const RECTL* rect, BRUSHOBJ* brush, ULONG code,
                           const POINTL* brushOrigin, PatternRecord* record, bool hasCallMask = false);
void FreePatternRecord(RenderPdev* pdev, PatternRecord* record);
// Picks the variant and calls FillPattern.
// `callMask` (with its origin), when given, is the drawing call's own
// mask: the code's high byte applies where it and the brush's mask are
// both 1, so that a pattern brush drawn through a glyph mask keeps it.
BOOL DispatchPatternFill(SURFOBJ* target, XLATEOBJ* xlo, RECTL* rect, BRUSHOBJ* brush, POINTL* brushOrigin,
                         ULONG code, PatternRecord* record, SURFOBJ* callMask = nullptr,
                         POINTL* callMaskOrigin = nullptr, PatternRows* rows = nullptr);
// A pattern brush over a rectangle (surface coordinates, mapped in place);
// a null rectangle only checks; a null record makes one for the call.
BOOL FillPattern(PlaneVariant v, SURFOBJ* target, XLATEOBJ* xlo, RECTL* rect, BRUSHOBJ* brush, POINTL* brushOrigin,
                 ULONG code, PatternRecord* record, SURFOBJ* callMask = nullptr, POINTL* callMaskOrigin = nullptr,
                 PatternRows* rows = nullptr);
// ORs count bytes of source into destination; returns count.
size_t OrBytes(BYTE* destination, const BYTE* source, size_t count);

// ----------------------------------------------------- source blits

// Picks the variant and calls BlitSource (the eleventh argument as 0).
BOOL DispatchSourceBlit(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, XLATEOBJ* xlo, RECTL* destRect,
                        RECTL* sourceRect, RECTL* clipRect, POINTL* maskOrigin, BRUSHOBJ* brush, ULONG code,
                        ULONG spare, ULONG flags);
// The source rectangle stretched onto destRect, drawn inside clipRect
// under the code and mask. A null destRect only checks.
BOOL BlitSource(PlaneVariant v, SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, XLATEOBJ* xlo, RECTL* destRect,
                RECTL* sourceRect, RECTL* clipRect, POINTL* maskOrigin, BRUSHOBJ* brush, ULONG code, ULONG spare,
                ULONG flags);

// ------------------------------------------ plane bit helpers (shared)

// Eight bits of `row` from bit `bit` (most significant first); bits before
// 0 or from `rowBits` on read as 0.
inline BYTE ReadRowBits(const BYTE* row, long long rowBits, long long bit) {
  if (bit >= 0 && bit + 8 <= rowBits) {
    // All eight bits inside the row: one byte, or the two they straddle.
    const long long at = bit >> 3;
    const unsigned shift = static_cast<unsigned>(bit & 7);
    if (!shift) return row[at];
    return static_cast<BYTE>((row[at] << shift) | (row[at + 1] >> (8 - shift)));
  }
  BYTE out = 0;
  for (int i = 0; i < 8; ++i) {
    const long long b = bit + i;
    if (b < 0 || b >= rowBits) continue;
    if ((row[b >> 3] >> (7 - (b & 7))) & 1) out = static_cast<BYTE>(out | (0x80 >> i));
  }
  return out;
}
