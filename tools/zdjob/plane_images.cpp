// Plane rows and bitmaps from the job's blocks. JBIG planes are decoded
// with the project's own T.85 decoder as their rows are asked for.
#include "tools/zdjob/plane_images.h"

#include <cstring>

#include "tools/zdjob/t85_decoder.h"

namespace zdjob {

namespace {

uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The bytes of a row of the plane; FALSE with `error` when the plane is
// larger than the inspector shows.
bool RowBytesShown(const PlaneInfo& plane, uint32_t& rowBytes, std::string& error) {
  const uint64_t bytes = (uint64_t(plane.xd) + 7) / 8;
  if (plane.xd == 0 || plane.yd == 0 || bytes * plane.yd > kMaxPlaneBytes) {
    error = "a plane of " + std::to_string(plane.xd) + " x " + std::to_string(plane.yd) +
            " pixels is beyond what is shown";
    return false;
  }
  rowBytes = static_cast<uint32_t>(bytes);
  return true;
}

bool DecodeJbig(const std::vector<uint8_t>& data, const PlaneInfo& plane, const PlaneRow& row, std::string& error) {
  // A second image header at the start of the data would be taken for
  // stripe data by the printer.
  if (data.size() >= 8 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0 && Be32(&data[4]) == plane.xd) {
    error = "an image header inside the plane's data";
    return false;
  }
  T85Header header;
  if (!ReadT85Header(plane.imageHeader, header, error)) return false;
  return DecodeT85(header, data.data(), data.size(), row, error);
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

void TwoBitInkBeyondLevels::Row(uint32_t y, const uint8_t* row, size_t bytes) {
  if (y % 4 < 2 || y / 4 == lastLine_) return;
  for (size_t i = 0; i < bytes; ++i)
    if (row[i]) {
      lastLine_ = y / 4;
      ++lines_;
      return;
    }
}

bool ReadPlaneRows(const BlockBytes& read, const PlaneInfo& plane, const PlaneRow& row, std::string& error) {
  uint32_t rowBytes = 0;
  if (!RowBytesShown(plane, rowBytes, error)) return false;
  const uint64_t planeBytes = uint64_t(rowBytes) * plane.yd;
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
      const size_t room = planeBytes > data.size() ? planeBytes - data.size() : 0;
      n = block.length < room ? block.length : room;
    }
    const size_t at = data.size();
    data.resize(at + n);
    if (!read(block.dataOffset, n, data.data() + at)) {
      error = "a block beyond the end of the data";
      return false;
    }
  }
  if (plane.jbig) return DecodeJbig(data, plane, row, error);
  // Raw rows as the blocks hold them; a row cut short and the rows after
  // the data are white.
  std::vector<uint8_t> last(rowBytes, 0);
  for (uint32_t y = 0; y < plane.yd; ++y) {
    const size_t at = size_t(y) * rowBytes;
    if (at + rowBytes <= data.size()) {
      row(y, data.data() + at);
    } else {
      if (at < data.size()) memcpy(last.data(), data.data() + at, data.size() - at);
      row(y, last.data());
      if (at < data.size()) memset(last.data(), 0, rowBytes);
    }
  }
  return true;
}

bool DecodePlane(const BlockBytes& read, const PlaneInfo& plane, PlaneBitmap& out, std::string& error) {
  uint32_t rowBytes = 0;
  if (!RowBytesShown(plane, rowBytes, error)) return false;
  out.width = plane.xd;
  out.height = plane.yd;
  out.rowBytes = rowBytes;
  out.bits.assign(size_t(rowBytes) * plane.yd, 0);
  uint8_t* bits = out.bits.data();
  return ReadPlaneRows(
      read, plane, [bits, rowBytes](uint32_t y, const uint8_t* row) { memcpy(bits + size_t(y) * rowBytes, row, rowBytes); },
      error);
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

}  // namespace zdjob
