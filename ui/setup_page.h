// The Setup page of the document sheet (dialog template 100): paper size,
// source and media, layout and two-sided printing, with the layout preview,
// paper text and settings summary kept in step with the working DEVMODE.
#pragma once

#include "platform/types.h"
#include "platform/wnd_window.h"
#include "ui/sheet_context.h"

// Sets every control of the page from the sheet's working DEVMODE; the
// saved-settings list is reloaded (and its selection checked against the
// DEVMODE) unless keepSavedList is set.
void RefreshSetupPage(HWND page, SheetContext* sheet, BOOL keepSavedList = FALSE);
// Selects the DEVMODE's saved-settings entry in list 141 and enables Delete
// only for a saved set (entry 2 or later).
void UpdateSavedSettingButtons(HWND page, SheetContext* sheet);
// The paper size list (112): the model's papers (not 264) and the user
// papers in the model's range; a paper the model no longer offers is
// replaced by its default. The position of the current paper (0 when
// absent).
INT FillPaperSizeList(HWND page, SheetContext* sheet);
// The source list (114): the automatic bin first, the installed bins, the
// paper-type sources; the position of dmDefaultSource (0 when absent).
INT FillPaperSourceList(HWND page, SheetContext* sheet);
// MediaListFlags, MediaList, MediaCount and MediaCurrent of the sheet.
void BuildMediaList(SheetContext* sheet);
// The media list (116) from MediaTypes; the position selected.
INT FillMediaTypeList(HWND page, SheetContext* sheet);

// The binding edge list (730) and the staple/punch list (245), shown here
// and edited by the layout options: refilled from the DEVMODE, the current
// choice selected.
void FillBindingEdgeList(HWND page, SheetContext* sheet);
void FillStaplePunchList(HWND page, SheetContext* sheet);
// The string of the first page's source in item 33 (CoverSource codes: the
// duplex path, the bins, the paper-type sources 512-519).
UINT FirstPageSourceStringId(const SheetContext* sheet, INT source);

// The Default button (20): after the conflict check of the model's default
// paper and source, the Setup group from the model defaults; and the choice
// in the saved-settings list (141). Each returns non-zero when it changed
// the working DEVMODE (the page is then refreshed).
INT SetupPageDefaultButton(HWND page, SheetContext* sheet);
INT SetupPageSavedSettingChoice(HWND page, SheetContext* sheet);

DRIVER_EXPORT INT_PTR CALLBACK SetupDlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
