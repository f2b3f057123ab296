// The user paper table: the [UserDefPaper] section of the driver settings
// INI read into the process's table, its refresh by UpdateNo, the queries
// of every mode against a model's user-size range, and the decimal reader.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/memory.h"
#include "platform/base/sysinfo.h"
#include "platform/system/files.h"
#include "platform/system/module.h"
#include "platform/system/profile.h"
#include "settings/capability_lookups.h"
#include "settings/dat_file.h"
#include "settings/model_database.h"
#include "settings/process_state.h"
#include "settings/user_paper_table.h"
#include "tests/settings/attached_ui_fixture.h"

namespace {

// Follows the user papers from the [UserDefPaper] section into a global memory block and out again
// through QueryUserPapers. A test writes the section, builds the table with LoadUserPaperTable or
// RefreshUserPaperTable, and then either copies the block under its lock or compares the bytes a
// query writes. The table belongs to the process, so Load discards it before building a new one,
// while the refresh tests keep it and change UpdateNo. Queries that filter by size also need a
// model's capabilities, which a derived fixture takes from the model database. The decimal reader
// that the list parsing rests on is tested alone at the end.
constexpr const char16_t* kCl4100 = u"VEK CL4100 QC";

using Keys = std::vector<std::pair<std::u16string, std::u16string>>;

// A snapshot that stays valid after the block is unlocked or replaced. entries may be longer than
// header.count, because the block is allocated before the list is read.
struct TableCopy {
  UserPaperTable header{};
  std::vector<UserPaperEntry> entries;  // every entry the block holds
  SIZE_T bytes = 0;
};

std::u16string Name(const UserPaperEntry& e) { return std::u16string(e.name); }

class UserPaperTableTest : public zdtest::AttachedUiTest {
 protected:
  // Adds or replaces single keys and leaves the rest of the section as it is, which the refresh
  // tests use to change papers without touching UpdateNo.
  static void Write(const Keys& keys) {
    for (const auto& [key, value] : keys)
      ASSERT_TRUE(WritePrivateProfileStringW(u"UserDefPaper", key.c_str(), value.c_str(), GetDriverSettingsIni()));
  }
  // The section replaced by keys and the table built anew, as at load.
  static void Load(const Keys& keys) {
    // A null key removes the whole section, so keys of an earlier load cannot linger.
    WritePrivateProfileStringW(u"UserDefPaper", nullptr, nullptr, GetDriverSettingsIni());
    Write(keys);
    // The old table is dropped first, so what the tests see afterwards was built from the new
    // section.
    DiscardUserPaperTable();
    LoadUserPaperTable();
  }
  static TableCopy Copy() {
    TableCopy copy;
    HGLOBAL handle = GetUserPaperTableHandle();
    EXPECT_NE(handle, nullptr);
    if (!handle) return copy;
    // The size is taken from the block itself, not from header.count, so a test can also check how
    // much was allocated.
    copy.bytes = GlobalSize(handle);
    auto* table = static_cast<UserPaperTable*>(GlobalLock(handle));
    EXPECT_NE(table, nullptr);
    if (!table) return copy;
    copy.header = *table;
    // The entries follow the header directly, so what remains after the header divided by the
    // entry size is the number of places.
    size_t n = (copy.bytes - sizeof(UserPaperTable)) / sizeof(UserPaperEntry);
    copy.entries.assign(UserPaperEntries(table), UserPaperEntries(table) + n);
    GlobalUnlock(handle);
    return copy;
  }
};

// ---- Reading the section.

struct ParseCase {
  // ids lists what the first entries must hold and may be shorter than count. An id of 0 marks an
  // entry that is counted but was left empty.
  const char* name;
  Keys keys;
  int16_t count;
  int16_t maxId;
  std::vector<int16_t> ids;  // of the first entries
};
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class UserPaperParseTest : public UserPaperTableTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(UserPaperParseTest, BuildsTheTable) {
  const ParseCase& c = GetParam();
  Load(c.keys);
  TableCopy t = Copy();
  EXPECT_EQ(t.header.count, c.count);
  EXPECT_EQ(t.header.maxId, c.maxId);
  // An ASSERT, because the loop below would otherwise index past the copied entries.
  ASSERT_GE(t.entries.size(), c.ids.size());
  for (size_t i = 0; i < c.ids.size(); ++i) EXPECT_EQ(t.entries[i].id, c.ids[i]) << "entry " << i;
}

// An id counts as a paper only when a comma follows it, but it raises maxId either way: "277,278"
// gives count 1 and maxId 278. Reading stops after numDefine papers, so with 1 the 278 is not even
// seen. maxId starts at 276, which is what an absent section, an empty list or a negative
// numDefine leaves. A paper without a value, or with an id such as 0, 40000 or 32767, still takes
// its place as an entry with id 0, and the ids refused do not raise maxId.
INSTANTIATE_TEST_SUITE_P(
    Sections, UserPaperParseTest,
    ::testing::Values(
        ParseCase{"TwoPapers",
                  {{u"numDefine", u"2"}, {u"PaperEntry", u"277,278,"}, {u"Paper277", u"A,1000,2000,0,0"},
                   {u"Paper278", u"B,1100,2100,0,0"}},
                  2, 278, {277, 278}},
        ParseCase{"LastIdWithoutComma",
                  {{u"numDefine", u"2"}, {u"PaperEntry", u"277"}, {u"Paper277", u"A,1000,2000,0,0"}},
                  0, 277, {}},
        ParseCase{"SecondIdWithoutComma",
                  {{u"numDefine", u"2"}, {u"PaperEntry", u"277,278"}, {u"Paper277", u"A,1,2,0,0"},
                   {u"Paper278", u"B,1,2,0,0"}},
                  1, 278, {277}},
        ParseCase{"MissingSection", {}, 0, 276, {}},
        ParseCase{"EmptyList", {{u"numDefine", u"3"}}, 0, 276, {}},
        ParseCase{"EmptyPaperValueStillCounts",
                  {{u"numDefine", u"2"}, {u"PaperEntry", u"277,278,"}, {u"Paper278", u"B,1,2,0,0"}},
                  2, 278, {0, 278}},
        ParseCase{"NumDefineLimitsTheCount",
                  {{u"numDefine", u"1"}, {u"PaperEntry", u"277,278,"}, {u"Paper277", u"A,1,2,0,0"},
                   {u"Paper278", u"B,1,2,0,0"}},
                  1, 277, {277}},
        ParseCase{"IdsOutsideTheUserRangeLeaveEntriesEmpty",
                  {{u"numDefine", u"4"}, {u"PaperEntry", u"0,40000,32767,279,"}, {u"Paper0", u"X,1,2,0,0"},
                   {u"Paper40000", u"Y,1,2,0,0"}, {u"Paper32767", u"Z,1,2,0,0"}, {u"Paper279", u"C,1,2,0,0"}},
                  4, 279, {0, 0, 0, 279}},
        ParseCase{"NegativeNumDefine",
                  {{u"numDefine", u"-4"}, {u"PaperEntry", u"277,"}, {u"Paper277", u"A,1,2,0,0"}}, 0, 276, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserPaperTableTest, ValueFieldsAreReadWithTheNameCut) {
  std::u16string fifty(50, u'n');
  for (int i = 0; i < 50; ++i) fifty[i] = static_cast<char16_t>(u'a' + i % 26);
  // The fields after the name are width, length, kind and inch. The 50-letter name does not fit
  // its field, while the numbers behind it must still be found after the comma and not at the
  // place of the cut. In the third value 2100297011 still fits an INT, so it is the 16-bit width
  // that has to limit it.
  Load({{u"numDefine", u"3"},
        {u"PaperEntry", u"277,278,279,"},
        {u"Paper277", fifty + u",2100,2970,1,1"},
        {u"Paper278", u"Plain name without fields"},
        {u"Paper279", u"Short,2100297011"}});
  TableCopy t = Copy();
  ASSERT_EQ(t.header.count, 3);
  const UserPaperEntry& e = t.entries[0];
  // The name field keeps 39 characters and a terminator.
  EXPECT_EQ(Name(e), fifty.substr(0, 39));
  EXPECT_EQ(e.width, 2100);
  EXPECT_EQ(e.length, 2970);
  EXPECT_EQ(e.kind, 1);
  EXPECT_EQ(e.inch, 1);
  // No comma: the whole value is the name, every number 0.
  EXPECT_EQ(Name(t.entries[1]), u"Plain name without fields");
  EXPECT_EQ(t.entries[1].width, 0);
  EXPECT_EQ(t.entries[1].length, 0);
  EXPECT_EQ(t.entries[1].inch, 0);
  // Digits without commas run into one number; it is held at the largest
  // width an entry can take rather than wrapping to a negative one.
  EXPECT_EQ(t.entries[2].width, 0x7FFF);
  EXPECT_EQ(t.entries[2].length, 0);
}

// numDefine comes from a file every user may write: a huge count allocates
// no more than the list can hold, and every id of a full list of the
// longest ids is read.
TEST_F(UserPaperTableTest, CountIsClampedAndAFullListIsReadWhole) {
  Load({{u"numDefine", u"2000000000"}, {u"PaperEntry", u"277,"}, {u"Paper277", u"A,1,2,0,0"}});
  TableCopy t = Copy();
  // Only one id is in the list, so the count is 1 although the block has room for the maximum.
  EXPECT_EQ(t.header.count, 1);
  EXPECT_EQ(t.bytes, sizeof(UserPaperTable) + sizeof(UserPaperEntry) * kMaxUserPapers);

  std::u16string list;
  // Ids from 30000 up have five digits, the most a 16-bit id can have, so with its comma each
  // takes six characters of the list.
  for (int i = 0; i < kMaxUserPapers; ++i) {
    std::string id = std::to_string(30000 + i) + ",";
    list.append(id.begin(), id.end());
  }
  std::string lastId = std::to_string(30000 + kMaxUserPapers - 1);
  std::u16string lastKey = u"Paper" + std::u16string(lastId.begin(), lastId.end());
  // Only the last paper has a value. The others count as empty entries, and finding the name Last
  // in the final entry shows that the list was not cut off on the way.
  Load({{u"numDefine", u"512"}, {u"PaperEntry", list}, {lastKey, u"Last,1,2,0,0"}});
  t = Copy();
  ASSERT_EQ(t.header.count, kMaxUserPapers);
  ASSERT_EQ(t.entries.size(), static_cast<size_t>(kMaxUserPapers));
  EXPECT_EQ(t.header.maxId, 30000 + kMaxUserPapers - 1);
  EXPECT_EQ(Name(t.entries[kMaxUserPapers - 1]), u"Last");

  // The refresh reads the same list the same way.
  Write({{u"UpdateNo", u"9"}});
  // The load above had no UpdateNo, so 9 is a change and the section is read again.
  RefreshUserPaperTable();
  EXPECT_EQ(Copy().header.count, kMaxUserPapers);
}

TEST_F(UserPaperTableTest, WithoutMemoryThereIsNoTableAndEveryQueryFails) {
  WritePrivateProfileStringW(u"UserDefPaper", u"numDefine", u"1", GetDriverSettingsIni());
  // Without this the table built when the process state was loaded would still be there to answer
  // the queries.
  DiscardUserPaperTable();
  // The failure is switched off straight after the load, so that it cannot hit an allocation made
  // by the checks.
  PlatformFailAllocation(1);
  LoadUserPaperTable();
  PlatformFailAllocation(0);
  EXPECT_EQ(GetUserPaperTableHandle(), nullptr);
  int16_t out = 5;
  // -1 means that there is no table, which differs from the 0 of an empty one, and the caller's
  // variable keeps its 5.
  EXPECT_EQ(QueryUserPapers(nullptr, UPQ_COUNT_AND_FIRST, &out, 0), -1);
  EXPECT_EQ(QueryUserPapers(nullptr, UPQ_MAX_ID, nullptr, 0), -1);
  EXPECT_EQ(out, 5);
}

// ---- Refresh.

TEST_F(UserPaperTableTest, RefreshReloadsOnlyWhenUpdateNoChanged) {
  Load({{u"numDefine", u"1"}, {u"UpdateNo", u"4"}, {u"PaperEntry", u"277,"}, {u"Paper277", u"Old,1,2,0,0"}});
  // The papers change but UpdateNo stays 4, so the refresh must keep the old table. Whoever edits
  // the section has to change that number for the edit to be noticed.
  Write({{u"numDefine", u"2"}, {u"PaperEntry", u"277,278,"}, {u"Paper277", u"New,1,2,0,0"},
         {u"Paper278", u"B,1,2,0,0"}});
  RefreshUserPaperTable();
  TableCopy t = Copy();
  ASSERT_EQ(t.header.count, 1);
  EXPECT_EQ(Name(t.entries[0]), u"Old");

  // Now only the number changes, and the refresh picks up everything written before.
  Write({{u"UpdateNo", u"5"}});
  RefreshUserPaperTable();
  t = Copy();
  ASSERT_EQ(t.header.count, 2);
  EXPECT_EQ(t.header.updateNo, 5);
  EXPECT_EQ(Name(t.entries[0]), u"New");
}

TEST_F(UserPaperTableTest, QueriesRacingRefreshesSeeAWholeTable) {
  Load({{u"numDefine", u"2"}, {u"UpdateNo", u"0"}, {u"PaperEntry", u"277,278,"}, {u"Paper277", u"A,1,2,0,0"},
        {u"Paper278", u"B,1,2,0,0"}});
  std::atomic<bool> stop{false};
  // The reader thread only counts bad answers; the check itself is made on the main thread after
  // the join.
  std::atomic<int> bad{0};
  std::thread reader([&] {
    for (int i = 0; i < 2000 && !stop; ++i) {
      int16_t ids[2] = {0, 0};
      // Every reload builds the same two papers, so any other answer means that the query saw a
      // table that was absent or half built. UPQ_ALL_PAPERS asks for no size filter, which is why
      // no model is passed.
      SHORT n = QueryUserPapers(nullptr, UPQ_IDS | UPQ_ALL_PAPERS, ids, 0);
      if (n != 2 || ids[0] != 277 || ids[1] != 278) ++bad;
    }
  });
  for (int i = 1; i <= 40; ++i) {
    // The digit runs from 1 to 9, then 0, and starts again, and the section was loaded with 0. Two
    // neighbouring rounds therefore never share a number, and each refresh really replaces the
    // table.
    std::u16string no = std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
    WritePrivateProfileStringW(u"UserDefPaper", u"UpdateNo", no.c_str(), GetDriverSettingsIni());
    RefreshUserPaperTable();
  }
  stop = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
}

// ---- Queries.

// Three papers against the CL4100's free-size range (width 762..2159,
// length 1270..3556): 277 and 279 inside, 278 outside and last.
class UserPaperQueryTest : public UserPaperTableTest {
 protected:
  void SetUp() override {
    UserPaperTableTest::SetUp();
    if (HasFatalFailure()) return;
    WCHAR folder[MAX_PATH];
    ASSERT_TRUE(GetCacheFolder(folder, MAX_PATH));
    SHCreateDirectoryExW(nullptr, folder, nullptr);
    // The refresh may report FALSE when it had nothing to rebuild, so a record that is already
    // there is accepted as well.
    ASSERT_TRUE(RefreshModelDatabase(kCl4100, nullptr, FALSE) || FindModelRecord(kCl4100));
    // caps_ points into the model database and is valid only until TearDown frees it.
    caps_ = GetModelCaps(kCl4100);
    ASSERT_NE(caps_, nullptr);
    // The list order is 277, 279, 278 and not the order of the ids, so a query that sorted its
    // answers, or took the highest id for the last paper, would be caught.
    Load({{u"numDefine", u"3"},
          {u"UpdateNo", u"1"},
          {u"PaperEntry", u"277,279,278,"},
          {u"Paper277", u"Envelope-big-size,1000,2000,0,0"},
          {u"Paper279", u"Envelope-big-size,1000,2000,0,1"},
          {u"Paper278", u"Huge banner paper,3000,5000,1,1"}});
  }
  void TearDown() override {
    FreeModelDatabase();
    UserPaperTableTest::TearDown();
  }
  ModelCaps* caps_ = nullptr;
};

// The bytes a query writes.
struct Out {
  // Collects the expected bytes through chained calls, so that a case reads in the order in which
  // the query writes. Integers go in as they lie in memory, without padding between them.
  std::vector<BYTE> bytes;
  Out& S16(int16_t v) { return Raw(&v, 2); }
  Out& S32(int32_t v) { return Raw(&v, 4); }
  Out& Text(const std::u16string& s, size_t chars) {
    std::u16string field = s;
    // Text fields have a fixed size, and the zeros added here mean that the query must clear the
    // rest of the field as well.
    field.resize(chars, u'\0');
    return Raw(field.data(), chars * 2);
  }
  Out& Entry(int16_t id, const std::u16string& name, int16_t w, int16_t l, int16_t kind, int16_t inch) {
    // Spells out the layout of one UserPaperEntry field by field, so a change in the order or size
    // of its members shows up here.
    return S16(id).Text(name, kUserPaperNameChars).S16(w).S16(l).S16(kind).S16(inch);
  }
  Out& Raw(const void* p, size_t n) {
    bytes.insert(bytes.end(), static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
    return *this;
  }
};

// The answer for a single paper that is last in the list and outside the model's range: -32768,
// which no paper id can be.
constexpr int16_t kOutside = static_cast<int16_t>(0x8000);

// paperId 0 asks for all papers, and in most modes the answer is then how many passed the filter.
// With an id, only that paper is written and the answer is the next id in the list, so a caller
// can walk from one to the next: 277 answers 279, and 279 answers 278. The counting modes answer
// with an id instead and write the count.
struct QueryCase {
  const char* name;
  INT mode;
  INT paperId;
  SHORT answer;
  Out written;
};
void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

class UserPaperModeTest : public UserPaperQueryTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(UserPaperModeTest, AnswersAndWrites) {
  const QueryCase& c = GetParam();
  // The marker 0xEE fills more than the longest answer here needs: three ids with labels of 64
  // characters take 390 bytes.
  std::vector<BYTE> buffer(1024, 0xEE);
  EXPECT_EQ(QueryUserPapers(caps_, c.mode, buffer.data(), c.paperId), c.answer);
  std::vector<BYTE> written(buffer.begin(), buffer.begin() + c.written.bytes.size());
  EXPECT_EQ(written, c.written.bytes);
  // Nothing past what the mode writes.
  for (size_t i = c.written.bytes.size(); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << "byte " << i;
}

// Both names have 17 characters. Labels and short names keep 12 of them, which gives
// "Envelope-big" and "Huge banner " with a space at its end.
const std::u16string kEnv = u"Envelope-big-size";
const std::u16string kHuge = u"Huge banner paper";

// Sizes are in tenths of a millimetre, so 1000 is shown as 100.0 mm, or as 1000 / 254 = 3.94 in
// for a paper marked as inch. The space left at the end of "Huge banner " plus the separator gives
// the two spaces in its label. UPQ_INCH writes each paper's flag to the same place, so of 0, 1 and
// 1 only the last remains. An unknown id gives -1 and writes nothing, except in the counting
// modes: UPQ_COUNT_AND_FIRST ignores the id, and UPQ_COUNT_FILTERED falls back to all papers.
INSTANTIATE_TEST_SUITE_P(
    Modes, UserPaperModeTest,
    ::testing::Values(
        QueryCase{"CountAndFirstId", UPQ_COUNT_AND_FIRST, 0, 277, Out().S16(3)},
        QueryCase{"MaxId", UPQ_MAX_ID, 0, 279, Out()},
        QueryCase{"IdsInsideTheRange", UPQ_IDS, 0, 2, Out().S16(277).S16(279)},
        QueryCase{"IdsOfAll", UPQ_IDS | UPQ_ALL_PAPERS, 0, 3, Out().S16(277).S16(279).S16(278)},
        QueryCase{"IdsOutsideTheRange", UPQ_IDS | UPQ_OUTSIDE_RANGE, 0, 1, Out().S16(278)},
        QueryCase{"MillimetreLabel", UPQ_LABELS, 277, 279, Out().Text(u"Envelope-big 100.0 x 200.0mm", 64)},
        QueryCase{"InchLabel", UPQ_LABELS, 279, 278, Out().Text(u"Envelope-big 3.94 x 7.87in", 64)},
        QueryCase{"IdsAndLabelsOfAll", UPQ_IDS_LABELS | UPQ_ALL_PAPERS, 0, 3,
                  Out().S16(277).Text(u"Envelope-big 100.0 x 200.0mm", 64)
                      .S16(279).Text(u"Envelope-big 3.94 x 7.87in", 64)
                      .S16(278).Text(u"Huge banner  11.81 x 19.69in", 64)},
        QueryCase{"Sizes", UPQ_SIZES, 0, 2, Out().S16(1000).S16(2000).S16(1000).S16(2000)},
        QueryCase{"IdAndSizeOfAnOutsidePaperNotLast", UPQ_IDS_SIZES | UPQ_ALL_PAPERS, 279, 278,
                  Out().S16(279).S16(1000).S16(2000)},
        QueryCase{"LastPaperOutsideTheRange", UPQ_IDS_SIZES | UPQ_ALL_PAPERS, 278, kOutside,
                  Out().S16(278).S16(3000).S16(5000)},
        QueryCase{"OutsidePaperFilteredOutWritesNothing", UPQ_IDS_SIZES, 278, kOutside, Out()},
        QueryCase{"Entry", UPQ_ENTRIES, 277, 279, Out().Entry(277, kEnv.substr(0, 39), 1000, 2000, 0, 0)},
        QueryCase{"IdAndEntry", UPQ_IDS_ENTRIES | UPQ_OUTSIDE_RANGE, 0, 1,
                  Out().S16(278).Entry(278, kHuge, 3000, 5000, 1, 1)},
        QueryCase{"Kinds", UPQ_KINDS | UPQ_ALL_PAPERS, 0, 3, Out().S16(0).S16(0).S16(1)},
        QueryCase{"IdsAndKinds", UPQ_IDS_KINDS | UPQ_OUTSIDE_RANGE, 0, 1, Out().S16(278).S16(1)},
        QueryCase{"Sizes32", UPQ_SIZES32 | UPQ_OUTSIDE_RANGE, 0, 1, Out().S32(3000).S32(5000)},
        QueryCase{"IdsAndSizes32", UPQ_IDS_SIZES32, 279, 278, Out().S32(279).S32(1000).S32(2000)},
        QueryCase{"ShortNames", UPQ_SHORT_NAMES | UPQ_ALL_PAPERS, 0, 3,
                  Out().Text(u"Envelope-big", 16).Text(u"Envelope-big", 16).Text(u"Huge banner ", 16)},
        QueryCase{"CountFiltered", UPQ_COUNT_FILTERED, 0, 277, Out().S16(2)},
        QueryCase{"CountFilteredOutside", UPQ_COUNT_FILTERED | UPQ_OUTSIDE_RANGE, 0, 278, Out().S16(1)},
        QueryCase{"CountFilteredOfAnUnknownIdCoversAll", UPQ_COUNT_FILTERED | UPQ_ALL_PAPERS, 999, 277,
                  Out().S16(3)},
        QueryCase{"InchOverwritesOnePlace", UPQ_INCH | UPQ_ALL_PAPERS, 0, 3, Out().S16(1)},
        QueryCase{"InchOfTheFirst", UPQ_INCH, 277, 279, Out().S16(0)},
        QueryCase{"UnknownIdWritesNothing", UPQ_IDS | UPQ_ALL_PAPERS, 300, -1, Out()},
        QueryCase{"UnknownIdOfMode1StillCounts", UPQ_COUNT_AND_FIRST, 300, 277, Out().S16(3)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserPaperTableTest, EmptyTableAnswersZeroAndTheBaseId) {
  Load({});
  int16_t out = 7;
  EXPECT_EQ(QueryUserPapers(nullptr, UPQ_COUNT_AND_FIRST, &out, 0), 0);
  EXPECT_EQ(out, 0);
  // 276 is the base that maxId starts from, so the id after the answer is free even when there are
  // no papers yet.
  EXPECT_EQ(QueryUserPapers(nullptr, UPQ_MAX_ID, nullptr, 0), 276);
  EXPECT_EQ(QueryUserPapers(nullptr, UPQ_IDS | UPQ_ALL_PAPERS, &out, 0), 0);
}

// The capability lookups reach the table through the procedures the load
// installs.
TEST_F(UserPaperQueryTest, LookupsSeeTheUserPapers) {
  // -2 marks a user paper that the model can take. It differs from the -1 of an unknown paper, and
  // neither is a position in the model's own list.
  EXPECT_EQ(FindPaperIndex(caps_, 277), -2);
  EXPECT_EQ(FindPaperIndex(caps_, 278), -1);  // outside the range
  EXPECT_EQ(FindPaperIndex(caps_, 300), -1);  // no such paper
  EXPECT_FALSE(IsSpecialPaper(caps_, 277, FALSE));
  // Only a user paper that exists but lies outside the model's range is special: 277 fits and 300
  // does not exist, so both give FALSE.
  EXPECT_TRUE(IsSpecialPaper(caps_, 278, FALSE));
  EXPECT_FALSE(IsSpecialPaper(caps_, 300, FALSE));
}

// ---- The decimal reader.

struct DigitsCase {
  // digits is the number of characters read, which tells a caller where the text goes on: for
  // "277," it is 3, the index of the comma.
  const char* name;
  const char16_t* text;
  INT digits;
  INT value;
};
void PrintTo(const DigitsCase& c, std::ostream* os) { *os << c.name; }

// The reader needs neither a table nor a process state, so this suite does without the attached
// fixture.
class ParseDecimalDigitsTest : public ::testing::TestWithParam<DigitsCase> {};

TEST_P(ParseDecimalDigitsTest, CountsAndReads) {
  const DigitsCase& c = GetParam();
  // None of the cases yields -5, so a 0 in the result shows that the reader stores a value even
  // when it finds no digit or gets a null text.
  INT value = -5;
  EXPECT_EQ(ParseDecimalDigits(c.text, &value), c.digits);
  EXPECT_EQ(value, c.value);
}

// Blanks and signs are not skipped: they end the number before it starts and give 0 digits.
// Leading zeros count as digits, so "0042x" gives 4 and 42. A number too large for an INT is held
// at 0x7FFFFFFF, but all 11 of its digits are counted, so the caller still lands on the comma.
INSTANTIATE_TEST_SUITE_P(Texts, ParseDecimalDigitsTest,
                         ::testing::Values(DigitsCase{"IdAndComma", u"277,", 3, 277},
                                           DigitsCase{"Empty", u"", 0, 0},
                                           DigitsCase{"NoLeadingDigit", u" 12", 0, 0},
                                           DigitsCase{"SignIsNoDigit", u"-12", 0, 0},
                                           DigitsCase{"LeadingZeros", u"0042x", 4, 42},
                                           DigitsCase{"Overflow", u"99999999999,", 11, 0x7FFFFFFF},
                                           DigitsCase{"Null", nullptr, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
