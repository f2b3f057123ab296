// The print tool as a user runs it: the colour set-up the user-interface
// plug-in's document events send (the model's screens in the planes), and the pages
// placed as an application prints a metafile (at their own physical size,
// or evenly scaled to fit). The jobs are read back with the job inspector
// and its pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>
#include <string>

#include "platform/spooler/spooler.h"
#include "platform/system/registry.h"
#include "platform/window/propsheet.h"
#include "interfaces/private_devmode.h"
#include "tests/support/emf_writer.h"
#include "tests/support/recording_printer.h"
#include "tests/support/sample_machine.h"
#include "tests/tools/job_files.h"
#include "tests/tools/sample_machine_copy.h"
#include "tools/zdjob/job_reader.h"
#include "tools/zdjob/plane_images.h"

namespace {

namespace fs = std::filesystem;
using zdtest::EmfRect;
using zdtest::EmfWriter;

// A decoded plane (1 bit a pixel, 1 = ink).
struct Ink {
  zdtest::Picture picture;
  bool At(uint32_t x, uint32_t y) const {
    return (static_cast<unsigned char>(picture.rows[y][x / 8]) >> (7 - x % 8)) & 1;
  }
  // The smallest box holding every ink pixel: left, top, right, bottom
  // (exclusive); right 0 without ink.
  void Box(uint32_t box[4]) const {
    box[0] = picture.width;
    box[1] = picture.height;
    box[2] = box[3] = 0;
    for (uint32_t y = 0; y < picture.height; ++y)
      for (uint32_t x = 0; x < picture.width; ++x) {
        if (!At(x, y)) continue;
        box[0] = std::min(box[0], x);
        box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x + 1);
        box[3] = std::max(box[3], y + 1);
      }
  }
};

// Reference device of the test pages: 600 pixels an inch.
constexpr double kRefPerMm = 600 / 25.4;
int32_t Px(double mm) { return static_cast<int32_t>(std::lround(mm * kRefPerMm)); }

// A page whose picture frame is w x h mm, with a filled rectangle (no
// outline) of the colour 0x00BBGGRR at the given millimetres.
std::string Page(double w, double h, EmfRect mm, uint32_t colorref) {
  EmfWriter emf(EmfRect{0, 0, static_cast<int32_t>(w * 100), static_cast<int32_t>(h * 100)}, 4961, 7016, 210, 297);
  emf.CreateBrushIndirect(1, 0, colorref, 0);
  emf.SelectObject(1);
  emf.CreatePen(2, 5 /* PS_NULL */, 0, 0);
  emf.SelectObject(2);
  emf.Rectangle({Px(mm.left), Px(mm.top), Px(mm.right), Px(mm.bottom)});
  return emf.Finish();
}

class PrintTool : public zdtest::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    if (HasFatalFailure()) return;
    std::string out;
    ASSERT_TRUE(zdtest::InstallSampleMachine(root_, &out)) << out;
    dir_ = root_ + "/print-tool";
    fs::create_directories(dir_);
  }
  // Prints the page on A4 on the A4 colour printer; the exit status, with the output.
  int Print(const std::string& page, const std::string& options, std::string* out,
            const std::string& printerAndPaper = "--printer 'VEK CL4100 QC' --paper a4") {
    zdtest::WriteWholeFile(dir_ + "/page.emf", page);
    return zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ + " " + printerAndPaper +
                                  " --banding --nup 1 " + options + " --out " + dir_ + "/job.prn " + dir_ +
                                  "/page.emf",
                              out);
  }
  // The job's PJL lines.
  std::string Pjl() {
    const std::string bytes = zdtest::ReadWholeFile(dir_ + "/job.prn");
    std::string lines;
    for (const zdjob::PjlLine& line : zdjob::ReadJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).pjl)
      lines += line.text + "\n";
    return lines;
  }
  // The plane of the given ink (0-3) of the first page, decoded by jbgtopbm
  // from the plane header's image header and the plane's blocks.
  bool Plane(uint32_t ink, Ink& plane) {
    const std::string bytes = zdtest::ReadWholeFile(dir_ + "/job.prn");
    const zdjob::Job job = zdjob::ReadJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (job.pages.empty() || !job.pages[0].Plane(ink)) return false;
    const zdjob::PlaneInfo& info = *job.pages[0].Plane(ink);
    std::string image(reinterpret_cast<const char*>(info.imageHeader), sizeof info.imageHeader);
    for (const zdjob::RasterBlock& block : info.blocks) image += bytes.substr(block.dataOffset, block.length);
    zdtest::WriteWholeFile(dir_ + "/plane.jbg", image);
    std::string out;
    if (zdtest::RunCommand("jbgtopbm " + dir_ + "/plane.jbg " + dir_ + "/plane.pbm", &out) != 0) {
      ADD_FAILURE() << out;
      return false;
    }
    std::string bits;
    if (!zdtest::ReadPbm(dir_ + "/plane.pbm", plane.picture.width, plane.picture.height, bits)) return false;
    const size_t rowBytes = (plane.picture.width + 7) / 8;
    for (uint32_t y = 0; y < plane.picture.height; ++y) plane.picture.rows.push_back(bits.substr(y * rowBytes, rowBytes));
    return true;
  }
  // Raster lines per device line: 2 when the job's planes have doubled
  // lines (raster code 33), else 1.
  int LineFactor() {
    const std::string bytes = zdtest::ReadWholeFile(dir_ + "/job.prn");
    const zdjob::Job job = zdjob::ReadJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (job.pages.empty() || job.pages[0].planes.empty()) return 1;
    return job.pages[0].planes[0].rasterCode == 33 ? 2 : 1;
  }
  // Stores the printer's DEVMODE: the driver's default with `change` made.
  void StoreDevMode(const char16_t* name, const std::function<void(DriverDevMode&)>& change) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name), &h, &all));
    std::vector<BYTE> dm(kDriverDevModeSize);
    ASSERT_EQ(DocumentPropertiesW(nullptr, h, const_cast<LPWSTR>(name), reinterpret_cast<DEVMODEW*>(dm.data()),
                                  nullptr, DM_OUT_BUFFER),
              IDOK);
    change(*reinterpret_cast<DriverDevMode*>(dm.data()));
    DWORD needed = 0;
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    ASSERT_TRUE(GetPrinterW(h, 2, info.data(), needed, &needed));
    reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
    ASSERT_TRUE(SetPrinterW(h, 2, info.data(), 0));
    ClosePrinter(h);
  }
  // The ink pixels of a plane of the last job.
  uint64_t InkOf(uint32_t ink) {
    Ink plane;
    if (!Plane(ink, plane)) return 0;
    uint64_t n = 0;
    for (const std::string& row : plane.picture.rows)
      for (char c : row) n += __builtin_popcount(static_cast<unsigned char>(c));
    return n;
  }
  std::string dir_;
};

// The document events' colour set-up follows the job's DEVMODE: the
// brightness of a manual colour adjustment and the colour-matching mode
// change the planes; a monochrome job prints with black alone.
TEST_F(PrintTool, TheJobsColoursFollowTheColourSettingsOfItsDevMode) {
  const std::string page = Page(210, 297, {20, 20, 80, 80}, 0x00C83264);
  std::string out;
  ASSERT_EQ(Print(page, "", &out), 0) << out;
  const uint64_t plain = InkOf(0);
  ASSERT_GT(plain, 0u);
  StoreDevMode(u"VEK CL4100 QC", [](DriverDevMode& dm) {
    dm.Private.ColorOn = 1;
    dm.Private.ColorAdjustOn = 1;
    dm.Private.ColorBrightness = 60;
  });
  ASSERT_EQ(Print(page, "", &out), 0) << out;
  const uint64_t brighter = InkOf(0);
  EXPECT_LT(brighter, plain * 9 / 10) << "a brighter job has less cyan";
  StoreDevMode(u"VEK CL4100 QC", [](DriverDevMode& dm) {
    dm.Private.ColorOn = 1;
    dm.Private.ColorAdjustOn = 1;
    dm.Private.ColorContrast = 80;
  });
  ASSERT_EQ(Print(page, "", &out), 0) << out;
  EXPECT_NE(InkOf(0), plain) << "the contrast changes the cyan";
  ASSERT_EQ(Print(page, "--mono", &out), 0) << out;
  EXPECT_EQ(InkOf(0) + InkOf(1) + InkOf(2), 0u) << "a monochrome job has no colour ink";
  EXPECT_GT(InkOf(3), 0u);
}

// The colour set-up keeps its transforms in the user's data folder from one
// job to the next. Whatever that folder holds (the transforms of the job
// before, with other colour settings, or a damaged file), a job prints the
// planes of the same job without any cache.
TEST_F(PrintTool, EachJobPrintsItsOwnColoursWhateverTheColourCacheHolds) {
  const std::string page = Page(210, 297, {20, 20, 80, 80}, 0x00C83264);
  const fs::path cache = Linux(u"C:\\Users\\User\\AppData\\Local\\Morvane\\Drv\\ZDHK");
  auto planes = [&](const std::string& options) {
    std::string out;
    EXPECT_EQ(Print(page, options, &out), 0) << out;
    const std::string bytes = zdtest::ReadWholeFile(dir_ + "/job.prn");
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const zdjob::Job job = zdjob::ReadJob(data, bytes.size());
    std::vector<std::vector<uint8_t>> bits;
    for (const zdjob::PlaneInfo& plane : job.pages.empty() ? std::vector<zdjob::PlaneInfo>() : job.pages[0].planes) {
      zdjob::PlaneBitmap bitmap;
      std::string error;
      EXPECT_TRUE(zdjob::DecodePlane(data, bytes.size(), plane, bitmap, error)) << error;
      bits.push_back(bitmap.bits);
    }
    EXPECT_FALSE(bits.empty());
    return bits;
  };
  auto cold = [&](const std::string& options) {
    for (int j = 0; j < 4; ++j) fs::remove(cache / ("ZDHGCMS" + std::to_string(j) + ".BIN"));
    return planes(options);
  };
  struct Case {
    const char* name;
    std::function<void(DriverDevMode&)> change;
    const char* options;
  };
  const Case cases[] = {
      {"automatic colour", [](DriverDevMode&) {}, ""},
      {"brightness 60",
       [](DriverDevMode& dm) {
         dm.Private.ColorOn = 1;
         dm.Private.ColorAdjustOn = 1;
         dm.Private.ColorBrightness = 60;
       },
       ""},
      {"monochrome", [](DriverDevMode&) {}, "--mono"},
      {"automatic colour again", [](DriverDevMode&) {}, ""},
  };
  std::vector<std::vector<uint8_t>> before;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreDevMode(u"VEK CL4100 QC", c.change);
    const auto warm = planes(c.options);
    EXPECT_TRUE(fs::exists(cache / "ZDHGCMS0.BIN")) << "the job keeps its transforms";
    const auto own = cold(c.options);
    EXPECT_EQ(warm, own) << "the planes of a job without a cache";
    EXPECT_EQ(planes(c.options), own) << "and of the next such job, which reads the cache";
    if (!before.empty() && std::string(c.name) != "automatic colour again") {
      EXPECT_NE(own, before) << "the settings change the planes";
    }
    before = own;
  }
  for (const char* damage : {"", "ZDCTLINK", "\x89PNG\r\n"}) {
    std::string bytes = zdtest::ReadWholeFile((cache / "ZDHGCMS0.BIN").string());
    bytes = bytes.substr(0, bytes.size() / 3) + damage;
    zdtest::WriteWholeFile((cache / "ZDHGCMS0.BIN").string(), bytes);
    EXPECT_EQ(planes(""), before) << "a damaged cache file (\"" << damage << "\" after its first third)";
  }
}

TEST_F(PrintTool, EachSampleModelPrintsWithItsColourSetUp) {
  const std::string page = Page(210, 297, {20, 20, 80, 80}, 0x00C83264);
  for (const char* model : {"VEK CL4100 QC", "VEK CL6500 QC", "VEK ML3200 QC", "VEK CL4100J QC"}) {
    std::string out;
    ASSERT_EQ(Print(page, "", &out, std::string("--printer '") + model + "' --paper a4"), 0) << model << ": " << out;
    EXPECT_GT(InkOf(0) + InkOf(3), 0u) << model;
  }
}

TEST_F(PrintTool, TheColourSetUpPutsTheModelsScreensIntoThePlanes) {
  // A violet patch (#8c78c8): cyan and magenta ink at different levels,
  // about half of each.
  std::string out;
  ASSERT_EQ(Print(Page(210, 297, {20, 20, 80, 80}, 0x00C8788C), "", &out), 0) << out;
  Ink cyan, magenta;
  ASSERT_TRUE(Plane(0, cyan));
  ASSERT_TRUE(Plane(1, magenta));
  uint32_t box[4];
  cyan.Box(box);
  ASSERT_GT(box[2], box[0] + 600) << "the patch has cyan";
  // Inside the patch: the colour module's own 16 x 16 screen would repeat
  // every 16 pixels and put every cyan dot on a magenta dot; the model's
  // screens run at their own angles.
  uint32_t repeats = 0, samples = 0, cyanDots = 0, cyanAlone = 0;
  for (uint32_t y = box[1] + 50; y < box[1] + 450; ++y)
    for (uint32_t x = box[0] + 50; x < box[0] + 450; ++x) {
      ++samples;
      repeats += cyan.At(x, y) == cyan.At(x + 16, y) && cyan.At(x, y) == cyan.At(x, y + 16);
      if (cyan.At(x, y)) {
        ++cyanDots;
        cyanAlone += !magenta.At(x, y);
      }
    }
  EXPECT_LT(repeats, samples * 9 / 10) << "the cyan plane repeats every 16 pixels";
  EXPECT_GT(cyanDots, samples / 10);
  EXPECT_GT(cyanAlone, cyanDots / 10) << "cyan printed dot on dot with magenta";
}

TEST_F(PrintTool, WithoutTheColourTransformLibraryTheJobPrintsWithTheRenderersOwnTables) {
  fs::remove(root_ + "/drive/Windows/System32/spool/drivers/x64/3/ZDHGCMSC.DLL");
  std::string out;
  EXPECT_EQ(Print(Page(210, 297, {20, 20, 80, 80}, 0), "", &out), 0) << out;
  Ink black;
  ASSERT_TRUE(Plane(3, black));
  uint32_t box[4];
  black.Box(box);
  EXPECT_GT(box[2], box[0]) << "the patch printed";
}

// A page of 100 x 50 mm with a rectangle from 20 to 80 mm across and 10 to
// 40 mm down: 1417 x 709 pixels at 600 dpi wherever the page lands.
TEST_F(PrintTool, APagePrintsAtItsOwnSizeFromThePrintableAreasCorner) {
  std::string out;
  ASSERT_EQ(Print(Page(100, 50, {20, 10, 80, 40}, 0), "", &out), 0) << out;
  EXPECT_EQ(out.find("replaced"), std::string::npos) << "A4 is a paper of the model: " << out;
  Ink black;
  ASSERT_TRUE(Plane(3, black));
  uint32_t box[4];
  black.Box(box);
  const uint32_t f = static_cast<uint32_t>(LineFactor());
  box[1] /= f;
  box[3] /= f;
  EXPECT_NEAR(double(box[2] - box[0]), 60 * 600 / 25.4, 3);
  EXPECT_NEAR(double(box[3] - box[1]), 30 * 600 / 25.4, 3);
  // The page fits the printable area: its frame's corner is the raster's
  // (the printable area's) corner, as an application's drawing on the
  // printer's page.
  EXPECT_NEAR(double(box[0]), Px(20), 2);
  EXPECT_NEAR(double(box[1]), Px(10), 2);
}

// A custom size has the printable area the model's papers have: a custom
// size of Letter's 215.9 x 279.4 mm prints the raster of Letter (its width
// less the 1/6 inch margins the PJL announces) with the page where Letter
// puts it.
TEST_F(PrintTool, ACustomSizeHasThePrintableAreaOfThePapers) {
  const std::string page = Page(210, 279, {20, 10, 80, 40}, 0);
  std::string out;
  ASSERT_EQ(Print(page, "", &out, "--printer 'VEK CL4100 QC' --paper letter"), 0) << out;
  Ink letter;
  ASSERT_TRUE(Plane(3, letter));
  StoreDevMode(u"VEK CL4100 QC", [](DriverDevMode& dm) {
    dm.Public.dmPaperSize = 256;
    dm.Public.dmPaperWidth = 2159;
    dm.Public.dmPaperLength = 2794;
    dm.Public.dmFields |= DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
  });
  ASSERT_EQ(Print(page, "", &out, "--printer 'VEK CL4100 QC'"), 0) << out;
  EXPECT_NE(Pjl().find("@PJL SET PAPER=CUSTOM\n"), std::string::npos) << Pjl();
  EXPECT_NE(Pjl().find("VEKPRINTMARGIN=INCH1D6"), std::string::npos) << Pjl();
  Ink custom;
  ASSERT_TRUE(Plane(3, custom));
  EXPECT_EQ(custom.picture.width, letter.picture.width);
  uint32_t a[4], b[4];
  letter.Box(a);
  custom.Box(b);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b[i], a[i]) << "ink box side " << i;
}

TEST_F(PrintTool, FitScalesAPageEvenlyIntoThePrintableArea) {
  std::string out;
  ASSERT_EQ(Print(Page(100, 50, {0, 0, 100, 50}, 0), "--fit", &out), 0) << out;
  Ink black;
  ASSERT_TRUE(Plane(3, black));
  uint32_t box[4];
  black.Box(box);
  const double w = box[2] - box[0], h = double(box[3] - box[1]) / LineFactor();
  // The whole width of the printable area, and half of it down.
  EXPECT_GT(w, black.picture.width * 0.98);
  EXPECT_NEAR(w / h, 2.0, 0.01);
}

// The options set what they name and the merge derives the rest: the
// booklet default of the A3 model turned into one page a sheet no longer
// keeps two-sided printing on, which would print one copy.
TEST_F(PrintTool, NupOfOneOnABookletDefaultPrintsTheCopiesAskedFor) {
  std::string out;
  ASSERT_EQ(Print(Page(210, 297, {20, 20, 80, 80}, 0), "--copies 3", &out, "--printer 'VEK CL6500 QC' --paper a4"), 0)
      << out;
  const std::string pjl = Pjl();
  const bool three = pjl.find("@PJL SET QTY=3\n@PJL SET COPIES=1\n") != std::string::npos ||
                     pjl.find("@PJL SET QTY=1\n@PJL SET COPIES=3\n") != std::string::npos;
  EXPECT_TRUE(three) << pjl;
}

// An application's collate field decides how the copies print: three
// uncollated copies are three of each page (COPIES=3), collated ones three
// sets (QTY=3), whatever the printer's own settings say (the CL4100's
// default collates).
TEST_F(PrintTool, TheApplicationsCollateFieldChoosesHowCopiesPrint) {
  for (const char* collate : {"no", "yes"}) {
    std::string out;
    ASSERT_EQ(Print(Page(210, 297, {20, 20, 80, 80}, 0), std::string("--copies 3 --collate ") + collate, &out), 0)
        << out;
    const std::string want = std::string(collate) == "no" ? "@PJL SET QTY=1\n@PJL SET COPIES=3\n"
                                                          : "@PJL SET QTY=3\n@PJL SET COPIES=1\n";
    EXPECT_NE(Pjl().find(want), std::string::npos) << "--collate " << collate << ":\n" << Pjl();
  }
}

// A text run wholly outside the clip has nothing to draw: the job prints
// and the print tool reports no refused drawing call, in both modes (runs
// just past each edge of a table cell's clip, and one far off it).
TEST_F(PrintTool, TextOutsideTheClipIsNoRefusedCall) {
  EmfWriter emf(EmfRect{0, 0, 21000, 29700}, 4961, 7016, 210, 297);
  emf.ExtCreateFontIndirectW(1, -60, 400, false, u"DejaVu Sans");
  emf.SelectObject(1);
  emf.SetTextAlign(0 /* TA_TOP | TA_LEFT */);
  emf.IntersectClipRect({1000, 1000, 1600, 1300});
  emf.ExtTextOutW(1620, 1100, u"right");
  emf.ExtTextOutW(700, 1100, u"left");
  emf.ExtTextOutW(1100, 1320, u"below");
  emf.ExtTextOutW(1100, 920, u"above");
  emf.ExtTextOutW(3000, 3000, u"far off");
  emf.ExtTextOutW(1100, 1100, u"inside");
  for (const char* mode : {"", "--banding"}) {
    std::string out;
    zdtest::WriteWholeFile(dir_ + "/text.emf", emf.Finish());
    ASSERT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ +
                                     " --printer 'VEK CL4100 QC' --paper a4 " + mode + " --out " + dir_ +
                                     "/job.prn " + dir_ + "/text.emf",
                                 &out),
              0)
        << out;
    EXPECT_EQ(out.find("refused"), std::string::npos) << mode << ": " << out;
    EXPECT_GT(InkOf(3), 0u) << "the text in the clip prints";
  }
}

// A paper the model does not have prints on the model's paper nearest to
// it in size (of those that hold it whole, when any does), which the job
// names and stderr says; a paper the printer's fit to page puts onto
// another (the CL4100J fits every page to A4) is not replaced, and said so.
TEST_F(PrintTool, APaperTheDriverReplacesIsNamed) {
  struct Case {
    const char* printer;
    const char* paper;
    const char* note;
    const char* printed;  // the job's PAPER (not looked at when null)
  };
  for (const Case& c :
       {Case{"VEK CL4100 QC", "70", "replaced paper 70, which VEK CL4100 QC does not have, by A5 (148.0 x 210.0 mm)",
             "A5"},
        Case{"VEK CL4100 QC", "43", "replaced paper 43, which VEK CL4100 QC does not have, by A5 (148.0 x 210.0 mm)",
             "A5"},
        Case{"VEK CL4100 QC", "a3", "replaced paper 8, which VEK CL4100 QC does not have, by Legal (215.9 x 355.6 mm)",
             "LEGAL"},
        Case{"VEK CL4100 QC", "9999", "replaced paper 9999, which VEK CL4100 QC does not have, by a custom size of",
             nullptr},
        Case{"VEK CL4100J QC", "letter", "the driver fits paper 1 (Letter) onto A4, as the printer's fit to page says",
             "A4"},
        Case{"VEK CL4100J QC", "a3", "the driver fits paper 8 (A3) onto A4, as the printer's fit to page says", "A4"}}) {
    std::string out;
    ASSERT_EQ(Print(Page(210, 297, {20, 20, 80, 80}, 0), "", &out,
                    std::string("--printer '") + c.printer + "' --paper " + c.paper),
              0)
        << out;
    EXPECT_NE(out.find(c.note), std::string::npos) << c.printer << ", " << c.paper << ": " << out;
    if (c.printed) {
      EXPECT_NE(Pjl().find(std::string("@PJL SET PAPER=") + c.printed + "\n"), std::string::npos)
          << c.printer << ", " << c.paper << ": " << Pjl();
    }
    if (std::string(c.printer) == "VEK CL4100J QC") {
      EXPECT_EQ(out.find("replaced"), std::string::npos) << c.paper << ": " << out;
    }
  }
}

TEST_F(PrintTool, AMachineFolderThatIsNoneIsSaidSo) {
  std::string out;
  zdtest::WriteWholeFile(dir_ + "/page.emf", Page(210, 297, {20, 20, 80, 80}, 0));
  const std::string tail = " --printer 'VEK CL4100 QC' --out " + dir_ + "/job.prn " + dir_ + "/page.emf";
  EXPECT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + dir_ + "/nothing" + tail, &out), 1);
  EXPECT_NE(out.find("the machine folder " + dir_ + "/nothing does not exist"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir_ + "/nothing")) << "no machine is made in its place";
  EXPECT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + dir_ + tail, &out), 1);
  EXPECT_NE(out.find("is not a machine folder"), std::string::npos) << out;
}

// Refusals as the user reads them on the error output: a damaged spooler
// state names its file and what to do (as the machine and sheet tools say
// it), and an empty page is said to be one, without a record or an error
// code that would contradict it.
TEST_F(PrintTool, RefusalsSayWhatIsWrongAndNothingThatContradictsIt) {
  zdtest::WriteWholeFile(dir_ + "/page.emf", Page(210, 297, {20, 20, 80, 80}, 0));
  zdtest::WriteWholeFile(dir_ + "/empty.emf", "");
  const std::string print = std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ +
                            " --printer 'VEK CL4100 QC' --out " + dir_ + "/job.prn ";
  struct Case {
    const char* name;
    std::string page;
    bool damageState;
    std::string message;
  } cases[] = {
      {"an empty page", dir_ + "/empty.emf", false,
       "zdprint: " + dir_ + "/empty.emf is not a valid metafile: shorter than a metafile header\n"},
      {"a damaged spooler state", dir_ + "/page.emf", true,
       "zdprint: the spooler's state file of this machine (" + root_ +
           "/spooler/state) is damaged, so nothing was printed: restore the file from a copy, or create the "
           "machine again and add its printers\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.damageState) zdtest::WriteWholeFile(root_ + "/spooler/state", "damaged");
    std::string err;
    EXPECT_EQ(zdtest::RunCommand("( " + print + c.page + " 2>&1 >/dev/null )", &err), 1);
    EXPECT_EQ(err, c.message);
  }
}

// A damaged registry hive is named by every tool that needs it, which then
// fails and changes nothing: not the hive, not the spooler's printers.
TEST_F(PrintTool, ADamagedRegistryHiveIsNamedAndNothingIsWritten) {
  const std::string hive = root_ + "/registry/machine.hive";
  std::string bytes = zdtest::ReadWholeFile(hive);
  ASSERT_GT(bytes.size(), 64u);
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
  zdtest::WriteWholeFile(hive, bytes);
  const std::string state = zdtest::ReadWholeFile(root_ + "/spooler/state");
  zdtest::WriteWholeFile(dir_ + "/page.emf", Page(210, 297, {20, 20, 80, 80}, 0));
  const std::string zdmachine = std::string(ZD_BIN_DIR) + "/zdmachine ";
  const std::string commands[] = {
      zdmachine + "show " + root_,
      zdmachine + "add-printer " + root_ + " --name Another --driver 'VEK CL4100 QC' --shared",
      std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ + " --printer 'VEK CL4100 QC' --send --out " + dir_ +
          "/job.prn " + dir_ + "/page.emf",
  };
  for (const std::string& command : commands) {
    std::string out;
    EXPECT_EQ(zdtest::RunCommand(command, &out), 1) << command;
    EXPECT_NE(out.find("the registry hive " + hive + " of this machine is damaged"), std::string::npos)
        << command << "\n" << out;
  }
  EXPECT_TRUE(zdtest::ReadWholeFile(hive) == bytes);
  EXPECT_TRUE(zdtest::ReadWholeFile(root_ + "/spooler/state") == state);
  EXPECT_FALSE(fs::exists(dir_ + "/job.prn"));
}

// A damaged screen cache (or a missing model cache) is rewritten from the
// settings data by the user-interface plug-in's document events before the
// rendering plug-in reads it: the job prints.
TEST_F(PrintTool, ADamagedScreenCacheIsRewrittenBeforeTheDeviceOpens) {
  zdtest::WriteWholeFile(Linux(u"C:\\ProgramData\\Morvane\\Drv\\ZDHK\\ZDHKSCRN.cah"), "damaged");
  std::string out;
  EXPECT_EQ(Print(Page(210, 297, {20, 20, 80, 80}, 0), "", &out), 0) << out;
  EXPECT_NE(zdtest::ReadWholeFile(Linux(u"C:\\ProgramData\\Morvane\\Drv\\ZDHK\\ZDHKSCRN.cah")), "damaged");
}

// One damaged byte in the model cache's capabilities name (the record then
// names two drivers): the cache is stale, rewritten before the device opens,
// and the printer keeps working for the tools too.
TEST_F(PrintTool, AModelCacheWhoseRecordsDisagreeIsRewrittenBeforeTheDeviceOpens) {
  const std::string cache = Linux(u"C:\\ProgramData\\Morvane\\Drv\\ZDHK\\ZDHK41D.cah");
  std::string out;
  ASSERT_EQ(Print(Page(210, 297, {20, 20, 80, 80}, 0), "", &out), 0) << out;
  std::string bytes = zdtest::ReadWholeFile(cache);
  ASSERT_EQ(bytes.size(), 18060u);
  const char sound = bytes[4 + 18];
  bytes[4 + 18] = 'W';
  zdtest::WriteWholeFile(cache, bytes);
  EXPECT_EQ(Print(Page(210, 297, {20, 20, 80, 80}, 0), "", &out), 0) << out;
  EXPECT_EQ(zdtest::ReadWholeFile(cache)[4 + 18], sound);
  bytes[4 + 18] = 'W';
  zdtest::WriteWholeFile(cache, bytes);
  std::string show;
  EXPECT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdmachine show " + root_, &show), 0) << show;
  EXPECT_EQ(show.find("failed"), std::string::npos) << show;
}

// The spool disk fills up while the driver writes the job (the job's spool
// file leads to /dev/full): the tool says so, and neither the job nor a
// truncated job file is left.
TEST_F(PrintTool, AFullSpoolDiskIsSaidSoAndLeavesNoJob) {
  fs::create_directories(root_ + "/spooler/jobs");
  fs::create_symlink("/dev/full", root_ + "/spooler/jobs/1.spl");
  std::string out;
  EXPECT_EQ(Print(Page(210, 297, {20, 20, 80, 80}, 0), "", &out), 1);
  EXPECT_NE(out.find("(error 112, the disk is full)"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir_ + "/job.prn"));
  EXPECT_FALSE(fs::is_symlink(root_ + "/spooler/jobs/1.spl")) << "the failed job's file is removed";
  std::string show;
  EXPECT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdmachine show " + root_, &show), 0) << show;
  EXPECT_NE(show.find("jobs: 0"), std::string::npos) << show;
}

// A job of many pages takes the memory of one: the pages are loaded as they
// print, and the job's bytes are copied out a chunk at a time. The job is
// handed over whole (the inspector reads every page) and leaves the queue.
TEST_F(PrintTool, AJobOfManyPagesTakesTheMemoryOfOne) {
  const std::string page = std::string(ZD_SOURCE_DIR) + "/tests/platform/fixtures/emf/gradient-image.emf";
  const std::string print = std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ + " --printer 'VEK CL4100 QC' --paper a4 --out ";
  long onePeak = 0, fourPeak = 0;
  std::string out;
  ASSERT_EQ(zdtest::RunCommandPeak(print + dir_ + "/one.prn " + page, onePeak, &out), 0) << out;
  ASSERT_EQ(zdtest::RunCommandPeak(print + dir_ + "/four.prn " + page + " " + page + " " + page + " " + page, fourPeak, &out), 0)
      << out;
  const std::string one = zdtest::ReadWholeFile(dir_ + "/one.prn");
  const std::string four = zdtest::ReadWholeFile(dir_ + "/four.prn");
  EXPECT_GT(four.size(), 4 * 2000000u) << "pages of a few MiB each";
  EXPECT_NE(out.find(std::to_string(four.size()) + " bytes"), std::string::npos) << out;
  const zdjob::Job job = zdjob::ReadJob(reinterpret_cast<const uint8_t*>(four.data()), four.size());
  EXPECT_EQ(job.pages.size(), 4u);
  EXPECT_EQ(job.ErrorCount(), 0u);
  // Each page of the job is the one page's job.
  const zdjob::Job single = zdjob::ReadJob(reinterpret_cast<const uint8_t*>(one.data()), one.size());
  ASSERT_EQ(single.pages.size(), 1u);
  const size_t pageBytes = single.pages[0].endOffset + 8 - single.pages[0].offset;
  for (const zdjob::Page& p : job.pages)
    EXPECT_EQ(four.substr(p.offset, pageBytes), one.substr(single.pages[0].offset, pageBytes));
  EXPECT_LE(fourPeak, onePeak + onePeak / 10) << "KiB at 1 page: " << onePeak;
  std::string show;
  EXPECT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdmachine show " + root_, &show), 0) << show;
  EXPECT_NE(show.find("jobs: 0"), std::string::npos) << show;
}

// A damaged or missing driver file, a refused module name or a missing
// user-interface plug-in: the message names the file or the value, not
// only the driver's error code.
TEST_F(PrintTool, ADamagedDriverFileIsNamed) {
  const std::string driver = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
  const char16_t* driverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
  struct Case {
    std::u16string file;  // in the driver folder, or a cache (a full path)
    const char* content;  // nullptr: removed
    const char* value;    // else the printer data value ColorModule3 is set to this
    const char* options;
    std::string message;
  } cases[] = {
      {std::u16string(driverFolder) + u"ZDHKPAPR.INI", "\x01\x02garbled", nullptr, "--banding",
       "the paper file " + driver + "ZDHKPAPR.INI is damaged"},
      {std::u16string(driverFolder) + u"ZDHK.DAT", "garbled", nullptr, "--banding",
       "the driver's settings file " + driver + "ZDHK.DAT is damaged"},
      {u"", nullptr, "..\\ZDHGCMSU.DLL", "--banding",
       "ColorModule3 names the module \"..\\ZDHGCMSU.DLL\", which is refused"},
      {u"", nullptr, "ZDHGNONE.DLL", "--banding", "ColorModule3 names the module ZDHGNONE.DLL, which is not in"},
      {std::u16string(driverFolder) + u"ZDHK_UI.DLL", nullptr, nullptr, "--banding",
       "--banding needs the driver's own DEVMODE: the user-interface plug-in " + driver + "ZDHK_UI.DLL is missing"},
      {std::u16string(driverFolder) + u"ZDHK_UI.DLL", "garbled", nullptr, "--nup 2",
       "the user-interface plug-in " + driver + "ZDHK_UI.DLL cannot be loaded"},
  };
  zdtest::WriteWholeFile(dir_ + "/page.emf", Page(210, 297, {20, 20, 80, 80}, 0));
  const std::string saved = root_ + "/saved";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string file;
    fs::file_time_type written;  // put back with the file: a newer file would make the caches stale
    if (!c.file.empty()) {
      file = Linux(c.file.c_str());
      written = fs::last_write_time(file);
      fs::copy_file(file, saved, fs::copy_options::overwrite_existing);
      if (c.content) zdtest::WriteWholeFile(file, c.content);
      else fs::remove(file);
    }
    if (c.value) {
      std::u16string name = u"VEK CL4100 QC", value = u"ColorModule3";
      std::u16string module(c.value, c.value + strlen(c.value));
      PRINTER_DEFAULTSW all{};
      all.DesiredAccess = PRINTER_ALL_ACCESS;
      HANDLE printer = nullptr;
      ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &all));
      EXPECT_EQ(SetPrinterDataW(printer, value.data(), REG_SZ, reinterpret_cast<LPBYTE>(module.data()),
                                static_cast<DWORD>((module.size() + 1) * 2)),
                0u);
      ClosePrinter(printer);
    }
    std::string out;
    EXPECT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ +
                                     " --printer 'VEK CL4100 QC' " + c.options + " --out " + dir_ + "/job.prn " +
                                     dir_ + "/page.emf",
                                 &out),
              1);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    if (!file.empty()) {
      fs::copy_file(saved, file, fs::copy_options::overwrite_existing);
      fs::last_write_time(file, written);
    }
    if (c.value) {
      std::u16string name = u"VEK CL4100 QC", value = u"ColorModule3", module = u"ZDHGCMSU.DLL";
      PRINTER_DEFAULTSW all{};
      all.DesiredAccess = PRINTER_ALL_ACCESS;
      HANDLE printer = nullptr;
      ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &all));
      SetPrinterDataW(printer, value.data(), REG_SZ, reinterpret_cast<LPBYTE>(module.data()), 26);
      ClosePrinter(printer);
    }
  }
}

// A module value of printer data that is no text, or that names a module
// of the driver folder that is not the one the value is for: the job does
// not start, and the message says which value is wrong, why, and what to
// set it to.
TEST_F(PrintTool, AModuleValueThatIsNoTextOrNotItsModuleIsNamed) {
  struct Case {
    const char16_t* value;
    DWORD type;
    std::string bytes;
    const char* message;
  } cases[] = {
      {u"ColorModule3", REG_DWORD, std::string("\x01\0\0\0", 4),
       "the printer data value ColorModule3 of the printer is not text (a value of type REG_DWORD): set it to the "
       "file name of the colour module in the driver folder"},
      {u"ColorModule3", REG_SZ, std::string("Z\0D\0H\0G\0C\0M\0S\0U\0.\0D\0L", 21),
       "the printer data value ColorModule3 of the printer is not text (21 bytes, an odd number"},
      {u"ColorModule3", REG_SZ, std::string("Z\0D\0H\0K\0S\0Q\0M\0U\0.\0D\0L\0L\0\0\0", 26),
       "the printer data value ColorModule3 names the module ZDHKSQMU.DLL, which is not the colour module (it has "
       "no CopyColorTransformMToH): set it to the file name of the colour module"},
      {u"CompressModule3", REG_SZ, std::string("Z\0D\0H\0G\0C\0M\0S\0U\0.\0D\0L\0L\0\0\0", 26),
       "the printer data value CompressModule3 names the module ZDHGCMSU.DLL, which is not the compression module"},
  };
  zdtest::WriteWholeFile(dir_ + "/page.emf", Page(210, 297, {20, 20, 80, 80}, 0));
  std::u16string name = u"VEK CL4100 QC";
  PRINTER_DEFAULTSW all{};
  all.DesiredAccess = PRINTER_ALL_ACCESS;
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &all));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::u16string value(c.value);
    DWORD type = 0, size = 0;
    BYTE saved[520] = {};
    ASSERT_EQ(GetPrinterDataW(printer, value.data(), &type, saved, sizeof saved, &size), 0u);
    ASSERT_EQ(SetPrinterDataW(printer, value.data(), c.type,
                              reinterpret_cast<LPBYTE>(const_cast<char*>(c.bytes.data())),
                              static_cast<DWORD>(c.bytes.size())),
              0u);
    std::string out;
    EXPECT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ +
                                     " --printer 'VEK CL4100 QC' --out " + dir_ + "/job.prn " + dir_ + "/page.emf",
                                 &out),
              1);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(SetPrinterDataW(printer, value.data(), type, saved, size), 0u);
  }
  ClosePrinter(printer);
}

// A page the driver refuses: the message names the call and gives no
// error code left over from an earlier call.
class PrintToolOnARecorder : public zdtest::RecordingPrinter {};

TEST_F(PrintToolOnARecorder, AFailedEndPageReportsNoStaleError) {
  Configure("page 496 701\nrefuse DrvSendPage");
  EmfWriter w;
  w.Rectangle({0, 0, 10, 10});
  zdtest::WriteWholeFile(root_ + "/page.emf", w.Finish());
  std::string out;
  EXPECT_EQ(zdtest::RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ + " --printer Recorder --out " +
                                   root_ + "/job.bin " + root_ + "/page.emf",
                               &out),
            1);
  EXPECT_NE(out.find("EndPage failed on page 1 ("), std::string::npos) << out;
  EXPECT_EQ(out.find("error 122"), std::string::npos) << "the engine's own size probe: " << out;
}

}  // namespace

namespace {

// The density sensor's answer for the CL4100 as the stand-in reads it: the
// result and no reading.
void SetSensorResult(DWORD flags) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Morvane\\Simulated Density Sensor", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            static_cast<LONG>(ERROR_SUCCESS));
  RegSetValueExW(key, u"VEK CL4100 QC", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&flags), sizeof flags);
  RegCloseKey(key);
}

// At the first page the driver asks the job's owner about a density
// sensor that gave no reading only when the sensor names the reason, and
// never with an empty box: a result without one prints on. The print tool
// tells each question with its buttons and the answer it gave, by default
// cancel (the job then fails), or the one --answer gives.
TEST_F(PrintTool, TheDensitySensorsQuestionComesWithItsReasonAndIsAnsweredAsTold) {
  struct Case {
    const char* name;
    DWORD flags;
    const char* options;
    int exitCode;
    const char* told;  // the line that tells the question; nullptr: none asked
  };
  const Case cases[] = {
      {"no reason", 0x0, "", 0, nullptr},
      {"no reason, a usable reading", 0x20, "", 0, nullptr},
      {"sensor fails, no answer", 0x2, "", 1, "(VEK Printer Driver, Retry/Cancel) and got cancel (no --answer was left"},
      {"OK/Cancel, answered ok", 0x8, "--answer ok", 0, "(VEK Printer Driver, OK/Cancel) and got ok (from --answer)"},
      {"retried, then cancelled", 0x4, "--answer retry --answer cancel", 1,
       "(VEK Printer Driver, Retry/Cancel) and got cancel (from --answer)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSensorResult(c.flags);
    std::string out;
    EXPECT_EQ(Print(Page(210, 297, {20, 20, 80, 80}, 0), c.options, &out), c.exitCode) << out;
    if (!c.told) {
      EXPECT_EQ(out.find("the driver asked"), std::string::npos) << out;
      continue;
    }
    const size_t at = out.find("zdprint: the driver asked \"");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NE(out.compare(at + 27, 1, "\""), 0) << "the question has its text\n" << out;
    EXPECT_NE(out.find(c.told), std::string::npos) << out;
  }
  std::string out;
  EXPECT_EQ(Print(Page(210, 297, {20, 20, 80, 80}, 0), "--answer maybe", &out), 2) << out;
  EXPECT_NE(out.find("--answer takes ok, cancel"), std::string::npos) << out;
}

}  // namespace
