// The default DEVMODE of a printer, built from its model's ModelDefaults and
// ModelCaps, and the small operations on a DEVMODE that the default builder
// and the merge share: the derived colour words, the collate field and the
// ICM fields; plus the platform version the version gates read.
#pragma once

#include "platform/base/devmode.h"
#include "platform/base/types.h"
#include "settings/model_caps.h"
#include "interfaces/private_devmode.h"

// The zoom presets of ZoomIndex 0..5, in percent.
inline constexpr SHORT kZoomPresets[6] = {100, 141, 115, 86, 81, 70};

// SetCollate without a value: the DEVMODE's Collate field is kept.
inline constexpr INT kCollateKeep = -0x7FFFFFFF - 1;

// Builds the default DEVMODE of the printer into devmode (1732 bytes): reads
// the printer's DRIVER_INFO_2, takes the ModelCaps of its driver name and
// runs FillDefaultDevMode. The caller has refreshed the ModelDatabase for the
// driver. Returns 0, leaving the buffer as it was, when the driver
// information cannot be read or the model is not in the database; else 1.
BOOL BuildDefaultDevMode(DriverDevMode* devmode, LPCWSTR printerName, HANDLE printer);

// Zeroes all 1732 bytes of devmode and fills them from the model's defaults
// (found by driverName) and caps. Names longer than 31 characters are cut.
// For a monochrome model this sets [COLORMODE] UDcolormode of its shared
// ModelDefaults to 2. Returns 1; 0 (buffer untouched) when devmode or caps is
// NULL or the model's ModelDefaults do not exist.
BOOL FillDefaultDevMode(DriverDevMode* devmode, const ModelCaps* caps, LPCWSTR printerName,
                        LPCWSTR driverName);

// Derives MultiColorOn, ColorBlackMode and BlackFinishMode from RenderFlags,
// ColorModeKind and Halftone. RenderFlags itself is not changed.
void UpdateColorModeFlags(PrivateDevMode* priv);

// Sets DM_COLLATE in dmFields; with a value (not kCollateKeep) Collate
// becomes 1 when it is 1, else 0; then dmCollate = Collate.
void SetCollate(DEVMODEW* devmode, PrivateDevMode* priv, INT collate = kCollateKeep);

// At the end of a merge: sets DM_ICMMETHOD and DM_ICMINTENT with the model's
// [MISC] UDICMMethod and UDICMIntent when the method is non-zero and the
// colour words ask for it (ColorOn 1, ColorAdjustOn 1, ColorAdjustMode 2);
// otherwise clears both bits and both fields. callers is not read (it may be
// NULL). Returns 0, changing nothing, when the model has no ModelRecord (or
// working or caps is NULL); else 1.
INT UpdateIcmFields(DriverDevMode* working, const DEVMODEW* callers, const ModelCaps* caps);

// The platform's version word as GetVersion gives it (low byte major, second
// byte minor), except that major 3 with a minor of 10..94 reads as 3.95
// (low word 0x5F03) when the system folder holds "SPOOL32.EXE".
DWORD GetPlatformVersion(void);

// TRUE when a version word is 3.95 or later: a major above 3, or major 3
// with a minor of 95 or more.
BOOL IsPlatformVersionAtLeast395(DWORD version);
