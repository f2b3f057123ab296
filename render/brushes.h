// Brushes realized for the plane rasterizers: the RealizedBrush block with
// its pattern, palette, mask and one HalftoneCell per plane, the driver's
// one-entry solid brush, and the BrushCellCache that spares the colour
// conversion of colours seen before.
#pragma once

#include <stddef.h>

#include "platform/base/types.h"
#include "platform/gdi/types.h"
#include "render/dither.h"

struct RenderPdev;

// Colour word bits: an RGB colour in the low 24 bits (red in the low byte)
// with bit 31; bit 30 marks the pure-black brush (every plane full of ink).
inline constexpr ULONG kBrushDitherColor = 0x80000000u;  // RB_DITHERCOLOR
inline constexpr ULONG kBrushPureBlack = 0x40000000u;

// Ink bits of a brush: the same bits as InkFlags.
inline constexpr DWORD kBrushInkCyan = 0x2;
inline constexpr DWORD kBrushInkMagenta = 0x4;
inline constexpr DWORD kBrushInkYellow = 0x8;
inline constexpr DWORD kBrushInkBlack = 0x10;

// One block: these fields, then at the offsets kept in them the pattern bits
// (PatternHeight x PatternRowBytes, top row first), the palette
// (PaletteCount x 4 bytes), the four HalftoneCells one after another (cyan,
// magenta, yellow, black), the mask's SURFOBJ copy (8-byte aligned) and the
// mask bits. A HalftoneCell is the plane's graphics screen for the brush
// colour: cell height rows, each the threshold row repeated as the plane's
// ScreenRepeatTable says, packed from the high bit of each byte.
struct RealizedBrush {
  BRUSHOBJ* Brush;          // null for the driver's solid brush
  SURFOBJ* Target;
  SURFOBJ* Pattern;         // as given, or null
  SURFOBJ* Mask;            // the copy inside the block, or null
  ULONG ColorWord;          // iHatch; bit 31: RGB colour; bit 30: pure black (cleared once used)
  DWORD PatternRowBytes;    // 16-, 24- and 32-bit patterns count as 24 bits per pixel
  LONG PatternWidth;
  LONG PatternHeight;       // its absolute value
  DWORD PatternFormat;      // the pattern's iBitmapFormat; BMF_24BPP for converted 16- and 32-bit patterns
  DWORD PatternFlags;       // the pattern's fjBitmap | BMF_TOPDOWN
  DWORD MaskRowBytes;
  DWORD PaletteCount;
  DWORD PaletteOffset;
  DWORD CellOffsets[4];     // cyan, magenta, yellow, black
  DWORD MaskBitsOffset;
  BYTE Levels[4];           // cyan, magenta, yellow, black: 0 to 255
  DWORD InkBits;            // kBrushInk* bits
};
static_assert(sizeof(RealizedBrush) == 96);
static_assert(offsetof(RealizedBrush, Target) == 8);
static_assert(offsetof(RealizedBrush, Pattern) == 16);
static_assert(offsetof(RealizedBrush, Mask) == 24);
static_assert(offsetof(RealizedBrush, ColorWord) == 32);
static_assert(offsetof(RealizedBrush, PatternRowBytes) == 36);
static_assert(offsetof(RealizedBrush, PatternWidth) == 40);
static_assert(offsetof(RealizedBrush, PatternHeight) == 44);
static_assert(offsetof(RealizedBrush, PatternFormat) == 48);
static_assert(offsetof(RealizedBrush, PatternFlags) == 52);
static_assert(offsetof(RealizedBrush, MaskRowBytes) == 56);
static_assert(offsetof(RealizedBrush, PaletteCount) == 60);
static_assert(offsetof(RealizedBrush, PaletteOffset) == 64);
static_assert(offsetof(RealizedBrush, CellOffsets) == 68);
static_assert(offsetof(RealizedBrush, MaskBitsOffset) == 84);
static_assert(offsetof(RealizedBrush, Levels) == 88);
static_assert(offsetof(RealizedBrush, InkBits) == 92);

// Addresses inside a brush block.
inline BYTE* BrushBytes(RealizedBrush* brush, DWORD offset) { return reinterpret_cast<BYTE*>(brush) + offset; }
inline BYTE* BrushCell(RealizedBrush* brush, int plane) { return BrushBytes(brush, brush->CellOffsets[plane]); }
inline BYTE* BrushPatternBits(RealizedBrush* brush) { return BrushBytes(brush, sizeof(RealizedBrush)); }

// Entries of the brush cell cache.
inline constexpr int kBrushCellCacheEntries = 128;

// One cached brush colour: its halftone cells per plane (cyan, magenta,
// yellow, black), the plane levels, the cell sizes and the ink bits.
struct BrushCellEntry {
  LONG ColorKey;  // -1 when never used
  BYTE* Cells[4];
  BYTE Levels[4];
  DWORD CellSizes[4];
  DWORD InkBits;
};

// Cache of the halftone cells of recently realized brush colours (one
// GlobalAlloc block): counters, the entries in most-recently-used order
// (first = newest) and the entries themselves.
struct BrushCellCache {
  DWORD InUse;
  DWORD Hits;
  DWORD Misses;
  DWORD Lookups;
  BrushCellEntry* Order[kBrushCellCacheEntries];
  BrushCellEntry Entries[kBrushCellCacheEntries];
};

// A new empty cache, or null without memory.
BrushCellCache* CreateBrushCellCache(void);
// Frees the cells of every entry in use and empties the cache (the block
// and its counters of lookups, hits and misses stay).
void FreeBrushCells(BrushCellCache* cache);
// Looks colour c up. A hit copies the cached cells, levels and ink bits
// into the brush and makes the entry the newest: TRUE.
BOOL FindBrushCell(LONG color, BrushCellCache* cache, RealizedBrush* brush);
// Keeps the brush's cells, levels and ink bits as colour c, in a new entry
// or, with all 128 in use, in the least recently used one (TRUE then).
BOOL StoreBrushCell(LONG color, BrushCellCache* cache, RealizedBrush* brush, const DWORD sizes[4]);

// Forgets every converted brush colour of the record: the BrushCellCache is
// emptied and the SolidBrush freed. Called whenever the colour transforms or
// the screens the cells come from are rebuilt, so that no later page draws
// with colours of the old ones.
void DiscardBrushColors(RenderPdev* pdev);

// Realizes a brush. With a BRUSHOBJ the block comes from
// BRUSHOBJ_pvAllocRbrush and is stored in its pvRbrush. Without one it is
// the record's new SolidBrush (the old one freed first; none is left after
// a failure). The block, or null without memory or for a pattern the
// plug-in cannot read.
RealizedBrush* BuildRealizedBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                                  XLATEOBJ* pxlo, ULONG colorWord);
