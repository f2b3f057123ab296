// The custom paper size dialog (templates 1900 and 1901, the latter with
// the paper kind) that the Setup page opens for the custom sizes 256, 263
// and 264, and the free N-up grid dialog (rows, columns and page order of
// the working DEVMODE), an exported dialog procedure no page opens.
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"
#include "ui/controls/sheet_context.h"
#include "resources/dialog_ids.h"

inline constexpr int kNupGridMax = 32;

// The custom paper size dialog's parameter, owned by the caller.
struct CustomSizeRequest {
  SHORT width;   // 0.1 mm
  SHORT length;  // 0.1 mm
  SHORT kind;    // non-zero: the size counts as paper 264
  SHORT unit;    // 0 millimetres, 1 inches; written at each unit change
  SheetContext* sheet;
};

// The Setup page's choice of a custom size (code 256, 263 or 264, already
// checked): the dialog, its result stored into CustomWidth, CustomLength,
// both kinds and CustomSizeUnit, the DEVMODE's paper set to the code with
// that size, and a second check that may put the old size back.
void SetupPageCustomSize(HWND page, SheetContext* sheet, INT code);

DRIVER_EXPORT INT_PTR CALLBACK DialogDm_FreeSize(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DRIVER_EXPORT INT_PTR CALLBACK DialogDm_POSCustom(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
