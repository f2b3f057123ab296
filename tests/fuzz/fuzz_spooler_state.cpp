// Fuzz target of the spooler's state file: arbitrary bytes are parsed as a
// state file; a valid state must be written back byte for byte, and the
// spooler's calls must answer from it without a fault.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/crc32.h"
#include "platform/spooler/spooler.h"

namespace {

std::string g_root;

void RemoveRoot() {
  std::error_code ec;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ec);
}

bool Machine() {
  if (!g_root.empty()) return true;
  char tmpl[] = "/tmp/zdfuzzspool.XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  g_root = tmpl;
  atexit(RemoveRoot);
  return PlatformSetMachineRoot(g_root.c_str()) != FALSE;
}

std::vector<BYTE> Enum(DWORD level, DWORD* count) {
  DWORD needed = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, level, nullptr, 0, &needed, count);
  std::vector<BYTE> buf(needed);
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, level, buf.data(), needed, &needed, count)) *count = 0;
  return buf;
}

void Exercise() {
  DWORD count = 0, needed = 0;
  for (DWORD level : {1u, 4u, 5u}) Enum(level, &count);
  std::vector<BYTE> printers = Enum(2, &count);
  for (DWORD i = 0; i < count && i < 8; ++i) {
    auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(printers.data()) + i;
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(pi->pPrinterName, &h, &all)) continue;
    std::vector<BYTE> buf(4096);
    GetPrinterW(h, 2, buf.data(), static_cast<DWORD>(buf.size()), &needed);
    GetPrinterDriverW(h, nullptr, 3, buf.data(), static_cast<DWORD>(buf.size()), &needed);
    DWORD jobs = 0;
    EnumJobsW(h, 0, 100, 2, buf.data(), static_cast<DWORD>(buf.size()), &needed, &jobs);
    DWORD type = 0, cbName = 0, cbData = 0;
    EnumPrinterDataW(h, 0, nullptr, 0, &cbName, nullptr, nullptr, 0, &cbData);
    WCHAR name[64];
    EnumPrinterDataW(h, 0, name, sizeof name, &cbName, &type, buf.data(), static_cast<DWORD>(buf.size()), &cbData);
    GetPrinterDataW(h, const_cast<LPWSTR>(u"DefaultFont"), &type, buf.data(), static_cast<DWORD>(buf.size()),
                    &needed);
    ClosePrinter(h);
  }
  std::vector<BYTE> drivers(8192);
  EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(u"all"), 3, drivers.data(), static_cast<DWORD>(drivers.size()),
                      &needed, &count);
  platform::DumpSpoolerState();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int valid = platform::CheckSpoolerStateBytes(data, size, false);
  if (valid < 0) abort();  // a valid state that does not survive its own writer
  if (valid == 0 || !Machine()) return 0;
  // The same bytes with a matching check sum become the machine's state.
  std::string file(reinterpret_cast<const char*>(data), size);
  uint32_t crc = platform::Crc32(data + 12, size - 16);
  memcpy(&file[size - 4], &crc, 4);
  std::string path = g_root + "/spooler/state";
  if (!platform::WriteFileAtomic(path, file.data(), file.size())) return 0;
  Exercise();
  return 0;
}
