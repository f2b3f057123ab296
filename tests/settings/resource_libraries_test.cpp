// The language libraries: candidate languages, id offsets, the two library
// modes, the table of 8 slots, dialog templates and language-marked names.
#include "settings/resource_libraries.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/sysinfo.h"
#include "platform/system/module.h"
#include "platform/system/registry.h"
#include "platform/system/resource.h"
#include "platform/system/resource_container.h"
#include "platform/window/dialog.h"
#include "settings/process_lock.h"
#include "tests/support/fresh_machine.h"

namespace {

// Tests how language libraries are found, opened and read. A test writes resource containers, or
// copies built samples, into the driver folder, sets the language in the registry or the user
// locale, and then opens a library. Opening records the candidate languages or their id offsets in
// one of 8 slots, and later string and dialog lookups walk that list in order. Names with a %s
// mark that resolve to a language variant take no slot and are asked directly. The language is
// therefore set before the open, and TearDown empties the slots, which the whole process shares.
const char16_t kDriverFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
const char16_t kLanguageKey[] = u"SOFTWARE\\Morvane\\ZDMLLG\\0.0";

// kDriverFolder ends in a backslash, so the name is simply appended.
std::u16string DriverPath(const std::u16string& name) { return kDriverFolder + name; }

// An RT_STRING block of the platform's layout holding the given strings.
std::string StringBlock(const std::map<UINT, std::u16string>& strings, UINT block) {
  std::string data;
  for (UINT i = 0; i < 16; ++i) {
    // Block 32 covers ids (32 - 1) * 16 = 496 to 511, so id 500 is its entry 4. An id outside the
    // block is not written, and an entry without a string becomes a zero count.
    auto it = strings.find((block - 1) * 16 + i);
    std::u16string text = it == strings.end() ? std::u16string() : it->second;
    WORD length = static_cast<WORD>(text.size());
    data.append(reinterpret_cast<const char*>(&length), 2);
    data.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  }
  return data;
}

// A dialog template with no items and the given title.
std::string DialogTemplate(const std::u16string& title) {
  DLGTEMPLATE head = {0x80C00080, 0, 0, 0, 0, 100, 80};
  std::string data(reinterpret_cast<const char*>(&head), sizeof(head));
  data.append(4, '\0');  // no menu, the standard class
  // The size counts the terminator, which TemplateTitle relies on to find the end.
  data.append(reinterpret_cast<const char*>(title.c_str()), (title.size() + 1) * 2);
  return data;
}

std::u16string TemplateTitle(LPCDLGTEMPLATEW t) {
  // Past the header come one zero word for the menu and one for the class, then the title; the + 2
  // holds only for templates without a menu or a class of their own.
  const WCHAR* p = reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(t) + sizeof(DLGTEMPLATE)) + 2;
  return std::u16string(p);
}

using platform::ResourceKey;

class ResourceLibraryTest : public zdtest::FreshMachine {
 protected:
  void SetUp() override {
    zdtest::FreshMachine::SetUp();
    folder_ = Linux(kDriverFolder);
    std::filesystem::create_directories(folder_);
    // The module path lies in the folder the libraries are written to, and is set before the
    // process state is built from the module handle.
    ASSERT_TRUE(PlatformSetProcessModulePath(DriverPath(u"ZDHK_UI.DLL").c_str()));
    ASSERT_TRUE(InitProcessState(GetModuleHandleW(nullptr)));
    PlatformSetUserLocale(1033);
  }
  void TearDown() override {
    // The table is process-wide: no test leaves a library in it.
    for (INT i = 0; i < RESOURCE_LIBRARY_SLOTS; ++i) {
      // The call also succeeds for an empty slot, so Module tells whether there is something to
      // free. A file opened several times appears in several slots, and each free gives back one.
      ResourceLibrarySlot slot;
      if (GetResourceLibrarySlot(i, &slot) && slot.Module) FreeResourceLibrary(slot.Module);
    }
    PlatformSetDialogResult(FALSE, 0);
    PlatformSetUserLocale(1033);
    SetThreadLocale(1033);
    FreeProcessState();
    PlatformSetProcessModulePath(nullptr);
    zdtest::FreshMachine::TearDown();
  }

  // Writes to the language key or, with subkey, to the key below it that holds one library's id
  // offsets. An existing key is opened and keeps its other values.
  void SetDword(const char16_t* name, DWORD value, const std::u16string& subkey = u"") {
    std::u16string path = kLanguageKey;
    if (!subkey.empty()) path += u"\\" + subkey;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void SetText(const char16_t* name, const std::u16string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLanguageKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // REG_SZ data is measured in bytes and includes the terminator, hence (size + 1) * 2.
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // Copies a built language library into the driver folder.
  void InstallSample(const char* name) {
    std::string from = std::string(ZD_BIN_DIR) + "/" + name;
    ASSERT_TRUE(std::filesystem::exists(from)) << from << " is not built (data/resources)";
    std::filesystem::copy_file(from, folder_ + "/" + name, std::filesystem::copy_options::overwrite_existing);
  }
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(folder_ + "/" + name, std::ios::binary);
    out << bytes;
  }
  void WriteContainer(const std::string& name, const platform::ResourceContainerWriter& writer) {
    WriteFile(name, writer.Serialize());
  }
  ResourceLibrarySlot SlotOf(HMODULE module) {
    ResourceLibrarySlot slot = {};
    // For a library without a slot the index is -1, which GetResourceLibrarySlot refuses, so the
    // test fails instead of going on with a zeroed slot unnoticed.
    EXPECT_TRUE(GetResourceLibrarySlot(FindResourceLibrarySlot(module), &slot));
    return slot;
  }
  std::u16string LoadText(HMODULE module, UINT id) {
    WCHAR buffer[128];
    // The length returned has to match the text written, terminator not counted; a text that is
    // not found gives 0 and an empty buffer.
    INT length = LoadResourceString(module, id, buffer, 128);
    EXPECT_EQ(length, static_cast<INT>(std::u16string(buffer).size()));
    return buffer;
  }

  std::string folder_;
};

// ---- Candidate languages.

struct CandidateCase {
  const char* name;
  DWORD languageId;  // 0: no LanguageID value
  DWORD defaultId;   // 0: no DefaultLanguageID value
  LCID user;
  std::vector<INT> expected;
};
void PrintTo(const CandidateCase& c, std::ostream* os) { *os << c.name; }

class CandidateLanguagesTest : public ResourceLibraryTest, public ::testing::WithParamInterface<CandidateCase> {};

TEST_P(CandidateLanguagesTest, ListsTheLanguagesInOrder) {
  const CandidateCase& c = GetParam();
  if (c.languageId) SetDword(u"LanguageID", c.languageId);
  if (c.defaultId) SetDword(u"DefaultLanguageID", c.defaultId);
  ASSERT_TRUE(PlatformSetUserLocale(c.user));
  INT list[RESOURCE_LIBRARY_LANGUAGES];
  // No expected list holds 0x5555, so the entries and the end mark after them are shown to come
  // from the call. The array needs room for one more than the count.
  std::fill(std::begin(list), std::end(list), 0x5555);
  INT count = GetCandidateLanguages(list);
  ASSERT_EQ(count, static_cast<INT>(c.expected.size()));
  std::vector<INT> got(list, list + count);
  EXPECT_EQ(got, c.expected);
  EXPECT_EQ(list[count], RESOURCE_LIBRARY_END);
  EXPECT_EQ(list[count - 1], 1033);
}

// The order is chosen language, user language, default language, then 1033. The chosen and the
// user's language are each followed by their primary form, the same language with the first
// sublanguage: 2057 by 1033, 0x0C0A by 1034. Duplicates stay, so 1041 appears twice, and ids that
// are not known, 0x1234 and 0x7777, add nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, CandidateLanguagesTest,
    ::testing::Values(CandidateCase{"ChosenJapaneseOnEnglishUser", 1041, 0, 1033, {1041, 1041, 1033, 1033, 1033}},
                      CandidateCase{"NoKeyJapaneseUser", 0, 0, 1041, {1041, 1041, 1033}},
                      CandidateCase{"SublanguagesAndFallback", 2057, 1031, 0x0C0A, {2057, 1033, 0x0C0A, 1034, 1031, 1033}},
                      CandidateCase{"UnknownLanguagesLeftOut", 0x1234, 0x7777, 1033, {1033, 1033, 1033}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Id offsets.

struct OffsetCase {
  const char* name;
  DWORD language;
  std::vector<std::pair<DWORD, DWORD>> registry;  // language, offset in the library's subkey
  bool subkey;
  INT expected;
};
void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.name; }

class LanguageOffsetTest : public ResourceLibraryTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(LanguageOffsetTest, AnswersTheOffset) {
  const OffsetCase& c = GetParam();
  // Writing a value creates the subkey. Its mere presence matters: RegistryWithoutTheLanguage
  // expects 0, not the built-in 1000.
  if (c.subkey) SetDword(u"Unused", 0, u"ZDHKRLOC.DLL");
  for (auto [language, offset] : c.registry) {
    std::u16string name;
    // The value names are language ids in decimal, such as "1041".
    for (char ch : std::to_string(language)) name += static_cast<char16_t>(ch);
    SetDword(name.c_str(), offset, u"ZDHKRLOC.DLL");
  }
  EXPECT_EQ(GetLanguageIdOffset(c.language, u"ZDHKRLOC.DLL"), c.expected);
  // Only the file name counts, not the folder in front of it.
  EXPECT_EQ(GetLanguageIdOffset(c.language, DriverPath(u"ZDHKRLOC.DLL").c_str()), c.expected);
}

// An id that is not listed is tried again in its primary form: 0x0811 finds the entry of 0x0411,
// which is 1041, and gives 1000; 2057 finds the registry's 1033 and gives 7. A registry number is
// cut to its low 16 bits, so 0x12345678 gives 0x5678.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageOffsetTest,
    ::testing::Values(OffsetCase{"BuiltInJapanese", 1041, {}, false, 1000},
                      OffsetCase{"BuiltInBritishEnglish", 2057, {}, false, 4000},
                      OffsetCase{"BuiltInPrimaryForm", 0x0811, {}, false, 1000},
                      OffsetCase{"BuiltInKorean", 1042, {}, false, 24000},
                      OffsetCase{"BuiltInUnknown", 0x0436, {}, false, 0},
                      OffsetCase{"RegistryExact", 1041, {{1041, 5}, {1033, 9}}, true, 5},
                      OffsetCase{"RegistryPrimaryForm", 2057, {{1033, 7}}, true, 7},
                      OffsetCase{"RegistryWithoutTheLanguage", 1041, {{1033, 7}}, true, 0},
                      OffsetCase{"RegistryLow16Bits", 1041, {{1041, 0x12345678}}, true, 0x5678}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Mode detection.

struct ModeCase {
  const char* name;
  std::vector<std::pair<ResourceKey, std::pair<WORD, WORD>>> resources;  // type, (name id, language)
  INT expected;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class LibraryModeTest : public ResourceLibraryTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(LibraryModeTest, FirstIntegerTypeDecides) {
  platform::ResourceContainerWriter writer;
  // The content is four zero bytes, given with a length because a plain literal would end at the
  // first one; only type, name and language matter here.
  for (const auto& [type, entry] : GetParam().resources)
    ASSERT_TRUE(writer.Add(type, ResourceKey::Id(entry.first), entry.second, std::string_view("\0\0\0\0", 4)));
  WriteContainer("ZDHKTEST.DLL", writer);
  // Set before the open, since the slot keeps the languages found at that moment.
  SetDword(u"LanguageID", 1041);
  HMODULE module = OpenResourceLibrary(u"ZDHKTEST.DLL");
  ASSERT_NE(module, nullptr);
  ResourceLibrarySlot slot = SlotOf(module);
  EXPECT_EQ(slot.Module, module);
  EXPECT_EQ(slot.Mode, GetParam().expected);
  // Mode 1 keeps the languages, Mode 0 their offsets.
  std::vector<INT> languages(slot.Languages, slot.Languages + 6);
  if (GetParam().expected == RESOURCE_MODE_LANGUAGE_TAGS)
    EXPECT_EQ(languages, (std::vector<INT>{1041, 1041, 1033, 1033, 1033, -1}));
  else
    EXPECT_EQ(languages, (std::vector<INT>{1000, 1000, 0, 0, 0, -1}));
}

const ResourceKey kDialog = ResourceKey::Id(5);
const ResourceKey kString = ResourceKey::Id(6);
const ResourceKey kData = ResourceKey::Id(10);
const ResourceKey kVersion = ResourceKey::Id(16);

// A library counts as language-tagged only when the first name of the first suitable type exists
// in more than one language. String tables and types with names are passed over, so the type after
// them decides; when nothing suitable is left the mode is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryModeTest,
    ::testing::Values(
        ModeCase{"TwoLanguagesInFirstType", {{kDialog, {100, 1033}}, {kDialog, {100, 1041}}, {kData, {1, 1033}}}, 1},
        ModeCase{"OneLanguageInFirstType", {{kDialog, {100, 0}}, {kDialog, {1100, 0}}, {kData, {1, 1033}}, {kData, {1, 1041}}}, 0},
        ModeCase{"OnlyTheFirstNameCounts", {{kDialog, {100, 1033}}, {kDialog, {200, 1033}}, {kDialog, {200, 1041}}}, 0},
        ModeCase{"StringTablesDoNotCount", {{kString, {1, 1033}}, {kString, {1, 1041}}, {kVersion, {1, 1033}}}, 0},
        ModeCase{"NamedTypesDoNotCount",
                 {{ResourceKey::Name(u"PICTURES"), {1, 1033}}, {ResourceKey::Name(u"PICTURES"), {1, 1041}}, {kData, {1, 1033}}},
                 0},
        ModeCase{"StringsOnlyIsIdRanges", {{kString, {1, 1033}}, {kString, {1, 1041}}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Strings.

TEST_F(ResourceLibraryTest, IdRangesTryEachOffsetInTurn) {
  platform::ResourceContainerWriter withBoth, englishOnly;
  // String 500 lies in block 32, string 1500 in block 94.
  ASSERT_TRUE(withBoth.Add(kString, ResourceKey::Id(32), 0, StringBlock({{500, u"Paper"}}, 32)));
  ASSERT_TRUE(withBoth.Add(kString, ResourceKey::Id(94), 0, StringBlock({{1500, u"用紙"}}, 94)));
  ASSERT_TRUE(englishOnly.Add(kString, ResourceKey::Id(32), 0, StringBlock({{500, u"Paper"}}, 32)));
  WriteContainer("ZDHKSBOTH.DLL", withBoth);
  WriteContainer("ZDHKSENG.DLL", englishOnly);
  SetDword(u"LanguageID", 1041);

  HMODULE both = OpenResourceLibrary(u"ZDHKSBOTH.DLL");
  HMODULE english = OpenResourceLibrary(u"ZDHKSENG.DLL");
  ASSERT_TRUE(both && english);
  EXPECT_EQ(LoadText(both, 500), u"用紙");    // 1500 first
  // 1500 is not in this file, so the next different offset in the list, 0 for 1033, leads to 500.
  EXPECT_EQ(LoadText(english, 500), u"Paper");  // then 500
  // Block 32 exists but its entry for 501 is empty; that reads as no text.
  EXPECT_EQ(LoadText(english, 501), u"");

  // A registry offset for the library takes the built-in one's place.
  SetDword(u"1041", 1000, u"ZDHKSOFS.DLL");
  SetDword(u"1033", 1000, u"ZDHKSOFS.DLL");
  WriteContainer("ZDHKSOFS.DLL", withBoth);
  HMODULE shifted = OpenResourceLibrary(u"ZDHKSOFS.DLL");
  ASSERT_NE(shifted, nullptr);
  EXPECT_EQ(LoadText(shifted, 500), u"用紙");
  EXPECT_EQ(LoadText(shifted, 400), u"");  // 400 is never tried as itself
}

TEST_F(ResourceLibraryTest, LanguageTagsLoadThroughTheThreadLocale) {
  InstallSample("ZDHKSLOC.DLL");
  // The value named after the requested file gives the file to open instead; the library then
  // takes a slot, unlike a marked name that is resolved to a language variant.
  SetText(u"ZDHKS%s.DLL", u"ZDHKSLOC.DLL");  // the installer names the multi-language file
  SetDword(u"LanguageID", 1041);
  HMODULE japanese = OpenResourceLibrary(DriverPath(u"ZDHKS%s.DLL").c_str());
  ASSERT_NE(japanese, nullptr);
  EXPECT_EQ(SlotOf(japanese).Mode, RESOURCE_MODE_LANGUAGE_TAGS);
  // Kept for the comparison below: whatever the loads do with the thread's locale on the way, it
  // has to be the same afterwards.
  LCID before = GetThreadLocale();
  EXPECT_EQ(LoadText(japanese, 305), u"レター");
  EXPECT_EQ(LoadText(japanese, 203), u"手差し");
  EXPECT_EQ(LoadText(japanese, 9000), u"A4");
  EXPECT_EQ(GetThreadLocale(), before);
  EXPECT_EQ(LoadText(japanese, 12345), u"");
  FreeResourceLibrary(japanese);

  SetDword(u"LanguageID", 1033);
  HMODULE english = OpenResourceLibrary(u"ZDHKS%s.DLL");
  ASSERT_NE(english, nullptr);
  EXPECT_EQ(LoadText(english, 305), u"Letter");
  EXPECT_EQ(LoadText(english, 1301), u"Plain Paper");
  EXPECT_EQ(LoadText(english, 700), u"mm");

  // A short buffer gets the text cut and terminated.
  WCHAR small[4] = {u'x', u'x', u'x', u'x'};
  // Three characters and the terminator fill the 4; the count returned leaves the terminator out.
  // With a size of 0 the answer is 0.
  EXPECT_EQ(LoadResourceString(english, 1301, small, 4), 3);
  EXPECT_EQ(std::u16string(small), u"Pla");
  EXPECT_EQ(LoadResourceString(english, 1301, small, 0), 0);
}

// A library asked directly in the user's language gives the English text
// of a string that language lacks, never an empty one.
TEST_F(ResourceLibraryTest, AStringTheLanguageLacksComesInEnglish) {
  platform::ResourceContainerWriter tagged;
  ASSERT_TRUE(tagged.Add(kString, ResourceKey::Id(32), 1033,
                         StringBlock({{500, u"Paper"}, {501, u"Only in English"}}, 32)));
  ASSERT_TRUE(tagged.Add(kString, ResourceKey::Id(32), 1041, StringBlock({{500, u"用紙"}}, 32)));
  WriteContainer("ZDHKSLOC.DLL", tagged);
  SetDword(u"LanguageID", 1041);
  ASSERT_TRUE(SetThreadLocale(1041));
  // No ZDHKSJPN.DLL is in the folder and no registry value names a replacement, so the mark
  // becomes LOC and the library stays outside the table.
  HMODULE direct = OpenResourceLibrary(DriverPath(u"ZDHKS%s.DLL").c_str());
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(FindResourceLibrarySlot(direct), -1);
  EXPECT_EQ(LoadText(direct, 500), u"用紙");
  // 501 exists only in the 1033 block. The 1041 block has an empty entry for it, which must not be
  // taken for an answer.
  EXPECT_EQ(LoadText(direct, 501), u"Only in English");
  EXPECT_EQ(LoadText(direct, 502), u"");
  EXPECT_EQ(LANGIDFROMLCID(GetThreadLocale()), 1041) << "the thread's language is put back";
  FreeResourceLibrary(direct);
}

TEST_F(ResourceLibraryTest, MarkedNameLoadsTheLocalVariantOutsideTheTable) {
  InstallSample("ZDHKSLOC.DLL");
  InstallSample("ZDHKRLOC.DLL");
  ASSERT_TRUE(PlatformSetUserLocale(1041));
  ASSERT_TRUE(SetThreadLocale(1041));
  HMODULE table[RESOURCE_LIBRARY_SLOTS];
  for (HMODULE& m : table) ASSERT_NE(m = OpenResourceLibrary(u"ZDHKRLOC.DLL"), nullptr);

  HMODULE local = OpenResourceLibrary(DriverPath(u"ZDHKS%s.DLL").c_str());
  ASSERT_NE(local, nullptr);  // takes no slot, so all 8 taken does not matter
  EXPECT_EQ(FindResourceLibrarySlot(local), -1);
  EXPECT_EQ(LoadText(local, 305), u"レター");  // asked directly, in the user's language
  // 0 means that the library has no dialog template with this id.
  EXPECT_EQ(GetResourceDialogId(local, 100), 0u);
  FreeResourceLibrary(local);

  // Only the one "%s" mark is filled; the name is never a format.
  EXPECT_EQ(OpenResourceLibrary(u"ZDHKS%d.DLL"), nullptr);
  EXPECT_EQ(OpenResourceLibrary(u"ZDHKS%s%s.DLL"), nullptr);
  EXPECT_EQ(OpenResourceLibrary(u"ZDHKQ%s.DLL"), nullptr);  // no ZDHKQLOC.DLL
}

// ---- The table.

TEST_F(ResourceLibraryTest, NinthLibraryIsRefusedWhileEightAreOpen) {
  InstallSample("ZDHKRLOC.DLL");
  HMODULE opened[RESOURCE_LIBRARY_SLOTS];
  for (INT i = 0; i < RESOURCE_LIBRARY_SLOTS; ++i) {
    opened[i] = OpenResourceLibrary(u"ZDHKRLOC.DLL");
    ASSERT_NE(opened[i], nullptr) << i;
  }
  EXPECT_EQ(OpenResourceLibrary(u"ZDHKRLOC.DLL"), nullptr);
  // The same file opened eight times is one module in eight slots; freeing
  // it once frees one slot.
  FreeResourceLibrary(opened[3]);
  ResourceLibrarySlot slot;
  INT free = 0;
  for (INT i = 0; i < RESOURCE_LIBRARY_SLOTS; ++i) {
    ASSERT_TRUE(GetResourceLibrarySlot(i, &slot));
    if (!slot.Module) ++free;
  }
  EXPECT_EQ(free, 1);
  // One open fits into the slot just freed, and the next is refused again.
  HMODULE again = OpenResourceLibrary(u"ZDHKRLOC.DLL");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(SlotOf(again).Mode, RESOURCE_MODE_ID_RANGES);
  EXPECT_EQ(OpenResourceLibrary(u"ZDHKRLOC.DLL"), nullptr);
  EXPECT_FALSE(GetResourceLibrarySlot(RESOURCE_LIBRARY_SLOTS, &slot));
  EXPECT_FALSE(GetResourceLibrarySlot(-1, &slot));
}

TEST_F(ResourceLibraryTest, LibrariesComeOnlyFromTheDriverFolderAsData) {
  InstallSample("ZDHKRLOC.DLL");
  // A replacement that is no plain file name is ignored.
  SetText(u"ZDHKRLOC.DLL", u"..\\..\\ZDHKREVL.DLL");
  HMODULE module = OpenResourceLibrary(u"ZDHKRLOC.DLL");
  ASSERT_NE(module, nullptr);
  // That dialog 100 is found shows that the requested file itself was opened.
  EXPECT_NE(GetResourceDialogId(module, 100), 0u);
  FreeResourceLibrary(module);
  // An empty replacement text counts as none.
  SetText(u"ZDHKRLOC.DLL", u"");
  ASSERT_NE(module = OpenResourceLibrary(u"ZDHKRLOC.DLL"), nullptr);
  FreeResourceLibrary(module);

  // A plain replacement names another file of the driver folder.
  SetText(u"ZDHKRJPN.DLL", u"ZDHKRLOC.DLL");
  ASSERT_NE(module = OpenResourceLibrary(u"ZDHKRJPN.DLL"), nullptr);
  EXPECT_EQ(GetResourceDialogId(module, 2300), 2300u);
  FreeResourceLibrary(module);

  // No search order: a library beside the program or in the system folder
  // is not found, and neither is a folder given in front of the name.
  std::filesystem::create_directories(Linux(u"C:\\Windows\\System32"));
  // The copy is a valid library, so the two refusals below come from where it lies, not from its
  // content.
  std::filesystem::copy_file(folder_ + "/ZDHKRLOC.DLL", Linux(u"C:\\Windows\\System32\\ZDHKROTH.DLL"));
  EXPECT_EQ(OpenResourceLibrary(u"ZDHKROTH.DLL"), nullptr);
  EXPECT_EQ(OpenResourceLibrary(u"C:\\Windows\\System32\\ZDHKROTH.DLL"), nullptr);
  // A folder in front of the name is dropped: the file name is taken from the
  // driver folder, loaded as data, and answers no entry points.
  ASSERT_NE(module = OpenResourceLibrary(u"C:\\elsewhere\\ZDHKRLOC.DLL"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "DllMain"), nullptr);
  EXPECT_EQ(OpenResourceLibrary(nullptr), nullptr);
  EXPECT_EQ(OpenResourceLibrary(u""), nullptr);
  FreeResourceLibrary(module);
}

// Twelve threads compete for 8 slots, so exactly four opens get null. The handles are not kept;
// TearDown frees the libraries through the slots.
TEST_F(ResourceLibraryTest, ConcurrentOpensShareTheEightSlots) {
  InstallSample("ZDHKRLOC.DLL");
  std::atomic<int> opened{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 12; ++i)
    threads.emplace_back([&] {
      if (OpenResourceLibrary(u"ZDHKRLOC.DLL")) ++opened;
    });
  // Joined before the count is read, so that no open is still running.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(opened.load(), RESOURCE_LIBRARY_SLOTS);
}

TEST_F(ResourceLibraryTest, FreeLeavesThePluginModuleAlone) {
  // Neither the plug-in's own module nor null is in the table, and a free of either changes
  // nothing: the module handle is the same afterwards.
  FreeResourceLibrary(GetDriverModule());
  FreeResourceLibrary(nullptr);
  EXPECT_EQ(GetDriverModule(), GetModuleHandleW(nullptr));
  WCHAR buffer[8];
  // A handle that is not in the table is asked directly.
  EXPECT_EQ(LoadResourceString(GetDriverModule(), 1, buffer, 8), 0);
}

// ---- Dialogs.

struct DialogIdCase {
  const char* name;
  DWORD languageId;
  UINT templateId;
  UINT expected;
};
void PrintTo(const DialogIdCase& c, std::ostream* os) { *os << c.name; }

class DialogIdTest : public ResourceLibraryTest, public ::testing::WithParamInterface<DialogIdCase> {};

TEST_P(DialogIdTest, AnswersTheIdOfTheFirstLanguage) {
  // A library of one range of ids per language.
  platform::ResourceContainerWriter ranges;
  // Ids 100 and 2200 are the English templates, 1100 and 3200 the Japanese ones at offset 1000.
  for (UINT id : {100u, 1100u, 2200u, 3200u})
    ASSERT_TRUE(ranges.Add(kDialog, ResourceKey::Id(static_cast<WORD>(id)), 0, DialogTemplate(u"Page")));
  WriteContainer("ZDHKRRNG.DLL", ranges);
  SetDword(u"LanguageID", GetParam().languageId);
  HMODULE module = OpenResourceLibrary(u"ZDHKRRNG.DLL");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(GetResourceDialogId(module, GetParam().templateId), GetParam().expected);
}

// Japanese adds 1000, so 100 becomes 1100. For 500 the template 1500 is missing, and 65000 + 1000
// = 66000 is above 65535, the largest 16-bit id, so both answer 0; wrapped, it would ask for 464.
INSTANTIATE_TEST_SUITE_P(Cases, DialogIdTest,
                         ::testing::Values(DialogIdCase{"JapanesePaperPage", 1041, 100, 1100},
                                           DialogIdCase{"JapaneseConflictDialog", 1041, 2200, 3200},
                                           DialogIdCase{"EnglishPaperPage", 1033, 100, 100},
                                           DialogIdCase{"MissingTemplate", 1041, 500, 0},
                                           DialogIdCase{"BeyondTheIdRange", 1041, 65000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// GetResourceDialogId asks only for the first language, while FindDialogTemplate goes through the
// whole list; for the library with just template 100 the two therefore answer differently.
TEST_F(ResourceLibraryTest, DialogIdNeedsTheTemplateOfTheFirstLanguage) {
  platform::ResourceContainerWriter englishOnly, tagged;
  ASSERT_TRUE(englishOnly.Add(kDialog, ResourceKey::Id(100), 0, DialogTemplate(u"Paper")));
  ASSERT_TRUE(tagged.Add(kDialog, ResourceKey::Id(100), 1033, DialogTemplate(u"Paper")));
  ASSERT_TRUE(tagged.Add(kDialog, ResourceKey::Id(100), 1041, DialogTemplate(u"用紙")));
  WriteContainer("ZDHKRENG.DLL", englishOnly);
  WriteContainer("ZDHKRTAG.DLL", tagged);
  SetDword(u"LanguageID", 1041);
  HMODULE english = OpenResourceLibrary(u"ZDHKRENG.DLL");
  HMODULE both = OpenResourceLibrary(u"ZDHKRTAG.DLL");
  ASSERT_TRUE(english && both);
  EXPECT_EQ(GetResourceDialogId(english, 100), 0u);  // 1100 is missing
  EXPECT_EQ(GetResourceDialogId(both, 100), 100u);    // Mode 1: the id itself
  EXPECT_EQ(GetResourceDialogId(both, 101), 0u);

  // The template walk still falls back to the English template.
  LPCDLGTEMPLATEW found = FindDialogTemplate(english, 100, FindResourceLibrarySlot(english));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(TemplateTitle(found), u"Paper");
  ASSERT_NE(found = FindDialogTemplate(both, 100, FindResourceLibrarySlot(both)), nullptr);
  EXPECT_EQ(TemplateTitle(found), u"用紙");
  // With slot -1 the id is looked up once, as it is.
  EXPECT_EQ(FindDialogTemplate(english, 1100, -1), nullptr);
  EXPECT_NE(FindDialogTemplate(english, 100, -1), nullptr);
  // A slot that does not hold the library finds nothing.
  EXPECT_EQ(FindDialogTemplate(english, 100, FindResourceLibrarySlot(both)), nullptr);
  EXPECT_EQ(FindDialogTemplate(english, 100, 99), nullptr);
}

TEST_F(ResourceLibraryTest, DamagedTemplateIsMissing) {
  platform::ResourceContainerWriter writer;
  // Three bytes are less than the DLGTEMPLATE header, so the template has to be refused before its
  // fields are read. The length is given because the bytes contain a zero.
  ASSERT_TRUE(writer.Add(kDialog, ResourceKey::Id(100), 0, std::string_view("\x80\x00\xC0", 3)));
  WriteContainer("ZDHKRBAD.DLL", writer);
  HMODULE module = OpenResourceLibrary(u"ZDHKRBAD.DLL");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(FindDialogTemplate(module, 100, FindResourceLibrarySlot(module)), nullptr);
  EXPECT_EQ(GetResourceDialogId(module, 100), 0u);
  EXPECT_EQ(ResourceDialogBox(module, 100, nullptr, nullptr, 0), 0);
}

struct DialogRun {
  LPARAM param = 0;
  int calls = 0;
};

// Ends the dialog as soon as it starts, so ResourceDialogBox returns 7 without user input.
// WM_INITDIALOG is the message whose lParam carries the caller's value, here the DialogRun; for
// other messages lParam means something else, so they are turned away first.
INT_PTR CALLBACK EndWithSeven(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_INITDIALOG) return FALSE;
  DialogRun* run = reinterpret_cast<DialogRun*>(lParam);
  run->param = lParam;
  ++run->calls;
  EndDialog(hwnd, 7);
  return TRUE;
}

// The sample dialog libraries, one per language under the same ids: the
// marked name opens the user's language's own library (its abbreviation in
// place of the mark), and the English one for a language without its own.
TEST_F(ResourceLibraryTest, DialogRunsWithThePluginModuleAndTheLanguageTemplate) {
  InstallSample("ZDHKRLOC.DLL");
  InstallSample("ZDHKRJPN.DLL");
  // Neither 1033 nor 1031 has a library of its own installed, so the mark falls back to
  // ZDHKRLOC.DLL.
  for (DWORD other : {1033u, 1031u}) {
    SetDword(u"LanguageID", other);
    HMODULE english = OpenResourceLibrary(DriverPath(u"ZDHKR%s.DLL").c_str());
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(FindResourceLibrarySlot(english), -1);
    EXPECT_EQ(TemplateTitle(FindDialogTemplate(english, 2300, -1)), u"Manual Duplex") << other;
    // Outside the table ids are taken as they stand, with no offset added.
    EXPECT_EQ(GetResourceDialogId(english, 1100), 1100u);
    FreeResourceLibrary(english);
  }
  SetDword(u"LanguageID", 1041);
  HMODULE module = OpenResourceLibrary(DriverPath(u"ZDHKR%s.DLL").c_str());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(GetResourceDialogId(module, 100), 100u) << "the Parts' ids in every language";
  EXPECT_EQ(TemplateTitle(FindDialogTemplate(module, 1100, -1)), u"ジョブの詳細");
  DialogRun run;
  // The call returns after the dialog has ended, so run can live on the stack.
  EXPECT_EQ(ResourceDialogBox(module, 2300, nullptr, EndWithSeven, reinterpret_cast<LPARAM>(&run)), 7);
  EXPECT_EQ(run.calls, 1);
  EXPECT_EQ(run.param, reinterpret_cast<LPARAM>(&run));
  HINSTANCE instance = nullptr;
  LPCDLGTEMPLATEW shown = nullptr;
  ASSERT_TRUE(PlatformGetLastDialog(&instance, &shown));
  // The dialog runs under the plug-in's module although its template lies in the library.
  EXPECT_EQ(instance, GetDriverModule());
  EXPECT_EQ(TemplateTitle(shown), u"手動両面印刷");

  // A missing template: 0 and the procedure is never called.
  EXPECT_EQ(ResourceDialogBox(module, 2301, nullptr, EndWithSeven, reinterpret_cast<LPARAM>(&run)), 0);
  EXPECT_EQ(run.calls, 1);
  // A scripted answer for a dialog its procedure leaves open (template
  // 2100 holds no control of the plug-in's own classes).
  PlatformSetDialogResult(TRUE, IDCANCEL);
  EXPECT_EQ(ResourceDialogBox(module, 2100, nullptr, nullptr, 0), IDCANCEL);
}

// ---- Language-marked file names.

struct ResolveCase {
  const char* name;
  std::vector<std::string> files;  // in the driver folder
  DWORD languageId;
  std::u16string given;
  // Buffer size in characters, terminator included.
  DWORD bufferChars;
  BOOL expected;
  std::u16string result;
};
void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }

class ResolveNameTest : public ResourceLibraryTest, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(ResolveNameTest, KeepsTheFirstVariantThatOpens) {
  const ResolveCase& c = GetParam();
  // The content plays no part; a variant is chosen when its file opens.
  for (const std::string& f : c.files) WriteFile(f, "help");
  if (c.languageId) SetDword(u"LanguageID", c.languageId);
  std::vector<WCHAR> buffer(c.bufferChars + 1, u'#');  // one guard character after the buffer
  std::u16string given = DriverPath(c.given);
  ASSERT_LE(given.size() + 1, c.bufferChars);
  std::copy(given.begin(), given.end(), buffer.begin());
  buffer[given.size()] = 0;
  // On failure the buffer has to hold the given name, mark and all.
  EXPECT_EQ(ResolveLanguageFileName(buffer.data(), c.bufferChars), c.expected);
  EXPECT_EQ(std::u16string(buffer.data()), DriverPath(c.result));
  // The guard sits just past the size told to the function, so a name written one character too
  // long changes it.
  EXPECT_EQ(buffer[c.bufferChars], u'#');
}

// Variants are tried in order: the language's abbreviation, such as JPN for 1041, then ENU, then
// LOC. The DEU file is no candidate for 1041, so NoneOpens fails. In the last case the given path
// has 40 + 11 = 51 characters and fits 52 with its terminator; with JPN it would need 53.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveNameTest,
    ::testing::Values(
        ResolveCase{"ChosenLanguage", {"ZDHKHJPN.HLP", "ZDHKHENU.HLP", "ZDHKHLOC.HLP"}, 1041, u"ZDHKH%s.HLP", 260, TRUE, u"ZDHKHJPN.HLP"},
        ResolveCase{"EnglishFallback", {"ZDHKHENU.HLP", "ZDHKHLOC.HLP"}, 1041, u"ZDHKH%s.HLP", 260, TRUE, u"ZDHKHENU.HLP"},
        ResolveCase{"LocalVariant", {"ZDHKHLOC.HLP"}, 1041, u"ZDHKH%s.HLP", 260, TRUE, u"ZDHKHLOC.HLP"},
        ResolveCase{"NoneOpens", {"ZDHKHDEU.HLP"}, 1041, u"ZDHKH%s.HLP", 260, FALSE, u"ZDHKH%s.HLP"},
        ResolveCase{"PlainNameOpens", {"ZDHK.HLP"}, 0, u"ZDHK.HLP", 260, TRUE, u"ZDHK.HLP"},
        ResolveCase{"PlainNameMissing", {}, 0, u"ZDHK.HLP", 260, FALSE, u"ZDHK.HLP"},
        // The resolved name is one character longer than the buffer holds.
        ResolveCase{"NoRoomForTheLongerName", {"ZDHKHJPN.HLP"}, 1041, u"ZDHKH%s.HLP", 52, FALSE, u"ZDHKH%s.HLP"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
