// The Job Options page of the document sheet (dialog template 200): print
// quality, toner saving, the job type (normal, proof, secure) with its job
// details, copies and collate, orientation and the turning of portrait and
// landscape pages, scaling, output bin, staple and punch, print mode,
// blank-page skipping and the exclusive colour option, all on the sheet's
// working DEVMODE.
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"
#include "ui/controls/sheet_context.h"
#include "resources/string_ids.h"

// Help contexts: the sheet's Help button on this page, and the controls'
// topics (F1 and "What's this?").
#define HELP_JOB_OPTIONS_PAGE 5173
#define HELP_JOB_DEFAULTS 5027
#define HELP_JOB_LOGO 5010
#define HELP_JOB_QUALITY 5160
#define HELP_JOB_TONER 5161
#define HELP_JOB_ORIENTATION 5162
#define HELP_JOB_TYPE 5163
#define HELP_JOB_DETAILS 5164
#define HELP_JOB_COPIES 5165
#define HELP_JOB_COLLATE 5166
#define HELP_JOB_OUTPUT 5167
#define HELP_JOB_FINISHING 5168
#define HELP_JOB_SCALE 5169
#define HELP_JOB_PRINT_MODE 5128
#define HELP_JOB_WATERMARK 5174
#define HELP_JOB_OVERLAY 5175
#define HELP_JOB_ADVANCED 5176
#define HELP_JOB_FONTS 5314
#define HELP_JOB_BLANK_PAGES 5177
#define HELP_JOB_SUPER_COLOR 5178

// Sets every control of the page from the working DEVMODE.
void RefreshJobOptionsPage(HWND page, SheetContext* sheet);
// n = 2 shows 236-237, 3 shows 212-214, 4 shows 215-218; the other quality
// radios are hidden.
void ShowQualityGroup(HWND page, INT n);
// The output bin list (242); the position of OutputBin (0 when absent).
INT FillOutputBinList(HWND page, SheetContext* sheet);
// Button 264: the settings dialog of the job-information watermark library
// the model's capability section names (JobInfoWMK_SettingW with the page
// as owner and the printer's name), run modally; nothing when the library
// is missing, does not load or lacks the entry, or the printer cannot be
// read. Nothing in the DEVMODE changes.
void OpenJobInfoWatermarkSettings(HWND page, SheetContext* sheet);
// The warning of a number outside its range: "<field> <min> -- <max>
// <unit>", the unit (string unitStringId) being what the field counts in.
void ShowNumberRangeError(HWND page, SheetContext* sheet, UINT fieldStringId, DWORD minimum, DWORD maximum,
                          UINT unitStringId);
// The same warning with the range as the field shows it, its unit after
// the maximum (none when unit is empty or null).
void ShowRangeWarning(HWND owner, SheetContext* sheet, UINT fieldStringId, LPCWSTR low, LPCWSTR high, LPCWSTR unit);

// The process-wide state of the automatic job details dialog: set while it
// runs, and set once the user cancelled it (until radio 221 is clicked).
BOOL JobDetailsRefusedForTest(void);
void ResetJobOptionsStateForTest(void);

DRIVER_EXPORT INT_PTR CALLBACK JobOptionDlgProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
