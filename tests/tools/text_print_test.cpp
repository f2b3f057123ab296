// Text on paper: the report page printed with the print tool in both modes
// at 600 x 600 dpi on the sample machine, its planes decoded.
// - Every word the page sets in a Liberation face (its paragraphs in
//   Liberation Serif, its table in Liberation Sans) prints as wide as that
//   face makes it: the ink of each word runs from its first glyph's left
//   bearing to its last glyph's ink end, at the places the page's own
//   advances (lpDx) put the glyphs, within a few pixels. A wider or
//   narrower face drawn in its place misses by ten pixels and more.
// - The "DRAFT" set at an escapement of 30 degrees prints turned by 30
//   degrees: the main axis of its ink (magenta: it is red) lies at 30
//   degrees counter-clockwise.
// The faces' metrics are read here from the files fontconfig gives for the
// names, with FreeType, apart from the platform's own font code.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "tests/support/fresh_machine.h"
#include "tests/support/sample_machine.h"
#include "tests/tools/job_files.h"
#include "tests/tools/sample_machine_copy.h"
#include "tools/zdjob/job_reader.h"
#include "tools/zdjob/plane_images.h"

namespace {

// The page's logical unit is a hundredth of a millimetre. Its frame (the
// drawing's bounds from the origin, 189.6 x 276.6 mm) fits the printable
// area and prints from the printable area's corner, which is the raster's.
constexpr double kPixelsPerUnit = 600.0 / 2540.0;
constexpr double kPrintableOffset = 0;
constexpr double kTolerance = 3;  // pixels

// One EXTTEXTOUTW of the page with the font it was drawn in.
struct TextRun {
  std::u16string face;
  LONG height = 0, weight = 0;  // lfHeight (negative: the em), lfWeight
  int32_t x = 0, y = 0;         // the reference point, on the base line
  std::u16string text;
  std::vector<int32_t> dx;
};

uint32_t U32(const std::string& d, size_t at) {
  uint32_t v;
  std::memcpy(&v, d.data() + at, 4);
  return v;
}

std::vector<TextRun> TextRuns(const std::string& emf) {
  std::vector<TextRun> runs;
  TextRun font;
  for (size_t at = 0; at + 8 <= emf.size();) {
    const uint32_t type = U32(emf, at), size = U32(emf, at + 4);
    if (size < 8 || at + size > emf.size()) break;
    if (type == 82) {  // EMR_EXTCREATEFONTINDIRECTW
      font.height = static_cast<int32_t>(U32(emf, at + 12));
      font.weight = static_cast<int32_t>(U32(emf, at + 28));
      font.face.clear();
      for (size_t i = 0; i < 32; ++i) {
        char16_t c;
        std::memcpy(&c, emf.data() + at + 40 + 2 * i, 2);
        if (!c) break;
        font.face.push_back(c);
      }
    } else if (type == 84) {  // EMR_EXTTEXTOUTW
      TextRun run = font;
      run.x = static_cast<int32_t>(U32(emf, at + 36));
      run.y = static_cast<int32_t>(U32(emf, at + 40));
      const uint32_t chars = U32(emf, at + 44), text = U32(emf, at + 48), dx = U32(emf, at + 72);
      for (uint32_t i = 0; i < chars; ++i) {
        char16_t c;
        std::memcpy(&c, emf.data() + at + text + 2 * i, 2);
        run.text.push_back(c);
        run.dx.push_back(static_cast<int32_t>(U32(emf, at + dx + 4 * i)));
      }
      runs.push_back(run);
    }
    at += size;
  }
  return runs;
}

// A face's glyph metrics in font units, by fontconfig's file for the name.
class FaceMetrics {
 public:
  FaceMetrics(const std::u16string& family, LONG weight) {
    FcInit();
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(platform::ToUtf8(family).c_str()));
    FcPatternAddInteger(p, FC_WEIGHT, weight >= 700 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result;
    FcPattern* m = FcFontMatch(nullptr, p, &result);
    FcChar8* file = nullptr;
    FcChar8* found = nullptr;
    if (m && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetString(m, FC_FAMILY, 0, &found) == FcResultMatch &&
        platform::FromUtf8(reinterpret_cast<const char*>(found)) == family && !FT_Init_FreeType(&library_))
      FT_New_Face(library_, reinterpret_cast<const char*>(file), 0, &face_);
    if (m) FcPatternDestroy(m);
    FcPatternDestroy(p);
  }
  ~FaceMetrics() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  bool ok() const { return face_ != nullptr; }
  double unitsPerEm() const { return face_->units_per_EM; }
  // The glyph's ink from its origin: left bearing and width.
  void Ink(char16_t c, double& left, double& width) const {
    FT_Load_Char(face_, c, FT_LOAD_NO_SCALE);
    left = face_->glyph->metrics.horiBearingX;
    width = face_->glyph->metrics.width;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

class TextPrintTest : public zdtest::FreshMachine {
 protected:
  // The page printed in one mode: its four planes decoded. The tests that
  // read the page share its one print per mode.
  std::vector<zdjob::PlaneBitmap> Print(bool banding) {
    std::string out;
    const std::string job = zdtest::PrintedOnce(banding ? "report-text-banding.prn" : "report-text-plane.prn",
                                                std::string("--printer 'VEK CL4100 QC' --paper a4 --quality -2 --nup 1") +
                                                    (banding ? " --banding" : "") + " '" + Page() + "'",
                                                &out);
    EXPECT_FALSE(job.empty()) << out;
    std::vector<zdjob::PlaneBitmap> planes(4);
    const std::string bytes = zdtest::ReadWholeFile(job);
    const zdjob::Job parsed = zdjob::ReadJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(parsed.pages.size(), 1u);
    if (parsed.pages.empty()) return planes;
    for (uint32_t i = 0; i < 4; ++i) {
      const zdjob::PlaneInfo* info = parsed.pages[0].Plane(i);
      std::string error;
      if (!info) continue;
      EXPECT_TRUE(zdjob::DecodePlane(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), *info, planes[i],
                                     error))
          << error;
    }
    return planes;
  }
  static std::string Page() { return std::string(ZD_SOURCE_DIR) + "/tests/platform/fixtures/emf/report-text.emf"; }
};

// The leftmost and rightmost ink column of the plane in a box; false without ink.
bool InkColumns(const zdjob::PlaneBitmap& p, double left, double top, double right, double bottom, double& first,
                double& last) {
  bool any = false;
  for (int64_t y = std::max<int64_t>(0, std::lround(top)); y < std::min<int64_t>(p.height, std::lround(bottom)); ++y)
    for (int64_t x = std::max<int64_t>(0, std::lround(left)); x < std::min<int64_t>(p.width, std::lround(right)); ++x)
      if (p.Ink(uint32_t(x), uint32_t(y))) {
        if (!any || x < first) first = double(x);
        if (!any || x > last) last = double(x + 1);
        any = true;
      }
  return any;
}

TEST_F(TextPrintTest, WordsPrintAsWideAsTheNamedFaceMakesThem) {
  const std::vector<TextRun> runs = TextRuns(zdtest::ReadWholeFile(Page()));
  for (bool banding : {false, true}) {
    SCOPED_TRACE(banding ? "BandingMode" : "PlaneMode");
    const std::vector<zdjob::PlaneBitmap> planes = Print(banding);
    const zdjob::PlaneBitmap& black = planes[3];
    ASSERT_GT(black.width, 0u);
    size_t words = 0;
    for (const TextRun& run : runs) {
      if (run.face.rfind(u"Liberation", 0) != 0) continue;
      const FaceMetrics face(run.face, run.weight);
      ASSERT_TRUE(face.ok()) << platform::ToUtf8(run.face) << " is not installed";
      const double em = std::abs(run.height) * kPixelsPerUnit, scale = em / face.unitsPerEm();
      const double baseline = run.y * kPixelsPerUnit - kPrintableOffset;
      // Each word's ink, expected: from its glyphs' origins and the face's ink.
      struct Word {
        double left, right;
        std::string text;
      };
      std::vector<Word> expected;
      double origin = run.x;  // logical
      for (size_t i = 0; i < run.text.size();) {
        if (run.text[i] == u' ') {
          origin += run.dx[i++];
          continue;
        }
        Word w{0, 0, ""};
        double inkLeft, inkWidth;
        face.Ink(run.text[i], inkLeft, inkWidth);
        w.left = origin * kPixelsPerUnit - kPrintableOffset + inkLeft * scale;
        for (; i < run.text.size() && run.text[i] != u' '; origin += run.dx[i++]) {
          face.Ink(run.text[i], inkLeft, inkWidth);
          w.right = origin * kPixelsPerUnit - kPrintableOffset + (inkLeft + inkWidth) * scale;
          w.text.push_back(static_cast<char>(run.text[i]));
        }
        expected.push_back(w);
      }
      // Each word measured between the middles of the gaps to its
      // neighbours, on the rows of its line.
      for (size_t k = 0; k < expected.size(); ++k) {
        const Word& w = expected[k];
        const double from = k ? (expected[k - 1].right + w.left) / 2 : w.left - em / 2;
        const double to = k + 1 < expected.size() ? (w.right + expected[k + 1].left) / 2 : w.right + em / 2;
        double first = 0, last = 0;
        ASSERT_TRUE(InkColumns(black, from, baseline - 0.95 * em, to, baseline + 0.22 * em, first, last)) << w.text;
        EXPECT_NEAR(last - first, w.right - w.left, kTolerance) << "the ink width of \"" << w.text << "\" in "
                                                                << platform::ToUtf8(run.face);
        EXPECT_NEAR(first, w.left, kTolerance) << "where \"" << w.text << "\" starts";
        ++words;
      }
    }
    EXPECT_GT(words, 60u);
  }
}

TEST_F(TextPrintTest, TheDraftMarkPrintsTurnedByItsEscapement) {
  for (bool banding : {false, true}) {
    SCOPED_TRACE(banding ? "BandingMode" : "PlaneMode");
    const std::vector<zdjob::PlaneBitmap> planes = Print(banding);
    const zdjob::PlaneBitmap& magenta = planes[1];
    ASSERT_GT(magenta.width, 0u);
    // The mark is the page's only magenta ink in its lower half (the title
    // and the green sample line above it have magenta ink too).
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (uint32_t y = magenta.height / 2; y < magenta.height; ++y)
      for (uint32_t x = 0; x < magenta.width; ++x)
        if (magenta.Ink(x, y)) {
          n += 1;
          sx += x;
          sy += y;
          sxx += double(x) * x;
          syy += double(y) * y;
          sxy += double(x) * y;
        }
    ASSERT_GT(n, 10000) << "no mark";
    const double cxx = sxx / n - (sx / n) * (sx / n), cyy = syy / n - (sy / n) * (sy / n);
    const double cxy = sxy / n - (sx / n) * (sy / n);
    // The main axis, counter-clockwise on the page (its y grows down).
    const double degrees = -0.5 * std::atan2(2 * cxy, cxx - cyy) * 180 / M_PI;
    EXPECT_NEAR(degrees, 30, 2);
  }
}

}  // namespace
