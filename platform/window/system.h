// System parameters, input method contexts and the font-size arithmetic the
// dialogs use.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/types.h"
#include "platform/window/window.h"

#define SPI_GETICONTITLELOGFONT 0x001F

// SPI_GETICONTITLELOGFONT: pvParam receives the icon title font (a LOGFONTW
// of uiParam bytes, which must be sizeof(LOGFONTW)): "Tahoma", 8 points at
// 96 dots per inch (lfHeight -11), normal weight. Other actions: FALSE with
// ERROR_INVALID_PARAMETER.
PLATFORM_API BOOL WINAPI SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);

// number * numerator / denominator with a 64-bit product, rounded half away
// from zero; -1 when the denominator is 0 or the result does not fit.
PLATFORM_API int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator);

// Input method contexts. Every window starts with the thread's default
// context; ImmAssociateContext gives a window another one (NULL: none, the
// input method is off for it) and returns the one it had (NULL for a window
// that is none).
ZD_DECLARE_HANDLE(HIMC);
PLATFORM_API HIMC WINAPI ImmAssociateContext(HWND hWnd, HIMC hIMC);
// The window's context now (NULL when it has none).
PLATFORM_API HIMC PlatformWindowInputContext(HWND hWnd);
