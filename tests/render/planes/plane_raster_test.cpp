// PlaneMode drawing: the PlaneOpCode table and rule, the blit front end's
// helpers, and DrvBitBlt / DrvCopyBits drawn into the PlaneBuffers of a
// PlaneMode device (brush fills in the four variants, complex clips and the
// column runs of rotated pages, masked fills, pattern fills, source blits of
// every format) with allocation failures injected.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/gdi/engine.h"
#include "platform/spooler/spooler.h"
#include "render/ddi_entries.h"
#include "render/halftone_screens.h"
#include "render/planes/black_as_inks.h"
#include "render/planes/line_raster.h"
#include "render/page_layout.h"
#include "render/planes/pattern_transforms.h"
#include "render/planes/plane_band.h"
#include "render/planes/plane_merge.h"
#include "render/planes/plane_raster.h"
#include "render/inked_rows.h"
#include "render/render_pdev.h"
#include "tests/render/plane_device.h"
#include "tests/render/render_fixture.h"

namespace {

using zdtest::EnabledDevice;

// ------------------------------------------------------- codes and rule

// The result of each brush code on a plane bit, from the operand B and the
// destination D, as the ink-space rule reads.
struct CodeCase {
  BYTE rop3;
  BYTE code;
  bool (*result)(bool b, bool d);
};
const CodeCase kBrushCodes[] = {
    {0x00, 0x08, [](bool, bool) { return true; }},         {0x05, 0x91, [](bool b, bool d) { return !(b && d); }},
    {0x0A, 0xE2, [](bool b, bool d) { return !b || d; }},  {0x0F, 0xC4, [](bool b, bool) { return !b; }},
    {0x50, 0xD3, [](bool b, bool d) { return b || !d; }},  {0x55, 0x0D, [](bool, bool d) { return !d; }},
    {0x5A, 0xB6, [](bool b, bool d) { return b == d; }},   {0x5F, 0xA7, [](bool b, bool d) { return !(b || d); }},
    {0xA0, 0xA0, [](bool b, bool d) { return b || d; }},   {0xA5, 0xB1, [](bool b, bool d) { return b != d; }},
    {0xAA, 0x0A, [](bool, bool d) { return d; }},          {0xAF, 0xD4, [](bool b, bool d) { return !b && d; }},
    {0xF0, 0x84, [](bool b, bool) { return b; }},          {0xF5, 0xE5, [](bool b, bool d) { return b && !d; }},
    {0xFA, 0x96, [](bool b, bool d) { return b && d; }},   {0xFF, 0x0C, [](bool, bool) { return false; }},
};
const CodeCase kSourceCodes[] = {
    {0xCC, 0x04, [](bool x, bool) { return x; }},          {0x33, 0x44, [](bool x, bool) { return !x; }},
    {0x88, 0x20, [](bool x, bool d) { return x || d; }},   {0xEE, 0x16, [](bool x, bool d) { return x && d; }},
    {0x66, 0x36, [](bool x, bool d) { return x == d; }},   {0x99, 0x31, [](bool x, bool d) { return x != d; }},
    {0x11, 0x11, [](bool x, bool d) { return !(x && d); }}, {0x77, 0x27, [](bool x, bool d) { return !(x || d); }},
    {0xBB, 0x54, [](bool x, bool d) { return !x && d; }},  {0x22, 0x62, [](bool x, bool d) { return !x || d; }},
    {0xDD, 0x65, [](bool x, bool d) { return x && !d; }},  {0x44, 0x53, [](bool x, bool d) { return x || !d; }},
};

TEST(PlaneOpCodeTest, TableHoldsTheTwentyEightCodesAndRop4sCombineBothBytes) {
  std::vector<int> expected(256, 0);
  for (const CodeCase& c : kBrushCodes) expected[c.rop3] = c.code;
  for (const CodeCase& c : kSourceCodes) expected[c.rop3] = c.code;
  int nonZero = 0;
  for (int r = 0; r < 256; ++r) {
    EXPECT_EQ(g_PlaneOpCode[r], expected[r]) << "ROP3 " << r;
    nonZero += g_PlaneOpCode[r] != 0;
  }
  EXPECT_EQ(nonZero, 28);
  EXPECT_EQ(PlaneOpCodeOfRop4(0xCCCC), 0x0404u);
  EXPECT_EQ(PlaneOpCodeOfRop4(0xF0F0), 0x8484u);
  EXPECT_EQ(PlaneOpCodeOfRop4(0xAAF0), 0x840Au);
  EXPECT_EQ(PlaneOpCodeOfRop4(0xABCDAAF0), 0x840Au);  // bits above the ROP4 ignored
  EXPECT_EQ(PlaneOpCodeOfRop4(0xC0C0), 0u);           // MERGECOPY
}

// A run filled with one value is what the merge writes for a code that
// copies that value: the bits around the run kept, for every start and end.
TEST(PlaneOpCodeTest, AFilledRunIsTheMergedRunOfItsValue) {
  for (long long bit0 = 0; bit0 < 40; ++bit0)
    for (long long bit1 = bit0; bit1 <= 48; ++bit1) {
      BYTE filled[6], merged[6];
      for (int i = 0; i < 6; ++i) filled[i] = merged[i] = static_cast<BYTE>(0x5A ^ (i * 37));
      FillPlaneRow(filled, bit0, bit1, 0xC3);
      MergePlaneRow(merged, bit0, bit1, 0x00, 0x00, [](long long) -> BYTE { return 0xC3; },
                    [](long long) -> BYTE { return 0xFF; });
      ASSERT_EQ(memcmp(filled, merged, 6), 0) << "bits " << bit0 << " to " << bit1;
    }
}

// Eight bits from any bit of a row, the ones outside it read as white.
TEST(PlaneOpCodeTest, RowBitsReadFromEveryOffset) {
  const BYTE row[5] = {0xA5, 0x3C, 0xFF, 0x01, 0x80};
  for (long long rowBits : {40LL, 37LL, 8LL})
    for (long long bit = -12; bit < rowBits + 4; ++bit) {
      BYTE want = 0;
      for (int i = 0; i < 8; ++i) {
        const long long b = bit + i;
        if (b >= 0 && b < rowBits && ((row[b >> 3] >> (7 - (b & 7))) & 1)) want = static_cast<BYTE>(want | (0x80 >> i));
      }
      ASSERT_EQ(ReadRowBits(row, rowBits, bit), want) << "bit " << bit << " of " << rowBits;
    }
}

TEST(PlaneOpCodeTest, EveryCodeGivesItsRuleOnEveryOperandAndDestinationBit) {
  // x = 1100 1100, d = 1010 1010: all four combinations twice in a byte.
  const BYTE x = 0xCC, d = 0xAA;
  std::vector<CodeCase> all(std::begin(kBrushCodes), std::end(kBrushCodes));
  all.insert(all.end(), std::begin(kSourceCodes), std::end(kSourceCodes));
  {
    for (const CodeCase& c : all) {
      BYTE want = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (c.result((x >> bit) & 1, (d >> bit) & 1)) want = static_cast<BYTE>(want | (1 << bit));
      EXPECT_EQ(ApplyPlaneOp(c.code, x, d), want) << "code " << int(c.code);
    }
  }
}

// ------------------------------------------------------------- helpers

TEST(PlaneHelpersTest, ClipRectAndOriginsMovesBothOriginsAndCollapsesEmptyResults) {
  const RECTL target = {10, 20, 110, 220};
  struct Case {
    RECTL clip;
    BOOL nonEmpty;
    RECTL result;
    POINTL origin;
  } cases[] = {
      {{30, 50, 60, 80}, TRUE, {30, 50, 60, 80}, {25, 35}},
      {{0, 0, 60, 80}, TRUE, {10, 20, 60, 80}, {5, 5}},
      {{110, 20, 120, 30}, FALSE, {110, 20, 110, 20}, {105, 5}},  // touches only: empty, origins moved
  };
  for (const Case& c : cases) {
    RECTL r;
    POINTL a = {5, 5}, b = {5, 5};
    EXPECT_EQ(ClipRectAndOrigins(&r, &target, &c.clip, &a, &b), c.nonEmpty);
    EXPECT_EQ(r.left, c.result.left);
    EXPECT_EQ(r.top, c.result.top);
    EXPECT_EQ(r.right, c.result.right);
    EXPECT_EQ(r.bottom, c.result.bottom);
    EXPECT_EQ(a.x, c.origin.x);
    EXPECT_EQ(a.y, c.origin.y);
    EXPECT_EQ(b.x, c.origin.x);
    EXPECT_EQ(b.y, c.origin.y);
  }
}

// An engine bitmap, locked, freed with the object.
struct Bitmap {
  HBITMAP handle = nullptr;
  SURFOBJ* so = nullptr;
  Bitmap(LONG cx, LONG cy, ULONG format) {
    handle = EngCreateBitmap(SIZEL{cx, cy}, 0, format, BMF_TOPDOWN, nullptr);
    if (handle) so = EngLockSurface(reinterpret_cast<HSURF>(handle));
  }
  ~Bitmap() {
    if (so) EngUnlockSurface(so);
    if (handle) EngDeleteSurface(reinterpret_cast<HSURF>(handle));
  }
  BYTE* Row(LONG y) const { return static_cast<BYTE*>(so->pvScan0) + static_cast<LONG_PTR>(y) * so->lDelta; }
};

// Writes the raw pixel value v at (x, y).
void PutPixel(const Bitmap& b, ULONG format, LONG x, LONG y, ULONG v) {
  BYTE* row = b.Row(y);
  switch (format) {
    case BMF_1BPP:
      if (v)
        row[x / 8] = static_cast<BYTE>(row[x / 8] | (0x80 >> (x % 8)));
      else
        row[x / 8] = static_cast<BYTE>(row[x / 8] & ~(0x80 >> (x % 8)));
      break;
    case BMF_4BPP:
      row[x / 2] = static_cast<BYTE>(x % 2 ? (row[x / 2] & 0xF0) | v : (row[x / 2] & 0x0F) | (v << 4));
      break;
    case BMF_8BPP: row[x] = static_cast<BYTE>(v); break;
    case BMF_16BPP: row[2 * x] = static_cast<BYTE>(v), row[2 * x + 1] = static_cast<BYTE>(v >> 8); break;
    case BMF_24BPP:
      for (int i = 0; i < 3; ++i) row[3 * x + i] = static_cast<BYTE>(v >> (8 * i));
      break;
    default:
      for (int i = 0; i < 4; ++i) row[4 * x + i] = static_cast<BYTE>(v >> (8 * i));
      break;
  }
}

bool MaskAt(const Bitmap& b, LONG x, LONG y) { return (b.Row(y)[x / 8] >> (7 - x % 8)) & 1; }

TEST(PlaneHelpersTest, MaskFromSourceReadsEveryFormatWithBothSenses) {
  for (ULONG format : {ULONG(BMF_1BPP), ULONG(BMF_4BPP), ULONG(BMF_8BPP), ULONG(BMF_16BPP), ULONG(BMF_24BPP),
                       ULONG(BMF_32BPP)}) {
    SCOPED_TRACE(format);
    Bitmap source(13, 3, format), mask(13, 3, BMF_1BPP);
    ASSERT_NE(source.so, nullptr);
    ASSERT_NE(mask.so, nullptr);
    // Value 0 where (x + y) % 3 == 0, else 1 (the value the format holds).
    for (LONG y = 0; y < 3; ++y)
      for (LONG x = 0; x < 13; ++x) PutPixel(source, format, x, y, (x + y) % 3 ? 1 : 0);
    for (ULONG sense : {0u, 1u}) {
      MaskFromSource(source.so, mask.so, nullptr, sense);
      for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 13; ++x) {
          const bool zero = (x + y) % 3 == 0;
          EXPECT_EQ(MaskAt(mask, x, y), sense == 1 ? zero : !zero) << x << "," << y << " sense " << sense;
        }
    }
  }
  // With a translation the translated value counts: index 1 becomes black.
  Bitmap source(8, 1, BMF_8BPP), mask(8, 1, BMF_1BPP);
  PutPixel(source, BMF_8BPP, 2, 0, 1);
  const ULONG table[2] = {0xFFFFFF, 0};
  XLATEOBJ* xlo = platform::CreateXlateTable(table, 2);
  MaskFromSource(source.so, mask.so, xlo, 1);
  EXPECT_EQ(mask.Row(0)[0], 0x20);
  platform::DeleteXlateObj(xlo);
}

TEST(PlaneHelpersTest, SurfaceTests) {
  Bitmap rgb(5, 2, BMF_24BPP), wide(5, 2, BMF_16BPP);
  PutPixel(rgb, BMF_24BPP, 0, 0, 0xFFFFFF);
  EXPECT_TRUE(IsBlackOrWhiteSurface(rgb.so, nullptr));
  PutPixel(rgb, BMF_24BPP, 1, 1, 0x808080);
  EXPECT_FALSE(IsBlackOrWhiteSurface(rgb.so, nullptr));
  PutPixel(wide, BMF_16BPP, 0, 0, 0xFFFF);  // a 16-bit white is neither without a translation
  EXPECT_FALSE(IsBlackOrWhiteSurface(wide.so, nullptr));

  EXPECT_FALSE(IsTranslated24BppSource(rgb.so, nullptr));
  const ULONG swap[1] = {0};
  XLATEOBJ* table = platform::CreateXlateTable(swap, 1);  // everything past the table becomes 0
  EXPECT_TRUE(IsTranslated24BppSource(rgb.so, table));
  EXPECT_FALSE(IsTranslated24BppSource(wide.so, table));
  platform::DeleteXlateObj(table);

  EXPECT_FALSE(SourceNeedsRepack(nullptr));
  EXPECT_FALSE(SourceNeedsRepack(rgb.so));  // engine bitmaps are packed
  SURFOBJ padded = *rgb.so;
  padded.lDelta += 4;
  EXPECT_TRUE(SourceNeedsRepack(&padded));
  padded.lDelta = -rgb.so->lDelta;  // bottom-up rows of the packed size
  EXPECT_FALSE(SourceNeedsRepack(&padded));
}

// ------------------------------------------------------ PlaneMode device

enum class Variant { Color1Bit, Mono1Bit, Color2Bit, Mono2Bit };
const char* VariantName(Variant v) {
  switch (v) {
    case Variant::Color1Bit: return "Color1Bit";
    case Variant::Mono1Bit: return "Mono1Bit";
    case Variant::Color2Bit: return "Color2Bit";
    default: return "Mono2Bit";
  }
}

class PlaneDrawTest : public zdtest::PlaneDocumentMachine {
 protected:
  using Edit = std::function<void(DEVMODEW&, PrivateDevMode&)>;

  // A PlaneMode device of the colour A4 printer with its surface and its
  // document started (the colour module loaded).
  void Open(Variant variant = Variant::Color1Bit, const Edit& edit = nullptr) {
    SetPrinterText(zdtest::kCl4100, u"ColorModule3", u"ZDHGCMSU.DLL");
    SetPrinterText(zdtest::kCl4100, u"CompressModule3", u"ZDHKSQMU.DLL");
    DriverDevMode devmode = DevModeOf(zdtest::kCl4100, [&](DEVMODEW& pub, PrivateDevMode& p) {
      p.RenderFlags &= static_cast<WORD>(~ROP_MULTICOLOR_BIT);
      if (variant == Variant::Mono1Bit || variant == Variant::Mono2Bit) {
        pub.dmFields |= DM_COLOR;
        pub.dmColor = DMCOLOR_MONOCHROME;
        p.ColorOn = 0;
      }
      if (variant == Variant::Color2Bit || variant == Variant::Mono2Bit) {
        pub.dmFields |= DM_PRINTQUALITY;
        pub.dmPrintQuality = -4;
      }
      if (edit) edit(pub, p);
    });
    EnabledDevice device = Enable(zdtest::kCl4100, &devmode);
    ASSERT_NE(device.pdev, nullptr);
    pdev_ = device.pdev;
    ASSERT_FALSE(IsBandingMode(pdev_));
    const bool color = variant == Variant::Color1Bit || variant == Variant::Color2Bit;
    const bool twoBit = variant == Variant::Color2Bit || variant == Variant::Mono2Bit;
    ASSERT_EQ(IsColorJob(pdev_), color);
    ASSERT_EQ((pdev_->RasterModeFlags & kRasterTwoBit) != 0, twoBit);
    StartDocument(pdev_, u"plane drawing");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ScreenSetIsBuilt(&pdev_->HalftoneScreenSet[color ? kScreenSetColorGraphics : kScreenSetMonoGraphics]));
  }

  int BitsPerPixel() const { return (pdev_->RasterModeFlags & kRasterTwoBit) ? 2 : 1; }
  int FirstPlane() const { return IsColorJob(pdev_) ? kPlaneCyan : kPlaneBlack; }
  // The value (0, 1; 0..3 at two bits) of device pixel (x, y) of a plane.
  int Pixel(int plane, LONG x, LONG y) const {
    const int b = BitsPerPixel();
    const BYTE byte = pdev_->PlaneBuffers[plane][size_t(y) * pdev_->BytesPerLine + size_t(x) * b / 8];
    const int shift = 8 - b - int((x * b) % 8);
    return (byte >> shift) & (b == 2 ? 3 : 1);
  }
  // Sets every plane byte of rows [y0, y1) to a pattern of its position
  // (the rows marked as drawn).
  void Preset(LONG y0, LONG y1) {
    for (int p = FirstPlane(); p < kPlaneCount; ++p) {
      MarkInkedRows(pdev_, p, y0, y1);
      for (LONG y = y0; y < y1; ++y)
        for (DWORD i = 0; i < pdev_->BytesPerLine; ++i)
          pdev_->PlaneBuffers[p][size_t(y) * pdev_->BytesPerLine + i] = static_cast<BYTE>(0x5A ^ (i * 7 + y * 13 + p));
    }
  }
  std::vector<BYTE> Snapshot(int plane) const {
    const BYTE* b = pdev_->PlaneBuffers[plane];
    return std::vector<BYTE>(b, b + PlaneRowsAllocated(pdev_) * pdev_->BytesPerLine);
  }
  void ClearPlanes() {
    for (int p = 0; p < kPlaneCount; ++p)
      if (pdev_->PlaneBuffers[p]) memset(pdev_->PlaneBuffers[p], 0, PlaneRowsAllocated(pdev_) * pdev_->BytesPerLine);
  }
  RECTL Device(RECTL r) const {
    MapRectToDevice(pdev_, &r);
    return r;
  }
  // The brush's halftone value at device pixel (x, y) of a plane.
  int CellPixel(const RealizedBrush* brush, int plane, LONG x, LONG y) const {
    if (!brush->Levels[plane]) return 0;
    const bool color = IsColorJob(pdev_);
    const HalftoneScreenSet& set =
        pdev_->HalftoneScreenSet[color ? kScreenSetColorGraphics : kScreenSetMonoGraphics];
    const ScreenRepeatTable* repeat = color ? pdev_->ColorScreenRepeat : pdev_->MonoScreenRepeat;
    const PlaneScreen& s = set.planes[plane];
    const int b = BitsPerPixel();
    const DWORD rowBytes = s.cellWidth * repeat->repeat[plane] * b / 8;
    const BYTE* cell = reinterpret_cast<const BYTE*>(brush) + brush->CellOffsets[plane];
    const BYTE byte = cell[(y % s.cellHeight) * rowBytes + (size_t(x) * b / 8) % rowBytes];
    return (byte >> (8 - b - int((x * b) % 8))) & (b == 2 ? 3 : 1);
  }

};

// Every brush code on every variant: inside the rectangle each plane pixel
// (each of its bits at two bits a pixel) follows the code's rule on the
// brush's halftone bit and the pixel before; outside nothing changes.
TEST_F(PlaneDrawTest, BrushCodesFollowTheirRuleInEveryVariant) {
  for (Variant variant : {Variant::Color1Bit, Variant::Mono1Bit, Variant::Color2Bit, Variant::Mono2Bit}) {
    SCOPED_TRACE(VariantName(variant));
    Open(variant);
    ASSERT_FALSE(HasFatalFailure());
    const RECTL rect = {3, 1, 45, 4};  // partial first and last bytes
    const RECTL single = {9, 5, 12, 6};  // inside one byte
    const RECTL device = Device(rect), deviceSingle = Device(single);
    const LONG rows = std::max(device.bottom, deviceSingle.bottom) + 2;
    const int b = BitsPerPixel();
    for (const CodeCase& c : kBrushCodes) {
      SCOPED_TRACE(int(c.rop3));
      Preset(0, rows);
      std::vector<std::vector<BYTE>> before;
      for (int p = 0; p < kPlaneCount; ++p) {
        const BYTE* plane = pdev_->PlaneBuffers[p];
        before.push_back(plane ? std::vector<BYTE>(plane, plane + size_t(rows) * pdev_->BytesPerLine)
                               : std::vector<BYTE>());
      }
      BRUSHOBJ* brush = platform::CreateSolidBrushObj(0x3070C0);
      POINTL origin = {0, 0};
      for (RECTL r : {rect, single})
        ASSERT_TRUE(DrvBitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush, &origin,
                              c.rop3 * 0x101u));
      platform::DeleteBrushObj(brush);
      const RealizedBrush* rb = pdev_->SolidBrush;
      ASSERT_NE(rb, nullptr);
      for (int p = FirstPlane(); p < kPlaneCount; ++p) {
        for (LONG y = 0; y < rows; ++y)
          for (LONG x = 0; x < 64; ++x) {
            const bool inside = (x >= device.left && x < device.right && y >= device.top && y < device.bottom) ||
                                (x >= deviceSingle.left && x < deviceSingle.right && y >= deviceSingle.top &&
                                 y < deviceSingle.bottom);
            const BYTE old = before[p][size_t(y) * pdev_->BytesPerLine + size_t(x) * b / 8];
            const int d = (old >> (8 - b - int((x * b) % 8))) & (b == 2 ? 3 : 1);
            auto rule = [&](int plane) {
              const BYTE o = before[plane][size_t(y) * pdev_->BytesPerLine + size_t(x) * b / 8];
              const int dp = (o >> (8 - b - int((x * b) % 8))) & (b == 2 ? 3 : 1);
              const int cell = CellPixel(rb, plane, x, y);
              int w = 0;
              for (int bit = 0; bit < b; ++bit)
                if (c.result((cell >> bit) & 1, (dp >> bit) & 1)) w |= 1 << bit;
              return w;
            };
            int want = inside ? rule(p) : d;
            if (inside && CodeReadsBlackAsInks(PlaneVariantOf(pdev_), g_PlaneOpCode[c.rop3] * 0x101u)) {
              // Black read as the three colour inks: where neither the pixel
              // nor the brush has black the rule holds in the colour planes,
              // black only where all three and its own rule give ink.
              const BYTE ok = before[kPlaneBlack][size_t(y) * pdev_->BytesPerLine + size_t(x) * b / 8];
              if (((ok >> (8 - b - int((x * b) % 8))) & (b == 2 ? 3 : 1)) || CellPixel(rb, kPlaneBlack, x, y)) continue;
              const int black = rule(kPlaneCyan) & rule(kPlaneMagenta) & rule(kPlaneYellow) & rule(kPlaneBlack);
              want = p == kPlaneBlack ? black : want & ~black;
            }
            ASSERT_EQ(Pixel(p, x, y), want) << "plane " << p << " at " << x << "," << y;
          }
      }
    }
    // Monochrome fills never touch the ink flags.
    if (variant == Variant::Mono1Bit || variant == Variant::Mono2Bit) {
      EXPECT_EQ(pdev_->InkFlags, 0u);
      EXPECT_EQ(pdev_->RemoveCmyUnderK, 0u);
    } else {
      EXPECT_NE(pdev_->InkFlags, 0u);
    }
    Close();
  }
}

// DrvPaint in PlaneMode is the brush blit of the whole surface (no clip)
// under the ROP4 of the mix: the same planes as DrvBitBlt, and R2_NOP
// leaves them alone.
TEST_F(PlaneDrawTest, PaintIsTheBrushBlitOfTheMix) {
  EXPECT_EQ(Rop4OfMix(0x0D0D), 0xF0F0u);  // R2_COPYPEN
  EXPECT_EQ(Rop4OfMix(0x0909), 0xA0A0u);  // R2_MASKPEN
  EXPECT_EQ(Rop4OfMix(0x0D10), 0xF0FFu);  // R2_WHITE (16) in the low byte
  Open(Variant::Color1Bit);
  ASSERT_FALSE(HasFatalFailure());
  BRUSHOBJ* brush = platform::CreateSolidBrushObj(0x3070C0);
  POINTL origin = {0, 0};
  RECTL whole = {0, 0, surface_->sizlBitmap.cx, surface_->sizlBitmap.cy};
  ClearPlanes();
  ASSERT_TRUE(DrvBitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &whole, nullptr, nullptr, brush, &origin,
                        0xF0F0));
  std::vector<std::vector<BYTE>> blit;
  for (int p = 0; p < kPlaneCount; ++p) blit.push_back(Snapshot(p));
  ClearPlanes();
  ASSERT_TRUE(DrvPaint(surface_, nullptr, brush, &origin, 0x0D0D));
  for (int p = 0; p < kPlaneCount; ++p) EXPECT_TRUE(Snapshot(p) == blit[p]) << "plane " << p;
  ASSERT_TRUE(DrvPaint(surface_, nullptr, brush, &origin, 0x0B0B));  // R2_NOP
  for (int p = 0; p < kPlaneCount; ++p) EXPECT_TRUE(Snapshot(p) == blit[p]) << "plane " << p;
  platform::DeleteBrushObj(brush);
  Close();
}

TEST_F(PlaneDrawTest, FrontEndRefusesUndrawableCallsAndKeepsTheBlackBrushKey) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  RECTL r = {0, 0, 16, 4};
  POINTL origin = {0, 0};
  BRUSHOBJ* brush = platform::CreateSolidBrushObj(0x3070C0);
  const std::vector<BYTE> before = Snapshot(kPlaneBlack);
  EXPECT_FALSE(DrvBitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush, &origin, 0xC0C0));
  EXPECT_FALSE(DrvBitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr, &origin, 0xF0F0));
  EXPECT_FALSE(DrvBitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush, &origin, 0xAAF0));
  EXPECT_EQ(Snapshot(kPlaneBlack), before);
  // Without a brush BLACKNESS, DSTINVERT and WHITENESS are drawn.
  EXPECT_TRUE(DrvBitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr, &origin, 0x0000));
  EXPECT_EQ(Pixel(kPlaneCyan, 5, 0), 1);
  EXPECT_TRUE(DrvBitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr, &origin, 0x5555));
  EXPECT_EQ(Pixel(kPlaneCyan, 5, 0), 0);
  // Solid black under PATCOPY: the pure-black brush, with black alone where
  // it is drawn (the cyan of BLACKNESS above knocked out) and nothing left
  // for the page output to take out under black elsewhere.
  BRUSHOBJ* black = platform::CreateSolidBrushObj(0);
  EXPECT_TRUE(DrvBitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr, &origin, 0x0000));
  EXPECT_TRUE(DrvBitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, black, &origin, 0xF0F0));
  EXPECT_EQ(pdev_->SolidBrushColor, 0x8FFFFFFFu);
  EXPECT_EQ(pdev_->RemoveCmyUnderK, 0u);
  for (int p = 0; p < kPlaneCount; ++p) EXPECT_EQ(Pixel(p, 7, 2), p == kPlaneBlack ? 1 : 0) << p;
  // A rebuild that cannot get its memory leaves no key naming a brush.
  pdev_->SolidBrushColor = 0x123;
  PlatformFailAllocation(1);
  EXPECT_FALSE(DrvBitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, black, &origin, 0xF0F0));
  PlatformFailAllocation(0);
  EXPECT_EQ(pdev_->SolidBrush, nullptr);
  EXPECT_EQ(pdev_->SolidBrushColor, 0xFFFFFFFFu);
  // AND mode: a brush fill ORs the ink whatever its ROP; a source blit is refused.
  ClearPlanes();
  pdev_->JobFlags |= kJobAndMode;
  EXPECT_TRUE(DrvBitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, black, &origin, 0xFFFF));
  EXPECT_EQ(Pixel(kPlaneBlack, 3, 1), 1);
  Bitmap source(16, 4, BMF_24BPP);
  POINTL at = {0, 0};
  EXPECT_FALSE(DrvBitBlt(surface_, source.so, nullptr, nullptr, nullptr, &r, &at, nullptr, nullptr, &origin, 0xCCCC));
  pdev_->JobFlags &= ~kJobAndMode;
  // The device surface as a source has no bits: it reads as white.
  ClearPlanes();
  EXPECT_TRUE(DrvBitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr, &origin, 0x0000));
  EXPECT_TRUE(DrvBitBlt(surface_, surface_, nullptr, nullptr, nullptr, &r, &at, nullptr, nullptr, &origin, 0xCCCC));
  for (int p = 0; p < kPlaneCount; ++p) EXPECT_EQ(Pixel(p, 5, 1), 0) << p;
  EXPECT_TRUE(DrvBitBlt(surface_, surface_, nullptr, nullptr, nullptr, &r, &at, nullptr, black, &origin, 0xB8B8));
  EXPECT_EQ(Pixel(kPlaneBlack, 5, 1), 0);
  EXPECT_TRUE(DrvBitBlt(surface_, surface_, nullptr, nullptr, nullptr, &r, &at, nullptr, black, &origin, 0xE2E2));
  EXPECT_EQ(Pixel(kPlaneBlack, 5, 1), 1);
  // A read-back from the planes gives white.
  Bitmap back(16, 4, BMF_24BPP);
  memset(back.so->pvBits, 0x12, back.so->cjBits);
  EXPECT_TRUE(DrvCopyBits(back.so, surface_, nullptr, nullptr, &r, &at));
  EXPECT_EQ(std::string(static_cast<char*>(back.so->pvBits), back.so->cjBits), std::string(back.so->cjBits, '\xFF'));
  platform::DeleteBrushObj(brush);
  platform::DeleteBrushObj(black);
}

// A complex clip of 60 rectangles (two batches), on an upright page and on
// a page fed rotated (column runs): ink exactly in the clip inside the
// target, the same as drawing each clip rectangle alone.
TEST_F(PlaneDrawTest, ComplexClipsDrawExactlyTheClipOnUprightAndRotatedPages) {
  for (bool rotated : {false, true}) {
    SCOPED_TRACE(rotated ? "rotated" : "upright");
    Open(Variant::Color1Bit, zdtest::LandscapeIf(rotated));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(pdev_->PageRotated != 0, rotated);
    std::vector<RECTL> rects;
    for (LONG i = 0; i < 60; ++i) {
      const LONG x = 10 + (i % 10) * 20, y = 10 + (i / 10) * 8;
      rects.push_back({x, y, x + 13, y + (i % 3 == 0 ? 8 : 5)});  // some stacked with no gap
    }
    CLIPOBJ* clip = platform::CreateClipObj(rects.data(), ULONG(rects.size()));
    ASSERT_EQ(clip->iDComplexity, DC_COMPLEX);
    RECTL target = {15, 12, 190, 55};
    BRUSHOBJ* brush = platform::CreateSolidBrushObj(0);
    POINTL origin = {0, 0};
    ASSERT_TRUE(DrvBitBlt(surface_, nullptr, nullptr, clip, nullptr, &target, nullptr, nullptr, brush, &origin, 0));
    const std::vector<BYTE> drawn = Snapshot(kPlaneMagenta);
    ClearPlanes();
    for (const RECTL& c : rects) {
      RECTL r = {std::max(c.left, target.left), std::max(c.top, target.top), std::min(c.right, target.right),
                 std::min(c.bottom, target.bottom)};
      if (r.left >= r.right || r.top >= r.bottom) continue;
      ASSERT_TRUE(DrvBitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush, &origin, 0));
    }
    EXPECT_EQ(drawn, Snapshot(kPlaneMagenta));
    // The ink is where the mapped rectangles say.
    const RECTL a = Device({15, 12, 23, 18});
    EXPECT_EQ(Pixel(kPlaneMagenta, a.left, a.top), 1);
    EXPECT_EQ(Pixel(kPlaneMagenta, a.right - 1, a.bottom - 1), 1);
    platform::DeleteBrushObj(brush);
    platform::DeleteClipObj(clip);
    Close();
  }
}

// A mask (0xAAF0: the brush where the mask is 1, the planes elsewhere) with
// its origin three bits into a byte, on a rectangle starting on a byte
// boundary and on one that does not.
TEST_F(PlaneDrawTest, MaskedFillDrawsTheBrushExactlyUnderTheMask) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  Bitmap mask(64, 8, BMF_1BPP);
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 64; ++x) PutPixel(mask, BMF_1BPP, x, y, (x * 3 + y) % 5 < 2);
  BRUSHOBJ* brush = platform::CreateSolidBrushObj(0x2040A0);
  POINTL origin = {0, 0};
  struct Case {
    RECTL rect;
    POINTL maskPoint;
  } cases[] = {{{0, 0, 40, 6}, {3, 1}}, {{13, 2, 50, 7}, {1, 0}}, {{18, 1, 21, 3}, {9, 2}}};
  for (const Case& c : cases) {
    ClearPlanes();
    Preset(0, 20);
    std::vector<BYTE> before = Snapshot(kPlaneCyan);
    RECTL r = c.rect;
    POINTL maskPoint = c.maskPoint;
    ASSERT_TRUE(DrvBitBlt(surface_, nullptr, mask.so, nullptr, nullptr, &r, nullptr, &maskPoint, brush, &origin,
                          0xAAF0));
    const RealizedBrush* rb = pdev_->SolidBrush;
    const RECTL device = Device(c.rect);
    const LONG scale = (device.bottom - device.top) / (c.rect.bottom - c.rect.top);
    for (LONG y = 0; y < device.bottom + 2; ++y)
      for (LONG x = 0; x < 64; ++x) {
        const int d = (before[size_t(y) * pdev_->BytesPerLine + x / 8] >> (7 - x % 8)) & 1;
        int want = d;
        if (x >= device.left && x < device.right && y >= device.top && y < device.bottom &&
            MaskAt(mask, c.maskPoint.x + x - device.left, c.maskPoint.y + (y - device.top) / scale))
          want = CellPixel(rb, kPlaneCyan, x, y);
        ASSERT_EQ(Pixel(kPlaneCyan, x, y), want) << x << "," << y;
      }
  }
  platform::DeleteBrushObj(brush);
}

// 0xB8B8 draws the brush where the source is black; a 1-bpp source whose
// palette is white-then-black draws the same as black-then-white.
TEST_F(PlaneDrawTest, SourceAsMaskRopsDrawWhereTheSourceIsBlack) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  Bitmap rgb(24, 4, BMF_24BPP), mono(24, 4, BMF_1BPP), inverse(24, 4, BMF_1BPP);
  for (LONG y = 0; y < 4; ++y)
    for (LONG x = 0; x < 24; ++x) {
      const bool black = (x + 2 * y) % 7 < 3;
      PutPixel(rgb, BMF_24BPP, x, y, black ? 0 : 0xFFFFFF);
      PutPixel(mono, BMF_1BPP, x, y, black ? 0 : 1);
      PutPixel(inverse, BMF_1BPP, x, y, black ? 1 : 0);
    }
  const ULONG blackWhite[2] = {0, 0xFFFFFF}, whiteBlack[2] = {0xFFFFFF, 0};
  XLATEOBJ* bw = platform::CreateXlateTable(blackWhite, 2);
  XLATEOBJ* wb = platform::CreateXlateTable(whiteBlack, 2);
  BRUSHOBJ* brush = platform::CreateSolidBrushObj(0);
  POINTL origin = {0, 0}, at = {0, 0};
  std::vector<std::vector<BYTE>> pictures;
  struct Case {
    SURFOBJ* source;
    XLATEOBJ* xlo;
  } cases[] = {{rgb.so, nullptr}, {mono.so, bw}, {inverse.so, wb}};
  for (const Case& c : cases) {
    ClearPlanes();
    RECTL r = {8, 0, 32, 4};
    ASSERT_TRUE(DrvBitBlt(surface_, c.source, nullptr, nullptr, c.xlo, &r, &at, nullptr, brush, &origin, 0xB8B8));
    pictures.push_back(Snapshot(kPlaneBlack));
  }
  EXPECT_EQ(pictures[0], pictures[1]);
  EXPECT_EQ(pictures[0], pictures[2]);
  const RECTL device = Device({8, 0, 32, 4});
  const LONG scale = device.bottom / 4;
  for (LONG y = 0; y < device.bottom; ++y)
    for (LONG x = 8; x < 32; ++x)
      EXPECT_EQ(Pixel(kPlaneBlack, x, y), (x - 8 + 2 * (y / scale)) % 7 < 3 ? 1 : 0) << x << "," << y;
  // 0xE2E2 draws the rest.
  ClearPlanes();
  RECTL r = {8, 0, 32, 4};
  ASSERT_TRUE(DrvBitBlt(surface_, rgb.so, nullptr, nullptr, nullptr, &r, &at, nullptr, brush, &origin, 0xE2E2));
  for (LONG x = 8; x < 32; ++x) EXPECT_EQ(Pixel(kPlaneBlack, x, 0), (x - 8) % 7 < 3 ? 0 : 1) << x;
  platform::DeleteBrushObj(brush);
  platform::DeleteXlateObj(bw);
  platform::DeleteXlateObj(wb);
}

// A black-and-white source of every format, copied (the ColorModule
// straight into the planes) and blitted under SRCAND (temporary planes and
// the merge), on an upright page and on a page fed rotated: black ink
// exactly where the source is black, no colour ink, white clears.
TEST_F(PlaneDrawTest, SourceBlitsOfEveryFormatPutBlackWhereTheSourceIsBlack) {
  for (bool rotated : {false, true}) {
    SCOPED_TRACE(rotated ? "rotated" : "upright");
    Open(Variant::Color1Bit, zdtest::LandscapeIf(rotated));
    ASSERT_FALSE(HasFatalFailure());
    const LONG w = 21, h = 5;
    for (ULONG format : {ULONG(BMF_1BPP), ULONG(BMF_4BPP), ULONG(BMF_8BPP), ULONG(BMF_16BPP), ULONG(BMF_24BPP),
                         ULONG(BMF_32BPP)}) {
      for (ULONG rop : {0xCCCCu, 0x8888u}) {
        SCOPED_TRACE(std::to_string(format) + " rop " + std::to_string(rop));
        Bitmap source(w, h, format);
        ULONG whiteValue = 1;
        std::vector<ULONG> table;
        if (format == BMF_16BPP) {
          table.assign(65536, 0xFFFFFF);
          table[0] = 0;
          whiteValue = 0xFFFF;
        } else if (format <= BMF_8BPP) {
          table = {0, 0xFFFFFF};
        } else {
          whiteValue = 0xFFFFFF;
        }
        for (LONG y = 0; y < h; ++y)
          for (LONG x = 0; x < w; ++x) PutPixel(source, format, x, y, (x + y) % 4 == 0 ? 0 : whiteValue);
        XLATEOBJ* xlo = table.empty() ? nullptr : platform::CreateXlateTable(table.data(), ULONG(table.size()));
        ClearPlanes();
        // Ink under the area first: SRCCOPY clears the white pixels.
        RECTL r = {5, 3, 5 + w, 3 + h};
        POINTL origin = {0, 0}, at = {0, 0};
        ASSERT_TRUE(DrvBitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr, &origin,
                              0x0000));
        if (rop == 0xCCCC)
          ASSERT_TRUE(DrvCopyBits(surface_, source.so, nullptr, xlo, &r, &at));
        else
          ASSERT_TRUE(DrvBitBlt(surface_, source.so, nullptr, nullptr, xlo, &r, &at, nullptr, nullptr, &origin, rop));
        for (LONG y = 0; y < h; ++y)
          for (LONG x = 0; x < w; ++x) {
            const RECTL px = Device({5 + x, 3 + y, 6 + x, 4 + y});
            const bool black = (x + y) % 4 == 0;
            // SRCAND on full ink keeps the ink everywhere.
            const int wantBlack = rop == 0x8888 ? 1 : black;
            ASSERT_EQ(Pixel(kPlaneBlack, px.left, px.top), wantBlack) << x << "," << y;
            if (rop == 0xCCCC) {
              ASSERT_EQ(Pixel(kPlaneCyan, px.left, px.top), 0) << x << "," << y;
            }
          }
        if (xlo) platform::DeleteXlateObj(xlo);
      }
    }
    Close();
  }
}

// A colour image copied in PlaneMode and the same image drawn by the
// engine into a 24-bit bitmap and converted the way BandingMode converts
// its band: the two halftones use different screens (image against
// graphics) and phases, so they are compared by ink coverage per 16 x 16
// cell of each plane, within 12 percent of the cell.
TEST_F(PlaneDrawTest, ColourImageMatchesTheEngineDrawingConvertedWithinCoverage) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  const LONG w = 96, h = 64;
  Bitmap image(w, h, BMF_24BPP);
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x)
      PutPixel(image, BMF_24BPP, x, y, ULONG(x * 255 / w) | (ULONG(y * 255 / h) << 8) | (0x60u << 16));
  RECTL r = {0, 0, w, h};
  POINTL at = {0, 0};
  ASSERT_TRUE(DrvCopyBits(surface_, image.so, nullptr, nullptr, &r, &at));
  // The engine's drawing, converted through the colour module with the
  // graphics screens, as the band road does.
  Bitmap band(w, h, BMF_24BPP);
  ASSERT_TRUE(EngCopyBits(band.so, image.so, nullptr, nullptr, &r, &at));
  const RECTL device = Device(r);
  const LONG dh = device.bottom - device.top;
  const ULONG rowBytes = (w + 7) / 8;
  std::vector<BYTE> planes(size_t(4) * rowBytes * dh);
  BYTE* ptrs[4];
  for (int p = 0; p < 4; ++p) ptrs[p] = planes.data() + size_t(p) * rowBytes * dh;
  PLANE_BAND_DESCRIPTOR d;
  SetPlaneBandDescriptor(&d, w, dh, rowBytes, 4, false, ptrs);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = w;
  header.biHeight = -h;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = COLOR_SOURCE_SURFACE;
  header.biSizeImage = band.so->cjBits;
  RECTL src = {0, 0, w, h}, dst = {0, 0, w, dh};
  HalftoneScreenSet* set = &pdev_->HalftoneScreenSet[kScreenSetColorGraphics];
  SetScreenPhase(set, 0, 0);
  pdev_->ColorModules.TranslateStretchRGBBitmapToBinary(pdev_->ColorModules.TransformA, band.so->pvScan0, &header,
                                                        &src, &dst, &d, &dst,
                                                        reinterpret_cast<const HALFTONE_SCREEN_SET*>(set), 0);
  for (int p = 0; p < 4; ++p)
    for (LONG cy = 0; cy + 16 <= dh; cy += 16)
      for (LONG cx = 0; cx + 16 <= w; cx += 16) {
        int plane = 0, engine = 0;
        for (LONG y = cy; y < cy + 16; ++y)
          for (LONG x = cx; x < cx + 16; ++x) {
            plane += Pixel(p, x, y);
            engine += (ptrs[p][size_t(y) * rowBytes + x / 8] >> (7 - x % 8)) & 1;
          }
        EXPECT_LE(std::abs(plane - engine), 256 * 12 / 100) << "plane " << p << " cell " << cx << "," << cy;
      }
  EXPECT_NE(pdev_->InkFlags & 0x0E, 0u);
}

// A pattern brush: ink only inside the rectangle, the pattern repeating
// with its period up to the rectangle's last pixel (a rectangle that does
// not start on a byte boundary and is not a whole number of patterns
// wide), the same through a complex clip, and through a call's mask only
// under the mask.
TEST_F(PlaneDrawTest, PatternFillsRepeatUpToTheEdgeAndKeepTheCallsMask) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  Bitmap pattern(8, 8, BMF_24BPP);
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 8; ++x) PutPixel(pattern, BMF_24BPP, x, y, ((x / 4) ^ (y / 4)) & 1 ? 0xFFFFFF : 0);
  BRUSHOBJ* brush = platform::CreatePatternBrushObj(pattern.so, nullptr, surface_);
  ASSERT_NE(brush, nullptr);
  POINTL origin = {0, 0};
  const RECTL rect = {3, 2, 3 + 53, 2 + 21};
  RealizedBrush* rb = static_cast<RealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush));
  ASSERT_NE(rb, nullptr);
  LONG dx = 1, dy = 1;
  GetPatternScale(pdev_, rb, &dx, &dy);
  const LONG periodX = 8 * dx, periodY = 8 * dy;
  auto check = [&](const RECTL& device) {
    int ink = 0, mismatches = 0;
    for (LONG y = 0; y < device.bottom + 4; ++y)
      for (LONG x = 0; x < device.right + 12; ++x) {
        const int v = Pixel(kPlaneBlack, x, y);
        const bool inside = x >= device.left && x < device.right && y >= device.top && y < device.bottom;
        if (!inside) {
          ASSERT_EQ(v, 0) << x << "," << y;
          continue;
        }
        ink += v;
        if (x - periodX >= device.left) mismatches += v != Pixel(kPlaneBlack, x - periodX, y);
        if (y - periodY >= device.top) mismatches += v != Pixel(kPlaneBlack, x, y - periodY);
      }
    // The screen leaves a few of black's pixels without ink; a piece cut
    // short would leave whole columns of the pattern white.
    const int area = (device.right - device.left) * (device.bottom - device.top);
    EXPECT_LE(mismatches, area / 50);
    EXPECT_NEAR(ink, area / 2, area / 5);
  };
  RECTL r = rect;
  ASSERT_TRUE(DrvBitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush, &origin, 0xF0F0));
  const RECTL device = Device(rect);
  check(device);
  const std::vector<BYTE> plain = Snapshot(kPlaneBlack);
  // The same area as a complex clip of two halves: the same pixels.
  ClearPlanes();
  const RECTL halves[2] = {{rect.left, rect.top, rect.left + 20, rect.bottom}, {rect.left + 20, rect.top, rect.right,
                                                                              rect.bottom}};
  CLIPOBJ* clip = platform::CreateClipObj(halves, 2);
  RECTL big = {0, 0, 200, 100};
  ASSERT_TRUE(DrvBitBlt(surface_, nullptr, nullptr, clip, nullptr, &big, nullptr, nullptr, brush, &origin, 0xF0F0));
  EXPECT_EQ(Snapshot(kPlaneBlack), plain);
  platform::DeleteClipObj(clip);
  // Through a mask, as text is drawn: the pattern only under the mask.
  ClearPlanes();
  Bitmap mask(rect.right - rect.left, rect.bottom - rect.top, BMF_1BPP);
  for (LONG y = 0; y < rect.bottom - rect.top; ++y)
    for (LONG x = 0; x < rect.right - rect.left; ++x) PutPixel(mask, BMF_1BPP, x, y, x % 6 < 3);
  r = rect;
  POINTL maskPoint = {0, 0};
  ASSERT_TRUE(DrvBitBlt(surface_, nullptr, mask.so, nullptr, nullptr, &r, nullptr, &maskPoint, brush, &origin, 0xAAF0));
  int ink = 0;
  for (LONG y = device.top; y < device.bottom; ++y)
    for (LONG x = device.left; x < device.right; ++x) {
      const int v = Pixel(kPlaneBlack, x, y);
      const int under = (plain[size_t(y) * pdev_->BytesPerLine + x / 8] >> (7 - x % 8)) & 1;
      ASSERT_EQ(v, (x - device.left) % 6 < 3 ? under : 0) << x << "," << y;
      ink += v;
    }
  EXPECT_GT(ink, 0);
  platform::DeleteBrushObj(brush);
}

// Allocation failures injected at each allocation of a masked fill on a
// rotated page, a pattern fill and source blits through temporary planes
// (a repacked 8-bpp source and a 24-bpp one under SRCAND): every call ends,
// none leaks, and a failed call reports FALSE.
TEST_F(PlaneDrawTest, AllocationFailuresAtEachAllocationLeakNothing) {
  Open(Variant::Color1Bit, zdtest::LandscapeIf(true));
  ASSERT_FALSE(HasFatalFailure());
  Bitmap mask(40, 8, BMF_1BPP), indexed(40, 8, BMF_8BPP), rgb(40, 8, BMF_24BPP), pattern(8, 8, BMF_24BPP);
  memset(mask.so->pvBits, 0xA5, mask.so->cjBits);
  memset(indexed.so->pvBits, 1, indexed.so->cjBits);
  memset(rgb.so->pvBits, 0x40, rgb.so->cjBits);
  memset(pattern.so->pvBits, 0x80, pattern.so->cjBits);
  const ULONG table[2] = {0, 0x808080};
  XLATEOBJ* xlo = platform::CreateXlateTable(table, 2);
  BRUSHOBJ* solid = platform::CreateSolidBrushObj(0x204080);
  // A pattern whose scaled or repeated copy cannot be had is drawn from the
  // brush's own bits (the same picture): that call may still succeed.
  struct Call {
    const char* name;
    bool fallsBack;
    std::function<BOOL()> run;
  };
  std::vector<Call> calls = {
      {"masked fill", false,
       [&] {
         RECTL r = {3, 1, 40, 8};
         POINTL o = {0, 0}, m = {0, 0};
         return DrvBitBlt(surface_, nullptr, mask.so, nullptr, nullptr, &r, nullptr, &m, solid, &o, 0xAAF0);
       }},
      {"pattern fill", true,
       [&] {
         BRUSHOBJ* brush = platform::CreatePatternBrushObj(pattern.so, nullptr, surface_);
         RECTL r = {3, 1, 40, 8};
         POINTL o = {0, 0};
         BOOL ok = DrvBitBlt(surface_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush, &o, 0xF0F0);
         platform::DeleteBrushObj(brush);
         return ok;
       }},
      {"8-bpp copy", false,
       [&] {
         RECTL r = {3, 1, 40, 8};
         POINTL at = {0, 0};
         return DrvCopyBits(surface_, indexed.so, nullptr, xlo, &r, &at);
       }},
      {"24-bpp SRCAND", false,
       [&] {
         RECTL r = {3, 1, 40, 8};
         POINTL o = {0, 0}, at = {0, 0};
         return DrvBitBlt(surface_, rgb.so, nullptr, nullptr, nullptr, &r, &at, nullptr, nullptr, &o, 0x8888);
       }},
  };
  for (Call& c : calls) {
    SCOPED_TRACE(c.name);
    auto call = c.run;
    ASSERT_TRUE(call());  // a first run realizes what later runs reuse
    for (int n = 1; n < 100; ++n) {
      const LONG live = PlatformLiveBlockCount();
      const LONGLONG start = PlatformAllocationCount();
      PlatformFailAllocation(n);
      const BOOL ok = call();
      PlatformFailAllocation(0);
      const LONGLONG made = PlatformAllocationCount() - start;
      EXPECT_EQ(PlatformLiveBlockCount(), live) << "failing allocation " << n;
      if (made < n) {
        EXPECT_TRUE(ok);  // nothing failed
        break;
      }
      if (!c.fallsBack) {
        EXPECT_FALSE(ok) << "failing allocation " << n;
      }
    }
  }
  platform::DeleteBrushObj(solid);
  platform::DeleteXlateObj(xlo);
}

}  // namespace
