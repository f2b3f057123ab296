// Plane bitmaps from the job's blocks. JBIG planes are decoded with jbigkit
// (GPL-2+), which only this tool links.
#include "tools/zdjob/plane_images.h"

#include <cstring>

extern "C" {
#include <jbig.h>
}

namespace zdjob {

namespace {

uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool Allocate(const PlaneInfo& plane, PlaneBitmap& out, std::string& error) {
  uint64_t rowBytes = (uint64_t(plane.xd) + 7) / 8;
  if (plane.xd == 0 || plane.yd == 0 || rowBytes * plane.yd > kMaxPlaneBytes) {
    error = "a plane of " + std::to_string(plane.xd) + " x " + std::to_string(plane.yd) +
            " pixels is beyond what is shown";
    return false;
  }
  out.width = plane.xd;
  out.height = plane.yd;
  out.rowBytes = static_cast<uint32_t>(rowBytes);
  out.bits.assign(rowBytes * plane.yd, 0);
  return true;
}

bool DecodeJbig(const std::vector<uint8_t>& data, const PlaneInfo& plane, PlaneBitmap& out, std::string& error) {
  // A second image header at the start of the data would be taken for
  // stripe data by the printer.
  if (data.size() >= 8 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0 && Be32(&data[4]) == plane.xd) {
    error = "an image header inside the plane's data";
    return false;
  }
  std::vector<uint8_t> stream(plane.imageHeader, plane.imageHeader + sizeof plane.imageHeader);
  stream.insert(stream.end(), data.begin(), data.end());
  jbg_dec_state state;
  jbg_dec_init(&state);
  jbg_dec_maxsize(&state, plane.xd, plane.yd);
  size_t used = 0;
  int rc = jbg_dec_in(&state, stream.data(), stream.size(), &used);
  bool ok = false;
  if (rc == JBG_EOK) {
    if (used != stream.size()) {
      error = "the data go on for " + std::to_string(stream.size() - used) + " bytes after the header's " +
              std::to_string(plane.yd) + " lines";
    } else if (jbg_dec_getwidth(&state) != plane.xd || jbg_dec_getheight(&state) != plane.yd) {
      error = "the data change the image to " + std::to_string(jbg_dec_getwidth(&state)) + " x " +
              std::to_string(jbg_dec_getheight(&state)) + " pixels";
    } else {
      const unsigned char* image = jbg_dec_getimage(&state, 0);
      if (image && jbg_dec_getsize(&state) == out.bits.size()) {
        memcpy(out.bits.data(), image, out.bits.size());
        ok = true;
      } else {
        error = "the decoder gave no image of the header's size";
      }
    }
  } else if (rc == JBG_EAGAIN) {
    error = "the data end before the header's " + std::to_string(plane.yd) + " lines are complete";
  } else {
    error = std::string("the data do not decode: ") + jbg_strerror(rc);
  }
  jbg_dec_free(&state);
  return ok;
}

}  // namespace

PlaneLevels TwoBitLevels(const PlaneBitmap& raster) {
  PlaneLevels out;
  out.width = raster.width;
  out.height = raster.height / 4;
  out.levels.assign(size_t(out.width) * out.height, 0);
  for (uint32_t y = 0; y < out.height; ++y) {
    for (uint32_t x = 0; x < out.width; ++x)
      out.levels[size_t(y) * out.width + x] =
          uint8_t((raster.Ink(x, 4 * y) ? 1 : 0) | (raster.Ink(x, 4 * y + 1) ? 2 : 0));
  }
  return out;
}

uint32_t TwoBitLinesInkedBeyondLevels(const PlaneBitmap& raster) {
  uint32_t lines = 0;
  for (uint32_t y = 0; y + 2 < raster.height; y += 4) {
    bool inked = false;
    for (uint32_t row = y + 2; row < y + 4 && row < raster.height && !inked; ++row) {
      const uint8_t* bits = raster.bits.data() + size_t(row) * raster.rowBytes;
      for (uint32_t i = 0; i < raster.rowBytes && !inked; ++i) inked = bits[i] != 0;
    }
    lines += inked;
  }
  return lines;
}

bool DecodePlane(const uint8_t* job, size_t size, const PlaneInfo& plane, PlaneBitmap& out, std::string& error) {
  return DecodePlane(
      [job, size](size_t offset, size_t n, uint8_t* to) {
        if (offset > size || n > size - offset) return false;
        memcpy(to, job + offset, n);
        return true;
      },
      plane, out, error);
}

bool DecodePlane(const BlockBytes& read, const PlaneInfo& plane, PlaneBitmap& out, std::string& error) {
  if (!Allocate(plane, out, error)) return false;
  std::vector<uint8_t> data;
  for (const RasterBlock& block : plane.blocks) {
    size_t n = block.length;
    if (plane.jbig) {
      if (data.size() + block.length > kMaxPlaneBytes) {
        error = "more JBIG data than any plane of this size needs";
        return false;
      }
    } else {
      // Raw lines in order; what lies beyond the header's height is not shown.
      size_t room = out.bits.size() > data.size() ? out.bits.size() - data.size() : 0;
      n = block.length < room ? block.length : room;
    }
    const size_t at = data.size();
    data.resize(at + n);
    if (!read(block.dataOffset, n, data.data() + at)) {
      error = "a block beyond the end of the data";
      return false;
    }
  }
  if (plane.jbig) return DecodeJbig(data, plane, out, error);
  if (!data.empty()) memcpy(out.bits.data(), data.data(), data.size());
  return true;
}

}  // namespace zdjob
