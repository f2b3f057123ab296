// The spooler's calls into a driver's configuration module: the printer
// events of AddPrinter and SetPrinter, the upgrade of the printers of a
// replaced driver and the driver event of a deleted one (see spooler.h).
#include "platform/spooler/events.h"

#include <atomic>

#include "platform/system/module.h"

namespace {
// Loads a driver's configuration module, looks up one exported entry point by name, calls it and
// unloads the module again. ConfigModule ties the load to one call, and g_driverEvents gates it:
// while the flag is off nothing is loaded, Find answers null and the three calls return as they do
// for a module without that entry point. The entry points take writable pointers, so the strings
// are copied into locals that live until the call returns.
std::atomic<bool> g_driverEvents{true};
}  // namespace

PLATFORM_API void PlatformSetDriverEvents(BOOL enabled) { g_driverEvents = enabled != FALSE; }

namespace platform {
namespace spool {
namespace {

using PrinterEventProc = BOOL(WINAPI*)(LPWSTR, INT, DWORD, LPARAM);
using UpgradePrinterProc = BOOL(WINAPI*)(DWORD, LPBYTE);
using DriverEventProc = BOOL(WINAPI*)(DWORD, DWORD, LPBYTE, LPARAM);

// The configuration module loaded for one call.
class ConfigModule {
 public:
  explicit ConfigModule(const std::u16string& path) {
    // The flag is read once, here, so switching it off during a call does not unload a module
    // already in use.
    if (!path.empty() && g_driverEvents) module_ = LoadLibraryW(path.c_str());
  }
  ~ConfigModule() {
    // A pointer answered by Find must not be called after this, so the ConfigModule has to outlive
    // the call.
    if (module_) FreeLibrary(module_);
  }
  // A copy would free the same module reference a second time.
  ConfigModule(const ConfigModule&) = delete;
  ConfigModule& operator=(const ConfigModule&) = delete;
  template <typename Proc>
  Proc Find(const char* name) const {
    return module_ ? reinterpret_cast<Proc>(GetProcAddress(module_, name)) : nullptr;
  }

 private:
  HMODULE module_ = nullptr;
};

}  // namespace

bool CallPrinterEvent(const std::u16string& configFile, const std::u16string& printerName, INT event, DWORD flags,
                      LPARAM lParam, BOOL& answer) {
  ConfigModule module(configFile);
  auto proc = module.Find<PrinterEventProc>("DrvPrinterEvent");
  if (!proc) return false;
  std::u16string name = printerName;
  // Cleared after the load and the lookup, which can leave an error of their own that would pass
  // for the module's.
  SetLastError(ERROR_SUCCESS);
  answer = proc(name.data(), event, flags, lParam);
  return true;
}

void CallUpgradePrinter(const std::u16string& configFile, const std::u16string& printerName,
                        const std::u16string& oldDriverDirectory) {
  ConfigModule module(configFile);
  auto proc = module.Find<UpgradePrinterProc>("DrvUpgradePrinter");
  if (!proc) return;
  std::u16string name = printerName, folder = oldDriverDirectory;
  DRIVER_UPGRADE_INFO_1 info{name.data(), folder.data()};
  proc(1, reinterpret_cast<LPBYTE>(&info));
}

void CallDriverDeleteEvent(const Driver& driver) {
  ConfigModule module(driver.configFile);
  auto proc = module.Find<DriverEventProc>("DrvDriverEvent");
  if (!proc) return;
  std::u16string name = driver.name, environment = driver.environment, driverPath = driver.driverPath,
                 dataFile = driver.dataFile, configFile = driver.configFile, helpFile = driver.helpFile,
                 monitor = driver.monitorName, datatype = driver.defaultDataType, dependents;
  // Builds a double-null-terminated list: files a and b become a, 0, b, 0, 0. With no files the
  // one zero added below and the string's own terminator still form an empty list.
  for (const std::u16string& file : driver.dependentFiles) {
    dependents += file;
    dependents += u'\0';
  }
  dependents += u'\0';
  DRIVER_INFO_3W info{};
  info.cVersion = driver.version;
  info.pName = name.data();
  info.pEnvironment = environment.data();
  info.pDriverPath = driverPath.data();
  info.pDataFile = dataFile.data();
  info.pConfigFile = configFile.data();
  // The help file, monitor and datatype are passed as null when empty; the other strings are
  // passed even if empty.
  info.pHelpFile = helpFile.empty() ? nullptr : helpFile.data();
  info.pDependentFiles = dependents.data();
  info.pMonitorName = monitor.empty() ? nullptr : monitor.data();
  info.pDefaultDataType = datatype.empty() ? nullptr : datatype.data();
  proc(DRIVER_EVENT_DELETE, 3, reinterpret_cast<LPBYTE>(&info), 0);
}

}  // namespace spool
}  // namespace platform
