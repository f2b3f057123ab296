// Metafile handles: loading from a file or bytes, the bytes and header back,
// and the check of a whole metafile before it is played.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/base/errors.h"
#include "platform/gdi/emf_internal.h"
#include "platform/system/machine.h"

namespace platform::emf {

namespace {

// Keeps loaded metafiles behind handles and judges whether their bytes are well formed. The two
// loading functions check only the header, copy the bytes into an immutable Metafile and register
// it. The other handle functions go through the one table, which its mutex guards.
// ValidateEnhMetaFileBytes needs no handle: it checks the header, then walks record by record
// through CheckRecord, which hands bitmaps, regions, text and object indices to their own helpers.
// Those checks return nullptr for good data and otherwise a fixed text, which ends up in the
// report's damage field.
struct Table {
  std::mutex mutex;
  std::unordered_map<uint64_t, std::shared_ptr<const Metafile>> items;
  uint64_t next = 0xE3F0000;  // never reused, so a stale handle finds nothing
};

// The table is allocated once and never freed, so handle calls made while static objects are being
// destroyed at exit still find it alive.
Table& Handles() {
  static auto* table = new Table();
  return *table;
}

// The value is taken and the entry added under one lock, so two threads loading at once cannot get
// the same handle. The first handle is 0xE3F0000, the next 0xE3F0004.
HENHMETAFILE Register(std::shared_ptr<const Metafile> mf) {
  Table& t = Handles();
  std::lock_guard<std::mutex> lock(t.mutex);
  uint64_t value = t.next;
  t.next += 4;
  t.items.emplace(value, std::move(mf));
  return reinterpret_cast<HENHMETAFILE>(static_cast<uintptr_t>(value));
}

// The header's own checks; NULL when it is good. `nBytes` is the metafile's
// length as the header gives it.
const char* CheckHeader(const BYTE* data, size_t size, DWORD* nBytes) {
  // The 88 bytes demanded here cover every fixed offset read below, the last being the handle
  // count at 56. The size must therefore be tested before any field is read.
  if (!data || size < ENHMETAHEADER_MIN_SIZE) return "shorter than a metafile header";
  if (Field<DWORD>(data, 0) != EMR_HEADER) return "the first record is not a header";
  if (Field<DWORD>(data, 40) != ENHMETA_SIGNATURE) return "no metafile signature";
  const DWORD headerSize = Field<DWORD>(data, 4);
  if (headerSize < ENHMETAHEADER_MIN_SIZE || headerSize % 4) return "header record of a bad size";
  const DWORD total = Field<DWORD>(data, 48);
  // The buffer may be longer than the metafile, but not shorter. Together with the next test this
  // gives headerSize <= total <= size, which MakeMetafile's copy and the record walk's first
  // subtraction rely on.
  if (total > size) return "the metafile is shorter than its header says (cut off)";
  if (headerSize > total) return "the header runs past the end of the metafile";
  // Slot 0 stands for the metafile itself, so even a picture that creates no objects needs a count
  // of at least 1.
  if (Field<WORD>(data, 56) == 0) return "a handle table without its first slot";
  *nBytes = total;
  return nullptr;
}

// Expects data that CheckHeader has accepted, with the nBytes it gave. Bytes of the caller's
// buffer after nBytes are not kept.
std::shared_ptr<Metafile> MakeMetafile(const BYTE* data, DWORD nBytes) {
  auto mf = std::make_shared<Metafile>();
  mf->bytes.assign(data, data + nBytes);
  const DWORD headerSize = Field<DWORD>(data, 4);
  // The header record can be shorter than the struct (88 bytes without the extensions) or longer
  // (with a description). The smaller size keeps the copy inside both.
  std::memcpy(&mf->header, data, std::min<size_t>(headerSize, sizeof(ENHMETAHEADER)));
  return mf;
}

// Tests offset first and then compares length with what is left, so nothing is added and nothing
// can wrap. With size 100, offset 96 and length 4 pass, while offset 96 and length 8 fail. An
// offset equal to size passes only with length 0. Callers widen their products to 64 bits before
// passing them as length.
bool InRecord(DWORD size, uint64_t offset, uint64_t length) { return offset <= size && length <= size - offset; }

// A bitmap given by offset and size of its BITMAPINFO and of its bits;
// usage: the record's DIB_RGB_COLORS or DIB_PAL_COLORS. The header (the
// 12-byte core header or one of 40 bytes and more), its bit-field masks and
// its colour table must lie inside the header block, the picture inside the
// bits.
const char* CheckBitmap(const BYTE* rec, DWORD size, DWORD offBmi, DWORD cbBmi, DWORD offBits, DWORD cbBits,
                        bool required, DWORD usage) {
  // A zero header size means the record has no bitmap. That is valid for blits and pens, which can
  // do without one, but not for records that exist to carry one.
  if (cbBmi == 0) return required ? "a bitmap record without its bitmap" : nullptr;
  if (!InRecord(size, offBmi, cbBmi)) return "the bitmap header lies outside the record";
  if (!InRecord(size, offBits, cbBits)) return "the bitmap bits lie outside the record";
  if (cbBmi < sizeof(DWORD)) return "a bitmap header too short";
  // The size field comes first in both header kinds and decides how the rest is read. The test
  // below also ensures that the whole header lies in the block before its other fields are
  // touched.
  const DWORD biSize = Field<DWORD>(rec, offBmi);
  if (biSize > cbBmi || (biSize != sizeof(BITMAPCOREHEADER) && biSize < sizeof(BITMAPINFOHEADER)))
    return "a bitmap header of a bad size";
  const bool core = biSize == sizeof(BITMAPCOREHEADER);
  // The core header has 16-bit unsigned width and height at 4 and 6. The longer headers have
  // signed 32-bit ones at 4 and 8, where a negative height means rows stored top to bottom.
  const int64_t width = core ? Field<WORD>(rec, offBmi + 4) : Field<LONG>(rec, offBmi + 4);
  const int64_t height = core ? Field<WORD>(rec, offBmi + 6) : Field<LONG>(rec, offBmi + 8);
  const WORD bitCount = Field<WORD>(rec, offBmi + (core ? 10 : 14));
  const DWORD compression = core ? BI_RGB : Field<DWORD>(rec, offBmi + 16);
  const DWORD clrUsed = core ? 0 : Field<DWORD>(rec, offBmi + 32);
  // The most negative height is refused as well, because its absolute value does not fit a 32-bit
  // LONG.
  if (width < 0 || height == INT32_MIN) return "a bitmap of a negative width";
  // For other compressions the byte count does not follow from width and height. They pass here
  // with only the position of their blocks and the header size checked.
  if (compression != BI_RGB && compression != BI_BITFIELDS) return nullptr;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return "a bitmap of an unknown pixel size";
  uint64_t table = biSize;
  // Only the 40-byte header is followed by three separate masks; the longer ones count them in
  // their own size.
  if (compression == BI_BITFIELDS && biSize == sizeof(BITMAPINFOHEADER)) table += 3 * sizeof(DWORD);
  const uint64_t full = bitCount <= 8 ? uint64_t{1} << bitCount : 0;
  // Up to 8 bits per pixel, a zero or too large clrUsed means the full table. An 8-bit bitmap with
  // clrUsed 0 needs 40 + 256 * 4 = 1064 bytes of header block, with clrUsed 16 only 104. Deeper
  // bitmaps need no table, but one they announce is counted up to 256 entries.
  const uint64_t colors = bitCount <= 8 ? (clrUsed && clrUsed < full ? clrUsed : full) : std::min<uint64_t>(clrUsed, 256);
  // Palette usage stores 16-bit indices instead of colours. Otherwise a core header has 3-byte
  // entries and the others 4-byte ones.
  table += colors * (usage == DIB_PAL_COLORS ? 2 : core ? 3 : 4);
  if (table > cbBmi) return "the bitmap's masks or colour table run past its header";
  // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, rounded up to 8 units of 32
  // bits, so 32 bytes. Even at the largest width, height and depth, stride * rows stays below
  // 2^64.
  const uint64_t stride = ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
  const uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
  if (stride * rows > cbBits) return "the bitmap bits are shorter than the picture";
  return nullptr;
}

// Empty region data is valid here, as a clip record without a region has none. Otherwise the
// rectangles, 16 bytes each, start after the header's own stated size: a 32-byte header with two
// rectangles needs 64 bytes.
const char* CheckRegion(const BYTE* rec, DWORD size, DWORD offset, DWORD cb) {
  if (!InRecord(size, offset, cb)) return "the region data lies outside the record";
  if (cb == 0) return nullptr;
  if (cb < sizeof(RGNDATAHEADER)) return "region data shorter than its header";
  const DWORD headerSize = Field<DWORD>(rec, offset);
  const DWORD count = Field<DWORD>(rec, offset + 8);
  if (headerSize < sizeof(RGNDATAHEADER) || headerSize > cb) return "a region header of a bad size";
  // headerSize <= cb was established just above, so the subtraction cannot wrap.
  if (static_cast<uint64_t>(count) * 16 > cb - headerSize) return "the region's rectangles run past its data";
  return nullptr;
}

// emrTextOffset says where the EMRTEXT sits, while the offsets inside it count from the start of
// the record. charSize is 2 for the W records and 1 for the A records.
const char* CheckText(const BYTE* rec, DWORD size, DWORD emrTextOffset, DWORD charSize) {
  if (!InRecord(size, emrTextOffset, sizeof(EMRTEXT))) return "text record shorter than its text header";
  const DWORD nChars = Field<DWORD>(rec, emrTextOffset + 8);
  const DWORD offString = Field<DWORD>(rec, emrTextOffset + 12);
  const DWORD options = Field<DWORD>(rec, emrTextOffset + 16);
  const DWORD offDx = Field<DWORD>(rec, emrTextOffset + 36);
  // With no characters the string and advance offsets are not looked at, so they may hold
  // anything.
  if (nChars == 0) return nullptr;
  if (!InRecord(size, offString, static_cast<uint64_t>(nChars) * charSize)) return "the text runs past the record";
  if (offDx != 0) {
    // ETO_PDY stores an x and a y advance for each character. Ten characters then need 80 bytes
    // instead of 40.
    const uint64_t perChar = (options & ETO_PDY) ? 8 : 4;
    if (!InRecord(size, offDx, nChars * perChar)) return "the character advances run past the record";
  }
  return nullptr;
}

// The stock bit is tested first, because an index with it set is above any handle count and would
// fail the range test. With nHandles 3, indices 1 and 2 are valid; 0 is the metafile's own slot.
const char* CheckIndex(DWORD index, DWORD nHandles, bool stockAllowed) {
  if (index & ENHMETA_STOCK_OBJECT) return stockAllowed ? nullptr : "a stock object index where a new object goes";
  if (index == 0 || index >= nHandles) return "an object index outside the handle table";
  return nullptr;
}

// The smallest size of each record type the player reads; 8 for others.
DWORD MinimumSize(DWORD type) {
  // CheckRecord reads fields at constant offsets as soon as this size is met, so a type's value
  // must reach past the last such field. For example, EMR_EXTCREATEPEN needs 52 because its dash
  // count is at 48. When CheckRecord starts to read a further field of a type, its size here must
  // cover it.
  switch (type) {
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16:
    case EMR_POLYDRAW: case EMR_POLYDRAW16:
      return 28;
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16:
      return 32;
    case EMR_SETWINDOWEXTEX: case EMR_SETWINDOWORGEX: case EMR_SETVIEWPORTEXTEX: case EMR_SETVIEWPORTORGEX:
    case EMR_SETBRUSHORGEX: case EMR_OFFSETCLIPRGN: case EMR_MOVETOEX: case EMR_LINETO: case EMR_CREATEPALETTE:
      return 16;
    case EMR_SETPIXELV: return 20;
    case EMR_SETMAPPERFLAGS: case EMR_SETMAPMODE: case EMR_SETBKMODE: case EMR_SETPOLYFILLMODE: case EMR_SETROP2:
    case EMR_SETSTRETCHBLTMODE: case EMR_SETTEXTALIGN: case EMR_SETTEXTCOLOR: case EMR_SETBKCOLOR:
    case EMR_RESTOREDC: case EMR_SELECTOBJECT: case EMR_DELETEOBJECT: case EMR_SETARCDIRECTION:
    case EMR_SETMITERLIMIT: case EMR_SELECTCLIPPATH: case EMR_GDICOMMENT: case EMR_SELECTPALETTE:
      return 12;
    case EMR_EXCLUDECLIPRECT: case EMR_INTERSECTCLIPRECT: case EMR_SCALEVIEWPORTEXTEX: case EMR_SCALEWINDOWEXTEX:
    case EMR_ELLIPSE: case EMR_RECTANGLE: case EMR_FILLPATH: case EMR_STROKEANDFILLPATH: case EMR_STROKEPATH:
    case EMR_CREATEBRUSHINDIRECT:
      return 24;
    case EMR_SETWORLDTRANSFORM: case EMR_ROUNDRECT: case EMR_CREATEDIBPATTERNBRUSHPT: case EMR_CREATEMONOBRUSH:
    case EMR_PAINTRGN: case EMR_INVERTRGN:
      return 32;
    case EMR_MODIFYWORLDTRANSFORM: case EMR_FILLRGN: return 36;
    case EMR_CREATEPEN: case EMR_ANGLEARC: return 28;
    case EMR_ARC: case EMR_ARCTO: case EMR_CHORD: case EMR_PIE: return 40;
    case EMR_FRAMERGN: return 44;
    case EMR_EXTSELECTCLIPRGN: return 16;
    case EMR_BITBLT: return sizeof(EMRBITBLT);
    case EMR_STRETCHBLT: return sizeof(EMRSTRETCHBLT);
    case EMR_SETDIBITSTODEVICE: return sizeof(EMRSETDIBITSTODEVICE);
    case EMR_STRETCHDIBITS: return sizeof(EMRSTRETCHDIBITS);
    case EMR_EXTCREATEFONTINDIRECTW: return 12 + sizeof(LOGFONTW);
    case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW: return sizeof(EMREXTTEXTOUTW);
    case EMR_POLYTEXTOUTA: case EMR_POLYTEXTOUTW: return 40;
    case EMR_EXTCREATEPEN: return 52;
    default: return 8;
  }
}

}  // namespace

// The lock covers only the lookup. The returned shared_ptr keeps the metafile alive, so a caller
// can go on using it even if another thread deletes the handle meanwhile. On an unknown handle the
// last error is already set, and callers just return their failure value.
std::shared_ptr<const Metafile> Find(HENHMETAFILE h) {
  Table& t = Handles();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.items.find(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(h)));
  if (it == t.items.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

// The caller must have made sure that size bytes are readable at rec and that size is at least 8.
// nHandles is the header's count. Types without a case pass on their minimum size alone.
const char* CheckRecord(const BYTE* rec, DWORD size, DWORD nHandles) {
  const DWORD type = Field<DWORD>(rec, 0);
  if (size < MinimumSize(type)) return "record shorter than its fixed part";
  switch (type) {
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
      if (!InRecord(size, 28, Field<DWORD>(rec, 24) * uint64_t{8})) return "the points run past the record";
      return nullptr;
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16:
      if (!InRecord(size, 28, Field<DWORD>(rec, 24) * uint64_t{4})) return "the points run past the record";
      return nullptr;
    case EMR_POLYDRAW: case EMR_POLYDRAW16: {
      const uint64_t n = Field<DWORD>(rec, 24);
      // Each point is followed, after all the points, by one type byte: 8 + 1 bytes for 32-bit
      // points, 4 + 1 for 16-bit ones.
      if (!InRecord(size, 28, n * (type == EMR_POLYDRAW ? 9 : 5))) return "the points run past the record";
      return nullptr;
    }
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16: {
      const uint64_t polys = Field<DWORD>(rec, 24);
      const uint64_t points = Field<DWORD>(rec, 28);
      const uint64_t pointSize = (type == EMR_POLYPOLYLINE || type == EMR_POLYPOLYGON) ? 8 : 4;
      // The counts must be known to lie in the record before the loop below reads them. Two
      // polygons of 3 and 4 points with 32-bit coordinates need 32 + 2 * 4 + 7 * 8 = 96 bytes.
      if (!InRecord(size, 32, polys * 4)) return "the polygon counts run past the record";
      if (!InRecord(size, 32 + polys * 4, points * pointSize)) return "the points run past the record";
      uint64_t sum = 0;
      for (uint64_t i = 0; i < polys; ++i) sum += Field<DWORD>(rec, 32 + i * 4);
      // The points were bounded by the total only. Equality ensures that code stepping through
      // them by the single counts stays inside the array. The 64-bit sum cannot wrap to a matching
      // value.
      if (sum != points) return "the polygon counts do not add up to the points";
      return nullptr;
    }
    case EMR_CREATEPEN: case EMR_CREATEBRUSHINDIRECT: case EMR_EXTCREATEFONTINDIRECTW: case EMR_CREATEPALETTE:
      return CheckIndex(Field<DWORD>(rec, 8), nHandles, false);
    case EMR_SELECTOBJECT: case EMR_DELETEOBJECT: case EMR_SELECTPALETTE:
      return CheckIndex(Field<DWORD>(rec, 8), nHandles, true);
    case EMR_CREATEDIBPATTERNBRUSHPT: case EMR_CREATEMONOBRUSH:
      if (const char* e = CheckIndex(Field<DWORD>(rec, 8), nHandles, false)) return e;
      return CheckBitmap(rec, size, Field<DWORD>(rec, 16), Field<DWORD>(rec, 20), Field<DWORD>(rec, 24),
                         Field<DWORD>(rec, 28), true, Field<DWORD>(rec, 12));
    case EMR_EXTCREATEPEN: {
      if (const char* e = CheckIndex(Field<DWORD>(rec, 8), nHandles, false)) return e;
      // The pen starts at 28, so its dash count is at 48 and the dashes follow at 52. The record
      // has no usage field, hence the fixed DIB_RGB_COLORS below.
      if (!InRecord(size, 52, Field<DWORD>(rec, 48) * uint64_t{4})) return "the pen's dashes run past the record";
      return CheckBitmap(rec, size, Field<DWORD>(rec, 12), Field<DWORD>(rec, 16), Field<DWORD>(rec, 20),
                         Field<DWORD>(rec, 24), false, DIB_RGB_COLORS);
    }
    case EMR_GDICOMMENT:
      if (!InRecord(size, 12, Field<DWORD>(rec, 8))) return "the comment runs past the record";
      return nullptr;
    case EMR_EXTSELECTCLIPRGN:
      return CheckRegion(rec, size, 16, Field<DWORD>(rec, 8));
    case EMR_FILLRGN: case EMR_FRAMERGN:
      if (const char* e = CheckIndex(Field<DWORD>(rec, 28), nHandles, true)) return e;
      // EMR_FRAMERGN has the 8-byte stroke size before its region data, which moves the data from
      // 32 to 40.
      return CheckRegion(rec, size, type == EMR_FILLRGN ? 32 : 40, Field<DWORD>(rec, 24));
    case EMR_PAINTRGN: case EMR_INVERTRGN:
      return CheckRegion(rec, size, 28, Field<DWORD>(rec, 24));
    case EMR_BITBLT: case EMR_STRETCHBLT:
      // Both records share their layout up to byte 100; the stretch record only adds the source
      // size after it. A blit whose raster operation uses no source has no bitmap, so none is
      // required.
      return CheckBitmap(rec, size, Field<DWORD>(rec, 84), Field<DWORD>(rec, 88), Field<DWORD>(rec, 92),
                         Field<DWORD>(rec, 96), false, Field<DWORD>(rec, 80));
    case EMR_STRETCHDIBITS: case EMR_SETDIBITSTODEVICE:
      return CheckBitmap(rec, size, Field<DWORD>(rec, 48), Field<DWORD>(rec, 52), Field<DWORD>(rec, 56),
                         Field<DWORD>(rec, 60), true, Field<DWORD>(rec, 64));
    case EMR_EXTTEXTOUTW: return CheckText(rec, size, 36, 2);
    case EMR_EXTTEXTOUTA: return CheckText(rec, size, 36, 1);
    case EMR_POLYTEXTOUTW: case EMR_POLYTEXTOUTA: {
      const LONG count = Field<LONG>(rec, 36);
      // The sign is tested before the cast, since a negative count would turn into a huge unsigned
      // one. Passing also means that the offsets computed in the loop fit a DWORD.
      if (count < 0 || !InRecord(size, 40, static_cast<uint64_t>(count) * sizeof(EMRTEXT)))
        return "the texts run past the record";
      for (LONG i = 0; i < count; ++i) {
        if (const char* e = CheckText(rec, size, 40 + static_cast<DWORD>(i) * sizeof(EMRTEXT),
                                      type == EMR_POLYTEXTOUTW ? 2 : 1))
          return e;
      }
      return nullptr;
    }
    default:
      return nullptr;
  }
}

}  // namespace platform::emf

namespace platform {

// The report may be null; a local one then takes its place. Results of an earlier call are cleared
// first. On damage, the record and unknown counts keep what was counted before the damaged record.
bool ValidateEnhMetaFileBytes(const void* data, size_t size, EmfPlayReport* report) {
  EmfPlayReport local;
  EmfPlayReport& r = report ? *report : local;
  r = EmfPlayReport{};
  const BYTE* bytes = static_cast<const BYTE*>(data);
  auto damage = [&](DWORD offset, DWORD type, const char* what) {
    r.damaged = true;
    r.damageOffset = offset;
    r.damageType = type;
    r.damage = what;
    return false;
  };
  DWORD nBytes = 0;
  if (const char* e = emf::CheckHeader(bytes, size, &nBytes))
    return damage(0, size >= 4 ? emf::Field<DWORD>(bytes, 0) : 0, e);
  const DWORD nHandles = emf::Field<WORD>(bytes, 56);
  DWORD offset = emf::Field<DWORD>(bytes, 4);
  r.records = 1;
  for (;;) {
    // offset never exceeds nBytes, because the header and each accepted record were checked
    // against it, so this subtraction cannot wrap. Reaching the end here means no EMR_EOF came
    // before it.
    if (nBytes - offset < 8) return damage(offset, 0, "the metafile ends without an end record");
    const DWORD type = emf::Field<DWORD>(bytes, offset);
    const DWORD recSize = emf::Field<DWORD>(bytes, offset + 4);
    // A size of 0 would keep the walk at the same offset forever; at least 8 guarantees progress
    // and room for type and size.
    if (recSize < 8 || recSize % 4) return damage(offset, type, "record of a bad size");
    if (recSize > nBytes - offset) return damage(offset, type, "record runs past the end of the metafile");
    if (const char* e = emf::CheckRecord(bytes + offset, recSize, nHandles)) return damage(offset, type, e);
    // Counted only after the record has passed, and before the test for the end record, so that
    // one is included. A header, one line and the end record give 3.
    ++r.records;
    if (!emf::PlayerKnows(type)) ++r.unknownRecords;
    offset += recSize;
    // The walk stops at the first end record, and bytes between it and nBytes are not examined.
    if (type == EMR_EOF) return true;
  }
}

}  // namespace platform

using platform::emf::Find;

PLATFORM_API HENHMETAFILE WINAPI SetEnhMetaFileBits(UINT nSize, const BYTE* pb) {
  if (!pb || nSize == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DWORD nBytes = 0;
  // A non-null result is the reason for refusal. Only the error code reaches the caller; the text
  // is dropped.
  if (platform::emf::CheckHeader(pb, nSize, &nBytes)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return platform::emf::Register(platform::emf::MakeMetafile(pb, nBytes));
}

PLATFORM_API HENHMETAFILE WINAPI GetEnhMetaFileW(LPCWSTR lpName) {
  if (!lpName || !*lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string linux;
  DWORD error = 0;
  // The mapping reports its failure through error, which is passed on as the last error.
  if (!platform::MapPath(lpName, linux, error)) {
    SetLastError(error);
    return nullptr;
  }
  std::string bytes;
  if (!platform::ReadWholeFile(linux, bytes)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  DWORD nBytes = 0;
  const BYTE* data = reinterpret_cast<const BYTE*>(bytes.data());
  if (platform::emf::CheckHeader(data, bytes.size(), &nBytes)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // MakeMetafile copies out of the local string, so the handle does not depend on the buffer or on
  // the file afterwards.
  return platform::emf::Register(platform::emf::MakeMetafile(data, nBytes));
}

PLATFORM_API UINT WINAPI GetEnhMetaFileBits(HENHMETAFILE hEMF, UINT nSize, LPBYTE lpData) {
  auto mf = Find(hEMF);
  if (!mf) return 0;
  const UINT size = static_cast<UINT>(mf->bytes.size());
  if (!lpData) return size;
  // A larger buffer is fine: only the metafile's own size is written and returned.
  if (nSize < size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpData, mf->bytes.data(), size);
  return size;
}

PLATFORM_API UINT WINAPI GetEnhMetaFileHeader(HENHMETAFILE hemf, UINT nSize, LPENHMETAHEADER lpEnhMetaHeader) {
  auto mf = Find(hemf);
  if (!mf) return 0;
  // This is the size of the whole header record, which a description can make larger than
  // ENHMETAHEADER.
  if (!lpEnhMetaHeader) return mf->header.nSize;
  // The header's own size is one of the limits so that a short header gives only what it has: an
  // 88-byte header yields 88 even when the caller offers 108.
  const UINT count = std::min<UINT>({nSize, static_cast<UINT>(sizeof(ENHMETAHEADER)), mf->header.nSize});
  std::memcpy(lpEnhMetaHeader, &mf->header, count);
  return count;
}

// Erasing drops only the table's reference. A call that already got the metafile from Find keeps
// it until it is done, while later lookups of the handle fail. Deleting the same handle twice
// gives FALSE the second time.
PLATFORM_API BOOL WINAPI DeleteEnhMetaFile(HENHMETAFILE hmf) {
  platform::emf::Table& t = platform::emf::Handles();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.items.erase(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hmf))) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
