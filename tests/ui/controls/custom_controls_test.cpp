// The custom controls: registration, the colour arithmetic of the bitmap
// control's palette, its clicks and picture, the region selector's choices,
// and the DIB reader's checks.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/dc_draw.h"
#include "platform/system/module.h"
#include "platform/system/resource.h"
#include "platform/window/dialog.h"
#include "platform/window/paint.h"
#include "tests/support/fresh_machine.h"
#include "ui/controls/custom_controls.h"
#include "ui/controls/dib_resource.h"

namespace {

// Drives the custom controls as a dialog would, after checking the arithmetic and DIB parsing
// beneath them without a window. The fixtures create real controls in a plain parent window, send
// them messages and simulated mouse input, and judge them by the WM_COMMANDs the parent receives
// and by its painted pixels. Parent is a bare callback, so it reaches the running test's list
// through this pointer, which is set only while a fixture's parent window is in use. Painting and
// input go through the message queue, so the helpers pump it before anything is checked.
std::vector<std::pair<WPARAM, LPARAM>>* g_commands = nullptr;

LRESULT CALLBACK Parent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && g_commands) g_commands->push_back({wParam, lParam});
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST(ColorArithmetic, GainsOffsetsAndClamping) {
  // Gain is in hundredths and offset in hundredths of a colour step, pivoting on 128: offset =
  // 12800 - 128 * gain + 100 * brightness. Contrast 64 gives gain 200 and 12800 - 25600 = -12800;
  // contrast 127 gives gain 12800 and offset -1625600, so both need 32 bits. Contrast 128 is
  // expected to give gain 0.
  struct Case {
    INT contrast, brightness, gain, offset;
  } cases[] = {
      {0, 0, 100, 0},           {0, 20, 100, 2000},  {-128, 0, 0, 12800},
      {-128, 30, 0, 15800},     {128, 0, 0, 12800},  {300, -400, 0, -12700},  // clamped to 128 and -255
      {64, 0, 200, -12800},     {127, 0, 12800, -1625600},                     // beyond 16 bits
  };
  for (const Case& c : cases) {
    INT g = 0, o = 0;
    ContrastToGainOffset(c.contrast, c.brightness, &g, &o);
    EXPECT_EQ(g, c.gain) << c.contrast << "/" << c.brightness;
    EXPECT_EQ(o, c.offset) << c.contrast << "/" << c.brightness;
  }
}

// Runs the two steps a palette goes through, building the gain table and then applying it, on a
// palette of a single entry.
RGBQUAD Adjusted(RGBQUAD in, const ColorAdjust& a) {
  ColorGainTable gains;
  BuildColorGains(a, &gains);
  RGBQUAD out = in;
  AdjustPaletteColors(&in, &out, 1, gains);
  return out;
}

TEST(ColorArithmetic, PaletteEntriesUnderAdjustments) {
  // RGBQUAD stores blue first, so this helper takes red, green, blue and swaps them. The
  // comparison below leaves the reserved byte out.
  auto rgb = [](BYTE r, BYTE g, BYTE b) { return RGBQUAD{b, g, r, 0}; };
  auto same = [](RGBQUAD a, RGBQUAD b) { return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue; };
  // The members are, in order, the brightness per channel, the contrast per channel and the change
  // of saturation in percent.
  ColorAdjust none{};
  EXPECT_TRUE(same(Adjusted(rgb(12, 200, 99), none), rgb(12, 200, 99)));
  ColorAdjust flat{{10, 10, 10}, {-128, -128, -128}, 0};
  EXPECT_TRUE(same(Adjusted(rgb(0, 77, 255), flat), rgb(138, 138, 138)));  // 128 + brightness
  // 250 + 20 would be 270 and stops at 255.
  ColorAdjust bright{{20, 20, 20}, {0, 0, 0}, 0};
  EXPECT_TRUE(same(Adjusted(rgb(100, 250, 0), bright), rgb(120, 255, 20)));
  // Gain 128 and offset -16256: 127 * 128 - 16256 = 0, 128 gives 128, and 129 gives 256, clamped
  // to 255.
  ColorAdjust steep{{0, 0, 0}, {127, 127, 127}, 0};
  EXPECT_TRUE(same(Adjusted(rgb(127, 128, 129), steep), rgb(0, 128, 255)));  // 128 stays, neighbours split
  // Grey has saturation 0 and so no hue of its own. Raised to 40 percent at value 200, the two
  // lower channels become 200 * 60 / 100 = 120.
  ColorAdjust tint{{0, 0, 0}, {0, 0, 0}, 40};
  EXPECT_TRUE(same(Adjusted(rgb(200, 200, 200), tint), rgb(200, 120, 120)));  // grey turns red at hue 0
  ColorAdjust grey{{0, 0, 0}, {0, 0, 0}, -100};
  EXPECT_TRUE(same(Adjusted(rgb(255, 0, 0), grey), rgb(255, 255, 255)));  // saturation 0: its value
  // The colour starts at saturation 50; 50 + 90 = 140 is held at 100, which takes the lower
  // channels to 0.
  ColorAdjust full{{0, 0, 0}, {0, 0, 0}, 90};
  EXPECT_TRUE(same(Adjusted(rgb(200, 100, 100), full), rgb(200, 0, 0)));  // above 100: full saturation
  INT h, s, v;
  // Hue is in degrees and saturation in percent, while value keeps the 0 to 255 range of the
  // channels. Hue 360 below must come out as hue 0, red.
  RgbToHsv(0, 0, 255, &h, &s, &v);
  EXPECT_EQ(h, 240);
  EXPECT_EQ(s, 100);
  INT r, g, b;
  HsvToRgb(360, 100, 255, &r, &g, &b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
}

// A DIB: header, colours table entries, rows of the given stride.
std::vector<BYTE> Dib(LONG w, LONG h, WORD bits, DWORD clrUsed, size_t tableEntries, size_t rowBytes) {
  // The real table size is given apart from clrUsed, so a header can claim more colours than the
  // buffer holds.
  std::vector<BYTE> d(sizeof(BITMAPINFOHEADER) + tableEntries * 4 + rowBytes, 0);
  BITMAPINFOHEADER hd{};
  hd.biSize = sizeof hd;
  hd.biWidth = w;
  hd.biHeight = h;
  hd.biPlanes = 1;
  hd.biBitCount = bits;
  hd.biClrUsed = clrUsed;
  std::memcpy(d.data(), &hd, sizeof hd);
  return d;
}

TEST(DibReader, ChecksTheTableAndRowsAgainstTheResource) {
  // Rows are padded to 4 bytes: 3 pixels of 8 bits take 4, 2 pixels of 24 bits take 8 instead of
  // 6. The first case needs 40 + 2 * 4 + 2 * 4 = 56 bytes, so one byte less must fail. A clrUsed
  // of 0 means the full table, 16 entries at 4 bits.
  struct Case {
    const char* what;
    std::vector<BYTE> data;
    BOOL ok;
    DWORD stride, colours;
  } cases[] = {
      {"8 bits, 3 wide: rows padded to 4", Dib(3, 2, 8, 2, 2, 8), TRUE, 4, 2},
      {"the same cut by one byte", Dib(3, 2, 8, 2, 2, 7), FALSE, 0, 0},
      {"4 bits with the whole table", Dib(8, 8, 4, 0, 16, 32), TRUE, 4, 16},
      {"more colours than 4 bits name", Dib(8, 8, 4, 17, 17, 32), FALSE, 0, 0},
      {"a table beyond the resource", Dib(1, 1, 8, 0xFFFFFFF, 0, 4), FALSE, 0, 0},
      {"24 bits without a table", Dib(2, 1, 24, 0, 0, 8), TRUE, 8, 0},
      {"a width of zero", Dib(0, 1, 8, 0, 256, 4), FALSE, 0, 0},
      {"a huge height", Dib(1, 0x7FFFFFFF, 1, 0, 2, 4), FALSE, 0, 0},
      {"2 bits per pixel", Dib(4, 1, 2, 0, 4, 4), FALSE, 0, 0},
  };
  for (const Case& c : cases) {
    DibResource dib{};
    EXPECT_EQ(ReadDibResource(c.data.data(), static_cast<DWORD>(c.data.size()), &dib), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(dib.stride, c.stride) << c.what;
      EXPECT_EQ(dib.colours, c.colours) << c.what;
    }
  }
  DibResource dib{};
  // One byte short of the 40-byte BITMAPINFOHEADER, so the header itself can't be read.
  EXPECT_FALSE(ReadDibResource(cases[0].data.data(), 39, &dib));
  auto biggerHeader = cases[0].data;
  // A header size that reaches past the end of the 56-byte resource.
  reinterpret_cast<BITMAPINFOHEADER*>(biggerHeader.data())->biSize = 1000;
  EXPECT_FALSE(ReadDibResource(biggerHeader.data(), static_cast<DWORD>(biggerHeader.size()), &dib));
}

// Gives each test a loaded picture library, the registered classes and a borderless parent at the
// screen's origin. Controls made with Make live in that parent and are destroyed along with it.
class ControlTest : public zdtest::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    std::string target = Linux(kLibrary);
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    // The library must be in place inside the fresh machine before LoadLibraryW can find it; its
    // bitmaps 294 and 295 are the pictures the tests use.
    std::filesystem::copy_file(std::string(ZD_BIN_DIR) + "/ui_test.rsrc", target);
    pictures_ = LoadLibraryW(kLibrary);
    ASSERT_NE(pictures_, nullptr);
    ASSERT_EQ(RegisterCustomControls(nullptr), 1);
    WNDCLASSW wc{};
    wc.lpfnWndProc = Parent;
    wc.lpszClassName = u"ZdTestControlParent";
    // A system colour index plus one stands for a brush here. It makes the parent's background
    // COLOR_WINDOW, the colour the transparency checks compare with.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_WINDOW + 1));
    RegisterClassW(&wc);
    parent_ = CreateWindowExW(0, u"ZdTestControlParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                              nullptr, nullptr, nullptr);
    g_commands = &commands_;
  }
  void TearDown() override {
    // Cleared first, so that messages sent while the windows go down no longer reach the list. The
    // windows go before the library whose pictures they were given.
    g_commands = nullptr;
    DestroyWindow(parent_);
    PlatformPumpMessages();
    if (pictures_) FreeLibrary(pictures_);
    FreshMachine::TearDown();
  }
  HWND Make(const char16_t* cls, DWORD style, int id, int x, int y, int w, int h) {
    // For a child window the menu argument carries the control's id, which comes back in the
    // wParam of its WM_COMMAND.
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  }
  void Mouse(HWND hwnd, int x, int y, int down) {  // down: 1 press, 0 release, -1 move
    POINT p{x, y};
    // Takes points in the control's client area, but the simulated mouse works in screen
    // coordinates. The move comes before the button, as with a real mouse.
    ClientToScreen(hwnd, &p);
    PlatformMouseMove(p.x, p.y);
    if (down >= 0) PlatformMouseButton(p.x, p.y, FALSE, down ? TRUE : FALSE);
    PlatformPumpMessages();
  }
  // The parent's pixel at a point (its window bitmap, after painting).
  COLORREF Pixel(int x, int y) {
    PlatformPumpMessages();
    LONG w = 0, h = 0;
    BYTE* px = nullptr;
    if (!PlatformWindowPixels(parent_, &w, &h, &px)) return CLR_INVALID;
    // Three bytes a pixel, blue first, rows from the top without padding. The colour is copied out
    // before the buffer is freed.
    const BYTE* p = px + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
    COLORREF c = RGB(p[2], p[1], p[0]);
    PlatformFreePixels(px);
    return c;
  }
  static constexpr const char16_t* kLibrary = u"C:\\Windows\\System32\\UIPICS.DLL";
  HMODULE pictures_ = nullptr;
  HWND parent_ = nullptr;
  std::vector<std::pair<WPARAM, LPARAM>> commands_;
};

TEST_F(ControlTest, RegistrationIsDoneOnceForAllFourClasses) {
  for (const char16_t* name : {u"VEKBITMAP_CTL", u"VEKPAGE_REGION_CTL", u"VEKPAGE_WATERMARK_CTL", u"VEKLAYOUTPREVIEW_CTL"}) {
    WNDCLASSW wc{};
    ASSERT_TRUE(GetClassInfoW(nullptr, name, &wc)) << std::string(name, name + 8);
    // CS_GLOBALCLASS, CS_HREDRAW and CS_VREDRAW: usable from other modules, and repainted whole
    // when resized.
    EXPECT_EQ(wc.style, 0x4003u);
    EXPECT_EQ(wc.cbWndExtra, 8);
  }
  // SetUp has registered the classes already; a repeated call must still report success.
  EXPECT_EQ(RegisterCustomControls(nullptr), 1);
}

TEST_F(ControlTest, BitmapButtonClicksOnlyWhenPressedAndReleasedOnThePicture) {
  // An 8 x 8 picture centred in 40 x 20: the box is 16..24 x 6..14.
  HWND b = Make(u"VEKBITMAP_CTL", MBS_PUSHBUTTON | 0x8 | 0x2, 7, 10, 10, 40, 20);
  ASSERT_NE(b, nullptr);
  // The wParam names the module that holds the picture, the lParam its resource id.
  SendMessageW(b, MBM_SETBITMAP, reinterpret_cast<WPARAM>(pictures_), 294);
  Mouse(b, 20, 10, 1);
  Mouse(b, 20, 10, 0);
  ASSERT_EQ(commands_.size(), 1u);
  // The control's id in the low word and a notification code of 0 in the high word.
  EXPECT_EQ(commands_[0].first, 7u);
  EXPECT_EQ(commands_[0].second, 2);  // not a window handle
  EXPECT_EQ(GetFocus(), b);
  commands_.clear();
  // Two failed clicks: pressed on the picture but released at x = 35, past its edge at 24; then
  // pressed at (2, 2), inside the control but off the picture, and released on it. Both halves
  // must hit the picture.
  Mouse(b, 20, 10, 1);
  Mouse(b, 35, 10, -1);
  Mouse(b, 35, 10, 0);  // released outside
  Mouse(b, 2, 2, 1);    // pressed outside
  Mouse(b, 20, 10, 0);
  EXPECT_TRUE(commands_.empty());
  // A release that gives no click must still let go of the mouse.
  EXPECT_EQ(GetCapture(), nullptr);
  SendMessageW(b, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_TRUE(commands_.empty());
  SendMessageW(b, WM_KEYUP, VK_SPACE, 0);  // the click is on the key's release
  EXPECT_EQ(commands_.size(), 1u);
}

TEST_F(ControlTest, BitmapPictureIsDrawnWithMagentaTransparent) {
  HWND b = Make(u"VEKBITMAP_CTL", 0x8 | 0x2, 8, 10, 10, 40, 20);
  SendMessageW(b, MBM_SETBITMAP, reinterpret_cast<WPARAM>(pictures_), 294);
  // The box at 26..34 x 16..24 in the parent: its border is magenta.
  COLORREF background = GetSysColor(COLOR_WINDOW);
  EXPECT_EQ(Pixel(26, 16), background);
  EXPECT_EQ(Pixel(27, 17), RGB(255, 255, 255));  // rows bottom-up: the second from the top
  EXPECT_EQ(Pixel(28, 17), RGB(255, 0, 0));
  EXPECT_EQ(Pixel(27, 18), RGB(255, 0, 0));
  // Opaque: the magenta shows.
  SetWindowLongW(b, GWL_STYLE, static_cast<LONG>(WS_CHILD | WS_VISIBLE | MBS_OPAQUE | 0x8 | 0x2));
  // Changing the style paints nothing by itself; the control has to be invalidated for the next
  // pump to draw it anew.
  InvalidateRect(b, nullptr, TRUE);
  EXPECT_EQ(Pixel(26, 16), RGB(255, 0, 255));
  // Recoloured (brightness 40): the colours move, the magenta pixels stay
  // transparent although their palette entry moved too.
  HWND d = Make(u"VEKBITMAP_CTL", MBS_COLORADJUST | 0x4 | 0x1, 10, 150, 50, 20, 20);
  // Brightness 40 turns red (255, 0, 0) into (255, 40, 40), while white stays at 255. Magenta's
  // entry would become (255, 40, 255), so transparency can't be decided by comparing the adjusted
  // colour.
  ColorAdjust brighter{{40, 40, 40}, {0, 0, 0}, 0};
  SendMessageW(d, MBM_SETCOLORADJUST, 0, reinterpret_cast<LPARAM>(&brighter));
  SendMessageW(d, MBM_SETBITMAP, reinterpret_cast<WPARAM>(pictures_), 294);
  EXPECT_EQ(Pixel(150, 50), background);
  // The picture sits in this control's top left corner, so (152, 51) is its pixel (2, 1), the one
  // seen at (28, 17) in the centred control above.
  EXPECT_EQ(Pixel(152, 51), RGB(255, 40, 40));
  EXPECT_EQ(Pixel(151, 51), RGB(255, 255, 255));
  // A padded 8-bit picture: rows of 4 bytes, the top row all green.
  HWND c = Make(u"VEKBITMAP_CTL", MBS_OPAQUE | 0x4 | 0x1, 9, 100, 10, 20, 20);
  SendMessageW(c, MBM_SETBITMAP, reinterpret_cast<WPARAM>(pictures_), 295);
  EXPECT_EQ(Pixel(100, 10), RGB(0, 255, 0));
  // The third and last pixel of the row; the padding byte after it must not shift the next row,
  // which starts blue.
  EXPECT_EQ(Pixel(102, 10), RGB(0, 255, 0));
  EXPECT_EQ(Pixel(100, 11), RGB(0, 0, 255));
}

// Puts a 90 x 30 selector at the parent's origin with three regions, numbered from 0. Setting new
// regions hands them to the control, which deletes them when they are replaced, so the tests keep
// the handles only to look at them. Choices come back as the lParam of WM_COMMAND and are taken,
// and cleared, through Chosen.
class RegionTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    rgn_ = Make(u"VEKPAGE_REGION_CTL", 0, 150, 0, 0, 90, 30);
    ASSERT_NE(rgn_, nullptr);
    SetRegions(3);
  }
  // count regions of 30 x 30 side by side.
  void SetRegions(int count) {
    std::vector<HRGN> r;
    for (int i = 0; i < count; ++i) {
      // Region i covers x from 30 * i to 30 * i + 30, so x = 45 lies in the one with index 1.
      POINT pts[4] = {{i * 30, 0}, {i * 30 + 30, 0}, {i * 30 + 30, 30}, {i * 30, 30}};
      r.push_back(CreatePolygonRgn(pts, 4, WINDING));
    }
    given_ = r;
    EXPECT_EQ(SendMessageW(rgn_, RSM_SETREGIONS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(r.data())),
              TRUE);
  }
  std::vector<LPARAM> Chosen() {
    std::vector<LPARAM> out;
    for (auto& c : commands_) out.push_back(c.second);
    // Emptied on each call, so the next check sees only the choices made since.
    commands_.clear();
    return out;
  }
  HWND rgn_ = nullptr;
  std::vector<HRGN> given_;
};

TEST_F(RegionTest, ArrowKeysWrapAndReportEachChoice) {
  // Without this answer a dialog would use the arrow keys to move the focus between controls.
  EXPECT_EQ(SendMessageW(rgn_, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
  SendMessageW(rgn_, RSM_SETCURSEL, 0, 0);
  EXPECT_TRUE(Chosen().empty());  // no notification for the page's own choice
  // From 0, left wraps to 2, right wraps back to 0 and goes on to 1, then down gives 2 and wraps
  // to 0.
  SendMessageW(rgn_, WM_KEYUP, VK_LEFT, 0);
  SendMessageW(rgn_, WM_KEYUP, VK_RIGHT, 0);
  SendMessageW(rgn_, WM_KEYUP, VK_RIGHT, 0);
  SendMessageW(rgn_, WM_KEYUP, VK_DOWN, 0);
  SendMessageW(rgn_, WM_KEYUP, VK_DOWN, 0);
  SendMessageW(rgn_, WM_KEYDOWN, VK_DOWN, 0);  // the choice is on the release
  EXPECT_EQ(Chosen(), (std::vector<LPARAM>{2, 0, 1, 2, 0}));
  // With three regions 9 is out of range and selects index 0, so the right arrow reports 1.
  SendMessageW(rgn_, RSM_SETCURSEL, 9, 0);  // outside: the first
  SendMessageW(rgn_, WM_KEYUP, VK_RIGHT, 0);
  EXPECT_EQ(Chosen(), (std::vector<LPARAM>{1}));
}

TEST_F(RegionTest, MouseChoosesOnlyWhereItWasPressedAndReleased) {
  Mouse(rgn_, 45, 15, 1);   // in region 2
  EXPECT_EQ(GetCapture(), rgn_);
  // Leaving the region does not cancel the press: a release out here chooses nothing, while coming
  // back before the release, as below, still chooses.
  Mouse(rgn_, 75, 15, -1);  // out of it
  Mouse(rgn_, 75, 15, 0);
  EXPECT_TRUE(Chosen().empty());
  Mouse(rgn_, 45, 15, 1);
  Mouse(rgn_, 75, 15, -1);
  Mouse(rgn_, 50, 10, -1);  // back inside
  Mouse(rgn_, 50, 10, 0);
  EXPECT_EQ(Chosen(), (std::vector<LPARAM>{1}));
  EXPECT_EQ(GetCapture(), nullptr);
  // Outside every region: no capture, no focus.
  SetFocus(parent_);
  // One region covers only x 0 to 30, so a press at 60 is inside the control but in no region.
  SetRegions(1);
  Mouse(rgn_, 60, 15, 1);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetFocus(), parent_);
  Mouse(rgn_, 60, 15, 0);
  EXPECT_TRUE(Chosen().empty());
}

TEST_F(RegionTest, FewerRegionsLeaveAValidSelectionAndTheOldOnesAreDeleted) {
  SendMessageW(rgn_, RSM_SETCURSEL, 2, 0);  // the third
  // Copied, because SetRegions overwrites given_ with the new handles.
  std::vector<HRGN> first = given_;
  SetRegions(2);
  // GetObjectType gives 0 for a handle that no longer names an object.
  for (HRGN r : first) EXPECT_EQ(GetObjectType(r), 0u);
  // The selection names a region that exists: the right arrow goes on to
  // the second, not past the end.
  SendMessageW(rgn_, WM_KEYUP, VK_RIGHT, 0);
  // A report of 1 means the selection had gone back to 0; from 1, the last of two, the arrow would
  // have wrapped to 0.
  EXPECT_EQ(Chosen(), (std::vector<LPARAM>{1}));
  // An empty set is accepted too, and the arrow key then has nothing to choose or report.
  SetRegions(0);
  SendMessageW(rgn_, WM_KEYUP, VK_RIGHT, 0);
  EXPECT_TRUE(Chosen().empty());
  PlatformPumpMessages();  // paints with no regions
}

TEST_F(RegionTest, MessageOfTheSameNumberIsTheControlsOwn) {
  // 0x401 is RSM_SETREGIONS here and MBM_SETBITMAP for the picture control.
  static_assert(RSM_SETREGIONS == MBM_SETBITMAP);
  SetRegions(2);
  SendMessageW(rgn_, RSM_SETCURSEL, 1, 0);
  SendMessageW(rgn_, WM_KEYUP, VK_RIGHT, 0);
  EXPECT_EQ(Chosen(), (std::vector<LPARAM>{0}));  // two regions: wrapped to the first
  HWND b = Make(u"VEKBITMAP_CTL", MBS_OPAQUE | 0x5, 9, 100, 50, 20, 20);
  // The picture control answers 0 where the selector answers TRUE to the same number, so the reply
  // also tells which of them handled it.
  EXPECT_EQ(SendMessageW(b, 0x401, reinterpret_cast<WPARAM>(pictures_), 294), 0);
  EXPECT_EQ(Pixel(100, 50), RGB(255, 0, 255));  // the picture took the message
  EXPECT_EQ(SendMessageW(rgn_, RSM_SETBITMAP, reinterpret_cast<WPARAM>(pictures_), 294), TRUE);
}

}  // namespace
