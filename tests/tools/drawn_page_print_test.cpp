// The printed planes against what the document draws, in both modes, at
// every quality of every sample model: one page of patterns, colour
// patches and strokes printed with the print tool (PlaneMode, the models'
// own, and --banding), its planes decoded as the job inspector decodes
// them, and each mark measured where the page put it (a black registration
// square in the page's top left corner gives the raster's place of the
// page's coordinates).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/emf_writer.h"
#include "tests/tools/job_files.h"
#include "tests/tools/sample_tool_test.h"
#include "tools/zdjob/job_reader.h"
#include "tools/zdjob/plane_images.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kPsNull = 5, kPsGeometric = 0x10000, kPsEndcapFlat = 0x200;

// The registration square: the page's coordinates (a 600-dpi reference
// device) of its top left corner, and its side.
constexpr int32_t kRegister = 200, kRegisterSide = 200;

void Register(zdtest::EmfWriter& emf, uint32_t slot) {
  emf.CreatePen(slot, kPsNull, 0, 0);
  emf.SelectObject(slot);
  emf.CreateBrushIndirect(slot + 1, 0 /* BS_SOLID */, 0x000000, 0);
  emf.SelectObject(slot + 1);
  emf.Rectangle({kRegister, kRegister, kRegister + kRegisterSide, kRegister + kRegisterSide});
}

// The pattern page: a checker of one-pixel cells as an 8 x 8 monochrome
// brush (black on white) and as a 24-bit DIB pattern brush (red on white).
constexpr zdtest::EmfRect kMonoChecker = {800, 200, 1600, 1000}, kColorChecker = {1800, 200, 2600, 1000};

void DrawPatterns(zdtest::EmfWriter& emf) {
  emf.SetTextColor(0x000000);
  emf.SetBkColor(0xFFFFFF);
  const uint8_t checker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  emf.CreateMonoPatternBrush(3, checker);
  emf.SelectObject(3);
  emf.Rectangle(kMonoChecker);
  std::string bits;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) bits += (x + y) % 2 ? std::string("\xFF\xFF\xFF", 3) : std::string("\x00\x00\xFF", 3);
  emf.CreateDIBPatternBrushPt(4, zdtest::EmfWriter::InfoHeader(8, 8, 24), bits);
  emf.SelectObject(4);
  emf.Rectangle(kColorChecker);
  emf.SelectObject(2);
  emf.DeleteObject(3);
  emf.DeleteObject(4);
}

// The colour patches: each colour of kColors as a rectangle, a filled path
// and a line of text in the full-block glyph (a solid area of text), side
// by side in one row: dark, middle and light tints, greys (black ink
// alone), a primary and a secondary.
const uint32_t kColors[] = {0x402010 /* #102040 */, 0x808080, 0xFFFF00 /* #00ffff */, 0x4080C0 /* #c08040 */,
                            0xE0E0E0, 0x404040, 0x0000FF /* #ff0000 */, 0xFFFF80 /* #80ffff */,
                            0x400000 /* #000040 */};
constexpr int32_t kColorTop = 1200, kColorRow = 500;
zdtest::EmfRect PatchOf(size_t i) { return {400, kColorTop + int32_t(i) * kColorRow, 1200, kColorTop + int32_t(i) * kColorRow + 400}; }
zdtest::EmfRect PathOf(size_t i) { return {1400, kColorTop + int32_t(i) * kColorRow, 2200, kColorTop + int32_t(i) * kColorRow + 400}; }
// The text's solid inside: the block glyphs run from x 2400 and their cells
// from the row's top, 400 pixels high.
zdtest::EmfRect TextOf(size_t i) { return {2450, kColorTop + int32_t(i) * kColorRow + 80, 3050, kColorTop + int32_t(i) * kColorRow + 320}; }

void DrawPatches(zdtest::EmfWriter& emf) {
  emf.ExtCreateFontIndirectW(3, -400, 400, false, u"DejaVu Sans");
  emf.SelectObject(3);
  emf.SetBkMode(1 /* TRANSPARENT */);
  for (size_t i = 0; i < std::size(kColors); ++i) {
    emf.CreateBrushIndirect(4, 0 /* BS_SOLID */, kColors[i], 0);
    emf.SelectObject(4);
    emf.Rectangle(PatchOf(i));
    const zdtest::EmfRect p = PathOf(i);
    emf.BeginPath();
    emf.Poly(3 /* POLYGON */, {{p.left, p.top}, {p.right, p.top}, {p.right, p.bottom}, {p.left, p.bottom}});
    emf.EndPath();
    emf.FillPath();
    emf.SelectObject(2);
    emf.DeleteObject(4);
    emf.SetTextColor(kColors[i]);
    emf.ExtTextOutW(2400, kColorTop + int32_t(i) * kColorRow, u"\u2588\u2588\u2588");
  }
  emf.SelectObject(2);
  emf.DeleteObject(3);
}

// The strokes, right of the patches: 1.6-mm pens (38 pixels of the page)
// of flat and round caps: a flat-capped line and a flat-capped curve, and
// a round-capped line.
constexpr int32_t kPenWidth = 38, kHalfPen = kPenWidth / 2;
constexpr int32_t kStrokeLeft = 3700, kStrokeRight = 4600, kStrokesFrom = 3500, kStrokesTo = 4800;
constexpr int32_t kFlatLineY = 700, kCurveY = 1400, kRoundLineY = 2000;
// The curve starts and ends in the direction (600, -300): its flat ends
// are cut across that, so its ink reaches half the pen's width times the
// direction's sine beyond its end points.
const double kCurveReach = kHalfPen * 300 / std::hypot(600.0, 300.0);

void DrawStrokes(zdtest::EmfWriter& emf) {
  emf.ExtCreatePen(3, kPsGeometric | kPsEndcapFlat, kPenWidth, 0 /* BS_SOLID */, 0x000000);
  emf.SelectObject(3);
  emf.MoveToEx(kStrokeLeft, kFlatLineY);
  emf.LineTo(kStrokeRight, kFlatLineY);
  emf.Poly(2 /* POLYBEZIER */, {{kStrokeLeft, kCurveY},
                                {kStrokeLeft + 600, kCurveY - 300},
                                {kStrokeRight - 600, kCurveY + 300},
                                {kStrokeRight, kCurveY}});
  emf.ExtCreatePen(4, kPsGeometric, kPenWidth, 0 /* BS_SOLID */, 0x000000);
  emf.SelectObject(4);
  emf.MoveToEx(kStrokeLeft, kRoundLineY);
  emf.LineTo(kStrokeRight, kRoundLineY);
}

// The page: the registration square, the patterns above the patches, the
// strokes beside them.
std::string DrawnPage() {
  zdtest::EmfWriter emf;
  Register(emf, 1);
  DrawPatterns(emf);
  DrawPatches(emf);
  DrawStrokes(emf);
  return emf.Finish();
}

// A printed job's pages, decoded.
class DecodedPage {
 public:
  DecodedPage(const std::string& bytes, const zdjob::Page& page) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (uint32_t i = 0; i < 4; ++i) {
      const zdjob::PlaneInfo* info = page.Plane(i);
      if (!info) continue;
      std::string error;
      EXPECT_TRUE(zdjob::DecodePlane(data, bytes.size(), *info, bits_[i], error)) << error;
      if (info->rasterCode == zdjob::kTwoBitRasterCode) {
        levels_[i] = zdjob::TwoBitLevels(bits_[i]);
        twoBit_ = true;
      }
      if (info->rasterCode == 33) doubled_ = true;  // 600 x 1200: every line twice as many rows
      width_ = twoBit_ ? levels_[i].width : bits_[i].width;
    }
    // 1200 dpi across: the page's raster is twice as wide as at 600.
    scaleX_ = width_ > 8000 ? 2 : 1;
    scaleY_ = scaleX_ * (doubled_ ? 2 : 1);
    FindRegister();
  }
  // The ink of plane p at raster pixel (x, y): 0 to 1.
  double Ink(int p, int32_t x, int32_t y) const {
    if (x < 0 || y < 0) return 0;
    if (twoBit_) return levels_[p].Level(uint32_t(x), uint32_t(y)) / 3.0;
    return bits_[p].bits.empty() ? 0 : bits_[p].Ink(uint32_t(x), uint32_t(y)) ? 1.0 : 0.0;
  }
  // Raster place of the page's point (x, y).
  int32_t X(double x) const { return originX_ + int32_t(std::lround((x - kRegister) * scaleX_)); }
  int32_t Y(double y) const { return originY_ + int32_t(std::lround((y - kRegister) * scaleY_)); }
  double scaleX() const { return scaleX_; }
  double scaleY() const { return scaleY_; }
  bool registered() const { return registered_; }
  // What the page's raster is, for a failure's message.
  std::string Describe() const {
    std::string text = std::to_string(width_) + " pixels across, scale " + std::to_string(scaleX_) + " x " +
                       std::to_string(scaleY_) + (twoBit_ ? ", two bits" : "");
    for (int p = 0; p < 4; ++p) {
      const zdjob::PlaneBitmap& b = bits_[p];
      for (uint32_t y = 0; y < b.height; ++y)
        for (uint32_t x = 0; x < b.rowBytes; ++x)
          if (b.bits[size_t(y) * b.rowBytes + x]) {
            text += "; plane " + std::to_string(p) + " first ink at row " + std::to_string(y) + ", byte " + std::to_string(x);
            y = b.height;
            break;
          }
    }
    return text;
  }
  // The mean ink of plane p over the page's rectangle, `inset` page pixels
  // in from its edges.
  double Tone(int p, zdtest::EmfRect r, int32_t inset = 16) const {
    double sum = 0;
    long n = 0;
    for (int32_t y = Y(r.top + inset); y < Y(r.bottom - inset); ++y)
      for (int32_t x = X(r.left + inset); x < X(r.right - inset); ++x) sum += Ink(p, x, y), ++n;
    return n ? sum / n : 0;
  }
  // The first and last inked pixel of plane p along the raster row of the
  // page's line y between the page's x0 and x1, in the page's coordinates
  // (the left edge of the first, the right edge of the last); false
  // without ink there.
  bool Extent(int p, double y, double x0, double x1, double& left, double& right) const {
    const int32_t row = Y(y);
    int32_t first = -1, last = -1;
    for (int32_t x = X(x0); x < X(x1); ++x)
      if (Ink(p, x, row) > 0) {
        if (first < 0) first = x;
        last = x;
      }
    if (first < 0) return false;
    left = kRegister + (first - originX_) / scaleX_;
    right = kRegister + (last + 1 - originX_) / scaleX_;
    return true;
  }
  // The mean length in raster pixels of the runs of ink of plane p inside
  // the page's rectangle, along rows (across) or columns; the runs that
  // touch the rectangle's inside edges are not counted.
  double RunLength(int p, zdtest::EmfRect r, bool across, int32_t inset = 32) const {
    const int32_t x0 = X(r.left + inset), x1 = X(r.right - inset), y0 = Y(r.top + inset), y1 = Y(r.bottom - inset);
    long runs = 0, pixels = 0;
    const int32_t lines0 = across ? y0 : x0, lines1 = across ? y1 : x1;
    const int32_t along0 = across ? x0 : y0, along1 = across ? x1 : y1;
    for (int32_t line = lines0; line < lines1; line += 7) {
      int32_t start = -1;
      for (int32_t k = along0; k <= along1; ++k) {
        const bool ink = k < along1 && (across ? Ink(p, k, line) : Ink(p, line, k)) > 0;
        if (ink && start < 0) start = k;
        if (!ink && start >= 0) {
          if (start > along0 && k < along1) ++runs, pixels += k - start;
          start = -1;
        }
      }
    }
    return runs ? double(pixels) / runs : 0;
  }

 private:
  // The registration square: the first inked raster row and column of the
  // page's top left corner (in any plane).
  bool AnyInk(int32_t x, int32_t y) const {
    for (int p = 0; p < 4; ++p)
      if (Ink(p, x, y) > 0) return true;
    return false;
  }
  void FindRegister() {
    const int32_t across = int32_t(3 * kRegister * scaleX_), down = int32_t(3 * kRegister * scaleY_);
    int32_t top = -1, left = -1;
    for (int32_t y = 0; y < down && top < 0; ++y)
      for (int32_t x = 0; x < across && top < 0; ++x)
        if (AnyInk(x, y)) top = y;
    for (int32_t x = 0; x < across && left < 0; ++x)
      for (int32_t y = 0; y < down && left < 0; ++y)
        if (AnyInk(x, y)) left = x;
    registered_ = top >= 0 && left >= 0;
    originX_ = left, originY_ = top;
  }
  zdjob::PlaneBitmap bits_[4];
  zdjob::PlaneLevels levels_[4];
  bool twoBit_ = false, doubled_ = false, registered_ = false;
  uint32_t width_ = 0;
  double scaleX_ = 1, scaleY_ = 1;
  int32_t originX_ = 0, originY_ = 0;
};

// The models and qualities printed: every quality of the colour A4 model
// (300 dpi doubled, 600 x 600, 600 x 1200 and two bits), of the colour A3
// model (1200 x 1200, 600 x 600, 600 x 1200 and two bits) and of the
// monochrome model (300 dpi doubled, 600 x 600 and 600 x 1200 twice).
struct Quality {
  const char* printer;
  const char* quality;
  bool color;
};
const Quality kQualities[] = {
    {"VEK CL4100 QC", "-1", true},  {"VEK CL4100 QC", "-2", true},  {"VEK CL4100 QC", "-3", true},
    {"VEK CL4100 QC", "-4", true},  {"VEK CL6500 QC", "-1", true},  {"VEK CL6500 QC", "-2", true},
    {"VEK CL6500 QC", "-3", true},  {"VEK CL6500 QC", "-4", true},  {"VEK ML3200 QC", "-1", false},
    {"VEK ML3200 QC", "-2", false}, {"VEK ML3200 QC", "-3", false}, {"VEK ML3200 QC", "-4", false},
};

std::string Name(const Quality& q, bool banding) {
  return std::string(q.printer) + " quality " + q.quality + (banding ? " BandingMode" : " PlaneMode");
}

class DrawnPagePrintTest : public zdtest::SampleToolTest {
 protected:
  struct Printed {
    std::string bytes;
    zdjob::Job job;
  };
  // Prints the pages on every quality of the table (or those given) in
  // both modes, a few
  // print tool runs side by side; the jobs in the table's order, PlaneMode
  // first.
  std::vector<Printed> PrintAll(const std::vector<std::string>& pages,
                                const std::vector<Quality>& qualities = {std::begin(kQualities), std::end(kQualities)}) {
    std::string files;
    for (size_t i = 0; i < pages.size(); ++i) {
      const std::string file = root_ + "/page" + std::to_string(i) + ".emf";
      zdtest::WriteWholeFile(file, pages[i]);
      files += " " + file;
    }
    const size_t count = 2 * qualities.size();
    std::vector<int> status(count, -1);
    auto job = [&](size_t k) { return root_ + "/job" + std::to_string(k) + ".prn"; };
    for (size_t first = 0; first < count; first += 4) {
      std::vector<std::thread> runs;
      for (size_t k = first; k < count && k < first + 4; ++k) {
        const Quality& q = qualities[k / 2];
        const std::string command = std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ + " --printer '" +
                                    q.printer + "' --paper a4 --quality " + q.quality +
                                    (k % 2 ? " --banding" : "") + " --out " + job(k) + files + " >" + job(k) +
                                    ".log 2>&1";
        runs.emplace_back([&status, command, k] { status[k] = std::system(command.c_str()); });
      }
      for (std::thread& t : runs) t.join();
    }
    std::vector<Printed> printed(count);
    for (size_t k = 0; k < count; ++k) {
      EXPECT_EQ(status[k], 0) << Name(qualities[k / 2], k % 2) << ": " << zdtest::ReadWholeFile(job(k) + ".log");
      printed[k].bytes = zdtest::ReadWholeFile(job(k));
      printed[k].job = zdjob::ReadJob(reinterpret_cast<const uint8_t*>(printed[k].bytes.data()), printed[k].bytes.size());
      EXPECT_EQ(printed[k].job.ErrorCount(), 0u) << Name(qualities[k / 2], k % 2);
      // (A model whose default prints both sides adds the back of the last page.)
      EXPECT_GE(printed[k].job.pages.size(), pages.size()) << Name(qualities[k / 2], k % 2);
    }
    return printed;
  }
  void PatternBrushesPrintAtTheirSizeAndInTheirColours(const std::vector<Printed>& printed);
  void TextAndPathFillsPrintTheToneOfRectanglesOfTheirColour(const std::vector<Printed>& printed);
  void WidePensEndAsTheirCapsSay(const std::vector<Printed>& printed);
};

// The page printed once on every quality of every model in both modes
// (one print tool run a job), each of its parts checked in every job.
TEST_F(DrawnPagePrintTest, PrintsWhatTheDocumentDrawsInBothModesAtEveryQuality) {
  const std::vector<Printed> printed = PrintAll({DrawnPage()});
  {
    SCOPED_TRACE("pattern brushes");
    PatternBrushesPrintAtTheirSizeAndInTheirColours(printed);
  }
  {
    SCOPED_TRACE("colour patches");
    TextAndPathFillsPrintTheToneOfRectanglesOfTheirColour(printed);
  }
  {
    SCOPED_TRACE("wide pens");
    WidePensEndAsTheirCapsSay(printed);
  }
}

// A pattern brush prints at the size the document draws it (each pattern
// pixel a square of the same raster cells in both modes: the pattern's
// pixels are scaled as the 300-dpi device's are, a doubled line's rows
// twice as many) and in its own colours (the red cells red).
void DrawnPagePrintTest::PatternBrushesPrintAtTheirSizeAndInTheirColours(const std::vector<Printed>& printed) {
  for (size_t k = 0; k < printed.size(); ++k) {
    const Quality& q = kQualities[k / 2];
    SCOPED_TRACE(Name(q, k % 2));
    if (printed[k].job.pages.empty()) continue;
    const DecodedPage page(printed[k].bytes, printed[k].job.pages[0]);
    ASSERT_TRUE(page.registered()) << page.Describe();
    // One pattern pixel: the 300-dpi device's pixel, two raster pixels of
    // 600 dpi a side (twice as many rows on doubled lines).
    const double cellX = 2 * page.scaleX(), cellY = 2 * page.scaleY();
    const double monoX = page.RunLength(3, kMonoChecker, true), monoY = page.RunLength(3, kMonoChecker, false);
    std::printf("%s: mono checker %.2f x %.2f, ", Name(q, k % 2).c_str(), monoX, monoY);
    EXPECT_NEAR(monoX, cellX, 0.25) << "the monochrome checker's cells across";
    EXPECT_NEAR(monoY, cellY, 0.25) << "the monochrome checker's cells down";
    EXPECT_NEAR(page.Tone(3, kMonoChecker), 0.5, 0.05);
    if (!q.color) {
      std::printf("\n");
      continue;
    }
    // Red: magenta and yellow in its cells, no cyan.
    const int ink = 1;
    const double colorX = page.RunLength(ink, kColorChecker, true), colorY = page.RunLength(ink, kColorChecker, false);
    std::printf("colour checker %.2f x %.2f, C %.3f M %.3f Y %.3f\n", colorX, colorY, page.Tone(0, kColorChecker),
                page.Tone(1, kColorChecker), page.Tone(2, kColorChecker));
    EXPECT_NEAR(colorX, cellX, 0.25) << "the 24-bit checker's cells across";
    EXPECT_NEAR(colorY, cellY, 0.25) << "the 24-bit checker's cells down";
    EXPECT_LT(page.Tone(0, kColorChecker), 0.02) << "cyan in red";
    EXPECT_NEAR(page.Tone(1, kColorChecker), 0.5, 0.05) << "magenta of red";
    EXPECT_NEAR(page.Tone(2, kColorChecker), 0.5, 0.05) << "yellow of red";
  }
}

}  // namespace

namespace {

// Text and path fills print each colour with the coverage of a rectangle
// of that colour, in both modes, the two modes agree, and every quality of
// a model prints the tone its 600 x 600 dpi quality prints.
void DrawnPagePrintTest::TextAndPathFillsPrintTheToneOfRectanglesOfTheirColour(const std::vector<Printed>& printed) {
  std::vector<std::vector<double>> patches(printed.size());  // [job][colour * 4 + ink]
  for (size_t k = 0; k < printed.size(); ++k) {
    const Quality& q = kQualities[k / 2];
    SCOPED_TRACE(Name(q, k % 2));
    if (printed[k].job.pages.empty()) continue;
    const DecodedPage page(printed[k].bytes, printed[k].job.pages[0]);
    ASSERT_TRUE(page.registered()) << page.Describe();
    for (size_t i = 0; i < std::size(kColors); ++i) {
      std::printf("%s colour %06X:", Name(q, k % 2).c_str(), kColors[i]);
      for (int ink = q.color ? 0 : 3; ink < 4; ++ink) {
        const double patch = page.Tone(ink, PatchOf(i)), path = page.Tone(ink, PathOf(i)),
                     text = page.Tone(ink, TextOf(i));
        std::printf(" %c %.3f/%.3f/%.3f", "CMYK"[ink], patch, path, text);
        EXPECT_NEAR(path, patch, 0.02) << "path fill of colour " << i << " ink " << ink;
        EXPECT_NEAR(text, patch, 0.02) << "text of colour " << i << " ink " << ink;
        patches[k].push_back(patch);
      }
      std::printf("\n");
    }
  }
  // Every quality prints each patch in the tone of the model's 600 x 600
  // dpi one-bit quality (the first quality of each model in the table).
  for (size_t k = 0; k < printed.size(); ++k) {
    size_t reference = k % 2;
    while (std::string(kQualities[reference / 2].printer) != kQualities[k / 2].printer ||
           std::string(kQualities[reference / 2].quality) != "-2")
      reference += 2;
    SCOPED_TRACE(Name(kQualities[k / 2], k % 2) + " against " + Name(kQualities[reference / 2], k % 2));
    ASSERT_EQ(patches[k].size(), patches[reference].size());
    for (size_t j = 0; j < patches[k].size(); ++j)
      EXPECT_NEAR(patches[k][j], patches[reference][j], 0.02) << "patch value " << j;
  }
  // The modes agree patch by patch.
  for (size_t k = 0; k + 1 < printed.size(); k += 2) {
    SCOPED_TRACE(Name(kQualities[k / 2], false));
    ASSERT_EQ(patches[k].size(), patches[k + 1].size());
    for (size_t j = 0; j < patches[k].size(); ++j)
      EXPECT_NEAR(patches[k][j], patches[k + 1][j], 0.02) << "patch value " << j << " against BandingMode";
  }
}

}  // namespace

namespace {

// Wide pens end as their caps say: flat caps at the line's ends (a curve's
// cut across its direction there), round caps rounded, in both modes.
void DrawnPagePrintTest::WidePensEndAsTheirCapsSay(const std::vector<Printed>& printed) {
  // Within 4 pixels of the page (0.17 mm).
  constexpr double kEdge = 4;
  for (size_t k = 0; k < printed.size(); ++k) {
    const Quality& q = kQualities[k / 2];
    SCOPED_TRACE(Name(q, k % 2));
    if (printed[k].job.pages.empty()) continue;
    const DecodedPage page(printed[k].bytes, printed[k].job.pages[0]);
    ASSERT_TRUE(page.registered()) << page.Describe();
    double left = 0, right = 0;
    ASSERT_TRUE(page.Extent(3, kFlatLineY, kStrokesFrom, kStrokesTo, left, right));
    std::printf("%s: flat line %.1f-%.1f", Name(q, k % 2).c_str(), left, right);
    EXPECT_NEAR(left, kStrokeLeft, kEdge) << "the flat-capped line's start";
    EXPECT_NEAR(right, kStrokeRight, kEdge) << "the flat-capped line's end";
    // The curve's ends: the farthest ink across the rows it covers there.
    double curveLeft = 1e9, curveRight = -1e9;
    for (double y = kCurveY - 2 * kHalfPen; y <= kCurveY + 2 * kHalfPen; y += 0.5)
      if (page.Extent(3, y, kStrokesFrom, kStrokesTo, left, right)) curveLeft = std::min(curveLeft, left), curveRight = std::max(curveRight, right);
    std::printf(", flat curve %.1f-%.1f", curveLeft, curveRight);
    EXPECT_NEAR(curveLeft, kStrokeLeft - kCurveReach, kEdge) << "the flat-capped curve's start";
    EXPECT_NEAR(curveRight, kStrokeRight + kCurveReach, kEdge) << "the flat-capped curve's end";
    // Round caps: half the pen beyond the ends on the line's middle, less
    // near its edges (16 pixels off the middle: the cap's circle reaches
    // sqrt(19^2 - 16^2) = 10.2 beyond, a square end 19).
    ASSERT_TRUE(page.Extent(3, kRoundLineY, kStrokesFrom, kStrokesTo, left, right));
    std::printf(", round line %.1f-%.1f", left, right);
    EXPECT_NEAR(left, kStrokeLeft - kHalfPen, kEdge);
    EXPECT_NEAR(right, kStrokeRight + kHalfPen, kEdge);
    ASSERT_TRUE(page.Extent(3, kRoundLineY + 16, kStrokesFrom, kStrokesTo, left, right));
    std::printf(" and %.1f-%.1f near its edge\n", left, right);
    const double reach = std::sqrt(double(kHalfPen * kHalfPen - 16 * 16));
    EXPECT_NEAR(left, kStrokeLeft - reach, kEdge) << "the round cap at the start";
    EXPECT_NEAR(right, kStrokeRight + reach, kEdge) << "the round cap at the end";
  }
}

}  // namespace

namespace {

// Drawings that read the page: an office application clips a colour step
// by XOR-ing it, filling the clip shape black and XOR-ing it again (inside
// the shape the step's colour is left, outside what lay below), and a NOT
// of the page turns black white and a colour into its complement. Black
// prints with black ink alone, and a black pixel reads as black to these
// drawings in both modes.
constexpr uint32_t kRop2Xor = 7, kRop2Copy = 13, kDstInvert = 0x00550009;
struct XorClip {
  uint32_t color;
  zdtest::EmfRect step, shape;
};
// Red, and a dark colour whose halftone has black ink.
const XorClip kXorClips[] = {{0x0000FF, {400, 600, 1400, 1400}, {600, 800, 1200, 1200}},
                             {0x402010, {1600, 600, 2600, 1400}, {1800, 800, 2400, 1200}}};
// Black and #c08040 under a NOT of the page.
constexpr zdtest::EmfRect kNotBlack = {400, 1600, 1000, 2200}, kNotColor = {1000, 1600, 1600, 2200},
                          kNotArea = {400, 1600, 1600, 2200};
// A strip of the steps' area outside the shape: back to white.
zdtest::EmfRect OutsideOf(const XorClip& c) { return {c.step.left, c.step.top, c.step.right, c.shape.top}; }

std::string ReadingPage() {
  zdtest::EmfWriter emf;
  Register(emf, 1);
  for (const XorClip& c : kXorClips) {
    emf.CreateBrushIndirect(3, 0 /* BS_SOLID */, c.color, 0);
    emf.CreateBrushIndirect(4, 0 /* BS_SOLID */, 0x000000, 0);
    emf.SetROP2(kRop2Xor).SelectObject(3).Rectangle(c.step);
    emf.SetROP2(kRop2Copy).SelectObject(4).Rectangle(c.shape);
    emf.SetROP2(kRop2Xor).SelectObject(3).Rectangle(c.step);
    emf.SetROP2(kRop2Copy).SelectObject(2).DeleteObject(3).DeleteObject(4);
  }
  emf.CreateBrushIndirect(3, 0 /* BS_SOLID */, 0x000000, 0);
  emf.SelectObject(3).Rectangle(kNotBlack);
  emf.CreateBrushIndirect(4, 0 /* BS_SOLID */, 0x4080C0, 0);
  emf.SelectObject(4).Rectangle(kNotColor);
  emf.PatBlt(kNotArea, kDstInvert);
  emf.SelectObject(2).DeleteObject(3).DeleteObject(4);
  return emf.Finish();
}

// In both modes, at one bit and at two, the shape prints the step's colour
// (a red step magenta and yellow, no cyan), the rest of the steps' area
// white, the NOT of black white and the NOT of a colour its complement;
// every area's inks agree between the modes.
TEST_F(DrawnPagePrintTest, DrawingsThatReadThePageSeeBlackAsBlackInBothModes) {
  const std::vector<Quality> qualities = {{"VEK CL4100 QC", "-2", true}, {"VEK CL4100 QC", "-4", true}};
  const std::vector<Printed> printed = PrintAll({ReadingPage()}, qualities);
  std::vector<zdtest::EmfRect> areas;
  for (const XorClip& c : kXorClips) areas.insert(areas.end(), {c.shape, OutsideOf(c)});
  areas.insert(areas.end(), {kNotBlack, kNotColor});
  std::vector<std::vector<double>> inks(printed.size());  // [job][area * 4 + ink]
  for (size_t k = 0; k < printed.size(); ++k) {
    SCOPED_TRACE(Name(qualities[k / 2], k % 2));
    ASSERT_FALSE(printed[k].job.pages.empty());
    const DecodedPage page(printed[k].bytes, printed[k].job.pages[0]);
    ASSERT_TRUE(page.registered()) << page.Describe();
    for (size_t i = 0; i < areas.size(); ++i) {
      std::printf("%s area %zu:", Name(qualities[k / 2], k % 2).c_str(), i);
      for (int ink = 0; ink < 4; ++ink) {
        inks[k].push_back(page.Tone(ink, areas[i]));
        std::printf(" %c %.3f", "CMYK"[ink], inks[k].back());
      }
      std::printf("\n");
    }
    auto at = [&](size_t area, int ink) { return inks[k][area * 4 + ink]; };
    EXPECT_LT(at(0, 0), 0.02) << "cyan in the red step's shape";
    EXPECT_GT(at(0, 1), 0.9) << "magenta of the red step's shape";
    EXPECT_GT(at(0, 2), 0.9) << "yellow of the red step's shape";
    EXPECT_LT(at(0, 3), 0.02) << "black in the red step's shape";
    for (int ink = 0; ink < 4; ++ink) {
      EXPECT_LT(at(1, ink), 0.02) << "ink " << ink << " of the red step's area outside its shape";
      EXPECT_LT(at(3, ink), 0.02) << "ink " << ink << " of the dark step's area outside its shape";
      EXPECT_LT(at(4, ink), 0.02) << "ink " << ink << " of the NOT of black";
    }
    EXPECT_GT(at(2, 0) + at(2, 1) + at(2, 2) + at(2, 3), 0.5) << "the dark step's shape";
    // #c08040 inverted is #3f7fbf: much cyan, some magenta, little yellow.
    EXPECT_GT(at(5, 0), at(5, 1)) << "the NOT of #c08040";
    EXPECT_GT(at(5, 1), at(5, 2)) << "the NOT of #c08040";
    EXPECT_LT(at(5, 3), 0.05) << "black in the NOT of #c08040";
  }
  // PlaneMode inverts the colour's halftone dot by dot, the band road
  // halftones the inverted colour: the NOT of a colour agrees more loosely.
  for (size_t k = 0; k + 1 < printed.size(); k += 2) {
    SCOPED_TRACE(Name(qualities[k / 2], false));
    for (size_t j = 0; j < inks[k].size(); ++j)
      EXPECT_NEAR(inks[k][j], inks[k + 1][j], j / 4 == 5 ? 0.08 : 0.02)
          << "area " << j / 4 << " ink " << j % 4 << " against BandingMode";
  }
}

}  // namespace
