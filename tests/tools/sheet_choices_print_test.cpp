// What the document sheet offers and chooses, and what the job then
// prints: settings made with the sheet tool and stored as the printer's own,
// a page printed with the print tool and the job's PJL and planes read back.
// Two-sided printing on a printer whose duplex unit is an installed option;
// copies kept with two-sided printing on the duplex unit; the job name of a
// secure job; pages per sheet and two-sided printing conflicting in either
// order; the quality levels of a model without the finest one; no colour
// choice on a monochrome model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/job_files.h"
#include "tests/tools/sample_tool_test.h"
#include "tools/zdjob/job_reader.h"

namespace {

using zdtest::RunCommand;

class SheetChoicesPrintTest : public zdtest::SampleToolTest {
 protected:
  // A job of `pages` fixture pages with the printer's own settings.
  zdjob::Job Print(const std::string& printer, int pages = 1) {
    const std::string page = std::string(ZD_SOURCE_DIR) + "/tests/platform/fixtures/emf/shapes-paths.emf";
    std::string files, out;
    for (int i = 0; i < pages; ++i) files += " " + page;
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

TEST_F(SheetChoicesPrintTest, TwoSidedCopiesAreKeptWithTheDuplexUnit) {
  // Five copies, then two-sided printing (the CL6500's default layout is a
  // booklet): no conflict, and the copies field keeps its five; the printer
  // prints the copies itself.
  const std::string out = StoreSheet("VEK CL6500 QC", "page 2; type 227 5; page 1; choose 121 1 Page per Sheet; "
                                                 "choose 131 Two-Sided, Long Edge; ok");
  EXPECT_NE(out.find("result: IDOK"), std::string::npos) << out;
  EXPECT_NE(out.find("dmCopies         5"), std::string::npos) << out;
  EXPECT_NE(out.find("dmDuplex         2"), std::string::npos) << out;
  const std::string pjl = Pjl(Print("VEK CL6500 QC"));
  EXPECT_NE(pjl.find("@PJL SET DUPLEX=ON"), std::string::npos) << pjl;
  EXPECT_EQ(Number(pjl, "@PJL SET QTY=") * Number(pjl, "@PJL SET COPIES="), 5) << pjl;
  // A booklet, too: the CL4100's two copies stay without a question.
  const std::string booklet = StoreSheet("VEK CL4100 QC", "choose 121 Booklet; ok");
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
