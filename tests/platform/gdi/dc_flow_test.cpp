// The printer DC's road through the driver's entry points and the
// user-interface plug-in's document events: whole jobs in both modes,
// ResetDC, aborts, refusals, escapes and device capabilities.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/spooler/spooler.h"
#include "tests/support/recording_printer.h"

namespace {

using Names = std::vector<std::string>;

// The entry points and events of a document, without the drawing.
const Names kRoad = {"DrvEnableDriver", "DrvEnablePDEV", "DrvCompletePDEV", "DrvEnableSurface", "DrvResetPDEV",
                     "DrvDisableSurface", "DrvDisablePDEV", "DrvDisableDriver", "DrvStartDoc", "DrvStartPage",
                     "DrvSendPage", "DrvStartBanding", "DrvNextBand", "DrvEndDoc", "DocumentEvent CREATEDCPRE",
                     "DocumentEvent CREATEDCPOST", "DocumentEvent RESETDCPRE", "DocumentEvent RESETDCPOST",
                     "DocumentEvent STARTDOCPRE", "DocumentEvent STARTDOCPOST", "DocumentEvent STARTPAGE",
                     "DocumentEvent ENDPAGE", "DocumentEvent ENDDOCPRE", "DocumentEvent ENDDOCPOST",
                     "DocumentEvent ABORTDOC", "DocumentEvent DELETEDC"};

// Fixture shared by the tests here: shortcuts to open a DC, start a document and list the
// printer's jobs. The checks then read the recorded log. Calls(names) returns just the logged
// entries whose names are passed, in the order they happened, so comparing it with a full list
// also proves that nothing else from those names was called.
class DcFlow : public zdtest::RecordingPrinter {
 protected:
  // A refusal comes back as a plain nullptr and fails no test, so tests of refusals can use it
  // too; every other caller has to check the handle itself.
  HDC Open(const char16_t* printer = kPrinter, const DEVMODEW* dm = nullptr) {
    return CreateDCW(nullptr, printer, nullptr, dm);
  }
  // Passes on StartDocW's result: the job's id when positive, a failure when zero or less. Tests
  // use that id to find the job in the spooler and to read its bytes.
  int Start(HDC dc, const char16_t* name = u"Report") {
    DOCINFOW di{sizeof(DOCINFOW), name, nullptr, nullptr, 0};
    return StartDocW(dc, &di);
  }
  // Uses EXPECT_TRUE because gtest's ASSERT macros return without a value and so cannot stand in a
  // function that returns the list.
  std::vector<platform::SpoolerJobSummary> Jobs() {
    std::vector<platform::SpoolerJobSummary> jobs;
    EXPECT_TRUE(platform::ListJobs(kPrinter, jobs));
    return jobs;
  }
};

// Plane mode is what the recorder runs in without a Configure call. The expected road has 9
// entries for opening and starting, 4 for each of the two pages and 7 for the end, 24 in all.
TEST_F(DcFlow, WholeJobInPlaneModeCallsEveryStepInOrder) {
  HDC dc = Open();
  ASSERT_NE(dc, nullptr) << GetLastError();
  int job = Start(dc);
  ASSERT_GT(job, 0);
  for (int page = 0; page < 2; ++page) {
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
  }
  ASSERT_GT(EndDoc(dc), 0);
  ASSERT_TRUE(DeleteDC(dc));
  Names expected = {"DocumentEvent CREATEDCPRE", "DrvEnableDriver", "DrvEnablePDEV", "DrvCompletePDEV",
                    "DrvEnableSurface", "DocumentEvent CREATEDCPOST", "DocumentEvent STARTDOCPRE", "DrvStartDoc",
                    "DocumentEvent STARTDOCPOST"};
  // Each page repeats the same four entries. The STARTPAGE event comes before the driver's
  // DrvStartPage and ENDPAGE before DrvSendPage, which gives the plug-in its chance to stop either
  // call.
  for (int page = 0; page < 2; ++page)
    expected.insert(expected.end(), {"DocumentEvent STARTPAGE", "DrvStartPage", "DocumentEvent ENDPAGE",
                                     "DrvSendPage"});
  expected.insert(expected.end(), {"DocumentEvent ENDDOCPRE", "DrvEndDoc", "DocumentEvent ENDDOCPOST",
                                   "DocumentEvent DELETEDC", "DrvDisableSurface", "DrvDisablePDEV",
                                   "DrvDisableDriver"});
  // Equality over the whole list fails on a missing, extra or swapped call. DrvResetPDEV,
  // DrvStartBanding and DrvNextBand are in kRoad but not expected, so their absence is checked as
  // well.
  EXPECT_EQ(Calls(kRoad), expected);
  // The driver got the printer's handle and name; the job holds two pages.
  EXPECT_NE(LinesOf("DrvEnablePDEV device=Recorder hDriver=set cPat=6").size(), 0u);
  EXPECT_EQ(LinesOf("DrvStartDoc doc=Report job=set").size(), 1u);
  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].id, static_cast<DWORD>(job));
  EXPECT_EQ(jobs[0].pages, 2u);
  EXPECT_EQ(jobs[0].document, u"Report");
  std::string bytes;
  ASSERT_TRUE(platform::ReadJobBytes(job, bytes));
  EXPECT_EQ(bytes, "page 1\npage 2\nend\n");
}

TEST_F(DcFlow, BandingModeEndsEachPageByItsBandsInsteadOfSendPage) {
  // A page 300 high in bands of 100 takes three bands. DrvStartBanding opens the first, two
  // DrvNextBand calls move on to the second and third, and a third call ends the page.
  Configure("mode banding\npage 400 300\nband 100");
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  ASSERT_GT(Start(dc), 0);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  Names page = Calls({"DocumentEvent STARTPAGE", "DrvStartPage", "DocumentEvent ENDPAGE", "DrvSendPage",
                      "DrvStartBanding", "DrvNextBand", "DrvEndDoc"});
  EXPECT_EQ(page, (Names{"DocumentEvent STARTPAGE", "DrvStartPage", "DocumentEvent ENDPAGE", "DrvStartBanding",
                         "DrvNextBand", "DrvNextBand", "DrvNextBand", "DrvEndDoc"}));
  // (-1,-1) in place of a band's origin is the driver's sign that no band is left on the page.
  EXPECT_EQ(LinesOf("DrvNextBand").back(), "DrvNextBand (-1,-1)");
  EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS), 0);  // the handle is gone
}

TEST_F(DcFlow, ResetDcEnablesANewDeviceAndHandsTheJobOver) {
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  ASSERT_GT(Start(dc), 0);
  ASSERT_GT(StartPage(dc), 0);
  // dmFields marks dmCopies as the one setting the caller fills in; dmSize has to be right, since
  // a DEVMODE with a wrong size is refused.
  DEVMODEW dm{};
  dm.dmSize = sizeof(dm);
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmFields = DM_COPIES;
  dm.dmCopies = 3;
  // The refusal leaves the open page intact: the EndPage that follows still succeeds, and the same
  // DEVMODE is accepted once the page is closed.
  EXPECT_EQ(ResetDCW(dc, &dm), nullptr);  // not inside a page
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ASSERT_GT(EndPage(dc), 0);
  // Cleared after EndPage so that the road below begins at the reset and leaves out the first
  // page.
  ClearLog();
  // A successful reset returns the same handle, so callers may go on using the one they hold.
  ASSERT_EQ(ResetDCW(dc, &dm), dc);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  // The new device is enabled and completed before DrvResetPDEV, while the old one still exists to
  // hand its state over. The old surface and PDEV go next, and only then does the new surface come
  // up. DrvStartDoc runs again for the new device, but with no second STARTDOCPRE or STARTDOCPOST,
  // because to the plug-in it is still the same document.
  EXPECT_EQ(Calls(kRoad),
            (Names{"DocumentEvent RESETDCPRE", "DrvEnablePDEV", "DrvCompletePDEV", "DrvResetPDEV",
                   "DrvDisableSurface", "DrvDisablePDEV", "DrvEnableSurface", "DrvStartDoc",
                   "DocumentEvent RESETDCPOST", "DocumentEvent STARTPAGE", "DrvStartPage", "DocumentEvent ENDPAGE",
                   "DrvSendPage", "DocumentEvent ENDDOCPRE", "DrvEndDoc", "DocumentEvent ENDDOCPOST",
                   "DocumentEvent DELETEDC", "DrvDisableSurface", "DrvDisablePDEV", "DrvDisableDriver"}));
  // PDEVs are numbered as they are enabled: 1 came from opening the DC, 2 from the reset. The
  // lines below use these numbers to tell which device was dropped and which one carries the
  // document.
  EXPECT_EQ(LinesOf("DrvResetPDEV").at(0), "DrvResetPDEV old=1 new=2");
  EXPECT_EQ(LinesOf("DocumentEvent RESETDCPRE").at(0), "DocumentEvent RESETDCPRE hdc=set printer=set dm=3");
  EXPECT_NE(LinesOf("DrvEnablePDEV").at(0).find("copies=3"), std::string::npos);
  EXPECT_EQ(LinesOf("DrvDisablePDEV").at(0), "DrvDisablePDEV pdev=1");
  EXPECT_EQ(LinesOf("DrvStartDoc").at(0), "DrvStartDoc doc=Report job=set pdev=2");
  // The second DrvStartDoc must not open another job in the spooler.
  EXPECT_EQ(Jobs().size(), 1u);
}

// The user-interface plug-in resets the DC itself at STARTDOCPOST (after a
// job name prompt): the job goes on on the new device.
TEST_F(DcFlow, ResetFromTheStartDocEventKeepsTheJob) {
  // Makes the plug-in reset the DC from inside its STARTDOCPOST handler, so ResetDC runs while
  // StartDoc has not yet returned.
  Configure("event-reset STARTDOCPOST");
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  ClearLog();
  int job = Start(dc);
  ASSERT_GT(job, 0);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  // RESETDCPRE follows STARTDOCPOST directly because the reset is nested in that event. DELETEDC
  // and the final disabling calls are absent since the DC is deleted only after these checks.
  EXPECT_EQ(Calls(kRoad),
            (Names{"DocumentEvent STARTDOCPRE", "DrvStartDoc", "DocumentEvent STARTDOCPOST",
                   "DocumentEvent RESETDCPRE", "DrvEnablePDEV", "DrvCompletePDEV", "DrvResetPDEV",
                   "DrvDisableSurface", "DrvDisablePDEV", "DrvEnableSurface", "DrvStartDoc",
                   "DocumentEvent RESETDCPOST", "DocumentEvent STARTPAGE", "DrvStartPage", "DocumentEvent ENDPAGE",
                   "DrvSendPage", "DocumentEvent ENDDOCPRE", "DrvEndDoc", "DocumentEvent ENDDOCPOST"}));
  EXPECT_EQ(LinesOf("DocumentEvent reset:"), (Names{"DocumentEvent reset: same dc"}));
  EXPECT_EQ(LinesOf("DrvStartDoc").back(), "DrvStartDoc doc=Report job=set pdev=2");
  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  // StartDoc still returns the id of the job it opened before the nested reset.
  EXPECT_EQ(jobs[0].id, static_cast<DWORD>(job));
  std::string bytes;
  ASSERT_TRUE(platform::ReadJobBytes(job, bytes));
  EXPECT_EQ(bytes, "page 1\nend\n");
  DeleteDC(dc);
}

// A reset the driver refuses has to undo the new device alone and leave the DC usable.
TEST_F(DcFlow, RefusedResetKeepsTheOldDevice) {
  Configure("refuse DrvResetPDEV");
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  ClearLog();
  // The null DEVMODE is not the reason for the failure: the road below shows the reset getting as
  // far as DrvResetPDEV, which is where the recorder refuses.
  EXPECT_EQ(ResetDCW(dc, nullptr), nullptr);
  // Neither DrvDisableSurface nor DrvEnableSurface appears, so the old surface stays up
  // throughout. RESETDCPOST is sent even on failure, which keeps the plug-in's pre and post events
  // paired.
  EXPECT_EQ(Calls(kRoad), (Names{"DocumentEvent RESETDCPRE", "DrvEnablePDEV", "DrvCompletePDEV", "DrvResetPDEV",
                                 "DrvDisablePDEV", "DocumentEvent RESETDCPOST"}));
  // The PDEV given up is number 2, the new one; number 1 goes on serving the DC, as the HORZRES
  // query below shows.
  EXPECT_EQ(LinesOf("DrvDisablePDEV").at(0), "DrvDisablePDEV pdev=2");
  EXPECT_EQ(LinesOf("DocumentEvent RESETDCPOST").at(0), "DocumentEvent RESETDCPOST hdc=set printer=set dm=none");
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 400);
  DeleteDC(dc);
}

TEST_F(DcFlow, AbortDocEndsTheDocumentAndDropsTheJob) {
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  ASSERT_GT(Start(dc), 0);
  ASSERT_GT(StartPage(dc), 0);
  ClearLog();
  ASSERT_GT(AbortDoc(dc), 0);
  // The abort skips the normal ending although a page is open: no ENDPAGE, DrvSendPage or
  // ENDDOCPRE, just the abort event and DrvEndDoc.
  EXPECT_EQ(Calls(kRoad), (Names{"DocumentEvent ABORTDOC", "DrvEndDoc"}));
  // fl=1 is ED_ABORTDOC, which tells the driver to drop the document instead of finishing it.
  EXPECT_EQ(LinesOf("DrvEndDoc").at(0), "DrvEndDoc fl=1");
  EXPECT_TRUE(Jobs().empty());
  // The abort closed both the page and the document, so there is nothing left for EndPage or
  // EndDoc to end.
  EXPECT_EQ(EndPage(dc), SP_ERROR);
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  // A new document can follow on the same DC.
  EXPECT_GT(Start(dc, u"Again"), 0);
  EXPECT_TRUE(DeleteDC(dc));  // aborts the open document first
  EXPECT_EQ(LinesOf("DrvEndDoc").back(), "DrvEndDoc fl=1");
  EXPECT_TRUE(Jobs().empty());
}

// Walks one DC through its states, with no document, then a document, then a page, and tries at
// each the calls that state does not allow.
TEST_F(DcFlow, CallsOutOfOrderFail) {
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(StartPage(dc), SP_ERROR);
  EXPECT_EQ(EndPage(dc), SP_ERROR);
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  EXPECT_EQ(AbortDoc(dc), SP_ERROR);
  EXPECT_FALSE(platform::DcSubmit(dc, zdtest::PaintOp({0, 0, 10, 10}, 0)));
  ASSERT_GT(Start(dc), 0);
  // The second StartDoc fails without harming the open document, since StartPage still succeeds
  // below.
  EXPECT_EQ(Start(dc), SP_ERROR);
  EXPECT_FALSE(platform::DcSubmit(dc, zdtest::PaintOp({0, 0, 10, 10}, 0)));  // no page yet
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_EQ(StartPage(dc), SP_ERROR);
  EXPECT_TRUE(platform::DcSubmit(dc, zdtest::PaintOp({0, 0, 10, 10}, 0)));
  DeleteDC(dc);
  HDC bogus = reinterpret_cast<HDC>(0x1234);
  // The null DOCINFO does not matter here: the last error shows that the handle is what gets
  // reported.
  EXPECT_EQ(StartDocW(bogus, nullptr), SP_ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(DeleteDC(bogus));
  // A deleted handle is refused in the same way as one that never existed.
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_EQ(platform::DcDrawStateOf(dc), nullptr);
}

TEST_F(DcFlow, TheRenderingPluginIsEnabledOnceForAllItsDcs) {
  // Two DCs on two different printers, so the shared enabling is counted per rendering plug-in and
  // not per printer.
  HDC a = Open(), b = Open(kPlainPrinter);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(LinesOf("DrvEnableDriver").size(), 1u);
  EXPECT_EQ(LinesOf("DrvEnablePDEV").size(), 2u);
  DeleteDC(a);
  // Deleting the first DC must leave the plug-in enabled for the second; only the last DC to go
  // disables it.
  EXPECT_TRUE(LinesOf("DrvDisableDriver").empty());
  DeleteDC(b);
  EXPECT_EQ(LinesOf("DrvDisableDriver").size(), 1u);
  // The plain printer's driver has no document events.
  EXPECT_EQ(LinesOf("DocumentEvent CREATEDCPRE").size(), 1u);
}

TEST_F(DcFlow, DevModeOfTheUserInterfacePluginIsTheOneEnabled) {
  // Has the plug-in answer CREATEDCPRE with a DEVMODE of its own asking for 7 copies, against the
  // caller's 2, so the copies value in DrvEnablePDEV tells which one won.
  Configure("event-devmode 7");
  DEVMODEW dm{};
  dm.dmSize = sizeof(dm);
  dm.dmFields = DM_COPIES;
  dm.dmCopies = 2;
  HDC dc = Open(kPrinter, &dm);
  ASSERT_NE(dc, nullptr);
  // The event runs before a DC exists, hence hdc=none, and it still sees the caller's DEVMODE.
  EXPECT_EQ(LinesOf("DocumentEvent CREATEDCPRE").at(0),
            "DocumentEvent CREATEDCPRE hdc=none printer=set device=Recorder dm=set ic=0");
  EXPECT_NE(LinesOf("DrvEnablePDEV").at(0).find("dm=RecordingUI paper=0 copies=7 extra=4"), std::string::npos);
  // CREATEDCPOST names the plug-in's own DEVMODE, by which it finds its DC.
  EXPECT_EQ(LinesOf("DocumentEvent CREATEDCPOST").at(0), "DocumentEvent CREATEDCPOST hdc=set printer=set dm=mine");
  DeleteDC(dc);
}

TEST_F(DcFlow, ADamagedDevModeIsRefused) {
  DEVMODEW dm{};
  // 12 bytes do not even cover the device name at the start of a DEVMODEW, which takes 64.
  dm.dmSize = 12;
  EXPECT_EQ(Open(kPrinter, &dm), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CreateDCW(nullptr, u"No such printer", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  EXPECT_EQ(CreateDCW(nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(DcFlow, DriverThatCannotEnableGivesNoDc) {
  Configure("enable-fail");
  EXPECT_EQ(Open(), nullptr);
  // CREATEDCPOST follows even though no DC came about. No PDEV was made, so DrvDisablePDEV is
  // missing, but the plug-in had been enabled and is disabled again.
  EXPECT_EQ(Calls(kRoad), (Names{"DocumentEvent CREATEDCPRE", "DrvEnableDriver", "DrvEnablePDEV",
                                 "DocumentEvent CREATEDCPOST", "DrvDisableDriver"}));
  EXPECT_EQ(LinesOf("DocumentEvent CREATEDCPOST").at(0), "DocumentEvent CREATEDCPOST hdc=none printer=set dm=none");
  // A plug-in that answered CREATEDCPRE with its DEVMODE gets it back, so
  // that it can let go of what it set up for the DC.
  ClearLog();
  Configure("enable-fail\nevent-devmode 2");
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(LinesOf("DocumentEvent CREATEDCPOST").at(0), "DocumentEvent CREATEDCPOST hdc=none printer=set dm=mine");
}

// A document event the user-interface plug-in fails, and what then happens.
struct EventCase {
  const char* name;
  const char* setting;
  Names expected;  // the road from CreateDC to DeleteDC
  int failsAt;     // 0 CreateDC, 1 StartDoc, 2 StartPage, 3 EndPage, 4 EndDoc, 5 nothing fails
};

// gtest calls this to describe a parameter in its output; without it, it would dump the struct's
// raw bytes.
void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class DcEventFailure : public DcFlow, public ::testing::WithParamInterface<EventCase> {};

TEST_P(DcEventFailure, StopsTheCallItPrecedes) {
  const EventCase& c = GetParam();
  Configure(c.setting);
  // Stays 5 if every call succeeds. The chain below makes each call inside its condition, so the
  // first failure sets the number and later calls are not made.
  int failed = 5;
  HDC dc = Open();
  if (!dc) {
    failed = 0;
  } else if (Start(dc) <= 0) {
    failed = 1;
  } else if (StartPage(dc) <= 0) {
    failed = 2;
  } else if (EndPage(dc) <= 0) {
    failed = 3;
  } else if (EndDoc(dc) <= 0) {
    failed = 4;
  }
  if (dc) DeleteDC(dc);
  EXPECT_EQ(failed, c.failsAt);
  // Read after DeleteDC, so the road includes whatever deleting the DC still had to do.
  Names road = Calls({"DrvEnablePDEV", "DrvStartDoc", "DrvStartPage", "DrvSendPage", "DrvEndDoc",
                      "DocumentEvent STARTDOCPRE", "DocumentEvent STARTPAGE", "DocumentEvent ENDPAGE",
                      "DocumentEvent ABORTDOC", "DocumentEvent ENDDOCPRE"});
  EXPECT_EQ(road, c.expected);
}

// Failing a PRE, STARTPAGE or ENDPAGE event keeps the driver call behind it from happening: with
// ENDPAGE failed, DrvStartPage is in the road but DrvSendPage is not. Once DrvStartDoc has run, a
// failure also brings ABORTDOC and DrvEndDoc; with STARTDOCPRE failed no document was begun, so
// neither appears. CREATEDCPRE stops things before DrvEnablePDEV, which leaves an empty road.
INSTANTIATE_TEST_SUITE_P(
    Events, DcEventFailure,
    ::testing::Values(
        EventCase{"CreateDcPre", "event-fail CREATEDCPRE", {}, 0},
        EventCase{"StartDocPre", "event-fail STARTDOCPRE", {"DrvEnablePDEV", "DocumentEvent STARTDOCPRE"}, 1},
        EventCase{"StartDocPost",
                  "event-fail STARTDOCPOST",
                  {"DrvEnablePDEV", "DocumentEvent STARTDOCPRE", "DrvStartDoc", "DocumentEvent ABORTDOC",
                   "DrvEndDoc"},
                  1},
        EventCase{"StartPage",
                  "event-fail STARTPAGE",
                  {"DrvEnablePDEV", "DocumentEvent STARTDOCPRE", "DrvStartDoc", "DocumentEvent STARTPAGE",
                   "DocumentEvent ABORTDOC", "DrvEndDoc"},
                  2},
        EventCase{"AbortAtStartPage",
                  "event-abort STARTPAGE",
                  {"DrvEnablePDEV", "DocumentEvent STARTDOCPRE", "DrvStartDoc", "DocumentEvent STARTPAGE",
                   "DocumentEvent ABORTDOC", "DrvEndDoc"},
                  2},
        EventCase{"EndPage",
                  "event-fail ENDPAGE",
                  {"DrvEnablePDEV", "DocumentEvent STARTDOCPRE", "DrvStartDoc", "DocumentEvent STARTPAGE",
                   "DrvStartPage", "DocumentEvent ENDPAGE", "DocumentEvent ABORTDOC", "DrvEndDoc"},
                  3},
        EventCase{"EndDocPre",
                  "event-fail ENDDOCPRE",
                  {"DrvEnablePDEV", "DocumentEvent STARTDOCPRE", "DrvStartDoc", "DocumentEvent STARTPAGE",
                   "DrvStartPage", "DocumentEvent ENDPAGE", "DrvSendPage", "DocumentEvent ENDDOCPRE",
                   "DocumentEvent ABORTDOC", "DrvEndDoc"},
                  4}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

TEST_F(DcFlow, EscapesReachTheDriverAfterTheEscapeEvent) {
  Configure("event-jobid");
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  WORD code = SETCOPYCOUNT;
  // QUERYESCSUPPORT takes the escape's number as its input, here a two-byte WORD, and answers 1
  // for supported and 0 for not.
  EXPECT_EQ(ExtEscape(dc, QUERYESCSUPPORT, 2, reinterpret_cast<LPCSTR>(&code), 0, nullptr), 1);
  code = 999;
  EXPECT_EQ(ExtEscape(dc, QUERYESCSUPPORT, 2, reinterpret_cast<LPCSTR>(&code), 0, nullptr), 0);
  code = DRAWPATTERNRECT;  // answered by DrvDrawEscape
  EXPECT_EQ(ExtEscape(dc, QUERYESCSUPPORT, 2, reinterpret_cast<LPCSTR>(&code), 0, nullptr), 1);
  code = NEWFRAME;  // the platform's own
  EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, 2, reinterpret_cast<LPCSTR>(&code), nullptr), 1);
  // A negative input size is refused with -1, distinct from the 0 of an escape that is merely
  // unsupported.
  EXPECT_EQ(ExtEscape(dc, 1234, -1, nullptr, 0, nullptr), -1);
  int job = Start(dc);
  ASSERT_GT(job, 0);
  // The plug-in asked for the job's id from within an event during StartDoc, so the id has to be
  // available before StartDoc returns.
  EXPECT_EQ(LinesOf("DocumentEvent job id asked").at(0), "DocumentEvent job id asked: result=1 id=set");
  DWORD id = 0;
  // This escape writes the id into the four output bytes, and it must match what StartDoc
  // returned.
  EXPECT_EQ(ExtEscape(dc, 11023, 0, nullptr, 4, reinterpret_cast<LPSTR>(&id)), 1);
  EXPECT_EQ(id, static_cast<DWORD>(job));
  ClearLog();
  DWORD copies = 2;
  EXPECT_EQ(ExtEscape(dc, SETCOPYCOUNT, 4, reinterpret_cast<LPCSTR>(&copies), 0, nullptr), 1);
  // Compares the whole log, not a filtered road: one escape gives exactly the plug-in's event and
  // then the driver's call, both with SETCOPYCOUNT's number, 17, and its four input bytes.
  EXPECT_EQ(Log(), (std::vector<std::string>{"DocumentEvent ESCAPE hdc=set printer=set code=17 in=4 out=0",
                                             "DrvEscape code=17 in=4 out=0"}));
  POINTL size{};
  EXPECT_EQ(Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &size), 1);
  // The sheet is larger than the printable area of 400 by 300 by a margin of 10 on each side: 400
  // + 2 * 10 = 420 and 300 + 2 * 10 = 320.
  EXPECT_EQ(size.x, 420);
  EXPECT_EQ(size.y, 320);
  EXPECT_EQ(Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &size), 1);
  EXPECT_EQ(size.x, 10);
  DeleteDC(dc);
}

TEST_F(DcFlow, DrawPatternRectGoesToDrawEscapeWithinThePage) {
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  // Position (20,30) and size 40 by 10 reach the driver as the rectangle (20,30,60,40), with the
  // right and bottom edges exclusive, so the clip's area is 40 * 10 = 400.
  DRAWPATRECT pr{{20, 30}, {40, 10}, 0, 0};
  // With no page open the escape draws nothing and returns 0; the same call succeeds once
  // StartPage has run.
  EXPECT_EQ(ExtEscape(dc, DRAWPATTERNRECT, sizeof(pr), reinterpret_cast<LPCSTR>(&pr), 0, nullptr), 0);
  ASSERT_GT(Start(dc), 0);
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_EQ(ExtEscape(dc, DRAWPATTERNRECT, sizeof(pr), reinterpret_cast<LPCSTR>(&pr), 0, nullptr), 1);
  EXPECT_EQ(LinesOf("DrvDrawEscape").at(0), "DrvDrawEscape code=25 rect=(20,30,60,40) clip=R1(20,30,60,40) area=400 at=(20,30)");
  DeleteDC(dc);
}

struct CapsCase {
  const char* name;
  int index;
  int expected;
};
void PrintTo(const CapsCase& c, std::ostream* os) { *os << c.name; }

class DcCaps : public DcFlow, public ::testing::WithParamInterface<CapsCase> {};

TEST_P(DcCaps, ComeFromTheDriversGdiInfo) {
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, GetParam().index), GetParam().expected);
  DeleteDC(dc);
}

// The values agree with one another: 400 dots at 100 to the inch are 101.6 mm, given as the whole
// number 101. NUMCOLORS is -1 because the device has more than 8 bits per pixel, and an index
// nobody knows yields 0.
INSTANTIATE_TEST_SUITE_P(Caps, DcCaps,
                         ::testing::Values(CapsCase{"Technology", TECHNOLOGY, DT_RASPRINTER},
                                           CapsCase{"HorzRes", HORZRES, 400}, CapsCase{"VertRes", VERTRES, 300},
                                           CapsCase{"HorzSize", HORZSIZE, 101}, CapsCase{"BitsPixel", BITSPIXEL, 24},
                                           CapsCase{"LogPixelsY", LOGPIXELSY, 100},
                                           CapsCase{"PhysicalWidth", PHYSICALWIDTH, 420},
                                           CapsCase{"PhysicalOffsetY", PHYSICALOFFSETY, 10},
                                           CapsCase{"NumColors", NUMCOLORS, -1}, CapsCase{"Unknown", 9999, 0}),
                         [](const ::testing::TestParamInfo<CapsCase>& info) { return std::string(info.param.name); });

TEST_F(DcFlow, BandingDcsSayRcBanding) {
  Configure("mode banding");
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  // Masks the one bit, as RASTERCAPS carries other flags beside it.
  EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_BANDING);
  DeleteDC(dc);
}

// Returning FALSE from an abort procedure asks for the job to be cancelled.
BOOL CALLBACK StopAtOnce(HDC, int) { return FALSE; }

TEST_F(DcFlow, AnAbortProcedureStopsThePage) {
  Configure("mode banding");
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  ASSERT_GT(Start(dc), 0);
  ASSERT_GT(StartPage(dc), 0);
  // Gives the page something to draw, so that the missing DrvPaint below means the drawing was
  // skipped and not that there was none. In this mode it is held back until EndPage plays the
  // bands.
  ASSERT_TRUE(platform::DcSubmit(dc, zdtest::PaintOp({0, 0, 10, 10}, 0)));
  // Set after StartPage and before EndPage, so the first chance to stop the job comes while the
  // bands are played.
  EXPECT_EQ(SetAbortProc(dc, StopAtOnce), 1);
  EXPECT_LT(EndPage(dc), 0);
  EXPECT_TRUE(LinesOf("DrvPaint").empty());
  // The driver learns of it at the band's end, and nothing was drawn.
  EXPECT_EQ(LinesOf("DrvNextBand"), std::vector<std::string>{"DrvNextBand aborted"});
  // Checked before DeleteDC, so it was EndPage itself that ended the document as aborted and
  // dropped the job.
  EXPECT_EQ(LinesOf("DrvEndDoc").at(0), "DrvEndDoc fl=1");
  EXPECT_TRUE(Jobs().empty());
  DeleteDC(dc);
}

TEST_F(DcFlow, ACancelledJobStopsTheNextPage) {
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  int job = Start(dc);
  ASSERT_GT(job, 0);
  HANDLE printer = nullptr;
  // OpenPrinterW takes a pointer to non-const characters, so the name needs a writable copy.
  std::u16string name = kPrinter;
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  // Cancels the job through a separate printer handle, behind the DC's back; the DC finds out only
  // at its next StartPage, before the driver is called.
  ASSERT_TRUE(SetJobW(printer, job, 0, nullptr, JOB_CONTROL_CANCEL));
  ClosePrinter(printer);
  EXPECT_EQ(StartPage(dc), SP_ERROR);
  EXPECT_TRUE(LinesOf("DrvStartPage").empty());
  DeleteDC(dc);
}

TEST_F(DcFlow, DcsOfSeveralThreadsPrintAtTheSameTime) {
  const int kThreads = 4;
  // Each thread writes only its own slot and the vector never grows, so no lock is needed. A slot
  // left at 0 means that the thread's job failed somewhere.
  std::vector<int> jobs(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // Odd threads print to the plain printer and even ones to the recorder, so DCs with and
      // without document events run side by side.
      HDC dc = Open(i % 2 ? kPlainPrinter : kPrinter);
      if (!dc) return;
      int job = Start(dc);
      bool ok = job > 0;
      for (int page = 0; ok && page < 3; ++page) {
        ok = StartPage(dc) > 0 && platform::DcSubmit(dc, zdtest::PaintOp({0, 0, 10, 10}, 0)) && EndPage(dc) > 0;
      }
      if (ok && EndDoc(dc) > 0) jobs[i] = job;
      DeleteDC(dc);
    });
  // Joining first makes the job ids and the log complete before the main thread reads them; the
  // gtest assertions are kept to this thread.
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_GT(jobs[i], 0) << "thread " << i;
    std::string bytes;
    ASSERT_TRUE(platform::ReadJobBytes(jobs[i], bytes));
    // Every job must hold its own three pages, numbered from 1 and in order; pages leaking between
    // DCs would show up here.
    EXPECT_EQ(bytes, "page 1\npage 2\npage 3\nend\n") << "thread " << i;
  }
  // How often the plug-in is enabled depends on how the DCs' lifetimes overlap, from once if they
  // all do to four times if none do, so only the balance of enabling and disabling is checked.
  EXPECT_EQ(LinesOf("DrvEnableDriver").size(), LinesOf("DrvDisableDriver").size());
}

}  // namespace
