// The DEVMODE merge of the user-interface plug-in on the sample models: which
// private parts are taken, how the public fields the caller marks are taken
// and checked, and how the result is brought into agreement with the model.
// Every caller's DEVMODE lies in a heap block of exactly the bytes handed
// over, so a read past them is caught by the address sanitizer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/base/sysinfo.h"
#include "platform/system/files.h"
#include "platform/system/module.h"
#include "platform/system/profile.h"
#include "settings/capability_lookups.h"
#include "settings/dat_file.h"
#include "settings/devmode_default.h"
#include "settings/devmode_merge.h"
#include "settings/model_database.h"
#include "settings/model_record.h"
#include "interfaces/private_devmode.h"
#include "settings/process_lock.h"
#include "settings/process_state.h"
#include "settings/user_paper_table.h"
#include "tests/settings/attached_ui_fixture.h"
#include "tests/settings/sample_models_fixture.h"

namespace {

// Builds a DEVMODE from a sample model's defaults, edits copies of it as caller and working
// record, merges the one into the other and checks the working record. Most of this is driven by a
// table: each row supplies the edits and the check, and one parameterized test runs the steps in a
// fixed order. Plain tests cover null input, an unknown model, truncated callers and the model
// caps shared by all merges. A second fixture writes user papers to the driver settings INI and
// reloads their table before merging. The last table checks the functions that turn sources,
// output bins and finishing flags into mask bits.
constexpr const char16_t* kCl4100 = u"VEK CL4100 QC";
constexpr const char16_t* kCl6500 = u"VEK CL6500 QC";
constexpr const char16_t* kMl3200 = u"VEK ML3200 QC";
constexpr LCID kGerman = 0x0407;


// Loads the three sample models, so that GetModelCaps and FindModelRecord can find them by name.
// The helpers are static because they depend on that loaded data and not on members of the
// fixture.
class DevModeMergeTest : public zdtest::SampleModelsTest {
 protected:
  DevModeMergeTest() : SampleModelsTest({kCl4100, kCl6500, kMl3200}) {}
  // Builds a fresh default record on each call, so a test can change its copy freely. The model
  // name is passed for both name arguments of the builder. A failing build is reported by EXPECT
  // and the record is still returned.
  static DriverDevMode Default(const char16_t* model) {
    DriverDevMode dm;
    // Cleared first, so that whatever the builder leaves alone is zero and not stack garbage. Some
    // tests compare whole records byte by byte.
    std::memset(&dm, 0, sizeof dm);
    EXPECT_TRUE(FillDefaultDevMode(&dm, GetModelCaps(model), model, model));
    return dm;
  }
  // Merges the first `bytes` bytes of caller, handed over in a block of
  // exactly that size.
  static void MergeBytes(DriverDevMode* working, const void* caller, DWORD bytes) {
    // For a length of 0 one byte is allocated and none is filled, so the merge gets a valid
    // pointer together with the length 0.
    std::unique_ptr<BYTE[]> block(new BYTE[bytes ? bytes : 1]);
    std::memcpy(block.get(), caller, bytes);
    // The merge is expected to return 1 even when it takes nothing from the caller, for instance
    // for 0 bytes or an unknown model. A null working record is the case that returns 0.
    EXPECT_EQ(MergeDevMode(working, reinterpret_cast<const DEVMODEW*>(block.get()), bytes), 1);
  }
};

// Copies the text and its closing zero without a length check, so the field must have room for
// both. The 26 letters put into dmFormName need 27 of its 32 characters. Characters behind the
// zero keep their old values.
void SetName(WCHAR* field, const char16_t* text) {
  size_t i = 0;
  for (; text[i]; ++i) field[i] = text[i];
  field[i] = 0;
}

// ---- The table of merge cases. The caller starts as the model's default
// DEVMODE and the working DEVMODE as the same default; the case edits them
// and checks the result.

struct MergeCase {
  const char* name;
  const char16_t* model;
  // Has to be set in each row, as does check: the test calls both without testing them, and an
  // empty std::function would throw.
  std::function<void(DriverDevMode&)> editCaller;
  std::function<void(const DriverDevMode& result)> check;
  // Changes the working record alone. A row uses it to give the working record a value that
  // differs from the caller's and from the default, so that the check can tell which of them won.
  std::function<void(DriverDevMode&)> editWorking = nullptr;
  std::function<void(ModelRecord*)> editModel = nullptr;  // before the default is built
  DWORD bytes = 0;  // bytes handed over; 0: the caller's dmSize + dmDriverExtra
};
// Googletest finds this overload through the namespace of MergeCase and prints the row's name in
// failure messages instead of a dump of its bytes.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class MergeCaseTest : public DevModeMergeTest, public ::testing::WithParamInterface<MergeCase> {};

// The order of the steps matters. The model is edited before the default is built from it, and the
// caller is copied before the working record is edited, so an edit of one record does not leak
// into the other.
TEST_P(MergeCaseTest, Merges) {
  const MergeCase& c = GetParam();
  if (c.editModel) {
    ModelRecord* record = FindModelRecord(c.model);
    ASSERT_NE(record, nullptr);
    c.editModel(record);
  }
  DriverDevMode working = Default(c.model);
  DriverDevMode caller = working;
  if (c.editWorking) c.editWorking(working);
  c.editCaller(caller);
  // Computed after the caller's edit, so a row that lowers dmSize or dmDriverExtra also shortens
  // the block. With dmDriverExtra 664 the block ends right behind the first 664 private bytes.
  DWORD bytes = c.bytes ? c.bytes : static_cast<DWORD>(caller.Public.dmSize) + caller.Public.dmDriverExtra;
  // A row may claim more than the record holds. The length is cut to the record, because the copy
  // into the block would otherwise read past caller.
  if (bytes > sizeof caller) bytes = sizeof caller;
  MergeBytes(&working, &caller, bytes);
  c.check(working);
}

// Replaces the whole field mask, unlike the rows that set or clear a single bit. Public values
// whose bits are not named here count as unmarked.
void Fields(DriverDevMode& dm, DWORD fields) { dm.Public.dmFields = fields; }

// A row gives the name, model, caller edit and check, then optionally the working edit, model edit
// and byte count. A row that needs a later one passes nullptr for those before it. The lambdas run
// inside the tests and not when the table is built, so they may use models that the fixture loads.
const MergeCase kMergeCases[] = {
    // Which private parts are taken.
    {"PrivatePartOf664Bytes", kCl4100,
     [](DriverDevMode& c) {
       // 664 bytes is the smallest private part that is accepted. PageBorder and NupIndex lie
       // within it and are taken, while ColorBrightness keeps the working record's 0.
       c.Public.dmDriverExtra = 664;
       c.Private.PageBorder = 3;
       c.Private.NupIndex = 2;
       c.Private.ColorBrightness = 50;  // beyond the 664 bytes
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Private.PageBorder, 3);
       // Derived from the caller's NupIndex 2, as the row does not set PagesPerSheet itself. The
       // result also keeps its own full dmDriverExtra of 1512 and does not shrink to the caller's
       // 664.
       EXPECT_EQ(r.Private.PagesPerSheet, 4);
       EXPECT_EQ(r.Private.ColorBrightness, 0);
       EXPECT_EQ(r.Public.dmDriverExtra, 1512);
     }},
    {"WholePrivatePart", kCl4100, [](DriverDevMode& c) { c.Private.ColorBrightness = 50; },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Private.ColorBrightness, 50); }},
    {"DriverNameComparedWithoutCase", kCl4100,
     [](DriverDevMode& c) {
       SetName(c.Private.DriverName, u"vek cl4100 qc");
       c.Private.PageBorder = 4;
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Private.PageBorder, 4);
       EXPECT_EQ(std::u16string(r.Private.DriverName), kCl4100);  // the driver's own spelling stays
     }},
    {"OtherDriverGivesPaperNotPrivatePart", kCl4100,
     [](DriverDevMode& c) {
       // A foreign driver name makes the private part meaningless here, but public fields can
       // still be used. Paper size is the one field marked, and 9 replaces the 1 that the working
       // record was given.
       SetName(c.Private.DriverName, u"OTHER DRIVER");
       Fields(c, DM_PAPERSIZE);
       c.Public.dmPaperSize = 9;
       c.Private.PageBorder = 3;
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Public.dmPaperSize, 9);
       EXPECT_EQ(r.Public.dmPaperWidth, 2100);
       EXPECT_EQ(r.Public.dmPaperLength, 2970);
       EXPECT_EQ(r.Private.PageBorder, 1);
     },
     [](DriverDevMode& w) { w.Public.dmPaperSize = 1; }},
    {"OtherDriverVersionLosesPrivatePart", kCl4100,
     [](DriverDevMode& c) {
       c.Public.dmDriverVersion = 0x400;
       c.Private.PageBorder = 3;
     },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Private.PageBorder, 1); }},
    {"PrivatePartBelow664BytesIsRefused", kCl4100,
     [](DriverDevMode& c) {
       // One byte below the limit of 664, so the whole private part is refused and PageBorder
       // stays at the default 1.
       c.Public.dmDriverExtra = 663;
       c.Private.PageBorder = 3;
     },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Private.PageBorder, 1); }},
    {"SizesBeyondTheBufferRefuseThePrivatePart", kCl4100,
     [](DriverDevMode& c) {
       // The sizes in the record still claim the full private part, but the row hands over 300
       // bytes. The private part is refused as a whole and not taken in pieces, while dmCopies,
       // well inside the public part, is taken.
       c.Private.PageBorder = 3;
       c.Public.dmCopies = 7;
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Private.PageBorder, 1);
       EXPECT_EQ(r.Public.dmCopies, 7);
     },
     nullptr, nullptr, 300},
    {"BufferTooShortForTheSizes", kCl4100, [](DriverDevMode& c) { c.Public.dmCopies = 7; },
     [](const DriverDevMode& r) {
       // The 60 bytes end inside dmDeviceName, which alone takes 64, so not even dmSize is there
       // to be read. Copies and paper keep the values of the working record.
       EXPECT_EQ(r.Public.dmCopies, 1);
       EXPECT_EQ(r.Public.dmPaperSize, 9);
     },
     nullptr, nullptr, 60},
    {"ShortPublicPartReadsNothingBehindIt", kCl4100,
     [](DriverDevMode& c) {
       // dmFormName starts at byte 102 of DEVMODEW, so a public part of 120 bytes holds 18 bytes
       // of it, which is 9 characters. The text therefore ends after the I, although the block
       // goes on for another 100 bytes. dmCopies at byte 86 lies fully inside.
       c.Public.dmSize = 120;
       c.Public.dmDriverExtra = 100;
       SetName(c.Public.dmFormName, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
       c.Public.dmCopies = 9;
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(std::u16string(r.Public.dmFormName), u"ABCDEFGHI");
       EXPECT_EQ(r.Public.dmCopies, 9);
     }},
    // Texts.
    {"FormNameOf20Characters", kCl4100, [](DriverDevMode& c) { SetName(c.Public.dmFormName, u"ABCDEFGHIJKLMNOPQRST"); },
     [](const DriverDevMode& r) { EXPECT_EQ(std::u16string(r.Public.dmFormName), u"ABCDEFGHIJKLMNOPQRST"); }},
    {"FormNameWithoutZeroEndsInsideItsField", kCl4100,
     [](DriverDevMode& c) {
       // Fills all 32 characters and leaves no closing zero. The last one has to give way to the
       // zero, which leaves 31.
       for (WCHAR& ch : c.Public.dmFormName) ch = u'F';
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Public.dmFormName[CCHFORMNAME - 1], 0);
       EXPECT_EQ(std::u16string(r.Public.dmFormName), std::u16string(31, u'F'));
     }},
    {"JobNamesEndInsideTheirFields", kCl4100,
     [](DriverDevMode& c) {
       // Both fields are filled to the last character without a zero. The result keeps 19
       // characters of each, and neither text runs on into what follows its field.
       for (WCHAR& ch : c.Private.JobName) ch = u'J';
       for (WCHAR& ch : c.Private.JobNamePrevious) ch = u'K';
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(std::u16string(r.Private.JobName), std::u16string(19, u'J'));
       EXPECT_EQ(std::u16string(r.Private.JobNamePrevious), std::u16string(19, u'K'));
       EXPECT_EQ(r.Private.DriverName[kDriverNameChars - 1], 0);
     }},
    // Print quality.
    {"Quality1200OnADpiModelGivesTheDefault", kCl4100, [](DriverDevMode& c) { c.Public.dmPrintQuality = 1200; },
     [](const DriverDevMode& r) {
       // With a default of 600 the model counts its quality in dpi. 1200 is not one of its
       // resolutions, so the default 600 returns, and UiQuality shows it as the code -3.
       EXPECT_EQ(r.Public.dmPrintQuality, 600);
       EXPECT_EQ(r.Private.UiQuality, -3);
     },
     nullptr, [](ModelRecord* m) { m->defaults.printQuality = 600; }},
    {"Quality300OnADpiModel", kCl4100, [](DriverDevMode& c) { c.Public.dmPrintQuality = 300; },
     [](const DriverDevMode& r) {
       // The same model has 300 dpi, so the value stays and UiQuality becomes the matching code
       // -1.
       EXPECT_EQ(r.Public.dmPrintQuality, 300);
       EXPECT_EQ(r.Private.UiQuality, -1);
     },
     nullptr, [](ModelRecord* m) { m->defaults.printQuality = 600; }},
    {"QualityCodeOnADpiModel", kCl4100, [](DriverDevMode& c) { c.Public.dmPrintQuality = -4; },
     [](const DriverDevMode& r) {
       // On a dpi model a negative code is turned into a resolution for the public field, here
       // 600, while UiQuality keeps the code itself. So -3 and -4 share 600 dpi and differ in
       // UiQuality alone.
       EXPECT_EQ(r.Public.dmPrintQuality, 600);
       EXPECT_EQ(r.Private.UiQuality, -4);
     },
     nullptr, [](ModelRecord* m) { m->defaults.printQuality = 600; }},
    {"QualityCodeTheModelLacksGivesTheDefault", kMl3200, [](DriverDevMode& c) { c.Public.dmPrintQuality = -4; },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Public.dmPrintQuality, -3); }},
    {"QualityCodeTaken", kCl4100, [](DriverDevMode& c) { c.Public.dmPrintQuality = -1; },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Public.dmPrintQuality, -1); }},
    {"HighOnlyModelTurnsMinus4Into3", kCl4100, [](DriverDevMode& c) { c.Public.dmPrintQuality = -4; },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Public.dmPrintQuality, -3); }, nullptr,
     [](ModelRecord* m) { m->caps.resHighOnly = 1; }},
    // Copies, duplex, layout, scale.
    {"Copies0Gives1", kCl4100, [](DriverDevMode& c) { c.Public.dmCopies = 0; },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Public.dmCopies, 1); }},
    {"Copies5000Gives999", kCl4100, [](DriverDevMode& c) { c.Public.dmCopies = 5000; },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Public.dmCopies, 999); }},
    {"Copies5000WithoutTheFieldKeepsTheWorkingCopies", kCl4100,
     [](DriverDevMode& c) {
       // The default marks its copies, so the bit is taken away here. A result of 1 and not 999
       // shows that an unmarked count is ignored altogether, rather than brought into range and
       // used.
       c.Public.dmCopies = 5000;
       c.Public.dmFields &= ~static_cast<DWORD>(DM_COPIES);
     },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Public.dmCopies, 1); }},
    // With the duplex unit the printer prints both sides: no manual
    // two-sided printing, whatever the caller's DuplexActive said.
    {"Duplex2TakenForTheDuplexUnit", kCl4100,
     [](DriverDevMode& c) {
       c.Public.dmDuplex = 2;
       c.Private.DuplexActive = 1;
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Public.dmDuplex, 2);
       EXPECT_EQ(r.Private.DuplexActive, 0);
       EXPECT_TRUE(r.Public.dmFields & DM_DUPLEX);
     }},
    // Without the unit a two-sided job is the driver's manual one.
    {"Duplex2WithoutTheUnitIsManualTwoSided", kCl4100,
     [](DriverDevMode& c) {
       c.Public.dmDuplex = 2;
       c.Private.DuplexActive = 1;
       // The duplex unit is an option of the single DEVMODE. The caller's private part is
       // accepted, so clearing the bit here takes the unit away for this merge.
       c.Private.DeviceOption = static_cast<WORD>(c.Private.DeviceOption & ~DEVICE_OPTION_DUPLEX);
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Public.dmDuplex, 2);
       EXPECT_EQ(r.Private.DuplexActive, 1);
       // DM_DUPLEX tells the caller that the printer turns the sheet. In manual two-sided printing
       // the driver does that work, so the bit is off although dmDuplex is still 2.
       EXPECT_FALSE(r.Public.dmFields & DM_DUPLEX);
     }},
    {"Duplex2WithoutTheUnitOrManualTwoSidedIsSimplex", kCl4100,
     [](DriverDevMode& c) {
       // Neither the unit nor manual two-sided printing is there to carry out the request, so
       // dmDuplex falls back to 1.
       c.Public.dmDuplex = 2;
       c.Private.DuplexActive = 0;
       c.Private.DeviceOption = static_cast<WORD>(c.Private.DeviceOption & ~DEVICE_OPTION_DUPLEX);
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Public.dmDuplex, 1);
       EXPECT_EQ(r.Private.DuplexActive, 0);
     }},
    {"Duplex2WithoutTheFieldKeepsTheWorkingDuplex", kCl4100,
     [](DriverDevMode& c) {
       // The values 1 to 3 are valid for dmDuplex. An unmarked valid value is ignored, so the 3
       // set in the working record survives.
       c.Public.dmDuplex = 2;
       c.Public.dmFields &= ~static_cast<DWORD>(DM_DUPLEX);
     },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Public.dmDuplex, 3); },
     [](DriverDevMode& w) { w.Public.dmDuplex = 3; }},
    {"Duplex7GivesSimplexWhateverTheFields", kCl4100,
     [](DriverDevMode& c) {
       // Unlike an unmarked valid value, 7 has an effect without its field bit: the result is
       // simplex, even though the working record held a valid 2.
       c.Public.dmDuplex = 7;
       c.Public.dmFields &= ~static_cast<DWORD>(DM_DUPLEX);
     },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Public.dmDuplex, 1); },
     [](DriverDevMode& w) { w.Public.dmDuplex = 2; }},
    {"DuplexOnAOneSidedPaperGivesSimplex", kCl4100,
     [](DriverDevMode& c) {
       // The caller's request is valid for the printer but not for the paper. The paper is kept
       // and the duplex setting gives way to it.
       c.Public.dmDuplex = 2;
       c.Public.dmPaperSize = 20;  // Envelope #10
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Public.dmPaperSize, 20);
       EXPECT_EQ(r.Public.dmDuplex, 1);
     }},
    {"NupIndex5GivesNinePages", kCl4100, [](DriverDevMode& c) { c.Private.NupIndex = 5; },
     [](const DriverDevMode& r) {
       // The count, rows and columns follow from the index and are not taken from the caller:
       // index 5 means nine pages as 3 by 3.
       EXPECT_EQ(r.Private.PagesPerSheet, 9);
       EXPECT_EQ(r.Private.NupRows, 3);
       EXPECT_EQ(r.Private.NupColumns, 3);
     }},
    {"NupIndex9GivesOnePage", kCl4100, [](DriverDevMode& c) { c.Private.NupIndex = 9; },
     [](const DriverDevMode& r) {
       // An index outside the table falls back to 0, and the fields derived from it are rebuilt to
       // match, so one page per sheet comes with one row, one column and cell code 0.
       EXPECT_EQ(r.Private.NupIndex, 0);
       EXPECT_EQ(r.Private.PagesPerSheet, 1);
       EXPECT_EQ(r.Private.NupRows, 1);
       EXPECT_EQ(r.Private.NupColumns, 1);
       EXPECT_EQ(r.Private.NupCellCode, 0);
     }},
    {"NupCellCodeOfTheLandscapeOrder", kCl4100,
     [](DriverDevMode& c) {
       // The cell code depends on three inputs together: the index for four pages, the page order
       // and the orientation. Landscape is set here, as the same order can need another code in
       // portrait.
       c.Private.NupIndex = 2;
       c.Private.NupOrder = 0x80001;
       c.Public.dmOrientation = 2;
     },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Private.NupCellCode, 6); }},
    {"Scale141GivesZoomIndex1", kCl4100,
     [](DriverDevMode& c) {
       // dmScale counts when DM_SCALE marks it, so these rows set both the value and the bit. 141
       // matches a preset, and ZoomIndex becomes its index 1.
       c.Public.dmScale = 141;
       c.Public.dmFields |= DM_SCALE;
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Public.dmScale, 141);
       EXPECT_EQ(r.Private.ZoomIndex, 1);
       EXPECT_TRUE(r.Public.dmFields & DM_SCALE);
     }},
    {"Scale120GivesZoomIndex6", kCl4100,
     [](DriverDevMode& c) {
       c.Public.dmScale = 120;
       c.Public.dmFields |= DM_SCALE;
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Public.dmScale, 120);
       // 120 matches no preset, so the index is 6, the same value that a scale raised to the lower
       // limit of 25 gets.
       EXPECT_EQ(r.Private.ZoomIndex, 6);
     }},
    {"Scale10Gives25", kCl4100,
     [](DriverDevMode& c) {
       c.Public.dmScale = 10;
       c.Public.dmFields |= DM_SCALE;
     },
     [](const DriverDevMode& r) {
       // A marked scale below the range is raised to the limit 25 and does not fall back to 100.
       EXPECT_EQ(r.Public.dmScale, 25);
       EXPECT_EQ(r.Private.ZoomIndex, 6);
     }},
    {"ZoomIndexOfAnAcceptedPrivatePartFollowsTheScale", kCl4100,
     [](DriverDevMode& c) {
       // The scale is unmarked and stays at the working record's 100, whose index is 0. The
       // caller's 99 arrives with the accepted private part and has to be replaced.
       c.Private.ZoomIndex = 99;
       c.Public.dmFields &= ~static_cast<DWORD>(DM_SCALE);
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Public.dmScale, 100);
       EXPECT_EQ(r.Private.ZoomIndex, 0);
     }},
    {"ZoomIndexNamingAnotherPresetFollowsTheScale", kCl4100,
     [](DriverDevMode& c) {
       // Here the index is valid in itself but contradicts the scale. The working record's 120
       // wins, and the index is rebuilt from it as 6.
       c.Private.ZoomIndex = 1;  // 141 %
       c.Public.dmFields &= ~static_cast<DWORD>(DM_SCALE);
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Public.dmScale, 120);
       EXPECT_EQ(r.Private.ZoomIndex, 6);
     },
     [](DriverDevMode& w) { w.Public.dmScale = 120; }},
    {"ScaleFieldFollowsTheCaller", kCl4100,
     [](DriverDevMode& c) {
       // The working record starts with DM_SCALE set and the caller has it clear. The bit takes
       // the caller's state, and the unmarked 50 is ignored.
       c.Public.dmScale = 50;
       c.Public.dmFields &= ~static_cast<DWORD>(DM_SCALE);
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Public.dmScale, 100);
       EXPECT_FALSE(r.Public.dmFields & DM_SCALE);
     },
     [](DriverDevMode& w) { w.Public.dmFields |= DM_SCALE; }},
    // A default bin row without a code is no bin: the model's default
    // source is its default paper-type source, as the default DEVMODE has it.
    {"SourceTheModelLacksWhenItsDefaultBinHasNoCode", kCl4100,
     [](DriverDevMode& c) {
       c.Public.dmDefaultSource = 999;
       c.Public.dmFields |= DM_DEFAULTSOURCE;
     },
     [](const DriverDevMode& r) {
       const ModelCaps* caps = GetModelCaps(kCl4100);
       EXPECT_EQ(r.Public.dmDefaultSource,
                 GetPaperTypeSourceCode(caps, kPaperTypeSourceBase + caps->paperTypeSources.defaultIndex));
       // The comparison above uses the same lookup that the driver may use, so this bound also
       // makes sure that the result is a paper-type source and not an ordinary bin such as 7.
       EXPECT_GE(r.Public.dmDefaultSource, 512);
     },
     nullptr,
     [](ModelRecord* m) {
       m->caps.bins.defaultIndex = 0;
       m->caps.bins.entries[0] = kBinTableRows - 1;  // an empty row of the bin table
     }},
    // Paper and custom sizes.
    // A paper the model lacks: its paper nearest in size, of those that
    // hold it whole when one does (A6 on A5), else of all (A3 on Legal).
    {"PaperTheModelLacksGivesItsNearestPaper", kCl4100,
     [](DriverDevMode& c) { c.Public.dmPaperSize = 8; },  // A3
     [](const DriverDevMode& r) {
       // A3 measures 2970 by 4200 tenths of a millimetre and fits inside none of the model's
       // papers. The result 5 differs from both the default paper 9 and the working record's 1, so
       // it must come from the search by size.
       EXPECT_EQ(r.Public.dmPaperSize, 5);
       EXPECT_EQ(r.Public.dmPaperWidth, 2159);
       EXPECT_EQ(r.Public.dmPaperLength, 3556);
     },
     [](DriverDevMode& w) { w.Public.dmPaperSize = 1; }},
    {"SmallPaperTheModelLacksGivesTheNearestThatHoldsIt", kMl3200,
     [](DriverDevMode& c) { c.Public.dmPaperSize = 70; },  // A6
     [](const DriverDevMode& r) {
       // A6 measures 1050 by 1480 tenths of a millimetre. A5 with 1480 by 2100 is the nearest
       // paper of this model that holds it whole.
       EXPECT_EQ(r.Public.dmPaperSize, 11);
       EXPECT_EQ(r.Public.dmPaperWidth, 1480);
       EXPECT_EQ(r.Public.dmPaperLength, 2100);
     },
     [](DriverDevMode& w) { w.Public.dmPaperSize = 1; }},
    {"CustomSizeTakenShorterSideFirst", kCl4100,
     [](DriverDevMode& c) {
       // The public fields keep the sides as the caller gave them, 2000 by 1500. The private user
       // size puts the shorter side first and becomes 1500 by 2000.
       c.Public.dmPaperSize = 256;
       c.Public.dmPaperWidth = 2000;
       c.Public.dmPaperLength = 1500;
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Public.dmPaperSize, 256);
       EXPECT_EQ(r.Public.dmPaperWidth, 2000);
       EXPECT_EQ(r.Public.dmPaperLength, 1500);
       EXPECT_EQ(r.Private.UserPaperWidth, 1500);
       EXPECT_EQ(r.Private.UserPaperLength, 2000);
       EXPECT_TRUE(r.Public.dmFields & DM_PAPERWIDTH);
     }},
    {"CustomSizeOutsideTheRangeGivesTheDefaultPaperSize", kCl4100,
     [](DriverDevMode& c) {
       // Paper 256 stays selected, but one side out of range discards both. The size becomes that
       // of the default paper, 2100 by 2970, and the caller's valid length of 2000 is not kept.
       c.Public.dmPaperSize = 256;
       c.Public.dmPaperWidth = 5000;
       c.Public.dmPaperLength = 2000;
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Public.dmPaperSize, 256);
       EXPECT_EQ(r.Public.dmPaperWidth, 2100);
       EXPECT_EQ(r.Public.dmPaperLength, 2970);
     }},
    {"LongCustomSizeInsideTheFinisherRange", kCl6500,
     [](DriverDevMode& c) {
       // 10000 tenths of a millimetre is one metre. The row relies on the finisher option in the
       // default DEVMODE of this model, which allows that length.
       c.Public.dmPaperSize = 256;
       c.Public.dmPaperWidth = 2970;
       c.Public.dmPaperLength = 10000;
     },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Public.dmPaperLength, 10000); }},
    {"LongCustomSizeWithoutTheFinisher", kCl6500,
     [](DriverDevMode& c) {
       c.Public.dmPaperSize = 256;
       c.Public.dmPaperWidth = 2970;
       c.Public.dmPaperLength = 10000;
       // The same size as in the row before, but with the finisher taken away. The length is now
       // out of range and becomes the 2970 of the default paper.
       c.Private.DeviceOption = static_cast<WORD>(c.Private.DeviceOption & ~DEVICE_OPTION_FINISHER);
     },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Public.dmPaperLength, 2970); }},
    // Sources, output bins and finishing against the masks.
    {"Source260OnAnEnvelopeGives257", kCl4100,
     [](DriverDevMode& c) {
       // The envelope cannot come from source 260, so the source changes to 257 and the paper
       // stays. The next row shows that 260 itself is valid on A4.
       c.Public.dmPaperSize = 20;
       c.Public.dmDefaultSource = 260;
     },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Public.dmDefaultSource, 257); }},
    {"Source260OnA4IsKept", kCl4100, [](DriverDevMode& c) { c.Public.dmDefaultSource = 260; },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Public.dmDefaultSource, 260); }},
    {"SourceTheModelLacksGivesTheDefaultBin", kCl4100, [](DriverDevMode& c) { c.Public.dmDefaultSource = 258; },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Public.dmDefaultSource, 7); }},
    {"OutputBin18WithTheFinisherGives17", kCl6500,
     [](DriverDevMode& c) {
       // Bin 18 cannot take this envelope. The finisher is present, so the replacement is its
       // other bin 17, and OutputBinCopy has to follow.
       c.Public.dmPaperSize = 20;
       c.Private.LayoutMode = 0;  // a booklet would print it on A4
       c.Private.OutputBin = 18;
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Private.OutputBin, 17);
       EXPECT_EQ(r.Private.OutputBinCopy, 17);
     }},
    {"OutputBin18WithoutTheFinisherGives1", kCl6500,
     [](DriverDevMode& c) {
       c.Public.dmPaperSize = 20;
       c.Private.LayoutMode = 0;
       c.Private.OutputBin = 18;
       // Without the finisher bin 17 is no choice either, and the same request ends at bin 1.
       c.Private.DeviceOption = static_cast<WORD>(c.Private.DeviceOption & ~DEVICE_OPTION_FINISHER);
     },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Private.OutputBin, 1); }},
    {"OutputBin18OnA4IsKept", kCl6500, [](DriverDevMode& c) { c.Private.OutputBin = 18; },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Private.OutputBin, 18); }},
    {"FinishingTheOutputBinCannotDoIsCleared", kCl6500,
     [](DriverDevMode& c) {
       // Bin 1 offers no finishing, so the flags are cleared. The bin chosen by the caller has
       // priority and is not moved to one that could do the finishing.
       c.Private.OutputBin = 1;
       c.Private.FinishingFlags = 0x10000;
     },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Private.FinishingFlags, 0u); }},
    {"FinishingOnTheFinisherBinIsKept", kCl6500,
     [](DriverDevMode& c) {
       c.Private.OutputBin = 17;
       c.Private.FinishingFlags = 0x20000;
     },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Private.FinishingFlags, 0x20000u); }},
    {"LongEdgeFeedFromTheManualFeedWithFinishing", kCl6500,
     [](DriverDevMode& c) {
       c.Public.dmDefaultSource = 4;
       c.Private.OutputBin = 18;
       // Cleared in the caller, so that the flag found in the result must have been set by the
       // merge.
       c.Private.FeedFlags = 0;
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Public.dmDefaultSource, 4);
       EXPECT_EQ(r.Private.FeedFlags & FEED_LONG_EDGE, FEED_LONG_EDGE);
     }},
    {"MediaTypeTheSourceCannotFeedIsReset", kCl4100,
     [](DriverDevMode& c) {
       c.Public.dmDefaultSource = 259;  // second tray
       c.Private.MediaType = 0x33;      // media row 3 feeds only tray 1, A, M, P
     },
     [](const DriverDevMode& r) {
       // The source wins over the media type: the tray stays selected and the type that it cannot
       // feed goes back to 0.
       EXPECT_EQ(r.Public.dmDefaultSource, 259);
       EXPECT_EQ(r.Private.MediaType, 0);
     }},
    // Colour and collate.
    {"MonochromeModelStaysMonochrome", kMl3200, [](DriverDevMode& c) { c.Public.dmColor = 2; },
     [](const DriverDevMode& r) {
       // The model limits the request: 2 asks for colour, and the public field and both private
       // colour fields come out as monochrome.
       EXPECT_EQ(r.Public.dmColor, 1);
       EXPECT_EQ(r.Private.ColorOn, 0);
       EXPECT_EQ(r.Private.ColorModeKind, 0);
     }},
    {"MonochromeRequestTurnsColourOff", kCl4100, [](DriverDevMode& c) { c.Public.dmColor = 1; },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Public.dmColor, 1);
       // The accepted private part still carries the default's colour settings. They have to
       // follow the public field, or the two halves of the record would disagree.
       EXPECT_EQ(r.Private.ColorOn, 0);
       EXPECT_EQ(r.Private.ColorModeKind, 0);
     }},
    // The public field the application set wins over the private flag.
    {"ApplicationUncollatedWinsOverThePrivateCollate", kCl4100,
     [](DriverDevMode& c) {
       c.Public.dmCollate = 0;
       c.Private.Collate = 1;
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Public.dmCollate, 0);
       EXPECT_EQ(r.Private.Collate, 0);
     }},
    {"ApplicationCollatedWinsOverThePrivateFlag", kCl4100,
     [](DriverDevMode& c) {
       c.Public.dmCollate = 1;
       c.Private.Collate = 0;
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Public.dmCollate, 1);
       EXPECT_EQ(r.Private.Collate, 1);
     }},
    {"ApplicationCollateTakenAsGiven", kCl4100,
     [](DriverDevMode& c) {
       // With DETAIL_AP_COLLATE set in the private part the public value still passes unchanged,
       // and the private flag follows it.
       c.Public.dmCollate = 0;
       c.Private.DetailFlags = static_cast<WORD>(c.Private.DetailFlags | DETAIL_AP_COLLATE);
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Public.dmCollate, 0);
       EXPECT_EQ(r.Private.Collate, 0);
     }},
    // Field checks.
    {"PosterSize3GivesCustomTiles", kCl4100, [](DriverDevMode& c) { c.Private.PosterSize = 3; },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Private.PosterTiles, -1); }},
    {"InvalidPrivateFieldsAreReset", kCl4100,
     [](DriverDevMode& c) {
       // Puts a bad value into many private fields at once, in a private part that is otherwise
       // accepted. Each field is checked on its own, so one bad value does not cause the rest to
       // be refused.
       PrivateDevMode& p = c.Private;
       p.LayoutMode = 5;
       p.PaperFlags = 0x100;
       p.PageBorder = 9;
       p.BookletSignature = 0;
       p.RenderFlags = 0x8000;
       p.Reserved426 = 5;
       p.PrintDensity = 0;
       p.UserPaperWidth = 50;
       p.DetailFlags = 0x4;
       p.ColorModeKind = 7;
       p.JobTypeOption = 0x1F;
       p.Dizaling = 0x4007;
       p.RegistMarkColor = 0x12345678;
       p.DeviceOption = 0xFFFF;
       p.FontSubstitutionOn = 5;
     },
     [](const DriverDevMode& r) {
       const PrivateDevMode& p = r.Private;
       EXPECT_EQ(p.LayoutMode, 0);
       EXPECT_EQ(p.PaperFlags, 0u);
       EXPECT_EQ(p.PageBorder, 1);
       EXPECT_EQ(p.PageBorderCopy, 1);
       EXPECT_EQ(p.BookletSignature, -1);
       EXPECT_EQ(p.RenderFlags, 0);
       EXPECT_EQ(p.Reserved426, 1);
       EXPECT_EQ(p.PrintDensity, -3);
       // The width of 50 is out of range, and both sides are replaced by the default paper's size,
       // so the pair always describes one real sheet.
       EXPECT_EQ(p.UserPaperWidth, 2100);
       EXPECT_EQ(p.UserPaperLength, 2970);
       EXPECT_EQ(p.DetailFlags, 0x8018);
       EXPECT_EQ(p.ColorModeKind, 3);
       // Of 0x1F the low three bits remain, which gives 7.
       EXPECT_EQ(p.JobTypeOption, 7u);
       EXPECT_EQ(p.Dizaling, 0xFD01);
       // The top byte is cleared and the three colour bytes stay: 0x12345678 becomes 0x00345678.
       EXPECT_EQ(p.RegistMarkColor, 0x00345678);
       // 0xFFFF claims every option. What remains is 0x2B, that is bits 0, 1, 3 and 5, so a caller
       // cannot switch on the others.
       EXPECT_EQ(p.DeviceOption, 0x2B);
       EXPECT_EQ(p.FontSubstitutionOn, 1);
       EXPECT_EQ(p.UserDefPaperKind, 0);
     }},
};

// The row's name becomes part of the test's name. Googletest therefore needs it to be unique in
// the table and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(SampleModels, MergeCaseTest, ::testing::ValuesIn(kMergeCases),
                         [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

// ---- The merge of nothing, and of a DEVMODE without a model.

TEST_F(DevModeMergeTest, NothingHandedOverLeavesTheWorkingDevMode) {
  DriverDevMode working = Default(kCl4100);
  DriverDevMode before = working;
  // No caller is a valid request that changes nothing and still returns 1. A missing working
  // record returns 0, as there is nowhere to put a result.
  EXPECT_EQ(MergeDevMode(&working, nullptr, 0), 1);
  EXPECT_EQ(std::memcmp(&working, &before, sizeof working), 0);
  EXPECT_EQ(MergeDevMode(nullptr, &before.Public, sizeof before), 0);
}

TEST_F(DevModeMergeTest, WorkingDevModeOfAnUnknownModelIsLeftAsItIs) {
  DriverDevMode working = Default(kCl4100);
  // The merge finds the model through the driver name in the working record. With an unknown name
  // there are no caps to check against, so not even the valid copy count of 5 is taken.
  SetName(working.Private.DriverName, u"NO SUCH MODEL");
  DriverDevMode before = working;
  DriverDevMode caller = Default(kCl4100);
  caller.Public.dmCopies = 5;
  MergeBytes(&working, &caller, sizeof caller);
  EXPECT_EQ(std::memcmp(&working, &before, sizeof working), 0);
}

// A merge of the default into itself changes nothing that the default
// builder already brought into range, on every model.
TEST_F(DevModeMergeTest, DefaultMergedIntoItselfKeepsThePublicSettings) {
  for (const char16_t* model : {kCl4100, kCl6500, kMl3200}) {
    DriverDevMode working = Default(model);
    DriverDevMode before = working;
    MergeBytes(&working, &before, sizeof before);
    // Compares the settings one by one and not the whole record, since the merge may rebuild
    // derived private fields.
    EXPECT_EQ(working.Public.dmPaperSize, before.Public.dmPaperSize);
    EXPECT_EQ(working.Public.dmPaperWidth, before.Public.dmPaperWidth);
    EXPECT_EQ(working.Public.dmPaperLength, before.Public.dmPaperLength);
    EXPECT_EQ(working.Public.dmDefaultSource, before.Public.dmDefaultSource);
    EXPECT_EQ(working.Public.dmPrintQuality, before.Public.dmPrintQuality);
    EXPECT_EQ(working.Public.dmCopies, before.Public.dmCopies);
    EXPECT_EQ(working.Public.dmColor, before.Public.dmColor);
    EXPECT_EQ(working.Private.OutputBin, before.Private.OutputBin);
    EXPECT_EQ(working.Private.MediaType, before.Private.MediaType);
  }
}

// Every length of a caller's DEVMODE, from nothing to the whole record, is
// read inside its block.
TEST_F(DevModeMergeTest, EveryLengthIsReadInsideTheBlock) {
  DriverDevMode caller = Default(kCl6500);
  const SHORT defaultCopies = caller.Public.dmCopies;
  // 99 differs from the default count and fits in one byte. The high byte is zero both in the
  // caller and in the default, so a length that ends between the two bytes still gives 99.
  caller.Public.dmCopies = 99;
  for (DWORD bytes = 0; bytes <= sizeof caller; ++bytes) {
    DriverDevMode working = Default(kCl6500);
    MergeBytes(&working, &caller, bytes);
    // 99 lies in the low byte of dmCopies.
    EXPECT_EQ(working.Public.dmCopies, bytes > offsetof(DEVMODEW, dmCopies) ? 99 : defaultCopies) << bytes;
  }
}

// The finisher of one DEVMODE never reaches the model's shared caps, so one
// merge cannot change the user-size range another DEVMODE is checked with.
TEST_F(DevModeMergeTest, FinisherOfADevModeLeavesTheSharedCapsAlone) {
  ModelCaps* caps = GetModelCaps(kCl6500);
  ASSERT_NE(caps, nullptr);
  const uint16_t before = caps->finisherType;
  // The option is off, on and off again. The third pass would accept the long paper if the second
  // had left its finisher in the shared caps.
  for (WORD option : {WORD{0}, WORD{DEVICE_OPTION_FINISHER}, WORD{0}}) {
    DriverDevMode working = Default(kCl6500);
    DriverDevMode caller = working;
    // Replaces the whole option word, so the other options of the default are off as well.
    caller.Private.DeviceOption = option;
    caller.Public.dmPaperSize = 256;
    caller.Public.dmPaperWidth = 2970;
    caller.Public.dmPaperLength = 10000;
    MergeBytes(&working, &caller, sizeof caller);
    EXPECT_EQ(caps->finisherType, before) << option;
    EXPECT_EQ(working.Public.dmPaperLength, option ? 10000 : 2970) << option;
  }
}

// ---- User papers of the driver settings INI.

class UserPaperMergeTest : public zdtest::AttachedUiTest {
 protected:
  // An ASSERT that fails in the base class returns from the base SetUp alone, so its outcome is
  // asked for before going on. The INI entries have to be written before the table is loaded.
  void SetUp() override {
    AttachedUiTest::SetUp();
    if (HasFatalFailure()) return;
    WCHAR folder[MAX_PATH];
    ASSERT_TRUE(GetCacheFolder(folder, MAX_PATH));
    // The result is not checked, because a folder that already exists is reported as an error too.
    SHCreateDirectoryExW(nullptr, folder, nullptr);
    ASSERT_TRUE(PlatformSetUserLocale(kGerman));
    // Either outcome will do: the refresh loads the model, or its record is already in the
    // database.
    ASSERT_TRUE(RefreshModelDatabase(kCl6500, nullptr, FALSE) || FindModelRecord(kCl6500));
    // 277 is handled like the banner paper 264, 278 like the custom size
    // 256; 279 lies outside every range of the model.
    const char16_t* keys[][2] = {{u"numDefine", u"5"},
                                 {u"UpdateNo", u"1"},
                                 {u"PaperEntry", u"277,278,279,280,281,"},
                                 {u"Paper277", u"Banner-like,2000,3000,1,0"},
                                 {u"Paper278", u"Plain,1500,2000,0,0"},
                                 {u"Paper279", u"Huge,9000,9000,0,0"},
                                 {u"Paper280", u"Long,2500,6000,0,0"},
                                 {u"Paper281", u"Narrow,950,2000,0,0"}};
    // A paper's value holds its name, width, length and kind, with the sides in tenths of a
    // millimetre. A new paper needs its number in PaperEntry and its own key, and numDefine has to
    // be raised with it.
    for (auto& kv : keys) ASSERT_TRUE(WritePrivateProfileStringW(u"UserDefPaper", kv[0], kv[1], GetDriverSettingsIni()));
    // Drops any table that is already loaded, so that the load reads the entries just written.
    DiscardUserPaperTable();
    LoadUserPaperTable();
    ASSERT_NE(GetUserPaperTableHandle(), nullptr);
  }
  // The default DEVMODE of the CL6500 merged with a caller asking for the
  // paper, laid out as normal pages (the model's default is a booklet).
  static DriverDevMode MergePaper(SHORT paper, bool finisher = true) {
    DriverDevMode working;
    std::memset(&working, 0, sizeof working);
    EXPECT_TRUE(FillDefaultDevMode(&working, GetModelCaps(kCl6500), kCl6500, kCl6500));
    DriverDevMode caller = working;
    if (finisher)
      caller.Private.DeviceOption = static_cast<WORD>(caller.Private.DeviceOption | DEVICE_OPTION_FINISHER);
    else
      caller.Private.DeviceOption = static_cast<WORD>(caller.Private.DeviceOption & ~DEVICE_OPTION_FINISHER);
    // Layout and paper flags are cleared so that the paper asked for is the one that gets checked.
    // A booklet would be printed on another sheet.
    caller.Private.LayoutMode = 0;
    caller.Private.PaperFlags = 0;
    caller.Public.dmDefaultSource = 7;
    caller.Public.dmPaperSize = paper;
    // A size that fits none of the papers. A correct size in the result must therefore come from
    // the user paper table or from the default paper.
    caller.Public.dmPaperWidth = 100;
    caller.Public.dmPaperLength = 100;
    EXPECT_EQ(MergeDevMode(&working, &caller.Public, sizeof caller), 1);
    return working;
  }
};

TEST_F(UserPaperMergeTest, PaperOfKind264TakesItsSizeAndTheBannerMasks) {
  DriverDevMode r = MergePaper(277);
  EXPECT_EQ(r.Public.dmPaperSize, 277);
  EXPECT_EQ(r.Public.dmPaperWidth, 2000);
  EXPECT_EQ(r.Public.dmPaperLength, 3000);
  EXPECT_EQ(r.Private.UserPaperWidth, 2000);
  EXPECT_EQ(r.Private.UserPaperLength, 3000);
  EXPECT_EQ(r.Private.UserDefPaperKind, 1);
  // The banner paper comes only from the manual feed.
  EXPECT_EQ(r.Public.dmDefaultSource, 257);
}

TEST_F(UserPaperMergeTest, PaperOfKind0IsCheckedAsTheCustomSize) {
  DriverDevMode r = MergePaper(278);
  EXPECT_EQ(r.Public.dmPaperSize, 278);
  EXPECT_EQ(r.Public.dmPaperWidth, 1500);
  EXPECT_EQ(r.Public.dmPaperLength, 2000);
  EXPECT_EQ(r.Private.UserDefPaperKind, 0);
  // Treated like the custom size 256, the paper has no special source limits, and the requested
  // source 7 stays.
  EXPECT_EQ(r.Public.dmDefaultSource, 7);
}

TEST_F(UserPaperMergeTest, PaperOutsideTheRangeOrUnknownGivesTheDefaultPaper) {
  // 279 is in the table but too large for the model, and 290 is not in the table. Both fall back
  // to the default paper with its own size, and nothing of the requested 100 by 100 remains.
  for (SHORT paper : {SHORT{279}, SHORT{290}}) {
    DriverDevMode r = MergePaper(paper);
    EXPECT_EQ(r.Public.dmPaperSize, 9) << paper;
    EXPECT_EQ(r.Public.dmPaperWidth, 2100) << paper;
    EXPECT_EQ(r.Public.dmPaperLength, 2970) << paper;
  }
}

// Every lookup of one merge sees its own DEVMODE's finisher, whatever the
// shared caps hold from earlier calls, and the merge leaves them as they
// were.
TEST_F(UserPaperMergeTest, UserPapersFollowTheDevModesFinisherOnly) {
  ModelCaps* caps = GetModelCaps(kCl6500);
  ASSERT_NE(caps, nullptr);
  for (bool sharedBit : {false, true}) {
    SCOPED_TRACE(sharedBit ? "shared caps with the finisher" : "shared caps without it");
    // Sets the shared bit against the DEVMODE's option in half of the merges below. A lookup that
    // read the shared caps would then give the wrong paper in one of the two rounds.
    if (sharedBit)
      caps->finisherType = static_cast<uint16_t>(caps->finisherType | FINISHER_INSTALLED_BIT);
    else
      caps->finisherType = static_cast<uint16_t>(caps->finisherType & ~FINISHER_INSTALLED_BIT);
    const uint16_t before = caps->finisherType;
    // Inside the finisher's range only.
    DriverDevMode r = MergePaper(280, true);
    // The length of 6000 is allowed with the finisher alone. Without it the same paper is refused
    // and the default paper 9 results.
    EXPECT_EQ(r.Public.dmPaperSize, 280);
    EXPECT_EQ(r.Public.dmPaperLength, 6000);
    EXPECT_EQ(MergePaper(280, false).Public.dmPaperSize, 9);
    // Inside the free range only.
    r = MergePaper(281, false);
    // The reverse case: the width of 950 is too narrow for the finisher's range but lies inside
    // the free one. Testing both directions shows that the ranges are swapped and not merely
    // widened.
    EXPECT_EQ(r.Public.dmPaperSize, 281);
    EXPECT_EQ(r.Public.dmPaperWidth, 950);
    EXPECT_EQ(MergePaper(281, true).Public.dmPaperSize, 9);
    EXPECT_EQ(caps->finisherType, before);
  }
}

// ---- The mask bits.

struct BitCase {
  const char* name;
  // Held as a function, so the code under test runs inside the test and not while the table is
  // being built.
  std::function<SourceMask()> call;
  SourceMask expected;
};
void PrintTo(const BitCase& c, std::ostream* os) { *os << c.name; }

// Needs no sample models, because the bit functions work from their arguments alone.
class MaskBitTest : public ::testing::TestWithParam<BitCase> {};

TEST_P(MaskBitTest, Bit) { EXPECT_EQ(GetParam().call(), GetParam().expected); }

// The three groups use separate parts of the mask, so their bits can be combined: sources lie in
// 0x01 to 0x80, output bins in 0x10000 to 0x80000, finishing in 0x1000000 to 0x10000000. Several
// codes may share a bit, as 4 and 257 do with 0x04. The result 0 means no bit, for example for bin
// 5. Finishing depends on the bin: 0x20000 gives a bit on bin 17 but none on bin 18, where flag
// 0x1 is what counts, with or without 0x100000 or 0x1000000.
INSTANTIATE_TEST_SUITE_P(
    Bits, MaskBitTest,
    ::testing::Values(BitCase{"Source1", [] { return SourceBit(1); }, 0x01},
                      BitCase{"Source259", [] { return SourceBit(259); }, 0x02},
                      BitCase{"Source4", [] { return SourceBit(4); }, 0x04},
                      BitCase{"Source257", [] { return SourceBit(257); }, 0x04},
                      BitCase{"Source258", [] { return SourceBit(258); }, 0x08},
                      BitCase{"Source260", [] { return SourceBit(260); }, 0x10},
                      BitCase{"Source261", [] { return SourceBit(261); }, 0x20},
                      BitCase{"Source262", [] { return SourceBit(262); }, 0x40},
                      BitCase{"Source7", [] { return SourceBit(7); }, 0x80},
                      BitCase{"Source515", [] { return SourceBit(515); }, 0x80},
                      BitCase{"Bin0", [] { return OutputBinBit(0); }, 0x20000},
                      BitCase{"Bin1", [] { return OutputBinBit(1); }, 0x10000},
                      BitCase{"Bin17", [] { return OutputBinBit(17); }, 0x40000},
                      BitCase{"Bin18", [] { return OutputBinBit(18); }, 0x80000},
                      BitCase{"Bin5", [] { return OutputBinBit(5); }, 0},
                      BitCase{"FinishingOnBin0", [] { return FinishingBit(0, 0x10000); }, 0},
                      BitCase{"FinishingOnBin1", [] { return FinishingBit(1, 0x1); }, 0},
                      BitCase{"Bin17Flags10000", [] { return FinishingBit(17, 0x10000); }, 0x2000000},
                      BitCase{"Bin17Flags20000", [] { return FinishingBit(17, 0x20000); }, 0x1000000},
                      BitCase{"Bin17Flags100000", [] { return FinishingBit(17, 0x100000); }, 0x8000000},
                      BitCase{"Bin17Flags1000000", [] { return FinishingBit(17, 0x1000000); }, 0x8000000},
                      BitCase{"Bin17Flags200000", [] { return FinishingBit(17, 0x200000); }, 0x4000000},
                      BitCase{"Bin17Flags2000000", [] { return FinishingBit(17, 0x2000000); }, 0x4000000},
                      BitCase{"Bin17Flags10001", [] { return FinishingBit(17, 0x10001); }, 0},
                      BitCase{"Bin18Flags1", [] { return FinishingBit(18, 0x1); }, 0x10000000},
                      BitCase{"Bin18Flags100001", [] { return FinishingBit(18, 0x100001); }, 0x10000000},
                      BitCase{"Bin18Flags1000001", [] { return FinishingBit(18, 0x1000001); }, 0x10000000},
                      BitCase{"Bin18Flags20000", [] { return FinishingBit(18, 0x20000); }, 0}),
    [](const ::testing::TestParamInfo<BitCase>& info) { return std::string(info.param.name); });

}  // namespace
