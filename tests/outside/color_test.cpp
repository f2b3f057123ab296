// The colour-transform library and the colour module together: the
// transforms the library serialises open in the module, a grey ramp gives
// ink coverage rising with darkness in every plane, and the stretch, clip,
// screen phase and two-bit screens put the bits where the caller asks.
#include <string.h>

#include <numeric>

#include "tests/outside/standin_fixture.h"

namespace outs {
namespace {

// Drives the colour-transform library and the colour module through function pointers bound by
// name, and checks the bits that come out. A test fills a parameter record, has the library build
// and serialise a transform, opens the bytes in the module, and converts a small painted bitmap
// into ink planes whose bits are counted or compared. The bitmap, plane and screen helpers own
// their buffers and hand the module raw pointers into them, so they must outlive the call. The
// fixture keeps the handles it opened and frees them at the end of the test. Some tests pass a
// null transform on purpose, which selects the module's own separation.
struct TransformParams {
  uint32_t colorMatching = 1, mediaFlag = 0, resX = 600, resY = 600, one = 1, kind = 0;
  unsigned char command[228] = {};
  uint32_t three = 3, blackHandling = 0, zero = 0, renderFlag = 0, modeFlag = 0;
};
// The library receives the record through an untyped pointer, so its layout is the interface: six
// 4-byte fields, 228 command bytes and five more 4-byte fields make 24 + 228 + 20 = 272. A field
// added, dropped or widened would shift what the library reads.
static_assert(sizeof(TransformParams) == 272);
// Also passed as an untyped pointer, so the order and width of the four integers matter. Zero in
// both sliders is the setting the other tests compare against.
struct AdjustParams {
  int32_t brightness = 0, contrast = 0, spare[2] = {0, 0};
};

using PFN_Create = HANDLE(WINAPI*)(const void*, const void*, DWORD, DWORD, const char*);
using PFN_CopyHToM = DWORD(WINAPI*)(HANDLE, void*, DWORD*);
using PFN_Delete = BOOL(WINAPI*)(HANDLE);
using PFN_Gamma = BOOL(WINAPI*)(const void*, const BYTE*, BYTE*);

// A source bitmap of 24-bit pixels, top-down: red, green, blue as the bits
// of a drawing surface (COLOR_SOURCE_SURFACE), blue, green, red as BI_RGB.
struct Source {
  // The header describes the bits below, and the tests pass the two separately; a test may
  // therefore spoil the header alone while the pixels stay as painted.
  BITMAPINFOHEADER header{};
  std::vector<unsigned char> bits;
  unsigned stride = 0;
  Source(unsigned width, unsigned rows, DWORD compression = COLOR_SOURCE_SURFACE) {
    // Rows are padded to four bytes, as Windows bitmaps require: 2 pixels take 6 bytes and become
    // 8, 5 pixels take 15 and become 16, while 16 pixels take exactly 48.
    stride = (width * 3 + 3) & ~3u;
    // Everything starts as 0xFF, padding included, so what a test does not paint is white and
    // takes no ink.
    bits.assign(size_t(stride) * rows, 0xFF);
    header.biSize = 40;
    header.biWidth = LONG(width);
    // A negative height marks the rows as top-down, so row 0 of the buffer is the top of the
    // picture and Fill can address rows directly.
    header.biHeight = -LONG(rows);
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = compression;
    // The size covers the padding too: 16 x 4 pixels give 48 * 4 = 192 bytes. A smaller value
    // makes the conversion fail, which one of the bad-call cases relies on.
    header.biSizeImage = DWORD(bits.size());
  }
  // Paints the half-open area x0 to x1 - 1, y0 to y1 - 1. The bounds are not checked against the
  // bitmap, so the caller must keep them inside it.
  void Fill(unsigned x0, unsigned y0, unsigned x1, unsigned y1, unsigned char r, unsigned char g, unsigned char b) {
    for (unsigned y = y0; y < y1; ++y)
      for (unsigned x = x0; x < x1; ++x) {
        unsigned char* p = bits.data() + size_t(y) * stride + x * 3;
        // The byte order follows the header's compression at the time of the call, so a colour is
        // always given as red, green, blue and lands in the order the module is told to expect.
        const bool surface = header.biCompression == COLOR_SOURCE_SURFACE;
        p[0] = surface ? r : b;
        p[1] = g;
        p[2] = surface ? b : r;
      }
  }
};

// Four planes and their descriptor.
struct Planes {
  // Four buffers exist even when fewer are handed out, which lets a test look at a withheld plane
  // and see that it stayed untouched.
  std::vector<Plane> planes;
  PLANE_BAND_DESCRIPTOR desc{};
  Planes(unsigned width, unsigned rows, unsigned bpp = 1, unsigned count = 4) {
    for (int i = 0; i < 4; ++i) planes.emplace_back(width * bpp, rows);
    desc.width = width;
    desc.rows = rows;
    desc.rowBytes = planes[0].rowBytes;
    desc.planeCount = count;
    desc.bitsPerPixel = bpp;
    // The pointers are taken once the buffers above exist, and they point into this object, so the
    // planes must not be resized afterwards. With a count other than 4 just index 3, black, is
    // handed over and the colour entries are null.
    for (int i = 0; i < 4; ++i) desc.planes[i] = (count == 4 || i == 3) ? planes[size_t(i)].bits.data() : nullptr;
  }
  // Adds up the set bits in columns x0 to x1 - 1 over the full height of one plane. For one-bit
  // planes that is the number of inked pixels.
  unsigned Count(int plane, unsigned x0, unsigned x1) const {
    unsigned n = 0;
    const Plane& p = planes[size_t(plane)];
    for (unsigned y = 0; y < p.rows; ++y)
      for (unsigned x = x0; x < x1; ++x) n += p.Get(x, y);
    return n;
  }
};

// A screen set whose planes all use one matrix.
struct Screens {
  // Value-initialised, so phases, level table and level count start at zero or null until a test
  // sets them.
  HALFTONE_SCREEN_SET set{};
  std::vector<unsigned char> matrix;
  std::vector<unsigned char> levels;
  Screens(unsigned width, unsigned height, std::vector<unsigned char> m) : matrix(std::move(m)) {
    set.kind = 1;
    for (PLANE_SCREEN& s : set.planes) {
      s.width = s.width2 = width;
      s.height = height;
      // The planes share this object's matrix buffer. Moving a Screens keeps the buffer and the
      // pointers valid, but a copy would still point at the matrix of the original.
      s.matrix = matrix.data();
    }
  }
};

// A 16 x 16 dispersed screen holding every threshold 0-255 once: a level L
// inks about L / 256 of the pixels.
Screens Dispersed() {
  std::vector<unsigned char> m(256);
  for (unsigned y = 0; y < 16; ++y)
    for (unsigned x = 0; x < 16; ++x) {
      unsigned v = 0;
      // The pair (x ^ y, y) differs for each of the 256 cells, and its eight bits are interleaved
      // into v, so no threshold repeats. For x = 1, y = 0 the pair is (1, 0) and v is 2; for x =
      // 15, y = 0 it is (15, 0) and v is binary 10101010, 170.
      unsigned a = x ^ y, b = y;
      for (int bit = 3; bit >= 0; --bit) v = (v << 2) | (((a >> bit) & 1) << 1) | ((b >> bit) & 1);
      m[y * 16 + x] = (unsigned char)v;
    }
  return Screens(16, 16, m);
}

// Fixture that binds the entries of both libraries once per test. Blob goes from parameters to
// serialised bytes, Open from bytes to a module handle, and Transform chains the two.
class ColorModuleTest : public StandIns {
 protected:
  void SetUp() override {
    StandIns::SetUp();
    cms_ = Load(kColorModule);
    ctl_ = Load(kColorTransform);
    ASSERT_TRUE(cms_ && ctl_);
    open_ = Bind<PFN_CopyColorTransformMToH>(cms_, "CopyColorTransformMToH");
    free_ = Bind<PFN_FreeColorTransform>(cms_, "FreeColorTransform");
    colors_ = Bind<PFN_TranslateColors>(cms_, "TranslateColors");
    stretch_ = Bind<PFN_TranslateStretchRGBBitmapToBinary>(cms_, "TranslateStretchRGBBitmapToBinary");
    grey_ = Bind<PFN_TranslateStretchRGBBitmapToGrayBinary>(cms_, "TranslateStretchRGBBitmapToGrayBinary");
    sc_ = Bind<PFN_TranslateStretchRGBBitmapToBinarySC>(cms_, "TranslateStretchRGBBitmapToBinarySC");
    create_ = Bind<PFN_Create>(ctl_, "CreateColorTransformCCMCache");
    copy_ = Bind<PFN_CopyHToM>(ctl_, "CopyColorTransformHToM");
    delete_ = Bind<PFN_Delete>(ctl_, "DeleteColorTransform");
    gamma_ = Bind<PFN_Gamma>(ctl_, "DCS_GetGammaResource2");
    // Checked in one go before a test body runs, because the tests call through these pointers
    // without looking at them again.
    ASSERT_TRUE(open_ && free_ && colors_ && stretch_ && grey_ && sc_ && create_ && copy_ && delete_ && gamma_);
  }
  void TearDown() override {
    // The handles go back through the module's own function before the base class is torn down.
    // GoogleTest calls TearDown even after a failed SetUp; the list is empty then, so a free_ that
    // was never bound is not called.
    for (HANDLE t : transforms_) free_(t);
    StandIns::TearDown();
  }
  // The serialised transform, as the user-interface plug-in gets it.
  std::vector<unsigned char> Blob(const TransformParams& p, const AdjustParams& a = AdjustParams()) {
    HANDLE t = create_(&p, &a, 3, 1, "C:\\cache\\ZDHGCMS0.BIN");
    // A non-fatal check followed by a return, since the fatal ASSERT macros cannot be used in a
    // function that returns a value. The caller gets an empty vector on failure.
    EXPECT_NE(t, nullptr);
    if (!t) return {};
    DWORD size = 0;
    // The usual two calls: with a null buffer the library tells the size, both as its result and
    // through the pointer, and the second call fills a buffer of that size. An ICC profile begins
    // with a 128-byte header, so a result with any content must be longer than that.
    DWORD need = copy_(t, nullptr, &size);
    EXPECT_GT(need, 128u);
    EXPECT_EQ(size, need);
    std::vector<unsigned char> blob(need);
    EXPECT_EQ(copy_(t, blob.data(), &size), need);
    // The bytes were copied out above, so the library's handle can go before the module ever sees
    // the transform.
    EXPECT_TRUE(delete_(t));
    return blob;
  }
  HANDLE Open(const std::vector<unsigned char>& blob) {
    HANDLE t = open_(blob.data());
    // Only handles that opened are kept for TearDown. Tests must not free a handle obtained here
    // themselves, or it would be freed twice.
    if (t) transforms_.push_back(t);
    return t;
  }
  HANDLE Transform(const TransformParams& p, const AdjustParams& a = AdjustParams()) { return Open(Blob(p, a)); }

  HMODULE cms_ = nullptr, ctl_ = nullptr;
  PFN_CopyColorTransformMToH open_ = nullptr;
  PFN_FreeColorTransform free_ = nullptr;
  PFN_TranslateColors colors_ = nullptr;
  PFN_TranslateStretchRGBBitmapToBinary stretch_ = nullptr;
  PFN_TranslateStretchRGBBitmapToGrayBinary grey_ = nullptr;
  PFN_TranslateStretchRGBBitmapToBinarySC sc_ = nullptr;
  PFN_Create create_ = nullptr;
  PFN_CopyHToM copy_ = nullptr;
  PFN_Delete delete_ = nullptr;
  PFN_Gamma gamma_ = nullptr;
  std::vector<HANDLE> transforms_;
};

// The patch side is twice the side of the 16 x 16 screen, so a patch holds four whole screen
// cells, 1024 pixels, and its count does not depend on where the patch begins.
constexpr unsigned kPatches = 16, kPatch = 32;

// Ink pixels per patch of a ramp from white to black, per plane.
std::vector<std::vector<unsigned>> RampCoverage(PFN_TranslateStretchRGBBitmapToBinary entry, HANDLE transform,
                                                unsigned planeCount, const AdjustParams* = nullptr) {
  Source src(kPatches * kPatch, kPatch);
  for (unsigned i = 0; i < kPatches; ++i) {
    // Sixteen steps of 17 span the range exactly: patch 0 is 255, patch 8 is 255 - 136 = 119 and
    // patch 15 is 0. Equal red, green and blue make the byte order irrelevant here.
    unsigned char v = (unsigned char)(255 - i * 17);
    src.Fill(i * kPatch, 0, (i + 1) * kPatch, kPatch, v, v, v);
  }
  Planes out(kPatches * kPatch, kPatch, 1, planeCount);
  Screens screens = Dispersed();
  RECTL rect = {0, 0, LONG(kPatches * kPatch), LONG(kPatch)};
  // Source, destination and clip are one rectangle, so the conversion is 1:1 and each patch stays
  // in its own columns. The grey entry has the same signature and can be passed in place of the
  // colour one.
  DWORD result = entry(transform, src.bits.data(), &src.header, &rect, &rect, &out.desc, &rect, &screens.set, 0);
  EXPECT_NE(result, 0u);
  // The result has four rows whatever the plane count; planes that were not handed over simply
  // count as zero.
  std::vector<std::vector<unsigned>> coverage(4, std::vector<unsigned>(kPatches));
  for (int p = 0; p < 4; ++p)
    for (unsigned i = 0; i < kPatches; ++i) coverage[size_t(p)][i] = out.Count(p, i * kPatch, (i + 1) * kPatch);
  return coverage;
}

// Equal neighbours are accepted, since a light grey may still round to no ink, but the end must
// lie above the middle. For 16 patches, patch 15 is compared with patch 8 and patch 10 must have
// ink; for a ramp cut to 13 these are patches 12, 6 and 8.
void ExpectRising(const std::vector<unsigned>& c, const char* plane) {
  EXPECT_EQ(c.front(), 0u) << plane << ": white takes no ink";
  for (size_t i = 1; i < c.size(); ++i) EXPECT_GE(c[i], c[i - 1]) << plane << " patch " << i;
  EXPECT_GT(c.back(), c[c.size() / 2]) << plane;
  EXPECT_GT(c[c.size() / 2 + 2], 0u) << plane << ": ink from the middle greys on";
}

struct RampCase {
  const char* name;
  uint32_t kind, mediaFlag;
  int32_t brightness, contrast;
  uint32_t colorMatching = 0;   // 0: the darker matching
  unsigned char command = 0;    // first byte of the colour-matching command data
};
// GoogleTest finds this overload through the argument's namespace and shows the case name in its
// messages; without it the record would be printed as raw bytes.
void PrintTo(const RampCase& c, std::ostream* os) { *os << c.name; }
class GreyRamp : public ColorModuleTest, public ::testing::WithParamInterface<RampCase> {};

// A job that asks for a colour matching of its own prints its greys with
// all four inks.
TEST_P(GreyRamp, InksRiseWithDarknessInEveryPlane) {
  // Fields not set here keep their defaults, so the cases differ in just the six values copied
  // from the parameter.
  TransformParams p;
  p.kind = GetParam().kind;
  p.mediaFlag = GetParam().mediaFlag;
  p.colorMatching = GetParam().colorMatching;
  p.command[0] = GetParam().command;
  AdjustParams a;
  a.brightness = GetParam().brightness;
  a.contrast = GetParam().contrast;
  HANDLE t = Transform(p, a);
  ASSERT_NE(t, nullptr);
  auto coverage = RampCoverage(stretch_, t, 4);
  const char* names[] = {"cyan", "magenta", "yellow", "black"};
  // Under the ink limit of the heavy media the colour inks give way to
  // black in the darkest patches: they rise up to the patch before.
  const size_t limited = GetParam().mediaFlag ? 3 : 0;
  for (int plane = 0; plane < 4; ++plane) {
    std::vector<unsigned> c = coverage[size_t(plane)];
    // For the heavy media the last three patches are dropped from the colour planes, leaving
    // patches 0 to 12. Black is still checked over all 16.
    if (plane < 3) c.resize(c.size() - limited);
    ExpectRising(c, names[plane]);
  }
  // Black dominates the darkest patch, and the inks stay under the limit.
  unsigned total = 0;
  for (int plane = 0; plane < 3; ++plane) {
    EXPECT_GT(coverage[3].back(), coverage[size_t(plane)].back()) << names[plane];
    total += coverage[size_t(plane)].back();
  }
  total += coverage[3].back();
  // The limit is a sum over the four planes in units of a full patch: 3.0 * 1024 = 3072 pixels, or
  // 2867 for the heavy media. The 1024 / 50 = 20 extra pixels leave room for the rounding of the
  // screen.
  EXPECT_LE(total, kPatch * kPatch * (GetParam().mediaFlag ? 2.8 : 3.0) + kPatch * kPatch / 50);
}

INSTANTIATE_TEST_SUITE_P(Transforms, GreyRamp,
                         ::testing::Values(RampCase{"DarkerMatchingImages", 0, 0, 0, 0},
                                           RampCase{"DarkerMatchingHeavyMedia", 0, 1, 0, 0},
                                           RampCase{"DarkerMatchingBrighterWithContrast", 0, 0, 20, 20},
                                           RampCase{"MatchingSettingImages", 0, 0, 0, 0, 1, 0x5A}),
                         [](const ::testing::TestParamInfo<RampCase>& info) { return std::string(info.param.name); });

// Black and the greys of every other job print with black alone (no colour
// fringes around text and lines), with or without a transform, while
// colours keep their inks.
class NeutralRamp : public ColorModuleTest, public ::testing::WithParamInterface<RampCase> {};

// The transforms keep the default colorMatching of 1 and an empty command, unlike those of
// GreyRamp, which is why the same grey ramp is expected to leave the colour planes dry here.
TEST_P(NeutralRamp, GreysPrintWithBlackAloneAndColoursKeepTheirInks) {
  HANDLE t = nullptr;  // the module's own separation
  if (std::string(GetParam().name) != "NoTransform") {
    TransformParams p;
    p.kind = GetParam().kind;
    p.mediaFlag = GetParam().mediaFlag;
    AdjustParams a;
    a.brightness = GetParam().brightness;
    a.contrast = GetParam().contrast;
    t = Transform(p, a);
    ASSERT_NE(t, nullptr);
  }
  auto coverage = RampCoverage(stretch_, t, 4);
  const char* names[] = {"cyan", "magenta", "yellow"};
  for (int plane = 0; plane < 3; ++plane)
    EXPECT_EQ(std::accumulate(coverage[size_t(plane)].begin(), coverage[size_t(plane)].end(), 0u), 0u)
        << names[plane] << " under a grey";
  ExpectRising(coverage[3], "black");
  // The product is formed before the division, so the bound is 8192 / 10 = 819 of the 1024 pixels.
  EXPECT_GT(coverage[3].back(), kPatch * kPatch * 8 / 10) << "black is close to solid black";

  // Red, blue and a brown keep their colour inks.
  Source src(3 * kPatch, kPatch);
  // Three patches side by side, checked by column range below. They guard against a separation
  // that keeps greys neutral by dropping the colour inks altogether.
  src.Fill(0, 0, kPatch, kPatch, 255, 0, 0);
  src.Fill(kPatch, 0, 2 * kPatch, kPatch, 0, 0, 255);
  src.Fill(2 * kPatch, 0, 3 * kPatch, kPatch, 150, 100, 50);
  Planes out(3 * kPatch, kPatch);
  Screens screens = Dispersed();
  RECTL rect = {0, 0, LONG(3 * kPatch), LONG(kPatch)};
  ASSERT_NE(stretch_(t, src.bits.data(), &src.header, &rect, &rect, &out.desc, &rect, &screens.set, 0), 0u);
  EXPECT_GT(out.Count(1, 0, kPatch), 0u) << "magenta of red";
  EXPECT_GT(out.Count(2, 0, kPatch), 0u) << "yellow of red";
  EXPECT_GT(out.Count(0, kPatch, 2 * kPatch), 0u) << "cyan of blue";
  EXPECT_GT(out.Count(1, 2 * kPatch, 3 * kPatch), 0u) << "magenta of brown";
  EXPECT_GT(out.Count(2, 2 * kPatch, 3 * kPatch), 0u) << "yellow of brown";
}

INSTANTIATE_TEST_SUITE_P(Transforms, NeutralRamp,
                         ::testing::Values(RampCase{"NoTransform", 0, 0, 0, 0}, RampCase{"Images", 0, 0, 0, 0, 1},
                                           RampCase{"Graphics", 1, 0, 0, 0, 1},
                                           RampCase{"HeavyMedia", 0, 1, 0, 0, 1},
                                           RampCase{"BrighterWithContrast", 0, 0, 20, 20, 1}),
                         [](const ::testing::TestParamInfo<RampCase>& info) { return std::string(info.param.name); });

// The same transform goes through the grey entry with one plane and then through the colour entry
// with four. In the grey run patch 8 has level 8 * 17 = 136 and should ink about 136 * 4 = 544
// pixels, within 8 percent of a patch, some 81 pixels.
TEST_F(ColorModuleTest, MonochromeRampPrintsWithBlackAloneAndRisesWithDarkness) {
  TransformParams p;
  p.blackHandling = 1;
  HANDLE t = Transform(p);
  ASSERT_NE(t, nullptr);
  auto coverage = RampCoverage(grey_, t, 1);
  ExpectRising(coverage[3], "black");
  // Close to the darkness of each patch (a level L inks L / 256 of a cell).
  for (unsigned i = 0; i < kPatches; ++i)
    EXPECT_NEAR(double(coverage[3][i]), double(i * 17) / 256.0 * kPatch * kPatch, kPatch * kPatch * 0.08) << i;
  // A colour transform whose neutrals are black only leaves the colours dry.
  auto colour = RampCoverage(stretch_, t, 4);
  for (int plane = 0; plane < 3; ++plane)
    EXPECT_EQ(std::accumulate(colour[plane].begin(), colour[plane].end(), 0u), 0u);
}

// Ink is summed over all patches and planes, so the test does not depend on which ink carries the
// greys. At least 5 percent less is asked for, so that a change of a few stray pixels does not
// pass as lighter.
TEST_F(ColorModuleTest, BrightnessFromTheLibraryLightensThePrint) {
  HANDLE plain = Transform(TransformParams());
  AdjustParams brighter;
  brighter.brightness = 40;
  HANDLE bright = Transform(TransformParams(), brighter);
  ASSERT_TRUE(plain && bright);
  auto a = RampCoverage(stretch_, plain, 4), b = RampCoverage(stretch_, bright, 4);
  unsigned inkA = 0, inkB = 0;
  for (int p = 0; p < 4; ++p) {
    inkA += std::accumulate(a[p].begin(), a[p].end(), 0u);
    inkB += std::accumulate(b[p].begin(), b[p].end(), 0u);
  }
  EXPECT_LT(inkB, inkA * 95 / 100);
}

TEST_F(ColorModuleTest, TranslateColorsGivesLevelsInTheLowByte) {
  HANDLE t = Transform(TransformParams());
  ASSERT_NE(t, nullptr);
  // Three colours of three 16-bit channels: white, black and red. They come back as four words
  // each, so out[0] to out[3] belong to white, out[4] to out[7] to black and out[8] on to red.
  const WORD in[] = {0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0xFFFF, 0, 0};
  WORD out[12];
  // Each word starts as 0xEEEE, so a level written to the low byte alone would leave the high byte
  // set and fail the comparisons with 0 and 255.
  memset(out, 0xEE, sizeof out);
  ASSERT_TRUE(colors_(t, in, 3, COLOR_KIND_RGB, out, COLOR_KIND_CMYK));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], 0) << "white";
  for (int i = 4; i < 7; ++i) EXPECT_EQ(out[i], 0) << "no colour ink under black";
  EXPECT_GT(out[7], 240) << "black ink of black";
  EXPECT_LE(out[7], 255);
  EXPECT_LT(out[8], 40) << "red takes little cyan";
  EXPECT_GT(out[9], 200);
  EXPECT_GT(out[10], 200);
  // An unaccepted source kind, an unaccepted target kind and a null source are each refused with
  // false.
  EXPECT_FALSE(colors_(t, in, 1, 3, out, COLOR_KIND_CMYK));
  EXPECT_FALSE(colors_(t, in, 1, COLOR_KIND_RGB, out, 6));
  EXPECT_FALSE(colors_(t, nullptr, 1, COLOR_KIND_RGB, out, COLOR_KIND_CMYK));
}

TEST_F(ColorModuleTest, OpeningRefusesWhatIsNotTheLibrarysDeviceLink) {
  std::vector<unsigned char> blob = Blob(TransformParams());
  ASSERT_FALSE(blob.empty());
  // Opening takes a pointer and no length, so it must judge by the bytes themselves. The buffer
  // keeps the length of the real blob.
  std::vector<unsigned char> garbage(blob.size(), 0x5A);
  EXPECT_EQ(open_(garbage.data()), nullptr);
  std::vector<unsigned char> wrongClass = blob;
  // Bytes 12 to 15 of an ICC header hold the profile class. Changing just these to the printer
  // class leaves a blob that is otherwise intact, so the refusal rests on the class.
  memcpy(wrongClass.data() + 12, "prtr", 4);
  EXPECT_EQ(open_(wrongClass.data()), nullptr);
  std::vector<unsigned char> huge = blob;
  // An ICC profile starts with its size, high byte first, so this claims roughly two gigabytes.
  // The module has to turn it down from the header, since the buffer behind it is far smaller.
  huge[0] = 0x7F;  // a size no blob has
  EXPECT_EQ(open_(huge.data()), nullptr);
  EXPECT_EQ(open_(nullptr), nullptr);
  EXPECT_EQ(free_(nullptr), nullptr);
}

TEST_F(ColorModuleTest, LibraryRefusesMissingRecordsAndShortBuffers) {
  AdjustParams a;
  TransformParams p;
  EXPECT_EQ(create_(nullptr, &a, 3, 1, "x"), nullptr);
  EXPECT_EQ(create_(&p, nullptr, 3, 1, "x"), nullptr);
  // A null cache file name is accepted, while either record missing is refused above.
  HANDLE t = create_(&p, &a, 3, 1, nullptr);
  ASSERT_NE(t, nullptr);
  DWORD size = 0;
  DWORD need = copy_(t, nullptr, &size);
  std::vector<unsigned char> buffer(need);
  // One byte too few is the tightest failing case. The call returns 0 and replaces the size with
  // the one needed, so a caller can allocate and try again.
  DWORD small = need - 1;
  EXPECT_EQ(copy_(t, buffer.data(), &small), 0u);
  EXPECT_EQ(small, need) << "the size needed is told";
  EXPECT_EQ(copy_(nullptr, nullptr, &size), 0u);
  EXPECT_TRUE(delete_(t));
  EXPECT_FALSE(delete_(nullptr));
}

TEST_F(ColorModuleTest, GammaCurvesRiseAndFollowMediaAndReading) {
  unsigned char params[72] = {};
  // The two resolutions are 16-bit values stored low byte first: 600 is 0x0258, giving the bytes
  // 0x58 and 0x02.
  params[0] = 600 & 0xFF;
  params[1] = 600 >> 8;
  params[2] = 600 & 0xFF;
  params[3] = 600 >> 8;
  params[8] = 1;
  params[16] = 1;
  // A result holds four curves of 256 bytes, one per ink, so curve p starts at p * 256 and ends at
  // p * 256 + 255.
  BYTE plain[1024], heavy[1024], read[1024];
  ASSERT_TRUE(gamma_(params, nullptr, plain));
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(plain[p * 256], 0);
    EXPECT_EQ(plain[p * 256 + 255], 255);
    for (int k = 1; k < 256; ++k) EXPECT_GE(plain[p * 256 + k], plain[p * 256 + k - 1]);
  }
  params[4] = 1;
  ASSERT_TRUE(gamma_(params, nullptr, heavy));
  EXPECT_LT(heavy[128], plain[128]) << "heavy media: thresholds rise, less ink";
  // The media byte is put back first, so the next curves differ from the plain ones by the reading
  // alone.
  params[4] = 0;
  BYTE reading[512] = {};
  reading[0] = 200;  // cyan measured darker than half
  ASSERT_TRUE(gamma_(params, reading, read));
  EXPECT_LT(read[128], plain[128]);
  // Only the first curve may change: the comparison skips its 256 bytes and covers the other
  // three, 3 * 256 = 768.
  EXPECT_EQ(memcmp(read + 256, plain + 256, 768), 0) << "unmeasured planes keep their curve";
  EXPECT_FALSE(gamma_(nullptr, nullptr, plain));
  EXPECT_FALSE(gamma_(params, nullptr, nullptr));
}

// A screen of one threshold 0: every level above 0 inks.
Screens Solid() { return Screens(1, 1, {0}); }

// A transform that puts black on all four inks: the colours of a job of the
// darker matching.
TransformParams DarkerMatching() {
  TransformParams p;
  p.colorMatching = 0;
  return p;
}

TEST_F(ColorModuleTest, StretchMapsSourcePixelsOntoTheDestination) {
  Source src(2, 1);
  src.Fill(0, 0, 1, 1, 0, 0, 0);  // black | white
  Planes out(16, 2);
  Screens screens = Solid();
  // Two source pixels spread over eight columns and one row over two, so each source pixel covers
  // a 4 x 2 block.
  RECTL s = {0, 0, 2, 1}, d = {0, 0, 8, 2};
  HANDLE t = Transform(DarkerMatching());
  ASSERT_NE(t, nullptr);
  DWORD r = stretch_(t, src.bits.data(), &src.header, &s, &d, &out.desc, &d, &screens.set, 0);
  EXPECT_EQ(r, DWORD(COLOR_RESULT_OK | COLOR_INK_CYAN | COLOR_INK_MAGENTA | COLOR_INK_YELLOW | COLOR_INK_BLACK));
  for (int p = 0; p < 4; ++p)
    for (unsigned y = 0; y < 2; ++y) {
      // The highest bit of a byte is the leftmost pixel: four black and four white pixels read
      // 11110000. The second byte lies right of the destination and must stay clear.
      EXPECT_EQ(out.planes[size_t(p)].bits[y * 2], 0xF0) << p;
      EXPECT_EQ(out.planes[size_t(p)].bits[y * 2 + 1], 0x00) << p;
    }
}

TEST_F(ColorModuleTest, ClipKeepsTheBitsAroundTheArea) {
  Source src(2, 1);
  src.Fill(0, 0, 1, 1, 0, 0, 0);
  Planes out(16, 2);
  // The planes start fully inked, so a bit that the conversion clears by mistake shows up just as
  // one it sets.
  for (Plane& p : out.planes) std::fill(p.bits.begin(), p.bits.end(), 0xFF);
  Screens screens = Solid();
  RECTL s = {0, 0, 2, 1}, d = {0, 0, 8, 2}, clip = {2, 1, 6, 2};
  ASSERT_NE(stretch_(nullptr, src.bits.data(), &src.header, &s, &d, &out.desc, &clip, &screens.set, 0), 0u);
  EXPECT_EQ(out.planes[3].bits[0], 0xFF) << "row 0 is outside the clip";
  // The clip does not move the stretch: white still begins at column 4, counted from the
  // destination's edge. Row 1 therefore reads 11 kept, 11 black, 00 white, 11 kept, which is
  // 11110011.
  EXPECT_EQ(out.planes[3].bits[2], 0xF3) << "pixels 2-3 black, 4-5 white, the rest kept";
  EXPECT_EQ(out.planes[3].bits[3], 0xFF);
  // A clip outside the destination draws nothing and succeeds.
  RECTL away = {100, 100, 200, 200};
  // Nothing to draw is told apart from failure: the result is the plain success value without an
  // ink bit, whereas a refused call returns 0.
  EXPECT_EQ(stretch_(nullptr, src.bits.data(), &src.header, &s, &d, &out.desc, &away, &screens.set, 0),
            DWORD(COLOR_RESULT_OK));
}

// One solid colour in one source byte order, with the colour inks it must produce. Black is
// expected to stay empty in each case.
struct PrimaryCase {
  const char* name;
  DWORD compression;
  unsigned char r, g, b;
  bool cyan, magenta, yellow;
};
void PrintTo(const PrimaryCase& c, std::ostream* os) { *os << c.name; }
class Primaries : public ColorModuleTest, public ::testing::WithParamInterface<PrimaryCase> {};

// Each source byte order gives the inks of its colour: red is magenta and
// yellow without cyan, blue cyan and magenta without yellow.
TEST_P(Primaries, ReadTheSourceInItsByteOrder) {
  const PrimaryCase& c = GetParam();
  HANDLE t = Transform(TransformParams());
  ASSERT_NE(t, nullptr);
  Source src(16, 4, c.compression);
  src.Fill(0, 0, 16, 4, c.r, c.g, c.b);
  Planes out(16, 4);
  Screens screens(1, 1, {127});  // inks levels above the middle
  RECTL rect = {0, 0, 16, 4};
  DWORD r = stretch_(t, src.bits.data(), &src.header, &rect, &rect, &out.desc, &rect, &screens.set, 0);
  ASSERT_NE(r, 0u);
  const bool want[4] = {c.cyan, c.magenta, c.yellow, false};
  const char* names[] = {"cyan", "magenta", "yellow", "black"};
  for (int p = 0; p < 4; ++p) {
    // The single threshold makes a plane all or nothing for a solid colour: 16 * 4 = 64 pixels or
    // none. A small share of another ink stays under the threshold and does not count.
    EXPECT_EQ(out.Count(p, 0, 16), want[p] ? 64u : 0u) << names[p];
    // The ink bits of the result lie next to each other in plane order, so shifting the cyan bit
    // by p gives the bit of plane p. A plane left without ink must not be reported.
    EXPECT_EQ((r & DWORD(COLOR_INK_CYAN << p)) != 0, want[p]) << names[p];
  }
}

INSTANTIATE_TEST_SUITE_P(
    ByteOrders, Primaries,
    ::testing::Values(PrimaryCase{"RedSurface", COLOR_SOURCE_SURFACE, 255, 0, 0, false, true, true},
                      PrimaryCase{"BlueSurface", COLOR_SOURCE_SURFACE, 0, 0, 255, true, true, false},
                      PrimaryCase{"RedBitmap", 0, 255, 0, 0, false, true, true},
                      PrimaryCase{"BlueBitmap", 0, 0, 0, 255, true, true, false}),
    [](const ::testing::TestParamInfo<PrimaryCase>& info) { return std::string(info.param.name); });

// The two phases and the destination's left edge are the inputs; row0 and row1 are the eight
// destination pixels expected in each row, leftmost in the highest bit.
struct PhaseCase {
  const char* name;
  unsigned phaseX, phaseY;
  LONG left;
  unsigned char row0, row1;
};
void PrintTo(const PhaseCase& c, std::ostream* os) { *os << c.name; }
class ScreenPhase : public ColorModuleTest, public ::testing::WithParamInterface<PhaseCase> {};

// Column x takes screen column (x + phaseX) mod 4. Without a phase row 0 inks x = 0 and 4, which
// is 10001000 or 0x88; with phaseX 1 it inks x = 3 and 7, giving 0x11. A phaseY of 1 swaps the two
// rows. The grey lies below the threshold 255, so the other cells stay white.
TEST_P(ScreenPhase, AnchorsTheScreenAtTheDestinationWithThePhase) {
  const PhaseCase& c = GetParam();
  // 4 x 2 screen: row 0 inks mid grey at its column 0, row 1 at column 2.
  Screens screens(4, 2, {0, 255, 255, 255, 255, 255, 0, 255});
  for (PLANE_SCREEN& s : screens.set.planes) {
    s.phaseX = c.phaseX;
    s.phaseY = c.phaseY;
  }
  Source src(8, 2);
  src.Fill(0, 0, 8, 2, 128, 128, 128);
  Planes out(16, 2, 1, 1);
  RECTL s = {0, 0, 8, 2}, d = {c.left, 0, c.left + 8, 2};
  ASSERT_NE(grey_(nullptr, src.bits.data(), &src.header, &s, &d, &out.desc, &d, &screens.set, 0), 0u);
  unsigned shift = unsigned(c.left);
  auto bitsAt = [&](unsigned y) {
    unsigned v = (out.planes[3].bits[y * 2] << 8) | out.planes[3].bits[y * 2 + 1];
    // Brings the destination's first pixel to the top bit. With the left edge at 3, ink at columns
    // 3 and 7 is 0x1100; shifted left by 3 it is 0x8800, and the upper byte gives 0x88, as for a
    // destination at 0.
    return (unsigned char)((v << shift) >> 8);
  };
  EXPECT_EQ(bitsAt(0), c.row0);
  EXPECT_EQ(bitsAt(1), c.row1);
}

INSTANTIATE_TEST_SUITE_P(Phases, ScreenPhase,
                         ::testing::Values(PhaseCase{"NoPhase", 0, 0, 0, 0x88, 0x22},
                                           PhaseCase{"PhaseX1", 1, 0, 0, 0x11, 0x44},
                                           PhaseCase{"PhaseY1", 0, 1, 0, 0x22, 0x88},
                                           PhaseCase{"DestinationAt3", 0, 0, 3, 0x88, 0x22}),
                         [](const ::testing::TestParamInfo<PhaseCase>& info) { return std::string(info.param.name); });

TEST_F(ColorModuleTest, TwoBitPlanesTakeTheLevelTableValues) {
  // Index 0 gives 3 and index 1 gives 1 for every level but 0.
  Screens screens(2, 1, {0, 1});
  // The table has one row per level and one entry per matrix index, found at level * 2 + index.
  // Level 0 keeps its zeros, so white prints nothing.
  screens.levels.assign(2 * 256, 0);
  for (int level = 1; level < 256; ++level) {
    screens.levels[size_t(level) * 2] = 3;
    screens.levels[size_t(level) * 2 + 1] = 1;
  }
  for (PLANE_SCREEN& s : screens.set.planes) {
    // The pointer is taken after the table has its final size; growing the vector later could
    // leave it dangling.
    s.levelTable = screens.levels.data();
    s.levelCount = 2;
  }
  Source src(6, 1);
  src.Fill(0, 0, 4, 1, 128, 128, 128);  // four grey pixels, two white
  Planes out(8, 1, 2, 1);
  RECTL s = {0, 0, 6, 1};
  ASSERT_NE(grey_(nullptr, src.bits.data(), &src.header, &s, &s, &out.desc, &s, &screens.set, 0), 0u);
  // The four greys alternate between index 0 and 1 and give 3, 1, 3, 1, or 11 01 11 01 = 0xDD. The
  // second byte holds the two white pixels and two beyond the area.
  EXPECT_EQ(out.planes[3].bits[0], 0xDD);
  EXPECT_EQ(out.planes[3].bits[1], 0x00);
}

TEST_F(ColorModuleTest, PlanesWithoutAScreenUseTheBuiltInOne) {
  Source src(64, 64);
  src.Fill(0, 0, 64, 64, 128, 128, 128);
  RECTL r = {0, 0, 64, 64};
  const HALFTONE_SCREEN_SET empty{};
  // Both ways of giving no screen are tried: no set at all, and a set whose matrix pointers are
  // null.
  for (const HALFTONE_SCREEN_SET* set : {static_cast<const HALFTONE_SCREEN_SET*>(nullptr), &empty}) {
    Planes out(64, 64, 1, 1);
    ASSERT_EQ(grey_(nullptr, src.bits.data(), &src.header, &r, &r, &out.desc, &r, set, 0),
              DWORD(COLOR_RESULT_OK | COLOR_INK_BLACK));
    // Level 127 of 255: about half the pixels.
    EXPECT_NEAR(out.Count(3, 0, 64), 64 * 64 / 2, 64 * 64 / 20);
  }
}

TEST_F(ColorModuleTest, WhiteClearsExactlyTheArea) {
  // White rows take the row-at-once path, 1:1 and stretched alike.
  for (LONG sourceWidth : {10, 5}) {
    Source src(unsigned(sourceWidth), 2);
    Planes out(24, 2);
    for (Plane& p : out.planes) std::fill(p.bits.begin(), p.bits.end(), 0xFF);
    Screens screens = Solid();
    // Ten pixels starting at column 3 touch two bytes and fill neither, so the masks at both ends
    // are exercised. A source width of 10 is 1:1 and 5 is doubled.
    RECTL s = {0, 0, sourceWidth, 2}, d = {3, 0, 13, 2};
    ASSERT_EQ(stretch_(nullptr, src.bits.data(), &src.header, &s, &d, &out.desc, &d, &screens.set, 0),
              DWORD(COLOR_RESULT_OK));
    for (const Plane& p : out.planes)
      for (unsigned y = 0; y < 2; ++y) {
        // Columns 0-2 are kept, 11100000; in the next byte columns 8-12 are cleared and 13-15
        // kept, 00000111; the third byte lies outside. White has to clear old ink here, and in all
        // four planes.
        EXPECT_EQ(p.bits[y * 3], 0xE0) << sourceWidth;
        EXPECT_EQ(p.bits[y * 3 + 1], 0x07) << sourceWidth;
        EXPECT_EQ(p.bits[y * 3 + 2], 0xFF) << sourceWidth;
      }
  }
}

// A band stretched to twice its size, as the band road converts it, large
// enough to be cut into parts for the cores: the white rows are looked at in
// the source row's own bytes (its last row ends the bitmap), the inked rows
// print exactly their stretch.
TEST_F(ColorModuleTest, AStretchedAreaWithWhiteRowsPrintsOnlyItsInkedRows) {
  // A row takes 480 * 3 = 1440 bytes, already a multiple of four, so there is no padding and the
  // last pixel of the last row ends the buffer.
  Source src(480, 320);
  src.Fill(0, 100, 480, 110, 0, 0, 0);  // black rows 100-109, the rest white
  Planes out(960, 640);
  for (Plane& p : out.planes) std::fill(p.bits.begin(), p.bits.end(), 0xFF);
  Screens screens = Solid();
  RECTL s = {0, 0, 480, 320}, d = {0, 0, 960, 640};
  HANDLE t = Transform(DarkerMatching());
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(stretch_(t, src.bits.data(), &src.header, &s, &d, &out.desc, &d, &screens.set, 0),
            DWORD(COLOR_RESULT_OK | COLOR_INK_CYAN | COLOR_INK_MAGENTA | COLOR_INK_YELLOW | COLOR_INK_BLACK));
  for (int p = 0; p < 4; ++p)
    for (unsigned y = 0; y < 640; y += 1) {
      // The stretch doubles the rows, so source rows 100 to 109 land on rows 200 to 219. The
      // planes were filled with ink beforehand, so the remaining rows are empty only if they were
      // actively cleared.
      const bool inked = y >= 200 && y < 220;
      unsigned n = 0;
      for (unsigned x = 0; x < 960; ++x) n += out.planes[size_t(p)].Get(x, y);
      ASSERT_EQ(n, inked ? 960u : 0u) << "plane " << p << " row " << y;
    }
}

TEST_F(ColorModuleTest, SecondModuleEntriesNeedTheSuperColorModule) {
  HMODULE sc = Load(kSuperColor);
  ASSERT_NE(sc, nullptr);
  HANDLE t = Transform(DarkerMatching());
  Source src(8, 1);
  src.Fill(0, 0, 8, 1, 0, 0, 0);
  Screens screens = Solid();
  RECTL r = {0, 0, 8, 1};
  Planes plain(8, 1), second(8, 1);
  // The same call through the plain entry is the yardstick: success and all four inks. The second
  // entry then gets equal inputs plus the module handle.
  EXPECT_EQ(stretch_(t, src.bits.data(), &src.header, &r, &r, &plain.desc, &r, &screens.set, 0), 0x1Fu);
  // With the second module black text prints with black ink alone.
  EXPECT_EQ(sc_(t, src.bits.data(), &src.header, &r, &r, &second.desc, &r, &screens.set, 0, sc),
            DWORD(COLOR_RESULT_OK | COLOR_INK_BLACK));
  EXPECT_EQ(second.planes[3].bits[0], 0xFF);
  EXPECT_EQ(second.planes[0].bits[0], 0x00);
  // A null handle and the handle of a different loaded module are both refused with 0, so the
  // entry does check what it is given.
  EXPECT_EQ(sc_(t, src.bits.data(), &src.header, &r, &r, &second.desc, &r, &screens.set, 0, nullptr), 0u);
  EXPECT_EQ(sc_(t, src.bits.data(), &src.header, &r, &r, &second.desc, &r, &screens.set, 0, cms_), 0u);
}

TEST_F(ColorModuleTest, ANullPlaneIsLeftOutOfTheConversion) {
  // Black source, every level inks: the planes given get all bits.
  Source src(16, 2);
  src.Fill(0, 0, 16, 2, 0, 0, 0);
  Screens screens = Solid();
  RECTL r = {0, 0, 16, 2};
  Planes colour(16, 2);
  // Just the descriptor's pointers are cleared. The buffers behind them still exist, so the test
  // can show that the withheld planes stayed zero and that their ink bits are missing from the
  // result.
  colour.desc.planes[PLANE_CYAN] = nullptr;
  colour.desc.planes[PLANE_YELLOW] = nullptr;
  HANDLE t = Transform(DarkerMatching());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(stretch_(t, src.bits.data(), &src.header, &r, &r, &colour.desc, &r, &screens.set, 0),
            DWORD(COLOR_RESULT_OK | COLOR_INK_MAGENTA | COLOR_INK_BLACK));
  for (int p : {PLANE_MAGENTA, PLANE_BLACK})
    for (unsigned char b : colour.planes[size_t(p)].bits) EXPECT_EQ(b, 0xFF) << p;
  for (int p : {PLANE_CYAN, PLANE_YELLOW})
    for (unsigned char b : colour.planes[size_t(p)].bits) EXPECT_EQ(b, 0x00) << p;
  // The grey entry without its black plane has nothing to write.
  Planes grey(16, 2, 1, 1);
  // Leaving out some planes is accepted, but a call with no plane to write counts as a failure and
  // returns 0.
  grey.desc.planes[PLANE_BLACK] = nullptr;
  EXPECT_EQ(grey_(nullptr, src.bits.data(), &src.header, &r, &r, &grey.desc, &r, &screens.set, 0), 0u);
}

// Each case spoils one thing in a call that would otherwise succeed, so a refusal can be traced to
// that one change.
struct BadCallCase {
  const char* name;
  void (*spoil)(BITMAPINFOHEADER&, RECTL& src, RECTL& dst, PLANE_BAND_DESCRIPTOR&);
};
void PrintTo(const BadCallCase& c, std::ostream* os) { *os << c.name; }
class BadConversion : public ColorModuleTest, public ::testing::WithParamInterface<BadCallCase> {};

TEST_P(BadConversion, FailsWithZeroAndWritesNothing) {
  Source src(16, 4);
  // Black under a screen that inks every level above 0 would set bits in the black plane if the
  // call went through, so planes that are still zero show that nothing was written.
  src.Fill(0, 0, 16, 4, 0, 0, 0);
  Planes out(16, 4);
  Screens screens = Solid();
  RECTL s = {0, 0, 16, 4}, d = {0, 0, 16, 4};
  // The clip is the same rectangle as the destination, so a spoilt destination spoils both. Some
  // cases sit right at a limit: a source edge of 17 on a 16-pixel bitmap, or a width of 17 pixels
  // where the row bytes were set up for 16.
  GetParam().spoil(src.header, s, d, out.desc);
  EXPECT_EQ(stretch_(nullptr, src.bits.data(), &src.header, &s, &d, &out.desc, &d, &screens.set, 0), 0u);
  for (const Plane& p : out.planes)
    for (unsigned char b : p.bits) ASSERT_EQ(b, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, BadConversion,
    ::testing::Values(
        BadCallCase{"EightBitSource",
                    [](BITMAPINFOHEADER& h, RECTL&, RECTL&, PLANE_BAND_DESCRIPTOR&) { h.biBitCount = 8; }},
        BadCallCase{"OtherCompression",
                    [](BITMAPINFOHEADER& h, RECTL&, RECTL&, PLANE_BAND_DESCRIPTOR&) { h.biCompression = 1; }},
        BadCallCase{"ImageSizeTooSmall",
                    [](BITMAPINFOHEADER& h, RECTL&, RECTL&, PLANE_BAND_DESCRIPTOR&) { h.biSizeImage = 100; }},
        BadCallCase{"SourceBeyondBitmap",
                    [](BITMAPINFOHEADER&, RECTL& s, RECTL&, PLANE_BAND_DESCRIPTOR&) { s.right = 17; }},
        BadCallCase{"NegativeSource", [](BITMAPINFOHEADER&, RECTL& s, RECTL&, PLANE_BAND_DESCRIPTOR&) { s.top = -1; }},
        BadCallCase{"EmptySource", [](BITMAPINFOHEADER&, RECTL& s, RECTL&, PLANE_BAND_DESCRIPTOR&) { s.right = 0; }},
        BadCallCase{"MirroredDestination",
                    [](BITMAPINFOHEADER&, RECTL&, RECTL& d, PLANE_BAND_DESCRIPTOR&) { std::swap(d.left, d.right); }},
        BadCallCase{"ThreeBitsPerPixel",
                    [](BITMAPINFOHEADER&, RECTL&, RECTL&, PLANE_BAND_DESCRIPTOR& p) { p.bitsPerPixel = 3; }},
        BadCallCase{"TwoPlanes", [](BITMAPINFOHEADER&, RECTL&, RECTL&, PLANE_BAND_DESCRIPTOR& p) { p.planeCount = 2; }},
        BadCallCase{"RowBytesShort", [](BITMAPINFOHEADER&, RECTL&, RECTL&, PLANE_BAND_DESCRIPTOR& p) { p.width = 17; }},
        BadCallCase{"NoPlaneAtAll",
                    [](BITMAPINFOHEADER&, RECTL&, RECTL&, PLANE_BAND_DESCRIPTOR& p) {
                      // The loop variable is a reference to the pointer, so the descriptor itself
                      // is changed and not a copy of its entries.
                      for (BYTE*& plane : p.planes) plane = nullptr;
                    }}),
    [](const ::testing::TestParamInfo<BadCallCase>& info) { return std::string(info.param.name); });

TEST_F(ColorModuleTest, EveryEntryThePlugInBindsIsExported) {
  const char* entries[] = {"CopyColorTransformMToH",
                           "FreeColorTransform",
                           "TranslateColors",
                           "TranslateRGBBitmapBits",
                           "TranslateRGBBitmapToBinary",
                           "TranslateStretchRGBBitmapToBinary",
                           "TranslateStretchRGBBitmapToGrayBinary",
                           "TranslateRGBBitmapBitsToCMYK",
                           "TranslateRGBBitmapBitsSC",
                           "TranslateRGBBitmapToBinarySC",
                           "TranslateStretchRGBBitmapToBinarySC"};
  // Non-fatal checks with the name in the message, so one run reports each missing export and not
  // just the first.
  for (const char* e : entries) EXPECT_NE(GetProcAddress(cms_, e), nullptr) << e;
  HMODULE jbig = Load(kJbig);
  for (const char* e : {"JBIGlibInitEncode", "JBIGlibDoEncode", "JBIGlibEndEncode"})
    EXPECT_NE(GetProcAddress(jbig, e), nullptr) << e;
  for (const char* e :
       {"CreateColorTransformCCMCache", "CopyColorTransformHToM", "DeleteColorTransform", "DCS_GetGammaResource2"})
    EXPECT_NE(GetProcAddress(ctl_, e), nullptr) << e;
  EXPECT_NE(Load(kSuperColor), nullptr);
}

}  // namespace
}  // namespace outs
