// The driver's installed settings data: the driver folder, the
// DriverDatFile (ZDHK.DAT) in it, the numbered [General] keys, and the
// machine's cache folder and the user's data folder.
//
// The driver folder is the folder of the plug-in module that reads (the
// module given to InitProcessState). The DriverDatFile's name is the first
// four characters of that module's file name followed by ".DAT", so both
// plug-ins, installed side by side, read the same file.
//
// File names from the settings data are joined to a folder only when they
// are plain file names (no drive, no separator, no ".."); any other value
// reads as absent, so that damaged or hostile data can never point the
// driver at a file outside the folder it means.
//
// Every text is UTF-16; every buffer size is in characters and includes the
// terminating zero. Nothing written ever goes past outChars.
#pragma once

#include "platform/base/types.h"

// Longest value ReadDatKey takes from the DriverDatFile.
#define DAT_VALUE_MAX_CHARS 519
// A buffer that holds the driver folder followed by any value ReadDatKey gives.
#define DAT_PATH_BUFFER_CHARS (MAX_PATH + DAT_VALUE_MAX_CHARS + 1)

// TRUE for a plain file name: not empty, no drive or stream colon, no '\' or
// '/', and no "..".
BOOL IsPlainFileName(LPCWSTR name);

// The driver folder with its trailing backslash; when the reading module's
// path is unavailable, the system folder with a trailing backslash stands
// for it. Returns the length, or 0 (out "") when it does not fit.
// *fromModule (may be NULL) tells which of the two it is.
DWORD GetDriverFolder(LPWSTR out, DWORD outChars, BOOL* fromModule);

// The DriverDatFile's full path; FALSE (out "") when the reading module's
// path is unavailable or the path does not fit.
BOOL GetDriverDatFilePath(LPWSTR out, DWORD outChars);

// Reads [section] key of the DriverDatFile, a file name, and returns the
// characters of the value read (0 when the key is absent, empty, or not a
// plain file name). With withFolder non-zero, out is the driver folder (with
// its backslash) followed by the value, and the folder alone when nothing is
// read; else out is the value alone ("" when nothing is read). The value is
// at most DAT_VALUE_MAX_CHARS characters: a longer one, or one that does not
// fit in out, reads as absent (a cut file name would name another file).
// When the reading module's path is unavailable nothing is read (out is the
// system folder with a backslash, or "").
DWORD ReadDatKey(LPCWSTR section, LPCWSTR key, LPWSTR out, DWORD outChars, BOOL withFolder);

// The driver folder and the DriverDatFile's path, found once for several
// reads of keys with their folder.
struct DatPlace {
  WCHAR folder[MAX_PATH + 1];  // as GetDriverFolder gives it (a separator may follow a full path)
  DWORD folderLength;      // 0 when the folder cannot be named
  WCHAR dat[MAX_PATH];
  BOOL datKnown;  // FALSE when the reading module's path is unavailable
};
void FindDatPlace(DatPlace* place);
// ReadDatKey with withFolder non-zero, from the place found before.
DWORD ReadDatKeyAt(const DatPlace& place, LPCWSTR section, LPCWSTR key, LPWSTR out, DWORD outChars);

// The cache folder, no trailing backslash: on platform major versions above
// 5 the common application-data folder + "\Morvane\Drv\ZDHK" (not created
// here), else the system folder. Returns 1, or 0 (out "") when the folder
// cannot be named or does not fit.
INT GetCacheFolder(LPWSTR out, DWORD outChars);

// out = folder + name when name is a plain file name and the result fits;
// otherwise out is "" (when outChars > 0) and the result is FALSE. The
// folder is taken as it is (give it with its trailing backslash).
BOOL JoinFolderAndFile(LPCWSTR folder, LPCWSTR name, LPWSTR out, DWORD outChars);

// The numbers of the [General] keys the driver reads (ReadGeneralSetting).
#define GENERAL_VERSION_INF_FILE 1
#define GENERAL_COMMON_VER_INF_DLL 2
#define GENERAL_STRING_RES_DLL 11
#define GENERAL_DIALOG_RES_DLL 12
#define GENERAL_NETWORK_EXTENSION_FILE 21
#define GENERAL_DCS_LOAD_FILE 23
#define GENERAL_DCS_EXE_FILE 24
#define GENERAL_DCS_SERVICE 25
#define GENERAL_DCS_DISPLAY 26
#define GENERAL_REGKEY_DCS 27
#define GENERAL_COLOR_MODULE_COMMON_FILE 31
#define GENERAL_COLOR_MODULE_USER_MODE_FILE 32
#define GENERAL_COLOR_MODULE_KERNEL_MODE_FILE 33
#define GENERAL_DCS_MODULE_FILE 34
#define GENERAL_DCS_DATA_TABLE_FILE 35
#define GENERAL_JBIG_W9X 36
#define GENERAL_JBIG_NT4 37
#define GENERAL_JBIG_W2K 38
#define GENERAL_COLOR_MODULE_CACHE_FILE 39
#define GENERAL_PRINT_PROCESSOR_V0 40
#define GENERAL_PRINT_PROCESSOR_V2 41
#define GENERAL_PRINT_PROCESSOR_V3 42
#define GENERAL_SUPER_COLOR_USER_MODE_FILE 47
#define GENERAL_SUPER_COLOR_KERNEL_MODE_FILE 48
#define GENERAL_CCM_FILE 49
#define GENERAL_DATA_FOLDER 50
#define GENERAL_HELP_FILE 51
#define GENERAL_QXPRINT_INI 53
#define GENERAL_USER_DEFINE_INFO 70
#define GENERAL_USER_DEF_PAPER_INFO 71
#define GENERAL_WATERMARK_INFO 72
#define GENERAL_WATERMARK_DIR 73
#define GENERAL_CUSTOM_PRINTER_INFO 75
#define GENERAL_USERMODE_DRIVER_NAME 90
#define GENERAL_OPTION_INF_TRAY 101
#define GENERAL_OPTION_INF_DUPLEX 110
#define GENERAL_OPTION_INF_HD 111
#define GENERAL_OPTION_INF_RAM 120
#define GENERAL_OPTION_INF_FLASH 121
#define GENERAL_REGKEY_TINTCARD 130
#define GENERAL_TINTCARD_FILE 131

// The key name of a [General] number, or NULL for a number of no key.
LPCWSTR GetGeneralSettingName(DWORD number);
// The built-in value of a [General] number, or NULL when it has none.
LPCWSTR GetGeneralSettingDefault(DWORD number);

// Reads the [General] key of the given number from the DriverDatFile:
// from the model section first when one is given (not NULL or ""), and from
// [General] when that gives nothing. Returns the characters read; out starts
// empty and stays so for an unknown number or an unavailable module path.
// Keys that name files take only plain file names (the file-name patterns
// 11 and 12 also exactly one "%s" and no other '%'; 131 a backslash and a
// plain file name); any other value reads as absent, and so does a file
// name that does not fit in out. Other texts are cut to fit.
DWORD ReadGeneralSetting(DWORD number, LPCWSTR modelSection, LPWSTR out, DWORD outChars);

// ReadGeneralSetting, then the built-in value when that gives nothing.
// Returns the length of out (0 when there is neither, or it does not fit).
DWORD ReadGeneralSettingOrDefault(DWORD number, LPCWSTR modelSection, LPWSTR out, DWORD outChars);

// The user's data folder, no trailing backslash: on platform major versions
// above 5 the user's local application-data folder + "\Morvane\Drv\ZDHK",
// created with its parents; else the user's profile folder. Returns 1, or 0
// (out "") when the folder cannot be named, made, or does not fit.
INT GetUserDataFolder(LPWSTR out, DWORD outChars);
