// System parameters, input method contexts and MulDiv (see system.h).
#include "platform/window/system.h"

#include <cstdint>
#include <cstdlib>

#include "platform/base/errors.h"
#include "platform/gdi/dc_types.h"
#include "platform/window/internal.h"

namespace {
// The default input method context every window starts with.
const HIMC kDefaultInputContext = reinterpret_cast<HIMC>(static_cast<uintptr_t>(0x6D000010));
}  // namespace

// Accepts one action with an exact size and refuses everything else. A caller's buffer is written
// only on success, because the font is built in a local first.
PLATFORM_API BOOL WINAPI SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni) {
  (void)fWinIni;
  if (uiAction != SPI_GETICONTITLELOGFONT || !pvParam || uiParam != sizeof(LOGFONTW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  LOGFONTW lf{};
  lf.lfHeight = -11;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  const char16_t face[] = u"Tahoma";
  // The count takes in the terminating zero: "Tahoma" copies 7 units.
  for (size_t i = 0; i < sizeof face / sizeof face[0]; ++i) lf.lfFaceName[i] = face[i];
  *static_cast<LOGFONTW*>(pvParam) = lf;
  return TRUE;
}

PLATFORM_API int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator) {
  if (nDenominator == 0) return -1;
  // Widened before the multiplication: 100000 * 100000 would overflow an int.
  long long product = static_cast<long long>(nNumber) * nNumerator;
  long long d = nDenominator;
  // The sign moves to the product so that d / 2 stays a positive half. For 7 * 1 / -2 this gives
  // (-7 - 1) / 2 = -4.
  if (d < 0) {
    product = -product;
    d = -d;
  }
  // Rounded half away from zero.
  long long q = (product >= 0 ? product + d / 2 : product - d / 2) / d;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int>(q);
}

PLATFORM_API HIMC WINAPI ImmAssociateContext(HWND hWnd, HIMC hIMC) {
  using namespace platform::wnd;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = Find(hWnd);
  if (!w) return nullptr;
  HIMC old = w->ownInputContext ? static_cast<HIMC>(w->inputContext) : kDefaultInputContext;
  // Set even for a NULL context, so that a window without one is told apart from a window never
  // touched, which reports the default.
  w->ownInputContext = true;
  w->inputContext = hIMC;
  return old;
}

PLATFORM_API HIMC PlatformWindowInputContext(HWND hWnd) {
  using namespace platform::wnd;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Window* w = Find(hWnd);
  if (!w) return nullptr;
  return w->ownInputContext ? static_cast<HIMC>(w->inputContext) : kDefaultInputContext;
}
