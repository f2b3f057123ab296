// The device options page (template 400, the only page of the device
// sheet): the printer's installed options (option trays, high-capacity
// feeder, hard disk with job spooling, finisher; the duplex unit and the
// tray count are kept on hidden controls), the options the printer reports
// through the network option library (list 431, read button 432), the
// saved-settings list, and the spool check dialog (template 1700) with the
// document kind, the resource warning setting and this computer's free
// disk and memory. The options live in the sheet's working DEVMODE until
// the sheet is applied (CommitSheetResult saves them).
//
// Everything runs on the property sheet's thread; the page's network option
// library handle and tray range group are process-wide.
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"
#include "ui/controls/sheet_context.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

#define HELP_DEVICE_PAGE 5312
#define HELP_SPOOL_CHECK 5309

inline constexpr int kSpoolCheckMessageChars = 1152;

// The printer picture for n (the tray count + 1) by the model's class and
// OperationPanel feature.
UINT GetPrinterPictureId(const SheetContext* sheet, INT n);

// The tray count range of the page's TrayRangeGroup (0: 1..5, 1: 1..3,
// 2: 1..2) and the group itself; SetDeviceTrayRangeGroup is what the page's
// WM_INITDIALOG does for a model class (the classes it does not list keep
// the group).
void GetDeviceTrayRange(INT* minimum, INT* maximum);
INT GetDeviceTrayRangeGroup(void);
void SetDeviceTrayRangeGroup(INT modelClass);

// The tray count after the user changed it from previous to wanted: wanted
// itself unless a finisher is installed, the model limits the counts
// (CapsState bits 0x7F00, bit 0x100 << (count - 1) for an allowed count) and
// wanted is not allowed; then the count moves on in the direction of the
// change (maximum to minimum counts as upward, minimum to maximum as
// downward), wrapping at the range ends. 0 counts as 1.
INT NextAllowedTrayCount(const SheetContext* sheet, INT previous, INT wanted, INT minimum, INT maximum);

// Sets every control of the page from the working DEVMODE; the
// saved-settings list is reloaded unless keepSavedList is set.
void RefreshDevicePage(HWND page, SheetContext* sheet, BOOL keepSavedList);

// The option list 431 from section of the option data file: one row per
// key (not "Installed" nor "VEK Network Extension") up to the first with an
// empty value, the value's first comma-separated part in column 1 and each
// further part in a row of its own whose item text is a blank.
void FillOptionList(HWND page, LPCWSTR section, LPCWSTR dataFile);

// What the page's check boxes do to the working DEVMODE (and CapsState);
// each returns nothing and changes only the DEVMODE and the sheet.
void ToggleDuplexUnit(SheetContext* sheet);
void ToggleHardDisk(SheetContext* sheet);
void ToggleFinisher(SheetContext* sheet);

// The read button: asks the network option library (the page's) for the
// printer's options and takes them into the working DEVMODE. TRUE when the
// library read them.
BOOL ReadPrinterOptions(HWND page, SheetContext* sheet);

// The spool check dialog.
void RefreshSpoolCheckDialog(HWND dialog, SheetContext* sheet, BOOL keepSavedList);
void ShowSpoolCheckMessage(HWND dialog, SheetContext* sheet, INT radioId);
// The text of 1731 for a radio from the measured values (known FALSE: that
// value is not shown nor compared).
void BuildSpoolCheckMessage(const SheetContext* sheet, INT radioId, BOOL diskKnown, ULONGLONG diskMb,
                            BOOL memoryKnown, ULONGLONG physicalMb, ULONGLONG pageFileMb, LPWSTR out, DWORD outChars);

// The network option library the page loaded last (NULL when none); the
// page frees the previous one as it loads the next.
HMODULE GetDevicePageNetworkLibrary(void);
void FreeDevicePageNetworkLibrary(void);

DRIVER_EXPORT INT_PTR CALLBACK DevicePageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
DRIVER_EXPORT INT_PTR CALLBACK SpoolCheckDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
