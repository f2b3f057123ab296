// The driver escapes the rendering plug-in answers (DrvEscape), from
// applications and from the user-interface plug-in's document events, and
// the drawing escapes it refuses (DrvDrawEscape).
#pragma once

#include "platform/base/types.h"

inline constexpr ULONG QUERYESCSUPPORT = 8;
inline constexpr ULONG SETCOPYCOUNT = 17;
inline constexpr ULONG PASSTHROUGH = 19;
inline constexpr ULONG ESCAPE_AND_MODE_ON = 10000;
inline constexpr ULONG ESCAPE_AND_MODE_OFF = 10001;
inline constexpr ULONG ESCAPE_OS_VERSION = 10200;  // sent by the user-interface plug-in; refused
inline constexpr ULONG ESCAPE_PROOF_JOB_NAME = 11000;
inline constexpr ULONG ESCAPE_STORE_DATA = 11001;
inline constexpr ULONG ESCAPE_JOB_ACCOUNT_ID = 11020;
inline constexpr ULONG ESCAPE_JOB_ACCOUNT_USER = 11021;
inline constexpr ULONG ESCAPE_GET_JOB_ID = 11023;
inline constexpr ULONG ESCAPE_JOB_ACCOUNT_JOB_NAME = 11024;
inline constexpr ULONG ESCAPE_JOB_ACCOUNT_USER_2 = 11025;
inline constexpr ULONG ESCAPE_AUX_DOCUMENT_NAME = 11030;
inline constexpr ULONG ESCAPE_AUX_USER_NAME = 11031;
inline constexpr ULONG ESCAPE_AUX_COMPUTER_NAME = 11032;
inline constexpr ULONG ESCAPE_AUX_RECEPTION_TIME = 11033;
inline constexpr ULONG ESCAPE_AUX_PORT_NAME = 11034;
inline constexpr ULONG ESCAPE_SET_UNSCALED_BRUSHES = 11036;
inline constexpr ULONG ESCAPE_CLEAR_UNSCALED_BRUSHES = 11037;
inline constexpr ULONG ESCAPE_GET_UNSCALED_BRUSHES = 11038;
inline constexpr ULONG ESCAPE_COLOR_TRANSFORM_0 = 11040;
inline constexpr ULONG ESCAPE_COLOR_TRANSFORM_1 = 11041;
inline constexpr ULONG ESCAPE_COLOR_TRANSFORM_2 = 11042;
inline constexpr ULONG ESCAPE_COLOR_TRANSFORM_3 = 11043;
inline constexpr ULONG ESCAPE_GAMMA_TABLE_0 = 11044;
inline constexpr ULONG ESCAPE_GAMMA_TABLE_1 = 11045;
inline constexpr ULONG ESCAPE_COLOR_DATA_MODE = 11046;
inline constexpr ULONG ESCAPE_JOB_INFO_COMMAND = 11060;
inline constexpr ULONG ESCAPE_CUSTOM_SIZE_UNIT = 11100;
inline constexpr ULONG ESCAPE_NO_EFFECT = 11200;

// Bytes of a gamma table.
inline constexpr DWORD kGammaTableSize = 1024;

// TRUE when DrvEscape accepts the code.
bool IsSupportedEscape(ULONG code);
