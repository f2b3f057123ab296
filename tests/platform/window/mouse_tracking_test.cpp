// TrackMouseEvent: requests are checked, kept per window, queried and
// cancelled as the platform does.
#include <gtest/gtest.h>

#include "platform/window/mouse_tracking.h"

namespace {

HWND Window(uintptr_t v) { return reinterpret_cast<HWND>(v); }

// Fills every field the call reads, cbSize included, so a test that wants a bad request spoils one
// field afterwards.
TRACKMOUSEEVENT Request(DWORD flags, HWND window, DWORD hover = HOVER_DEFAULT) {
  TRACKMOUSEEVENT t{};
  t.cbSize = sizeof t;
  t.dwFlags = flags;
  t.hwndTrack = window;
  t.dwHoverTime = hover;
  return t;
}

// Asks with a null window and a hover time of 0, so a window or time found in the result was
// written by the call.
TRACKMOUSEEVENT Query() {
  TRACKMOUSEEVENT t = Request(TME_QUERY, nullptr, 0);
  EXPECT_TRUE(TrackMouseEvent(&t));
  return t;
}

TEST(MouseTrackingTest, BadRequestsAreRefused) {
  EXPECT_FALSE(TrackMouseEvent(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  TRACKMOUSEEVENT t = Request(TME_LEAVE, Window(0x100));
  t.cbSize = 8;
  EXPECT_FALSE(TrackMouseEvent(&t));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The fresh request has a correct cbSize again, which leaves the flag as the reason for the
  // refusal.
  t = Request(0x100, Window(0x100));
  EXPECT_FALSE(TrackMouseEvent(&t));
  t = Request(TME_LEAVE, nullptr);
  EXPECT_FALSE(TrackMouseEvent(&t));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(MouseTrackingTest, RequestsAreQueriedAndCancelled) {
  TRACKMOUSEEVENT t = Request(TME_LEAVE, Window(0x100));
  ASSERT_TRUE(TrackMouseEvent(&t));
  // A second request for the same window adds to the first: TME_LEAVE is kept and TME_HOVER joins
  // it.
  t = Request(TME_HOVER, Window(0x100), 400);
  ASSERT_TRUE(TrackMouseEvent(&t));
  TRACKMOUSEEVENT q = Query();
  EXPECT_EQ(q.dwFlags, static_cast<DWORD>(TME_LEAVE | TME_HOVER));
  EXPECT_EQ(q.hwndTrack, Window(0x100));
  EXPECT_EQ(q.dwHoverTime, 400u);

  // Cancelling removes the named flags alone, so LEAVE and HOVER less HOVER leaves LEAVE.
  t = Request(TME_CANCEL | TME_HOVER, Window(0x100));
  ASSERT_TRUE(TrackMouseEvent(&t));
  EXPECT_EQ(Query().dwFlags, static_cast<DWORD>(TME_LEAVE));
  // Another window takes the tracking over.
  t = Request(TME_HOVER, Window(0x200));
  ASSERT_TRUE(TrackMouseEvent(&t));
  q = Query();
  // The TME_LEAVE still held for 0x100 is dropped, not carried over to 0x200.
  EXPECT_EQ(q.dwFlags, static_cast<DWORD>(TME_HOVER));
  EXPECT_EQ(q.hwndTrack, Window(0x200));
  t = Request(TME_CANCEL | TME_HOVER | TME_LEAVE, Window(0x200));
  ASSERT_TRUE(TrackMouseEvent(&t));
  q = Query();
  EXPECT_EQ(q.dwFlags, 0u);
  EXPECT_EQ(q.hwndTrack, nullptr);
}

}  // namespace
