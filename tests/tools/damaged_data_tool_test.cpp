// A damaged data file of the driver, as a person meets it: the property
// sheets do not open but show a message box that names the file and what
// to do (in the user's language where the texts are there to say it), and
// the machine tool and the print tool say the same on their error output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/job_files.h"
#include "tests/tools/sample_tool_test.h"

namespace {

namespace fs = std::filesystem;
using zdtest::ReadWholeFile;
using zdtest::RunCommand;
using zdtest::WriteWholeFile;

const std::string kFolder = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
const std::string kRemedy = ": install the printer's driver again";

enum class Damage { kEmpty, kBinary, kCutInHalf, kNamesItself };

struct Case {
  const char* name;
  const char* file;  // in the driver folder
  Damage damage;
  std::string text;      // as a tool prints it (the message box: a sentence of it)
  std::string japanese;  // the sheet's text with ZD_LCID=1041; empty: the English text (the texts'
                         // own library is the file at fault); "opens": the sheet opens (the Japanese
                         // library stands in for the damaged one)
  bool prints;           // the print tool needs the file (the rendering plug-in reads it)
};

std::string Sentence(std::string text) {
  text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text + ".";
}

const std::string kDat = "the driver's settings file " + kFolder + "ZDHK.DAT is damaged ";
const std::string kDatJa = "ドライバーの設定ファイル " + kFolder + "ZDHK.DAT が壊れています ";
const std::string kJaRemedy = "。プリンタードライバーをインストールし直してください。";
const std::string kPaper = "the paper file " + kFolder + "ZDHKPAPR.INI is damaged (its papers are missing or cut short)" + kRemedy;
const std::string kPaperJa = "用紙ファイル " + kFolder + "ZDHKPAPR.INI が壊れています (用紙の定義がないか、途中で切れています)" + kJaRemedy;
// The rendering plug-in reads the model cache, which the user-interface
// plug-in rebuilds from such a file without a fault: a job would print with
// what the file lacks (no defaults: on A5), so the print tool refuses it.
std::string Model(const char* file) {
  return "the model file " + kFolder + file + " is damaged (it holds no section)" + kRemedy;
}
std::string ModelJa(const char* file) {
  return "機種ファイル " + kFolder + file + " が壊れています (セクションがありません)" + kJaRemedy;
}
const std::string kDialogs =
    "the dialog library " + kFolder + "ZDHKRLOC.DLL is damaged (it holds no pages of the property sheets)" + kRemedy;
const std::string kStrings =
    "the string library " + kFolder + "ZDHKSLOC.DLL is damaged (it holds no texts of the property sheets)" + kRemedy;

const Case kCases[] = {
    {"EmptyDat", "ZDHK.DAT", Damage::kEmpty, kDat + "(it names no paper file)" + kRemedy,
     kDatJa + "(用紙ファイルの名前がありません)" + kJaRemedy, true},
    {"BinaryDat", "ZDHK.DAT", Damage::kBinary, kDat + "(it names no paper file)" + kRemedy,
     kDatJa + "(用紙ファイルの名前がありません)" + kJaRemedy, true},
    {"HalfDat", "ZDHK.DAT", Damage::kCutInHalf, kDat + "(it names no default file of VEK CL4100 QC)" + kRemedy,
     kDatJa + "(VEK CL4100 QC の既定値ファイルの名前がありません)" + kJaRemedy, true},
    {"DatNamingItself", "ZDHK.DAT", Damage::kNamesItself, kDat + "(it names itself as the paper file)" + kRemedy,
     kDatJa + "(用紙ファイルとして自分自身を指しています)" + kJaRemedy, true},
    {"EmptyPaperFile", "ZDHKPAPR.INI", Damage::kEmpty, kPaper, kPaperJa, true},
    {"BinaryPaperFile", "ZDHKPAPR.INI", Damage::kBinary, kPaper, kPaperJa, true},
    // The first half of the papers is whole: a job on one of them prints.
    {"HalfPaperFile", "ZDHKPAPR.INI", Damage::kCutInHalf, kPaper, kPaperJa, false},
    {"EmptyModelDefaults", "ZDHK41D.INI", Damage::kEmpty, Model("ZDHK41D.INI"), ModelJa("ZDHK41D.INI"), true},
    {"EmptyModelCustomData", "ZDHK41C.INI", Damage::kEmpty, Model("ZDHK41C.INI"), ModelJa("ZDHK41C.INI"), true},
    {"EmptyDialogLibrary", "ZDHKRLOC.DLL", Damage::kEmpty, kDialogs, "opens", false},
    {"BinaryDialogLibrary", "ZDHKRLOC.DLL", Damage::kBinary, kDialogs, "opens", false},
    {"HalfDialogLibrary", "ZDHKRLOC.DLL", Damage::kCutInHalf, kDialogs, "opens", false},
    {"EmptyStringLibrary", "ZDHKSLOC.DLL", Damage::kEmpty, kStrings, "", false},
    {"BinaryStringLibrary", "ZDHKSLOC.DLL", Damage::kBinary, kStrings, "", false},
    {"HalfStringLibrary", "ZDHKSLOC.DLL", Damage::kCutInHalf, kStrings, "", false},
};

class DamagedDataTool : public zdtest::SampleToolTest, public ::testing::WithParamInterface<Case> {
 protected:
  void Damage(const Case& c) {
    const std::string full = kFolder + c.file;
    const std::string path = Linux(std::u16string(full.begin(), full.end()).c_str());
    std::string bytes = ReadWholeFile(path);
    ASSERT_GT(bytes.size(), 100u);
    switch (c.damage) {
      case Damage::kEmpty: bytes.clear(); break;
      case Damage::kBinary:
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 151 + 7) % 251);
        break;
      case Damage::kCutInHalf: bytes.resize(bytes.size() / 2); break;
      case Damage::kNamesItself: {
        const size_t at = bytes.find("InitDataFile2=ZDHKPAPR.INI");
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, 26, "InitDataFile2=ZDHK.DAT");
        break;
      }
    }
    WriteWholeFile(path, bytes);
  }
  // The sheet tool's report of the printer's document (or device) sheet.
  std::string Sheet(const std::string& env, bool device) {
    std::string out;
    RunCommand(env + std::string(ZD_BIN_DIR) + "/zdui --machine " + root_ + " --printer 'VEK CL4100 QC'" +
                   (device ? " --device" : "") + " --png " + pictures_ + " --do 'png sheet'",
               &out);
    return out;
  }
  // What a tool writes on its error output, and its exit status.
  int ErrorOutput(const std::string& command, std::string& err) {
    return RunCommand("( " + command + " 2>&1 >/dev/null )", &err);
  }
};

TEST_P(DamagedDataTool, TheSheetsAndTheToolsSayWhatIsDamagedAndWhatToDo) {
  const Case& c = GetParam();
  Damage(c);
  if (HasFatalFailure()) return;
  const std::string box = "MessageBoxW VEK CL4100 QC|";
  for (bool device : {false, true}) {
    SCOPED_TRACE(device ? "device sheet" : "document sheet");
    const std::string out = Sheet("", device);
    EXPECT_NE(out.find(box + Sentence(c.text) + "|0x10 -> 1"), std::string::npos) << out;
    EXPECT_NE(out.find(device ? "result: the sheet could not run" : "result: failed"), std::string::npos) << out;
    EXPECT_EQ(out.find("ADD_HPROPSHEETPAGE"), std::string::npos) << "no page is added: " << out;
    EXPECT_EQ(out.find("picture:"), std::string::npos) << "no sheet is shown: " << out;
  }
  {
    SCOPED_TRACE("Japanese");
    const std::string out = Sheet("ZD_LCID=1041 ", false);
    if (c.japanese == "opens") {
      EXPECT_NE(out.find("picture:"), std::string::npos) << out;
      EXPECT_EQ(out.find("MessageBoxW"), std::string::npos) << out;
    } else {
      const std::string text = c.japanese.empty() ? Sentence(c.text) : c.japanese;
      EXPECT_NE(out.find(box + text + "|0x10 -> 1"), std::string::npos) << out;
    }
  }
  std::string err;
  EXPECT_EQ(ErrorOutput(std::string(ZD_BIN_DIR) + "/zdmachine show " + root_, err), 1);
  EXPECT_EQ(err, "zdmachine: the printer VEK CL4100 QC: " + c.text + "\n");
  std::string shown;
  RunCommand(std::string(ZD_BIN_DIR) + "/zdmachine show " + root_ + " 2>/dev/null", &shown);
  EXPECT_NE(shown.find("\n  VEK CL4100 QC:\n    not asked: " + c.text + "\n"), std::string::npos) << shown;
  if (c.prints) {
    WriteWholeFile(root_ + "/page.emf", ReadWholeFile(std::string(ZD_SOURCE_DIR) +
                                                      "/tests/platform/fixtures/emf/gradient-image.emf"));
    EXPECT_EQ(ErrorOutput(std::string(ZD_BIN_DIR) + "/zdprint --machine " + root_ +
                              " --printer 'VEK CL4100 QC' --out " + root_ + "/job.prn " + root_ + "/page.emf",
                          err),
              1);
    // The driver's error code tells only how the file failed to read: the
    // message ends with what to do.
    EXPECT_NE(err.find(": " + c.text + "\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("(error "), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(root_ + "/job.prn")) << "no job is written";
  }
}

INSTANTIATE_TEST_SUITE_P(EachFileAndDamage, DamagedDataTool, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
