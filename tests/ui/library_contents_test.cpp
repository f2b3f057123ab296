// The package's language libraries hold every string, dialog template and
// picture that a page, a dialog or a document event names, in each language
// the package ships: for English and Japanese users the StringLibrary has
// the text in that very language (not only in English), the DialogLibrary
// the user's language opens has each template, and each picture; and in
// each language a term is spelt one way in all of them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/base/sysinfo.h"
#include "platform/base/utf.h"
#include "platform/window/dialog.h"
#include "platform/system/registry.h"
#include "platform/system/resource.h"
#include "settings/dat_file.h"
#include "settings/resource_libraries.h"
#include "tests/settings/ui_printer_fixture.h"

namespace {

struct Named {
  const char* what;
  std::vector<UINT> templates;
  std::vector<UINT> strings;
};

// What each page, dialog and event names. Ranges the code counts through
// (list items by their position) are written out below the table.
const Named kNamed[] = {
    {"Setup page", {100},
     {2207, 2300, 2306, 2317, 2319, 3801, 4117, 4222, 4240, 4400, 4600, 4700, 5100, 5300, 5315, 5400, 9100, 9101, 9102, 9103, 9104, 9601, 9602, 9603}},
    {"Job Options page", {200, 1100},
     {2207, 2210, 2211, 2302, 2303, 2304, 2305, 2316, 2400, 2409, 2515, 2518, 3801, 3804, 4200, 4201, 4202, 4500, 4501, 4502, 4503, 4600, 4601, 4602, 4700, 4701, 4702, 5310, 5311, 5312, 5400, 5401, 5402, 5403, 5404, 6550, 7500, 7501, 7503, 7504, 7505, 7703, 7704, 7707, 7900, 7901, 7902, 7903, 7904, 7905, 7906, 10800, 10801, 10802, 10803, 11000, 11001, 11002, 11004, 11007}},
    {"Colour page", {301},
     {2207, 2208, 2209, 2500, 2501, 2502, 2503, 2504, 2505, 2506, 2510, 5800, 5900, 5901, 5902, 5903, 5904, 6000, 6100, 6101, 6102, 6200, 6300, 6400, 6401, 6402, 6403, 6404, 6600, 6601, 7000, 7001, 7002, 7200, 7201, 7202, 7300, 8003, 8004, 8005, 8007, 8910}},
    {"Device Options page", {400, 1700},
     {2012, 2207, 2210, 2211, 9602, 9603, 9900, 9901, 9902, 9903, 9904, 9905, 9906, 9907, 9908, 9909, 9910, 9911, 9912, 9920, 9921, 9922, 9923, 9924, 9925, 2208, 10004, 10005, 10200, 10204}},
    {"Layout options and poster dialogs", {700, 800},
     {2208, 2209, 2210, 2211, 2312, 3801, 3804, 4600, 4601, 4602, 5100, 5300, 5301, 5303, 5304, 5306, 5308, 5309, 5314, 5500, 5501, 5502, 9601, 10500, 10505, 10506, 10507, 10508, 10600, 10601, 10602, 10603, 10604, 10605, 10606, 10607}},
    {"Paper feed options and user paper dialogs", {600, 2000, 1900, 1901, 12200},
     {2100, 2101, 2202, 2204, 2207, 2209, 2210, 2211, 2306, 2313, 2317, 2900, 2901, 2902, 2903, 2904, 2909, 2910, 2911, 2912, 2913, 2914, 2915, 2916, 3800, 3801, 4213, 4400, 4800, 4801, 5307, 7400, 7808, 9701, 10003, 10900, 10901, 10902}},
    {"Watermark dialogs", {901, 1000},
     {1702, 1706, 2006, 2207, 2208, 2210, 2211, 2700, 2701, 2702, 2704, 2705, 2707, 2708, 2709, 2711, 2712, 2714, 2715, 2716, 2718, 2719, 3801, 3802, 3905, 4313, 9601, 9602, 9603, 10400, 10401, 10402, 10403, 10404, 10405, 10406, 11600, 11601, 11602, 11603, 11604}},
    {"Overlay dialogs", {1300, 1400},
     {2010, 2207, 2209, 2210, 2211, 3801, 4313, 8400, 8500, 8501, 8502, 8503, 8504, 8505, 8506, 8507, 8508, 8600, 8601, 8602, 8603, 8604, 8605, 8606, 8607, 8608, 8609, 8610, 8713, 8714, 8715, 8716, 8903, 8904, 9601, 9602, 9603}},
    {"Advanced options, font substitution and About dialogs", {1201, 1600, 1800},
     {2001, 2005, 2007, 2008, 2207, 2208, 2209, 2210, 2211, 2413, 2415, 2416, 2600, 2800, 3600, 3700, 3701, 3801, 4215, 4216, 4217, 4218, 4219, 4220, 4221, 7300, 8200, 8201, 8202, 9400, 9402, 9403, 9404, 9405, 9411, 9412, 9413, 9416, 9601, 9602, 9603}},
    {"Option conflict dialog", {2200},
     {325, 2210, 2211, 3801, 9200, 9201}},
    {"Saved settings", {2100},
     {2210, 2211, 3801, 4119, 9600, 9604, 9605, 9606, 10304}},
    {"Document events", {1101, 2300},
     {2210, 3801, 10201, 10202, 10204, 11700, 11702}},
    {"Document events: the job owner's density-sensor question, the raw job refusal, the spool check",
     {1101, 2300},
     {3801, 10201, 10202, 10204, 11400, 11401, 11402, 11403, 11404, 11405, 11406, 11702}},
};

// The items of the lists, each the string at the first id plus its position.
struct Range {
  const char* what;
  UINT first, last;
};
const Range kRanges[] = {
    {"paper names", 300, 323},           {"paper display names", 9000, 9020},
    {"pages per sheet", 4600, 4605},     {"booklet signatures", 4900, 4909},
    {"binding edges", 5100, 5105},       {"pages per sheet items", 5200, 5206},
    {"finishing", 5400, 5404},           {"page orders", 5600, 5603},
    {"landscape page orders", 5700, 5703}, {"watermark positions", 10100, 10107},
    {"page frames", 1100, 1105},         {"N-up orders", 7400, 7403},
    {"conflict items", 9204, 9216},      {"on and off", 9300, 9301},
    {"watermark outlines", 10401, 10405}, {"job information items", 11600, 11604},
    {"poster sizes", 10500, 10504},      {"poster grid", 10600, 10607},
};

// The pictures of the DialogLibrary the pages and dialogs draw.
const UINT kBitmaps[] = {1,   4,   15,  16,  17,  18,  20,  21,  22,  23,  24,  25,  113, 114, 120, 121, 122,
                         130, 131, 132, 133, 200, 210, 221, 290, 291, 292, 293, 294, 321, 322, 324, 325, 330,
                         331, 340, 359, 360, 379, 391, 392, 393, 394, 401, 402, 403, 404, 411, 412, 413, 414};

class LibraryContentsTest : public zdtest::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    if (HasFatalFailure()) return;
    Attach();
  }
  // The user's language as the installer records it.
  void ChooseLanguage(DWORD language) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Morvane\\ZDMLLG\\0.0", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"LanguageID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&language), 4),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_TRUE(SetThreadLocale(MAKELCID(static_cast<WORD>(language), SORT_DEFAULT)));
  }
  HMODULE OpenLibrary(const char16_t* pattern) {
    WCHAR folder[MAX_PATH];
    EXPECT_TRUE(GetDriverFolder(folder, MAX_PATH, nullptr));
    return OpenResourceLibrary((std::u16string(folder) + pattern).c_str());
  }
};

// Whether string id has a text of its own in exactly this language.
bool HasString(HMODULE library, UINT id, WORD language) {
  HRSRC block = FindResourceExW(library, RT_STRING, MAKEINTRESOURCEW((id >> 4) + 1), language);
  if (!block) return false;
  const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(library, block)));
  const DWORD size = SizeofResource(library, block);
  DWORD at = 0;
  for (UINT i = 0; i < 16 && data && at + 2 <= size; ++i) {
    const WORD length = static_cast<WORD>(data[at] | data[at + 1] << 8);
    if (i == (id & 15)) return length > 0;
    at += 2 + 2u * length;
  }
  return false;
}

TEST_F(LibraryContentsTest, EveryNamedIdIsInEachLanguage) {
  for (WORD language : {WORD{1033}, WORD{1041}}) {
    SCOPED_TRACE(language);
    ChooseLanguage(language);
    HMODULE strings = OpenLibrary(u"ZDHKS%s.DLL");
    HMODULE dialogs = OpenLibrary(u"ZDHKR%s.DLL");
    ASSERT_NE(strings, nullptr);
    ASSERT_NE(dialogs, nullptr);
    std::set<UINT> missing;
    for (const Named& n : kNamed) {
      for (UINT id : n.strings)
        if (!HasString(strings, id, language)) ADD_FAILURE() << n.what << ": string " << id;
      for (UINT id : n.templates)
        if (!FindDialogTemplate(dialogs, id, -1)) ADD_FAILURE() << n.what << ": template " << id;
    }
    for (const Range& r : kRanges)
      for (UINT id = r.first; id <= r.last; ++id)
        if (!HasString(strings, id, language)) ADD_FAILURE() << r.what << ": string " << id;
    for (UINT id : kBitmaps)
      if (!FindResourceW(dialogs, MAKEINTRESOURCEW(id), RT_BITMAP)) ADD_FAILURE() << "bitmap " << id;
    // Japanese users get the Japanese library's templates, under the same ids.
    if (language == 1041) {
      LPCDLGTEMPLATEW job = FindDialogTemplate(dialogs, 1100, -1);
      ASSERT_NE(job, nullptr);
      const WCHAR* title = reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(job) + sizeof(DLGTEMPLATE)) + 2;
      EXPECT_EQ(std::u16string(title), u"ジョブの詳細");
    }
    FreeResourceLibrary(strings);
    FreeResourceLibrary(dialogs);
  }
}

// One word for one thing: in each language a term is spelt one way in every
// text a page, a dialog or a message shows. Each row names the spelling
// chosen and another that no text may hold once the chosen one is taken
// out of it (so "プリンター" does not count as "プリンタ").
struct Term {
  WORD language;
  const char16_t* chosen;
  const char16_t* other;
};
const Term kTerms[] = {
    {1033, u"Colour", u"Color"},
    {1033, u"colour", u"color"},
    {1033, u"All Defaults", u"Restore Defaults"},
    {1033, u"Fine", u"High Quality"},
    {1033, u"Saved Settings", u"Saved:"},
    {1041, u"プリンター", u"プリンタ"},
    {1041, u"ドライバー", u"ドライバ"},
    {1041, u"トナー節約", u"トナーセーブ"},
    {1041, u"すべて標準に戻す", u"すべて既定値"},
    {1041, u"保存設定", u"お気に入り設定"},
};

struct TextWalk {
  WORD language;  // 0: every language the library has
  std::vector<std::u16string>* texts;
};

// The texts of one resource: the strings of a string table block, or the
// title and item texts of a dialog template.
BOOL CALLBACK CollectResource(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR param) {
  auto* walk = reinterpret_cast<TextWalk*>(param);
  if (walk->language && language != walk->language) return TRUE;
  HRSRC found = FindResourceExW(module, type, name, language);
  const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
  const DWORD size = SizeofResource(module, found);
  if (!data) return TRUE;
  if (type == RT_STRING) {
    DWORD at = 0;
    for (UINT i = 0; i < 16 && at + 2 <= size; ++i) {
      const WORD length = static_cast<WORD>(data[at] | data[at + 1] << 8);
      std::u16string text;
      for (DWORD k = 0; k < length && at + 4 + 2 * k <= size; ++k)
        text += static_cast<char16_t>(data[at + 2 + 2 * k] | data[at + 3 + 2 * k] << 8);
      if (!text.empty()) walk->texts->push_back(text);
      at += 2 + 2u * length;
    }
    return TRUE;
  }
  platform::DialogTemplate t;
  EXPECT_TRUE(platform::ParseDialogTemplate(data, size, t)) << "dialog " << reinterpret_cast<ULONG_PTR>(name);
  walk->texts->push_back(t.title);
  for (const platform::DialogItem& item : t.items)
    if (!item.title.isOrdinal) walk->texts->push_back(item.title.text);
  return TRUE;
}

BOOL CALLBACK CollectName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
  EnumResourceLanguagesW(module, type, name, CollectResource, param);
  return TRUE;
}

// Every string and dialog text of the library in the language (0: all).
void CollectTexts(HMODULE library, WORD language, std::vector<std::u16string>* texts) {
  TextWalk walk{language, texts};
  EnumResourceNamesW(library, RT_STRING, CollectName, reinterpret_cast<LONG_PTR>(&walk));
  EnumResourceNamesW(library, RT_DIALOG, CollectName, reinterpret_cast<LONG_PTR>(&walk));
}

TEST_F(LibraryContentsTest, EachTermIsSpeltOneWayInEachLanguage) {
  for (WORD language : {WORD{1033}, WORD{1041}}) {
    SCOPED_TRACE(language);
    ChooseLanguage(language);
    // The StringLibrary's texts of the language, the DialogLibrary the
    // language opens, the Support page library's texts of the language
    // (its English ones are language neutral).
    std::vector<std::u16string> texts;
    HMODULE strings = OpenLibrary(u"ZDHKS%s.DLL");
    HMODULE dialogs = OpenLibrary(u"ZDHKR%s.DLL");
    HMODULE support = OpenLibrary(u"ZDHKSUPP.DLL");
    ASSERT_NE(strings, nullptr);
    ASSERT_NE(dialogs, nullptr);
    ASSERT_NE(support, nullptr);
    CollectTexts(strings, language, &texts);
    const size_t stringTexts = texts.size();
    CollectTexts(dialogs, 0, &texts);
    CollectTexts(support, language == 1033 ? 0 : language, &texts);
    EXPECT_GT(stringTexts, 500u);
    EXPECT_GT(texts.size(), stringTexts + 500u);
    for (const Term& term : kTerms) {
      if (term.language != language) continue;
      const std::u16string chosen = term.chosen;
      for (std::u16string text : texts) {
        const std::u16string shown = text;
        for (size_t at; (at = text.find(chosen)) != std::u16string::npos;) text.erase(at, chosen.size());
        EXPECT_EQ(text.find(term.other), std::u16string::npos)
            << "\"" << platform::ToUtf8(shown) << "\" says " << platform::ToUtf8(term.other) << " for "
            << platform::ToUtf8(term.chosen);
      }
    }
    FreeResourceLibrary(strings);
    FreeResourceLibrary(dialogs);
    FreeResourceLibrary(support);
  }
}

}  // namespace

