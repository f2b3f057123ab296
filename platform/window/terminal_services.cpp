// Terminal services: the machine's two sessions, their users and domains,
// and messages to a session (recorded and answered from the script).
#include "platform/window/terminal_services.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/memory.h"
#include "platform/base/sysinfo.h"
#include "platform/base/utf.h"
#include "platform/system/registry.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/dialog.h"
#include "platform/window/internal.h"

namespace {

// Sessions() reads this key again on each call, so what SetConsoleDomain() writes here shows in
// the next query.
constexpr const char16_t* kConsoleKey = u"SYSTEM\\CurrentControlSet\\Control\\Terminal Server\\Console";

// The defaults describe the services session: id 0, nobody logged on, disconnected. Sessions()
// adds only the station name to it.
struct Session {
  DWORD id = 0;
  std::u16string station, user, domain;
  WTS_CONNECTSTATE_CLASS state = WTSDisconnected;
};

std::u16string ComputerName() {
  WCHAR name[64] = {};
  DWORD size = 64;
  if (!GetComputerNameW(name, &size)) return u"ZDHOST";
  return name;
}

// Leaves out untouched on failure, so a caller can put a default there first. A value of another
// type than REG_SZ counts as a failure.
bool ReadText(HKEY key, const char16_t* name, std::u16string& out) {
  WCHAR text[256] = {};
  // The last unit is held back: 510 of the 512 bytes may be filled, so a value stored without its
  // terminator still ends in a zero.
  DWORD type = 0, size = sizeof text - 2;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  text[255] = 0;
  out = text;
  return true;
}

// Session 0 of the services, then the console session.
std::vector<Session> Sessions() {
  Session services;
  services.station = u"Services";
  Session console;
  console.id = 1;
  console.station = u"Console";
  console.state = WTSActive;
  console.user = platform::CurrentUserName();
  console.domain = ComputerName();
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kConsoleKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueExW(key, u"SessionId", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD)
      console.id = value;
    // A missing "User" keeps the current user's name set above, while a stored empty text replaces
    // it and means that nobody is logged on.
    ReadText(key, u"User", console.user);
    // Read into a local first, because an empty "Domain" must not replace the computer's name.
    std::u16string domain;
    if (ReadText(key, u"Domain", domain) && !domain.empty()) console.domain = domain;
    RegCloseKey(key);
  }
  // Without a user the session is connected but not active, and a domain would belong to nobody.
  if (console.user.empty()) {
    console.domain.clear();
    console.state = WTSConnected;
  }
  std::vector<Session> all{services};
  // Id 0 is taken by the services, so a console set to 0 is left out rather than listed twice. The
  // console otherwise comes last, which FindSession() relies on.
  if (console.id != 0) all.push_back(console);
  return all;
}

bool FindSession(DWORD id, Session& out) {
  std::vector<Session> all = Sessions();
  // Tested before the search, since this value is a marker and not an id. The list holds at least
  // the services session, so back() has an element.
  if (id == WTS_CURRENT_SESSION) {
    out = all.back();
    return true;
  }
  for (const Session& s : all) {
    if (s.id == id) {
      out = s;
      return true;
    }
  }
  return false;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Takes a length in bytes and stops at it or at a zero, whichever comes first. An odd byte is
// dropped: 7 bytes give at most 3 units.
std::u16string Text(const WCHAR* text, DWORD bytes) {
  std::u16string s;
  if (!text) return s;
  for (DWORD i = 0; i < bytes / 2 && text[i]; ++i) s.push_back(text[i]);
  return s;
}

}  // namespace

namespace platform {
bool SetConsoleDomain(const std::u16string& domain) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kConsoleKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  // The size is in bytes and includes the terminator: a domain of 3 units is stored as 8 bytes.
  bool ok = RegSetValueExW(key, u"Domain", 0, REG_SZ, reinterpret_cast<const BYTE*>(domain.c_str()),
                           static_cast<DWORD>((domain.size() + 1) * 2)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}
}  // namespace platform

PLATFORM_API BOOL WINAPI WTSEnumerateSessionsW(HANDLE hServer, DWORD Reserved, DWORD Version,
                                               PWTS_SESSION_INFOW* ppSessionInfo, DWORD* pCount) {
  if (hServer != WTS_CURRENT_SERVER_HANDLE || Reserved != 0 || Version != 1 || !ppSessionInfo || !pCount)
    return Fail(ERROR_INVALID_PARAMETER);
  std::vector<Session> all = Sessions();
  // The array and the names it points to share one block, so a single WTSFreeMemory releases both.
  // With 64-bit pointers, "Services" and "Console" need 48 + 18 + 16 = 82 bytes.
  size_t bytes = all.size() * sizeof(WTS_SESSION_INFOW);
  for (const Session& s : all) bytes += (s.station.size() + 1) * 2;
  BYTE* block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, bytes));
  if (!block) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  auto* info = reinterpret_cast<WTS_SESSION_INFOW*>(block);
  // The names follow the array, so the structures keep the alignment of the block's start and the
  // text needs only that of a WCHAR.
  auto* text = reinterpret_cast<WCHAR*>(block + all.size() * sizeof(WTS_SESSION_INFOW));
  for (size_t i = 0; i < all.size(); ++i) {
    info[i].SessionId = all[i].id;
    info[i].State = all[i].state;
    info[i].pWinStationName = text;
    memcpy(text, all[i].station.c_str(), (all[i].station.size() + 1) * 2);
    text += all[i].station.size() + 1;
  }
  *ppSessionInfo = info;
  *pCount = static_cast<DWORD>(all.size());
  return TRUE;
}

PLATFORM_API BOOL WINAPI WTSQuerySessionInformationW(HANDLE hServer, DWORD SessionId, WTS_INFO_CLASS WTSInfoClass,
                                                     LPWSTR* ppBuffer, DWORD* pBytesReturned) {
  // The output parameters are written only after the allocation has succeeded, so a failed call
  // leaves them as they were.
  if (hServer != WTS_CURRENT_SERVER_HANDLE || !ppBuffer || !pBytesReturned) return Fail(ERROR_INVALID_PARAMETER);
  Session s;
  if (!FindSession(SessionId, s)) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string text;
  DWORD number = 0;
  bool isNumber = false;
  switch (WTSInfoClass) {
    case WTSUserName: text = s.user; break;
    case WTSDomainName: text = s.domain; break;
    case WTSWinStationName: text = s.station; break;
    case WTSSessionId: number = s.id; isNumber = true; break;
    case WTSConnectState: number = static_cast<DWORD>(s.state); isNumber = true; break;
    default: return Fail(ERROR_INVALID_PARAMETER);
  }
  // Texts count their terminator: a session without a user returns 2 bytes holding an empty text,
  // not a failure. The number classes return the 4 bytes of a DWORD.
  const size_t bytes = isNumber ? sizeof number : (text.size() + 1) * 2;
  void* block = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, bytes);
  if (!block) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  if (isNumber)
    memcpy(block, &number, sizeof number);
  else
    memcpy(block, text.c_str(), bytes);
  *ppBuffer = static_cast<LPWSTR>(block);
  *pBytesReturned = static_cast<DWORD>(bytes);
  return TRUE;
}

PLATFORM_API BOOL WINAPI WTSSendMessageW(HANDLE hServer, DWORD SessionId, LPWSTR pTitle, DWORD TitleLength,
                                         LPWSTR pMessage, DWORD MessageLength, DWORD Style, DWORD Timeout,
                                         DWORD* pResponse, BOOL bWait) {
  (void)Timeout;
  if (hServer != WTS_CURRENT_SERVER_HANDLE || !pResponse) return Fail(ERROR_INVALID_PARAMETER);
  Session s;
  if (!FindSession(SessionId, s)) return Fail(ERROR_FILE_NOT_FOUND);
  LONG_PTR value = 0;
  int result;
  // A caller that does not wait takes no answer from the script, which leaves the next one for a
  // later message box.
  if (!bWait) {
    result = 32001;  // IDASYNC
  } else if (platform::wnd::TakeScriptAnswer(PLATFORM_ANSWER_MESSAGEBOX, value)) {
    result = static_cast<int>(value);
  } else {
    // With no scripted answer the result must be a button the box has: Yes/No has no Cancel and
    // gives No, and a plain OK box gives OK.
    switch (Style & MB_TYPEMASK) {
      case MB_OK: result = IDOK; break;
      case MB_YESNO: result = IDNO; break;
      case MB_ABORTRETRYIGNORE: result = IDABORT; break;
      default: result = IDCANCEL; break;
    }
  }
  // Enough for "0x", the eight digits of a DWORD and the terminator, 11 characters in all.
  char style[16];
  snprintf(style, sizeof style, "0x%lx", static_cast<unsigned long>(Style));
  // Records the id found, so WTS_CURRENT_SESSION appears under the console's real number.
  std::u16string line = u"WTSSendMessageW " + platform::FromUtf8(std::to_string(s.id)) + u" " +
                        Text(pTitle, TitleLength) + u"|" + Text(pMessage, MessageLength) + u"|" +
                        platform::FromUtf8(style) + u" -> " + platform::FromUtf8(std::to_string(result));
  platform::wnd::RecordCall(line);
  *pResponse = static_cast<DWORD>(result);
  return TRUE;
}

// Pairs with the LocalAlloc of both query functions, so it takes the start of their block and not
// a name inside it.
PLATFORM_API void WINAPI WTSFreeMemory(PVOID pMemory) {
  if (pMemory) LocalFree(pMemory);
}
