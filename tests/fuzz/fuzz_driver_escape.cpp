// DrvEscape on payloads from any application: the input is a series of
// escapes, each a code selector byte, an output length byte, a 16-bit
// payload length and the payload. The record runs without outside modules;
// everything the escapes keep is released at the end.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "platform/base/memory.h"
#include "render/brushes.h"
#include "render/ddi_entries.h"
#include "render/escapes.h"
#include "render/pdev_lifecycle.h"
#include "render/render_pdev.h"

namespace {

const ULONG kCodes[] = {
    QUERYESCSUPPORT, SETCOPYCOUNT, PASSTHROUGH, ESCAPE_AND_MODE_ON, ESCAPE_AND_MODE_OFF, ESCAPE_OS_VERSION,
    ESCAPE_PROOF_JOB_NAME, ESCAPE_STORE_DATA, ESCAPE_JOB_ACCOUNT_ID, ESCAPE_JOB_ACCOUNT_USER, ESCAPE_GET_JOB_ID,
    ESCAPE_JOB_ACCOUNT_JOB_NAME, ESCAPE_JOB_ACCOUNT_USER_2, ESCAPE_AUX_DOCUMENT_NAME, ESCAPE_AUX_USER_NAME,
    ESCAPE_AUX_COMPUTER_NAME, ESCAPE_AUX_RECEPTION_TIME, ESCAPE_AUX_PORT_NAME, ESCAPE_SET_UNSCALED_BRUSHES,
    ESCAPE_CLEAR_UNSCALED_BRUSHES, ESCAPE_GET_UNSCALED_BRUSHES, ESCAPE_COLOR_TRANSFORM_0, ESCAPE_COLOR_TRANSFORM_1,
    ESCAPE_COLOR_TRANSFORM_2, ESCAPE_COLOR_TRANSFORM_3, ESCAPE_GAMMA_TABLE_0, ESCAPE_GAMMA_TABLE_1,
    ESCAPE_COLOR_DATA_MODE, ESCAPE_JOB_INFO_COMMAND, ESCAPE_CUSTOM_SIZE_UNIT, ESCAPE_NO_EFFECT, 4711};
constexpr size_t kCodeCount = sizeof(kCodes) / sizeof(kCodes[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  RenderPdev* pdev = static_cast<RenderPdev*>(GlobalAlloc(GPTR, sizeof(RenderPdev)));
  if (!pdev) return 0;
  pdev->Signature = pdev->Signature2 = kRenderPdevSignature;
  pdev->SolidBrushColor = 0xFFFFFFFF;
  pdev->BrushCellCache = CreateBrushCellCache();
  // The first byte picks the raster mode the gamma tables build screens for.
  pdev->Resolution = (data[0] & 1) ? 600 : 300;
  pdev->RasterModeFlags = static_cast<WORD>((data[0] >> 1) & 3);
  pdev->PageRotated = (data[0] >> 3) & 1;
  pdev->DevMode.Private.PageTurn = static_cast<WORD>((data[0] >> 4) & 7);
  pdev->RasterWidth = 64;
  pdev->PageLinesRounded = 256;
  SURFOBJ surface{};
  surface.dhpdev = reinterpret_cast<DHPDEV>(pdev);
  size_t at = 1;
  while (at + 4 <= size) {
    const ULONG code = kCodes[data[at] % kCodeCount];
    const ULONG outputLength = data[at + 1] % 9;
    size_t length = size_t(data[at + 2]) | (size_t(data[at + 3]) << 8);
    at += 4;
    if (length > size - at) length = size - at;
    // Exact-size copies, so that any read past the payload is caught.
    std::vector<uint8_t> input(data + at, data + at + length);
    std::vector<uint8_t> output(outputLength);
    DrvEscape(&surface, code, static_cast<ULONG>(length), length ? input.data() : nullptr, outputLength,
              outputLength ? output.data() : nullptr);
    DrvDrawEscape(&surface, code, nullptr, nullptr, static_cast<ULONG>(length), length ? input.data() : nullptr);
    at += length;
  }
  ReleaseRenderPdev(pdev);
  return 0;
}
