// The overlay dialogs of the document sheet: the overlay dialog (template
// 1300, opened from the Job Options page) chooses up to four of the defined
// overlays for the job (OverlaySlots) and sets the overlay mode (check box
// 1310); the define dialog (template 1400) adds, changes and deletes the
// defined overlays and writes them to the driver settings INI at its OK;
// the test print sends a one-page job of one overlay to the printer.
//
// Both dialogs run modally on the property sheet's thread with the
// SheetContext as their parameter.
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"
#include "ui/overlay_store.h"
#include "ui/sheet_context.h"

#define IDD_OVERLAY 1300
#define IDD_OVERLAY_DEFINE 1400

// The overlay dialog's controls.
#define IDC_OVERLAY_MODE 1310
#define IDC_OVERLAY_CHOSEN_LABEL 1311
#define IDC_OVERLAY_CHOSEN_LIST 1312
#define IDC_OVERLAY_ADD 1313
#define IDC_OVERLAY_REMOVE 1314
#define IDC_OVERLAY_DEFINED_LABEL 1320
#define IDC_OVERLAY_DEFINED_LIST 1321
#define IDC_OVERLAY_DEFINE_NEW 1322
#define IDC_OVERLAY_TEST_PRINT 1323
#define IDC_OVERLAY_DEFAULT 20
#define IDC_OVERLAY_ALL_DEFAULTS 21

// The define dialog's controls.
#define IDC_DEFINE_LIST_LABEL 1410
#define IDC_DEFINE_LIST 1411
#define IDC_DEFINE_ADD 1412
#define IDC_DEFINE_DELETE 1413
#define IDC_DEFINE_CHANGE 1414
#define IDC_DEFINE_NAME_LABEL 1420
#define IDC_DEFINE_NAME 1421
#define IDC_DEFINE_FORMS_LABEL 1422
#define IDC_DEFINE_FORMS 1423
#define IDC_DEFINE_PAGES_LABEL 1424
#define IDC_DEFINE_PAGES 1425
#define IDC_DEFINE_PAGE_LIST_LABEL 1426
#define IDC_DEFINE_PAGE_LIST 1427
#define IDC_DEFINE_PAGE_LIST_HINT 1428

// Strings of the StringLibrary.
#define IDS_OVERLAY_TITLE 2010
#define IDS_OVERLAY_PAGES_FIRST 8400  // 8400-8404: the page options
#define IDS_OVERLAY_NAME_COLUMN 8507
#define IDS_OVERLAY_PAGES_COLUMN 8508
#define IDS_DEFINE_TITLE 8609
#define IDS_OVERLAY_CAPTION 3801
#define IDS_OVERLAY_NAME_CAPTION 8700
#define IDS_OVERLAY_NAME_EMPTY 8701
#define IDS_OVERLAY_NAME_BANG 8702
#define IDS_OVERLAY_FORMS_CAPTION 8703
#define IDS_OVERLAY_FORMS_EMPTY 8704
#define IDS_OVERLAY_FORMS_BAD_CHAR 8705
#define IDS_OVERLAY_FORMS_TOO_LARGE 8706
#define IDS_OVERLAY_FORMS_TOO_MANY 8707
#define IDS_OVERLAY_FORMS_NONE 8708
#define IDS_OVERLAY_PAGES_CAPTION 8709
#define IDS_OVERLAY_PAGES_BAD 8710
#define IDS_OVERLAY_PAGES_TOO_LARGE 8711
#define IDS_OVERLAY_PAGES_EMPTY 8712
#define IDS_OVERLAY_TOO_MANY_CHOSEN 8713
#define IDS_OVERLAY_TOO_MANY_DEFINED 8714
#define IDS_OVERLAY_DELETE_CHOSEN 8715
#define IDS_OVERLAY_TEST_CHOOSE_ONE 8716
#define IDS_OVERLAY_TEST_SENT 8903
#define IDS_OVERLAY_TEST_CAPTION 8904
#define IDS_DEFINE_STORE_CHANGE 4313

// Help contexts.
#define HELP_OVERLAY_DIALOG 5171
#define HELP_DEFINE_DIALOG 5225

// The test print's document name and its PASSTHROUGH bytes: the 16-bit
// count 2 followed by ESC ESC.
#define OVERLAY_TEST_DOC_NAME u"Overlay Test Print"
inline constexpr int kOverlayTestEscape = 19;  // PASSTHROUGH
inline constexpr WORD kOverlayTestMode = 2;

// The sheet's overlay list into a list view: all 1 every defined overlay in
// list order, all 0 the chosen ones in slot order.
void FillOverlayList(HWND dialog, SheetContext* sheet, INT listId, INT all);
// The two columns, unless the list view has its first column already.
void AddOverlayColumns(HWND dialog, SheetContext* sheet, INT listId);
// The item of the overlay with that id: selected, focused and shown.
void SelectOverlayItem(HWND dialog, INT listId, DWORD id);

// The form numbers as the define dialog takes them: 0 with text rewritten
// as the numbers separated by commas, else the message id of the fault.
UINT NormalizeFormNumbers(LPWSTR text, DWORD chars);

// Sends the test page of the overlay: 1 when the page was sent, 0 otherwise.
// The working DEVMODE is the same afterwards.
INT PrintOverlayTest(SheetContext* sheet, DWORD id);

DRIVER_EXPORT INT_PTR CALLBACK OverlayDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DRIVER_EXPORT INT_PTR CALLBACK OverlayDefineDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
