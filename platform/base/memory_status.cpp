// GlobalMemoryStatus from Linux's memory figures, with a test override.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/base/memory.h"

namespace {
// Both zero means no override. A nonzero value in either one replaces both available figures, so
// setting only one makes the other read as 0.
std::atomic<ULONGLONG> g_availPhys{0}, g_availPageFile{0};

// A /proc/meminfo figure in bytes; 0 when it is missing.
ULONGLONG MemInfo(const char* name) {
  FILE* f = fopen("/proc/meminfo", "r");
  if (!f) return 0;
  char line[128];
  ULONGLONG value = 0;
  const size_t n = strlen(name);
  while (fgets(line, sizeof line, f)) {
    unsigned long long kb = 0;
    // The prefix match comes first, so line[n] is at worst the terminator; the colon then rejects
    // longer keys that merely begin with the name.
    if (strncmp(line, name, n) == 0 && line[n] == ':' && sscanf(line + n + 1, "%llu", &kb) == 1) {
      // The file counts in units of 1024 bytes: 2048 becomes 2097152.
      value = kb * 1024ull;
      break;
    }
  }
  fclose(f);
  return value;
}
}  // namespace

PLATFORM_API void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer) {
  if (!lpBuffer) return;
  memset(lpBuffer, 0, sizeof *lpBuffer);
  lpBuffer->dwLength = sizeof *lpBuffer;
  const ULONGLONG total = MemInfo("MemTotal"), swapTotal = MemInfo("SwapTotal");
  ULONGLONG avail = MemInfo("MemAvailable"), availPage = avail + MemInfo("SwapFree");
  if (g_availPhys.load() || g_availPageFile.load()) {
    avail = g_availPhys.load();
    availPage = g_availPageFile.load();
  }
  lpBuffer->dwTotalPhys = static_cast<SIZE_T>(total);
  lpBuffer->dwAvailPhys = static_cast<SIZE_T>(avail);
  lpBuffer->dwTotalPageFile = static_cast<SIZE_T>(total + swapTotal);
  lpBuffer->dwAvailPageFile = static_cast<SIZE_T>(availPage);
  lpBuffer->dwTotalVirtual = static_cast<SIZE_T>(0x7FFFFFFEFFFFull);
  lpBuffer->dwAvailVirtual = lpBuffer->dwTotalVirtual;
  // Percentage in use, with the available share rounded down: 250 of 1000 gives 75, 999 of 1000
  // gives 1. The test avoids dividing by zero and, when an override exceeds the real total,
  // unsigned wraparound; both cases report 0.
  lpBuffer->dwMemoryLoad = total && avail <= total ? static_cast<DWORD>(100 - avail * 100 / total) : 0;
}

PLATFORM_API void PlatformSetMemoryStatus(ULONGLONG availPhys, ULONGLONG availPageFile) {
  g_availPhys = availPhys;
  g_availPageFile = availPageFile;
}
