#include "tools/zdmachine/machine_setup.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <tuple>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/utf.h"
#include "platform/spooler/port_monitor.h"
#include "platform/spooler/spooler.h"
#include "platform/system/files.h"
#include "platform/system/ini_file.h"
#include "platform/system/machine.h"
#include "platform/system/profile.h"
#include "platform/system/registry.h"
#include "tools/common/error_meanings.h"

namespace fs = std::filesystem;

namespace zdmachine {
namespace {

constexpr const char16_t* kDriverDatFile = u"ZDHK.DAT";
constexpr const char16_t* kEnvironment = u"Windows x64";
// Installation information is kept in the platform's INF folder.
constexpr const char16_t* kInfFolder = u"C:\\Windows\\INF";
// Destination folder ids of the installation information.
constexpr DWORD kDriverFolderId = 66000;
constexpr DWORD kSystemFolderId = 11;
constexpr DWORD kPrintProcessorFolderId = 55;

std::u16string InFolder(const char16_t* folder, const std::u16string& name) {
  return std::u16string(folder) + u"\\" + name;
}

// The spooler's print processor folder of this machine's environment.
std::u16string PrintProcessorFolder() {
  std::u16string environment = kEnvironment;
  DWORD need = 0;
  GetPrintProcessorDirectoryW(nullptr, environment.data(), 1, nullptr, 0, &need);
  if (!need) return {};
  std::vector<BYTE> buffer(need + 2, 0);
  if (!GetPrintProcessorDirectoryW(nullptr, environment.data(), 1, buffer.data(), need, &need)) return {};
  return reinterpret_cast<const char16_t*>(buffer.data());
}

std::string ErrorText(const std::string& what, DWORD code) {
  return what + " failed with " + ErrorWithMeaning(code);
}

}  // namespace

bool OpenMachine(const std::string& root, std::string& error) {
  std::error_code ec;
  fs::create_directories(root, ec);
  std::string absolute = fs::absolute(root, ec).string();
  if (ec || !PlatformSetMachineRoot(absolute.c_str())) {
    error = "cannot create the machine folder " + root;
    return false;
  }
  return true;
}

namespace {

// A section of ZDHK.DAT that names a driver: every one but the common ones.
bool IsDriverSection(const std::u16string& name) {
  return !platform::NamesEqualNoCase(name, u"Common") && !platform::NamesEqualNoCase(name, u"General");
}

}  // namespace

std::vector<std::u16string> InstalledDriverNames() {
  std::vector<std::u16string> names;
  std::u16string dat = InFolder(platform::kDriverDir, kDriverDatFile);
  // A list that fills the buffer to two characters short of it was cut:
  // read again into one twice the size, so that every driver is named.
  std::vector<WCHAR> buffer(32768);
  DWORD got;
  while ((got = GetPrivateProfileSectionNamesW(buffer.data(), static_cast<DWORD>(buffer.size()), dat.c_str())) ==
             buffer.size() - 2 &&
         buffer.size() < (1u << 30))
    buffer.resize(buffer.size() * 2);
  for (DWORD i = 0; i < got && buffer[i];) {
    std::u16string name(&buffer[i]);
    i += static_cast<DWORD>(name.size()) + 1;
    if (IsDriverSection(name)) names.push_back(name);
  }
  return names;
}

namespace {

// What the package's installation information says it holds.
struct PackageList {
  std::u16string infName;
  std::vector<std::u16string> driverFolderFiles;  // in the list's order, each once
  std::vector<std::u16string> systemFolderFiles;
  std::vector<std::u16string> processorFolderFiles;
  std::u16string driverFile, configFile, dataFile, dataType;
  std::u16string monitorName, monitorFile;  // LanguageMonitor=name,file (none: the driver names no monitor)
  std::u16string processorName, processorFile;  // PrintProcessor=name,file (none: the driver brings none)
};

std::u16string Trimmed(std::u16string_view text) {
  size_t cut = text.find(u';');
  if (cut != std::u16string_view::npos) text = text.substr(0, cut);
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"') text = text.substr(1, text.size() - 2);
  return std::u16string(text);
}

// A name the package gives, as a message quotes it: its control characters
// (a list may hold escape sequences that would drive the terminal) written
// as \xNN, every other character as it is.
std::string Quoted(std::u16string_view text) {
  std::string out;
  std::u16string plain;
  auto flush = [&] {
    out += platform::ToUtf8(plain);
    plain.clear();
  };
  for (char16_t c : text) {
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
      flush();
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(c));
      out += hex;
    } else {
      plain += c;
    }
  }
  flush();
  return out;
}

std::vector<std::u16string> CommaItems(std::u16string_view text) {
  std::vector<std::u16string> items;
  while (true) {
    size_t comma = text.find(u',');
    std::u16string item = Trimmed(text.substr(0, comma));
    if (!item.empty()) items.push_back(item);
    if (comma == std::u16string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return items;
}

// A file of the package: a bare name, never a path that could lead out of
// the package or the destination folder.
bool PlainFileName(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name)
    if (c == u'\\' || c == u'/' || c == u':' || c < 0x20) return false;
  return true;
}

bool Contains(const std::vector<std::u16string>& names, const std::u16string& name) {
  for (const std::u16string& n : names)
    if (platform::NamesEqualNoCase(n, name)) return true;
  return false;
}

std::u16string Value(const platform::IniFile& inf, std::u16string_view section, std::u16string_view key) {
  std::u16string value;
  inf.FindValue(section, key, value);
  return Trimmed(value);
}

// The installation information of a file, read as the profile functions
// read it; empty when the file cannot be read.
platform::IniFile ReadInf(const std::string& linuxPath) {
  std::string bytes;
  if (!platform::ReadWholeFile(linuxPath, bytes)) bytes.clear();
  return platform::IniFile::FromBytes(bytes);
}

// Reads the package's installation information inf.
bool ReadPackageList(const platform::IniFile& inf, PackageList& list, std::string& error) {
  const std::string name = Quoted(list.infName);
  std::u16string copyFiles = Value(inf, u"DriverInstall", u"CopyFiles");
  std::u16string dataSection = Value(inf, u"DriverInstall", u"DataSection");
  if (copyFiles.empty() || dataSection.empty()) {
    error = name + " has no [DriverInstall] section with CopyFiles and DataSection";
    return false;
  }
  list.driverFile = Value(inf, dataSection, u"DriverFile");
  list.configFile = Value(inf, dataSection, u"ConfigFile");
  list.dataFile = Value(inf, dataSection, u"DataFile");
  list.dataType = Value(inf, dataSection, u"DefaultDataType");
  if (list.dataType.empty()) list.dataType = u"RAW";
  // The language monitor and the print processor, each "name,file" (or none).
  for (const auto& [key, itemName, itemFile] :
       {std::tuple{u"LanguageMonitor", &list.monitorName, &list.monitorFile},
        std::tuple{u"PrintProcessor", &list.processorName, &list.processorFile}}) {
    std::u16string value = Value(inf, dataSection, key);
    if (value.empty()) continue;
    std::vector<std::u16string> items = CommaItems(value);
    if (items.size() != 2 || items[0].empty() || items[1].empty()) {
      error = name + " names its " + platform::ToUtf8(key) + " not as \"name,file\"";
      return false;
    }
    *itemName = items[0];
    *itemFile = items[1];
  }
  for (const auto& [key, value] : {std::pair{"DriverFile", &list.driverFile}, std::pair{"ConfigFile", &list.configFile},
                                   std::pair{"DataFile", &list.dataFile}}) {
    if (value->empty()) {
      error = name + " names no " + key + " in [" + Quoted(dataSection) + "]";
      return false;
    }
  }
  std::u16string defaultDir = Value(inf, u"DestinationDirs", u"DefaultDestDir");
  for (const std::u16string& section : CommaItems(copyFiles)) {
    const std::string printable = Quoted(section);
    // The install section holds directives, not files: named in its own
    // CopyFiles, its lines would be taken for files to copy.
    if (platform::NamesEqualNoCase(section, u"DriverInstall")) {
      error = name + " names its own section [" + printable +
              "] in CopyFiles, which must name only sections that list files: remove it from CopyFiles";
      return false;
    }
    std::u16string dir = Value(inf, u"DestinationDirs", section);
    if (dir.empty()) dir = defaultDir.empty() ? u"66000" : defaultDir;
    std::string id = Quoted(dir);
    std::vector<std::u16string>* into = nullptr;
    if (id == std::to_string(kDriverFolderId)) into = &list.driverFolderFiles;
    if (id == std::to_string(kSystemFolderId)) into = &list.systemFolderFiles;
    if (id == std::to_string(kPrintProcessorFolderId)) into = &list.processorFolderFiles;
    if (!into) {
      error = name + " sends [" + printable + "] to the folder " + id + ", which this machine does not have";
      return false;
    }
    if (!inf.HasSection(section)) {
      error = name + " lacks the section [" + printable + "] that CopyFiles names";
      return false;
    }
    const std::vector<std::u16string> lines = inf.SectionLines(section);
    for (const std::u16string& line : lines) {
      // A line may carry more items (source name, flags): the first names
      // the file.
      std::vector<std::u16string> items = CommaItems(line);
      if (items.empty()) continue;
      if (!PlainFileName(items[0])) {
        error = name + " lists \"" + Quoted(items[0]) + "\", which is not a plain file name";
        return false;
      }
      if (!Contains(*into, items[0])) into->push_back(items[0]);
    }
  }
  for (const auto& [key, value] : {std::pair{"DriverFile", &list.driverFile}, std::pair{"ConfigFile", &list.configFile},
                                   std::pair{"DataFile", &list.dataFile}}) {
    if (!PlainFileName(*value) || !Contains(list.driverFolderFiles, *value)) {
      error = name + " names " + key + " " + Quoted(*value) +
              " but does not copy it into the driver folder";
      return false;
    }
  }
  // The drivers the package installs are the ones its ZDHK.DAT names in
  // the driver folder: a list that does not copy it would register the
  // drivers of an earlier package, or none.
  if (!Contains(list.driverFolderFiles, kDriverDatFile)) {
    error = name + " does not copy " + platform::ToUtf8(kDriverDatFile) +
            ", which names the package's drivers, into the driver folder";
    return false;
  }
  if (!list.monitorFile.empty() && (!PlainFileName(list.monitorFile) || !Contains(list.systemFolderFiles, list.monitorFile))) {
    error = name + " names the language monitor " + Quoted(list.monitorFile) +
            " but does not copy it into the system folder";
    return false;
  }
  if (!list.processorFile.empty() &&
      (!PlainFileName(list.processorFile) || !Contains(list.processorFolderFiles, list.processorFile))) {
    error = name + " names the print processor " + Quoted(list.processorFile) +
            " but does not copy it into the print processor folder";
    return false;
  }
  return true;
}

// The one file of the package folder whose name ends in ".INF".
bool FindPackageList(const std::string& packageDir, fs::path& inf, std::string& error) {
  std::error_code ec;
  int found = 0;
  for (const auto& entry : fs::directory_iterator(packageDir, ec)) {
    std::u16string file = platform::FromUtf8(entry.path().filename().string());
    if (!entry.is_regular_file() || file.size() <= 4 ||
        !platform::NamesEqualNoCase(std::u16string_view(file).substr(file.size() - 4), u".INF"))
      continue;
    inf = entry.path();
    ++found;
  }
  if (ec || found == 0) {
    error = "the package " + packageDir + " holds no installation information (a .INF file listing its files)";
    return false;
  }
  if (found > 1) {
    error = "the package " + packageDir + " holds more than one .INF file";
    return false;
  }
  return true;
}

// The package's files, read once: a listed name is matched without regard
// to case, as the platform matches names.
struct PackageFiles {
  std::vector<fs::path> paths;
  std::vector<std::u16string> names;

  explicit PackageFiles(const std::string& packageDir) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(packageDir, ec)) {
      if (!entry.is_regular_file()) continue;
      paths.push_back(entry.path());
      names.push_back(platform::FromUtf8(entry.path().filename().string()));
    }
  }

  bool Find(const std::u16string& name, fs::path& file) const {
    for (size_t i = 0; i < names.size(); ++i) {
      if (platform::NamesEqualNoCase(names[i], name)) {
        file = paths[i];
        return true;
      }
    }
    return false;
  }
};

// The drivers a ZDHK.DAT names.
std::vector<std::u16string> DriverNames(const platform::IniFile& dat) {
  std::vector<std::u16string> names;
  for (const std::u16string& name : dat.SectionNames())
    if (IsDriverSection(name)) names.push_back(name);
  return names;
}

// The files of an install: each copied beside its place first, then all
// moved into place together. The files they replace are kept beside until
// the install is through, so that a later failure puts them back. A name
// of the list never holds ':', so the names beside never meet a listed one.
class StagedFiles {
 public:
  StagedFiles() = default;
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;
  ~StagedFiles() {
    if (!done_) Abort();
  }

  // Copies `from` beside the file of platformPath, making its folder when
  // missing.
  bool Stage(const fs::path& from, const std::u16string& platformPath, std::string& error) {
    std::string to;
    DWORD code = 0;
    if (!platform::MapPath(platformPath, to, code)) {
      error = "cannot map " + Quoted(platformPath);
      return false;
    }
    std::error_code ec;
    const fs::path folder = fs::path(to).parent_path();
    if (!fs::is_directory(folder, ec)) {
      // The outermost folder made, so that a refusal takes all of them away.
      fs::path outer = folder;
      while (!fs::exists(outer.parent_path(), ec) && outer.has_parent_path()) outer = outer.parent_path();
      if (!fs::create_directories(folder, ec) || ec) {
        error = "cannot make the folder " + folder.string() + ": " + ec.message();
        return false;
      }
      madeFolders_.push_back(outer);
    }
    File file{to, to + ":new", to + ":old"};
    fs::copy_file(from, file.staged, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      fs::remove(file.staged, ec);
      error = "cannot copy " + from.string() + " to " + to + ": " + ec.message();
      return false;
    }
    files_.push_back(std::move(file));
    return true;
  }

  // Moves every staged file into place (a file loaded from the old one
  // keeps its own pages: the old file is renamed, never written over). On a
  // failure what moved goes back and false comes with error.
  bool Commit(std::string& error) {
    std::error_code ec;
    for (File& f : files_) {
      f.hadOld = fs::exists(f.target, ec);
      if (f.hadOld) fs::rename(f.target, f.kept, ec);
      if (!ec) fs::rename(f.staged, f.target, ec);
      if (ec) {
        error = "cannot move " + f.staged + " into place: " + ec.message();
        if (f.hadOld && !fs::exists(f.target)) fs::rename(f.kept, f.target, ec);
        f.hadOld = false;
        Undo();
        return false;
      }
      f.moved = true;
    }
    return true;
  }

  // Puts back the files an install replaced and takes away the ones it
  // added; false, for the caller's refusal.
  bool Undo() {
    std::error_code ec;
    for (File& f : files_) {
      if (f.moved) {
        if (f.hadOld)
          fs::rename(f.kept, f.target, ec);
        else
          fs::remove(f.target, ec);
        f.moved = false;
      }
    }
    Abort();
    return false;
  }

  // The install is through: the replaced files go.
  void Keep() {
    std::error_code ec;
    for (const File& f : files_)
      if (f.moved && f.hadOld) fs::remove(f.kept, ec);
    done_ = true;
  }

 private:
  struct File {
    std::string target, staged, kept;
    bool hadOld = false, moved = false;
  };

  void Abort() {
    std::error_code ec;
    for (const File& f : files_)
      if (!f.moved) fs::remove(f.staged, ec);
    for (const fs::path& folder : madeFolders_) fs::remove_all(folder, ec);
    madeFolders_.clear();
    done_ = true;
  }

  std::vector<File> files_;
  std::vector<fs::path> madeFolders_;
  bool done_ = false;
};

}  // namespace

bool InstallDriverPackage(const std::string& packageDir, std::string& error) {
  // The whole package is checked before anything of the machine changes:
  // its installation information, every file it lists and the drivers its
  // ZDHK.DAT names. A refused package leaves an earlier install as it was.
  fs::path infSource;
  if (!FindPackageList(packageDir, infSource, error)) return false;
  PackageList list;
  list.infName = platform::FromUtf8(infSource.filename().string());
  if (!ReadPackageList(ReadInf(infSource.string()), list, error)) return false;

  // Every listed file must be in the package.
  std::vector<std::pair<fs::path, std::u16string>> copies;  // package file, platform path
  std::string missing;
  const PackageFiles packageFiles(packageDir);
  auto plan = [&](const std::vector<std::u16string>& names, const std::u16string& folder) {
    for (const std::u16string& name : names) {
      fs::path file;
      if (packageFiles.Find(name, file))
        copies.emplace_back(file, InFolder(folder.c_str(), name));
      else
        missing += (missing.empty() ? "" : ", ") + Quoted(name);
    }
  };
  plan(list.driverFolderFiles, platform::kDriverDir);
  plan(list.systemFolderFiles, platform::kSystemDir);
  const std::u16string processorFolder = PrintProcessorFolder();
  if (!list.processorFolderFiles.empty()) {
    if (processorFolder.empty()) {
      error = "this machine's spooler names no print processor folder";
      return false;
    }
    plan(list.processorFolderFiles, processorFolder);
  }
  if (!missing.empty()) {
    error = "the package " + packageDir + " lacks " + missing + ", which its installation information " +
            Quoted(list.infName) + " lists";
    return false;
  }
  // The drivers the package installs, from its own ZDHK.DAT: one that names
  // none is damaged (or not the driver list at all).
  fs::path datSource;
  packageFiles.Find(kDriverDatFile, datSource);
  const std::vector<std::u16string> drivers = DriverNames(ReadInf(datSource.string()));
  if (drivers.empty()) {
    error = "the package's " + Quoted(datSource.filename().u16string()) +
            " names no driver (it is damaged or not a driver list): take the file from the build's package";
    return false;
  }
  copies.emplace_back(infSource, InFolder(kInfFolder, list.infName));

  // Every file copied beside its place first; only when all are there do
  // they take their places, so a copy that fails changes nothing.
  StagedFiles staged;
  for (const auto& [file, target] : copies)
    if (!staged.Stage(file, target, error)) return false;
  if (!staged.Commit(error)) return false;

  // The dependent files as the spooler takes them: a double-zero-ended list
  // of every driver-folder file that has no role of its own.
  std::u16string dependentList;
  for (const std::u16string& name : list.driverFolderFiles) {
    if (platform::NamesEqualNoCase(name, list.driverFile) || platform::NamesEqualNoCase(name, list.configFile) ||
        platform::NamesEqualNoCase(name, list.dataFile))
      continue;
    dependentList += name;
    dependentList += u'\0';
  }
  dependentList += u'\0';

  // The language monitor the drivers name, registered for the spooler to
  // load from the system folder.
  if (!list.monitorName.empty()) {
    DWORD e = platform::AddLanguageMonitor(list.monitorName, list.monitorFile);
    if (e != ERROR_SUCCESS) {
      error = ErrorText("registering the language monitor " + Quoted(list.monitorName), e);
      return staged.Undo();
    }
  }

  // The print processor the drivers bring, for their printers to choose.
  if (!list.processorName.empty()) {
    std::u16string file = list.processorFile, processorName = list.processorName, environment = kEnvironment;
    if (!AddPrintProcessorW(nullptr, environment.data(), file.data(), processorName.data()) &&
        GetLastError() != ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED) {
      error = ErrorText("registering the print processor " + Quoted(list.processorName), GetLastError());
      return staged.Undo();
    }
  }

  for (std::u16string driver : drivers) {
    std::u16string environment = kEnvironment, driverPath = list.driverFile, dataFile = list.dataFile,
                   configFile = list.configFile, datatype = list.dataType, monitorName = list.monitorName;
    DRIVER_INFO_3W info{};
    info.cVersion = 3;
    info.pName = driver.data();
    info.pEnvironment = environment.data();
    info.pDriverPath = driverPath.data();
    info.pDataFile = dataFile.data();
    info.pConfigFile = configFile.data();
    info.pDependentFiles = dependentList.data();
    info.pDefaultDataType = datatype.data();
    info.pMonitorName = monitorName.empty() ? nullptr : monitorName.data();
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) {
      error = ErrorText("AddPrinterDriverW for " + Quoted(driver), GetLastError());
      return staged.Undo();
    }
  }
  staged.Keep();
  return true;
}

namespace {

// The print processor an installer gives a new printer: the one the
// installed package's information names for its drivers when it is
// registered, else the built-in one.
std::u16string PrintProcessorForPrinters() {
  std::string folder;
  DWORD code = 0;
  std::error_code ec;
  if (platform::MapPath(kInfFolder, folder, code)) {
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      std::u16string file = platform::FromUtf8(entry.path().filename().string());
      if (file.size() <= 4 || !platform::NamesEqualNoCase(std::u16string_view(file).substr(file.size() - 4), u".INF"))
        continue;
      const platform::IniFile inf = ReadInf(entry.path().string());
      std::u16string dataSection = Value(inf, u"DriverInstall", u"DataSection");
      std::vector<std::u16string> items = CommaItems(Value(inf, dataSection, u"PrintProcessor"));
      if (items.size() != 2) continue;
      DWORD need = 0, count = 0;
      EnumPrintProcessorsW(nullptr, nullptr, 1, nullptr, 0, &need, &count);
      std::vector<BYTE> buffer(need + 1);
      if (!need || !EnumPrintProcessorsW(nullptr, nullptr, 1, buffer.data(), need, &need, &count)) continue;
      const auto* list = reinterpret_cast<const PRINTPROCESSOR_INFO_1W*>(buffer.data());
      for (DWORD i = 0; i < count; ++i)
        if (list[i].pName && platform::NamesEqualNoCase(list[i].pName, items[0])) return items[0];
    }
  }
  return u"winprint";
}

}  // namespace

bool AddPrinter(const PrinterSpec& spec, std::string& error) {
  std::u16string name = spec.name, driver = spec.driver, port = spec.port, processor = PrintProcessorForPrinters(),
                 datatype = u"RAW";
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  info.pShareName = spec.shared ? name.data() : nullptr;
  info.pPortName = port.data();
  info.pDriverName = driver.data();
  info.pPrintProcessor = processor.data();
  info.pDatatype = datatype.data();
  info.Attributes = PRINTER_ATTRIBUTE_LOCAL | (spec.shared ? PRINTER_ATTRIBUTE_SHARED : 0);
  info.Priority = 1;
  HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (!printer) {
    error = ErrorText("AddPrinterW for " + platform::ToUtf8(name), GetLastError());
    return false;
  }
  ClosePrinter(printer);
  return true;
}

bool AddPort(const PortSpec& spec, std::string& error) {
  platform::PortDefinition port;
  port.name = spec.name;
  if (!spec.tcp.empty()) {
    size_t colon = spec.tcp.rfind(':');
    char* end = nullptr;
    unsigned long number = colon == std::string::npos ? 0 : strtoul(spec.tcp.c_str() + colon + 1, &end, 10);
    if (colon == std::string::npos || colon == 0 || !end || *end || number == 0 || number > 65535) {
      error = "--tcp needs HOST:PORT, not " + spec.tcp;
      return false;
    }
    port.kind = platform::PortKind::Tcp;
    port.host = spec.tcp.substr(0, colon);
    port.tcpPort = static_cast<DWORD>(number);
  } else {
    port.kind = platform::LocalPortKind(spec.name);
    port.device = spec.device;
  }
  DWORD code = platform::AddPort(port);
  if (code != ERROR_SUCCESS) {
    error = ErrorText("adding the port " + platform::ToUtf8(spec.name), code);
    return false;
  }
  return true;
}

bool HasPort(const std::u16string& name) {
  platform::PortDefinition port;
  return platform::FindPort(name, port);
}

std::string DescribePorts() {
  std::string out;
  for (const platform::PortDefinition& port : platform::ListPorts()) {
    out += "  " + platform::ToUtf8(port.name) + "  ";
    switch (port.kind) {
      case platform::PortKind::Tcp: out += "standard TCP/IP port to " + port.host + ":" + std::to_string(port.tcpPort); break;
      case platform::PortKind::File: out += "print to file"; break;
      default: out += "local port on " + platform::LocalDevicePath(port);
    }
    out += "\n";
  }
  return out;
}

std::string DescribeMachine() {
  std::string out = "machine: " + platform::MachineRoot() + "\n\n";
  out += platform::DumpSpoolerState();
  out += "\nregistry HKEY_LOCAL_MACHINE:\n";
  std::string text;
  if (LONG error = platform::DumpRegistry(HKEY_LOCAL_MACHINE, nullptr, text); error == ERROR_SUCCESS)
    out += text;
  else
    out += "  cannot be read from " + platform::RegistryHivePath(HKEY_LOCAL_MACHINE) + " (error " +
           std::to_string(error) + ")\n";
  for (const std::u16string& user : platform::RegistryUserNames()) {
    out += "\nregistry HKEY_CURRENT_USER of " + platform::ToUtf8(user) + ":\n";
    std::u16string saved = platform::CurrentUserName();
    platform::SetCurrentUserName(user);
    text.clear();
    if (platform::DumpRegistry(HKEY_CURRENT_USER, nullptr, text) == ERROR_SUCCESS) out += text;
    platform::SetCurrentUserName(saved);
  }
  out += "\nfiles:\n";
  std::string drive;
  DWORD code = 0;
  platform::MapPath(u"C:\\", drive, code);
  std::error_code ec;
  std::vector<std::string> lines;
  for (auto it = fs::recursive_directory_iterator(drive, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string rel = fs::relative(it->path(), drive, ec).string();
    std::replace(rel.begin(), rel.end(), '/', '\\');
    lines.push_back("  C:\\" + rel + "  (" + std::to_string(it->file_size()) + " bytes)\n");
  }
  std::sort(lines.begin(), lines.end());
  for (const auto& line : lines) out += line;
  return out;
}

}  // namespace zdmachine
