// The Colour page of the document sheet driven by the sheet tool on a
// colour and a monochrome model: the colour mode changes the DEVMODE after
// OK and not after Cancel, its picture is written, its settings summary
// reads the paper, source, media and quality chosen on the other pages in
// every colour mode and in both languages, and a stored result is
// what a job without settings of its own prints with: black and white
// prints the black plane alone, and a brighter black and white prints less
// ink; the photo and the presentation modes print their colours each with
// its own rendering. In Japanese the modes and the defaults buttons read
// apart. And the colours of a page of flat patches print with
// the inks the Linux peer gives them, greys with black alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/emf_writer.h"
#include "tests/support/fresh_machine.h"
#include "tests/support/sample_machine.h"
#include "tests/tools/job_files.h"
#include "tests/tools/sample_tool_test.h"
#include "tools/zdjob/job_reader.h"
#include "tools/zdjob/plane_images.h"

namespace {

class ColorPageToolTest : public zdtest::SampleToolTest {
 protected:
  int Sheet(const std::string& printer, const std::string& steps, std::string* out, const std::string& extra = "",
            const std::string& language = "1033") {
    return zdtest::RunCommand("ZD_LCID=" + language + " " + ZD_BIN_DIR + "/zdui --machine " + root_ +
                                  " --printer \"" + printer + "\" --png " + pictures_ + " " + extra + " --do '" +
                                  steps + "'",
                              out);
  }
  // Prints a page (the gradient fixture page by default) with the
  // printer's own DEVMODE and the print tool's options.
  std::string Print(const std::string& name, const std::string& page = kFixturePage,
                    const std::string& options = "") {
    const std::string job = root_ + "/" + name + ".prn";
    std::string out;
    EXPECT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ +
                                     " --printer \"VEK CL4100 QC\" " + options + " --out " + job + " " + page,
                                 &out),
              0)
        << out;
    return zdtest::ReadWholeFile(job);
  }
  static inline const std::string kFixturePage =
      std::string(ZD_SOURCE_DIR) + "/tests/platform/fixtures/emf/gradient-image.emf";
  // The planes of the job's single page and the ink pixels of each.
  struct Inks {
    std::vector<uint32_t> planes;
    uint64_t ink[4] = {};
  };
  static Inks Read(const std::string& bytes) {
    Inks inks;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    zdjob::Job job = zdjob::ReadJob(data, bytes.size());
    EXPECT_TRUE(job.problems.empty());
    EXPECT_EQ(job.pages.size(), 1u);
    if (job.pages.empty()) return inks;
    for (const zdjob::PlaneInfo& plane : job.pages[0].planes) {
      inks.planes.push_back(plane.planeIndex);
      zdjob::PlaneBitmap bitmap;
      std::string error;
      EXPECT_TRUE(zdjob::DecodePlane(data, bytes.size(), plane, bitmap, error)) << error;
      uint64_t n = 0;
      for (uint8_t b : bitmap.bits) n += static_cast<uint64_t>(__builtin_popcount(b));
      if (plane.planeIndex < 4) inks.ink[plane.planeIndex] = n;
    }
    return inks;
  }
};

TEST_F(ColorPageToolTest, EachModelsPageChangesTheColourModeOnlyWithOk) {
  struct Case {
    const char* printer;
    const char* radio;
    const char* change;
  };
  const Case cases[] = {{"VEK CL4100 QC", "313", "dmColor          1 (was 2)"},
                        {"VEK CL6500 QC", "313", "dmColor          1 (was 2)"}};
  for (const Case& c : cases) {
    std::string out;
    ASSERT_EQ(Sheet(c.printer, std::string("page Colour; png colour; click ") + c.radio + "; ok", &out), 0) << out;
    EXPECT_NE(out.find("result: IDOK"), std::string::npos) << c.printer << out;
    EXPECT_NE(out.find(c.change), std::string::npos) << c.printer << out;
    EXPECT_NE(out.find("private bytes changed"), std::string::npos) << c.printer << out;
    EXPECT_TRUE(std::ifstream(pictures_ + "/colour.png", std::ios::binary).good()) << c.printer;
    out.clear();
    ASSERT_EQ(Sheet(c.printer, std::string("page Colour; click ") + c.radio + "; cancel", &out), 0) << out;
    EXPECT_NE(out.find("result: IDCANCEL"), std::string::npos) << c.printer << out;
    EXPECT_EQ(out.find(c.change), std::string::npos) << c.printer << out;
  }
}

// The lines the sheet tool read from a control, in the order it read them.
std::vector<std::string> ReadLines(const std::string& out, const std::string& id) {
  std::vector<std::string> lines;
  const std::string tag = "text " + id + ": ";
  for (size_t at = out.find(tag); at != std::string::npos; at = out.find(tag, at + 1)) {
    if (at > 0 && out[at - 1] != '\n') continue;
    const size_t end = out.find('\n', at);
    lines.push_back(out.substr(at + tag.size(), end == std::string::npos ? std::string::npos : end - at - tag.size()));
  }
  return lines;
}

// The summary (32) as a user reads it on the Colour page: the paper,
// source, media and quality of the working settings, taken again each time
// the page comes forward after a change on the Setup and Job Options pages,
// shown in each colour mode, and back to the defaults with All Defaults.
TEST_F(ColorPageToolTest, SummaryReadsTheChoicesOfTheOtherPagesInEveryColourMode) {
  struct Case {
    const char* language;
    const char* paper;  // the other paper chosen on the Setup page
    std::vector<std::string> defaults, changed;
  };
  const Case cases[] = {
      {"1033", "A4",
       {"Paper Size: Letter", "Paper Source: Auto Select", "Media Type: Printer Default",
        "Print Quality: 600 dpi Normal"},
       {"Paper Size: A4", "Paper Source: Manual Feed", "Media Type: Plain Paper",
        "Print Quality: 600 dpi Fine"}},
      {"1041", "レター",
       {"用紙サイズ: A4", "給紙方法: 自動選択", "用紙種類: プリンターの設定", "印刷品質: 600 dpi 標準"},
       {"用紙サイズ: レター", "給紙方法: 手差し", "用紙種類: 普通紙", "印刷品質: 600 dpi きれい"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    std::string out;
    ASSERT_EQ(Sheet("VEK CL4100 QC",
                    std::string("page 3; text 32; page 1; choose 112 ") + c.paper + "; choose 114 #2; choose 116 #2; page 2; "
                    "click 215; page 3; text 32; layout; click 312; text 32; layout; click 313; text 32; "
                    "click 314; text 32; click 315; text 32; click 311; click 21; text 32",
                    &out, "", c.language),
              0)
        << out;
    std::vector<std::string> expected = c.defaults;
    for (int mode = 0; mode < 5; ++mode) expected.insert(expected.end(), c.changed.begin(), c.changed.end());
    expected.insert(expected.end(), c.defaults.begin(), c.defaults.end());
    EXPECT_EQ(ReadLines(out, "32"), expected) << out;
    EXPECT_EQ(out.find("layout:"), std::string::npos) << out;
  }
  // The monochrome model's page shows it in black and white, its only mode.
  std::string out;
  ASSERT_EQ(Sheet("VEK ML3200 QC", "page 3; text 32", &out), 0) << out;
  EXPECT_EQ(ReadLines(out, "32"), (std::vector<std::string>{"Paper Size: Letter", "Paper Source: Auto Select",
                                                            "Media Type: Printer Default",
                                                            "Print Quality: 600 dpi Normal"}))
      << out;
}

// In Japanese the page names the automatic and the manual colour mode as
// such, and its two defaults buttons (this page's group, every group) read
// apart, as they do in English.
TEST_F(ColorPageToolTest, JapaneseModesAndDefaultsButtonsReadApart) {
  std::string out;
  ASSERT_EQ(Sheet("VEK CL4100 QC", "page 3; text 311; text 312; text 21; text 20", &out, "", "1041"), 0) << out;
  EXPECT_EQ(ReadLines(out, "311"), std::vector<std::string>{"カラー (自動)"}) << out;
  EXPECT_EQ(ReadLines(out, "312"), std::vector<std::string>{"カラー (手動)"}) << out;
  const std::vector<std::string> all = ReadLines(out, "21"), page = ReadLines(out, "20");
  ASSERT_EQ(all.size(), 1u) << out;
  ASSERT_EQ(page.size(), 1u) << out;
  EXPECT_NE(all[0], page[0]) << out;
}

TEST_F(ColorPageToolTest, StoredBlackAndWhiteAndItsBrightnessAreWhatTheJobPrints) {
  std::string out;
  ASSERT_EQ(Sheet("VEK CL4100 QC", "page Colour; click 313; ok", &out, "--store"), 0) << out;
  EXPECT_NE(out.find("stored: the printer's DEVMODE"), std::string::npos) << out;
  const Inks mono = Read(Print("mono"));
  EXPECT_EQ(mono.planes, (std::vector<uint32_t>{3}));
  out.clear();
  ASSERT_EQ(Sheet("VEK CL4100 QC", "page Colour; type 2609 50; ok", &out, "--store"), 0) << out;
  const Inks brighter = Read(Print("brighter"));
  EXPECT_EQ(brighter.planes, (std::vector<uint32_t>{3}));
  EXPECT_LT(brighter.ink[3] * 10, mono.ink[3] * 9) << brighter.ink[3] << " " << mono.ink[3];
}

// A flat colour and the inks (percent of its area) the Linux peer prints
// it with: Ghostscript 10.00.0 filling the sRGB colour on its CMYK device,
// that is its sRGB to CMYK conversion with its black generation and
// under-colour removal, measured once with
// `outside/colortransform/make_peer_table.py --patches RRGGBB ...`.
struct PeerPatch {
  uint32_t rgb;
  double inks[4];
};
const PeerPatch kPeerPatches[] = {
    {0x102040, {96.9, 87.1, 44.3, 51.4}},  // the report page's title
    {0x006000, {87.1, 36.1, 100.0, 32.2}},  // its green and red lines
    {0xc00020, {16.1, 100.0, 100.0, 7.1}},
    {0x00a0e0, {73.7, 21.6, 0.0, 0.0}},  // the shapes page's colours
    {0x20c0a0, {70.6, 0.0, 49.8, 0.0}},
    {0x7030a0, {68.6, 94.1, 0.0, 0.0}},
    {0xe0008a, {5.1, 100.0, 1.2, 0.0}},
    {0xff6000, {0.0, 77.3, 100.0, 0.0}},
    {0xffe000, {1.2, 7.5, 100.0, 0.0}},
    {0x336699, {85.5, 60.4, 17.6, 2.0}},  // colours between the peer's grid
    {0x996633, {31.8, 59.2, 91.4, 18.0}},
    {0x99ccff, {34.9, 10.2, 0.0, 0.0}},
    {0xffcc99, {0.0, 22.4, 42.0, 0.0}},
    {0x4b0082, {84.7, 100.0, 11.8, 8.2}},
    {0x2e8b57, {80.8, 22.7, 83.5, 7.5}},
    {0xd2691e, {13.3, 69.8, 100.0, 2.0}},
};
// Greys, which print with black alone, their darkness as black. (Solid
// black is left out: a black brush in PlaneMode makes the page output take
// cyan, magenta and yellow out wherever all four inks meet, dark colours
// included.)
const uint32_t kGreys[] = {0x101010, 0x404040, 0x808080, 0xc0c0c0};
// How far a patch's ink may lie from the expected, in percent of its area:
// the separation interpolates between the peer's colours 32 levels apart,
// which puts these colours within 6 points of the peer's inks, and the
// job's halftone screens and density curves put a flat patch's ink up to a
// point away from its level.
constexpr double kInkTolerance = 7.0;

// The patch page: squares of 300 x 300 pixels of the 600-dpi reference
// device, five a row from (600, 600), 400 apart; the peer's patches first,
// then the greys, brushes all of them, and last pictures of the middle
// grey and of black.
constexpr int32_t kPatchSide = 300, kPatchStep = 400, kPatchOrigin = 600;
constexpr uint32_t kPictureGrey = 0x808080, kPictureBlack = 0x000000;
std::vector<uint32_t> PatchColours() {
  std::vector<uint32_t> colours;
  for (const PeerPatch& p : kPeerPatches) colours.push_back(p.rgb);
  for (uint32_t grey : kGreys) colours.push_back(grey);
  colours.push_back(kPictureGrey);
  colours.push_back(kPictureBlack);
  return colours;
}
const size_t kGreyPatches = std::size(kPeerPatches), kPicturePatch = kGreyPatches + std::size(kGreys),
             kBlackPicturePatch = kPicturePatch + 1;
std::string PatchPage() {
  zdtest::EmfWriter emf;
  emf.CreatePen(1, 5 /* PS_NULL */, 0, 0);
  emf.SelectObject(1);
  const std::vector<uint32_t> colours = PatchColours();
  for (size_t i = 0; i < colours.size(); ++i) {
    const uint32_t rgb = colours[i];
    const int32_t x = kPatchOrigin + int32_t(i % 5) * kPatchStep, y = kPatchOrigin + int32_t(i / 5) * kPatchStep;
    if (i >= kPicturePatch) {
      emf.StretchDIBits24({x, y, x + kPatchSide, y + kPatchSide}, 4, 4, std::vector<uint32_t>(16, rgb));
      continue;
    }
    const uint32_t colorref = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    emf.CreateBrushIndirect(2, 0 /* BS_SOLID */, colorref, 0);
    emf.SelectObject(2);
    emf.Rectangle({x, y, x + kPatchSide, y + kPatchSide});
    emf.SelectObject(1);
    emf.DeleteObject(2);
  }
  return emf.Finish();
}

// The ink (percent of the area) of each plane in the middle of each patch
// of a job of the patch page printed at 600 x 600 dpi, whose raster starts
// 100 pixels (the printable area's margin) in from the paper's corner.
std::vector<std::vector<double>> PatchInks(const std::string& bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const zdjob::Job job = zdjob::ReadJob(data, bytes.size());
  EXPECT_EQ(job.ErrorCount(), 0u);
  EXPECT_EQ(job.pages.size(), 1u);
  std::vector<std::vector<double>> inks(PatchColours().size(), std::vector<double>(4, 0.0));
  if (job.pages.size() != 1) return inks;
  constexpr int32_t kMargin = 100, kInset = 50;
  for (uint32_t p = 0; p < 4; ++p) {
    const zdjob::PlaneInfo* info = job.pages[0].Plane(p);
    if (!info) continue;
    zdjob::PlaneBitmap plane;
    std::string error;
    EXPECT_TRUE(zdjob::DecodePlane(data, bytes.size(), *info, plane, error)) << error;
    for (size_t i = 0; i < inks.size(); ++i) {
      const int32_t x0 = kPatchOrigin + int32_t(i % 5) * kPatchStep - kMargin + kInset;
      const int32_t y0 = kPatchOrigin + int32_t(i / 5) * kPatchStep - kMargin + kInset;
      const int32_t side = kPatchSide - 2 * kInset;
      uint32_t n = 0;
      for (int32_t y = y0; y < y0 + side; ++y)
        for (int32_t x = x0; x < x0 + side; ++x) n += plane.Ink(uint32_t(x), uint32_t(y)) ? 1 : 0;
      inks[i][p] = 100.0 * n / (double(side) * side);
    }
  }
  return inks;
}

std::string Hex(uint32_t rgb) {
  char text[8];
  snprintf(text, sizeof text, "#%06x", rgb);
  return text;
}

// The colours of a document print as the Linux peer prints them, keeping
// their hue and their darkness (a dark blue title with its cyan and magenta
// under the black, not as a grey), while greys print with black alone: in
// both modes, brushes and the band conversion alike.
TEST_F(ColorPageToolTest, FlatColoursPrintWithThePeersInksAndGreysWithBlackAlone) {
  const std::string page = root_ + "/patches.emf";
  zdtest::WriteWholeFile(page, PatchPage());
  const char* const names[] = {"cyan", "magenta", "yellow", "black"};
  for (const char* mode : {"", "--banding"}) {
    SCOPED_TRACE(*mode ? "BandingMode" : "PlaneMode");
    const auto inks = PatchInks(Print("patches", page, std::string("--paper a4 --quality -2 ") + mode));
    size_t i = 0;
    for (const PeerPatch& patch : kPeerPatches) {
      for (int p = 0; p < 4; ++p)
        EXPECT_NEAR(inks[i][size_t(p)], patch.inks[p], kInkTolerance) << Hex(patch.rgb) << " " << names[p];
      ++i;
    }
    for (uint32_t grey : kGreys) {
      for (int p = 0; p < 3; ++p) EXPECT_EQ(inks[i][size_t(p)], 0.0) << Hex(grey) << " " << names[p];
      EXPECT_NEAR(inks[i][3], 100.0 * (1.0 - (grey & 0xFF) / 255.0), kInkTolerance) << Hex(grey);
      ++i;
    }
    for (int p = 0; p < 3; ++p) {
      EXPECT_EQ(inks[kPicturePatch][size_t(p)], 0.0) << "the grey picture, " << names[p];
      EXPECT_EQ(inks[kBlackPicturePatch][size_t(p)], 0.0) << "the black picture, " << names[p];
    }
    EXPECT_NEAR(inks[kPicturePatch][3], 50.0, kInkTolerance) << "the grey picture";
    EXPECT_NEAR(inks[kBlackPicturePatch][3], 100.0, kInkTolerance) << "the black picture";
  }
}

// The photo and the presentation modes, chosen on the Colour page and
// stored, print the patch page each with its own rendering: photo prints
// the greys of pictures with all four inks as the peer does (smooth tones),
// black itself and the greys of brushes (text and lines) with black alone,
// presentation keeps every grey on black and prints colours more vivid
// (the colour inks further apart); the automatic mode prints as the
// default.
TEST_F(ColorPageToolTest, PhotoAndPresentationModesPrintTheirOwnRendering) {
  const std::string page = root_ + "/patches.emf";
  zdtest::WriteWholeFile(page, PatchPage());
  const std::string options = "--paper a4 --quality -2";
  const std::string standard = Print("default", page, options);
  auto printIn = [&](const char* radio) {
    std::string out;
    EXPECT_EQ(Sheet("VEK CL4100 QC", std::string("page Colour; click ") + radio + "; ok", &out, "--store"), 0) << out;
    return Print(radio, page, options);
  };
  const std::string photo = printIn("314"), presentation = printIn("315"), automatic = printIn("311");
  EXPECT_EQ(automatic, standard) << "the automatic mode is the default";
  const auto photoInks = PatchInks(photo), presentationInks = PatchInks(presentation);
  for (int p = 0; p < 3; ++p) {
    EXPECT_GT(photoInks[kPicturePatch][size_t(p)], 25.0) << "the grey picture in photo mode, plane " << p;
    EXPECT_EQ(photoInks[kGreyPatches + 2][size_t(p)], 0.0) << "the grey brush in photo mode, plane " << p;
    EXPECT_EQ(photoInks[kBlackPicturePatch][size_t(p)], 0.0) << "the black picture in photo mode, plane " << p;
    EXPECT_EQ(presentationInks[kPicturePatch][size_t(p)], 0.0) << "the grey picture in presentation mode, plane " << p;
  }
  // A colour's spread: its strongest colour ink less its weakest.
  auto spread = [](const std::vector<double>& inks) {
    return std::max({inks[0], inks[1], inks[2]}) - std::min({inks[0], inks[1], inks[2]});
  };
  for (uint32_t rgb : {0x336699u, 0x996633u, 0x99ccffu, 0xffcc99u}) {
    size_t i = 0;
    while (kPeerPatches[i].rgb != rgb) ++i;
    EXPECT_GT(spread(presentationInks[i]), spread(photoInks[i]) + 5.0) << Hex(rgb);
  }
}

}  // namespace
