// The Colour page of the document sheet (dialog template 301): monochrome or
// one of four colour modes, the manual colour adjustment (brightness,
// contrast, colour matching with its options and the CcmInfoFile's
// settings), the halftone, the black finish, the monochrome brightness and
// contrast, the dither pattern and screen, overprint, the colour density and
// colour table options, a sample picture recoloured by the adjustment and
// the button that starts the colour tint card tool, all on the sheet's
// working DEVMODE.
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"
#include "ui/controls/sheet_context.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

// The sliders and their number fields.
#define HELP_COLOR_PAGE 5283

// Sets every control of the page from the working DEVMODE; with refill the
// saved-settings list is filled again first.
void RefreshColorPage(HWND page, SheetContext* sheet, BOOL refill);
// List 347 from the sheet's CcmInfoFile (see the page's source).
void FillCcmSettingList(HWND page, SheetContext* sheet);
// Stores a slider's value (clamped to -50..50) in its DEVMODE field, moves
// the slider, writes its number field when asked and recolours the preview.
// 0 for a window that is none of the four sliders, else 1.
INT ApplySliderValue(HWND page, SheetContext* sheet, HWND slider, INT value, BOOL isScrollBar, BOOL writeEdit);
// The preview's ColorAdjust: the brightness (5 less for the darker colour
// matching of the manual colour mode) and the contrast on all three colours.
void SetPreviewColorAdjust(HWND preview, const SheetContext* sheet, INT brightness, INT contrast);
// Starts the colour tint card tool of the model (the page's button 380).
void StartColorTintcardTool(HWND page, SheetContext* sheet);
// The registry key of the tool: the CapabilitySection's TintcardRegPath,
// else the driver data's RegKey_Tintcard, else the built-in key.
void ReadTintcardRegPath(const SheetContext* sheet, LPWSTR out, DWORD outChars);

// The process-wide state of every colour page: the four slider values, the
// counts of the colour and gamma settings of list 347 and the list-present
// flag.
struct ColorPageState {
  INT monoBrightness, monoContrast, colorBrightness, colorContrast;
  DWORD colorCount, gammaCount;
  SHORT listPresent;
};
ColorPageState GetColorPageStateForTest(void);
void ResetColorPageStateForTest(void);

DRIVER_EXPORT INT_PTR CALLBACK ImageDlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
