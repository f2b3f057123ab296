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
#include "platform/system/machine.h"
#include "platform/system/profile.h"
#include "platform/system/registry.h"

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

bool CopyInto(const fs::path& from, const std::u16string& platformPath, std::string& error) {
  std::string to;
  DWORD code = 0;
  if (!platform::MapPath(platformPath, to, code)) {
    error = "cannot map " + platform::ToUtf8(platformPath);
    return false;
  }
  // A new file beside the old one, then renamed over it: a module of the
  // old file that a process has loaded keeps its own pages (writing the old
  // file in place would change the code and data under it).
  std::error_code ec;
  const std::string staged = to + ".new";
  fs::copy_file(from, staged, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(staged, to, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(staged, ignored);
    error = "cannot copy " + from.string() + " to " + to + ": " + ec.message();
    return false;
  }
  return true;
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
  return what + " failed with error " + std::to_string(code);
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

std::vector<std::u16string> InstalledDriverNames() {
  std::vector<std::u16string> names;
  std::u16string dat = InFolder(platform::kDriverDir, kDriverDatFile);
  std::vector<WCHAR> buffer(32768);
  DWORD got = GetPrivateProfileSectionNamesW(buffer.data(), static_cast<DWORD>(buffer.size()), dat.c_str());
  for (DWORD i = 0; i < got && buffer[i];) {
    std::u16string name(&buffer[i]);
    i += static_cast<DWORD>(name.size()) + 1;
    if (!platform::NamesEqualNoCase(name, u"Common") && !platform::NamesEqualNoCase(name, u"General"))
      names.push_back(name);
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

std::u16string Value(const std::u16string& inf, const char16_t* section, const char16_t* key) {
  std::vector<WCHAR> buffer(1024);
  GetPrivateProfileStringW(section, key, u"", buffer.data(), static_cast<DWORD>(buffer.size()), inf.c_str());
  return Trimmed(buffer.data());
}

// The names of the sections of inf.
std::vector<std::u16string> SectionNames(const std::u16string& inf) {
  std::vector<WCHAR> buffer(32768);
  DWORD got = GetPrivateProfileSectionNamesW(buffer.data(), static_cast<DWORD>(buffer.size()), inf.c_str());
  std::vector<std::u16string> names;
  for (DWORD i = 0; i < got && buffer[i];) {
    names.emplace_back(&buffer[i]);
    i += static_cast<DWORD>(names.back().size()) + 1;
  }
  return names;
}

// The lines of a section; false when the section is missing (not among
// `names`, the file's sections).
bool SectionLines(const std::u16string& inf, const std::vector<std::u16string>& names, const std::u16string& section,
                  std::vector<std::u16string>& lines) {
  if (!Contains(names, section)) return false;
  std::vector<WCHAR> buffer(32768);
  DWORD got = GetPrivateProfileSectionW(section.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()), inf.c_str());
  for (DWORD i = 0; i < got && buffer[i];) {
    std::u16string line(&buffer[i]);
    i += static_cast<DWORD>(line.size()) + 1;
    lines.push_back(line);
  }
  return true;
}

// Reads the installed installation information inf.
bool ReadPackageList(const std::u16string& inf, PackageList& list, std::string& error) {
  const std::string name = platform::ToUtf8(list.infName);
  std::u16string copyFiles = Value(inf, u"DriverInstall", u"CopyFiles");
  std::u16string dataSection = Value(inf, u"DriverInstall", u"DataSection");
  if (copyFiles.empty() || dataSection.empty()) {
    error = name + " has no [DriverInstall] section with CopyFiles and DataSection";
    return false;
  }
  list.driverFile = Value(inf, dataSection.c_str(), u"DriverFile");
  list.configFile = Value(inf, dataSection.c_str(), u"ConfigFile");
  list.dataFile = Value(inf, dataSection.c_str(), u"DataFile");
  list.dataType = Value(inf, dataSection.c_str(), u"DefaultDataType");
  if (list.dataType.empty()) list.dataType = u"RAW";
  // The language monitor and the print processor, each "name,file" (or none).
  for (const auto& [key, itemName, itemFile] :
       {std::tuple{u"LanguageMonitor", &list.monitorName, &list.monitorFile},
        std::tuple{u"PrintProcessor", &list.processorName, &list.processorFile}}) {
    std::u16string value = Value(inf, dataSection.c_str(), key);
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
      error = name + " names no " + key + " in [" + platform::ToUtf8(dataSection) + "]";
      return false;
    }
  }
  std::u16string defaultDir = Value(inf, u"DestinationDirs", u"DefaultDestDir");
  const std::vector<std::u16string> sections = SectionNames(inf);
  for (const std::u16string& section : CommaItems(copyFiles)) {
    const std::string printable = platform::ToUtf8(section);
    std::u16string dir = Value(inf, u"DestinationDirs", section.c_str());
    if (dir.empty()) dir = defaultDir.empty() ? u"66000" : defaultDir;
    std::string id = platform::ToUtf8(dir);
    std::vector<std::u16string>* into = nullptr;
    if (id == std::to_string(kDriverFolderId)) into = &list.driverFolderFiles;
    if (id == std::to_string(kSystemFolderId)) into = &list.systemFolderFiles;
    if (id == std::to_string(kPrintProcessorFolderId)) into = &list.processorFolderFiles;
    if (!into) {
      error = name + " sends [" + printable + "] to the folder " + id + ", which this machine does not have";
      return false;
    }
    std::vector<std::u16string> lines;
    if (!SectionLines(inf, sections, section, lines)) {
      error = name + " lacks the section [" + printable + "] that CopyFiles names";
      return false;
    }
    for (const std::u16string& line : lines) {
      // A line may carry more items (source name, flags): the first names
      // the file.
      std::vector<std::u16string> items = CommaItems(line);
      if (items.empty()) continue;
      if (!PlainFileName(items[0])) {
        error = name + " lists \"" + platform::ToUtf8(items[0]) + "\", which is not a plain file name";
        return false;
      }
      if (!Contains(*into, items[0])) into->push_back(items[0]);
    }
  }
  for (const auto& [key, value] : {std::pair{"DriverFile", &list.driverFile}, std::pair{"ConfigFile", &list.configFile},
                                   std::pair{"DataFile", &list.dataFile}}) {
    if (!PlainFileName(*value) || !Contains(list.driverFolderFiles, *value)) {
      error = name + " names " + key + " " + platform::ToUtf8(*value) +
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
    error = name + " names the language monitor " + platform::ToUtf8(list.monitorFile) +
            " but does not copy it into the system folder";
    return false;
  }
  if (!list.processorFile.empty() &&
      (!PlainFileName(list.processorFile) || !Contains(list.processorFolderFiles, list.processorFile))) {
    error = name + " names the print processor " + platform::ToUtf8(list.processorFile) +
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

}  // namespace

bool InstallDriverPackage(const std::string& packageDir, std::string& error) {
  // The installation information first, into the platform's INF folder,
  // where it is read from.
  fs::path infSource;
  if (!FindPackageList(packageDir, infSource, error)) return false;
  PackageList list;
  list.infName = platform::FromUtf8(infSource.filename().string());
  std::string infFolder;
  DWORD code = 0;
  std::error_code ec;
  if (!platform::MapPath(kInfFolder, infFolder, code) || (fs::create_directories(infFolder, ec), ec)) {
    error = "cannot make the folder " + platform::ToUtf8(kInfFolder);
    return false;
  }
  const std::u16string inf = InFolder(kInfFolder, list.infName);
  if (!CopyInto(infSource, inf, error)) return false;
  auto refuse = [&]() {
    DeleteFileW(inf.c_str());
    return false;
  };
  if (!ReadPackageList(inf, list, error)) return refuse();

  // Every listed file must be in the package before anything is copied.
  std::vector<std::pair<fs::path, std::u16string>> copies;  // package file, platform path
  std::string missing;
  const PackageFiles packageFiles(packageDir);
  auto plan = [&](const std::vector<std::u16string>& names, const char16_t* folder) {
    for (const std::u16string& name : names) {
      fs::path file;
      if (packageFiles.Find(name, file))
        copies.emplace_back(file, InFolder(folder, name));
      else
        missing += (missing.empty() ? "" : ", ") + platform::ToUtf8(name);
    }
  };
  plan(list.driverFolderFiles, platform::kDriverDir);
  plan(list.systemFolderFiles, platform::kSystemDir);
  const std::u16string processorFolder = PrintProcessorFolder();
  if (!list.processorFolderFiles.empty()) {
    std::string folder;
    DWORD folderCode = 0;
    if (processorFolder.empty() || !platform::MapPath(processorFolder, folder, folderCode) ||
        (fs::create_directories(folder, ec), ec)) {
      error = "cannot make the print processor folder " + platform::ToUtf8(processorFolder);
      return refuse();
    }
    plan(list.processorFolderFiles, processorFolder.c_str());
  }
  if (!missing.empty()) {
    error = "the package " + packageDir + " lacks " + missing + ", which its installation information " +
            platform::ToUtf8(list.infName) + " lists";
    return refuse();
  }
  for (const auto& [file, target] : copies)
    if (!CopyInto(file, target, error)) return refuse();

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
      error = ErrorText("registering the language monitor " + platform::ToUtf8(list.monitorName), e);
      return refuse();
    }
  }

  // The print processor the drivers bring, for their printers to choose.
  if (!list.processorName.empty()) {
    std::u16string file = list.processorFile, processorName = list.processorName, environment = kEnvironment;
    if (!AddPrintProcessorW(nullptr, environment.data(), file.data(), processorName.data()) &&
        GetLastError() != ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED) {
      error = ErrorText("registering the print processor " + platform::ToUtf8(list.processorName), GetLastError());
      return refuse();
    }
  }

  std::vector<std::u16string> drivers = InstalledDriverNames();
  if (drivers.empty()) {
    error = "the package's ZDHK.DAT names no driver";
    return refuse();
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
      error = ErrorText("AddPrinterDriverW for " + platform::ToUtf8(driver), GetLastError());
      return refuse();
    }
  }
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
      const std::u16string inf = InFolder(kInfFolder, file);
      std::u16string dataSection = Value(inf, u"DriverInstall", u"DataSection");
      std::vector<std::u16string> items = CommaItems(Value(inf, dataSection.c_str(), u"PrintProcessor"));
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
