// The watermark list dialog (template 901, WatermarkDlg), opened from the
// Job Options page, and the watermark edit dialog (template 1000,
// WatermarkEditDlgProc) it opens for a new or the chosen watermark. Both
// work on the sheet's CurrentWatermark and show it in the watermark
// preview 912. Their state is process-wide: one watermark dialog at a time,
// on the property sheet's thread.
#pragma once

#include "platform/base/types.h"
#include "platform/system/module.h"
#include "platform/window/dialog.h"
#include "ui/dialog_utils.h"
#include "ui/sheet_context.h"
#include "ui/watermark_record.h"

#define IDD_WATERMARK 901
#define IDD_WATERMARK_EDIT 1000

// List dialog.
#define IDC_WM_LIST 911
#define IDC_WM_PREVIEW 912
#define IDC_WM_NEW 913
#define IDC_WM_DELETE 914
#define IDC_WM_EDIT 915
#define IDC_WM_OPTION 916
#define IDC_WM_STORE_EDIT 2715
// Edit dialog.
#define IDC_WM_TEXT 1011
#define IDC_WM_SIZE 1013
#define IDC_WM_SIZE_SLIDER 1014
#define IDC_WM_SIZE_SPIN 2717
#define IDC_WM_ANGLE 1016
#define IDC_WM_ANGLE_SLIDER 1017
#define IDC_WM_ANGLE_SPIN 2718
#define IDC_WM_FONT 1018
#define IDC_WM_COLOR 1019
#define IDC_WM_OUTLINE_GROUP 1020
#define IDC_WM_OUTLINE_NONE 1021
#define IDC_WM_PLACEMENT 1031
#define IDC_WM_XOFFSET 1034
#define IDC_WM_XOFFSET_SPIN 1035
#define IDC_WM_XOFFSET_SLIDER 2721
#define IDC_WM_YOFFSET 1037
#define IDC_WM_YOFFSET_SPIN 1038
#define IDC_WM_YOFFSET_SLIDER 2722
#define IDC_WM_NO_OFFSET 2719
#define IDC_WM_WITH_OFFSET 2720
#define IDC_WM_INFO_GROUP 1040
#define IDC_WM_INFO_FIRST 1041

#define IDS_WM_LIST_TITLE 2006
#define IDS_WM_EDIT_TITLE 10400
#define IDS_WM_PLACEMENTS 10100
#define IDS_WM_DELETE_QUESTION 3802
#define IDS_WM_LIST_FULL 3905
#define IDS_WM_STORE_QUESTION 4313
#define IDS_WM_CAPTION 3801

extern const ControlTextEntry kWatermarkTexts[];

// The controls of the current watermark (shared by both dialogs).
void InitWatermarkControls(HWND dialog, SheetContext* sheet);
void FillWatermarkControls(HWND dialog, WatermarkRecord* record);
void ReadWatermarkControls(HWND dialog, WatermarkRecord* record);
void UpdateWatermarkPreview(HWND dialog, SheetContext* sheet, const WatermarkRecord* record);
void ShowJobInfoItemsText(HWND dialog, SheetContext* sheet, const WatermarkRecord* record);
// The slider and spin messages of the edit controls; TRUE when the message
// came from one of them.
BOOL HandleWatermarkScroll(HWND dialog, SheetContext* sheet, UINT msg, WPARAM wParam, LPARAM lParam);

// The list dialog's process-wide flags that the edit dialog reads.
BOOL WatermarkLibraryPresent(void);

DRIVER_EXPORT INT_PTR CALLBACK WatermarkDlg(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DRIVER_EXPORT INT_PTR CALLBACK WatermarkEditDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
