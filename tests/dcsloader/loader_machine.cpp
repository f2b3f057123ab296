// Helpers of the loader service's tests.
#include "tests/dcsloader/loader_machine.h"

#include <filesystem>

#include "platform/spooler/spooler.h"
#include "platform/system/registry.h"

namespace zdtest {

// Prepares the machine state the loader service reads: the printers' share flags, the driver list
// and the sensor readings. Share and DeletePrinterNamed go through spooler handles; WriteList and
// SetReading write registry values under HKEY_LOCAL_MACHINE. Driver events are switched off once
// the base machine stands and on again after it is torn down, so nothing in between triggers them.
void LoaderMachine::SetUp() {
  SampleMachine::SetUp();
  PlatformSetDriverEvents(FALSE);
}

void LoaderMachine::TearDown() {
  SampleMachine::TearDown();
  PlatformSetDriverEvents(TRUE);
}

void LoaderMachine::Share(const std::u16string& printer, bool shared, const std::u16string& shareName) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  std::u16string name = printer;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, &defaults));
  DWORD needed = 0;
  // The first call only asks for the size, since the strings follow the structure in the same
  // buffer. Level 2 is read, changed and written back whole, which keeps the printer's other
  // settings.
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buffer.data(), needed, &needed));
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  std::u16string share = shareName;
  if (shared)
    info->Attributes |= PRINTER_ATTRIBUTE_SHARED;
  else
    info->Attributes &= ~static_cast<DWORD>(PRINTER_ATTRIBUTE_SHARED);
  // A shared printer needs a share name.
  if (share.empty() && shared && (!info->pShareName || !*info->pShareName)) share = u"QCSHARED";
  // The structure only points at the local string, so share must live until SetPrinterW returns.
  // With no name given, an existing share name stays.
  if (!share.empty()) info->pShareName = share.data();
  ASSERT_TRUE(SetPrinterW(h, 2, buffer.data(), 0)) << GetLastError();
  ClosePrinter(h);
}

void LoaderMachine::WriteList(const std::vector<std::u16string>& drivers) {
  // Starting from no key drops names left by an earlier list.
  RemoveList();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kListKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD one = 1;
  for (const auto& d : drivers)
    RegSetValueExW(key, d.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  RegCloseKey(key);
}

// Results are ignored, so calling this without a list is fine.
void LoaderMachine::RemoveList() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kListKey), RegDeleteKeyW(HKEY_LOCAL_MACHINE, kListKey); }

void LoaderMachine::SetReading(const std::u16string& printer, uint32_t result, const std::string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Morvane\\Simulated Density Sensor", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  std::string data(4, '\0');
  // The result goes first, low byte first: 0x21 becomes 21 00 00 00, and the text follows from
  // offset 4 without a terminator.
  for (int i = 0; i < 4; ++i) data[static_cast<size_t>(i)] = static_cast<char>(result >> (8 * i));
  data += text;
  RegSetValueExW(key, printer.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(data.data()),
                 static_cast<DWORD>(data.size()));
  RegCloseKey(key);
}

std::u16string LoaderMachine::InstallOwnSensorLibrary() {
  const char16_t* path = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHKLDCS_OWN.DLL";
  // The copy needs the host path, while the caller gets the platform path.
  std::filesystem::copy_file(ZD_SENSOR_LIBRARY_FILE, Linux(path), std::filesystem::copy_options::overwrite_existing);
  return path;
}

void LoaderMachine::DeletePrinterNamed(const std::u16string& printer) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  std::u16string name = printer;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, &defaults));
  ASSERT_TRUE(DeletePrinter(h));
  ClosePrinter(h);
}

}  // namespace zdtest
