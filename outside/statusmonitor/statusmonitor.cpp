// The stand-in status monitor program. Started by the language monitor as
//   "<path>" EXEC2LM "<printer name>"
// in its own folder, it reads "statusmon.ini" there (lines key=value):
//   Port=<port name>        the port whose shared block it opens
//   Mode=<text>             the warning mode text it writes into the block
//   Show=0|1                whether it puts a requested warning on screen (1)
//   Answer=<n>              the user's answer it gives (none: never answers)
//   LifeMs=<n>              how long it runs at most (default 20000)
// and appends what it does to "statusmon.log" there: its arguments, the
// block it opened, each warning request with its codes and its answer.
// It ends when the port closes (the port-open bit falls) or its life ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/base/sysinfo.h"
#include "platform/base/types.h"
#include "platform/system/files.h"
#include "platform/system/sync.h"
#include "platform/system/sync_objects.h"

namespace {

// Offsets of the block's words this program uses.
constexpr DWORD kBlockSize = 4596;
constexpr DWORD kWarningMode = 4;
constexpr DWORD kPortOpen = 20;
constexpr DWORD kDocName = 2224;
constexpr DWORD kShowWarning = 3556;
constexpr DWORD kWarningShown = 3560;
constexpr DWORD kAnswer = 3564;
constexpr DWORD kWarningCodes = 3568;
constexpr DWORD kWarningCount = 4588;

FILE* g_log = nullptr;

void Log(const char* format, const std::string& a, const std::string& b = std::string()) {
  if (!g_log) return;
  fprintf(g_log, format, a.c_str(), b.c_str());
  fputc('\n', g_log);
  fflush(g_log);
}

std::map<std::string, std::string> ReadControl() {
  std::map<std::string, std::string> values;
  FILE* f = fopen("statusmon.ini", "r");
  if (!f) return values;
  char line[512];
  while (fgets(line, sizeof line, f)) {
    line[strcspn(line, "\r\n")] = 0;
    char* eq = strchr(line, '=');
    if (!eq) continue;
    *eq = 0;
    values[line] = eq + 1;
  }
  fclose(f);
  return values;
}

// The port part of the object names: up to the first ',', one ':' dropped.
std::string PortPart(std::string port) {
  size_t comma = port.find(',');
  if (comma != std::string::npos) port.resize(comma);
  if (!port.empty() && port.back() == ':') port.pop_back();
  return port;
}

DWORD* Word(BYTE* block, DWORD offset) { return reinterpret_cast<DWORD*>(block + offset); }

}  // namespace

int main(int argc, char** argv) {
  g_log = fopen("statusmon.log", "a");
  Log("started %s %s", argc > 1 ? argv[1] : "", argc > 2 ? argv[2] : "");
  if (argc != 3 || strcmp(argv[1], "EXEC2LM") != 0) {
    Log("bad arguments%s%s", "");
    return 2;
  }
  auto control = ReadControl();
  std::string port = PortPart(control["Port"]);
  std::string mutexName = "ZDLMSHIFLCMUTEX_" + port;
  std::string blockName = "MorVane_R7120_MON_SHEARD_INF_" + port;
  DWORD life = control.count("LifeMs") ? static_cast<DWORD>(atol(control["LifeMs"].c_str())) : 20000;
  bool show = control["Show"] == "1";
  bool answers = control.count("Answer") != 0;
  DWORD answer = answers ? static_cast<DWORD>(atol(control["Answer"].c_str())) : 0;

  DWORD start = GetTickCount();
  HANDLE mutex = nullptr, mapping = nullptr;
  while (GetTickCount() - start < life) {
    if (!mutex) mutex = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, mutexName.c_str());
    if (!mapping) mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, ("Global\\" + blockName).c_str());
    if (!mapping) mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, blockName.c_str());
    if (mutex && mapping) break;
    Sleep(10);
  }
  if (!mutex || !mapping) {
    Log("no block for %s%s", port);
    return 3;
  }
  auto* block = static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  if (!block) return 3;
  WaitForSingleObject(mutex, 5000);
  bool sized = *Word(block, 0) == kBlockSize;
  std::string mode = control["Mode"];
  memset(block + kWarningMode, 0, 16);
  memcpy(block + kWarningMode, mode.data(), mode.size() < 16 ? mode.size() : 16);
  ReleaseMutex(mutex);
  Log("opened %s%s", blockName, sized ? "" : " (wrong size)");

  bool sawOpen = false;
  while (GetTickCount() - start < life) {
    WaitForSingleObject(mutex, 5000);
    bool open = (*Word(block, kPortOpen) & 1) != 0;
    if (*Word(block, kShowWarning) == 1 && *Word(block, kWarningShown) == 0 && show) {
      std::string codes;
      DWORD count = *Word(block, kWarningCount);
      for (DWORD i = 0; i < count && i < 255; ++i) codes += (i ? "," : "") + std::to_string(*Word(block, kWarningCodes + 4 * i));
      std::string doc(reinterpret_cast<char*>(block + kDocName), strnlen(reinterpret_cast<char*>(block + kDocName), 256));
      Log("warning %s codes %s", doc, codes);
      *Word(block, kWarningShown) = 1;
      if (answers) {
        *Word(block, kAnswer) = answer;
        *Word(block, kShowWarning) = 0;
        Log("answered %s%s", std::to_string(answer));
      }
    }
    ReleaseMutex(mutex);
    if (open) sawOpen = true;
    if (sawOpen && !open) break;
    Sleep(20);
  }
  Log("ended%s%s", "");
  UnmapViewOfFile(block);
  CloseHandle(mapping);
  CloseHandle(mutex);
  return 0;
}
