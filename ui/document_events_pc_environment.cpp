// The PC environment check when a document starts: the free disk space of
// the spooler's folder and the available memory against the thresholds of
// the document's kind.
#include "ui/document_events_internal.h"

#include <string.h>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/system/files.h"
#include "platform/system/module.h"
#include "platform/system/registry.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/dialog.h"

using namespace docevents;

namespace {

// Warns the user before printing when disk space or memory looks too low. CheckPcEnvironment takes
// both readings first, each with a flag telling whether it succeeded, and BuildPcEnvironmentText
// then turns them into one text, shown in a message box if it is not empty. A failed reading drops
// its own warning instead of counting as zero. The check is advisory: its result is 1 whatever the
// readings say, and no state is kept between calls.
constexpr DWORD kSpoolDirectoryBytes = 260;

}  // namespace

// The result is in whole megabytes, rounded down; on failure it stays 0 and FALSE is returned.
BOOL GetSpoolFreeDiskMb(ULONGLONG* megabytes) {
  *megabytes = 0;
  typedef BOOL(WINAPI * FreeSpaceExProc)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
  HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
  auto freeSpaceEx =
      kernel ? reinterpret_cast<FreeSpaceExProc>(GetProcAddress(kernel, "GetDiskFreeSpaceExW")) : nullptr;
  if (freeSpaceEx) {
    // The spooler's folder, read into a bounded buffer and terminated
    // whatever the value holds.
    WCHAR folder[kSpoolDirectoryBytes / sizeof(WCHAR) + 1] = {};
    bool named = false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers", 0, KEY_READ,
                      &key) == ERROR_SUCCESS) {
      DWORD type = 0, size = kSpoolDirectoryBytes;
      if (RegQueryValueExW(key, u"DefaultSpoolDirectory", nullptr, &type, reinterpret_cast<LPBYTE>(folder),
                           &size) == ERROR_SUCCESS &&
          type == REG_SZ && size <= kSpoolDirectoryBytes) {
        // size counts bytes, so the largest accepted value, 260, gives index 130, the last of the
        // 131 elements.
        folder[size / sizeof(WCHAR)] = 0;
        named = folder[0] != 0;
      }
      RegCloseKey(key);
    }
    if (!named) folder[0] = 0;
    ULARGE_INTEGER avail{}, total{}, free{};
    // A null folder makes the system measure the disk of the current directory.
    if (!freeSpaceEx(named ? folder : nullptr, &avail, &total, &free)) return FALSE;
    *megabytes = free.QuadPart >> 20;
    return TRUE;
  }
  DWORD sectors = 0, bytes = 0, freeClusters = 0, clusters = 0;
  // The cast below widens the product to 64 bits: 8 sectors of 512 bytes and 2,000,000 free
  // clusters make 8,192,000,000 bytes, beyond 32 bits, and give 7812 MB.
  if (!GetDiskFreeSpaceW(nullptr, &sectors, &bytes, &freeClusters, &clusters)) return FALSE;
  *megabytes = (static_cast<ULONGLONG>(sectors) * bytes * freeClusters) >> 20;
  return TRUE;
}

BOOL GetAvailableMemoryMb(ULONGLONG* physicalMb, ULONGLONG* pageFileMb) {
  MEMORYSTATUS status;
  memset(&status, 0, sizeof status);
  status.dwLength = sizeof status;
  GlobalMemoryStatus(&status);
  *physicalMb = static_cast<ULONGLONG>(status.dwAvailPhys) >> 20;
  *pageFileMb = static_cast<ULONGLONG>(status.dwAvailPageFile) >> 20;
  return TRUE;
}

// FALSE means the document's kind has no thresholds; TRUE with an empty text means that nothing is
// low.
BOOL BuildPcEnvironmentText(const DriverDevMode* devmode, BOOL diskKnown, ULONGLONG diskMb, BOOL memoryKnown,
                            ULONGLONG physicalMb, ULONGLONG pageFileMb, HMODULE strings, LPWSTR out, DWORD outChars) {
  out[0] = 0;
  const PrivateDevMode& p = devmode->Private;
  int diskIndex, memoryIndex;
  if (p.EnvDocContents == 0) {
    diskIndex = 0;
    memoryIndex = 1;
  } else if (p.EnvDocContents == 1) {
    diskIndex = 3;
    memoryIndex = 4;
  } else {
    return FALSE;
  }
  // The thresholds are 16-bit values, compared as the unsigned form of
  // their sign-extended value.
  const ULONGLONG diskLimit = static_cast<ULONGLONG>(static_cast<LONGLONG>(p.EnvThresholds[diskIndex]));
  // A negative threshold thus becomes huge: -1 turns into the largest 64-bit value, and nearly any
  // reading falls below it.
  const ULONGLONG memoryLimit = static_cast<ULONGLONG>(static_cast<LONGLONG>(p.EnvThresholds[memoryIndex]));
  WCHAR line[kMessageChars];
  // A piece that does not fit is left out whole; the strict comparison keeps room for the
  // terminator.
  auto append = [&](LPCWSTR text) {
    if (static_cast<DWORD>(lstrlenW(out) + lstrlenW(text)) < outChars) lstrcatW(out, text);
  };
  bool any = false;
  if (diskKnown && diskMb < diskLimit) {
    LoadText(strings, IDS_ENV_DISK_LOW, line, kMessageChars);
    append(line);
    append(u"\r\n");
    any = true;
  }
  // Physical memory and page file count together: 300 + 600 MB against a limit of 1000 warns,
  // while exactly 1000 does not.
  if (memoryKnown && physicalMb + pageFileMb < memoryLimit) {
    LoadText(strings, IDS_ENV_MEMORY_LOW, line, kMessageChars);
    append(line);
    append(u"\r\n");
    any = true;
  }
  if (any) {
    append(u"\r\n");
    LoadText(strings, IDS_ENV_ADVICE, line, kMessageChars);
    append(line);
  }
  return TRUE;
}

INT CheckPcEnvironment(const DriverDevMode* devmode) {
  HMODULE strings = OpenStringLibrary(devmode->Private.DriverName);
  ULONGLONG disk = 0, physical = 0, pageFile = 0;
  const BOOL diskKnown = GetSpoolFreeDiskMb(&disk);
  const BOOL memoryKnown = GetAvailableMemoryMb(&physical, &pageFile);
  // Three texts of at most kMessageChars - 1 characters, three line breaks of two and a terminator
  // need 3 * kMessageChars + 4, so no piece is dropped.
  WCHAR text[3 * kMessageChars + 8];
  if (BuildPcEnvironmentText(devmode, diskKnown, disk, memoryKnown, physical, pageFile, strings, text,
                             sizeof text / sizeof text[0]) &&
      text[0])
    MessageBoxW(nullptr, text, nullptr, MB_ICONINFORMATION);
  CloseLibrary(strings);
  return 1;
}
