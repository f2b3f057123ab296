// Inside the drawing functions: the DC's drawing state, the GDI objects
// behind the handles, regions and the helpers the drawing files share.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gdi/dc_draw.h"

namespace platform::draw {

// An affine transform with the XFORM convention:
//   x' = x * m11 + y * m21 + dx,  y' = x * m12 + y * m22 + dy.
struct Matrix {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  static Matrix From(const XFORM& x) { return Matrix{x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy}; }
  XFORM ToXform() const {
    return XFORM{static_cast<FLOAT>(m11), static_cast<FLOAT>(m12), static_cast<FLOAT>(m21),
                 static_cast<FLOAT>(m22), static_cast<FLOAT>(dx),  static_cast<FLOAT>(dy)};
  }
  // This transform followed by `b`.
  Matrix Then(const Matrix& b) const {
    return Matrix{m11 * b.m11 + m12 * b.m21,           m11 * b.m12 + m12 * b.m22,
                  m21 * b.m11 + m22 * b.m21,           m21 * b.m12 + m22 * b.m22,
                  dx * b.m11 + dy * b.m21 + b.dx,      dx * b.m12 + dy * b.m22 + b.dy};
  }
  double Det() const { return m11 * m22 - m12 * m21; }
  bool Invert(Matrix& result) const {
    double d = Det();
    if (d == 0 || !std::isfinite(d)) return false;
    Matrix out;
    out.m11 = m22 / d;
    out.m12 = -m12 / d;
    out.m21 = -m21 / d;
    out.m22 = m11 / d;
    out.dx = (m21 * dy - m22 * dx) / d;
    out.dy = (m12 * dx - m11 * dy) / d;
    result = out;
    return true;
  }
  void Apply(double x, double y, double& ox, double& oy) const {
    ox = x * m11 + y * m21 + dx;
    oy = x * m12 + y * m22 + dy;
  }
  // A vector (no translation).
  void ApplyVec(double x, double y, double& ox, double& oy) const {
    ox = x * m11 + y * m21;
    oy = x * m12 + y * m22;
  }
};

// A point in device pixels (fractions kept until the 28.4 conversion).
struct DPoint {
  double x = 0, y = 0;
};

// A region in device pixels: bands of rows, each a list of spans
// [x0, x1). Bands are sorted, do not overlap and have spans.
struct Region {
  struct Band {
    LONG top = 0, bottom = 0;
    std::vector<std::pair<LONG, LONG>> spans;
  };
  std::vector<Band> bands;

  static Region FromRect(const RECTL& r);
  static Region FromRects(const RECTL* rects, size_t n);
  bool Empty() const { return bands.empty(); }
  RECTL Bounds() const;
  std::vector<RECTL> Rects() const;
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int Complexity() const;
  void Offset(LONG x, LONG y);
  bool Contains(LONG x, LONG y) const;
  // RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF.
  static Region Combine(const Region& a, const Region& b, int mode);
  // The pixels whose centres lie inside the polygons (ALTERNATE or WINDING).
  // within: only the pixels inside it (a clip reaches no farther than the
  // device), so a huge polygon costs the rows of the device only.
  static Region FromPolygons(const std::vector<std::vector<DPoint>>& polys, int fillMode,
                             const RECTL* within = nullptr);
  // The region taken through a transform: each rectangle's corners mapped
  // (a rotation gives the rectangles' bounding boxes).
  Region Transformed(const Matrix& m) const;
};

enum class ObjKind { Pen, ExtPen, Brush, Font, Region, Bitmap };

struct GdiObject {
  ObjKind kind = ObjKind::Pen;
  bool stock = false;
  int stockIndex = -1;
  // Pens (LOGPEN / EXTLOGPEN).
  DWORD penStyle = PS_SOLID;
  DWORD penWidth = 0;
  COLORREF color = 0;  // pens and brushes
  UINT brushStyle = BS_SOLID;
  ULONG_PTR hatch = 0;  // HS_* of hatched brushes and pens
  std::vector<DWORD> styleEntries;
  // Brushes with a pattern, and bitmaps.
  DcBitmap bitmap;
  WORD bitsPixel = 0;    // bitmaps: as created
  bool dcBrush = false;  // the stock DC_BRUSH / DC_PEN
  // Fonts.
  LOGFONTW logFont{};
  // Regions.
  Region region;
};

HGDIOBJ AddObject(std::shared_ptr<GdiObject> obj);
std::shared_ptr<GdiObject> FindObject(HGDIOBJ h);
std::shared_ptr<GdiObject> FindObject(HGDIOBJ h, ObjKind kind);
HGDIOBJ StockHandle(int index);

enum class PathState { None, Open, Closed };

// The most points one drawing call or one path holds, curves flattened
// included: a call that would take more fails (ERROR_NOT_ENOUGH_MEMORY).
constexpr size_t kMaxPathPoints = size_t(1) << 22;

// The attributes SaveDC keeps.
struct DcAttrs {
  int mapMode = MM_TEXT;
  POINTL wndOrg{0, 0}, vpOrg{0, 0};
  SIZEL wndExt{1, 1}, vpExt{1, 1};
  int graphicsMode = GM_COMPATIBLE;
  // The graphics mode whose rule turns text's glyphs (0: graphicsMode's):
  // a metafile's text record keeps the mode it was recorded in.
  int textGlyphMode = 0;
  Matrix world;
  COLORREF textColor = 0, bkColor = 0x00FFFFFF;
  int bkMode = OPAQUE;
  UINT textAlign = TA_LEFT | TA_TOP | TA_NOUPDATECP;
  int charExtra = 0;
  int rop2 = R2_COPYPEN;
  int polyFillMode = ALTERNATE;
  int stretchMode = BLACKONWHITE;
  POINTL brushOrg{0, 0};
  FLOAT miterLimit = 10.0f;
  int arcDirection = AD_COUNTERCLOCKWISE;
  COLORREF dcBrushColor = 0x00FFFFFF, dcPenColor = 0;
  POINTL cur{0, 0};  // logical
  HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr;
  std::shared_ptr<GdiObject> penObj, brushObj, fontObj;
  std::optional<Region> clip;  // device pixels; none: no clip
  // The path bracket: points in device pixels with PT_* types.
  PathState pathState = PathState::None;
  std::vector<DPoint> pathPoints;
  std::vector<BYTE> pathTypes;
  bool figureOpen = false;  // the last figure of the path can be continued
};

}  // namespace platform::draw

namespace platform {

struct DcDrawState {
  DcDeviceInfo info;
  draw::DcAttrs a;
  std::vector<draw::DcAttrs> saved;
};

}  // namespace platform

namespace platform::draw {

// The DC's state (capture DCs and printer DCs); NULL with
// ERROR_INVALID_HANDLE for a handle that is not a DC.
DcDrawState* StateOf(HDC hdc);
// Hands one op to the DC (the capture DC keeps it).
BOOL Submit(HDC hdc, const DeviceOp& op);

// The logical-to-device transform and the device point of a logical one.
Matrix LogicalToDevice(const DcAttrs& a);
DPoint ToDevice(const DcAttrs& a, double x, double y);
LONG RoundL(double v);
FIX ToFix(double v);

// The DC's clip as an op carries it.
DcRegion OpClip(const DcDrawState& s);
// The brush of an op from a brush object, with the DC's colours.
DcBrush MakeBrush(const DcAttrs& a, const std::shared_ptr<GdiObject>& brush);
// The fill mix of the DC (background R2_NOP for a transparent background).
MIX FillMix(const DcAttrs& a, const DcBrush& b);
// The selected pen for the device.
DcPen MakePen(const DcAttrs& a);

// Builds a DcBitmap of a packed or split DIB (header, colours, bits). False
// for a header or size it cannot read. Rows are turned top-down.
bool DibToBitmap(const BITMAPINFO* bmi, size_t infoSize, const void* bits, size_t bitsSize, UINT usage,
                 DcBitmap& out, LONG* heightOut = nullptr);
// The size of the header, masks and colour table of a DIB; 0 when
// unreadable. infoSize: the bytes readable at bmi (SIZE_MAX when the caller
// vouches for the header).
size_t DibInfoSize(const BITMAPINFO* bmi, UINT usage, size_t infoSize = SIZE_MAX);

// The DIB calls with the sizes of the header block and of the bits known
// (a metafile record's): nothing is read past either. The public calls
// take the header's own sizes as true.
int StretchDIBitsSized(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                       int SrcWidth, int SrcHeight, const VOID* lpBits, size_t bitsSize, const BITMAPINFO* lpbmi,
                       size_t infoSize, UINT iUsage, DWORD rop);
int SetDIBitsToDeviceSized(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                           UINT cLines, const VOID* lpvBits, size_t bitsSize, const BITMAPINFO* lpbmi,
                           size_t infoSize, UINT ColorUse);
HBRUSH CreateDIBPatternBrushSized(const VOID* lpPackedDIB, size_t size, UINT iUsage);
// The graphics mode by whose rule the next texts turn their glyphs (by the
// escapement in GM_COMPATIBLE, by the orientation in GM_ADVANCED); 0: the
// DC's own. The old one is given back.
int SetTextGlyphMode(HDC hdc, int mode);

}  // namespace platform::draw
