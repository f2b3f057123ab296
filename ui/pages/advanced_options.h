// The advanced options dialog (template 1201), opened from the Job Options
// page: rendering and detail switches, image thinning, toner saving, print
// density and the HbrMode choice of the working DEVMODE. The check boxes
// and the density slider work on copies in the sheet (AdvancedSnapshot)
// that only IDOK commits; the toner saving and thinning sliders and the
// thinning default write the DEVMODE at once.
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"
#include "ui/controls/sheet_context.h"
#include "ui/pages/about_dialog.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

#define HELP_ADVANCED_DIALOG 5172

// The slider tables: the value at each position.
inline constexpr SHORT kDensityLevels[] = {1, 2, 3, 4, 5};
inline constexpr SHORT kTonerSaveLevels[] = {0, 1, 2};
inline constexpr SHORT kImageThinLevels[] = {33, 50, 66, 100};

// The working copies in the sheet.
struct AdvancedCopies {
  WORD detailFlags, renderFlags, overprintFlags, detailValue, hbrChoice, graphics, densityOn;
  DWORD densityLevel;
};
AdvancedCopies GetAdvancedCopies(const SheetContext* sheet);
void SetAdvancedCopies(SheetContext* sheet, const AdvancedCopies& copies);

void EnableDensityControls(HWND dialog, SheetContext* sheet, BOOL on);
void RefreshAdvancedOptions(HWND dialog, SheetContext* sheet);

DRIVER_EXPORT INT_PTR CALLBACK AdvancedDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
