// The defined overlays and the overlay dialogs on a sheet context of the
// sample machine: the [Defined Overlay] section read and written (damaged
// values and keys among them), the define dialog's ids, checks and
// buttons, the overlay dialog's choice of up to four overlays with OK and
// Cancel, and the test print's one-page job through the spooler and the
// rendering plug-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/spooler/spooler.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/listview.h"
#include "platform/window/window.h"
#include "settings/model_database.h"
#include "settings/resource_libraries.h"
#include "tests/settings/ui_printer_fixture.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/controls/custom_controls.h"
#include "ui/controls/group_defaults.h"
#include "ui/pages/overlay_dialog.h"
#include "ui/controls/overlay_store.h"
#include "ui/controls/sheet_context.h"

namespace {

using zdtest::Click;
using zdtest::g_steps;
using zdtest::kCl4100;
using zdtest::PlaySteps;

// The section of the driver settings file that holds the overlays. A key is the overlay's id in
// decimal and a value is name, form numbers, page option and page list with "!" between them: key
// 2 with "Invoice!7!4!1,3-5" has option 4 and pages 1,3-5.
const char16_t kSection[] = u"Defined Overlay";

// A copy of an OverlayRecord with its own strings, so that a test can keep and compare it after
// the list it came from is freed or loaded again.
struct Overlay {
  DWORD id;
  std::u16string name, forms;
  DWORD option;
  std::u16string pages;
};

// The tests share one sheet context: they fill its overlay list and slots, put a script into
// g_steps, open a dialog with Run and then compare list, slots and section. Run is modal and comes
// back when a step ends the dialog, so a script has to finish with OK or Cancel.
class OverlayTest : public zdtest::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    // A failed ASSERT in the base SetUp leaves that function alone, so it has to be asked for
    // here. TearDown still runs after an early return, which is why it tests frame_ and sheet_ for
    // null.
    if (HasFatalFailure()) return;
    Attach();
    // Zeroed memory, released with std::free in TearDown. The zero count in OverlayListHead also
    // tells TearDown that there is no list to free when SetUp stops before HandleListInit.
    sheet_ = static_cast<SheetContext*>(std::calloc(1, sizeof(SheetContext)));
    sheet_->WorkingDevMode = Default(kCl4100);
    // Both pointers lead into the sheet's own WorkingDevMode. A change made through DevMode or
    // PrivateDm therefore shows in WorkingDevMode, which the print test compares as a whole.
    sheet_->DevMode = &sheet_->WorkingDevMode.Public;
    sheet_->PrivateDm = &sheet_->WorkingDevMode.Private;
    sheet_->MayEdit = 1;
    sheet_->PrinterHandle = Open(kCl4100);
    const ModelCaps* caps = GetModelCaps(kCl4100);
    ASSERT_NE(caps, nullptr);
    sheet_->Caps = *caps;
    sheet_->OverlayList = &sheet_->OverlayListHead;
    // The list has to know its record size before anything is loaded or added, and OverlayList has
    // to point at the head that TearDown frees.
    HandleListInit(sheet_->OverlayList, sizeof(OverlayRecord));
    zdtest::OpenSheetLibraries(*sheet_);
    if (HasFatalFailure()) return;
    ASSERT_EQ(RegisterCustomControls(nullptr), 1);  // the add and remove buttons
    frame_ = zdtest::OpenOwnerFrame(u"ZdTestOverlayOwner", DefWindowProcW, 700, 600);
  }
  void TearDown() override {
    // The hook and the steps go first. The steps hold references to locals of the test body, which
    // has returned by now, so none may run while the window is being destroyed.
    PlatformSetIdleHook(nullptr, nullptr);
    zdtest::ClearSteps();
    if (frame_) DestroyWindow(frame_);
    if (sheet_) {
      if (sheet_->OverlayListHead.count) HandleListFreeAll(&sheet_->OverlayListHead);
      // The two library handles are stored in the sheet, so they are released before its memory
      // is.
      FreeResourceLibrary(sheet_->StringLib);
      FreeResourceLibrary(sheet_->DialogLib);
      std::free(sheet_);
    }
    UiPrinterTest::TearDown();
  }

  // The sheet goes to the dialog procedure as the creation parameter. The result is the value the
  // dialog ended with, here IDOK or IDCANCEL.
  INT_PTR Run(UINT templateId, DLGPROC proc) {
    return ResourceDialogBox(sheet_->DialogLib, templateId, frame_, proc, reinterpret_cast<LPARAM>(sheet_));
  }
  // Copies the overlays in list order, which is the order they were loaded or added and not the
  // order of their ids. A walk that cannot begin gives an empty vector.
  std::vector<Overlay> List() {
    std::vector<Overlay> out;
    HandleList* list = sheet_->OverlayList;
    if (!HandleListBeginWalk(list)) return out;
    while (auto* r = static_cast<OverlayRecord*>(HandleListNext(list)))
      out.push_back({r->Id, r->Name, r->FormNumbers, r->PageOption, r->PageList});
    return out;
  }
  // Returns the free slots too, as zeros, so the expected vectors have four numbers even when
  // fewer overlays are chosen.
  std::vector<DWORD> Slots() {
    DWORD s[kOverlaySlotCount];
    GetOverlaySlots(sheet_->PrivateDm, s);
    return std::vector<DWORD>(s, s + kOverlaySlotCount);
  }
  void SetSlots(std::vector<DWORD> ids) {
    // Pads a short list with zeros, which mark free slots: {1} is stored as 1, 0, 0, 0. The helper
    // does not close gaps, so a test can store {4, 0, 2} on purpose.
    ids.resize(kOverlaySlotCount);
    SetOverlaySlots(sheet_->PrivateDm, ids.data());
  }
  void Define(const std::vector<std::u16string>& names) {
    for (const auto& n : names) {
      // The record's id stays 0, as AddOverlay picks the id and returns it; 0 as the result means
      // refused. On an empty list three names get the ids 1, 2 and 4.
      OverlayRecord r{};
      lstrcpynW(r.Name, n.c_str(), kOverlayNameChars);
      lstrcpynW(r.FormNumbers, u"1", kOverlayFormNumberChars);
      ASSERT_NE(AddOverlay(sheet_->OverlayList, &r), 0u);
    }
  }
  std::u16string String(UINT id) {
    WCHAR text[512] = {};
    LoadResourceString(sheet_->StringLib, id, text, 512);
    return text;
  }
  // The recorded message boxes with that text.
  int Messages(UINT textId) {
    WCHAR buf[16384] = {};
    PlatformGetRecordedCalls(buf, 16384);
    // The bars on both sides make the text match a whole field of the record, so a message that is
    // merely part of a longer one is not counted. The count covers the calls since the record was
    // last cleared, so it can grow from one dialog run to the next.
    std::u16string calls = buf, text = u"|" + String(textId) + u"|";
    int n = 0;
    for (size_t at = calls.find(text); at != std::u16string::npos; at = calls.find(text, at + 1)) ++n;
    return n;
  }
  // Selects the items (by index) of a list view, as a click and Ctrl-clicks
  // do, and tells the dialog.
  static void Select(HWND dialog, int listId, const std::vector<int>& items) {
    HWND list = GetDlgItem(dialog, listId);
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED;
    // Item -1 addresses the whole list, and an empty state under the LVIS_SELECTED mask takes away
    // the old selection. Without this step the new items would be added to it.
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    for (int i : items) {
      LVITEMW it{};
      it.state = it.stateMask = LVIS_SELECTED;
      SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
    }
    // Setting item states is not a click, so the NM_CLICK is built and sent by hand. It names the
    // last item of the list given, or -1 when nothing is selected, as for a click on empty space.
    NMITEMACTIVATE n{};
    n.hdr.hwndFrom = list;
    n.hdr.idFrom = static_cast<UINT_PTR>(listId);
    n.hdr.code = NM_CLICK;
    n.iItem = items.empty() ? -1 : items.back();
    SendMessageW(dialog, WM_NOTIFY, static_cast<WPARAM>(listId), reinterpret_cast<LPARAM>(&n));
  }
  static std::vector<std::u16string> Column(HWND dialog, int listId, int column) {
    HWND list = GetDlgItem(dialog, listId);
    std::vector<std::u16string> out;
    const int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      // The buffer is cleared for each row, so a blank cell gives an empty string and not the text
      // of the row above.
      WCHAR text[300] = {};
      LVITEMW it{};
      it.iSubItem = column;
      it.pszText = text;
      it.cchTextMax = 300;
      SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
      out.push_back(text);
    }
    return out;
  }
  static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
  // Fills the define dialog's fields as the user types them.
  static void Fields(HWND dialog, const char16_t* name, const char16_t* forms, const char16_t* pages = u"") {
    SetDlgItemTextW(dialog, IDC_DEFINE_NAME, name);
    SetDlgItemTextW(dialog, IDC_DEFINE_FORMS, forms);
    SetDlgItemTextW(dialog, IDC_DEFINE_PAGE_LIST, pages);
    // Sent once the three fields are filled, so that the dialog judges them together when it sets
    // its buttons and picks the page option. The page list is empty unless the test gives one.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_DEFINE_NAME, EN_CHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_DEFINE_NAME)));
  }

  SheetContext* sheet_ = nullptr;
  HWND frame_ = nullptr;
};

// ---- The section.

TEST_F(OverlayTest, SectionReadsEachValueIntoItsFieldsAndSkipsKeysThatAreNoSingleBit) {
  // Longer than its field, like the forty nines of key 16. Both are expected to be cut, to 63 and
  // 31 characters, and the fields after them still to be read.
  const std::u16string longName(100, u'n');
  // Fields missing at the end read as empty or 0, and option 9 reads as 0. A key counts when it is
  // a whole decimal number with a single bit set in 32 bits: 2147483648 is the top bit, while 3
  // has two bits, 64x has a letter and 4294967296 needs a 33rd bit.
  struct Case {
    const char16_t* key;
    std::u16string value;
    bool kept;
    Overlay want;
  } cases[] = {
      {u"1", u"Letterhead!12,13!0!", true, {1, u"Letterhead", u"12,13", 0, u""}},
      {u"2", u"Invoice!7!4!1,3-5", true, {2, u"Invoice", u"7", 4, u"1,3-5"}},
      {u"4", u"No list!7!4", true, {4, u"No list", u"7", 4, u""}},
      {u"8", u"Only a name", true, {8, u"Only a name", u"", 0, u""}},
      {u"16", longName + u"!" + std::u16string(40, u'9') + u"!1!", true,
       {16, longName.substr(0, 63), std::u16string(31, u'9'), 1, u""}},
      {u"32", u"Option out of range!1!9!", true, {32, u"Option out of range", u"1", 0, u""}},
      {u"2147483648", u"Top bit!32767!3!", true, {0x80000000u, u"Top bit", u"32767", 3, u""}},
      {u"0", u"Zero!1!0!", false, {}},
      {u"3", u"Two bits!1!0!", false, {}},
      {u"abc", u"Letters!1!0!", false, {}},
      {u"64x", u"Trailing letter!1!0!", false, {}},
      {u"4294967296", u"Too large!1!0!", false, {}},
  };
  std::vector<Overlay> want;
  for (const Case& c : cases) {
    SetIni(kSection, c.key, c.value.c_str());
    if (c.kept) want.push_back(c.want);
  }
  // Damaged keys and values do not make the load fail: it returns 0 and leaves out the five bad
  // keys.
  ASSERT_EQ(LoadDefinedOverlays(sheet_), 0);
  std::vector<Overlay> got = List();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(platform::ToUtf8(want[i].name));
    EXPECT_EQ(got[i].id, want[i].id);
    EXPECT_EQ(got[i].name, want[i].name);
    EXPECT_EQ(got[i].forms, want[i].forms);
    EXPECT_EQ(got[i].option, want[i].option);
    EXPECT_EQ(got[i].pages, want[i].pages);
  }
  // Written back whole: the skipped keys are gone, each value in its form.
  SaveDefinedOverlays(sheet_);
  EXPECT_EQ(KeyNames(kSection, GetDriverSettingsIni()),
            (std::vector<std::u16string>{u"1", u"2", u"4", u"8", u"16", u"32", u"2147483648"}));
  EXPECT_EQ(Ini(kSection, u"2"), u"Invoice!7!4!1,3-5");
  // A value is written with its three separators even when fields are empty, so "Only a name"
  // comes back as "Only a name!!0!".
  EXPECT_EQ(Ini(kSection, u"8"), u"Only a name!!0!");
  EXPECT_EQ(Ini(kSection, u"2147483648"), u"Top bit!32767!3!");
  // The list is emptied before loading again, so the count that follows comes from the saved
  // section alone.
  HandleListFreeAll(sheet_->OverlayList);
  ASSERT_EQ(LoadDefinedOverlays(sheet_), 0);
  EXPECT_EQ(List().size(), want.size());
}

TEST_F(OverlayTest, SectionTakesAtMostThirtyTwoKeysAndARepeatedIdOnce) {
  for (int j = 0; j < 32; ++j) {
    // The shift is done in unsigned long long, since 1 << 31 does not fit a signed int. The keys
    // run from 1 to 2147483648, one for each bit of an id.
    const std::u16string key = platform::FromUtf8(std::to_string(1ull << j));
    SetIni(kSection, key.c_str(), u"x!1!0!");
  }
  // As text this is a 33rd key, but its number is 1, an id already in the list. The list stays at
  // 32, and with every bit taken the lowest free id is 0, which means none.
  SetIni(kSection, u"01", u"the same id as 1!1!0!");
  ASSERT_EQ(LoadDefinedOverlays(sheet_), 0);
  EXPECT_EQ(List().size(), 32u);
  EXPECT_EQ(LowestFreeOverlayId(sheet_->OverlayList), 0u);
  OverlayRecord r{};
  EXPECT_EQ(AddOverlay(sheet_->OverlayList, &r), 0u) << "a full list takes no more";
  // A missing section is an empty list.
  WritePrivateProfileStringW(kSection, nullptr, nullptr, GetDriverSettingsIni());
  HandleListFreeAll(sheet_->OverlayList);
  ASSERT_EQ(LoadDefinedOverlays(sheet_), 0);
  EXPECT_TRUE(List().empty());
}

TEST_F(OverlayTest, SlotsTakeFourIdsAndMoveDownWhenOneGoes) {
  PrivateDevMode* pd = sheet_->PrivateDm;
  SetSlots({});
  // The second 4 reports success although it takes no second slot: five calls leave 4, 1, 8, 2.
  // The slots are then full and 16 is refused.
  for (DWORD id : {4u, 1u, 4u, 8u, 2u}) EXPECT_TRUE(AddOverlaySlot(pd, id));
  EXPECT_EQ(Slots(), (std::vector<DWORD>{4, 1, 8, 2}));
  EXPECT_FALSE(AddOverlaySlot(pd, 16));
  EXPECT_TRUE(RemoveOverlaySlot(pd, 1));
  EXPECT_EQ(Slots(), (std::vector<DWORD>{4, 8, 2, 0}));
  EXPECT_FALSE(RemoveOverlaySlot(pd, 1));
  EXPECT_TRUE(OverlayInSlots(pd, 2));
  // A gap stored on purpose. Counting and searching stop at the first 0, so the 2 behind it is not
  // found and the count is 1. That is why removing an id has to move the later ones down.
  SetSlots({4, 0, 2});
  EXPECT_FALSE(OverlayInSlots(pd, 2)) << "the first free slot ends the list";
  EXPECT_EQ(CountOverlaySlots(pd), 1);
}

// ---- The define dialog.

TEST_F(OverlayTest, FormNumbersAreCheckedAndWrittenBackWithCommas) {
  // Blanks and commas both separate, runs of them count once, and leading zeros go. Up to three
  // numbers from 0 to 32767 pass. The twenty nines must be reported as too large and not wrap
  // round to a small number. An empty text and one with separators alone have different faults.
  struct Case {
    const char16_t* text;
    UINT fault;
    const char16_t* written;
  } cases[] = {
      {u"1 2 3", 0, u"1,2,3"},          {u" 7, ,12,", 0, u"7,12"},
      {u"0,32767", 0, u"0,32767"},      {u"007", 0, u"7"},
      {u"1,2,3,4", IDS_OVERLAY_FORMS_TOO_MANY, nullptr},
      {u"40000", IDS_OVERLAY_FORMS_TOO_LARGE, nullptr},
      {u"99999999999999999999", IDS_OVERLAY_FORMS_TOO_LARGE, nullptr},
      {u"12a", IDS_OVERLAY_FORMS_BAD_CHAR, nullptr},
      {u"-1", IDS_OVERLAY_FORMS_BAD_CHAR, nullptr},
      {u" , ,", IDS_OVERLAY_FORMS_NONE, nullptr},
      {u"", IDS_OVERLAY_FORMS_EMPTY, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.text));
    WCHAR text[kOverlayFormNumberChars] = {};
    lstrcpynW(text, c.text, kOverlayFormNumberChars);
    EXPECT_EQ(NormalizeFormNumbers(text, kOverlayFormNumberChars), c.fault);
    // The text is rewritten in place when it passes. After a fault it has to be as the user typed
    // it, so the input itself is the expected value there.
    EXPECT_EQ(std::u16string(text), c.written ? c.written : c.text);
  }
}

TEST_F(OverlayTest, DefiningThreeGivesIdsOneTwoFourAndADeletedIdIsTakenAgain) {
  g_steps = {
      [&](HWND d) {
        EXPECT_FALSE(Enabled(d, IDC_DEFINE_DELETE));
        EXPECT_FALSE(Enabled(d, IDC_DEFINE_CHANGE));
        for (const char16_t* n : {u"First", u"Second", u"Third"}) {
          Fields(d, n, u"1 2");
          Click(d, IDC_DEFINE_ADD);
        }
        EXPECT_EQ(Column(d, IDC_DEFINE_LIST, 0), (std::vector<std::u16string>{u"First", u"Second", u"Third"}));
        EXPECT_EQ(Column(d, IDC_DEFINE_LIST, 1)[0], String(IDS_OVERLAY_PAGES_FIRST));
        // A search from -1 gives the first selected row, counted from 0, so 2 is the third
        // overlay.
        EXPECT_EQ(SendDlgItemMessageW(d, IDC_DEFINE_LIST, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2)
            << "the new overlay is selected";
        // Selecting Second loads it into the fields; deleting it empties them and frees id 2.
        // Fourth then takes 2, the lowest free id, and not 8.
        Select(d, IDC_DEFINE_LIST, {1});
        EXPECT_EQ(zdtest::Text(d, IDC_DEFINE_NAME), u"Second");
        EXPECT_TRUE(Enabled(d, IDC_DEFINE_DELETE));
        Click(d, IDC_DEFINE_DELETE);
        EXPECT_EQ(zdtest::Text(d, IDC_DEFINE_NAME), u"");
        Fields(d, u"Fourth", u"5", u"3,1-2");
        EXPECT_EQ(SendDlgItemMessageW(d, IDC_DEFINE_PAGES, CB_GETCURSEL, 0, 0), 4) << "a page list chooses its option";
        Click(d, IDC_DEFINE_ADD);
        // The page list is put in order and joined as the overlay is added: "3,1-2" covers the
        // pages 1, 2 and 3 and becomes "1-3".
        EXPECT_EQ(zdtest::Text(d, IDC_DEFINE_PAGE_LIST), u"1-3");
        Click(d, IDOK);
      },
  };
  EXPECT_EQ(Run(IDD_OVERLAY_DEFINE, OverlayDefineDlgProc), IDOK);
  std::vector<Overlay> got = List();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].id, 1u);
  EXPECT_EQ(got[1].id, 4u);
  // The reused id stands last because a new overlay goes to the end of the list. The section's
  // keys follow the list, 1, 4, 2, and not the size of the ids.
  EXPECT_EQ(got[2].id, 2u);
  EXPECT_EQ(got[2].name, u"Fourth");
  EXPECT_EQ(got[2].option, 4u);
  EXPECT_EQ(got[2].pages, u"1-3");
  EXPECT_EQ(got[0].forms, u"1,2");
  // The section is written at OK.
  EXPECT_EQ(KeyNames(kSection, GetDriverSettingsIni()), (std::vector<std::u16string>{u"1", u"4", u"2"}));
  EXPECT_EQ(Ini(kSection, u"2"), u"Fourth!5!4!1-3");
}

TEST_F(OverlayTest, BadFieldsAreRefusedWithTheirMessageAndNothingIsStored) {
  struct Case {
    const char16_t *name, *forms, *pages;
    int option;  // -1: as the page list chooses
    UINT caption, text;
  } cases[] = {
      {u"", u"1", u"", -1, IDS_OVERLAY_NAME_CAPTION, IDS_OVERLAY_NAME_EMPTY},
      {u"A!B", u"1", u"", -1, IDS_OVERLAY_NAME_CAPTION, IDS_OVERLAY_NAME_BANG},
      {u"A", u"", u"", -1, IDS_OVERLAY_FORMS_CAPTION, IDS_OVERLAY_FORMS_EMPTY},
      {u"A", u"1 2 3 4", u"", -1, IDS_OVERLAY_FORMS_CAPTION, IDS_OVERLAY_FORMS_TOO_MANY},
      {u"A", u"40000", u"", -1, IDS_OVERLAY_FORMS_CAPTION, IDS_OVERLAY_FORMS_TOO_LARGE},
      {u"A", u"1x", u"", -1, IDS_OVERLAY_FORMS_CAPTION, IDS_OVERLAY_FORMS_BAD_CHAR},
      {u"A", u",, ,", u"", -1, IDS_OVERLAY_FORMS_CAPTION, IDS_OVERLAY_FORMS_NONE},
      {u"A", u"1", u"1000", -1, IDS_OVERLAY_PAGES_CAPTION, IDS_OVERLAY_PAGES_TOO_LARGE},
      {u"A", u"1", u"1;2", -1, IDS_OVERLAY_PAGES_CAPTION, IDS_OVERLAY_PAGES_BAD},
      {u"A", u"1", u"", 4, IDS_OVERLAY_PAGES_CAPTION, IDS_OVERLAY_PAGES_EMPTY},
  };
  g_steps = {[&](HWND d) {
    for (const Case& c : cases) {
      SCOPED_TRACE(platform::ToUtf8(String(c.text)));
      // The cases run one after another in the same open dialog. Clearing the record makes the
      // expected count of 1 belong to this case.
      PlatformClearRecordedCalls();
      Fields(d, c.name, c.forms, c.pages);
      // Chosen after Fields, because the change notice sent there can set the option from the page
      // list. Option 4 with no pages is the case that needs this.
      if (c.option >= 0) SendDlgItemMessageW(d, IDC_DEFINE_PAGES, CB_SETCURSEL, static_cast<WPARAM>(c.option), 0);
      Click(d, IDC_DEFINE_ADD);
      EXPECT_EQ(Messages(c.text), 1);
      EXPECT_EQ(SendDlgItemMessageW(d, IDC_DEFINE_LIST, LVM_GETITEMCOUNT, 0, 0), 0);
    }
    Click(d, IDOK);
  }};
  EXPECT_EQ(Run(IDD_OVERLAY_DEFINE, OverlayDefineDlgProc), IDOK);
  EXPECT_TRUE(List().empty());
}

TEST_F(OverlayTest, AnEditedOverlayIsChangedOnlyWhenOkIsAnsweredYes) {
  Define({u"Old name"});
  SetSlots({1});
  // No comes first: it leaves "Old name" in place, which the second round expects to find when the
  // dialog opens.
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer);
    // Queued before the dialog opens, as the message box asks while the click on OK is still being
    // handled.
    PlatformQueueAnswer(PLATFORM_ANSWER_MESSAGEBOX, answer, nullptr);
    // Fills the sheet's edit record with overlay 1, and the dialog opens showing that record.
    ASSERT_TRUE(FindOverlay(sheet_->OverlayList, 1, &sheet_->OverlayEditRecord));
    zdtest::ClearSteps();
    g_steps = {[&](HWND d) {
      EXPECT_EQ(zdtest::Text(d, IDC_DEFINE_NAME), u"Old name") << "the edit record's overlay is shown";
      EXPECT_FALSE(Enabled(d, IDC_DEFINE_CHANGE));
      Fields(d, u"New name", u"9");
      EXPECT_TRUE(Enabled(d, IDC_DEFINE_CHANGE));
      Click(d, IDOK);
    }};
    EXPECT_EQ(Run(IDD_OVERLAY_DEFINE, OverlayDefineDlgProc), IDOK);
    // The record is not cleared between the rounds, so the second one finds two questions.
    EXPECT_EQ(Messages(IDS_DEFINE_STORE_CHANGE), answer == IDNO ? 1 : 2);
    EXPECT_EQ(List()[0].name, answer == IDNO ? u"Old name" : u"New name");
    // After No the section holds the old values, although Define put the overlay into the list
    // alone. OK therefore writes the section whatever the answer is.
    EXPECT_EQ(Ini(kSection, u"1"), answer == IDNO ? u"Old name!1!0!" : u"New name!9!0!");
  }
  // Deleting a chosen overlay asks; No keeps it, Yes takes it out of the
  // slots as well.
  Define({u"Other"});
  // "Other" got id 2, as 1 is in use. With both overlays chosen, row 0 of the list, which is id 1,
  // cannot be deleted without the question.
  SetSlots({2, 1});
  for (int answer : {IDNO, IDYES}) {
    PlatformQueueAnswer(PLATFORM_ANSWER_MESSAGEBOX, answer, nullptr);
    // Empties the edit record left from the rounds above, so that the dialog does not open on that
    // overlay.
    std::memset(&sheet_->OverlayEditRecord, 0, sizeof sheet_->OverlayEditRecord);
    zdtest::ClearSteps();
    g_steps = {[&](HWND d) {
      Select(d, IDC_DEFINE_LIST, {0});
      Click(d, IDC_DEFINE_DELETE);
      Click(d, IDOK);
    }};
    EXPECT_EQ(Run(IDD_OVERLAY_DEFINE, OverlayDefineDlgProc), IDOK);
  }
  EXPECT_EQ(Messages(IDS_OVERLAY_DELETE_CHOSEN), 2);
  ASSERT_EQ(List().size(), 1u);
  EXPECT_EQ(List()[0].id, 2u);
  EXPECT_EQ(Slots(), (std::vector<DWORD>{2, 0, 0, 0}));
}

// ---- The overlay dialog.

TEST_F(OverlayTest, OkKeepsModeAndChoiceCancelRestoresTheModeOnly) {
  Define({u"A", u"B", u"C"});
  SetOverlayMode(sheet_->PrivateDm, 0);
  SetSlots({});
  // Mode and slots are set back at the start of each round, since Cancel leaves the slots changed
  // and the second round would otherwise begin with overlay C chosen.
  for (INT_PTR end : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(end);
    SetOverlayMode(sheet_->PrivateDm, 0);
    SetSlots({});
    zdtest::ClearSteps();
    g_steps = {[&](HWND d) {
      EXPECT_EQ(Column(d, IDC_OVERLAY_DEFINED_LIST, 0), (std::vector<std::u16string>{u"A", u"B", u"C"}));
      EXPECT_FALSE(Enabled(d, IDC_OVERLAY_ADD));
      EXPECT_FALSE(Enabled(d, IDC_OVERLAY_TEST_PRINT));
      Click(d, IDC_OVERLAY_MODE);
      EXPECT_EQ(IsDlgButtonChecked(d, IDC_OVERLAY_MODE), static_cast<UINT>(BST_CHECKED));
      // C is selected before A, yet the chosen list shows A, C: the overlays are added in the
      // order of the defined list.
      Select(d, IDC_OVERLAY_DEFINED_LIST, {2, 0});
      EXPECT_TRUE(Enabled(d, IDC_OVERLAY_ADD));
      Click(d, IDC_OVERLAY_ADD);
      EXPECT_EQ(Column(d, IDC_OVERLAY_CHOSEN_LIST, 0), (std::vector<std::u16string>{u"A", u"C"}));
      EXPECT_EQ(SendDlgItemMessageW(d, IDC_OVERLAY_DEFINED_LIST, LVM_GETSELECTEDCOUNT, 0, 0), 0);
      Select(d, IDC_OVERLAY_CHOSEN_LIST, {0});
      EXPECT_TRUE(Enabled(d, IDC_OVERLAY_REMOVE));
      Click(d, IDC_OVERLAY_REMOVE);
      Click(d, static_cast<int>(end));
    }};
    EXPECT_EQ(Run(IDD_OVERLAY, OverlayDlgProc), end);
    EXPECT_EQ(GetOverlayMode(sheet_->PrivateDm), end == IDOK ? 1 : 0);
    // Removing A (id 1) leaves C (id 4). The slots are the same after Cancel because Add and
    // Remove change them at once, while the mode goes back to 0.
    EXPECT_EQ(Slots(), (std::vector<DWORD>{4, 0, 0, 0})) << "the slots stay as the dialog left them";
  }
}

TEST_F(OverlayTest, AFifthOverlayIsRefusedBeforeAnyIsAdded) {
  Define({u"A", u"B", u"C", u"D", u"E"});
  SetSlots({1, 2, 4});
  g_steps = {[&](HWND d) {
    EXPECT_EQ(Column(d, IDC_OVERLAY_CHOSEN_LIST, 0), (std::vector<std::u16string>{u"A", u"B", u"C"}));
    // Three are chosen and two more would make five, so the whole selection is refused. D would
    // have fitted alone; the final slots 1, 2, 4, 16 without its id 8 show that it was not added
    // on the way.
    Select(d, IDC_OVERLAY_DEFINED_LIST, {3, 4});
    Click(d, IDC_OVERLAY_ADD);
    EXPECT_EQ(Messages(IDS_OVERLAY_TOO_MANY_CHOSEN), 1);
    Select(d, IDC_OVERLAY_DEFINED_LIST, {4});
    Click(d, IDC_OVERLAY_ADD);
    Click(d, IDOK);
  }};
  EXPECT_EQ(Run(IDD_OVERLAY, OverlayDlgProc), IDOK);
  EXPECT_EQ(Slots(), (std::vector<DWORD>{1, 2, 4, 16}));
}

TEST_F(OverlayTest, DefineNewFromTheOverlayDialogShowsTheNewOverlay) {
  Define({u"A"});
  // Three steps for two dialogs: the first and the last get the overlay dialog, the middle one the
  // define dialog opened on top of it.
  g_steps = {
      // Posted: the define dialog runs its own steps once this one is over.
      [&](HWND d) { PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_OVERLAY_DEFINE_NEW, BN_CLICKED), 0); },
      [&](HWND d) {
        EXPECT_EQ(zdtest::Text(d, IDC_DEFINE_NAME), u"") << "a new overlay starts empty";
        Fields(d, u"B", u"3");
        Click(d, IDC_DEFINE_ADD);
        Click(d, IDOK);
      },
      [&](HWND d) {
        EXPECT_EQ(Column(d, IDC_OVERLAY_DEFINED_LIST, 0), (std::vector<std::u16string>{u"A", u"B"}));
        // The test print wants exactly one overlay.
        Select(d, IDC_OVERLAY_DEFINED_LIST, {0, 1});
        Click(d, IDC_OVERLAY_TEST_PRINT);
        EXPECT_EQ(Messages(IDS_OVERLAY_TEST_CHOOSE_ONE), 1);
        Click(d, IDCANCEL);
      },
  };
  EXPECT_EQ(Run(IDD_OVERLAY, OverlayDlgProc), IDCANCEL);
  // The new overlay stays although the overlay dialog was cancelled, as the define dialog's own OK
  // had already accepted it.
  EXPECT_EQ(List().size(), 2u);
}

// ---- The test print.

// Printers set up as an installation leaves them (caches, printer data),
// so that the test print's job is rendered.
class OverlayPrintTest : public OverlayTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp, which is where the printers are prepared.
    driverSetUp_ = true;
    OverlayTest::SetUp();
  }
};

TEST_F(OverlayPrintTest, TestPrintSendsOnePageWithTheOverlayAndRestoresTheDevMode) {
  Define({u"A", u"B"});
  // Slots, mode and flags get values other than 0, so that a print that cleared them or left its
  // own behind would show in the comparison of the whole DEVMODE.
  SetSlots({1, 2});
  SetOverlayMode(sheet_->PrivateDm, 1);
  SetPrivField<WORD>(sheet_->PrivateDm, kPrivWmFlags, 3);
  const DriverDevMode before = sheet_->WorkingDevMode;
  ASSERT_EQ(PrintOverlayTest(sheet_, 2), 1);
  EXPECT_EQ(std::memcmp(&before, &sheet_->WorkingDevMode, sizeof before), 0) << "the DEVMODE is put back";
  // The spooler's job: its document name and the bytes the rendering
  // plug-in wrote.
  HANDLE printer = sheet_->PrinterHandle;
  DWORD needed = 0, count = 0;
  // The first call has no buffer and is there for the size it reports; the second fills the
  // buffer. The strings of a JOB_INFO_1W lie in that same buffer, so it must outlive the use of
  // pDocument.
  EnumJobsW(printer, 0, 16, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed ? needed : 1);
  ASSERT_TRUE(EnumJobsW(printer, 0, 16, 1, buf.data(), needed, &needed, &count));
  ASSERT_EQ(count, 1u);
  auto* job = reinterpret_cast<JOB_INFO_1W*>(buf.data());
  EXPECT_EQ(std::u16string(job->pDocument), OVERLAY_TEST_DOC_NAME);
  std::string bytes;
  ASSERT_TRUE(platform::ReadJobBytes(job->JobId, bytes));
  // The rendering plug-in writes the PJL job header with the page's
  // output, so the two bytes the page start took come first.
  EXPECT_EQ(bytes.rfind("\x1b\x1b\x1b%-12345X@PJL", 0), 0u) << "the PASSTHROUGH bytes, then the job";
  // EOJ is the PJL command that closes a job, so the output has its end and not just its header.
  EXPECT_NE(bytes.find("EOJ"), std::string::npos);
}

TEST_F(OverlayTest, TestPrintOnAPrinterThatCannotBeOpenedSendsNothing) {
  Define({u"A"});
  SetSlots({});
  // The size includes the terminating zero, so nothing of the old printer name is left behind the
  // new one. The name is changed before the copy is taken, and that copy is what the later checks
  // compare with.
  std::memcpy(sheet_->DevMode->dmDeviceName, u"No such printer", sizeof(u"No such printer"));
  const DriverDevMode before = sheet_->WorkingDevMode;
  g_steps = {[&](HWND d) {
    Select(d, IDC_OVERLAY_DEFINED_LIST, {0});
    Click(d, IDC_OVERLAY_TEST_PRINT);
    Click(d, IDOK);
  }};
  EXPECT_EQ(Run(IDD_OVERLAY, OverlayDlgProc), IDOK);
  EXPECT_EQ(Messages(IDS_OVERLAY_TEST_SENT), 0) << "no message when the page was not sent";
  EXPECT_EQ(GetOverlayMode(sheet_->PrivateDm), GetOverlayMode(&before.Private));
  // The overlay selected for the test print must not stay in the slots after the failure, and the
  // dialog still closes normally with OK.
  EXPECT_EQ(Slots(), (std::vector<DWORD>{0, 0, 0, 0}));
  EXPECT_EQ(GetPrivField<WORD>(sheet_->PrivateDm, kPrivWmFlags), GetPrivField<WORD>(&before.Private, kPrivWmFlags));
}

}  // namespace
