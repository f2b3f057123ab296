// The thread's last error: one value per thread, as the platform keeps it.
#include "platform/base/errors.h"

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

PLATFORM_API DWORD WINAPI GetLastError(void) { return t_lastError; }

PLATFORM_API void WINAPI SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }
