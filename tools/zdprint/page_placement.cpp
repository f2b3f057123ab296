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
  POINT offset{0, 0};
  if (Escape(hdc, GETPRINTINGOFFSET, 0, nullptr, &offset) > 0) {
    a.offsetX = offset.x;
    a.offsetY = offset.y;
  } else {
    a.offsetX = GetDeviceCaps(hdc, PHYSICALOFFSETX);
    a.offsetY = GetDeviceCaps(hdc, PHYSICALOFFSETY);
  }
  return a;
}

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
  const LONG left = -area.offsetX, top = -area.offsetY;
  return RECT{left, top, left + static_cast<LONG>(std::lround(w)), top + static_cast<LONG>(std::lround(h))};
}

RECT PlacePicture(HENHMETAFILE emf, const PageArea& area, bool fit) {
  ENHMETAHEADER header{};
  if (!GetEnhMetaFileHeader(emf, sizeof header, &header)) return RECT{0, 0, area.width, area.height};
  return PlaceFrame(header.rclFrame, area, fit);
}

}  // namespace zdprint
