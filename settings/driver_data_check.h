// What is wrong with the driver's installed data, and the text that says so:
// one check and one set of texts for the property sheets (a message box),
// the machine tool and the print tool.
//
// The files checked, in the order the driver reads them: the DriverDatFile
// (ZDHK.DAT), the paper file it names, the driver's default and custom
// model files, then the sheets' StringLibrary and DialogLibrary. A damaged
// file is never guessed around: what it should hold is missing, so every
// text ends with the remedy, installing the driver again.
//
// Every text is UTF-16; buffer sizes are in characters with the terminator.
#pragma once

#include "platform/base/types.h"

// The faults, in the order they are found.
#define DRIVER_DATA_SOUND 0
#define DRIVER_DATA_DAT_MISSING 1
#define DRIVER_DATA_DAT_NO_PAPER_FILE 2
#define DRIVER_DATA_DAT_NAMES_ITSELF 3
#define DRIVER_DATA_PAPER_MISSING 4
#define DRIVER_DATA_PAPER_DAMAGED 5
#define DRIVER_DATA_DAT_NO_DEFAULT_FILE 6
#define DRIVER_DATA_MODEL_MISSING 7
#define DRIVER_DATA_MODEL_DAMAGED 8
#define DRIVER_DATA_STRINGS_MISSING 9
#define DRIVER_DATA_STRINGS_DAMAGED 10
#define DRIVER_DATA_DIALOGS_MISSING 11
#define DRIVER_DATA_DIALOGS_DAMAGED 12
#define DRIVER_DATA_FAULTS 13

// The StringLibrary's string of each fault's text: the text in the user's
// language, with %1 for the file and %2 for the driver's name. Fault n has
// id IDS_DRIVER_DATA_FAULT_BASE + n. The faults of the StringLibrary itself
// have none that can be read: their text is always the built-in one.
#define IDS_DRIVER_DATA_FAULT_BASE 11800
// The caption of the sheets' message box.
#define IDS_DRIVER_DATA_CAPTION 11799

// What the libraries must hold: the title and the template of the first page
// of each sheet (the plug-in's IDS_PAGE_SETUP, IDS_PAGE_DEVICE,
// IDD_PAGE_SETUP and IDD_PAGE_DEVICE).
#define DRIVER_DATA_DOCUMENT_PAGE_TITLE 2014
#define DRIVER_DATA_DEVICE_PAGE_TITLE 2013
#define DRIVER_DATA_DOCUMENT_PAGE_TEMPLATE 100
#define DRIVER_DATA_DEVICE_PAGE_TEMPLATE 400

#define DRIVER_DATA_DRIVER_CHARS 64

typedef struct {
  DWORD Fault;                             // DRIVER_DATA_*
  WCHAR File[MAX_PATH];                    // the file at fault, a full path
  WCHAR Driver[DRIVER_DATA_DRIVER_CHARS];  // the driver's name
} DriverDataProblem;

// Checks the data files of the driver folder (with its trailing backslash)
// for the driver of that name, datFile being the DriverDatFile's full path.
// Returns the fault (DRIVER_DATA_SOUND when the files look sound) and fills
// problem with it.
DWORD FindDriverDataProblem(LPCWSTR folder, LPCWSTR datFile, LPCWSTR driverName, DriverDataProblem* problem);

// TRUE when a StringLibrary holds the sheets' texts (the page titles).
BOOL LibraryHoldsSheetTexts(HMODULE library);
// TRUE when a DialogLibrary holds the sheets' pages (their templates).
BOOL LibraryHoldsSheetPages(HMODULE library);

// The printer's driver as the spooler names it: its folder, DriverDatFile
// and name, then FindDriverDataProblem, then the StringLibrary and
// DialogLibrary of the local language by the names the DriverDatFile gives
// (the driver's section first, then [General], then the built-in names).
// DRIVER_DATA_SOUND also when the printer's driver cannot be read.
DWORD FindPrinterDriverDataProblem(LPCWSTR printerName, DriverDataProblem* problem);

// The problem's text: format (NULL or "": the built-in English text) with
// %1 replaced by the file and %2 by the driver's name. sentence: the text
// starts with a capital and ends with a full stop, as a message box shows
// it; else as a tool prints it after its name. Returns the length (the text
// is cut to fit).
DWORD FormatDriverDataProblem(const DriverDataProblem* problem, LPCWSTR format, BOOL sentence, LPWSTR out,
                              DWORD outChars);
