// The advanced options dialog (template 1201), opened from the Job Options
// page: rendering and detail switches, image thinning, toner saving, print
// density and the HbrMode choice of the working DEVMODE. The check boxes
// and the density slider work on copies in the sheet (AdvancedSnapshot)
// that only IDOK commits; the toner saving and thinning sliders and the
// thinning default write the DEVMODE at once.
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"
#include "ui/sheet_context.h"
#include "ui/about_dialog.h"

#define IDD_ADVANCED_OPTIONS 1201
#define IDS_ADVANCED_TITLE 2005
#define HELP_ADVANCED_DIALOG 5172

// Controls of template 1201.
#define IDC_ADV_THIN_LABEL 1210
#define IDC_ADV_THIN_SLIDER 1211
#define IDC_ADV_THIN_VALUE 2703
#define IDC_ADV_GROUP 1220
#define IDC_ADV_DRIVER_EXPAND 1221
#define IDC_ADV_ROP_MULTICOLOR 1222
#define IDC_ADV_MATTE 1223
#define IDC_ADV_OVERPRINT 1224
#define IDC_ADV_ADJUST_LINE 1225
#define IDC_ADV_SPOOL_EMF 1226
#define IDC_ADV_AP_COLLATE 1227
#define IDC_ADV_MAINTENANCE 1228
#define IDC_ADV_HBR 1234
#define IDC_ADV_GRAPHICS 1235
#define IDC_ADV_DENSITY_ON 1236
#define IDC_ADV_DENSITY_SLIDER 1237
#define IDC_ADV_TONER_SLIDER 2575
#define IDC_ADV_HIDDEN_FIRST 2789
#define IDC_ADV_DETAIL_VALUE 2791
#define IDC_ADV_DETAIL_2 2794
#define IDC_ADV_HIDDEN_2795 2795
#define IDC_ADV_TIFF 2796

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
