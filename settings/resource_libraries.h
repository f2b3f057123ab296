// The user-interface plug-in's language libraries: the StringLibrary and
// the DialogLibrary, resource-only modules in the driver folder that hold
// the plug-in's texts and dialog templates for one or more languages.
//
// A library holds one language per file, or several languages in one of two
// ways (its Mode): Mode 1, each resource tagged with its language and chosen
// through the calling thread's locale; Mode 0, each language's resources at
// their own range of ids (id + the language's offset). OpenResourceLibrary
// decides which, and keeps the library with the languages to try, in order,
// in one of the 8 slots of the ResourceLibraryTable.
//
// The installer's MultiLanguageKey (HKEY_LOCAL_MACHINE
// "SOFTWARE\Morvane\ZDMLLG\0.0", read only) holds the user's LanguageID,
// the DefaultLanguageID fallback, per-library file-name replacements (a
// string value named by the library's file name) and per-library language
// offsets (a subkey named by the file name, one DWORD per language id in
// decimal).
//
// Libraries are loaded as data (no code of theirs runs) and by full path from
// the driver folder; a replacement file name from the registry is taken only
// when it is a plain file name. The table is guarded by the process lock.
#pragma once

#include "platform/base/types.h"
#include "platform/window/dialog.h"

#define RESOURCE_LIBRARY_SLOTS 8
// Languages[] of a slot and the list of GetCandidateLanguages: up to six
// candidates and the end mark fit.
#define RESOURCE_LIBRARY_LANGUAGES 9
#define RESOURCE_LIBRARY_END -1

#define RESOURCE_MODE_ID_RANGES 0
#define RESOURCE_MODE_LANGUAGE_TAGS 1

// The file-name mark that OpenResourceLibrary fills with "LOC" and
// ResolveLanguageFileName with a language's three-letter abbreviation.
#define LANGUAGE_MARK_TEXT u"%s"
#define LANGUAGE_MARK_LOCAL u"LOC"

typedef struct {
  HMODULE Module;  // NULL: the slot is free
  INT Mode;        // RESOURCE_MODE_*
  // Mode 1: the candidate language ids in the order to try them; Mode 0: the
  // id offset of each candidate. Ended by RESOURCE_LIBRARY_END.
  INT Languages[RESOURCE_LIBRARY_LANGUAGES];
} ResourceLibrarySlot;

// ---- MultiLanguageKey readers.

// A 4-byte value of the key (LanguageID, DefaultLanguageID): FALSE when the
// key or value is missing or not 4 bytes.
BOOL ReadMultiLanguageDword(LPCWSTR valueName, DWORD* value);
// The replacement file name for a library: TRUE when the key holds a string
// value of that name with at least one character that is a plain file name
// and fits in out (at most 1024 bytes are read). out is "" otherwise.
BOOL ReadMultiLanguageFileName(LPCWSTR libraryFileName, LPWSTR out, DWORD outChars);

// ---- Languages.

// The primary form of a language id: its primary language with the default
// sublanguage, (id AND 0x3FF) OR 0x400.
LANGID PrimaryLanguageForm(DWORD languageId);
// The built-in id offset of a language (its row, else its primary form's
// row); FALSE and 0 when neither has a row.
BOOL GetBuiltInLanguageOffset(DWORD languageId, INT* offset);
// Writes the languages to try, in order, and the end mark: LanguageID and
// its primary form, the user's default locale and its primary form,
// DefaultLanguageID, then always 1033; each only when the platform knows its
// three-letter abbreviation; repeats are kept. list holds at least
// RESOURCE_LIBRARY_LANGUAGES entries. Returns the number of languages
// written (the end mark not counted).
INT GetCandidateLanguages(INT* list);
// The id offset of a language in a library: the library's subkey of the
// MultiLanguageKey when there is one (the value of the language id, else of
// its primary form, else 0), otherwise the built-in offsets. The file name
// may be given with its folder; only its last part counts.
INT GetLanguageIdOffset(DWORD languageId, LPCWSTR libraryFileName);

// ---- The libraries.

// Opens a library given by file name (with or without the driver folder in
// front). A name holding the mark "%s" is loaded with "LOC" in its place and
// kept outside the table. Otherwise the library takes the first free slot:
// NULL when all 8 are taken or it cannot be loaded.
HMODULE OpenResourceLibrary(LPCWSTR fileName);
// Frees a library OpenResourceLibrary opened, and its slot when it has one.
// The plug-in's own module and NULL are left alone.
void FreeResourceLibrary(HMODULE library);
// Loads string stringId into buffer (bufferChars > 0) through the library's
// candidate languages; a module that is not in the table is asked directly.
// Returns the length loaded, 0 when none (buffer then "").
INT LoadResourceString(HMODULE library, UINT stringId, LPWSTR buffer, INT bufferChars);
// The dialog template templateId of the library, locked, found through the
// candidates of the given slot; with slot -1 the id is looked up once as it
// is. NULL when it is missing.
LPCDLGTEMPLATEW FindDialogTemplate(HMODULE library, UINT templateId, INT slot);
// Runs the library's template templateId as a modal dialog with the plug-in
// module as its instance; the dialog's result, 0 when the template is
// missing.
INT_PTR ResourceDialogBox(HMODULE library, UINT templateId, HWND owner, DLGPROC dialogProc, LPARAM param);
// The id under which the library holds the template for its first candidate
// language: id + that language's offset in a Mode 0 library, the id itself
// in a Mode 1 library or a module not in the table; 0 when the library has
// no such template.
UINT GetResourceDialogId(HMODULE library, UINT templateId);
// The table slot of a library, -1 when it is not in the table.
INT FindResourceLibrarySlot(HMODULE library);
// A copy of a slot (FALSE for a slot number out of range).
BOOL GetResourceLibrarySlot(INT slot, ResourceLibrarySlot* out);

// A file name with the mark "%s" is tried with each candidate language's
// three-letter abbreviation in its place, then with "LOC"; the first that
// opens for reading is written back into fileName (of fileNameChars
// characters). TRUE when a file opened; FALSE leaves fileName as it was. A
// name without the mark only has to open.
BOOL ResolveLanguageFileName(LPWSTR fileName, DWORD fileNameChars);
