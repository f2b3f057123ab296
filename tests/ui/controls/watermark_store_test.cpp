// The watermark store and dialogs on a sheet context of the sample machine:
// stored values brought into range (a table of damaged values), round trips
// through the section, keys from the text's sum, the list's plain entry and
// limit, custom colours, and the list and edit dialogs driven as a user
// would (new, edit, delete, cancel, the DEVMODE's copy of the choice).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "platform/system/profile.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"
#include "settings/process_state.h"
#include "settings/resource_libraries.h"
#include "tests/settings/ui_printer_fixture.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/controls/custom_controls.h"
#include "ui/controls/group_defaults.h"
#include "ui/controls/saved_settings.h"
#include "ui/controls/sheet_context.h"
#include "ui/pages/watermark_dialogs.h"
#include "ui/controls/watermark_store.h"
#include "resources/dialog_ids.h"

namespace {

using zdtest::Click;
using zdtest::g_steps;
using zdtest::kCl4100;
using zdtest::PlaySteps;
using zdtest::Type;

// A click whose handler opens a nested dialog: posted, so that the step
// returns and the nested dialog's own idle time plays the next steps.
// Types over the field's text.
void TypeOver(HWND dialog, int id, const char16_t* text) {
  // The range 0 to -1 selects the whole text, so the typed characters replace the old value and
  // are not added to it.
  SendDlgItemMessageW(dialog, id, EM_SETSEL, 0, -1);
  Type(dialog, id, text);
}

// The message has the form a button gives it: id and BN_CLICKED in wParam, the button's window in
// lParam. If it were sent, the call would not return until the nested dialog had closed.
void PostClick(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

TEST(WatermarkValue, DamagedFieldsAreBroughtIntoRange) {
  // One row is a stored value and the fields expected from it. The order in the value is size,
  // angle, colour, x, y, weight, italic, character set, face, an unused field, text, two unused
  // fields, placement, trim and job info. The weight is in the rows but has no column here.
  // Missing fields and fields that are not numbers read as 0, and fields after the sixteenth are
  // ignored.
  struct Case {
    const char16_t* value;
    WORD size;
    SHORT angle;
    DWORD color;
    LONG x, y;
    BYTE italic, charSet;
    const char16_t* face;
    const char16_t* text;
    SHORT basePos, trim, jobInfo;
  } cases[] = {
      {u"72,45,12632256,10,-20,400,0,1,DejaVu Sans,,DRAFT,,,3,1,0", 72, 45, 0xC0C0C0, 10, -20, 0, 1, u"DejaVu Sans",
       u"DRAFT", 3, 1, 0},
      {u"-5,200,-1,5000,-5000,700,257,300,F,,T,,,9,2,4", 600, 180, 0xFFFFFF, 1000, -1000, 1, 44, u"F", u"T", 9, 2, 4},
      {u"0,-999,16777216", 1, -180, 0xFFFFFF, 0, 0, 0, 0, u"", u"", 0, 0, 0},
      {u"", 1, 0, 0, 0, 0, 0, 0, u"", u"", 0, 0, 0},
      {u"1,x,y,,,,,,,,,,,65537,-65536,70000,more,fields", 1, 0, 0, 0, 0, 0, 0, u"", u"", 1, 0, 4464},
      {u"600,180,0,1000,1000,0,0,0,,,,,,", 600, 180, 0, 1000, 1000, 0, 0, u"", u"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    WatermarkRecord r{};
    ParseWatermarkValue(c.value, &r);
    const std::string at = platform::ToUtf8(c.value);
    // Sizes end up in 1 to 600. The 0 of a missing or empty field becomes 1, while -5 becomes 600,
    // since as an unsigned 16-bit number it is 65531 and lies above the range.
    EXPECT_EQ(r.FontSize, c.size) << at;
    // Angles stop at the nearer limit: 200 becomes 180 and -999 becomes -180.
    EXPECT_EQ(r.Angle, c.angle) << at;
    // Both -1 and 16777216, one more than 0xFFFFFF, end at white.
    EXPECT_EQ(r.TextColor, c.color) << at;
    EXPECT_EQ(r.XOffset, c.x) << at;
    EXPECT_EQ(r.YOffset, c.y) << at;
    // Italic and character set keep their low byte only: 257 becomes 1 and 300 becomes 44.
    EXPECT_EQ(r.Italic, c.italic) << at;
    EXPECT_EQ(r.CharSet, c.charSet) << at;
    EXPECT_EQ(std::u16string(r.FaceName), c.face) << at;
    EXPECT_EQ(std::u16string(r.WatermarkText), c.text) << at;
    // The last three numbers keep their low 16 bits and have no further limit at this point: 65537
    // becomes 1, -65536 becomes 0 and 70000 becomes 4464. Placement 9 passes unchanged.
    EXPECT_EQ(r.BasePos, c.basePos) << at;
    EXPECT_EQ(r.Trim, c.trim) << at;
    EXPECT_EQ(r.JobInfoFlags, c.jobInfo) << at;
  }
  // Texts longer than their fields are cut and stay terminated.
  std::u16string longValue = u"10,0,0,0,0,400,0,0," + std::u16string(300, u'F') + u",," + std::u16string(300, u'T');
  WatermarkRecord r{};
  ParseWatermarkValue(longValue.c_str(), &r);
  // The face field has room for 32 characters and the text field for 64, each with its terminator,
  // so 31 and 63 of the 300 remain.
  EXPECT_EQ(std::u16string(r.FaceName), std::u16string(31, u'F'));
  EXPECT_EQ(std::u16string(r.WatermarkText), std::u16string(63, u'T'));
}

TEST(WatermarkValue, RoundTrip) {
  WatermarkRecord r{};
  // Numbers near or at their limits, negative ones among them, show that the signs survive the
  // text form.
  r.FontSize = 222, r.Angle = -90, r.TextColor = 0x123456, r.XOffset = -1000, r.YOffset = 999;
  r.Weight = 700, r.Italic = 1, r.CharSet = 128, r.BasePos = 7, r.Trim = 3, r.JobInfoFlags = 0x1007;
  lstrcpynW(r.FaceName, u"DejaVu Serif", kWatermarkFaceChars);
  lstrcpynW(r.WatermarkText, u"Not for release", kWatermarkTextChars);
  WCHAR value[kWatermarkValueChars];
  FormatWatermarkValue(r, value, kWatermarkValueChars);
  // Numbers are written in decimal: 0x123456 is 1193046 and 0x1007 is 4103. The field after the
  // face and the two after the text stay empty but keep their commas, because the parser finds the
  // fields by position.
  EXPECT_EQ(std::u16string(value), u"222,-90,1193046,-1000,999,700,1,128,DejaVu Serif,,Not for release,,,7,3,4103");
  WatermarkRecord back{};
  ParseWatermarkValue(value, &back);
  // The comparison covers whole records, including the key and the unused ends of the strings. The
  // value carries no key, so it must be empty in both, and both records have to start out zeroed.
  EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
}

class WatermarkSheetTest : public zdtest::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    // An ASSERT that fails in the base class only leaves that function, so the failure has to be
    // asked for before going on.
    if (HasFatalFailure()) return;
    Attach();
    dm_ = Default(kCl4100);
    sheet_ = std::make_unique<SheetContext>();
    // The zeroing must come before the assignments below, which it would otherwise wipe out.
    std::memset(static_cast<void*>(sheet_.get()), 0, sizeof(SheetContext));
    sheet_->DevMode = &dm_.Public;
    sheet_->PrivateDm = &dm_.Private;
    // The list pointer leads to the head inside the same context, so the context has to stay at
    // its address while it is in use.
    sheet_->WatermarkList = &sheet_->WatermarkListHead;
    sheet_->MayEdit = 1;
    zdtest::OpenSheetLibraries(*sheet_);
    if (HasFatalFailure()) return;
    ini_ = GetDriverSettingsIni();
    // Needs StringLib, so the sheet's libraries are opened first.
    ASSERT_EQ(RegisterCustomControls(sheet_->StringLib), 1);
    PlatformClearAnswers();
    // PlaySteps runs when a dialog is idle and plays the entries of g_steps; that is how a test
    // acts inside a modal dialog while its own call is still waiting.
    PlatformSetIdleHook(PlaySteps, nullptr);
  }
  void TearDown() override {
    // The hook goes first so that no step runs during the teardown. The steps are then cleared
    // because they may hold references to local variables of the finished test.
    PlatformSetIdleHook(nullptr, nullptr);
    zdtest::ClearSteps();
    // There is no context if SetUp stopped early, and there is no list to free if count is 0.
    if (sheet_) {
      if (sheet_->WatermarkListHead.count) HandleListFreeAll(&sheet_->WatermarkListHead);
      FreeResourceLibrary(sheet_->StringLib);
      FreeResourceLibrary(sheet_->DialogLib);
    }
    UiPrinterTest::TearDown();
  }
  // Writes to the file only. A list that is already loaded does not see the entry until it is
  // loaded again.
  void Write(const char16_t* key, const char16_t* value) {
    WritePrivateProfileStringW(u"Watermark", key, value, ini_.c_str());
  }
  std::vector<std::u16string> StoredKeys() {
    WCHAR keys[4096] = {};
    GetPrivateProfileStringW(u"Watermark", nullptr, u"", keys, 4096, ini_.c_str());
    std::vector<std::u16string> out;
    // Without a key name the profile call returns all key names of the section, each with its
    // terminator and an empty one at the end, where this loop stops.
    for (LPCWSTR k = keys; *k; k += lstrlenW(k) + 1) out.push_back(k);
    return out;
  }
  // Gives an entry as "key=text", so one comparison checks both. The plain entry has neither and
  // reads "=", which keeps it apart from a position without an entry.
  std::u16string At(INT position) {
    WatermarkRecord r{};
    if (!GetWatermarkAt(sheet_.get(), position, &r)) return u"<missing>";
    return std::u16string(r.WatermarkKey) + u"=" + r.WatermarkText;
  }
  std::u16string DevModeText() {
    const BYTE* p = reinterpret_cast<const BYTE*>(&dm_.Private) + kPrivWmText;
    std::u16string t;
    for (int i = 0; i < 63; ++i) {
      WCHAR c;
      // The text lies at a byte offset in the private part; copying it byte by byte avoids reading
      // it through a pointer of another type. The loop ends after 63 characters even if no
      // terminator is found.
      std::memcpy(&c, p + 2 * i, 2);
      if (!c) break;
      t += c;
    }
    return t;
  }
  WORD WmFlags() { return GetPrivField<WORD>(&dm_.Private, kPrivWmFlags); }
  // Returns only once the dialog has closed, so g_steps and any queued answers must be set before
  // the call, and the last step has to close the dialog. The result is the id it was closed with.
  INT_PTR RunList() {
    return ResourceDialogBox(sheet_->DialogLib, IDD_WATERMARK, nullptr, WatermarkDlg,
                             reinterpret_cast<LPARAM>(sheet_.get()));
  }
  static int Selection(HWND d) { return static_cast<int>(SendDlgItemMessageW(d, IDC_WM_LIST, LB_GETCURSEL, 0, 0)); }
  static void Choose(HWND d, int position) {
    SendDlgItemMessageW(d, IDC_WM_LIST, LB_SETCURSEL, static_cast<WPARAM>(position), 0);
    // LB_SETCURSEL does not notify the parent, so the selection change is sent by hand; without it
    // the dialog would not act on the new choice.
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_WM_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_WM_LIST)));
  }

  // Declared before sheet_, which points into it, so it is destroyed after the context.
  alignas(8) DriverDevMode dm_;
  std::unique_ptr<SheetContext> sheet_;
  std::u16string ini_;
};

TEST_F(WatermarkSheetTest, LoadKeepsSixteenInFileOrderAfterThePlainEntry) {
  ASSERT_EQ(LoadWatermarkList(sheet_.get()), 0);
  EXPECT_EQ(sheet_->WatermarkListHead.count, 1) << "a fresh machine: the plain entry only";
  EXPECT_EQ(At(0), u"=");
  // The entries of the first load are freed before the list is loaded a second time.
  HandleListFreeAll(&sheet_->WatermarkListHead);
  // Eighteen keys, W00000A to W00000R, are two more than the list takes. The sixteen kept end with
  // W00000P and together with the plain entry make the count of 17.
  for (int i = 0; i < 18; ++i) {
    std::u16string key = u"W00000" + std::u16string(1, static_cast<char16_t>(u'A' + i));
    std::u16string value = u"72,0,0,0,0,400,0,0,DejaVu Sans,,T" + std::u16string(1, static_cast<char16_t>(u'a' + i));
    Write(key.c_str(), value.c_str());
  }
  Write(u"W0000Z", u"72,0,0,0,0,400,0,0,Face,,info,,,3,0,7");  // an information watermark
  ASSERT_EQ(LoadWatermarkList(sheet_.get()), 0);
  EXPECT_EQ(sheet_->WatermarkListHead.count, 17);
  EXPECT_EQ(At(1), u"W00000A=Ta");
  EXPECT_EQ(At(16), u"W00000P=Tp");
  // Saving drops the keys beyond the sixteenth and the information
  // watermark this model cannot print, and writes no plain entry.
  SaveWatermarkList(sheet_.get());
  std::vector<std::u16string> keys = StoredKeys();
  ASSERT_EQ(keys.size(), 16u);
  EXPECT_EQ(keys.front(), u"W00000A");
  EXPECT_EQ(keys.back(), u"W00000P");
}

// Keys that would not come back from a save (longer than the DEVMODE's key
// field or the record's, held twice, or told apart only by case) get keys
// of their own at load: a save and a reload keep every watermark, and a
// DEVMODE that chose one by its cut key keeps the choice.
TEST_F(WatermarkSheetTest, EveryStoredWatermarkSurvivesASaveAndAReload) {
  // The two keys have 75 characters and differ only in the last one, so cutting them to any
  // shorter length makes them equal.
  const std::u16string longA = u"W000" + std::u16string(70, u'T') + u"A";
  const std::u16string longB = u"W000" + std::u16string(70, u'T') + u"B";
  const std::u16string twenty = u"Wmk_twenty_long_key1";
  Write(longA.c_str(), u"40,0,0,0,0,400,0,0,DejaVu Sans,,first long,,,3,0,0");
  Write(longB.c_str(), u"40,0,0,0,0,400,0,0,DejaVu Sans,,second long,,,3,0,0");
  Write(twenty.c_str(), u"40,0,0,0,0,400,0,0,DejaVu Sans,,twenty,,,3,0,0");
  Write(u"W0000294", u"40,0,0,0,0,400,0,0,DejaVu Sans,,abc,,,3,0,0");
  // Profile keys are compared without case, so this write replaces the value of the key above.
  // Five writes therefore leave four watermarks.
  Write(u"w0000294", u"40,0,0,0,0,400,0,0,DejaVu Sans,,cab,,,3,0,0");
  // The DEVMODE chose the twenty-character key: it holds its first 19.
  lstrcpynW(reinterpret_cast<WCHAR*>(reinterpret_cast<BYTE*>(&dm_.Private) + kPrivWmKey), twenty.c_str(),
            kWmKeyChars);
  SetPrivField<WORD>(&dm_.Private, kPrivWmFlags, WMF_CHOSEN);

  ASSERT_EQ(LoadWatermarkList(sheet_.get()), 0);
  std::vector<std::u16string> texts, keys;
  // Starts at 1 because entry 0 is the plain one, which is not stored.
  for (INT i = 1; i < sheet_->WatermarkListHead.count; ++i) {
    WatermarkRecord r{};
    ASSERT_TRUE(GetWatermarkAt(sheet_.get(), i, &r));
    texts.push_back(r.WatermarkText);
    keys.push_back(r.WatermarkKey);
  }
  const std::vector<std::u16string> stored = StoredKeys();
  ASSERT_EQ(stored.size(), 4u) << "the profile itself holds the two keys that differ in case as one";
  SaveWatermarkList(sheet_.get());
  ASSERT_EQ(ReloadWatermarkStore(sheet_.get()), 0);
  std::vector<std::u16string> again;
  for (INT i = 1; i < sheet_->WatermarkListHead.count; ++i) {
    WatermarkRecord r{};
    ASSERT_TRUE(GetWatermarkAt(sheet_.get(), i, &r));
    again.push_back(r.WatermarkText);
    // A key must fit the DEVMODE's key field with its terminator, or a choice could not be matched
    // with its list entry again.
    EXPECT_LE(lstrlenW(r.WatermarkKey), kWmKeyChars - 1) << platform::ToUtf8(r.WatermarkKey);
  }
  EXPECT_EQ(again, texts) << "a save and a reload keep every watermark";
  EXPECT_EQ(texts.size(), 4u);
  // The keys given at load are the ones saved, in the same order, and loading them again does not
  // change them.
  EXPECT_EQ(StoredKeys(), keys);
  for (const std::u16string& k : StoredKeys()) EXPECT_EQ(k.size(), 8u) << platform::ToUtf8(k);

  // The list shows the twenty-character key's watermark as chosen.
  std::u16string shown;
  // The text has to be read while the dialog is open, so the step copies it out for the check
  // after RunList().
  g_steps = {[&](HWND d) {
               WCHAR t[64] = {};
               SendDlgItemMessageW(d, IDC_WM_LIST, LB_GETTEXT, static_cast<WPARAM>(Selection(d)),
                                   reinterpret_cast<LPARAM>(t));
               shown = t;
             },
             [](HWND d) { Click(d, IDOK); }};
  EXPECT_EQ(RunList(), IDOK);
  EXPECT_EQ(shown, u"twenty");
  EXPECT_EQ(DevModeText(), u"twenty");
}

TEST_F(WatermarkSheetTest, StoreKeysByTextSumAndIgnoresCaseOnlyChanges) {
  ASSERT_EQ(LoadWatermarkList(sheet_.get()), 0);
  WatermarkRecord a{}, b{};
  lstrcpynW(a.WatermarkText, u"abc", kWatermarkTextChars);
  lstrcpynW(a.FaceName, u"DejaVu Sans", kWatermarkFaceChars);
  a.FontSize = 72;
  b = a;
  lstrcpynW(b.WatermarkText, u"bca", kWatermarkTextChars);
  ASSERT_EQ(StoreWatermark(sheet_.get(), &a), 1);
  ASSERT_EQ(StoreWatermark(sheet_.get(), &b), 1);
  // The key holds the sum of the character codes: 97 + 98 + 99 = 294. "bca" has the same sum,
  // finds 294 taken and gets the next number, 295.
  EXPECT_EQ(std::u16string(a.WatermarkKey), u"W0000294");
  EXPECT_EQ(std::u16string(b.WatermarkKey), u"W0000295");
  // The copy carries the key that the store wrote into a, so it addresses that entry and does not
  // add a new one.
  WatermarkRecord same = a;
  lstrcpynW(same.WatermarkText, u"ABC", kWatermarkTextChars);
  lstrcpynW(same.FaceName, u"dejavu sans", kWatermarkFaceChars);
  EXPECT_EQ(StoreWatermark(sheet_.get(), &same), 0) << "a change of case only is no change";
  same.Angle = 10;
  EXPECT_EQ(StoreWatermark(sheet_.get(), &same), 1);
  WatermarkRecord unknown = a;
  lstrcpynW(unknown.WatermarkKey, u"w0000294", kWatermarkKeyChars);
  // The stored entry now has angle 10 and this record has 0. Had the key matched, the call would
  // have found a change and returned 1.
  EXPECT_EQ(StoreWatermark(sheet_.get(), &unknown), 0) << "keys are compared with case";
  SaveWatermarkList(sheet_.get());
  WCHAR value[256] = {};
  GetPrivateProfileStringW(u"Watermark", u"W0000294", u"", value, 256, ini_.c_str());
  // The angle was the real change, but the text and face in their other case, which alone were no
  // change, are taken over with it.
  EXPECT_EQ(std::u16string(value), u"72,10,0,0,0,0,0,0,dejavu sans,,ABC,,,0,0,0") << "a real change takes every field";
}

TEST_F(WatermarkSheetTest, CustomColorsInFileOrder) {
  // Color3 is written first and so stands first in the file. Reading fills the slots in that order
  // and ignores the number in the key.
  WritePrivateProfileStringW(u"Custom Colors", u"Color3", u"1,2,3", ini_.c_str());
  WritePrivateProfileStringW(u"Custom Colors", u"Color0", u"255,256,-1", ini_.c_str());
  ASSERT_EQ(ReadCustomColors(), 0);
  COLORREF* colors = WatermarkCustomColors();
  EXPECT_EQ(colors[0], RGB(1, 2, 3));
  // Each part keeps its low byte: 256 becomes 0 and -1 becomes 255.
  EXPECT_EQ(colors[1], RGB(255, 0, 255));
  // Slots for which the file has no entry hold light grey, 192 in each part.
  EXPECT_EQ(colors[2], 0xC0C0C0u);
  colors[5] = RGB(10, 20, 30);
  WriteCustomColors();
  WCHAR value[64] = {};
  GetPrivateProfileStringW(u"Custom Colors", u"Color5", u"", value, 64, ini_.c_str());
  EXPECT_EQ(std::u16string(value), u"10,20,30");
  GetPrivateProfileStringW(u"Custom Colors", u"Color3", u"", value, 64, ini_.c_str());
  // Writing names the keys by slot. Slot 3 was never filled, so Color3 now holds the grey, and the
  // colour read from it belongs to slot 0.
  EXPECT_EQ(std::u16string(value), u"192,192,192");
}

TEST_F(WatermarkSheetTest, NewWatermarkIsChosenAndStoredAtOk) {
  ASSERT_EQ(LoadWatermarkList(sheet_.get()), 0);
  int shown = -1;
  // The posted click opens the edit dialog, and the next three steps play there. Its OK returns to
  // the list dialog, where the last two steps read the selection and close.
  g_steps = {[](HWND d) { PostClick(d, IDC_WM_NEW); },
             [](HWND d) { Type(d, IDC_WM_TEXT, u"DRAFT"); },
             [](HWND d) { TypeOver(d, IDC_WM_ANGLE, u"-90"); },
             [](HWND d) { Click(d, IDOK); },
             [&](HWND d) { shown = Selection(d); },
             [](HWND d) { Click(d, IDOK); }};
  EXPECT_EQ(RunList(), IDOK);
  EXPECT_EQ(shown, 1) << "the new watermark is chosen";
  EXPECT_EQ(DevModeText(), u"DRAFT");
  EXPECT_EQ(WmFlags() & WMF_CHOSEN, WMF_CHOSEN);
  EXPECT_EQ(GetPrivField<SHORT>(&dm_.Private, kPrivWmAngle), -90) << "stored as -90, shown as 270";
  std::vector<std::u16string> keys = StoredKeys();
  ASSERT_EQ(keys.size(), 1u);
  // The codes of D, R, A, F and T are 68 + 82 + 65 + 70 + 84 = 369.
  EXPECT_EQ(keys[0], u"W0000369");  // the sum of "DRAFT"
  // Choosing the plain entry clears the choice but still copies its fields.
  g_steps = {[](HWND d) { Choose(d, 0); }, [](HWND d) { Click(d, IDOK); }};
  // g_step is the position in g_steps. A second set of steps in one test has to start from 0
  // again, or its first steps would be skipped.
  zdtest::g_step = 0;
  // Cleared so that the error number shown with a failure below comes from this run of the dialog.
  SetLastError(0);
  EXPECT_EQ(RunList(), IDOK) << GetLastError();
  EXPECT_EQ(WmFlags() & WMF_CHOSEN, 0u);
  EXPECT_EQ(DevModeText(), u"");
}

TEST_F(WatermarkSheetTest, CancelAfterAddingLeavesTheSectionAndTheChoice) {
  Write(u"W0000001", u"50,0,255,0,0,400,0,0,DejaVu Sans,,KEPT,,,3,0,0");
  ASSERT_EQ(LoadWatermarkList(sheet_.get()), 0);
  // Starts as true, so the check below also fails if the step never ran.
  bool deleteAtPlain = true;
  g_steps = {[&](HWND d) { deleteAtPlain = IsWindowEnabled(GetDlgItem(d, IDC_WM_DELETE)) != FALSE; },
             [](HWND d) { PostClick(d, IDC_WM_NEW); },
             [](HWND d) { Type(d, IDC_WM_TEXT, u"GONE"); },
             [](HWND d) { Click(d, IDOK); },
             [](HWND d) { Click(d, IDCANCEL); }};
  // The edit dialog was closed with OK and only the list dialog with Cancel, so GONE had been
  // accepted and has to be taken back.
  EXPECT_EQ(RunList(), IDCANCEL);
  EXPECT_FALSE(deleteAtPlain) << "the plain entry cannot be deleted";
  EXPECT_EQ(StoredKeys(), std::vector<std::u16string>{u"W0000001"});
  // Two entries remain: the plain one and KEPT.
  EXPECT_EQ(sheet_->WatermarkListHead.count, 2) << "the list is read again";
  EXPECT_EQ(WmFlags() & WMF_CHOSEN, 0u) << "the choice before the dialog is put back";
}

// New on a full list is refused with the chosen watermark still chosen;
// Cancel after editing the chosen watermark (its key unchanged) gives the
// DEVMODE back the watermark it had.
TEST_F(WatermarkSheetTest, RefusedNewAndCancelledEditLeaveTheChoice) {
  for (int i = 0; i < 16; ++i) {
    std::u16string key = u"W00000" + std::u16string(1, static_cast<char16_t>(u'A' + i));
    std::u16string value = u"72,0,0,0,0,400,0,0,DejaVu Sans,,T" + std::u16string(1, static_cast<char16_t>(u'a' + i));
    Write(key.c_str(), value.c_str());
  }
  ASSERT_EQ(LoadWatermarkList(sheet_.get()), 0);
  // The limit counts the plain entry too: 16 stored watermarks and one plain entry fill the list.
  ASSERT_EQ(sheet_->WatermarkListHead.count, kWatermarkListMax);
  // Position 3 is "Tc", as the plain entry takes position 0. New is clicked directly here because
  // the refusal opens a message box and no dialog that steps would have to play in.
  g_steps = {[](HWND d) { Choose(d, 3); }, [](HWND d) { Click(d, IDC_WM_NEW); }, [](HWND d) { Click(d, IDOK); }};
  // The message box appears while RunList() is still waiting, so its answer must be in the queue
  // beforehand.
  PlatformQueueAnswer(PLATFORM_ANSWER_MESSAGEBOX, IDOK, nullptr);
  EXPECT_EQ(RunList(), IDOK);
  EXPECT_EQ(DevModeText(), u"Tc") << "the refused New keeps the choice";
  EXPECT_EQ(WmFlags() & WMF_CHOSEN, WMF_CHOSEN);

  zdtest::g_step = 0;
  // No entry is chosen first: the dialog opens on "Tc", which the DEVMODE still holds from the run
  // before.
  g_steps = {[](HWND d) { PostClick(d, IDC_WM_EDIT); },
             [](HWND d) { TypeOver(d, IDC_WM_TEXT, u"EDITED"); },
             [](HWND d) { TypeOver(d, IDC_WM_SIZE, u"250"); },
             [](HWND d) { Click(d, IDOK); },
             [](HWND d) { Click(d, IDCANCEL); }};
  EXPECT_EQ(RunList(), IDCANCEL);
  EXPECT_EQ(DevModeText(), u"Tc") << "the cancelled edit is not printed";
  // The edit had set 250, so 72 shows that the whole watermark came back and not only its text.
  EXPECT_EQ(GetPrivField<SHORT>(&dm_.Private, kPrivWmSize), 72);
  EXPECT_EQ(WmFlags() & WMF_CHOSEN, WMF_CHOSEN);
}

// The saved-settings list of the dialog shows the DEVMODE's entry.
TEST_F(WatermarkSheetTest, SavedSettingsListShowsTheCurrentEntry) {
  ASSERT_EQ(LoadWatermarkList(sheet_.get()), 0);
  std::u16string shown;
  g_steps = {[&](HWND d) {
               WCHAR t[64] = {};
               GetDlgItemTextW(d, IDC_SAVED_SETTINGS_LIST, t, 64);
               shown = t;
             },
             [](HWND d) { Click(d, IDCANCEL); }};
  EXPECT_EQ(RunList(), IDCANCEL);
  EXPECT_FALSE(shown.empty());
}

TEST_F(WatermarkSheetTest, EditAndDelete) {
  Write(u"W0000001", u"50,0,255,0,0,400,0,0,DejaVu Sans,,FIRST,,,3,0,0");
  Write(u"W0000002", u"50,0,255,0,0,400,0,0,DejaVu Sans,,SECOND,,,3,0,0");
  ASSERT_EQ(LoadWatermarkList(sheet_.get()), 0);
  std::u16string editTitle;
  // Position 1 is FIRST, which is edited, and position 2 is SECOND, which is deleted.
  g_steps = {[](HWND d) { Choose(d, 1); },
             [](HWND d) { PostClick(d, IDC_WM_EDIT); },
             [&](HWND d) {
               WCHAR t[64] = {};
               GetWindowTextW(d, t, 64);
               editTitle = t;
             },
             [](HWND d) { TypeOver(d, IDC_WM_TEXT, u"CHANGED"); },
             [](HWND d) { TypeOver(d, IDC_WM_SIZE, u"250"); },
             [](HWND d) { Click(d, IDOK); },
             [](HWND d) { Choose(d, 2); },
             [](HWND d) { Click(d, IDC_WM_DELETE); },
             [](HWND d) { Click(d, IDOK); }};
  // Deleting asks for confirmation; the answer has to be Yes for the entry to go.
  PlatformQueueAnswer(PLATFORM_ANSWER_MESSAGEBOX, IDYES, nullptr);
  EXPECT_EQ(RunList(), IDOK);
  EXPECT_EQ(editTitle, u"Edit Watermark");
  EXPECT_EQ(StoredKeys(), std::vector<std::u16string>{u"W0000001"});
  WCHAR value[256] = {};
  GetPrivateProfileStringW(u"Watermark", u"W0000001", u"", value, 256, ini_.c_str());
  // The key stays W0000001 although the text is new: an edit keeps the entry's key and does not
  // form one from the sum. Only size and text differ from the value written above.
  EXPECT_EQ(std::u16string(value), u"250,0,255,0,0,400,0,0,DejaVu Sans,,CHANGED,,,3,0,0") << platform::ToUtf8(value);
}

TEST_F(WatermarkSheetTest, EditDialogBringsValuesIntoRangeAndPlacementsResetOffsets) {
  ASSERT_EQ(LoadWatermarkList(sheet_.get()), 0);
  // The edit dialog works on this record of the context, so the reference shows its results
  // directly after the call.
  WatermarkRecord& r = sheet_->CurrentWatermark;
  std::memset(static_cast<void*>(&r), 0, sizeof r);
  // All but YOffset lie outside their ranges. YOffset is valid on purpose, so that its 0 at the
  // end can come only from the change of placement.
  r.FontSize = 0, r.Angle = 200, r.XOffset = 5000, r.YOffset = 40, r.BasePos = 9;
  lstrcpynW(r.WatermarkText, u"X", kWatermarkTextChars);
  std::u16string size, angle, x;
  // The fields are read in the first step, before any other step changes them.
  g_steps = {[&](HWND d) {
               size = zdtest::Text(d, IDC_WM_SIZE);
               angle = zdtest::Text(d, IDC_WM_ANGLE);
               x = zdtest::Text(d, IDC_WM_XOFFSET);
             },
             [](HWND d) {
               SendDlgItemMessageW(d, IDC_WM_PLACEMENT, CB_SETCURSEL, 6, 0);
               // CB_SETCURSEL sends no notification, so the change is reported by hand; the dialog
               // resets the offsets in answer to it.
               SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_WM_PLACEMENT, CBN_SELCHANGE), 0);
             },
             // A spin past the maximum wraps to the minimum.
             [](HWND d) { SetDlgItemInt(d, IDC_WM_SIZE, 600, FALSE); },
             [](HWND d) {
               // SB_LINEUP is one step upwards, from the 600 set in the step before.
               SendMessageW(d, WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0),
                            reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_WM_SIZE_SPIN)));
             },
             [](HWND d) { TypeOver(d, IDC_WM_ANGLE, u"-90"); },
             [](HWND d) { Click(d, IDOK); }};
  EXPECT_EQ(ResourceDialogBox(sheet_->DialogLib, IDD_WATERMARK_EDIT, nullptr, WatermarkEditDlgProc,
                              reinterpret_cast<LPARAM>(sheet_.get())),
            IDOK);
  // Unlike the parser, which moves a value to the nearest limit, the dialog replaces it with a
  // default: size 0 becomes 72 and not 1, angle 200 becomes 45 and not 180, and offset 5000
  // becomes 0 and not 1000.
  EXPECT_EQ(size, u"72");
  EXPECT_EQ(angle, u"45");
  EXPECT_EQ(x, u"0");
  // The placement stored is the index chosen in the list, here 6.
  EXPECT_EQ(r.BasePos, 6);
  EXPECT_EQ(r.XOffset, 0);
  EXPECT_EQ(r.YOffset, 0) << "a placement resets the offsets";
  EXPECT_EQ(r.FontSize, 1) << "600 + 1 wraps to 1";
  EXPECT_EQ(r.Angle, -90);
}

TEST_F(WatermarkSheetTest, TiledPlacementDisablesOffsetsAndOutline) {
  ASSERT_EQ(LoadWatermarkList(sheet_.get()), 0);
  WatermarkRecord& r = sheet_->CurrentWatermark;
  // An outline is set together with the tiled placement, a pair the dialog does not keep.
  r.BasePos = 7, r.Trim = 2;
  lstrcpynW(r.WatermarkText, u"X", kWatermarkTextChars);
  // Both start as true, so a step that did not run cannot pass for disabled controls.
  bool offsetsOn = true, outlineOn = true;
  g_steps = {[&](HWND d) {
               offsetsOn = IsWindowEnabled(GetDlgItem(d, IDC_WM_XOFFSET)) != FALSE;
               outlineOn = IsWindowEnabled(GetDlgItem(d, IDC_WM_OUTLINE_TRIM_1)) != FALSE;
             },
             [](HWND d) { Click(d, IDCANCEL); }};
  EXPECT_EQ(ResourceDialogBox(sheet_->DialogLib, IDD_WATERMARK_EDIT, nullptr, WatermarkEditDlgProc,
                              reinterpret_cast<LPARAM>(sheet_.get())),
            IDCANCEL);
  EXPECT_FALSE(offsetsOn);
  EXPECT_FALSE(outlineOn);
  // The outline is cleared in the record although the dialog was cancelled, so this correction
  // does not wait for OK.
  EXPECT_EQ(r.Trim, 0);
}

}  // namespace
