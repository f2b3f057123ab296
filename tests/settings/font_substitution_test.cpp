// The font substitution table: building it from resource bytes (the size
// checks, the code-page 932 records, the links to the model's substitution
// rows) and loading it from the shipped driver data file of a printer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/spooler/spooler.h"
#include "platform/system/module.h"
#include "settings/font_substitution.h"
#include "settings/model_defaults.h"
#include "settings/model_record.h"
#include "settings/process_lock.h"
#include "tests/support/fresh_machine.h"
#include "tests/support/sample_machine.h"

namespace {

// Holds only the parts of a record that the tests vary. MakeResource derives the remaining bytes
// from the record's position in the input, so a record can still be recognised after loading has
// moved it.
struct RecordData {
  std::u16string name;
  uint16_t codePage;
  uint32_t flags;
};

// The bytes of a resource: count, byte size, the records, then the names.
std::string MakeResource(const std::vector<RecordData>& input) {
  std::string records, names;
  // Name offsets count from the first record and leave out the 8-byte header. With five records of
  // 72 bytes the first name stands at 360. "Swiss 721" takes 20 bytes with its zero, which puts
  // the second name at 380.
  uint64_t namesStart = input.size() * kFontSubstitutionRecordSize;
  for (size_t i = 0; i < input.size(); ++i) {
    std::string r(kFontSubstitutionRecordSize, '\0');
    uint64_t offset = namesStart + names.size();
    std::memcpy(&r[0], &offset, 8);
    // The position byte here and the one at offset 40 mark the record. Record 2 carries 2 and
    // 0x42, which is how a test proves that a whole record was moved and not just its name.
    r[8] = static_cast<char>(i);
    int16_t pitch = 12;
    std::memcpy(&r[10], &pitch, 2);
    std::memcpy(&r[14], &input[i].codePage, 2);
    std::memcpy(&r[20], &input[i].flags, 4);
    std::memset(&r[24], 0x66, 8);  // a stale reference: cleared on loading
    r[40] = static_cast<char>(0x40 + i);
    records += r;
    // The zero is appended explicitly so that it is copied with the characters. A name in the
    // block has no stored length, and its terminator alone ends it.
    std::u16string n = input[i].name + u'\0';
    names.append(reinterpret_cast<const char*>(n.data()), n.size() * 2);
  }
  std::string block = records + names;
  // The size field covers the records and the names but not the header. For kRecords that is 360 +
  // 118 = 478 bytes in a resource of 486, and the damaged cases below move one of these numbers
  // away from the other.
  uint32_t count = static_cast<uint32_t>(input.size()), size = static_cast<uint32_t>(block.size());
  std::string out(8, '\0');
  std::memcpy(&out[0], &count, 4);
  std::memcpy(&out[4], &size, 4);
  return out + block;
}

// The mix matters: two records of code page 932 stand between others, so dropping them leaves gaps
// to close. "DUTCH 801" differs in case from the model's row, and "Symbol Set" has no row at all.
const std::vector<RecordData> kRecords = {
    {u"Swiss 721", 1252, 0x800},
    {u"Heisei Gothic", 932, 0x800},
    {u"DUTCH 801", 1252, 0x900},
    {u"Heisei Mincho", 932, 0},
    {u"Symbol Set", 1252, 0},
};

// Tables must go back through FreeFontSubstitutions and not through plain delete. unique_ptr skips
// the deleter for a null pointer, so a failed build needs no special handling.
struct TableDeleter {
  void operator()(FontSubstitutionTable* t) const { FreeFontSubstitutions(t); }
};
using Table = std::unique_ptr<FontSubstitutionTable, TableDeleter>;

// Passes the real length of the bytes, which may disagree with the size field inside them. The
// table's entries point into the given record, so the record must outlive any use of those links.
Table Build(const std::string& bytes, const ModelRecord* record) {
  return Table(BuildFontSubstitutions(bytes.data(), static_cast<DWORD>(bytes.size()), record));
}

// Fills rows 4 to 6 and leaves the rows before them blank, so a link is right only if the search
// goes by name and not by position. The zeroed record also supplies the terminators, because only
// the characters are copied.
std::unique_ptr<ModelRecord> RecordWithSubstitutions() {
  auto record = std::make_unique<ModelRecord>();
  std::memset(record.get(), 0, sizeof(ModelRecord));
  const char16_t* to[] = {u"Swiss 721", u"Dutch 801", u"Heisei Mincho"};
  for (int i = 0; i < 3; ++i)
    std::memcpy(record->substitutions[i + 4].toFont, to[i], std::char_traits<char16_t>::length(to[i]) * 2);
  return record;
}

class FontSubstitutionTest : public zdtest::FreshMachine {
 protected:
  // A test may leave the code pages at 932, so the 1252/437 pair is put back before the machine
  // itself is torn down.
  void TearDown() override {
    PlatformSetCodePages(1252, 437);
    FreshMachine::TearDown();
  }
};

TEST_F(FontSubstitutionTest, DropsCodePage932RecordsUnderAnotherAnsiCodePage) {
  ASSERT_TRUE(PlatformSetCodePages(1252, 437));
  auto record = RecordWithSubstitutions();
  Table table = Build(MakeResource(kRecords), record.get());
  ASSERT_TRUE(table);
  ASSERT_EQ(table->count, 3u);
  const FontSubstitutionRecord* r = table->records;
  // Records 0, 2 and 4 of the input remain and become 0, 1 and 2. Their names must still read
  // correctly from the new places, since each name offset is relative to the block and not to its
  // record.
  EXPECT_EQ(std::u16string(r[0].name), u"Swiss 721");
  EXPECT_EQ(std::u16string(r[1].name), u"DUTCH 801");
  EXPECT_EQ(std::u16string(r[2].name), u"Symbol Set");
  // The kept records close up in order and carry their other bytes.
  EXPECT_EQ(r[1].carried8[0], 2);
  EXPECT_EQ(r[1].carried32[8], 0x42);
  EXPECT_EQ(r[1].flags, 0x900u);
  EXPECT_EQ(r[1].pitchClass, 12);
  EXPECT_EQ(r[2].codePage, 1252);
  // Each is linked to the first substitution row of its name, in any case.
  EXPECT_EQ(r[0].entry, &record->substitutions[4]);
  EXPECT_EQ(r[1].entry, &record->substitutions[5]);
  EXPECT_EQ(r[2].entry, nullptr);
  // The places left by the dropped records are cleared.
  const BYTE* block = reinterpret_cast<const BYTE*>(table->records);
  // Covers bytes 216 to 359. The loop stops at 360 because the names start there and have to stay
  // intact for the kept records.
  for (size_t i = 3 * kFontSubstitutionRecordSize; i < 5 * kFontSubstitutionRecordSize; ++i)
    ASSERT_EQ(block[i], 0) << i;
}

TEST_F(FontSubstitutionTest, KeepsEveryRecordUnderCodePage932) {
  ASSERT_TRUE(PlatformSetCodePages(932, 932));
  auto record = RecordWithSubstitutions();
  Table table = Build(MakeResource(kRecords), record.get());
  ASSERT_TRUE(table);
  ASSERT_EQ(table->count, 5u);
  EXPECT_EQ(std::u16string(table->records[3].name), u"Heisei Mincho");
  // With nothing dropped, the record keeps its input position 3, while its link goes to row 6, the
  // third name written into the model record. "Heisei Gothic" has no row and stays unlinked.
  EXPECT_EQ(table->records[3].entry, &record->substitutions[6]);
  EXPECT_EQ(table->records[1].entry, nullptr);
}

TEST_F(FontSubstitutionTest, WithoutARecordNothingIsLinked) {
  Table table = Build(MakeResource(kRecords), nullptr);
  ASSERT_TRUE(table);
  // MakeResource put non-zero bytes where the link is stored, so a null here shows that loading
  // cleared them even though there was no model record to search.
  for (DWORD i = 0; i < table->count; ++i) EXPECT_EQ(table->records[i].entry, nullptr);
  // A count of zero is valid input: the 8-byte header alone gives a table without records, which
  // differs from the null result of damaged bytes.
  Table empty = Build(MakeResource({}), nullptr);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->count, 0u);
}

// The damage is a plain function pointer, so the lambdas in the list below must not capture
// anything.
struct BadCase {
  const char* name;
  void (*damage)(std::string& bytes);
};
// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

// Positions count from the start of the resource, header included: 0 is the count, 4 the size, and
// 8 + 72 * n the name offset of record n. Copying with memcpy avoids any need for alignment.
void SetU32(std::string& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void SetU64(std::string& b, size_t at, uint64_t v) { std::memcpy(&b[at], &v, 8); }
uint32_t GetU32(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}

class FontSubstitutionBadDataTest : public FontSubstitutionTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(FontSubstitutionBadDataTest, GivesNoTable) {
  // Each case starts from the five well-formed records, so a refusal comes from the one change the
  // case makes.
  std::string bytes = MakeResource(kRecords);
  GetParam().damage(bytes);
  EXPECT_FALSE(Build(bytes, nullptr));
}

// The sizes are judged against a block of 478 bytes: 100 records would need 7200. The name offsets
// try different limits: 0x100000000 has a low half of zero and must not be cut to 32 bits, 8 falls
// inside the first record, and 361 lies among the names but is odd, while UTF-16 text here starts
// at even offsets.
INSTANTIATE_TEST_SUITE_P(
    Damage, FontSubstitutionBadDataTest,
    ::testing::Values(
        BadCase{"ShorterThanTheHeader", [](std::string& b) { b.resize(7); }},
        BadCase{"ByteSizeFourShortOfTheResource", [](std::string& b) { SetU32(b, 4, GetU32(b, 4) - 4); }},
        BadCase{"ByteSizePastTheResource", [](std::string& b) { SetU32(b, 4, GetU32(b, 4) + 2); }},
        BadCase{"ResourceCutShort", [](std::string& b) { b.resize(b.size() - 4); }},
        BadCase{"RecordsPastTheBlock", [](std::string& b) { SetU32(b, 0, 100); }},
        BadCase{"HugeCount", [](std::string& b) { SetU32(b, 0, 0xFFFFFFFFu); }},
        BadCase{"NameOffsetPastTheBlock", [](std::string& b) { SetU64(b, 8 + 72, 0x100000000ull); }},
        BadCase{"NameOffsetAmongTheRecords", [](std::string& b) { SetU64(b, 8 + 144, 8); }},
        BadCase{"OddNameOffset", [](std::string& b) { SetU64(b, 8, 5 * 72 + 1); }},
        BadCase{"NameWithoutTerminator",
                [](std::string& b) {
                  // The last name loses its terminating zero.
                  b[b.size() - 1] = 'x';
                  // These two bytes form the last char16_t of the block, so no later zero can end
                  // the name.
                  b[b.size() - 2] = 'x';
                }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the shipped driver data file

class SampleFontSubstitutionTest : public zdtest::SampleMachine {
 protected:
  // The module path is set before InitProcessState, which receives the handle of this program as
  // the plug-in. OpenPrinterW takes a writable string, hence the local name instead of a literal.
  void SetUp() override {
    SampleMachine::SetUp();
    ASSERT_TRUE(PlatformSetProcessModulePath(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHK_UI.DLL"));
    ASSERT_TRUE(InitProcessState(GetModuleHandleW(nullptr)));
    record_ = std::make_unique<ModelRecord>();
    std::memset(record_.get(), 0, sizeof(ModelRecord));
    ParseModelDataFiles(u"VEK CL4100J QC", record_.get());
    std::u16string name = u"VEK CL4100J QC";
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp has failed, so the printer may never have been
    // opened.
    if (printer_) ClosePrinter(printer_);
    FreeProcessState();
    PlatformSetProcessModulePath(nullptr);
    PlatformSetCodePages(1252, 437);
    SampleMachine::TearDown();
  }
  HANDLE printer_ = nullptr;
  // A member and not a local, because the entries of the tables loaded in the tests point into its
  // substitution rows.
  std::unique_ptr<ModelRecord> record_;
};

TEST_F(SampleFontSubstitutionTest, LoadsThePrintersTableAndLinksTheModelsRows) {
  ASSERT_TRUE(PlatformSetCodePages(1252, 437));
  Table table(LoadFontSubstitutions(printer_, record_.get()));
  ASSERT_TRUE(table);
  ASSERT_EQ(table->count, 4u);  // three of the seven records are of code page 932
  EXPECT_EQ(std::u16string(table->records[0].name), u"Swiss 721");
  EXPECT_EQ(table->records[0].entry, &record_->substitutions[0]);
  EXPECT_EQ(table->records[0].flags & FONT_SUBSTITUTION_LISTED, FONT_SUBSTITUTION_LISTED);
  EXPECT_EQ(std::u16string(table->records[3].name), u"Symbol Set");

  // The same printer is loaded again while the first table is still alive. The new code page takes
  // effect at this load, so all seven records are kept and the indexes differ from those above.
  ASSERT_TRUE(PlatformSetCodePages(932, 932));
  Table japanese(LoadFontSubstitutions(printer_, record_.get()));
  ASSERT_TRUE(japanese);
  ASSERT_EQ(japanese->count, 7u);
  EXPECT_EQ(std::u16string(japanese->records[3].name), u"Heisei Gothic W5");
  EXPECT_EQ(japanese->records[3].entry, &record_->substitutions[1]);
  EXPECT_EQ(std::u16string(japanese->records[5].name), u"\u5e73\u6210\u660e\u671d");
}

TEST_F(SampleFontSubstitutionTest, NoPrinterOrNoResourceGivesNoTable) {
  // Without a printer handle the result is null even though the model record is valid.
  EXPECT_FALSE(Table(LoadFontSubstitutions(nullptr, record_.get())));
  // A data file without the resource: the screen module in its place.
  std::string folder = Linux(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3");
  // The replacement exists and is a real module, so this covers a missing resource. Removing the
  // file afterwards covers a missing module, with the printer still open in both cases.
  std::filesystem::copy_file(folder + "/ZDHKSCRN.DLL", folder + "/ZDHKDATA.DLL",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_FALSE(Table(LoadFontSubstitutions(printer_, record_.get())));
  std::filesystem::remove(folder + "/ZDHKDATA.DLL");
  EXPECT_FALSE(Table(LoadFontSubstitutions(printer_, record_.get())));
}

}  // namespace
