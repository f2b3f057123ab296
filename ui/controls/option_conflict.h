// The option-conflict check: a proposed change of a paper, source, media,
// two-sided, output, layout, feed, finishing or colour setting against the
// model's feature masks and fixed rules, each conflict a bit of the
// ConflictMask; with any, the conflict dialog (template 2200) lists the
// settings that must change and applies them on OK.
#pragma once

#include "platform/base/devmode.h"
#include "platform/base/types.h"
#include "platform/system/module.h"
#include "platform/window/window.h"
#include "settings/model_caps.h"
#include "interfaces/private_devmode.h"
#include "ui/controls/sheet_context.h"
#include "resources/dialog_ids.h"

// The items of ChangeReason's low half.
#define CHANGE_PAPER_SIZE 1
#define CHANGE_PAPER_SOURCE 2
#define CHANGE_MEDIA_TYPE 3
#define CHANGE_DUPLEX 4
#define CHANGE_OUTPUT 5
#define CHANGE_BOOKLET 6
#define CHANGE_PRINT_QUALITY 7
#define CHANGE_COLOR_MODE 8
#define CHANGE_FEED_SETTING 9
#define CHANGE_BINDING 10
#define CHANGE_POSTER 11
#define CHANGE_COLOR_SETTING 12
#define CHANGE_EXCLUSIVE_COLOR_SETTING 13
#define CHANGE_PAGES_PER_SHEET 14
#define CHANGE_FIRST_PAGE_SOURCE 15
#define CHANGE_FIRST_PAGE_MEDIA 16
#define CHANGE_FIRST_PAGE_OTHER 17

// The conflict bit of a booklet without the duplex unit (the driver's
// manual two-sided job, fed from tray 1 only) and another source; its
// resolutions are the source to tray 1 and the normal layout.
inline constexpr DWORD kConflictManualBookletSource = 0x1000;

// The resolutions the dialog can offer, in the order it lists and applies
// them (one bit each in a row set).
enum ConflictRow {
  kRowPaperToDefault,
  kRowSourceTo4,
  kRowSourceTo7,
  kRowSourceTo1,
  kRowMediaToPlain,
  kRowTwoSidedOff,
  kRowOutputSwitch,
  kRowOutputTo18,
  kRowLayoutNormal,
  kRowOutputTo0,
  kRowFeedToggle,
  kRowFinishingNone,
  kRowPaperToA3,
  kRowColorDensityOff,
  kRowSuperColorOff,
  kRowCopiesTo1,
  kRowFirstPageOtherOff,
  kConflictRowCount
};

// Every call works on the property sheet's SheetContext: it reads Caps (the
// model's ModelCaps), the working DEVMODE through DevMode and PrivateDm,
// ChangeReason (written by the page right before a check), StringLib,
// DialogLib and DialogFont, and sets ConflictMask; the dialog's OK writes
// its resolutions into the working DEVMODE.

// The ConflictMask of a proposed combination (no dialog, nothing stored).
DWORD FindOptionConflicts(const SheetContext* sheet, INT paperRow, SHORT source, WORD media, WORD twoSided,
                          SHORT output, LONG layout, WORD deviceOption, WORD feedOptions, DWORD finishing);
// 1 without conflict or when the user accepted the dialog (its resolutions
// are then in the DEVMODE); else the dialog's result (IDCANCEL, or 0 when
// the template cannot be loaded).
INT CheckOptionConflicts(HWND page, SheetContext* sheet, INT paperRow, SHORT source, WORD media, WORD twoSided,
                         SHORT output, LONG layout, WORD deviceOption, WORD feedOptions, DWORD finishing);
INT GetConflictPaperRow(const SheetContext* sheet, INT paper, INT outputPaper);
INT CheckExclusiveColorOptions(HWND page, SheetContext* sheet, WORD colorDensity, WORD superColor);
INT CheckCustomSizeForPaper(const SheetContext* sheet, SHORT paper, INT source);
INT CheckCustomSizeLimits(const SheetContext* sheet, SHORT width, SHORT length, INT source, INT inch);

// The rows the dialog lists for a mask and a ChangeReason (bit r = row r).
DWORD ConflictRows(DWORD mask, DWORD changeReason);
// The conflict dialog's list view (control 2212): its three columns
// (made once), and one row of item, current and new texts (string ids, or
// -1 for the text given).
void SetupConflictColumns(HWND dialog, const SheetContext* sheet);
void AddConflictRow(HWND dialog, const SheetContext* sheet, INT row, INT itemId, INT currentId, LPCWSTR current,
                    INT newId, LPCWSTR newText);
// Applies the rows to the working DEVMODE in the dialog's order.
void ApplyConflictRows(SheetContext* sheet, DWORD rows);

DRIVER_EXPORT INT_PTR CALLBACK OptionConflictDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
