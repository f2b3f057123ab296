// The RPC server of the loader: its listener thread, its end and the
// procedures of DcsLoaderRpc.
#include <cstdlib>
#include <cstring>
#include <string>

#include "dcsloader/dcsloader.h"
#include "dcsloader/dcsloader_rpc.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/spooler/spooler.h"
#include "platform/system/module.h"
#include "platform/system/process.h"
#include "platform/system/sync.h"
#include "platform/system/sync_objects.h"

namespace dcs {

namespace {

constexpr unsigned kMaxCallsPerEndpoint = 10;
constexpr unsigned kMaxListenCalls = 1234;
constexpr size_t kChunkSize = 1000;
constexpr size_t kNameSize = 512;
constexpr size_t kTextSize = 512;
// How long StopRpcServer waits for the listener thread before it asks
// again.
constexpr DWORD kStopRetryMs = 20;

typedef DWORD(WINAPI* GetSensorDensityAProc)(LPCSTR printerName, LPSTR text, DWORD jobId);


// The printer a received name stands for: the printer whose share name it
// is, else the printer of that name. FALSE when it is neither: the library
// is asked only about this machine's printers.
BOOL ResolvePrinter(const char* received, char chosen[kNameSize]) {
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed, &count);
  if (needed == 0) return FALSE;
  auto* buffer = static_cast<BYTE*>(calloc(needed, 1));
  if (!buffer) return FALSE;
  BOOL found = FALSE;
  if (EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, buffer, needed, &needed, &count)) {
    auto* printers = reinterpret_cast<PRINTER_INFO_2W*>(buffer);
    // A share name first, in enumeration order, then a printer name.
    for (DWORD i = 0; i < count && !found; ++i) {
      std::string share = Narrow(printers[i].pShareName);
      if (!share.empty() && lstrcmpiA(share.c_str(), received) == 0) {
        std::string name = Narrow(printers[i].pPrinterName);
        if (name.size() < kNameSize) {
          memcpy(chosen, name.c_str(), name.size() + 1);
          found = TRUE;
        }
      }
    }
    for (DWORD i = 0; i < count && !found; ++i) {
      std::string name = Narrow(printers[i].pPrinterName);
      if (lstrcmpiA(name.c_str(), received) == 0 && name.size() < kNameSize) {
        memcpy(chosen, name.c_str(), name.size() + 1);
        found = TRUE;
      }
    }
  }
  free(buffer);
  return found;
}

// The library's path: the program's folder and text 201.
BOOL LibraryPath(char path[MAX_PATH]) {
  char module[MAX_PATH] = {};
  char file[32] = {};
  DWORD n = GetModuleFileNameA(nullptr, module, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return FALSE;
  char* slash = strrchr(module, '\\');
  if (!slash) return FALSE;
  slash[1] = '\0';
  LoadText(kTextLibraryFile, file, sizeof file);
  if (strlen(module) + strlen(file) >= MAX_PATH) return FALSE;
  strcpy(path, module);
  strcat(path, file);
  return TRUE;
}

}  // namespace

BOOL BuildPipeEndpoint(const char* modulePath, char endpoint[32]) {
  static const char kPrefix[] = "\\pipe\\pipe_";
  char module[MAX_PATH] = {};
  size_t n = strnlen(modulePath, MAX_PATH - 1);
  memcpy(module, modulePath, n);
  module[n] = '\0';
  if (char* dot = strrchr(module, '.')) *dot = '\0';
  const char* base = strrchr(module, '\\');
  base = base ? base + 1 : module;
  if (sizeof kPrefix - 1 + strlen(base) + 1 > 32) return FALSE;
  strcpy(endpoint, kPrefix);
  strcat(endpoint, base);
  return TRUE;
}

std::string DensityReplyFor(const char* received, unsigned long receivedLength, const char* libraryPath) {
  DWORD result = 0;
  char text[kTextSize] = {};
  // The name and its NUL arrive in one chunk and fit the 512-byte name.
  size_t length = strnlen(received, receivedLength);
  char chosen[kNameSize] = {};
  if (length < receivedLength && length < kNameSize && ResolvePrinter(received, chosen) && libraryPath) {
    if (HMODULE library = LoadLibraryA(libraryPath)) {
      auto proc = reinterpret_cast<GetSensorDensityAProc>(GetProcAddress(library, "DCS_GetSensorDensityA"));
      if (proc) result = proc(chosen, text, 0);
      FreeLibrary(library);
    }
  }
  size_t n = strnlen(text, kTextSize - 1);  // the library's text need not end in a NUL
  std::string reply(4 + n + 1, '\0');
  for (int i = 0; i < 4; ++i) reply[static_cast<size_t>(i)] = static_cast<char>(result >> (8 * i));
  memcpy(reply.data() + 4, text, n);
  return reply;
}

DWORD WINAPI RpcListenThread(LPVOID) {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  const char* protseq = "ncacn_np";
  char endpoint[32] = {};
  if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    protseq = "ncacn_ip_tcp";
    strcpy(endpoint, "101");
  } else {
    char module[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, module, MAX_PATH);
    if (n == 0 || n >= MAX_PATH || !BuildPipeEndpoint(module, endpoint)) return 0;
  }
  // No security callback and no authentication: every caller that reaches
  // an endpoint is served. The runtime keeps both endpoints to this
  // machine: the pipe is a local socket, and TCP listens on loopback only.
  RpcServerRegisterIf(DcsLoaderRpc_v1_0_s_ifspec, nullptr, nullptr);
  RpcServerUseProtseqEpA(reinterpret_cast<RPC_CSTR>(const_cast<char*>(protseq)), kMaxCallsPerEndpoint,
                         reinterpret_cast<RPC_CSTR>(endpoint), nullptr);
  if (RpcServerEnded()) return 0;
  try {
    RpcServerListen(1, kMaxListenCalls, FALSE);
  } catch (...) {
    ExitProcess(static_cast<UINT>(-1));
  }
  return 0;
}

void StopRpcServer() {
  HANDLE thread = TakeRpcThreadForGood();
  if (thread) {
    // The listener thread may not listen yet (a stop right after the start
    // comes before it): the stop is asked again until the thread has ended,
    // and a thread that has not begun to listen sees the end and never does.
    do {
      RpcMgmtStopServerListening(nullptr);
    } while (WaitForSingleObject(thread, kStopRetryMs) != WAIT_OBJECT_0);
    CloseHandle(thread);
  }
  RpcServerUnregisterIf(nullptr, nullptr, FALSE);
}

}  // namespace dcs

void GetSensorDensity(long, DensityCharPipe* pipe) {
  char chunk[dcs::kChunkSize] = {};
  unsigned long received = 0, count = 0;
  for (;;) {
    pipe->pull(pipe->state, chunk, sizeof chunk, &count);
    if (count == 0) break;
    received = count;
  }
  char path[MAX_PATH] = {};
  std::string reply = dcs::DensityReplyFor(chunk, received, dcs::LibraryPath(path) ? path : nullptr);
  pipe->push(pipe->state, reply.data(), static_cast<unsigned long>(reply.size()));
  pipe->push(pipe->state, nullptr, 0);
}

void NoOperation(void) {}
