// The paper feed options dialog (template 600 of the dialog library),
// opened from the Setup page's button 117: the fit-to-page output paper,
// the first page from another source and media, and the feed switches of
// the working DEVMODE. Its button 650 runs the user paper dialog and writes
// what it confirmed into [UserDefPaper] of the driver settings INI and the
// process-wide UserPaperTable.
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"
#include "ui/controls/sheet_context.h"
#include "resources/dialog_ids.h"

// Sets every control of the dialog from the working DEVMODE.
void RefreshPaperFeedOptions(HWND dialog, SheetContext* sheet);
// Shows and enables the first page's source and media controls (622-625)
// while CoverPrint is set, else hides and disables them.
void ShowFirstPageSourceControls(HWND dialog, SheetContext* sheet);
// The first page's source list (623: the model's bins but the automatic
// one, then the paper-type sources) and media list (625, from CoverMedia);
// each answers the position selected.
INT FillFirstPageSourceList(HWND dialog, SheetContext* sheet);
INT FillFirstPageMediaList(HWND dialog, SheetContext* sheet);

// Runs the user paper dialog and, when it ends with OK, writes the edited
// papers into [UserDefPaper] and replaces the UserPaperTable; the paper of
// the DEVMODE follows its user paper's new size. The user paper dialog's
// blocks are freed in every case.
void EditUserPapers(HWND dialog, SheetContext* sheet);

// The Setup page's button 117: the dialog, then the page brought up to
// date when it was confirmed (or a user paper that no longer passes the
// conflict check was replaced by the model's default paper).
void SetupPagePaperFeedButton(HWND page, SheetContext* sheet);

DRIVER_EXPORT INT_PTR CALLBACK PaperFeedOptionsDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
