// Helpers of every page and dialog of the plug-in: control labels from the
// string library, the dialog font, combo boxes filled from string ids, the
// keystroke filters of number and text fields, the Apply notification,
// small text scanners, the sheet's printer name, the "NewLogo" capability,
// the manual two-sided warning (dialog 2300), help suppression and the icon
// table. All run on the property sheet's thread.
#pragma once

#include "platform/base/types.h"
#include "platform/system/module.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

// The parts of the property sheet's context that these helpers read and
// write, under the context's own field names: the caller passes its
// context's values (the sheet context keeps them for the sheet's life).
struct SheetResources {
  HMODULE StringLib;               // the StringLibrary
  HMODULE DialogLib;               // the DialogLibrary
  HFONT DialogFont;                // the sheet's dialog font
  HANDLE PrinterHandle;            // the sheet's printer
  WCHAR FullPrinterName[256];      // filled by CopyPrinterName
  char FullPrinterNameAnsi[512];   // filled by CopyPrinterName
};

// A label table: {control id, string id} entries up to the control id -1.
struct ControlTextEntry {
  INT controlId;
  INT stringId;
};

// The parameter of dialog 2300, on the caller's stack while it runs.
struct ManualDuplexWarningParam {
  SheetResources* sheet;
  INT messageId;       // always 11701
  INT checked;         // the do-not-show-again box, 0 at the start
  LPCWSTR valueName;   // "ManualDuplexAndCopiesMsgDisable"
};

#define ICON_TABLE_SLOTS 24

extern const ControlTextEntry kManualDuplexTexts[];

void SetDlgItemTextsFromTable(HWND dialog, const ControlTextEntry* table, HMODULE stringLib);
void SetDialogFont(HWND dialog, HFONT font);
BOOL CALLBACK SetChildFontProc(HWND child, LPARAM font);
void FillComboFromStringIds(HWND dialog, INT comboId, INT firstId, INT lastId, const INT* itemData, INT wanted,
                            HMODULE stringLib);
// The combo index of the wanted item, 0 when it is not among them.
INT FillComboFromStringRange(HWND dialog, const SheetResources* sheet, INT comboId, WORD count, INT firstId,
                             WORD wanted);

// Keystroke filters, called from WM_COMMAND with the edit notification
// code; they answer the code unchanged. saved holds 64 characters for the
// number filter, savedChars for the text filter. kind: 0, 4 (no '"') or 8
// (no ',').
WORD FilterNumericEdit(HWND dialog, WORD code, INT editId, INT defaultValue, INT minimum, INT maximum,
                       LPWSTR saved, BOOL isSigned);
WORD FilterTextEdit(HWND dialog, WORD code, INT editId, LPCWSTR defaultText, WORD lowest, WORD highest,
                    INT maxLength, LPWSTR saved, INT savedChars, INT kind);
// What a length field held before its last keystroke, and whether the
// user had edited it, for the length filter.
struct LengthFieldMemory {
  WCHAR text[64];
  BOOL modified;
};
// Keystroke filter of a length field (digits with at most one decimal
// point), called from WM_COMMAND with the edit notification code: any
// other character is refused as the number fields refuse letters, with a
// beep, the text and the edit's modify flag put back as they were. Answers
// the code unchanged.
WORD FilterLengthEdit(HWND dialog, WORD code, INT editId, LengthFieldMemory* memory);

void NotifySheetChanged(HWND page);

// Leading digits as a 16-bit number (wrapping); the characters used.
INT ParseDecimalShort(LPCWSTR text, SHORT* out);
LPCWSTR FindWideChar(LPCWSTR text, WCHAR ch);
INT FindComma(LPCWSTR text);

// The sheet's printer name into FullPrinterName and FullPrinterNameAnsi,
// each cut at its field; both stay as they were when the printer
// information cannot be had.
void CopyPrinterName(SheetResources* sheet);

INT ReadNewLogoFlag(HANDLE printer, LPCWSTR modelName);

void ShowManualDuplexCopiesWarning(HWND parent, SheetResources* sheet, WORD sourceCode, WORD twoSided);
DRIVER_EXPORT INT_PTR CALLBACK ManualDuplexWarningDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// 1: the dialog procedure answers TRUE at once (help is not available and
// the message asks for it); 0: handle the message.
INT IsBlockedHelpMessage(UINT msg, WPARAM wParam, LPARAM lParam);
void RemoveHelpButton(HWND dialog);
void RemoveHelpButtonOkOnly(HWND dialog);

// The spin arrows beside a number field: an up-down control gets the range
// 0-65535, any other control (a scroll bar in its place) the range 0-1.
// Nothing for a missing control.
void SetSpinRange(HWND spin);

// The index in the model's media list of the media type that the media word
// `word` names for the paper `paper` (256: the user size, handled as paper
// 264 when userDefKind is set and 263 otherwise): the word's high nibble for
// the papers the paper table marks 0x4, its low nibble for the others; the
// model's default media type where the code names none.
struct ModelCaps;
INT MediaTypeForPaper(const ModelCaps* caps, INT paper, BOOL userDefKind, WORD word);

// The process-wide icon table; DestroyCachedIcons empties it.
HICON* CachedIconTable(void);
void DestroyCachedIcons(void);
