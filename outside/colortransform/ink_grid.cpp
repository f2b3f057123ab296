/*
 * Turns an RGB to CMYK device link into a table of 8-bit ink levels, writes that table behind a
 * tag header, and finds it again in a profile's bytes. The writer and the finder must agree on the
 * four header fields, because the finder refuses a tag in which one of them differs. No state is
 * shared: the sampler creates its own LittleCMS context and releases it before it returns.
 */
#include "outside/colortransform/ink_grid.h"

#include <lcms2.h>

namespace outside {

namespace {

uint32_t ReadBig32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void WriteBig32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Written big-endian, 0x00030004 becomes the bytes 00 03 00 04, so one 32-bit write fills both
// fields.
constexpr uint32_t kChannels = (3u << 16) | 4u;  // u16 inputs, u16 outputs
constexpr size_t kIccHeaderBytes = 128, kTagEntryBytes = 12;

}  // namespace

void WriteInkGridTag(const uint8_t* levels, uint8_t* tag) {
  WriteBig32(tag, kInkGridTagSignature);
  WriteBig32(tag + 4, 0);
  WriteBig32(tag + 8, kInkGridPoints);
  WriteBig32(tag + 12, kChannels);
  for (size_t i = 0; i < kInkGridBytes; ++i) tag[kInkGridTagHeaderBytes + i] = levels[i];
}

bool SampleInkGrid(const void* profile, uint32_t size, uint8_t* levels) {
  cmsContext ctx = cmsCreateContext(nullptr, nullptr);
  if (!ctx) return false;
  cmsHPROFILE link = cmsOpenProfileFromMemTHR(ctx, profile, size);
  // A device link holds both ends of the conversion, so no output profile is given.
  cmsHTRANSFORM xform = link ? cmsCreateTransformTHR(ctx, link, TYPE_RGB_16, nullptr, TYPE_CMYK_16,
                                                     INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE)
                             : nullptr;
  if (xform) {
    // One red plane at a time: each node's conversion is its own, and a
    // plane's inputs and outputs fit in a few kilobytes.
    constexpr int kGrid = kInkGridPoints;
    constexpr size_t kPlane = size_t(kGrid) * kGrid;
    cmsUInt16Number in[kPlane * 3], out[kPlane * 4];
    for (int r = 0; r < kGrid; ++r) {
      cmsUInt16Number* q = in;
      // Adding half the divisor rounds to nearest: step 16 of 32 gives (1048560 + 16) / 32 =
      // 32768, and step 32 gives exactly 65535.
      for (int g = 0; g < kGrid; ++g)
        for (int b = 0; b < kGrid; ++b) {
          *q++ = cmsUInt16Number((r * 65535 + (kGrid - 1) / 2) / (kGrid - 1));
          *q++ = cmsUInt16Number((g * 65535 + (kGrid - 1) / 2) / (kGrid - 1));
          *q++ = cmsUInt16Number((b * 65535 + (kGrid - 1) / 2) / (kGrid - 1));
        }
      cmsDoTransform(xform, in, out, cmsUInt32Number(kPlane));
      uint8_t* row = levels + size_t(r) * kPlane * 4;
      for (size_t i = 0; i < kPlane * 4; ++i) row[i] = uint8_t((unsigned(out[i]) * 255 + 32767) / 65535);
    }
    cmsDeleteTransform(xform);
  }
  if (link) cmsCloseProfile(link);
  cmsDeleteContext(ctx);
  return xform != nullptr;
}

const uint8_t* FindInkGrid(const uint8_t* profile, size_t size) {
  if (!profile || size < kIccHeaderBytes + 4) return nullptr;
  const uint32_t count = ReadBig32(profile + kIccHeaderBytes);
  // Dividing the room left avoids overflow from a huge count: a 160-byte profile has 28 bytes
  // after the count, so at most 2 entries.
  if (count > (size - kIccHeaderBytes - 4) / kTagEntryBytes) return nullptr;
  const uint8_t* entry = profile + kIccHeaderBytes + 4;
  for (uint32_t i = 0; i < count; ++i, entry += kTagEntryBytes) {
    if (ReadBig32(entry) != kInkGridTagSignature) continue;
    const uint32_t offset = ReadBig32(entry + 4), length = ReadBig32(entry + 8);
    // The offset is tested first so that size - offset cannot wrap.
    if (offset > size || length != kInkGridTagBytes || length > size - offset) return nullptr;
    const uint8_t* tag = profile + offset;
    if (ReadBig32(tag) != kInkGridTagSignature || ReadBig32(tag + 4) != 0 || ReadBig32(tag + 8) != kInkGridPoints ||
        ReadBig32(tag + 12) != kChannels)
      return nullptr;
    return tag + kInkGridTagHeaderBytes;
  }
  return nullptr;
}

}  // namespace outside
