// Metafile pages printed end to end on the recording test printer: the
// player's drawing reaches the driver's hooks, in plane and banding mode,
// and the print tool drives a whole job from the command line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_draw.h"
#include "platform/gdi/emf.h"
#include "platform/spooler/spooler.h"
#include "tests/support/emf_writer.h"
#include "tests/support/recording_printer.h"

namespace {

using zdtest::EmfWriter;

// A file that cannot be read gives an empty string here and no error of its own.
std::string Fixture(const char* name) {
  std::ifstream f(std::string(ZD_SOURCE_DIR) + "/tests/platform/fixtures/emf/" + name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Adds to the recording printer the two ways of printing that the tests need: Print goes through
// GDI in this process, RunTool starts the command line tool. The tests then read the recorded
// driver calls.
class EmfPrint : public zdtest::RecordingPrinter {
 protected:
  // Prints the metafiles, one page each, filling the printable page.
  void Print(const std::vector<std::string>& pages) {
    // The calls keep the order GDI demands: the document is opened first, each page is started,
    // played and ended, then the document is closed. A failed ASSERT leaves only this helper, and
    // the test goes on to its own checks.
    HDC dc = CreateDCW(nullptr, kPrinter, nullptr, nullptr);
    ASSERT_NE(dc, nullptr) << GetLastError();
    DOCINFOW di{};
    di.cbSize = sizeof di;
    di.lpszDocName = u"metafile";
    ASSERT_GT(StartDocW(dc, &di), 0);
    // Read from the DC, so the frame follows whatever page size the test gave to Configure.
    const RECT page{0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
    for (const std::string& bytes : pages) {
      HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()));
      ASSERT_NE(h, nullptr);
      ASSERT_GT(StartPage(dc), 0);
      EXPECT_TRUE(PlayEnhMetaFile(dc, h, &page));
      EXPECT_GT(EndPage(dc), 0);
      DeleteEnhMetaFile(h);
    }
    EXPECT_GT(EndDoc(dc), 0);
    EXPECT_TRUE(DeleteDC(dc));
  }

  // Compares whole entries, so a hook whose name merely begins the same is not counted.
  long CountOf(const std::string& call) const {
    std::vector<std::string> calls = Calls();
    return std::count(calls.begin(), calls.end(), call);
  }

  // Runs the print tool; its exit status and what it wrote to stderr and
  // stdout. `errTo` names another place for stderr (a terminal).
  int RunTool(const std::string& args, std::string* err = nullptr, std::string* out = nullptr,
              const std::string& errTo = "") {
    // With errTo set, stderr goes there, no error file is written and err keeps its old value.
    const std::string errFile = errTo.empty() ? root_ + "/zdprint.err" : errTo;
    const std::string outFile = root_ + "/zdprint.out";
    // The tool gets this test's directory as its machine, so its driver calls can be read back
    // with CountOf. The arguments go to the shell as they are; paths with special characters must
    // be quoted by the caller.
    const std::string command = std::string(ZD_BIN_DIR) + "/zdprint --machine '" + root_ + "' " + args + " 2>'" +
                                errFile + "' >'" + outFile + "'";
    const int status = system(command.c_str());
    if (err && errTo.empty()) *err = ReadFile(errFile);
    if (out) *out = ReadFile(outFile);
    // system returns a wait status, not an exit code. The -1 stands for a command that did not
    // exit normally and matches no status the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = root_ + "/" + name;
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete before the tool opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(EmfPrint, ApplicationPagesReachTheHooksInPlaneMode) {
  Configure("page 496 701");
  Print({Fixture("shapes-paths.emf"), Fixture("report-text.emf")});
  // The FILLPATH, STROKEPATH and STROKEANDFILLPATH records of the first
  // page and the two POLYGON records (drawn without a pen) of the second,
  // the EXTTEXTOUTW records of the second.
  EXPECT_EQ(CountOf("DrvFillPath"), 15 + 2);
  // The numbers are those the capture DC gives for the same pages: 6 strokes, 4 fills with stroke
  // and 32 texts. In plane mode nothing is sent to the hooks a second time.
  EXPECT_EQ(CountOf("DrvStrokePath"), 6);
  EXPECT_EQ(CountOf("DrvStrokeAndFillPath"), 4);
  EXPECT_EQ(CountOf("DrvTextOut"), 32);
  EXPECT_EQ(CountOf("DrvSendPage"), 2);
}

TEST_F(EmfPrint, BandsGetTheDrawingThatMeetsThem) {
  // 300 lines in bands of 100 make three bands.
  Configure("mode banding\npage 400 300\nband 100");
  // A picture frame of 40 x 30 mm on a reference device of 10 px a mm: the
  // page's 400 x 300 pixels are the reference device's.
  EmfWriter w({0, 0, 4000, 3000}, 400, 300, 40, 30);
  w.SelectObject(ENHMETA_STOCK_OBJECT | NULL_PEN).SelectObject(ENHMETA_STOCK_OBJECT | BLACK_BRUSH);
  w.Rectangle({10, 10, 50, 50});    // the first band only
  w.Rectangle({10, 90, 50, 150});   // the first and the second
  w.Rectangle({10, 250, 50, 290});  // the third
  Print({w.Finish()});
  std::vector<std::string> calls = Calls({"DrvStartBanding", "DrvNextBand", "DrvFillPath"});
  const std::vector<std::string> expected = {"DrvStartBanding", "DrvFillPath", "DrvFillPath", "DrvNextBand",
                                             "DrvFillPath",     "DrvNextBand", "DrvFillPath", "DrvNextBand"};
  EXPECT_EQ(calls, expected);
}

TEST_F(EmfPrint, TheToolPrintsPagesWithTheSettingsGiven) {
  Configure("page 496 701");
  const std::string one = WriteFile("one.emf", Fixture("shapes-paths.emf"));
  EmfWriter w;
  w.SelectObject(ENHMETA_STOCK_OBJECT | BLACK_BRUSH).Rectangle({100, 100, 400, 400});
  const std::string two = WriteFile("two.emf", w.Finish());
  const std::string job = root_ + "/job.bin";
  std::string err, out;
  ASSERT_EQ(RunTool("--printer Recorder --paper a3 --copies 3 --mono --duplex long --out '" + job + "' '" + one +
                        "' '" + two + "'",
                    &err, &out),
            0)
      << err;
  // Two pages although three copies were asked for: the copies are passed to the driver as a
  // setting and the pages are sent once.
  EXPECT_EQ(CountOf("DrvSendPage"), 2);
  EXPECT_EQ(CountOf("DrvEndDoc"), 1);
  std::vector<std::string> enable = LinesOf("DrvEnablePDEV");
  ASSERT_FALSE(enable.empty());
  // The values are those of DEVMODE: paper 8 is A3, color 1 is monochrome and duplex 2 turns on
  // the long edge.
  EXPECT_NE(enable[0].find("paper=8 copies=3"), std::string::npos) << enable[0];
  EXPECT_NE(enable[0].find("color=1 duplex=2"), std::string::npos) << enable[0];
  // The file holds the job's bytes as the driver wrote them.
  EXPECT_EQ(ReadFile(job), "page 1\npage 2\nend\n");
  // Without a terminal there is no progress; the summary ends with the time taken.
  EXPECT_EQ(err, "");
  // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
  // 18 bytes below are the job file's content: 7 for each page line and 4 for the end line.
  EXPECT_EQ(out.rfind("zdprint: 2 page(s) to \"Recorder\", job ", 0), 0u) << out;
  EXPECT_NE(out.find(", 18 bytes in "), std::string::npos) << out;
  // "...; S.SS s" at the end: the seconds with two decimals.
  const size_t semicolon = out.rfind("; ");
  ASSERT_NE(semicolon, std::string::npos) << out;
  const std::string seconds = out.substr(semicolon + 2);
  // The shortest valid ending is "0.00 s" and a line break, seven characters. It also keeps the
  // index for the decimal point below within the string.
  ASSERT_GE(seconds.size(), 7u) << out;
  EXPECT_EQ(seconds.substr(seconds.size() - 3), " s\n") << out;
  const std::string number = seconds.substr(0, seconds.size() - 3);
  EXPECT_EQ(number[number.size() - 3], '.') << out;
  EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << out;
}

TEST_F(EmfPrint, TheToolShowsEachPageOnATerminal) {
  Configure("page 496 701");
  EmfWriter w;
  w.Rectangle({0, 0, 10, 10});
  const std::string page = WriteFile("page.emf", w.Finish());
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminal here";
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // ptsname returns a pointer to static storage, so the name is copied at once.
  const std::string terminal = ptsname(master);
  ASSERT_EQ(RunTool("--printer Recorder --out '" + root_ + "/job.bin' '" + page + "' '" + page + "'", nullptr,
                    nullptr, terminal),
            0);
  // The tool has finished and its output waits in the terminal's buffer. Non-blocking reads let
  // the loop end when that is used up, where a blocking read could wait for ever.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  std::string shown;
  char buf[512];
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) shown.append(buf, static_cast<size_t>(n));
  close(master);
  EXPECT_NE(shown.find("page 1 of 2: " + page), std::string::npos) << shown;
  EXPECT_NE(shown.find("page 2 of 2: " + page), std::string::npos) << shown;
}

TEST_F(EmfPrint, TheToolStopsTheJobWhenAPageFails) {
  // The refused hook makes the first EndPage fail. One DrvSendPage call then shows that the second
  // page was not tried.
  Configure("page 496 701\nrefuse DrvSendPage");
  EmfWriter w;
  w.Rectangle({0, 0, 10, 10});
  const std::string page = WriteFile("page.emf", w.Finish());
  const std::string job = root_ + "/job.bin";
  std::string err;
  EXPECT_EQ(RunTool("--printer Recorder --out '" + job + "' '" + page + "' '" + page + "'", &err), 1);
  EXPECT_NE(err.find("EndPage failed on page 1"), std::string::npos) << err;
  EXPECT_EQ(CountOf("DrvSendPage"), 1);
  EXPECT_EQ(LinesOf("DrvEndDoc").size(), 1u);
  // Flag 1 of DrvEndDoc is ED_ABORTDOC: the driver is told that the job was broken off, not
  // completed.
  EXPECT_NE(LinesOf("DrvEndDoc")[0].find("fl=1"), std::string::npos) << LinesOf("DrvEndDoc")[0];
  EXPECT_FALSE(std::ifstream(job).good());
}

struct ToolCase {
  const char* name;
  const char* args;       // after --machine; PAGE stands for a good page, BAD for a damaged one
  // In the table below, 2 is a command line the tool rejects and 1 is a run that failed.
  int status;
  const char* message;    // a part of what it says on stderr
};
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

class EmfPrintTool : public EmfPrint, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(EmfPrintTool, FailsWithAClearMessage) {
  const ToolCase& c = GetParam();
  EmfWriter w;
  w.Rectangle({0, 0, 10, 10});
  std::string good = w.Finish();
  std::string bad = good;
  // A record starts with its type word and then its size word. The rectangle follows the header of
  // 108 bytes, so its size is at 108 + 4. The DamagedPage case expects the same offset 108 in the
  // message.
  zdtest::PutU32(bad, 108 + 4, 1000);  // the rectangle runs past the end
  const std::string page = WriteFile("page.emf", good), damaged = WriteFile("bad.emf", bad);
  std::string args = c.args;
  for (auto [from, to] : {std::pair<std::string, std::string>{"PAGE", page}, {"BAD", damaged}}) {
    // Replaces until the tag is gone, so the path put in must not contain the tag itself or the
    // loop would not end.
    for (size_t at; (at = args.find(from)) != std::string::npos;) args.replace(at, from.size(), to);
  }
  std::string err;
  EXPECT_EQ(RunTool(args, &err), c.status);
  EXPECT_NE(err.find(c.message), std::string::npos) << err;
  // No document may be started in any of these cases. DamagedPage and MissingPage name a good page
  // first, so all pages have to be checked before printing begins.
  EXPECT_EQ(CountOf("DrvStartDoc"), 0);
}

TEST_F(EmfPrint, ToolSaysWhenTheDiskIsFullOrTheSpoolerStateDamaged) {
  EmfWriter w;
  w.Rectangle({0, 0, 10, 10});
  const std::string page = WriteFile("page.emf", w.Finish());
  std::string err;
  // /dev/full is a Linux device on which every write fails for lack of space.
  EXPECT_EQ(RunTool("--printer Recorder --out /dev/full " + page, &err), 1);
  EXPECT_NE(err.find("cannot write /dev/full (the disk is full)"), std::string::npos) << err;
  std::vector<platform::SpoolerJobSummary> jobs;
  ASSERT_TRUE(platform::ListJobs(u"", jobs));
  EXPECT_EQ(jobs.size(), 1u) << "a job not written out stays queued";
  EXPECT_EQ(RunTool("--printer Recorder --out " + root_ + "/job.prn " + page, &err), 0) << err;
  ASSERT_TRUE(platform::ListJobs(u"", jobs));
  // Still one job: the one left from the failed run. The job just printed has not been added to
  // it.
  EXPECT_EQ(jobs.size(), 1u) << "a job written out leaves the spooler";

  // Overwritten after the jobs were listed, since the state file can no longer be read from here
  // on.
  std::ofstream(root_ + "/spooler/state", std::ios::binary | std::ios::trunc) << "damaged";
  EXPECT_EQ(RunTool("--printer Recorder --out x " + page, &err), 1);
  EXPECT_NE(err.find("the spooler's state file of this machine (" + root_ +
                     "/spooler/state) is damaged, so nothing was printed: restore the file from a copy"),
            std::string::npos)
      << err;
}

// NupWithoutDriverDevmode has a valid option and ends with 1, not 2: it is the chosen printer that
// cannot serve it.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmfPrintTool,
    ::testing::Values(
        ToolCase{"NoPrinterOption", "--out x PAGE", 2, "--printer is needed"},
        ToolCase{"NoPages", "--printer Recorder --out x", 2, "no pages"},
        ToolCase{"BadCopies", "--printer Recorder --copies 0 --out x PAGE", 2, "--copies"},
        ToolCase{"BadDuplex", "--printer Recorder --duplex both --out x PAGE", 2, "--duplex"},
        ToolCase{"UnknownPrinter", "--printer Nobody --out x PAGE", 1, "no printer \"Nobody\""},
        ToolCase{"DamagedPage", "--printer Recorder --out x PAGE BAD", 1, "at byte offset 108"},
        ToolCase{"MissingPage", "--printer Recorder --out x PAGE nothing.emf", 1, "cannot read nothing.emf"},
        ToolCase{"NupWithoutDriverDevmode", "--printer Recorder --nup 4 --out x PAGE", 1, "--nup needs"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
