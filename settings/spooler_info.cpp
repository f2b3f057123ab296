/*
 * Asks the spooler for printer and driver records and takes single file paths out of them. Both
 * record readers first ask for the size, then fill a GlobalAlloc block that the caller must free
 * with GlobalFree. The path getters copy the string out before freeing that block, and give an
 * empty string on failure.
 */
#include "settings/spooler_info.h"

#include "platform/base/errors.h"
#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/system/files.h"

namespace {

// Shared by all calls of GetDriverHelpFile: each call overwrites the text an earlier one returned.
WCHAR g_helpFile[MAX_PATH];

// Copies all or nothing, since a cut path would name another file: with outChars 260, 259
// characters fit and 260 are refused.
bool CopyWhole(LPCWSTR text, LPWSTR out, DWORD outChars) {
  if (!text) return false;
  DWORD n = static_cast<DWORD>(lstrlenW(text));
  if (n + 1 > outChars) return false;
  CopyMemory(out, text, (n + 1) * sizeof(WCHAR));
  return true;
}

}  // namespace

PRINTER_INFO_2W* GetPrinterInfo2(HANDLE printer) {
  DWORD needed = 0;
  // The sizing call has to fail with ERROR_INSUFFICIENT_BUFFER; any other outcome gives no usable
  // size.
  if (GetPrinterW(printer, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
    return nullptr;
  LPBYTE block = static_cast<LPBYTE>(GlobalAlloc(GPTR, needed));
  if (!block) return nullptr;
  if (!GetPrinterW(printer, 2, block, needed, &needed)) {
    GlobalFree(block);
    return nullptr;
  }
  // The record's string pointers point into this same block, so they die with it.
  return reinterpret_cast<PRINTER_INFO_2W*>(block);
}

LPBYTE GetPrinterDriverInfo(HANDLE printer, DWORD level) {
  DWORD needed = 0;
  if (GetPrinterDriverW(printer, nullptr, level, nullptr, 0, &needed) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
    return nullptr;
  LPBYTE block = static_cast<LPBYTE>(GlobalAlloc(GPTR, needed));
  if (!block) return nullptr;
  if (!GetPrinterDriverW(printer, nullptr, level, block, needed, &needed)) {
    GlobalFree(block);
    return nullptr;
  }
  return block;
}

LPCWSTR GetDriverHelpFile(HANDLE printer) {
  g_helpFile[0] = 0;
  LPBYTE block = GetPrinterDriverInfo(printer, 3);
  if (!block) return g_helpFile;
  const DRIVER_INFO_3W* info = reinterpret_cast<const DRIVER_INFO_3W*>(block);
  if (!CopyWhole(info->pHelpFile, g_helpFile, MAX_PATH)) g_helpFile[0] = 0;
  GlobalFree(block);
  return g_helpFile;
}

void GetDriverDataFile(HANDLE printer, LPWSTR out, DWORD outChars) {
  if (!out || outChars == 0) return;
  out[0] = 0;
  LPBYTE block = GetPrinterDriverInfo(printer, 2);
  if (!block) return;
  const DRIVER_INFO_2W* info = reinterpret_cast<const DRIVER_INFO_2W*>(block);
  if (!CopyWhole(info->pDataFile, out, outChars)) out[0] = 0;
  GlobalFree(block);
}

BOOL FileExists(LPCWSTR path) {
  if (!path || !path[0]) return FALSE;
  // Opening for reading is the test, so a folder or an unreadable file gives FALSE.
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  CloseHandle(file);
  return TRUE;
}
