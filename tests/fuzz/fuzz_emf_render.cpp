// Damaged metafiles printed through the rendering plug-in: each input is
// played as one page onto a printer DC of the installed sample package's
// colour printer, in PlaneMode or in BandingMode as the low bit of the
// header's reserved word (byte 58, which playing ignores) says, so that
// GDI's drawing reaches the plug-in's hooks in both modes across inputs
// and a mutant keeps the mode of its parent. The seed corpus holds each
// metafile in both modes. The pages are small (the
// smallest custom size at 300 dpi) and each metafile is played into a frame
// a quarter of the page's width and height, at its top left, to keep the
// pixels per input few: what a record draws past its frame (a huge
// transform, a far destination) still reaches the whole page and every band.
// Each DC keeps one document open over many inputs and hands its job over
// every few pages.
// A metafile the whole-file check refuses is not printed; every page of one
// it accepts must start, play and end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/emf.h"
#include "platform/spooler/spooler.h"
#include "interfaces/private_devmode.h"
#include "tests/fuzz/package_machine.h"
#include "tools/common/printer_setup.h"

namespace {

constexpr const char16_t* kPrinter = u"VEK CL4100 QC";
constexpr int kPagesPerJob = 64;
// The header's reserved word: its low bit picks BandingMode.
constexpr size_t kModeByte = 58;

struct Device {
  HDC dc = nullptr;
  int job = 0;
  int pages = 0;
  RECT frame{};
};
Device g_devices[2];

void Check(bool ok) {
  if (!ok) abort();
}

void StartJob(Device& d) {
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = u"fuzz";
  d.job = StartDocW(d.dc, &di);
  Check(d.job > 0);
  d.pages = 0;
}

void EndJob(Device& d) {
  Check(EndDoc(d.dc) > 0);
  std::string bytes;
  Check(platform::TakeJobBytes(static_cast<DWORD>(d.job), bytes));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zdfuzz::MakePackageMachine("zdfuzz_emf_render", true);
  std::string error;
  if (!zdprint::NameOutsideModules(kPrinter, error)) abort();
  std::vector<BYTE> own = zdprint::DriverDefaultDevMode(kPrinter);
  if (own.size() != kDriverDevModeSize) abort();
  for (int banding = 0; banding < 2; ++banding) {
    std::vector<BYTE> copy = own;
    auto* dm = reinterpret_cast<DriverDevMode*>(copy.data());
    // The smallest custom size the model takes, 76.2 x 127 mm, at its lowest
    // resolution, 300 dpi.
    dm->Public.dmPaperSize = 256;  // a size of the job's own
    dm->Public.dmPaperWidth = 762;
    dm->Public.dmPaperLength = 1270;
    dm->Public.dmPrintQuality = -1;
    dm->Public.dmFields = (dm->Public.dmFields | DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | DM_PRINTQUALITY) &
                          ~static_cast<DWORD>(DM_FORMNAME);
    if (banding)
      dm->Private.RenderFlags |= ROP_MULTICOLOR_BIT;
    else
      dm->Private.RenderFlags &= static_cast<WORD>(~ROP_MULTICOLOR_BIT);
    Device& d = g_devices[banding];
    d.dc = CreateDCW(nullptr, kPrinter, nullptr, &dm->Public);
    if (!d.dc) abort();
    d.frame = RECT{0, 0, GetDeviceCaps(d.dc, HORZRES) / 4, GetDeviceCaps(d.dc, VERTRES) / 4};
    if (d.frame.right <= 0 || d.frame.bottom <= 0) abort();
    StartJob(d);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::EmfPlayReport checked;
  if (!platform::ValidateEnhMetaFileBytes(data, size, &checked)) return 0;
  HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(size), data);
  Check(h != nullptr);
  Device& d = g_devices[data[kModeByte] & 1];
  Check(StartPage(d.dc) > 0);
  platform::EmfPlayReport played;
  Check(platform::PlayEnhMetaFileChecked(d.dc, h, &d.frame, &played) != FALSE);
  Check(EndPage(d.dc) > 0);
  if (++d.pages == kPagesPerJob) {
    EndJob(d);
    StartJob(d);
  }
  DeleteEnhMetaFile(h);
  return 0;
}
