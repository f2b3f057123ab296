// TrackMouseEvent of user32.dll.
//
// The layer has no pointer, so no hover or leave message is ever posted;
// the requests are kept per window so that TME_QUERY and TME_CANCEL behave
// as the platform's do.
#pragma once

#include "platform/base/errors.h"
#include "platform/base/types.h"

#define TME_HOVER 0x00000001
#define TME_LEAVE 0x00000002
#define TME_NONCLIENT 0x00000010
#define TME_QUERY 0x40000000
#define TME_CANCEL 0x80000000
#define HOVER_DEFAULT 0xFFFFFFFF

typedef struct tagTRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
} TRACKMOUSEEVENT, *LPTRACKMOUSEEVENT;

// TME_QUERY fills the structure with the request in force (dwFlags 0 when
// there is none; the window of the last request). Otherwise a request for
// hwndTrack is added (or, with TME_CANCEL, the named kinds are removed).
// FALSE with ERROR_INVALID_PARAMETER for NULL, a wrong cbSize or unknown
// flags, ERROR_INVALID_WINDOW_HANDLE for a NULL window.
PLATFORM_API BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack);
