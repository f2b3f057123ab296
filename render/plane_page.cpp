// The page output of PlaneMode: the drawing hooks have drawn the page (or
// the N-up sheet) straight into the page-sized PlaneBuffers; this turns the
// planes into raster blocks. It skips a blank N-up sheet when the job asks
// for it, removes cyan, magenta and yellow under black, sends a colour page
// without cyan, magenta or yellow ink with its black plane alone, and clears
// the planes for the next page.
#include <string.h>

#include "platform/base/memory.h"
#include "render/band_output.h"
#include "render/inked_rows.h"
#include "render/page_layout.h"
#include "render/pjl.h"
#include "render/planes/plane_raster.h"
#include "render/render_pdev.h"
#include "render/sheet_output.h"
#include "render/spool_records.h"
#include "render/two_bit_raster.h"

namespace {

constexpr DWORD kColorInks = 0x2 | 0x4 | 0x8;
// Lines of a two-bit block: four raster rows each, 256 rows a block.
constexpr DWORD kTwoBitBlockLines = 64;

DWORD LoadWord(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}
void StoreWord(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  p[2] = static_cast<BYTE>(v >> 16);
  p[3] = static_cast<BYTE>(v >> 24);
}

// The pixels of a word set in a plane: one bit per pixel as it stands; two
// bits per pixel where both bits of the pixel are set, spread over both.
DWORD Full(DWORD x, DWORD unit) {
  if (unit == 1) return x;
  const DWORD t = x & (x >> 1) & 0x55555555u;
  return t | (t << 1);
}

// The pixels of the word whose cyan, magenta and yellow go, from the rich
// black pixels A of the word and of the next word (`next`, when there is
// one): runs of more than two pixels stay; a run of one or two that a clear
// pixel ends within the word is removed on its first pixel only; a run that
// reaches the word's last pixel is judged with the next word's first pixels.
DWORD RunsToClear(DWORD a, bool hasNext, DWORD next, DWORD unit) {
  const DWORD unitMask = unit == 1 ? 1u : 3u;
  const DWORD step = unit;
  // No two neighbouring pixels set: nothing stays.
  if ((a & (a >> step)) == 0) return 0;
  DWORD r = a;
  int bit = 32 - static_cast<int>(step);  // lowest bit of the current unit
  while (bit >= 0) {
    if (!((a >> bit) & unitMask)) {
      bit -= static_cast<int>(step);
      continue;
    }
    const int start = bit;
    int length = 0;
    while (bit >= 0 && ((a >> bit) & unitMask)) {
      ++length;
      bit -= static_cast<int>(step);
    }
    if (length > 2) continue;
    const DWORD first = unitMask << start;
    if (bit >= 0) {
      r &= ~first;  // ended by a clear pixel within the word
      continue;
    }
    if (!hasNext) continue;
    const DWORD top1 = unitMask << (32 - step);
    const DWORD top2 = unitMask << (32 - 2 * step);
    if (length == 1) {
      if ((next & (top1 | top2)) != (top1 | top2)) r &= ~first;
    } else if ((next & top1) != top1) {
      r &= ~first;
    }
  }
  return r;
}

// Over `bytes` bytes of the four planes, of which only rows [top, bottom)
// (BytesPerLine apart) may hold rich black: the rest is neither read nor
// written, and reads as the white it is.
void RemoveUnder(const RenderPdev* pdev, BYTE* c, BYTE* m, BYTE* y, const BYTE* k, DWORD bytes, DWORD unit,
                 DWORD top, DWORD bottom) {
  if (!c || !m || !y || !k) return;
  const DWORD bpl = pdev->BytesPerLine;
  const DWORD rowWords = (bpl + 3) / 4;
  const DWORD words = bytes / 4;
  const unsigned long long bottomByte = static_cast<unsigned long long>(bottom) * bpl;
  const unsigned long long topByte = static_cast<unsigned long long>(top) * bpl;
  const SIZE_T limit = bottomByte < bytes ? static_cast<SIZE_T>(bottomByte) : bytes;
  const SIZE_T start = topByte < bytes ? static_cast<SIZE_T>(topByte) : bytes;
  if (start >= limit) return;
  auto richAt = [&](DWORD offset) -> DWORD {
    if (offset >= limit) return 0;
    return Full(LoadWord(c + offset), unit) & Full(LoadWord(m + offset), unit) & Full(LoadWord(y + offset), unit) &
           Full(LoadWord(k + offset), unit);
  };
  const DWORD endWord = static_cast<DWORD>((limit + 3) / 4 < words ? (limit + 3) / 4 : words);
  for (DWORD i = static_cast<DWORD>(start / 4); i < endWord; ++i) {
    const DWORD at = i * 4;
    const DWORD a = richAt(at);
    if (a == 0) continue;
    // The row below, when the byte count reaches it.
    DWORD below = 0;
    if (words - i > rowWords && static_cast<SIZE_T>(at) + bpl + 4 <= bytes) below = a & richAt(at + bpl);
    const bool hasNext = i + 1 < words;
    const DWORD r = RunsToClear(a, hasNext, hasNext ? richAt(at + 4) : 0, unit);
    const DWORD clear = r | below;
    if (!clear) continue;
    StoreWord(c + at, LoadWord(c + at) & ~clear);
    StoreWord(m + at, LoadWord(m + at) & ~clear);
    StoreWord(y + at, LoadWord(y + at) & ~clear);
  }
  // The last one to three bytes.
  for (DWORD at = words * 4 > start ? words * 4 : static_cast<DWORD>(start); at < limit; ++at) {
    BYTE rich = static_cast<BYTE>(c[at] & m[at] & y[at] & k[at]);
    if (unit == 2) {
      const BYTE t = static_cast<BYTE>(rich & (rich >> 1) & 0x55);
      rich = static_cast<BYTE>(t | (t << 1));
    }
    if (!rich) continue;
    c[at] = static_cast<BYTE>(c[at] & ~rich);
    m[at] = static_cast<BYTE>(m[at] & ~rich);
    y[at] = static_cast<BYTE>(y[at] & ~rich);
  }
}

// Page borders of PlaneMode: the grid not 1 x 1, the border option on,
// neither booklet nor poster.
void DrawFrames(RenderPdev* pdev) {
  const PrivateDevMode& p = pdev->DevMode.Private;
  if ((p.NupRows == 1 && p.NupColumns == 1) || p.PageBorderCopy == 0 || p.LayoutMode == LAYOUT_MODE_BOOKLET ||
      p.LayoutMode == LAYOUT_MODE_POSTER)
    return;
  BYTE* black = pdev->PlaneBuffers[kPlaneBlack];
  MarkInkedRows(pdev, kPlaneBlack, 0, PlaneRows(pdev));
  if (pdev->RasterModeFlags & kRasterTwoBit)
    FrameNupSheet2Bit(pdev, black, pdev->RasterWidthDots);
  else if (RasterLineMode(pdev) == LineMode::Doubled300)
    FrameNupSheetDoubled(pdev, black, pdev->RasterWidthDots);
  else
    FrameNupSheet(pdev, black, pdev->RasterWidthDots);
}

// The planes sent: cyan, magenta, yellow and black, or black alone.
int FirstSentPlane(const RenderPdev* pdev) {
  return IsColorJob(pdev) && (pdev->InkFlags & kColorInks) ? kPlaneCyan : kPlaneBlack;
}

// JBIG or raw output of two-bit planes: blocks of 64 lines, each line
// unpacked into rows 0 and 1 of its four raster rows (RasterWidth / 8 bytes
// a row), so that every block is 256 rows of the width the plane header
// gives. BytesPerLine is the unpacked row's for the writes.
bool SendTwoBitPlanes(RenderPdev* pdev, DWORD lines, bool removeCmy) {
  const DWORD packed = pdev->BytesPerLine;
  const DWORD rowBytes = packed / 2;
  const int first = FirstSentPlane(pdev);
  if (removeCmy) {
    const InkedRows rich = RowsInkedInEveryPlane(pdev, lines);
    RemoveUnder(pdev, pdev->PlaneBuffers[kPlaneCyan], pdev->PlaneBuffers[kPlaneMagenta],
                pdev->PlaneBuffers[kPlaneYellow], pdev->PlaneBuffers[kPlaneBlack], lines * packed, 2,
                static_cast<DWORD>(rich.Top), static_cast<DWORD>(rich.Bottom));
  }
  for (int plane = first; plane < kPlaneCount; ++plane)
    if (!pdev->PlaneBlockBuffer[plane].Base) return false;
  bool ok = true;
  pdev->BytesPerLine = rowBytes;
  const LONG width = static_cast<LONG>(rowBytes * 8);
  for (DWORD line = 0; ok && line < lines; line += kTwoBitBlockLines) {
    const DWORD n = lines - line < kTwoBitBlockLines ? lines - line : kTwoBitBlockLines;
    for (int plane = first; plane < kPlaneCount; ++plane) {
      PlaneBlockBuffer& block = pdev->PlaneBlockBuffer[plane];
      const SIZE_T blockBytes = static_cast<SIZE_T>(kTwoBitBlockLines) * 4 * rowBytes;
      memset(block.Base, 0, blockBytes);
      // Lines never drawn unpack to the white the block already is.
      const InkedRows inked = InkedRowsWithin(pdev, plane, lines);
      for (DWORD i = 0; i < n; ++i) {
        if (line + i < static_cast<DWORD>(inked.Top) || line + i >= static_cast<DWORD>(inked.Bottom)) continue;
        BYTE* row0 = block.Base + static_cast<SIZE_T>(i) * 4 * rowBytes;
        UnpackTwoBitRun(pdev->PlaneBuffers[plane] + static_cast<SIZE_T>(line + i) * packed, 0, width, row0,
                        row0 + rowBytes);
      }
      block.ByteCount = static_cast<DWORD>(blockBytes);
      block.WritePointer = block.Base + blockBytes;
    }
    pdev->BlockFill = kTwoBitBlockLines * 4;
    for (int plane = first; ok && plane < kPlaneCount; ++plane)
      ok = WriteRasterBlock(pdev, static_cast<DWORD>(plane) << 24, &pdev->PlaneBlockBuffer[plane], nullptr, 0) != FALSE;
  }
  pdev->BytesPerLine = packed;
  return ok;
}

// Raw one-bit output: blocks of 256 lines, the last padded with white.
bool SendRawPlanes(RenderPdev* pdev, DWORD lines, bool removeCmy) {
  const DWORD bpl = pdev->BytesPerLine;
  const DWORD blockLines = pdev->BlockLines ? pdev->BlockLines : kBlockLines;
  const int first = FirstSentPlane(pdev);
  for (int plane = first; plane < kPlaneCount; ++plane)
    if (!pdev->PlaneBlockBuffer[plane].Base) return false;
  bool ok = true;
  pdev->BlockFill = blockLines;
  for (DWORD line = 0; ok && line < lines; line += blockLines) {
    const DWORD n = lines - line < blockLines ? lines - line : blockLines;
    const SIZE_T offset = static_cast<SIZE_T>(line) * bpl;
    if (removeCmy) {
      // Within the block, the rows every plane has inked.
      const InkedRows rich = RowsInkedInEveryPlane(pdev, lines);
      const DWORD top = static_cast<DWORD>(rich.Top) > line ? static_cast<DWORD>(rich.Top) - line : 0;
      const DWORD bottom = static_cast<DWORD>(rich.Bottom) > line ? static_cast<DWORD>(rich.Bottom) - line : 0;
      RemoveUnder(pdev, pdev->PlaneBuffers[kPlaneCyan] + offset, pdev->PlaneBuffers[kPlaneMagenta] + offset,
                  pdev->PlaneBuffers[kPlaneYellow] + offset, pdev->PlaneBuffers[kPlaneBlack] + offset, n * bpl, 1,
                  top, bottom < n ? bottom : n);
    }
    for (int plane = first; plane < kPlaneCount; ++plane) {
      PlaneBlockBuffer& block = pdev->PlaneBlockBuffer[plane];
      // The block's inked rows from the plane, the rest white.
      const InkedRows inked = InkedRowsWithin(pdev, plane, lines);
      const DWORD from = static_cast<DWORD>(inked.Top) > line ? static_cast<DWORD>(inked.Top) - line : 0;
      DWORD to = static_cast<DWORD>(inked.Bottom) > line ? static_cast<DWORD>(inked.Bottom) - line : 0;
      if (to > n) to = n;
      memset(block.Base, 0, static_cast<SIZE_T>(blockLines) * bpl);
      if (from < to)
        memcpy(block.Base + static_cast<SIZE_T>(from) * bpl, pdev->PlaneBuffers[plane] + offset + static_cast<SIZE_T>(from) * bpl,
               static_cast<SIZE_T>(to - from) * bpl);
      block.ByteCount = blockLines * bpl;
      block.WritePointer = block.Base + block.ByteCount;
    }
    for (int plane = first; ok && plane < kPlaneCount; ++plane)
      ok = WriteRasterBlock(pdev, static_cast<DWORD>(plane) << 24, &pdev->PlaneBlockBuffer[plane], nullptr, 0) != FALSE;
  }
  return ok;
}

}  // namespace

void RemoveCmyUnderBlack(const RenderPdev* pdev, BYTE* cyan, BYTE* magenta, BYTE* yellow, const BYTE* black,
                         DWORD bytes) {
  RemoveUnder(pdev, cyan, magenta, yellow, black, bytes, 1, 0, 0xFFFFFFFFu);
}

void RemoveCmyUnderBlack2Bit(const RenderPdev* pdev, BYTE* cyan, BYTE* magenta, BYTE* yellow, const BYTE* black,
                             DWORD bytes) {
  RemoveUnder(pdev, cyan, magenta, yellow, black, bytes, 2, 0, 0xFFFFFFFFu);
}

void ClearInkedRows(RenderPdev* pdev, int plane) {
  BYTE* bits = pdev->PlaneBuffers[plane];
  const InkedRows rows = InkedRowsWithin(pdev, plane, static_cast<DWORD>(PlaneRowsAllocated(pdev)));
  const SIZE_T bpl = pdev->BytesPerLine;
  if (bits && rows.Top < rows.Bottom)
    memset(bits + static_cast<SIZE_T>(rows.Top) * bpl, 0, static_cast<SIZE_T>(rows.Bottom - rows.Top) * bpl);
  pdev->PlaneInkedRows[plane] = InkedRows{0, 0};
}

INT IsSheetBlank(const RenderPdev* pdev, DWORD bytes) {
  // Every plane the job sends is looked at, whatever InkFlags says: a
  // drawing that leaves InkFlags alone still shows on paper. Only its inked
  // rows can hold ink.
  const DWORD bpl = pdev->BytesPerLine;
  if (!bpl) return 1;
  for (int plane = kPlaneBlack; plane >= FirstJobPlane(pdev); --plane) {
    const BYTE* p = pdev->PlaneBuffers[plane];
    const InkedRows rows = InkedRowsWithin(pdev, plane, (bytes + bpl - 1) / bpl);
    if (!p || rows.Top >= rows.Bottom) continue;
    const SIZE_T from = static_cast<SIZE_T>(rows.Top) * bpl;
    SIZE_T to = static_cast<SIZE_T>(rows.Bottom) * bpl;
    if (to > bytes) to = bytes;
    if (AnyInk(p + from, to - from)) return 0;
  }
  return 1;
}

namespace {

// JBIG output of one-bit planes, each plane through its encoder stripe by
// stripe: a stripe wholly inside the plane's inked rows is read from the
// plane, one without them from a white stripe, one with some from the white
// stripe with the inked rows copied in (and cleared again after), so that
// rows never drawn are never read. The encoder delivers at every stripe's
// end, so the job's bytes are those of one call over the whole plane.
bool EncodeOneBitPlanes(RenderPdev* pdev, DWORD lines) {
  const DWORD bpl = pdev->BytesPerLine;
  const DWORD stripe = kBlockLines;
  BYTE* white = nullptr;
  bool ok = true;
  for (int plane = FirstSentPlane(pdev); ok && plane < kPlaneCount; ++plane) {
    const BYTE* bits = pdev->PlaneBuffers[plane];
    const InkedRows inked = InkedRowsWithin(pdev, plane, lines);
    const DWORD top = static_cast<DWORD>(inked.Top), bottom = static_cast<DWORD>(inked.Bottom);
    for (DWORD row = 0; ok && row < lines; row += stripe) {
      const DWORD n = lines - row < stripe ? lines - row : stripe;
      const DWORD from = top > row ? top - row : 0;
      DWORD to = bottom > row ? bottom - row : 0;
      if (to > n) to = n;
      const BYTE* source = bits + static_cast<SIZE_T>(row) * bpl;
      const bool whole = from == 0 && to == n;
      if (!whole) {
        if (!white) white = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(stripe) * bpl));
        if (!white) return false;
        if (from < to)
          memcpy(white + static_cast<SIZE_T>(from) * bpl, source + static_cast<SIZE_T>(from) * bpl,
                 static_cast<SIZE_T>(to - from) * bpl);
        source = white;
      }
      pdev->BlockFill = n;
      ok = WriteRasterBlock(pdev, static_cast<DWORD>(plane) << 24, nullptr, source, n * bpl) != FALSE;
      if (!whole && from < to) memset(white + static_cast<SIZE_T>(from) * bpl, 0, static_cast<SIZE_T>(to - from) * bpl);
    }
  }
  if (white) GlobalFree(white);
  return ok;
}

}  // namespace

INT OutputPlanePage(RenderPdev* pdev) {
  if (!IsValidPdev(pdev)) return 0;
  const PrivateDevMode& p = pdev->DevMode.Private;
  const DEVMODEW& dm = pdev->DevMode.Public;
  // The planes' size, which the blank test below needs as well.
  const DWORD lines = PlaneRows(pdev);
  const DWORD bpl = pdev->BytesPerLine;
  const SIZE_T planeBytes = static_cast<SIZE_T>(lines) * bpl;
  const int jobFirst = FirstJobPlane(pdev);
  for (int plane = jobFirst; plane < kPlaneCount; ++plane)
    if (!pdev->PlaneBuffers[plane]) return 0;
  auto clearPlanes = [&]() {
    for (int plane = jobFirst; plane < kPlaneCount; ++plane) ClearInkedRows(pdev, plane);
  };

  // A blank N-up sheet is skipped; its planes are cleared so that nothing
  // of it reaches the next sheet.
  if (p.LayoutMode == LAYOUT_MODE_NORMAL && dm.dmDuplex == DMDUP_SIMPLEX && p.DuplexActive == 0 &&
      p.PagesPerSheet > 1 && p.BlankPaperSkip && IsSheetBlank(pdev, static_cast<DWORD>(planeBytes))) {
    clearPlanes();
    return 1;
  }

  // The job header before the first page, the page start.
  DWORD headerJustNow = 0;
  if (pdev->JobFlags & kJobHeaderPending) {
    if (pdev->PageCounter == 0) {
      if (!WritePjlJobHeader(pdev) || (pdev->JobFlags & kJobWriteError)) return 0;
      pdev->JobFlags |= kJobHeaderSent;
      headerJustNow = 1;
    }
    pdev->JobFlags &= ~kJobHeaderPending;
  }
  if (!StartPageOutput(pdev, headerJustNow)) return 0;

  DrawFrames(pdev);

  // Colour planes only for a colour page with cyan, magenta or yellow.
  const bool colorSent = FirstSentPlane(pdev) == kPlaneCyan;
  const bool removeCmy = colorSent && pdev->RemoveCmyUnderK;
  const bool twoBit = (pdev->RasterModeFlags & kRasterTwoBit) != 0;

  bool ok;
  pdev->BlockFill = pdev->BlockLines ? pdev->BlockLines : kBlockLines;
  if (twoBit) {
    ok = SendTwoBitPlanes(pdev, lines, removeCmy);
  } else if (pdev->DrvComp) {
    if (removeCmy) {
      const InkedRows rich = RowsInkedInEveryPlane(pdev, lines);
      RemoveUnder(pdev, pdev->PlaneBuffers[kPlaneCyan], pdev->PlaneBuffers[kPlaneMagenta],
                  pdev->PlaneBuffers[kPlaneYellow], pdev->PlaneBuffers[kPlaneBlack], static_cast<DWORD>(planeBytes), 1,
                  static_cast<DWORD>(rich.Top), static_cast<DWORD>(rich.Bottom));
    }
    ok = EncodeOneBitPlanes(pdev, lines);
  } else {
    ok = SendRawPlanes(pdev, lines, removeCmy);
  }

  pdev->RemoveCmyUnderK = 0;
  pdev->BlockFill = 0;
  clearPlanes();
  if (!ok) return 0;
  return EndPageOutput(pdev) ? 1 : 0;
}
