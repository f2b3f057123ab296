// The Colour page's choices and what the job then prints: settings made
// with the sheet tool and stored as the printer's own, a page of flat
// patches printed with the print tool and the ink of the job's planes read
// back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/emf_writer.h"
#include "tests/tools/job_files.h"
#include "tests/tools/sample_tool_test.h"
#include "tools/zdjob/job_reader.h"
#include "tools/zdjob/plane_images.h"

namespace {

using zdtest::RunCommand;

// One square brush patch of the colour (0xRRGGBB) on an A4 page of the
// 600-dpi reference device.
std::string PatchPage(uint32_t rgb) {
  zdtest::EmfWriter emf;
  emf.CreatePen(1, 5 /* PS_NULL */, 0, 0);
  emf.SelectObject(1);
  const uint32_t colorref = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
  emf.CreateBrushIndirect(2, 0 /* BS_SOLID */, colorref, 0);
  emf.SelectObject(2);
  emf.Rectangle({600, 600, 1800, 1800});
  return emf.Finish();
}

struct Inks {
  double plane[4] = {};  // ink pixels of cyan, magenta, yellow and black
  double Total() const { return plane[0] + plane[1] + plane[2] + plane[3]; }
  // How far apart the colour inks are: the strongest less the weakest.
  double Spread() const {
    return std::max({plane[0], plane[1], plane[2]}) - std::min({plane[0], plane[1], plane[2]});
  }
};

class ColorChoicesPrintTest : public zdtest::SampleToolTest {
 protected:
  // The printer's own settings after the Colour page's steps.
  void Choose(const std::string& printer, const std::string& steps) { StoreSheet(printer, "page Colour; " + steps); }
  // The job of the patch page with the printer's own settings.
  std::string Print(const std::string& printer, uint32_t rgb) {
    const std::string page = root_ + "/patch.emf", job = root_ + "/job.prn";
    zdtest::WriteWholeFile(page, PatchPage(rgb));
    std::string out;
    EXPECT_EQ(RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ + " --printer \"" + printer +
                             "\" --paper a4 --out " + job + " " + page,
                         &out),
              0)
        << out;
    return zdtest::ReadWholeFile(job);
  }
  static Inks Read(const std::string& bytes) {
    Inks inks;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const zdjob::Job job = zdjob::ReadJob(data, bytes.size());
    EXPECT_EQ(job.ErrorCount(), 0u);
    EXPECT_EQ(job.pages.size(), 1u);
    if (job.pages.empty()) return inks;
    for (const zdjob::PlaneInfo& plane : job.pages[0].planes) {
      zdjob::PlaneBitmap bitmap;
      std::string error;
      EXPECT_TRUE(zdjob::DecodePlane(data, bytes.size(), plane, bitmap, error)) << error;
      uint64_t n = 0;
      for (uint8_t b : bitmap.bits) n += static_cast<uint64_t>(__builtin_popcount(b));
      if (plane.planeIndex < 4) inks.plane[plane.planeIndex] = double(n);
    }
    return inks;
  }
};

// Manual colour's matchings each print their own colours: the vivid one
// (the shipped colour-matching data of its first option) the colour inks
// further apart, the darker one more ink; manual colour with the standard
// matching and the sliders at 0 is what automatic colour prints, as both
// hand the colour transforms the same parameters.
TEST_F(ColorChoicesPrintTest, ManualColourMatchingsPrintTheirOwnColours) {
  const std::string printer = "VEK CL4100 QC";
  const uint32_t blue = 0x6699CC;
  const std::string automatic = Print(printer, blue);
  Choose(printer, "click 312; click 341; ok");
  const std::string standard = Print(printer, blue);
  EXPECT_EQ(standard, automatic) << "manual colour, standard matching";
  Choose(printer, "click 312; click 342; ok");
  const Inks vivid = Read(Print(printer, blue));
  Choose(printer, "click 312; click 344; ok");
  const Inks darker = Read(Print(printer, blue));
  const Inks plain = Read(standard);
  EXPECT_GT(vivid.Spread(), plain.Spread() * 1.1) << "vivid " << vivid.Spread() << ", standard " << plain.Spread();
  EXPECT_GT(darker.Total(), plain.Total() * 1.1) << "darker " << darker.Total() << ", standard " << plain.Total();
}

// Smooth graphics in a black-and-white job of the High speed print mode,
// whose brushes the driver dithers itself: a light grey prints black all
// over; without the box it prints as a light tone.
TEST_F(ColorChoicesPrintTest, SmoothGraphicsPrintsGreyBrushesBlack) {
  const std::string printer = "VEK ML3200 QC";
  StoreSheet(printer, "page 2; click 2690; ok");
  const Inks tone = Read(Print(printer, 0xC0C0C0));
  Choose(printer, "click 2629; ok");
  const Inks black = Read(Print(printer, 0xC0C0C0));
  EXPECT_GT(tone.plane[3], 0.0);
  EXPECT_GT(black.plane[3], tone.plane[3] * 2.5) << "with the box " << black.plane[3] << ", without " << tone.plane[3];
}

}  // namespace
