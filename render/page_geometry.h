// Where the page lies on the paper and how large it is in device pixels,
// worked out once per device record from its DEVMODE and the model's
// paper rows.
#pragma once

#include <stddef.h>

#include "platform/base/types.h"

struct RenderPdev;

// PaperGeometry flags.
#define PAPER_GEOMETRY_USER_SIZE 0x0001  // size from dmPaperWidth and dmPaperLength
#define PAPER_GEOMETRY_TURNED_180 0x0002  // the page is printed turned by 180 degrees
#define PAPER_GEOMETRY_FED_TURNED 0x0020  // the paper is fed turned

// The geometry of one paper row, in dots at 300 dpi.
struct PaperGeometry {
  SHORT Code;  // paper code; 263 or 264 for a size from the DEVMODE
  SHORT Flags;
  SHORT PaperWidth;
  SHORT PaperLength;
  SHORT PrintableWidth;
  SHORT PrintableLength;
  SHORT MarginX;
  SHORT MarginY;
  SHORT LandPrintableWidth;
  SHORT LandPrintableLength;
  SHORT LandMarginX;
  SHORT LandMarginY;
};
static_assert(sizeof(PaperGeometry) == 24);

// The printable area of a paper in 0.01 mm.
struct PrintableAreaRecord {
  SHORT Code;
  LONG PrintableWidth;
  LONG PrintableLength;
};

// The row of `code` of the driver's model into `paper` and `area`. 1, or 0
// when the driver name has no model record. Codes 263 and 264 take the
// model's custom-size row with the largest user size; `finisher` chooses
// the user-size range of an installed finisher.
INT LookupPaperGeometry(LPCWSTR driverName, INT code, BOOL finisher, PaperGeometry* paper,
                        PrintableAreaRecord* area);
// Sizes a user-size PaperGeometry from the DEVMODE's dmPaperWidth and
// dmPaperLength.
void ApplyUserSizeGeometry(RenderPdev* pdev, PaperGeometry* paper, PrintableAreaRecord* area);
// The whole page geometry of the device record. 1, or 0 when a paper row
// cannot be had.
INT BuildPageGeometry(RenderPdev* pdev);
// Turns the document paper for the page's orientation.
void ApplyOrientationStep(RenderPdev* pdev);

// Conversions, integer arithmetic cut toward zero.
inline LONG Mm10ToDots300(LONG v) { return v * 300 / 254; }
inline LONG Dots300ToMm100(LONG v) { return v * 254 / 30; }
