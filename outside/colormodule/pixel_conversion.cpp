// The colour module's per-pixel work: each row of a bitmap's levels, from
// the transform's grid, compared with the plane's halftone screen at its
// phase; white and runs of one colour are converted without the grid.
#include "outside/colormodule/pixel_conversion.h"

#include <sched.h>
#include <stdint.h>
#include <string.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <thread>
#include <vector>

#include "outside/colormodule/color_table.h"

namespace colormodule {
namespace {

// The processors this process may run on (its affinity mask), which may be
// fewer than the machine has: a conversion runs no more threads than that.
unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned machine = std::thread::hardware_concurrency();
  return machine ? machine : 1;
}

constexpr uint32_t kWhiteRgb = 0xFFFFFF;
constexpr uint32_t kNoRgb = 0xFFFFFFFF;


// ---- halftoning -------------------------------------------------------

// A 16 x 16 ordered-dither screen for planes the caller's set leaves empty.
struct FallbackScreen {
  BYTE matrix[256];
  PLANE_SCREEN screen;
  FallbackScreen() {
    // The Bayer matrix, doubled three times from 2 x 2.
    int m[16][16] = {{0}};
    for (int size = 1; size < 16; size *= 2)
      for (int y = size - 1; y >= 0; --y)
        for (int x = size - 1; x >= 0; --x) {
          int v = 4 * m[y][x];
          m[y][x] = v;
          m[y][x + size] = v + 2;
          m[y + size][x] = v + 3;
          m[y + size][x + size] = v + 1;
        }
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) matrix[y * 16 + x] = BYTE(m[y][x] * 255 / 256);
    memset(&screen, 0, sizeof screen);
    screen.width = screen.height = screen.width2 = 16;
    screen.matrix = matrix;
  }
};
const FallbackScreen g_fallback;

const PLANE_SCREEN& ScreenOf(const HALFTONE_SCREEN_SET* set, int plane) {
  if (set) {
    const PLANE_SCREEN& s = set->planes[plane];
    if (s.width && s.height && s.matrix) return s;
  }
  return g_fallback.screen;
}

// The thresholds of n pixels in a row from column col of a matrix row on,
// the row repeated as often as needed: one width of them from the matrix,
// then what is written so far copied after itself, doubling it each time.
void TileThresholds(const BYTE* matrixRow, unsigned width, unsigned col, size_t n, BYTE* out) {
  const size_t first = width < n ? width : n;
  const size_t head = width - col < first ? width - col : first;
  memcpy(out, matrixRow + col, head);
  memcpy(out + head, matrixRow, first - head);
  for (size_t done = first; done < n;) {
    const size_t take = done < n - done ? done : n - done;
    memcpy(out + done, out, take);
    done += take;
  }
}

struct BitReverse {
  BYTE table[256];
  BitReverse() {
    for (int v = 0; v < 256; ++v) {
      int r = 0;
      for (int b = 0; b < 8; ++b) r |= ((v >> b) & 1) << (7 - b);
      table[v] = BYTE(r);
    }
  }
};
const BitReverse g_reverse;

// Ink bits of 8 pixels (the first in the high bit), 1 where the level is
// above the threshold.
inline BYTE InkByte(const BYTE* lv, const BYTE* thr, int first, int last) {
  BYTE acc = 0;
  for (int bit = first; bit < last; ++bit) acc |= BYTE((lv[bit - first] > thr[bit - first]) << (7 - bit));
  return acc;
}

// Writes the pixels [x0, x1) of one row of a 1-bit plane from their levels
// and thresholds and returns whether any received ink.
bool HalftoneRow1(const BYTE* lv, const BYTE* thr, int x0, int x1, BYTE* row) {
  BYTE any = 0;
  int x = x0;
  // A first partial byte.
  if (x & 7) {
    int byteIndex = x >> 3, first = x & 7;
    int last = x1 - (byteIndex << 3) < 8 ? x1 - (byteIndex << 3) : 8;
    BYTE mask = BYTE((0xFF >> first) & (0xFF << (8 - last)));
    BYTE acc = InkByte(lv, thr, first, last);
    row[byteIndex] = BYTE((row[byteIndex] & ~mask) | acc);
    any |= acc;
    lv += last - first;
    thr += last - first;
    x = (byteIndex << 3) + last;
  }
#ifdef __SSE2__
  for (; x + 16 <= x1; x += 16, lv += 16, thr += 16) {
    __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lv));
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(thr));
    // level > threshold exactly where max(level, threshold) differs from the threshold
    unsigned notInk = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(l, t), t)));
    unsigned ink = ~notInk & 0xFFFF;
    BYTE b0 = g_reverse.table[ink & 0xFF], b1 = g_reverse.table[ink >> 8];
    row[x >> 3] = b0;
    row[(x >> 3) + 1] = b1;
    any |= BYTE(b0 | b1);
  }
#endif
  for (; x + 8 <= x1; x += 8, lv += 8, thr += 8) {
    BYTE acc = InkByte(lv, thr, 0, 8);
    row[x >> 3] = acc;
    any |= acc;
  }
  if (x < x1) {
    int last = x1 - x;
    BYTE mask = BYTE(0xFF << (8 - last));
    BYTE acc = InkByte(lv, thr, 0, last);
    row[x >> 3] = BYTE((row[x >> 3] & ~mask) | acc);
    any |= acc;
  }
  return any != 0;
}

bool HalftoneRow2(const BYTE* levels, int x0, int x1, const PLANE_SCREEN& s, const BYTE* indexes, unsigned col,
                  BYTE* row) {
  BYTE any = 0;
  int x = x0;
  const BYTE* lv = levels;
  unsigned count = s.levelTable ? s.levelCount : 0;
  while (x < x1) {
    int byteIndex = x >> 2;
    int first = x & 3;
    int last = (x1 - (byteIndex << 2)) < 4 ? (x1 - (byteIndex << 2)) : 4;
    BYTE acc = 0;
    BYTE mask = 0;
    for (int p = first; p < last; ++p) {
      int shift = 6 - 2 * p;
      mask |= BYTE(3 << shift);
      unsigned level = *lv++;
      unsigned t = indexes[col];
      unsigned v;
      if (count) {
        v = s.levelTable[level * count + (t < count ? t : t % count)] & 3;
      } else {
        v = (level * 3 + t) / 255;
        if (v > 3) v = 3;
      }
      acc |= BYTE(v << shift);
      if (++col == s.width) col = 0;
    }
    row[byteIndex] = mask == 0xFF ? acc : BYTE((row[byteIndex] & ~mask) | acc);
    any |= acc;
    x = (byteIndex << 2) + last;
  }
  return any != 0;
}

void ClearRow(int x0, int x1, unsigned bpp, BYTE* row) {
  int64_t b0 = int64_t(x0) * bpp, b1 = int64_t(x1) * bpp;  // bit positions
  while (b0 < b1 && (b0 & 7)) {
    row[b0 >> 3] &= BYTE(~(0x80 >> (b0 & 7)));
    ++b0;
  }
  if (b1 - b0 >= 8) {
    memset(row + (b0 >> 3), 0, size_t((b1 - b0) >> 3));
    b0 += (b1 - b0) & ~int64_t(7);
  }
  while (b0 < b1) {
    row[b0 >> 3] &= BYTE(~(0x80 >> (b0 & 7)));
    ++b0;
  }
}

// Whether n bytes of pixels are all white (the spare byte of 32-bit pixels
// is not looked at).
bool IsWhite(const BYTE* p, size_t n, unsigned pixelBytes) {
  if (pixelBytes == 4) {
    for (size_t i = 0; i < n; i += 4)
      if ((p[i] & p[i + 1] & p[i + 2]) != 0xFF) return false;
    return true;
  }
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    memcpy(&w, p + i, 8);
    if (w != ~uint64_t(0)) return false;
  }
  for (; i < n; ++i)
    if (p[i] != 0xFF) return false;
  return true;
}

unsigned Mod(int64_t v, unsigned m) {
  int64_t r = v % int64_t(m);
  return unsigned(r < 0 ? r + m : r);
}


// The ink levels of one colour: the table's, the grey's black, or pure
// black for the darkest neutrals.
inline uint32_t LevelsOf(const Table& table, uint32_t rgb, Mode mode, bool pureBlack) {
  const unsigned r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb >> 16;
  if (mode == Mode::Grey) return table.grey[(r * 77 + g * 150 + b * 29 + 128) >> 8];
  if (pureBlack && r == g && g == b && r < 32) return uint32_t(255 - r) << 24;
  return Interpolate(table, r, g, b);
}

// Writes the levels of the area's areaW pixels of a source row (the bytes
// of pixel i at row + xmap[i]) into lv and returns the OR of all of them.
// A run of pixels of one colour (a stretched source repeats each of its
// pixels) takes one conversion and one write per plane; the last two
// colours are kept (a hatch or a pattern alternates two). `consecutive`:
// 24-bit pixels one after the other, whose runs are found 16 bytes a step.
uint32_t RowLevels(const Table& table, const BYTE* row, const size_t* xmap, int areaW, unsigned redAt,
                   bool consecutive, Mode mode, bool pureBlack, BYTE* const lv[4]) {
  const unsigned blueAt = 2 - redAt;
  auto rgbAt = [&](size_t column) {
    const BYTE* px = row + column;
    return uint32_t(px[redAt]) | (uint32_t(px[1]) << 8) | (uint32_t(px[blueAt]) << 16);
  };
  // White before the first other colour takes the table's white; the
  // second colour kept is none (no 24-bit colour) until two were converted.
  uint32_t lastRgb = kWhiteRgb, lastOut = mode == Mode::Grey ? table.grey[255] : table.white;
  uint32_t otherRgb = kNoRgb, otherOut = 0;
  bool lastConverted = false;
  uint32_t orAll = 0;
  const BYTE* first = row + xmap[0];
  const size_t spanBytes = size_t(areaW) * 3;
  for (int i = 0; i < areaW;) {
    size_t column = xmap[size_t(i)];
    const uint32_t rgb = rgbAt(column);
    if (rgb != lastRgb) {
      const uint32_t rgb2 = otherRgb, out2 = otherOut;
      if (lastConverted) {
        otherRgb = lastRgb;
        otherOut = lastOut;
      }
      lastConverted = true;
      lastRgb = rgb;
      lastOut = rgb == rgb2 ? out2 : LevelsOf(table, rgb, mode, pureBlack);
    }
    int end = i + 1;
    if (consecutive) {
#ifdef __SSE2__
      // Each of 16 bytes from pixel end - 1 on equal to the one three bytes
      // on: the five pixels after it have its colour.
      while (size_t(end - 1) * 3 + 19 <= spanBytes) {
        const BYTE* q = first + size_t(end - 1) * 3;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 3));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)) != 0xFFFF) break;
        end += 5;
      }
#endif
      for (; end < areaW; ++end)
        if (rgbAt(column + size_t(end - i) * 3) != rgb) break;
    } else {
      for (; end < areaW; ++end) {
        const size_t next = xmap[size_t(end)];
        if (next == column) continue;
        if (rgbAt(next) != rgb) break;
        column = next;
      }
    }
    orAll |= lastOut;
    const size_t n = size_t(end - i);
    const int planes = mode == Mode::Grey ? 1 : 4;
    for (int k = 0; k < planes; ++k) {
      const int p = mode == Mode::Grey ? PLANE_BLACK : k;
      const BYTE level = BYTE(lastOut >> (mode == Mode::Grey ? 0 : 8 * p));
      if (n > 8) {
        memset(lv[p] + i, level, n);
      } else {
        for (size_t j = 0; j < n; ++j) lv[p][size_t(i) + j] = level;
      }
    }
    i = end;
  }
  return orAll;
}

}  // namespace

DWORD Convert(HANDLE transform, const void* bits, const BITMAPINFOHEADER* h, const RECTL* src, const RECTL* dst,
              PLANE_BAND_DESCRIPTOR* d, const RECTL* clip, const HALFTONE_SCREEN_SET* screens, Mode mode,
              bool pureBlack) {
  const Table* table = TableOf(transform);
  if (!table || !bits || !h || !src || !dst || !d) return 0;
  if (h->biSize < 40 || (h->biBitCount != 24 && h->biBitCount != 32) || h->biWidth <= 0 || h->biHeight == 0)
    return 0;
  if (h->biCompression != 0 && h->biCompression != COLOR_SOURCE_SURFACE) return 0;
  const unsigned pixelBytes = h->biBitCount / 8;
  // Byte order of a pixel: BI_RGB bitmaps hold blue, green, red; the bits
  // of a drawing surface with the device's RGB palette hold red, green, blue.
  const unsigned redAt = h->biCompression == COLOR_SOURCE_SURFACE ? 0 : 2;
  const int64_t srcWidth = h->biWidth;
  const int64_t srcRows = h->biHeight < 0 ? -int64_t(h->biHeight) : int64_t(h->biHeight);
  const int64_t stride = (srcWidth * pixelBytes + 3) & ~int64_t(3);
  if (h->biSizeImage != 0 && int64_t(h->biSizeImage) < stride * srcRows) return 0;
  if (src->left < 0 || src->top < 0 || src->left >= src->right || src->top >= src->bottom ||
      src->right > srcWidth || src->bottom > srcRows)
    return 0;
  if (dst->left >= dst->right || dst->top >= dst->bottom) return 0;
  if (d->width == 0 || d->rows == 0 || (d->bitsPerPixel != 1 && d->bitsPerPixel != 2) ||
      (d->planeCount != 1 && d->planeCount != 4))
    return 0;
  if (uint64_t(d->rowBytes) * 8 < uint64_t(d->width) * d->bitsPerPixel) return 0;
  // The planes written: a null plane pointer leaves its plane out (a caller
  // whose temporary plane could not be had); none at all is a failure.
  int planeList[4];
  int planeCount = 0;
  if (mode == Mode::Colour && d->planeCount == 4) {
    for (int p = 0; p < 4; ++p)
      if (d->planes[p]) planeList[planeCount++] = p;
  } else if (d->planes[PLANE_BLACK]) {
    planeList[planeCount++] = PLANE_BLACK;
  }
  if (planeCount == 0) return 0;

  // The area written: the destination inside the clip and the descriptor.
  int64_t ax0 = dst->left, ay0 = dst->top, ax1 = dst->right, ay1 = dst->bottom;
  if (clip) {
    ax0 = ax0 > clip->left ? ax0 : clip->left;
    ay0 = ay0 > clip->top ? ay0 : clip->top;
    ax1 = ax1 < clip->right ? ax1 : clip->right;
    ay1 = ay1 < clip->bottom ? ay1 : clip->bottom;
  }
  ax0 = ax0 > 0 ? ax0 : 0;
  ay0 = ay0 > 0 ? ay0 : 0;
  ax1 = ax1 < int64_t(d->width) ? ax1 : int64_t(d->width);
  ay1 = ay1 < int64_t(d->rows) ? ay1 : int64_t(d->rows);
  if (ax0 >= ax1 || ay0 >= ay1) return COLOR_RESULT_OK;

  const int64_t dstW = int64_t(dst->right) - dst->left, dstH = int64_t(dst->bottom) - dst->top;
  const int64_t srcW = int64_t(src->right) - src->left, srcH = int64_t(src->bottom) - src->top;
  const int areaW = int(ax1 - ax0);
  std::vector<size_t> xmap;
  try {
    xmap.resize(size_t(areaW));
  } catch (...) {
    return 0;
  }
  // Source column of each destination pixel, sampled at pixel centres.
  for (int i = 0; i < areaW; ++i) {
    int64_t offset = ax0 + i - dst->left;
    xmap[size_t(i)] = size_t(src->left + ((2 * offset + 1) * srcW) / (2 * dstW)) * pixelBytes;
  }
  // The bytes of a source row the area samples, from its first sampled
  // pixel to its last (the columns rise with the destination's): when they
  // are all white, so is the row of the area, stretched or not.
  const size_t sampledBytes = xmap[size_t(areaW) - 1] - xmap[0] + pixelBytes;
  const BYTE* base = static_cast<const BYTE*>(bits);
  // An unstretched 24-bit row: the area's pixels lie one after the other.
  const bool consecutive = srcW == dstW && pixelBytes == 3;

  // Converts the rows y0 .. y1-1 of the area; every row depends only on its
  // source row, so parts of the area can be converted at the same time.
  auto convertRows = [&](int64_t y0, int64_t y1, DWORD& ink) -> bool {
    std::vector<BYTE> levels, thresholds;
    try {
      levels.resize(size_t(areaW) * 4);
      thresholds.resize(size_t(areaW));
    } catch (...) {
      return false;
    }
    BYTE* lv[4] = {levels.data(), levels.data() + areaW, levels.data() + 2 * areaW, levels.data() + 3 * areaW};
    bool rowAny[4] = {false, false, false, false};
    // The source row whose levels lv holds, and which planes they ink: a
    // row of the same pixels takes them as they are.
    const BYTE* levelsRow = nullptr;
    bool levelsAny[4] = {false, false, false, false};
    int64_t lastSourceRow = -1;
    for (int64_t y = y0; y < y1; ++y) {
      int64_t sy = src->top + ((2 * (y - dst->top) + 1) * srcH) / (2 * dstH);
      if (sy != lastSourceRow) {
        lastSourceRow = sy;
        int64_t memRow = h->biHeight < 0 ? sy : srcRows - 1 - sy;
        const BYTE* row = base + memRow * stride;
        // A white source span: no conversion at all.
        if (table->white == 0 && IsWhite(row + xmap[0], sampledBytes, pixelBytes)) {
          for (bool& any : rowAny) any = false;
        } else if (levelsRow && memcmp(row + xmap[0], levelsRow + xmap[0], sampledBytes) == 0) {
          for (int p = 0; p < 4; ++p) rowAny[p] = levelsAny[p];
        } else {
          levelsRow = row;
          const uint32_t orAll =
              RowLevels(*table, row, xmap.data(), areaW, redAt, consecutive, mode, pureBlack, lv);
          if (mode == Mode::Grey) {
            rowAny[PLANE_BLACK] = orAll != 0;
          } else {
            for (int p = 0; p < 4; ++p) rowAny[p] = ((orAll >> (8 * p)) & 0xFF) != 0;
          }
          for (int p = 0; p < 4; ++p) levelsAny[p] = rowAny[p];
        }
      }
      for (int i = 0; i < planeCount; ++i) {
        int p = planeList[i];
        BYTE* out = d->planes[p] + size_t(y) * d->rowBytes;
        if (!rowAny[p]) {
          ClearRow(int(ax0), int(ax1), d->bitsPerPixel, out);
          continue;
        }
        const PLANE_SCREEN& s = ScreenOf(screens, p);
        unsigned row = Mod(int64_t(s.phaseY) + (y - dst->top), s.height);
        unsigned col = Mod(int64_t(s.phaseX) + (ax0 - dst->left), s.width);
        const BYTE* matrixRow = s.matrix + size_t(row) * s.width;
        bool any;
        if (d->bitsPerPixel == 1) {
          TileThresholds(matrixRow, s.width, col, size_t(areaW), thresholds.data());
          any = HalftoneRow1(lv[p], thresholds.data(), int(ax0), int(ax1), out);
        } else {
          any = HalftoneRow2(lv[p], int(ax0), int(ax1), s, matrixRow, col, out);
        }
        if (any) ink |= DWORD(COLOR_INK_CYAN << p);
      }
    }
    return true;
  };

  // A large area is cut into runs of rows for the machine's cores. Two-bit
  // rows share bytes of a packed row only across x, never across y, so the
  // parts never write the same byte.
  const int64_t rows = ay1 - ay0;
  unsigned parts = UsableProcessors();
  if (parts > 8) parts = 8;
  if (parts < 1) parts = 1;
  const int64_t kPixelsPerPart = 1 << 18;
  while (parts > 1 && (rows / parts < 8 || rows * areaW / parts < kPixelsPerPart)) --parts;
  if (parts > 1 && table->white == 0) {
    // White rows cost next to nothing: threads only for an area with enough
    // rows to convert.
    int64_t busy = 0;
    for (int64_t y = ay0; y < ay1 && busy * areaW < int64_t(parts) * kPixelsPerPart; ++y) {
      int64_t sy = src->top + ((2 * (y - dst->top) + 1) * srcH) / (2 * dstH);
      const BYTE* row = base + (h->biHeight < 0 ? sy : srcRows - 1 - sy) * stride;
      if (!IsWhite(row + xmap[0], sampledBytes, pixelBytes)) ++busy;
    }
    while (parts > 1 && busy * areaW / parts < kPixelsPerPart) --parts;
  }
  std::vector<DWORD> inks(parts, 0);
  std::vector<char> done(parts, 0);
  std::vector<std::thread> threads;
  auto part = [&](unsigned i) {
    done[i] = convertRows(ay0 + rows * i / parts, ay0 + rows * (i + 1) / parts, inks[i]) ? 1 : 0;
  };
  for (unsigned i = 1; i < parts; ++i) {
    try {
      threads.emplace_back(part, i);
    } catch (...) {
      part(i);  // no thread to be had: this one does it
    }
  }
  part(0);
  for (std::thread& t : threads) t.join();
  DWORD ink = 0;
  for (unsigned i = 0; i < parts; ++i) {
    if (!done[i]) return 0;
    ink |= inks[i];
  }
  return COLOR_RESULT_OK | ink;
}

bool ConvertBits(HANDLE transform, const BYTE* bgr, DWORD count, BYTE* cmyk, bool pureBlack) {
  const Table* table = TableOf(transform);
  if (!table || (count && (!bgr || !cmyk))) return false;
  for (DWORD i = 0; i < count; ++i, bgr += 3, cmyk += 4) {
    unsigned r = bgr[2], g = bgr[1], b = bgr[0];
    uint32_t v = pureBlack && r == g && g == b && r < 32 ? uint32_t(255 - r) << 24 : Interpolate(*table, r, g, b);
    memcpy(cmyk, &v, 4);  // cyan first on this little-endian machine
  }
  return true;
}

}  // namespace colormodule
