// The words the sheets show, read back through zdui as a user reads them,
// in English and in Japanese: one thing has one name on every page and
// dialog, the settings summary names the print quality as its radio does,
// a range warning says the unit its field counts in, and the paper size
// fields refuse letters as they are typed, as the copies field does.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/sample_tool_test.h"

namespace {

class SheetWordsTest : public zdtest::SampleToolTest {
 protected:
  // zdui's report of the steps on the printer's document sheet (or with
  // extra arguments, another window); the exit status through status.
  std::string Sheet(const std::string& language, const std::string& printer, const std::string& args,
                    int* status = nullptr) {
    std::string out;
    const int rc = zdtest::RunCommand("ZD_LCID=" + language + " " + ZD_BIN_DIR + "/zdui --machine " + root_ +
                                          " --printer \"" + printer + "\" " + args,
                                      &out);
    if (status) *status = rc;
    return out;
  }
};

struct Language {
  const char* lcid;
  bool japanese;
};
const Language kLanguages[] = {{"1033", false}, {"1041", true}};

// Controls that stand for one thing on different pages and dialogs, each
// with the text it shows in English and in Japanese.
struct Named {
  const char* what;
  const char* args;  // zdui's arguments after the printer
  const char* english;
  const char* japanese;
};

const Named kNamed[] = {
    {"the poster's colour button", "--do 'choose 121 #2; click 122; text 764'", "text 764: Colour...",
     "text 764: 色..."},
    {"the watermark's colour button", "--do 'page 2; click 260; click 913; text 1019'", "text 1019: Colour...",
     "text 1019: 色..."},
    {"Layout Options' all defaults", "--do 'click 122; text 21'", "text 21: All Defaults",
     "text 21: すべて標準に戻す"},
    {"the Colour page's all defaults", "--do 'page 3; text 21'", "text 21: All Defaults", "text 21: すべて標準に戻す"},
    {"Watermark's all defaults", "--do 'page 2; click 260; text 21'", "text 21: All Defaults",
     "text 21: すべて標準に戻す"},
    {"Overlay's all defaults", "--do 'page 2; click 261; text 21'", "text 21: All Defaults",
     "text 21: すべて標準に戻す"},
    {"Font Substitution's all defaults", "--do 'page 2; click 441; text 21'", "text 21: All Defaults",
     "text 21: すべて標準に戻す"},
    {"the Setup page's saved settings", "--do 'text 140'", "text 140: Saved Settings", "text 140: 保存設定"},
    {"the device page's saved settings", "--device --do 'text 140'", "text 140: Saved Settings:",
     "text 140: 保存設定:"},
    {"Watermark's saved settings", "--do 'page 2; click 260; text 140'", "text 140: Saved Settings",
     "text 140: 保存設定"},
    {"the toner saving group", "--do 'page 2; text 2570'", "text 2570: Toner saving", "text 2570: トナー節約"},
    {"the media type the printer chooses", "--do 'text 116'", "text 116: Printer Default",
     "text 116: プリンターの設定"},
};

TEST_F(SheetWordsTest, OneThingHasOneNameOnEveryPageAndDialog) {
  for (const Language& l : kLanguages) {
    for (const Named& n : kNamed) {
      SCOPED_TRACE(std::string(l.lcid) + ": " + n.what);
      int status = 0;
      const std::string out = Sheet(l.lcid, "VEK CL4100 QC", n.args, &status);
      EXPECT_EQ(status, 0) << out;
      EXPECT_NE(out.find(std::string(l.japanese ? n.japanese : n.english) + "\n"), std::string::npos) << out;
    }
  }
}

// The settings summary's quality line names the level the Job Options
// page's radio shows, on each model.
struct Quality {
  const char* printer;
  int radio;
};
const Quality kQualities[] = {{"VEK CL4100 QC", 215}, {"VEK CL4100 QC", 216}, {"VEK CL6500 QC", 215},
                              {"VEK CL6500 QC", 216}, {"VEK ML3200 QC", 212}};

TEST_F(SheetWordsTest, TheSummaryNamesTheQualityAsItsRadioDoes) {
  for (const Language& l : kLanguages) {
    for (const Quality& q : kQualities) {
      const std::string radio = std::to_string(q.radio);
      SCOPED_TRACE(std::string(l.lcid) + " " + q.printer + ": radio " + radio);
      int status = 0;
      const std::string out =
          Sheet(l.lcid, q.printer, "--do 'page 2; click " + radio + "; text " + radio + "; page 1; text 32'", &status);
      EXPECT_EQ(status, 0) << out;
      const std::string mark = "text " + radio + ": ";
      const size_t at = out.find(mark);
      ASSERT_NE(at, std::string::npos) << out;
      const std::string level = out.substr(at + mark.size(), out.find('\n', at) - at - mark.size());
      ASSERT_FALSE(level.empty()) << out;
      const std::string line = std::string(l.japanese ? "印刷品質: " : "Print Quality: ") + "600 dpi " + level;
      EXPECT_NE(out.find("text 32: " + line + "\n"), std::string::npos) << out;
    }
  }
}

// Each range warning gives the range in the unit its field shows (the
// sample machine measures in inches for English users, in millimetres for
// Japanese ones).
struct Range {
  const char* what;
  const char* steps;
  const char* english;  // the end of the warning's text
  const char* japanese;
};
const Range kRanges[] = {
    {"copies", "page 2; type 227 0; answer ok; page 1", "1 -- 999 copies|", "1 -- 999 部|"},
    {"scale", "page 2; type 252 401; answer ok; page 1", "25 -- 400 %|", "25 -- 400 %|"},
    {"the poster's overlap", "choose 121 #2; click 122; type 766 99; answer ok; ok", "0.00 -- 0.78 inch|",
     "0.0 -- 20.0 mm|"},
    {"the binding margin", "choose 121 #3; click 122; choose 730 #1; type 750 99; answer ok; ok", "0.00 -- 1.18 inch|",
     "0.0 -- 30.0 mm|"},
};

TEST_F(SheetWordsTest, ARangeWarningSaysTheUnitOfItsField) {
  for (const Language& l : kLanguages) {
    for (const Range& r : kRanges) {
      SCOPED_TRACE(std::string(l.lcid) + ": " + r.what);
      const std::string out = Sheet(l.lcid, "VEK CL4100 QC", std::string("--do '") + r.steps + "'");
      EXPECT_NE(out.find("MessageBoxW "), std::string::npos) << out;
      EXPECT_NE(out.find(l.japanese ? r.japanese : r.english), std::string::npos) << out;
    }
  }
}

// Letters typed into the width and length of a custom size or a user paper
// are refused as they are typed, with a beep, and what was typed of the
// number stays: OK takes the size without a range warning.
struct Typed {
  const char* what;
  const char* open;     // the steps that open the dialog, by language
  const char* openJapanese;
  const char* typing;   // the steps that type the size and read it back (NAME: the language)
  const char* shown[2];
  const char* after;    // the steps that close the dialogs
  const char* stored;   // a line of zdui's report after them
};
const Typed kTyped[] = {
    {"Custom Paper Size", "choose 112 #11", "choose 112 #10",
     "type 1911 2a1b0; type 1913 2x97; text 1911; text 1913", {"text 1911: 210\n", "text 1913: 297\n"}, "ok; ok",
     "dmPaperWidth     2100"},
    {"User Papers", "click 117; click 650", "click 117; click 650",
     "type 2012 Card NAME; type 2014 1o0; type 2016 15O; text 2014; text 2016", {"text 2014: 10\n", "text 2016: 15\n"},
     "type 2014 100; type 2016 150; click 2050; ok; ok; ok", "result: IDOK"},
};

TEST_F(SheetWordsTest, LettersInThePaperSizeFieldsAreRefusedAsTheyAreTyped) {
  for (const Language& l : kLanguages) {
    for (const Typed& t : kTyped) {
      SCOPED_TRACE(std::string(l.lcid) + ": " + t.what);
      // A user paper of each language's own name: the first one stays.
      std::string typing = t.typing;
      if (const size_t at = typing.find("NAME"); at != std::string::npos) typing.replace(at, 4, l.lcid);
      int status = 0;
      const std::string out = Sheet(l.lcid, "VEK CL4100 QC",
                                    std::string("--do '") + (l.japanese ? t.openJapanese : t.open) + "; " +
                                        typing + "; " + t.after + "'",
                                    &status);
      EXPECT_EQ(status, 0) << out;
      for (const char* shown : t.shown) EXPECT_NE(out.find(shown), std::string::npos) << out;
      EXPECT_NE(out.find("MessageBeep"), std::string::npos) << out;
      EXPECT_EQ(out.find("MessageBoxW"), std::string::npos) << "no warning\n" << out;
      EXPECT_NE(out.find(t.stored), std::string::npos) << out;
    }
  }
}

}  // namespace
