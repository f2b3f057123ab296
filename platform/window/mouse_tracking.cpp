/*
 * Keeps one hover and leave request for the whole process and lets callers extend it, cancel parts
 * of it or read it back. A call is checked before the lock is taken, then handled as a query, a
 * cancel or a new request, in that order of precedence.
 */
#include "platform/window/mouse_tracking.h"

#include <mutex>

namespace {

constexpr DWORD kKindFlags = TME_HOVER | TME_LEAVE | TME_NONCLIENT;
constexpr DWORD kKnownFlags = kKindFlags | TME_QUERY | TME_CANCEL;

// The platform tracks for one window at a time: the one under the pointer.
struct Tracking {
  std::mutex mutex;
  HWND window = nullptr;
  DWORD flags = 0;
  DWORD hoverTime = 0;
};

Tracking& T() {
  static Tracking t;
  return t;
}

}  // namespace

PLATFORM_API BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack) {
  if (!lpEventTrack || lpEventTrack->cbSize != sizeof(TRACKMOUSEEVENT) || (lpEventTrack->dwFlags & ~kKnownFlags)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Tracking& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (lpEventTrack->dwFlags & TME_QUERY) {
    lpEventTrack->dwFlags = t.flags;
    lpEventTrack->hwndTrack = t.flags ? t.window : nullptr;
    lpEventTrack->dwHoverTime = t.flags & TME_HOVER ? t.hoverTime : 0;
    return TRUE;
  }
  if (!lpEventTrack->hwndTrack) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  DWORD kinds = lpEventTrack->dwFlags & kKindFlags;
  if (lpEventTrack->dwFlags & TME_CANCEL) {
    if (t.window == lpEventTrack->hwndTrack) t.flags &= ~(kinds & (TME_HOVER | TME_LEAVE));
    // Once neither hover nor leave remains, the request is over, so a leftover TME_NONCLIENT goes
    // too and a query reports 0.
    if (!(t.flags & (TME_HOVER | TME_LEAVE))) t.flags = 0;
    return TRUE;
  }
  // A request for another window replaces the old one; for the same window the kinds add up.
  if (t.window != lpEventTrack->hwndTrack) t.flags = 0;
  t.window = lpEventTrack->hwndTrack;
  t.flags |= kinds;
  if (kinds & TME_HOVER) t.hoverTime = lpEventTrack->dwHoverTime;
  return TRUE;
}
