// The metafile player on damaged metafiles: the whole-file check, loading,
// and playing onto a capture DC (which keeps the device operations and
// draws nothing). A metafile the check refuses must draw nothing; one it
// accepts must load and play.
#include <cstdint>
#include <cstdlib>

#include "platform/gdi/dc_draw.h"
#include "platform/gdi/emf.h"

namespace {

int CALLBACK Count(HDC, HANDLETABLE*, const ENHMETARECORD*, int, LPARAM data) {
  ++*reinterpret_cast<size_t*>(data);
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HDC dc = [] {
    platform::DcDeviceInfo info;
    info.horzRes = 248;  // a small page keeps the work per input small
    info.vertRes = 351;
    info.dpiX = info.dpiY = 30;
    info.physWidth = 248;
    info.physHeight = 351;
    return platform::CreateOpCaptureDC(info);
  }();
  if (!dc) abort();

  platform::EmfPlayReport checked;
  const bool valid = platform::ValidateEnhMetaFileBytes(data, size, &checked);
  HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(size), data);
  if (!h) {
    if (valid) abort();
    return 0;
  }
  const RECT frame{0, 0, 248, 351};
  platform::EmfPlayReport played;
  const BOOL ok = platform::PlayEnhMetaFileChecked(dc, h, &frame, &played);
  if ((ok != FALSE) != valid) abort();
  if (!ok && !platform::CapturedOps(dc).empty()) abort();
  if (ok && played.records != checked.records) abort();
  platform::CapturedOps(dc, true);

  size_t records = 0;
  if (EnumEnhMetaFile(nullptr, h, Count, &records, nullptr) != (valid ? TRUE : FALSE)) abort();
  if (valid && records != checked.records) abort();
  DeleteEnhMetaFile(h);
  return 0;
}
