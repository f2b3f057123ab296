// Named saved settings of the document property sheet, kept per user and
// per model: the saved-settings list (control 141 of the Setup page) with
// its two built-in entries (0 the model's defaults, 1 the user's current
// settings) and the user's saved sets, and the Save (142) and Delete (143)
// buttons with the name dialog (template 2100).
//
// The names and numbers live in an index section of the driver settings
// INI, "<user>, <DefaultFile base name>, Driver Setting File", with the keys
// "numDefine" (entries, the two built-in ones included), "Entry" (the used
// numbers in list order, each followed by a comma) and "FILE<n>" (the name
// of number n). Each saved set's values are the file "<base>.B<n>" in the
// user's data folder: 4398 bytes, a block count (2) and two blocks
// {type, length, data}: type 1 a ModelCaps record whose default slots hold
// the user's paper, bin, paper-type source and media, type 2 a ModelDefaults
// record with the user's values. The index and the files are shared by
// every printer of the same driver and every process of the user.
//
// Choosing a saved set loads its file into the savedCaps and savedDefaults
// areas of the model's ModelRecord, from which the restores of
// group_defaults.h (kSavedSetSource) write the working DEVMODE. A model
// database reload empties those areas (they are never cached) and another
// sheet of the model may load its own set into them, so every reader of a
// saved set (the list choice, the modification checks) loads the set its
// DEVMODE names first, under the process lock.
//
// Everything runs on the property sheet's thread; the saved areas are
// shared by the sheets of one model in the process and are used under the
// process lock.
#pragma once

#include "platform/base/types.h"
#include "platform/window/window.h"
#include "settings/model_record.h"
#include "ui/controls/sheet_context.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

// The most entries of the list (two built-in ones and 14 saved sets) and
// the numbers they take.
inline constexpr int kMaxSavedSettingEntries = 16;
inline constexpr DWORD kSavedSettingsFileSize = 4398;
inline constexpr int kSavedSettingsSectionChars = 512;

// ---- The index section (driverName is the model, name a saved set's).

// The section's name; FALSE ("") when the model has no DefaultFile.
BOOL BuildSavedSettingsSection(LPCWSTR driverName, LPWSTR out, DWORD outChars);
// Creates the section ("FILE1", "FILE2" from the string library, "Entry"
// "1,2,", "numDefine" "2") unless its numDefine can be read. TRUE when it
// was created.
BOOL EnsureSavedSettingsSection(LPCWSTR driverName, HMODULE stringLib);
// The numbers of "Entry" in list order (at most 16, each 1..16; anything
// else in the text is skipped). Returns how many.
INT ReadSavedSettingNumbers(LPCWSTR driverName, INT numbers[kMaxSavedSettingEntries]);
// The first number 1..16 of the list whose FILE<n> is exactly name; 0 when
// none.
INT FindSavedSettingNumber(LPCWSTR driverName, LPCWSTR name);
BOOL SavedSettingNameExists(LPCWSTR driverName, LPCWSTR name);
// The file of the saved set named name ("" and FALSE when no number of the
// list has that name, or the folder cannot be had).
BOOL GetSavedSettingsPath(LPCWSTR driverName, LPCWSTR name, LPWSTR out, DWORD outChars);
// Gives name the smallest free number (16 when all are used), adds it to
// "Entry" and counts it in "numDefine". Returns the number.
INT AddSavedSettingEntry(LPCWSTR driverName, LPCWSTR name);
// Takes the number of name out of "Entry" (the whole item, wherever it
// stands) and one off "numDefine"; FILE<n> stays. FALSE, changing nothing,
// when name has no number or its number is not in the list.
BOOL RemoveSavedSettingEntry(LPCWSTR driverName, LPCWSTR name);

// ---- The saved set's file and the record's areas.

// Checks and takes a file image into the record's saved areas: 1 when it
// was read (blocks of another model stop the walk and are not taken), 0 when
// it is short, a block is longer than its area or runs past the image,
// or a name does not end inside its block: the model's own ModelCaps and
// ModelDefaults then stand in. The screen pointers of the caps block are
// always the model's own.
INT TakeSavedSettingsImage(const BYTE* image, DWORD size, LPCWSTR driverName, ModelRecord* record);
// LoadSavedSettings reads the file of the sheet's SavedSettingName: 1 loaded
// or nothing to load (no such entry), 0 the file could not be read.
INT LoadSavedSettings(SheetContext* sheet, ModelRecord* record);
// The record's areas from the model's own records and the working DEVMODE
// (the secure-job PIN is never part of it).
void CaptureSavedSettings(SheetContext* sheet, ModelRecord* record);
// The file image of the record's areas (kSavedSettingsFileSize bytes; the
// screen pointers are written as zeros).
void MakeSavedSettingsImage(const ModelRecord* record, BYTE* image);
void WriteSavedSettingsFile(SheetContext* sheet, ModelRecord* record);

// ---- The list and the buttons.

BOOL IsSettingsModified(SheetContext* sheet);
BOOL ShouldMarkModified(SheetContext* sheet);
void MarkSettingsModified(HWND page, SheetContext* sheet);
// After a change of the working settings outside the Mark of a control
// (a watermark or overlay chosen): the list shows "Current Settings" once
// the settings differ from those of the entry shown.
void ShowSettingsChange(HWND page, SheetContext* sheet);
// After a Default button: "Driver Defaults" when the settings are now the
// model's defaults in every group, else "Current Settings".
void ShowSettingsAfterDefaults(HWND page, SheetContext* sheet);
// Delete (143) is offered for a saved set only, never for the two built-in
// entries, and only on a sheet that may be changed.
void UpdateSavedSettingsDelete(HWND page, SheetContext* sheet);
void FillSavedSettingsList(HWND page, SheetContext* sheet);
// The Setup page's refresh of the list (unless it keeps the list).
void RefreshSavedSettingsList(HWND page, SheetContext* sheet);
INT ApplySavedSettingChoice(HWND page, SheetContext* sheet);
void SaveSettingsAs(HWND page, SheetContext* sheet);
void DeleteSavedSetting(HWND page, SheetContext* sheet);
INT_PTR CALLBACK SaveNameDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// The private fields of the list's state in a DEVMODE.
SHORT GetSavedSettingIndex(const PrivateDevMode* priv);
void GetSavedSettingName(const PrivateDevMode* priv, LPWSTR out /* 32 characters */);
SHORT GetSavedSettingCount(const PrivateDevMode* priv);
