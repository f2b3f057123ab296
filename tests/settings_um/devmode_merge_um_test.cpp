// The rendering plug-in's build of the DEVMODE merge: its model comes from
// the caches alone, driver names match in the letters a-z only, unknown
// papers keep the caller's size, and poster, colour and long-paper rules of
// its own.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/base/text.h"
#include "settings/capability_lookups.h"
#include "settings/devmode_default.h"
#include "settings/devmode_merge.h"
#include "settings/global_tables.h"
#include "settings/model_database.h"
#include "settings/model_database_caches.h"
#include "settings/model_record.h"
#include "interfaces/private_devmode.h"
#include "tests/settings/database_machine.h"

namespace {

constexpr const char16_t* kModel = u"VEK CL4100 QC";  // its DefaultFile names the cache ZDHK41D.cah

// Paper table rows of the caches.
enum : int { kRowA4, kRowLetter, kRowCustom, kRowA6, kRowBanner, kRowLegal };

// What a case changes in the model before its cache is written.
using ModelEdit = std::function<void(ModelRecord&)>;

// A test calls LoadModel first, then Default for the settings the loaded record gives, then Merge
// with a caller's block. Default reads through record_, which is null until LoadModel has
// succeeded.
class CacheOnlyMergeTest : public zdtest::DatabaseMachine {
 protected:
  CacheOnlyMergeTest() : DatabaseMachine(u"ZDHK_UM.DLL") {}

  // Truncation makes the file exactly the bytes given, so a second, shorter image leaves no tail
  // of the first.
  void WriteFile(const std::u16string& path, const void* data, size_t size) const {
    std::ofstream(Linux(path.c_str()), std::ios::binary | std::ios::trunc)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // Sizes are in tenths of a millimetre: A4 is 2100 by 2970. The other fields of the row stay as
  // the caller zeroed them.
  static void Paper(PaperTableRow& row, int16_t code, int16_t width, int16_t length, int16_t flags = 0) {
    row.code = code;
    row.metricWidth = width;
    row.metricLength = length;
    row.flags = flags;
  }
  // Writes both caches of a small model and loads it.
  void LoadModel(const ModelEdit& edit = nullptr) {
    // Read before either cache is built, because both carry this stamp: the tables cache takes two
    // of its numbers and the model record takes all of it.
    DataVersions current{};
    ReadCurrentDataVersions(kModel, &current);

    GlobalTablesCache tables{};
    tables.size = kGlobalTablesCacheSize;
    tables.initData2 = current.initData2;
    tables.initData3 = current.initData3;
    Paper(tables.papers[kRowA4], 9, 2100, 2970);
    Paper(tables.papers[kRowLetter], 1, 2159, 2794);
    // A row of variable size has no sides of its own. The cases with code 256 supply them in
    // dmPaperWidth and dmPaperLength.
    Paper(tables.papers[kRowCustom], 256, 0, 0, PAPER_FLAG_VARIABLE_SIZE);
    Paper(tables.papers[kRowA6], 70, 1050, 1480);
    Paper(tables.papers[kRowBanner], 264, 0, 0, PAPER_FLAG_VARIABLE_SIZE);
    Paper(tables.papers[kRowLegal], 5, 2159, 3556);
    WriteFile(cacheFolder_ + u"\\ZDHKSCRN.cah", &tables, sizeof tables);

    auto record = std::make_unique<ModelRecord>();
    // Fields not set below must be zero in the image. The first media type entry, for one, relies
    // on this.
    std::memset(record.get(), 0, sizeof(ModelRecord));
    ModelRecord& r = *record;
    r.versions = current;
    lstrcpynW(r.caps.driverName, kModel, 65);
    lstrcpynW(r.defaults.driverName, kModel, kModelDefaultsNameChars);
    r.caps.modelFeatures = MODEL_FEATURE_RESIDENT_FONT | MODEL_FEATURE_DUPLEX;
    // The active list holds row numbers of the paper table, not paper codes: A6 is entry 3 here,
    // though its code is 70.
    const int papers[] = {kRowA4, kRowLetter, kRowCustom, kRowA6, kRowBanner, kRowLegal};
    for (int i = 0; i < 6; ++i) r.caps.activePapers.entries[i] = papers[i];
    r.caps.activePapers.count = 6;
    // The entries number the bins. The values in the comments are those of dmDefaultSource, so a
    // caller's 4 means entry 7.
    r.caps.bins.entries[0] = 0;  // 7, automatic
    r.caps.bins.entries[1] = 1;  // 1, upper tray
    r.caps.bins.entries[2] = 7;  // 4, manual feed
    r.caps.bins.count = 3;
    r.caps.paperTypeSources.count = 1;
    r.caps.mediaTypes.entries[1] = 1;
    r.caps.mediaTypes.count = 2;
    const int16_t quality[4] = {3, 2, 1, 0};  // -4: 600/2, -3: 600/1, -2: 600/0, -1: 300/16
    std::memcpy(r.caps.qualityList, quality, sizeof quality);
    // Cases that expect -2 or -1 differ from this default, so they show that a rule moved the
    // quality. Those that expect -3 show that it was left.
    r.defaults.printQuality = -3;
    r.defaults.uiQuality = -3;
    r.defaults.duplexOption = 1;
    r.defaults.dmDuplex = 1;
    r.defaults.copies = 1;
    r.defaults.orientation = 1;
    r.defaults.scale = 100;
    r.defaults.printDensity = -3;
    // Four pairs of width and length: the larger size in tenths of a millimetre and in 1/300 inch,
    // then the smaller size in both. For example 2159 * 300 / 254 = 2550 and 3556 * 300 / 254 =
    // 4200.
    const int16_t freeSize[kUserSizeItems] = {2159, 3556, 2550, 4200, 900, 1480, 1062, 1748};
    // Differs from the group above in the larger length alone, 3000 (3543 in 1/300 inch) against
    // 3556. A length of 3300 therefore lies between the two limits and one of 2900 lies below
    // both, which the long-paper cases use.
    const int16_t dpiChange[kUserSizeItems] = {2159, 3000, 2550, 3543, 900, 1480, 1062, 1748};
    std::memcpy(r.userSizeLimits.groups[kUserSizeFreePortrait], freeSize, sizeof freeSize);
    std::memcpy(r.userSizeLimits.groups[kUserSizeDpiChangePortrait], dpiChange, sizeof dpiChange);
    for (SourceMask& mask : r.sourceMasks) mask = kAllSourcesMask;
    r.sourceMasks[kRowA6] = kAllSourcesMask | 0x200;  // printed scaled onto another sheet
    r.mediaRows[0].mediaCode = 0;
    r.mediaRows[0].mask = kAllSourcesMask;
    r.mediaRows[1].mediaCode = 3;
    r.mediaRows[1].mask = 0x5F0F0001;  // tray 1 only
    r.mediaRowCount = 2;
    r.substitutionCount = 32;
    // Runs after all the defaults and before the image is made, so a case can override anything
    // set above and the change reaches the file.
    if (edit) edit(r);

    auto image = std::make_unique<ModelCache>();
    MakeModelCacheImage(&r, image.get());
    WriteFile(cacheFolder_ + u"\\ZDHK41D.cah", image.get(), sizeof(ModelCache));
    ASSERT_EQ(RefreshModelDatabase(kModel), 0);
    // A refresh returns 0 even when it finds no cache, so only this lookup proves that the record
    // was loaded.
    record_ = FindModelRecord(kModel);
    ASSERT_NE(record_, nullptr);
  }
  // Uses EXPECT because GoogleTest's ASSERT macros need a function returning void. The block is
  // zeroed first so that bytes the fill leaves alone have a known value.
  DriverDevMode Default() const {
    DriverDevMode dm;
    std::memset(&dm, 0, sizeof dm);
    EXPECT_TRUE(FillDefaultDevMode(&dm, &record_->caps, u"Printer", kModel));
    return dm;
  }
  static void Merge(DriverDevMode* working, const DriverDevMode& caller) {
    // The size the caller's block states for itself, held to the size of the structure so that the
    // copy below stays inside it.
    DWORD bytes = static_cast<DWORD>(caller.Public.dmSize) + caller.Public.dmDriverExtra;
    if (bytes > sizeof caller) bytes = sizeof caller;
    // A heap block of exactly the stated size: a merge that reads beyond it leaves the allocation,
    // which an AddressSanitizer build reports.
    std::unique_ptr<BYTE[]> block(new BYTE[bytes]);
    std::memcpy(block.get(), &caller, bytes);
    // The result is 1 even when nothing is taken, as in WithoutTheCacheNothingIsTaken, so it does
    // not tell whether the caller's values arrived.
    EXPECT_EQ(MergeDevMode(working, reinterpret_cast<const DEVMODEW*>(block.get()), bytes), 1);
  }
  ModelRecord* record_ = nullptr;
};

// ---- The table of the rendering build's own cases.

struct UmCase {
  const char* name;
  std::function<void(DriverDevMode&)> editCaller;
  std::function<void(const DriverDevMode&)> check;
  // Left null, the case runs on the model as LoadModel builds it. It stands last so that most rows
  // can omit it.
  ModelEdit editModel = nullptr;
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the structure.
void PrintTo(const UmCase& c, std::ostream* os) { *os << c.name; }

class CacheOnlyMergeCaseTest : public CacheOnlyMergeTest, public ::testing::WithParamInterface<UmCase> {};

// The caller starts as a copy of the defaults, so the two blocks differ just in what the case
// edits. The check then sees the merged working block.
TEST_P(CacheOnlyMergeCaseTest, Merges) {
  const UmCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(LoadModel(c.editModel));
  DriverDevMode working = Default();
  DriverDevMode caller = working;
  c.editCaller(caller);
  Merge(&working, caller);
  c.check(working);
}

// The field must have room for the text and its ending zero. Characters of a longer old name stay
// behind that zero.
void SetName(WCHAR* field, const char16_t* text) {
  size_t i = 0;
  for (; text[i]; ++i) field[i] = text[i];
  field[i] = 0;
}

const UmCase kUmCases[] = {
    {"UnknownPaperKeepsItsTurnedSize",
     [](DriverDevMode& c) {
       // No paper row has code 300. The code is kept, and the sides are swapped so that the
       // shorter becomes the width: 2970 by 2100 gives 2100 by 2970. The user paper sides in the
       // private part are not touched.
       c.Public.dmPaperSize = 300;
       c.Public.dmPaperWidth = 2970;
       c.Public.dmPaperLength = 2100;
       c.Private.UserPaperWidth = 1000;
       c.Private.UserPaperLength = 1500;
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Public.dmPaperSize, 300);
       EXPECT_EQ(r.Public.dmPaperWidth, 2100);
       EXPECT_EQ(r.Public.dmPaperLength, 2970);
       EXPECT_EQ(r.Private.UserPaperWidth, 1000);
       EXPECT_EQ(r.Private.UserPaperLength, 1500);
     }},
    {"WideUserPaperKeepsItsSides",
     [](DriverDevMode& c) {
       c.Public.dmPaperSize = 300;
       c.Public.dmPaperWidth = 2970;
       c.Public.dmPaperLength = 2100;
     },
     [](const DriverDevMode& r) {
       // The same request as in the case before, but the model has the wide-paper feature, so the
       // sides are not swapped.
       EXPECT_EQ(r.Public.dmPaperWidth, 2970);
       EXPECT_EQ(r.Public.dmPaperLength, 2100);
     },
     [](ModelRecord& m) { m.caps.modelFeatures |= MODEL_FEATURE_WIDE_USER_DEFINE_PAPER; }},
    {"UnknownPaperBelow276GivesTheDefault", [](DriverDevMode& c) { c.Public.dmPaperSize = 200; },
     [](const DriverDevMode& r) {
       // Code 200 is unknown like 300, yet it is not kept: the default paper, A4 with code 9,
       // takes its place with its own width.
       EXPECT_EQ(r.Public.dmPaperSize, 9);
       EXPECT_EQ(r.Public.dmPaperWidth, 2100);
     }},
    {"UserPaperKindIsLeftAlone",
     [](DriverDevMode& c) {
       c.Public.dmPaperSize = 300;
       c.Public.dmPaperWidth = 2100;
       c.Public.dmPaperLength = 2970;
       c.Private.UserDefPaperKind = 1;
     },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Private.UserDefPaperKind, 1); }},
    {"DriverNameInOtherCase",
     [](DriverDevMode& c) {
       SetName(c.Private.DriverName, u"vek cl4100 qc");
       // PageBorder is the probe in both name cases: 4 means the private part was taken, 0 is the
       // default that stays when it was not.
       c.Private.PageBorder = 4;
     },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Private.PageBorder, 4); }},
    {"DriverNameOfOtherLength",
     [](DriverDevMode& c) {
       // One blank more at the end is enough to make the name another driver's.
       SetName(c.Private.DriverName, u"VEK CL4100 QC ");
       c.Private.PageBorder = 4;
     },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Private.PageBorder, 0); }},
    {"TwoSidedTaken", [](DriverDevMode& c) { c.Public.dmDuplex = 2; },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Public.dmDuplex, 2); }},
    {"PosterPrintsOneSided",
     [](DriverDevMode& c) {
       // Two-sided printing is accepted in the case above. With LayoutMode 2, the poster, the same
       // request ends as 1, one-sided.
       c.Public.dmDuplex = 2;
       c.Private.LayoutMode = 2;
     },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Public.dmDuplex, 1); }},
    {"ColorModeKind3ClearsTheAdjustments",
     [](DriverDevMode& c) {
       c.Public.dmColor = 2;  // a monochrome request would turn the colour mode off
       c.Private.ColorModeKind = 3;
       c.Private.ColorBrightness = 50;
       c.Private.ColorContrast = -20;
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Private.ColorBrightness, 0);
       EXPECT_EQ(r.Private.ColorContrast, 0);
     }},
    {"OtherColorModeKeepsTheAdjustments",
     [](DriverDevMode& c) {
       c.Public.dmColor = 2;
       c.Private.ColorModeKind = 1;
       // The same brightness of 50 that kind 3 sets to 0 must survive with kind 1.
       c.Private.ColorBrightness = 50;
     },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Private.ColorBrightness, 50); }},
    {"LongPaperFallsBackToTheBasicQuality",
     [](DriverDevMode& c) {
       c.Public.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
       c.Public.dmPaperSize = 256;
       c.Public.dmPaperWidth = 2000;
       c.Public.dmPaperLength = 3300;
     },
     [](const DriverDevMode& r) {
       // The length 3300 is within the free limit of 3556, so it is kept, but above the 3000 of
       // the other group, so the quality drops from -3 to -2.
       EXPECT_EQ(r.Public.dmPaperLength, 3300);
       EXPECT_EQ(r.Public.dmPrintQuality, -2);
     }},
    {"ShortPaperKeepsTheQuality",
     [](DriverDevMode& c) {
       c.Public.dmPaperSize = 256;
       c.Public.dmPaperWidth = 2000;
       // Below the limit of 3000, so the default quality of -3 remains.
       c.Public.dmPaperLength = 2900;
     },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Public.dmPrintQuality, -3); }},
    {"LongPaperAtAQualityWithoutModeFlags",
     [](DriverDevMode& c) {
       c.Public.dmPaperSize = 256;
       c.Public.dmPaperWidth = 2000;
       c.Public.dmPaperLength = 3300;
       // The paper is as long as in the fall-back case, but with this UiQuality the print quality
       // stays at -3.
       c.Private.UiQuality = -2;
     },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Public.dmPrintQuality, -3); }},
    {"PosterOfALongPaperRow",
     [](DriverDevMode& c) {
       // A row of fixed size counts as long too: 3556 is above 3000. As a poster fitted to that
       // same paper it ends at quality -1, not at the -2 of the user-sized sheet.
       c.Public.dmPaperSize = 5;  // Legal, 3556 long
       c.Private.LayoutMode = 2;
       c.Private.PaperFlags = 0x1;
       c.Private.FitPaperSize = 5;
     },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Public.dmPrintQuality, -1); }},
    {"PaperOfTheFitBitTurnsFitToPageOn", [](DriverDevMode& c) { c.Public.dmPaperSize = 70; },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Private.PaperFlags & 0x1, 0x1u); }},
    {"FitBitOnAnA3Model", [](DriverDevMode& c) { c.Public.dmPaperSize = 70; },
     [](const DriverDevMode& r) { EXPECT_EQ(r.Private.PaperFlags & 0x1, 0u); },
     [](ModelRecord& m) { m.caps.modelFeatures |= MODEL_FEATURE_A3_PRINTER; }},
    {"MediaTypeOfTrayOneFromTheManualFeed",
     [](DriverDevMode& c) {
       c.Public.dmDefaultSource = 4;
       // The model allows media code 3 from tray 1 alone, while source 4 is the manual feed. The
       // source wins: it stays 4 and the media type goes back to 0.
       c.Private.MediaType = 0x03;
     },
     [](const DriverDevMode& r) {
       EXPECT_EQ(r.Public.dmDefaultSource, 4);
       EXPECT_EQ(r.Private.MediaType, 0);
     }},
};

// The case name ends the test's name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(CacheOnly, CacheOnlyMergeCaseTest, ::testing::ValuesIn(kUmCases),
                         [](const ::testing::TestParamInfo<UmCase>& info) { return std::string(info.param.name); });

TEST_F(CacheOnlyMergeTest, WithoutTheCacheNothingIsTaken) {
  RefreshModelDatabase(kModel);  // no cache: the record stays unloaded
  DriverDevMode working;
  std::memset(&working, 0, sizeof working);
  // The name and sizes are valid, which leaves the unloaded model as the reason for taking
  // nothing.
  lstrcpynW(working.Private.DriverName, kModel, kDriverNameChars);
  working.Public.dmSize = kPublicDevModeSize;
  working.Public.dmDriverExtra = kPrivateDevModeSize;
  DriverDevMode before = working;
  DriverDevMode caller = working;
  caller.Public.dmFields = DM_COPIES;
  caller.Public.dmCopies = 4;
  Merge(&working, caller);
  EXPECT_EQ(std::memcmp(&working, &before, sizeof working), 0);
}

TEST_F(CacheOnlyMergeTest, InfoTypeBitIsCleared) {
  ASSERT_NO_FATAL_FAILURE(LoadModel([](ModelRecord& m) { m.caps.infoType = 3; }));
  DriverDevMode working = Default();
  DriverDevMode caller = working;
  Merge(&working, caller);
  // Bit 0 is cleared in the database's own record, not in the DEVMODE: 3 becomes 2 and bit 1
  // stays.
  EXPECT_EQ(record_->caps.infoType, 2);
}

}  // namespace
