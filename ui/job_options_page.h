// The Job Options page of the document sheet (dialog template 200): print
// quality, toner saving, the job type (normal, proof, secure) with its job
// details, copies and collate, orientation and the turning of portrait and
// landscape pages, scaling, output bin, staple and punch, print mode,
// blank-page skipping and the exclusive colour option, all on the sheet's
// working DEVMODE.
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"
#include "ui/sheet_context.h"

#define IDS_FIELD_COPIES 4120
#define IDS_FIELD_SCALE 3904
#define IDS_NUMBER_RANGE 3804
#define IDS_NUMBER_CAPTION 3801
// The units the copies and scale fields count in.
#define IDS_UNIT_COPIES 3805
#define IDS_UNIT_PERCENT 3806

// Sets every control of the page from the working DEVMODE.
void RefreshJobOptionsPage(HWND page, SheetContext* sheet);
// n = 2 shows 236-237, 3 shows 212-214, 4 shows 215-218; the other quality
// radios are hidden.
void ShowQualityGroup(HWND page, INT n);
// The output bin list (242); the position of OutputBin (0 when absent).
INT FillOutputBinList(HWND page, SheetContext* sheet);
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
