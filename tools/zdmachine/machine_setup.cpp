#include "tools/zdmachine/machine_setup.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/errors.h"
#include "platform/machine.h"
#include "platform/port_monitor.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/utf.h"

namespace fs = std::filesystem;

namespace zdmachine {
namespace {

// The package's fixed roles; every other file of the package is one of the
// driver's dependent files.
constexpr const char16_t* kRenderingPlugin = u"ZDHK_UM.DLL";
constexpr const char16_t* kUserInterfacePlugin = u"ZDHK_UI.DLL";
constexpr const char16_t* kDriverDataFile = u"ZDHKDATA.DLL";
constexpr const char16_t* kDriverDatFile = u"ZDHK.DAT";
constexpr const char16_t* kEnvironment = u"Windows x64";
// The spooler loads language monitors from the system folder.
constexpr const char16_t* kLanguageMonitors[] = {u"ZDDMN085.DLL", u"ZDDMN084.DLL"};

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
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    error = "cannot copy " + from.string() + " to " + to + ": " + ec.message();
    return false;
  }
  return true;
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

bool InstallDriverPackage(const std::string& packageDir, std::string& error) {
  std::error_code ec;
  std::vector<std::u16string> dependents;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(packageDir, ec))
    if (entry.is_regular_file()) files.push_back(entry.path());
  if (ec || files.empty()) {
    error = "no package files in " + packageDir;
    return false;
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::u16string name = platform::FromUtf8(file.filename().string());
    if (!CopyInto(file, InFolder(platform::kDriverDir, name), error)) return false;
    for (const char16_t* monitor : kLanguageMonitors)
      if (platform::NamesEqualNoCase(name, monitor) &&
          !CopyInto(file, InFolder(platform::kSystemDir, name), error))
        return false;
    if (!platform::NamesEqualNoCase(name, kRenderingPlugin) && !platform::NamesEqualNoCase(name, kUserInterfacePlugin) &&
        !platform::NamesEqualNoCase(name, kDriverDataFile))
      dependents.push_back(name);
  }

  // The dependent files as the spooler takes them: a double-zero-ended list.
  std::u16string dependentList;
  for (const auto& name : dependents) {
    dependentList += name;
    dependentList += u'\0';
  }
  dependentList += u'\0';

  std::vector<std::u16string> drivers = InstalledDriverNames();
  if (drivers.empty()) {
    error = "the package's ZDHK.DAT names no driver";
    return false;
  }
  for (std::u16string driver : drivers) {
    std::u16string environment = kEnvironment, driverPath = kRenderingPlugin, dataFile = kDriverDataFile,
                   configFile = kUserInterfacePlugin, datatype = u"RAW";
    DRIVER_INFO_3W info{};
    info.cVersion = 3;
    info.pName = driver.data();
    info.pEnvironment = environment.data();
    info.pDriverPath = driverPath.data();
    info.pDataFile = dataFile.data();
    info.pConfigFile = configFile.data();
    info.pDependentFiles = dependentList.data();
    info.pDefaultDataType = datatype.data();
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) {
      error = ErrorText("AddPrinterDriverW for " + platform::ToUtf8(driver), GetLastError());
      return false;
    }
  }
  return true;
}

bool AddPrinter(const PrinterSpec& spec, std::string& error) {
  std::u16string name = spec.name, driver = spec.driver, port = spec.port, processor = u"winprint", datatype = u"RAW";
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
  if (platform::DumpRegistry(HKEY_LOCAL_MACHINE, nullptr, text) == ERROR_SUCCESS) out += text;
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
