// The journal a printer DC spools for its printer's print processor: the
// records read back as written and a damaged journal refused; a journaled
// job played by the print processor reaches the driver as the same job
// printed straight does; a page played onto a larger rectangle reaches the
// driver scaled and clipped; a job whose print processor cannot play it
// stays in the queue.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_draw.h"
#include "platform/gdi/dc_journal.h"
#include "platform/gdi/font_match.h"
#include "platform/spooler/port_monitor.h"
#include "platform/spooler/print_processor.h"
#include "platform/spooler/spooler.h"
#include "tests/support/recording_printer.h"

namespace {

namespace fs = std::filesystem;
using platform::Journal;
using platform::JournalItem;

// A page of one of each kind of record.
std::vector<JournalItem> SamplePage() {
  std::vector<JournalItem> items(4);
  items[0].op = zdtest::FillOp(zdtest::RectPath(10, 20, 30, 40), 0x0000FF);
  items[0].op.clip = zdtest::ClipRects({{0, 0, 100, 100}, {100, 0, 200, 50}});
  items[1].op = zdtest::CopyOp({5, 5, 15, 25}, zdtest::Bitmap24(10, 20, 0x00FF00));
  items[1].op.text = {u'A', u'B'};
  items[1].op.positions = {{1, 2}, {3, 4}};
  lstrcpynW(items[1].op.font.logFont.lfFaceName, u"Liberation Serif", LF_FACESIZE);
  items[1].op.font.logFont.lfWeight = FW_BOLD;
  items[1].op.font.face = platform::fonts::MatchLogFont(items[1].op.font.logFont);
  items[1].op.font.pixelHeight = 33;
  items[1].op.font.angle = 300;
  items[2].kind = JournalItem::DrawEscape;
  items[2].code = DRAWPATTERNRECT;
  items[2].rect = {1, 2, 3, 4};
  items[2].input = {1, 2, 3};
  items[3].kind = JournalItem::Escape;
  items[3].code = 11037;
  return items;
}

std::string SampleJournal() {
  std::vector<BYTE> devmode(sizeof(DEVMODEW), 0);
  reinterpret_cast<DEVMODEW*>(devmode.data())->dmSize = sizeof(DEVMODEW);
  const DWORD copies = 3;
  return platform::JournalStart(u"Report") + platform::JournalDevModeRecord(devmode, 400, 300) +
         platform::JournalEscapeRecord(SETCOPYCOUNT, &copies, sizeof copies) +
         platform::JournalPageRecord(SamplePage()) + platform::JournalEscapeRecord(11037, nullptr, 0) +
         platform::JournalDevModeRecord(devmode, 300, 400) + platform::JournalPageRecord({}) +
         platform::JournalEscapeRecord(11100, "\0\0", 2) + platform::JournalEnd();
}

TEST(JournalRecords, ReadBackAsWritten) {
  Journal j;
  std::string problem;
  ASSERT_TRUE(platform::ParseJournal(SampleJournal(), j, &problem)) << problem;
  EXPECT_EQ(j.document, u"Report");
  ASSERT_EQ(j.devmodes.size(), 2u);
  EXPECT_EQ(j.devmodes[1].width, 300);
  ASSERT_EQ(j.prologue.size(), 1u);
  EXPECT_EQ(j.prologue[0].code, static_cast<ULONG>(SETCOPYCOUNT));
  EXPECT_EQ(j.prologue[0].input, (std::vector<BYTE>{3, 0, 0, 0}));
  ASSERT_EQ(j.pages.size(), 2u);
  EXPECT_EQ(j.pages[0].devmode, 0u);
  EXPECT_EQ(j.pages[1].devmode, 1u);
  ASSERT_EQ(j.pages[1].before.size(), 1u);
  EXPECT_EQ(j.pages[1].before[0].code, 11037u);
  ASSERT_EQ(j.epilogue.size(), 1u);
  EXPECT_EQ(j.epilogue[0].input.size(), 2u);
  const std::vector<JournalItem> sent = SamplePage();
  const std::vector<JournalItem>& got = j.pages[0].items;
  ASSERT_EQ(got.size(), sent.size());
  EXPECT_EQ(got[0].op.kind, platform::DeviceOp::FillPath);
  EXPECT_EQ(got[0].op.path.points.size(), 4u);
  EXPECT_EQ(got[0].op.path.points[2].x, 30 * 16);
  EXPECT_FALSE(got[0].op.clip.whole);
  ASSERT_EQ(got[0].op.clip.rects.size(), 2u);
  EXPECT_EQ(got[0].op.clip.rects[1].right, 200);
  EXPECT_EQ(got[0].op.brush.color, 0x0000FFu);
  EXPECT_EQ(got[1].op.source.bits, sent[1].op.source.bits);
  EXPECT_EQ(got[1].op.source.stride, sent[1].op.source.stride);
  EXPECT_EQ(got[1].op.text, sent[1].op.text);
  EXPECT_EQ(got[1].op.positions[1].y, 4);
  // The face is matched again from the logical font: the journal names no
  // font file a reader would open.
  EXPECT_EQ(std::u16string(got[1].op.font.logFont.lfFaceName), u"Liberation Serif");
  EXPECT_FALSE(got[1].op.font.face.file.empty());
  EXPECT_TRUE(got[1].op.font.face == sent[1].op.font.face) << got[1].op.font.face.file;
  EXPECT_EQ(SampleJournal().find(".ttf"), std::string::npos);
  EXPECT_EQ(got[1].op.font.pixelHeight, 33);
  EXPECT_EQ(got[1].op.font.angle, 300);
  EXPECT_EQ(got[2].kind, JournalItem::DrawEscape);
  EXPECT_EQ(got[2].rect.bottom, 4);
  EXPECT_EQ(got[2].input, (std::vector<BYTE>{1, 2, 3}));
  EXPECT_EQ(got[3].kind, JournalItem::Escape);
  EXPECT_EQ(got[3].code, 11037u);
}

TEST(JournalRecords, DamagedJournalsAreRefusedWhole) {
  const std::string good = SampleJournal();
  std::vector<BYTE> devmode(sizeof(DEVMODEW), 0);
  reinterpret_cast<DEVMODEW*>(devmode.data())->dmSize = sizeof(DEVMODEW);
  std::vector<BYTE> shortDevmode = devmode;
  reinterpret_cast<DEVMODEW*>(shortDevmode.data())->dmDriverExtra = 4;
  const std::string start = platform::JournalStart(u"D") + platform::JournalDevModeRecord(devmode, 10, 10);
  std::string hugeCount = start + platform::JournalPageRecord(SamplePage()) + platform::JournalEnd();
  hugeCount[start.size() + 8] = '\xFF';  // the page's item count
  hugeCount[start.size() + 11] = '\x7F';
  std::string unknownKind = good;
  unknownKind.replace(unknownKind.find("PAGE"), 4, "PAGX");
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"no journal mark", "ZDJ2" + good.substr(4)},
      {"cut in a record", good.substr(0, good.size() / 2)},
      {"without its end", good.substr(0, good.size() - 8)},
      {"records after the end", good + platform::JournalEscapeRecord(1, nullptr, 0)},
      {"a page before any DEVMODE", platform::JournalStart(u"D") + platform::JournalPageRecord({}) +
                                        platform::JournalEnd()},
      {"a DEVMODE without a page size", platform::JournalStart(u"D") + platform::JournalDevModeRecord(devmode, 0, 10) +
                                            platform::JournalEnd()},
      {"a DEVMODE shorter than it says", platform::JournalStart(u"D") +
                                             platform::JournalDevModeRecord(shortDevmode, 10, 10) +
                                             platform::JournalEnd()},
      {"an item count past the record", hugeCount},
      {"a record of an unknown kind", unknownKind},
  };
  for (const auto& c : cases) {
    Journal j;
    std::string problem;
    EXPECT_FALSE(platform::ParseJournal(c.bytes, j, &problem)) << c.name;
    EXPECT_FALSE(problem.empty()) << c.name;
    EXPECT_TRUE(j.pages.empty()) << c.name;
  }
}

// The recording printer with the driver's print processor (the stand-in
// ZDHKPP3): jobs of a driver that leaves journaling to the engine are
// spooled as journals and played back by it.
class JournalPlayback : public zdtest::RecordingPrinter {
 protected:
  void SetUp() override {
    RecordingPrinter::SetUp();
    const std::string folder = Linux(u"C:\\Windows\\System32\\spool\\prtprocs\\x64");
    fs::create_directories(folder);
    fs::copy_file(std::string(ZD_BIN_DIR) + "/ZDHKPP3.so", folder + "/ZDHKPP3.DLL",
                  fs::copy_options::overwrite_existing);
    ASSERT_TRUE(AddPrintProcessorW(nullptr, nullptr, const_cast<LPWSTR>(u"ZDHKPP3.DLL"),
                                   const_cast<LPWSTR>(u"ZDHKPP3")));
    SetProcessor(u"ZDHKPP3");
  }
  void SetProcessor(const char16_t* name) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, &all));
    DWORD need = 0;
    GetPrinterW(h, 2, nullptr, 0, &need);
    std::vector<BYTE> buf(need);
    ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), need, &need));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
    std::u16string copy = name;
    info->pPrintProcessor = copy.data();
    info->pSecurityDescriptor = nullptr;
    ASSERT_TRUE(SetPrinterW(h, 2, buf.data(), 0));
    ClosePrinter(h);
  }
  // A job of two pages: a copy count before the first page, a filled
  // rectangle and a drawing escape on the first, text on the second.
  int PrintJob() {
    HDC dc = CreateDCW(nullptr, kPrinter, nullptr, nullptr);
    EXPECT_NE(dc, nullptr);
    if (!dc) return 0;
    DOCINFOW di{sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &di);
    DWORD copies = 2, actual = 0;
    EXPECT_EQ(ExtEscape(dc, SETCOPYCOUNT, 4, reinterpret_cast<LPCSTR>(&copies), 4, reinterpret_cast<LPSTR>(&actual)), 1);
    EXPECT_GT(StartPage(dc), 0);
    HBRUSH brush = CreateSolidBrush(0x0000FF);
    HGDIOBJ old = SelectObject(dc, brush);
    Rectangle(dc, 40, 30, 120, 90);
    SelectObject(dc, old);
    DeleteObject(brush);
    DRAWPATRECT pr{{80, 80}, {80, 10}, 0, 0};
    ExtEscape(dc, DRAWPATTERNRECT, sizeof(pr), reinterpret_cast<LPCSTR>(&pr), 0, nullptr);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(StartPage(dc), 0);
    TextOutW(dc, 50, 60, u"Journal", 7);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    return job;
  }
  std::u16string Datatype(int job) {
    std::vector<platform::SpoolerJobSummary> jobs;
    EXPECT_TRUE(platform::ListJobs(kPrinter, jobs));
    for (const auto& j : jobs)
      if (j.id == static_cast<DWORD>(job)) return j.datatype;
    return u"<gone>";
  }
  // The lines of the driver's document, from its start to its end.
  std::vector<std::string> Document() {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& line : Log()) {
      if (line.rfind("DrvStartDoc", 0) == 0) in = true;
      if (in && line.rfind("DrvRealizeBrush", 0) != 0 && line.rfind("DocumentEvent", 0) != 0) out.push_back(line);
      if (line.rfind("DrvEndDoc", 0) == 0) in = false;
    }
    return out;
  }
};

TEST_F(JournalPlayback, AJournaledJobReachesTheDriverAsThePrintedOneDoes) {
  // The job printed straight (the driver renders it at once).
  Configure("caps 0x210F");
  const int direct = PrintJob();
  ASSERT_GT(direct, 0);
  const std::vector<std::string> straight = Document();
  std::string directBytes;
  ASSERT_TRUE(platform::ReadJobBytes(direct, directBytes));
  ASSERT_FALSE(straight.empty());
  EXPECT_EQ(platform::ToUtf8(Datatype(direct)), "RAW");

  // The same job spooled as a journal: the driver draws nothing until the
  // print processor plays it, and then the same calls in the same order.
  Configure("caps 0x10F");
  ClearLog();
  const int job = PrintJob();
  ASSERT_GT(job, 0);
  EXPECT_TRUE(Document().empty());
  EXPECT_EQ(platform::ToUtf8(Datatype(job)), platform::ToUtf8(platform::kJournalDatatype));
  // The copy count asked for an answer: the DC's device gave it at once.
  EXPECT_EQ(LinesOf("DrvEscape code=17").size(), 1u);
  ClearLog();
  std::string message;
  ASSERT_EQ(platform::ProcessJob(static_cast<DWORD>(job), message), static_cast<DWORD>(ERROR_SUCCESS)) << message;
  EXPECT_EQ(Document(), straight);
  EXPECT_TRUE(LinesOf("DocumentEvent").empty());  // the events were the application's
  std::string bytes;
  ASSERT_TRUE(platform::ReadJobBytes(job, bytes));
  EXPECT_EQ(bytes, directBytes);
  EXPECT_EQ(platform::ToUtf8(Datatype(job)), "RAW");
}

TEST_F(JournalPlayback, APagePlayedLargerReachesTheDriverScaledAndClipped) {
  Configure("caps 0x10F");
  const int job = PrintJob();
  ASSERT_GT(job, 0);
  ClearLog();
  std::u16string name = std::u16string(kPrinter) + u", Job " + platform::FromUtf8(std::to_string(job));
  std::u16string printer = kPrinter;
  HANDLE file = GdiGetSpoolFileHandle(printer.data(), nullptr, name.data());
  ASSERT_NE(file, nullptr) << GetLastError();
  EXPECT_EQ(GdiGetPageCount(file), 2u);
  DEVMODEW* current = nullptr;
  EXPECT_TRUE(GdiGetDevmodeForPage(file, 1, &current, nullptr));
  EXPECT_EQ(current, nullptr);  // the DC was made without one
  EXPECT_EQ(GdiGetPageHandle(file, 3, nullptr), nullptr);
  ASSERT_TRUE(GdiStartDocEMF(file, nullptr));
  ASSERT_TRUE(GdiStartPageEMF(file));
  // The 400 x 300 page twice its size, shifted left and up by 100 and
  // kept to the left half of the sheet.
  RECT document{-100, -100, 700, 500}, clip{0, 0, 200, 300};
  ASSERT_TRUE(GdiPlayPageEMF(file, GdiGetPageHandle(file, 1, nullptr), &document, nullptr, &clip));
  ASSERT_TRUE(GdiEndPageEMF(file, 0));
  ASSERT_TRUE(GdiEndDocEMF(file));
  EXPECT_TRUE(GdiDeleteSpoolFileHandle(file));
  // The rectangle (40, 30)-(119, 89) lands at (-20, -40)-(138, 78) inside
  // the clip; the drawing escape's area (80, 80)-(160, 90) at
  // (60, 60)-(220, 80), cut at the clip's right edge.
  const std::vector<std::string> fills = LinesOf("DrvStrokeAndFillPath");
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_NE(fills[0].find("path=4(-20,-40,138,78) clip=R1(0,0,200,300)"), std::string::npos) << fills[0];
  const std::vector<std::string> escapes = LinesOf("DrvDrawEscape");
  ASSERT_EQ(escapes.size(), 1u);
  EXPECT_NE(escapes[0].find("rect=(60,60,200,80)"), std::string::npos) << escapes[0];
}

TEST_F(JournalPlayback, AJobThePrintProcessorCannotPlayStaysInTheQueue) {
  Configure("caps 0x10F");
  const int job = PrintJob();
  ASSERT_GT(job, 0);
  // The print processor's file is gone: the despooler reports it, and the
  // job keeps its journal in the queue, marked in error.
  fs::remove(Linux(u"C:\\Windows\\System32\\spool\\prtprocs\\x64\\ZDHKPP3.DLL"));
  platform::DespoolResult r = platform::DespoolJob(static_cast<DWORD>(job));
  EXPECT_NE(r.error, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_NE(r.message.find("print processor"), std::string::npos) << r.message;
  std::vector<platform::SpoolerJobSummary> jobs;
  ASSERT_TRUE(platform::ListJobs(kPrinter, jobs));
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(jobs[0].status & JOB_STATUS_ERROR);
  EXPECT_EQ(platform::ToUtf8(jobs[0].datatype), platform::ToUtf8(platform::kJournalDatatype));
}

}  // namespace
