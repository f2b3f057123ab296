// The machine tool's printers and its account of the settings queries:
// `sample` adds them through the spooler, whose printer event has their
// user-interface plug-in set them up (every model's caches, so the
// rendering plug-in can open a device, and the printer data), and `show`
// tells what each printer's user-interface plug-in answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/base/utf.h"
#include "platform/gdi/dc.h"
#include "platform/spooler/spooler.h"
#include "tests/support/fresh_machine.h"
#include "tests/support/sample_machine.h"
#include "tools/zdmachine/machine_setup.h"

namespace {

// Runs the machine tool on this test's machine; its standard output goes
// into *out and the exit status is returned.
int RunTool(const std::string& args, std::string* out) {
  std::string cmd = std::string(ZD_BIN_DIR) + "/zdmachine " + args + " 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return -1;
  char chunk[4096];
  size_t n = 0;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out->append(chunk, n);
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SampleToolTest : public zdtest::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    if (HasFatalFailure()) return;
    std::string out;
    ASSERT_EQ(RunTool("sample " + root_ + " " + zdtest::PackageFolder(), &out), 0) << out;
  }
};

TEST_F(SampleToolTest, SamplePrintersAreSetUpByTheirPlugin) {
  for (const char16_t* cache : {u"ZDHKSCRN.cah", u"ZDHK41D.cah", u"ZDHK41JD.cah", u"ZDHK65D.cah", u"ZDHK32D.cah"}) {
    std::u16string path = std::u16string(u"C:\\ProgramData\\Morvane\\Drv\\ZDHK\\") + cache;
    EXPECT_TRUE(std::filesystem::is_regular_file(Linux(path.c_str()))) << platform::ToUtf8(path);
  }
  for (const std::u16string& printer : zdmachine::InstalledDriverNames()) {
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &h, nullptr));
    DWORD type = 0, needed = 0, value = 0;
    EXPECT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"PrinterData"), &type, reinterpret_cast<LPBYTE>(&value),
                              sizeof value, &needed),
              static_cast<DWORD>(ERROR_SUCCESS))
        << platform::ToUtf8(printer);
    EXPECT_EQ(value, 1u);
    ClosePrinter(h);
  }
}

TEST_F(SampleToolTest, TheRenderingPluginOpensADeviceFromTheCaches) {
  const char16_t* printer = u"VEK CL4100 QC";
  HDC dc = CreateDCW(nullptr, printer, nullptr, nullptr);
  EXPECT_NE(dc, nullptr) << "error " << GetLastError();
  if (dc) DeleteDC(dc);
}

TEST_F(SampleToolTest, ShowTellsEachPrintersAnswers) {
  std::string out;
  ASSERT_EQ(RunTool("show " + root_, &out), 0) << out;
  size_t queries = out.find("\nsettings queries:\n");
  ASSERT_NE(queries, std::string::npos);
  for (const std::u16string& printer : zdmachine::InstalledDriverNames()) {
    size_t at = out.find("\n  " + platform::ToUtf8(printer) + ":\n", queries);
    ASSERT_NE(at, std::string::npos) << platform::ToUtf8(printer);
    // Up to the next printer's line (two spaces, then its name).
    size_t end = at + 1;
    while ((end = out.find("\n  ", end)) != std::string::npos && end + 3 < out.size() && out[end + 3] == ' ') ++end;
    std::string section = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const std::string name = "\"" + platform::ToUtf8(printer) + "\"";
    for (const std::string& item :
         {std::string("DrvConvertDevMode CDM_DRIVER_DEFAULT: 1732 bytes"), std::string("DrvQueryJobAttributes level 3"),
          std::string("DC_SIZE 220"), std::string("DC_COPIES 999"), std::string("papers (DC_PAPERS"),
          std::string("bins (DC_BINS"), std::string("DC_MAXEXTENT"),
          // The default DEVMODE's fields by name.
          std::string("public:  dmDeviceName=") + name, std::string(" dmSize=220"), std::string(" dmDriverExtra=1512"),
          std::string(" dmSpecVersion=0x401"), std::string(" dmPaperSize="), std::string(" dmDefaultSource="),
          std::string("private:  LayoutMode="), std::string(" ZoomIndex="), std::string(" DriverName=") + name,
          std::string(" DataVersions="), std::string(" FinishingFlags=0x"), std::string(" IgnoreDcs=")})
      EXPECT_NE(section.find(item), std::string::npos) << platform::ToUtf8(printer) << ": " << item;
    // The PIN of a proof or secure job is a secret.
    EXPECT_EQ(section.find("JobPin"), std::string::npos) << platform::ToUtf8(printer);
  }
}

class ShowToolTest : public zdtest::FreshMachine {};

TEST_F(ShowToolTest, FailsForAPrinterWhosePluginCannotLoad) {
  std::string out;
  ASSERT_EQ(RunTool("install " + root_ + " " + zdtest::PackageFolder(), &out), 0) << out;
  zdmachine::PrinterSpec spec;
  spec.name = u"Broken";
  spec.driver = u"VEK CL4100 QC";
  std::string error;
  ASSERT_TRUE(zdmachine::AddPrinter(spec, error)) << error;
  std::filesystem::remove(Linux(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHK_UI.DLL"));
  out.clear();
  EXPECT_EQ(RunTool("show " + root_, &out), 1);
  EXPECT_NE(out.find("\n  Broken:\n    failed: LoadLibraryW"), std::string::npos) << out;
}

}  // namespace
