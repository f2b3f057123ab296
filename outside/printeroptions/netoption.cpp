// The network option library stand-in (ZDNETEXT.DLL): reads a printer's
// installed options from its simulated report into the network option data
// file. See README.md.
#include <cstring>

#include "outside/printeroptions/option_report.h"

namespace {

// The network option data file, shared by every printer (one section each).
std::u16string DataFile() { return option_report::FolderFile(CSIDL_COMMON_APPDATA, u"\\Morvane", u"\\ZDNETEXT.DAT"); }

bool BeginsWith(const char16_t* text, const char16_t* prefix) {
  for (; *prefix; ++text, ++prefix) {
    char16_t a = *text >= u'a' && *text <= u'z' ? static_cast<char16_t>(*text - 32) : *text;
    if (a != *prefix) return false;
  }
  return true;
}

}  // namespace

#define NETEXT_EXPORT extern "C" __attribute__((visibility("default")))

NETEXT_EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

// A printer of this machine on a port the library reaches over the network:
// not a USB, parallel, serial or file port.
NETEXT_EXPORT BOOL WINAPI IsValidPort(LPCSTR printerName) {
  std::u16string name = option_report::Wide(printerName);
  if (name.empty()) return FALSE;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return FALSE;
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  BOOL valid = FALSE;
  if (needed) {
    std::string block(needed, '\0');
    if (GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(block.data()), needed, &needed)) {
      const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
      const char16_t* port = info->pPortName ? info->pPortName : u"";
      valid = port[0] && !BeginsWith(port, u"USB") && !BeginsWith(port, u"LPT") && !BeginsWith(port, u"COM") &&
              !BeginsWith(port, u"FILE:");
    }
  }
  ClosePrinter(printer);
  return valid;
}

// The printer answers option queries: it has a report.
NETEXT_EXPORT BOOL WINAPI GetNetextCapability(LPCSTR printerName) {
  return option_report::ReadReport(option_report::Wide(printerName), nullptr) ? TRUE : FALSE;
}

NETEXT_EXPORT int WINAPI ReadPrinterOptionFlag32(LPCSTR printerName, HWND, LPVOID, LPVOID, DWORD) {
  return option_report::WriteReport(printerName, DataFile());
}

// The stand-in shows no window of its own.
NETEXT_EXPORT int WINAPI ReadPrinterOption32(LPCSTR printerName, HWND, LPVOID, LPVOID) {
  return option_report::WriteReport(printerName, DataFile());
}

// The data file's path in the code page of the caller, cut to the buffer and
// always terminated.
NETEXT_EXPORT BOOL WINAPI GetDataFileName(LPCSTR, LPSTR path, DWORD size) {
  if (!path || size == 0) return FALSE;
  path[0] = 0;
  std::string ansi = platform::Utf16ToMultiByte(CP_ACP, DataFile());
  if (ansi.empty() || ansi.size() >= size) return FALSE;
  std::memcpy(path, ansi.c_str(), ansi.size() + 1);
  return TRUE;
}
