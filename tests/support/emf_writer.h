// Builds enhanced-metafile bytes record by record for the playback tests:
// the header first, then the records in the order they are added, then the
// end-of-file record, with the header's byte, record and handle counts
// filled in by Finish. The layouts are written out field by field here (not
// through the platform's record structs), so a fault in those structs shows
// up as a test failure instead of being shared by the writer and the player.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zdtest {

struct EmfPoint {
  int32_t x, y;
};

struct EmfRect {
  int32_t left, top, right, bottom;
};

class EmfWriter {
 public:
  // frame: the picture frame in 0.01 mm; device: the reference device in
  // pixels; millimeters: its size in millimetres. The default is an A4
  // page on a 600-dpi reference device.
  EmfWriter();
  EmfWriter(EmfRect frame, int32_t deviceCx, int32_t deviceCy, int32_t mmCx, int32_t mmCy);

  // Any record: its type and the bytes after the 8-byte type and size (padded to 4 bytes).
  EmfWriter& Raw(uint32_t type, const std::string& payload);
  // A record of 32-bit words after type and size.
  EmfWriter& Words(uint32_t type, const std::vector<uint32_t>& words);

  // State.
  EmfWriter& SetMapMode(uint32_t mode) { return Words(17, {mode}); }
  EmfWriter& SetWindowExtEx(int32_t cx, int32_t cy) { return Words(9, {U(cx), U(cy)}); }
  EmfWriter& SetWindowOrgEx(int32_t x, int32_t y) { return Words(10, {U(x), U(y)}); }
  EmfWriter& SetViewportExtEx(int32_t cx, int32_t cy) { return Words(11, {U(cx), U(cy)}); }
  EmfWriter& SetViewportOrgEx(int32_t x, int32_t y) { return Words(12, {U(x), U(y)}); }
  EmfWriter& SetBkMode(uint32_t mode) { return Words(18, {mode}); }
  EmfWriter& SetPolyFillMode(uint32_t mode) { return Words(19, {mode}); }
  EmfWriter& SetROP2(uint32_t rop2) { return Words(20, {rop2}); }
  EmfWriter& SetStretchBltMode(uint32_t mode) { return Words(21, {mode}); }
  EmfWriter& SetTextAlign(uint32_t align) { return Words(22, {align}); }
  EmfWriter& SetTextColor(uint32_t colorref) { return Words(24, {colorref}); }
  EmfWriter& SetBkColor(uint32_t colorref) { return Words(25, {colorref}); }
  EmfWriter& SaveDC() { return Words(33, {}); }
  EmfWriter& RestoreDC(int32_t relative) { return Words(34, {U(relative)}); }
  // The transform as eM11, eM12, eM21, eM22, eDx, eDy.
  EmfWriter& SetWorldTransform(const float xf[6]);
  EmfWriter& ModifyWorldTransform(const float xf[6], uint32_t mode);
  EmfWriter& SetMiterLimit(float limit);

  // Objects. Indexes are the metafile's handle-table slots (1 and up).
  EmfWriter& CreatePen(uint32_t index, uint32_t style, int32_t width, uint32_t colorref);
  EmfWriter& ExtCreatePen(uint32_t index, uint32_t style, uint32_t width, uint32_t brushStyle, uint32_t colorref,
                          const std::vector<uint32_t>& dashes = {});
  EmfWriter& CreateBrushIndirect(uint32_t index, uint32_t style, uint32_t colorref, uint32_t hatch);
  // A 1-bpp pattern brush (8x8) from its rows, top row first.
  EmfWriter& CreateMonoPatternBrush(uint32_t index, const uint8_t rows[8]);
  // The orientation is the escapement unless given.
  EmfWriter& ExtCreateFontIndirectW(uint32_t index, int32_t height, int32_t weight, bool italic,
                                    const std::u16string& face, int32_t escapement = 0,
                                    std::optional<int32_t> orientation = std::nullopt);
  EmfWriter& SelectObject(uint32_t index) { return Words(37, {index}); }
  EmfWriter& DeleteObject(uint32_t index) { return Words(40, {index}); }

  // Drawing.
  EmfWriter& MoveToEx(int32_t x, int32_t y) { return Words(27, {U(x), U(y)}); }
  EmfWriter& LineTo(int32_t x, int32_t y) { return Words(54, {U(x), U(y)}); }
  EmfWriter& Rectangle(EmfRect r) { return Words(43, {U(r.left), U(r.top), U(r.right), U(r.bottom)}); }
  EmfWriter& Ellipse(EmfRect r) { return Words(42, {U(r.left), U(r.top), U(r.right), U(r.bottom)}); }
  // type: 2 POLYBEZIER, 3 POLYGON, 4 POLYLINE, 5 POLYBEZIERTO, 6 POLYLINETO.
  EmfWriter& Poly(uint32_t type, const std::vector<EmfPoint>& points);
  // The 16-bit forms: 85 POLYBEZIER16 ... 89 POLYLINETO16.
  EmfWriter& Poly16(uint32_t type, const std::vector<EmfPoint>& points);
  // 8 POLYPOLYGON or 7 POLYPOLYLINE.
  EmfWriter& PolyPoly(uint32_t type, const std::vector<std::vector<EmfPoint>>& polys);
  EmfWriter& BeginPath() { return Words(59, {}); }
  EmfWriter& EndPath() { return Words(60, {}); }
  EmfWriter& CloseFigure() { return Words(61, {}); }
  EmfWriter& AbortPath() { return Words(68, {}); }
  EmfWriter& FillPath() { return Words(62, {0, 0, 0, 0}); }
  EmfWriter& StrokeAndFillPath() { return Words(63, {0, 0, 0, 0}); }
  EmfWriter& StrokePath() { return Words(64, {0, 0, 0, 0}); }
  EmfWriter& SelectClipPath(uint32_t mode) { return Words(67, {mode}); }
  EmfWriter& IntersectClipRect(EmfRect r) { return Words(30, {U(r.left), U(r.top), U(r.right), U(r.bottom)}); }
  EmfWriter& ExcludeClipRect(EmfRect r) { return Words(29, {U(r.left), U(r.top), U(r.right), U(r.bottom)}); }
  // A region of rectangles in device units of the reference device; no
  // rectangles and mode RGN_COPY (5) selects the whole surface.
  EmfWriter& ExtSelectClipRgn(const std::vector<EmfRect>& rects, uint32_t mode);
  // ETO_* options; dx empty: none given; recorded in graphicsMode (GM_*).
  EmfWriter& ExtTextOutW(int32_t x, int32_t y, const std::u16string& text, uint32_t options = 0,
                         EmfRect rect = {0, 0, 0, 0}, const std::vector<int32_t>& dx = {},
                         uint32_t graphicsMode = 1);
  // A 24-bit bottom-up picture of width x height, pixels as 0x00RRGGBB rows top row first.
  EmfWriter& StretchDIBits24(EmfRect dest, int32_t width, int32_t height, const std::vector<uint32_t>& pixels,
                             uint32_t rop = 0x00CC0020);
  // Bitmap records with their header block and bits as given (any header,
  // colour table and bit-field masks, sound or not). srcW x srcH: the
  // source rectangle from (0, 0).
  EmfWriter& StretchDIBits(EmfRect dest, int32_t srcW, int32_t srcH, const std::string& bmi, const std::string& bits,
                           uint32_t usage = 0, uint32_t rop = 0x00CC0020);
  EmfWriter& BitBlt(EmfRect dest, const std::string& bmi, const std::string& bits, uint32_t usage = 0,
                    uint32_t rop = 0x00CC0020);
  EmfWriter& CreateDIBPatternBrushPt(uint32_t index, const std::string& bmi, const std::string& bits,
                                     uint32_t usage = 0);
  EmfWriter& CreateMonoBrush(uint32_t index, const std::string& bmi, const std::string& bits);
  // A 40-byte BITMAPINFOHEADER and a 12-byte BITMAPCOREHEADER.
  static std::string InfoHeader(int32_t width, int32_t height, uint16_t bpp, uint32_t compression = 0,
                                uint32_t clrUsed = 0);
  static std::string CoreHeader(uint16_t width, uint16_t height, uint16_t bpp);
  // A blit without a source (PATCOPY, BLACKNESS ...).
  EmfWriter& PatBlt(EmfRect dest, uint32_t rop);
  EmfWriter& Comment(const std::string& data);

  // The whole file: header, records, EOF.
  std::string Finish() const;
  // The byte offset the next record will have.
  size_t NextOffset() const;

  static uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
  static uint32_t F(float f);

 private:
  EmfRect frame_;
  int32_t device_[2], mm_[2];
  std::vector<std::string> records_;
  uint32_t maxHandle_ = 0;
  void NoteHandle(uint32_t index);
};

// Little-endian field writers shared by tests that patch bytes.
void PutU32(std::string& bytes, size_t offset, uint32_t value);
uint32_t GetU32(const std::string& bytes, size_t offset);

}  // namespace zdtest
