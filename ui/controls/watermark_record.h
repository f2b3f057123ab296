// WatermarkRecord: one watermark of the sheet's watermark list (and the
// sheet's current watermark), as the watermark dialogs edit it and the
// [Watermark] section of the driver settings INI keeps it.
#pragma once

#include "platform/base/types.h"
#include "ui/controls/handle_list.h"

inline constexpr int kWatermarkKeyChars = 64;
inline constexpr int kWatermarkFaceChars = 32;
inline constexpr int kWatermarkTextChars = 64;

// JobInfoFlags: the information items and the built-in mark.
#define WM_JOBINFO_ITEMS 0x000F
#define WM_JOBINFO_BUILTIN 0x1000

struct WatermarkRecord {
  HandleListLinks links;  // owned by the HandleList
  WORD FontSize;          // points, 1..600
  SHORT Angle;            // degrees, -180..180
  DWORD TextColor;        // COLORREF, at most 0xFFFFFF
  LONG XOffset, YOffset;  // points, -1000..1000
  WCHAR WatermarkKey[kWatermarkKeyChars];  // "W" and seven digits; empty for the plain entry
  WCHAR FaceName[kWatermarkFaceChars];
  WCHAR WatermarkText[kWatermarkTextChars];
  DWORD Weight;
  BYTE Italic;
  BYTE CharSet;
  SHORT BasePos;       // 0..7, 7 tiled
  SHORT Trim;          // 0 none, 1 circle, 2 frame, 3 double frame
  SHORT JobInfoFlags;  // 0 a text watermark, else the information items
};
