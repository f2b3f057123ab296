// The USB option library stand-in (ZDUSBEXT.DLL): reads a printer's
// installed options from its simulated report into the user's USB option
// data file. See README.md.
#include "outside/printeroptions/option_report.h"

#define USBEXT_EXPORT extern "C" __attribute__((visibility("default")))

USBEXT_EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

USBEXT_EXPORT int WINAPI ReadPrinterOptionUSB(LPCSTR printerName) {
  return option_report::WriteReport(printerName, option_report::FolderFile(CSIDL_APPDATA, nullptr, u"\\ZDUSBEXT.DAT"));
}
