// The property sheets of the user-interface plug-in: DrvDocumentPropertySheets
// (per-job settings, also DocumentProperties without a sheet) and
// DrvDevicePropertySheets (the printer's installed options), and the
// SheetContext that every page, dialog and control helper works on.
//
// A SheetContext is one zero-filled movable global block, locked once when
// it is made and kept locked until it is freed. It holds three whole driver
// DEVMODEs (the printer's default, the incoming one the sheet starts from and
// the working one the pages edit) and the headers of the sheet's three
// lists, so that the block holds the whole state of one sheet.
#pragma once

#include "platform/base/devmode.h"
#include "platform/base/memory.h"
#include "platform/base/types.h"
#include "platform/spooler/spooler.h"
#include "platform/system/module.h"
#include "platform/window/propsheet.h"
#include "settings/model_caps.h"
#include "settings/model_record.h"
#include "interfaces/private_devmode.h"
#include "settings/font_substitution.h"
#include "ui/controls/handle_list.h"
#include "ui/controls/overlay_store.h"
#include "ui/controls/watermark_record.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

#ifndef DM_NOPERMISSION
#define DM_NOPERMISSION 0x20
#endif

// SheetFlags bits.
#define SHEET_CHANGED 0x0001u  // a page applied a change (PSN_APPLY), cleared at PSN_RESET
#define SHEET_DEVICE 0x8000u   // the device sheet
#define SHEET_SUPPORT_PAGE 0x0002u  // the sheet has the Support page (its About names it)

// String, template and icon ids of the sheets.
#define IDI_DOCUMENT_SHEET 13
#define IDI_DEVICE_SHEET 64082

inline constexpr int kSheetPrinterNameChars = 64;
inline constexpr int kFullPrinterNameChars = 256;
inline constexpr int kPageTitleChars = 128;
// Every media type a model can list (its media rows).
inline constexpr int kMediaListStoreEntries = 32;
// Characters a library or help file name may take in the driver's data.
inline constexpr int kLibraryNameChars = 40;

struct SheetContext {
  DEVMODEW* DevMode;          // the DEVMODE the sheet works on (IncomingDevMode, then WorkingDevMode)
  PrivateDevMode* PrivateDm;  // the private part of WorkingDevMode
  HandleList* WatermarkList;
  HINSTANCE ModuleInstance;
  HMODULE StringLib;
  HMODULE DialogLib;  // StringLib when the dialog library could not be opened
  WORD SheetFlags;
  ModelCaps Caps;  // copy of the model's ModelCaps; CapsState (finisherType) bit 15 = finisher installed
  WORD MediaListFlags;
  INT* MediaList;  // points at MediaListStore
  WORD MediaCount;
  DWORD MediaCurrent;
  DWORD MayEdit;
  FontSubstitutionTable* DeviceFontTable;  // loaded only for ResidentFont models with a ".DLL" data file
  HandleList* FontSubstList;
  HandleList* OverlayList;
  HFONT DialogFont;
  INT MeasureSystem;  // LOCALE_IMEASURE: 0 metric, 1 U.S.
  DWORD ConflictMask;
  DWORD ChangeReason;
  HANDLE PrinterHandle;
  BYTE PrivateHeadSnapshot[200];
  WORD LayoutSnapshot[6];
  DWORD FeedSnapshotLong[2];
  WORD FeedSnapshotShort[8];
  WORD OverlayModeSnapshot;
  WORD AdvancedSnapshotShort[7];
  DWORD AdvancedSnapshotLong;
  WORD SpoolCheckSnapshot[2];
  WCHAR FullPrinterName[kFullPrinterNameChars];
  char FullPrinterNameAnsi[512];
  HANDLE ComPropSheet;
  PFNCOMPROPSHEET ComPropSheetFn;
  DEVMODEW* OutDevMode;  // the caller's pdmOut (document sheet)
  WORD CallerMode;       // low 16 bits of the caller's fMode (document sheet)
  DWORD ContextValid;    // 1 once built
  WCHAR PrinterName[kSheetPrinterNameChars];
  DriverDevMode DefaultDevMode;
  DriverDevMode IncomingDevMode;
  DriverDevMode WorkingDevMode;
  HandleList WatermarkListHead;
  WatermarkRecord CurrentWatermark;  // the watermark the watermark dialogs show and edit
  INT MediaListStore[kMediaListStoreEntries];
  HandleList FontSubstListHead;
  HandleList OverlayListHead;
  OverlayRecord OverlayEditRecord;  // the overlay the define dialog starts from (Id 0: a new one)
  DEVMODEW* InDevMode;  // the caller's pdmIn (document sheet)
  // Not part of the pages' view: the block the record lives in.
  HGLOBAL Block;
};

// ---- Process-wide values set at every REASON_INIT.

// The StringLibrary and DialogLibrary of the last sheet that reached
// REASON_INIT (NULL before, and after that sheet freed them).
HMODULE GetCurrentStringLibrary(void);
HMODULE GetCurrentDialogLibrary(void);
// The help file handed to the help program by the pages ("" when none).
LPCWSTR GetHelpFilePath(void);
// F1 (WM_HELP) on a control of a page, or "What's this?" (WM_CONTEXTMENU) on
// any of its windows but `silentControl` (the logo): the control's topic
// from `table`, {control, context} pairs ended by 0, 0, in the help file.
void ShowPageControlHelp(HWND page, UINT msg, WPARAM wParam, LPARAM lParam, const DWORD* table, INT silentControl);
// The support page's library (NULL while none is loaded).
HMODULE GetSupportPageLibrary(void);

// ---- The sheets.

// Copies the caller's DEVMODE over target: the first min(target dmSize,
// caller dmSize) bytes (so the caller's dmSize and dmDriverExtra replace the
// target's) and, when the caller's dmSize is 220 and its dmDriverExtra at
// least 664, min(dmDriverExtra, 1512) private bytes to the target's byte 220
// (the target's dmDriverExtra is then the number of private bytes copied:
// a caller claiming more than 1512 cannot make the target claim bytes past
// its end). NULL target or caller: nothing.
void CopyCallerDevMode(DriverDevMode* target, const DEVMODEW* caller);

// Copies at most count - 1 characters and always terminates at count - 1;
// a NULL source copies nothing and returns NULL (count 0: nothing either).
LPWSTR CopyWideBounded(LPWSTR dst, LPCWSTR src, DWORD count);

// DocumentProperties without a sheet: header cbOut when pdmOut is NULL,
// else 1 (with the DEVMODE written when fMode asks for it).
LONG BuildDevModeWithoutUi(DOCUMENTPROPERTYHEADER* header, const PRINTER_INFO_2W* info, const DataVersions& current);

// What every page does at PSN_APPLY (copyWorking 1), the first page's
// release and REASON_SET_RESULT (0): -1 for a missing or unbuilt record,
// else 1.
int CommitSheetResult(SheetContext* sheet, int copyWorking);

// Frees a record and what it holds: the font table and lists that were
// loaded, the libraries it opened, the record's block.
void FreeSheetContext(SheetContext* sheet);

// PropSheetPageProcs of the first document page (commits at release) and of
// the device page (nothing).
UINT CALLBACK DocumentPageCallback(HWND hwnd, UINT message, LPPROPSHEETPAGEW page);
UINT CALLBACK DevicePageCallback(HWND hwnd, UINT message, LPPROPSHEETPAGEW page);

// The start record of DeviceSheetCloseThread: the device sheet's record
// and the event the thread sets once it has copied the printer's name.
struct DeviceSheetCloseStart {
  SheetContext* sheet;
  HANDLE copied;
};

// On NT 4.0 the device sheet is destroyed before the spooler's sharing
// page applies: this thread, started by the destroy, copies the printer's
// name, waits up to a second for the printer to change and then installs
// the density service when the printer is shared. 0.
DWORD WINAPI DeviceSheetCloseThread(LPVOID start);

// What every page does first at WM_INITDIALOG: keeps the record its
// PROPSHEETPAGE carries in the page's DWLP_USER and, when there is one, puts
// the sheet's dialog font (the property sheet's own) on the page and its
// controls. NULL when the page carries no record.
SheetContext* AttachPageSheet(HWND page, LPARAM initParam);

// The exports (the common property sheet UI calls them as PFNPROPSHEETUI).
DRIVER_EXPORT LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam);
DRIVER_EXPORT LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam);
