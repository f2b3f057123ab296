// The layout options dialog (template 700) opened from the Setup page's
// button 122, and the custom poster grid dialog (template 800) opened from
// its button 762. Both edit the sheet's working DEVMODE as the user goes so
// that the layout preview (item 30) follows; the layout options dialog puts
// the layout part of the DEVMODE back on Cancel, the poster grid dialog its
// three poster fields.
#pragma once

#include "platform/base/types.h"
#include "platform/window/controls.h"
#include "platform/window/window.h"
#include "ui/controls/sheet_context.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

// The N-up grid of a NupIndex (0..6; other values give the one-page grid).
struct NupGrid {
  LONG pages, columns, rows;
};
NupGrid NupGridOf(LONG nupIndex);
// PosterTiles of a PosterSize (0..3; other values give 2).
LONG PosterTilesOf(LONG posterSize);

// The dialog's helpers (window, sheet, on/off).
void EnableBorderList(HWND dialog, SheetContext* sheet, BOOL on);
void ShowOrderLists(HWND dialog, SheetContext* sheet, BOOL on);
void EnableMarginControls(HWND dialog, SheetContext* sheet, BOOL on);
void EnableOverlapControls(HWND dialog, SheetContext* sheet, BOOL on);
void ShowNupGroup(HWND dialog, SheetContext* sheet, BOOL on);
void ShowBookletGroup(HWND dialog, SheetContext* sheet, BOOL on);
void ShowPosterGroup(HWND dialog, SheetContext* sheet, BOOL on);
void ShowMarginGroup(HWND dialog, SheetContext* sheet, BOOL on);
void ShowLayoutGroups(HWND dialog, SheetContext* sheet);
void FillNupOrderLists(HWND dialog, SheetContext* sheet);
// Fills the binding-edge list 730; the position of the edge in effect
// (0 when the list does not offer it).
INT FillLayoutBindingList(HWND dialog, SheetContext* sheet);
void RefreshLayoutOptions(HWND dialog, SheetContext* sheet);
void DrawBorderStyleItem(const DRAWITEMSTRUCT* item);
// lists 727 and 728: the arrows of the page order of each value.
void DrawPageOrderItem(const DRAWITEMSTRUCT* item, const SheetContext* sheet);
// The warning of a length outside 0..maximum (0.1 mm), shown in the
// sheet's unit.
void ShowLengthRangeError(HWND dialog, SheetContext* sheet, UINT fieldStringId, DWORD maximum);
void EnablePosterDirection(HWND dialog, SheetContext* sheet);
void RefreshPosterGrid(HWND dialog, SheetContext* sheet);

// The process-wide state: the kept edit texts, the order lists' values,
// the colour chooser's custom colours and the poster grid's snapshot.
const COLORREF* LayoutCustomColors(void);
void ResetLayoutOptionsStateForTest(void);

DRIVER_EXPORT INT_PTR CALLBACK LayoutOptionsDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DRIVER_EXPORT INT_PTR CALLBACK PosterGridDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
