// The first-page set-up of a print job: what only the user-interface side
// can compute, handed to the rendering plug-in by driver escapes on the
// printer DC (ExtEscape, answered by the rendering plug-in's DrvEscape):
// the platform version, the job-information command of the JobInfoLibrary,
// the colour data mode, the colour transforms and gamma tables of the
// ColorTransformLibrary (the gamma tables from the density sensor's reading
// when there is one), and the unit of a custom paper size.
//
// The outside libraries are loaded by plain file name from the plug-in's
// own folder only (a name with a folder or wildcard in it is not loaded).
#pragma once

#include <stddef.h>

#include "platform/base/devmode.h"
#include "platform/base/types.h"
#include "platform/spooler/spooler.h"
#include "settings/model_caps.h"
#include "interfaces/private_devmode.h"

// Escapes the user-interface plug-in sends.
inline constexpr int ESCAPE_OS_VERSION = 10200;
inline constexpr int ESCAPE_GET_JOB_ID = 11023;
inline constexpr int ESCAPE_CLEAR_UNSCALED_BRUSHES = 11037;
inline constexpr int ESCAPE_COLOR_TRANSFORM_0 = 11040;
inline constexpr int ESCAPE_GAMMA_TABLE_0 = 11044;
inline constexpr int ESCAPE_COLOR_DATA_MODE = 11046;
inline constexpr int ESCAPE_JOB_INFO_COMMAND = 11060;
inline constexpr int ESCAPE_CUSTOM_SIZE_UNIT = 11100;

inline constexpr DWORD kGammaTableBytes = 1024;
inline constexpr DWORD kSensorReadingBytes = 512;
inline constexpr DWORD kCcmCommandDataMax = 228;
// ColorTransformParams::ColorMode of the photo and presentation colour modes.
inline constexpr DWORD kColorModePhoto = 1;
inline constexpr DWORD kColorModePresentation = 2;

#pragma pack(push, 1)
// The record handed to CreateColorTransformCCMCache for one transform.
struct ColorTransformParams {
  DWORD ColorMatching;  // 0: matched by the system's colour management, 1: here
  DWORD MediaFlag;      // 1 for media type 7
  DWORD ResolutionX;
  DWORD ResolutionY;
  DWORD One;
  DWORD Kind;  // 0 for transforms 0 and 2, 1 for 1 and 3
  BYTE CommandData[kCcmCommandDataMax];
  DWORD Three;
  DWORD BlackHandling;
  // The colour mode's rendering: kColorModePhoto, kColorModePresentation,
  // 0 for the automatic and manual modes and monochrome (the library's
  // default rendering).
  DWORD ColorMode;
  DWORD MatteFlag;  // RenderFlags 0x20
  DWORD ModeFlag;   // 2 for a quality with mode flag 0x2 at 600 dpi
};
struct ColorAdjustParams {
  LONG Brightness;
  LONG Contrast;
  LONG Zero[2];
};
// The record handed to DCS_GetGammaResource2 for one gamma table.
struct GammaParams {
  WORD ResolutionX;
  WORD ResolutionY;
  BYTE MediaFlag;
  BYTE Pad[3];
  DWORD One;
  DWORD Zero;
  DWORD One2;
  BYTE Spare[48];
  DWORD ModeFlag;
};
// The argument record of GetJobInfoCmd.
struct JobInfoArgs {
  const char* PrinterName;     // ANSI, at most 512 bytes
  const char* CapabilityFile;  // ANSI, at most 260 bytes
  DWORD JobId;
  DWORD PagesPerSheet;
  DWORD Zero;
  DWORD Pad;
};
#pragma pack(pop)
static_assert(sizeof(ColorTransformParams) == 272);
static_assert(offsetof(ColorTransformParams, Kind) == 20 && offsetof(ColorTransformParams, CommandData) == 24);
static_assert(offsetof(ColorTransformParams, Three) == 252 && offsetof(ColorTransformParams, BlackHandling) == 256);
static_assert(offsetof(ColorTransformParams, ColorMode) == 260);
static_assert(offsetof(ColorTransformParams, MatteFlag) == 264 && offsetof(ColorTransformParams, ModeFlag) == 268);
static_assert(sizeof(ColorAdjustParams) == 16);
static_assert(sizeof(GammaParams) == 72 && offsetof(GammaParams, MediaFlag) == 4);
static_assert(offsetof(GammaParams, One) == 8 && offsetof(GammaParams, One2) == 16);
static_assert(offsetof(GammaParams, ModeFlag) == 68);
static_assert(sizeof(JobInfoArgs) == 32 && offsetof(JobInfoArgs, JobId) == 16);

// What the colour part of the set-up sends, computed from the job's DEVMODE
// and the model (no library needed): the colour data mode, the records of
// each transform and gamma table.
struct ColorSetupPlan {
  DWORD Mode;  // 0 one set of tables, 1 two sets
  int Sets;    // 1 or 2
  ColorTransformParams Transforms[4];
  ColorAdjustParams Adjust;
  GammaParams Gamma[2];
};

// Builds the plan. caps may be NULL (then row 0 and the DEVMODE's own
// quality decide nothing: resolution 600, no mode flags); maxLength is the
// model's high-resolution paper-length limit in 0.1 mm (0: none known).
void BuildColorSetupPlan(const DriverDevMode* devmode, const ModelCaps* caps, INT maxLength, ColorSetupPlan* plan);

// The custom-size unit the job's DEVMODE asks for: CustomSizeUnit for paper
// 256, else the inch flag of the user paper of that code (0 for others).
WORD CustomSizeUnitOf(const DriverDevMode* devmode, const ModelCaps* caps);

void SendOsVersionEscape(HDC hdc);
// The job id is replaced by the one the rendering plug-in knows.
void SendJobInfoCommand(HANDLE printer, HDC hdc, const PRINTER_INFO_2W* info, const DriverDevMode* devmode,
                        DWORD* jobId);
// 0 when the job owner cancelled at the density-sensor question, else 1.
// Holds the process lock from start to end.
INT SendColorSetup(HANDLE printer, HDC hdc, const PRINTER_INFO_2W* info, const DriverDevMode* devmode,
                   DWORD jobId);
// The custom-size unit escape: the unit as a 16-bit value in a 2-byte input.
void SendCustomSizeUnit(HDC hdc, WORD unit);

// out = the colour transform cache prefix (folder + "\" + name) in the ANSI
// code page, at most outBytes bytes with the terminator; "" when it cannot
// be named.
void GetColorCacheFolder(char* out, DWORD outBytes, const ModelCaps* caps);
