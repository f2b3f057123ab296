// The colour module's pixel conversion: RGB bitmaps into halftoned plane
// bits, and RGB pixels into ink levels.
#pragma once

#include "interfaces/color_module_abi.h"

namespace colormodule {

enum class Mode { Colour, Grey };

// Converts the source rectangle of a bitmap, stretched to the destination,
// into the descriptor's planes inside the clip; COLOR_RESULT_OK with the
// inks written, 0 when the call is refused.
DWORD Convert(HANDLE transform, const void* bits, const BITMAPINFOHEADER* h, const RECTL* src, const RECTL* dst,
              PLANE_BAND_DESCRIPTOR* d, const RECTL* clip, const HALFTONE_SCREEN_SET* screens, Mode mode,
              bool pureBlack);
// count pixels of blue, green, red into cyan, magenta, yellow, black.
bool ConvertBits(HANDLE transform, const BYTE* bgr, DWORD count, BYTE* cmyk, bool pureBlack);

}  // namespace colormodule
