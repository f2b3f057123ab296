// Installed-option detection: the printer's option libraries are asked for
// its option data file (the network library ZDNETEXT.DLL of the system
// folder for a network port, the USB library ZDUSBEXT.DLL of the plug-in's
// folder for a USB port), whose section [<printer name>] has the integer
// key "Installed":
//   0x1, 0x2, 0x4, 0x8  trays 1-4       0x10  high-capacity feeder
//   0x20 duplex unit    0x40 finisher   0x80  hard disk
// The detection at a document sheet's build and the device page's read
// button turn those bits into SourceOption and DeviceOption by rules of
// their own (see the functions). Both run on the calling thread and load and
// free the library each time; a library that does not load, lacks an entry
// the step needs or reports a failed read changes nothing.
#pragma once

#include "platform/base/types.h"
#include "platform/system/module.h"
#include "settings/model_caps.h"
#include "interfaces/private_devmode.h"

// The bits of "Installed".
#define OPTION_DATA_TRAY_BITS 0x0Fu
#define OPTION_DATA_FEEDER 0x10u
#define OPTION_DATA_DUPLEX 0x20u
#define OPTION_DATA_FINISHER 0x40u
#define OPTION_DATA_HARD_DISK 0x80u

inline constexpr WORD kMaxOptionTrays = 4;

inline constexpr const WCHAR* kNetworkOptionLibrary = u"ZDNETEXT.DLL";
inline constexpr const WCHAR* kUsbOptionLibrary = u"ZDUSBEXT.DLL";
inline constexpr const WCHAR* kUsbOptionDataFile = u"\\ZDUSBEXT.DAT";
inline constexpr const WCHAR* kInstalledKey = u"Installed";
// The path buffer GetDataFileName fills.
inline constexpr DWORD kOptionDataPathBytes = 260;

// The entries of the network option library (ANSI printer names).
typedef BOOL(WINAPI* IsValidPortProc)(LPCSTR printerName);
typedef BOOL(WINAPI* GetNetextCapabilityProc)(LPCSTR printerName);
typedef int(WINAPI* ReadPrinterOptionFlag32Proc)(LPCSTR printerName, HWND owner, LPVOID, LPVOID, DWORD flags);
typedef int(WINAPI* ReadPrinterOption32Proc)(LPCSTR printerName, HWND owner, LPVOID, LPVOID);
typedef BOOL(WINAPI* GetDataFileNameProc)(LPCSTR printerName, LPSTR path, DWORD size);
// The entry of the USB option library.
typedef int(WINAPI* ReadPrinterOptionUsbProc)(LPCSTR printerName);

// The flags ReadPrinterOptionFlag32 is called with by the detection.
inline constexpr DWORD kReadOptionFlags = 0xA00000;

// The number of consecutive tray bits from 0x1 (0..4).
WORD CountOptionTrays(UINT installed);

// The detection's rule: the tray count replaces SourceOption's low byte
// (the feeder bit, which the detection does not read, stays), and the
// finisher, hard disk and duplex unit bits of DeviceOption are set or cleared
// by the file (the job spool bit stays).
void DetectedOptionsFromData(UINT installed, WORD* sourceOption, WORD* deviceOption);

// The read button's rule: the tray count only on models with OptionTray,
// the feeder bit always, the duplex unit only on models with Duplex, the
// finisher and the hard disk always.
void ReadOptionsFromData(UINT installed, DWORD modelFeatures, WORD* sourceOption, WORD* deviceOption);

// "Installed" of section [section] of the option data file (0 when the
// section or key is missing; a negative or oversized number counts as its
// low eight bits only).
UINT ReadInstalledValue(LPCWSTR dataFile, LPCWSTR section);

// The installed-option detection for a printer (printerName is not used:
// the name comes from the printer's information, as the libraries know it).
// Writes SourceOption and DeviceOption as REG_DWORD printer data and as
// decimal text into the printer's ", Device Option" section of the driver
// settings INI. Returns TRUE when the options were read and written.
BOOL DetectInstalledOptions(HANDLE printer, LPCWSTR printerName, INT reserved);

// The network option library from the system folder: the model's [General]
// "NetworkExtensionFile" (40 characters), the built-in name when that does
// not load. NULL when neither loads.
HMODULE LoadNetworkOptionLibrary(LPCWSTR modelName);
