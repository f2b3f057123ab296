// The layout preview: the pages-per-sheet geometry (cells, numbers, order
// arrow, binding, staples and holes) against hand-worked cases, the booklet
// and poster geometry, sizes that would divide by zero, the control's
// messages, developer menu and paint, and its feed from a sheet's DEVMODE
// on the CL4100 sample model.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/gdi/dc_draw.h"
#include "platform/system/module.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "platform/window/paint.h"
#include "settings/capability_lookups.h"
#include "settings/model_database.h"
#include "interfaces/private_devmode.h"
#include "settings/resource_libraries.h"
#include "platform/base/utf.h"
#include "tests/settings/sample_models_fixture.h"
#include "tests/support/fresh_machine.h"
#include "ui/controls/custom_controls.h"
#include "ui/controls/layout_preview.h"
#include "ui/controls/sheet_context.h"

namespace {

// A4 portrait on a model whose largest paper is 297 x 420 mm, in a
// 200 x 200 control: ratio 70, the sheet 125 x 176 pixels at (37, 12),
// scale 2386.
LayoutPreviewState A4(SHORT grid, SHORT order, SHORT orientation = 1) {
  LayoutPreviewState s{};
  s.orientation = orientation;
  s.maxWidth = 2970, s.maxLength = 4200;
  s.outputWidth = 2100, s.outputLength = 2970;
  s.paperWidth = 2100, s.paperLength = 2970;
  if (orientation == 2) {
    std::swap(s.maxWidth, s.maxLength);
    std::swap(s.outputWidth, s.outputLength);
    std::swap(s.paperWidth, s.paperLength);
  }
  s.gridCode = grid, s.pageOrder = order;
  return s;
}

std::vector<INT> Numbers(const NupGeometry& g) {
  std::vector<INT> n;
  for (const NupCell& c : g.cells) n.push_back(c.number);
  return n;
}

TEST(NupLayout, TableRowsBuiltRowsAndMissingRows) {
  NupRow r{};
  ASSERT_TRUE(FindNupRow(6, 2, &r));
  EXPECT_EQ(r.columns, 2);
  EXPECT_EQ(r.rows, 3);
  EXPECT_EQ(r.turned, 1);
  ASSERT_TRUE(FindNupRow(16, 2, &r));  // the developer menu's 16-UP in landscape
  EXPECT_EQ(r.columns * r.rows, 16);
  ASSERT_TRUE(FindNupRow(0x0402, 1, &r));
  EXPECT_EQ(r.pages, 8);
  EXPECT_EQ(r.turned, 1);
  ASSERT_TRUE(FindNupRow(0x0505, 2, &r));
  EXPECT_EQ(r.turned, 0);
  EXPECT_EQ(r.orientation, 2);
  EXPECT_FALSE(FindNupRow(5, 1, &r));      // no such page count
  EXPECT_FALSE(FindNupRow(4, 3, &r));      // no such orientation
  EXPECT_FALSE(FindNupRow(0x0300, 1, &r)); // no rows
  EXPECT_FALSE(FindNupRow(3, 1, &r));      // 3 pages: not a table row
}

TEST(NupLayout, PageNumbersOfEachOrder) {
  NupRow nine{9, 1, 0, 3, 3}, two{2, 1, 1, 2, 1};
  struct Case {
    INT order;
    INT numbers[9];
  } cases[] = {
      {0, {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {1, {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {2, {1, 4, 7, 2, 5, 8, 3, 6, 9}},
      {3, {3, 2, 1, 6, 5, 4, 9, 8, 7}}, {4, {7, 4, 1, 8, 5, 2, 9, 6, 3}},
  };
  for (const Case& c : cases)
    for (INT k = 0; k < 9; ++k) EXPECT_EQ(LayoutPageNumber(nine, c.order, k / 3, k % 3), c.numbers[k]) << c.order << " " << k;
  for (INT order : {0, 1, 2}) {
    EXPECT_EQ(LayoutPageNumber(two, order, 0, 0), 1);
    EXPECT_EQ(LayoutPageNumber(two, order, 0, 1), 2);
  }
  for (INT order : {3, 4}) {
    EXPECT_EQ(LayoutPageNumber(two, order, 0, 0), 2);
    EXPECT_EQ(LayoutPageNumber(two, order, 0, 1), 1);
  }
}

TEST(NupLayout, FourUpCellsNumbersAndArrowOfEachOrder) {
  // Cells 58 x 83 (pages 58 x 81) with 0 and 1 leftover pixels: pages at
  // x 40 and 101, y 17 and 103.
  struct Case {
    SHORT order;
    std::vector<INT> numbers;
    std::vector<int> slots;  // cell index of arrow slots 0..3
    NupArrow head;
  } cases[] = {
      {1, {1, 2, 3, 4}, {0, 1, 2, 3}, NupArrow::Right},
      {2, {1, 3, 2, 4}, {0, 2, 1, 3}, NupArrow::Down},
      {3, {2, 1, 4, 3}, {1, 0, 3, 2}, NupArrow::Left},
      {4, {3, 1, 4, 2}, {1, 3, 0, 2}, NupArrow::Down},
  };
  for (const Case& c : cases) {
    NupGeometry g;
    ASSERT_TRUE(ComputeNupGeometry(A4(4, c.order), 200, 200, TRUE, &g));
    EXPECT_EQ(g.ratio, 70);
    EXPECT_EQ(g.scale, 2386);
    EXPECT_EQ(g.sheet.left, 37);
    EXPECT_EQ(g.sheet.top, 12);
    EXPECT_EQ(g.sheet.right, 162);
    EXPECT_EQ(g.sheet.bottom, 188);
    EXPECT_EQ(g.cellWidth, 58);
    EXPECT_EQ(g.cellHeight, 83);
    EXPECT_EQ(g.pageWidth, 58);
    EXPECT_EQ(g.pageHeight, 81);
    ASSERT_EQ(g.cells.size(), 4u);
    const LONG xs[4] = {40, 101, 40, 101}, ys[4] = {17, 17, 103, 103};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(g.cells[k].page.left, xs[k]) << k;
      EXPECT_EQ(g.cells[k].page.top, ys[k]) << k;
      EXPECT_EQ(g.cells[k].page.right, xs[k] + 58) << k;
    }
    EXPECT_EQ(Numbers(g), c.numbers) << c.order;
    ASSERT_EQ(g.arrowPoints, 4);
    for (int k = 0; k < 4; ++k) {
      const RECT& p = g.cells[c.slots[k]].page;
      EXPECT_EQ(g.arrow[k].x, p.left + 29) << c.order << " slot " << k;
      EXPECT_EQ(g.arrow[k].y, p.top + 40) << c.order << " slot " << k;
    }
    EXPECT_EQ(g.head, c.head) << c.order;
  }
  // Without a font, or with order 0, no numbers and no arrow.
  NupGeometry g;
  ASSERT_TRUE(ComputeNupGeometry(A4(4, 1), 200, 200, FALSE, &g));
  EXPECT_FALSE(g.numbered);
  ASSERT_TRUE(ComputeNupGeometry(A4(4, 0), 200, 200, TRUE, &g));
  EXPECT_FALSE(g.numbered);
}

TEST(NupLayout, TurnedGridsTwoAndSixUp) {
  // Six pages portrait: the sheet turned (176 x 125 at (12, 37)), 3 x 2
  // cells of 54 x 58, pages 41 x 58.
  NupGeometry g;
  ASSERT_TRUE(ComputeNupGeometry(A4(6, 4), 200, 200, TRUE, &g));
  EXPECT_EQ(g.sheet.left, 12);
  EXPECT_EQ(g.sheet.top, 37);
  EXPECT_EQ(g.sheet.right - g.sheet.left, 176);
  EXPECT_EQ(g.sheet.bottom - g.sheet.top, 125);
  EXPECT_EQ(g.pageWidth, 41);
  EXPECT_EQ(g.pageHeight, 58);
  std::vector<LONG> xs;
  for (const NupCell& c : g.cells) xs.push_back(c.page.left);
  EXPECT_EQ(xs, (std::vector<LONG>{22, 80, 137, 22, 80, 137}));
  EXPECT_EQ(g.cells[0].page.top, 40);
  EXPECT_EQ(g.cells[3].page.top, 101);
  EXPECT_EQ(Numbers(g), (std::vector<INT>{5, 3, 1, 6, 4, 2}));
  // Two pages portrait (0x0201 as the feed sends it): page 1 on the left
  // for orders 1 and 2, on the right for 3 and 4; the arrow follows.
  for (SHORT order : {1, 2, 3, 4}) {
    ASSERT_TRUE(ComputeNupGeometry(A4(0x0201, order), 200, 200, TRUE, &g));
    EXPECT_GT(g.sheet.right - g.sheet.left, g.sheet.bottom - g.sheet.top);
    ASSERT_EQ(g.cells.size(), 2u);
    bool reversed = order >= 3;
    EXPECT_EQ(Numbers(g), reversed ? (std::vector<INT>{2, 1}) : (std::vector<INT>{1, 2}));
    EXPECT_EQ(g.head, reversed ? NupArrow::Left : NupArrow::Right);
    ASSERT_EQ(g.arrowPoints, 2);
    EXPECT_EQ(g.arrow[0].x > g.arrow[1].x, reversed);
  }
  // 16 pages landscape: the table row (16, 2), 4 x 4 cells.
  ASSERT_TRUE(ComputeNupGeometry(A4(16, 1, 2), 200, 200, TRUE, &g));
  ASSERT_EQ(g.cells.size(), 16u);
  EXPECT_EQ(g.cells[15].number, 16);
  EXPECT_EQ(g.cells[15].row, 3);
  EXPECT_EQ(g.cells[15].column, 3);
}

TEST(NupLayout, BindingStapleAndPunch) {
  // Left binding, 15 mm, one page: margin 150 x 100 / 70 x 100 / 2386 = 8
  // pixels, gutter 4 + 8 wide; the page area moves right by the margin and
  // shrinks in proportion.
  LayoutPreviewState s = A4(1, 1);
  s.bindingEdge = 1, s.bindingMargin = 150;
  NupGeometry g;
  ASSERT_TRUE(ComputeNupGeometry(s, 200, 200, TRUE, &g));
  EXPECT_EQ(g.margin, 8);
  EXPECT_EQ(g.gutterDepth, 4);
  EXPECT_EQ(g.pageArea.left, 37 + 8);
  EXPECT_EQ(g.pageArea.right - g.pageArea.left, 117);
  EXPECT_EQ(g.pageArea.bottom - g.pageArea.top, 176 * (117 * 100 / 125) / 100);
  EXPECT_FALSE(g.numbered);  // one page: no number, no arrow
  EXPECT_EQ(g.arrowPoints, 0);
  // Staple at the bottom-right corner, then the turned corner moves to the
  // bottom-left (k = 1); a right binding does the same.
  s = A4(4, 1);
  s.stapleCorner = 3;
  ASSERT_TRUE(ComputeNupGeometry(s, 200, 200, TRUE, &g));
  EXPECT_EQ(g.corner, 1);
  // p(60) = 60 x 100 / 70 x 100 / 2386 = 3, p(130) = 7.
  EXPECT_EQ(g.staple[0].x, 162 - 1 - 7);
  EXPECT_EQ(g.staple[0].y, 188 - 1 - 3);
  EXPECT_EQ(g.staple[1].x, 162 - 3);
  EXPECT_EQ(g.staple[1].y, 188 - 2 - 7);
  s.stapleCorner = 0, s.bindingEdge = 4;
  ASSERT_TRUE(ComputeNupGeometry(s, 200, 200, TRUE, &g));
  EXPECT_EQ(g.corner, 2);
  // Three holes on the right edge: 8 pixels in from it, centred on the
  // edge's middle with offsets p(-1080) = -64, 0, 64.
  s = A4(4, 1);
  s.punchCode = 0x0030;
  ASSERT_TRUE(ComputeNupGeometry(s, 200, 200, TRUE, &g));
  ASSERT_EQ(g.holes.size(), 3u);
  for (const POINT& h : g.holes) EXPECT_EQ(h.x, 162 - 8);
  EXPECT_EQ(g.holes[0].y, 12 + 88 - 64 - 3);
  EXPECT_EQ(g.holes[1].y, 12 + 88 - 3);
  EXPECT_EQ(g.holes[2].y, 12 + 88 + 64 - 3);
}

TEST(LayoutGeometry, ZeroSizesAndGridsDrawNothingButTheFrame) {
  struct Case {
    const char* what;
    void (*change)(LayoutPreviewState&);
    bool bookletToo;
  } cases[] = {
      {"all zero", [](LayoutPreviewState& s) { s = LayoutPreviewState{}; }, true},
      {"zero largest paper", [](LayoutPreviewState& s) { s.maxWidth = s.maxLength = 0; }, true},
      {"zero output sheet", [](LayoutPreviewState& s) { s.outputWidth = s.outputLength = 0; }, true},
      {"zero output width", [](LayoutPreviewState& s) { s.outputWidth = 0; }, false},
      {"tiny output", [](LayoutPreviewState& s) { s.outputWidth = 1, s.outputLength = 1; }, true},
      {"negative output", [](LayoutPreviewState& s) { s.outputLength = -2970; }, true},
      {"no grid", [](LayoutPreviewState& s) { s.gridCode = 0; }, false},
      {"zero rows", [](LayoutPreviewState& s) { s.gridCode = 0x0400; }, false},
      {"three pages", [](LayoutPreviewState& s) { s.gridCode = 3; }, false},
  };
  for (const Case& c : cases) {
    LayoutPreviewState s = A4(4, 1);
    c.change(s);
    NupGeometry n;
    EXPECT_FALSE(ComputeNupGeometry(s, 200, 200, TRUE, &n)) << c.what;
    BookletGeometry b;
    if (c.bookletToo) {
      EXPECT_FALSE(ComputeBookletGeometry(s, 200, 200, &b)) << c.what;
    }
  }
  // A control whose smaller side is 24 pixels or less.
  NupGeometry n;
  EXPECT_FALSE(ComputeNupGeometry(A4(4, 1), 24, 300, TRUE, &n));
  EXPECT_TRUE(ComputeNupGeometry(A4(4, 1), 60, 300, TRUE, &n));
  BookletGeometry b;
  PosterGeometry p;
  LayoutPreviewState s = A4(1, 0);
  s.posterTiles = 4;
  EXPECT_FALSE(ComputeBookletGeometry(s, 20, 20, &b));
  EXPECT_FALSE(ComputePosterGeometry(s, 20, 20, &p));
  s.posterTiles = -1, s.posterColumns = 0, s.posterRows = 3;  // custom grid without columns
  EXPECT_FALSE(ComputePosterGeometry(s, 200, 200, &p));
  s.posterColumns = 2, s.maxLength = 0;
  EXPECT_FALSE(ComputePosterGeometry(s, 200, 200, &p));
  s = A4(1, 0);
  s.posterTiles = 9, s.outputWidth = 0;
  EXPECT_FALSE(ComputePosterGeometry(s, 200, 200, &p));
  // A zero paper (only the picture's size) still draws the sheets, without
  // the picture.
  s = A4(1, 0);
  s.posterTiles = 4, s.paperWidth = 0, s.paperLength = 0;
  ASSERT_TRUE(ComputePosterGeometry(s, 200, 200, &p));
  EXPECT_EQ(p.pictureWidth, 0);
}

TEST(LayoutGeometry, BookletFoldAngleAndStack) {
  // A spread twice as wide as high: X = 2553, the fold angle 15 degrees.
  LayoutPreviewState s{};
  s.mode = 1, s.orientation = 1;
  s.maxWidth = s.maxLength = 4000;
  s.outputWidth = 2000, s.outputLength = 4000;
  s.signature = -1;
  BookletGeometry g;
  ASSERT_TRUE(ComputeBookletGeometry(s, 224, 224, &g));
  EXPECT_EQ(g.kind, 1);
  EXPECT_TRUE(g.verticalSpine);
  EXPECT_EQ(g.spreadWidth, 200);
  EXPECT_EQ(g.spreadHeight, 100);
  EXPECT_EQ(g.angle, 15);
  EXPECT_EQ(PreviewSine(15), 2588);
  EXPECT_EQ(g.sheets, 8);
  EXPECT_EQ(g.step, 1);
  s.signature = 3;
  ASSERT_TRUE(ComputeBookletGeometry(s, 224, 224, &g));
  EXPECT_EQ(g.sheets, 3);
  EXPECT_EQ(g.step, 6);
  s.signature = 0x7FFFFFFF;  // a damaged signature: the stack stays small
  ASSERT_TRUE(ComputeBookletGeometry(s, 224, 224, &g));
  EXPECT_LE(g.sheets, 16);
  // The kinds: landscape has a horizontal spine, 2-up turns both.
  s.orientation = 2;
  ASSERT_TRUE(ComputeBookletGeometry(s, 224, 224, &g));
  EXPECT_EQ(g.kind, 3);
  EXPECT_FALSE(g.verticalSpine);
  s.twoUp = 1;
  ASSERT_TRUE(ComputeBookletGeometry(s, 224, 224, &g));
  EXPECT_EQ(g.kind, 4);
  EXPECT_TRUE(g.verticalSpine);
}

TEST(LayoutGeometry, PosterAreaAndPicture) {
  // Nine A4-like sheets of 200 x 300 mm: the area 6000 x 9000, ratio 225,
  // 133 x 200 pixels; the page 44 x 66 pixels scaled by 302 %.
  LayoutPreviewState s{};
  s.mode = 2, s.orientation = 1;
  s.maxWidth = s.maxLength = 4000;
  s.outputWidth = s.paperWidth = 2000;
  s.outputLength = s.paperLength = 3000;
  s.posterTiles = 9;
  PosterGeometry g;
  ASSERT_TRUE(ComputePosterGeometry(s, 224, 224, &g));
  EXPECT_EQ(g.columns, 3);
  EXPECT_EQ(g.rows, 3);
  EXPECT_EQ(g.ratio, 225);
  EXPECT_EQ(g.area.left, 45);
  EXPECT_EQ(g.area.top, 12);
  EXPECT_EQ(g.area.right - g.area.left, 133);
  EXPECT_EQ(g.area.bottom - g.area.top, 200);
  EXPECT_EQ(g.pictureWidth, 132);
  EXPECT_EQ(g.pictureHeight, 199);
  EXPECT_EQ(g.pictureLeft, 46);
  EXPECT_EQ(g.pictureTop, 12);
  // Two portrait sheets: one column, two rows.
  s.posterTiles = 2;
  ASSERT_TRUE(ComputePosterGeometry(s, 224, 224, &g));
  EXPECT_EQ(g.columns, 1);
  EXPECT_EQ(g.rows, 2);
  // A custom grid as large as 16 bits hold does not overflow.
  s.posterTiles = -1, s.posterColumns = 32767, s.posterRows = 32767, s.posterDirection = 1;
  s.outputWidth = s.outputLength = 32767;
  ASSERT_TRUE(ComputePosterGeometry(s, 224, 224, &g));
  EXPECT_GT(g.area.right, g.area.left);
}

// ---- The control in a window.

LRESULT CALLBACK FontParent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_GETFONT) return reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class PreviewControlTest : public zdtest::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    ASSERT_EQ(RegisterCustomControls(nullptr), 1);
    WNDCLASSW wc{};
    wc.lpfnWndProc = FontParent;
    wc.lpszClassName = u"ZdTestPreviewParent";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_WINDOW + 1));
    RegisterClassW(&wc);
    parent_ = CreateWindowExW(0, u"ZdTestPreviewParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 240, nullptr,
                              nullptr, nullptr, nullptr);
    control_ = CreateWindowExW(0, u"VEKLAYOUTPREVIEW_CTL", u"", WS_CHILD | WS_VISIBLE, 10, 10, 200, 200, parent_,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDC_LAYOUT_PREVIEW)), nullptr, nullptr);
    ASSERT_NE(control_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(parent_);
    PlatformPumpMessages();
    FreshMachine::TearDown();
  }
  LayoutPreviewState State() {
    auto block = reinterpret_cast<HGLOBAL>(GetWindowLongPtrW(control_, 0));
    LayoutPreviewState s{};
    if (auto* p = block ? static_cast<LayoutPreviewState*>(GlobalLock(block)) : nullptr) {
      s = *p;
      GlobalUnlock(block);
    }
    return s;
  }
  void Feed(const LayoutPreviewState& s) {
    SendMessageW(control_, LPM_SETMODE, static_cast<WPARAM>(s.mode), 0);
    SendMessageW(control_, LPM_SETORIENTATION, 0, s.orientation);
    SendMessageW(control_, LPM_SETMAXPAPERSIZE, 0, MAKELONG(s.maxWidth, s.maxLength));
    SendMessageW(control_, LPM_SETOUTPUTSIZE, 0, MAKELONG(s.outputWidth, s.outputLength));
    SendMessageW(control_, LPM_SETPAPERSIZE, 0, MAKELONG(s.paperWidth, s.paperLength));
    SendMessageW(control_, LPM_SETNUPGRID, 0, MAKELONG(s.gridCode, s.pageOrder));
    SendMessageW(control_, LPM_SETDUPLEX, static_cast<WPARAM>(s.twoSided), 0);
    SendMessageW(control_, LPM_SETPOSTER, static_cast<WPARAM>(static_cast<WORD>(s.posterTiles)),
                 MAKELONG(s.posterColumns, s.posterRows));
    SendMessageW(control_, LPM_SETSIGNATURE, 0, s.signature);
    SendMessageW(control_, LPM_REDRAW, 1, 0);
  }
  // Paints what is pending and keeps the parent's picture.
  void Snap() {
    PlatformPumpMessages();
    BYTE* px = nullptr;
    pixels_.clear();
    if (!PlatformWindowPixels(parent_, &w_, &h_, &px)) return;
    pixels_.assign(px, px + static_cast<size_t>(w_) * static_cast<size_t>(h_) * 3);
    PlatformFreePixels(px);
  }
  // The pixel at a point of the control in the last picture.
  COLORREF Pixel(int x, int y) {
    size_t at = (static_cast<size_t>(y + 10) * static_cast<size_t>(w_) + static_cast<size_t>(x + 10)) * 3;
    if (at + 3 > pixels_.size()) return CLR_INVALID;
    return RGB(pixels_[at + 2], pixels_[at + 1], pixels_[at]);
  }
  HWND parent_ = nullptr, control_ = nullptr;
  std::vector<BYTE> pixels_;
  LONG w_ = 0, h_ = 0;
};

TEST_F(PreviewControlTest, MessagesStoreTheirHalvesAndOthersGoOn) {
  SendMessageW(control_, LPM_SETNUPGRID, 0, MAKELONG(0x0302, 4));
  SendMessageW(control_, LPM_SETBINDING, 0x10003, 150);
  SendMessageW(control_, LPM_SETPOSTER, 0xFFFF, MAKELONG(3, 5));
  SendMessageW(control_, LPM_SETBORDER, 0, 0xFFFF);
  SendMessageW(control_, LPM_SETSIGNATURE, 0, -1);
  SendMessageW(control_, LPM_SETCOLOR, 0x10001, 0);
  LayoutPreviewState s = State();
  EXPECT_EQ(s.gridCode, 0x0302);
  EXPECT_EQ(s.pageOrder, 4);
  EXPECT_EQ(s.bindingEdge, 3);
  EXPECT_EQ(s.bindingMargin, 150);
  EXPECT_EQ(s.posterTiles, -1);
  EXPECT_EQ(s.posterColumns, 3);
  EXPECT_EQ(s.posterRows, 5);
  EXPECT_EQ(s.frameStyle, 0xFFFF);  // zero-extended
  EXPECT_EQ(s.signature, -1);
  EXPECT_EQ(s.colour, 1);
  EXPECT_EQ(SendMessageW(control_, 0x1123, 5, 5), 0);  // not the control's: the default answer
}

TEST_F(PreviewControlTest, DeveloperMenuChangesTheState) {
  PlatformQueueAnswer(PLATFORM_ANSWER_MENU, 64, nullptr);
  SendMessageW(control_, WM_LBUTTONDOWN, MK_SHIFT | MK_CONTROL, MAKELONG(20, 30));
  PlatformPumpMessages();
  EXPECT_EQ(State().gridCode, 9);
  // A click without both keys shows no menu: the queued answer stays.
  PlatformQueueAnswer(PLATFORM_ANSWER_MENU, 71, nullptr);
  SendMessageW(control_, WM_LBUTTONDOWN, MK_SHIFT, MAKELONG(20, 30));
  PlatformPumpMessages();
  EXPECT_EQ(State().gridCode, 9);
  SendMessageW(control_, WM_LBUTTONDOWN, MK_SHIFT | MK_CONTROL, 0);
  PlatformPumpMessages();
  EXPECT_EQ(State().gridCode, 0x0505);
  for (UINT id : {13u, 32u, 43u}) SendMessageW(control_, WM_COMMAND, id, 0);
  LayoutPreviewState s = State();
  EXPECT_EQ(s.pageOrder, 3);
  EXPECT_EQ(s.twoSided, 2);
  EXPECT_EQ(s.bindingEdge, 3);
  SendMessageW(control_, LPM_SETBORDER, 0, 1);
  SendMessageW(control_, WM_COMMAND, 20, 0);
  EXPECT_EQ(State().frameStyle, 0);
  SendMessageW(control_, WM_COMMAND, 20, 0);
  EXPECT_EQ(State().frameStyle, 1);
}

TEST_F(PreviewControlTest, PaintsTheSheetOrAnEmptyFrame) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE), white = RGB(255, 255, 255);
  // Before any feed every size is zero: the sunken frame and the face.
  Snap();
  EXPECT_EQ(Pixel(100, 100), face);
  EXPECT_EQ(Pixel(0, 0), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(Pixel(199, 199), GetSysColor(COLOR_BTNHIGHLIGHT));
  // Four pages: the sheet's white between the cells, the cell pages white
  // (no picture library), the sheet's black outline at its left edge.
  LayoutPreviewState s = A4(4, 1);
  Feed(s);
  Snap();
  EXPECT_EQ(Pixel(38, 14), white);
  EXPECT_EQ(Pixel(37, 100), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(20, 100), face);
  // Two-sided: the default turned-up corner cuts the sheet's bottom-right.
  s.twoSided = 1;
  Feed(s);
  Snap();
  EXPECT_EQ(Pixel(160, 186), face);
  EXPECT_EQ(Pixel(40, 186), white);
  // A zero grid, a zero output sheet, a zero booklet and a zero poster:
  // nothing but the frame.
  for (int k = 0; k < 4; ++k) {
    LayoutPreviewState z = A4(4, 1);
    if (k == 0) z.gridCode = 0x0400;
    if (k == 1) z.outputWidth = z.outputLength = 0;
    if (k == 2) z.mode = 1, z.maxWidth = z.maxLength = 0, z.signature = 3;
    if (k == 3) z.mode = 2, z.posterTiles = -1, z.posterColumns = 0, z.posterRows = 0;
    Feed(z);
    Snap();
    for (int y = 2; y < 198; y += 14)
      for (int x = 2; x < 198; x += 14) ASSERT_EQ(Pixel(x, y), face) << k << " at " << x << "," << y;
  }
  // A booklet and a poster draw their white sheets.
  LayoutPreviewState b = A4(1, 0);
  b.mode = 1, b.signature = -1;
  Feed(b);
  Snap();
  EXPECT_NE(Pixel(100, 100), face);
  LayoutPreviewState p = A4(1, 0);
  p.mode = 2, p.posterTiles = 4;
  Feed(p);
  Snap();
  EXPECT_EQ(Pixel(60, 60), white);
}

// The order arrow's dot and head keep to the pages' scale: full size on the
// Setup page's large preview, small over the tiny pages of the Colour
// page's (a 55 x 34 unit control), where a full-size dot covers a page.
TEST_F(PreviewControlTest, TheOrderArrowKeepsToThePagesScale) {
  const COLORREF arrow = RGB(64, 128, 128);  // the arrow's pen masked over the white sheet
  struct Size {
    const char* what;
    int width, height;
    int minRun, maxRun;  // the tallest column of arrow pixels
  };
  const Size sizes[] = {{"the Setup page's preview", 200, 200, 9, 12}, {"the Colour page's preview", 82, 55, 1, 5}};
  for (const Size& size : sizes) {
    for (SHORT grid : {4, 6}) {
      SCOPED_TRACE(std::string(size.what) + ", " + std::to_string(grid) + " up");
      MoveWindow(control_, 10, 10, size.width, size.height, TRUE);
      Feed(A4(grid, 1));
      Snap();
      int tallest = 0;
      for (int x = 0; x < size.width; ++x) {
        int run = 0;
        for (int y = 0; y < size.height; ++y) {
          run = Pixel(x, y) == arrow ? run + 1 : 0;
          tallest = std::max(tallest, run);
        }
      }
      EXPECT_GE(tallest, size.minRun);
      EXPECT_LE(tallest, size.maxRun);
    }
  }
}

// ---- The feed on the CL4100 sample model.

class PreviewFeedTest : public zdtest::SampleModelsTest {
 protected:
  PreviewFeedTest() : SampleModelsTest({u"VEK CL4100 QC"}) {}
  void SetUp() override {
    SampleModelsTest::SetUp();
    if (HasFatalFailure()) return;
    ModelCaps* caps = GetModelCaps(u"VEK CL4100 QC");
    ASSERT_NE(caps, nullptr);
    sheet_ = std::make_unique<SheetContext>();
    std::memset(static_cast<void*>(sheet_.get()), 0, sizeof(SheetContext));
    sheet_->Caps = *caps;
    DEVMODEW* dm = &sheet_->WorkingDevMode.Public;
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = sizeof(PrivateDevMode);
    dm->dmOrientation = 1;
    dm->dmPaperSize = 9;
    dm->dmPaperWidth = 2100;
    dm->dmPaperLength = 2970;
    dm->dmDuplex = 1;
    sheet_->DevMode = dm;
    sheet_->PrivateDm = &sheet_->WorkingDevMode.Private;
    pd().NupRows = pd().NupColumns = 1;
    pd().PosterTiles = 4;
    ASSERT_EQ(RegisterCustomControls(nullptr), 1);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ZdTestFeedPage";
    RegisterClassW(&wc);
    page_ = CreateWindowExW(0, u"ZdTestFeedPage", u"", WS_POPUP, 0, 0, 240, 240, nullptr, nullptr, nullptr, nullptr);
    control_ = CreateWindowExW(0, u"VEKLAYOUTPREVIEW_CTL", u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, page_,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDC_LAYOUT_PREVIEW)), nullptr, nullptr);
    ASSERT_NE(control_, nullptr);
  }
  void TearDown() override {
    if (page_) DestroyWindow(page_);
    PlatformPumpMessages();
    SampleModelsTest::TearDown();
  }
  DEVMODEW& dm() { return *sheet_->DevMode; }
  PrivateDevMode& pd() { return *sheet_->PrivateDm; }
  LayoutPreviewState Fed() {
    UpdateLayoutPreview(page_, sheet_.get());
    auto block = reinterpret_cast<HGLOBAL>(GetWindowLongPtrW(control_, 0));
    auto* p = static_cast<LayoutPreviewState*>(GlobalLock(block));
    LayoutPreviewState s = *p;
    GlobalUnlock(block);
    return s;
  }
  std::unique_ptr<SheetContext> sheet_;
  HWND page_ = nullptr, control_ = nullptr;
};

TEST_F(PreviewFeedTest, GridOrderAndPaperSizes) {
  // A4 of the table: 2480 x 3508 dots, 2099 x 2970 tenths of a millimetre.
  LayoutPreviewState s = Fed();
  EXPECT_EQ(s.paperWidth, 2099);
  EXPECT_EQ(s.paperLength, 2970);
  EXPECT_EQ(s.frameStyle, 1);
  int16_t range[kUserSizeItems] = {};
  ASSERT_TRUE(GetUserSizeRange(&sheet_->Caps, range));
  EXPECT_EQ(s.maxWidth, range[0]);
  EXPECT_EQ(s.maxLength, range[1]);
  EXPECT_EQ(s.outputWidth, 2100);
  // Landscape 2 pages per sheet: grid 0x0102 and order 2 whatever the
  // order field holds; sizes swapped.
  dm().dmOrientation = 2;
  pd().PagesPerSheet = 2, pd().NupRows = 1, pd().NupColumns = 2, pd().NupOrder = 0x40004;
  s = Fed();
  EXPECT_EQ(s.gridCode, 0x0102);
  EXPECT_EQ(s.pageOrder, 2);
  EXPECT_EQ(s.maxWidth, range[1]);
  EXPECT_EQ(s.paperWidth, 2970);
  EXPECT_EQ(s.outputWidth, 2970);
  // A custom size in landscape: the DEVMODE's size, swapped.
  dm().dmPaperSize = 256, dm().dmPaperWidth = 1000, dm().dmPaperLength = 1500;
  s = Fed();
  EXPECT_EQ(s.paperWidth, 1500);
  EXPECT_EQ(s.paperLength, 1000);
  // Portrait 6 pages per sheet: grid 0x0302, order from the low half; the
  // sheet is not portrait, so a staple lands at corner 2 or 4.
  dm().dmOrientation = 1, dm().dmPaperSize = 9, dm().dmPaperWidth = 2100, dm().dmPaperLength = 2970;
  pd().PagesPerSheet = 6, pd().NupRows = 2, pd().NupColumns = 3, pd().NupOrder = 0x40008;
  pd().FinishingFlags = 1;
  EXPECT_FALSE(IsSheetPortrait(sheet_.get()));
  s = Fed();
  EXPECT_EQ(s.gridCode, 0x0302);
  EXPECT_EQ(s.pageOrder, 4);
  EXPECT_EQ(s.stapleCorner, 4);
  pd().LandscapeRotate = 1;
  EXPECT_EQ(Fed().stapleCorner, 2);
  // Fit to page onto an output paper stored in the other shape: exchanged
  // to the job paper's shape.
  pd().PaperFlags = 1, pd().FirstUserWidth = 4200, pd().FirstUserLength = 2970;
  s = Fed();
  EXPECT_EQ(s.outputWidth, 2970);
  EXPECT_EQ(s.outputLength, 4200);
}

TEST_F(PreviewFeedTest, BindingFinishingDuplexAndPoster) {
  struct Case {
    SHORT orientation, rows, columns, portDirect, landscapeRotate, position;
    DWORD finishing;
    SHORT edge, punch, staple;
  } cases[] = {
      {1, 1, 1, 0, 0, 0x03, 0, 0, 0, 0},           // margin off: no edge
      {1, 1, 1, 0, 0, 0x11, 0, 1, 0, 0},           // left on a portrait sheet
      {1, 1, 1, 1, 0, 0x11, 0, 3, 0, 0},           // turned by 180 degrees
      {2, 1, 1, 0, 1, 0x12, 0, 3, 0, 0},           // landscape, direction 1
      {2, 1, 1, 0, 0, 0x14, 0, 3, 0, 0},           // landscape, other
      {1, 1, 1, 0, 0, 0x00, 0x20000, 0, 2, 0},     // two holes, second edge
      {2, 1, 1, 0, 0, 0x00, 0x20000, 0, 1, 0},     // 2 + 3 = 5, reduced to 1
      {1, 1, 1, 0, 0, 0x00, 0x100001, 0, 16, 1},   // three holes first edge, staple
      {1, 1, 1, 1, 0, 0x00, 0x2000001, 0, 256 * 4, 3},
  };
  for (const Case& c : cases) {
    dm().dmOrientation = c.orientation;
    pd().NupRows = c.rows, pd().NupColumns = c.columns, pd().PortDirect = c.portDirect;
    pd().LandscapeRotate = c.landscapeRotate, pd().BandAreaNup = c.position, pd().BandWidthNup = 120;
    pd().FinishingFlags = c.finishing;
    LayoutPreviewState s = Fed();
    EXPECT_EQ(s.bindingEdge, c.edge) << std::hex << c.position << " " << c.finishing;
    EXPECT_EQ(s.bindingMargin, 120);
    EXPECT_EQ(s.punchCode, c.punch) << std::hex << c.finishing;
    EXPECT_EQ(s.stapleCorner, c.staple) << std::hex << c.finishing;
  }
  // Booklet binding from its own fields.
  pd().LayoutMode = 1, pd().BandAreaBooklet = 0x10, pd().BandWidthBooklet = 80;
  pd().LayoutFlags = 0x22, pd().BookletSignature = -1;
  LayoutPreviewState s = Fed();
  EXPECT_EQ(s.mode, 1);
  EXPECT_EQ(s.bindingEdge, 1);
  EXPECT_EQ(s.bindingMargin, 80);
  EXPECT_EQ(s.rightToLeft, 1);
  EXPECT_EQ(s.twoUp, 1);
  EXPECT_EQ(s.signature, -1);
  for (auto [duplex, sent] : {std::pair{1, 0}, {2, 1}, {3, 2}}) {
    dm().dmDuplex = static_cast<SHORT>(duplex);
    EXPECT_EQ(Fed().twoSided, sent);
  }
  struct Poster {
    LONG tiles;
    SHORT orientation, columns, rows;
  } posters[] = {{-1, 1, 5, 3}, {4, 1, 2, 2}, {9, 2, 3, 3}, {2, 1, 1, 2}, {2, 2, 2, 1}};
  pd().PosterColumns = 5, pd().PosterRows = 3;
  for (const Poster& p : posters) {
    pd().PosterTiles = p.tiles;
    dm().dmOrientation = p.orientation;
    s = Fed();
    EXPECT_EQ(s.posterTiles, p.tiles);
    EXPECT_EQ(s.posterColumns, p.columns) << p.tiles;
    EXPECT_EQ(s.posterRows, p.rows) << p.tiles;
  }
  pd().PosterFlags = 0x4 | 0x8, pd().OverlapWidth = 100;
  s = Fed();
  EXPECT_EQ(s.registMarks, 1);
  EXPECT_EQ(s.overlap, 1);
  EXPECT_EQ(s.overlapWidth, 100);
  // The poster direction and PosterFlags bit 1 follow each other.
  INT d = FitNupOrientation(sheet_->DevMode, &sheet_->Caps);
  EXPECT_EQ(s.posterDirection, d);
  EXPECT_EQ((pd().PosterFlags & 2) != 0, d == 1);
}

TEST_F(PreviewFeedTest, SummaryLinesFollowTheFlags) {
  // Without a string library labels and values read as empty; the line
  // breaks stay: the colour line ends in CR LF, the quality line does not.
  WCHAR text[384];
  FormatSettingsSummary(sheet_.get(), 6, text, 384);
  EXPECT_EQ(std::u16string(text), u"\r\n");
  sheet_->StringLib = OpenResourceLibrary(u"ZDHKS%s.DLL");
  ASSERT_NE(sheet_->StringLib, nullptr);
  dm().dmDefaultSource = 520;
  pd().ColorOn = 1, pd().ColorModeKind = 2;
  FormatSettingsSummary(sheet_.get(), 7, text, 384);
  std::u16string all = text;
  EXPECT_EQ(all.find(u"Paper Size: A4\r\nPaper Source: Any Tray: Glossy\r\nMedia Type: "), 0u) << platform::ToUtf8(all);
  EXPECT_NE(all.find(u"\r\nColour Mode: Colour (Presentation)\r\nPrint Quality: "), std::u16string::npos);
  EXPECT_NE(all.back(), u'\n');
  // Every text stays inside its buffer.
  FormatSettingsSummary(sheet_.get(), 7, text, 9);
  EXPECT_EQ(std::u16string(text), u"Paper Si");
  WCHAR paper[64];
  FormatPaperText(sheet_.get(), FALSE, paper, 64);
  EXPECT_EQ(std::u16string(paper), u"A4");
  pd().PaperFlags = 1, pd().FitPaperSize = 11;  // fit to page onto A5
  FormatPaperText(sheet_.get(), FALSE, paper, 64);
  EXPECT_EQ(std::u16string(paper), u"A4 -> A5");
  UpdatePaperSizeText(page_, sheet_.get());
  FreeResourceLibrary(sheet_->StringLib);
}

}  // namespace
