// A PlaneMode device of the colour A4 printer with its surface enabled and a
// document started (the colour module loaded, the graphics screens built),
// for the tests that draw through the hooks into the PlaneBuffers; and a
// locked engine bitmap.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/gdi/engine.h"
#include "platform/spooler/spooler.h"
#include "render/ddi_entries.h"
#include "render/halftone_screens.h"
#include "render/page_layout.h"
#include "render/planes/plane_raster.h"
#include "render/render_pdev.h"
#include "tests/render/render_fixture.h"

namespace zdtest {

// An engine bitmap, locked, freed with the object.
struct LockedBitmap {
  HBITMAP handle = nullptr;
  SURFOBJ* so = nullptr;
  LockedBitmap(LONG cx, LONG cy, ULONG format) {
    handle = EngCreateBitmap(SIZEL{cx, cy}, 0, format, BMF_TOPDOWN, nullptr);
    if (handle) so = EngLockSurface(reinterpret_cast<HSURF>(handle));
  }
  ~LockedBitmap() {
    if (so) EngUnlockSurface(so);
    if (handle) EngDeleteSurface(reinterpret_cast<HSURF>(handle));
  }
  LockedBitmap(const LockedBitmap&) = delete;
  LockedBitmap& operator=(const LockedBitmap&) = delete;
  BYTE* Row(LONG y) const { return static_cast<BYTE*>(so->pvScan0) + static_cast<LONG_PTR>(y) * so->lDelta; }
};

// The DEVMODE edit of a landscape page (a page fed rotated), or no change
// when `rotated` is false.
inline std::function<void(DEVMODEW&, PrivateDevMode&)> LandscapeIf(bool rotated) {
  return [rotated](DEVMODEW& pub, PrivateDevMode&) {
    if (!rotated) return;
    pub.dmFields |= DM_ORIENTATION;
    pub.dmOrientation = DMORIENT_LANDSCAPE;
  };
}

// A RenderMachine whose test enables a PlaneMode (or BandingMode) device
// and starts a document on it: the surface locked, the job started, the
// graphics screens built; closed again at the end of each test.
class PlaneDocumentMachine : public RenderMachine {
 protected:
  // Takes over the enabled device and starts the document `name` on it.
  void StartDocument(RenderPdev* pdev, const char16_t* name) {
    pdev_ = pdev;
    pdev_->DrvComp = 0;
    platform::SetEngineDevicePdev(hdev_, reinterpret_cast<DHPDEV>(pdev_));
    HSURF surface = DrvEnableSurface(reinterpret_cast<DHPDEV>(pdev_));
    ASSERT_NE(surface, nullptr);
    surface_ = EngLockSurface(surface);
    ASSERT_NE(surface_, nullptr);
    std::u16string docName(name);
    DOC_INFO_1W info{docName.data(), nullptr, nullptr};
    printer_ = pdev_->PrinterHandle;
    job_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(job_, 0u);
    ASSERT_TRUE(DrvStartDoc(surface_, docName.data(), job_));
    // The screens, as the first gamma table escape of a job builds them.
    BuildScreenSets(pdev_, nullptr, kScreenTurnUpright);
    DiscardBrushColors(pdev_);
  }
  void Close() {
    if (surface_) {
      DrvEndDoc(surface_, 0);
      EngUnlockSurface(surface_);
    }
    surface_ = nullptr;
    if (pdev_) Disable(pdev_);
    pdev_ = nullptr;
    if (job_) EndDocPrinter(printer_);
    job_ = 0;
  }
  void TearDown() override {
    PlatformFailAllocation(0);
    Close();
    RenderMachine::TearDown();
  }

  RenderPdev* pdev_ = nullptr;
  SURFOBJ* surface_ = nullptr;
  HANDLE printer_ = nullptr;
  DWORD job_ = 0;
};

class PlaneDevice : public PlaneDocumentMachine {
 protected:
  using Edit = std::function<void(DEVMODEW&, PrivateDevMode&)>;

  // `banding`: a BandingMode device instead (its band bitmap is drawn on).
  void Open(const char16_t* printer = kCl4100, const Edit& edit = nullptr, bool banding = false) {
    SetPrinterText(printer, u"ColorModule3", u"ZDHGCMSU.DLL");
    SetPrinterText(printer, u"CompressModule3", u"ZDHKSQMU.DLL");
    DriverDevMode devmode = DevModeOf(printer, [&](DEVMODEW& pub, PrivateDevMode& p) {
      if (banding)
        p.RenderFlags |= ROP_MULTICOLOR_BIT;
      else
        p.RenderFlags &= static_cast<WORD>(~ROP_MULTICOLOR_BIT);
      if (edit) edit(pub, p);
    });
    EnabledDevice device = Enable(printer, &devmode);
    ASSERT_NE(device.pdev, nullptr);
    pdev_ = device.pdev;
    ASSERT_EQ(IsBandingMode(pdev_), banding);
    StartDocument(pdev_, u"plane drawing");
  }

  int BitsPerPixel() const { return (pdev_->RasterModeFlags & kRasterTwoBit) ? 2 : 1; }
  // The value (0, 1; 0..3 at two bits) of device pixel (x, y) of a plane.
  int Pixel(int plane, LONG x, LONG y) const {
    const int b = BitsPerPixel();
    const BYTE byte = pdev_->PlaneBuffers[plane][size_t(y) * pdev_->BytesPerLine + size_t(x) * b / 8];
    const int shift = 8 - b - int((x * b) % 8);
    return (byte >> shift) & (b == 2 ? 3 : 1);
  }
  // `rows` rows of the planes from row `first` (rows 0: all), which is
  // where a test draws; a whole page at 1200 dpi is many megabytes a plane.
  size_t RowsOf(size_t rows, size_t first) const {
    const size_t all = PlaneRowsAllocated(pdev_);
    if (first >= all) return 0;
    return rows && rows < all - first ? rows : all - first;
  }
  std::vector<BYTE> Snapshot(int plane, size_t rows = 0, size_t first = 0) const {
    const BYTE* b = pdev_->PlaneBuffers[plane];
    if (!b) return std::vector<BYTE>();
    b += first * pdev_->BytesPerLine;
    return std::vector<BYTE>(b, b + RowsOf(rows, first) * pdev_->BytesPerLine);
  }
  std::vector<std::vector<BYTE>> Planes(size_t rows = 0, size_t first = 0) const {
    std::vector<std::vector<BYTE>> out;
    for (int p = 0; p < kPlaneCount; ++p) out.push_back(Snapshot(p, rows, first));
    return out;
  }
  void ClearPlanes(size_t rows = 0, size_t first = 0) {
    if (IsBandingMode(pdev_)) return;
    for (int p = 0; p < kPlaneCount; ++p)
      if (pdev_->PlaneBuffers[p])
        memset(pdev_->PlaneBuffers[p] + first * pdev_->BytesPerLine, 0, RowsOf(rows, first) * pdev_->BytesPerLine);
  }
  // The device pixel of drawing pixel (x, y).
  POINTL Device(LONG x, LONG y) const {
    RECTL r = {x, y, x + 1, y + 1};
    MapRectToDevice(pdev_, &r);
    return POINTL{r.left, r.top};
  }
};

}  // namespace zdtest
