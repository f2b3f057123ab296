// The watermark preview: its page geometry at the control's scale, the
// placement, turning and outline of the watermark as drawn on a memory DC
// (found by the text colour's pixels), the tiled copies over the whole
// page, and the control's WPM_* messages on its state block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_draw.h"
#include "platform/gdi/dc_surface.h"
#include "platform/window/paint.h"
#include "platform/window/window.h"
#include "tests/support/fresh_machine.h"
#include "ui/controls/custom_controls.h"
#include "ui/controls/watermark_preview.h"

namespace {

// The pixel scan compares for exactly this colour, so blended edge pixels, the white page and the
// black lines do not count as watermark.
constexpr COLORREF kRed = RGB(255, 0, 0);

// A4 portrait in points in a 200 x 200 control: a = 842 x 100 / 184 = 457,
// the page 130 x 184 pixels at (35, 8).
constexpr LONG kLeft = 35, kTop = 8, kW = 130, kH = 184;

// The start values are inverted so that the first red pixel sets all four edges. The edges are
// inclusive, hence the + 1: left 35 and right 164 give a width of 130. With no pixel found Width()
// is -10000, so tests look at count before they trust the edges.
struct Box {
  LONG left = 10000, top = 10000, right = -1, bottom = -1;
  int count = 0;
  LONG Width() const { return right - left + 1; }
  LONG Height() const { return bottom - top + 1; }
};

class WatermarkPreviewTest : public zdtest::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    screen_ = GetDC(nullptr);
    mem_ = CreateCompatibleDC(screen_);
    // Made from the screen DC, not from mem_: a new memory DC holds a 1 x 1 monochrome bitmap, and
    // a bitmap compatible with that would have no red to find.
    bitmap_ = CreateCompatibleBitmap(screen_, 200, 200);
    old_ = SelectObject(mem_, bitmap_);
    // These are the points behind the page constants: 595 x 100 / 457 gives 130 pixels, 842 x 100
    // / 457 gives 184.
    s_.pageWidth = 595, s_.pageLength = 842;
    s_.size = 100;
    s_.color = kRed;
    // Placement 3 centres the watermark; tests that need a corner or the tiled layout set their
    // own.
    s_.position = 3;
    lstrcpynW(s_.font.lfFaceName, u"DejaVu Sans", 32);
    lstrcpynW(s_.text, u"DRAFT", kPreviewTextChars);
  }
  void TearDown() override {
    // The bitmap must leave the DC before it is deleted, because GDI does not delete a bitmap that
    // is still selected.
    SelectObject(mem_, old_);
    DeleteObject(bitmap_);
    DeleteDC(mem_);
    ReleaseDC(nullptr, screen_);
    FreshMachine::TearDown();
  }
  Box Paint() {
    // Tests paint several times on the same bitmap. Without the clearing, red pixels of an earlier
    // picture would widen the box of the next one.
    PatBlt(mem_, 0, 0, 200, 200, BLACKNESS);
    PaintWatermarkPreview(mem_, &s_, 200, 200);
    Box b;
    // Every pixel of the bitmap is read, not only those of the page, so a watermark drawn outside
    // the page shows in the box as well.
    for (LONG y = 0; y < 200; ++y)
      for (LONG x = 0; x < 200; ++x)
        if (GetPixel(mem_, x, y) == kRed) {
          b.left = std::min(b.left, x), b.right = std::max(b.right, x);
          b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
          ++b.count;
        }
    return b;
  }
  HDC screen_ = nullptr, mem_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  WatermarkPreviewState s_{};
};

TEST_F(WatermarkPreviewTest, PageAtScaleWithItsFrame) {
  s_.text[0] = 0;
  EXPECT_EQ(Paint().count, 0) << "no text: neither outline nor text";
  // These reads rely on the picture that the Paint() above left on the DC. They take the first and
  // the last pixel of the page, (35, 8) and (164, 191), so a page one pixel too small fails.
  EXPECT_EQ(GetPixel(mem_, kLeft, kTop), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mem_, kLeft + kW - 1, kTop + kH - 1), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mem_, kLeft - 1, kTop + 50), RGB(0, 0, 0)) << "the page's left line";
  EXPECT_EQ(GetPixel(mem_, kLeft + kW + 1, kTop + 50), RGB(0, 0, 0)) << "the page's shadow line";
  EXPECT_NE(GetPixel(mem_, kLeft - 3, kTop + 50), RGB(255, 255, 255)) << "beside the page: not the page";
  // Without a page size only the frame of the control is drawn.
  s_.pageLength = 0;
  // The text is put back so that the zero count below can come only from the missing page length,
  // not from an empty text.
  lstrcpynW(s_.text, u"DRAFT", kPreviewTextChars);
  EXPECT_EQ(Paint().count, 0);
  // (100, 100) is the middle of the page when there is one, so a white pixel here would mean that
  // a page was still drawn.
  EXPECT_NE(GetPixel(mem_, 100, 100), RGB(255, 255, 255));
}

TEST_F(WatermarkPreviewTest, PlacementsPutTheOutlineBoxInTheirCorner) {
  // With a frame at angle 0 the box of the red pixels is the frame itself, and its edges can be
  // compared directly with those of the page.
  s_.outline = 2;
  s_.angle = 0;
  struct Case {
    SHORT position;
    bool left, top, right, bottom;  // which page edges the frame touches
  } cases[] = {{0, true, true, false, false}, {2, false, true, true, false}, {4, true, false, false, true},
               {6, false, false, true, true}, {3, false, false, false, false}};
  for (const Case& c : cases) {
    s_.position = c.position;
    Box b = Paint();
    // An empty box would have left at 10000 and right at -1, and the edge comparisons after it
    // would say nothing useful.
    ASSERT_GT(b.count, 0) << c.position;
    // The comparison works both ways: a true flag wants the edge within one pixel of the page's, a
    // false flag wants it further away. A frame that filled the whole page would therefore fail in
    // each corner placement.
    EXPECT_EQ(std::abs(b.left - kLeft) <= 1, c.left) << c.position << " left " << b.left;
    EXPECT_EQ(std::abs(b.top - kTop) <= 1, c.top) << c.position << " top " << b.top;
    EXPECT_EQ(std::abs(b.right - (kLeft + kW - 1)) <= 1, c.right) << c.position << " right " << b.right;
    EXPECT_EQ(std::abs(b.bottom - (kTop + kH - 1)) <= 1, c.bottom) << c.position << " bottom " << b.bottom;
    if (c.position == 3) {
      // The middle of the page is 35 + 65 = 100 across and 8 + 92 = 100 down; two pixels are left
      // for halving and rounding.
      EXPECT_LE(std::abs((b.left + b.right) / 2 - (kLeft + kW / 2)), 2);
      EXPECT_LE(std::abs((b.top + b.bottom) / 2 - (kTop + kH / 2)), 2);
    }
  }
  // Margins and the device offset move the box in; an offset moves it on.
  s_.position = 0;
  // Margin and device offset are not added up: across, the larger one counts, 30 x 100 / 457 = 6
  // pixels, where the sum of 50 points would give 10. Down, only the margin is set, and 10 points
  // give 2.
  s_.marginX = 20, s_.marginY = 10, s_.deviceOffsetX = 30;  // 30 and 10 points: 6 and 2 pixels
  Box in = Paint();
  EXPECT_LE(std::abs(in.left - (kLeft + 6)), 1);
  EXPECT_LE(std::abs(in.top - (kTop + 2)), 1);
  // The offset is converted on its own: 100 x 100 / 457 is cut to 21. Converted together with the
  // 30 points before it, 130 points would give 28 pixels, a move of 22.
  s_.offsetX = 100, s_.offsetY = 46;  // 21 and 10 pixels
  Box moved = Paint();
  // Measured against the previous box and not against the page, so the frame's own pixel of
  // tolerance drops out and the move can be compared exactly.
  EXPECT_EQ(moved.left - in.left, 21);
  EXPECT_EQ(moved.top - in.top, 10);
}

TEST_F(WatermarkPreviewTest, TheFrameTurnsWithTheAngle) {
  // Blanks have a width and no pixels: only the frame is drawn.
  lstrcpynW(s_.text, u"          ", kPreviewTextChars);
  s_.outline = 2;
  s_.angle = 0;
  const Box flat = Paint();
  ASSERT_GT(flat.count, 0);
  EXPECT_GT(flat.Width(), 2 * flat.Height()) << "a frame around the text, lying";
  s_.angle = 90;
  const Box upright = Paint();
  // Turned a quarter, the old width becomes the height; two pixels are allowed for rounding of the
  // turned corners.
  EXPECT_GE(upright.Height(), flat.Width() - 2) << "turned a quarter, the frame stands";
  s_.angle = 45;
  const Box turned = Paint();
  // At 45 degrees the bounding box of F x G is (F + G) x 0.7071 either way.
  EXPECT_LE(std::abs(turned.Height() - turned.Width()), 3) << turned.Width() << " x " << turned.Height();
  // The box is centred in the page at every angle (placement 3).
  for (const Box& b : {flat, upright, turned}) {
    EXPECT_LE(std::abs((b.left + b.right) / 2 - (kLeft + kW / 2)), 2);
    EXPECT_LE(std::abs((b.top + b.bottom) / 2 - (kTop + kH / 2)), 2);
  }
  // The circle: a square box of the text's diagonal; 222 points or more
  // thicken its pen.
  s_.outline = 1;
  // At 45 degrees a turned frame would have a square box too. At 30 degrees the box of a long
  // frame is wider than high, so a square box here can only come from a circle.
  s_.angle = 30;
  const Box circle = Paint();
  EXPECT_LE(std::abs(circle.Width() - circle.Height()), 1);
}

// The letters turn with the angle, not only the frame and the placement.
TEST_F(WatermarkPreviewTest, TheLettersTurnWithTheAngle) {
  // Without an outline the red pixels are those of the letters alone, so the box measures the text
  // itself.
  s_.outline = 0;
  s_.angle = 0;
  const Box flat = Paint();
  ASSERT_GT(flat.count, 0);
  EXPECT_GT(flat.Width(), 2 * flat.Height()) << "the word lies";
  s_.angle = 90;
  const Box upright = Paint();
  EXPECT_GT(upright.Height(), 2 * upright.Width()) << "the word stands";
  EXPECT_NEAR(upright.Height(), flat.Width(), 3);
  s_.angle = 45;
  const Box turned = Paint();
  EXPECT_LE(std::abs(turned.Height() - turned.Width()), 3) << turned.Width() << " x " << turned.Height();
  // If the flat word is more than twice as wide as its height G, its box at 45 degrees is over (2G
  // + G) x 0.7071 = 2.12G high, which clears the bound of 2.
  EXPECT_GT(turned.Height(), 2 * flat.Height());
}

TEST_F(WatermarkPreviewTest, TiledCopiesCoverThePageAndStayOnIt) {
  s_.position = 7;
  s_.size = 30;
  s_.outline = 3;                                  // no outline when tiled
  // At this scale 500 points are 109 pixels and 300 points are 65, so applying either as a shift
  // would be plain to see against the bounds below.
  s_.offsetX = 500, s_.deviceOffsetX = 300;        // both ignored when tiled
  const Box b = Paint();
  ASSERT_GT(b.count, 0);
  // The first four bounds ask for coverage and leave room for the gaps around letters; the four
  // after them are strict and ask that no red pixel lies outside the page.
  EXPECT_LE(b.left - kLeft, 4);
  EXPECT_LE(b.top - kTop, 12);
  EXPECT_GE(b.right, kLeft + kW - 6);
  EXPECT_GE(b.bottom, kTop + kH - 6);
  EXPECT_GE(b.left, kLeft);
  EXPECT_LE(b.right, kLeft + kW - 1);
  EXPECT_GE(b.top, kTop);
  EXPECT_LE(b.bottom, kTop + kH - 1);
  // Text in every quarter of the page.
  for (int qx = 0; qx < 2; ++qx)
    for (int qy = 0; qy < 2; ++qy) {
      // The box alone could be filled by a few copies near the edges, so each quarter is counted
      // separately. The half-open ranges split the page at 65 pixels across and 92 down without
      // overlap.
      int n = 0;
      for (LONG y = kTop + qy * kH / 2; y < kTop + (qy + 1) * kH / 2; ++y)
        for (LONG x = kLeft + qx * kW / 2; x < kLeft + (qx + 1) * kW / 2; ++x) n += GetPixel(mem_, x, y) == kRed;
      EXPECT_GT(n, 0) << qx << "," << qy;
    }
}

TEST_F(WatermarkPreviewTest, SmallSizesDrawTheOutlineOnlyAndTinyControlsDoNotFault) {
  // Size 4 lies just under the limit for text, so the pixels counted with outline 2 belong to the
  // frame alone.
  s_.size = 4;
  s_.outline = 2;
  const Box outline = Paint();
  EXPECT_GT(outline.count, 0);
  s_.outline = 0;
  EXPECT_EQ(Paint().count, 0) << "below 5 points no text";
  s_.size = 100;
  // The page is given the control's height less 16 pixels, 184 of 200. A side of 16 leaves nothing
  // for it, 17 leaves one pixel, and 0 and 1 come out negative. Nothing is compared: the calls
  // only have to return.
  for (LONG side : {0L, 1L, 16L, 17L}) {
    PaintWatermarkPreview(mem_, &s_, side, side);
    PaintWatermarkPreview(mem_, &s_, 200, side);
  }
}

class WatermarkControlTest : public zdtest::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    // The window class must be registered before CreateWindowExW can find it by name.
    ASSERT_EQ(RegisterCustomControls(nullptr), 1);
    hwnd_ = CreateWindowExW(0, u"VEKPAGE_WATERMARK_CTL", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when an ASSERT in SetUp failed, and then there may be no window to
    // destroy.
    if (hwnd_) DestroyWindow(hwnd_);
    PlatformPumpMessages();
    FreshMachine::TearDown();
  }
  // The control keeps the handle of its state block in its window bytes at offset 0. The block is
  // copied and unlocked again at once; the result is all zeros if there is no block or it cannot
  // be locked. The copy's palette is the same handle that the block holds.
  WatermarkPreviewState State() {
    WatermarkPreviewState s{};
    HGLOBAL block = reinterpret_cast<HGLOBAL>(GetWindowLongPtrW(hwnd_, 0));
    if (auto* p = block ? static_cast<WatermarkPreviewState*>(GlobalLock(block)) : nullptr) {
      s = *p;
      GlobalUnlock(block);
    }
    return s;
  }
  HWND hwnd_ = nullptr;
};

TEST_F(WatermarkControlTest, MessagesFillTheState) {
  SendMessageW(hwnd_, WPM_SETPAPERSIZE, 0, MAKELONG(595, 842));
  // As a WORD, -20 travels as 65516 in the low half, so the control has to read it back as a
  // signed 16-bit value.
  SendMessageW(hwnd_, WPM_SETOFFSET, 0, MAKELONG(static_cast<WORD>(-20), 30));
  SendMessageW(hwnd_, WPM_SETANGLE, 0, 270);
  SendMessageW(hwnd_, WPM_SETSIZE, 0, 222);
  SendMessageW(hwnd_, WPM_SETCOLOR, 0, RGB(1, 2, 3));
  SendMessageW(hwnd_, WPM_SETPOSITION, 0, 5);
  SendMessageW(hwnd_, WPM_SETPAGEMARGINS, 0, MAKELONG(12, 14));
  SendMessageW(hwnd_, WPM_SETDEVICEOFFSET, 0, MAKELONG(28, 29));
  SendMessageW(hwnd_, WPM_SETOUTLINE, 1, 3);
  LOGFONTW lf{};
  lf.lfWeight = 700;
  lstrcpynW(lf.lfFaceName, u"DejaVu Serif", 32);
  SendMessageW(hwnd_, WPM_SETFONT, 0, reinterpret_cast<LPARAM>(&lf));
  // 80 characters are more than the text field takes, which makes the message cut the text.
  std::u16string longText(80, u'x');
  SendMessageW(hwnd_, WPM_SETTEXT, 0, reinterpret_cast<LPARAM>(longText.c_str()));
  WatermarkPreviewState s = State();
  EXPECT_EQ(s.pageWidth, 595);
  EXPECT_EQ(s.pageLength, 842);
  EXPECT_EQ(s.offsetX, -20);
  EXPECT_EQ(s.offsetY, 30);
  EXPECT_EQ(s.angle, 270);
  EXPECT_EQ(s.size, 222);
  EXPECT_EQ(s.color, RGB(1, 2, 3));
  EXPECT_EQ(s.position, 5);
  EXPECT_EQ(s.marginX, 12);
  EXPECT_EQ(s.marginY, 14);
  EXPECT_EQ(s.deviceOffsetX, 28);
  EXPECT_EQ(s.deviceOffsetY, 29);
  EXPECT_EQ(s.outline, 3);
  EXPECT_EQ(s.font.lfWeight, 700);
  EXPECT_EQ(std::u16string(s.font.lfFaceName), u"DejaVu Serif");
  EXPECT_EQ(std::u16string(s.text), std::u16string(63, u'x')) << "63 characters and the terminator";
  SendMessageW(hwnd_, WPM_SETTEXT, 1, reinterpret_cast<LPARAM>(u"!"));
  EXPECT_EQ(State().text[0], 0) << "\"!\" empties the text";
  PlatformPumpMessages();  // the repaint of a non-zero wParam
  // A new colour drops the kept palette.
  HGLOBAL block = reinterpret_cast<HGLOBAL>(GetWindowLongPtrW(hwnd_, 0));
  auto* p = static_cast<WatermarkPreviewState*>(GlobalLock(block));
  // LOGPALETTE ends in an array of one entry, so the second of the two entries needs storage
  // directly behind it.
  struct {
    LOGPALETTE lp;
    PALETTEENTRY more[1];
  } pal{};
  pal.lp.palVersion = 0x300;
  pal.lp.palNumEntries = 2;
  p->palette = CreatePalette(&pal.lp);
  // The lock is only held to plant the palette; the messages that follow reach the control with
  // the block unlocked.
  GlobalUnlock(block);
  ASSERT_NE(State().palette, nullptr);
  // RGB(1, 2, 3) is still the colour from the first WPM_SETCOLOR above, so this message changes
  // nothing.
  SendMessageW(hwnd_, WPM_SETCOLOR, 0, RGB(1, 2, 3));
  EXPECT_NE(State().palette, nullptr) << "the same colour keeps it";
  SendMessageW(hwnd_, WPM_SETCOLOR, 0, RGB(9, 9, 9));
  EXPECT_EQ(State().palette, nullptr);
}

}  // namespace
