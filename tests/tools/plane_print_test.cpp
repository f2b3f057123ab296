// PlaneMode against BandingMode end to end: every fixture EMF page is
// printed with the print tool on every sample model in both modes (one job
// per model and mode, all pages in it, on the model's default paper and
// layout at its 600 x 600 dpi quality, the jobs printed side by side on one
// machine), the job inspector finds no problem in any job, and the two jobs'
// planes, decoded, carry the same ink in every 64 x 64 cell of the raster
// within kCellTolerance (the colour planes where black leaves the paper
// bare).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fresh_machine.h"
#include "tests/support/sample_machine.h"
#include "tests/tools/job_files.h"
#include "tests/tools/sample_machine_copy.h"
#include "tools/zdjob/job_reader.h"
#include "tools/zdjob/plane_images.h"
#include "tests/support/asan_build.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kCell = 64;
// The most the ink of one 64 x 64 cell of a plane may differ between the
// two modes: 1/16 of the cell's pixels (256). The two roads draw the same
// calls through the same screens, but the band road halftones the 24-bit
// band through the colour module while PlaneMode halftones each brush and
// source on its own, so edges land a pixel or two apart (the pages that
// compare differ by at most 3 % of a cell); a glyph or a line missing from
// a cell differs by more.
constexpr double kCellTolerance = 1.0 / 16;

// Under AddressSanitizer the print tool is several times slower: the
// colour A4 model alone keeps the test short there.
// A printer and its paper (null: the model's default). A5 on the CL4100 is
// fed across (the paper's long edge first): the page is drawn turned into
// the planes.
struct Model {
  const char* name;
  const char* paper;
};
#if ZD_TEST_ASAN
const Model kModels[] = {{"VEK CL4100 QC", nullptr}};
#else
const Model kModels[] = {{"VEK CL4100 QC", nullptr},
                         {"VEK CL6500 QC", nullptr},
                         {"VEK ML3200 QC", nullptr},
                         {"VEK CL4100J QC", nullptr},
                         {"VEK CL4100 QC", "a5"}};
#endif
const char* const kPages[] = {"gradient-image", "report-text", "shapes-paths"};


// The ink pixels of each 64 x 64 cell of a decoded plane (a missing plane:
// no ink anywhere). With `black` (the job's black plane, for the colour
// planes) only the pixels that black leaves bare count: colour ink under
// black does not show, and PlaneMode takes it out there on a page with
// black text or fills, which the band road does not.
std::vector<uint32_t> CellInk(const zdjob::PlaneBitmap& plane, uint32_t width, uint32_t height,
                              const zdjob::PlaneBitmap* black = nullptr) {
  const uint32_t across = (width + kCell - 1) / kCell, down = (height + kCell - 1) / kCell;
  std::vector<uint32_t> ink(size_t(across) * down, 0);
  if (plane.bits.empty()) return ink;
  const bool masked = black && !black->bits.empty() && black->rowBytes == plane.rowBytes &&
                      black->height == plane.height;
  for (uint32_t y = 0; y < plane.height; ++y) {
    const uint8_t* row = plane.bits.data() + size_t(y) * plane.rowBytes;
    const uint8_t* under = masked ? black->bits.data() + size_t(y) * plane.rowBytes : nullptr;
    for (uint32_t byte = 0; byte < plane.rowBytes && byte * 8 < plane.width; ++byte) {
      const uint8_t bits = under ? uint8_t(row[byte] & ~under[byte]) : row[byte];
      if (bits) ink[size_t(y / kCell) * across + byte * 8 / kCell] += __builtin_popcount(bits);
    }
  }
  return ink;
}

class PlanePrintTest : public zdtest::FreshMachine {
 protected:
  struct Printed {
    std::string bytes;
    zdjob::Job job;
  };

  std::string JobFile(int model, bool banding) const {
    return root_ + "/jobs/" + std::to_string(model) + (banding ? "-banding.prn" : "-plane.prn");
  }
  // Prints every fixture page on every model in both modes, two print
  // tool runs side by side; their output in `log`.
  void PrintAll(std::string& log) {
    fs::create_directories(root_ + "/jobs");
    std::string pages;
    for (const char* page : kPages)
      pages += " '" + std::string(ZD_SOURCE_DIR) + "/tests/platform/fixtures/emf/" + page + ".emf'";
    std::vector<std::thread> runs;
    std::vector<int> status(2 * std::size(kModels), -1);
    for (size_t m = 0; m < std::size(kModels); ++m)
      for (int banding = 0; banding < 2; ++banding) {
        const std::string command = std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ + " --printer '" +
                                    kModels[m].name + "'" + (kModels[m].paper ? std::string(" --paper ") + kModels[m].paper : "") +
                                    (banding ? " --banding" : "") + " --quality -2 --out " +
                                    JobFile(int(m), banding) + pages + " >" + JobFile(int(m), banding) +
                                    ".log 2>&1";
        runs.emplace_back([&status, command, slot = 2 * m + banding] { status[slot] = std::system(command.c_str()); });
      }
    for (std::thread& t : runs) t.join();
    for (size_t m = 0; m < std::size(kModels); ++m)
      for (int banding = 0; banding < 2; ++banding) {
        log += zdtest::ReadWholeFile(JobFile(int(m), banding) + ".log");
        EXPECT_EQ(status[2 * m + banding], 0) << kModels[m].name << (banding ? " banding" : " plane");
      }
  }
  // What the comparison of one model's two jobs found.
  struct Comparison {
    std::vector<std::string> faults;  // problems of the jobs, decoding failures, size mismatches
    size_t bandSheets = 0, planeSheets = 0;
    struct Sheet {
      uint32_t over = 0, cells = 0, worst = 0;
      const char* firstPage = "";
    };
    std::vector<Sheet> sheets;
  };
  Printed Read(int model, bool banding, Comparison& c) const {
    Printed p;
    p.bytes = zdtest::ReadWholeFile(JobFile(model, banding));
    p.job = zdjob::ReadJob(reinterpret_cast<const uint8_t*>(p.bytes.data()), p.bytes.size());
    for (const zdjob::Problem& problem : p.job.problems)
      c.faults.push_back(std::string(banding ? "banding" : "plane") + " job at " + std::to_string(problem.offset) +
                         ": " + (problem.error ? "error: " : "note: ") + problem.text);
    return p;
  }
  static zdjob::PlaneBitmap Decode(const Printed& p, const zdjob::Page& page, uint32_t index, Comparison& c) {
    zdjob::PlaneBitmap bitmap;
    const zdjob::PlaneInfo* info = page.Plane(index);
    if (!info) return bitmap;
    std::string error;
    if (!zdjob::DecodePlane(reinterpret_cast<const uint8_t*>(p.bytes.data()), p.bytes.size(), *info, bitmap, error))
      c.faults.push_back("plane " + std::to_string(index) + " does not decode: " + error);
    return bitmap;
  }
  // Reads, inspects and compares one model's two jobs, sheet by sheet and
  // plane by plane (a plane one job leaves out has no ink).
  Comparison Compare(int model) const {
    Comparison c;
    const Printed band = Read(model, true, c), plane = Read(model, false, c);
    c.bandSheets = band.job.pages.size();
    c.planeSheets = plane.job.pages.size();
    if (c.bandSheets != c.planeSheets || c.bandSheets == 0) return c;
    // A model whose default puts several pages on a sheet prints fewer
    // sheets than pages.
    const size_t perSheet = (std::size(kPages) + c.bandSheets - 1) / c.bandSheets;
    for (size_t i = 0; i < c.bandSheets; ++i) {
      Comparison::Sheet sheet;
      sheet.firstPage = kPages[std::min(i * perSheet, std::size(kPages) - 1)];
      const zdjob::PlaneBitmap blackA = Decode(band, band.job.pages[i], 3, c);
      const zdjob::PlaneBitmap blackB = Decode(plane, plane.job.pages[i], 3, c);
      for (uint32_t index = 0; index < 4; ++index) {
        const zdjob::PlaneBitmap a = index == 3 ? blackA : Decode(band, band.job.pages[i], index, c);
        const zdjob::PlaneBitmap b = index == 3 ? blackB : Decode(plane, plane.job.pages[i], index, c);
        if (a.bits.empty() && b.bits.empty()) continue;
        if (!a.bits.empty() && !b.bits.empty() && (a.width != b.width || a.height != b.height)) {
          c.faults.push_back("sheet " + std::to_string(i + 1) + " plane " + std::to_string(index) + ": " +
                             std::to_string(a.width) + " x " + std::to_string(a.height) + " against " +
                             std::to_string(b.width) + " x " + std::to_string(b.height));
          continue;
        }
        const uint32_t width = a.bits.empty() ? b.width : a.width, height = a.bits.empty() ? b.height : a.height;
        const std::vector<uint32_t> inkA = CellInk(a, width, height, index < 3 ? &blackA : nullptr);
        const std::vector<uint32_t> inkB = CellInk(b, width, height, index < 3 ? &blackB : nullptr);
        for (size_t k = 0; k < inkA.size(); ++k) {
          const uint32_t d = inkA[k] > inkB[k] ? inkA[k] - inkB[k] : inkB[k] - inkA[k];
          sheet.worst = d > sheet.worst ? d : sheet.worst;
          sheet.over += d > kCellTolerance * kCell * kCell;
          ++sheet.cells;
        }
      }
      c.sheets.push_back(sheet);
    }
    return c;
  }
};

TEST_F(PlanePrintTest, EveryFixturePageCarriesTheSameInkInBothModesOnEveryModel) {
  std::string out;
  ASSERT_TRUE(zdtest::InstallSampleMachine(root_, &out)) << out;
  std::string log;
  PrintAll(log);
  ASSERT_FALSE(HasFailure()) << log;
  // The models' jobs decoded and compared side by side.
  std::vector<Comparison> results(std::size(kModels));
  std::vector<std::thread> runs;
  for (size_t m = 0; m < std::size(kModels); ++m)
    runs.emplace_back([this, &results, m] { results[m] = Compare(int(m)); });
  for (std::thread& t : runs) t.join();
  for (size_t m = 0; m < std::size(kModels); ++m) {
    SCOPED_TRACE(std::string(kModels[m].name) + (kModels[m].paper ? std::string(" on ") + kModels[m].paper : ""));
    const Comparison& c = results[m];
    for (const std::string& fault : c.faults) ADD_FAILURE() << fault;
    ASSERT_GT(c.bandSheets, 0u);
    ASSERT_EQ(c.planeSheets, c.bandSheets);
    for (size_t i = 0; i < c.sheets.size(); ++i) {
      const Comparison::Sheet& sheet = c.sheets[i];
      const double worst = double(sheet.worst) / (kCell * kCell);
      std::printf("%s%s%s, sheet %zu (%s): %u of %u cells over the tolerance, worst %.3f\n", kModels[m].name,
                  kModels[m].paper ? " on " : "", kModels[m].paper ? kModels[m].paper : "", i + 1,
                  sheet.firstPage, sheet.over, sheet.cells, worst);
      EXPECT_EQ(sheet.over, 0u)
          << "sheet " << i + 1 << " (" << sheet.firstPage << "), worst cell differs by " << worst;
    }
  }
}

}  // namespace
