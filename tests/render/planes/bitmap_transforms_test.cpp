// Bitmap transforms: 24-bit fetches of every source format, surfaces and
// planes rotated into device orientation, masks in device orientation
// (plain and doubled), tiled surfaces, pattern brushes scaled, rotated and
// phased, and SURFOBJ copies that own or borrow their bits, with every
// allocation made to fail in turn.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/gdi/engine.h"
#include "render/planes/bitmap_transforms.h"
#include "render/escapes.h"
#include "render/planes/mask_transforms.h"
#include "render/page_layout.h"
#include "render/planes/pattern_transforms.h"
#include "render/render_pdev.h"
#include "render/planes/surface_copies.h"

namespace {

// ------------------------------------------------------------- helpers

std::unique_ptr<RenderPdev> NewPdev(RotationKind kind, SHORT resolution = 600, WORD rasterFlags = 0) {
  std::unique_ptr<RenderPdev> pdev(new RenderPdev());
  pdev->Signature = kRenderPdevSignature;
  pdev->Signature2 = kRenderPdevSignature;
  // At 600 dpi with HbrMode 0 patterns are scaled by two, while 300 gives a scale of one. The
  // pattern tests that check plain phases therefore pass 300, and the fallback tests keep the
  // default.
  pdev->Resolution = resolution;
  pdev->RasterModeFlags = rasterFlags;
  // Two independent fields carry the kind: PageRotated for the two kinds that exchange width and
  // height, PageTurn for the half turn. Neither set is kRotationNone, both set is
  // kRotationTurnedAcross.
  pdev->PageRotated = kind == kRotationAcross || kind == kRotationTurnedAcross;
  if (kind == kRotationTurned || kind == kRotationTurnedAcross) pdev->DevMode.Private.PageTurn = kPageTurnBits;
  return pdev;
}

// kRotationNone is left out because RotateSurfaceForPage returns null for it, which has a test of
// its own.
const RotationKind kKinds[] = {kRotationTurnedAcross, kRotationTurned, kRotationAcross};

ULONG Bpp(ULONG format) { return FormatBitsPerPixel(format); }

// A test's own pixel access (independent of the code under test).
ULONG ReadPixel(const BYTE* row, LONG x, ULONG bpp) {
  // Below eight bits the leftmost pixel sits in the highest bits of its byte. At one bit, x = 3
  // shifts by 4 and so reads mask 0x10; at two bits, x = 1 shifts by 4 as well.
  switch (bpp) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 2: return (row[x / 4] >> (6 - 2 * (x % 4))) & 3;
    case 4: return x % 2 ? row[x / 2] & 0xF : row[x / 2] >> 4;
    default: {
      ULONG v = 0;
      // Whole-byte depths are put together low byte first, so the bytes 12 34 at 16 bits read as
      // 0x3412.
      for (ULONG i = 0; i < bpp / 8; ++i) v |= ULONG(row[x * (bpp / 8) + i]) << (8 * i);
      return v;
    }
  }
}

void WritePixel(BYTE* row, LONG x, ULONG bpp, ULONG v) {
  switch (bpp) {
    // The three packed depths clear just their own bits before setting them, so pixels can be
    // written in any order without disturbing neighbours in the same byte.
    case 1: row[x / 8] = BYTE((row[x / 8] & ~(0x80 >> (x % 8))) | ((v & 1) << (7 - x % 8))); break;
    case 2: row[x / 4] = BYTE((row[x / 4] & ~(0xC0 >> (2 * (x % 4)))) | ((v & 3) << (6 - 2 * (x % 4)))); break;
    case 4: row[x / 2] = BYTE(x % 2 ? (row[x / 2] & 0xF0) | (v & 0xF) : (row[x / 2] & 0x0F) | ((v & 0xF) << 4)); break;
    default:
      for (ULONG i = 0; i < bpp / 8; ++i) row[x * (bpp / 8) + i] = BYTE(v >> (8 * i));
  }
}

// Shifting a 32-bit one by 32 is undefined in C++, so the full mask is given directly for that
// depth.
ULONG PixelMask(ULONG bpp) { return bpp == 32 ? 0xFFFFFFFFu : (1u << bpp) - 1; }

// A pixel value that differs from its neighbours.
ULONG Pattern(LONG x, LONG y, ULONG bpp) { return (ULONG(x) * 2654435761u ^ ULONG(y) * 40503u ^ 0x5A5A5A5Au) & PixelMask(bpp); }

// A bitmap surface with its own bits; bottomUp: the first scan line is the
// last row in memory.
struct TestSurface {
  // The pointers in `so` lead into this vector. It must not be resized after construction, and a
  // copied TestSurface would still point at the bits of the first one.
  std::vector<BYTE> bits;
  SURFOBJ so{};
  TestSurface(ULONG format, LONG w, LONG h, bool bottomUp = false) {
    LONG stride = LONG(FormatRowBytes(format, w));
    bits.assign(size_t(stride) * h, 0);
    so.sizlBitmap = {w, h};
    so.iBitmapFormat = format;
    so.iType = STYPE_BITMAP;
    so.pvBits = bits.data();
    so.cjBits = ULONG(bits.size());
    // A bottom-up surface has a negative stride and starts at its last row in memory. With three
    // rows of 8 bytes pvScan0 is bits + 16, and Row(2) steps back 16 bytes to the start of the
    // block.
    so.lDelta = bottomUp ? -stride : stride;
    so.pvScan0 = bottomUp ? bits.data() + size_t(stride) * (h - 1) : bits.data();
    so.fjBitmap = bottomUp ? 0 : BMF_TOPDOWN;
  }
  // The product is formed in a signed pointer-sized type, so a negative lDelta walks backwards as
  // intended.
  BYTE* Row(LONG y) { return static_cast<BYTE*>(so.pvScan0) + ptrdiff_t(y) * so.lDelta; }
  ULONG Get(LONG x, LONG y) { return ReadPixel(Row(y), x, Bpp(so.iBitmapFormat)); }
  void Set(LONG x, LONG y, ULONG v) { WritePixel(Row(y), x, Bpp(so.iBitmapFormat), v); }
  void Fill() {
    for (LONG y = 0; y < so.sizlBitmap.cy; ++y)
      for (LONG x = 0; x < so.sizlBitmap.cx; ++x) Set(x, y, Pattern(x, y, Bpp(so.iBitmapFormat)));
  }
};

// Where drawing pixel (x, y) of region r lands in the region's device image.
void DeviceSpot(RotationKind kind, const RECTL& r, LONG x, LONG y, LONG* row, LONG* col) {
  // Take the region (1, 1)-(4, 3), 3 wide and 2 high. The pixel that lands at row 0, column 0 is
  // (1, 2) for kRotationTurnedAcross, (3, 2) for kRotationTurned and (3, 1) for kRotationAcross.
  // Apart from kRotationTurned, the turning kinds make rows out of columns, so the image is 3 rows
  // of 2.
  switch (kind) {
    case kRotationTurnedAcross: *row = x - r.left; *col = r.bottom - 1 - y; break;
    case kRotationTurned: *row = r.bottom - 1 - y; *col = r.right - 1 - x; break;
    case kRotationAcross: *row = r.right - 1 - x; *col = y - r.top; break;
    default: *row = y - r.top; *col = x - r.left; break;
  }
}

// Runs `op` with the 1st, 2nd, ... allocation failing until it makes fewer
// allocations than that; `op` frees what it got. No block may stay live.
void EveryAllocationFails(const std::function<void(bool& allocatedAll)>& op) {
  // An `op` with three allocations is run with the first, second and third failing in turn. In
  // round four it makes 3 < 4 requests, so nothing failed and the loop ends. This needs refused
  // requests to be counted too: otherwise an `op` that gives up at its first request would end the
  // loop in round one.
  for (int n = 1; n < 64; ++n) {
    const LONG live = PlatformLiveBlockCount();
    const LONGLONG before = PlatformAllocationCount();
    PlatformFailAllocation(n);
    bool dummy = false;
    op(dummy);
    // The failure is disarmed before anything is checked, so it can't hit an allocation made
    // outside `op`.
    PlatformFailAllocation(0);
    const LONGLONG made = PlatformAllocationCount() - before;
    EXPECT_EQ(PlatformLiveBlockCount(), live) << "allocation " << n << " failing";
    if (made < n) return;
  }
  // The limit of 63 rounds keeps an `op` that allocates more each time from looping forever;
  // getting here means that no round ran clean.
  ADD_FAILURE() << "never ran without a failure";
}

// ------------------------------------------------------------ row bytes

TEST(SurfaceCopiesTest, RowBytesFollowTheFormat) {
  struct Case { const char* name; ULONG format; LONG w; size_t bytes; };
  // Widths are chosen just past a boundary: 33 one-bit pixels need 5 bytes and 9 four-bit pixels
  // also need 5, and both round up to 8. A run-length format has no fixed row size and gives 0.
  // The widest case gives a byte count above 32 bits, so the product must be formed in size_t.
  const Case cases[] = {
      {"1bppOne", BMF_1BPP, 1, 4},    {"1bpp33", BMF_1BPP, 33, 8},  {"4bpp9", BMF_4BPP, 9, 8},
      {"8bpp5", BMF_8BPP, 5, 8},      {"16bpp3", BMF_16BPP, 3, 8},  {"24bpp5", BMF_24BPP, 5, 16},
      {"32bpp3", BMF_32BPP, 3, 12},   {"Rle", BMF_8RLE, 4, 0},      {"NoWidth", BMF_8BPP, 0, 0},
      {"1200dpiPage32bpp", BMF_32BPP, 0x7FFFFFFF, size_t(0x7FFFFFFF) * 4},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatRowBytes(c.format, c.w), c.bytes) << c.name;
}

TEST(SurfaceCopiesTest, PixelValuesReadEachDepthLowByteFirst) {
  // At 24 bits pixel 1 starts at byte 3, and 34 56 78 reads as 0x785634; at 32 bits it starts at
  // byte 4. The first two bits of 0x5A are 01, so the expected 0 at depth 2 shows that this depth
  // is not read, just as depth 0 is not.
  const BYTE row[] = {0x5A, 0xC3, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
  struct Case { ULONG bits; LONG x; ULONG value; };
  const Case cases[] = {
      {1, 0, 0},         {1, 1, 1},       {1, 15, 1},   {4, 0, 0x5},       {4, 3, 0x3}, {8, 2, 0x12},
      {16, 1, 0x3412},   {24, 1, 0x785634},             {32, 1, 0xBC9A7856}, {2, 0, 0},   {0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatPixelValue(row, c.bits, c.x), c.value) << c.bits << " bits, pixel " << c.x;
}

TEST(SurfaceCopiesTest, CopiesOwnOrBorrowTheirBitsAndFreeOnlyTheirOwn) {
  TestSurface src(BMF_8BPP, 5, 3);
  src.so.dhpdev = reinterpret_cast<DHPDEV>(0x1234);
  // This assignment also drops BMF_TOPDOWN from the source, so the flag found on the copy further
  // down must come from AttachSurfaceBits.
  src.so.fjBitmap = BMF_USERMEM;
  const LONG live = PlatformLiveBlockCount();
  SURFOBJ* own = AllocSurfaceCopy(&src.so);
  ASSERT_NE(own, nullptr);
  // Seven 8-bit pixels round up to a row of 8 bytes, and two rows make the 16 bytes checked below.
  // The copy keeps the source's format but not its size.
  ASSERT_TRUE(AttachSurfaceBits(own, 7, 2));
  EXPECT_TRUE(SurfaceCopyOwnsBits(own));
  EXPECT_EQ(own->dhpdev, src.so.dhpdev);
  EXPECT_EQ(own->lDelta, 8);
  EXPECT_EQ(own->cjBits, 16u);
  EXPECT_EQ(own->pvScan0, own->pvBits);
  EXPECT_EQ(own->fjBitmap & BMF_TOPDOWN, BMF_TOPDOWN);
  SURFOBJ* borrowed = AllocSurfaceCopy(&src.so);
  ASSERT_NE(borrowed, nullptr);
  BorrowSurfaceBits(borrowed, src.so.pvScan0, 5, 3, src.so.lDelta);
  EXPECT_FALSE(SurfaceCopyOwnsBits(borrowed));
  // The three blocks are the SURFOBJ and the bits of `own`, and the SURFOBJ of `borrowed`;
  // borrowing allocates no bits.
  EXPECT_EQ(PlatformLiveBlockCount(), live + 3);
  FreeSurfaceCopy(own);
  FreeSurfaceCopy(borrowed);
  EXPECT_EQ(PlatformLiveBlockCount(), live);
  EXPECT_EQ(src.bits.size(), 24u);  // the borrowed bits are untouched
}

// --------------------------------------------------------------- fetch

TEST(FetchSourceRgb24Test, OneBitAtXThreeStartsWithBitFourAndRowsAreSixteenBytesApart) {
  TestSurface src(BMF_1BPP, 16, 2);
  src.Row(0)[0] = 0x10;  // bit 4: pixel 3
  src.Row(1)[0] = 0x04;  // pixel 5 of the second row
  // The fill value 0xEE can't come from the source here, so any byte still holding it was not
  // written.
  std::vector<BYTE> out(32, 0xEE);
  // Five pixels are fetched from x = 3. Source pixel 3 becomes output pixel 0, and pixel 5 of the
  // second row becomes output pixel 2, which is bytes 6 to 8. With no translation a set bit goes
  // out as the value 1, not as white.
  ASSERT_TRUE(FetchSourceRgb24(&src.so, out.data(), nullptr, 3, 0, 1, 5, 2));
  EXPECT_EQ(Rgb24RowBytes(5), 16u);
  const std::vector<BYTE> row0 = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<BYTE> row1 = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + 15), row0);
  EXPECT_EQ(out[15], 0xEE);  // the row's padding is not written
  EXPECT_EQ(std::vector<BYTE>(out.begin() + 16, out.begin() + 31), row1);
}

TEST(FetchSourceRgb24Test, EveryFormatTopDownAndBottomUpWithAndWithoutTranslation) {
  const ULONG table[16] = {0x000000, 0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x010203, 0x040506,
                           0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112, 0x131415, 0x161718, 0x191A1B, 0x1C1D1E};
  XLATEOBJ* xlo = platform::CreateXlateTable(table, 16);
  ASSERT_NE(xlo, nullptr);
  struct Case { const char* name; ULONG format; bool bottomUp; bool translate; };
  const Case cases[] = {
      {"1bpp", BMF_1BPP, false, false},        {"4bppBottomUp", BMF_4BPP, true, false},
      {"4bppPalette", BMF_4BPP, false, true},  {"8bpp", BMF_8BPP, true, false},
      {"8bppPalette", BMF_8BPP, false, true},  {"16bpp", BMF_16BPP, false, false},
      {"24bppBottomUp", BMF_24BPP, true, false}, {"32bpp", BMF_32BPP, false, false},
  };
  for (const Case& c : cases) {
    const ULONG bpp = Bpp(c.format);
    TestSurface src(c.format, 11, 4, c.bottomUp);
    // The translation table has 16 entries, so source values are cut to four bits when it is used;
    // a larger one would index past its end, both in the call and in the expected value below.
    for (LONG y = 0; y < 4; ++y)
      for (LONG x = 0; x < 11; ++x) src.Set(x, y, Pattern(x, y, bpp) & (c.translate ? 0xF : PixelMask(bpp)));
    // The rectangle starts at an odd x and leaves out the first row. One-bit and four-bit fetches
    // therefore begin inside a byte, and a bottom-up source must be stepped from its second scan
    // line.
    const LONG x0 = 3, y0 = 1, cx = 7, cy = 3;
    std::vector<BYTE> out(Rgb24RowBytes(cx) * cy, 0);
    ASSERT_TRUE(FetchSourceRgb24(&src.so, out.data(), c.translate ? xlo : nullptr, x0, y0, bpp, cx, cy)) << c.name;
    for (LONG y = 0; y < cy; ++y)
      for (LONG x = 0; x < cx; ++x) {
        // The expected value is the raw pixel, or its table entry, cut to 24 bits. A 16-bit pixel
        // without translation is thus not spread over the colours: its third byte is 0. At 32 bits
        // the top byte is dropped.
        ULONG v = src.Get(x0 + x, y0 + y);
        if (c.translate) v = table[v];
        const BYTE* p = &out[y * Rgb24RowBytes(cx) + 3 * x];
        ASSERT_EQ(ULONG(p[0] | p[1] << 8 | p[2] << 16), v & 0xFFFFFF) << c.name << " at " << x << "," << y;
      }
  }
  platform::DeleteXlateObj(xlo);
}

TEST(FetchSourceRgb24Test, BitFieldsAreTranslatedToRgb) {
  // The masks describe five bits of red, six of green and five of blue, so the three pixels set
  // below are the full value of one field each.
  HPALETTE fields = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x07E0, 0x001F);
  HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  XLATEOBJ* xlo = platform::CreateXlateObj(fields, rgb);
  ASSERT_NE(xlo, nullptr);
  TestSurface src(BMF_16BPP, 3, 1, true);
  src.Set(0, 0, 0xF800);
  src.Set(1, 0, 0x07E0);
  src.Set(2, 0, 0x001F);
  std::vector<BYTE> out(12, 0xEE);
  ASSERT_TRUE(FetchSourceRgb24(&src.so, out.data(), xlo, 0, 0, 16, 3, 1));
  // A full field of five or six bits must widen to 0xFF, with red in the first byte. The three
  // pixels take 9 bytes, and the last three of the 12-byte row stay as they were.
  EXPECT_EQ(out, (std::vector<BYTE>{0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xEE, 0xEE, 0xEE}));
  platform::DeleteXlateObj(xlo);
  EngDeletePalette(fields);
  EngDeletePalette(rgb);
}

TEST(FetchSourceRgb24Test, RefusesRectanglesOutsideTheSurfaceAndUnknownBitCounts) {
  TestSurface src(BMF_8BPP, 8, 4);
  std::vector<BYTE> out(64, 0xEE);
  // Each call breaks one limit: 4 + 5 passes the width of 8, x is negative, 3 + 2 passes the
  // height of 4, the width is zero, and 12 is not a known bit count.
  EXPECT_FALSE(FetchSourceRgb24(&src.so, out.data(), nullptr, 4, 0, 8, 5, 1));
  EXPECT_FALSE(FetchSourceRgb24(&src.so, out.data(), nullptr, -1, 0, 8, 2, 1));
  EXPECT_FALSE(FetchSourceRgb24(&src.so, out.data(), nullptr, 0, 3, 8, 1, 2));
  EXPECT_FALSE(FetchSourceRgb24(&src.so, out.data(), nullptr, 0, 0, 8, 0, 1));
  EXPECT_FALSE(FetchSourceRgb24(&src.so, out.data(), nullptr, 0, 0, 12, 1, 1));
  // A refusal comes before the first write, so the output buffer is unchanged after all five
  // calls.
  EXPECT_EQ(out, std::vector<BYTE>(64, 0xEE));
}

// ------------------------------------------------------ surface rotation

TEST(RotateSurfaceForPageTest, KindZeroAndBadInputGiveNothing) {
  TestSurface src(BMF_24BPP, 4, 4);
  LONG stride = 0;
  RECTL r = {0, 0, 2, 2};
  // Null here means that there is nothing to rotate, not that memory ran out, so a caller can't
  // tell the two apart by the result. The temporary pdev lives until the end of the whole
  // expression and thus through the call.
  EXPECT_EQ(RotateSurfaceForPage(NewPdev(kRotationNone).get(), &src.so, &r, &stride), nullptr);
  auto pdev = NewPdev(kRotationAcross);
  // The right edge 5 passes the surface width of 4. The region is refused as a whole, not clipped.
  RECTL outside = {2, 2, 5, 3};
  EXPECT_EQ(RotateSurfaceForPage(pdev.get(), &src.so, &outside, &stride), nullptr);
  RECTL empty = {2, 2, 2, 3};
  EXPECT_EQ(RotateSurfaceForPage(pdev.get(), &src.so, &empty, &stride), nullptr);
  src.so.iBitmapFormat = BMF_8RLE;
  EXPECT_EQ(RotateSurfaceForPage(pdev.get(), &src.so, &r, &stride), nullptr);
}

TEST(RotateSurfaceForPageTest, AThreeByTwoRegionInKindThreeIsThreeRowsOfTwo) {
  TestSurface src(BMF_24BPP, 5, 4);
  src.Fill();
  RECTL r = {1, 1, 4, 3};  // 3 wide, 2 high
  LONG stride = 0;
  BYTE* bits = RotateSurfaceForPage(NewPdev(kRotationAcross).get(), &src.so, &r, &stride);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(stride, 8);  // two 24-bit pixels, DWORD-aligned
  // The three source columns become three rows of 8 bytes, and the block holds no more than that.
  EXPECT_EQ(GlobalSize(bits), 24u);
  // First row: the rightmost column (x = 3), top pixel first.
  EXPECT_EQ(ReadPixel(bits, 0, 24), src.Get(3, 1));
  EXPECT_EQ(ReadPixel(bits, 1, 24), src.Get(3, 2));
  // The last row, 2, is column 4 - 1 - 2 = 1, the leftmost of the region.
  EXPECT_EQ(ReadPixel(bits + 2 * stride, 0, 24), src.Get(1, 1));
  GlobalFree(bits);
}

TEST(RotateSurfaceForPageTest, EveryKindAndFormatPutsEachPixelWhereTheKindSays) {
  const ULONG formats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};
  for (RotationKind kind : kKinds)
    for (ULONG format : formats)
      for (bool bottomUp : {false, true}) {
        SCOPED_TRACE("kind " + std::to_string(kind) + " format " + std::to_string(format) +
                     (bottomUp ? " bottom-up" : ""));
        TestSurface src(format, 21, 9, bottomUp);
        src.Fill();
        // The region is 17 x 7 and starts at x = 3, so neither its left edge nor its width falls
        // on a byte boundary in the one-bit and four-bit formats.
        const RECTL r = {3, 2, 20, 9};
        LONG stride = 0;
        BYTE* bits = RotateSurfaceForPage(NewPdev(kind).get(), &src.so, &r, &stride);
        ASSERT_NE(bits, nullptr);
        // A half turn keeps rows as rows, while the other two kinds exchange the sides. At one bit
        // that is 7 rows of 17 pixels (28 bytes) against 17 rows of 7 pixels (68 bytes), both with
        // a stride of 4.
        const LONG rowPixels = kind == kRotationTurned ? r.right - r.left : r.bottom - r.top;
        const LONG rows = kind == kRotationTurned ? r.bottom - r.top : r.right - r.left;
        EXPECT_EQ(size_t(stride), FormatRowBytes(format, rowPixels));
        EXPECT_EQ(GlobalSize(bits), size_t(stride) * rows);
        for (LONG y = r.top; y < r.bottom; ++y)
          for (LONG x = r.left; x < r.right; ++x) {
            LONG row, col;
            DeviceSpot(kind, r, x, y, &row, &col);
            // The result is read with a positive stride whether the source was top-down or
            // bottom-up.
            ASSERT_EQ(ReadPixel(bits + size_t(row) * stride, col, Bpp(format)), src.Get(x, y)) << x << "," << y;
          }
        GlobalFree(bits);
      }
}

TEST(RotateSurfaceForPageTest, TheScratchBufferIsUsedWhenItIsLargeEnough) {
  TestSurface src(BMF_1BPP, 10, 10);
  src.Fill();
  auto pdev = NewPdev(kRotationTurned);
  std::vector<BYTE> scratch(64, 0xFF);
  pdev->ScratchBuffer = scratch.data();
  // Five one-bit pixels take a row of 4 bytes, and ten rows make exactly 40, so this is the
  // smallest size that still fits.
  pdev->ScratchBufferSize = 40;
  const RECTL r = {1, 0, 6, 10};  // 10 rows of 4 bytes
  LONG stride = 0;
  const LONG live = PlatformLiveBlockCount();
  BYTE* bits = RotateSurfaceForPage(pdev.get(), &src.so, &r, &stride);
  EXPECT_EQ(bits, scratch.data());
  EXPECT_EQ(PlatformLiveBlockCount(), live);
  // Only the region's pixels are written: the rest of each row is as it was.
  EXPECT_EQ(ReadPixel(bits, 0, 1), src.Get(5, 9));
  EXPECT_EQ(bits[1], 0xFF);
  // One byte less and the result is a block of its own, which the caller must free. A result equal
  // to ScratchBuffer must not be freed, so callers have to compare the pointers.
  pdev->ScratchBufferSize = 39;
  bits = RotateSurfaceForPage(pdev.get(), &src.so, &r, &stride);
  ASSERT_NE(bits, nullptr);
  EXPECT_NE(bits, scratch.data());
  GlobalFree(bits);
  // The size is still 39 here, so each round goes through the allocation and not the scratch
  // buffer.
  EveryAllocationFails([&](bool&) {
    BYTE* b = RotateSurfaceForPage(pdev.get(), &src.so, &r, &stride);
    if (b) GlobalFree(b);
  });
}

// -------------------------------------------------------- plane rotation

struct PlaneCase {
  const char* name;
  ULONG bits;  // 1 or 2 a pixel
  RotationKind kind;
};

class RotatePlaneTest : public ::testing::TestWithParam<PlaneCase> {};

TEST_P(RotatePlaneTest, EachPlaneTurnsIntoItsOwnPart) {
  const PlaneCase& c = GetParam();
  const ULONG perByte = 8 / c.bits;
  const LONG W = 11, N = 6, planes = 2;
  // Plane rows are packed to whole bytes, not to DWORDs as surface rows are: 11 pixels take 2
  // bytes at one bit and 3 at two bits.
  const size_t B = (W + perByte - 1) / perByte;
  // The block has to come from GlobalAlloc, because the rotation takes it over and frees it. The
  // expected values are therefore read from `copy`, never from `in` after the call.
  auto* in = static_cast<BYTE*>(GlobalAlloc(GPTR, B * N * planes));
  ASSERT_NE(in, nullptr);
  std::vector<BYTE> copy(B * N * planes);
  for (size_t i = 0; i < copy.size(); ++i) copy[i] = in[i] = BYTE(i * 37 + 11);  // padding bits set too
  // The device rectangle: the planes' shape in device orientation.
  RECTL rect = c.kind == kRotationTurned ? RECTL{5, 3, 5 + W, 3 + N} : RECTL{5, 3, 5 + N, 3 + W};
  auto pdev = NewPdev(c.kind);
  BYTE* out = c.bits == 1 ? RotatePlaneRect1Bpp(pdev.get(), in, W, N, &rect, planes)
                          : RotatePlaneRect2Bpp(pdev.get(), in, W, N, &rect, planes);
  ASSERT_NE(out, nullptr);
  const LONG D = rect.right - rect.left, H = rect.bottom - rect.top;
  // When the sides are exchanged, each whole input byte gives perByte rows, padding included. At
  // one bit that is 16 rows of 1 byte although only 11 columns are real, at two bits 12 rows of 2
  // bytes.
  const size_t outRows = c.kind == kRotationTurned ? N : B * perByte;
  const size_t outRowBytes = c.kind == kRotationTurned ? B : (N + perByte - 1) / perByte;
  EXPECT_EQ(GlobalSize(out), outRows * outRowBytes * planes);
  for (LONG p = 0; p < planes; ++p) {
    const BYTE* src = copy.data() + B * N * p;
    const BYTE* dst = out + outRows * outRowBytes * p;
    for (size_t R = 0; R < outRows; ++R)
      for (LONG j = 0; j < LONG(outRowBytes * perByte); ++j) {
        ULONG expected = 0;
        // Row R shows column H - 1 - R. With H = 11 the rows 11 to 15 have no column and must be
        // zero, although the input's padding bits are set.
        if (c.kind == kRotationAcross && LONG(R) < H && j < N) expected = ReadPixel(src + j * B, H - 1 - LONG(R), c.bits);
        // There is no limit on R here: rows past the real width carry the input's padding bits
        // along. Only pixels past D, six in this case, must be zero.
        if (c.kind == kRotationTurnedAcross && j < D) expected = ReadPixel(src + (D - 1 - j) * B, LONG(R), c.bits);
        // The row is cut at D = 11 pixels, so the padding set in the input does not turn up in the
        // result.
        if (c.kind == kRotationTurned && j < D) expected = ReadPixel(src + (N - 1 - R) * B, D - 1 - j, c.bits);
        ASSERT_EQ(ReadPixel(dst + R * outRowBytes, j, c.bits), expected) << "plane " << p << " row " << R << " pixel " << j;
      }
  }
  // Only the result is freed; `in` already belongs to the rotation.
  GlobalFree(out);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RotatePlaneTest,
                         ::testing::Values(PlaneCase{"OneBitKind1", 1, kRotationTurnedAcross},
                                           PlaneCase{"OneBitKind2", 1, kRotationTurned},
                                           PlaneCase{"OneBitKind3", 1, kRotationAcross},
                                           PlaneCase{"TwoBitKind1", 2, kRotationTurnedAcross},
                                           PlaneCase{"TwoBitKind2", 2, kRotationTurned},
                                           PlaneCase{"TwoBitKind3", 2, kRotationAcross}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RotatePlaneRectTest, KindZeroReturnsTheInputUntouchedAndFailuresFreeIt) {
  auto* in = static_cast<BYTE*>(GlobalAlloc(GPTR, 16));
  ASSERT_NE(in, nullptr);
  in[3] = 0x5A;
  RECTL rect = {0, 0, 16, 4};
  const LONG live = PlatformLiveBlockCount();
  // With no rotation the same pointer comes back and still belongs to the caller, which is why one
  // block can serve both calls and is freed below. The sizes agree: 16 one-bit or 8 two-bit pixels
  // are 2 bytes a row, and 4 rows of 2 planes make 16.
  EXPECT_EQ(RotatePlaneRect1Bpp(NewPdev(kRotationNone).get(), in, 16, 4, &rect, 2), in);
  EXPECT_EQ(RotatePlaneRect2Bpp(NewPdev(kRotationNone).get(), in, 8, 4, &rect, 2), in);
  EXPECT_EQ(PlatformLiveBlockCount(), live);
  EXPECT_EQ(in[3], 0x5A);
  GlobalFree(in);
  const LONG afterFree = PlatformLiveBlockCount();
  // The block is taken over in every other case: freed on failure too.
  auto pdev = NewPdev(kRotationAcross);
  // The input is allocated inside the operation, so round one fails that request and later rounds
  // fail those of the rotation. In these the input must be freed along with everything else, or
  // the live count would rise.
  EveryAllocationFails([&](bool&) {
    auto* planes = static_cast<BYTE*>(GlobalAlloc(GPTR, 16));
    if (!planes) return;
    BYTE* out = RotatePlaneRect1Bpp(pdev.get(), planes, 16, 4, &rect, 2);
    if (out) GlobalFree(out);
  });
  // A block smaller than its sizes say is refused (and freed).
  auto* small = static_cast<BYTE*>(GlobalAlloc(GPTR, 8));
  // The sizes ask for 2 x 4 x 2 = 16 bytes and the block has 8. The block may not be touched after
  // this call.
  EXPECT_EQ(RotatePlaneRect1Bpp(pdev.get(), small, 16, 4, &rect, 2), nullptr);
  EXPECT_EQ(PlatformLiveBlockCount(), afterFree);
}

// ------------------------------------------------------------------ masks

TEST(PrepareMaskBitsTest, KindZeroGivesTheMasksOwnBitsAndTheDoubledFormACopy) {
  TestSurface mask(BMF_1BPP, 12, 3, true);
  mask.Fill();
  auto pdev = NewPdev(kRotationNone);
  RECTL rect = {0, 0, 8, 2};
  POINTL origin = {2, 1};
  LONG stride = 0;
  // Without rotation no memory is allocated: the result points into the mask, keeps its negative
  // stride, and must not be freed.
  EXPECT_EQ(PrepareMaskBits(pdev.get(), &mask.so, &stride, &origin, &rect), mask.so.pvScan0);
  EXPECT_EQ(stride, -4);
  EXPECT_EQ(origin.x, 2);
  EXPECT_EQ(origin.y, 1);
  // The doubled form returns a block of its own even without rotation, so this result is freed by
  // the caller. Its rows run top-down although the mask is bottom-up.
  BYTE* doubled = PrepareMaskBitsDoubled(pdev.get(), &mask.so, &stride, &origin, &rect);
  ASSERT_NE(doubled, nullptr);
  EXPECT_EQ(stride, 8);
  // Each 4-byte mask row becomes 8 bytes, and one spare byte follows the three rows: 25 in all.
  EXPECT_EQ(GlobalSize(doubled), 8u * 3 + 1);
  for (LONG y = 0; y < 3; ++y)
    for (LONG x = 0; x < 32; ++x) ASSERT_EQ(ReadPixel(doubled + 8 * y, x, 2), mask.Get(x, y) * 3) << x << "," << y;
  // The origin counts pixels, not bits, so doubling leaves it at 2.
  EXPECT_EQ(origin.x, 2);
  GlobalFree(doubled);
}

struct MaskCase {
  const char* name;
  RotationKind kind;
  bool doubled;
};

class PrepareMaskTest : public ::testing::TestWithParam<MaskCase> {};

// Every drawing pixel's mask bit is found at the device pixel it lands on,
// through the origin and stride the call reports.
TEST_P(PrepareMaskTest, EveryDrawingPixelFindsItsMaskBit) {
  const MaskCase& c = GetParam();
  TestSurface mask(BMF_1BPP, 29, 17);
  mask.Fill();
  // A drawing rectangle of 9 x 6 whose top-left pixel uses mask pixel (5, 4).
  const LONG w = 9, h = 6;
  const POINTL start = {5, 4};
  const bool across = c.kind != kRotationTurned;
  // The left edge 13 is no multiple of 8 or 4, so the rotated mask has to begin inside a byte. The
  // sides are exchanged for the two across kinds.
  RECTL device = across ? RECTL{13, 7, 13 + h, 7 + w} : RECTL{13, 7, 13 + w, 7 + h};
  POINTL origin = start;
  LONG stride = 0;
  auto pdev = NewPdev(c.kind);
  BYTE* bits = c.doubled ? PrepareMaskBitsDoubled(pdev.get(), &mask.so, &stride, &origin, &device)
                         : PrepareMaskBits(pdev.get(), &mask.so, &stride, &origin, &device);
  ASSERT_NE(bits, nullptr);
  const ULONG bpp = c.doubled ? 2 : 1;
  if (across) {
    // The result is aligned to the device's bytes: pixel 13 is bit 5 of its byte at one bit, and
    // pixel 1 of its byte at two bits. Mask and plane can then be combined byte by byte.
    EXPECT_EQ(origin.x, device.left % LONG(8 / bpp));
    EXPECT_EQ(origin.y, 0);
    // With a right edge of 19, the plain form needs 27 / 8 - 13 / 8 = 2 bytes a row and the
    // doubled one 2 x (23 / 4 - 13 / 4) = 4. Sixteen rows make 32 and 64 bytes.
    const LONG rowBytes = c.doubled ? 2 * ((device.right + 4) / 4 - device.left / 4) : (device.right + 8) / 8 - device.left / 8;
    EXPECT_EQ(stride, rowBytes);
    EXPECT_EQ(GlobalSize(bits), size_t(rowBytes) * 16);  // 9 rows rounded up to 16
  } else {
    // A half turn covers the whole mask of 29 x 17, not just the part drawn: 17 rows of 4 or 8
    // bytes and one spare byte.
    EXPECT_EQ(stride, c.doubled ? 8 : 4);
    EXPECT_EQ(GlobalSize(bits), size_t(stride) * 17 + 1);
  }
  const RECTL drawing = {0, 0, w, h};
  for (LONG dy = 0; dy < h; ++dy)
    for (LONG dx = 0; dx < w; ++dx) {
      LONG row, col;
      DeviceSpot(c.kind, drawing, dx, dy, &row, &col);
      // Row and column are counted from the rectangle's own corner; the reported origin moves them
      // to the place in the result. For the half turn it must therefore name a position inside the
      // turned mask.
      const ULONG got = ReadPixel(bits + ptrdiff_t(origin.y + row) * stride, origin.x + col, bpp);
      ASSERT_EQ(got, mask.Get(start.x + dx, start.y + dy) * (c.doubled ? 3 : 1)) << dx << "," << dy;
    }
  GlobalFree(bits);
  EveryAllocationFails([&](bool&) {
    // The origin is both input and output, so each round starts again from a fresh copy of the
    // mask position.
    POINTL o = start;
    BYTE* b = c.doubled ? PrepareMaskBitsDoubled(pdev.get(), &mask.so, &stride, &o, &device)
                        : PrepareMaskBits(pdev.get(), &mask.so, &stride, &o, &device);
    if (b) GlobalFree(b);
  });
}

INSTANTIATE_TEST_SUITE_P(Kinds, PrepareMaskTest,
                         ::testing::Values(MaskCase{"Kind1", kRotationTurnedAcross, false},
                                           MaskCase{"Kind2", kRotationTurned, false},
                                           MaskCase{"Kind3", kRotationAcross, false},
                                           MaskCase{"DoubledKind1", kRotationTurnedAcross, true},
                                           MaskCase{"DoubledKind2", kRotationTurned, true},
                                           MaskCase{"DoubledKind3", kRotationAcross, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrepareMaskBitsTest, MaskPixelsOutsideTheMaskReadAsZero) {
  TestSurface mask(BMF_1BPP, 8, 2);
  // The padding is set as well, so columns 8 and 9 hold ones in memory. They must still read as
  // zero below, which shows that the limit is the mask's width and not its row size.
  std::memset(mask.bits.data(), 0xFF, mask.bits.size());
  RECTL device = {0, 0, 4, 4};
  POINTL origin = {6, 0};  // the rectangle runs past the mask's right and bottom
  LONG stride = 0;
  BYTE* bits = PrepareMaskBits(NewPdev(kRotationAcross).get(), &mask.so, &stride, &origin, &device);
  ASSERT_NE(bits, nullptr);
  // Device row R holds drawing column 3 - R: columns 6 and 7 of the mask.
  EXPECT_EQ(bits[0], 0x00);
  EXPECT_EQ(bits[1 * stride], 0x00);
  // Row 2 is mask column 6 + 3 - 2 = 7. The mask has two rows, so the first two pixels are set and
  // the other two are zero: 0xC0.
  EXPECT_EQ(bits[2 * stride], 0xC0);
  EXPECT_EQ(bits[3 * stride], 0xC0);
  GlobalFree(bits);
  // A device rectangle with a negative edge is refused, not clipped.
  RECTL negative = {-1, 0, 4, 4};
  EXPECT_EQ(PrepareMaskBits(NewPdev(kRotationAcross).get(), &mask.so, &stride, &origin, &negative), nullptr);
}

// --------------------------------------------------------------- tiling

TEST(TileBitmapTest, RowsJoinWithoutGapsInEveryFormat) {
  struct Case { const char* name; ULONG format; LONG w; LONG h; SIZEL counts; };
  const Case cases[] = {
      {"OneBitTwelveWide", BMF_1BPP, 12, 3, {3, 2}}, {"OneBitWholeBytes", BMF_1BPP, 16, 2, {2, 3}},
      {"FourBitOdd", BMF_4BPP, 3, 2, {5, 1}},        {"EightBit", BMF_8BPP, 5, 2, {3, 2}},
      {"SixteenBit", BMF_16BPP, 3, 3, {2, 2}},        {"TwentyFourBit", BMF_24BPP, 5, 1, {3, 4}},
      {"ThirtyTwoBit", BMF_32BPP, 2, 2, {1, 1}},
  };
  for (const Case& c : cases) {
    // The sources are bottom-up and the result top-down, so tiling must step through the source by
    // its stride and not copy the block as a whole.
    TestSurface src(c.format, c.w, c.h, true);
    src.Fill();
    SURFOBJ* tiled = TileBitmap(&src.so, &c.counts);
    ASSERT_NE(tiled, nullptr) << c.name;
    EXPECT_EQ(tiled->sizlBitmap.cx, c.w * c.counts.cx) << c.name;
    EXPECT_EQ(tiled->sizlBitmap.cy, c.h * c.counts.cy) << c.name;
    // The row is rounded once, for the joined width: 3 x 12 one-bit pixels are 36 bits and take 8
    // bytes, not three rows of 4. The second copy starts in the middle of a byte.
    EXPECT_EQ(size_t(tiled->lDelta), FormatRowBytes(c.format, tiled->sizlBitmap.cx)) << c.name;
    EXPECT_TRUE(SurfaceCopyOwnsBits(tiled));
    // Tile sizes wrap in both directions. In the first case pixel (13, 4) shows source pixel (1,
    // 1).
    for (LONG y = 0; y < tiled->sizlBitmap.cy; ++y)
      for (LONG x = 0; x < tiled->sizlBitmap.cx; ++x)
        ASSERT_EQ(ReadPixel(static_cast<BYTE*>(tiled->pvScan0) + y * tiled->lDelta, x, Bpp(c.format)),
                  src.Get(x % c.w, y % c.h))
            << c.name << " at " << x << "," << y;
    FreeSurfaceCopy(tiled);
  }
}

TEST(TileBitmapTest, BadCountsAndFailedAllocationsGiveNothing) {
  TestSurface src(BMF_1BPP, 12, 2);
  src.Fill();
  SIZEL zero = {0, 1};
  EXPECT_EQ(TileBitmap(&src.so, &zero), nullptr);
  // The product 12 x 0x7FFFFFFF does not fit a LONG, so the size has to be checked before it is
  // used.
  SIZEL huge = {0x7FFFFFFF, 1};
  EXPECT_EQ(TileBitmap(&src.so, &huge), nullptr);
  // A null count stands for one copy each way; the result is still a copy that owns its bits.
  SURFOBJ* same = TileBitmap(&src.so, nullptr);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->sizlBitmap.cx, 12);
  FreeSurfaceCopy(same);
  SIZEL counts = {3, 2};
  // The result is passed on unchecked, so FreeSurfaceCopy has to accept null.
  EveryAllocationFails([&](bool&) { FreeSurfaceCopy(TileBitmap(&src.so, &counts)); });
}

// ------------------------------------------------------------- patterns

// A realized brush block as the brush code lays it out: the record, the
// pattern bits, then (optionally) the mask's SURFOBJ copy and its bits.
struct TestBrush {
  RealizedBrush* brush = nullptr;
  TestBrush(ULONG colorWord, ULONG format, LONG w, LONG h, LONG maskW = 0, LONG maskH = 0) {
    const size_t rowBytes = FormatRowBytes(format, w);
    const size_t maskRow = maskW ? FormatRowBytes(BMF_1BPP, maskW) : 0;
    // Rounding up to a multiple of 8 puts the mask's SURFOBJ on an aligned address: an end at 41
    // becomes 48.
    const size_t patternEnd = (sizeof(RealizedBrush) + rowBytes * h + 7) / 8 * 8;
    const size_t size = patternEnd + (maskW ? sizeof(SURFOBJ) + maskRow * maskH : 0);
    // GPTR clears the block, so Mask stays null unless a mask is asked for, and padding bits are
    // zero.
    brush = static_cast<RealizedBrush*>(GlobalAlloc(GPTR, size));
    brush->ColorWord = colorWord;
    brush->PatternRowBytes = DWORD(rowBytes);
    brush->PatternWidth = w;
    brush->PatternHeight = h;
    brush->PatternFormat = format;
    brush->PatternFlags = BMF_TOPDOWN;
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x) WritePixel(PatternRow(y), x, Bpp(format), Pattern(x, y, Bpp(format)));
    if (maskW) {
      auto* m = reinterpret_cast<SURFOBJ*>(reinterpret_cast<BYTE*>(brush) + patternEnd);
      BYTE* bits = reinterpret_cast<BYTE*>(m + 1);
      m->sizlBitmap = {maskW, maskH};
      m->iBitmapFormat = BMF_1BPP;
      m->pvBits = m->pvScan0 = bits;
      m->lDelta = LONG(maskRow);
      m->cjBits = ULONG(maskRow * maskH);
      m->fjBitmap = BMF_TOPDOWN;
      // The mask lies in the same block as the brush. Freeing the brush ends it too, and it must
      // never be freed by itself.
      brush->Mask = m;
      brush->MaskRowBytes = DWORD(maskRow);
      // The mask pattern is shifted by one column, so it differs from a one-bit pattern of the
      // same size and mixing the two up shows.
      for (LONG y = 0; y < maskH; ++y)
        for (LONG x = 0; x < maskW; ++x) WritePixel(bits + y * maskRow, x, 1, Pattern(x + 1, y, 1));
    }
  }
  ~TestBrush() { GlobalFree(brush); }
  BYTE* PatternRow(LONG y) { return BrushPatternBits(brush) + y * brush->PatternRowBytes; }
  ULONG Get(LONG x, LONG y) { return ReadPixel(PatternRow(y), x, Bpp(brush->PatternFormat)); }
  ULONG MaskGet(LONG x, LONG y) {
    return ReadPixel(static_cast<BYTE*>(brush->Mask->pvScan0) + y * brush->Mask->lDelta, x, 1);
  }
};

ULONG ResultPixel(const SURFOBJ* so, LONG x, LONG y) {
  return ReadPixel(static_cast<BYTE*>(so->pvScan0) + ptrdiff_t(y) * so->lDelta, x, Bpp(so->iBitmapFormat));
}

TEST(PatternScaleTest, FollowsTheBrushTheResolutionAndTheLineDoubling) {
  // `d` is the factor across and `e` the one down. The figures fit resolution / 300 times a factor
  // from HbrMode: 1200 dpi with mode 2 gives 4 x 2 = 8, and with BRUSH_PATTERN_UNSCALED only the
  // mode's 3 is left. Doubled lines double `e` alone, for hatches too.
  struct Case { const char* name; ULONG colorWord; SHORT res; WORD raster; SHORT hbr; WORD brushFlags; LONG d, e; };
  const Case cases[] = {
      {"HatchNeverScaled", HS_CROSS, 1200, 0, 3, 0, 1, 1},
      {"PatternAt600", 6, 600, 0, 0, 0, 2, 2},
      {"PatternAt1200HbrMode2", 0x100, 1200, 0, 2, 0, 8, 8},
      {"UnscaledByEscape", 6, 1200, 0, 3, BRUSH_PATTERN_UNSCALED, 3, 3},
      {"DoubledLines600", 6, 600, kRasterDoubledLines, 1, 0, 2, 4},
      {"HatchDoubledLines600", HS_HORIZONTAL, 600, kRasterDoubledLines, 1, 0, 1, 2},
      {"Doubled300", 6, 300, kRasterDoubled300, 0, 0, 2, 2},
  };
  for (const Case& c : cases) {
    auto pdev = NewPdev(kRotationNone, c.res, c.raster);
    pdev->DevMode.Private.HbrMode = c.hbr;
    pdev->DevMode.Private.BrushFlags = c.brushFlags;
    TestBrush b(c.colorWord, BMF_1BPP, 8, 8);
    LONG d = 0, e = 0;
    GetPatternScale(pdev.get(), b.brush, &d, &e);
    EXPECT_EQ(d, c.d) << c.name;
    EXPECT_EQ(e, c.e) << c.name;
  }
}

TEST(PreparePatternImageTest, ANegativeOriginIsPhasedBackIntoThePattern) {
  auto pdev = NewPdev(kRotationNone, 300);
  TestBrush b(6, BMF_8BPP, 8, 2);
  POINTL origin = {-3, 0};
  SURFOBJ* image = PreparePatternImage(pdev.get(), b.brush, &origin);
  ASSERT_NE(image, nullptr);
  // Even at a scale of one and without rotation the image has bits of its own, so it can outlive
  // the brush.
  EXPECT_TRUE(SurfaceCopyOwnsBits(image));
  ASSERT_EQ(image->sizlBitmap.cx, 8);
  // px = 8 - (-3) = 11, then 11 mod 8 = 3.
  for (LONG x = 0; x < 8; ++x) EXPECT_EQ(ResultPixel(image, x, 0), b.Get((x + 3) % 8, 0)) << x;
  FreeSurfaceCopy(image);
}

TEST(PreparePatternImageTest, ASixteenBitPatternScaledByThreeRepeatsEachPixelWithoutAGap) {
  auto pdev = NewPdev(kRotationNone, 300);
  pdev->DevMode.Private.HbrMode = 3;
  TestBrush b(6, BMF_16BPP, 5, 2);
  POINTL origin = {-4, 0};  // phase: 3 x (5 - (-4 mod 5)) = 3 x 9 = 27, mod 15 = 12
  SURFOBJ* image = PreparePatternImage(pdev.get(), b.brush, &origin);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->sizlBitmap.cx, 15);
  ASSERT_EQ(image->sizlBitmap.cy, 6);
  // Fifteen 16-bit pixels take 30 bytes, rounded up to 32; the scaled row gets its own alignment
  // and is not three times the pattern's row.
  EXPECT_EQ(image->lDelta, 32);
  // The phase is applied after scaling, so it counts device pixels. Result pixel 0 is (0 + 12) / 3
  // = pattern pixel 4, shown three times, and pixel 3 wraps to pattern pixel 0.
  for (LONG y = 0; y < 6; ++y)
    for (LONG x = 0; x < 15; ++x) ASSERT_EQ(ResultPixel(image, x, y), b.Get(((x + 12) / 3) % 5, y / 3)) << x << "," << y;
  FreeSurfaceCopy(image);
  // A phase of 2, not a whole pixel: the turned page of width 13 gives
  // px = 15 - 13 mod 15 = 2, so the first pixel shows once and the last
  // pixel of the row joins the next period without a gap.
  auto turned = NewPdev(kRotationTurned, 300);
  turned->DevMode.Private.HbrMode = 3;
  turned->PageWidth = 13;
  image = PreparePatternImage(turned.get(), b.brush, nullptr);
  ASSERT_NE(image, nullptr);
  // A half turn reads the row backwards from pixel 4. Results 0, 13 and 14 show pixel 4: two at
  // the end of one period and one at the start of the next, which together make the full three.
  for (LONG x = 0; x < 15; ++x) ASSERT_EQ(ResultPixel(image, x, 0), b.Get(4 - ((x + 2) / 3) % 5, 1)) << x;
  FreeSurfaceCopy(image);
}

// Each kind rotates the pattern like the page and takes its phase from the
// page size: kind 2 of a 4 x 3 pattern on a 10 x 7 page starts at (2, 2).
TEST(PreparePatternImageTest, EveryKindRotatesAndPhasesWithThePage) {
  struct Case { const char* name; RotationKind kind; LONG px, py; };
  // kind 1: px = 7 mod 3 = 1, py = 0; kind 2: px = 4 - 10 mod 4 = 2,
  // py = 3 - 7 mod 3 = 2; kind 3: px = 0, py = 4 - 10 mod 4 = 2.
  const Case cases[] = {{"Kind1", kRotationTurnedAcross, 1, 0}, {"Kind2", kRotationTurned, 2, 2},
                        {"Kind3", kRotationAcross, 0, 2}};
  for (const Case& c : cases) {
    auto pdev = NewPdev(c.kind, 300);
    pdev->PageWidth = 10;
    pdev->PageHeight = 7;
    TestBrush b(6, BMF_24BPP, 4, 3);
    SURFOBJ* image = PreparePatternImage(pdev.get(), b.brush, nullptr);
    ASSERT_NE(image, nullptr) << c.name;
    const bool across = c.kind != kRotationTurned;
    // `m` and `o` are the rotated pattern's width and height; phases wrap by these, not by the
    // brush's own sizes.
    const LONG m = across ? 3 : 4, o = across ? 4 : 3;
    ASSERT_EQ(image->sizlBitmap.cx, m) << c.name;
    ASSERT_EQ(image->sizlBitmap.cy, o) << c.name;
    const RECTL whole = {0, 0, 4, 3};
    for (LONG y = 0; y < 3; ++y)
      for (LONG x = 0; x < 4; ++x) {
        LONG row, col;
        DeviceSpot(c.kind, whole, x, y, &row, &col);
        // The rotated pattern's pixel (col, row) shows at result pixel
        // (col - px, row - py), wrapped.
        const LONG rx = (col - c.px + m) % m, ry = (row - c.py + o) % o;
        // In Kind2 pattern pixel (0, 0) lands at column 3, row 2, and shows at ((3 - 2 + 4) % 4,
        // (2 - 2 + 3) % 3) = (1, 0). Adding the size first keeps the remainder from going
        // negative.
        ASSERT_EQ(ResultPixel(image, rx, ry), b.Get(x, y)) << c.name << " at " << x << "," << y;
      }
    FreeSurfaceCopy(image);
  }
}

// When no bits can be had for the result, the copy describes the brush's
// own pattern and must not free it; every other failure leaves nothing.
TEST(PreparePatternImageTest, FallsBackToTheBrushsOwnBitsWithoutTakingThem) {
  for (RotationKind kind : {kRotationNone, kRotationTurned, kRotationAcross}) {
    // At the default 600 dpi the pattern has to be scaled by two, so a block for the result is
    // needed in each of the three kinds.
    auto pdev = NewPdev(kind);
    TestBrush b(6, BMF_4BPP, 7, 5);
    POINTL origin = {1, 2};
    bool sawFallback = false;
    EveryAllocationFails([&](bool&) {
      SURFOBJ* image = PreparePatternImage(pdev.get(), b.brush, &origin);
      if (image && !SurfaceCopyOwnsBits(image)) {
        sawFallback = true;
        EXPECT_EQ(image->pvScan0, BrushPatternBits(b.brush));
        // The fallback has the pattern's plain size, neither doubled nor rotated. Callers must
        // take the size from the image and not work it out from the scale.
        EXPECT_EQ(image->sizlBitmap.cx, 7);
        EXPECT_EQ(image->lDelta, LONG(b.brush->PatternRowBytes));
      }
      FreeSurfaceCopy(image);
    });
    // Without this check the loop could pass by only ever returning null.
    EXPECT_TRUE(sawFallback) << "kind " << kind;
    EXPECT_EQ(b.Get(6, 4), Pattern(6, 4, 4));  // the brush's bits are intact
  }
  // A rotation into the ScratchBuffer is not freed.
  auto pdev = NewPdev(kRotationAcross);
  std::vector<BYTE> scratch(256);
  pdev->ScratchBuffer = scratch.data();
  // The rotated 6 x 4 pattern takes 6 rows of 4 bytes at 8 bits, so it fits the 256 bytes. They
  // belong to the vector, and handing them to GlobalFree would be an error.
  pdev->ScratchBufferSize = 256;
  TestBrush b(6, BMF_8BPP, 6, 4);
  EveryAllocationFails([&](bool&) { FreeSurfaceCopy(PreparePatternImage(pdev.get(), b.brush, nullptr)); });
}

TEST(PreparePatternMaskTest, TheMaskTakesThePatternsSizeAndOnlyItsOwnPixels) {
  auto pdev = NewPdev(kRotationNone, 300);
  TestBrush none(6, BMF_8BPP, 8, 4);
  // A brush without a mask gives null, which is the same answer as a failure.
  EXPECT_EQ(PreparePatternMask(pdev.get(), none.brush, nullptr), nullptr);
  TestBrush b(6, BMF_8BPP, 12, 4, 5, 3);  // a mask smaller than the pattern
  POINTL origin = {-2, 0};                 // px = 12 + 2 = 14, mod 12 = 2
  SURFOBJ* mask = PreparePatternMask(pdev.get(), b.brush, &origin);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->iBitmapFormat, ULONG(BMF_1BPP));
  ASSERT_EQ(mask->sizlBitmap.cx, 12);
  ASSERT_EQ(mask->sizlBitmap.cy, 4);
  EXPECT_EQ(mask->lDelta, 4);
  for (LONG y = 0; y < 4; ++y)
    for (LONG x = 0; x < 12; ++x) {
      // The phase 2 comes from the pattern's width, but the wrap uses the mask's own width of 5:
      // column 3 shows mask column 0. Beyond 5 x 3 the mask is not repeated, and those pixels are
      // zero.
      const ULONG expected = x < 5 && y < 3 ? b.MaskGet((x + 2) % 5, y % 3) : 0;
      ASSERT_EQ(ResultPixel(mask, x, y), expected) << x << "," << y;
    }
  FreeSurfaceCopy(mask);
}

TEST(PreparePatternMaskTest, RotatesWithThePageAndFallsBackToTheBrushsMask) {
  auto pdev = NewPdev(kRotationTurned, 300);
  TestBrush b(6, BMF_8BPP, 8, 8, 8, 8);
  SURFOBJ* mask = PreparePatternMask(pdev.get(), b.brush, nullptr);
  ASSERT_NE(mask, nullptr);
  // No page size is set and no shift is expected, so mask pixel (0, 0) simply appears at (7, 7).
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 8; ++x) ASSERT_EQ(ResultPixel(mask, 7 - x, 7 - y), b.MaskGet(x, y)) << x << "," << y;
  FreeSurfaceCopy(mask);
  bool sawFallback = false;
  EveryAllocationFails([&](bool&) {
    SURFOBJ* m = PreparePatternMask(pdev.get(), b.brush, nullptr);
    if (m && !SurfaceCopyOwnsBits(m)) {
      sawFallback = true;
      // The bits are inside the brush's block. FreeSurfaceCopy must release only the copied
      // SURFOBJ, or the next round would read freed memory.
      EXPECT_EQ(m->pvScan0, b.brush->Mask->pvScan0);
    }
    FreeSurfaceCopy(m);
  });
  EXPECT_TRUE(sawFallback);
}

}  // namespace
