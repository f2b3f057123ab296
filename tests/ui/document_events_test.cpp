// The document events on the sample machine. The record keeping (job
// records, saved DEVMODEs, name marks, the paired count of events in
// progress) is driven through the plug-in's code linked into the test; the
// job's road runs through real printer DCs, whose user-interface plug-in is
// the installed ZDHK_UI.DLL and whose rendering plug-in is the recording
// driver (its log shows every escape the document events send).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/base/utf.h"
#include "platform/gdi/dc.h"
#include "platform/spooler/spooler.h"
#include "platform/system/module.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/terminal_services.h"
#include "platform/window/window.h"
#include "settings/capability_lookups.h"
#include "settings/model_database.h"
#include "tests/settings/ui_printer_fixture.h"
#include "tests/support/recording_printer.h"
#include "ui/document_events.h"
#include "ui/first_page_setup.h"

namespace {

namespace fs = std::filesystem;
using zdtest::kCl4100;

// Asks first for the length alone, then fills a buffer of that size and drops a closing NUL, which
// would otherwise stay inside the UTF-8 string. Reading does not empty the record: a test that
// checks a second phase calls PlatformClearRecordedCalls in between.
std::string Recorded() {
  DWORD n = PlatformGetRecordedCalls(nullptr, 0);
  std::u16string text(n, u'\0');
  PlatformGetRecordedCalls(text.data(), n);
  if (!text.empty() && text.back() == 0) text.pop_back();
  return platform::ToUtf8(text);
}

// Plays GDI's part by calling the plug-in's document event entry directly, with made-up DC
// handles, so that a test can leave out, repeat or misorder events in ways a real DC would not.
class DocumentEventsTest : public zdtest::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so without this check the
    // printer would be opened on a machine that was not set up.
    if (HasFatalFailure()) return;
    Attach();
    printer_ = Open(kCl4100);
    driverDir_ = root_ + "/drive/Windows/System32/spool/drivers/x64/3/";
    fs::create_directories(root_ + "/recording");
    // Cleared last, so that calls and answers from the set-up itself do not show up in a test's
    // checks.
    PlatformClearRecordedCalls();
    PlatformClearAnswers();
  }
  void TearDown() override {
    // Memory figures, hidden exports and queued answers are set through free functions and do not
    // belong to the fixture object, so they are put back here before they can reach the next test.
    PlatformSetMemoryStatus(0, 0);
    PlatformResetModuleHiding();
    PlatformClearAnswers();
    UiPrinterTest::TearDown();
  }
  // Sends one event for the open printer. The output buffer defaults to none, for the events that
  // hand nothing back; a result of 1 is DOCUMENTEVENT_SUCCESS.
  int Event(HDC hdc, int event, ULONG cbIn, PVOID pvIn, ULONG cbOut = 0, PVOID pvOut = nullptr) {
    return DrvDocumentEvent(printer_, hdc, event, cbIn, pvIn, cbOut, pvOut);
  }
  // CREATEDCPRE and CREATEDCPOST of a DC that GDI calls `hdc`; the record's
  // DEVMODE address.
  DEVMODEW* Create(HDC hdc, DEVMODEW* incoming = nullptr) {
    WCHAR driver[] = u"VEK CL4100 QC";
    DOCEVENT_CREATEDCPRE pre{driver, driver, incoming, FALSE};
    DEVMODEW* chosen = nullptr;
    // There is no DC yet at the PRE, so its hdc is null. The output is a pointer, not a DEVMODE:
    // the plug-in writes the address of the record's DEVMODE into `chosen`, hence the size of a
    // pointer.
    EXPECT_EQ(Event(nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof chosen, &chosen), 1);
    DEVMODEW* arg = chosen;
    // The POST gets the address of that same pointer, and the DEVMODE address is what ties the new
    // hdc to the record the PRE made. A copy of the DEVMODE at another address would not be
    // matched.
    EXPECT_EQ(Event(hdc, DOCUMENTEVENT_CREATEDCPOST, sizeof arg, &arg), 1);
    return chosen;
  }
  // Handles that serve only as keys to the job records; no GDI call may be given one. They lie 4
  // apart, so FakeDc(5) is 0x7A000014 and different numbers give different handles.
  static HDC FakeDc(int n) { return reinterpret_cast<HDC>(static_cast<uintptr_t>(0x7A000000 + 4 * n)); }

  // Job-information watermark library installed for the model, on or off.
  void InstallWatermarkLibrary(bool on) {
    fs::copy_file(ZD_TEST_WMK_FILE, driverDir_ + "ZDJIWMK.DLL", fs::copy_options::overwrite_existing);
    std::string cap;
    platform::ReadWholeFile(driverDir_ + "ZDHK.CAP", cap);
    const std::string section = "[CL4100]\n";
    const size_t at = cap.find(section);
    // Stops before the insertion: npos + 9 would wrap round to 8 and put the line near the start
    // of the file. The assertion leaves only this helper, so the calling test runs on.
    ASSERT_NE(at, std::string::npos);
    // Goes directly below the section's heading, so that the entry belongs to this model; at the
    // end of the file it would fall into whichever section comes last.
    cap.insert(at + section.size(), "JobInfoWMK=ZDJIWMK.DLL\n");
    // The temporary stream closes the file at the end of the statement, so the whole text is on
    // disk before an event reads it.
    std::ofstream(driverDir_ + "ZDHK.CAP", std::ios::trunc) << cap;
    SetWatermark(on);
  }
  // Rewrites a one-character state file, "1" or "0". A test can therefore switch the watermark
  // between two DCs without installing the library again.
  void SetWatermark(bool on) { std::ofstream(root_ + "/wmk-state", std::ios::trunc) << (on ? "1" : "0"); }

  // The installed rendering plug-in replaced by the recording driver.
  void RecordEscapes() {
    // Has to happen before a DC is created, because the DC is what brings the rendering plug-in
    // in. DocumentRoadTest does it in SetUp for that reason.
    fs::copy_file(zdtest::RecordingDriverModuleFile(), driverDir_ + "ZDHK_UM.DLL",
                  fs::copy_options::overwrite_existing);
  }
  // Keeps the log's order, on which the checks of the escape sequence rest. Searching backwards
  // from position 0 is a test for a prefix; other lines, such as those of DrvEnablePDEV, are
  // passed over.
  std::vector<std::string> Escapes() const {
    std::vector<std::string> lines;
    std::ifstream in(root_ + "/recording/log");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("DrvEscape", 0) == 0 || line.rfind("DrvResetPDEV", 0) == 0) lines.push_back(line);
    return lines;
  }
  // Usually called just after a DC is opened, so that the lines its creation wrote are not counted
  // with those of the job.
  void ClearLog() { std::ofstream(root_ + "/recording/log", std::ios::trunc); }
  // Reduces log lines to what can be compared as a list: the escape number as text, or "reset" for
  // a PDEV reset, one entry for each line, so that an index into the codes also fits the lines.
  static std::vector<std::string> Codes(const std::vector<std::string>& lines) {
    std::vector<std::string> codes;
    for (const std::string& l : lines) {
      if (l.rfind("DrvResetPDEV", 0) == 0) {
        codes.push_back("reset");
        continue;
      }
      // Skips the five characters of "code=" and takes the text up to the next space, so
      // "code=11100 in=2" gives "11100". If no space follows, substr stops at the end of the line.
      const size_t a = l.find("code=") + 5;
      codes.push_back(l.substr(a, l.find(' ', a) - a));
    }
    return codes;
  }
  // The sensor's simulated answer for the printer: its flags and no text.
  void SetSensor(DWORD flags) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Morvane\\Simulated Density Sensor", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              static_cast<LONG>(ERROR_SUCCESS));
    // The flags are stored as their four raw bytes under the printer's name, so the answer holds
    // for this printer only.
    RegSetValueExW(key, kCl4100, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&flags), sizeof flags);
    RegCloseKey(key);
  }
  DriverDevMode JobDevMode() { return Default(kCl4100); }

  HANDLE printer_ = nullptr;
  std::string driverDir_;
};

// ---- Records, saved DEVMODEs and the paired count.

TEST_F(DocumentEventsTest, CreateDcPreWithoutADevModeGivesThePrintersDefaultInTheRecord) {
  // The counts belong to the plug-in's code and outlive a test, so they are compared with their
  // values at the start rather than with fixed numbers.
  const DocumentEventCounts before = GetDocumentEventCounts();
  DEVMODEW* dm = Create(FakeDc(1));
  ASSERT_NE(dm, nullptr);
  EXPECT_EQ(dm->dmSize, sizeof(DEVMODEW));
  EXPECT_EQ(dm->dmDriverExtra, kPrivateDevModeSize);
  EXPECT_EQ(std::u16string(PrivateOf(dm)->DriverName), kCl4100);
  DcJobRecord r;
  ASSERT_TRUE(GetDcJobRecord(FakeDc(1), &r));
  EXPECT_NE(r.Id, 0u);
  EXPECT_EQ(r.UseCount, 0);
  // The saved DEVMODE comes with the POST and goes with DELETEDC, so the count must rise by one
  // here and be back at its start after the deletion.
  EXPECT_EQ(GetDocumentEventCounts().SavedNodes, before.SavedNodes + 1);
  EXPECT_EQ(Event(FakeDc(1), DOCUMENTEVENT_DELETEDC, 0, nullptr), 1);
  EXPECT_FALSE(GetDcJobRecord(FakeDc(1), &r));
  EXPECT_EQ(GetDocumentEventCounts().SavedNodes, before.SavedNodes);
}

TEST_F(DocumentEventsTest, TwoDcsKeepTwoRecordsAndDeletingOneLeavesTheOther) {
  const DocumentEventCounts before = GetDocumentEventCounts();
  DEVMODEW* a = Create(FakeDc(1));
  DEVMODEW* b = Create(FakeDc(2));
  // The two addresses must differ even though both DEVMODEs come from the same default: the POST
  // finds its record by the address, and a shared one would tie both DCs to one record.
  EXPECT_NE(a, b);
  EXPECT_EQ(GetDocumentEventCounts().RecordsInUse, before.RecordsInUse + 2);
  EXPECT_EQ(GetDocumentEventCounts().SavedNodes, before.SavedNodes + 2);
  Event(FakeDc(1), DOCUMENTEVENT_DELETEDC, 0, nullptr);
  DcJobRecord r;
  EXPECT_FALSE(GetDcJobRecord(FakeDc(1), &r));
  EXPECT_TRUE(GetDcJobRecord(FakeDc(2), &r));
  EXPECT_EQ(GetDocumentEventCounts().SavedNodes, before.SavedNodes + 1);
  Event(FakeDc(2), DOCUMENTEVENT_DELETEDC, 0, nullptr);
  EXPECT_EQ(GetDocumentEventCounts().RecordsInUse, before.RecordsInUse);
  EXPECT_EQ(GetDocumentEventCounts().InProgress, 0);
}

TEST_F(DocumentEventsTest, APostWhoseDevModeMatchesNoRecordSavesNothing) {
  const DocumentEventCounts before = GetDocumentEventCounts();
  DriverDevMode stranger = JobDevMode();
  // A valid DEVMODE for this printer, but at an address no PRE handed out. The event still
  // succeeds; it just has no record to attach the DC to.
  DEVMODEW* arg = &stranger.Public;
  EXPECT_EQ(Event(FakeDc(3), DOCUMENTEVENT_CREATEDCPOST, sizeof arg, &arg), 1);
  EXPECT_EQ(GetDocumentEventCounts().SavedNodes, before.SavedNodes);
  DcJobRecord r;
  EXPECT_FALSE(GetDcJobRecord(FakeDc(3), &r));
  EXPECT_EQ(GetDocumentEventCounts().InProgress, 0);
}

// The count of events in progress is paired per record: a POST without its
// PRE takes nothing, a PRE whose DC is never made or never sees its POST
// gives its share back, so the count is 0 whenever no call runs.
TEST_F(DocumentEventsTest, EventsInProgressArePairedPerRecord) {
  WCHAR driver[] = u"VEK CL4100 QC";
  DOCEVENT_CREATEDCPRE pre{driver, driver, nullptr, FALSE};
  DEVMODEW* chosen = nullptr;
  // From here the count runs 0, 1 after the PRE, 0 after its POST, and stays 0 through the two
  // unpaired POSTs below instead of falling to -2.
  Event(nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof chosen, &chosen);
  EXPECT_EQ(GetDocumentEventCounts().InProgress, 1) << "the PRE's share awaits its POST";
  DEVMODEW* arg = chosen;
  Event(FakeDc(4), DOCUMENTEVENT_CREATEDCPOST, sizeof arg, &arg);
  EXPECT_EQ(GetDocumentEventCounts().InProgress, 0);
  Event(FakeDc(4), DOCUMENTEVENT_CREATEDCPOST, sizeof arg, &arg);
  Event(FakeDc(4), DOCUMENTEVENT_RESETDCPOST, sizeof arg, &arg);
  EXPECT_EQ(GetDocumentEventCounts().InProgress, 0) << "POST events without their PRE";
  DEVMODEW* in = nullptr;
  // Two PREs in a row on one DC add one share, not two, since a single POST or DELETEDC is all
  // that would give it back. `in` is a null DEVMODE pointer, passed by its address.
  Event(FakeDc(4), DOCUMENTEVENT_RESETDCPRE, sizeof in, &in, sizeof chosen, &chosen);
  Event(FakeDc(4), DOCUMENTEVENT_RESETDCPRE, sizeof in, &in, sizeof chosen, &chosen);
  EXPECT_EQ(GetDocumentEventCounts().InProgress, 1) << "one share per record";
  Event(FakeDc(4), DOCUMENTEVENT_DELETEDC, 0, nullptr);
  EXPECT_EQ(GetDocumentEventCounts().InProgress, 0) << "DELETEDC gives a pending share back";

  // A DC that is not made: its POST comes without an hdc.
  const DWORD inUse = GetDocumentEventCounts().RecordsInUse;
  Event(nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof chosen, &chosen);
  arg = chosen;
  // The null hdc says that the creation failed. The DEVMODE address still identifies the record,
  // which lets the plug-in release both the share and the record.
  Event(nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof arg, &arg);
  EXPECT_EQ(GetDocumentEventCounts().InProgress, 0);
  EXPECT_EQ(GetDocumentEventCounts().RecordsInUse, inUse) << "the record of a DC not made is freed";
}

// ---- Document-name marks.

TEST_F(DocumentEventsTest, WithTheWatermarkOffTheNameIsMarkedUntilStartDocPost) {
  InstallWatermarkLibrary(false);
  Create(FakeDc(5));
  DOCINFOW di{sizeof di, u"Report", nullptr, nullptr, 0};
  // The event's input is the address of a pointer to the DOCINFOW, so its size is that of a
  // pointer. The plug-in changes the name in this very structure, which must therefore live until
  // STARTDOCPOST puts the old name back.
  DOCINFOW* pdi = &di;
  EXPECT_EQ(Event(FakeDc(5), DOCUMENTEVENT_STARTDOC, sizeof pdi, &pdi), 1);
  EXPECT_EQ(std::u16string(di.lpszDocName), u"WMオフ/Report");
  EXPECT_EQ(GetDocumentEventCounts().MarkedNames, 1u);
  LONG job = 0;
  EXPECT_EQ(Event(FakeDc(5), DOCUMENTEVENT_STARTDOCPOST, sizeof job, &job), 1);
  EXPECT_EQ(std::u16string(di.lpszDocName), u"Report");
  EXPECT_EQ(GetDocumentEventCounts().MarkedNames, 0u);
  Event(FakeDc(5), DOCUMENTEVENT_DELETEDC, 0, nullptr);

  // With the watermark on the name stays.
  SetWatermark(true);
  Create(FakeDc(6));
  // Set again explicitly, so that the second half does not depend on the first having restored it.
  di.lpszDocName = u"Report";
  Event(FakeDc(6), DOCUMENTEVENT_STARTDOC, sizeof pdi, &pdi);
  EXPECT_EQ(std::u16string(di.lpszDocName), u"Report");
  Event(FakeDc(6), DOCUMENTEVENT_DELETEDC, 0, nullptr);
}

// Marks are kept in a table of 32. STARTDOC comes here without a creation before it, so marking a
// name does not depend on a job record.
TEST_F(DocumentEventsTest, A33rdMarkLeavesTheNameAndDeleteDcFreesAMarkWithoutItsPost) {
  InstallWatermarkLibrary(false);
  // The first events load what the process keeps (job table, model data).
  DOCINFOW warm{sizeof warm, u"Doc", nullptr, nullptr, 0};
  DOCINFOW* pwarm = &warm;
  Event(FakeDc(9), DOCUMENTEVENT_STARTDOC, sizeof pwarm, &pwarm);
  Event(FakeDc(9), DOCUMENTEVENT_DELETEDC, 0, nullptr);
  // Read after the warm-up, so that blocks allocated once and then kept do not look like leaks in
  // the comparison at the end.
  const LONG blocks = PlatformLiveBlockCount();
  // Full size from the start: the plug-in works on these structures through their addresses, and a
  // vector that grew would move them.
  std::vector<DOCINFOW> infos(33, DOCINFOW{sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0});
  for (int i = 0; i < 33; ++i) {
    DOCINFOW* pdi = &infos[i];
    Event(FakeDc(10 + i), DOCUMENTEVENT_STARTDOC, sizeof pdi, &pdi);
  }
  // Indexes 0 to 31 take the 32 places. The event for index 32 finds none free, and its document
  // keeps its plain name instead of failing.
  EXPECT_EQ(GetDocumentEventCounts().MarkedNames, 32u);
  EXPECT_EQ(std::u16string(infos[31].lpszDocName), u"WMオフ/Doc");
  EXPECT_EQ(std::u16string(infos[32].lpszDocName), u"Doc");
  // StartDoc failed in the spooler for all of them: no STARTDOCPOST came.
  for (int i = 0; i < 33; ++i) Event(FakeDc(10 + i), DOCUMENTEVENT_DELETEDC, 0, nullptr);
  EXPECT_EQ(GetDocumentEventCounts().MarkedNames, 0u);
  // The same number of live blocks as before shows that the marked names' own memory is released
  // too, not just their places in the table.
  EXPECT_EQ(PlatformLiveBlockCount(), blocks);
}

// ---- The PC environment check and the memory and disk figures.

TEST_F(DocumentEventsTest, PcEnvironmentTextFollowsTheThresholdsOfTheDocumentKind) {
  // The thresholds lie three apart for each document kind: disk and memory at 0 and 1 for kind 0,
  // at 3 and 4 for kind 1. Physical and page memory are added before the comparison.
  DriverDevMode dm = JobDevMode();
  PrivateDevMode& p = dm.Private;
  p.EnvThresholds[0] = 100;   // disk, general
  p.EnvThresholds[1] = 1000;  // memory, general
  p.EnvThresholds[3] = 5000;  // disk, DTP
  p.EnvThresholds[4] = -1;    // memory, DTP: sign-extended, so every amount is below it
  WCHAR text[2048];
  struct Case {
    SHORT kind;
    ULONGLONG disk, physical, page;
    BOOL known;
    bool any;
  } cases[] = {
      {0, 200, 600, 600, TRUE, false}, {0, 99, 600, 600, TRUE, true},   {0, 200, 500, 499, TRUE, true},
      {1, 6000, 1 << 20, 0, TRUE, true}, {1, 200, 0, 0, FALSE, false}, {2, 0, 0, 0, TRUE, false},
  };
  // For kind 0, 600 + 600 = 1200 is not below 1000 and gives no text, while 500 + 499 = 999 does.
  // Disk 99 is below 100. For kind 1, disk 6000 passes 5000, but the -1 memory threshold exceeds
  // any amount. With the figures unknown, disk 200 is not held against 5000. Kind 2 has no check
  // and returns FALSE.
  for (const Case& c : cases) {
    p.EnvDocContents = c.kind;
    const BOOL ok = BuildPcEnvironmentText(&dm, c.known, c.disk, c.known, c.physical, c.page, nullptr, text, 2048);
    EXPECT_EQ(ok, c.kind != 2 ? TRUE : FALSE) << c.kind;
    // `text` is not reset between cases, so this also demands that the function writes an empty
    // string when it has nothing to report, even when it returns FALSE.
    EXPECT_EQ(text[0] != 0, c.any) << "kind " << c.kind << " disk " << c.disk << " memory " << c.physical;
  }
  // 6000 MB free counts as 6000 MB, not modulo 4096.
  PlatformSetMemoryStatus(6000ull << 20, 1ull << 20);
  ULONGLONG physical = 0, page = 0;
  ASSERT_TRUE(GetAvailableMemoryMb(&physical, &page));
  EXPECT_EQ(physical, 6000u);
  EXPECT_EQ(page, 1u);
  ULONGLONG disk = 0;
  EXPECT_TRUE(GetSpoolFreeDiskMb(&disk));
  // The free space is that of the machine running the test, so only a figure above zero can be
  // expected.
  EXPECT_GT(disk, 0u);
}

TEST_F(DocumentEventsTest, ALongSpoolFolderValueIsReadBoundedAndTerminated) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            static_cast<LONG>(ERROR_SUCCESS));
  // 400 characters are more than MAX_PATH, and the 800 bytes stored hold no NUL. A reader that
  // trusted the value to fit or to be terminated would run past its buffer.
  std::u16string longText(400, u'x');
  RegSetValueExW(key, u"DefaultSpoolDirectory", 0, REG_SZ, reinterpret_cast<const BYTE*>(longText.c_str()),
                 static_cast<DWORD>(longText.size() * 2));  // no terminator either
  RegCloseKey(key);
  ULONGLONG disk = 0;
  EXPECT_TRUE(GetSpoolFreeDiskMb(&disk)) << "the current drive stands in for a value that does not fit";
}

// ---- The job owner.

TEST_F(DocumentEventsTest, TheOwnersSessionMatchesUserAndDomain) {
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Owned"), nullptr, nullptr};
  // Opened only to have a job with an owner in the spooler; nothing is printed, and AbortPrinter
  // discards it at the end.
  const DWORD job = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(job, 0u);
  const std::u16string user = platform::CurrentUserName();
  ASSERT_TRUE(platform::SetConsoleSession(3, user));
  ASSERT_TRUE(platform::SetConsoleDomain(u"ZDHOST"));
  EXPECT_EQ(FindJobOwnerSession(printer_, job), 3u);
  // The same user name of another domain is not the owner.
  ASSERT_TRUE(platform::SetConsoleDomain(u"ELSEWHERE"));
  // WTS_CURRENT_SESSION is the answer for "no owner found", here and for the wrong user and the
  // unknown job number below. A caller thus gets a usable session in these cases as well.
  EXPECT_EQ(FindJobOwnerSession(printer_, job), WTS_CURRENT_SESSION);
  ASSERT_TRUE(platform::SetConsoleDomain(u"zdhost"));
  // Now the user differs, so a session is not taken for the owner's on its domain alone.
  ASSERT_TRUE(platform::SetConsoleSession(3, u"someone else"));
  EXPECT_EQ(FindJobOwnerSession(printer_, job), WTS_CURRENT_SESSION);
  EXPECT_EQ(FindJobOwnerSession(printer_, job + 100), WTS_CURRENT_SESSION);
  AbortPrinter(printer_);
}

TEST_F(DocumentEventsTest, TheOwnerIsAskedInTheSessionElseByAMessageBox) {
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Owned"), nullptr, nullptr};
  const DWORD job = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_TRUE(platform::SetConsoleSession(2, platform::CurrentUserName()));
  PlatformQueueAnswer(PLATFORM_ANSWER_MESSAGEBOX, IDRETRY, nullptr);
  EXPECT_EQ(AskJobOwner(printer_, kCl4100, job, 0x2), IDRETRY);
  EXPECT_NE(Recorded().find("WTSSendMessageW 2 "), std::string::npos) << Recorded();
  // 0x35 is MB_RETRYCANCEL (0x5) with the exclamation icon (0x30), and 4 is IDRETRY, the answer
  // queued above.
  EXPECT_NE(Recorded().find("|0x35 -> 4"), std::string::npos) << Recorded();
  EXPECT_NE(Recorded().find("density sensor does not answer"), std::string::npos) << "the owner reads what to do";
  PlatformClearRecordedCalls();
  // A question of flag 0x8 has OK and Cancel.
  PlatformQueueAnswer(PLATFORM_ANSWER_MESSAGEBOX, IDOK, nullptr);
  EXPECT_EQ(AskJobOwner(printer_, kCl4100, job, 0x8), IDOK);
  // 0x31 is MB_OKCANCEL (0x1) with the same icon, and 1 is IDOK.
  EXPECT_NE(Recorded().find("|0x31 -> 1"), std::string::npos) << Recorded();
  PlatformClearRecordedCalls();
  // With the export hidden, the question cannot be sent to a session and falls back to
  // MessageBoxW. No answer is queued for it, and the recorded result is 2, IDCANCEL. TearDown
  // makes the export visible again.
  PlatformHideExport(u"wtsapi32.dll", "WTSSendMessageW", TRUE);
  EXPECT_EQ(AskJobOwner(printer_, kCl4100, job, 0x4), IDCANCEL);
  EXPECT_NE(Recorded().find("MessageBoxW "), std::string::npos) << Recorded();
  // 0x40035 is the same retry and cancel box with MB_TOPMOST (0x40000) added, which the message
  // sent to a session does not carry.
  EXPECT_NE(Recorded().find("|0x40035 -> 2"), std::string::npos) << Recorded();
  AbortPrinter(printer_);
}

// ---- The job's road through real DCs.

class DocumentRoadTest : public DocumentEventsTest {
 protected:
  void SetUp() override {
    DocumentEventsTest::SetUp();
    if (HasFatalFailure()) return;
    // Needs the driver folder the base SetUp prepares, and must come before a test opens its first
    // DC.
    RecordEscapes();
  }
  HDC OpenDc(DriverDevMode* dm = nullptr) {
    HDC hdc = CreateDCW(nullptr, kCl4100, nullptr, dm ? &dm->Public : nullptr);
    EXPECT_NE(hdc, nullptr) << GetLastError();
    return hdc;
  }
  // Prints one empty page. The result is the job number, or a value of 0 or less that tells the
  // failing step: StartDocW's own result, -2 for StartPage, -3 for EndPage, -4 for EndDoc.
  int Print(HDC hdc, const char16_t* datatype = nullptr) {
    DOCINFOW di{sizeof di, u"Doc", nullptr, datatype, 0};
    const int job = StartDocW(hdc, &di);
    if (job <= 0) return job;
    if (StartPage(hdc) <= 0) return -2;
    if (EndPage(hdc) <= 0) return -3;
    if (EndDoc(hdc) <= 0) return -4;
    return job;
  }
};

TEST_F(DocumentRoadTest, TheFirstPageSetUpReachesTheRenderingPlugIn) {
  HDC hdc = OpenDc();
  ClearLog();
  ASSERT_GT(Print(hdc), 0);
  const std::vector<std::string> lines = Escapes();
  const std::vector<std::string> codes = Codes(lines);
  // At STARTDOCPOST: the job id, the platform version, the job id again
  // (job-information command), the colour data mode, two transforms, one
  // gamma table and the custom-size unit; the page's end clears the
  // unscaled brushes.
  EXPECT_EQ(codes, (std::vector<std::string>{"11023", "10200", "11023", "11046", "11040", "11041", "11044", "11100",
                                             "11037"}));
  // Fatal, because the checks below index the lines at the positions of the codes.
  ASSERT_EQ(lines.size(), codes.size());
  EXPECT_NE(lines[1].find("in=148"), std::string::npos) << lines[1];
  EXPECT_NE(lines[3].find("in=4 out=4 data=00000000"), std::string::npos) << lines[3];
  EXPECT_NE(lines[6].find("in=1024"), std::string::npos) << lines[6];
  // The unit travels in a 2-byte input: A4 is no inch paper.
  EXPECT_NE(lines[7].find("in=2 out=0 data=0000"), std::string::npos) << lines[7];
  EXPECT_NE(lines[8].find("in=0 out=0"), std::string::npos) << lines[8];
  DeleteDC(hdc);
}

TEST_F(DocumentRoadTest, ACustomPaperInInchSendsTheUnitInItsInput) {
  DriverDevMode dm = JobDevMode();
  // 256 is DMPAPER_USER, and the sizes are in tenths of a millimetre: 200 by 250 mm. The unit is a
  // separate private setting and does not change how these two numbers are read.
  dm.Public.dmPaperSize = 256;
  dm.Public.dmPaperWidth = 2000;
  dm.Public.dmPaperLength = 2500;
  dm.Private.CustomSizeUnit = 1;
  HDC hdc = OpenDc(&dm);
  ClearLog();
  ASSERT_GT(Print(hdc), 0);
  bool found = false;
  // The input must be 0100: the value 1 as two bytes, low byte first. The A4 job in the test above
  // sends 0000.
  for (const std::string& l : Escapes())
    if (l.find("code=11100") != std::string::npos) found = l.find("in=2 out=0 data=0100") != std::string::npos;
  EXPECT_TRUE(found);
  DeleteDC(hdc);
}

TEST_F(DocumentRoadTest, AMonochromeJobHasBlackOnlyTransforms) {
  DriverDevMode dm = JobDevMode();
  // The public and the private colour setting are both switched off, so the two halves of the
  // DEVMODE agree. The plan is built directly; no DC is needed.
  dm.Public.dmColor = DMCOLOR_MONOCHROME;
  dm.Public.dmFields |= DM_COLOR;
  dm.Private.ColorOn = 0;
  ColorSetupPlan plan;
  BuildColorSetupPlan(&dm, GetModelCaps(kCl4100), 0, &plan);
  EXPECT_EQ(plan.Transforms[0].BlackHandling, 1u);
  EXPECT_EQ(plan.Transforms[1].BlackHandling, 1u);
}

TEST_F(DocumentRoadTest, ARawJobIsRefusedWhileTheJobInformationWatermarkIsOn) {
  InstallWatermarkLibrary(true);
  HDC hdc = OpenDc();
  EXPECT_LE(Print(hdc, u"RAW"), 0);
  EXPECT_NE(Recorded().find("MessageBoxW "), std::string::npos) << Recorded();
  EXPECT_NE(Recorded().find("job information watermark"), std::string::npos) << Recorded();
  // Without this the second search would still find the first job's message. The same DC is used
  // again, so a refused job must leave it fit for another.
  PlatformClearRecordedCalls();
  // Another data type passes.
  EXPECT_GT(Print(hdc, u"NT EMF 1.008"), 0);
  EXPECT_EQ(Recorded().find("MessageBoxW "), std::string::npos) << Recorded();
  DeleteDC(hdc);
}

TEST_F(DocumentRoadTest, TheJobOwnersCancelAtTheSensorQuestionCancelsTheJob) {
  SetSensor(0x2);
  // Puts the job's owner in a session that can be found, so the question goes out by
  // WTSSendMessageW, which is what is counted below.
  ASSERT_TRUE(platform::SetConsoleSession(1, platform::CurrentUserName()));
  // Retry once (the sensor fails again), then cancel.
  PlatformQueueAnswer(PLATFORM_ANSWER_MESSAGEBOX, IDRETRY, nullptr);
  PlatformQueueAnswer(PLATFORM_ANSWER_MESSAGEBOX, IDCANCEL, nullptr);
  HDC hdc = OpenDc();
  DOCINFOW di{sizeof di, u"Doc", nullptr, nullptr, 0};
  const int job = StartDocW(hdc, &di);
  ASSERT_GT(job, 0);
  // StartDocW has already given a job number; the cancel shows only when the application asks for
  // its first page.
  EXPECT_LE(StartPage(hdc), 0) << "the first page fails";
  const std::string calls = Recorded();
  size_t asked = 0;
  // Starting one character after the last hit makes each search find the next call, so two
  // questions count as 2.
  for (size_t at = calls.find("WTSSendMessageW"); at != std::string::npos; at = calls.find("WTSSendMessageW", at + 1))
    ++asked;
  EXPECT_EQ(asked, 2u) << calls;
  DWORD needed = 0;
  // GetJobW with no buffer fails either way. For a job that exists it also reports the size it
  // needs; for one that is gone `needed` stays 0, and that is what tells the two apart.
  EXPECT_FALSE(GetJobW(printer_, static_cast<DWORD>(job), 1, nullptr, 0, &needed) && needed) << "the job is gone";
  DeleteDC(hdc);

  // OK at a question of flag 0x8 prints without a reading.
  SetSensor(0x8);
  PlatformQueueAnswer(PLATFORM_ANSWER_MESSAGEBOX, IDOK, nullptr);
  hdc = OpenDc();
  EXPECT_GT(Print(hdc), 0);
  DeleteDC(hdc);
}

TEST_F(DocumentRoadTest, ASecureJobPromptsOncePerDc) {
  DriverDevMode dm = JobDevMode();
  dm.Private.JobType = 2;
  dm.Private.JobTypeOption |= JOBF_PROMPT_AT_PRINT;
  HDC hdc = OpenDc(&dm);
  ClearLog();
  ASSERT_GT(Print(hdc), 0);
  // Counts the PDEV resets logged since the last ClearLog; each one stands for a ResetDC.
  auto resets = [&] {
    int n = 0;
    for (const std::string& c : Codes(Escapes())) n += c == "reset";
    return n;
  };
  EXPECT_EQ(resets(), 1) << "the prompt's ResetDC";
  ClearLog();
  ASSERT_GT(Print(hdc), 0);
  EXPECT_EQ(resets(), 0) << "the DC's job DEVMODE no longer asks";
  DeleteDC(hdc);
  // `dm` still has its prompt flag, because the answer changed the DC's job DEVMODE and not the
  // application's copy.
  hdc = OpenDc(&dm);
  ClearLog();
  ASSERT_GT(Print(hdc), 0);
  EXPECT_EQ(resets(), 1) << "a new DC from the application's DEVMODE asks again";
  DeleteDC(hdc);
}

// The print-time question: the job details dialog of the installed
// plug-in, played by the idle hook.
std::vector<std::function<void(HWND)>> g_dialogSteps;
// The next step to play. A test sets it back to 0 for each case; otherwise the hook would find the
// list used up and leave the dialog unanswered.
size_t g_dialogStep = 0;
int g_dialogsSeen = 0;
// Plays one step for each idle call and returns FALSE once none is left. The index moves on before
// the step runs, so a step that pumps messages cannot start itself again. The dialog count rises
// with the first step of the list.
BOOL CALLBACK PlayDialogSteps(HWND modal, LPVOID) {
  if (g_dialogStep >= g_dialogSteps.size()) return FALSE;
  if (g_dialogStep == 0) ++g_dialogsSeen;
  g_dialogSteps[g_dialogStep++](modal);
  return TRUE;
}

class PrintTimeQuestionTest : public DocumentRoadTest {
 protected:
  void TearDown() override {
    // The hook goes first, so that it is not called while its list is being emptied. The list and
    // counters are globals and would otherwise carry over into the next test.
    PlatformSetIdleHook(nullptr, nullptr);
    g_dialogSteps.clear();
    g_dialogStep = 0;
    g_dialogsSeen = 0;
    DocumentRoadTest::TearDown();
  }
  static void TypeName(HWND d, const char16_t* text) {
    SetFocus(GetDlgItem(d, 1112));
    // Selects the whole field, so that typing replaces the name already there instead of adding to
    // it.
    SendDlgItemMessageW(d, 1112, EM_SETSEL, 0, -1);
    PlatformType(text);
    // Lets the typed characters reach the field before the next step presses a button.
    PlatformPumpMessages();
  }
  static void Press(HWND d, int id) {
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
  }
  // The job names the rendering plug-in got, one for each PDEV it enabled.
  std::vector<std::string> EnabledJobNames() const {
    std::vector<std::string> names;
    std::ifstream in(root_ + "/recording/log");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("DrvEnablePDEV", 0) != 0) continue;
      const size_t at = line.find(" jobname=");
      // Takes everything after the nine characters of " jobname=", so names with spaces stay
      // whole. A line without the entry gives "?", which makes a comparison fail visibly instead
      // of losing a PDEV.
      names.push_back(at == std::string::npos ? "?" : line.substr(at + 9));
    }
    return names;
  }
  static DriverDevMode Asking(DriverDevMode dm, SHORT jobType, SHORT copies, SHORT collate) {
    dm.Private.JobType = jobType;
    dm.Public.dmCopies = copies;
    dm.Public.dmCollate = collate;
    // An application's copies and collate settings count in a DEVMODE only when their field bits
    // are set.
    dm.Public.dmFields |= DM_COPIES | DM_COLLATE;
    dm.Private.DetailFlags |= DETAIL_APP_COLLATE;  // the application's collate counts
    // Assigned, not added with or, so that other job options of the incoming DEVMODE cannot affect
    // the test.
    dm.Private.JobTypeOption = JOBF_PROMPT_AT_PRINT;
    dm.Private.JobPin = 2468;
    std::memset(dm.Private.JobName, 0, sizeof dm.Private.JobName);
    // Ten bytes are the five letters without a terminator; the cleared field provides it.
    std::memcpy(dm.Private.JobName, u"Draft", 10);
    return dm;
  }
};

TEST_F(PrintTimeQuestionTest, TheNameGivenReachesTheJobAndALaterResetKeepsIt) {
  struct Case {
    const char* what;
    SHORT jobType, copies, collate;
  };
  // Two kinds of job that ask: a secure one, and a proof with several copies, where the copy
  // settings could also play a part in the reset.
  for (const Case& c : {Case{"secure", 2, 1, 1}, Case{"proof of 3 uncollated copies", 1, 3, 0}}) {
    SCOPED_TRACE(c.what);
    DriverDevMode dm = Asking(JobDevMode(), c.jobType, c.copies, c.collate);
    g_dialogSteps = {[](HWND d) { TypeName(d, u"Quarterly"); }, [](HWND d) { Press(d, IDOK); }};
    g_dialogStep = 0;
    g_dialogsSeen = 0;
    PlatformSetIdleHook(PlayDialogSteps, nullptr);
    HDC hdc = OpenDc(&dm);
    // After the DC is opened, so that the PDEV enabled at its creation, still named "Draft", is
    // not in the list checked below.
    ClearLog();
    DOCINFOW di{sizeof di, u"Doc", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(hdc, &di), 0);
    EXPECT_EQ(g_dialogsSeen, 1);
    EXPECT_EQ(EnabledJobNames(), (std::vector<std::string>{"Quarterly"})) << "the question's ResetDC";
    // The application resets the DC with its own DEVMODE: the name stays.
    ClearLog();
    // Copied from the application's DEVMODE, so it still asks for the prompt and brings a name of
    // its own. Neither may win: the answer given for this DC stays, and no second dialog appears.
    DriverDevMode again = dm;
    std::memcpy(again.Private.JobName, u"Other", 10);
    again.Public.dmOrientation = DMORIENT_LANDSCAPE;
    ASSERT_NE(ResetDCW(hdc, &again.Public), nullptr);
    EXPECT_EQ(EnabledJobNames(), (std::vector<std::string>{"Quarterly"}));
    EXPECT_EQ(g_dialogsSeen, 1) << "asked once";
    EXPECT_GT(StartPage(hdc), 0);
    EXPECT_GT(EndPage(hdc), 0);
    EXPECT_GT(EndDoc(hdc), 0);
    DeleteDC(hdc);
  }
}

TEST_F(PrintTimeQuestionTest, CancelKeepsTheNameAndALongNameIsCut) {
  struct Case {
    const char* what;
    std::function<void(HWND)> answer;
    const char* name;
  };
  const Case cases[] = {
      {"cancel", [](HWND d) { TypeName(d, u"Never"); }, "Draft"},
      {"too long", [](HWND d) { TypeName(d, u"Twenty characters xx"); }, "Twenty character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DriverDevMode dm = Asking(JobDevMode(), 2, 1, 1);
    const bool cancel = std::string(c.what) == "cancel";
    g_dialogSteps = {c.answer, [cancel](HWND d) { Press(d, cancel ? IDCANCEL : IDOK); }};
    g_dialogStep = 0;
    PlatformSetIdleHook(PlayDialogSteps, nullptr);
    HDC hdc = OpenDc(&dm);
    ClearLog();
    // Cancelling the dialog does not cancel the job: the page prints with the name the DEVMODE
    // already had.
    ASSERT_GT(Print(hdc), 0);
    // "Twenty characters xx" has 20 characters and is cut to its first 16. One PDEV is expected in
    // the cancel case as well, so the DC is reset whatever the answer.
    EXPECT_EQ(EnabledJobNames(), (std::vector<std::string>{c.name}));
    DeleteDC(hdc);
  }
}

// ---- The colour set-up's records.

TEST_F(DocumentEventsTest, ColourSetUpPlans) {
  DriverDevMode base = JobDevMode();
  const ModelCaps* caps = GetModelCaps(kCl4100);
  ASSERT_NE(caps, nullptr);
  ColorSetupPlan plan;

  // Each block starts again from `base`, so that settings of one case do not leak into the next.
  DriverDevMode dm = base;
  dm.Private.CoverPrint = 1;
  dm.Private.MediaType = 1;
  dm.Private.CoverPrintThick = 1;
  BuildColorSetupPlan(&dm, caps, 0, &plan);
  EXPECT_EQ(plan.Mode, 0u) << "a cover of the same media";
  EXPECT_EQ(plan.Sets, 1);

  // A cover on other media needs a second set. Transforms come in pairs, 0 and 1 for the body, 2
  // and 3 for the cover, with Kind 0 and 1 within a pair; gamma tables come one to a set.
  dm.Private.CoverPrintThick = 7;
  BuildColorSetupPlan(&dm, caps, 0, &plan);
  EXPECT_EQ(plan.Mode, 1u);
  EXPECT_EQ(plan.Transforms[0].MediaFlag, 0u);
  EXPECT_EQ(plan.Transforms[1].MediaFlag, 0u);
  EXPECT_EQ(plan.Transforms[2].MediaFlag, 1u);
  EXPECT_EQ(plan.Transforms[3].MediaFlag, 1u);
  EXPECT_EQ(plan.Transforms[2].Kind, 0u);
  EXPECT_EQ(plan.Transforms[3].Kind, 1u);
  EXPECT_EQ(plan.Gamma[0].MediaFlag, 0);
  EXPECT_EQ(plan.Gamma[1].MediaFlag, 1);

  dm = base;
  dm.Private.ColorOn = 1;
  dm.Private.ColorAdjustOn = 1;
  dm.Private.ColorBrightness = 40;
  dm.Private.TonerSave = 1;
  BuildColorSetupPlan(&dm, caps, 0, &plan);
  const bool office = caps->modelFeatures & MODEL_FEATURE_OFFICE_DOCUMENT;
  // Models with the office document feature are left out, since the expected figure does not hold
  // for them. On the others, brightness 40 with toner saving comes to 65 before the limit.
  if (!office) {
    EXPECT_EQ(plan.Adjust.Brightness, 50) << "65 limited to 50";
  }

  dm = base;
  dm.Private.ColorOn = 1;
  dm.Private.ColorAdjustOn = 1;
  dm.Private.ColorAdjustMode = 1;
  // 12 bytes more than the record takes. Byte 227 is the last one copied, and Three keeping its
  // value shows that the copy did not run on.
  dm.Private.CcmNtLength = 240;
  memset(dm.Private.CcmNtData, 0xAB, 240);
  BuildColorSetupPlan(&dm, caps, 0, &plan);
  EXPECT_EQ(plan.Transforms[0].CommandData[227], 0xAB);
  EXPECT_EQ(plan.Transforms[0].Three, 3u) << "only 228 bytes reach the record";
  EXPECT_EQ(plan.Transforms[0].ColorMatching, 1u);
  // The same plan object is filled again, so the zero checked below also shows that the 0xAB bytes
  // of the previous build do not linger.
  dm.Private.ColorAdjustMode = 2;
  BuildColorSetupPlan(&dm, caps, 0, &plan);
  EXPECT_EQ(plan.Transforms[0].ColorMatching, 0u);
  EXPECT_EQ(plan.Transforms[0].CommandData[0], 0) << "no command data for this mode";

  // The colour modes with a rendering of their own name it in every
  // transform; automatic, manual and black and white leave it 0.
  struct ModeCase {
    SHORT colorOn, mode;
    DWORD rendering;
  };
  for (const ModeCase& m : {ModeCase{1, 1, kColorModePhoto}, ModeCase{1, 2, kColorModePresentation},
                            ModeCase{1, 3, 0}, ModeCase{1, 0, 0}, ModeCase{0, 1, 0}}) {
    dm = base;
    dm.Private.ColorOn = m.colorOn;
    dm.Private.ColorModeKind = m.mode;
    // A cover on other media makes two sets, so the loop below checks four transforms and not just
    // the body's two.
    dm.Private.CoverPrint = 1;
    dm.Private.CoverPrintThick = 7;
    BuildColorSetupPlan(&dm, caps, 0, &plan);
    for (int j = 0; j < 2 * plan.Sets; ++j)
      EXPECT_EQ(plan.Transforms[j].ColorMode, m.rendering) << "colour " << m.colorOn << ", mode " << m.mode;
  }
}

TEST_F(DocumentEventsTest, ColourSetUpResolutions) {
  DriverDevMode dm = JobDevMode();
  const ModelCaps* caps = GetModelCaps(kCl4100);
  ASSERT_NE(caps, nullptr);
  ColorSetupPlan plan;
  bool saw300 = false, saw1200 = false;
  // -4 to -1 are the standard DMRES values from high to draft. Which of them gives 300 or 1200 dpi
  // depends on the model, so the model's own lookups choose the branch.
  for (INT q = -4; q <= -1; ++q) {
    dm.Public.dmPrintQuality = static_cast<SHORT>(q);
    const INT res = GetQualityResolution(caps, q);
    const INT flags = GetQualityModeFlags(caps, q, dm.Private.MultiColorOn, dm.Private.UiQuality);
    BuildColorSetupPlan(&dm, caps, 0, &plan);
    if (res == 300) {
      saw300 = true;
      EXPECT_EQ(plan.Transforms[0].ResolutionX, 300u);
      // The gamma table does not follow the transform down to 300; it stays at 600.
      EXPECT_EQ(plan.Gamma[0].ResolutionY, 600);
    } else if (!(flags & 0x2) && (flags & 0x1)) {
      saw1200 = true;
      EXPECT_EQ(plan.Transforms[0].ResolutionY, 1200u);
      EXPECT_EQ(plan.Gamma[0].ResolutionY, 1200);
      // A paper longer than the high-resolution limit takes the basic
      // quality's resolution.
      dm.Public.dmPaperLength = 5000;
      // 5000 is over the limit of 4000 passed here. The other builds pass 0, and the full
      // resolution is expected of them.
      BuildColorSetupPlan(&dm, caps, 4000, &plan);
      const INT basic = GetBasicQuality(caps);
      const INT basicFlags = GetQualityModeFlags(caps, basic, 0, dm.Private.UiQuality);
      // The basic quality may itself be a 1200 dpi one, so the expected value is worked out from
      // its flags: 0x1 set and 0x2 clear means 1200, anything else 600.
      EXPECT_EQ(plan.Transforms[0].ResolutionY, (basicFlags & 0x3) == 0x1 ? 1200u : 600u);
      // Back to the A4 length, so that the long paper does not affect the qualities still to come.
      dm.Public.dmPaperLength = 2970;
    }
  }
  // Guards against a loop that checked nothing: a model with neither kind of quality would
  // otherwise pass unnoticed.
  EXPECT_TRUE(saw300 || saw1200) << "the model has a quality of neither kind";
}

}  // namespace
