// The question to the job owner when the density sensor could not be read,
// in the owner's session; the first-page set-up cancels the job on the
// owner's answer.
#include "ui/document_events_internal.h"

#include <string.h>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/system/module.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/dialog.h"
#include "platform/window/terminal_services.h"
#include "ui/controls/sheet_context.h"

using namespace docevents;

// Puts the density-sensor question on the screen of the person who printed the job. AskJobOwner
// picks the text and buttons from the flag bits, has FindJobOwnerSession match the job's user and
// domain against the terminal sessions, and sends the message to the session found. The session
// functions are looked up in WTSAPI32.DLL at run time, so a system without them still gets a plain
// message box. A failed lookup yields WTS_CURRENT_SESSION, which also serves as the "not found
// yet" value of the search loop.
DWORD FindJobOwnerSession(HANDLE printer, DWORD jobId) {
  typedef BOOL(WINAPI * EnumProc)(HANDLE, DWORD, DWORD, PWTS_SESSION_INFOW*, DWORD*);
  typedef BOOL(WINAPI * QueryProc)(HANDLE, DWORD, WTS_INFO_CLASS, LPWSTR*, DWORD*);
  typedef void(WINAPI * FreeProc)(PVOID);
  WCHAR path[MAX_PATH];
  // The 16 characters held back leave room for the library name, which takes 13 and a terminator.
  if (!GetSystemDirectoryW(path, MAX_PATH - 16)) return WTS_CURRENT_SESSION;
  lstrcatW(path, u"\\WTSAPI32.DLL");
  HMODULE lib = LoadLibraryW(path);
  if (!lib) return WTS_CURRENT_SESSION;
  auto enumerate = reinterpret_cast<EnumProc>(GetProcAddress(lib, "WTSEnumerateSessionsW"));
  auto query = reinterpret_cast<QueryProc>(GetProcAddress(lib, "WTSQuerySessionInformationW"));
  auto release = reinterpret_cast<FreeProc>(GetProcAddress(lib, "WTSFreeMemory"));
  DWORD session = WTS_CURRENT_SESSION;
  DWORD needed = 0;
  // The first call only asks for the size. If it stays 0, no block is allocated and the search is
  // skipped.
  GetJobW(printer, jobId, 1, nullptr, 0, &needed);
  HGLOBAL block = needed ? GlobalAlloc(GPTR, needed) : nullptr;
  const auto* job = static_cast<const JOB_INFO_1W*>(static_cast<void*>(block));
  if (enumerate && query && release && job &&
      GetJobW(printer, jobId, 1, static_cast<LPBYTE>(static_cast<void*>(block)), needed, &needed) &&
      job->pUserName && job->pUserName[0]) {
    // The owner as "DOMAIN\user", or a user of the machine the job came from.
    WCHAR domain[256] = {}, user[256] = {};
    LPCWSTR slash = nullptr;
    for (LPCWSTR c = job->pUserName; *c; ++c)
      if (*c == u'\\') slash = c;
    // "CORP\ann" splits at offset 4 into "CORP" and "ann". A domain part of 256 characters or more
    // leaves user empty, which skips the enumeration below.
    if (slash) {
      const int n = static_cast<int>(slash - job->pUserName);
      if (n < 256) {
        memcpy(domain, job->pUserName, n * sizeof(WCHAR));
        CopyWideBounded(user, slash + 1, 256);
      }
    } else {
      // Without a domain the machine name takes its place, stripped of leading backslashes:
      // "\\PC7" is compared as "PC7".
      LPCWSTR machine = job->pMachineName ? job->pMachineName : u"";
      while (*machine == u'\\') ++machine;
      CopyWideBounded(domain, machine, 256);
      CopyWideBounded(user, job->pUserName, 256);
    }
    PWTS_SESSION_INFOW sessions = nullptr;
    DWORD count = 0;
    if (user[0] && enumerate(WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &count) && sessions) {
      for (DWORD i = 0; i < count && session == WTS_CURRENT_SESSION; ++i) {
        LPWSTR sessionUser = nullptr, sessionDomain = nullptr;
        DWORD bytes = 0;
        if (query(WTS_CURRENT_SERVER_HANDLE, sessions[i].SessionId, WTSUserName, &sessionUser, &bytes) &&
            sessionUser && query(WTS_CURRENT_SERVER_HANDLE, sessions[i].SessionId, WTSDomainName, &sessionDomain,
                                 &bytes) &&
            sessionDomain && lstrcmpiW(sessionUser, user) == 0 && lstrcmpiW(sessionDomain, domain) == 0)
          session = sessions[i].SessionId;
        // Both strings belong to the terminal services library and are released on each round,
        // whether or not the session matched.
        if (sessionUser) release(sessionUser);
        if (sessionDomain) release(sessionDomain);
      }
      release(sessions);
    }
  }
  if (block) GlobalFree(block);
  FreeLibrary(lib);
  return session;
}

int AskJobOwner(HANDLE printer, LPCWSTR modelName, DWORD jobId, WORD flags) {
  if ((flags & kSensorQuestionBits) == 0) return IDOK;
  HMODULE strings = OpenStringLibrary(modelName);
  WCHAR caption[kCaptionChars], text[kMessageChars];
  LoadText(strings, IDS_PRINT_CAPTION, caption, kCaptionChars);
  UINT id = 0;
  // Bit 0x10 together with a lower bit selects the second group of texts, four ids further on:
  // flags 0x14 give the first id + 1 + 4. Alone it gives the first id + 3. The lowest bit set
  // decides among 0x2, 0x4 and 0x8.
  const UINT extra = (flags & 0x10) ? 4 : 0;
  if (flags & 0x2)
    id = IDS_SENSOR_QUESTION_FIRST + extra;
  else if (flags & 0x4)
    id = IDS_SENSOR_QUESTION_FIRST + 1 + extra;
  else if (flags & 0x8)
    id = IDS_SENSOR_QUESTION_FIRST + 2 + extra;
  else if (flags & 0x10)
    id = IDS_SENSOR_QUESTION_FIRST + 3;
  LoadText(strings, id, text, kMessageChars);
  const UINT style = ((flags & 0x8) ? MB_OKCANCEL : MB_RETRYCANCEL) | MB_ICONWARNING;

  typedef BOOL(WINAPI * SendProc)(HANDLE, DWORD, LPWSTR, DWORD, LPWSTR, DWORD, DWORD, DWORD, DWORD*, BOOL);
  int answer = 0;
  bool sent = false;
  WCHAR path[MAX_PATH];
  if (GetSystemDirectoryW(path, MAX_PATH - 16)) {
    lstrcatW(path, u"\\WTSAPI32.DLL");
    if (HMODULE lib = LoadLibraryW(path)) {
      auto send = reinterpret_cast<SendProc>(GetProcAddress(lib, "WTSSendMessageW"));
      // FindJobOwnerSession needs the other three exports, so unless all four are present the
      // question goes to the message box.
      const bool all = send && GetProcAddress(lib, "WTSFreeMemory") && GetProcAddress(lib, "WTSEnumerateSessionsW") &&
                       GetProcAddress(lib, "WTSQuerySessionInformationW");
      if (all) {
        const DWORD session = FindJobOwnerSession(printer, jobId);
        DWORD response = 0;
        // The lengths are in bytes, not characters. Timeout 0 with the wait flag TRUE blocks this
        // call until the owner answers.
        if (send(WTS_CURRENT_SERVER_HANDLE, session, caption, static_cast<DWORD>(lstrlenW(caption) * sizeof(WCHAR)),
                 text, static_cast<DWORD>(lstrlenW(text) * sizeof(WCHAR)), style, 0, &response, TRUE)) {
          answer = static_cast<int>(response);
          sent = true;
        }
      }
      FreeLibrary(lib);
    }
  }
  // Reached when the library, an export or the send itself failed; the box then appears in the
  // session of the calling process.
  if (!sent) answer = MessageBoxW(nullptr, text, caption, style | MB_TOPMOST);
  CloseLibrary(strings);
  return answer;
}
