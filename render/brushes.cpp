// Realized brushes, the driver's solid brush and the brush cell cache.
#include "render/brushes.h"

#include <string.h>

#include "platform/base/memory.h"
#include "platform/gdi/engine.h"
#include "render/ddi_entries.h"
#include "render/render_pdev.h"

namespace {

// The largest brush block: BRUSHOBJ_pvAllocRbrush takes a 32-bit size.
constexpr ULONGLONG kMaxBrushBytes = 0x7FFFFFFF;

// Bits per pixel of a pattern row in the brush: 16-, 24- and 32-bit
// patterns are kept at 24; 0 for a format the plug-in does not read.
DWORD PatternBitsOf(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP:
    case BMF_24BPP:
    case BMF_32BPP: return 24;
    // A zero here makes BuildRealizedBrush give up before it allocates anything.
    default: return 0;
  }
}

// Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 words, so 32
// bytes. The 64-bit types keep a huge width from wrapping before BuildRealizedBrush checks it
// against kMaxBrushBytes.
ULONGLONG RowBytesOf(ULONGLONG width, ULONGLONG bits) { return (width * bits + 31) / 32 * 4; }

// The value is widened before it is negated, because the lowest LONG has no positive counterpart
// in 32 bits.
ULONGLONG AbsoluteOf(LONG value) { return value < 0 ? static_cast<ULONGLONG>(-static_cast<LONGLONG>(value)) : value; }

// The graphics screens of the job and how many cells a tile row holds.
struct CellScreens {
  // Null set or repeat means no screens: every cell size then comes out as 0 and BuildCell draws
  // nothing.
  const HalftoneScreenSet* set = nullptr;
  const ScreenRepeatTable* repeat = nullptr;
  bool twoBit = false;
};

CellScreens CellScreensOf(const RenderPdev* pdev) {
  CellScreens screens;
  if (!pdev) return screens;
  const bool color = IsColorJob(pdev);
  screens.set = &pdev->HalftoneScreenSet[color ? kScreenSetColorGraphics : kScreenSetMonoGraphics];
  screens.repeat = color ? pdev->ColorScreenRepeat : pdev->MonoScreenRepeat;
  screens.twoBit = (pdev->RasterModeFlags & kRasterTwoBit) != 0;
  return screens;
}

// Bytes of one row of plane p's cell; 0 for an empty plane.
ULONGLONG CellRowBytes(const CellScreens& screens, int plane) {
  if (!screens.set || !screens.repeat) return 0;
  const PlaneScreen& screen = screens.set->planes[plane];
  if (screen.cellWidth == 0 || screen.cellHeight == 0 || !screen.thresholds) return 0;
  // The repeat must bring the row to whole bytes, since the division below drops a remainder. A
  // cell 12 pixels wide repeated twice gives 24 pixels: 3 bytes at one bit, 6 bytes at two bits.
  const ULONGLONG pixels = static_cast<ULONGLONG>(screen.cellWidth) * screens.repeat->repeat[plane];
  return screens.twoBit ? pixels / 4 : pixels / 8;
}

// The row bytes are already 0 for an empty plane, so its cell takes no room in the block; the test
// of the set only guards the read of cellHeight.
ULONGLONG CellSizeOf(const CellScreens& screens, int plane) {
  return CellRowBytes(screens, plane) * (screens.set ? screens.set->planes[plane].cellHeight : 0);
}

// Plane p's cell for a level: each row the screen's threshold row repeated
// across the tile. One bit: ink where the level is above the threshold. Two
// bits: the level table's value for the level at the threshold's index.
void BuildCell(const CellScreens& screens, int plane, BYTE level, BYTE* cell) {
  const ULONGLONG rowBytes = CellRowBytes(screens, plane);
  if (rowBytes == 0 || !cell) return;
  const PlaneScreen& screen = screens.set->planes[plane];
  const DWORD width = screen.cellWidth;
  // Each byte of a row is put together from its pixels and or-ed in once;
  // the threshold index runs along the row and wraps at the cell's width.
  const BYTE* levelRow =
      screens.twoBit && screen.levelTable ? screen.levelTable + static_cast<size_t>(level) * screen.levelCount : nullptr;
  for (DWORD y = 0; y < screen.cellHeight; ++y) {
    BYTE* row = cell + y * rowBytes;
    const BYTE* thresholds = screen.thresholds + static_cast<size_t>(y) * width;
    DWORD t = 0;
    if (!screens.twoBit) {
      for (ULONGLONG i = 0; i < rowBytes; ++i) {
        BYTE bits = 0;
        for (int b = 0; b < 8; ++b) {
          // The first pixel ends up in the top bit. The comparison is strict: level 100 inks a
          // threshold of 99 but not one of 100, so level 0 inks nothing and a threshold of 255
          // stays blank even at level 255.
          bits = static_cast<BYTE>(bits << 1 | (level > thresholds[t] ? 1 : 0));
          if (++t == width) t = 0;
        }
        // Or-ing relies on the cell being zero beforehand, which BuildRealizedBrush ensures by
        // clearing the whole block.
        row[i] = static_cast<BYTE>(row[i] | bits);
      }
    } else if (levelRow) {
      for (ULONGLONG i = 0; i < rowBytes; ++i) {
        BYTE bits = 0;
        for (int b = 0; b < 4; ++b) {
          const BYTE threshold = thresholds[t];
          // Four pixels fill a byte, the first in the top two bits. A threshold beyond the level
          // table's row gives 0 instead of reading into the next level's row.
          bits = static_cast<BYTE>(bits << 2 | (threshold < screen.levelCount ? levelRow[threshold] & 3 : 0));
          if (++t == width) t = 0;
        }
        row[i] = static_cast<BYTE>(row[i] | bits);
      }
    }
  }
}

// Bytes the brush block holds for plane p's cell.
DWORD CellCapacity(RealizedBrush* brush, int plane) {
  // The cells lie back to back, so a cell ends where the next begins. The last one ends at the
  // mask's SURFOBJ copy, or at the mask bits when there is no mask; brush->Mask must therefore be
  // set before cells are copied through the cache.
  if (plane < 3) return brush->CellOffsets[plane + 1] - brush->CellOffsets[plane];
  const DWORD end = brush->Mask ? static_cast<DWORD>(reinterpret_cast<BYTE*>(brush->Mask) -
                                                     reinterpret_cast<BYTE*>(brush))
                                : brush->MaskBitsOffset;
  return end - brush->CellOffsets[3];
}

// Order runs from the most to the least recently used entry. With position 3, entries 0 to 2 shift
// to 1 to 3 and the fourth goes to the front; only the pointers move, so the entries keep their
// place and their buffers.
void MoveToFront(BrushCellCache* cache, DWORD position) {
  BrushCellEntry* entry = cache->Order[position];
  memmove(&cache->Order[1], &cache->Order[0], position * sizeof(cache->Order[0]));
  cache->Order[0] = entry;
}

// This forgets the cell pointers without freeing them, so a cache in use has to go through
// FreeBrushCells. The key -1 matches no colour, as FillColorCells looks up 24-bit values only.
// Order must name each entry exactly once, which StoreBrushCell depends on.
void ResetCache(BrushCellCache* cache) {
  for (int i = 0; i < kBrushCellCacheEntries; ++i) {
    cache->Entries[i] = BrushCellEntry{};
    cache->Entries[i].ColorKey = -1;
    cache->Order[i] = &cache->Entries[i];
  }
  cache->InUse = 0;
}

// The colour conversion of a colour job's brush: four levels and ink bits
// from transform B. FALSE when the ColorModule cannot convert.
bool TranslateBrushColor(RenderPdev* pdev, DWORD red, DWORD green, DWORD blue, WORD out[4]) {
  const ColorModuleBlock& modules = pdev->ColorModules;
  if (!modules.TranslateColors) return false;
  // Multiplying by 257 spreads 8 bits over the full 16-bit range: 255 becomes 65535 and 128
  // becomes 32896.
  const WORD in[3] = {static_cast<WORD>(red * 257), static_cast<WORD>(green * 257), static_cast<WORD>(blue * 257)};
  return modules.TranslateColors(modules.TransformB, in, 1, COLOR_KIND_RGB, out, COLOR_KIND_CMYK) != FALSE;
}

// Fills the four cells, the levels and the ink bits in one of three ways: solid black, a copy from
// the cache, or a conversion whose result is then cached. It expects a cleared brush, since the
// ink bits are or-ed in.
void FillColorCells(RenderPdev* pdev, RealizedBrush* brush, ULONG colorWord, const DWORD sizes[4]) {
  const CellScreens screens = CellScreensOf(pdev);
  const LONG c = static_cast<LONG>(colorWord & 0xFFFFFF);
  // Pure black bypasses the conversion, the screens and the cache. The cells of all four planes
  // are set solid, but only the black ink bit is raised, and the flag is taken out of the stored
  // colour word.
  if (colorWord & kBrushPureBlack) {
    brush->InkBits = kBrushInkBlack;
    brush->ColorWord = colorWord & ~kBrushPureBlack;
    for (int p = 0; p < 4; ++p) {
      memset(BrushCell(brush, p), 0xFF, sizes[p]);
      brush->Levels[p] = 255;
    }
    return;
  }
  if (FindBrushCell(c, pdev->BrushCellCache, brush)) return;
  WORD out[4] = {0, 0, 0, 0};
  const bool converted = TranslateBrushColor(pdev, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, out);
  for (int p = 0; p < 4; ++p) {
    brush->Levels[p] = static_cast<BYTE>(out[p] & 0xFF);
    // The shift needs the ink bits to follow each other in plane order, starting with cyan.
    if (out[p] != 0) brush->InkBits |= kBrushInkCyan << p;
    BuildCell(screens, p, brush->Levels[p], BrushCell(brush, p));
  }
  // A colour the module could not convert is not kept: the next brush of it
  // tries again.
  if (converted) StoreBrushCell(c, pdev->BrushCellCache, brush, sizes);
}

void FillMonoCell(RenderPdev* pdev, RealizedBrush* brush, ULONG colorWord) {
  const PrivateDevMode& p = pdev->DevMode.Private;
  const DWORD red = colorWord & 0xFF, green = (colorWord >> 8) & 0xFF, blue = (colorWord >> 16) & 0xFF;
  // The weights add up to 256, so white gives exactly 255 and no black. Pure red gives 77 * 255 /
  // 256 = 76, hence a black level of 179.
  const DWORD luminance = (77 * red + 151 * green + 28 * blue) / 256;
  DWORD black;
  // With neutral toner and tone settings the black level is simply the inverse of the luminance.
  // Otherwise the grey goes through transform B, and only the black component of the result is
  // used.
  if (p.TonerSave == 0 && p.MonoBrightness == 128 && p.MonoContrast == 128) {
    black = 255 - luminance;
  } else {
    WORD out[4] = {0, 0, 0, 0};
    TranslateBrushColor(pdev, luminance, luminance, luminance, out);
    black = out[3] & 0xFF;
  }
  brush->Levels[kPlaneBlack] = static_cast<BYTE>(black);
  if (black != 0) brush->InkBits |= kBrushInkBlack;
  // Only the black cell is drawn; the other planes' cells keep the zeros of the cleared block.
  BuildCell(CellScreensOf(pdev), kPlaneBlack, static_cast<BYTE>(black), BrushCell(brush, kPlaneBlack));
}

// The mask's rows, each cut to the brush's mask row bytes.
void CopyMask(const SURFOBJ* mask, BYTE* bits, DWORD rowBytes, ULONGLONG rows) {
  if (!mask->pvScan0) return;
  const ULONGLONG stride = AbsoluteOf(mask->lDelta);
  // The shorter of the two row lengths is copied, so neither the source row nor the brush's row is
  // overrun; a remainder of the brush's row stays zero.
  const size_t count = static_cast<size_t>(stride < rowBytes ? stride : rowBytes);
  const BYTE* source = static_cast<const BYTE*>(mask->pvScan0);
  for (ULONGLONG y = 0; y < rows; ++y)
    memcpy(bits + y * rowBytes, source + static_cast<LONGLONG>(y) * mask->lDelta, count);
}

// The pattern's rows: 16-, 24- and 32-bit pixels through the colour
// translation into 24-bit pixels of the device's order (red first, as the
// colour module reads them; a 24-bit DIB holds blue first), every other
// format copied. Nothing is read beyond a source row or written beyond the
// brush's pattern area.
void CopyPattern(const SURFOBJ* pattern, XLATEOBJ* pxlo, BYTE* bits, DWORD rowBytes, ULONGLONG rows,
                 ULONGLONG width) {
  if (!pattern->pvScan0) return;
  const ULONGLONG stride = AbsoluteOf(pattern->lDelta);
  const BYTE* source = static_cast<const BYTE*>(pattern->pvScan0);
  const ULONG format = pattern->iBitmapFormat;
  for (ULONGLONG y = 0; y < rows; ++y) {
    // The signed lDelta walks a bottom-up bitmap from its top row as well, so the brush's rows
    // always run top down.
    const BYTE* from = source + static_cast<LONGLONG>(y) * pattern->lDelta;
    BYTE* to = bits + y * rowBytes;
    if (format == BMF_16BPP || format == BMF_32BPP || (format == BMF_24BPP && pxlo)) {
      const ULONGLONG pixelBytes = format == BMF_16BPP ? 2 : format == BMF_24BPP ? 3 : 4;
      // The pixel count is limited by what the source row holds as well as by the width: a 32-byte
      // row holds 10 whole 24-bit pixels, even if the width says more.
      ULONGLONG pixels = stride / pixelBytes;
      if (pixels > width) pixels = width;
      for (ULONGLONG x = 0; x < pixels; ++x) {
        ULONG pixel = 0;
        if (pixelBytes == 2) {
          WORD value;
          memcpy(&value, from + 2 * x, 2);
          pixel = value;
        } else if (pixelBytes == 3) {
          pixel = from[3 * x] | static_cast<ULONG>(from[3 * x + 1]) << 8 | static_cast<ULONG>(from[3 * x + 2]) << 16;
        } else {
          memcpy(&pixel, from + 4 * x, 4);
        }
        const ULONG color = pxlo ? XLATEOBJ_iXlate(pxlo, pixel) : pixel;
        to[3 * x] = static_cast<BYTE>(color);
        to[3 * x + 1] = static_cast<BYTE>(color >> 8);
        to[3 * x + 2] = static_cast<BYTE>(color >> 16);
      }
    } else {
      // Indexed pixels stay indexes here; their colours are found in the palette that
      // BuildRealizedBrush copies into the block.
      memcpy(to, from, static_cast<size_t>(stride < rowBytes ? stride : rowBytes));
    }
  }
}

// Frees the record's SolidBrush and forgets its colour key, so that the next
// solid colour builds a new one.
void DropSolidBrush(RenderPdev* pdev) {
  if (!pdev) return;
  if (pdev->SolidBrush) GlobalFree(pdev->SolidBrush);
  pdev->SolidBrush = nullptr;
  pdev->SolidBrushColor = 0xFFFFFFFF;
}

}  // namespace

// The Order pointers refer to entries inside this same allocation, so the cache cannot be copied
// or moved as plain bytes.
BrushCellCache* CreateBrushCellCache(void) {
  BrushCellCache* cache = static_cast<BrushCellCache*>(GlobalAlloc(GPTR, sizeof(BrushCellCache)));
  if (cache) ResetCache(cache);
  return cache;
}

// Only the entries below InUse can own cells, because StoreBrushCell claims them in index order.
// The cache block itself survives, empty and ready for use, and its lookup counters are kept.
void FreeBrushCells(BrushCellCache* cache) {
  if (!cache) return;
  for (DWORD i = 0; i < cache->InUse && i < static_cast<DWORD>(kBrushCellCacheEntries); ++i)
    for (BYTE* cell : cache->Entries[i].Cells)
      if (cell) GlobalFree(cell);
  ResetCache(cache);
}

// On a hit the cells, levels and ink bits are copied into the brush and the entry becomes the most
// recent. The brush's cell offsets and Mask must already be set, as they decide how much may be
// copied.
BOOL FindBrushCell(LONG color, BrushCellCache* cache, RealizedBrush* brush) {
  if (!cache || !brush) return FALSE;
  ++cache->Lookups;
  for (DWORD i = 0; i < cache->InUse; ++i) {
    BrushCellEntry* entry = cache->Order[i];
    if (entry->ColorKey != color) continue;
    for (int p = 0; p < 4; ++p) {
      const DWORD capacity = CellCapacity(brush, p);
      const DWORD size = entry->CellSizes[p] < capacity ? entry->CellSizes[p] : capacity;
      if (entry->Cells[p] && size) memcpy(BrushCell(brush, p), entry->Cells[p], size);
      brush->Levels[p] = entry->Levels[p];
    }
    brush->InkBits = entry->InkBits;
    ++cache->Hits;
    MoveToFront(cache, i);
    return TRUE;
  }
  ++cache->Misses;
  return FALSE;
}

// Meant for a colour FindBrushCell has just missed: no search for an existing key is made, so
// storing twice would give two entries. The result tells whether an old entry was replaced, not
// whether storing worked; FALSE also comes back for a new entry.
BOOL StoreBrushCell(LONG color, BrushCellCache* cache, RealizedBrush* brush, const DWORD sizes[4]) {
  if (!cache || !brush || !sizes) return FALSE;
  BrushCellEntry* entry;
  DWORD position;
  BOOL reused;
  if (cache->InUse < static_cast<DWORD>(kBrushCellCacheEntries)) {
    entry = &cache->Entries[cache->InUse];
    position = cache->InUse;
    while (position < static_cast<DWORD>(kBrushCellCacheEntries) - 1 && cache->Order[position] != entry) ++position;
    for (int p = 0; p < 4; ++p) {
      entry->Cells[p] = sizes[p] ? static_cast<BYTE*>(GlobalAlloc(GPTR, sizes[p])) : nullptr;
      // A failed allocation is recorded as size 0, so later copies leave that plane out.
      entry->CellSizes[p] = entry->Cells[p] ? sizes[p] : 0;
    }
    entry->InkBits = 0;
    ++cache->InUse;
    reused = FALSE;
  } else {
    position = kBrushCellCacheEntries - 1;
    // The last entry in Order is the least recently used one; its colour is given up.
    entry = cache->Order[position];
    // The cells of one cache are all of one size; an entry of another size
    // gets buffers of the new size rather than a partial copy.
    for (int p = 0; p < 4; ++p) {
      if (entry->Cells[p] && entry->CellSizes[p] == sizes[p]) continue;
      if (entry->Cells[p]) GlobalFree(entry->Cells[p]);
      entry->Cells[p] = sizes[p] ? static_cast<BYTE*>(GlobalAlloc(GPTR, sizes[p])) : nullptr;
      entry->CellSizes[p] = entry->Cells[p] ? sizes[p] : 0;
    }
    reused = TRUE;
  }
  MoveToFront(cache, position);
  entry->ColorKey = color;
  for (int p = 0; p < 4; ++p) {
    entry->Levels[p] = brush->Levels[p];
    const DWORD capacity = CellCapacity(brush, p);
    const DWORD size = entry->CellSizes[p] < capacity ? entry->CellSizes[p] : capacity;
    if (entry->Cells[p] && size) memcpy(entry->Cells[p], BrushCell(brush, p), size);
  }
  entry->InkBits = brush->InkBits;
  return reused;
}

// Cache entries are found by colour alone, so a change of screens, bit depth or transform goes
// unnoticed there. Emptying the cache together with the SolidBrush makes later brushes build their
// cells anew.
void DiscardBrushColors(RenderPdev* pdev) {
  if (!pdev) return;
  FreeBrushCells(pdev->BrushCellCache);
  DropSolidBrush(pdev);
}

// Builds the brush as one block: header, pattern rows, palette, four plane cells, mask SURFOBJ,
// mask bits. Sizes are summed in 64 bits and checked before allocation. With a pbo the memory
// comes from GDI and hangs on pvRbrush; without one it comes from GlobalAlloc and replaces the
// record's SolidBrush. Null means failure.
RealizedBrush* BuildRealizedBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                                  XLATEOBJ* pxlo, ULONG colorWord) {
  RenderPdev* pdev = nullptr;
  // Any other target with a pbo leaves pdev null: the brush then gets its pattern, palette and
  // mask, but no cells.
  if (psoTarget && psoTarget->iType == STYPE_DEVICE)
    pdev = PdevOf(reinterpret_cast<DHPDEV>(psoTarget->dhsurf));
  else if (psoTarget && !pbo)
    pdev = PdevOf(psoTarget->dhpdev);
  ULONGLONG patternWidth = 0, patternHeight = 0, patternRowBytes = 0;
  if (psoPattern) {
    const DWORD bits = PatternBitsOf(psoPattern->iBitmapFormat);
    // A negative width is refused, whereas a negative height is taken by its size.
    if (!bits || psoPattern->sizlBitmap.cx < 0) return nullptr;
    patternWidth = static_cast<ULONGLONG>(psoPattern->sizlBitmap.cx);
    patternHeight = AbsoluteOf(psoPattern->sizlBitmap.cy);
    patternRowBytes = RowBytesOf(patternWidth, bits);
  }
  const ULONGLONG paletteCount =
      (pxlo && (pxlo->flXlate & XO_TABLE) && pxlo->pulXlate) ? static_cast<ULONGLONG>(pxlo->cEntries) : 0;
  ULONGLONG maskHeight = 0, maskRowBytes = 0;
  if (psoMask) {
    if (psoMask->sizlBitmap.cx < 0) return nullptr;
    maskHeight = AbsoluteOf(psoMask->sizlBitmap.cy);
    maskRowBytes = RowBytesOf(static_cast<ULONGLONG>(psoMask->sizlBitmap.cx), 1);
  }
  const CellScreens screens = CellScreensOf(pdev);
  ULONGLONG cellSizes[4] = {0, 0, 0, 0};
  for (int p = 0; p < 4; ++p) cellSizes[p] = CellSizeOf(screens, p);
  // The block's layout.
  ULONGLONG offset = sizeof(RealizedBrush) + patternHeight * patternRowBytes;
  const ULONGLONG paletteOffset = offset;
  offset += paletteCount * 4;
  ULONGLONG cellOffsets[4];
  for (int p = 0; p < 4; ++p) {
    cellOffsets[p] = offset;
    offset += cellSizes[p];
  }
  ULONGLONG maskCopyOffset = 0;
  if (psoMask) {
    // The SURFOBJ copy holds pointers, so it starts on a multiple of 8: offset 1001 moves up to
    // 1008, while 1000 stays.
    offset = (offset + 7) / 8 * 8;
    maskCopyOffset = offset;
    offset += sizeof(SURFOBJ);
  }
  const ULONGLONG maskBitsOffset = offset;
  offset += maskHeight * maskRowBytes;
  // The row lengths are tested separately because a height of 0 hides them from the total, and
  // they are narrowed to DWORD further on.
  if (offset > kMaxBrushBytes || patternRowBytes > kMaxBrushBytes || maskRowBytes > kMaxBrushBytes) {
    // Without a pbo the old solid brush and its key go too, so that the record does not keep a
    // brush under a colour that could not be built.
    if (!pbo) DropSolidBrush(pdev);
    return nullptr;
  }
  RealizedBrush* brush;
  if (pbo) {
    brush = static_cast<RealizedBrush*>(BRUSHOBJ_pvAllocRbrush(pbo, static_cast<ULONG>(offset)));
    // GDI's memory is not relied on to be zero, while BuildCell and the ink bits only add bits.
    // The other branch gets its zeros from GPTR.
    if (brush) memset(brush, 0, static_cast<size_t>(offset));
  } else {
    // The old SolidBrush goes first; its colour key stays the caller's.
    if (pdev && pdev->SolidBrush) GlobalFree(pdev->SolidBrush);
    if (pdev) pdev->SolidBrush = nullptr;
    brush = static_cast<RealizedBrush*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(offset)));
    if (!brush) DropSolidBrush(pdev);
  }
  if (!brush) return nullptr;
  brush->Brush = pbo;
  brush->Target = psoTarget;
  brush->Pattern = psoPattern;
  brush->ColorWord = colorWord;
  brush->PatternRowBytes = static_cast<DWORD>(patternRowBytes);
  brush->MaskRowBytes = static_cast<DWORD>(maskRowBytes);
  brush->PaletteCount = static_cast<DWORD>(paletteCount);
  brush->PaletteOffset = static_cast<DWORD>(paletteOffset);
  for (int p = 0; p < 4; ++p) brush->CellOffsets[p] = static_cast<DWORD>(cellOffsets[p]);
  brush->MaskBitsOffset = static_cast<DWORD>(maskBitsOffset);
  if (psoMask) {
    SURFOBJ* copy = reinterpret_cast<SURFOBJ*>(BrushBytes(brush, static_cast<DWORD>(maskCopyOffset)));
    *copy = *psoMask;
    // The copied header still points at the caller's bits, so it is redirected to the block's own
    // rows, with a positive stride and height to match the top-down order CopyMask writes.
    copy->pvBits = copy->pvScan0 = BrushBytes(brush, brush->MaskBitsOffset);
    copy->lDelta = static_cast<LONG>(maskRowBytes);
    copy->cjBits = static_cast<ULONG>(maskHeight * maskRowBytes);
    copy->sizlBitmap.cy = static_cast<LONG>(maskHeight);
    copy->fjBitmap = static_cast<USHORT>(copy->fjBitmap | BMF_TOPDOWN);
    // This has to precede the filling of the cells, since CellCapacity reads Mask to find the end
    // of the last one.
    brush->Mask = copy;
  }
  if (paletteCount) memcpy(BrushBytes(brush, brush->PaletteOffset), pxlo->pulXlate, paletteCount * 4);
  if (pdev) {
    const DWORD sizes[4] = {static_cast<DWORD>(cellSizes[0]), static_cast<DWORD>(cellSizes[1]),
                            static_cast<DWORD>(cellSizes[2]), static_cast<DWORD>(cellSizes[3])};
    if (IsColorJob(pdev))
      FillColorCells(pdev, brush, colorWord, sizes);
    else
      FillMonoCell(pdev, brush, colorWord);
  }
  if (psoMask) CopyMask(psoMask, BrushBytes(brush, brush->MaskBitsOffset), brush->MaskRowBytes, maskHeight);
  if (psoPattern) {
    brush->PatternWidth = static_cast<LONG>(patternWidth);
    brush->PatternHeight = static_cast<LONG>(patternHeight);
    const ULONG format = psoPattern->iBitmapFormat;
    // The stored format describes the rows as CopyPattern leaves them: 16- and 32-bit pixels have
    // become 24-bit ones.
    brush->PatternFormat = (format == BMF_16BPP || format == BMF_32BPP) ? BMF_24BPP : format;
    brush->PatternFlags = static_cast<DWORD>(psoPattern->fjBitmap) | BMF_TOPDOWN;
    CopyPattern(psoPattern, pxlo, BrushPatternBits(brush), brush->PatternRowBytes, patternHeight, patternWidth);
  }
  // The brush is published only once it is complete.
  if (pbo)
    pbo->pvRbrush = brush;
  else if (pdev)
    pdev->SolidBrush = brush;
  return brush;
}

BOOL APIENTRY DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                              XLATEOBJ* pxlo, ULONG iHatch) {
  // Without this test a null pbo would select the solid brush path and replace the record's
  // SolidBrush.
  if (!pbo) return FALSE;
  // The hatch value is passed on as the colour word, from which the cells are made.
  return BuildRealizedBrush(pbo, psoTarget, psoPattern, psoMask, pxlo, iHatch) ? TRUE : FALSE;
}
