// The inked rows of the page planes (RenderPdev::PlaneInkedRows): every
// drawing that writes into a plane widens the plane's rows first, and the
// page's output reads, and its clearing writes, only the rows inside. A
// page that draws nothing takes none of the planes' memory.
#pragma once

#include "render/render_pdev.h"

// Plane `plane`'s rows [top, bottom) are about to be written (rows before 0
// count from 0; an empty range changes nothing).
inline void MarkInkedRows(RenderPdev* pdev, int plane, long long top, long long bottom) {
  if (plane < 0 || plane >= kPlaneCount) return;
  constexpr long long kLastRow = 0x7FFFFFFF;
  if (top < 0) top = 0;
  if (bottom > kLastRow) bottom = kLastRow;
  if (top >= bottom) return;
  InkedRows& r = pdev->PlaneInkedRows[plane];
  if (r.Top >= r.Bottom) {
    r.Top = static_cast<LONG>(top);
    r.Bottom = static_cast<LONG>(bottom);
    return;
  }
  if (top < r.Top) r.Top = static_cast<LONG>(top);
  if (bottom > r.Bottom) r.Bottom = static_cast<LONG>(bottom);
}

// The same rows of every plane.
inline void MarkInkedRowsOfAllPlanes(RenderPdev* pdev, long long top, long long bottom) {
  for (int plane = 0; plane < kPlaneCount; ++plane) MarkInkedRows(pdev, plane, top, bottom);
}

// Rows [top, bottom) of the plane that are inked (Top >= Bottom when none).
inline InkedRows WithinInkedRows(const RenderPdev* pdev, int plane, LONG top, LONG bottom) {
  const InkedRows& inked = pdev->PlaneInkedRows[plane];
  return InkedRows{top > inked.Top ? top : inked.Top, bottom < inked.Bottom ? bottom : inked.Bottom};
}

// The plane's inked rows within its first `rows` rows (Top == Bottom when
// none).
inline InkedRows InkedRowsWithin(const RenderPdev* pdev, int plane, DWORD rows) {
  InkedRows r = pdev->PlaneInkedRows[plane];
  if (r.Top < 0) r.Top = 0;
  if (static_cast<unsigned long>(r.Bottom) > rows) r.Bottom = static_cast<LONG>(rows);
  if (r.Top >= r.Bottom) r = InkedRows{0, 0};
  return r;
}

// The rows all four planes have inked (cyan, magenta, yellow and black at
// once), within the first `rows`.
inline InkedRows RowsInkedInEveryPlane(const RenderPdev* pdev, DWORD rows) {
  InkedRows all = InkedRowsWithin(pdev, 0, rows);
  for (int plane = 1; plane < kPlaneCount; ++plane) {
    const InkedRows r = InkedRowsWithin(pdev, plane, rows);
    if (r.Top > all.Top) all.Top = r.Top;
    if (r.Bottom < all.Bottom) all.Bottom = r.Bottom;
  }
  if (all.Top >= all.Bottom) all = InkedRows{0, 0};
  return all;
}
