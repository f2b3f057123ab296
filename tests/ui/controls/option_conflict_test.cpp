// The option-conflict check on the CL4100 sample model with feature masks
// set by each case: the conflicts found, the rows the dialog offers and the
// resolutions its OK applies, the custom-size limits, and the dialog run
// from the sample DialogLibrary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/system/module.h"
#include "platform/window/dialog.h"
#include "platform/window/listview.h"
#include <filesystem>
#include "settings/capability_lookups.h"
#include "settings/model_database.h"
#include "interfaces/private_devmode.h"
#include "tests/settings/sample_models_fixture.h"
#include "ui/controls/custom_controls.h"
#include "ui/controls/option_conflict.h"

namespace {

constexpr const char16_t* kCl4100 = u"VEK CL4100 QC";
constexpr DWORD kAll = 0x5F0F01FFu;  // every source, output and finishing bit
constexpr INT kA4Row = 0, kCustomRow = 10;

DWORD Reason(WORD item, WORD value) { return (static_cast<DWORD>(value) << 16) | item; }
DWORD Rows(std::initializer_list<int> rows) {
  DWORD r = 0;
  for (int x : rows) r |= 1u << x;
  return r;
}

class ConflictTest : public zdtest::SampleModelsTest {
 protected:
  ConflictTest() : SampleModelsTest({kCl4100}) {}
  void SetUp() override {
    SampleModelsTest::SetUp();
    if (HasFatalFailure()) return;
    record_ = FindModelRecord(kCl4100);
    ASSERT_NE(record_, nullptr);
    const ModelCaps* caps = GetModelCaps(kCl4100);
    ASSERT_NE(caps, nullptr);
    // The sheet's record as the property sheet builds it: a zero-filled
    // block with its copy of the model's ModelCaps and the working DEVMODE.
    sheet_ = std::make_unique<SheetContext>();
    std::memset(sheet_.get(), 0, sizeof(SheetContext));
    sheet_->Caps = *caps;
    caps_ = &sheet_->Caps;
    caps_->modelId = 16;
    Masks(kAll, kAll);
    dm_ = &sheet_->WorkingDevMode.Public;
    dm_->dmSize = sizeof(DEVMODEW);
    dm_->dmDriverExtra = sizeof(PrivateDevMode);
    dm_->dmPaperSize = 9;
    dm_->dmCopies = 1;
    dm_->dmDuplex = 1;
    dm_->dmDefaultSource = 1;
    p_ = &sheet_->WorkingDevMode.Private;
    p_->OutputBin = 1;
    sheet_->DevMode = dm_;
    sheet_->PrivateDm = p_;
  }
  // The working DEVMODE's bytes.
  std::vector<BYTE> Working() const {
    const BYTE* b = reinterpret_cast<const BYTE*>(&sheet_->WorkingDevMode);
    return std::vector<BYTE>(b, b + sizeof(DriverDevMode));
  }
  // The masks of every paper row and media type of the model.
  void Masks(DWORD paper, DWORD media) {
    std::fill(std::begin(record_->sourceMasks), std::end(record_->sourceMasks), paper);
    for (auto& row : record_->mediaRows) row.mask = media;
  }
  DWORD Find(INT row, SHORT source, SHORT output, LONG layout = 0, DWORD finishing = 0, WORD feed = 0,
             WORD deviceOption = 0) {
    return FindOptionConflicts(sheet_.get(), row, source, static_cast<WORD>(p_->MediaType & 0xF),
                               static_cast<WORD>(dm_->dmDuplex), output, layout, deviceOption, feed, finishing);
  }
  ModelRecord* record_ = nullptr;
  ModelCaps* caps_ = nullptr;  // the sheet's copy
  DEVMODEW* dm_ = nullptr;
  PrivateDevMode* p_ = nullptr;
  std::unique_ptr<SheetContext> sheet_;
};

TEST_F(ConflictTest, ConflictsFoundAndTheRowsOffered) {
  // Nothing in the way.
  sheet_->ChangeReason = Reason(CHANGE_PAPER_SIZE, 9);
  EXPECT_EQ(Find(kA4Row, 1, 1), 0u);

  // A paper that the chosen source cannot feed, the paper changing: the
  // source goes to 4, the paper stays.
  Masks(kAll & ~0x1u, kAll);
  EXPECT_EQ(Find(kA4Row, 1, 1), 0x1u);
  EXPECT_EQ(ConflictRows(0x1, sheet_->ChangeReason), Rows({kRowSourceTo4}));

  // Two-sided with pages per sheet, the pages per sheet changing.
  Masks(kAll, kAll);
  dm_->dmDuplex = 2;
  p_->NupIndex = 1;
  sheet_->ChangeReason = Reason(CHANGE_PAGES_PER_SHEET, 1);
  EXPECT_EQ(Find(kA4Row, 1, 1), 0x10000000u);
  EXPECT_EQ(ConflictRows(0x10000000, sheet_->ChangeReason), Rows({kRowTwoSidedOff}));
  // The same when two-sided printing came first: the layout being chosen
  // (item 3, two pages per sheet) counts, not the DEVMODE's one page.
  p_->NupIndex = 0;
  EXPECT_EQ(Find(kA4Row, 1, 1, 3), 0x10000000u);
  EXPECT_EQ(Find(kA4Row, 1, 1, 0), 0u);
  dm_->dmDuplex = 1;

  // Output 17 on a paper without FIN U and a media with STK D: 0x400000
  // only; the media changing lists paper to default and output to 0.
  Masks(kAll & ~0x40000u, kAll);
  sheet_->ChangeReason = Reason(CHANGE_MEDIA_TYPE, 0);
  EXPECT_EQ(Find(kA4Row, 1, 17), 0x400000u);
  EXPECT_EQ(ConflictRows(0x400000, sheet_->ChangeReason), Rows({kRowPaperToDefault, kRowOutputTo0}));
  // The same media without STK D adds the media row's bit.
  Masks(kAll & ~0x40000u, kAll & ~0x20000u);
  EXPECT_EQ(Find(kA4Row, 1, 17), 0x400400u);

  // dmDuplex 0 (the field not set) prints one-sided: copies and a media
  // without two-sided printing are no conflict.
  Masks(kAll, kAll & ~0x100u);
  dm_->dmDuplex = 0;
  dm_->dmCopies = 2;
  sheet_->ChangeReason = Reason(CHANGE_MEDIA_TYPE, 0);
  EXPECT_EQ(Find(kA4Row, 1, 1), 0u);
  dm_->dmDuplex = 3;
  EXPECT_EQ(Find(kA4Row, 1, 1), 0x40000200u);
  dm_->dmDuplex = 1;

  // Copies with a booklet always offer copies to 1.
  Masks(kAll, kAll);
  dm_->dmCopies = 3;
  sheet_->ChangeReason = Reason(CHANGE_BOOKLET, 1);
  DWORD m = Find(kA4Row, 1, 1, 1);
  EXPECT_EQ(m, 0x40000000u);
  EXPECT_NE(ConflictRows(m, sheet_->ChangeReason) & Rows({kRowCopiesTo1}), 0u);
  // With the duplex unit installed the printer prints the copies itself:
  // only the driver's own two-sided printing takes one copy.
  EXPECT_EQ(Find(kA4Row, 1, 1, 1, 0, 0, DEVICE_OPTION_DUPLEX), 0u);
  dm_->dmCopies = 1;

  // A booklet with finishing; the output-and-finishing rule's row depends on
  // the new value.
  EXPECT_EQ(Find(kA4Row, 1, 1, 1, 0x20000), 0x200000u);
  EXPECT_EQ(ConflictRows(0x40000, Reason(CHANGE_BINDING, 2)), Rows({kRowOutputTo18}));
  EXPECT_EQ(ConflictRows(0x40000, Reason(CHANGE_BINDING, 5)), Rows({kRowOutputSwitch}));
  EXPECT_EQ(ConflictRows(0x40000, Reason(CHANGE_OUTPUT, 0)), Rows({kRowFinishingNone}));
  // Feed and finishing: the finishing row is not offered when the source
  // changes.
  EXPECT_EQ(ConflictRows(0x20000, Reason(CHANGE_PAPER_SOURCE, 4)), Rows({kRowFeedToggle}));
}

// Without the duplex unit a booklet is the driver's manual two-sided job,
// which only tray 1 feeds: another source conflicts with it, and the
// dialog offers tray 1 while the booklet is chosen, the normal layout while
// the source is. With the unit the printer feeds a booklet from any source
// but the front tray of a model whose front tray prints no two-sided.
TEST_F(ConflictTest, AManualBookletTakesTrayOne) {
  Masks(kAll, kAll);
  sheet_->ChangeReason = Reason(CHANGE_BOOKLET, 1);
  EXPECT_EQ(Find(kA4Row, 1, 1, 1), 0u);
  for (SHORT source : {7, 4, 259}) {
    SCOPED_TRACE(source);
    EXPECT_EQ(Find(kA4Row, source, 1, 1), kConflictManualBookletSource);
    EXPECT_EQ(ConflictRows(kConflictManualBookletSource, sheet_->ChangeReason), Rows({kRowSourceTo1}));
    EXPECT_EQ(ConflictRows(kConflictManualBookletSource, Reason(CHANGE_PAPER_SOURCE, source)),
              Rows({kRowLayoutNormal}));
  }
  EXPECT_EQ(Find(kA4Row, 7, 1, 1, 0, 0, DEVICE_OPTION_DUPLEX), 0u);
  EXPECT_EQ(Find(kA4Row, 4, 1, 1, 0, 0, DEVICE_OPTION_DUPLEX), 0x100u);
  dm_->dmDefaultSource = 7;
  ApplyConflictRows(sheet_.get(), Rows({kRowSourceTo1}));
  EXPECT_EQ(dm_->dmDefaultSource, 1);
}

TEST_F(ConflictTest, CustomSizeLimitsOfTheModelClasses) {
  struct Case {
    SHORT modelClass, width, length;
    INT source, inch;
    bool fit;
    INT within;
  } cases[] = {
      {16, 1000, 1480, 1, 0, false, 0},   // below 1050
      {16, 1050, 1480, 1, 0, false, 1},
      {16, 1049, 1480, 1, 1, false, 1},   // one below the minimum in inches counts as it
      {16, 1049, 1480, 1, 0, false, 0},
      {16, 1100, 1479, 1, 0, true, 1},    // fit to page: 1479 counts as 1480
      {16, 1100, 1479, 1, 0, false, 0},
      {16, 1400, 3000, 259, 0, false, 0}, // source 259 starts at 1480
      {16, 1400, 3000, 4, 0, false, 1},   // no limits for source 4
      {23, 1000, 1480, 1, 0, false, 1},
      {1, 3000, 4500, 7, 0, false, 1},
      {5, 10, 10, 1, 0, false, 1},        // class 5 has no limits
  };
  for (const Case& c : cases) {
    caps_->modelId = c.modelClass;
    p_->PaperFlags = c.fit ? 1 : 0;
    EXPECT_EQ(CheckCustomSizeLimits(sheet_.get(), c.width, c.length, c.source, c.inch), c.within)
        << c.modelClass << " " << c.width << "x" << c.length << " source " << c.source;
  }
}

TEST_F(ConflictTest, SourceChangeOnACustomPaperBelowTheWidthAndTheItemsThatAreNoPaper) {
  dm_->dmPaperSize = 256;
  p_->UserPaperWidth = 1000;
  p_->UserPaperLength = 1480;
  sheet_->ChangeReason = Reason(CHANGE_PAPER_SOURCE, 1);
  EXPECT_EQ(Find(kCustomRow, 1, 1), 0x1u);
  EXPECT_EQ(ConflictRows(0x1, sheet_->ChangeReason), Rows({kRowPaperToDefault}));
  p_->UserPaperWidth = 1050;
  EXPECT_EQ(Find(kCustomRow, 1, 1), 0u);
  // A media change whose new value reads like a custom paper code is no
  // paper change: the paper checked is the DEVMODE's A4.
  dm_->dmPaperSize = 9;
  p_->UserPaperWidth = 500;
  sheet_->ChangeReason = Reason(CHANGE_MEDIA_TYPE, 256);
  EXPECT_EQ(Find(kA4Row, 1, 1), 0u);
  // The paper change itself is checked with its new paper.
  sheet_->ChangeReason = Reason(CHANGE_PAPER_SIZE, 256);
  EXPECT_EQ(Find(kA4Row, 1, 1), 0x1u);
}

TEST_F(ConflictTest, ResolutionsAreWrittenIntoTheDevMode) {
  p_->DeviceOption = 1;
  p_->OutputBin = 17;
  p_->LayoutMode = 1;
  p_->NupIndex = 2;
  p_->PagesPerSheet = 4;
  p_->FinishingFlags = 0x10001;
  p_->FeedFlags = 0x1;
  p_->CoverPrint = 1;
  p_->ColorDensity = 1;
  p_->SuperColor = 1;
  p_->MediaType = 0x23;
  dm_->dmPaperSize = 5;
  dm_->dmDuplex = 2;
  dm_->dmCopies = 4;
  sheet_->ConflictMask = 0;
  ApplyConflictRows(sheet_.get(), Rows({kRowPaperToA3, kRowSourceTo4, kRowMediaToPlain, kRowOutputSwitch, kRowLayoutNormal,
                                   kRowFeedToggle, kRowFinishingNone, kRowColorDensityOff, kRowSuperColorOff,
                                   kRowCopiesTo1, kRowFirstPageOtherOff}));
  EXPECT_EQ(dm_->dmPaperSize, 8);
  EXPECT_EQ(dm_->dmDefaultSource, 4);
  EXPECT_EQ(p_->MediaType, 0);
  EXPECT_EQ(p_->OutputBin, 0);  // with the finisher: 17 becomes 0
  EXPECT_EQ(p_->LayoutMode, 0);
  EXPECT_EQ(p_->PagesPerSheet, 1);
  EXPECT_EQ(p_->NupIndex, 0);
  EXPECT_EQ(dm_->dmDuplex, 1);  // layout normal also ends two-sided
  EXPECT_EQ(p_->FeedFlags, 0x3);
  EXPECT_EQ(p_->FinishingFlags, 0u);
  EXPECT_EQ(p_->ColorDensity, 0);
  EXPECT_EQ(p_->SuperColor, 0);
  EXPECT_EQ(dm_->dmCopies, 1);
  EXPECT_EQ(p_->CoverPrint, 0);
  // The first page's source and media with bit 0x20000000.
  p_->CoverSource = 7;
  p_->CoverPrintThick = 3;
  dm_->dmDefaultSource = 1;
  sheet_->ConflictMask = 0x20000000;
  ApplyConflictRows(sheet_.get(), Rows({kRowSourceTo4, kRowMediaToPlain}));
  EXPECT_EQ(p_->CoverSource, 4);
  EXPECT_EQ(p_->CoverPrintThick, 0);
  EXPECT_EQ(dm_->dmDefaultSource, 1);
  // Paper to default: the model's default paper with its size.
  dm_->dmPaperSize = 5;
  ApplyConflictRows(sheet_.get(), Rows({kRowPaperToDefault}));
  EXPECT_EQ(dm_->dmPaperSize, GetPaperCode(caps_, caps_->activePapers.defaultIndex));
  EXPECT_GT(dm_->dmPaperWidth, 0);
}

// The person in front of dialog 2200: answers it with one button.
WORD g_answer = IDCANCEL;
BOOL CALLBACK Answer(HWND modal, LPVOID) {
  if (!modal) return FALSE;
  PostMessageW(modal, WM_COMMAND, g_answer, 0);
  return TRUE;
}

TEST_F(ConflictTest, TheDialogAppliesOnOkAndLeavesAllOnCancel) {
  HMODULE dialogs = LoadLibraryExW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHKRLOC.DLL", nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(dialogs, nullptr);
  sheet_->DialogLib = dialogs;
  ASSERT_EQ(RegisterCustomControls(nullptr), 1);  // its template holds the picture control
  PlatformSetIdleHook(Answer, nullptr);
  Masks(kAll & ~0x1u, kAll);
  sheet_->ChangeReason = Reason(CHANGE_PAPER_SIZE, 9);
  std::vector<BYTE> before = Working();
  g_answer = IDCANCEL;
  EXPECT_EQ(CheckOptionConflicts(nullptr, sheet_.get(), kA4Row, 1, 0, 1, 1, 0, 0, 0, 0), IDCANCEL);
  EXPECT_EQ(Working(), before);
  EXPECT_EQ(sheet_->ConflictMask, 0x1u);
  g_answer = IDOK;
  EXPECT_EQ(CheckOptionConflicts(nullptr, sheet_.get(), kA4Row, 1, 0, 1, 1, 0, 0, 0, 0), IDOK);
  EXPECT_EQ(dm_->dmDefaultSource, 4);
  // The exclusive colour options.
  EXPECT_EQ(CheckExclusiveColorOptions(nullptr, sheet_.get(), 1, 0), 1);
  EXPECT_EQ(sheet_->ConflictMask, 0u);
  p_->ColorDensity = p_->SuperColor = 1;
  sheet_->ChangeReason = Reason(CHANGE_COLOR_SETTING, 1);
  EXPECT_EQ(CheckExclusiveColorOptions(nullptr, sheet_.get(), 1, 1), IDOK);
  EXPECT_EQ(sheet_->ConflictMask, 0x8000000u);
  EXPECT_EQ(p_->SuperColor, 0);
  EXPECT_EQ(p_->ColorDensity, 1);
  // Without the template the check refuses.
  sheet_->DialogLib = nullptr;
  EXPECT_EQ(CheckExclusiveColorOptions(nullptr, sheet_.get(), 1, 1), 0);
  PlatformSetIdleHook(nullptr, nullptr);
  FreeLibrary(dialogs);
}

// What the person saw in the dialog before pressing OK.
struct Seen {
  std::u16string title, header;
  std::vector<std::vector<std::u16string>> rows;
};
Seen* g_seen = nullptr;
BOOL CALLBACK ReadAndAccept(HWND modal, LPVOID) {
  if (!modal) return FALSE;
  WCHAR t[256] = {};
  GetWindowTextW(modal, t, 256);
  g_seen->title = t;
  GetDlgItemTextW(modal, 2211, t, 256);
  g_seen->header = t;
  HWND list = GetDlgItem(modal, 2212);
  LRESULT n = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
  for (LRESULT r = 0; r < n; ++r) {
    std::vector<std::u16string> row;
    for (int c = 0; c < 3; ++c) {
      WCHAR cell[256] = {};
      LVITEMW it{};
      it.iSubItem = c;
      it.pszText = cell;
      it.cchTextMax = 256;
      SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&it));
      row.push_back(cell);
    }
    g_seen->rows.push_back(row);
  }
  PostMessageW(modal, WM_COMMAND, IDOK, 0);
  return TRUE;
}

TEST_F(ConflictTest, TheDialogListsEachResolutionWithItsTexts) {
  const char16_t* path = u"C:\\Windows\\System32\\UICONFLICT.DLL";
  std::filesystem::copy_file(std::string(ZD_BIN_DIR) + "/ui_test.rsrc", Linux(path));
  HMODULE lib = LoadLibraryW(path);
  ASSERT_NE(lib, nullptr);
  sheet_->DialogLib = sheet_->StringLib = lib;
  ASSERT_EQ(RegisterCustomControls(nullptr), 1);  // as the sheet does when it is made
  Seen seen;
  g_seen = &seen;
  PlatformSetIdleHook(ReadAndAccept, nullptr);
  dm_->dmCopies = 3;
  sheet_->ChangeReason = Reason(CHANGE_PAPER_SIZE, 9);
  // Copies with two-sided printing, the paper changing.
  dm_->dmDuplex = 2;
  EXPECT_EQ(CheckOptionConflicts(nullptr, sheet_.get(), kA4Row, 1, 0, 2, 1, 0, 0, 0, 0), IDOK);
  EXPECT_EQ(seen.title, u"Option Conflict");
  EXPECT_EQ(seen.header, u"Changing the paper size needs these changes too:");
  ASSERT_EQ(seen.rows.size(), 1u);
  EXPECT_EQ(seen.rows[0], (std::vector<std::u16string>{u"Copies", u"3", u"1"}));
  EXPECT_EQ(dm_->dmCopies, 1);
  // Both colour options on, the colour setting changing.
  seen = Seen{};
  p_->ColorDensity = p_->SuperColor = 1;
  sheet_->ChangeReason = Reason(CHANGE_COLOR_SETTING, 1);
  EXPECT_EQ(CheckExclusiveColorOptions(nullptr, sheet_.get(), 1, 1), IDOK);
  ASSERT_EQ(seen.rows.size(), 1u);
  EXPECT_EQ(seen.rows[0], (std::vector<std::u16string>{u"Super colour", u"On", u"Off"}));
  PlatformSetIdleHook(nullptr, nullptr);
  g_seen = nullptr;
  FreeLibrary(lib);
}

}  // namespace
