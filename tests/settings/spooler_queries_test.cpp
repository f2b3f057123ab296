// The spooler's settings queries of the user-interface plug-in:
// DeviceCapabilities and the job attributes, answered from the printer's
// default DEVMODE merged with the caller's and the installed options.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/system/profile.h"
#include "settings/capability_lookups.h"
#include "settings/dat_file.h"
#include "settings/global_tables.h"
#include "settings/spooler_queries.h"
#include "tests/settings/ui_printer_fixture.h"

namespace {

using namespace zdtest;

// Puts DrvDeviceCapabilities and DrvQueryJobAttributes through the questions a spooler asks and
// checks the return value as well as the memory written. A test attaches the process state and
// opens the printer; most then seed the installed options, and those that need special model data
// refresh the model database and edit the record in place before the query. Output buffers are
// filled with a marker such as -7, '#' or 0xEE, so the first element after the answer shows
// whether a query wrote more than it counted. The order matters: the record exists only after the
// refresh, and a later refresh may replace the edits.
class SpoolerQueriesTest : public UiPrinterTest {};

// Makes the model's paper list these codes (rows of the paper table, a free
// row taking a code the table lacks).
void SetPapers(ModelRecord* record, const std::vector<int16_t>& codes) {
  // The model's lists hold row numbers of the paper table and not paper codes, so each code is
  // first turned into its row.
  std::vector<int32_t> rows;
  for (int16_t code : codes) {
    int row = -1;
    // The condition on row ends the search at the first row with the code.
    for (int r = 0; r < g_paperTableRows && row < 0; ++r)
      if (g_paperTable[r].code == code) row = r;
    if (row < 0 && g_paperTableRows < kPaperTableRows) {
      // The new row receives only a code; its other columns keep what the free row held. The table
      // is global, so the row is there for every model.
      row = g_paperTableRows++;
      g_paperTable[row].code = code;
    }
    rows.push_back(row);
  }
  // All three lists get the same rows, so the answer does not depend on whether the user's metric,
  // inch or active list is consulted.
  for (PaperList* list : {&record->caps.metricPapers, &record->caps.inchPapers, &record->caps.activePapers}) {
    for (size_t i = 0; i < rows.size(); ++i) list->entries[i] = rows[i];
    list->count = static_cast<int16_t>(rows.size());
    list->defaultIndex = 0;
  }
}

void SetUserLimits(ModelRecord* record) {
  // The first two items come back as the maximum width and length, the fifth and sixth as the
  // minimum: widths from 900 to 2970 and lengths from 1480 to 12000.
  const int16_t limits[kUserSizeItems] = {2970, 12000, 3508, 14173, 900, 1480, 1063, 1748};
  // Every group gets the same limits, so it does not matter which one a query picks.
  for (int g = 0; g < kUserSizeGroups; ++g) std::memcpy(record->userSizeLimits.groups[g], limits, sizeof limits);
}

TEST_F(SpoolerQueriesTest, PaperCountIsWhatIsWritten) {
  Attach();
  HANDLE h = Open(kCl4100);
  SetOptions(h, 0, 0);
  RefreshModelDatabase(kCl4100, nullptr, FALSE);
  ModelRecord* record = FindModelRecord(kCl4100);
  ASSERT_NE(record, nullptr);
  // Twelve codes go in and eleven come out, because 264 is not offered.
  SetPapers(record, {9, 1, 264, 5, 11, 13, 8, 12, 256, 3, 4, 7});
  std::vector<int16_t> codes(32, -7);
  // A caller asks with a null buffer first and allocates by the answer, so this count must equal
  // the number of elements written by the second call.
  ASSERT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_PAPERS, nullptr, nullptr), 11u);
  ASSERT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_PAPERS, codes.data(), nullptr), 11u);
  EXPECT_EQ(std::vector<int16_t>(codes.begin(), codes.begin() + 12),
            (std::vector<int16_t>{9, 1, 5, 11, 13, 8, 12, 256, 3, 4, 7, -7}));
  std::vector<int32_t> sizes(64, -7);
  EXPECT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_PAPERSIZE, sizes.data(), nullptr), 11u);
  // Each paper takes two numbers, so eleven papers fill indexes 0 to 21 and 22 is the first that
  // must be untouched.
  EXPECT_EQ(sizes[22], -7);
  std::vector<WCHAR> names(64 * 13, u'#');
  EXPECT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_PAPERNAMES, names.data(), nullptr), 11u);
  // Each name has a fixed field of 64 characters, which puts the first character after eleven
  // names at 64 * 11.
  EXPECT_EQ(names[64 * 11], u'#');
}

TEST_F(SpoolerQueriesTest, UserPapersInsideTheRangeFollowTheModelsPapers) {
  Attach();
  HANDLE h = Open(kCl4100);
  SetOptions(h, 0, 0);
  RefreshModelDatabase(kCl4100, nullptr, FALSE);
  ModelRecord* record = FindModelRecord(kCl4100);
  ASSERT_NE(record, nullptr);
  SetPapers(record, {9, 1, 5});
  SetUserLimits(record);
  // Paper 278 is 3000 wide, over the limit of 2970, and is left out; 277 and 279 fit, which makes
  // 3 + 2 = 5 papers. UpdateNo is written last, after the papers it announces, because a refresh
  // rereads the section only when that number has changed.
  for (auto [key, value] : std::vector<std::pair<const char16_t*, const char16_t*>>{
           {u"numDefine", u"3"}, {u"PaperEntry", u"277,278,279,"}, {u"Paper277", u"A,1000,2000,0,0"},
           {u"Paper278", u"Wide,3000,2000,0,0"}, {u"Paper279", u"B,1100,2100,0,0"}, {u"UpdateNo", u"41"}})
    SetIni(u"UserDefPaper", key, value);
  std::vector<int16_t> codes(16, -7);
  ASSERT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_PAPERS, codes.data(), nullptr), 5u);
  EXPECT_EQ(std::vector<int16_t>(codes.begin(), codes.begin() + 6), (std::vector<int16_t>{9, 1, 5, 277, 279, -7}));
  std::vector<int32_t> sizes(16, -7);
  ASSERT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_PAPERSIZE, sizes.data(), nullptr), 5u);
  // The three model papers fill indexes 0 to 5, so 6 is the width of 277 and 9 the length of 279.
  EXPECT_EQ(sizes[6], 1000);
  EXPECT_EQ(sizes[9], 2100);
  EXPECT_EQ(sizes[10], -7);
  std::vector<WCHAR> names(64 * 6, u'#');
  ASSERT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_PAPERNAMES, names.data(), nullptr), 5u);
  EXPECT_EQ(names[64 * 3], u'A');
  EXPECT_EQ(names[64 * 5], u'#');
  // The length is in the high word and the width in the low one: 0x2EE0 is 12000 and 0x0B9A is
  // 2970.
  EXPECT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_MAXEXTENT, nullptr, nullptr), 0x2EE00B9Au);
  EXPECT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_MINEXTENT, nullptr, nullptr),
            (1480u << 16) | 900u);
}

TEST_F(SpoolerQueriesTest, BinsFollowTheInstalledSourceOptions) {
  Attach();
  HANDLE h = Open(kCl6500);
  // Source option 2 stands for a partly equipped machine: some of the bins listed below must not
  // be offered.
  SetOptions(h, 0, 2);
  RefreshModelDatabase(kCl6500, nullptr, FALSE);
  ModelRecord* record = FindModelRecord(kCl6500);
  ASSERT_NE(record, nullptr);
  // Rows of the bin table: 1, 258, 7, 259, 260, 261, 262, 4.
  const int32_t rows[] = {1, 6, 0, 2, 3, 4, 5, 7};
  std::memcpy(record->caps.bins.entries, rows, sizeof rows);
  record->caps.bins.count = 8;
  // Paper-type sources are answered as 512 plus the entry, so entries 2 and 0 become 514 and 512,
  // in list order after the bins.
  record->caps.paperTypeSources.entries[0] = 2;
  record->caps.paperTypeSources.entries[1] = 0;
  record->caps.paperTypeSources.count = 2;
  std::vector<int16_t> bins(16, -7);
  // Of the eight bins, 258, 261 and 262 drop out with these options. The five that remain and the
  // two paper types make 7. Bin 7 is answered first although the model lists it third.
  ASSERT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl6500), DC_BINS, bins.data(), nullptr), 7u);
  EXPECT_EQ(std::vector<int16_t>(bins.begin(), bins.begin() + 8),
            (std::vector<int16_t>{7, 1, 259, 260, 4, 514, 512, -7}));
  std::vector<WCHAR> names(24 * 8, u'#');
  EXPECT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl6500), DC_BINNAMES, names.data(), nullptr), 7u);
  EXPECT_EQ(names[24 * 7], u'#');
  // Source options 0x104: every bin.
  SetOptions(h, 0, 0x104);
  // All eight bins and the two paper types make 10. The model database is not refreshed in
  // between, so the query itself takes up the changed option.
  EXPECT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl6500), DC_BINS, nullptr, nullptr), 10u);
}

// Model data naming rows the tables do not hold: no answer shows a paper
// or a bin that does not exist.
TEST_F(SpoolerQueriesTest, ListEntriesOutsideTheTablesShowNothing) {
  Attach();
  HANDLE h = Open(kCl6500);
  SetOptions(h, 0, 0x104);
  WCHAR folder[MAX_PATH];
  ASSERT_TRUE(GetDriverFolder(folder, MAX_PATH, nullptr));
  WCHAR customFile[MAX_PATH];
  ASSERT_GT(ReadDatKey(kCl6500, u"CustomFile", customFile, MAX_PATH, TRUE), 0u);
  // Rows 0 and 5 exist, while row 70 lies outside the paper table, so each list holds one entry
  // that must vanish between two good ones.
  for (const char16_t* key : {u"PaperSize", u"PaperSize_inch", u"PaperSize_mm"})
    ASSERT_TRUE(WritePrivateProfileStringW(u"PRINTERINFO", key, u"0, 70, 5", customFile));
  ASSERT_TRUE(WritePrivateProfileStringW(u"PRINTERINFO", u"Source", u"0, 40, 1", customFile));
  ASSERT_TRUE(WritePrivateProfileStringW(u"PRINTERINFO", u"SourceOrder", u"40", customFile));
  // The model's file has just been changed, so this refresh passes TRUE where the other tests pass
  // FALSE.
  RefreshModelDatabase(kCl6500, nullptr, TRUE);

  std::vector<int16_t> papers(16, -7);
  // The bad entry is left out of the count as well as the output, so the codes of rows 0 and 5
  // stand next to each other.
  ASSERT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl6500), DC_PAPERS, papers.data(), nullptr), 2u);
  EXPECT_EQ(papers[0], g_paperTable[0].code);
  EXPECT_EQ(papers[1], g_paperTable[5].code);
  std::vector<int32_t> sizes(32, -7);
  ASSERT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl6500), DC_PAPERSIZE, sizes.data(), nullptr), 2u);
  // Two papers give four numbers, and a zero or negative one would be the size of a paper that
  // does not exist.
  for (int i = 0; i < 4; ++i) EXPECT_GT(sizes[i], 0) << i;
  std::vector<int16_t> bins(16, -7);
  DWORD count = DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl6500), DC_BINS, bins.data(), nullptr);
  // The exact count depends on the paper types in the model's own data, so only the bins of rows 0
  // and 1 are fixed here.
  ASSERT_GE(count, 2u);
  EXPECT_EQ(bins[0], 7);
  EXPECT_EQ(bins[1], 1);
  for (DWORD i = 0; i < count; ++i) EXPECT_NE(bins[i], 0) << i;
  // No default bin: the default DEVMODE takes the default paper-type source.
  EXPECT_GE(Default(kCl6500).Public.dmDefaultSource, 512);
}

// A capability answered by the return value alone. deviceOption is stored as the printer's
// DeviceOption before the query; the source options stay 0.
struct ScalarCase {
  const char* name;
  WORD cap;
  DWORD deviceOption;
  DWORD answer;
};
void PrintTo(const ScalarCase& c, std::ostream* os) { *os << c.name; }

class SpoolerScalarCapsTest : public SpoolerQueriesTest, public ::testing::WithParamInterface<ScalarCase> {};

TEST_P(SpoolerScalarCapsTest, Answers) {
  Attach();
  HANDLE h = Open(kCl4100);
  SetOptions(h, GetParam().deviceOption, 0);
  // No buffer is passed, since these answers are single numbers.
  EXPECT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), GetParam().cap, nullptr, nullptr),
            GetParam().answer);
}

// The duplex and staple cases use the same two option values the other way round: 0x8 gives duplex
// without staple, and 0x1 staple without duplex. A mix-up of the two bits would therefore fail all
// four. An unknown capability gives 0xFFFFFFFF, which is -1 as a DWORD, and not 0, because 0 is a
// valid answer such as the one for DC_NUP.
INSTANTIATE_TEST_SUITE_P(
    Caps, SpoolerScalarCapsTest,
    ::testing::Values(ScalarCase{"Size", DC_SIZE, 0, 220}, ScalarCase{"Extra", DC_EXTRA, 0, 1512},
                      ScalarCase{"Version", DC_VERSION, 0, 0x401}, ScalarCase{"Driver", DC_DRIVER, 0, 0x500},
                      ScalarCase{"Copies", DC_COPIES, 0, 999}, ScalarCase{"DuplexUnit", DC_DUPLEX, 0x8, 1},
                      ScalarCase{"NoDuplexUnit", DC_DUPLEX, 0x1, 0}, ScalarCase{"Staple", DC_STAPLE, 0x1, 1},
                      ScalarCase{"NoStaple", DC_STAPLE, 0x8, 0}, ScalarCase{"Collate", DC_COLLATE, 0, 1},
                      ScalarCase{"Emf", DC_EMF_COMPLIANT, 0, 1}, ScalarCase{"Nup", DC_NUP, 0, 0},
                      ScalarCase{"ColorDevice", DC_COLORDEVICE, 0, 1}, ScalarCase{"RateUnit", DC_PRINTRATEUNIT, 0, 1},
                      ScalarCase{"Unknown", 99, 0, 0xFFFFFFFFu}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpoolerQueriesTest, CollateIsNotSupportedOnVersion4) {
  Attach(PLATFORM_VERSION_NT4);
  HANDLE h = Open(kCl4100);
  // The answer is the one for an unknown capability, not the 0 that would mean a known capability
  // the printer lacks. With the default version the same query gives 1.
  EXPECT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_COLLATE, nullptr, nullptr), 0xFFFFFFFFu);
}

TEST_F(SpoolerQueriesTest, FieldsShowTheMergeAndTextsAreWritten) {
  Attach();
  HANDLE h = Open(kCl4100);
  DriverDevMode caller = Default(kCl4100);
  caller.Public.dmFields |= DM_COPIES;
  DWORD fields = DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_FIELDS, nullptr, &caller.Public);
  EXPECT_TRUE(fields & DM_COPIES);
  WCHAR text[64];
  // Every character starts as 0xFFFF, so the comparison below succeeds only if the query writes
  // the terminator too.
  std::memset(text, 0xFF, sizeof text);
  EXPECT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_MEDIAREADY, text, nullptr), 1u);
  EXPECT_EQ(std::u16string(text), u"A4");  // a German user
  EXPECT_EQ(DrvDeviceCapabilities(h, const_cast<LPWSTR>(kCl4100), DC_FILEDEPENDENCIES, text, nullptr), 0u);
  // The buffer still began with the A of A4, so the zero shows that an answer of 0 files also
  // writes an empty string.
  EXPECT_EQ(text[0], 0);
  // A printer whose information cannot be read answers 0.
  EXPECT_EQ(DrvDeviceCapabilities(nullptr, const_cast<LPWSTR>(kCl4100), DC_SIZE, nullptr, nullptr), 0u);
}

TEST_F(SpoolerQueriesTest, JobAttributesOfTheMergedDevMode) {
  Attach();
  HANDLE h = Open(kCl4100);
  DriverDevMode caller = Default(kCl4100);
  // Index 2 selects four pages per side, the number expected in both page fields below.
  caller.Private.NupIndex = 2;
  caller.Public.dmCopies = 3;
  // This fixes the starting point: as the default is -3, the -2 expected later can only have come
  // from the caller's DEVMODE.
  ASSERT_EQ(caller.Public.dmPrintQuality, -3);  // the model's default quality code
  caller.Public.dmPrintQuality = -2;
  // dmFields tells the merge which public fields the caller has set, so the new quality is
  // announced here.
  caller.Public.dmFields |= DM_PRINTQUALITY;
  std::vector<BYTE> buf(64, 0xEE);
  ASSERT_TRUE(DrvQueryJobAttributes(h, &caller.Public, 3, buf.data()));
  auto* info = reinterpret_cast<ATTRIBUTE_INFO_3*>(buf.data());
  EXPECT_EQ(info->dwJobNumberOfPagesPerSide, 4u);
  EXPECT_EQ(info->dwDrvNumberOfPagesPerSide, 4u);
  // The job's copies come from the caller, while the driver's figure is its maximum, the same 999
  // that DC_COPIES answers.
  EXPECT_EQ(info->dwJobNumberOfCopies, 3u);
  EXPECT_EQ(info->dwDrvNumberOfCopies, 999u);
  EXPECT_EQ(info->dwColorOptimization, 0u);
  EXPECT_EQ(info->dmPrintQuality, -2);
  // Level 3 fills 36 bytes: seven DWORDs as in level 1, one for the colour optimisation and two
  // 16-bit values. Byte 36 is the first one after them.
  EXPECT_EQ(buf[36], 0xEE);
  // Level 1 writes its 28 bytes only; other levels and missing arguments fail.
  std::vector<BYTE> one(64, 0xEE);
  ASSERT_TRUE(DrvQueryJobAttributes(h, &caller.Public, 1, one.data()));
  EXPECT_EQ(one[28], 0xEE);
  EXPECT_FALSE(DrvQueryJobAttributes(h, &caller.Public, 4, one.data()));
  EXPECT_FALSE(DrvQueryJobAttributes(h, nullptr, 1, one.data()));
  EXPECT_FALSE(DrvQueryJobAttributes(h, &caller.Public, 1, nullptr));
}

}  // namespace
