// DrvResetPDEV: a ResetDC in the middle of a job, with and without a
// running N-up sheet, in the order the engine makes its calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/spooler/spooler.h"
#include "render/color_modules.h"
#include "render/halftone_screens.h"
#include "render/pdev_lifecycle.h"
#include "render/spool_buffer.h"
#include "tests/render/render_fixture.h"

namespace {

using zdtest::EnabledDevice;
using zdtest::kCl4100;
using zdtest::kMl3200;

// These are the dmPaperSize numbers Windows uses for Letter and A4. The FourUp fixture starts on
// A4, and the OtherPaper case moves to Letter.
constexpr SHORT kLetter = 1;
constexpr SHORT kA4 = 9;

// The Drv entry points take the opaque handle while the tests read and write the record behind it,
// so each call casts the same pointer.
DHPDEV H(RenderPdev* pdev) { return reinterpret_cast<DHPDEV>(pdev); }

// The job of a record as DrvStartDoc leaves it for raw output: a spooler job
// on its printer, the SpoolBuffer and the block buffers. Returns the job.
DWORD StartRawJob(RenderPdev* pdev) {
  // The name is a mutable string because DOC_INFO_1W holds non-const pointers. It only has to live
  // until StartDocPrinterW returns.
  std::u16string doc(u"reset test");
  DOC_INFO_1W info{doc.data(), nullptr, nullptr};
  DWORD job = StartDocPrinterW(pdev->PrinterHandle, 1, reinterpret_cast<LPBYTE>(&info));
  // The checks here are EXPECT, not ASSERT, because a gtest ASSERT returns without a value and
  // this function returns the job number.
  EXPECT_NE(job, 0u);
  pdev->DrvComp = 0;
  EXPECT_TRUE(AllocateSpoolBuffer(pdev));
  EXPECT_TRUE(AllocatePlaneBlockBuffers(pdev, TRUE, 0));
  return job;
}

// The number of normal end-of-page records in the job's bytes.
int PagesEnded(DWORD job) {
  std::string bytes;
  EXPECT_TRUE(platform::ReadJobBytes(job, bytes));
  // The length 8 is needed because the record starts with a zero byte. Built from the literal
  // alone, the string would be empty, and find would then match at each position.
  const std::string end("\0\0\0\x08\0\0\0\xFF", 8);
  int pages = 0;
  // Stepping on by one byte cannot count a record twice: the pattern ends in 0xFF and holds that
  // byte nowhere else, so two matches never overlap.
  for (size_t at = bytes.find(end); at != std::string::npos; at = bytes.find(end, at + 1)) ++pages;
  return pages;
}

// Four pages a sheet in a 2 x 2 grid, in black and white.
void SetFourUp(PrivateDevMode& p) {
  // The inverted mask is an int after promotion, hence the cast back to WORD. The BandingModeNow
  // case sets this same bit again to force a change of mode.
  p.RenderFlags &= static_cast<WORD>(~ROP_MULTICOLOR_BIT);
  p.LayoutMode = 0;
  // The four N-up fields have to agree: index 2 goes with 4 pages as 2 x 2, and the OtherGrid case
  // uses index 1 with 2 pages as 1 x 2.
  p.NupIndex = 2;
  p.PagesPerSheet = 4;
  p.NupRows = 2;
  p.NupColumns = 2;
}

// One change of DEVMODE between the two records and what the reset must make of it. The two flags
// are independent: another paper ends the sheet and makes the settings due, while another grid
// ends the sheet only.
struct ResetCase {
  const char* name;
  // A plain function pointer is enough because the case lambdas capture nothing.
  void (*edit)(DEVMODEW&, PrivateDevMode&);
  bool continues;             // the running sheet goes on in the new record
  bool pageSettingsChanged;  // the PJL page settings are due again
};
// gtest finds this by argument lookup and prints the case name on a failure instead of the raw
// bytes of the struct.
void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

class NupResetTest : public zdtest::RenderMachine, public ::testing::WithParamInterface<ResetCase> {
 protected:
  // 4-up A4 portrait in PlaneMode, engine-scaled.
  DriverDevMode FourUp() {
    return DevModeOf(kCl4100, [](DEVMODEW& d, PrivateDevMode& p) {
      // A DEVMODE member counts only when its dmFields bit is set. Setting both bits here lets the
      // orientation and paper cases change just the value.
      d.dmFields |= DM_ORIENTATION | DM_PAPERSIZE;
      d.dmOrientation = DMORIENT_PORTRAIT;
      d.dmPaperSize = kA4;
      p.DetailFlags &= static_cast<WORD>(~DETAIL_DRIVER_EXPAND);
      SetFourUp(p);
    });
  }
};

// Two pages of a 4-up sheet are placed when the application resets the DC.
TEST_P(NupResetTest, ContinuesTheSheetOnlyWhenItsPlanesStillFit) {
  // Taken before either record exists, so the comparison at the end covers the blocks of both
  // records and of the driver itself.
  LONG blocks = PlatformLiveBlockCount();
  DriverDevMode before = FourUp();
  EnabledDevice oldDevice = Enable(kCl4100, &before);
  RenderPdev* oldPdev = oldDevice.pdev;
  ASSERT_NE(oldPdev, nullptr);
  ASSERT_EQ(oldPdev->NupFlags, 1u);
  ASSERT_NE(DrvEnableSurface(H(oldPdev)), nullptr);
  BYTE* planes[kPlaneCount];
  // This copies the pointers, not the plane contents. They are compared later to tell a handover
  // of the same buffers from a fresh allocation.
  std::memcpy(planes, oldPdev->PlaneBuffers, sizeof planes);
  ASSERT_NE(planes[kPlaneBlack], nullptr);
  planes[kPlaneBlack][0] = 0x5A;  // ink of the placed pages
  const DWORD job = StartRawJob(oldPdev);
  // Kept apart because the old record is gone by the time EndDocPrinter needs the handle.
  HANDLE printer = oldPdev->PrinterHandle;
  oldPdev->JobFlags |= kJobDocumentStarted | kJobHeaderSent;
  // Two of four pages leave the sheet unfinished, so the reset has to choose between going on and
  // sending it. PageCounter 3 then stays 3 if the sheet goes on, or becomes 4 if it is sent.
  oldPdev->SheetPageCount = 2;
  oldPdev->PageCounter = 3;
  oldPdev->JobId = 17;
  // A non-zero side shows whether the reset keeps it. It must survive unless the page settings
  // change, in which case the new record starts at 0.
  oldPdev->DuplexSide = 0x10000;
  oldPdev->DevMode.Private.BrushFlags = 8;  // set by escape
  oldPdev->DevMode.Private.ManualDuplexPageCount = 6;
  const char info[] = "account 42";
  // The record owns this text, so it is a heap block of its own. The size includes the terminating
  // zero, 11 bytes in all, which the string comparison after the reset relies on.
  oldPdev->JobInfoTexts[2].Text = static_cast<BYTE*>(GlobalAlloc(GPTR, sizeof info));
  std::memcpy(oldPdev->JobInfoTexts[2].Text, info, sizeof info);
  oldPdev->JobInfoTexts[2].Length = sizeof info;

  DriverDevMode after = FourUp();
  GetParam().edit(after.Public, after.Private);
  // Cleared so that the 8 expected in the new record can only have come from the old one.
  after.Private.BrushFlags = 0;
  EnabledDevice newDevice = Enable(kCl4100, &after);
  RenderPdev* newPdev = newDevice.pdev;
  ASSERT_NE(newPdev, nullptr);

  ASSERT_TRUE(DrvResetPDEV(H(oldPdev), H(newPdev)));
  // A sheet that cannot go on is sent, and counted, before the new record
  // takes over.
  EXPECT_EQ(newPdev->PageCounter, GetParam().continues ? 3u : 4u);
  EXPECT_EQ(newPdev->JobId, 17u);
  EXPECT_EQ(newPdev->JobFlags & (kJobTakenOver | kJobDocumentStarted | kJobHeaderSent),
            kJobTakenOver | kJobDocumentStarted | kJobHeaderSent);
  EXPECT_EQ(newPdev->DevMode.Private.BrushFlags, 8);
  EXPECT_EQ(newPdev->DevMode.Private.ManualDuplexPageCount, 6);
  ASSERT_NE(newPdev->JobInfoTexts[2].Text, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(newPdev->JobInfoTexts[2].Text), info);
  // The text moves rather than being copied. The old pointer must be null, or both records would
  // free the same block.
  EXPECT_EQ(oldPdev->JobInfoTexts[2].Text, nullptr);
  EXPECT_EQ((newPdev->JobFlags & kJobPageSettingsChanged) != 0, GetParam().pageSettingsChanged);
  // The old record is marked as well as the new one.
  EXPECT_EQ((oldPdev->JobFlags & kJobPageSettingsChanged) != 0, GetParam().pageSettingsChanged);
  EXPECT_EQ(newPdev->DuplexSide, GetParam().pageSettingsChanged ? 0 : 0x10000);
  if (GetParam().continues) {
    EXPECT_EQ(newPdev->SheetPageCount, 2u);
    // Both records carry the mark: the old one must leave the planes alone when its surface goes,
    // and the new one must adopt them instead of allocating.
    EXPECT_TRUE(oldPdev->JobFlags & kJobPlanesHandedOver);
    EXPECT_TRUE(newPdev->JobFlags & kJobPlanesHandedOver);
    for (int i = 0; i < kPlaneCount; ++i) EXPECT_EQ(newPdev->PlaneBuffers[i], planes[i]) << i;
  } else {
    EXPECT_EQ(newPdev->SheetPageCount, 0u);  // the two pages went out as a sheet of their own
    // The job is still open here, so the one page record found was written during the reset
    // itself.
    EXPECT_EQ(PagesEnded(job), 1);
    EXPECT_FALSE(oldPdev->JobFlags & kJobPlanesHandedOver);
    EXPECT_FALSE(newPdev->JobFlags & kJobPlanesHandedOver);
    for (BYTE* plane : newPdev->PlaneBuffers) EXPECT_EQ(plane, nullptr);
  }

  // The engine's order: the old record goes, the new one gets its surface.
  DrvDisableSurface(H(oldPdev));
  // The surface goes before its record. The planes handed over must outlive both calls, as the ink
  // check below shows.
  DrvDisablePDEV(H(oldPdev));
  ASSERT_NE(DrvEnableSurface(H(newPdev)), nullptr);
  // Enabling the surface uses up the mark; from then on the new record holds its planes like any
  // other.
  EXPECT_FALSE(newPdev->JobFlags & kJobPlanesHandedOver);
  if (GetParam().continues) {
    EXPECT_EQ(newPdev->PlaneBuffers[kPlaneBlack], planes[kPlaneBlack]);
    // The same pointer alone would not be enough: the byte shows that the adopted plane was not
    // cleared, so the placed pages are still on the sheet.
    EXPECT_EQ(newPdev->PlaneBuffers[kPlaneBlack][0], 0x5A);
  }
  if (GetParam().continues) {
    // Tearing down the old record must not send the running sheet either, so the job still holds
    // no finished page.
    EXPECT_EQ(PagesEnded(job), 0);
  }
  Disable(newPdev);
  EndDocPrinter(printer);
  DrvDisableDriver();
  EXPECT_EQ(PlatformLiveBlockCount(), blocks);
}

// Each case departs from FourUp in one respect, so a failure points at one comparison in the
// reset. The names become part of the test names, where gtest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Changes, NupResetTest,
    ::testing::Values(
        ResetCase{"OrientationOnly", [](DEVMODEW& d, PrivateDevMode&) { d.dmOrientation = DMORIENT_LANDSCAPE; }, true,
                  false},
        ResetCase{"CopiesOnly",
                  [](DEVMODEW& d, PrivateDevMode&) {
                    // FourUp does not set this bit, so the case has to set it along with the
                    // value. The colour case does the same with DM_COLOR.
                    d.dmFields |= DM_COPIES;
                    d.dmCopies = 3;
                  },
                  true, false},
        ResetCase{"OtherPaper", [](DEVMODEW& d, PrivateDevMode&) { d.dmPaperSize = kLetter; }, false, true},
        ResetCase{"OtherGrid",
                  [](DEVMODEW&, PrivateDevMode& p) {
                    p.NupIndex = 1;
                    p.PagesPerSheet = 2;
                    p.NupRows = 1;
                    p.NupColumns = 2;
                  },
                  false, false},
        ResetCase{"MonochromeNow",
                  [](DEVMODEW& d, PrivateDevMode&) {
                    d.dmFields |= DM_COLOR;
                    d.dmColor = DMCOLOR_MONOCHROME;
                  },
                  false, false},
        ResetCase{"BandingModeNow",
                  [](DEVMODEW&, PrivateDevMode& p) { p.RenderFlags |= ROP_MULTICOLOR_BIT; }, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

class ResetTest : public zdtest::RenderMachine {};

TEST_F(ResetTest, OtherQualityEndsTheSheet) {
  auto fourUp = [](DEVMODEW& d, PrivateDevMode& p) {
    d.dmFields |= DM_PAPERSIZE;
    d.dmPaperSize = kA4;
    SetFourUp(p);
  };
  DriverDevMode before = DevModeOf(kCl4100, fourUp);
  EnabledDevice oldDevice = Enable(kCl4100, &before);
  ASSERT_NE(oldDevice.pdev, nullptr);
  DriverDevMode after = before;
  after.Public.dmFields |= DM_PRINTQUALITY;
  // Picks a quality that differs from whatever the default is: -1 becomes -2, and any other value
  // becomes -1.
  after.Public.dmPrintQuality = static_cast<SHORT>(before.Public.dmPrintQuality == -1 ? -2 : -1);
  EnabledDevice newDevice = Enable(kCl4100, &after);
  ASSERT_NE(newDevice.pdev, nullptr);
  // Compares the records rather than the DEVMODEs passed in, so the test stops if enabling has
  // levelled out the difference it depends on.
  ASSERT_NE(newDevice.pdev->DevMode.Public.dmPrintQuality, oldDevice.pdev->DevMode.Public.dmPrintQuality);
  ASSERT_NE(DrvEnableSurface(H(oldDevice.pdev)), nullptr);
  const DWORD job = StartRawJob(oldDevice.pdev);
  oldDevice.pdev->JobFlags |= kJobDocumentStarted;
  oldDevice.pdev->SheetPageCount = 1;
  ASSERT_TRUE(DrvResetPDEV(H(oldDevice.pdev), H(newDevice.pdev)));
  EXPECT_FALSE(newDevice.pdev->JobFlags & kJobPlanesHandedOver);
  EXPECT_EQ(newDevice.pdev->SheetPageCount, 0u);
  EXPECT_EQ(PagesEnded(job), 1);
  // The handle is read from the old record, so the job has to end before that record is disabled.
  EndDocPrinter(oldDevice.pdev->PrinterHandle);
  Disable(oldDevice.pdev);
  Disable(newDevice.pdev);
}

TEST_F(ResetTest, WithoutADocumentOnlyTheBrushFlagsMove) {
  EnabledDevice oldDevice = Enable(kCl4100);
  EnabledDevice newDevice = Enable(kCl4100);
  ASSERT_NE(oldDevice.pdev, nullptr);
  ASSERT_NE(newDevice.pdev, nullptr);
  oldDevice.pdev->DevMode.Private.BrushFlags = 8;
  // No document has been started, so this count must stay behind and the new record keeps 0.
  oldDevice.pdev->PageCounter = 4;
  newDevice.pdev->DevMode.Private.BrushFlags = 0;
  ASSERT_TRUE(DrvResetPDEV(H(oldDevice.pdev), H(newDevice.pdev)));
  EXPECT_EQ(newDevice.pdev->DevMode.Private.BrushFlags, 8);
  EXPECT_EQ(newDevice.pdev->PageCounter, 0u);
  EXPECT_FALSE(newDevice.pdev->JobFlags & kJobTakenOver);
  // A new DEVMODE that asks for bit 1 keeps its own word.
  newDevice.pdev->DevMode.Private.BrushFlags = 2;
  ASSERT_TRUE(DrvResetPDEV(H(oldDevice.pdev), H(newDevice.pdev)));
  // The result is 2 and not 10: the old word replaces the new one or is left out, but the two are
  // never merged.
  EXPECT_EQ(newDevice.pdev->DevMode.Private.BrushFlags, 2);
  DrvDisablePDEV(H(oldDevice.pdev));
  DrvDisablePDEV(H(newDevice.pdev));
}

// A new record that never gets its surface still frees the planes it took.
TEST_F(ResetTest, HandedOverPlanesAreFreedWithTheRecordThatHoldsThem) {
  LONG blocks = PlatformLiveBlockCount();
  auto fourUp = [](DEVMODEW&, PrivateDevMode& p) {
    SetFourUp(p);
  };
  DriverDevMode devmode = DevModeOf(kCl4100, fourUp);
  EnabledDevice oldDevice = Enable(kCl4100, &devmode);
  EnabledDevice newDevice = Enable(kCl4100, &devmode);
  ASSERT_NE(oldDevice.pdev, nullptr);
  ASSERT_NE(newDevice.pdev, nullptr);
  ASSERT_NE(DrvEnableSurface(H(oldDevice.pdev)), nullptr);
  // No spooler job is opened. The two DEVMODEs are the same, so the sheet goes on and nothing has
  // to be sent.
  oldDevice.pdev->JobFlags |= kJobDocumentStarted;
  oldDevice.pdev->SheetPageCount = 3;
  ASSERT_TRUE(DrvResetPDEV(H(oldDevice.pdev), H(newDevice.pdev)));
  ASSERT_TRUE(newDevice.pdev->JobFlags & kJobPlanesHandedOver);
  Disable(oldDevice.pdev);
  // Only the record is disabled, since it never had a surface. Its planes must be freed on this
  // path too, or the block count below stays too high.
  DrvDisablePDEV(H(newDevice.pdev));
  DrvDisableDriver();
  EXPECT_EQ(PlatformLiveBlockCount(), blocks);
}

// Colour transforms the old record keeps once for two slots reach the new
// one with their bytes, as one copy again, and every block is freed once.
TEST_F(ResetTest, SharedColourTransformsAreCopiedOnceAndFreedOnce) {
  // Set before the count is taken and before the module is loaded, so the setting itself is not
  // part of the block balance.
  SetPrinterText(kCl4100, u"ColorModule3", u"ZDHGCMSU.DLL");
  LONG blocks = PlatformLiveBlockCount();
  EnabledDevice oldDevice = Enable(kCl4100);
  EnabledDevice newDevice = Enable(kCl4100);
  ASSERT_NE(oldDevice.pdev, nullptr);
  ASSERT_NE(newDevice.pdev, nullptr);
  ASSERT_TRUE(LoadColorModule(oldDevice.pdev));
  ColorModuleBlock& a = oldDevice.pdev->ColorModules;
  ColorModuleBlock& b = newDevice.pdev->ColorModules;
  const BYTE shared[] = {1, 2, 3, 4, 5}, own[] = {9, 8, 7};
  // Slots 0 and 1 hold one pointer, slot 3 a block of its own, and slot 2 stays empty. That covers
  // sharing, a single owner and no transform in one reset.
  a.ColorBlobs[0] = a.ColorBlobs[1] = DuplicateBlock(shared, sizeof shared);
  a.ColorBlobSizes[0] = a.ColorBlobSizes[1] = sizeof shared;
  a.ColorBlobs[3] = DuplicateBlock(own, sizeof own);
  a.ColorBlobSizes[3] = sizeof own;
  // These two slots also share one block, which the reset must free once although it meets the
  // pointer twice.
  b.ColorBlobs[2] = b.ColorBlobs[3] = DuplicateBlock(own, sizeof own);  // replaced by the reset
  b.ColorBlobSizes[2] = b.ColorBlobSizes[3] = sizeof own;
  ASSERT_NE(DrvEnableSurface(H(oldDevice.pdev)), nullptr);
  oldDevice.pdev->JobFlags |= kJobDocumentStarted;
  ASSERT_TRUE(DrvResetPDEV(H(oldDevice.pdev), H(newDevice.pdev)));
  ASSERT_NE(b.ColorBlobs[0], nullptr);
  // The old record still owns its block and frees it later, so the new one needs a different
  // address.
  EXPECT_NE(b.ColorBlobs[0], a.ColorBlobs[0]);
  EXPECT_EQ(b.ColorBlobs[1], b.ColorBlobs[0]);
  EXPECT_EQ(b.ColorBlobSizes[1], sizeof shared);
  EXPECT_EQ(std::memcmp(b.ColorBlobs[1], shared, sizeof shared), 0);
  // A slot that is empty in the old record becomes empty in the new one, rather than keeping the
  // new record's earlier block.
  EXPECT_EQ(b.ColorBlobs[2], nullptr);
  ASSERT_NE(b.ColorBlobs[3], nullptr);
  EXPECT_NE(b.ColorBlobs[3], b.ColorBlobs[0]);
  EXPECT_EQ(std::memcmp(b.ColorBlobs[3], own, sizeof own), 0);
  UnloadColorModule(newDevice.pdev);  // the blobs go with the module
  // The pointers must be null after unloading, because the record is disabled afterwards and would
  // otherwise find freed blocks.
  for (BYTE* kept : b.ColorBlobs) EXPECT_EQ(kept, nullptr);
  Disable(oldDevice.pdev);
  DrvDisablePDEV(H(newDevice.pdev));
  DrvDisableDriver();
  EXPECT_EQ(PlatformLiveBlockCount(), blocks);
}

// A monochrome screen set has only its black plane; it is handed over as
// soon as that plane is built.
TEST_F(ResetTest, HandsOverTheScreenSetsThatAreBuilt) {
  EnabledDevice oldDevice = Enable(kMl3200);
  EnabledDevice newDevice = Enable(kMl3200);
  RenderPdev* oldPdev = oldDevice.pdev;
  RenderPdev* newPdev = newDevice.pdev;
  ASSERT_NE(oldPdev, nullptr);
  ASSERT_NE(newPdev, nullptr);
  const BuiltinScreenTable* mono = SelectMonoScreens(oldPdev);
  ASSERT_NE(mono, nullptr);
  BuildScreenSet(&oldPdev->HalftoneScreenSet[kScreenSetMonoGraphics], mono, SCREEN_CURVE_MONO, 0, 0, 0);
  BuildScreenSet(&oldPdev->HalftoneScreenSet[kScreenSetMonoImage], mono, SCREEN_CURVE_MONO, 0, 0, 0);
  ASSERT_TRUE(ScreenSetIsBuilt(&oldPdev->HalftoneScreenSet[kScreenSetMonoGraphics]));
  // The set is built yet lacks planes, so a reset that asked for all planes would skip it. This
  // line makes sure the test really covers that state.
  ASSERT_FALSE(ScreenSetHasAllPlanes(&oldPdev->HalftoneScreenSet[kScreenSetMonoGraphics]));
  oldPdev->JobFlags |= kJobDocumentStarted;
  ASSERT_TRUE(DrvResetPDEV(H(oldPdev), H(newPdev)));
  for (int set : {kScreenSetMonoGraphics, kScreenSetMonoImage}) {
    const PlaneScreen& from = oldPdev->HalftoneScreenSet[set].planes[kScreenPlaneBlack];
    const PlaneScreen& to = newPdev->HalftoneScreenSet[set].planes[kScreenPlaneBlack];
    ASSERT_NE(to.thresholds, nullptr) << set;
    EXPECT_NE(to.thresholds, from.thresholds);  // a copy of its own
    ASSERT_EQ(to.cellWidth, from.cellWidth);
    ASSERT_EQ(to.cellHeight, from.cellHeight);
    // The cell size is the byte count of the thresholds. Widening the first factor to size_t does
    // the multiplication in that type.
    EXPECT_EQ(std::memcmp(to.thresholds, from.thresholds, size_t{from.cellWidth} * from.cellHeight), 0);
  }
  EXPECT_EQ(newPdev->MonoScreenRepeat, oldPdev->MonoScreenRepeat);
  // A set the old record never built must not look built in the new one.
  EXPECT_FALSE(ScreenSetIsBuilt(&newPdev->HalftoneScreenSet[kScreenSetColorGraphics]));
  DrvDisablePDEV(H(oldPdev));
  DrvDisablePDEV(H(newPdev));
}

}  // namespace
