// Conversion of a DEVMODE between layouts: the 188-byte public part of
// dmSpecVersion 0x320, the 212-byte one of 0x400 and the current 220-byte
// one of 0x401, each followed by a private part of its own length. Used by
// the spooler's DrvConvertDevMode and by the property sheets to hand a
// result back in the layout the caller gave. User-interface plug-in only.
#pragma once

#include "platform/base/devmode.h"
#include "platform/base/types.h"
#include "platform/system/module.h"

// DrvConvertDevMode modes.
#ifndef CDM_CONVERT
#define CDM_CONVERT 0x01
#endif
#ifndef CDM_CONVERT351
#define CDM_CONVERT351 0x02
#endif
#ifndef CDM_DRIVER_DEFAULT
#define CDM_DRIVER_DEFAULT 0x04
#endif

// The older layout the driver still writes: a 188-byte public part of
// 0x320, driver version 0x350 and 1512 private bytes.
inline constexpr WORD kDevMode351SpecVersion = 0x320;
inline constexpr WORD kDevMode351DriverVersion = 0x350;
inline constexpr WORD kDevMode351Size = 188;
inline constexpr LONG kDevMode351Bytes = 1700;

// The dmSpecVersion that belongs to a public size: 188 -> 0x320,
// 212 -> 0x400, 220 -> 0x401; 0 for any other size.
WORD SpecVersionForSize(WORD size);

// Copies source into destination, whose dmDriverVersion, dmSize and
// dmDriverExtra already describe its layout (they are kept; dmSpecVersion
// follows dmSize). Copies min of the two public sizes, then min of the two
// private sizes from private part to private part. Returns the bytes
// copied; -1 when either is NULL, a source of an unknown size carries no
// dmSpecVersion, the destination's public part is shorter than the header
// words up to dmDriverExtra, or its version is 0.
LONG ConvertDevMode(const DEVMODEW* source, DEVMODEW* destination);

// Writes the working DEVMODE into output: whole (dmSize + dmDriverExtra)
// without an input DEVMODE or with one whose public part is shorter than
// the header words up to dmDriverExtra, else in the input's layout (public size and
// version of the smaller public part, driver version and private size of
// the smaller private part; the working DEVMODE's on a tie), which never
// takes more bytes than the input has. 1 when anything was written, 0 for
// a missing working DEVMODE or output.
INT CopyDevModeOut(const DEVMODEW* working, const DEVMODEW* input, DEVMODEW* output);

// The spooler's conversion entry: CDM_CONVERT between two layouts (a
// no-op returning TRUE between two full driver DEVMODEs of other data
// versions), CDM_CONVERT351 into the older layout, CDM_DRIVER_DEFAULT the
// printer's default DEVMODE. FALSE with ERROR_INVALID_PARAMETER or
// ERROR_INSUFFICIENT_BUFFER (*pcbNeeded then the size needed).
DRIVER_EXPORT BOOL WINAPI DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn, PDEVMODEW pdmOut,
                                            PLONG pcbNeeded, DWORD fMode);
