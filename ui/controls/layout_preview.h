// The layout preview (VEKLAYOUTPREVIEW_CTL): how the pages of a job land on
// the output sheet. The control keeps a LayoutPreviewState that only its
// private messages (sent by the feed below) and its developer menu change;
// it draws pages per sheet with their numbers and order, booklets and
// posters. The feed turns a sheet's working DEVMODE into those messages and
// keeps the paper text (item 31) and the settings summary (item 32).
//
// Every division of the drawing's geometry is guarded: a zero paper, a zero
// grid or a control too small to hold a sheet draws the sunken frame alone.
#pragma once

#include <vector>

#include "interfaces/ui_controls.h"
#include "platform/base/types.h"
#include "platform/window/window.h"
#include "resources/dialog_ids.h"

struct SheetContext;

// ---- The control's messages (wParam / lParam as noted; each returns 0).
// The LPM_* messages and LayoutPreviewState: interfaces/ui_controls.h.

// A row of the N-up table, or one built from a columns x rows grid code.
struct NupRow {
  SHORT pages, orientation, turned, columns, rows;
};

// The row for a grid code (below 256 a page count looked up with the
// orientation, else columns x 256 + rows); FALSE when there is none or the
// grid has no column or no row.
BOOL FindNupRow(INT gridCode, INT orientation, NupRow* row);

// The 1-based page number of the cell in row i, column j.
INT LayoutPageNumber(const NupRow& row, INT order, INT i, INT j);

// The way the order arrow's head points.
enum class NupArrow { Up, Down, Left, Right };

struct NupCell {
  RECT page;   // the logical page: (x, y, x + pw, y + ph)
  INT number;  // its page number
  INT row, column;
};

// Everything the N-up drawing places, in client pixels.
struct NupGeometry {
  NupRow row;
  LONG ratio;  // the normalisation factor (x 100)
  LONG scale;  // tenths of a millimetre (x 100) per pixel
  INT corner;  // turned-up corner of a two-sided sheet: 0 bottom-right, 1 bottom-left, 2 top-right
  RECT sheet;  // left, top, x1, y1 of the whole sheet
  LONG margin;  // binding margin in pixels
  INT gutterDepth;
  RECT pageArea;  // the sheet less the binding margin: left, top, left + W', top + H'
  LONG cellWidth, cellHeight, leftoverWidth, leftoverHeight, pageWidth, pageHeight;
  std::vector<NupCell> cells;  // rows top to bottom, each left to right
  BOOL numbered;               // numbers and the order arrow are drawn
  POINT arrow[4];
  INT arrowPoints;
  NupArrow head;
  POINT staple[2];
  std::vector<POINT> holes;  // top-left corners of the 6 x 6 punch holes
};

// The N-up geometry of state in a client area of width x height, numbers
// on as when the parent gives a font. FALSE when a size to divide by is
// zero (or negative): then only the frame is drawn.
BOOL ComputeNupGeometry(const LayoutPreviewState& state, LONG width, LONG height, BOOL font, NupGeometry* out);

// The four pens of one paint: black, highlight, shadow, face.
struct PreviewPens {
  HPEN black, highlight, shadow, face;
};

void DrawNupPreview(HWND hwnd, HDC dc, const LayoutPreviewState& state, const RECT& client, const PreviewPens& pens);
void DrawBookletPreview(HWND hwnd, HDC dc, const LayoutPreviewState& state, const RECT& client,
                        const PreviewPens& pens);
void DrawPosterPreview(HWND hwnd, HDC dc, const LayoutPreviewState& state, const RECT& client,
                       const PreviewPens& pens);
void DrawPosterMarks(HDC dc, const LayoutPreviewState& state, LONG left, LONG top, LONG width, LONG height);

// Booklet geometry (kept apart from the drawing so that tests can hold it).
struct BookletGeometry {
  INT kind;          // 1 portrait, 2 portrait 2-up, 3 landscape, 4 landscape 2-up
  BOOL verticalSpine;
  LONG ratio, scale;
  LONG spreadWidth, spreadHeight;  // Lh, Lv
  INT angle;                       // fold angle in degrees
  INT sheets, step;                // sheets of the stack and their offset
  LONG left, top;                  // B, C
};
BOOL ComputeBookletGeometry(const LayoutPreviewState& state, LONG width, LONG height, BookletGeometry* out);

struct PosterGeometry {
  INT columns, rows;
  LONG ratio, scale;
  RECT area;           // the poster area in pixels
  LONG pictureWidth, pictureHeight;  // v, u
  LONG pictureLeft, pictureTop;      // x, y
};
BOOL ComputePosterGeometry(const LayoutPreviewState& state, LONG width, LONG height, PosterGeometry* out);

// sin(d) x 10000, rounded, d = 0..90.
INT PreviewSine(INT degrees);

// ---- The feed (a page of the sheet, its working DEVMODE).

void UpdateLayoutPreview(HWND page, SheetContext* sheet);
void UpdatePaperSizeText(HWND page, SheetContext* sheet);
// Flag bits: 1 paper, source and media lines; 4 colour line; 2 quality line.
void UpdateSettingsSummary(HWND page, SheetContext* sheet, INT flags);
BOOL IsSheetPortrait(const SheetContext* sheet);

// The texts the helpers write, for callers that want them without a page.
void FormatPaperText(SheetContext* sheet, BOOL defaultForUnknown, LPWSTR out, INT outChars);
void FormatSettingsSummary(SheetContext* sheet, INT flags, LPWSTR out, INT outChars);
