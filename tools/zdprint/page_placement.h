// Where a metafile page goes on the printer's page, as an application
// prints an enhanced metafile: at its own physical size (its picture frame
// in 0.01 mm turned into device pixels with the device's resolution, one
// scale across and down), its frame's top-left corner on the paper's
// top-left corner; or, to fit, scaled evenly into the printable area and
// centred there. What lies beyond the page is cut off by the device.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/emf.h"

namespace zdprint {

// The device's page: resolution, printable area and its offset on the paper.
struct PageArea {
  int dpiX = 0, dpiY = 0;      // device pixels per inch
  int width = 0, height = 0;   // printable area in device pixels
  int offsetX = 0, offsetY = 0;  // printable area's top-left corner on the paper
};

// The page of a printer DC (GETPRINTINGOFFSET for the offset).
PageArea PageAreaOf(HDC hdc);

// The rectangle, in the DC's device pixels (the printable area's origin at
// 0, 0), that the picture frame of the metafile is played into.
RECT PlacePicture(HENHMETAFILE emf, const PageArea& area, bool fit);

// The same from a frame (0.01 mm, as the header keeps it).
RECT PlaceFrame(const RECTL& frame, const PageArea& area, bool fit);

}  // namespace zdprint
