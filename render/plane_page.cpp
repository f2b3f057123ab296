// The page output of PlaneMode: the drawing hooks have drawn the page (or
// the N-up sheet) straight into the page-sized PlaneBuffers; this turns the
// planes into raster blocks. It skips a blank N-up sheet when the job asks
// for it, removes cyan, magenta and yellow under black, sends a colour page
// without cyan, magenta or yellow ink with its black plane alone, and clears
// the planes for the next page.
#include <string.h>

#include "platform/base/memory.h"
#include "render/band_output.h"
#include "render/page_layout.h"
#include "render/pjl.h"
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

void RemoveUnder(const RenderPdev* pdev, BYTE* c, BYTE* m, BYTE* y, const BYTE* k, DWORD bytes, DWORD unit) {
  if (!c || !m || !y || !k) return;
  const DWORD bpl = pdev->BytesPerLine;
  const DWORD rowWords = (bpl + 3) / 4;
  const DWORD words = bytes / 4;
  auto richAt = [&](DWORD offset) {
    return Full(LoadWord(c + offset), unit) & Full(LoadWord(m + offset), unit) & Full(LoadWord(y + offset), unit) &
           Full(LoadWord(k + offset), unit);
  };
  for (DWORD i = 0; i < words; ++i) {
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
  for (DWORD at = words * 4; at < bytes; ++at) {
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
  if (removeCmy)
    RemoveCmyUnderBlack2Bit(pdev, pdev->PlaneBuffers[kPlaneCyan], pdev->PlaneBuffers[kPlaneMagenta],
                            pdev->PlaneBuffers[kPlaneYellow], pdev->PlaneBuffers[kPlaneBlack], lines * packed);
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
      for (DWORD i = 0; i < n; ++i) {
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
    if (removeCmy)
      RemoveCmyUnderBlack(pdev, pdev->PlaneBuffers[kPlaneCyan] + offset, pdev->PlaneBuffers[kPlaneMagenta] + offset,
                          pdev->PlaneBuffers[kPlaneYellow] + offset, pdev->PlaneBuffers[kPlaneBlack] + offset, n * bpl);
    for (int plane = first; plane < kPlaneCount; ++plane) {
      PlaneBlockBuffer& block = pdev->PlaneBlockBuffer[plane];
      memcpy(block.Base, pdev->PlaneBuffers[plane] + offset, static_cast<SIZE_T>(n) * bpl);
      if (n < blockLines) memset(block.Base + static_cast<SIZE_T>(n) * bpl, 0, static_cast<SIZE_T>(blockLines - n) * bpl);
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
  RemoveUnder(pdev, cyan, magenta, yellow, black, bytes, 1);
}

void RemoveCmyUnderBlack2Bit(const RenderPdev* pdev, BYTE* cyan, BYTE* magenta, BYTE* yellow, const BYTE* black,
                             DWORD bytes) {
  RemoveUnder(pdev, cyan, magenta, yellow, black, bytes, 2);
}

void ClearInkedPart(BYTE* plane, SIZE_T bytes) {
  // Looking costs less than writing: the white rows at either end (a plane
  // that was never drawn on is never written, and its memory is not taken)
  // are left as they are, and only what lies between them is cleared.
  // White runs are found a block at a time first (planes are mostly white).
  static const BYTE kWhite[4096] = {};
  SIZE_T first = 0, end = bytes;
  while (end - first >= sizeof kWhite && memcmp(plane + first, kWhite, sizeof kWhite) == 0) first += sizeof kWhite;
  while (end - first >= sizeof kWhite && memcmp(plane + end - sizeof kWhite, kWhite, sizeof kWhite) == 0)
    end -= sizeof kWhite;
  while (first + 8 <= end) {
    uint64_t v;
    memcpy(&v, plane + first, 8);
    if (v) break;
    first += 8;
  }
  while (first < end && !plane[first]) ++first;
  while (end >= first + 8) {
    uint64_t v;
    memcpy(&v, plane + end - 8, 8);
    if (v) break;
    end -= 8;
  }
  while (end > first && !plane[end - 1]) --end;
  if (end > first) memset(plane + first, 0, end - first);
}

INT IsSheetBlank(const RenderPdev* pdev, DWORD bytes) {
  // Every plane the job sends is looked at, whatever InkFlags says: a
  // drawing that leaves InkFlags alone still shows on paper.
  for (int plane = kPlaneBlack; plane >= FirstJobPlane(pdev); --plane) {
    const BYTE* p = pdev->PlaneBuffers[plane];
    if (p && AnyInk(p, bytes)) return 0;
  }
  return 1;
}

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
    for (int plane = jobFirst; plane < kPlaneCount; ++plane) ClearInkedPart(pdev->PlaneBuffers[plane], planeBytes);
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
    pdev->BlockFill = lines;
    if (removeCmy)
      RemoveCmyUnderBlack(pdev, pdev->PlaneBuffers[kPlaneCyan], pdev->PlaneBuffers[kPlaneMagenta],
                          pdev->PlaneBuffers[kPlaneYellow], pdev->PlaneBuffers[kPlaneBlack],
                          static_cast<DWORD>(planeBytes));
    ok = true;
    for (int plane = FirstSentPlane(pdev); ok && plane < kPlaneCount; ++plane)
      ok = WriteRasterBlock(pdev, static_cast<DWORD>(plane) << 24, nullptr, pdev->PlaneBuffers[plane],
                            static_cast<DWORD>(planeBytes)) != FALSE;
  } else {
    ok = SendRawPlanes(pdev, lines, removeCmy);
  }

  pdev->RemoveCmyUnderK = 0;
  pdev->BlockFill = 0;
  clearPlanes();
  if (!ok) return 0;
  return EndPageOutput(pdev) ? 1 : 0;
}
