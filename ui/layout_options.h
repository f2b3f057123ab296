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
#include "ui/sheet_context.h"

#define IDD_LAYOUT_OPTIONS 700
#define IDD_POSTER_GRID 800
#define IDC_LAYOUT_DEFAULT 21
#define IDC_LAYOUT_PAGES_LIST 721
#define IDC_LAYOUT_BORDER_LIST 723
#define IDC_LAYOUT_PORTRAIT_ORDER 727
#define IDC_LAYOUT_LANDSCAPE_ORDER 728
#define IDC_LAYOUT_BINDING_LIST 730
#define IDC_LAYOUT_MARGIN_EDIT 750
#define IDC_LAYOUT_MARGIN_SPIN 751
#define IDC_LAYOUT_MARGIN_UNIT 752
#define IDC_BOOKLET_SIGNATURE_LIST 742
#define IDC_BOOKLET_TWO_UP 744
#define IDC_BOOKLET_RIGHT_TO_LEFT 745
#define IDC_BOOKLET_BINDING 746
#define IDC_POSTER_SIZE_LIST 761
#define IDC_POSTER_GRID_BUTTON 762
#define IDC_POSTER_MARKS 763
#define IDC_POSTER_MARK_COLOR 764
#define IDC_POSTER_OVERLAP 765
#define IDC_POSTER_OVERLAP_EDIT 766
#define IDC_POSTER_OVERLAP_SPIN 767
#define IDC_POSTER_OVERLAP_UNIT 768
#define IDC_LAYOUT_EXTRA_OPTION 2682
#define IDC_POSTER_AUTO_DIRECTION 811
#define IDC_POSTER_PORTRAIT 812
#define IDC_POSTER_LANDSCAPE 813
#define IDC_POSTER_COLUMNS 822
#define IDC_POSTER_ROWS 824
#define IDS_MARGIN_FIELD 4302
#define IDS_OVERLAP_FIELD 4316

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
