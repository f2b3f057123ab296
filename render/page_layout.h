// Placement of the logical page on the raster: the binding margin and the
// page offsets, the N-up cell of the page and its 180-degree turn, the
// manual two-sided side of the page, the mapping of drawing rectangles into
// device plane space, the dashed frames around N-up cells and the white fill
// of the band bitmap.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/types.h"

struct RenderPdev;

// ------------------------------------------------------------- page turns

// PageTurn (the DEVMODE word): the page is turned by 180 degrees when both
// of these bits are set.
inline constexpr WORD kPageTurnBits = 0x3;

// DuplexSide values of manual two-sided printing.
inline constexpr LONG kDuplexSideFront = 0x10000;
inline constexpr LONG kDuplexSideBack = 0x20000;

// How a drawing region is brought into device orientation, from the
// 180-degree turn (PageTurn) and the quarter turn (PageRotated).
enum RotationKind : DWORD {
  kRotationNone = 0,           // upright, not fed rotated: no transform
  kRotationTurnedAcross = 1,   // turned by 180 degrees and fed rotated
  kRotationTurned = 2,         // turned by 180 degrees only
  kRotationAcross = 3,         // fed rotated only
};

// TRUE when both turn bits of the record's PageTurn are set.
BOOL IsPageTurned(const RenderPdev* pdev);
// The rotation kind of the record's current page.
RotationKind GetRotationKind(const RenderPdev* pdev);

// ---------------------------------------------------- placement on the sheet

// The binding margin in device pixels (0 unless the margin is on) and, as a
// side effect, the device record's BindingEdge (0..4).
SHORT GetBindingMargin(RenderPdev* pdev);

// PageOffsetX and PageOffsetY of page `page` (counted from 1) from the
// binding edge, margin and shift. TRUE.
BOOL SetPageOffsets(RenderPdev* pdev, DWORD page);

// CellTurnCode of the sheet from NupOrder; at the first page of a sheet.
void SetCellTurnCode(RenderPdev* pdev);

// The cell order code of the current side (worked out once per record, while
// NupOrderCode is 0).
DWORD GetNupOrderCode(RenderPdev* pdev);

// The two turn bits of PageTurn for an N-up page.
void SetPageTurn(RenderPdev* pdev);

// CellOriginX and CellOriginY of the current page (after SetPageOffsets).
void SetCellOrigin(RenderPdev* pdev);

// The position of cell `index` (1 based; 0 is the last cell of the sheet)
// in page pixels.
void GetCellPosition(const RenderPdev* pdev, LONG index, LONG* x, LONG* y);

// The turn bits of the next page and, for manual two-sided printing, its
// DuplexSide.
void SetSideAndTurn(RenderPdev* pdev);

// The placement steps of a page start that follow the first page's
// SetSideAndTurn (which the caller runs when it is due): a new N-up sheet
// takes the page's orientation and cell turn, the binding edge is worked
// out again for N-up, then the page offsets and the cell origin are set and
// the page is counted on its sheet.
void PlacePageOnSheet(RenderPdev* pdev);

// ---------------------------------------------------------- device mapping

// Maps a drawing rectangle of the current page into device plane space
// (the cell, the page's turns and the resolution's line doubling); the
// first edges are kept at 0 or more where a turn mirrors them.
void MapRectToDevice(const RenderPdev* pdev, RECTL* rect);
// The same without keeping any edge at 0 or more.
void MapRectToDeviceUnclamped(const RenderPdev* pdev, RECTL* rect);

// ----------------------------------------------------------------- frames

// Dashed frames around the cells of an N-up sheet, drawn into a plane of the
// page (the black plane): one bit per pixel, two bits per pixel, and 300 dpi
// doubled to 600 both ways. `phase` starts the vertical dash pattern.
void FrameNupSheet(const RenderPdev* pdev, BYTE* plane, LONG phase);
void FrameNupSheet2Bit(const RenderPdev* pdev, BYTE* plane, LONG phase);
void FrameNupSheetDoubled(const RenderPdev* pdev, BYTE* plane, LONG phase);

// A dashed horizontal line from pixel `firstPixel` (0..7; 0..3 for two-bit
// pixels) of the byte at `line`, `length` pixels long, in the frame style
// of the record's DEVMODE. The two-bit form sets both bits of each pixel.
void DrawHorizontalDashes(const RenderPdev* pdev, BYTE* line, LONG length, LONG firstPixel);
void DrawHorizontalDashes2Bit(const RenderPdev* pdev, BYTE* line, LONG length, LONG firstPixel);
// A dashed vertical line: the `mask` bits of the byte at `first` and of the
// bytes below it, `rows` rows, the pattern starting at `phase`. In the
// two-bit band layout (RasterModeFlags bit 1) each row sets two raster
// lines and rows are four lines apart. Raster lines are BytesPerLine apart.
void DrawVerticalDashes(const RenderPdev* pdev, BYTE* first, LONG rows, LONG phase, BYTE mask);
void DrawVerticalDashes2Bit(const RenderPdev* pdev, BYTE* first, LONG rows, LONG phase, BYTE mask);

// ------------------------------------------------------------------- fill

// Fills the rectangle of the locked band bitmap with white (the colour is
// ignored). TRUE.
BOOL WhiteFillRect(SURFOBJ* surface, const RECTL* rect, ULONG color);
