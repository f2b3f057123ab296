/*
 * Builds an enhanced metafile in memory. The record methods encode their arguments as
 * little-endian bytes and pass them, directly or through Words, to Raw, which adds type and size
 * and appends the record to a list. Methods that create objects also note the highest object
 * index. Finish joins the list, adds the end record and puts a header in front with the totals. It
 * changes nothing in the writer, so more records can follow and Finish can be called again.
 */
#include "tests/support/emf_writer.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace zdtest {

namespace {

// Shifts instead of copying memory, so the low byte comes first on any machine.
void Append32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Append16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void Pad4(std::string& s) {
  while (s.size() % 4) s.push_back('\0');
}

}  // namespace

// Overwrites four bytes that must already exist; the string is not extended.
void PutU32(std::string& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t GetU32(const std::string& bytes, size_t offset) {
  uint32_t v = 0;
  // The cast to an unsigned byte matters: a char of 0x80 or more may be negative and would fill
  // the upper bits when widened.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[offset + i]);
  return v;
}

// Gives the bits of the float, not its rounded value: 1.0f becomes 0x3F800000.
uint32_t EmfWriter::F(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// An A4 frame in hundredths of a millimetre on a device of 600 dots per inch: 210 mm / 25.4 * 600
// is about 4960.
EmfWriter::EmfWriter() : EmfWriter({0, 0, 21000, 29700}, 4960, 7016, 210, 297) {}

EmfWriter::EmfWriter(EmfRect frame, int32_t deviceCx, int32_t deviceCy, int32_t mmCx, int32_t mmCy)
    : frame_(frame), device_{deviceCx, deviceCy}, mm_{mmCx, mmCy} {}

// Finish sizes the handle table from this maximum, so a method that creates an object must call
// it.
void EmfWriter::NoteHandle(uint32_t index) { maxHandle_ = std::max(maxHandle_, index); }

EmfWriter& EmfWriter::Raw(uint32_t type, const std::string& payload) {
  std::string r;
  Append32(r, type);
  Append32(r, 0);
  r += payload;
  Pad4(r);
  // The size can be filled in only now, since it counts the eight leading bytes and the padding: a
  // payload of 5 bytes gives 13, padded to 16.
  PutU32(r, 4, static_cast<uint32_t>(r.size()));
  records_.push_back(std::move(r));
  return *this;
}

EmfWriter& EmfWriter::Words(uint32_t type, const std::vector<uint32_t>& words) {
  std::string p;
  for (uint32_t w : words) Append32(p, w);
  return Raw(type, p);
}

EmfWriter& EmfWriter::SetWorldTransform(const float xf[6]) {
  std::vector<uint32_t> w;
  for (int i = 0; i < 6; ++i) w.push_back(F(xf[i]));
  return Words(35, w);
}

EmfWriter& EmfWriter::ModifyWorldTransform(const float xf[6], uint32_t mode) {
  std::vector<uint32_t> w;
  for (int i = 0; i < 6; ++i) w.push_back(F(xf[i]));
  w.push_back(mode);
  return Words(36, w);
}

EmfWriter& EmfWriter::SetMiterLimit(float limit) { return Words(58, {F(limit)}); }

EmfWriter& EmfWriter::CreatePen(uint32_t index, uint32_t style, int32_t width, uint32_t colorref) {
  NoteHandle(index);
  // The pen's width is a point in this record. The zero after it is the unused y.
  return Words(38, {index, style, U(width), 0, colorref});
}

EmfWriter& EmfWriter::ExtCreatePen(uint32_t index, uint32_t style, uint32_t width, uint32_t brushStyle,
                                   uint32_t colorref, const std::vector<uint32_t>& dashes) {
  NoteHandle(index);
  // The four zeros are the offsets and sizes of a pen bitmap, of which there is none. The zero
  // after the colour is the hatch.
  std::vector<uint32_t> w = {index, 0, 0, 0, 0, style, width, brushStyle, colorref, 0,
                             static_cast<uint32_t>(dashes.size())};
  for (uint32_t d : dashes) w.push_back(d);
  if (dashes.empty()) w.push_back(0);  // the record's one-entry array, as writers leave it
  return Words(95, w);
}

EmfWriter& EmfWriter::CreateBrushIndirect(uint32_t index, uint32_t style, uint32_t colorref, uint32_t hatch) {
  NoteHandle(index);
  return Words(39, {index, style, colorref, hatch});
}

// Takes eight rows from the top down, one byte each, where a set bit gives white and a clear bit
// black. The bits start at 32 + 40 + 8 = 80: fixed part, bitmap header, two colours.
EmfWriter& EmfWriter::CreateMonoPatternBrush(uint32_t index, const uint8_t rows[8]) {
  NoteHandle(index);
  std::string p;
  Append32(p, index);
  Append32(p, 0);       // DIB_RGB_COLORS
  Append32(p, 32);      // offBmi: after the fixed part of the record
  Append32(p, 48);      // cbBmi: header and two colours
  Append32(p, 80);      // offBits
  Append32(p, 32);      // cbBits: eight rows of four bytes
  // BITMAPINFOHEADER
  Append32(p, 40);
  Append32(p, 8);
  Append32(p, 8);
  Append16(p, 1);
  Append16(p, 1);
  Append32(p, 0);
  Append32(p, 32);
  Append32(p, 0);
  Append32(p, 0);
  Append32(p, 2);
  Append32(p, 0);
  Append32(p, 0x00000000);  // 0: black
  Append32(p, 0x00FFFFFF);  // 1: white
  // The height in the header is positive, so the last row comes first. Each row takes its one byte
  // and three of padding, as bitmap rows fill whole groups of four bytes.
  for (int row = 7; row >= 0; --row) {  // bottom-up
    p.push_back(static_cast<char>(rows[row]));
    p.append(3, '\0');
  }
  return Raw(94, p);
}

EmfWriter& EmfWriter::ExtCreateFontIndirectW(uint32_t index, int32_t height, int32_t weight, bool italic,
                                             const std::u16string& face, int32_t escapement,
                                             std::optional<int32_t> orientation) {
  NoteHandle(index);
  std::string p;
  Append32(p, index);
  Append32(p, U(height));
  Append32(p, 0);  // width
  Append32(p, U(escapement));
  // Without an orientation of their own, the characters turn with the line of text.
  Append32(p, U(orientation.value_or(escapement)));
  Append32(p, U(weight));
  p.push_back(italic ? 1 : 0);
  p.push_back(0);  // underline
  p.push_back(0);  // strike-out
  p.push_back(0);  // ANSI_CHARSET
  p.append(4, '\0');
  // At most 31 characters are taken, so the field of 32 always ends with a zero.
  for (size_t i = 0; i < 32; ++i) Append16(p, i < face.size() && i < 31 ? face[i] : 0);
  // The 92 bytes are the LOGFONTW part: 28 before the face name and 64 for it.
  p.append(320 - 92, '\0');  // the rest of EXTLOGFONTW
  return Raw(82, p);
}

EmfWriter& EmfWriter::Poly(uint32_t type, const std::vector<EmfPoint>& points) {
  // The bounding rectangle is written as four zeros, not computed from the points.
  std::vector<uint32_t> w = {0, 0, 0, 0, static_cast<uint32_t>(points.size())};
  for (const EmfPoint& pt : points) {
    w.push_back(U(pt.x));
    w.push_back(U(pt.y));
  }
  return Words(type, w);
}

EmfWriter& EmfWriter::Poly16(uint32_t type, const std::vector<EmfPoint>& points) {
  std::string p;
  for (int i = 0; i < 4; ++i) Append32(p, 0);
  Append32(p, static_cast<uint32_t>(points.size()));
  for (const EmfPoint& pt : points) {
    // Keeps the low 16 bits only, so coordinates must lie from -32768 to 32767.
    Append16(p, static_cast<uint16_t>(static_cast<int16_t>(pt.x)));
    Append16(p, static_cast<uint16_t>(static_cast<int16_t>(pt.y)));
  }
  return Raw(type, p);
}

// The counts of all the polygons come before the first point. Polygons of 3 and 4 points give 2,
// 7, 3, 4 after the bounds and then seven points.
EmfWriter& EmfWriter::PolyPoly(uint32_t type, const std::vector<std::vector<EmfPoint>>& polys) {
  std::vector<uint32_t> w = {0, 0, 0, 0, static_cast<uint32_t>(polys.size())};
  uint32_t total = 0;
  for (const auto& poly : polys) total += static_cast<uint32_t>(poly.size());
  w.push_back(total);
  for (const auto& poly : polys) w.push_back(static_cast<uint32_t>(poly.size()));
  for (const auto& poly : polys) {
    for (const EmfPoint& pt : poly) {
      w.push_back(U(pt.x));
      w.push_back(U(pt.y));
    }
  }
  return Words(type, w);
}

EmfWriter& EmfWriter::ExtSelectClipRgn(const std::vector<EmfRect>& rects, uint32_t mode) {
  std::string p;
  // With no rectangles the record says that its region data has zero bytes and ends after the
  // mode.
  if (rects.empty()) {
    Append32(p, 0);
    Append32(p, mode);
    return Raw(75, p);
  }
  // Starts from the first rectangle and not from zeros, which would stretch the bound to the
  // origin.
  EmfRect bound = rects[0];
  for (const EmfRect& r : rects) {
    bound.left = std::min(bound.left, r.left);
    bound.top = std::min(bound.top, r.top);
    bound.right = std::max(bound.right, r.right);
    bound.bottom = std::max(bound.bottom, r.bottom);
  }
  // The region data is a header of 32 bytes and 16 for each rectangle, so two rectangles make 64.
  Append32(p, static_cast<uint32_t>(32 + 16 * rects.size()));
  Append32(p, mode);
  Append32(p, 32);
  Append32(p, 1);  // RDH_RECTANGLES
  Append32(p, static_cast<uint32_t>(rects.size()));
  Append32(p, static_cast<uint32_t>(16 * rects.size()));
  for (int32_t v : {bound.left, bound.top, bound.right, bound.bottom}) Append32(p, U(v));
  for (const EmfRect& r : rects) {
    for (int32_t v : {r.left, r.top, r.right, r.bottom}) Append32(p, U(v));
  }
  return Raw(75, p);
}

EmfWriter& EmfWriter::ExtTextOutW(int32_t x, int32_t y, const std::u16string& text, uint32_t options, EmfRect rect,
                                  const std::vector<int32_t>& dx, uint32_t graphicsMode) {
  std::string p;
  for (int i = 0; i < 4; ++i) Append32(p, 0);  // bounds
  Append32(p, graphicsMode);
  Append32(p, F(1.0f));
  Append32(p, F(1.0f));
  Append32(p, U(x));
  Append32(p, U(y));
  Append32(p, static_cast<uint32_t>(text.size()));
  // The fixed part in bytes: 8 of type and size, 16 bounds, 4 mode, 8 scales, 8 reference point,
  // 16 for count, string offset, options and spacing offset, 16 rectangle.
  const uint32_t offString = 76;
  // Must agree with the Pad4 after the text, since the spacing array is found through it. Three
  // characters take 6 bytes, padded to 8, which puts the array at 84.
  const uint32_t stringBytes = static_cast<uint32_t>((text.size() * 2 + 3) & ~size_t{3});
  Append32(p, offString);
  Append32(p, options);
  for (int32_t v : {rect.left, rect.top, rect.right, rect.bottom}) Append32(p, U(v));
  Append32(p, dx.empty() ? 0 : offString + stringBytes);
  for (char16_t c : text) Append16(p, c);
  Pad4(p);
  for (int32_t d : dx) Append32(p, U(d));
  return Raw(84, p);
}

// Gives the 40 header bytes alone; a colour table or masks are for the caller to append. The
// height keeps its sign, and a negative one means rows from the top down.
std::string EmfWriter::InfoHeader(int32_t width, int32_t height, uint16_t bpp, uint32_t compression,
                                  uint32_t clrUsed) {
  std::string h;
  Append32(h, 40);
  Append32(h, U(width));
  Append32(h, U(height));
  Append16(h, 1);
  Append16(h, bpp);
  Append32(h, compression);
  for (int i = 0; i < 3; ++i) Append32(h, 0);  // image size, resolutions
  Append32(h, clrUsed);
  Append32(h, 0);
  return h;
}

// The older header of 12 bytes. Its sides are unsigned 16-bit numbers, so it cannot describe a
// top-down bitmap.
std::string EmfWriter::CoreHeader(uint16_t width, uint16_t height, uint16_t bpp) {
  std::string h;
  Append32(h, 12);
  Append16(h, width);
  Append16(h, height);
  Append16(h, 1);
  Append16(h, bpp);
  return h;
}

namespace {
// The header block and the bits after a record's fixed part of `fixed`
// bytes (type and size included), each padded to four bytes; the offsets
// and sizes for the record's four fields.
struct DibParts {
  uint32_t offBmi, cbBmi, offBits, cbBits;
  std::string bytes;
};
// The sizes are those before padding, but the offset of the bits counts it. With a fixed part of
// 32 and a header block of 18 bytes, cbBmi is 18 and offBits is 32 + 20 = 52. Raw later pads the
// bits.
DibParts Parts(uint32_t fixed, const std::string& bmi, const std::string& bits) {
  DibParts d{fixed, static_cast<uint32_t>(bmi.size()), 0, static_cast<uint32_t>(bits.size()), bmi};
  Pad4(d.bytes);
  d.offBits = fixed + static_cast<uint32_t>(d.bytes.size());
  d.bytes += bits;
  return d;
}
}  // namespace

EmfWriter& EmfWriter::StretchDIBits(EmfRect dest, int32_t srcW, int32_t srcH, const std::string& bmi,
                                    const std::string& bits, uint32_t usage, uint32_t rop) {
  // The 80 is 8 bytes of type and size and the 18 words appended below. Adding or removing a word
  // there means changing it, or both offsets go wrong.
  const DibParts d = Parts(80, bmi, bits);
  std::string p;
  for (int32_t v : {dest.left, dest.top, dest.right, dest.bottom}) Append32(p, U(v));
  Append32(p, U(dest.left));
  Append32(p, U(dest.top));
  Append32(p, 0);
  Append32(p, 0);
  Append32(p, U(srcW));
  Append32(p, U(srcH));
  Append32(p, d.offBmi);
  Append32(p, d.cbBmi);
  Append32(p, d.offBits);
  Append32(p, d.cbBits);
  Append32(p, usage);
  Append32(p, rop);
  // A right side smaller than the left wraps to the bit pattern of a negative width, the sign of a
  // mirrored image. Unsigned arithmetic keeps that well defined.
  Append32(p, U(dest.right) - U(dest.left));
  Append32(p, U(dest.bottom) - U(dest.top));
  return Raw(81, p + d.bytes);
}

EmfWriter& EmfWriter::BitBlt(EmfRect dest, const std::string& bmi, const std::string& bits, uint32_t usage,
                             uint32_t rop) {
  // The 100 covers type and size and the 23 words below, the six of the transform included.
  const DibParts d = Parts(100, bmi, bits);
  std::string p;
  for (int32_t v : {dest.left, dest.top, dest.right, dest.bottom}) Append32(p, U(v));
  Append32(p, U(dest.left));
  Append32(p, U(dest.top));
  Append32(p, U(dest.right) - U(dest.left));
  Append32(p, U(dest.bottom) - U(dest.top));
  Append32(p, rop);
  Append32(p, 0);  // source origin
  Append32(p, 0);
  // The identity transform for the source, followed by white as the background colour.
  for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) Append32(p, F(f));
  Append32(p, 0x00FFFFFF);
  Append32(p, usage);
  Append32(p, d.offBmi);
  Append32(p, d.cbBmi);
  Append32(p, d.offBits);
  Append32(p, d.cbBits);
  return Raw(76, p + d.bytes);
}

EmfWriter& EmfWriter::CreateDIBPatternBrushPt(uint32_t index, const std::string& bmi, const std::string& bits,
                                              uint32_t usage) {
  NoteHandle(index);
  const DibParts d = Parts(32, bmi, bits);
  std::string p;
  Append32(p, index);
  Append32(p, usage);
  Append32(p, d.offBmi);
  Append32(p, d.cbBmi);
  Append32(p, d.offBits);
  Append32(p, d.cbBits);
  return Raw(94, p + d.bytes);
}

// Laid out like CreateDIBPatternBrushPt, but with another record type and the colour usage fixed
// at 0.
EmfWriter& EmfWriter::CreateMonoBrush(uint32_t index, const std::string& bmi, const std::string& bits) {
  NoteHandle(index);
  const DibParts d = Parts(32, bmi, bits);
  std::string p;
  Append32(p, index);
  Append32(p, 0);
  Append32(p, d.offBmi);
  Append32(p, d.cbBmi);
  Append32(p, d.offBits);
  Append32(p, d.cbBits);
  return Raw(93, p + d.bytes);
}

EmfWriter& EmfWriter::StretchDIBits24(EmfRect dest, int32_t width, int32_t height,
                                      const std::vector<uint32_t>& pixels, uint32_t rop) {
  // Bytes in a row rounded up to a multiple of four: 5 pixels take 15 bytes and give 16.
  const uint32_t stride = static_cast<uint32_t>((width * 3 + 3) & ~3);
  std::string p;
  for (int32_t v : {dest.left, dest.top, dest.right, dest.bottom}) Append32(p, U(v));  // bounds
  Append32(p, U(dest.left));
  Append32(p, U(dest.top));
  Append32(p, 0);
  Append32(p, 0);
  Append32(p, U(width));
  Append32(p, U(height));
  Append32(p, 80);  // offBmiSrc
  Append32(p, 40);
  Append32(p, 120);  // offBitsSrc
  Append32(p, stride * static_cast<uint32_t>(height));
  Append32(p, 0);  // DIB_RGB_COLORS
  Append32(p, rop);
  Append32(p, U(dest.right) - U(dest.left));
  Append32(p, U(dest.bottom) - U(dest.top));
  Append32(p, 40);
  Append32(p, U(width));
  Append32(p, U(height));
  Append16(p, 1);
  Append16(p, 24);
  for (int i = 0; i < 6; ++i) Append32(p, 0);
  // The pixels come as rows from the top down and must number at least width * height. They are
  // written from the bottom row up, as the positive height says.
  for (int32_t row = height - 1; row >= 0; --row) {
    std::string line;
    for (int32_t x = 0; x < width; ++x) {
      uint32_t px = pixels[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      // The low byte goes first. Bitmaps store blue, green, red, so a pixel reads 0xRRGGBB.
      line.push_back(static_cast<char>(px & 0xFF));
      line.push_back(static_cast<char>((px >> 8) & 0xFF));
      line.push_back(static_cast<char>((px >> 16) & 0xFF));
    }
    line.resize(stride, '\0');
    p += line;
  }
  return Raw(81, p);
}

// The BitBlt record with no source: offsets and sizes of the bitmap are zero, so rop should be one
// that needs only the brush and the destination.
EmfWriter& EmfWriter::PatBlt(EmfRect dest, uint32_t rop) {
  std::vector<uint32_t> w = {U(dest.left), U(dest.top), U(dest.right), U(dest.bottom),
                             U(dest.left), U(dest.top), U(dest.right) - U(dest.left), U(dest.bottom) - U(dest.top),
                             rop, 0, 0,
                             F(1), 0, 0, F(1), 0, 0,  // xformSrc
                             0, 0, 0, 0, 0, 0};
  return Words(76, w);
}

EmfWriter& EmfWriter::Comment(const std::string& data) {
  std::string p;
  // Counts the data without the padding that Raw adds: 5 bytes of data are recorded as 5 in a
  // record of 20.
  Append32(p, static_cast<uint32_t>(data.size()));
  p += data;
  return Raw(70, p);
}

// Where the next record will start in the output of Finish: 108 header bytes and the records so
// far, which are already padded. A test can note it before adding a record and patch that record
// later.
size_t EmfWriter::NextOffset() const {
  size_t offset = 108;
  for (const std::string& r : records_) offset += r.size();
  return offset;
}

std::string EmfWriter::Finish() const {
  std::string body;
  for (const std::string& r : records_) body += r;
  std::string eof;
  // The end record: its type, its size of 20, no palette entries, the palette offset 16, and the
  // size once more, as the format wants it in the last word.
  Append32(eof, 14);
  Append32(eof, 20);
  Append32(eof, 0);
  Append32(eof, 16);
  Append32(eof, 20);
  body += eof;

  std::string h;
  Append32(h, 1);
  Append32(h, 108);
  // Bounds: the frame on the reference device, inclusive.
  const int64_t bx = static_cast<int64_t>(frame_.right) * device_[0] / (mm_[0] * 100);
  // The frame is in hundredths of a millimetre, hence the factor 100. By default 29700 * 7016 /
  // 29700 gives 7016. Multiplying in 64 bits keeps larger frames from overflowing.
  const int64_t by = static_cast<int64_t>(frame_.bottom) * device_[1] / (mm_[1] * 100);
  for (int64_t v : {int64_t{0}, int64_t{0}, bx, by}) Append32(h, static_cast<uint32_t>(v));
  for (int32_t v : {frame_.left, frame_.top, frame_.right, frame_.bottom}) Append32(h, U(v));
  Append32(h, 0x464D4520);  // " EMF"
  Append32(h, 0x00010000);
  // The length of the whole file, so the body, end record included, had to be complete first.
  Append32(h, static_cast<uint32_t>(108 + body.size()));
  // The two extra records are this header and the end record.
  Append32(h, static_cast<uint32_t>(records_.size() + 2));
  // Index 0 is reserved for the metafile itself, so the table is one longer than the highest
  // index, and 1 when no object was created.
  Append16(h, static_cast<uint16_t>(maxHandle_ + 1));
  Append16(h, 0);
  Append32(h, 0);  // nDescription
  Append32(h, 0);  // offDescription
  Append32(h, 0);  // nPalEntries
  Append32(h, U(device_[0]));
  Append32(h, U(device_[1]));
  Append32(h, U(mm_[0]));
  Append32(h, U(mm_[1]));
  Append32(h, 0);  // cbPixelFormat
  Append32(h, 0);  // offPixelFormat
  Append32(h, 0);  // bOpenGL
  // The device size again in micrometres: 210 mm gives 210000. These two words complete the 108
  // bytes.
  Append32(h, U(mm_[0] * 1000));
  Append32(h, U(mm_[1] * 1000));
  return h + body;
}

}  // namespace zdtest
