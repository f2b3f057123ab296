// A whole print job in BandingMode on every sample model: the print tool
// plays an EMF page (white with one red rectangle in its top-left quarter) on the
// printer, and the job it writes is checked with the job inspector: its
// structure, the page count, every JBIG plane decoded by jbgtopbm from its
// plane header's image header and its blocks, the rectangle's red as
// magenta and yellow without cyan, and its ink only where the rectangle lies
// in the raster (turned a quarter on the model whose pages lie across).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/spooler/spooler.h"
#include "platform/system/profile.h"
#include "interfaces/private_devmode.h"
#include "tests/support/emf_writer.h"
#include "tests/support/fresh_machine.h"
#include "tests/support/models_to_print.h"
#include "tests/support/pbm.h"
#include "tests/support/sample_machine.h"
#include "tests/tools/job_files.h"
#include "tests/tools/sample_machine_copy.h"
#include "tools/zdjob/job_reader.h"
#include "tools/zdmachine/machine_setup.h"
#include "tools/common/printer_setup.h"

namespace {

namespace fs = std::filesystem;
using zdtest::RunCommand;
using zdtest::WriteWholeFile;
using zdtest::Pbm;
using zdtest::ReadPbm;
using zdtest::ReadWholeFile;

// The test page: A4 on a 600-dpi reference device, a red rectangle without
// an outline in the top half, the rest white.
std::string TestPage() {
  zdtest::EmfWriter emf;
  emf.CreateBrushIndirect(1, 0 /* BS_SOLID */, 0x000000FF /* red */, 0);
  emf.SelectObject(1);
  emf.CreatePen(2, 5 /* PS_NULL */, 0, 0);
  emf.SelectObject(2);
  emf.Rectangle({600, 600, 2400, 1800});
  return emf.Finish();
}

class BandPrintTest : public zdtest::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    if (HasFatalFailure()) return;
    std::string out;
    ASSERT_TRUE(zdtest::InstallSampleMachine(root_, &out)) << out;
    dir_ = root_ + "/band-print";
    fs::create_directories(dir_);
    page_ = dir_ + "/page.emf";
    WriteWholeFile(page_, TestPage());
  }

  // Stores the driver's default DEVMODE of the printer, changed by `edit`,
  // as the printer's own settings (what the print tool then starts from),
  // as the user's printer preferences would.
  void StoreSettings(const std::string& printer, const std::function<void(DriverDevMode&)>& edit) {
    std::u16string name = platform::FromUtf8(printer);
    std::vector<BYTE> bytes = zdprint::DriverDefaultDevMode(name);
    ASSERT_EQ(bytes.size(), sizeof(DriverDevMode));
    DriverDevMode devmode;
    std::memcpy(&devmode, bytes.data(), sizeof devmode);
    edit(devmode);
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSW defaults{};
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    ASSERT_TRUE(OpenPrinterW(name.data(), &handle, &defaults));
    DWORD needed = 0;
    GetPrinterW(handle, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    ASSERT_TRUE(GetPrinterW(handle, 2, info.data(), needed, &needed));
    auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
    pi->pDevMode = &devmode.Public;
    EXPECT_TRUE(SetPrinterW(handle, 2, info.data(), 0));
    ClosePrinter(handle);
  }
  // Takes the duplex unit out of the printer's installed options (printer
  // data and the driver settings INI), where the user-interface plug-in's
  // document events read them into every job's DEVMODE.
  void RemoveDuplexUnit(const std::string& printer) {
    std::u16string name = platform::FromUtf8(printer);
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSW defaults{};
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    ASSERT_TRUE(OpenPrinterW(name.data(), &handle, &defaults));
    DWORD value = 0, type = 0, needed = 0;
    std::u16string key = u"DeviceOption";
    GetPrinterDataW(handle, key.data(), &type, reinterpret_cast<LPBYTE>(&value), sizeof value, &needed);
    value &= ~static_cast<DWORD>(DEVICE_OPTION_DUPLEX);
    EXPECT_EQ(SetPrinterDataW(handle, key.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&value), sizeof value), 0u);
    ClosePrinter(handle);
    const std::u16string section = name + u", Device Option", text = platform::FromUtf8(std::to_string(value));
    WritePrivateProfileStringW(section.c_str(), key.c_str(), text.c_str(), u"C:\\ProgramData\\Morvane\\Drv\\ZDHK\\ZDHK.INI");
  }
  // Raw blocks (DrvComp 0) or JBIG blocks for the printer's jobs.
  void SetRawBlocks(const std::string& printer, bool raw) {
    std::u16string name = platform::FromUtf8(printer);
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSW defaults{};
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    ASSERT_TRUE(OpenPrinterW(name.data(), &handle, &defaults));
    DWORD value = raw ? 0 : 1;
    std::u16string valueName(u"DrvComp");
    EXPECT_EQ(SetPrinterDataW(handle, valueName.data(), REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof value),
              static_cast<DWORD>(ERROR_SUCCESS));
    ClosePrinter(handle);
  }
  bool leakCheck_ = true;
  // Prints `pages` copies of the test page with the extra options; the job
  // read back, its bytes in `bytes`.
  zdjob::Job Print(const std::string& printer, const std::string& options, std::string& bytes, int pages = 1) {
    const std::string job = dir_ + "/job.prn";
    std::string files;
    for (int i = 0; i < pages; ++i) files += " " + page_;
    std::string out;
    // Under AddressSanitizer, the leak check of a two-sided job's zdprint
    // crashes in the sanitizer's own thread scan (a stale dynamic-TLS entry
    // of an unloaded module); the address checks still run.
    const std::string env = leakCheck_ ? "" : "ASAN_OPTIONS=\"${ASAN_OPTIONS}:detect_leaks=0\" ";
    EXPECT_EQ(RunCommand(env + std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ + " --printer '" + printer +
                             "' --banding --nup 1 " + options + " --out " + job + files,
                         &out),
              0)
        << out;
    bytes = ReadWholeFile(job);
    return zdjob::ReadJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  static std::string PjlText(const zdjob::Job& job) {
    std::string all;
    for (const zdjob::PjlLine& line : job.pjl) all += line.text + "\n";
    return all;
  }

  std::string dir_, page_;
};

// A page with a black square near each of two opposite corners of the A4
// picture frame.
std::string CornerPage() {
  zdtest::EmfWriter emf;
  emf.CreateBrushIndirect(1, 0 /* BS_SOLID */, 0x00000000 /* black */, 0);
  emf.SelectObject(1);
  emf.CreatePen(2, 5 /* PS_NULL */, 0, 0);
  emf.SelectObject(2);
  emf.Rectangle({300, 300, 500, 500});
  emf.Rectangle({4460, 6516, 4660, 6716});
  return emf.Finish();
}

// The ink box (left, top, right, bottom) of a raw plane, with its width and
// lines from the plane header.
void RawInkBox(const std::string& bytes, const zdjob::PlaneInfo& plane, uint32_t box[4]) {
  std::string rows;
  for (const zdjob::RasterBlock& block : plane.blocks) rows += bytes.substr(block.dataOffset, block.length);
  Pbm pbm;
  pbm.width = plane.xd;
  pbm.height = static_cast<uint32_t>(rows.size() / ((plane.xd + 7) / 8));
  pbm.bits = rows;
  pbm.InkBox(box);
}

// Binding margins at every edge with the sample models' driver expand, in
// raw and JBIG blocks: sound jobs, the page's lines never beyond its plane
// header's.
TEST_F(BandPrintTest, BindingMarginAtEveryEdgeGivesSoundJobs) {
  const std::string printer = "VEK ML3200 QC";
  for (bool raw : {true, false}) {
    SetRawBlocks(printer, raw);
    for (SHORT edge = 1; edge <= 4; ++edge) {
      SCOPED_TRACE(testing::Message() << (raw ? "raw" : "JBIG") << ", edge " << edge);
      StoreSettings(printer, [&](DriverDevMode& dm) {
        dm.Private.BandArea = static_cast<SHORT>(0x10 | edge);
        dm.Private.BandWidth = 200;  // 20 mm
        dm.Public.dmPrintQuality = 300;  // a quick job
      });
      std::string bytes;
      zdjob::Job job = Print(printer, "--paper a4", bytes);
      EXPECT_EQ(job.ErrorCount(), 0u);
      ASSERT_EQ(job.pages.size(), 1u);
      for (const zdjob::PlaneInfo& plane : job.pages[0].planes) {
        if (raw) {
          size_t data = 0;
          for (const zdjob::RasterBlock& block : plane.blocks) data += block.length;
          EXPECT_LE(data, size_t(plane.yd) * ((plane.xd + 7) / 8));
        }
      }
    }
  }
}

// Fit to page (in the defaults of the model that has it): a B4 and an A5
// page on A4 are scaled onto the sheet, both corners' ink inside it and the
// ink spanning most of the raster.
TEST_F(BandPrintTest, FittedB4AndA5PagesAreScaledOntoTheA4Sheet) {
  const std::string printer = "VEK CL4100J QC";
  WriteWholeFile(page_, CornerPage());
  SetRawBlocks(printer, true);
  StoreSettings(printer, [](DriverDevMode& dm) {
    dm.Public.dmOrientation = DMORIENT_PORTRAIT;
    dm.Public.dmFields |= DM_ORIENTATION;
    dm.Private.PaperFlags |= 1;
    dm.Private.FitPaperSize = 9;  // A4
  });
  for (const char* paper : {"b4", "a5"}) {
    SCOPED_TRACE(paper);
    std::string bytes;
    // The application scales its picture into the B4 or A5 page; the driver
    // then fits that page onto A4.
    zdjob::Job job = Print(printer, std::string("--mono --fit --paper ") + paper, bytes);
    EXPECT_EQ(job.ErrorCount(), 0u);
    EXPECT_NE(PjlText(job).find("@PJL SET PAPER=A4\n"), std::string::npos) << PjlText(job);
    ASSERT_EQ(job.pages.size(), 1u);
    const zdjob::PlaneInfo* black = job.pages[0].Plane(3);
    ASSERT_NE(black, nullptr);
    uint32_t box[4];
    RawInkBox(bytes, *black, box);
    ASSERT_GT(box[2], 0u) << "no ink";
    // Both squares on the sheet: the ink spans most of the raster both ways.
    EXPECT_GT(box[2] - box[0], black->xd * 8 / 10) << box[0] << "-" << box[2] << " of " << black->xd;
    EXPECT_GT(box[3] - box[1], black->yd * 8 / 10) << box[1] << "-" << box[3] << " of " << black->yd;
  }
}

// Landscape papers whose page is no whole number of 8-pixel band steps
// print whole (on the CL4100J).
TEST_F(BandPrintTest, LandscapeA3AndDlPrintAsSoundJobs) {
  for (const char* paper : {"a3", "27"}) {
    SCOPED_TRACE(paper);
    std::string bytes;
    zdjob::Job job = Print("VEK CL4100J QC", std::string("--mono --orientation landscape --paper ") + paper, bytes);
    EXPECT_EQ(job.ErrorCount(), 0u);
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(job.pages[0].end, zdjob::PageEnd::Print);
  }
}

// Two-sided printing: the printer's duplex unit gets DUPLEX=ON with the
// binding, the job's copies and alternating front and back sides; without
// the unit the driver's manual two-sided job prints one copy, one side at a
// time, with no DUPLEX line.
TEST_F(BandPrintTest, TwoSidedJobsWithAndWithoutTheDuplexUnit) {
  const std::string printer = "VEK CL4100 QC";
  leakCheck_ = false;
  for (bool unit : {true, false}) {
    SCOPED_TRACE(unit ? "duplex unit" : "manual two-sided");
    if (!unit) {
      RemoveDuplexUnit(printer);
      StoreSettings(printer, [](DriverDevMode& dm) {
        dm.Private.DeviceOption = static_cast<WORD>(dm.Private.DeviceOption & ~DEVICE_OPTION_DUPLEX);
        dm.Private.DuplexActive = 1;  // as the property sheet sets it
        dm.Public.dmDuplex = DMDUP_VERTICAL;
      });
    }
    std::string bytes;
    zdjob::Job job = Print(printer, "--mono --duplex long --copies 3", bytes, 2);
    EXPECT_EQ(job.ErrorCount(), 0u);
    ASSERT_EQ(job.pages.size(), 2u);
    const std::string pjl = PjlText(job);
    int qty = 0, copies = 0;
    size_t at = pjl.find("@PJL SET QTY=");
    if (at != std::string::npos) qty = std::atoi(pjl.c_str() + at + 13);
    at = pjl.find("@PJL SET COPIES=");
    if (at != std::string::npos) copies = std::atoi(pjl.c_str() + at + 16);
    if (unit) {
      EXPECT_NE(pjl.find("@PJL SET DUPLEX=ON\n"), std::string::npos) << pjl;
      EXPECT_EQ(qty * copies, 3) << pjl;
    } else {
      EXPECT_EQ(pjl.find("DUPLEX="), std::string::npos) << pjl;
      EXPECT_EQ(qty * copies, 1) << pjl;
    }
    for (size_t i = 0; i < job.pages.size(); ++i) {
      ASSERT_FALSE(job.pages[i].planes.empty());
      for (const zdjob::PlaneInfo& plane : job.pages[i].planes)
        EXPECT_EQ(plane.side, unit ? (i % 2 ? 2 : 1) : 0) << "page " << i + 1;
    }
  }
}

TEST_F(BandPrintTest, EverySampleModelPrintsTheBandedPageAsASoundJob) {
  const std::vector<std::u16string> printers = zdtest::ModelsToPrint(zdmachine::InstalledDriverNames());
  ASSERT_FALSE(printers.empty());
  for (const std::u16string& printer16 : printers) {
    const std::string printer = platform::ToUtf8(printer16);
    SCOPED_TRACE(printer);
    const std::string job = dir_ + "/job.prn";
    std::string out;
    // The CL4100J prints its page landscape (the page turned into the raster).
    const bool across = printer == "VEK CL4100J QC";
    ASSERT_EQ(RunCommand(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ + " --printer '" + printer +
                             "' --banding --nup 1 --paper a4 " + (across ? "--orientation landscape " : "") +
                             "--out " + job + " " + page_,
                         &out),
              0)
        << out;
    // The inspector finds a sound job.
    ASSERT_EQ(RunCommand(std::string(ZD_BIN_DIR) + "/zdjob --no-blocks " + job, &out), 0) << out;

    const std::string bytes = ReadWholeFile(job);
    const zdjob::Job read = zdjob::ReadJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(read.ErrorCount(), 0u);
    ASSERT_EQ(read.pages.size(), 1u);
    const zdjob::Page& page = read.pages[0];
    EXPECT_EQ(page.end, zdjob::PageEnd::Print);
    ASSERT_FALSE(page.planes.empty());
    const bool color = page.planes.size() == 4;
    if (!color) {
      EXPECT_EQ(page.planes[0].planeIndex, 3u);
    }

    // The landscape page lies across the raster, turned a quarter: the
    // page's top edge runs down the raster's left edge and its left edge
    // along the raster's bottom.
    bool inkAnywhere[4] = {};
    for (const zdjob::PlaneInfo& plane : page.planes) {
      const char* ink = zdjob::InkName(plane.planeIndex);
      SCOPED_TRACE(ink);
      ASSERT_TRUE(plane.jbig);
      ASSERT_FALSE(plane.blocks.empty());
      // The image header of the plane header, then the plane's blocks: one
      // image for jbgtopbm.
      std::string image(reinterpret_cast<const char*>(plane.imageHeader), sizeof plane.imageHeader);
      for (const zdjob::RasterBlock& block : plane.blocks) image += bytes.substr(block.dataOffset, block.length);
      const std::string bie = dir_ + "/" + ink + ".jbg", pbm = dir_ + "/" + ink + ".pbm";
      WriteWholeFile(bie, image);
      ASSERT_EQ(RunCommand("jbgtopbm " + bie + " " + pbm, &out), 0) << out;
      Pbm decoded;
      ASSERT_TRUE(ReadPbm(pbm, decoded));
      EXPECT_EQ(decoded.width, plane.xd);
      EXPECT_EQ(decoded.height, plane.yd);
      uint32_t box[4];
      decoded.InkBox(box);
      inkAnywhere[plane.planeIndex & 3] = box[2] != 0;
      if (box[2] == 0) continue;
      // The rectangle in the page's top-left quarter.
      if (across) {
        EXPECT_LE(box[2], decoded.width / 2);
        EXPECT_GE(box[1], decoded.height / 2);
      } else {
        EXPECT_LE(box[2], decoded.width / 2);
        EXPECT_LE(box[3], decoded.height / 2);
      }
    }
    // The red rectangle inks magenta and yellow, and no cyan, on a colour
    // page; black on a monochrome one.
    if (color) {
      EXPECT_TRUE(inkAnywhere[1]) << "magenta";
      EXPECT_TRUE(inkAnywhere[2]) << "yellow";
      EXPECT_FALSE(inkAnywhere[0]) << "cyan";
    } else {
      EXPECT_TRUE(inkAnywhere[3]);
    }
  }
}

}  // namespace
