// What the document sheet offers and chooses, and what the job then
// prints: settings made with the sheet tool and stored as the printer's own,
// a page printed with the print tool and the job's PJL and planes read back.
// Two-sided printing on a printer whose duplex unit is an installed option;
// copies kept with two-sided printing on the duplex unit; the job name of a
// secure job; pages per sheet and two-sided printing conflicting in either
// order; the quality levels of a model without the finest one; no colour
// choice on a monochrome model; a new printer of each model prints a page as
// the document draws it; pages drawn by an application pass a
// job-information watermark library that refuses raw jobs; the job
// inspector's pictures of a page have its paper's shape; a page fitted onto
// a card fed landscape lies whole and centred on it in either orientation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/job_files.h"
#include "tests/tools/page_ink.h"
#include "tests/tools/sample_tool_test.h"
#include "tools/zdjob/job_reader.h"

namespace {

using zdtest::RunCommand;

class SheetChoicesPrintTest : public zdtest::SampleToolTest {
 protected:
  // A job of `pages` fixture pages with the printer's own settings.
  zdjob::Job Print(const std::string& printer, int pages = 1) {
    const std::string page = std::string(ZD_SOURCE_DIR) + "/tests/platform/fixtures/emf/shapes-paths.emf";
    std::string files;
    for (int i = 0; i < pages; ++i) files += " " + page;
    return PrintFiles(printer, files);
  }
  // A job of the page files (each name after a space).
  zdjob::Job PrintFiles(const std::string& printer, const std::string& files) {
    std::string out;
    const std::string job = root_ + "/job.prn";
    EXPECT_EQ(RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ + " --printer \"" + printer +
                             "\" --out " + job + files,
                         &out),
              0)
        << out;
    bytes_ = zdtest::ReadWholeFile(job);
    zdjob::Job parsed = zdjob::ReadJob(reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size());
    EXPECT_EQ(parsed.ErrorCount(), 0u);
    return parsed;
  }
  static std::string Pjl(const zdjob::Job& job) {
    std::string text;
    for (const zdjob::PjlLine& line : job.pjl) text += line.text + "\n";
    return text;
  }
  // The resolution of `dots` over `inches`, to the nearest of the
  // printers' resolutions (a raster is whole blocks of lines long).
  static double Dpi(double dots, double inches) {
    double best = 0;
    for (double r : {300.0, 600.0, 1200.0, 2400.0})
      if (best == 0 || std::abs(dots / inches - r) < std::abs(dots / inches - best)) best = r;
    return best;
  }
  static int Number(const std::string& pjl, const std::string& key) {
    const size_t at = pjl.find(key);
    return at == std::string::npos ? -1 : std::atoi(pjl.c_str() + at + key.size());
  }
  std::string bytes_;
};

TEST_F(SheetChoicesPrintTest, AnInstalledDuplexUnitOffersTwoSidedPrinting) {
  // The CL4100's duplex unit is an option, installed on the sample printer.
  const std::string out = StoreSheet("VEK CL4100 QC", "choose 131 Two-Sided, Long Edge; ok");
  EXPECT_NE(out.find("result: IDOK"), std::string::npos) << out;
  EXPECT_NE(out.find("dmDuplex         2"), std::string::npos) << out;
  const zdjob::Job job = Print("VEK CL4100 QC", 2);
  EXPECT_NE(Pjl(job).find("@PJL SET DUPLEX=ON"), std::string::npos) << Pjl(job);
  ASSERT_EQ(job.pages.size(), 2u);
  EXPECT_EQ(job.pages[1].planes.at(0).side, 2);
}

TEST_F(SheetChoicesPrintTest, ANewPrinterOfEachModelPrintsAPageAsTheDocumentDrawsIt) {
  // What a new printer's users expect: one copy of each page, one page on
  // one side of a sheet, upright, at its own size, no finishing; the sheet
  // opened and closed with OK keeps it so.
  const std::string files = zdtest::WriteNumberedPages(root_, 1);
  for (const char* printer : {"VEK ML3200 QC", "VEK CL4100 QC", "VEK CL4100J QC", "VEK CL6500 QC"}) {
    SCOPED_TRACE(printer);
    const std::string sheet = StoreSheet(printer, "ok");
    for (const char* field : {"dmCopies         1", "dmDuplex         1", "dmOrientation    1"})
      EXPECT_NE(sheet.find(field), std::string::npos) << field << "\n" << sheet;
    // An A4 document asks for A4.
    const zdjob::Job job = PrintFiles(printer, " --paper a4" + files);
    const std::string pjl = Pjl(job);
    EXPECT_EQ(Number(pjl, "@PJL SET QTY=") * Number(pjl, "@PJL SET COPIES="), 1) << pjl;
    EXPECT_EQ(pjl.find("DUPLEX=ON"), std::string::npos) << pjl;
    ASSERT_EQ(job.pages.size(), 1u) << pjl;
    ASSERT_FALSE(job.pages[0].planes.empty());
    EXPECT_EQ(job.pages[0].planes.front().side, 0);
    const zdtest::InkGrid ink = zdtest::PageInk(bytes_, job.pages[0], {0, 1, 2, 3});
    const zdtest::Found found = zdtest::Read(ink, 0, 0, ink.width, ink.height);
    EXPECT_EQ(found.number, 1);
    EXPECT_EQ(found.turns, 0);
    // The marks span 4500 x 6700 pixels of the page's 600-dpi device: 7.5
    // x 11.17 inches, on an A4 sheet's printable area (1/6 inch in from
    // each edge), whose size gives the raster's resolutions.
    ASSERT_NE(pjl.find("@PJL SET PAPER=A4"), std::string::npos) << pjl;
    const double cell = zdtest::InkGrid::kCell, printableWidth = 210 / 25.4 - 1 / 3.0,
                 printableLength = 297 / 25.4 - 1 / 3.0;
    uint32_t box[4];
    ASSERT_TRUE(ink.Box(0, 0, ink.width, ink.height, box));
    EXPECT_NEAR((box[2] - box[0]) * cell / Dpi(ink.width * cell, printableWidth), 7.5, 0.1);
    EXPECT_NEAR((box[3] - box[1]) * cell / Dpi(ink.height * cell, printableLength), 11.17, 0.1);
  }
}

TEST_F(SheetChoicesPrintTest, DrawnPagesPassTheJobInformationWatermark) {
  // A job-information watermark library for the CL4100, on: it refuses raw
  // jobs, and a job of pages an application draws is not one (it carries
  // the drawing datatype while it is spooled).
  const std::string drivers = root_ + "/drive/Windows/System32/spool/drivers/x64/3/";
  std::filesystem::copy_file(ZD_TEST_WMK_FILE, drivers + "ZDJIWMK.DLL",
                             std::filesystem::copy_options::overwrite_existing);
  std::string cap = zdtest::ReadWholeFile(drivers + "ZDHK.CAP");
  const size_t at = cap.find("[CL4100]\n");
  ASSERT_NE(at, std::string::npos);
  cap.insert(at + 9, "JobInfoWMK=ZDJIWMK.DLL\n");
  std::ofstream(drivers + "ZDHK.CAP", std::ios::binary | std::ios::trunc) << cap;
  std::ofstream(root_ + "/wmk-state", std::ios::trunc) << "1";
  StoreSheet("VEK CL4100 QC", "choose 131 Two-Sided, Long Edge; ok");
  const zdjob::Job job = Print("VEK CL4100 QC", 2);
  EXPECT_EQ(job.pages.size(), 2u);
  EXPECT_NE(Pjl(job).find("@PJL SET DUPLEX=ON"), std::string::npos) << Pjl(job);
}

TEST_F(SheetChoicesPrintTest, TheInspectorsPicturesHaveThePapersShape) {
  // The CL4100 prints Letter at 600 x 1200 dpi: the pictures are 600 dpi
  // both ways (two lines a picture row, halftones as tones), as their pHYs
  // says; --exact keeps the planes' own dots.
  StoreSheet("VEK CL4100 QC", "ok");
  const zdjob::Job job = Print("VEK CL4100 QC");
  ASSERT_EQ(job.pages.size(), 1u);
  const zdjob::PlaneInfo* plane = job.pages[0].Plane(0);
  ASSERT_NE(plane, nullptr);
  ASSERT_NE(Pjl(job).find("@PJL SET PAPER=LETTER"), std::string::npos) << Pjl(job);
  std::string out;
  const std::string shaped = root_ + "/shaped", exact = root_ + "/exact";
  ASSERT_EQ(RunCommand(std::string(ZD_BIN_DIR) + "/zdjob --png " + shaped + " " + root_ + "/job.prn", &out), 0) << out;
  ASSERT_EQ(RunCommand(std::string(ZD_BIN_DIR) + "/zdjob --exact --png " + exact + " " + root_ + "/job.prn", &out), 0)
      << out;
  const uint32_t perMetre600 = 23622;  // 600 dpi
  for (const char* name : {"cmyk", "cyan"}) {
    SCOPED_TRACE(name);
    zdtest::Picture picture;
    ASSERT_TRUE(zdtest::ReadPng(shaped + "/page1-" + std::string(name) + ".png", picture));
    EXPECT_EQ(picture.width, plane->xd);
    EXPECT_EQ(picture.height, plane->yd / 2);
    EXPECT_EQ(picture.perMetreX, perMetre600);
    EXPECT_EQ(picture.perMetreY, perMetre600);
    // Letter's printable area, 8.17 x 10.67 inches, and the raster's lines
    // run to whole blocks.
    EXPECT_NEAR(double(picture.height) / picture.width, 10.667 / 8.167, 0.03);
  }
  // The fills' halftones are tones of cyan.
  zdtest::Picture cyan;
  ASSERT_TRUE(zdtest::ReadPng(shaped + "/page1-cyan.png", cyan));
  ASSERT_EQ(cyan.colorType, 2);
  size_t tones = 0;
  for (const std::string& row : cyan.rows)
    for (size_t x = 0; x + 2 < row.size(); x += 3)
      tones += uint8_t(row[x]) != 0 && uint8_t(row[x]) != 255;
  EXPECT_GT(tones, 1000u);
  zdtest::Picture dots;
  ASSERT_TRUE(zdtest::ReadPng(exact + "/page1-cyan.png", dots));
  EXPECT_EQ(dots.width, plane->xd);
  EXPECT_EQ(dots.height, plane->yd);
  EXPECT_EQ(dots.bitDepth, 1);
}

TEST_F(SheetChoicesPrintTest, APageFittedOntoACardFedLandscapeLiesWholeAndCentred) {
  // The CL4100J fits its A4 pages onto the paper chosen: the postcard and
  // A6 are fed long edge first, their raster across the card. The page,
  // portrait or landscape (the application's page scaled into it), lies
  // whole in the card's printable area, upright or turned, centred.
  const std::string files = zdtest::WriteNumberedPages(root_, 1);
  struct Card {
    const char* choice;
    const char* paper;
    double shortIn, longIn;  // the printable area: the card less 1/6 inch each edge
  };
  for (const Card& card : {Card{"A4 -> Postcard", "JPOST", 100 / 25.4 - 1 / 3.0, 148 / 25.4 - 1 / 3.0},
                           Card{"A4 -> A6", "A6", 105 / 25.4 - 1 / 3.0, 148 / 25.4 - 1 / 3.0}}) {
    SCOPED_TRACE(card.paper);
    StoreSheet("VEK CL4100J QC", std::string("choose 613 ") + card.choice + "; ok; ok");
    for (const char* orientation : {"portrait", "landscape"}) {
      SCOPED_TRACE(orientation);
      const zdjob::Job job = PrintFiles("VEK CL4100J QC", std::string(" --fit --orientation ") + orientation + files);
      ASSERT_NE(Pjl(job).find(std::string("@PJL SET PAPER=") + card.paper + "\n"), std::string::npos) << Pjl(job);
      ASSERT_EQ(job.pages.size(), 1u);
      const zdtest::InkGrid ink = zdtest::PageInk(bytes_, job.pages[0], {0, 1, 2, 3});
      const double cell = zdtest::InkGrid::kCell;
      // Across the raster the card's long side, down its short one.
      const double xDpi = Dpi(ink.width * cell, card.longIn), yDpi = Dpi(ink.height * cell, card.shortIn);
      const double width = card.longIn * xDpi / cell, height = card.shortIn * yDpi / cell;  // cells
      const zdtest::Found found = zdtest::Read(ink, 0, 0, ink.width, ink.height);
      EXPECT_EQ(found.number, 1);
      // A portrait page stands across the card turned a quarter; a
      // landscape one lies along it.
      EXPECT_EQ(found.turns % 2, std::string(orientation) == "portrait" ? 1 : 0) << found.turns;
      uint32_t box[4];
      ASSERT_TRUE(ink.Box(0, 0, ink.width, ink.height, box));
      EXPECT_LE(box[3], height + 1) << "the page runs past the card's printable area";
      EXPECT_NEAR((box[0] + box[2]) / 2.0, width / 2, width * 0.04);
      EXPECT_NEAR((box[1] + box[3]) / 2.0, height / 2, height * 0.04);
    }
  }
}

TEST_F(SheetChoicesPrintTest, TwoSidedCopiesAreKeptWithTheDuplexUnit) {
  // Five copies, then two-sided printing: no conflict, and the copies field
  // keeps its five; the printer prints the copies itself.
  const std::string out = StoreSheet("VEK CL6500 QC", "page 2; type 227 5; page 1; choose 121 1 Page per Sheet; "
                                                 "choose 131 Two-Sided, Long Edge; ok");
  EXPECT_NE(out.find("result: IDOK"), std::string::npos) << out;
  EXPECT_NE(out.find("dmCopies         5"), std::string::npos) << out;
  EXPECT_NE(out.find("dmDuplex         2"), std::string::npos) << out;
  const std::string pjl = Pjl(Print("VEK CL6500 QC"));
  EXPECT_NE(pjl.find("@PJL SET DUPLEX=ON"), std::string::npos) << pjl;
  EXPECT_EQ(Number(pjl, "@PJL SET QTY=") * Number(pjl, "@PJL SET COPIES="), 5) << pjl;
  // A booklet, too: two copies stay without a question.
  const std::string booklet = StoreSheet("VEK CL4100 QC", "page 2; type 227 2; page 1; choose 121 Booklet; ok");
  EXPECT_NE(booklet.find("result: IDOK"), std::string::npos) << booklet;
  EXPECT_EQ(booklet.find("dmCopies         1"), std::string::npos) << booklet;
}

TEST_F(SheetChoicesPrintTest, TheJobNameOfASecureJobReachesThePrinter) {
  const std::string out = StoreSheet("VEK CL6500 QC", "page 2; click 223; type 1112 Payroll; type 1121 0042; ok; ok");
  EXPECT_NE(out.find("result: IDOK"), std::string::npos) << out;
  const std::string pjl = Pjl(Print("VEK CL6500 QC"));
  EXPECT_NE(pjl.find("@PJL VEKSECURE PASSWORD=0042"), std::string::npos) << pjl;
  EXPECT_NE(pjl.find("@PJL JOB NAME = \"Payroll\""), std::string::npos) << pjl;
}

TEST_F(SheetChoicesPrintTest, TwoSidedAndPagesPerSheetConflictInEitherOrder) {
  // Two-sided printing first, then two pages per sheet: the conflict dialog
  // comes up (a window of its own), Esc refuses the layout, and the job
  // prints its two pages on two sides of one sheet each.
  const std::string out =
      StoreSheet("VEK CL6500 QC", "choose 121 1 Page per Sheet; choose 131 Two-Sided, Long Edge; png sheet; "
                             "choose 121 2 Pages per Sheet; png conflict; "
                             "key esc; ok");
  EXPECT_NE(out.find("result: IDOK"), std::string::npos) << out;
  EXPECT_NE(out.find("dmDuplex         2"), std::string::npos) << out;
  auto size = [&](const std::string& name) {
    const size_t at = out.find("/" + name + ".png (");
    return at == std::string::npos ? std::string() : out.substr(out.find('(', at), out.find(')', at) - out.find('(', at));
  };
  ASSERT_FALSE(size("conflict").empty()) << out;
  EXPECT_NE(size("sheet"), size("conflict")) << out;
  const zdjob::Job job = Print("VEK CL6500 QC", 2);
  EXPECT_EQ(job.pages.size(), 2u);
  EXPECT_NE(Pjl(job).find("@PJL SET DUPLEX=ON"), std::string::npos);
}

TEST_F(SheetChoicesPrintTest, TheQualityRadiosAreTheModelsLevels) {
  // The ML3200 has the normal, draft and 300-dpi fast levels (no fine one):
  // its three radios are those, and the fast one prints 300-dpi lines (its
  // pixels doubled across), half the raster lines of the normal level.
  std::string out = StoreSheet("VEK ML3200 QC", "page 2; click Normal; ok");
  EXPECT_NE(out.find("dmPrintQuality   -3"), std::string::npos) << out;
  const uint32_t normalLines = Print("VEK ML3200 QC").pages.at(0).planes.at(0).yd;
  out = StoreSheet("VEK ML3200 QC", "page 2; click Fast; ok");
  EXPECT_NE(out.find("dmPrintQuality   -1"), std::string::npos) << out;
  const uint32_t fastLines = Print("VEK ML3200 QC").pages.at(0).planes.at(0).yd;
  EXPECT_EQ(fastLines * 2, normalLines);
  // There is no fine level to choose.
  EXPECT_NE(RunCommand(std::string(ZD_BIN_DIR) + "/zdui --machine " + root_ +
                           " --printer \"VEK ML3200 QC\" --do 'page 2; click Fine; ok'",
                       &out),
            0);
  EXPECT_NE(out.find("no such control"), std::string::npos) << out;
}

TEST_F(SheetChoicesPrintTest, AMonochromeModelOffersNoColour) {
  // The presentation colour mode cannot be chosen on the ML3200: the sheet
  // tool finds its radio greyed, the DEVMODE stays black and white, and so
  // does the job.
  std::string refused;
  EXPECT_NE(RunCommand(std::string(ZD_BIN_DIR) + "/zdui --machine " + root_ +
                           " --printer \"VEK ML3200 QC\" --png " + pictures_ + " --store --do 'page 3; click 315; ok'",
                       &refused),
            0)
      << refused;
  EXPECT_NE(refused.find("click 315\": the control is greyed"), std::string::npos) << refused;
  const std::string out = StoreSheet("VEK ML3200 QC", "page 3; ok");
  EXPECT_EQ(out.find("dmColor          2"), std::string::npos) << out;
  const zdjob::Job job = Print("VEK ML3200 QC");
  ASSERT_EQ(job.pages.size(), 1u);
  EXPECT_EQ(job.pages[0].planes.size(), 1u);
}

}  // namespace
