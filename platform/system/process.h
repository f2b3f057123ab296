// Processes, sessions and user tokens: CreateProcess and
// CreateProcessAsUser, the console session (WTSGetActiveConsoleSessionId,
// WTSQueryUserToken) and token duplication.
//
// The console session and the user logged on there are settings of the
// machine: HKLM\SYSTEM\CurrentControlSet\Control\Terminal Server\Console
// "SessionId" (REG_DWORD, default 1) and "User" (REG_SZ, default the
// process's user; empty means nobody is logged on at the console).
//
// A program started here is a Linux program: the application name (or the
// command line's first word) is a platform path mapped into the machine,
// and when that file is executable it runs with the rest of the command
// line split at blanks (double quotes group) as its arguments, in the
// working folder given (mapped likewise). Any other file (the platform's
// own program format) is refused with ERROR_BAD_EXE_FORMAT. Every call is
// recorded, started or not, for tests to look at (RecordedLaunches).
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/system/machine.h"

#define CREATE_NEW_CONSOLE 0x00000010
#define CREATE_NO_WINDOW 0x08000000
#define NORMAL_PRIORITY_CLASS 0x00000020
#define STARTF_USESHOWWINDOW 0x00000001
#define STARTF_USESTDHANDLES 0x00000100

#define TOKEN_ASSIGN_PRIMARY 0x0001
#define TOKEN_DUPLICATE 0x0002
#define TOKEN_IMPERSONATE 0x0004
#define TOKEN_QUERY 0x0008
#define TOKEN_READ 0x00020008
#define TOKEN_ALL_ACCESS 0x000F01FF

#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif
#ifndef ERROR_NO_TOKEN
#define ERROR_NO_TOKEN 1008L
#endif

typedef enum _SECURITY_IMPERSONATION_LEVEL {
  SecurityAnonymous,
  SecurityIdentification,
  SecurityImpersonation,
  SecurityDelegation
} SECURITY_IMPERSONATION_LEVEL;
typedef enum _TOKEN_TYPE { TokenPrimary = 1, TokenImpersonation } TOKEN_TYPE;

typedef struct _STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;
static_assert(sizeof(STARTUPINFOW) == ZD_BITS(104, 68));

typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;
static_assert(sizeof(STARTUPINFOA) == ZD_BITS(104, 68));

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;
static_assert(sizeof(PROCESS_INFORMATION) == ZD_BITS(24, 16));

PLATFORM_API BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                                        LPSECURITY_ATTRIBUTES lpProcessAttributes,
                                        LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                                        DWORD dwCreationFlags, LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory,
                                        LPSTARTUPINFOW lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation);
PLATFORM_API BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                                        LPSECURITY_ATTRIBUTES lpProcessAttributes,
                                        LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                                        DWORD dwCreationFlags, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                                        LPSTARTUPINFOA lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation);
PLATFORM_API BOOL WINAPI CreateProcessAsUserW(HANDLE hToken, LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                                              LPSECURITY_ATTRIBUTES lpProcessAttributes,
                                              LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                                              DWORD dwCreationFlags, LPVOID lpEnvironment,
                                              LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                                              LPPROCESS_INFORMATION lpProcessInformation);
PLATFORM_API BOOL WINAPI CreateProcessAsUserA(HANDLE hToken, LPCSTR lpApplicationName, LPSTR lpCommandLine,
                                              LPSECURITY_ATTRIBUTES lpProcessAttributes,
                                              LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                                              DWORD dwCreationFlags, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                                              LPSTARTUPINFOA lpStartupInfo,
                                              LPPROCESS_INFORMATION lpProcessInformation);
// The process's environment: the length copied (without the NUL), or the
// size needed (with it) when the buffer is too small; 0 with
// ERROR_ENVVAR_NOT_FOUND for a variable that is not set.
PLATFORM_API DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
// Ends this process and all its threads with the exit code (its low byte is
// what Linux keeps); standard output is flushed, no destructor runs.
PLATFORM_API void WINAPI ExitProcess(UINT uExitCode) __attribute__((noreturn));
PLATFORM_API BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
PLATFORM_API BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode);

// Sessions: the console session of the machine and its user's token
// (ERROR_NO_TOKEN for another session or when nobody is logged on).
// Without a logged-on console user the session id is 0xFFFFFFFF.
PLATFORM_API DWORD WINAPI WTSGetActiveConsoleSessionId(void);
PLATFORM_API BOOL WINAPI WTSQueryUserToken(ULONG SessionId, PHANDLE phToken);
PLATFORM_API BOOL WINAPI DuplicateTokenEx(HANDLE hExistingToken, DWORD dwDesiredAccess,
                                          LPSECURITY_ATTRIBUTES lpTokenAttributes,
                                          SECURITY_IMPERSONATION_LEVEL ImpersonationLevel, TOKEN_TYPE TokenType,
                                          PHANDLE phNewToken);
PLATFORM_API BOOL WINAPI ProcessIdToSessionId(DWORD dwProcessId, DWORD* pSessionId);

namespace platform {

// Sets the machine's console session and its user (empty: nobody).
ZD_EXPORT bool SetConsoleSession(DWORD sessionId, const std::u16string& user);

struct LaunchRecord {
  std::u16string application, commandLine, currentDirectory;
  std::u16string desktop;  // the STARTUPINFO's desktop, empty when none
  std::u16string user;  // CreateProcessAsUser: the token's user; empty for CreateProcess
  DWORD sessionId = 0;  // the token's session
  DWORD creationFlags = 0;
  DWORD error = 0;      // 0 when it started
  int pid = 0;
};
// The launches of this process so far, oldest first, and a fresh start.
ZD_EXPORT std::vector<LaunchRecord> RecordedLaunches();
ZD_EXPORT void ClearRecordedLaunches();

}  // namespace platform
