// Bitmap resources of the outside libraries as the custom controls read
// them: the checked DIB reader, the palette made of its colour table (with
// a recolouring), and the picture, mask and keyed copy drawn from it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/dc_draw.h"
#include "platform/gdi/dc_surface.h"
#include "ui/controls/custom_controls.h"
#include "ui/controls/dib_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<BYTE> copy(data, data + size);
  DWORD n = static_cast<DWORD>(size);
  DibResource dib;
  if (!ReadDibResource(copy.data(), n, &dib)) return 0;
  // Every byte the reader points at lies inside the input.
  const BYTE* end = copy.data() + copy.size();
  if (dib.table + dib.colours * 4 > end || dib.rows + static_cast<size_t>(dib.stride) * dib.height > end)
    __builtin_trap();
  ColorAdjust adjust{{30, -20, 5}, {100, -128, 127}, 35};
  HGLOBAL picture = reinterpret_cast<HGLOBAL>(copy.data());
  HPALETTE palette = custom_controls::MakePicturePalette(picture, n, &adjust);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP colour = nullptr, mask = nullptr, keyed = nullptr;
  LONG w = 0, h = 0;
  if (static_cast<uint64_t>(dib.header.biWidth) * dib.height <= (1u << 18))
    custom_controls::MakePictureBitmaps(dc, picture, n, palette, &colour, &mask, &keyed, &w, &h);
  if (colour) DeleteObject(colour);
  if (mask) DeleteObject(mask);
  if (keyed) DeleteObject(keyed);
  DeleteDC(dc);
  if (palette) DeleteObject(palette);
  return 0;
}
