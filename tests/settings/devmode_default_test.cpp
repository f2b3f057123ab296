// The default DEVMODE of the sample models, the record layout it is written
// in, and the shared operations on it: the derived colour words, the collate
// field, the ICM fields and the platform version.
#include "settings/devmode_default.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "platform/base/sysinfo.h"
#include "platform/base/utf.h"
#include "platform/spooler/spooler.h"
#include "platform/system/files.h"
#include "platform/system/module.h"
#include "settings/capability_lookups.h"
#include "settings/dat_file.h"
#include "settings/model_database.h"
#include "settings/process_lock.h"
#include "tests/settings/sample_models_fixture.h"

namespace {

// Each string is used both as the name of a sample printer and as the name of its model, so one
// constant serves OpenPrinterW and the record lookups alike.
constexpr const char16_t* kCl4100 = u"VEK CL4100 QC";
constexpr const char16_t* kCl6500 = u"VEK CL6500 QC";
constexpr const char16_t* kMl3200 = u"VEK ML3200 QC";
constexpr const char16_t* kCl4100J = u"VEK CL4100J QC";

std::u16string Text(const WCHAR* text) { return std::u16string(text); }

// The tests run on the four sample models. Fill edits the model's record in the loaded database
// and not a copy, so a change made through it stays in force for the rest of that test.
class DevModeDefaultTest : public zdtest::SampleModelsTest {
 protected:
  DevModeDefaultTest() : SampleModelsTest({kCl4100, kCl6500, kMl3200, kCl4100J}) {}
  static ModelRecord* Record(const char16_t* model) {
    ModelRecord* record = FindModelRecord(model);
    // A failed EXPECT does not end the test, so a null record can still be returned and callers
    // check for it.
    EXPECT_NE(record, nullptr);
    return record;
  }
  // The default DEVMODE of a model after a change to its record.
  static DriverDevMode Fill(const char16_t* model, const std::function<void(ModelRecord*)>& change = {}) {
    DriverDevMode dm;
    // The buffer starts with a non-zero pattern, so a field that the fill leaves out shows up as
    // 0xA5 bytes and not as a zero that looks right.
    std::memset(&dm, 0xA5, sizeof dm);
    ModelRecord* record = Record(model);
    if (!record) return dm;
    // The caps first: taking them sets the active paper list, which a
    // change may then edit.
    ModelCaps* caps = GetModelCaps(model);
    // The change edits the record that caps was taken from, so the fill below sees it.
    if (change) change(record);
    EXPECT_TRUE(FillDefaultDevMode(&dm, caps, model, model));
    return dm;
  }
};

// ---- The record layout.

TEST(DevModeDefaultLayoutTest, SizesAndTheFieldsOtherPartsReadByOffset) {
  // 220 bytes of public DEVMODE and 1512 private bytes make 1732. Stored settings and the layout
  // conversion depend on these sizes, so a new field has to come out of the spare areas.
  EXPECT_EQ(sizeof(DriverDevMode), 1732u);
  EXPECT_EQ(sizeof(PrivateDevMode), 1512u);
  // DEVMODE offsets named in the printer's stored-settings format.
  EXPECT_EQ(220 + offsetof(PrivateDevMode, PageTurn), 424u);
  EXPECT_EQ(220 + offsetof(PrivateDevMode, MediaType), 458u);
  EXPECT_EQ(220 + offsetof(PrivateDevMode, DriverName), 820u);
  EXPECT_EQ(220 + offsetof(PrivateDevMode, JobPin), 944u);
  EXPECT_EQ(220 + offsetof(PrivateDevMode, DataVersions), 1076u);
  EXPECT_EQ(220 + offsetof(PrivateDevMode, IgnoreDcs), 1724u);
  DriverDevMode dm{};
  // PrivateOf must land exactly behind the 220 public bytes, where the record has its Private
  // member.
  EXPECT_EQ(reinterpret_cast<BYTE*>(PrivateOf(&dm.Public)), reinterpret_cast<BYTE*>(&dm.Private));
}

// ---- Every sample model, field by field.

struct ModelCase {
  const char* name;
  const char16_t* model;
  // Built from 0x8F03 with one bit for each option that applies: CL4100 has 0x1000 for the duplex
  // unit and 0x10 for the scale field, giving 0x9F13, while ML3200 lacks the unit and has 0x8F13.
  DWORD fields;       // dmFields
  SHORT copies;       // [COPIES] UDCopies (the CustomFile's value where it has one)
  SHORT collate;      // [COPIES] UDfCollate
  SHORT color;        // dmColor
  SHORT duplex;       // dmDuplex: one-sided (1) on a model without the Duplex feature
  SHORT orientation;  // [ORIENTAION] UDOrientation
  SHORT quality;      // [RESOLUTION] UDPrintQuality
  LONG layoutMode;
  // One bit for each installed option. 0x8 is the duplex unit; on CL6500 the finisher and the hard
  // disk add 0x1 and 0x2, which gives 0xB.
  WORD deviceOption;
  // 0x8000 comes from the spoolEmf key. CL4100 has that key turned to 0, so its value is 0x1 where
  // the other models have 0x8001.
  WORD detailFlags;
};
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

// Takes the loaded sample models from the fixture and adds the parameter, so the single test body
// runs once for each model.
class DevModeDefaultModelTest : public DevModeDefaultTest, public ::testing::WithParamInterface<ModelCase> {};

// The fields whose default is a key of the model's defaults or a rule on
// them and the model's features.
void ExpectFollowsModel(const DriverDevMode& dm, const ModelCaps* caps, const ModelDefaults& d) {
  const DEVMODEW& pub = dm.Public;
  const PrivateDevMode& p = dm.Private;
  const DWORD features = caps->modelFeatures;
  const bool duplex = (features & MODEL_FEATURE_DUPLEX) != 0;
  const bool mkk = (features & MODEL_FEATURE_MKK) != 0;
  // The active list stores an index, so the paper code has to be looked up from it before it can
  // be compared with dmPaperSize.
  INT defaultPaper = GetPaperCode(caps, caps->activePapers.defaultIndex);

  EXPECT_EQ(pub.dmSpecVersion, 0x401);
  EXPECT_EQ(pub.dmDriverVersion, 0x500);
  EXPECT_EQ(pub.dmSize, 220);
  EXPECT_EQ(pub.dmDriverExtra, 1512);
  EXPECT_EQ(pub.dmPaperSize, defaultPaper);
  INT width = 0, length = 0;
  // A failed ASSERT leaves this helper only; the test that called it goes on.
  ASSERT_TRUE(GetPaperSize(caps, FindPaperIndex(caps, defaultPaper), &width, &length));
  EXPECT_EQ(pub.dmPaperWidth, width);
  EXPECT_EQ(pub.dmPaperLength, length);
  EXPECT_EQ(pub.dmScale, d.scale);
  EXPECT_EQ(pub.dmPrintQuality, GetDefaultQuality(caps));
  // The DEVMODE holds a bin code while the caps hold an index, so the code is turned back into an
  // index. On a model without a default bin both sides would have to be -1.
  EXPECT_TRUE(FindBinIndex(caps, pub.dmDefaultSource) == caps->bins.defaultIndex);
  EXPECT_EQ(pub.dmYResolution, 0);
  // 4 downloads TrueType fonts as outlines and 2 as bitmaps; any non-zero key selects the bitmaps.
  EXPECT_EQ(pub.dmTTOption, d.outlineOrBitmap ? 2 : 4);
  EXPECT_EQ(pub.dmCollate, d.collate == 1 ? 1 : 0);
  EXPECT_EQ(pub.dmFormName[0], 0);
  EXPECT_EQ(pub.dmICMMethod, 0u);
  EXPECT_EQ(pub.dmICMIntent, 0u);

  EXPECT_EQ(p.PagesPerSheet, 1);
  EXPECT_EQ(p.NupRows, 1);
  EXPECT_EQ(p.NupColumns, 1);
  // Each key is a bit number, the portrait one in the low word and the landscape one in the high
  // word. Keys 1 and 2 give 0x2 and 0x4 << 16, together 0x40002. The formula holds for keys from 0
  // to 3; the edge cases cover a key beyond that.
  EXPECT_EQ(p.NupOrder, (1u << d.multiPort) | ((1u << d.multiLand) << 16));
  EXPECT_EQ(p.PageBorder, d.pageBorder);
  EXPECT_EQ(p.PageBorderCopy, d.pageBorder);
  EXPECT_EQ(p.NupIndex, d.multiPage);
  EXPECT_EQ(p.BookletSignature, d.signature);
  EXPECT_EQ(p.FitPaperSize, defaultPaper);
  EXPECT_EQ(p.PaperFlags, d.fitPage ? 1u : 0u);
  EXPECT_EQ(p.PosterColumns, d.customX);
  EXPECT_EQ(p.PosterRows, d.customY);
  // Four independent keys are packed into one word: 0x1 automatic direction, 0x2 portrait, 0x4
  // registration marks and 0x8 overlap.
  EXPECT_EQ(p.PosterFlags, (d.directionAuto ? 1u : 0u) | (d.directionPort ? 2u : 0u) | (d.registMarks ? 4u : 0u) |
                               (d.overlap ? 8u : 0u));
  EXPECT_EQ(p.RegistMarkColor, d.registColor);
  EXPECT_EQ(p.OverlapWidth, d.overlapWidth);
  EXPECT_EQ(p.PosterSize, d.enlarge);
  EXPECT_EQ(p.ManualDuplexPageCount, 0);
  // Manual two-sided printing only without the duplex unit.
  EXPECT_EQ(p.DuplexActive, duplex && !d.duplexOption && (pub.dmDuplex != 1 || p.LayoutMode == 1) ? 1 : 0);
  EXPECT_EQ(p.OutputBin, d.outputBin);
  EXPECT_EQ(p.OutputBinCopy, d.outputBin);
  EXPECT_EQ(p.GuidanceFlags, d.guidancePrint ? 1u : 0u);
  EXPECT_EQ(p.ManualDuplex, d.manualDuplex);
  // The neutral value of the monochrome pair is 128, while the colour brightness and contrast
  // further down are neutral at 0.
  EXPECT_EQ(p.MonoBrightness, 128);
  EXPECT_EQ(p.MonoContrast, 128);
  // Only the two lowest bits of the key are kept.
  EXPECT_EQ(p.ColorOptions, d.apColor & 3);
  EXPECT_EQ(p.ZoomIndex, d.expand);
  EXPECT_EQ(p.HbrMode, d.hbrMode);
  EXPECT_EQ(p.HbrModeCopy, d.hbrMode);
  EXPECT_EQ(p.UserDefPaperKind, d.userDefPaper);
  EXPECT_EQ(p.PrintDensity, d.printDensity);
  EXPECT_EQ(p.PaperKind, d.paperKind);
  EXPECT_EQ(p.TonerSave, d.tonerSave);
  EXPECT_EQ(p.AutoTray, d.autoTray ? 1 : 0);
  // The sense is turned round: a key of 0 switches the rotation on and any other value switches it
  // off.
  EXPECT_EQ(p.LandscapeRotate, d.landDirect == 0 ? 1 : 0);
  // Without resident fonts the key is ignored and the mode is 1. PrintModeKind then follows the
  // mode that was stored and not the key.
  EXPECT_EQ(p.PrintMode, (features & MODEL_FEATURE_RESIDENT_FONT) ? d.printMode : 1);
  EXPECT_EQ(p.FontSubstitutionOn, (features & MODEL_FEATURE_FONT_SUBSTITUTION) ? 1 : 0);
  EXPECT_EQ(p.PrintModeKind, p.PrintMode == 1 ? 1 : 2);
  // The base is 3316 with resident fonts and 3496 without, less 160 at 300 dpi, 320 at 600 dpi and
  // 480 otherwise. Without resident fonts at 600 dpi this gives 3496 - 320 = 3176.
  EXPECT_EQ(p.BandMemory, ((features & MODEL_FEATURE_RESIDENT_FONT) ? 3316 : 3496) -
                              (GetQualityResolution(caps, pub.dmPrintQuality) == 300   ? 160
                               : GetQualityResolution(caps, pub.dmPrintQuality) == 600 ? 320
                                                                                       : 480));
  EXPECT_EQ(p.BandAreaNup, d.bandAreaNup);
  EXPECT_EQ(p.BandAreaBooklet, duplex ? d.bandAreaBooklet : 0);
  EXPECT_EQ(p.BandWidthNup, d.bandWidthNup);
  EXPECT_EQ(p.BandWidthBooklet, d.bandWidthBooklet);
  // The pair in use is a copy of the booklet or the N-up values, chosen by LayoutMode, and so has
  // to be set after LayoutMode is decided.
  EXPECT_EQ(p.BandArea, p.LayoutMode == 1 ? d.bandAreaBooklet : d.bandAreaNup);
  EXPECT_EQ(p.BandWidth, p.LayoutMode == 1 ? d.bandWidthBooklet : d.bandWidthNup);
  // Only colorMode 2 means monochrome here. ColorModeKind singles out another value: it is 3 for
  // colorMode 0 and 0 for the rest.
  EXPECT_EQ(p.ColorOn, d.colorMode != 2 ? 1 : 0);
  EXPECT_EQ(p.Halftone, d.halftone);
  EXPECT_EQ(p.ColorAdjustOn, 0);
  EXPECT_EQ(p.ColorAdjustMode, d.colorAdjust);
  EXPECT_EQ(p.ColorAdjustOption, d.colorAdjustOption);
  EXPECT_EQ(p.ColorBrightness, 0);
  EXPECT_EQ(p.ColorContrast, 0);
  EXPECT_EQ(p.JobType, d.jobType);
  EXPECT_EQ(p.UiQuality, d.uiQuality);
  EXPECT_EQ(p.SourceOption, d.sourceOption);
  EXPECT_EQ(p.ColorModeKind, d.colorMode == 0 ? 3 : 0);
  // Bit 0x2 is set whatever the key says; the key adds 0x1 alone.
  EXPECT_EQ(p.JobTypeOption, 2u | (d.jobTypeOption ? 1u : 0u));
  EXPECT_EQ(p.Collate, d.collate == 1 ? 1 : 0);
  EXPECT_EQ(p.ColorProcessMode, d.colorProcessMode);
  EXPECT_EQ(p.ImageThinOut, d.imageThinOut);
  EXPECT_EQ(p.PortDirect, d.portDirect ? 1 : 0);
  // Only this bit is compared, because the low bits come from the blackFinish key, which has edge
  // cases of its own. The matte bit needs the MKK feature as well as the key.
  EXPECT_EQ(p.RenderFlags & 0x20, (mkk && d.alMatte) ? 0x20 : 0);
  EXPECT_EQ(p.RenderFlags & 0x100, d.ropMultiColor ? 0x100 : 0);
  EXPECT_EQ(p.OverPrint, d.overPrint);
  EXPECT_EQ(p.FinishingFlags, 0u);
  EXPECT_EQ(p.CoverPrint, d.coverPrint);
  // The key is a source index and the DEVMODE holds the code found for it.
  EXPECT_EQ(p.CoverSource, GetSourceCode(caps, d.coverSource));
  EXPECT_EQ(p.CoverPrintThick, d.coverPrintThick);
  EXPECT_EQ(p.MpfIsManual, d.mpfIsManual);
  EXPECT_EQ(p.EnvDocContents, 0);
  EXPECT_EQ(p.EnvWarningDisplay, d.envWarningDialog);
  // The order of the array matters: disk, memory and GDI limits of the general set first, then the
  // same three of the DTP set.
  const int16_t thresholds[] = {d.freeHddGeneral, d.freeMemGeneral, d.freeGdiGeneral,
                                d.freeHddDtp,     d.freeMemDtp,     d.freeGdiDtp};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p.EnvThresholds[i], thresholds[i]) << i;
  EXPECT_EQ(p.DriverSettingPinfof, d.driverSettingPinfof);
  EXPECT_EQ(p.EnableEnv, d.enableEnv);
  // Bit 0x1 is the size check, 0x2 the long edge and 0x4 the tray size. The long-edge key counts
  // only on an A3 model.
  EXPECT_EQ(p.FeedFlags, (d.sizeCheck ? 1 : 0) | ((d.longEdge && (features & MODEL_FEATURE_A3_PRINTER)) ? 2 : 0) |
                             (d.inTraySize ? 4 : 0));
  EXPECT_EQ(p.ColorDensity, d.colorDensity);
  EXPECT_EQ(p.SuperColor, d.superColor);
  EXPECT_EQ(p.BlankPaperSkip, d.blankPaperSkip);
  EXPECT_EQ(p.CustomSizeUnit, d.dispType);
  EXPECT_EQ(p.IgnoreDcs, d.ignoreDcs);
}

// The words with fixed defaults, the secrets and every area the record
// does not fill.
void ExpectFixedWords(const DriverDevMode& dm) {
  const PrivateDevMode& p = dm.Private;
  EXPECT_EQ(p.Reserved400, 0);
  EXPECT_EQ(p.BrushFlags, 0);
  EXPECT_EQ(p.PageTurn, 0);
  // A field named Reserved is not necessarily zero: 426, 448, 454 and 462 hold 1 and 434 holds 2,
  // so they must not be cleared together with the spare areas.
  EXPECT_EQ(p.Reserved426, 1);
  EXPECT_EQ(p.Reserved428, 0);
  EXPECT_EQ(p.Reserved434, 2);
  EXPECT_EQ(p.NupCellCode, 0);
  EXPECT_EQ(p.Reserved448, 1);
  EXPECT_EQ(p.Reserved452, 0);
  EXPECT_EQ(p.Reserved454, 1);
  EXPECT_EQ(p.Reserved460, 0);
  EXPECT_EQ(p.Reserved462, 1);
  EXPECT_EQ(p.Reserved468, 0);
  EXPECT_EQ(p.WmFlags, 0);
  EXPECT_EQ(p.Reserved474, 0);
  EXPECT_EQ(p.Reserved798, 0);
  EXPECT_EQ(p.Reserved800, 0);
  EXPECT_EQ(p.Reserved802, 0);
  EXPECT_EQ(p.PaperRotation, 1);
  EXPECT_EQ(p.Reserved812, 0);
  EXPECT_EQ(p.BindingFlags, 0);
  EXPECT_EQ(p.Reserved906, 0);
  EXPECT_EQ(p.AutoColorFlag, 1);
  EXPECT_EQ(p.CcmSettingKind, 0);
  EXPECT_EQ(p.CcmSettingId, 0);
  EXPECT_EQ(p.LayoutExtraOption, 0);
  EXPECT_EQ(p.Reserved928, 0);
  EXPECT_EQ(p.OverlayMode, 0);
  EXPECT_EQ(p.ColorTableOption, 1);
  EXPECT_EQ(p.DetailValue, 2);
  EXPECT_EQ(p.Reserved1094, 0);
  EXPECT_EQ(p.Reserved1096, 0);
  EXPECT_EQ(p.SavedSettingIndex, 0);
  EXPECT_EQ(p.JobPin, 0) << "the default never carries a PIN";
  // The whole arrays are checked and not just the first character, so no leftover text can hide
  // behind a terminator.
  for (int i = 0; i < kJobNameChars; ++i) {
    EXPECT_EQ(p.JobName[i], 0);
    EXPECT_EQ(p.JobNamePrevious[i], 0);
  }
  // The default leaves the data versions at zero. DrvConvertDevMode fills in the first four when
  // the spooler asks it for the driver default.
  for (int i = 0; i < kDataVersionCount; ++i) EXPECT_EQ(p.DataVersions[i], 0);

  // The public fields the driver does not fill, and the private areas
  // outside the record's fields, are zero.
  const BYTE* bytes = reinterpret_cast<const BYTE*>(&dm);
  // Byte offsets count from the start of the DEVMODE. The range includes from and stops before to.
  auto zeroBetween = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) EXPECT_EQ(bytes[i], 0) << "DEVMODE byte " << i;
  };
  zeroBetween(offsetof(DEVMODEW, dmLogPixels), offsetof(DEVMODEW, dmICMMethod));
  // The range starts behind the 4 bytes of dmICMIntent and runs to the end of the public part at
  // 220.
  zeroBetween(offsetof(DEVMODEW, dmICMIntent) + 4, 220);
  // The gaps between the record's fields. The last one starts at 1726 because IgnoreDcs is a
  // 2-byte word at 1724. A field added in one of these gaps has to be taken out of this list.
  const std::pair<size_t, size_t> spares[] = {{248, 252}, {260, 268}, {280, 288},   {316, 320},   {334, 400},
                                              {406, 420}, {476, 798}, {806, 808},   {942, 944},   {1036, 1052},
                                              {1118, 1184}, {1188, 1704}, {1706, 1714}, {1720, 1722}, {1726, 1732}};
  for (auto [from, to] : spares) zeroBetween(from, to);
}

// Checks one sample model in three ways: against the literal values of its row, against the rules
// applied to its defaults, and byte for byte against a second, direct fill.
TEST_P(DevModeDefaultModelTest, DefaultFollowsTheModel) {
  const ModelCase& c = GetParam();
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(c.model), &printer, nullptr));
  DriverDevMode built;
  // The result is kept and the printer closed before the ASSERT, which would otherwise leave the
  // handle open on failure.
  BOOL ok = BuildDefaultDevMode(&built, c.model, printer);
  ClosePrinter(printer);
  ASSERT_TRUE(ok);

  // Taken after the build, so that the defaults are compared in the state the fill left them in.
  ModelCaps* caps = GetModelCaps(c.model);
  ModelDefaults* d = FindModelDefaults(c.model);
  ASSERT_NE(caps, nullptr);
  ASSERT_NE(d, nullptr);
  const DEVMODEW& pub = built.Public;
  const PrivateDevMode& p = built.Private;

  // What the sample files say.
  EXPECT_EQ(Text(pub.dmDeviceName), c.model);
  EXPECT_EQ(Text(p.DriverName), c.model);
  EXPECT_EQ(pub.dmFields, c.fields);
  EXPECT_EQ(pub.dmCopies, c.copies);
  EXPECT_EQ(pub.dmCollate, c.collate);
  EXPECT_EQ(pub.dmColor, c.color);
  EXPECT_EQ(pub.dmDuplex, c.duplex);
  EXPECT_EQ(pub.dmOrientation, c.orientation);
  EXPECT_EQ(pub.dmPrintQuality, c.quality);
  EXPECT_EQ(p.LayoutMode, c.layoutMode);
  EXPECT_EQ(p.DeviceOption, c.deviceOption);
  EXPECT_EQ(p.DetailFlags, c.detailFlags);
  // The samples need no clamping here. The edge cases show that both bytes have limits: 0x0905
  // becomes 0xFD01, while 0xFE03 is kept as it is.
  EXPECT_EQ(p.Dizaling, 1);
  EXPECT_EQ(p.MediaType, 0x00);  // media code 0 in both nibbles

  ExpectFollowsModel(built, caps, *d);
  ExpectFixedWords(built);

  // The rendering plug-in's direct call gives the same bytes.
  DriverDevMode filled;
  // Both buffers start uninitialised, so equal bytes over the full size also show that the fill
  // writes the whole record, spare areas included.
  ASSERT_TRUE(FillDefaultDevMode(&filled, caps, c.model, c.model));
  EXPECT_EQ(std::memcmp(&filled, &built, sizeof built), 0);
}

// dmFields: 0x8F03, DM_DUPLEX (0x1000) with the duplex unit ([OPTION]
// UDDuplex), DM_SCALE (0x10) with [MISC] UDScaleField.
INSTANTIATE_TEST_SUITE_P(
    DevModeDefault, DevModeDefaultModelTest,
    ::testing::Values(
        // CL4100: duplex unit, UDScaleField 1, CustomFile collate 1, UDSpoolEMF turned to 0.
        ModelCase{"CL4100", kCl4100, 0x9F13, 1, 1, 2, 1, 1, -3, 0, 0x8, 0x1},
        // CL6500: Duplex feature and duplex unit; finisher, hard disk (job spool "Yes" reads 0).
        ModelCase{"CL6500", kCl6500, 0x9F13, 1, 0, 2, 1, 1, -2, 0, 0xB, 0x8001},
        // ML3200: monochrome, no duplex unit.
        ModelCase{"ML3200", kMl3200, 0x8F13, 1, 0, 1, 1, 1, -3, 0, 0x0, 0x8001},
        // CL4100J: fit to page from its model data.
        ModelCase{"CL4100J", kCl4100J, 0x9F13, 1, 0, 2, 1, 1, -3, 0, 0x8, 0x8001}),
    [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

// Each failing call must leave the caller's buffer as it was, so the checks that can fail have to
// come before the first write to it.
TEST_F(DevModeDefaultTest, BuildFailsWithoutDriverInformationAndLeavesTheBuffer) {
  DriverDevMode dm;
  std::memset(&dm, 0x5A, sizeof dm);
  DriverDevMode before = dm;
  EXPECT_FALSE(BuildDefaultDevMode(&dm, kCl4100, nullptr));
  EXPECT_EQ(std::memcmp(&dm, &before, sizeof dm), 0);
  // The caps are valid but the last name has no defaults in the database, so this call fails for
  // the name alone.
  EXPECT_FALSE(FillDefaultDevMode(&dm, GetModelCaps(kCl4100), kCl4100, u"VEK UNKNOWN QC"));
  EXPECT_FALSE(FillDefaultDevMode(&dm, nullptr, kCl4100, kCl4100));
  // One comparison covers both failed fills above.
  EXPECT_EQ(std::memcmp(&dm, &before, sizeof dm), 0);
}

// ---- Edge cases, on a changed model record.

struct EdgeCase {
  const char* name;
  const char16_t* model;
  // Edits the model's record before the fill. An empty function stands for the sample model as it
  // is.
  std::function<void(ModelRecord*)> change;
  std::function<void(const DriverDevMode&)> check;
};
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

// Gives every edge case its own fixture, so a record changed for one case is not the record of the
// next.
class DevModeDefaultEdgeTest : public DevModeDefaultTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(DevModeDefaultEdgeTest, Holds) {
  const EdgeCase& c = GetParam();
  DriverDevMode dm = Fill(c.model, c.change);
  c.check(dm);
}

// Makes the media row of code the model's first and default media type.
void DefaultMedia(ModelRecord* r, INT code) {
  // Rows are searched by media code, since the position of a code in the table depends on the
  // model.
  int row = 0;
  while (row < r->mediaRowCount && r->mediaRows[row].mediaCode != code) ++row;
  // Stops here when the model has no such code; the next line would otherwise store a row past the
  // end of the table.
  ASSERT_LT(row, r->mediaRowCount);
  // Two steps lead to the default: defaultIndex picks an entry, and the entry holds the row number
  // and not the media code. The codes then show up in MediaType: 3 is stored in both nibbles as
  // 0x33, while 9 gives 0x09.
  r->caps.mediaTypes.entries[0] = row;
  r->caps.mediaTypes.defaultIndex = 0;
}

const EdgeCase kEdgeCases[] = {
    {"PlainFieldsWithoutDuplexUnitOrScaleField", kCl4100,
     [](ModelRecord* r) {
       // With both keys off the two optional bits go: 0x9F13 - 0x1000 - 0x10 = 0x8F03. The collate
       // bit 0x8000 stays although collate is 0, because the bit says that the field is valid and
       // not that it is on.
       r->defaults.duplexOption = 0;
       r->defaults.scaleField = 0;
       r->defaults.collate = 0;
     },
     [](const DriverDevMode& dm) {
       EXPECT_EQ(dm.Public.dmFields, 0x8F03u);
       EXPECT_EQ(dm.Public.dmCollate, 0);
     }},
    {"UserSizePaperAddsLengthAndWidth", kCl4100,
     [](ModelRecord* r) {
       INT index = FindPaperIndex(&r->caps, 256);
       ASSERT_GE(index, 0);
       // The default is an index into the paper list, which is why code 256 was looked up first.
       r->caps.activePapers.defaultIndex = index;
       r->defaults.scaleField = 0;
     },
     [](const DriverDevMode& dm) {
       // 0x8F03, 0x1000 for the duplex unit, and 0x4 and 0x8 for paper length and width, which are
       // added for the user-defined size only.
       EXPECT_EQ(dm.Public.dmFields, 0x9F0Fu);
       EXPECT_EQ(dm.Public.dmPaperSize, 256);
       // No user size yet: both take the default paper's size.
       EXPECT_EQ(dm.Public.dmPaperWidth, dm.Private.UserPaperWidth);
       EXPECT_EQ(dm.Public.dmPaperLength, dm.Private.UserPaperLength);
       EXPECT_EQ(dm.Private.FirstUserWidth, dm.Private.UserPaperWidth);
       EXPECT_EQ(dm.Private.FirstUserLength, dm.Private.UserPaperLength);
       EXPECT_EQ(dm.Private.FitPaperSize, 256);
     }},
    {"A4PaperOutsideTheUserRangeTakesItsSize", kCl4100, nullptr,
     [](const DriverDevMode& dm) {
       EXPECT_EQ(dm.Public.dmPaperSize, 9);  // A4 first in the metric list
       // Sizes are in tenths of a millimetre, so A4 is 2100 by 2970. The user size fields start
       // out with the same values.
       EXPECT_EQ(dm.Public.dmPaperWidth, 2100);
       EXPECT_EQ(dm.Public.dmPaperLength, 2970);
       EXPECT_EQ(dm.Private.UserPaperWidth, 2100);
       EXPECT_EQ(dm.Private.UserPaperLength, 2970);
       EXPECT_EQ(dm.Private.FirstUserWidth, 2100);
       EXPECT_EQ(dm.Private.FirstUserLength, 2970);
     }},
    {"MonochromeModel", kMl3200, nullptr,
     [](const DriverDevMode& dm) {
       EXPECT_EQ(dm.Public.dmColor, 1);
       EXPECT_EQ(dm.Private.ColorOn, 0);
       EXPECT_EQ(dm.Private.ColorModeKind, 0);
       // The data file says 1 for this model; the fill has written the 2 back into its defaults.
       EXPECT_EQ(FindModelDefaults(kMl3200)->colorMode, 2);
     }},
    {"ColourModeTwoOnAColourModelIsMonochrome", kCl4100, [](ModelRecord* r) { r->defaults.colorMode = 2; },
     [](const DriverDevMode& dm) {
       EXPECT_EQ(dm.Public.dmColor, 1);
       EXPECT_EQ(dm.Private.ColorOn, 0);
       EXPECT_EQ(dm.Private.ColorModeKind, 0);
     }},
    {"ColourBitOffIsMonochrome", kCl4100, [](ModelRecord* r) { r->defaults.apColor = 2; },
     [](const DriverDevMode& dm) {
       // The key 2 lacks the lowest bit, which makes dmColor monochrome. ColorOn follows colorMode
       // instead and stays 1, so the two words can disagree.
       EXPECT_EQ(dm.Public.dmColor, 1);
       EXPECT_EQ(dm.Private.ColorOn, 1);
       EXPECT_EQ(dm.Private.ColorOptions, 2);
     }},
    {"BookletWithoutDuplexFeatureIsNormal", kCl4100, [](ModelRecord* r) { r->defaults.finishingMode = 1; },
     [](const DriverDevMode& dm) { EXPECT_EQ(dm.Private.LayoutMode, 0); }},
    {"BookletWithoutDuplexUnitIsNormal", kCl6500,
     [](ModelRecord* r) {
       // CL6500 has the Duplex feature, so turning off the unit is the one thing that refuses the
       // booklet here. The case before it has the unit without the feature.
       r->defaults.finishingMode = 1;
       r->defaults.duplexOption = 0;
     },
     [](const DriverDevMode& dm) { EXPECT_EQ(dm.Private.LayoutMode, 0); }},
    {"BookletWithDuplexFeatureAndUnit", kCl6500,
     [](ModelRecord* r) {
       r->defaults.finishingMode = 1;
       r->defaults.duplexOption = 1;
       // The N-up and booklet values differ from each other, so the words checked below show which
       // pair was copied.
       r->defaults.bandAreaNup = 0x10;
       r->defaults.bandAreaBooklet = 0x11;
       r->defaults.bandWidthNup = 50;
       r->defaults.bandWidthBooklet = 70;
     },
     [](const DriverDevMode& dm) {
       EXPECT_EQ(dm.Private.LayoutMode, 1);
       EXPECT_EQ(dm.Private.DuplexActive, 0);  // the unit prints the booklet's backs
       EXPECT_EQ(dm.Private.BandArea, 0x11);
       EXPECT_EQ(dm.Private.BandWidth, 70);
       EXPECT_EQ(dm.Private.BandAreaBooklet, 0x11);
       EXPECT_TRUE(dm.Public.dmFields & DM_DUPLEX);
     }},
    {"PosterEnlarge3KeepsTwoTiles", kCl4100, [](ModelRecord* r) { r->defaults.enlarge = 3; },
     [](const DriverDevMode& dm) {
       // The tile count does not grow with the key: 1 gives 4 tiles, 2 gives 9 and 3 gives 2.
       EXPECT_EQ(dm.Private.PosterTiles, 2);
       EXPECT_EQ(dm.Private.PosterSize, 3);
     }},
    {"PosterEnlarge1", kCl4100, [](ModelRecord* r) { r->defaults.enlarge = 1; },
     [](const DriverDevMode& dm) { EXPECT_EQ(dm.Private.PosterTiles, 4); }},
    {"PosterEnlarge2", kCl4100, [](ModelRecord* r) { r->defaults.enlarge = 2; },
     [](const DriverDevMode& dm) { EXPECT_EQ(dm.Private.PosterTiles, 9); }},
    {"NupOrderKeysOutsideTheRangeAddNothing", kCl4100,
     [](ModelRecord* r) {
       // 3 is the highest valid key and gives 1 << 3 = 0x8. 4 is out of range, so the high word
       // stays empty.
       r->defaults.multiPort = 3;
       r->defaults.multiLand = 4;
     },
     [](const DriverDevMode& dm) { EXPECT_EQ(dm.Private.NupOrder, 0x8u); }},
    {"NupOrderBothWords", kCl4100,
     [](ModelRecord* r) {
       // The portrait key 1 gives 0x2 and the landscape key 2 gives 0x4 in the high word, which is
       // 0x40000.
       r->defaults.multiPort = 1;
       r->defaults.multiLand = 2;
     },
     [](const DriverDevMode& dm) { EXPECT_EQ(dm.Private.NupOrder, 0x40002u); }},
    {"ZoomPreset2WithoutScaleField", kCl4100,
     [](ModelRecord* r) {
       r->defaults.expand = 2;
       r->defaults.scaleField = 0;
     },
     [](const DriverDevMode& dm) {
       // The preset sets the scale to 115 even though the field bit is off, so dmScale holds a
       // value that dmFields does not announce.
       EXPECT_EQ(dm.Public.dmScale, 115);
       EXPECT_EQ(dm.Private.ZoomIndex, 2);
       EXPECT_FALSE(dm.Public.dmFields & DM_SCALE);
     }},
    {"ZoomPreset5WithScaleField", kCl4100, [](ModelRecord* r) { r->defaults.expand = 5; },
     [](const DriverDevMode& dm) {
       // Preset 5 replaces the scale key with 70. The sample's scaleField is 1, so here the bit is
       // set.
       EXPECT_EQ(dm.Public.dmScale, 70);
       EXPECT_TRUE(dm.Public.dmFields & DM_SCALE);
     }},
    {"ZoomOutsideTheRangeIsNone", kCl4100,
     [](ModelRecord* r) {
       // 9 is no preset, so ZoomIndex becomes -1 and the scale key is taken as it stands.
       r->defaults.expand = 9;
       r->defaults.scale = 250;
     },
     [](const DriverDevMode& dm) {
       EXPECT_EQ(dm.Private.ZoomIndex, -1);
       EXPECT_EQ(dm.Public.dmScale, 250);
     }},
    {"FreeScaleOutsideTheRangeFallsBackToPresetZero", kCl4100,
     [](ModelRecord* r) {
       // 6 means a free scale and is accepted only while the scale is in range. With 500 the index
       // falls back to 0, yet dmScale keeps the 500; with 333 in the next case both stay.
       r->defaults.expand = 6;
       r->defaults.scale = 500;
     },
     [](const DriverDevMode& dm) {
       EXPECT_EQ(dm.Private.ZoomIndex, 0);
       EXPECT_EQ(dm.Public.dmScale, 500);
     }},
    {"FreeScaleInsideTheRangeIsKept", kCl4100,
     [](ModelRecord* r) {
       r->defaults.expand = 6;
       r->defaults.scale = 333;
     },
     [](const DriverDevMode& dm) {
       EXPECT_EQ(dm.Private.ZoomIndex, 6);
       EXPECT_EQ(dm.Public.dmScale, 333);
     }},
    {"MediaType9HasNoSecondCode", kCl4100, [](ModelRecord* r) { DefaultMedia(r, 9); },
     [](const DriverDevMode& dm) { EXPECT_EQ(dm.Private.MediaType, 0x09); }},
    {"MediaType3InBothNibbles", kCl4100, [](ModelRecord* r) { DefaultMedia(r, 3); },
     [](const DriverDevMode& dm) { EXPECT_EQ(dm.Private.MediaType, 0x33); }},
    {"MkkBlackFinish2", kCl4100,
     [](ModelRecord* r) {
       // With the MKK feature the key picks one low bit of RenderFlags: 1 gives 0x2, 2 gives 0x4
       // and other values give 0x1. The two black words are then derived from that bit.
       r->caps.modelFeatures |= MODEL_FEATURE_MKK;
       r->defaults.blackFinish = 2;
     },
     [](const DriverDevMode& dm) {
       EXPECT_EQ(dm.Private.RenderFlags, 0x4);
       EXPECT_EQ(dm.Private.ColorBlackMode, 0);
       EXPECT_EQ(dm.Private.BlackFinishMode, 3);
     }},
    {"MkkBlackFinish1", kCl4100,
     [](ModelRecord* r) {
       r->caps.modelFeatures |= MODEL_FEATURE_MKK;
       r->defaults.blackFinish = 1;
     },
     [](const DriverDevMode& dm) {
       // The bit 0x2 gives ColorBlackMode 1 and BlackFinishMode 0, the same as the Finish2 row of
       // the UpdateColorModeFlags table.
       EXPECT_EQ(dm.Private.RenderFlags, 0x2);
       EXPECT_EQ(dm.Private.ColorBlackMode, 1);
       EXPECT_EQ(dm.Private.BlackFinishMode, 0);
     }},
    {"MkkOtherBlackFinishWithMatte", kCl4100,
     [](ModelRecord* r) {
       r->caps.modelFeatures |= MODEL_FEATURE_MKK;
       r->defaults.blackFinish = 7;
       r->defaults.alMatte = 1;
     },
     [](const DriverDevMode& dm) {
       // 0x1 for the finish and 0x20 for matte. Had the words been derived with the matte bit
       // already in place, ColorBlackMode would be 0, as in the MatteGivesZero row.
       EXPECT_EQ(dm.Private.RenderFlags, 0x21);
       // The matte bit comes after the colour words were derived.
       EXPECT_EQ(dm.Private.ColorBlackMode, 1);
       EXPECT_EQ(dm.Private.BlackFinishMode, 1);
     }},
    {"BlackFinish2WithoutMkkSetsNoBits", kCl4100,
     [](ModelRecord* r) {
       // Without the feature neither key has an effect, so no bit is set and the derived words
       // stay at zero.
       r->defaults.blackFinish = 2;
       r->defaults.alMatte = 1;
     },
     [](const DriverDevMode& dm) {
       EXPECT_EQ(dm.Private.RenderFlags, 0);
       EXPECT_EQ(dm.Private.ColorBlackMode, 0);
       EXPECT_EQ(dm.Private.BlackFinishMode, 0);
     }},
    {"RopMultiColorDoesNotCountYet", kCl4100, [](ModelRecord* r) { r->defaults.ropMultiColor = 1; },
     [](const DriverDevMode& dm) {
       // The bit is added after the derivation, so the flag and MultiColorOn disagree in a fresh
       // default. The next UpdateColorModeFlags call on this record would set MultiColorOn to 1.
       EXPECT_EQ(dm.Private.RenderFlags, 0x100);
       EXPECT_EQ(dm.Private.MultiColorOn, 0);
     }},
    {"HalftoneTwoInColourModeKindZeroIsMultiColour", kCl4100,
     [](ModelRecord* r) {
       // Multi-colour can come from the halftone alone: 2 together with ColorModeKind 0, which
       // colorMode 1 leads to, is enough without the 0x100 bit.
       r->defaults.halftone = 2;
       r->defaults.colorMode = 1;
     },
     [](const DriverDevMode& dm) {
       EXPECT_EQ(dm.Private.ColorModeKind, 0);
       EXPECT_EQ(dm.Private.RenderFlags, 0);
       EXPECT_EQ(dm.Private.MultiColorOn, 1);
     }},
    {"NoDefaultBinTakesThePaperTypeSource", kCl4100,
     [](ModelRecord* r) { r->caps.bins.defaultIndex = -1; },
     [](const DriverDevMode& dm) {
       // The source codes from 512 to 520 stand for a paper type and not for a bin, and they take
       // the place of the missing default bin.
       EXPECT_GE(dm.Public.dmDefaultSource, 512);
       EXPECT_LE(dm.Public.dmDefaultSource, 520);
     }},
    {"PrintDensityZeroStaysZero", kCl4100, [](ModelRecord* r) { r->defaults.printDensity = 0; },
     [](const DriverDevMode& dm) { EXPECT_EQ(dm.Private.PrintDensity, 0); }},
    {"DizalingBytesClamped", kCl4100, [](ModelRecord* r) { r->defaults.dizaling = 0x0905; },
     [](const DriverDevMode& dm) { EXPECT_EQ(dm.Private.Dizaling, 0xFD01); }},
    {"DizalingHighBytesKept", kCl4100, [](ModelRecord* r) { r->defaults.dizaling = static_cast<int16_t>(0xFE03); },
     [](const DriverDevMode& dm) { EXPECT_EQ(dm.Private.Dizaling, 0xFE03); }},
    {"HbrModeOutsideTheRange", kCl4100, [](ModelRecord* r) { r->defaults.hbrMode = 7; },
     [](const DriverDevMode& dm) {
       // The replacement goes into both copies, so they still match.
       EXPECT_EQ(dm.Private.HbrMode, 1);
       EXPECT_EQ(dm.Private.HbrModeCopy, 1);
     }},
    {"TonerSaveOutsideTheRange", kCl4100, [](ModelRecord* r) { r->defaults.tonerSave = 3; },
     [](const DriverDevMode& dm) { EXPECT_EQ(dm.Private.TonerSave, 0); }},
    {"OrientationAndCopiesClamped", kCl4100,
     [](ModelRecord* r) {
       // Values out of range go back to 1 and not to the nearest limit: 1000 copies become 1.
       r->defaults.orientation = 3;
       r->defaults.copies = 1000;
     },
     [](const DriverDevMode& dm) {
       EXPECT_EQ(dm.Public.dmOrientation, 1);
       EXPECT_EQ(dm.Public.dmCopies, 1);
     }},
    {"CopiesZero", kCl4100, [](ModelRecord* r) { r->defaults.copies = 0; },
     [](const DriverDevMode& dm) { EXPECT_EQ(dm.Public.dmCopies, 1); }},
    {"CollateOtherThanOneIsOff", kCl4100, [](ModelRecord* r) { r->defaults.collate = 2; },
     [](const DriverDevMode& dm) {
       // Only a key of exactly 1 turns collating on. Both the public and the private field are
       // cleared, and the field bit stays set.
       EXPECT_EQ(dm.Public.dmCollate, 0);
       EXPECT_EQ(dm.Private.Collate, 0);
       EXPECT_TRUE(dm.Public.dmFields & DM_COLLATE);
     }},
    {"OutlineFontsDownloadAsOutlines", kCl4100, [](ModelRecord* r) { r->defaults.outlineOrBitmap = 0; },
     [](const DriverDevMode& dm) { EXPECT_EQ(dm.Public.dmTTOption, 4); }},
    {"PrintModeWithoutResidentFont", kCl4100,
     [](ModelRecord* r) {
       // Clears only this feature bit, so the model's other features still count.
       r->caps.modelFeatures &= ~MODEL_FEATURE_RESIDENT_FONT;
       r->defaults.printMode = 0;
     },
     [](const DriverDevMode& dm) {
       EXPECT_EQ(dm.Private.PrintMode, 1);
       EXPECT_EQ(dm.Private.PrintModeKind, 1);
       // 3496 is the base without resident fonts, and 320 is taken off for the 600 dpi default of
       // this model.
       EXPECT_EQ(dm.Private.BandMemory, 3496 - 320);
     }},
    {"PrintModeZeroWithResidentFont", kCl4100, [](ModelRecord* r) { r->defaults.printMode = 0; },
     [](const DriverDevMode& dm) {
       EXPECT_EQ(dm.Private.PrintMode, 0);
       EXPECT_EQ(dm.Private.PrintModeKind, 2);
     }},
    {"LongEdgeOnlyOnA3Models", kCl4100, [](ModelRecord* r) { r->defaults.longEdge = 1; },
     [](const DriverDevMode& dm) { EXPECT_EQ(dm.Private.FeedFlags & 0x2, 0); }},
    {"LongEdgeOnAnA3Model", kCl6500, [](ModelRecord* r) { r->defaults.longEdge = 1; },
     [](const DriverDevMode& dm) { EXPECT_EQ(dm.Private.FeedFlags & 0x2, 0x2); }},
    {"EveryOptionAndDetailKey", kCl4100,
     [](ModelRecord* r) {
       // A reference, so the assignments below change the record itself.
       ModelDefaults& d = r->defaults;
       d.finisher = d.hdd = d.duplexOption = d.jobSpool = 1;
       d.driverExpand = d.adjustLine = d.apCollate = d.maintenanceCycle = d.tiff = d.spoolEmf = 1;
       d.jobTypeOption = 0;
       d.guidancePrint = 1;
     },
     [](const DriverDevMode& dm) {
       // Four keys give four bits: 0x20 + 0x8 + 0x2 + 0x1 = 0x2B.
       EXPECT_EQ(dm.Private.DeviceOption, 0x2B);
       // Six keys give six bits: 0x8000 + 0x80 + 0x20 + 0x10 + 0x8 + 0x1 = 0x80B9.
       EXPECT_EQ(dm.Private.DetailFlags, 0x80B9);
       EXPECT_EQ(dm.Private.JobTypeOption, 0x2u);
       EXPECT_EQ(dm.Private.GuidanceFlags, 1u);
     }},
};

INSTANTIATE_TEST_SUITE_P(DevModeDefault, DevModeDefaultEdgeTest, ::testing::ValuesIn(kEdgeCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

TEST_F(DevModeDefaultTest, LongNamesAreCutTo31Characters) {
  const std::u16string longName = u"VEK CL4100 QC with a forty-char name!!!X";
  ASSERT_EQ(longName.size(), 40u);
  ModelRecord* record = Record(kCl4100);
  ASSERT_NE(record, nullptr);
  // The model known by a 40-character driver name.
  std::memset(record->caps.driverName, 0, sizeof record->caps.driverName);
  // The caps and the defaults each carry the driver name and are looked up by it, so both have to
  // be renamed together.
  std::memset(record->defaults.driverName, 0, sizeof record->defaults.driverName);
  // Two bytes for each of the 40 characters. The terminator is not copied; it comes from the zeros
  // written just before.
  std::memcpy(record->caps.driverName, longName.c_str(), longName.size() * 2);
  std::memcpy(record->defaults.driverName, longName.c_str(), longName.size() * 2);

  DriverDevMode dm;
  ASSERT_TRUE(FillDefaultDevMode(&dm, &record->caps, longName.c_str(), longName.c_str()));
  // The DEVMODE name fields have 32 places, so 31 characters and the terminator fit. The lookup
  // itself still uses the full 40-character name.
  EXPECT_EQ(Text(dm.Private.DriverName), longName.substr(0, 31));
  EXPECT_EQ(Text(dm.Public.dmDeviceName), longName.substr(0, 31));
  EXPECT_EQ(dm.Private.DriverName[31], 0);
  EXPECT_EQ(dm.Public.dmDeviceName[31], 0);
}

// The fill rewrites colorMode from 1 to 2, so the second build starts from other data than the
// first and must still give the same words.
TEST_F(DevModeDefaultTest, MonochromeEveryBuild) {
  ModelDefaults* d = FindModelDefaults(kMl3200);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->colorMode, 1);  // as the data file has it
  for (int build = 0; build < 2; ++build) {
    DriverDevMode dm = Fill(kMl3200);
    EXPECT_EQ(dm.Public.dmColor, 1) << build;
    EXPECT_EQ(dm.Private.ColorOn, 0) << build;
    EXPECT_EQ(dm.Private.ColorModeKind, 0) << build;
  }
  EXPECT_EQ(d->colorMode, 2);
}

// ---- UpdateColorModeFlags.

struct ColorCase {
  const char* name;
  WORD renderFlags;
  SHORT colorModeKind;
  SHORT halftone;
  // The table uses 5, a value the function does not produce, so a 5 in the result shows that the
  // field was left alone.
  SHORT blackModeBefore;
  SHORT multiColorOn;
  SHORT colorBlackMode;
  SHORT blackFinishMode;
};
void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.name; }

// Needs no machine or model, because UpdateColorModeFlags works on the private part alone.
class DevModeDefaultColorTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(DevModeDefaultColorTest, Derives) {
  const ColorCase& c = GetParam();
  PrivateDevMode p{};
  p.RenderFlags = c.renderFlags;
  p.ColorModeKind = c.colorModeKind;
  p.Halftone = c.halftone;
  p.ColorBlackMode = c.blackModeBefore;
  // 7 is not an expected result, so the checks prove that both words are written even when the
  // outcome is zero.
  p.MultiColorOn = 7;
  p.BlackFinishMode = 7;
  UpdateColorModeFlags(&p);
  EXPECT_EQ(p.MultiColorOn, c.multiColorOn);
  EXPECT_EQ(p.ColorBlackMode, c.colorBlackMode);
  EXPECT_EQ(p.BlackFinishMode, c.blackFinishMode);
  EXPECT_EQ(p.RenderFlags, c.renderFlags) << "RenderFlags is not changed";
}

// Among the finish bits 0x1 wins over 0x4 and 0x4 over 0x2, giving finish modes 1, 3 and 0.
// Multi-colour comes from 0x100, or from halftone 2 in kind 0, and turns finish 1 into 0 only when
// the low nibble is exactly 1: 0x101 gives 0, but 0x103 and 0x109 keep 1. For the black mode, bit
// 0x10 gives 2 before matte 0x20 gives 0, and only then do the finish bits count.
INSTANTIATE_TEST_SUITE_P(
    DevModeDefault, DevModeDefaultColorTest,
    ::testing::Values(
        // name, RenderFlags, ColorModeKind, Halftone, ColorBlackMode before -> MultiColorOn, ColorBlackMode,
        // BlackFinishMode
        ColorCase{"NothingLeavesBlackMode", 0x000, 3, 0, 5, 0, 5, 0},
        ColorCase{"Finish1", 0x001, 3, 0, 5, 0, 1, 1},
        ColorCase{"Finish2", 0x002, 3, 0, 5, 0, 1, 0},
        ColorCase{"Finish3", 0x004, 3, 0, 5, 0, 0, 3},
        ColorCase{"Finish1Wins", 0x007, 3, 0, 5, 0, 1, 1},
        ColorCase{"Finish3Over2", 0x006, 3, 0, 5, 0, 0, 3},
        ColorCase{"MultiColorTurnsFinish1Into2", 0x101, 3, 0, 5, 1, 1, 0},
        ColorCase{"MultiColorKeepsFinish1WithOtherLowBits", 0x103, 3, 0, 5, 1, 1, 1},
        ColorCase{"MultiColorWithFinish3", 0x104, 3, 0, 5, 1, 0, 3},
        ColorCase{"HalftoneTwoInKindZeroAddsMultiColor", 0x001, 0, 2, 5, 1, 1, 0},
        ColorCase{"HalftoneTwoInOtherKind", 0x001, 3, 2, 5, 0, 1, 1},
        ColorCase{"HalftoneOneInKindZero", 0x001, 0, 1, 5, 0, 1, 1},
        ColorCase{"Bit10GivesTwo", 0x011, 3, 0, 5, 0, 2, 1},
        ColorCase{"Bit10OverMatte", 0x034, 3, 0, 5, 0, 2, 3},
        ColorCase{"MatteGivesZero", 0x021, 3, 0, 5, 0, 0, 1},
        ColorCase{"MatteAlone", 0x020, 3, 0, 5, 0, 0, 0},
        ColorCase{"Bit8InLowNibbleBlocksTheTurn", 0x109, 3, 0, 5, 1, 1, 1}),
    [](const ::testing::TestParamInfo<ColorCase>& info) { return std::string(info.param.name); });

// ---- SetCollate.

TEST(DevModeDefaultCollateTest, SetsTheFieldBitAndTheValue) {
  DriverDevMode dm{};
  // One unrelated bit is set beforehand, to show that SetCollate adds its own bit without dropping
  // others.
  dm.Public.dmFields = DM_ORIENTATION;
  SetCollate(&dm.Public, &dm.Private, 1);
  EXPECT_EQ(dm.Public.dmFields, static_cast<DWORD>(DM_ORIENTATION | DM_COLLATE));
  EXPECT_EQ(dm.Private.Collate, 1);
  EXPECT_EQ(dm.Public.dmCollate, 1);

  // A value other than 1 counts as off and is not stored as it is.
  SetCollate(&dm.Public, &dm.Private, 2);
  EXPECT_EQ(dm.Private.Collate, 0);
  EXPECT_EQ(dm.Public.dmCollate, 0);

  // Without a value the private choice is copied out.
  dm.Private.Collate = 1;
  // The bits are cleared so that the check sees the call without a value set DM_COLLATE again.
  dm.Public.dmFields = 0;
  SetCollate(&dm.Public, &dm.Private);
  EXPECT_EQ(dm.Public.dmCollate, 1);
  EXPECT_EQ(dm.Public.dmFields, static_cast<DWORD>(DM_COLLATE));
  SetCollate(nullptr, &dm.Private, 1);  // no crash
}

// ---- UpdateIcmFields.

TEST_F(DevModeDefaultTest, IcmFieldsFollowTheColourWords) {
  ModelRecord* record = Record(kCl4100);
  ASSERT_NE(record, nullptr);
  // Set before Fill, yet the filled DEVMODE has no ICM fields: they come in through
  // UpdateIcmFields only, and only when the colour words allow it.
  record->defaults.icmMethod = DMICMMETHOD_DRIVER;
  record->defaults.icmIntent = DMICM_COLORIMETRIC;
  DriverDevMode dm = Fill(kCl4100);
  const ModelCaps* caps = GetModelCaps(kCl4100);
  const DWORD base = dm.Public.dmFields;

  EXPECT_EQ(UpdateIcmFields(&dm, nullptr, caps), 1);
  EXPECT_EQ(dm.Public.dmFields, base) << "colour adjustments are off";

  // ColorOn is already 1 on this colour model, so these two words complete the three conditions.
  dm.Private.ColorAdjustOn = 1;
  dm.Private.ColorAdjustMode = 2;
  EXPECT_EQ(UpdateIcmFields(&dm, nullptr, caps), 1);
  // 0x1800000 is DM_ICMMETHOD (0x800000) together with DM_ICMINTENT (0x1000000).
  EXPECT_EQ(dm.Public.dmFields, base | 0x1800000u);
  EXPECT_EQ(dm.Public.dmICMMethod, static_cast<DWORD>(DMICMMETHOD_DRIVER));
  EXPECT_EQ(dm.Public.dmICMIntent, static_cast<DWORD>(DMICM_COLORIMETRIC));

  // Any of the three words off clears both fields and bits.
  for (auto change : std::initializer_list<std::function<void(PrivateDevMode&)>>{
           [](PrivateDevMode& p) { p.ColorOn = 0; }, [](PrivateDevMode& p) { p.ColorAdjustOn = 0; },
           [](PrivateDevMode& p) { p.ColorAdjustMode = 1; }}) {
    // Each pass starts from a DEVMODE that has the ICM fields set, so the clearing is visible and
    // one condition is tested at a time.
    DriverDevMode copy = dm;
    change(copy.Private);
    // The second argument still carries the ICM fields and bits, and they must not find their way
    // back into the result.
    EXPECT_EQ(UpdateIcmFields(&copy, &dm.Public, caps), 1);
    EXPECT_EQ(copy.Public.dmFields, base);
    EXPECT_EQ(copy.Public.dmICMMethod, 0u);
    EXPECT_EQ(copy.Public.dmICMIntent, 0u);
  }

  // No ICM method in the model.
  record->defaults.icmMethod = 0;
  DriverDevMode copy = dm;
  EXPECT_EQ(UpdateIcmFields(&copy, nullptr, caps), 1);
  EXPECT_EQ(copy.Public.dmFields, base);
  EXPECT_EQ(copy.Public.dmICMMethod, 0u);

  // A model without a record: nothing changes.
  ModelCaps stranger = *caps;
  std::memset(stranger.driverName, 0, sizeof stranger.driverName);
  // 22 bytes are the 11 characters of the name; the cleared array supplies the terminator.
  std::memcpy(stranger.driverName, u"VEK NONE QC", 22);
  copy = dm;
  // 0 means that nothing was done, unlike the 1 returned above when the fields were cleared. The
  // byte comparison holds it to that.
  EXPECT_EQ(UpdateIcmFields(&copy, nullptr, &stranger), 0);
  EXPECT_EQ(std::memcmp(&copy, &dm, sizeof dm), 0);
  EXPECT_EQ(UpdateIcmFields(nullptr, nullptr, caps), 0);
}

// ---- GetPlatformVersion.

class DevModeDefaultVersionTest : public zdtest::FreshMachine {
 protected:
  void TearDown() override {
    // The tests lower the platform version, so it is put back before the base class tears the
    // machine down.
    PlatformSetVersion(PLATFORM_VERSION_7);
    FreshMachine::TearDown();
  }
  // Puts an empty SPOOL32.EXE into the system folder; its presence alone is what the version rule
  // looks at. The function returns void because the ASSERT macros require it.
  static void PutSpooler() {
    WCHAR path[MAX_PATH];
    UINT n = GetSystemDirectoryW(path, MAX_PATH);
    ASSERT_GT(n, 0u);
    // GetSystemDirectoryW returns the length without the terminator, and this path has no closing
    // backslash, so one is added.
    std::u16string file = std::u16string(path, n) + u"\\SPOOL32.EXE";
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
};

TEST_F(DevModeDefaultVersionTest, ReportsTheVersionAndTheOldSpoolerRule) {
  PlatformSetVersion(PLATFORM_VERSION_7);
  EXPECT_EQ(GetPlatformVersion(), GetVersion());
  // The low byte is the major version and the next byte the minor one, so 6.1 reads as 0x0106.
  EXPECT_EQ(GetPlatformVersion() & 0xFFFF, 0x0106u);
  EXPECT_TRUE(IsPlatformVersionAtLeast395(GetPlatformVersion()));

  PlatformSetVersion(3, 51, 1057);
  // Minor version 51 is 0x33, which gives 0x3303 while the file is absent. Once it is there, the
  // minor version is reported as 95 (0x5F).
  EXPECT_EQ(GetPlatformVersion() & 0xFFFF, 0x3303u) << "no SPOOL32.EXE";
  EXPECT_FALSE(IsPlatformVersionAtLeast395(GetPlatformVersion()));
  PutSpooler();
  EXPECT_EQ(GetPlatformVersion() & 0xFFFF, 0x5F03u);
  // Only the minor version is replaced; the upper word with the build number stays as GetVersion
  // gives it.
  EXPECT_EQ(GetPlatformVersion() >> 16, GetVersion() >> 16);
  EXPECT_TRUE(IsPlatformVersionAtLeast395(GetPlatformVersion()));

  // Minor versions outside 10..94 are not touched.
  PlatformSetVersion(3, 1, 528);
  // SPOOL32.EXE is still in place here, so it is the minor version 1 that keeps the rule from
  // applying.
  EXPECT_EQ(GetPlatformVersion() & 0xFFFF, 0x0103u);
  PlatformSetVersion(3, 95, 950);
  EXPECT_EQ(GetPlatformVersion() & 0xFFFF, 0x5F03u);
}

// The major version is in the low byte, so the raw words cannot be compared as numbers: 0x0004 is
// 4.0 and passes although it is the smallest value, while 0xFF02 is 2.255 and fails although it is
// the largest. 0x5E03 and 0x5F03 are 3.94 and 3.95, on either side of the limit.
TEST(DevModeDefaultVersionGateTest, PassesFrom395On) {
  EXPECT_FALSE(IsPlatformVersionAtLeast395(0x5E03));
  EXPECT_TRUE(IsPlatformVersionAtLeast395(0x5F03));
  EXPECT_TRUE(IsPlatformVersionAtLeast395(0x0004));
  EXPECT_FALSE(IsPlatformVersionAtLeast395(0xFF02));
}

}  // namespace
