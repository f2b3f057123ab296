// Engine surfaces, devices and the driver's brush realization.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/engine.h"
#include "tests/platform/gdi/test_bitmaps.h"

namespace {

// One bitmap layout: format, width and row order, with the row length in bytes the engine should
// choose when the caller gives none. The height is always 3 in the test that uses it.
struct LayoutCase {
  const char* name;
  ULONG fmt;
  LONG width;
  bool topDown;
  LONG stride;  // expected |lDelta|
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// Rows are rounded up to a multiple of 4 bytes. 33 one-bit pixels need 5 bytes and take 8, five
// 24-bit pixels need 15 and take 16, and 4960 of them need 14880, which already fits.
const LayoutCase kLayouts[] = {
    {"Mono33TopDown", BMF_1BPP, 33, true, 8},    {"Nibble9BottomUp", BMF_4BPP, 9, false, 8},
    {"Byte5TopDown", BMF_8BPP, 5, true, 8},      {"Word3BottomUp", BMF_16BPP, 3, false, 8},
    {"Rgb5TopDown", BMF_24BPP, 5, true, 16},     {"Rgb4960BottomUp", BMF_24BPP, 4960, false, 14880},
    {"Dword3TopDown", BMF_32BPP, 3, true, 12},
};

class GdiSurfaceLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(GdiSurfaceLayoutTest, OwnBitsAreZeroedAndAligned) {
  const LayoutCase& c = GetParam();
  // Counts are compared with this starting value, so surfaces left alive by other tests do not
  // matter.
  size_t live = platform::LiveSurfaceCount();
  // A stride of 0 and null bits ask the engine to work out the stride and to own the memory.
  HSURF h = reinterpret_cast<HSURF>(
      EngCreateBitmap(SIZEL{c.width, 3}, 0, c.fmt, c.topDown ? BMF_TOPDOWN : 0, nullptr));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(platform::LiveSurfaceCount(), live + 1);
  SURFOBJ* so = EngLockSurface(h);
  ASSERT_NE(so, nullptr);
  EXPECT_EQ(so->hsurf, h);
  EXPECT_EQ(so->iType, STYPE_BITMAP);
  EXPECT_EQ(so->iBitmapFormat, c.fmt);
  // Bottom-up bitmaps have a negative lDelta: pvScan0 is the top row of the picture, and adding
  // lDelta moves down the picture but back in memory. With a stride of 8 that top row is 16 bytes
  // into the bits.
  EXPECT_EQ(so->lDelta, c.topDown ? c.stride : -c.stride);
  EXPECT_EQ(so->cjBits, static_cast<ULONG>(c.stride * 3));
  BYTE* bits = static_cast<BYTE*>(so->pvBits);
  EXPECT_EQ(so->pvScan0, c.topDown ? bits : bits + 2 * c.stride) << "bottom-up starts at the last row";
  EXPECT_EQ(so->fjBitmap & BMF_TOPDOWN, c.topDown ? BMF_TOPDOWN : 0);
  // Stops at the first byte that is not zero, as the widest case has 44640 of them to report.
  for (ULONG i = 0; i < so->cjBits; ++i) ASSERT_EQ(bits[i], 0) << i;
  EngUnlockSurface(so);
  EXPECT_TRUE(EngDeleteSurface(h));
  // The handle is stale by now, so the engine has to recognise that without relying on the
  // surface's memory.
  EXPECT_FALSE(EngDeleteSurface(h)) << "deleted once";
  EXPECT_EQ(platform::LiveSurfaceCount(), live);
}

INSTANTIATE_TEST_SUITE_P(Layouts, GdiSurfaceLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GdiSurfaceTest, CallersBitsAndBadArguments) {
  // Four rows of 12 bytes, filled with a value that shows whether the engine wrote to them.
  std::vector<BYTE> mem(12 * 4, 0xEE);
  HSURF h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{4, 4}, 12, BMF_24BPP, BMF_TOPDOWN, mem.data()));
  ASSERT_NE(h, nullptr);
  SURFOBJ* so = EngLockSurface(h);
  EXPECT_EQ(so->pvBits, mem.data());
  EXPECT_EQ(mem[0], 0xEE) << "the caller's bits are not cleared";
  // Columns 1 and 2 of row 1, which are bytes 3 to 8 of that row. The colour is stored low byte
  // first, so 0x33 is at 3 and 0x11 at 5, while byte 9 belongs to column 3 and keeps its old
  // value.
  RECTL r{1, 1, 3, 2};
  EXPECT_TRUE(EngEraseSurface(so, &r, 0x112233));
  EXPECT_EQ(mem[12 + 3], 0x33);
  EXPECT_EQ(mem[12 + 5], 0x11);
  EXPECT_EQ(mem[12 + 9], 0xEE);
  EXPECT_FALSE(EngEraseSurface(so, nullptr, 0));
  EXPECT_FALSE(EngEraseSurface(nullptr, &r, 0));
  EngUnlockSurface(so);
  EXPECT_TRUE(EngDeleteSurface(h));
  EXPECT_EQ(mem[0], 0xEE) << "the caller's bits stay";
  // A stride shorter than a row, unknown formats, empty sizes.
  EXPECT_EQ(EngCreateBitmap(SIZEL{4, 4}, 11, BMF_24BPP, 0, mem.data()), nullptr);
  EXPECT_EQ(EngCreateBitmap(SIZEL{4, 4}, 0, 0, 0, nullptr), nullptr);
  EXPECT_EQ(EngCreateBitmap(SIZEL{4, 4}, 0, BMF_8RLE, 0, nullptr), nullptr);
  EXPECT_EQ(EngCreateBitmap(SIZEL{0, 4}, 0, BMF_8BPP, 0, nullptr), nullptr);
  EXPECT_EQ(EngCreateBitmap(SIZEL{4, -1}, 0, BMF_8BPP, 0, nullptr), nullptr);
  EXPECT_EQ(EngLockSurface(nullptr), nullptr);
  int local = 0;
  EXPECT_EQ(EngLockSurface(reinterpret_cast<HSURF>(&local)), nullptr) << "not a surface";
  // There is no result to check: the call has to return without touching the null pointer.
  EngUnlockSurface(nullptr);
}

// The hook table the driver gives, its device and its brush realization.
int g_realized = 0;
ULONG g_lastHatch = 0;
// Stands in for the driver: it records the call and leaves the pattern's width and the target's
// format in the realized brush for the test to read back. A solid brush has no pattern, so its
// width is 0.
BOOL APIENTRY TestRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ*, XLATEOBJ*, ULONG iHatch) {
  ++g_realized;
  g_lastHatch = iHatch;
  // Refuses before anything is allocated, which lets the test see a failed realization.
  if (iHatch == 0xBAD) return FALSE;
  void* p = BRUSHOBJ_pvAllocRbrush(pbo, 16);
  if (!p) return FALSE;
  static_cast<ULONG*>(p)[0] = pattern ? pattern->sizlBitmap.cx : 0;
  static_cast<ULONG*>(p)[1] = target->iBitmapFormat;
  pbo->pvRbrush = p;
  return TRUE;
}

TEST(GdiDeviceTest, DeviceSurfaceAssociationBandingAndAbort) {
  DRVFN fns[] = {{INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(&TestRealizeBrush)}};
  // The count of 1 must match the length of fns, as the table has no end mark.
  DRVENABLEDATA ded{DDI_DRIVER_VERSION_NT5, 1, fns};
  HDEV hdev = platform::CreateEngineDevice(&ded);
  ASSERT_NE(hdev, nullptr);
  // Its address serves as an opaque driver handle for both the device and the surface. The test
  // compares it and does not read through it.
  int pdev = 0;
  platform::SetEngineDevicePdev(hdev, reinterpret_cast<DHPDEV>(&pdev));
  EXPECT_EQ(platform::EngineDeviceFunction(hdev, INDEX_DrvRealizeBrush), reinterpret_cast<PFN>(&TestRealizeBrush));
  EXPECT_EQ(platform::EngineDeviceFunction(hdev, INDEX_DrvBitBlt), nullptr);

  HSURF dev = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(&pdev), SIZEL{100, 50}, BMF_24BPP);
  ASSERT_NE(dev, nullptr);
  const FLONG hooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_PAINT | HOOK_STROKEPATH | HOOK_COPYBITS |
                      HOOK_STRETCHBLTROP;
  // Pins the numeric values of the hook flags: 0x1, 0x2, 0x8, 0x10, 0x20, 0x400 and 0x2000 add up
  // to 0x243B.
  EXPECT_EQ(hooks, 0x243Bu);
  EXPECT_FALSE(EngAssociateSurface(dev, nullptr, hooks));
  EXPECT_FALSE(EngAssociateSurface(dev, hdev, 0x80000000u)) << "no such hook";
  EXPECT_TRUE(EngAssociateSurface(dev, hdev, hooks));
  EXPECT_TRUE(EngMarkBandingSurface(dev));
  EXPECT_FALSE(EngMarkBandingSurface(nullptr));
  EXPECT_EQ(platform::SurfaceHooks(dev), hooks);
  EXPECT_TRUE(platform::SurfaceIsBanding(dev));
  // Locked after the association, so that the surface shows its device's hdev and pdev. It has no
  // bits, because the driver keeps the pixels.
  SURFOBJ* so = EngLockSurface(dev);
  EXPECT_EQ(so->iType, STYPE_DEVICE);
  EXPECT_EQ(so->pvBits, nullptr);
  EXPECT_EQ(so->dhsurf, reinterpret_cast<DHSURF>(&pdev));
  EXPECT_EQ(so->dhpdev, reinterpret_cast<DHPDEV>(&pdev));
  EXPECT_EQ(so->hdev, hdev);
  EXPECT_FALSE(EngCheckAbort(so));
  // The flag stays set for the rest of the test, and brushes are still realized, so an abort does
  // not block that.
  platform::SetEngineDeviceAbort(hdev, true);
  EXPECT_TRUE(EngCheckAbort(so));
  EXPECT_FALSE(EngCheckAbort(nullptr));

  // Brushes are realized by the driver on the first request only.
  gditest::Bitmap pat(8, 8, BMF_1BPP);
  BRUSHOBJ* brush = platform::CreatePatternBrushObj(pat.so(), nullptr, so, HS_CROSS);
  // The counter is global, so it starts from 0 here for the check that two requests made one call.
  g_realized = 0;
  void* rb = BRUSHOBJ_pvGetRbrush(brush);
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(static_cast<ULONG*>(rb)[0], 8u);
  EXPECT_EQ(static_cast<ULONG*>(rb)[1], static_cast<ULONG>(BMF_24BPP));
  // The same pointer and a count still at 1 show that the second request was answered from the
  // brush itself.
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush), rb);
  EXPECT_EQ(g_realized, 1);
  EXPECT_EQ(g_lastHatch, static_cast<ULONG>(HS_CROSS));
  // A pattern has no single colour, and all bits set is the answer for that.
  EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(brush), 0xFFFFFFFFu);
  platform::DeleteBrushObj(brush);

  // The first value is the pixel to paint, the second the same colour as a COLORREF, with red in
  // the low byte. The colour query and the driver both get the second.
  BRUSHOBJ* solid = platform::CreateSolidBrushObj(0x123456, 0x00563412);
  EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(solid), 0x00563412u);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(solid), nullptr) << "no target yet";
  platform::SetBrushTarget(solid, so);
  EXPECT_NE(BRUSHOBJ_pvGetRbrush(solid), nullptr);
  // For a solid brush the hatch argument carries the colour, marked with RB_DITHERCOLOR, in place
  // of a hatch number.
  EXPECT_EQ(g_lastHatch, RB_DITHERCOLOR | 0x00563412u);
  platform::DeleteBrushObj(solid);

  BRUSHOBJ* refused = platform::CreatePatternBrushObj(pat.so(), nullptr, so, 0xBAD);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(refused), nullptr);
  platform::DeleteBrushObj(refused);
  EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(nullptr, 8), nullptr);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(nullptr), nullptr);
  BRUSHOBJ zero{0, nullptr, 0};
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(&zero), nullptr) << "a driver's own brush is never realized";
  EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(&zero), 0u);

  // Taken down in reverse order: the brushes are already gone, then the lock, the surface and last
  // the device it belongs to. After that the old handle finds no functions.
  EngUnlockSurface(so);
  EXPECT_TRUE(EngDeleteSurface(dev));
  platform::DeleteEngineDevice(hdev);
  EXPECT_EQ(platform::EngineDeviceFunction(hdev, INDEX_DrvRealizeBrush), nullptr);
}

}  // namespace
