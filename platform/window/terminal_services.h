// Terminal services of WTSAPI32.DLL (a built-in module: callers bind the
// functions at run time): the sessions of this machine, their users, and
// messages to a session's user.
//
// The machine has two sessions: session 0 of the services (no user) and the
// console session with its user (platform/system/process.h: the settings
// HKLM\SYSTEM\CurrentControlSet\Control\Terminal Server\Console "SessionId"
// and "User"), whose domain is the setting "Domain" of the same key
// (REG_SZ, default the computer's name). Nobody logged on at the console:
// the console session is listed without a user.
//
// Nothing is shown: WTSSendMessageW is recorded with the message boxes
// (common_dialogs.h, "WTSSendMessageW SESSION caption|text|style ->
// answer") and answered from the same script of answers
// (PLATFORM_ANSWER_MESSAGEBOX), else as a person who cancels: that is why
// the terminal services live with the window manager and not with the
// processes and sessions of platform/system/process.h.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/system/machine.h"

#define WTS_CURRENT_SERVER_HANDLE ((HANDLE)NULL)
#define WTS_CURRENT_SESSION ((DWORD)-1)

typedef enum _WTS_CONNECTSTATE_CLASS {
  WTSActive,
  WTSConnected,
  WTSConnectQuery,
  WTSShadow,
  WTSDisconnected,
  WTSIdle,
  WTSListen,
  WTSReset,
  WTSDown,
  WTSInit
} WTS_CONNECTSTATE_CLASS;

typedef struct _WTS_SESSION_INFOW {
  DWORD SessionId;
  LPWSTR pWinStationName;
  WTS_CONNECTSTATE_CLASS State;
} WTS_SESSION_INFOW, *PWTS_SESSION_INFOW;
static_assert(sizeof(WTS_SESSION_INFOW) == (sizeof(void*) == 8 ? 24 : 12));

typedef enum _WTS_INFO_CLASS {
  WTSInitialProgram,
  WTSApplicationName,
  WTSWorkingDirectory,
  WTSOEMId,
  WTSSessionId,
  WTSUserName,
  WTSWinStationName,
  WTSDomainName,
  WTSConnectState
} WTS_INFO_CLASS;

// Version must be 1. The array is freed with WTSFreeMemory.
PLATFORM_API BOOL WINAPI WTSEnumerateSessionsW(HANDLE hServer, DWORD Reserved, DWORD Version,
                                               PWTS_SESSION_INFOW* ppSessionInfo, DWORD* pCount);
// WTSUserName, WTSDomainName, WTSWinStationName (texts) and WTSSessionId,
// WTSConnectState (a DWORD); WTS_CURRENT_SESSION is the console session.
// FALSE with ERROR_INVALID_PARAMETER for another session or class.
PLATFORM_API BOOL WINAPI WTSQuerySessionInformationW(HANDLE hServer, DWORD SessionId, WTS_INFO_CLASS WTSInfoClass,
                                                     LPWSTR* ppBuffer, DWORD* pBytesReturned);
// Lengths in bytes; the texts need not be terminated within them.
PLATFORM_API BOOL WINAPI WTSSendMessageW(HANDLE hServer, DWORD SessionId, LPWSTR pTitle, DWORD TitleLength,
                                         LPWSTR pMessage, DWORD MessageLength, DWORD Style, DWORD Timeout,
                                         DWORD* pResponse, BOOL bWait);
PLATFORM_API void WINAPI WTSFreeMemory(PVOID pMemory);

namespace platform {
// Sets the console user's domain (empty: the computer's name).
ZD_EXPORT bool SetConsoleDomain(const std::u16string& domain);
}  // namespace platform
