// The density-sensor loader service ZDHKLDCS: the program's texts, its
// process-wide state and the functions its files share.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/rpc/rpc.h"
#include "platform/service/manager.h"

namespace dcs {

// The program's string table.
enum TextId : UINT {
  kTextLibraryFile = 201,   // the DensitySensorLibrary's file name
  kTextServiceName = 300,   // service name; RunServices value name (9x)
  kTextDisplayName = 301,   // display name; list key name; window class and title (9x)
  kTextRunServicesKey = 310,
  kTextVendorKey = 311,     // parent of the list key under HKLM
};
// Copies text `id` into buf (at most size - 1 characters and a NUL); its
// length, 0 for an unknown id.
int LoadText(UINT id, char* buf, int size);

// RegisteredDriverState results.
enum DriverState : DWORD {
  kSharedPrinterUsesListedDriver = 0,
  kListedDriverNotShared = 1,
  kNoPrinterUsesListedDriver = 2,
  kStateUnreadable = 4,
};

// Process state.
extern SERVICE_STATUS_HANDLE g_statusHandle;
extern DWORD g_currentState;
extern HANDLE g_stopEvent;
extern volatile bool g_watchRunning;
extern HANDLE g_rpcThread;
extern HANDLE g_watchThread;

// Service life cycle (service_main.cpp).
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
void WINAPI SensorServiceMain(DWORD argc, LPSTR* argv);
void WINAPI SensorServiceCtrlHandler(DWORD control);
BOOL ReportServiceStatus(DWORD state, DWORD exitCode, DWORD serviceSpecificCode, DWORD checkPoint, DWORD waitHint);
BOOL StartServiceThreads();
BOOL StopService();
DWORD WINAPI PrinterWatchThread(LPVOID);
DWORD WaitPrinterChange();
DWORD GetSpoolerState();
BOOL RemoveServiceAndDriverList();
BOOL SwitchToDemandStartAndStop();
// A wait of the watchers in milliseconds, shortened for tests (see
// service_main.cpp).
DWORD Scaled(DWORD ms);
// Starts RpcListenThread when none runs and the server has not ended.
void StartRpcThreadIfNone();
// Ends the server for good (it never starts again in this process) and
// hands over the listener thread's handle, NULL when none runs.
HANDLE TakeRpcThreadForGood();
// True once the server has ended for good.
bool RpcServerEnded();

// The driver list and the printers (driver_list.cpp).
DWORD RegisteredDriverState();
DWORD RegisteredDriverState9x();
BOOL RegisterAndCheckDriverList9x(const char* driverName);
BOOL AddRunServicesValue();
BOOL RemoveRunServicesValueAndList();

// Registry paths of the texts: the list key (311 + 301), the vendor key
// (311 without its closing backslash), a text as UTF-16.
std::u16string ListKeyPath();
std::u16string VendorKeyPath();
std::u16string TextW(UINT id);
std::u16string Wide(const char* text);
// The text in the machine's ANSI code page; empty for none.
std::string Narrow(const WCHAR* text);

// The 9x form (win9x_loader.cpp): the program's life with its hidden window.
int RunWin9x(HINSTANCE instance, LPSTR commandLine);

// The RPC server (rpc_server.cpp).
DWORD WINAPI RpcListenThread(LPVOID);
void StopRpcServer();
// The endpoint of this program on the NT family, "\pipe\pipe_" and its
// base name, into a 32-byte buffer; FALSE when the base name does not fit.
BOOL BuildPipeEndpoint(const char* modulePath, char endpoint[32]);
// The reply of GetSensorDensity for the bytes of the last chunk received
// (`received` of them), asking the library in `libraryPath`: the
// DensityReply record's bytes.
std::string DensityReplyFor(const char* received, unsigned long received_length, const char* libraryPath);

}  // namespace dcs
