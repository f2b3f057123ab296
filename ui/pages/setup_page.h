// The Setup page of the document sheet (dialog template 100): paper size,
// source and media, layout and two-sided printing, with the layout preview,
// paper text and settings summary kept in step with the working DEVMODE.
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"
#include "ui/controls/sheet_context.h"

// Help contexts of the page: the sheet's Help button, the two-sided help
// button 133, and the controls' topics (F1 and "What's this?").
#define HELP_SETUP_PAGE 5029
#define HELP_SETUP_DUPLEX_BUTTON 5033
#define HELP_SETUP_PAPER 5020
#define HELP_SETUP_SOURCE 5021
#define HELP_SETUP_MEDIA 5022
#define HELP_SETUP_FEED 5030
#define HELP_SETUP_LAYOUT 5032
#define HELP_SETUP_LAYOUT_OPTIONS 5031
#define HELP_SETUP_DUPLEX 5025
#define HELP_SAVED_SETTINGS 5026
#define HELP_SETUP_PREVIEW 5028
#define HELP_LOGO 5010
#define HELP_PAGE_DEFAULTS 5027
#define HELP_ABOUT_BUTTON 5311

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
// The output paper list (613): "<paper> -> <output paper>" for each model
// paper that can be printed on (in a booklet only the two-sided ones); an
// output paper the model or the list does not offer becomes the default
// paper, its size with it. The position of OutputPaper.
INT FillOutputPaperList(HWND page, SheetContext* sheet);
// Fills and selects 613 and shows and enables it with its label 612.
void ShowOutputPaperControls(HWND page, SheetContext* sheet);
// The source list (114): the automatic bin first, the installed bins, the
// paper-type sources; the position of dmDefaultSource (0 when absent).
INT FillPaperSourceList(HWND page, SheetContext* sheet);
// The last position of list 114 whose source is code (-1 when none), and
// the same selected (0, the selection kept, when none).
INT FindSourcePosition(HWND page, SheetContext* sheet, INT code);
INT SelectPaperSource(HWND page, SheetContext* sheet, INT code);
// After a change of the control changedId: the paper list (613 while fit
// to page is on, else 112), the source and the media list, each unless it
// is the one that changed.
void RefreshPaperControls(HWND page, SheetContext* sheet, INT changedId);
// The source picture (150) of the source-option value (SourceOption, 8
// more while the manual feed is chosen without bin 258) for the model
// class: its bitmap and a region per tray, region n for item n of 114.
void SetSourcePicture(HWND page, INT value, SheetContext* sheet);
// On a printer that prints directly or takes RAW only: the message (3801,
// 4117) and 1; otherwise (also when the printer cannot be read) 0.
INT WarnDirectQueue(HWND page, SheetContext* sheet);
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
