// Placement of a metafile page on the printer's page.
#include "tools/zdprint/page_placement.h"

#include <cmath>

namespace zdprint {

PageArea PageAreaOf(HDC hdc) {
  PageArea a;
  a.dpiX = GetDeviceCaps(hdc, LOGPIXELSX);
  a.dpiY = GetDeviceCaps(hdc, LOGPIXELSY);
  a.width = GetDeviceCaps(hdc, HORZRES);
  a.height = GetDeviceCaps(hdc, VERTRES);
  a.offsetX = GetDeviceCaps(hdc, PHYSICALOFFSETX);
  a.offsetY = GetDeviceCaps(hdc, PHYSICALOFFSETY);
  return a;
}

namespace {

// The start of a picture of `size` pixels along one side of the printable
// area (`extent` pixels, `margin` of them before it on the paper) whose
// frame starts `offset` pixels from the reference device's origin: the
// offset from the printable area's corner, moved back as far as the
// printable area's far edge needs, but no further than the same offset from
// the paper's corner.
double PictureStart(double offset, double size, int extent, int margin) {
  return std::fmax(offset - margin, std::fmin(offset, extent - size));
}

}  // namespace

RECT PlaceFrame(const RECTL& frame, const PageArea& area, bool fit) {
  // The frame's size in device pixels at its own physical size.
  const double w = (static_cast<double>(frame.right) - frame.left) * area.dpiX / 2540.0;
  const double h = (static_cast<double>(frame.bottom) - frame.top) * area.dpiY / 2540.0;
  // A frame beyond any paper (more than 10 m a side) is not placed either.
  constexpr double kLargestInches = 10000 / 25.4;
  if (!(w > 0) || !(h > 0) || area.dpiX <= 0 || area.dpiY <= 0 || w > kLargestInches * area.dpiX ||
      h > kLargestInches * area.dpiY) {
    // No usable frame: the printable area.
    return RECT{0, 0, area.width, area.height};
  }
  if (fit && area.width > 0 && area.height > 0) {
    const double scale = std::fmin(area.width / w, area.height / h);
    const double sw = w * scale, sh = h * scale;
    const LONG left = static_cast<LONG>(std::lround((area.width - sw) / 2));
    const LONG top = static_cast<LONG>(std::lround((area.height - sh) / 2));
    return RECT{left, top, left + static_cast<LONG>(std::lround(sw)), top + static_cast<LONG>(std::lround(sh))};
  }
  // An offset beyond any paper counts as the paper's own edge.
  const double fx = frame.left * area.dpiX / 2540.0, fy = frame.top * area.dpiY / 2540.0;
  const double x = std::fabs(fx) > kLargestInches * area.dpiX ? -area.offsetX : PictureStart(fx, w, area.width, area.offsetX);
  const double y = std::fabs(fy) > kLargestInches * area.dpiY ? -area.offsetY : PictureStart(fy, h, area.height, area.offsetY);
  const LONG left = static_cast<LONG>(std::lround(x)), top = static_cast<LONG>(std::lround(y));
  return RECT{left, top, left + static_cast<LONG>(std::lround(w)), top + static_cast<LONG>(std::lround(h))};
}

RECT PlacePicture(HENHMETAFILE emf, const PageArea& area, bool fit) {
  ENHMETAHEADER header{};
  if (!GetEnhMetaFileHeader(emf, sizeof header, &header)) return RECT{0, 0, area.width, area.height};
  return PlaceFrame(header.rclFrame, area, fit);
}

}  // namespace zdprint
