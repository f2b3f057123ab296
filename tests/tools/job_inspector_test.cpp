// The job inspector: its reader on sound and damaged streams, and the tool
// as a program (report, exit status, pictures, JBIG planes that do not
// decode with their plane header).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/tools/job_files.h"
#include "tools/zdjob/job_reader.h"
#include "tools/zdjob/job_report.h"

namespace {

namespace fs = std::filesystem;
using namespace zdtest;

zdjob::Job Read(const std::string& bytes) {
  return zdjob::ReadJob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The report of the job read as a stream through a window of `window`
// bytes, a page at a time, as the tool reads a file.
std::string StreamedReport(const std::string& bytes, size_t window) {
  std::string pages;
  const zdjob::ReportOptions options;
  zdjob::Job job = zdjob::ReadJobStream(
      bytes.size(),
      [&bytes](size_t offset, uint8_t* to, size_t n) { return bytes.copy(reinterpret_cast<char*>(to), n, offset); },
      [&](zdjob::Page&& page, size_t number) { pages += zdjob::ReportPage(page, number, options); }, window);
  return zdjob::ReportHead(job) + pages + zdjob::ReportProblems(job.problems);
}

std::string Problems(const zdjob::Job& job) {
  std::string all;
  for (const zdjob::Problem& p : job.problems)
    all += std::to_string(p.offset) + (p.error ? " error: " : " note: ") + p.text + "\n";
  return all;
}

// The plane codes of a colour page (raster code 17): cyan, magenta, yellow, black.
const uint8_t kCodes[4] = {13, 13, 16, 20};

// A colour page of 16 x 256 raw planes, then a monochrome page with media.
std::string SoundJob() {
  std::string job = JobStart();
  for (uint8_t p = 0; p < 4; ++p) job += PlaneRecord(0x4000000 | (uint32_t(p) << 16) | 17, 16, 256, kCodes[p], 1);
  for (uint8_t p = 0; p < 4; ++p) job += BlockRecord(p, std::string(2 * 256, static_cast<char>(p + 1)));
  job += EndRecord(0xFF);
  job += MediaRecord("Transparency") + PlaneRecord(0x1030000 | 17, 16, 256, 16) +
         BlockRecord(3, std::string(2 * 256, '\0')) + EndRecord(0x7F);
  return job + JobEnd();
}

TEST(JobReader, ASoundJobReadsWithEveryFieldAndNoProblem) {
  std::string bytes = SoundJob();
  zdjob::Job job = Read(bytes);
  EXPECT_EQ(job.problems.size(), 0u) << Problems(job);
  EXPECT_EQ(job.uelCount, 3u);
  ASSERT_EQ(job.pjl.size(), 7u);
  EXPECT_TRUE(job.pjl[0].afterUel);
  EXPECT_EQ(job.pjl[0].ending, "\r\n");
  EXPECT_EQ(job.pjl[6].text, "@PJL EOJ NAME = \"End doc\"");
  ASSERT_EQ(job.pages.size(), 2u);
  const zdjob::Page& colour = job.pages[0];
  ASSERT_EQ(colour.planes.size(), 4u);
  EXPECT_EQ(colour.end, zdjob::PageEnd::Print);
  const zdjob::PlaneInfo* magenta = colour.Plane(1);
  ASSERT_NE(magenta, nullptr);
  EXPECT_EQ(magenta->planeCount, 4u);
  EXPECT_EQ(magenta->rasterCode, 17u);
  EXPECT_EQ(magenta->side, 1u);
  EXPECT_EQ(magenta->yd, 256u);
  ASSERT_EQ(magenta->blocks.size(), 1u);
  EXPECT_EQ(bytes[magenta->blocks[0].dataOffset], '\x02');
  EXPECT_EQ(job.pages[1].mediaName, "Transparency");
  EXPECT_EQ(job.pages[1].end, zdjob::PageEnd::Skip);

  std::string report = zdjob::Report(job, zdjob::ReportOptions{});
  EXPECT_NE(report.find("plane 1 (magenta): mode 0x04010011 (planes 4, raw, raster code 17), width 16, plane code 13, "
                        "side 1"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("block of plane 3 (black): 512 bytes"), std::string::npos);
  EXPECT_NE(report.find("plane 2 (yellow): mode 0x04020011 (planes 4, raw, raster code 17), width 16, plane code 16"),
            std::string::npos);
  EXPECT_NE(report.find("<UEL> @PJL  (CR LF)"), std::string::npos);
  EXPECT_NE(report.find("problems: 0 errors, 0 notes"), std::string::npos);
}

TEST(JobReader, TheReportMasksThePinOfASecureJob) {
  std::string bytes = kJobUel + "@PJL\r\n@PJL VEKSECURE PASSWORD=0042 PERMANENT=ONCE\n@PJL VEKPROOF PASSWORD=987\n" +
                      kJobUel;
  std::string report = zdjob::Report(Read(bytes), zdjob::ReportOptions{});
  EXPECT_NE(report.find("@PJL VEKSECURE PASSWORD=**** PERMANENT=ONCE\n"), std::string::npos) << report;
  EXPECT_NE(report.find("@PJL VEKPROOF PASSWORD=***\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("0042"), std::string::npos);
}

struct DamageCase {
  const char* name;
  std::string bytes;
  const char* problem;  // part of the first error's text
  size_t offset;        // of that error; npos: not checked
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class JobDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(JobDamage, IsReportedWithItsOffset) {
  const DamageCase& c = GetParam();
  zdjob::Job job = Read(c.bytes);
  const zdjob::Problem* first = nullptr;
  for (const zdjob::Problem& p : job.problems)
    if (p.error && !first) first = &p;
  ASSERT_NE(first, nullptr) << Problems(job);
  EXPECT_NE(first->text.find(c.problem), std::string::npos) << Problems(job);
  if (c.offset != std::string::npos) {
    EXPECT_EQ(first->offset, c.offset) << Problems(job);
  }
  // Read as a stream, through windows shorter than a record and longer
  // than the job, the job reports the same.
  const std::string whole = zdjob::Report(job, zdjob::ReportOptions{});
  for (size_t window : {size_t(1), size_t(5), size_t(64), size_t(1) << 20}) EXPECT_EQ(StreamedReport(c.bytes, window), whole) << window;
}

const size_t kRecords = JobStart().size();
const std::string kMono = PlaneRecord(0x1030000 | 17, 16, 256, 16);

// A job of one colour page of 16 x 256 planes whose blocks come in the
// order given (raw blocks of 256 lines, or JBIG records of two bytes).
std::string ColourPage(bool jbig, const std::vector<uint8_t>& order) {
  std::string job = JobStart();
  for (uint8_t p = 0; p < 4; ++p)
    job += PlaneRecord(0x4000000 | (uint32_t(p) << 16) | (jbig ? 0x8000 : 0) | 17, 16, 256, kCodes[p]);
  for (uint8_t p : order) job += BlockRecord(p, jbig ? std::string("ab") : std::string(512, '\0'));
  return job + EndRecord() + JobEnd();
}

// Sound jobs of other shapes: JBIG records in rounds of rising planes, as
// many rounds as blocks and one more for the page's end.
TEST(JobReader, JbigRecordsInRoundsOfRisingPlanesAreInOrder) {
  for (const auto& order : std::vector<std::vector<uint8_t>>{{0, 1, 2, 3}, {0, 1, 2, 3, 0, 1, 2, 3}, {0, 0, 2, 3, 1},
                                                             {3, 0, 1, 2, 3}}) {
    zdjob::Job job = Read(ColourPage(true, order));
    EXPECT_EQ(job.ErrorCount(), 0u) << Problems(job);
  }
  zdjob::Job raw = Read(ColourPage(false, {0, 1, 2, 3}));
  EXPECT_EQ(raw.problems.size(), 0u) << Problems(raw);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, JobDamage,
    ::testing::Values(
        DamageCase{"RecordRunsPastTheEnd", JobStart() + kMono.substr(0, 40), "runs past the end", kRecords},
        DamageCase{"FewerBytesThanAHeader", JobStart() + std::string("\0\0\0", 3), "cut off", kRecords},
        DamageCase{"RecordLengthBelowEight", JobStart() + JBe32(4) + JBe32(0) + JobEnd(), "record length of 4",
                   kRecords},
        DamageCase{"UnknownRecordKind", JobStart() + JBe32(12) + JBe32(9) + JBe32(0) + JobEnd(), "unknown record",
                   kRecords},
        DamageCase{"BlockWithoutPlaneHeader", JobStart() + kMono + BlockRecord(0, "ab") + EndRecord() + JobEnd(),
                   "which has no plane header", kRecords + 52},
        DamageCase{"BlockLengthDisagrees",
                   JobStart() + kMono + JBe32(24) + JBe32(1) + JBe32(4) + JBe32(0x03000000) + JBe32(9) + "abcd" +
                       EndRecord() + JobEnd(),
                   "disagrees with its record length", kRecords + 52},
        DamageCase{"MediaNameOf24", JobStart() + MediaRecord(std::string(24, 'm')) + kMono + EndRecord() + JobEnd(),
                   "media name of 24", kRecords},
        DamageCase{"MediaAfterPlanes", JobStart() + kMono + MediaRecord("Plain") + EndRecord() + JobEnd(),
                   "media record after the plane headers", kRecords + 52},
        DamageCase{"EndOfPageOfUnknownKind", JobStart() + kMono + EndRecord(0x80) + JobEnd(), "end-of-page record of kind",
                   kRecords + 52},
        DamageCase{"PageCutByPjl", JobStart() + kMono + JobEnd(), "before its end-of-page record", kRecords + 52},
        DamageCase{"NoTrailer", JobStart() + kMono + BlockRecord(3, std::string(512, '\0')) + EndRecord(),
                   "no job trailer", std::string::npos},
        DamageCase{"SingleChannelNotBlack", JobStart() + PlaneRecord(0x1000000 | 17, 16, 256, 16) + EndRecord() +
                                                JobEnd(),
                   "not the black one", kRecords},
        DamageCase{"ColourPageWithTwoPlanes",
                   JobStart() + PlaneRecord(0x4000000 | 17, 16, 256, 13) + PlaneRecord(0x4030000 | 17, 16, 256, 20) +
                       EndRecord() + JobEnd(),
                   "announces 4 planes and has 2", kRecords},
        DamageCase{"WidthDisagreesWithTheImageHeader",
                   JobStart() + PlaneRecord(0x1030000 | 17, 16, 256, 16, 0,
                                            std::string{0, 0, 1, 0} + JBe32(24) + JBe32(256) + JBe32(256) +
                                                std::string{16, 0, 0, 0x48}) +
                       EndRecord() + JobEnd(),
                   "image width that differs", kRecords + 36},
        DamageCase{"RawWidthBelowEight",
                   JobStart() + PlaneRecord(0x1030000 | 17, 4, 256, 16) + BlockRecord(3, "ab") + EndRecord() + JobEnd(),
                   "a raster width of 4", kRecords},
        DamageCase{"EscapeInsideAPjlLine", kJobUel + "@PJL\r\n@PJL JOB NAME = \"a\x1b" "b\"\n" + JobEnd(),
                   "escape character inside a PJL line", 9 + 6 + 18},
        DamageCase{"PjlLineWithoutEnd", kJobUel + "@PJL\r\n@PJL EOJ", "cut off by the end", 15},
        // Every PJL line ends with a single LF, but the bare "@PJL" after a
        // universal exit, which ends with CR LF.
        DamageCase{"PjlLineEndingWithCrLf", kJobUel + "@PJL\r\n@PJL JOB NAME = \"a\"\r\n" + JobEnd(),
                   "other than the bare @PJL", 15},
        DamageCase{"BarePjlLineWithoutCrLf", kJobUel + "@PJL\n@PJL JOB NAME = \"a\"\n" + JobEnd(),
                   "ends without CR LF", 9},
        // Within a block cyan, magenta, yellow, black.
        DamageCase{"RawBlocksOutOfOrder", ColourPage(false, {1, 0, 2, 3}), "where the cyan plane's block comes",
                   kRecords + 4 * 52},
        DamageCase{"RawBlockMissingItsLastPlanes", ColourPage(false, {0, 1}), "lacks the planes after the magenta",
                   kRecords + 4 * 52 + BlockRecord(0, std::string(512, '\0')).size()},
        DamageCase{"JbigBlocksOutOfOrder", ColourPage(true, {3, 2, 1, 0}), "JBIG blocks out of order",
                   kRecords + 4 * 52 + 2 * BlockRecord(3, "ab").size()},
        // The image header's fixed values and its height.
        DamageCase{"ImageHeaderOptions",
                   JobStart() + PlaneRecord(0x1030000 | 17, 16, 256, 16, 0,
                                            std::string{0, 0, 1, 0} + JBe32(16) + JBe32(256) + JBe32(256) +
                                                std::string{16, 0, 0, 0x08}) +
                       BlockRecord(3, std::string(512, '\0')) + EndRecord() + JobEnd(),
                   "options 0x08", kRecords + 51},
        DamageCase{"ImageHeaderStripes",
                   JobStart() + PlaneRecord(0x1030000 | 17, 16, 256, 16, 0,
                                            std::string{0, 0, 1, 0} + JBe32(16) + JBe32(256) + JBe32(128) +
                                                std::string{16, 0, 0, 0x48}) +
                       BlockRecord(3, std::string(512, '\0')) + EndRecord() + JobEnd(),
                   "stripes of 128 lines", kRecords + 44},
        DamageCase{"ImageHeightNotInBlocks",
                   JobStart() + PlaneRecord(0x1030000 | 17, 16, 300, 16) + BlockRecord(3, std::string(600, '\0')) +
                       EndRecord() + JobEnd(),
                   "image height of 300 lines", kRecords + 40},
        DamageCase{"RawRowsDisagreeWithTheHeight",
                   JobStart() + kMono + BlockRecord(3, std::string(2 * 255, '\0')) + EndRecord() + JobEnd(),
                   "hold 255 rows", kRecords},
        DamageCase{"PlaneCodeOfTheRasterCode", JobStart() + PlaneRecord(0x1030000 | 17, 16, 256, 20) +
                                                   BlockRecord(3, std::string(512, '\0')) + EndRecord() + JobEnd(),
                   "plane code is 20, raster code 17 gives 16", kRecords + 24},
        // The job's frame: header, pages, trailer.
        DamageCase{"OnlyATrailer", JobEnd(), "does not start with the job header", 0},
        DamageCase{"HeaderWithoutPage", JobStart() + JobEnd(), "a job header without any page", 15},
        DamageCase{"TrailerWithoutItsLastExit",
                   JobStart() + kMono + BlockRecord(3, std::string(512, '\0')) + EndRecord() + kJobUel +
                       "@PJL\r\n@PJL EOJ NAME = \"End\"\n",
                   "does not end with a universal exit", std::string::npos}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ the program

class JobTool : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zdjob.XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }
  int Run(const std::string& args, std::string* output = nullptr) {
    return RunCommand(std::string(ZD_BIN_DIR) + "/zdjob " + args, output);
  }
  std::string Job(const std::string& bytes) {
    std::string path = dir_ + "/job.prn";
    WriteWholeFile(path, bytes);
    return path;
  }
  std::string dir_;
};

TEST_F(JobTool, HelpUsageAndUnreadableFiles) {
  std::string out;
  EXPECT_EQ(Run("--help", &out), 0);
  EXPECT_NE(out.find("usage: zdjob"), std::string::npos);
  EXPECT_EQ(Run("", &out), 2);
  EXPECT_NE(out.find("no job file"), std::string::npos);
  EXPECT_EQ(Run("--frobnicate x", &out), 2);
  EXPECT_EQ(Run(dir_ + "/missing.prn", &out), 2);
  EXPECT_NE(out.find("cannot be opened"), std::string::npos);
  // A picture folder that is not there yet is made.
  EXPECT_EQ(Run("--png " + dir_ + "/new/folder " + Job(SoundJob()), &out), 0) << out;
  EXPECT_TRUE(fs::exists(dir_ + "/new/folder/page1-cmyk.png"));
  WriteWholeFile(dir_ + "/plain-file", "x");
  EXPECT_EQ(Run("--png " + dir_ + "/plain-file/folder " + Job(SoundJob()), &out), 2);
  EXPECT_NE(out.find("cannot be made"), std::string::npos) << out;
}

TEST_F(JobTool, ASoundJobExitsZeroAndADamagedOneReportsAndExitsOne) {
  std::string out;
  EXPECT_EQ(Run(Job(SoundJob()), &out), 0) << out;
  EXPECT_NE(out.find("page 2 at"), std::string::npos) << out;
  std::string damaged = SoundJob();
  damaged.resize(damaged.size() - 100);
  EXPECT_EQ(Run(Job(damaged), &out), 1) << out;
  EXPECT_NE(out.find("runs past the end"), std::string::npos) << out;
  EXPECT_NE(out.find("the job has"), std::string::npos) << out;
  // An empty file holds no job: not a sound one.
  EXPECT_EQ(Run(Job(""), &out), 1) << out;
  EXPECT_NE(out.find("job.prn: the file is empty, it holds no job"), std::string::npos) << out;
}

TEST_F(JobTool, RawPlanesBecomeOnePicturePerInkAndAComposite) {
  std::string job = JobStart();
  for (uint8_t p = 0; p < 4; ++p) job += PlaneRecord(0x4000000 | (uint32_t(p) << 16) | 17, 16, 256, kCodes[p]);
  // Cyan in the first column of bytes, black in the second, on the first row only.
  std::string cyan(2 * 256, '\0'), black(2 * 256, '\0'), none(2 * 256, '\0');
  cyan[0] = '\x80';
  black[1] = '\x01';
  job += BlockRecord(0, cyan) + BlockRecord(1, none) + BlockRecord(2, none) + BlockRecord(3, black) + EndRecord();
  job += JobEnd();
  std::string out;
  ASSERT_EQ(Run("--png " + dir_ + " " + Job(job), &out), 0) << out;

  Picture c;
  ASSERT_TRUE(ReadPng(dir_ + "/page1-cyan.png", c));
  EXPECT_EQ(c.width, 16u);
  EXPECT_EQ(c.height, 256u);
  EXPECT_EQ(c.bitDepth, 1);
  EXPECT_EQ(c.palette, std::string("\xff\xff\xff\x00\xff\xff", 6)) << "paper white, ink cyan";
  EXPECT_EQ(c.rows[0], std::string("\x80\x00", 2));
  EXPECT_EQ(c.rows[1], std::string(2, '\0'));
  Picture rgb;
  ASSERT_TRUE(ReadPng(dir_ + "/page1-cmyk.png", rgb));
  EXPECT_EQ(rgb.colorType, 2);
  EXPECT_EQ(rgb.rows[0].substr(0, 6), std::string("\x00\xff\xff\xff\xff\xff", 6)) << "cyan, then paper";
  EXPECT_EQ(rgb.rows[0].substr(45, 3), std::string(3, '\0')) << "black at x 15";
  for (const char* ink : {"magenta", "yellow", "black"})
    EXPECT_TRUE(fs::exists(dir_ + "/page1-" + ink + ".png")) << ink;
}

// A job of many pages is read as a stream, a page at a time: the inspector
// takes the memory of a job of one page, and reports what it reports of the
// job read whole, damaged or not.
TEST_F(JobTool, AJobOfManyPagesTakesTheMemoryOfOnePageAndReportsAsAWhole) {
  // Colour pages of 4096 x 512 raw planes, 1 MiB each, each its own.
  auto page = [](size_t n) {
    std::string out;
    for (uint8_t p = 0; p < 4; ++p) out += PlaneRecord(0x4000000 | (uint32_t(p) << 16) | 17, 4096, 512, kCodes[p], 1);
    for (size_t block = 0; block < 2; ++block)
      for (uint8_t p = 0; p < 4; ++p) out += BlockRecord(p, std::string(512 * 256, static_cast<char>(n * 8 + block * 4 + p)));
    return out + EndRecord(0xFF);
  };
  const std::string one = JobStart() + page(0) + JobEnd();
  std::string many = JobStart();
  // Twenty pages: a job held whole, or a page's planes kept after it, takes
  // many times the tenth the bound leaves.
  for (size_t n = 0; n < 20; ++n) many += page(n);
  std::string damaged = many.substr(0, many.size() - 1000);
  many += JobEnd();
  const std::string zdjob = std::string(ZD_BIN_DIR) + "/zdjob ";
  long onePeak = 0, manyPeak = 0, damagedPeak = 0;
  std::string out;
  ASSERT_EQ(RunCommandPeak(zdjob + Job(one), onePeak, &out), 0) << out;
  ASSERT_EQ(RunCommandPeak(zdjob + Job(many), manyPeak, &out), 0) << out.substr(0, 2000);
  EXPECT_EQ(out, zdjob::Report(Read(many), zdjob::ReportOptions{}));
  ASSERT_EQ(RunCommandPeak(zdjob + Job(damaged), damagedPeak, &out), 1);
  const zdjob::Job whole = Read(damaged);
  EXPECT_EQ(out, zdjob::Report(whole, zdjob::ReportOptions{}) + "zdjob: " + dir_ + "/job.prn: the job has " +
                     std::to_string(whole.ErrorCount()) + " errors\n");
  // The jobs of 20 MiB take no more than a tenth more than the one of 1 MiB.
  EXPECT_LE(manyPeak, onePeak + onePeak / 10) << "KiB at 1 page: " << onePeak;
  EXPECT_LE(damagedPeak, onePeak + onePeak / 10) << "KiB at 1 page: " << onePeak;
}

// JBIG data made by jbigkit's own encoder with the writer's options.
std::string EncodeWithPbmtojbg(const std::string& dir, uint32_t width, uint32_t height, const std::string& bits) {
  std::string pbm = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n" + bits;
  WriteWholeFile(dir + "/in.pbm", pbm);
  if (RunCommand("pbmtojbg -q -s 256 -m 16 -p 72 " + dir + "/in.pbm " + dir + "/in.jbg") != 0) return "";
  return ReadWholeFile(dir + "/in.jbg");
}

TEST_F(JobTool, AJbigPlaneThatDoesNotDecodeWithItsPlaneHeaderIsAnErrorOfTheJob) {
  std::string bits(2 * 512, '\0');
  for (size_t i = 0; i < bits.size(); i += 7) bits[i] = '\x5A';
  std::string bie = EncodeWithPbmtojbg(dir_, 16, 512, bits);
  ASSERT_GT(bie.size(), 20u) << "pbmtojbg (jbigkit-bin) is needed";
  std::string data = bie.substr(20);
  auto jobOf = [](uint32_t height, const std::string& blockData) {
    return JobStart() + PlaneRecord(0x1030000 | 0x8000 | 17, 16, height, 16) + BlockRecord(3, blockData) +
           EndRecord() + JobEnd();
  };
  struct Case {
    const char* name;
    std::string job;
    int exit;
    const char* text;
  };
  const Case cases[] = {
      {"Sound", jobOf(512, data), 0, nullptr},
      {"HeaderSaysMoreLines", jobOf(768, data), 1, "the data end before the header's 768 lines"},
      {"HeaderSaysFewerLines", jobOf(256, data), 1, "the data go on"},
      {"ImageHeaderInsideTheData", jobOf(512, bie), 1, "an image header inside the plane's data"},
  };
  for (const Case& c : cases) {
    std::string out;
    // Without pictures the planes are decoded all the same, and the summary
    // agrees with the exit status.
    EXPECT_EQ(Run(Job(c.job), &out), c.exit) << c.name << "\n" << out;
    EXPECT_NE(out.find(c.exit ? "problems: 1 error," : "problems: 0 errors,"), std::string::npos) << c.name << "\n" << out;
    fs::remove(dir_ + "/page1-black.png");
    EXPECT_EQ(Run("--png " + dir_ + " " + Job(c.job), &out), c.exit) << c.name << "\n" << out;
    if (c.text) {
      EXPECT_NE(out.find(c.text), std::string::npos) << c.name << "\n" << out;
      continue;
    }
    Picture k;
    ASSERT_TRUE(ReadPng(dir_ + "/page1-black.png", k)) << c.name;
    std::string got;
    for (const std::string& row : k.rows) got += row;
    EXPECT_EQ(got, bits) << c.name;
  }
}

}  // namespace

namespace {

// Without pictures the inspector only looks at a plane's rows as they are
// decoded: it builds no image of a plane. A page of four white JBIG planes
// of 8192 x 16384 pixels (16 MiB of bits each, each stripe white in 3
// bytes) takes less memory beyond what a page of small planes takes (the
// program itself, and a sanitizer's runtime in such a build) than one of
// those planes would.
TEST_F(JobTool, WithoutPicturesNoPlaneIsKeptAsAnImage) {
  const std::string zdjob = std::string(ZD_BIN_DIR) + "/zdjob ";
  auto peakKiB = [&](uint32_t width, uint32_t height) {
    std::string white;
    for (uint32_t stripe = 0; stripe < height / 256; ++stripe) white += std::string("\0\xFF\x02", 3);
    std::string job = JobStart();
    for (uint8_t p = 0; p < 4; ++p)
      job += PlaneRecord(0x4000000 | (uint32_t(p) << 16) | 0x8000 | 17, width, height, kCodes[p]);
    for (uint8_t p = 0; p < 4; ++p) job += BlockRecord(p, white);
    job += EndRecord(0xFF) + JobEnd();
    const std::string path = Job(job);
    long report = 0;
    std::string out;
    EXPECT_EQ(RunCommandPeak(zdjob + path, report, &out), 0) << out;
    return report;
  };
  constexpr uint32_t kWidth = 8192, kHeight = 16384;
  const long small = peakKiB(256, 256);
  const long large = peakKiB(kWidth, kHeight);
  const long planeKiB = long(kWidth / 8) * kHeight / 1024;
  EXPECT_LT(large - small, planeKiB / 2) << "KiB taken beyond a small page's " << small << " for a page whose planes are "
                                         << planeKiB << " KiB each";
}

}  // namespace
