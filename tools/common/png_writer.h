// PNG pictures of the planes: a two-colour picture per ink (paper white,
// ink in its colour: the picture's bits are the plane's bits) and an RGB
// picture of the inks together.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zdjob {

// Writes a PNG of width x height. `row(y, out)` fills one row of the
// picture's pixels (the bytes of a row without the filter byte).
// colorType 3 (palette) with bitDepth 1 and a 2-entry palette of RGB
// triples, or colorType 2 (RGB) with bitDepth 8. With `dotsPerInch` the
// picture's resolution goes into its pHYs chunk (the same both ways). FALSE
// with `error` set when the file cannot be written.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, int colorType, int bitDepth,
              const uint8_t* palette, int paletteEntries, const std::function<void(uint32_t, uint8_t*)>& row,
              std::string& error, uint32_t dotsPerInch = 0);

}  // namespace zdjob
