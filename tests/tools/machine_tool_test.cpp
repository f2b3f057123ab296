// The machine tool: installing the driver package and adding printers, in
// this process through its code and as a program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/utf.h"
#include "platform/spooler/spooler.h"
#include "platform/system/files.h"
#include "platform/system/module.h"
#include "tests/support/fresh_machine.h"
#include "tests/support/sample_machine.h"
#include "tools/zdmachine/machine_setup.h"

namespace {

using zdtest::SampleMachine;
using FreshMachineTest = zdtest::FreshMachine;

// Fetches the level 3 driver information of a printer as raw bytes. The strings a DRIVER_INFO_3W
// points to lie in the same buffer, so a caller must keep the vector alive as long as it reads
// through the cast pointer. A printer that cannot be opened gives an empty vector, which the
// callers check before they cast.
std::vector<BYTE> DriverInfo3(const char16_t* printer) {
  HANDLE h = nullptr;
  std::vector<BYTE> buf;
  if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr)) return buf;
  DWORD needed = 0;
  // With no buffer the call has to fail and only report the size; the next line pins the reason,
  // since another failure would leave the size meaningless for the resize.
  EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  buf.resize(needed);
  EXPECT_TRUE(GetPrinterDriverW(h, nullptr, 3, buf.data(), needed, &needed));
  ClosePrinter(h);
  return buf;
}

// Walks the installed drivers by name and uses each name as a printer name too, so it also
// requires that the sample machine's printers are called after their drivers.
TEST_F(SampleMachine, EverySampleModelHasAPrinterWithTheDriverFiles) {
  std::vector<std::u16string> drivers = zdmachine::InstalledDriverNames();
  ASSERT_EQ(drivers.size(), 4u);
  for (const std::u16string& driver : drivers) {
    std::vector<BYTE> buf = DriverInfo3(driver.c_str());
    ASSERT_FALSE(buf.empty());
    auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
    EXPECT_EQ(std::u16string(info->pConfigFile), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHK_UI.DLL");
    EXPECT_EQ(std::u16string(info->pDriverPath), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHK_UM.DLL");
    // The capability file is found among the dependent files.
    bool capFound = false;
    // The dependent files are one block of strings, each ended by a null, with an empty string at
    // the end. For "A.DLL" followed by "B.CAP" the step is 5 + 1 = 6 characters, which lands on
    // the B. A null pointer or an empty block ends the loop at once and leaves capFound false.
    for (const WCHAR* p = info->pDependentFiles; p && *p; p += std::u16string(p).size() + 1)
      capFound |= std::u16string(p).ends_with(u"\\ZDHK.CAP");
    EXPECT_TRUE(capFound);
  }
}

// Loads the two driver DLLs by their full path and a language monitor by bare name, and looks at
// what the DLLs export.
TEST_F(SampleMachine, DeliverablesLoadFromTheDriverFolderByName) {
  struct Case {
    const char16_t* file;
    const char* entry;
  };
  for (const Case& c : {Case{u"ZDHK_UI.DLL", "DllMain"}, Case{u"ZDHK_UM.DLL", "DllMain"}}) {
    std::u16string path = std::u16string(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\") + c.file;
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_NE(GetProcAddress(module, c.entry), nullptr);
    // GetProcAddress finds exported names only, so a null here shows that this function stays
    // internal to the module while the entry point above is visible.
    EXPECT_EQ(GetProcAddress(module, "InitProcessState"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
  }
  // The language monitors are also in the system folder, found by bare name.
  HMODULE monitor = LoadLibraryW(u"ZDDMN085.DLL");
  ASSERT_NE(monitor, nullptr) << GetLastError();
  EXPECT_TRUE(FreeLibrary(monitor));
}

TEST_F(SampleMachine, ASharedPrinterCarriesTheSharedAttribute) {
  // The attribute alone: the set-up of a shared printer (the density
  // service) is the plug-in's, tested with its printer events.
  PlatformSetDriverEvents(FALSE);
  zdmachine::PrinterSpec spec;
  spec.name = u"Office colour";
  spec.driver = u"VEK CL6500 QC";
  spec.port = u"USB001";
  spec.shared = true;
  std::string error;
  ASSERT_TRUE(zdmachine::AddPrinter(spec, error)) << error;
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Office colour"), &h, nullptr));
  DWORD needed = 0;
  // Asks for the size only; the call fails for want of a buffer, so its result is not checked. The
  // second call below is the one that must succeed.
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  // Attributes is a set of bits and may carry others beside the shared one, so the bit is masked
  // out and not compared for equality.
  EXPECT_TRUE(info->Attributes & PRINTER_ATTRIBUTE_SHARED);
  EXPECT_EQ(std::u16string(info->pPortName), u"USB001");
  ClosePrinter(h);
  // A printer of a driver the machine does not have is refused.
  spec.name = u"Other";
  // Port and sharing stay as in the printer that was just added; only the name and the driver
  // change, and the name is new, so the refusal can be put down to the driver.
  spec.driver = u"No such driver";
  EXPECT_FALSE(zdmachine::AddPrinter(spec, error));
  // The error text is expected to carry the Windows error code in decimal, here 1797.
  EXPECT_NE(error.find(std::to_string(ERROR_UNKNOWN_PRINTER_DRIVER)), std::string::npos) << error;
  // Driver events come back on only after the refused call, so both AddPrinter calls of this test
  // run without them.
  PlatformSetDriverEvents(TRUE);
}

TEST_F(SampleMachine, ThePackageListNamesEveryFileThePackageHolds) {
  // Whatever the build puts into the package, its installation information
  // lists, so the install copies it; the list itself goes to the INF folder
  // and the print processor to the print processor folder.
  for (const auto& entry : std::filesystem::directory_iterator(zdtest::PackageFolder())) {
    // The folder is chosen by the exact file name: the INF and the print processor have places of
    // their own, and whatever else the package holds is looked for in the driver folder. A new
    // file with another destination needs its own branch here.
    std::string name = entry.path().filename().string();
    std::string folder = name == "ZDHK.INF"      ? "C:\\Windows\\INF\\"
                         : name == "ZDHKPP3.DLL" ? "C:\\Windows\\System32\\spool\\prtprocs\\x64\\"
                                                 : "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
    std::u16string path = platform::FromUtf8(folder + name);
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << name;
  }
  // The roles come from the installation information as well: the data file and the default data
  // type are read back through the spooler.
  std::vector<BYTE> buf = DriverInfo3(u"VEK CL4100 QC");
  ASSERT_FALSE(buf.empty());
  auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
  EXPECT_EQ(std::u16string(info->pDataFile), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHKDATA.DLL");
  EXPECT_EQ(std::u16string(info->pDefaultDataType), u"RAW");
}

// The installed driver list names every driver of a ZDHK.DAT whose section
// names run past any fixed buffer.
TEST_F(FreshMachineTest, InstalledDriverNamesReadsALongDriverListWhole) {
  namespace fs = std::filesystem;
  constexpr int kDrivers = 5000;  // about 70,000 characters of names
  // The [Common] section must not be counted as a driver: the size expected below is kDrivers, not
  // kDrivers + 1.
  std::string dat = "[Common]\r\n";
  // Each name is 20 characters of fixed text and one to four digits, so the 5000 names together
  // come to 118,890 characters.
  for (int i = 0; i < kDrivers; ++i) dat += "[Driver model number " + std::to_string(i) + "]\r\n";
  const std::string path = Linux(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHK.DAT");
  // No package is installed in this test, so the driver folder is made by hand before the file is
  // written into it.
  fs::create_directories(fs::path(path).parent_path());
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before InstalledDriverNames reads it.
  std::ofstream(path, std::ios::binary) << dat;
  std::vector<std::u16string> drivers = zdmachine::InstalledDriverNames();
  ASSERT_EQ(drivers.size(), static_cast<size_t>(kDrivers));
  // The last entry, "Driver model number 4999", shows that the end of the list arrives uncut and
  // in file order; the count alone would not show a shortened last name.
  EXPECT_EQ(drivers.back(), u"Driver model number " + platform::FromUtf8(std::to_string(kDrivers - 1)));
}

// Packages that differ from the build's in one way: the build's files
// linked into a folder of the test's own, with the list edited.
struct PackageCase {
  const char* name;
  // Runs when the package folder holds its links but no ZDHK.INF yet. It may remove or add files
  // there and change the INF text; leaving the text empty means that no ZDHK.INF is written at
  // all.
  std::function<void(const std::filesystem::path& package, std::string& inf)> edit;
  // A part of the expected refusal, searched for within the whole error text.
  const char* error;  // nullptr: installed
  // Looked at only when the package installs. The case that names ZDHKSCRN.DLL sets it, to show
  // that the data file is taken from the list and is not fixed.
  const char16_t* dataFile = u"ZDHKDATA.DLL";
};
// GoogleTest finds this by argument lookup and prints the case by its name; without it a failure
// would show the bytes of the struct.
void PrintTo(const PackageCase& c, std::ostream* os) { *os << c.name; }

// The fixture already brings GoogleTest's Test base, so the parameter comes through
// WithParamInterface; TestWithParam would bring a second Test base.
class PackageListTest : public zdtest::FreshMachine, public ::testing::WithParamInterface<PackageCase> {};

// Changes the first occurrence only. A text that is not found fails the test, so a case cannot go
// on unnoticed with an INF it never changed. The fatal assertion needs a void function and leaves
// only this function, not the test that called it.
void Replace(std::string& text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// Builds a package from the build's files, lets the case edit it and installs it. A case without
// an error must install and give a working printer with the expected data file; the others must be
// refused with their own message and leave neither the driver DLL nor the INF on the machine.
TEST_P(PackageListTest, InstallsWhatTheListNamesOrRefuses) {
  namespace fs = std::filesystem;
  const fs::path package = fs::path(root_) / "package";
  fs::create_directories(package);
  // The INF is not linked, because the edited text is written under that name below; writing
  // through a link would change the build's own file.
  for (const auto& entry : fs::directory_iterator(zdtest::PackageFolder()))
    if (entry.path().filename() != "ZDHK.INF") fs::create_symlink(entry.path(), package / entry.path().filename());
  // Read and written in binary, so the line ends stay as they are; several cases search for text
  // with "\n" on one or both sides.
  std::ifstream in(fs::path(zdtest::PackageFolder()) / "ZDHK.INF", std::ios::binary);
  std::string inf(std::istreambuf_iterator<char>(in), {});
  GetParam().edit(package, inf);
  if (!inf.empty()) std::ofstream(package / "ZDHK.INF", std::ios::binary) << inf;

  std::string error;
  bool installed = zdmachine::InstallDriverPackage(package.string(), error);
  const std::u16string driverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
  if (!GetParam().error) {
    ASSERT_TRUE(installed) << error;
    zdmachine::PrinterSpec spec;
    spec.name = spec.driver = u"VEK CL4100 QC";
    // Installing alone does not show which data file was registered; a printer is needed to ask
    // the spooler for its driver.
    ASSERT_TRUE(zdmachine::AddPrinter(spec, error)) << error;
    std::vector<BYTE> buf = DriverInfo3(u"VEK CL4100 QC");
    ASSERT_FALSE(buf.empty());
    auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
    EXPECT_EQ(std::u16string(info->pDataFile), driverFolder + GetParam().dataFile);
    return;
  }
  EXPECT_FALSE(installed);
  EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
  // Nothing of a refused package is installed.
  EXPECT_EQ(GetFileAttributesW((driverFolder + u"ZDHK_UM.DLL").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\INF\\ZDHK.INF"), INVALID_FILE_ATTRIBUTES);
}

// The last argument turns each case's name into the test's name, so names must be unique and hold
// only letters, digits and underscores. One control character case writes its text as two adjacent
// literals, because a hex escape takes in every hex digit after it and "\x7f2" would be read as a
// single character.
INSTANTIATE_TEST_SUITE_P(
    Packages, PackageListTest,
    ::testing::Values(
        PackageCase{"TheBuildsPackage", [](const auto&, std::string&) {}, nullptr},
        PackageCase{"AListedFileMissing",
                    [](const std::filesystem::path& p, std::string&) { std::filesystem::remove(p / "ZDHKDATA.DLL"); },
                    "lacks ZDHKDATA.DLL, which its installation information ZDHK.INF lists"},
        PackageCase{"NoList", [](const auto&, std::string& inf) { inf.clear(); }, "holds no installation information"},
        PackageCase{"DataFileNotCopied",
                    [](const auto&, std::string& inf) { Replace(inf, "DataFile=ZDHKDATA.DLL", "DataFile=OTHER.DLL"); },
                    "names DataFile OTHER.DLL but does not copy it into the driver folder"},
        PackageCase{"APrintProcessorNotCopied",
                    [](const auto&, std::string& inf) {
                      // Keeps the "name,file" form and changes the file alone, so the check of the
                      // copied files is reached; the next case drops the file to break the form
                      // itself.
                      Replace(inf, "PrintProcessor=ZDHKPP3,ZDHKPP3.DLL", "PrintProcessor=ZDHKPP3,OTHER.DLL");
                    },
                    "names the print processor OTHER.DLL but does not copy it into the print processor folder"},
        PackageCase{"APrintProcessorWithoutItsFile",
                    [](const auto&, std::string& inf) {
                      Replace(inf, "PrintProcessor=ZDHKPP3,ZDHKPP3.DLL", "PrintProcessor=ZDHKPP3");
                    },
                    "names its PrintProcessor not as \"name,file\""},
        PackageCase{"TheDriverListNotCopied",
                    [](const auto&, std::string& inf) { Replace(inf, "\nZDHK.DAT\n", "\n"); },
                    "does not copy ZDHK.DAT, which names the package's drivers, into the driver folder"},
        PackageCase{"APathInTheList",
                    [](const auto&, std::string& inf) { Replace(inf, "\nZDHK.CAP", "\nZDHK.CAP\n..\\..\\x.dll"); },
                    "is not a plain file name"},
        // Names are quoted with their control characters written out, so
        // that a list cannot drive the terminal the refusal is shown on.
        PackageCase{"AControlCharacterInAListedName",
                    [](const auto&, std::string& inf) { Replace(inf, "\nZDHK.CAP", "\nZDHK.CAP\n\x1b]0\x07x.DLL"); },
                    "lists \"\\x1b]0\\x07x.DLL\", which is not a plain file name"},
        PackageCase{"AControlCharacterInAMissingName",
                    [](const auto&, std::string& inf) { Replace(inf, "\nZDHK.CAP", "\nZDHK.CAP\nZD\x7f" "2J.DLL"); },
                    "lacks ZD\\x7f2J.DLL, which"},
        PackageCase{"AControlCharacterInASectionName",
                    [](const auto&, std::string& inf) { Replace(inf, "MonitorFiles=11", "MonitorFiles=\x1b[2J"); },
                    "sends [MonitorFiles] to the folder \\x1b[2J"},
        PackageCase{"AnUnknownDestination",
                    [](const auto&, std::string& inf) { Replace(inf, "MonitorFiles=11", "MonitorFiles=12"); },
                    "sends [MonitorFiles] to the folder 12"},
        // A list longer than any fixed buffer is read whole: the files
        // after the first 32,768 characters are copied too.
        PackageCase{"ADriverFilesSectionOfManyLines",
                    [](const auto&, std::string& inf) {
                      // 5000 lines of 9 characters are 45,000 characters. They go in front of the
                      // section's own lines, so the files the package really needs come after the
                      // 32,768th character. The repeated name must not be refused either.
                      std::string many;
                      for (int i = 0; i < 5000; ++i) many += "ZDHK.CAP\n";
                      Replace(inf, "[DriverFiles]\n", "[DriverFiles]\n" + many);
                    },
                    nullptr},
        PackageCase{"ACopyFilesNamingItsOwnSection",
                    [](const auto&, std::string& inf) {
                      // Puts the section's name second in the list, between names that are valid;
                      // the refusal quotes it in the spelling used here.
                      Replace(inf, "CopyFiles=DriverFiles,", "CopyFiles=DriverFiles,driverinstall,");
                    },
                    "ZDHK.INF names its own section [driverinstall] in CopyFiles"},
        PackageCase{"TheDataFileTheListNames",
                    [](const auto&, std::string& inf) { Replace(inf, "DataFile=ZDHKDATA.DLL", "DataFile=ZDHKSCRN.DLL"); },
                    nullptr, u"ZDHKSCRN.DLL"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every file of the machine (its drive, registry hives and spooler state) by
// path, with its bytes; the folders by path alone.
std::map<std::string, std::string> MachineFiles(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // Relative paths keep the keys independent of where the machine's folder lies.
    const std::string path = fs::relative(it->path(), root).string();
    // The lock files carry no state; they come and go with the calls.
    if (path == "locks" || path.rfind("locks/", 0) == 0) continue;
    if (it->is_directory()) {
      // Indexing the map is enough to add the folder with empty contents. The slash keeps it apart
      // from a file of the same name, so a folder replaced by a file shows as one entry gone and
      // another added.
      files[path + "/"];
      continue;
    }
    std::ifstream in(it->path(), std::ios::binary);
    files[path] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// A package the install refuses, made from the build's in one way, and what
// the refusal says.
struct RefusedCase {
  const char* name;
  // Unlike PackageCase, the edit also gets the machine's folder, so a case can spoil the place the
  // files go to instead of the package.
  std::function<void(const std::filesystem::path& package, std::string& inf, const std::string& machine)> edit;
  const char* error;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedReinstallTest : public zdtest::FreshMachine, public ::testing::WithParamInterface<RefusedCase> {};

// The build's package installed and a printer added; then a package that
// is refused: every file and key of the machine is as it was, and a printer
// added afterwards still gets the package's print processor.
TEST_P(RefusedReinstallTest, LeavesTheEarlierInstallAsItWas) {
  namespace fs = std::filesystem;
  std::string error;
  // The earlier install whose survival is tested; the build's own package must go in without
  // error.
  ASSERT_TRUE(zdmachine::InstallDriverPackage(zdtest::PackageFolder(), error)) << error;
  zdmachine::PrinterSpec spec;
  spec.name = spec.driver = u"VEK CL4100 QC";
  ASSERT_TRUE(zdmachine::AddPrinter(spec, error)) << error;

  // Lies beside the machine's folder, so that the snapshots hold the machine's files alone: a root
  // of /tmp/x gives /tmp/x-package. Being outside the root, it is removed by the test itself.
  const fs::path package = fs::path(root_).parent_path() / (fs::path(root_).filename().string() + "-package");
  fs::create_directories(package);
  for (const auto& entry : fs::directory_iterator(zdtest::PackageFolder()))
    if (entry.path().filename() != "ZDHK.INF") fs::create_symlink(entry.path(), package / entry.path().filename());
  std::ifstream in(fs::path(zdtest::PackageFolder()) / "ZDHK.INF", std::ios::binary);
  std::string inf(std::istreambuf_iterator<char>(in), {});
  GetParam().edit(package, inf, root_);
  std::ofstream(package / "ZDHK.INF", std::ios::binary) << inf;

  // Taken after the edit, since a case may change the machine on purpose; taken earlier, that
  // change would be blamed on the install.
  const std::map<std::string, std::string> before = MachineFiles(root_);
  EXPECT_FALSE(zdmachine::InstallDriverPackage(package.string(), error));
  EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
  // Must come before the printer is added below, which changes the spooler state.
  const std::map<std::string, std::string> after = MachineFiles(root_);
  // Removes the links and not the files they point to, so the build's package stays whole.
  fs::remove_all(package);
  // Finds what went or changed; the loop after it finds what was added. The bytes are compared
  // inside EXPECT_TRUE so that a difference reports the path and does not print whole files.
  for (const auto& [path, bytes] : before) {
    auto it = after.find(path);
    if (it == after.end())
      ADD_FAILURE() << path << " went";
    else
      EXPECT_TRUE(it->second == bytes) << path << " changed";
  }
  for (const auto& [path, bytes] : after)
    if (!before.count(path)) ADD_FAILURE() << path << " was added";

  // Only the name is new; the driver is still the one from the first install. The spooler must
  // still know its print processor after the refusal.
  spec.name = u"Added after the refusal";
  ASSERT_TRUE(zdmachine::AddPrinter(spec, error)) << error;
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(spec.name.data(), &h, nullptr));
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pPrintProcessor), u"ZDHKPP3");
  ClosePrinter(h);
}

INSTANTIATE_TEST_SUITE_P(
    Packages, RefusedReinstallTest,
    ::testing::Values(
        RefusedCase{"AFileMissing",
                    [](const std::filesystem::path& p, std::string&, const std::string&) {
                      std::filesystem::remove(p / "ZDHKSUPP.DLL");
                    },
                    "lacks ZDHKSUPP.DLL, which its installation information ZDHK.INF lists"},
        RefusedCase{"TheDriverListDamaged",
                    [](const std::filesystem::path& p, std::string&, const std::string&) {
                      // The link has to go first: opening it for writing would follow it and
                      // overwrite the build's own ZDHK.DAT.
                      std::filesystem::remove(p / "ZDHK.DAT");
                      // The file is present but has no "[" in it, so there is no section that
                      // could name a driver.
                      std::ofstream(p / "ZDHK.DAT", std::ios::binary) << std::string(1730, '\xd7');
                    },
                    "ZDHK.DAT names no driver"},
        RefusedCase{"AListThatDoesNotMatchTheRoles",
                    [](const auto&, std::string& inf, const std::string&) {
                      Replace(inf, "DataFile=ZDHKDATA.DLL", "DataFile=OTHER.DLL");
                    },
                    "names DataFile OTHER.DLL but does not copy it into the driver folder"},
        RefusedCase{"AListThatNamesASectionItLacks",
                    [](const auto&, std::string& inf, const std::string&) {
                      // Renames the heading only. CopyFiles writes its section names without
                      // brackets, so it still asks for OptionFiles.
                      Replace(inf, "[OptionFiles]", "[OtherFiles]");
                    },
                    "lacks the section [OptionFiles] that CopyFiles names"},
        // The last folder of the list cannot take its file: the files
        // copied before it are taken back.
        RefusedCase{"AFolderThatCannotTakeItsFile",
                    [](const auto&, std::string&, const std::string& machine) {
                      // The print processor folder as it lies on the host's disk, under the
                      // machine's drive folder.
                      const std::filesystem::path folder =
                          std::filesystem::path(machine) / "drive/Windows/System32/spool/prtprocs/x64";
                      // A plain file takes the folder's place, so nothing can be created below it.
                      // The earlier print processor file goes with the folder; that happens before
                      // the first snapshot and so does not count as a change.
                      std::filesystem::remove_all(folder);
                      std::ofstream(folder) << "not a folder";
                    },
                    "cannot"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ToolCase {
  const char* name;
  // Shell text put after the tool's path, so a case can chain further commands. @M stands for a
  // machine folder that does not exist yet, @Z for the tool itself and @P for the build's package.
  std::string args;
  // The exit code of the whole shell line, which need not be the tool's. Cases that check a
  // failing call with "test $? -eq 2" and grep expect 0.
  int exitCode;
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

class MachineToolProgram : public ::testing::TestWithParam<ToolCase> {};

// Runs each command line in a shell with a temporary folder of its own, so that no case sees
// another's machine.
TEST_P(MachineToolProgram, ExitsAsExpected) {
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char tmpl[] = "/tmp/zdtool.XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string cmd = std::string(ZD_BIN_DIR) + "/zdmachine " + GetParam().args;
  size_t at;
  while ((at = cmd.find("@M")) != std::string::npos) cmd.replace(at, 2, dir + "/m");
  while ((at = cmd.find("@Z")) != std::string::npos) cmd.replace(at, 2, std::string(ZD_BIN_DIR) + "/zdmachine");
  // Only the first @P is replaced, while @M and @Z are replaced wherever they occur; a case that
  // needs the package twice would have to turn this into a loop.
  at = cmd.find("@P");
  if (at != std::string::npos) cmd.replace(at, 2, ZD_PACKAGE_DIR);
  // The redirection is added at the end of the text, so in a chained line it covers the last
  // command only.
  int status = std::system((cmd + " >/dev/null 2>&1").c_str());
  // std::system returns a wait status and not the exit code itself: on Linux an exit with 2
  // arrives as 512, and WEXITSTATUS gives the 2 back.
  EXPECT_EQ(WEXITSTATUS(status), GetParam().exitCode) << cmd;
  std::system(("rm -rf " + dir).c_str());
}

// An assignment such as out=$(...) passes on the exit code of the command inside, which is what
// "test $?" then reads. In the loops "exit 3" ends the shell at the first failing round, which
// would otherwise be hidden by a later good one. In the jobs case ${p:+"$p"} gives no argument at
// all for the empty name, so the first round asks for every printer and the second for one.
INSTANTIATE_TEST_SUITE_P(
    Commands, MachineToolProgram,
    ::testing::Values(ToolCase{"Help", "--help", 0}, ToolCase{"NoArguments", "", 2},
                      // A subcommand's --help tells its use and makes no machine.
                      ToolCase{"SubcommandHelp",
                               "create @M && mkdir @M/empty && cd @M/empty && for c in create install show add-printer add-port sample service status jobs restart delete; do "
                               "@Z $c --help | grep -q \"^  $c \" && @Z $c @M/x --help >/dev/null || exit 3; done; "
                               "test -z \"$(ls -A)\"",
                               0},
                      ToolCase{"HelpOfAnUnknownCommand", "frobnicate --help", 1},
                      ToolCase{"UnknownCommandMakesNoMachine", "frobnicate @M; test ! -e @M", 0},
                      ToolCase{"Sample", "sample @M @P", 0}, ToolCase{"MissingPackage", "install @M /nonexistent", 1},
                      // A command given wrongly exits 2 and says what is missing.
                      ToolCase{"AddPrinterWithoutDriver",
                               "create @M && out=$(@Z add-printer @M --name X 2>&1); test $? -eq 2 && echo \"$out\" | "
                               "grep -q 'add-printer needs --name and --driver' && echo \"$out\" | "
                               "grep -q '^usage: zdmachine add-printer MACHINE --name NAME --driver DRIVER'",
                               0},
                      ToolCase{"ShowWithoutMachine",
                               "create @M && out=$(@Z show 2>&1); test $? -eq 2 && echo \"$out\" | grep -q 'show needs the "
                               "MACHINE folder' && echo \"$out\" | grep -q '^usage: zdmachine show MACHINE$'",
                               0},
                      // A command's --help starts with its synopsis, arguments and all.
                      ToolCase{"SubcommandHelpGivesTheArguments",
                               "create @M && @Z sample --help | head -1 | grep -qx 'usage: zdmachine sample MACHINE PACKAGE' && "
                               "@Z service --help | head -2 | tail -1 | "
                               "grep -qx '       zdmachine service MACHINE create NAME PROGRAM'",
                               0},
                      ToolCase{"UnknownCommand", "frobnicate @M", 1},
                      ToolCase{"StatusOfEveryPrinter",
                               "sample @M @P && @Z status @M | grep -q '^VEK CL4100 QC: status 0x00000000 (ready)$'", 0},
                      ToolCase{"StatusOfAnUnknownPrinter", "create @M && @Z status @M Nobody", 1},
                      // A state file a killed writer left half written goes at the next start.
                      ToolCase{"RemovesALeftTemporaryStateFile",
                               "create @M && @Z status @M && touch @M/spooler/state.tmp.99999.1 && "
                               "@Z status @M && test ! -e @M/spooler/state.tmp.99999.1",
                               0},
                      ToolCase{"ShowsADamagedSpoolerState",
                               "create @M && echo damaged > @M/spooler/state && @Z show @M", 1},
                      // A damaged spooler state: the status says so, names the file and what to do.
                      ToolCase{"StatusOfADamagedSpoolerState",
                               "sample @M @P && echo damaged > @M/spooler/state && "
                               "out=$(@Z status @M 2>&1); test $? -eq 1 && echo \"$out\" | "
                               "grep -q \"state file of this machine (.*/m/spooler/state) is damaged, so no printer "
                               "of it can be read: restore the file from a copy, or create the machine again\"",
                               0},
                      // The queues of a damaged spooler state: not an empty machine, nor a missing printer.
                      ToolCase{"JobsOfADamagedSpoolerState",
                               "sample @M @P && echo damaged > @M/spooler/state && "
                               "for p in '' 'VEK CL4100 QC'; do out=$(@Z jobs @M ${p:+\"$p\"} 2>&1); test $? -eq 1 && "
                               "echo \"$out\" | grep -q \"state file of this machine (.*/m/spooler/state) is damaged, "
                               "so no printer of it can be read\" || exit 3; done",
                               0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
