// The font substitution dialog (template 1600) of models with resident
// device fonts: the TrueType download mode (dmTTOption), whether TrueType
// fonts are replaced by device fonts at all (FontSubstAllowed), and the
// table of which device font replaces which TrueType face.
//
// The table is kept per machine in one section of the driver settings INI
// chosen by the model's features ("TrueType Substitutions Heisei",
// "TrueType Substitutions" or "TrueType Substitutions ZD"), one key per
// face: key = the face name, value = the device font's position in the
// model's DeviceFontTable ("%ld", -1 = not replaced). In memory it is the
// sheet's FontSubstList of FontSubstEntry elements (group_defaults.h).
//
// Everything runs on the property sheet's thread; the values kept for
// Cancel are process-wide (one dialog at a time).
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"
#include "ui/controls/sheet_context.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

#define HELP_FONT_DIALOG 5310

// Bitmaps of the download mode picture.
#define IDB_FONT_OUTLINE 113
#define IDB_FONT_BITMAP 114

// Keys of the section that are read at most, and the key list's size.
inline constexpr int kFontSubstMaxKeys = 93;
inline constexpr int kFontSubstKeyListChars = 8191;
inline constexpr int kFontSubstValueChars = 255;

// The section of the model's table (its features pick one of three).
void GetFontSubstitutionSection(const SheetContext* sheet, LPWSTR out, DWORD outChars);

// Builds the sheet's FontSubstList from the section, then adds for every
// substitutable device font linked to the model's substitution table the
// face its table row begins with, unless the section has that face. 0; 1
// without a DeviceFontTable or when an element cannot be had.
INT LoadFontSubstitutionList(SheetContext* sheet);
// Rewrites the section from the list (list order; a later element of a
// name wins).
void SaveFontSubstitutions(SheetContext* sheet);
// Sets every control of the dialog; the saved-settings list is refilled
// unless noRefill is set.
void RefreshFontDialog(HWND dialog, SheetContext* sheet, BOOL noRefill);
// Button 2740: the substitutable device fonts that are also installed
// TrueType fonts get an entry of their own name (saved at once).
void AddSameNameSubstitutions(HWND dialog, SheetContext* sheet);
// test 1: every font of the face is variable pitch; test 2: every font of
// the face has a character set of 128 or more. The enumeration's result.
INT TestTrueTypeFace(HWND dialog, LPCWSTR face, INT test);
// The first substitutable device font named so: test 1 its proportional
// flag, test 2 whether it is a double-byte font; 0 when there is none.
INT DeviceFontAttribute(const SheetContext* sheet, LPCWSTR name, INT test);
// The line of list 1624 that shows a device font index: its count among
// the substitutable fonts up to it (from 1); 0 for -1 and for an index
// that names no substitutable font of the table.
INT DeviceFontLine(const SheetContext* sheet, INT index);

DRIVER_EXPORT INT_PTR CALLBACK FontDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// The printer set-up's step for models with resident fonts: the model's
// table loaded from its section (with the default same-name entries) and
// written back, so that a new printer's section holds the defaults. 1 when
// written or when the model has no device font table to write; 0 when the
// memory for the list could not be had.
INT WriteDefaultFontSubstitutions(HANDLE printer, LPCWSTR driverName);
