// The brush cell cache and the monochrome dither matrix, as far as the
// device life cycle needs them.
#include "render/brushes.h"

#include "platform/memory.h"
#include "render/render_pdev.h"

namespace {

// A dispersed-dot table of side n (a power of two): thresholds 1 to 255.
template <int N>
struct DitherData {
  BYTE curve[256];
  BYTE thresholds[N * N];
  DitherData() {
    for (int i = 0; i < 256; ++i) curve[i] = static_cast<BYTE>(i);
    for (int y = 0; y < N; ++y) {
      for (int x = 0; x < N; ++x) {
        // Bit-interleaved Bayer index of (x, y).
        int index = 0;
        for (int bit = N / 2, shift = 0; bit >= 1; bit /= 2, ++shift) {
          int bx = (x & bit) ? 1 : 0;
          int by = (y & bit) ? 1 : 0;
          index = (index << 2) | ((bx ^ by) << 1 | by);
          (void)shift;
        }
        thresholds[y * N + x] = static_cast<BYTE>(1 + index * 254 / (N * N - 1));
      }
    }
  }
};

const DitherData<16>& Standard() {
  static const DitherData<16> data;
  return data;
}
const DitherData<32>& Doubled() {
  static const DitherData<32> data;
  return data;
}

}  // namespace

const MonoDitherTable* GetMonoDitherTable(bool doubledLines600) {
  static const MonoDitherTable standard = {16, 16, Standard().curve, Standard().thresholds};
  static const MonoDitherTable doubled = {32, 32, Doubled().curve, Doubled().thresholds};
  return doubledLines600 ? &doubled : &standard;
}

BOOL BuildMonoDitherMatrix(RenderPdev* pdev) {
  if (!pdev || !pdev->MonoDitherTableRef) return FALSE;
  const MonoDitherTable* table = pdev->MonoDitherTableRef;
  DWORD w = static_cast<DWORD>(table->Width);
  DWORD h = static_cast<DWORD>(table->Height);
  bool across = pdev->Resolution == 1200 && (pdev->RasterModeFlags & kRasterDoubledLines);
  DWORD width = across ? 2 * w : w;
  DWORD height = h;
  if (pdev->MonoDitherMatrix.Thresholds && pdev->MonoDitherMatrix.Thresholds != table->Thresholds)
    GlobalFree(pdev->MonoDitherMatrix.Thresholds);
  pdev->MonoDitherMatrix.Thresholds = nullptr;
  BYTE* matrix = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(width) * height));
  if (!matrix) return FALSE;
  for (DWORD y = 0; y < height; ++y)
    for (DWORD x = 0; x < width; ++x) matrix[y * width + x] = table->Thresholds[y * w + (across ? x / 2 : x)];
  pdev->MonoDitherMatrix.Width = width;
  pdev->MonoDitherMatrix.Height = height;
  pdev->MonoDitherMatrix.Thresholds = matrix;
  return TRUE;
}

BrushCellCache* CreateBrushCellCache(void) {
  BrushCellCache* cache = static_cast<BrushCellCache*>(GlobalAlloc(GPTR, sizeof(BrushCellCache)));
  if (!cache) return nullptr;
  for (int i = 0; i < kBrushCellCacheEntries; ++i) {
    cache->Entries[i].ColorKey = -1;
    cache->Order[i] = &cache->Entries[i];
  }
  return cache;
}

void FreeBrushCells(BrushCellCache* cache) {
  if (!cache) return;
  for (int i = 0; i < kBrushCellCacheEntries; ++i) {
    BrushCellEntry& entry = cache->Entries[i];
    for (BYTE*& cell : entry.Cells) {
      if (cell) GlobalFree(cell);
      cell = nullptr;
    }
    entry = BrushCellEntry{};
    entry.ColorKey = -1;
    cache->Order[i] = &entry;
  }
  cache->InUse = cache->Hits = cache->Misses = cache->Lookups = 0;
}
