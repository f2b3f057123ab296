// Saved settings: the index section of a new user, the numbers saved sets
// take and give back, removal of list items wherever they stand, the file's
// round trip, a second process and a second printer of the driver, damaged
// files refused without loss of the other sets, no secure-job PIN in a set,
// and the list with its Save and Delete buttons and the name dialog.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"
#include "settings/model_database.h"
#include "settings/resource_libraries.h"
#include "tests/settings/ui_printer_fixture.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/controls/group_defaults.h"
#include "settings/devmode_merge.h"
#include "ui/controls/saved_settings.h"

namespace {

using zdtest::kCl4100;
using zdtest::g_steps;
using zdtest::g_step;
using zdtest::PlaySteps;
using zdtest::Click;

LRESULT CALLBACK PageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

class SavedSettingsTest : public zdtest::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    if (HasFatalFailure()) return;
    Attach();
    Sheet(kCl4100);
    WNDCLASSW wc{};
    wc.lpfnWndProc = PageProc;
    wc.lpszClassName = u"ZdTestSetupPage";
    RegisterClassW(&wc);
    page_ = CreateWindowExW(0, u"ZdTestSetupPage", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                            nullptr, nullptr);
    CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 200, 100, page_,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDC_SAVED_SETTINGS_LIST)), nullptr, nullptr);
    zdtest::OpenSheetLibraries(sheet_);
    if (HasFatalFailure()) return;
    PlatformClearAnswers();
    PlatformClearRecordedCalls();
  }
  void TearDown() override {
    PlatformSetIdleHook(nullptr, nullptr);
    zdtest::ClearSteps();
    if (page_) DestroyWindow(page_);
    FreeResourceLibrary(sheet_.StringLib);
    FreeResourceLibrary(sheet_.DialogLib);
    UiPrinterTest::TearDown();
  }
  void Sheet(const char16_t* printer) {
    dm_ = Default(printer);
    HMODULE s = sheet_.StringLib, d = sheet_.DialogLib;
    std::memset(&sheet_, 0, sizeof sheet_);
    sheet_.StringLib = s;
    sheet_.DialogLib = d;
    sheet_.DevMode = &dm_.Public;
    sheet_.PrivateDm = &dm_.Private;
    ModelCaps* caps = GetModelCaps(dm_.Private.DriverName);
    ASSERT_NE(caps, nullptr);
    sheet_.Caps = *caps;
    record_ = FindModelRecord(dm_.Private.DriverName);
    ASSERT_NE(record_, nullptr);
  }
  std::u16string Section() {
    WCHAR s[kSavedSettingsSectionChars];
    EXPECT_TRUE(BuildSavedSettingsSection(kCl4100, s, kSavedSettingsSectionChars));
    return s;
  }
  std::u16string Key(const char16_t* key) { return Ini(Section().c_str(), key); }
  void SetKey(const char16_t* key, const char16_t* value) { SetIni(Section().c_str(), key, value); }
  void Name(const char16_t* name) {
    WCHAR field[kSavedSettingNameChars] = {};
    std::u16string n(name);
    std::memcpy(field, n.c_str(), std::min<size_t>(n.size(), kSavedSettingNameChars - 1) * 2);
    std::memcpy(reinterpret_cast<BYTE*>(&dm_.Private) + kPrivSavedSettingName, field, sizeof field);
  }
  // Saves the working DEVMODE under name as the Save button does after its
  // dialog; the number it took.
  INT Save(const char16_t* name, SHORT paper = 1) {
    Name(name);
    SetPrivField<SHORT>(&dm_.Private, kPrivPaperInfoFlag, paper);
    INT n = AddSavedSettingEntry(kCl4100, name);
    CaptureSavedSettings(&sheet_, record_);
    WriteSavedSettingsFile(&sheet_, record_);
    return n;
  }
  std::string File(const char16_t* name) {
    WCHAR path[MAX_PATH];
    if (!GetSavedSettingsPath(kCl4100, name, path, MAX_PATH)) return {};
    return Linux(path);
  }
  std::vector<std::u16string> ListItems() {
    HWND list = GetDlgItem(page_, IDC_SAVED_SETTINGS_LIST);
    std::vector<std::u16string> items;
    LRESULT n = SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR text[128] = {};
      SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      items.emplace_back(text);
    }
    return items;
  }
  void Choose(INT index) { SendDlgItemMessageW(page_, IDC_SAVED_SETTINGS_LIST, CB_SETCURSEL, index, 0); }
  static std::u16string Recorded() {
    WCHAR buf[8192] = {};
    PlatformGetRecordedCalls(buf, 8192);
    return buf;
  }
  alignas(8) DriverDevMode dm_;
  SheetContext sheet_{};
  ModelRecord* record_ = nullptr;
  HWND page_ = nullptr;
};

TEST_F(SavedSettingsTest, ANewUserGetsTheIndexSectionWithTheTwoBuiltInEntries) {
  const std::u16string section = Section();
  // "<the user's profile folder name>, <DefaultFile base>, Driver Setting File"
  const size_t base = section.find(u", ZDHK41D, Driver Setting File");
  ASSERT_NE(base, std::u16string::npos);
  EXPECT_GT(base, 0u);
  EXPECT_EQ(section.find(u'\\'), std::u16string::npos);
  SetPrivField<SHORT>(&dm_.Private, kPrivSavedSettingIndex, 5);
  FillSavedSettingsList(page_, &sheet_);
  EXPECT_EQ(Key(u"Entry"), u"1,2,");
  EXPECT_EQ(Key(u"numDefine"), u"2");
  EXPECT_EQ(Key(u"FILE1"), u"Driver Defaults");
  EXPECT_EQ(Key(u"FILE2"), u"Current Settings");
  EXPECT_EQ(ListItems(), (std::vector<std::u16string>{u"Driver Defaults", u"Current Settings"}));
  EXPECT_EQ(GetSavedSettingIndex(&dm_.Private), 0);
  EXPECT_EQ(GetSavedSettingCount(&dm_.Private), 2);
  // A second fill keeps the section as it is.
  SetKey(u"FILE1", u"Mine");
  FillSavedSettingsList(page_, &sheet_);
  EXPECT_EQ(Key(u"FILE1"), u"Mine");
}

TEST_F(SavedSettingsTest, SavedSetsTakeTheSmallestFreeNumberAndReuseAFreedOne) {
  EnsureSavedSettingsSection(kCl4100, sheet_.StringLib);
  EXPECT_EQ(Save(u"One"), 3);
  EXPECT_EQ(Save(u"Two"), 4);
  EXPECT_EQ(Save(u"Three"), 5);
  EXPECT_EQ(Key(u"Entry"), u"1,2,3,4,5,");
  EXPECT_EQ(Key(u"numDefine"), u"5");
  EXPECT_TRUE(RemoveSavedSettingEntry(kCl4100, u"Two"));
  EXPECT_EQ(Key(u"Entry"), u"1,2,3,5,");
  EXPECT_EQ(Key(u"numDefine"), u"4");
  EXPECT_EQ(File(u"Two"), "");  // no longer in the list
  dm_.Public.dmCopies = 42;
  EXPECT_EQ(Save(u"Four"), 4);
  EXPECT_EQ(Key(u"Entry"), u"1,2,3,5,4,");
  const std::string file = File(u"Four");
  EXPECT_EQ(file.substr(file.size() - 10), "ZDHK41D.B4");
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.size(), kSavedSettingsFileSize);
  int16_t copies = 0;
  std::memcpy(&copies, bytes.data() + 1994 + offsetof(ModelDefaults, copies), 2);
  EXPECT_EQ(copies, 42);
}

// The whole item goes, wherever it stands; ids that are prefixes of others
// stay; removing nothing leaves the count alone.
TEST_F(SavedSettingsTest, RemovalTakesTheWholeItem) {
  struct Case {
    const char16_t* entry;
    const char16_t* name;
    bool removed;
    const char16_t* after;
    const char16_t* count;
  } cases[] = {
      {u"1,2,13,3,", u"s3", true, u"1,2,13,", u"4"},
      {u"1,2,13,3,", u"s13", true, u"1,2,3,", u"4"},
      {u"3,1,2,", u"s3", true, u"1,2,", u"4"},
      {u"1,3,2,", u"s3", true, u"1,2,", u"4"},
      {u"1,2,3,", u"s3", true, u"1,2,", u"4"},
      {u"1,2,3,", u"nobody", false, u"1,2,3,", u"5"},
      {u"1,2,13,", u"s3", false, u"1,2,13,", u"5"},  // named, but not in the list
  };
  for (INT n = 3; n <= 16; ++n) SetKey((u"FILE" + platform::FromUtf8(std::to_string(n))).c_str(),
                                       (u"s" + platform::FromUtf8(std::to_string(n))).c_str());
  for (const Case& c : cases) {
    SetKey(u"Entry", c.entry);
    SetKey(u"numDefine", u"5");
    EXPECT_EQ(RemoveSavedSettingEntry(kCl4100, c.name), c.removed) << platform::ToUtf8(c.entry);
    EXPECT_EQ(Key(u"Entry"), c.after) << platform::ToUtf8(c.entry);
    EXPECT_EQ(Key(u"numDefine"), c.count) << platform::ToUtf8(c.entry);
  }
  // A deleted set's key of the same name does not hide the listed one.
  SetKey(u"FILE3", u"dup");
  SetKey(u"FILE5", u"dup");
  SetKey(u"Entry", u"1,2,5,");
  SetKey(u"numDefine", u"3");
  EXPECT_TRUE(RemoveSavedSettingEntry(kCl4100, u"dup"));
  EXPECT_EQ(Key(u"Entry"), u"1,2,");
  EXPECT_EQ(Key(u"numDefine"), u"2");
}

TEST_F(SavedSettingsTest, ASavedSetRoundTripsThroughItsFile) {
  EnsureSavedSettingsSection(kCl4100, sheet_.StringLib);
  const DriverDevMode defaults = dm_;
  dm_.Public.dmCopies = 7;
  dm_.Public.dmOrientation = DMORIENT_LANDSCAPE;
  dm_.Private.NupIndex = 2;
  dm_.Private.PosterFlags = POSTER_REGIST_MARKS;
  dm_.Private.TonerSave = 1;
  dm_.Private.ImageThinOut = 50;
  Save(u"Mine");
  std::memset(&record_->savedCaps, 0, sizeof record_->savedCaps);
  std::memset(&record_->savedDefaults, 0, sizeof record_->savedDefaults);

  dm_ = defaults;
  Name(u"Mine");
  ASSERT_EQ(LoadSavedSettings(&sheet_, record_), 1);
  ASSERT_TRUE(RestoreAllGroups(&sheet_, kSavedSetSource));
  EXPECT_EQ(dm_.Public.dmCopies, 7);
  EXPECT_EQ(dm_.Public.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(dm_.Private.NupIndex, 2);
  EXPECT_EQ(dm_.Private.PagesPerSheet, 4);
  EXPECT_EQ(dm_.Private.PosterFlags, POSTER_REGIST_MARKS);
  EXPECT_EQ(dm_.Private.TonerSave, 1);
  EXPECT_EQ(dm_.Private.ImageThinOut, 50);
  EXPECT_EQ(dm_.Public.dmPaperSize, defaults.Public.dmPaperSize);

  // The restored DEVMODE is the set; a change makes it modified.
  SetPrivField<SHORT>(&dm_.Private, kPrivSavedSettingIndex, 2);
  EXPECT_FALSE(IsSettingsModified(&sheet_));
  dm_.Public.dmCopies = 8;
  EXPECT_TRUE(IsSettingsModified(&sheet_));
  // A model database reload empties the areas: the check loads the set again.
  dm_.Public.dmCopies = 7;
  std::memset(&record_->savedDefaults, 0, sizeof record_->savedDefaults);
  EXPECT_FALSE(IsSettingsModified(&sheet_));
  // Against the defaults entry the set is modified, the defaults are not.
  SetPrivField<SHORT>(&dm_.Private, kPrivSavedSettingIndex, 0);
  EXPECT_TRUE(IsSettingsModified(&sheet_));
  ASSERT_TRUE(RestoreAllDefaults(&sheet_));
  EXPECT_FALSE(IsSettingsModified(&sheet_));
}

TEST_F(SavedSettingsTest, APaperlessSetKeepsThePaperAndDoesNotMarkPaperChanges) {
  EnsureSavedSettingsSection(kCl4100, sheet_.StringLib);
  const DriverDevMode defaults = dm_;
  dm_.Public.dmOrientation = DMORIENT_LANDSCAPE;
  dm_.Private.NupIndex = 3;
  Save(u"No paper", 0);
  dm_ = defaults;
  dm_.Public.dmOrientation = DMORIENT_PORTRAIT;
  Name(u"No paper");
  ASSERT_EQ(LoadSavedSettings(&sheet_, record_), 1);
  RestoreAllGroups(&sheet_, kSavedSetSource);
  EXPECT_EQ(dm_.Public.dmOrientation, DMORIENT_PORTRAIT);
  EXPECT_EQ(dm_.Private.NupIndex, 3);
  SetPrivField<SHORT>(&dm_.Private, kPrivSavedSettingIndex, 2);
  EXPECT_FALSE(ShouldMarkModified(&sheet_));
  dm_.Public.dmOrientation = DMORIENT_LANDSCAPE;
  EXPECT_FALSE(IsSettingsModified(&sheet_));
}

// The sets of a user are the driver's: another process saves, and a sheet
// of another printer of the same driver in this process finds the set.
TEST_F(SavedSettingsTest, ASetSavedByAnotherProcessServesASecondPrinterOfTheDriver) {
  EnsureSavedSettingsSection(kCl4100, sheet_.StringLib);
  pid_t pid = fork();
  if (pid == 0) {
    dm_.Public.dmCopies = 9;
    dm_.Private.NupIndex = 5;
    Save(u"From the child");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::u16string name = u"Second CL4100", port = u"FILE:", driver = kCl4100, proc = u"winprint", type = u"RAW";
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  info.pPortName = port.data();
  info.pDriverName = driver.data();
  info.pPrintProcessor = proc.data();
  info.pDatatype = type.data();
  info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  ASSERT_NE(added, nullptr);
  ClosePrinter(added);
  Sheet(name.c_str());
  FillSavedSettingsList(page_, &sheet_);
  EXPECT_EQ(ListItems().back(), u"From the child");
  EXPECT_EQ(GetSavedSettingCount(&dm_.Private), 3);
  Choose(2);
  EXPECT_EQ(ApplySavedSettingChoice(page_, &sheet_), 1);
  EXPECT_EQ(dm_.Public.dmCopies, 9);
  EXPECT_EQ(dm_.Private.PagesPerSheet, 9);
}

// Damaged files: each is refused (the model's own records stand in) or,
// for a block of another model, not taken; the other sets stay whole.
TEST_F(SavedSettingsTest, DamagedSetsAreRefusedWithoutLossOfTheOthers) {
  EnsureSavedSettingsSection(kCl4100, sheet_.StringLib);
  dm_.Public.dmCopies = 3;
  Save(u"Good");
  dm_.Public.dmCopies = 5;
  Save(u"Bad");
  std::ifstream in(File(u"Bad"), std::ios::binary);
  const std::string sound((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(sound.size(), kSavedSettingsFileSize);
  auto put16 = [](std::string& s, size_t at, uint16_t v) { std::memcpy(&s[at], &v, 2); };

  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    INT result;
    bool taken;  // the set's copies reached the defaults area
  } cases[] = {
      {"short", [](std::string& s) { s.resize(s.size() - 1); }, 0, false},
      {"empty", [](std::string& s) { s.clear(); }, 0, false},
      {"caps block too long", [&](std::string& s) { put16(s, 4, 1985); }, 0, false},
      {"defaults block past the end", [&](std::string& s) { put16(s, 1992, 2404 + 1); }, 0, false},
      {"more blocks than the file", [&](std::string& s) { put16(s, 0, 3); }, 0, false},
      {"another model", [](std::string& s) { s[6 + 2] = 'X'; }, 1, false},
      {"a name that does not end in its block", [&](std::string& s) { put16(s, 4, 6); }, 1, false},
      {"an unknown block is skipped", [&](std::string& s) { put16(s, 2, 7); }, 1, true},
      {"no blocks", [&](std::string& s) { put16(s, 0, 0); }, 1, false},
  };
  for (const Case& c : cases) {
    std::string bytes = sound;
    c.damage(bytes);
    std::ofstream(File(u"Bad"), std::ios::binary | std::ios::trunc) << bytes;
    record_->savedCaps = record_->caps;
    record_->savedDefaults = record_->defaults;
    record_->savedDefaults.copies = 77;
    Name(u"Bad");
    EXPECT_EQ(LoadSavedSettings(&sheet_, record_), c.result) << c.what;
    // What the file does not give comes from the model, not from the set
    // the areas held before.
    const int16_t expected = c.taken ? 5 : record_->defaults.copies;
    EXPECT_EQ(record_->savedDefaults.copies, expected) << c.what;
  }
  // A set without a usable block, chosen after a database reload emptied
  // the areas, gives the model's settings: never copies, scale or quality 0.
  std::string none = sound;
  put16(none, 0, 0);
  std::ofstream(File(u"Bad"), std::ios::binary | std::ios::trunc) << none;
  std::memset(&record_->savedCaps, 0, sizeof record_->savedCaps);
  std::memset(&record_->savedDefaults, 0, sizeof record_->savedDefaults);
  Name(u"Bad");
  ASSERT_EQ(LoadSavedSettings(&sheet_, record_), 1);
  ASSERT_TRUE(RestoreAllGroups(&sheet_, kSavedSetSource));
  EXPECT_EQ(dm_.Public.dmCopies, record_->defaults.copies);
  EXPECT_GT(dm_.Public.dmCopies, 0);
  EXPECT_GT(dm_.Public.dmScale, 0);
  EXPECT_NE(dm_.Public.dmPrintQuality, 0);
  Name(u"Good");
  ASSERT_EQ(LoadSavedSettings(&sheet_, record_), 1);
  EXPECT_EQ(record_->savedDefaults.copies, 3);
  EXPECT_EQ(Key(u"Entry"), u"1,2,3,4,");
  // No name, no file: nothing to load.
  Name(u"Never saved");
  EXPECT_EQ(LoadSavedSettings(&sheet_, record_), 1);
}

TEST_F(SavedSettingsTest, ASetNeverHoldsTheJobPinNorTakesPointersFromItsFile) {
  EnsureSavedSettingsSection(kCl4100, sheet_.StringLib);
  dm_.Private.JobType = 2;
  dm_.Private.JobPin = 0x5EC2E7;
  Save(u"Secure");
  std::ifstream in(File(u"Secure"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const LONG pin = 0x5EC2E7;
  EXPECT_EQ(bytes.find(std::string(reinterpret_cast<const char*>(&pin), 3)), std::string::npos);
  EXPECT_EQ(dm_.Private.JobPin, 0x5EC2E7);  // the working DEVMODE keeps it

  std::string hostile = bytes;
  std::memset(&hostile[6 + offsetof(ModelCaps, meshScreens)], 0x41, 8 * 64);
  ASSERT_EQ(TakeSavedSettingsImage(reinterpret_cast<const BYTE*>(hostile.data()), kSavedSettingsFileSize, kCl4100,
                                   record_), 1);
  EXPECT_EQ(std::memcmp(record_->savedCaps.meshScreens, record_->caps.meshScreens, sizeof record_->caps.meshScreens),
            0);
}

// The printer's default DEVMODE, as checked when a sheet opens, is the
// defaults entry: the list shows "Driver Defaults", not the user's settings.
TEST_F(SavedSettingsTest, TheDefaultDevModeIsTheDefaultsEntry) {
  for (const char16_t* printer : {kCl4100, zdtest::kCl6500}) {
    Sheet(printer);
    alignas(8) DriverDevMode caller = dm_;
    ASSERT_NE(MergeDevMode(&dm_, &caller.Public, kDriverDevModeSize), 0);
    SetPrivField<SHORT>(&dm_.Private, kPrivSavedSettingIndex, 0);
    EXPECT_FALSE(IsSettingsModified(&sheet_)) << platform::ToUtf8(printer);
    dm_.Public.dmCopies = static_cast<SHORT>(dm_.Public.dmCopies + 1);
    EXPECT_TRUE(IsSettingsModified(&sheet_));
  }
}

TEST_F(SavedSettingsTest, TheListAndItsButtons) {
  FillSavedSettingsList(page_, &sheet_);
  // Save: an empty name and a taken name are refused, then the set is kept.
  Save(u"Taken");
  FillSavedSettingsList(page_, &sheet_);
  g_steps = {[](HWND d) { SetDlgItemTextW(d, IDC_SAVE_NAME_EDIT, u""); },
             [](HWND d) { Click(d, IDOK); },
             [](HWND d) { SetDlgItemTextW(d, IDC_SAVE_NAME_EDIT, u"Taken"); },
             [](HWND d) { Click(d, IDOK); },
             [](HWND d) { SetDlgItemTextW(d, IDC_SAVE_NAME_EDIT, u"Two up"); },
             [](HWND d) { Click(d, IDC_SAVE_NAME_PAPER); },
             [](HWND d) { Click(d, IDOK); }};
  PlatformSetIdleHook(PlaySteps, nullptr);
  dm_.Private.NupIndex = 1;
  SaveSettingsAs(page_, &sheet_);
  const std::u16string calls = Recorded();
  EXPECT_NE(calls.find(u"Type a name for the settings."), std::u16string::npos) << platform::ToUtf8(calls);
  EXPECT_NE(calls.find(u"Saved settings of that name exist."), std::u16string::npos);
  EXPECT_EQ(ListItems().back(), u"Two up");
  EXPECT_EQ(GetSavedSettingIndex(&dm_.Private), 3);
  EXPECT_EQ(GetSavedSettingCount(&dm_.Private), 4);
  EXPECT_EQ(GetPrivField<SHORT>(&dm_.Private, kPrivPaperInfoFlag), 0);  // the box started set and was cleared
  EXPECT_EQ(Key(u"Entry"), u"1,2,3,4,");

  // A name with blanks or quotes around it is kept as the section reads it
  // back, so that its file is written and found.
  for (const char16_t* typed : {u"  Trail  ", u"\"Trail 2\""}) {
    zdtest::g_step = 0;
    g_steps = {[typed](HWND d) { SetDlgItemTextW(d, IDC_SAVE_NAME_EDIT, typed); }, [](HWND d) { Click(d, IDOK); }};
    SaveSettingsAs(page_, &sheet_);
  }
  EXPECT_EQ(ListItems()[4], u"Trail");
  EXPECT_EQ(ListItems()[5], u"Trail 2");
  EXPECT_FALSE(File(u"Trail").empty());
  EXPECT_TRUE(std::filesystem::exists(File(u"Trail"))) << "the set's file is written";
  EXPECT_TRUE(std::filesystem::exists(File(u"Trail 2")));
  for (int i = 0; i < 2; ++i) {
    Choose(static_cast<INT>(ListItems().size()) - 1);
    PlatformQueueAnswer(PLATFORM_ANSWER_MESSAGEBOX, IDYES, nullptr);
    DeleteSavedSetting(page_, &sheet_);
  }
  ASSERT_EQ(ListItems().size(), 4u);

  // Entry 1 changes nothing; entry 0 restores the defaults.
  dm_.Public.dmCopies = 11;
  Choose(1);
  EXPECT_EQ(ApplySavedSettingChoice(page_, &sheet_), 0);
  EXPECT_EQ(dm_.Public.dmCopies, 11);
  Choose(0);
  EXPECT_EQ(ApplySavedSettingChoice(page_, &sheet_), 1);
  EXPECT_EQ(dm_.Public.dmCopies, record_->defaults.copies);
  Choose(3);
  EXPECT_EQ(ApplySavedSettingChoice(page_, &sheet_), 1);
  EXPECT_EQ(dm_.Private.PagesPerSheet, 2);

  // Delete: "No" keeps it, "Yes" removes it and selects entry 1.
  PlatformQueueAnswer(PLATFORM_ANSWER_MESSAGEBOX, IDNO, nullptr);
  DeleteSavedSetting(page_, &sheet_);
  EXPECT_EQ(ListItems().size(), 4u);
  PlatformQueueAnswer(PLATFORM_ANSWER_MESSAGEBOX, IDYES, nullptr);
  DeleteSavedSetting(page_, &sheet_);
  EXPECT_EQ(ListItems().size(), 3u);
  EXPECT_EQ(GetSavedSettingIndex(&dm_.Private), 1);
  EXPECT_EQ(GetSavedSettingCount(&dm_.Private), 3);
  EXPECT_EQ(Key(u"Entry"), u"1,2,3,");
  // The built-in entries cannot be deleted.
  Choose(1);
  PlatformQueueAnswer(PLATFORM_ANSWER_MESSAGEBOX, IDYES, nullptr);
  DeleteSavedSetting(page_, &sheet_);
  EXPECT_EQ(ListItems().size(), 3u);

  // A full list refuses a save before the dialog.
  SetPrivField<SHORT>(&dm_.Private, kPrivSavedSettingCount, 16);
  PlatformClearRecordedCalls();
  SaveSettingsAs(page_, &sheet_);
  EXPECT_NE(Recorded().find(u"No more settings can be saved."), std::u16string::npos);
  EXPECT_EQ(ListItems().size(), 3u);
}

}  // namespace
