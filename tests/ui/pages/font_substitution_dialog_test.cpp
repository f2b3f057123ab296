// The font substitution dialog (template 1600) and its table: the section
// each model's features choose, the load with the default entries of the
// model's substitution table, the save and its round trip, damaged
// sections, the dialog's controls, a device font chosen and cleared for a
// face, OK against Cancel, and the printer set-up's default table.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/base/utf.h"
#include "platform/system/profile.h"
#include "platform/window/controls.h"
#include "settings/process_state.h"
#include "tests/ui/misc_sheet_fixture.h"
#include "ui/pages/font_substitution_dialog.h"
#include "ui/printer_events.h"

namespace {

using zdtest::Click;
using zdtest::g_steps;
using zdtest::kCl4100;
using Entries = std::vector<std::pair<std::u16string, int>>;

constexpr const char16_t* kSection = u"TrueType Substitutions ZD";

// The defaults of the sample model: each substitutable device font's row of
// [SUBSTTABLE] gives its TrueType face; the code page 932 fonts are not
// loaded, the Symbol row's device font may not substitute.
const Entries kDefaults = {{u"Arial", 0}, {u"Times New Roman", 1}, {u"Courier New", 2}};

class FontDialogTest : public zdtest::MiscSheetTest {
 protected:
  void SetUp() override {
    MiscSheetTest::SetUp();
    if (HasFatalFailure()) return;
    MakeSheet(kCl4100);
    ASSERT_NE(sheet_->DeviceFontTable, nullptr);
    WritePrivateProfileStringW(kSection, nullptr, nullptr, GetDriverSettingsIni());
  }
  Entries List() {
    Entries out;
    HandleList* list = sheet_->FontSubstList;
    if (!HandleListBeginWalk(list)) return out;
    while (auto* e = static_cast<FontSubstEntry*>(HandleListNext(list)))
      out.emplace_back(e->faceName, e->deviceFontIndex);
    return out;
  }
  Entries Section() {
    Entries out;
    for (const auto& key : KeyNames(kSection, GetDriverSettingsIni()))
      out.emplace_back(key, std::stoi(platform::ToUtf8(Ini(kSection, key.c_str()))));
    return out;
  }
  void Reload() {
    if (sheet_->FontSubstListHead.count) HandleListFreeAll(sheet_->FontSubstList);
    ASSERT_EQ(LoadFontSubstitutionList(sheet_), 0);
  }
  static std::vector<std::u16string> Lines(HWND d, int id) {
    std::vector<std::u16string> out;
    const LRESULT n = SendDlgItemMessageW(d, id, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR text[128] = {};
      SendDlgItemMessageW(d, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.emplace_back(text);
    }
    return out;
  }
  // Chooses a line of a list box as the user does.
  static void Choose(HWND d, int id, int line) {
    SendDlgItemMessageW(d, id, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
  }
  static void ChooseFace(HWND d, const char16_t* face) {
    const auto lines = Lines(d, IDC_FONT_FACE_LIST);
    LRESULT at = -1;
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == face) at = static_cast<LRESULT>(i);
    // A face the machine does not have is put into the list as one it had.
    if (at < 0) at = SendDlgItemMessageW(d, IDC_FONT_FACE_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face));
    Choose(d, IDC_FONT_FACE_LIST, static_cast<int>(at));
  }
};

TEST_F(FontDialogTest, EachModelKindHasItsSection) {
  struct Case {
    DWORD features;
    const char16_t* section;
  } const cases[] = {
      {MODEL_FEATURE_JAPAN | MODEL_FEATURE_HEISE_FONT, u"TrueType Substitutions Heisei"},
      {MODEL_FEATURE_JAPAN, u"TrueType Substitutions"},
      {MODEL_FEATURE_HEISE_FONT, u"TrueType Substitutions ZD"},
      {0, u"TrueType Substitutions ZD"},
  };
  for (const Case& c : cases) {
    sheet_->Caps.modelFeatures = c.features | MODEL_FEATURE_RESIDENT_FONT;
    WCHAR section[128] = {};
    GetFontSubstitutionSection(sheet_, section, 128);
    EXPECT_EQ(std::u16string(section), c.section) << c.features;
  }
}

TEST_F(FontDialogTest, TheTableLoadsWithItsDefaultsAndSavesBack) {
  // No section: the model's defaults.
  ASSERT_EQ(LoadFontSubstitutionList(sheet_), 0);
  EXPECT_EQ(List(), kDefaults);
  // A section keeps its order; a default face it holds is not added again.
  SetIni(kSection, u"Times New Roman", u"-1");
  SetIni(kSection, u"DejaVu Sans", u"2");
  Reload();
  EXPECT_EQ(List(), (Entries{{u"Times New Roman", -1}, {u"DejaVu Sans", 2}, {u"Arial", 0}, {u"Courier New", 2}}));
  // The save writes the list in its order and the load gives it back.
  SaveFontSubstitutions(sheet_);
  EXPECT_EQ(Section(), List());
  Reload();
  EXPECT_EQ(Section(), List());
  // Two elements of one name: the later one's value is kept.
  auto* e = static_cast<FontSubstEntry*>(GlobalLock(HandleListAppendNew(sheet_->FontSubstList)));
  std::u16string face = u"Arial";
  std::copy(face.begin(), face.end(), e->faceName);
  e->deviceFontIndex = 1;
  SaveFontSubstitutions(sheet_);
  EXPECT_EQ(Ini(kSection, u"Arial"), u"1");
  // Without a device font table nothing is loaded.
  FontSubstitutionTable* table = sheet_->DeviceFontTable;
  sheet_->DeviceFontTable = nullptr;
  EXPECT_EQ(LoadFontSubstitutionList(sheet_), 1);
  sheet_->DeviceFontTable = table;
}

TEST_F(FontDialogTest, ADamagedSectionIsReadSafely) {
  // A value that is no number gives 0, a long key is cut to 31 characters,
  // an index outside the table shows as no substitution.
  const std::u16string longKey(60, u'x');
  SetIni(kSection, u"Garbage", u"font");
  SetIni(kSection, longKey.c_str(), u"1");
  SetIni(kSection, u"Far", u"99999");
  SetIni(kSection, u"Negative", u"-7");
  Reload();
  Entries list = List();
  ASSERT_GE(list.size(), 4u);
  EXPECT_EQ(list[0], (std::pair<std::u16string, int>{u"Garbage", 0}));
  EXPECT_EQ(list[1], (std::pair<std::u16string, int>{std::u16string(31, u'x'), 1}));
  for (int index : {99999, -7, -1, static_cast<int>(sheet_->DeviceFontTable->count)})
    EXPECT_EQ(DeviceFontLine(sheet_, index), 0) << index;
  EXPECT_EQ(DeviceFontLine(sheet_, 2), 3);
  // Keys beyond the 93rd are not read.
  std::u16string many;
  for (int i = 0; i < 100; ++i) many += platform::FromUtf8("Face" + std::to_string(i)) + u"=0" + u'\0';
  many += u'\0';
  ASSERT_TRUE(WritePrivateProfileSectionW(kSection, many.c_str(), GetDriverSettingsIni()));
  Reload();
  list = List();
  EXPECT_EQ(list.size(), 93u + kDefaults.size());
  EXPECT_EQ(list[92].first, u"Face92");
}

TEST_F(FontDialogTest, TheDialogShowsTheModeAndTheTable) {
  ASSERT_EQ(LoadFontSubstitutionList(sheet_), 0);
  sheet_->DevMode->dmTTOption = DMTT_DOWNLOAD_OUTLINE;
  sheet_->PrivateDm->FontSubstitutionOn = 1;
  sheet_->PrivateDm->PrintModeKind = 0;
  g_steps = {[&](HWND d) {
    EXPECT_TRUE(Checked(d, IDC_FONT_OUTLINE));
    EXPECT_FALSE(Checked(d, IDC_FONT_BITMAP));
    EXPECT_TRUE(Checked(d, IDC_FONT_SUBSTITUTE));
    EXPECT_EQ(Lines(d, IDC_FONT_DEVICE_LIST),
              (std::vector<std::u16string>{u"(Do not substitute)", u"Swiss 721", u"Dutch 801", u"Courier 10 Pitch"}));
    const auto faces = Lines(d, IDC_FONT_FACE_LIST);
    EXPECT_FALSE(faces.empty());
    for (const auto& f : faces) EXPECT_NE(f[0], u'@');
    EXPECT_TRUE(Enabled(d, IDC_FONT_DEVICE_LIST));
    // The table follows the check box.
    Click(d, IDC_FONT_SUBSTITUTE);
    EXPECT_EQ(sheet_->PrivateDm->FontSubstitutionOn, 0);
    EXPECT_FALSE(Enabled(d, IDC_FONT_DEVICE_LIST));
    EXPECT_FALSE(Enabled(d, IDC_FONT_FACE_LIST));
    Click(d, IDC_FONT_BITMAP);
    EXPECT_EQ(sheet_->DevMode->dmTTOption, DMTT_DOWNLOAD);
    Click(d, IDCANCEL);
  }};
  EXPECT_EQ(Run(IDD_FONT_SUBSTITUTION, FontDlgProc), IDCANCEL);
  // Cancel puts the mode and the switch back.
  EXPECT_EQ(sheet_->DevMode->dmTTOption, DMTT_DOWNLOAD_OUTLINE);
  EXPECT_EQ(sheet_->PrivateDm->FontSubstitutionOn, 1);

  // The print mode choice 1 disables every option; a model without the
  // FontSubstitution feature shows only the download mode.
  sheet_->PrivateDm->PrintModeKind = 1;
  g_steps = {[&](HWND d) {
    for (int id : {IDC_FONT_OUTLINE, IDC_FONT_BITMAP, IDC_FONT_SUBSTITUTE, IDC_FONT_DEVICE_LIST})
      EXPECT_FALSE(Enabled(d, id)) << id;
    Click(d, IDCANCEL);
  }};
  Run(IDD_FONT_SUBSTITUTION, FontDlgProc);
  sheet_->PrivateDm->PrintModeKind = 0;
  sheet_->Caps.modelFeatures &= ~MODEL_FEATURE_FONT_SUBSTITUTION;
  g_steps = {[&](HWND d) {
    EXPECT_TRUE(Shown(d, IDC_FONT_OUTLINE));
    for (int id : {IDC_FONT_SUBSTITUTE, IDC_FONT_TABLE_GROUP, IDC_FONT_FACE_LIST, IDC_FONT_DEVICE_LIST})
      EXPECT_FALSE(Shown(d, id)) << id;
    Click(d, IDCANCEL);
  }};
  Run(IDD_FONT_SUBSTITUTION, FontDlgProc);
}

TEST_F(FontDialogTest, ChoicesReachTheSectionOnOkAndAreDroppedOnCancel) {
  ASSERT_EQ(LoadFontSubstitutionList(sheet_), 0);
  SaveFontSubstitutions(sheet_);
  sheet_->PrivateDm->FontSubstitutionOn = 1;
  // Cancel: the section stays, the list is read from it again.
  g_steps = {[&](HWND d) {
    ChooseFace(d, u"DejaVu Sans");
    EXPECT_EQ(SendDlgItemMessageW(d, IDC_FONT_DEVICE_LIST, LB_GETCURSEL, 0, 0), 0);
    Choose(d, IDC_FONT_DEVICE_LIST, 1);
    EXPECT_EQ(List().back(), (std::pair<std::u16string, int>{u"DejaVu Sans", 0}));
    Click(d, IDCANCEL);
  }};
  EXPECT_EQ(Run(IDD_FONT_SUBSTITUTION, FontDlgProc), IDCANCEL);
  EXPECT_EQ(List(), kDefaults);
  EXPECT_EQ(Section(), kDefaults);
  // The variable-pitch face on a fixed-pitch device font was warned of.
  EXPECT_NE(Recorded().find(u"MessageBoxW"), std::u16string::npos);

  // OK: a face without an entry gets one at the end; line 0 for a default
  // face keeps it with -1 (its default stays off); line 0 for any other
  // face takes its entry out.
  g_steps = {[&](HWND d) {
    ChooseFace(d, u"DejaVu Serif");
    Choose(d, IDC_FONT_DEVICE_LIST, 2);
    ChooseFace(d, u"Arial");
    EXPECT_EQ(SendDlgItemMessageW(d, IDC_FONT_DEVICE_LIST, LB_GETCURSEL, 0, 0), 1);
    Choose(d, IDC_FONT_DEVICE_LIST, 0);
    ChooseFace(d, u"Courier New");
    Choose(d, IDC_FONT_DEVICE_LIST, 1);
    ChooseFace(d, u"DejaVu Sans Mono");
    Choose(d, IDC_FONT_DEVICE_LIST, 3);
    Choose(d, IDC_FONT_DEVICE_LIST, 0);
    Click(d, IDOK);
  }};
  EXPECT_EQ(Run(IDD_FONT_SUBSTITUTION, FontDlgProc), IDOK);
  const Entries want = {{u"Arial", -1}, {u"Times New Roman", 1}, {u"Courier New", 0}, {u"DejaVu Serif", 1}};
  EXPECT_EQ(Section(), want);
  Reload();
  EXPECT_EQ(List(), want);
}

TEST_F(FontDialogTest, ThePrinterSetUpWritesTheDefaultTable) {
  SetIni(kSection, u"DejaVu Sans", u"1");
  ASSERT_EQ(WriteDefaultFontSubstitutions(sheet_->PrinterHandle, kCl4100), 1);
  Entries want = {{u"DejaVu Sans", 1}};
  want.insert(want.end(), kDefaults.begin(), kDefaults.end());
  EXPECT_EQ(Section(), want);
}

}  // namespace
