// Where a metafile page goes on the printer's page, as an application
// prints it: at its own physical size (its picture frame in 0.01 mm turned
// into device pixels with the device's resolution, one scale across and
// down), or, to fit, scaled evenly into the printable area and centred
// there.
//
// At its own size a page keeps its frame's offset as an application keeps
// its drawing's: measured from the printable area's corner, the origin of
// the printer DC an application draws on (and of the pages the spooler
// journals). A picture that would then run past the printable area's far
// edge moves back toward the paper's corner, as far as it needs to end at
// that edge but never further than the frame's offset from the paper's
// corner: a page as large as the paper (its frame from 0) lies on the
// paper as laid out, its margins measured from the paper's edges, and
// what it draws inside the printable area prints; a smaller picture (a
// drawing exported at its own bounds) prints whole, none of it in the
// unprintable margin. What lies beyond the printable area is cut off by
// the device.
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

// The page of a printer DC (HORZRES, VERTRES, PHYSICALOFFSETX/Y).
PageArea PageAreaOf(HDC hdc);

// The rectangle, in the DC's device pixels (the printable area's origin at
// 0, 0), that the picture frame of the metafile is played into.
RECT PlacePicture(HENHMETAFILE emf, const PageArea& area, bool fit);

// The same from a frame (0.01 mm, as the header keeps it).
RECT PlaceFrame(const RECTL& frame, const PageArea& area, bool fit);

}  // namespace zdprint
