// Each plug-in exports only its entry points and keeps its own build of the
// settings core: loaded into one process, neither binds to the other's
// internal symbols.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "platform/system/module.h"

namespace {

// Holds the built plug-ins to their exported names and checks that two of them can live in one
// process. This helper runs nm on a library and returns the names it defines in its dynamic symbol
// table; the export test compares that set with the expected one, so an extra name fails as well
// as a missing one. The isolation test then loads ZDHK_UI.so and ZDHK_UM.so with global symbol
// visibility, compares their DllMain addresses and sends attach and detach calls in nested order.
std::set<std::string> DefinedDynamicSymbols(const std::string& lib) {
  std::set<std::string> names;
  // --defined-only leaves out the symbols a library merely imports, such as those of the C
  // library. Names come out as stored, without demangling, so the expected sets match plain C
  // names.
  std::string cmd = "nm -D --defined-only " + lib;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return names;
  char line[1024];
  while (fgets(line, sizeof line, pipe)) {
    char addr[64], type[8], name[900];
    // A line reads address, type, name. Each field width is one less than its array, to leave room
    // for the terminator; lines without three fields are skipped.
    if (sscanf(line, "%63s %7s %899s", addr, type, name) == 3) names.insert(name);
  }
  pclose(pipe);
  return names;
}

struct ExportCase {
  const char* file;
  std::set<std::string> exports;
};

void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.file; }

class DeliverableExportsTest : public ::testing::TestWithParam<ExportCase> {};

TEST_P(DeliverableExportsTest, ExportsOnlyItsEntryPoints) {
  std::string lib = std::string(ZD_BIN_DIR) + "/" + GetParam().file;
  std::set<std::string> found = DefinedDynamicSymbols(lib);
  // An empty set means that nm gave nothing, for instance because the library is not built;
  // failing here shows the path rather than a long list of differences.
  ASSERT_FALSE(found.empty()) << lib;
  EXPECT_EQ(found, GetParam().exports);
}

INSTANTIATE_TEST_SUITE_P(Deliverables, DeliverableExportsTest,
                         ::testing::Values(ExportCase{"ZDHK_UI.so",
                                                      {"DllMain", "DrvConvertDevMode", "DrvDeviceCapabilities",
                                                       "DrvDevicePropertySheets", "DrvDocumentEvent", "DrvDocumentPropertySheets",
                                                       "DrvQueryJobAttributes",
                                                       // the printer, driver and upgrade events
                                                       "DrvPrinterEvent", "DrvDriverEvent", "DrvUpgradePrinter",
                                                       "DevQueryPrintEx",
                                                       // the custom controls' window procedures and the
                                                       // dialog procedures
                                                       "MemBmpWndProc", "RgnSelectWndProc", "WatermarkProc",
                                                       "LayoutPreviewProc", "ManualDuplexWarningDlgProc",
                                                       "OptionConflictDlgProc", "SetupDlgProc", "JobOptionDlgProc",
                                                       "DevicePageProc", "SpoolCheckDlgProc", "ImageDlgProc",
                                                       "PaperFeedOptionsDlgProc", "DialogDm_UdefPaper",
                                                       "DialogDm_FreeSize", "DialogDm_POSCustom", "WatermarkDlg",
                                                       "WatermarkEditDlgProc", "FontDlgProc", "AdvancedDlgProc",
                                                       "AboutDlgProc", "SupportPageProc", "OverlayDlgProc",
                                                       "OverlayDefineDlgProc"}},
                                           ExportCase{"ZDHK_UM.so",
                                                      {"DllMain", "DrvDisableDriver", "DrvEnableDriver",
                                                       "DrvQueryDriverInfo"}},
                                           ExportCase{"ZDDMN085.so", {"DllMain", "InitializePrintMonitor2"}},
                                           ExportCase{"ZDDMN084.so", {"DllMain", "InitializePrintMonitor2"}}),
                         [](const auto& info) {
                           // "ZDHK_UI.so" becomes "ZDHK_UI": googletest does not take a dot in a
                           // test name.
                           std::string n = info.param.file;
                           return n.substr(0, n.find('.'));
                         });

TEST(PluginIsolationTest, BothPluginsLoadIntoOneProcessWithTheirOwnState) {
  std::string ui = std::string(ZD_BIN_DIR) + "/ZDHK_UI.so";
  std::string um = std::string(ZD_BIN_DIR) + "/ZDHK_UM.so";
  // RTLD_GLOBAL offers this library's symbols to those loaded after it, the setting in which the
  // second plug-in could bind to the first one's copies. RTLD_NOW makes an unresolved symbol fail
  // here and not at a later call.
  void* hui = dlopen(ui.c_str(), RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(hui, nullptr) << dlerror();
  void* hum = dlopen(um.c_str(), RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(hum, nullptr) << dlerror();
  auto uiMain = reinterpret_cast<PDLLMAIN>(dlsym(hui, "DllMain"));
  auto umMain = reinterpret_cast<PDLLMAIN>(dlsym(hum, "DllMain"));
  ASSERT_NE(uiMain, nullptr);
  ASSERT_NE(umMain, nullptr);
  // Two distinct entry points even under RTLD_GLOBAL: neither resolves to
  // the other's copy.
  EXPECT_NE(reinterpret_cast<void*>(uiMain), reinterpret_cast<void*>(umMain));
  EXPECT_TRUE(uiMain(reinterpret_cast<HINSTANCE>(hui), DLL_PROCESS_ATTACH, nullptr));
  EXPECT_TRUE(umMain(reinterpret_cast<HINSTANCE>(hum), DLL_PROCESS_ATTACH, nullptr));
  // Detach runs in the reverse order of attach, and before dlclose, after which the entry points
  // may no longer be mapped.
  EXPECT_TRUE(umMain(reinterpret_cast<HINSTANCE>(hum), DLL_PROCESS_DETACH, nullptr));
  EXPECT_TRUE(uiMain(reinterpret_cast<HINSTANCE>(hui), DLL_PROCESS_DETACH, nullptr));
  dlclose(hum);
  dlclose(hui);
}

}  // namespace
