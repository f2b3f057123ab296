// The language monitor's registry values, as another program or a damaged
// registry may leave them (the input): the printer data it reads (the
// continuous-job interval, the warning confirmation time, the busy
// time-out), its settings key (the status read intervals), the status
// monitor program's warning mode and path, and the port's day of the last
// warning. Each is read through the spooler's MONITORREG by the monitor's
// own readers on a port of a printer of the installed package: values of any
// type and size are taken within their buffers, a number too long or empty
// keeps its default, and the intervals stay at their floors.
//
// Input: records of [slot][type][data length][data] until it ends; a slot
// names one value (the table below), a later record of a slot replaces it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "langmon/monitor_config.h"
#include "langmon/monitor_entry.h"
#include "langmon/monitor_records.h"
#include "langmon/port_io.h"
#include "langmon/status_launcher.h"
#include "langmon/warning_check.h"
#include "platform/base/memory.h"
#include "platform/spooler/port_monitor.h"
#include "platform/system/registry.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/package_machine.h"
#include "tests/fuzz/registry_slots.h"

namespace {

#define Check(ok) FuzzCheckAt((ok), __FILE__, __LINE__)

constexpr char kPort[] = "USB001";

struct Slot {
  HKEY root;
  std::u16string key;
  std::u16string value;
};
std::vector<Slot> g_slots;
MonitorInstance* g_instance = nullptr;
PortContext* g_port = nullptr;  // the port of the printer, with its capability values
std::string g_printer;
std::vector<bool> g_written;  // the slots the last input wrote

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The little-endian number of a value the monitor reads into a DWORD, when
// it takes it: 1 to 4 bytes.
bool Number(const std::vector<BYTE>& data, DWORD& value) {
  if (data.empty() || data.size() > 4) return false;
  value = 0;
  memcpy(&value, data.data(), data.size());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::vector<std::u16string> printers = zdfuzz::MakePackageMachine("zdfuzz_monreg", false);
  for (char16_t c : printers.front()) g_printer.push_back(static_cast<char>(c));
  static MONITORINIT init{};
  init.cbSize = sizeof init;
  init.pMonitorReg = platform::SpoolerMonitorReg();
  init.hckRegistryRoot = HKEY_LOCAL_MACHINE;
  HANDLE monitor = nullptr;
  Check(InitializePrintMonitor2(&init, &monitor));
  g_instance = static_cast<MonitorInstance*>(monitor);
  g_port = CreatePortContext(g_instance, kPort, g_printer.c_str());
  Check(g_port != nullptr);
  Check(ReadCapabilityFile(g_port, g_printer.c_str()));
  Check(g_port->statusMonitorPath && g_port->printerCode);
  const std::u16string printerData =
      u"System\\CurrentControlSet\\Control\\Print\\Printers\\" + Wide(g_printer) + u"\\PrinterDriverData";
  const std::u16string settings = u"Software\\Morvane\\" + Wide(g_printer);
  g_slots = {
      {HKEY_LOCAL_MACHINE, printerData, u"ContinuousJobInterval"},
      {HKEY_LOCAL_MACHINE, printerData, u"WarningDispConfirmTime"},
      {HKEY_LOCAL_MACHINE, printerData, u"BusyTimeOut"},
      {HKEY_LOCAL_MACHINE, settings, u"Local Status Read Interval Time"},
      {HKEY_LOCAL_MACHINE, settings, u"Network Status Read Interval Time"},
      {HKEY_LOCAL_MACHINE, u"Software\\Morvane\\zdstm080\\" + Wide(g_printer) + u"\\WarningCheck", u"Mode"},
      {HKEY_CURRENT_USER, u"Software\\Morvane\\" + Wide(kPort), u"ValueDay"},
      {HKEY_LOCAL_MACHINE, Wide(g_port->statusMonitorPath), Wide(g_port->printerCode)},
  };
  g_written.assign(g_slots.size(), false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The values of this input, each slot at most once (the last record).
  const zdfuzz::SlotInput in = zdfuzz::SplitSlotInput(data, size, g_slots.size());
  const auto& given = in.given;
  const auto& values = in.values;
  for (size_t i = 0; i < g_slots.size(); ++i) {
    bool written = g_written[i];
    Check(zdfuzz::ApplySlot(g_slots[i].root, g_slots[i].key, g_slots[i].value, in, i, written));
    g_written[i] = written;
  }

  // A port opened: the printer data read when its record is made.
  PortContext* port = CreatePortContext(g_instance, "USB002", g_printer.c_str());
  Check(port != nullptr);
  DWORD number = 0;
  Check(port->continuousJobInterval == (given[0] && Number(values[0], number) ? number : 8000));
  Check(port->warningConfirmTime == (given[1] && Number(values[1], number) ? number : 20000));
  Check(FreePortContext(&g_instance->ports, port));

  // A job starts: the status read intervals, never below their floors.
  ResetJobState(g_port, nullptr);
  Check(g_port->localStatusInterval >= 300 && g_port->networkStatusInterval >= 1000);
  if (given[3] && Number(values[3], number) && number >= 300) Check(g_port->localStatusInterval == number);
  if (given[4] && Number(values[4], number) && number >= 1000) Check(g_port->networkStatusInterval == number);
  g_port->localStatusInterval = 500;
  g_port->networkStatusInterval = 5000;

  ReadBusyTimeOut(g_port);
  Check(g_port->busyTimeOut != 0);

  // The status monitor program's settings and the port's day.
  g_port->warningMode = 0;
  ReadWarningModeFromRegistry(g_port, g_printer.c_str());
  Check(g_port->warningMode <= WARNING_MODE_PERDAY);
  ReadValueDay(g_port, kPort);
  if (char* path = ReadStatusMonitorPath(g_port)) {
    Check(strlen(path) < 260);
    LocalFree(path);
  }
  return 0;
}
