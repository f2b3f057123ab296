// Brush and dither records the device record refers to, and the calls the
// device life cycle makes on them.
#pragma once

#include <stddef.h>

#include "platform/types.h"

struct RenderPdev;

// A brush realized for the plane rasterizers (one GlobalAlloc block).
struct RealizedBrush;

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

// A built-in monochrome dither table: size, a 256-byte tone curve, then
// Width x Height thresholds 1 to 255.
struct MonoDitherTable {
  SHORT Width;
  SHORT Height;
  const BYTE* Curve;       // 256 bytes
  const BYTE* Thresholds;  // Width x Height bytes, row by row
};

// The dither matrix of a device: Width x Height thresholds, row by row.
struct MonoDitherMatrix {
  DWORD Width;
  DWORD Height;
  BYTE* Thresholds;
};

// The built-in tables: the standard one, and the one for 600 dpi with every
// line doubled.
const MonoDitherTable* GetMonoDitherTable(bool doubledLines600);

// Builds the record's MonoDitherMatrix from its MonoDitherTableRef. FALSE
// when the matrix cannot be allocated.
BOOL BuildMonoDitherMatrix(RenderPdev* pdev);

// A new empty cache, or null without memory.
BrushCellCache* CreateBrushCellCache(void);
// Frees every cached cell and empties the cache (the block stays).
void FreeBrushCells(BrushCellCache* cache);
