// The bench's jobs are the recorded ones: each fixture page printed as the
// bench prints it (A4, one page a sheet, the page named by its bare file
// name, in the mode its line names: BandingMode when it names none) gives
// the bytes whose checksum tests/bench/job-md5.txt keeps. Work on speed changes no output; a change of the output that is
// meant records the new checksums there.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/tools/job_files.h"
#include "tests/tools/sample_tool_test.h"

namespace {

class BenchJobs : public zdtest::SampleToolTest {};

TEST_F(BenchJobs, EachFixturePagesJobIsTheRecordedOne) {
  std::istringstream recorded(zdtest::ReadWholeFile(std::string(ZD_SOURCE_DIR) + "/tests/bench/job-md5.txt"));
  std::string line;
  int pages = 0;
  const std::string dir = root_ + "/bench-pages";
  std::filesystem::create_directories(dir);
  while (std::getline(recorded, line)) {
    std::istringstream fields(line);
    std::string sum, page, mode = "banding";
    if (!(fields >> sum >> page)) continue;
    fields >> mode;
    ASSERT_TRUE(mode == "banding" || mode == "plane") << line;
    ++pages;
    if (!std::filesystem::exists(dir + "/" + page + ".emf"))
      std::filesystem::copy_file(std::string(ZD_SOURCE_DIR) + "/tests/platform/fixtures/emf/" + page + ".emf",
                                 dir + "/" + page + ".emf");
    std::string out;
    ASSERT_EQ(zdtest::RunCommand("cd " + dir + " && " + ZD_BIN_DIR + "/zdprint --machine " + root_ +
                                     " --printer 'VEK CL4100 QC'" + (mode == "banding" ? " --banding" : "") +
                                     " --nup 1 --paper a4 --out " + dir + "/job.prn " + page + ".emf",
                                 &out),
              0)
        << out;
    ASSERT_EQ(zdtest::RunCommand("md5sum " + dir + "/job.prn", &out), 0) << out;
    EXPECT_EQ(out.substr(0, 32), sum) << page << " (" << mode
                                      << "): the job's bytes differ from those the bench recorded";
  }
  EXPECT_EQ(pages, 6) << "the bench's three pages in both modes";
}

}  // namespace
