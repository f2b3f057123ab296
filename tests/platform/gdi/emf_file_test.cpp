// Metafile handles and the check of a whole metafile before playing.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/gdi/dc_draw.h"
#include "platform/gdi/emf.h"
#include "tests/support/emf_writer.h"
#include "tests/support/fresh_machine.h"

namespace {

using zdtest::EmfWriter;
using zdtest::GetU32;
using zdtest::PutU32;

// The returned pointer refers to the string's own storage, so it is valid only while that string
// lives and is not resized.
const BYTE* Bytes(const std::string& s) { return reinterpret_cast<const BYTE*>(s.data()); }
UINT Size(const std::string& s) { return static_cast<UINT>(s.size()); }

// The smallest picture that uses the object table: the brush goes into slot 1, because slot 0 is
// kept for the metafile itself, and must be selected before the rectangle that it fills. Finish
// closes the file, which gives five records in all.
std::string SmallPicture() {
  EmfWriter w;
  w.CreateBrushIndirect(1, 0, 0x0000FF, 0).SelectObject(1).Rectangle({10, 10, 100, 100});
  return w.Finish();
}

TEST(EmfFile, BitsAndHeaderRoundTrip) {
  const std::string bytes = SmallPicture();
  HENHMETAFILE h = SetEnhMetaFileBits(Size(bytes), Bytes(bytes));
  ASSERT_NE(h, nullptr);

  // A null buffer asks for the size only, so callers can measure first and then fetch.
  EXPECT_EQ(GetEnhMetaFileBits(h, 0, nullptr), bytes.size());
  // The eight spare bytes and the 0xAB fill make stray writes visible: out[0] must survive the
  // refused call, and out[bytes.size()] must survive the successful one.
  std::vector<BYTE> out(bytes.size() + 8, 0xAB);
  // A buffer one byte short gets nothing.
  EXPECT_EQ(GetEnhMetaFileBits(h, Size(bytes) - 1, out.data()), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(out[0], 0xAB);
  ASSERT_EQ(GetEnhMetaFileBits(h, Size(bytes), out.data()), bytes.size());
  EXPECT_EQ(std::memcmp(out.data(), bytes.data(), bytes.size()), 0);
  EXPECT_EQ(out[bytes.size()], 0xAB);

  // 108 is the full ENHMETAHEADER, with the micrometre fields at its end.
  EXPECT_EQ(GetEnhMetaFileHeader(h, 0, nullptr), 108u);
  ENHMETAHEADER header;
  std::memset(&header, 0xCD, sizeof header);
  ASSERT_EQ(GetEnhMetaFileHeader(h, sizeof header, &header), 108u);
  EXPECT_EQ(header.dSignature, static_cast<DWORD>(ENHMETA_SIGNATURE));
  EXPECT_EQ(header.nBytes, bytes.size());
  EXPECT_EQ(header.nRecords, 5u);  // header, brush, select, rectangle, end
  // Slot 0 counts as well as the brush in slot 1, hence 2 for a picture with one object.
  EXPECT_EQ(header.nHandles, 2);
  // The frame is in hundredths of a millimetre, so 21000 is a width of 210 mm.
  EXPECT_EQ(header.rclFrame.right, 21000);
  // A short buffer gets the first bytes only.
  ENHMETAHEADER part;
  // Eight bytes cover just iType and nSize. The signature lies at offset 40, so it has to keep the
  // 0xCD fill; any other value means the copy ran past the length given.
  std::memset(&part, 0xCD, sizeof part);
  EXPECT_EQ(GetEnhMetaFileHeader(h, 8, &part), 8u);
  EXPECT_EQ(part.nSize, 108u);
  EXPECT_EQ(part.dSignature, 0xCDCDCDCDu);

  EXPECT_TRUE(DeleteEnhMetaFile(h));
  // A deleted handle must be recognised as stale, not used again: a second delete and a later size
  // query both fail, and the delete sets the error.
  EXPECT_FALSE(DeleteEnhMetaFile(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetEnhMetaFileBits(h, 0, nullptr), 0u);
}

// The header's nBytes decides how much is kept, not the size passed in. The eight added characters
// are accepted but do not show up in the stored length.
TEST(EmfFile, BytesBeyondTheHeadersLengthAreNotKept) {
  std::string bytes = SmallPicture();
  const size_t length = bytes.size();
  bytes += "trailing";
  HENHMETAFILE h = SetEnhMetaFileBits(Size(bytes), Bytes(bytes));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetEnhMetaFileBits(h, 0, nullptr), length);
  DeleteEnhMetaFile(h);
}

// The name doubles as the test's suffix, so it must be unique and hold only characters that a
// gtest name allows. damage edits the finished file in place.
struct HeaderCase {
  const char* name;
  void (*damage)(std::string& bytes);
};
// gtest finds this by argument lookup and prints the name in place of the raw bytes of the struct.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class EmfBadHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(EmfBadHeader, IsRefusedWhenLoaded) {
  std::string bytes = SmallPicture();
  GetParam().damage(bytes);
  // Clears any error left by earlier calls, so that ERROR_INVALID_DATA can only come from this
  // load.
  SetLastError(0);
  EXPECT_EQ(SetEnhMetaFileBits(Size(bytes), Bytes(bytes)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  platform::EmfPlayReport report;
  EXPECT_FALSE(platform::ValidateEnhMetaFileBytes(bytes.data(), bytes.size(), &report));
  EXPECT_TRUE(report.damaged);
  // The header is the record at the start of the file, so damage to it is reported at offset 0.
  EXPECT_EQ(report.damageOffset, 0u);
  EXPECT_FALSE(report.damage.empty());
}

// The patched offsets are those of ENHMETAHEADER: 0 type, 4 record size, 40 signature, 56 handle
// count. The handle count is a 16-bit field, so two single bytes are cleared; PutU32 would
// overwrite the reserved word after it too. Truncated leaves nBytes alone, so the header promises
// four bytes more than there are.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmfBadHeader,
    ::testing::Values(HeaderCase{"Truncated", [](std::string& b) { b.resize(b.size() - 4); }},
                      HeaderCase{"ShorterThanHeader", [](std::string& b) { b.resize(60); }},
                      HeaderCase{"NotAHeaderRecord", [](std::string& b) { PutU32(b, 0, EMR_EOF); }},
                      HeaderCase{"NoSignature", [](std::string& b) { PutU32(b, 40, 0x20464D45); }},
                      HeaderCase{"HeaderSizeOdd", [](std::string& b) { PutU32(b, 4, 110); }},
                      HeaderCase{"HeaderPastEnd", [](std::string& b) { PutU32(b, 4, Size(b) + 4); }},
                      HeaderCase{"NoHandleSlot", [](std::string& b) { b[56] = 0; b[57] = 0; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EmfFile, EmptyOrNullBitsAreAParameterError) {
  // Each call has one bad argument and one plausible one, so both checks are exercised separately.
  // The error differs from the ERROR_INVALID_DATA given for bits that are present but damaged.
  EXPECT_EQ(SetEnhMetaFileBits(0, reinterpret_cast<const BYTE*>("x")), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(SetEnhMetaFileBits(100, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

class EmfFileOnMachine : public zdtest::FreshMachine {};

TEST_F(EmfFileOnMachine, LoadsFromAPlatformPath) {
  const std::string bytes = SmallPicture();
  {
    // The inner block closes the stream, which flushes the file before it is loaded by name.
    std::ofstream f(Linux(u"C:\\page.emf"), std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Written as C:\page.emf and opened with other letter case and a forward slash: the lookup has
  // to treat both spellings as one file.
  HENHMETAFILE h = GetEnhMetaFileW(u"c:/PAGE.EMF");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetEnhMetaFileBits(h, 0, nullptr), bytes.size());
  DeleteEnhMetaFile(h);

  EXPECT_EQ(GetEnhMetaFileW(u"C:\\missing.emf"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  {
    std::ofstream f(Linux(u"C:\\text.emf"), std::ios::binary);
    f << "not a metafile at all, only some text that is long enough to be a header, or nearly so......";
  }
  EXPECT_EQ(GetEnhMetaFileW(u"C:\\text.emf"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
}

// Damage inside the records: the check gives the damaged record's offset
// and type, and playing draws nothing of the metafile.
struct RecordCase {
  const char* name;
  DWORD type;  // the damaged record's type
  // Adds records to w, the damaged one last but one; returns the damaged
  // record's offset. May patch the finished bytes through `patch`.
  size_t (*build)(EmfWriter& w);
  // May be null when build already writes a damaged record, as in ShortFixedPart.
  void (*patch)(std::string& bytes, size_t offset);
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class EmfDamagedRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(EmfDamagedRecord, IsFoundBeforeAnythingIsDrawn) {
  const RecordCase& c = GetParam();
  EmfWriter w;
  // Sound records come before the damaged one, so a player that checked records only as it reached
  // them would already have drawn this rectangle.
  w.CreateBrushIndirect(1, 0, 0xFF, 0).SelectObject(1).Rectangle({0, 0, 50, 50});
  const size_t offset = c.build(w);
  w.Rectangle({100, 100, 200, 200});
  std::string bytes = w.Finish();
  if (c.patch) c.patch(bytes, offset);

  platform::EmfPlayReport report;
  EXPECT_FALSE(platform::ValidateEnhMetaFileBytes(bytes.data(), bytes.size(), &report));
  EXPECT_TRUE(report.damaged);
  EXPECT_EQ(report.damageOffset, offset);
  EXPECT_EQ(report.damageType, c.type);
  EXPECT_FALSE(report.damage.empty());

  // Loading succeeds although a record is damaged: it is the play calls below that refuse the
  // file.
  HENHMETAFILE h = SetEnhMetaFileBits(Size(bytes), Bytes(bytes));
  ASSERT_NE(h, nullptr);
  platform::DcDeviceInfo info;
  // 496 by 701 pixels at 60 dpi is about 8.27 by 11.68 inches, an A4 page.
  info.horzRes = 496;
  info.vertRes = 701;
  info.dpiX = info.dpiY = 60;
  HDC dc = platform::CreateOpCaptureDC(info);
  ASSERT_NE(dc, nullptr);
  const RECT frame{0, 0, 496, 701};
  platform::EmfPlayReport played;
  SetLastError(0);
  EXPECT_FALSE(platform::PlayEnhMetaFileChecked(dc, h, &frame, &played));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_EQ(played.damageOffset, offset);
  // Not even the brush and select records ahead of the damage may be played.
  EXPECT_EQ(played.played, 0u);
  EXPECT_FALSE(PlayEnhMetaFile(dc, h, &frame));
  EXPECT_TRUE(platform::CapturedOps(dc).empty());
  platform::DeleteOpCaptureDC(dc);
  DeleteEnhMetaFile(h);
}

// Each patch works from the record's start: +4 is its size, and +8 its first own field. Some
// values would slip through 32-bit arithmetic: 0x40000000 points of 8 bytes come to 0x200000000,
// which wraps to 0 and would seem to fit. ETO_PDY makes each character take two advances, so five
// characters need ten values where five are stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmfDamagedRecord,
    ::testing::Values(
        RecordCase{"SizeNotFourAligned", EMR_RECTANGLE,
                   [](EmfWriter& w) { size_t at = w.NextOffset(); w.Rectangle({1, 2, 3, 4}); return at; },
                   [](std::string& b, size_t at) { PutU32(b, at + 4, 22); }},
        RecordCase{"SizeBelowEight", EMR_SAVEDC,
                   [](EmfWriter& w) { size_t at = w.NextOffset(); w.SaveDC(); return at; },
                   [](std::string& b, size_t at) { PutU32(b, at + 4, 4); }},
        RecordCase{"RecordPastTheEnd", EMR_POLYGON,
                   [](EmfWriter& w) { size_t at = w.NextOffset(); w.Poly(EMR_POLYGON, {{0, 0}, {5, 5}, {0, 5}}); return at; },
                   [](std::string& b, size_t at) { PutU32(b, at + 4, 0x10000); }},
        RecordCase{"TooFewPoints", EMR_POLYGON,
                   [](EmfWriter& w) { size_t at = w.NextOffset(); w.Poly(EMR_POLYGON, {{0, 0}, {5, 5}, {0, 5}}); return at; },
                   [](std::string& b, size_t at) { PutU32(b, at + 24, 0x40000000); }},
        RecordCase{"PolyCountsDoNotAddUp", EMR_POLYPOLYGON,
                   [](EmfWriter& w) {
                     // Two polygons of three points give a total of 6. The patch at +32 sets the
                     // first count to 2, so the counts add up to 5 while the total still says 6.
                     size_t at = w.NextOffset();
                     w.PolyPoly(EMR_POLYPOLYGON, {{{0, 0}, {5, 5}, {0, 5}}, {{9, 9}, {8, 8}, {9, 8}}});
                     return at;
                   },
                   [](std::string& b, size_t at) { PutU32(b, at + 32, 2); }},
        RecordCase{"ShortFixedPart", EMR_SETWORLDTRANSFORM,
                   [](EmfWriter& w) { size_t at = w.NextOffset(); w.Words(EMR_SETWORLDTRANSFORM, {0, 0}); return at; },
                   nullptr},
        RecordCase{"TextPastTheRecord", EMR_EXTTEXTOUTW,
                   [](EmfWriter& w) { size_t at = w.NextOffset(); w.ExtTextOutW(10, 10, u"Hello", 0, {0, 0, 0, 0}, {5, 5, 5, 5, 5}); return at; },
                   [](std::string& b, size_t at) { PutU32(b, at + 44, 500); }},
        RecordCase{"AdvancesPastTheRecord", EMR_EXTTEXTOUTW,
                   [](EmfWriter& w) { size_t at = w.NextOffset(); w.ExtTextOutW(10, 10, u"Hello", 0, {0, 0, 0, 0}, {5, 5, 5, 5, 5}); return at; },
                   [](std::string& b, size_t at) { PutU32(b, at + 52, GetU32(b, at + 52) | ETO_PDY); }},
        RecordCase{"ObjectOutsideTheTable", EMR_CREATEPEN,
                   [](EmfWriter& w) { size_t at = w.NextOffset(); w.CreatePen(1, 0, 1, 0); return at; },
                   [](std::string& b, size_t at) { PutU32(b, at + 8, 7); }},
        RecordCase{"ObjectIntoSlotZero", EMR_EXTCREATEFONTINDIRECTW,
                   [](EmfWriter& w) { size_t at = w.NextOffset(); w.ExtCreateFontIndirectW(1, -40, 400, false, u"DejaVu Sans"); return at; },
                   [](std::string& b, size_t at) { PutU32(b, at + 8, 0); }},
        RecordCase{"BitmapBitsShort", EMR_STRETCHDIBITS,
                   [](EmfWriter& w) {
                     // A row of 4 pixels at 24 bits takes 12 bytes and needs no padding, so four
                     // rows need 48. The patched field at +60 is the length of the bits, and 47 is
                     // one byte short.
                     size_t at = w.NextOffset();
                     w.StretchDIBits24({0, 0, 40, 40}, 4, 4, std::vector<uint32_t>(16, 0xFF0000));
                     return at;
                   },
                   [](std::string& b, size_t at) { PutU32(b, at + 8 + 16 + 24 + 12, 47); }},
        RecordCase{"BitmapHeaderOutside", EMR_STRETCHDIBITS,
                   [](EmfWriter& w) {
                     // The field at +48 is the offset of the bitmap header. 0xFFFFFFF0 plus a
                     // 40-byte header wraps to 24 in 32 bits, so a check that adds before
                     // comparing would take it as inside the record.
                     size_t at = w.NextOffset();
                     w.StretchDIBits24({0, 0, 40, 40}, 4, 4, std::vector<uint32_t>(16, 0xFF0000));
                     return at;
                   },
                   [](std::string& b, size_t at) { PutU32(b, at + 48, 0xFFFFFFF0u); }},
        RecordCase{"RegionRectsPastData", EMR_EXTSELECTCLIPRGN,
                   [](EmfWriter& w) { size_t at = w.NextOffset(); w.ExtSelectClipRgn({{0, 0, 10, 10}}, RGN_COPY); return at; },
                   [](std::string& b, size_t at) { PutU32(b, at + 16 + 8, 3); }},
        RecordCase{"CommentPastRecord", EMR_GDICOMMENT,
                   [](EmfWriter& w) { size_t at = w.NextOffset(); w.Comment("abcd"); return at; },
                   [](std::string& b, size_t at) { PutU32(b, at + 8, 9); }},
        RecordCase{"NoEndRecord", 0,
                   [](EmfWriter& w) { return w.NextOffset() + 24; },  // after the last rectangle
                   [](std::string& b, size_t at) {
                     // The test adds one more 24-byte rectangle after build returns, which is why
                     // build adds 24: the offset is where the end record starts, and the cut
                     // removes it. With no record there to name, the expected type is 0.
                     b.resize(at);
                     // The header's nBytes at offset 48 must match the shorter file, or the load
                     // would fail as truncated before the missing end record could be noticed.
                     PutU32(b, 48, static_cast<uint32_t>(at));
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
