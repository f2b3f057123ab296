// The Default buttons' restores of each page group: every group of a
// scrambled DEVMODE comes back to what the model's default DEVMODE holds on
// each sample model, the layout, poster, booklet, feed and user-paper edge
// cases, the saved-set source with and without its paper part, and the
// font substitution list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "settings/capability_lookups.h"
#include "settings/devmode_default.h"
#include "settings/font_substitution.h"
#include "settings/model_database.h"
#include "tests/settings/ui_printer_fixture.h"
#include "ui/controls/group_defaults.h"

namespace {

using zdtest::kCl4100;
using zdtest::kCl6500;

// Sheet asserts that the caps, the defaults and the record of each name can be found.
constexpr const char16_t* kModels[] = {u"VEK CL4100 QC", u"VEK CL6500 QC", u"VEK ML3200 QC", u"VEK CL4100J QC"};

// Keeps two DEVMODEs: ref_ holds the model's default untouched, and dm_ is the one the restores
// write through the pointers in sheet_. Tests call Sheet first, then spoil dm_ or change the
// model's data, run a restore and compare. Since sheet_ points at dm_ itself, a test may assign
// dm_ = ref_ without setting the sheet up again.
class GroupDefaultsTest : public zdtest::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    // A failed ASSERT in the base only returns from the base's SetUp, so it has to be asked for
    // here before Attach.
    if (HasFatalFailure()) return;
    Attach();
  }
  void TearDown() override {
    HandleListFreeAll(&sheet_.FontSubstListHead);
    FreeFontSubstitutions(sheet_.DeviceFontTable);
    UiPrinterTest::TearDown();
  }
  // Prepares everything for one model. Tests call it again in loops, so it first releases what the
  // previous model left.
  void Sheet(const char16_t* model) {
    ref_ = Default(model);
    dm_ = ref_;
    // The list and the font table must go before the memset, which wipes the only pointers to them
    // held here.
    HandleListFreeAll(&sheet_.FontSubstListHead);
    FreeFontSubstitutions(sheet_.DeviceFontTable);
    std::memset(&sheet_, 0, sizeof sheet_);
    sheet_.DevMode = &dm_.Public;
    sheet_.PrivateDm = &dm_.Private;
    ModelCaps* caps = GetModelCaps(model);
    ASSERT_NE(caps, nullptr);
    sheet_.Caps = *caps;
    // The list head lies inside sheet_, so the list can be set up only after the memset.
    sheet_.FontSubstList = HandleListInit(&sheet_.FontSubstListHead, sizeof(FontSubstEntry));
    // These point into the model database and are not copies. That is how a test steers a restore:
    // it changes a value here and the restore reads the changed one.
    defaults_ = FindModelDefaults(model);
    record_ = FindModelRecord(model);
    ASSERT_NE(defaults_, nullptr);
    ASSERT_NE(record_, nullptr);
  }
  // Every byte of the DEVMODE turned over, except the model's name and the
  // words a restore reads as they were (installed duplex, manual two-sided,
  // two-sided in effect, the band memory class, the render bits).
  void Scramble() {
    BYTE* p = reinterpret_cast<BYTE*>(&dm_);
    // 0x5A has four bits set, so no byte keeps its value; a 9 becomes 0x53. A field that a restore
    // forgets to write therefore differs from ref_.
    for (size_t i = 0; i < sizeof dm_; ++i) p[i] ^= 0x5A;
    // The name has to survive because the saved-set restore finds the model's record by it.
    std::memcpy(dm_.Private.DriverName, ref_.Private.DriverName, sizeof ref_.Private.DriverName);
    dm_.Private.ManualDuplex = ref_.Private.ManualDuplex;
    dm_.Private.DeviceOption = ref_.Private.DeviceOption;
    dm_.Private.DuplexActive = ref_.Private.DuplexActive;
    dm_.Private.BandMemory = ref_.Private.BandMemory;
    // Just the multicolor bit is turned over. The restore must bring that bit back and leave the
    // others alone for the whole word to match ref_.
    dm_.Private.RenderFlags = ref_.Private.RenderFlags ^ ROP_MULTICOLOR_BIT;
  }
  alignas(8) DriverDevMode ref_;
  alignas(8) DriverDevMode dm_;
  SheetContext sheet_{};
  ModelDefaults* defaults_ = nullptr;
  ModelRecord* record_ = nullptr;
};

struct Field {
  const char* name;
  size_t offset;  // DEVMODE offset
  size_t size;
};
// Gives the field's name for the failure message and its place and size for a byte comparison.
#define PUB(f) {#f, offsetof(DEVMODEW, f), sizeof(DEVMODEW::f)}
// The private part starts kPublicDevModeSize bytes into the DEVMODE, so that is added to make the
// offset count from the same start as in PUB.
#define PRIV(f) {#f, kPublicDevModeSize + offsetof(PrivateDevMode, f), sizeof(PrivateDevMode::f)}

// The fields the restores write with the same values as the default
// DEVMODE of the settings core. (Left out: dmDuplex, +234, PrintModeKind
// and the two N-up copy words, which the default DEVMODE gives other
// values, and the bits of FeedFlags the restore keeps.)
constexpr Field kRestoredFields[] = {
    PUB(dmOrientation), PUB(dmPaperSize), PUB(dmPaperLength), PUB(dmPaperWidth), PUB(dmScale), PUB(dmCopies),
    PUB(dmDefaultSource), PUB(dmPrintQuality), PUB(dmColor), PUB(dmTTOption), PUB(dmCollate),
    PRIV(LayoutMode), PRIV(PagesPerSheet), PRIV(NupRows), PRIV(NupColumns), PRIV(NupOrder), PRIV(PageBorder),
    PRIV(NupIndex), PRIV(BookletSignature), PRIV(LayoutFlags), PRIV(FitPaperSize), PRIV(PaperFlags),
    PRIV(FirstUserWidth), PRIV(FirstUserLength), PRIV(PosterTiles), PRIV(PosterColumns), PRIV(PosterRows),
    PRIV(PosterFlags), PRIV(RegistMarkColor), PRIV(OverlapWidth), PRIV(PosterSize), PRIV(GuidanceFlags),
    PRIV(ManualDuplex), PRIV(Dizaling), PRIV(MonoBrightness), PRIV(PageTurn), PRIV(MonoContrast), PRIV(UserPaperWidth), PRIV(UserPaperLength), PRIV(ZoomIndex), PRIV(HbrMode),
    PRIV(UserDefPaperKind), PRIV(PrintDensity), PRIV(MediaType), PRIV(PaperKind), PRIV(HbrModeCopy),
    PRIV(TonerSave), PRIV(AutoTray), PRIV(LandscapeRotate), PRIV(PrintMode), PRIV(FontSubstitutionOn),
    PRIV(BandAreaNup), PRIV(BandAreaBooklet), PRIV(BandWidthNup), PRIV(BandWidthBooklet), PRIV(BandArea),
    PRIV(BandWidth), PRIV(ColorOn), PRIV(ColorBlackMode), PRIV(Halftone), PRIV(ColorAdjustOn),
    PRIV(ColorAdjustMode), PRIV(ColorAdjustOption), PRIV(ColorBrightness), PRIV(ColorContrast), PRIV(JobType),
    PRIV(OutputBin), PRIV(UiQuality), PRIV(ColorModeKind), PRIV(MultiColorOn), PRIV(BlackFinishMode),
    PRIV(ColorProcessMode), PRIV(ImageThinOut), PRIV(PortDirect), PRIV(DetailFlags), PRIV(RenderFlags),
    PRIV(OverPrint), PRIV(FinishingFlags), PRIV(CoverPrint), PRIV(CoverSource), PRIV(CoverPrintThick),
    PRIV(MpfIsManual), PRIV(DriverSettingPinfof), PRIV(ColorDensity), PRIV(SuperColor), PRIV(BlankPaperSkip),
    PRIV(CustomSizeUnit),
};

// The scrambled DEVMODE must match the default one field by field. The fields left out of the
// table are then checked against the rule that gives their value.
TEST_F(GroupDefaultsTest, EveryGroupComesBackToTheModelsDefaultDevModeOnEachSampleModel) {
  for (const char16_t* model : kModels) {
    SCOPED_TRACE(std::string(model, model + std::char_traits<char16_t>::length(model)).c_str());
    Sheet(model);
    Scramble();
    ASSERT_TRUE(RestoreAllDefaults(&sheet_));
    const BYTE* got = reinterpret_cast<const BYTE*>(&dm_);
    const BYTE* want = reinterpret_cast<const BYTE*>(&ref_);
    for (const Field& f : kRestoredFields)
      EXPECT_EQ(std::memcmp(got + f.offset, want + f.offset, f.size), 0) << f.name;
    // The masks pick the bits a restore sets. The remaining bits keep their scrambled state, so
    // whole words would not match.
    EXPECT_EQ(dm_.Private.FeedFlags & 7, ref_.Private.FeedFlags & 7);
    EXPECT_EQ(dm_.Private.ColorOptions & 3, ref_.Private.ColorOptions & 3);
    // The model's two-sided default applies only when two-sided printing is possible, by hand or
    // through an installed unit. Otherwise the result is 1, one-sided.
    EXPECT_EQ(dm_.Public.dmDuplex, (dm_.Private.ManualDuplex || (dm_.Private.DeviceOption & 8)) ? defaults_->dmDuplex : 1);
    EXPECT_EQ(dm_.Private.Reserved454, 0);
    EXPECT_EQ(dm_.Private.PaperRotation, 1);
    // Read through its offset as a WORD, so the model's value is cut to 16 bits before comparing.
    EXPECT_EQ(GetPrivField<WORD>(&dm_.Private, kPrivOverlayMode), static_cast<WORD>(defaults_->reserved600));
  }
}

// What each sample model's groups restore to, as its data files give it.
TEST_F(GroupDefaultsTest, TheSampleModelsDefaults) {
  struct Row {
    const char16_t* model;
    // A negative quality is one of the DEVMODE's DMRES_ levels and not a number of dots per inch.
    SHORT paper, quality, color, copies;
    LONG pages;
    SHORT colorOn;
  } rows[] = {
      {u"VEK CL4100 QC", 9, -3, DMCOLOR_COLOR, 1, 1, 1},
      {u"VEK CL6500 QC", 9, -2, DMCOLOR_COLOR, 1, 1, 1},
      {u"VEK ML3200 QC", 9, -3, DMCOLOR_MONOCHROME, 1, 1, 0},
      {u"VEK CL4100J QC", 9, -3, DMCOLOR_COLOR, 1, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.model, row.model + std::char_traits<char16_t>::length(row.model)).c_str());
    Sheet(row.model);
    Scramble();
    // The expected values are written out in the table. A changed data file would move both sides
    // of the comparison with the default DEVMODE together, but it shows up here.
    ASSERT_TRUE(RestoreAllDefaults(&sheet_));
    EXPECT_EQ(dm_.Public.dmPaperSize, row.paper);
    EXPECT_EQ(dm_.Public.dmPrintQuality, row.quality);
    EXPECT_EQ(dm_.Public.dmColor, row.color);
    EXPECT_EQ(dm_.Public.dmCopies, row.copies);
    EXPECT_EQ(dm_.Private.PagesPerSheet, row.pages);
    EXPECT_EQ(dm_.Private.ColorOn, row.colorOn);
  }
}

// multiPage is an index and not a page count: 3 means 6 pages in 2 rows of 3 columns. The values 0
// and 7 both give a single page.
TEST_F(GroupDefaultsTest, LayoutAndPosterChoices) {
  Sheet(kCl4100);
  struct Case {
    int32_t multiPage, enlarge;
    LONG pages, rows, columns, tiles;
  } cases[] = {{1, 0, 2, 1, 2, 2}, {3, 1, 6, 2, 3, 4}, {6, 2, 16, 4, 4, 9}, {7, 3, 1, 1, 1, -1}, {0, 5, 1, 1, 1, 2}};
  for (const Case& c : cases) {
    defaults_->multiPage = c.multiPage;
    defaults_->enlarge = c.enlarge;
    defaults_->multiPort = 2;
    defaults_->multiLand = 1;
    ASSERT_TRUE(ApplySetupDefaults(&sheet_, kModelDefaultsSource));
    EXPECT_EQ(dm_.Private.PagesPerSheet, c.pages) << c.multiPage;
    EXPECT_EQ(dm_.Private.NupRows, c.rows) << c.multiPage;
    EXPECT_EQ(dm_.Private.NupColumns, c.columns) << c.multiPage;
    // The index is stored as given, so 7 stays 7 although the layout falls back to one page.
    // PosterSize keeps enlarge in the same way.
    EXPECT_EQ(dm_.Private.NupIndex, c.multiPage);
    // The sizes 0, 1 and 2 give 2, 4 and 9 tiles, 3 gives -1, and 5 gives 2 again.
    EXPECT_EQ(dm_.Private.PosterTiles, c.tiles) << c.enlarge;
    EXPECT_EQ(dm_.Private.PosterSize, c.enlarge);
    // The low word holds the portrait order and the high word the landscape order, each as one
    // bit. A multiPort of 2 gives 1 << 2, which is 4, and a multiLand of 1 gives 2 << 16, together
    // 0x20004.
    EXPECT_EQ(dm_.Private.NupOrder, 0x20004u);
  }
  // A portrait order out of range keeps the word; the landscape bit is added.
  dm_.Private.NupOrder = 0x8;
  // 9 is out of range, so the 0x8 already in the word stays. A multiLand of 3 adds 8 << 16, which
  // makes 0x80008.
  defaults_->multiPort = 9;
  defaults_->multiLand = 3;
  ApplySetupDefaults(&sheet_, kModelDefaultsSource);
  EXPECT_EQ(dm_.Private.NupOrder, 0x80008u);
}

// The model asks for a booklet in each case. With neither manual nor installed duplex the layout
// stays 0 and the band area is the N-up one.
TEST_F(GroupDefaultsTest, BookletNeedsATwoSidedWay) {
  Sheet(kCl4100);
  defaults_->finishingMode = 1;
  // The two band areas differ, so BandArea shows which of them was taken.
  defaults_->bandAreaBooklet = 3;
  defaults_->bandAreaNup = 1;
  struct Case {
    SHORT manual;
    WORD device;
    LONG layout;
    SHORT bandArea;
  } cases[] = {{0, 0, 0, 1}, {1, 0, 1, 3}, {0, DEVICE_OPTION_DUPLEX, 1, 3}};
  for (const Case& c : cases) {
    // Both words are written in each round because dm_ carries over from the case before.
    dm_.Private.ManualDuplex = c.manual;
    dm_.Private.DeviceOption = c.device;
    ApplySetupDefaults(&sheet_, kModelDefaultsSource);
    EXPECT_EQ(dm_.Private.LayoutMode, c.layout) << c.manual << " " << c.device;
    EXPECT_EQ(dm_.Private.BandArea, c.bandArea);
  }
}

TEST_F(GroupDefaultsTest, LongEdgeFeedOnlyOnA3Models) {
  for (const char16_t* model : {kCl4100, kCl6500}) {
    Sheet(model);
    // Both models get the same request, so any difference in the result comes from their caps.
    defaults_->longEdge = 1;
    dm_.Private.FeedFlags = 0x8;  // a bit the feed group does not own
    ASSERT_TRUE(ApplyPaperFeedDefaults(&sheet_, kModelDefaultsSource));
    const bool a3 = (sheet_.Caps.modelFeatures & MODEL_FEATURE_A3_PRINTER) != 0;
    EXPECT_EQ((dm_.Private.FeedFlags & FEED_LONG_EDGE) != 0, a3);
    // The restore must change its own bits only, so the bit set beforehand has to remain.
    EXPECT_TRUE(dm_.Private.FeedFlags & 0x8);
  }
}

// A saved set restores its layout always and its paper only with its
// PaperInfoFlag; its default paper slot may name a user paper.
TEST_F(GroupDefaultsTest, SavedSetSourceAndItsPaperPart) {
  SetIni(u"UserDefPaper", u"numDefine", u"1");
  SetIni(u"UserDefPaper", u"PaperEntry", u"300,");
  // The name comes first, then the width and the length; 1500 and 2000 are expected back in the
  // DEVMODE below.
  SetIni(u"UserDefPaper", u"Paper300", u"Mine,1500,2000,0,0");
  SetIni(u"UserDefPaper", u"UpdateNo", u"7");
  Sheet(kCl4100);
  // The saved set begins as a copy of the model's own data, so the differences seen below come
  // from the few values changed next.
  record_->savedCaps = record_->caps;
  record_->savedDefaults = record_->defaults;
  record_->savedCaps.activePapers.defaultIndex = 300;
  // Index 2 stands for 4 pages, which both rounds expect because the layout does not depend on the
  // flag.
  record_->savedDefaults.multiPage = 2;
  record_->savedDefaults.orientation = DMORIENT_LANDSCAPE;
  record_->savedDefaults.paperCode = 300;

  for (SHORT flag : {0, 1}) {
    record_->savedDefaults.driverSettingPinfof = flag;
    // Undoes the round before. Without this, paper values left in dm_ could pass for restored
    // ones.
    dm_ = ref_;
    ASSERT_TRUE(RestoreAllGroups(&sheet_, kSavedSetSource));
    EXPECT_EQ(dm_.Private.PagesPerSheet, 4);
    EXPECT_EQ(dm_.Public.dmPaperSize, flag ? 300 : ref_.Public.dmPaperSize);
    EXPECT_EQ(dm_.Public.dmOrientation, flag ? DMORIENT_LANDSCAPE : ref_.Public.dmOrientation);
    EXPECT_EQ(dm_.Private.FitPaperSize, flag ? 300 : ref_.Private.FitPaperSize);
    if (flag) {
      EXPECT_EQ(dm_.Public.dmPaperWidth, 1500);
      EXPECT_EQ(dm_.Public.dmPaperLength, 2000);
    }
  }
  // The source needs the model's record.
  std::memcpy(dm_.Private.DriverName, u"No such model", 28);
  EXPECT_FALSE(ApplySetupDefaults(&sheet_, kSavedSetSource));
}

TEST_F(GroupDefaultsTest, FontListIsRebuiltFromTheDeviceFontLinks) {
  Sheet(kCl4100);
  ASSERT_TRUE(sheet_.Caps.modelFeatures & MODEL_FEATURE_RESIDENT_FONT);
  // The sheet holds the table from here on, and TearDown frees it.
  sheet_.DeviceFontTable = LoadFontSubstitutions(Open(kCl4100), record_);
  ASSERT_NE(sheet_.DeviceFontTable, nullptr);
  // If this element survived the rebuild, the count below would be one too high.
  HandleListAppendNew(sheet_.FontSubstList);  // an old element goes
  ASSERT_TRUE(ApplyFontDefaults(&sheet_, kModelDefaultsSource));
  int linked = 0;
  for (DWORD i = 0; i < sheet_.DeviceFontTable->count; ++i) {
    const FontSubstitutionRecord& r = sheet_.DeviceFontTable->records[i];
    // Counts the records expected in the list: marked as listed, linked to an entry, and with a
    // font name that is not empty.
    if ((r.flags & FONT_SUBSTITUTION_LISTED) && r.entry && r.entry->fromFont[0]) ++linked;
  }
  // Without at least one link, an empty list would pass the checks that follow.
  EXPECT_GT(linked, 0);
  ASSERT_EQ(sheet_.FontSubstList->count, linked);
  // The list keeps the walk's position itself, so it must be set to the start before the first
  // HandleListNext, which ends the loop with null.
  HandleListBeginWalk(sheet_.FontSubstList);
  while (auto* e = static_cast<FontSubstEntry*>(HandleListNext(sheet_.FontSubstList))) {
    // Checked before the index is used on the records.
    ASSERT_GE(e->deviceFontIndex, 0);
    const FontSubstitutionRecord& r = sheet_.DeviceFontTable->records[e->deviceFontIndex];
    // A face name holds at most 31 characters, so the expected name is cut to that length.
    EXPECT_EQ(std::u16string(e->faceName), std::u16string(r.entry->fromFont).substr(0, 31));
  }
  // A nonzero outlineOrBitmap selects DMTT_DOWNLOAD, and zero selects DMTT_DOWNLOAD_OUTLINE.
  EXPECT_EQ(dm_.Public.dmTTOption, defaults_->outlineOrBitmap ? DMTT_DOWNLOAD : DMTT_DOWNLOAD_OUTLINE);
}

}  // namespace
