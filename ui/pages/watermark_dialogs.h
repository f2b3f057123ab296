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
#include "ui/controls/dialog_utils.h"
#include "ui/controls/sheet_context.h"
#include "ui/controls/watermark_record.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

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
