// The colour module's grid of ink levels of a device link, and the tag of
// the serialised transform that carries it. The colour module converts
// pixels through a 33 x 33 x 33 grid of the link's inks; sampling the link
// into that grid through LittleCMS costs as much as building the link, so
// the colour-transform library samples it once, when it builds the link,
// and stores the grid in a private tag of the profile it serialises (and
// with it in its cache file). The colour module takes the grid from the tag
// and samples the link itself only for a profile without one.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace outside {

inline constexpr int kInkGridPoints = 33;
inline constexpr size_t kInkGridNodes = size_t(kInkGridPoints) * kInkGridPoints * kInkGridPoints;
// Cyan, magenta, yellow and black levels (0-255) of each node, red slowest.
inline constexpr size_t kInkGridBytes = kInkGridNodes * 4;

// The tag: signature 'zdig' (also its type signature), then big-endian
// fields after the ICC tag type's four reserved bytes: u32 grid points, u16
// input channels (3), u16 output channels (4); then the levels.
inline constexpr uint32_t kInkGridTagSignature = 0x7A646967;  // 'zdig'
inline constexpr size_t kInkGridTagHeaderBytes = 16;
inline constexpr size_t kInkGridTagBytes = kInkGridTagHeaderBytes + kInkGridBytes;

// The tag's bytes for the levels (kInkGridBytes of them).
void WriteInkGridTag(const uint8_t* levels, uint8_t* tag);

// Samples the serialised device link (RGB in, CMYK out) at the grid's
// nodes through LittleCMS into levels (kInkGridBytes). False when the
// profile does not open as such a link.
bool SampleInkGrid(const void* profile, uint32_t size, uint8_t* levels);

// The levels that the ink-grid tag of the profile (size bytes) carries;
// null when the profile has no such tag or its tag is not whole and of
// this grid.
const uint8_t* FindInkGrid(const uint8_t* profile, size_t size);

}  // namespace outside
