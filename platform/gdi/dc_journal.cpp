// The journal's records: writing them as the DC makes them, and reading a
// whole journal back with every count and length checked.
#include "platform/gdi/dc_journal.h"

#include <cstddef>
#include <cstring>

#include "platform/base/devmode.h"

namespace platform {
namespace {

// Four characters with no terminating zero, so sizeof kMagic is 4, and both JournalStart and
// ParseJournal count on that size.
constexpr char kMagic[4] = {'Z', 'D', 'J', '1'};
// The first letter lands in the lowest byte, so Writer::U32 puts the letters into the journal in
// reading order: Tag('D','O','C','N') is 0x4E434F44, written as 44 4F 43 4E. Going through uint8_t
// keeps a negative char from spreading its sign over the other letters.
constexpr uint32_t Tag(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t kTagDocument = Tag('D', 'O', 'C', 'N');
constexpr uint32_t kTagDevMode = Tag('D', 'E', 'V', 'M');
constexpr uint32_t kTagEscape = Tag('E', 'S', 'C', 'P');
constexpr uint32_t kTagPage = Tag('P', 'A', 'G', 'E');
constexpr uint32_t kTagEnd = Tag('E', 'N', 'D', ' ');

// Little-endian fields appended to a string.
class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U32(uint32_t v) {
    // Shifting gives the same bytes whatever the host's byte order: 0x01020304 is written as 04 03
    // 02 01.
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v) {
    uint32_t u;
    // The float's bit pattern is stored, so Reader::F32 gets back exactly the same value with no
    // rounding.
    memcpy(&u, &v, sizeof u);
    U32(u);
  }
  // The prefix counts bytes, not elements, which is why Reader::Bytes divides it by the element
  // size. Empty data still writes its four-byte zero count.
  void Bytes(const void* p, size_t n) {
    U32(static_cast<uint32_t>(n));
    out_.append(static_cast<const char*>(p), n);
  }
  void Rect(const RECTL& r) {
    I32(r.left), I32(r.top), I32(r.right), I32(r.bottom);
  }
  void Point(const POINTL& p) { I32(p.x), I32(p.y); }
  void Rects(const std::vector<RECTL>& v) {
    U32(static_cast<uint32_t>(v.size()));
    for (const RECTL& r : v) Rect(r);
  }
  void Region(const DcRegion& r) {
    U8(r.whole ? 1 : 0);
    Rects(r.rects);
  }
  void Bitmap(const DcBitmap& b) {
    U32(b.format), I32(b.width), I32(b.height), I32(b.stride), U8(b.topDown ? 1 : 0);
    Bytes(b.bits.data(), b.bits.size());
    U32(static_cast<uint32_t>(b.palette.size()));
    for (ULONG c : b.palette) U32(c);
    U32(b.redMask), U32(b.greenMask), U32(b.blueMask);
  }
  void Brush(const DcBrush& b) {
    U32(b.kind), U32(b.color), U32(b.hatch), U32(b.background), U8(b.opaqueBackground ? 1 : 0), U32(b.foreground);
    Bitmap(b.pattern);
    Point(b.origin);
  }
  void Pen(const DcPen& p) {
    U32(p.kind), U32(p.color), U32(p.style), U32(p.endCap), U32(p.join), F32(p.width);
    U32(static_cast<uint32_t>(p.userStyle.size()));
    for (ULONG s : p.userStyle) U32(s);
  }
  // The points carry an element count and the types a byte count. Reader::Path refuses the path
  // unless both come out equal.
  void Path(const DcPath& p) {
    U32(static_cast<uint32_t>(p.points.size()));
    for (const POINTFIX& pt : p.points) I32(pt.x), I32(pt.y);
    Bytes(p.types.data(), p.types.size());
  }
  // A font is kept as its logical font, size and turn: the face is matched
  // again when the journal is read, so no file path is in the journal.
  void Font(const DcFont& f) {
    I32(f.pixelHeight);
    I32(f.angle);
    // The structure goes in as its memory image, not field by field. Reader::Fixed demands the
    // same size, so a build where logFont has another size refuses the journal.
    Bytes(&f.logFont, sizeof f.logFont);
  }
  // Every field is written whatever the kind of the operation, with no marks between them. The
  // order here is therefore the format itself: a field added, removed or moved must change in
  // Reader::Op in the same way.
  void Op(const DeviceOp& op) {
    U32(op.kind);
    Region(op.clip);
    Rect(op.dest);
    U8(op.hasSource ? 1 : 0);
    Bitmap(op.source);
    Point(op.srcOrigin);
    Rect(op.srcRect);
    U32(op.stretchMode);
    U8(op.hasMask ? 1 : 0);
    Bitmap(op.mask);
    Point(op.maskOrigin);
    U32(op.rop4), U32(op.mix);
    Brush(op.brush);
    Pen(op.pen);
    Path(op.path);
    U32(op.fillMode);
    Font(op.font);
    Bytes(op.text.data(), op.text.size() * sizeof(WCHAR));
    U8(op.glyphIndexes ? 1 : 0);
    U32(static_cast<uint32_t>(op.positions.size()));
    for (const POINTL& p : op.positions) Point(p);
    U32(op.textColor), U8(op.opaque ? 1 : 0);
    Rect(op.opaqueRect);
    U32(op.backColor);
    Rects(op.extraRects);
  }
  // Puts the tag and the payload's length in front of what this writer has gathered. The length
  // leaves out the eight header bytes, as ParseJournal expects, so a writer holding nothing gives
  // a record of eight bytes with length 0.
  std::string Record(uint32_t tag) const {
    Writer r;
    r.U32(tag);
    r.U32(static_cast<uint32_t>(out_.size()));
    return r.out_ + out_;
  }
  std::string& out() { return out_; }

 private:
  std::string out_;
};

// The same fields read back; every read fails once the data runs out, and
// the counts are held to what the remaining bytes can carry.
class Reader {
 public:
  // The reader points into the caller's bytes and copies nothing at this point, so they must
  // outlive it.
  Reader(const char* p, size_t n) : p_(p), left_(n) {}
  bool ok() const { return ok_; }
  size_t left() const { return left_; }
  uint8_t U8() {
    if (!Need(1)) return 0;
    uint8_t v = static_cast<uint8_t>(*p_);
    Skip(1);
    return v;
  }
  // A failed read returns 0 and marks the reader as failed, so callers can read a row of fields
  // and ask ok() once at the end.
  uint32_t U32() {
    if (!Need(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(p_[i])) << (8 * i);
    Skip(4);
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32() {
    uint32_t u = U32();
    float v;
    memcpy(&v, &u, sizeof v);
    return v;
  }
  bool Bool() {
    uint8_t v = U8();
    // The writer stores flags as 0 or 1, so any other value is taken as damage.
    if (v > 1) ok_ = false;
    return v == 1;
  }
  // A count of elements of `size` bytes each that must still follow.
  uint32_t Count(size_t size) {
    uint32_t n = U32();
    // Dividing the remaining bytes avoids the overflow that n * size could have. With 40 bytes
    // left and elements of 16, a count of 2 passes and 3 fails. The 0 returned on failure makes
    // the callers' resize and loops do nothing, so a damaged count never leads to a huge
    // allocation.
    if (ok_ && size && n > left_ / size) ok_ = false;
    return ok_ ? n : 0;
  }
  // Reads what Writer::Bytes wrote into elements of type T. A byte count that is not a whole
  // number of elements fails, such as 3 bytes for a two-byte character, and the vector is then
  // left as it was.
  template <typename T>
  void Bytes(std::vector<T>& v) {
    uint32_t n = Count(1);
    if (!ok_ || n % sizeof(T)) {
      ok_ = false;
      return;
    }
    v.resize(n / sizeof(T));
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (n) memcpy(v.data(), p_, n);
    Skip(n);
  }
  void Text(std::string& s) {
    uint32_t n = Count(1);
    if (!ok_) return;
    s.assign(p_, n);
    Skip(n);
  }
  // Reads a block whose size is known beforehand. The stored length must match it exactly,
  // otherwise nothing is copied to `out`.
  void Fixed(void* out, size_t size) {
    uint32_t n = Count(1);
    if (!ok_ || n != size) {
      ok_ = false;
      return;
    }
    memcpy(out, p_, size);
    Skip(size);
  }
  RECTL Rect() {
    RECTL r;
    r.left = I32(), r.top = I32(), r.right = I32(), r.bottom = I32();
    return r;
  }
  POINTL Point() {
    POINTL p;
    p.x = I32(), p.y = I32();
    return p;
  }
  void Rects(std::vector<RECTL>& v) {
    // A rectangle takes 16 bytes in the journal, four fields of four bytes each.
    uint32_t n = Count(16);
    v.resize(n);
    for (RECTL& r : v) r = Rect();
  }
  void Region(DcRegion& r) {
    r.whole = Bool();
    Rects(r.rects);
  }
  void Bitmap(DcBitmap& b) {
    b.format = U32(), b.width = I32(), b.height = I32(), b.stride = I32(), b.topDown = Bool();
    Bytes(b.bits);
    uint32_t n = Count(4);
    // The count has already been held to the remaining bytes. This adds a limit of 256 palette
    // entries, and a failed reader leaves the palette empty.
    if (n > 256) ok_ = false;
    b.palette.resize(ok_ ? n : 0);
    for (ULONG& c : b.palette) c = U32();
    b.redMask = U32(), b.greenMask = U32(), b.blueMask = U32();
  }
  void Brush(DcBrush& b) {
    uint32_t kind = U32();
    // The range is checked on the plain integer before the cast, so no value above the last
    // accepted kind reaches the enum. The pen and the operation do the same.
    if (kind > DcBrush::Pattern) ok_ = false;
    b.kind = static_cast<DcBrush::Kind>(ok_ ? kind : 0);
    b.color = U32(), b.hatch = U32(), b.background = U32(), b.opaqueBackground = Bool(), b.foreground = U32();
    Bitmap(b.pattern);
    b.origin = Point();
  }
  void Pen(DcPen& p) {
    uint32_t kind = U32();
    if (kind > DcPen::Geometric) ok_ = false;
    p.kind = static_cast<DcPen::Kind>(ok_ ? kind : 0);
    p.color = U32(), p.style = U32(), p.endCap = U32(), p.join = U32(), p.width = F32();
    uint32_t n = Count(4);
    p.userStyle.resize(n);
    for (ULONG& s : p.userStyle) s = U32();
  }
  void Path(DcPath& p) {
    uint32_t n = Count(8);
    p.points.resize(n);
    for (POINTFIX& pt : p.points) pt.x = I32(), pt.y = I32();
    Bytes(p.types);
    if (p.types.size() != p.points.size()) ok_ = false;
  }
  void Font(DcFont& f) {
    f.pixelHeight = I32();
    f.angle = I32();
    Fixed(&f.logFont, sizeof f.logFont);
    // The face is looked up only once logFont has been read whole, since after a failure its
    // contents do not come from the journal.
    if (ok_) f.face = fonts::MatchLogFont(f.logFont);
  }
  void Op(DeviceOp& op) {
    uint32_t kind = U32();
    // Paint is the highest kind accepted, so a kind numbered above it needs this bound raised
    // before its journals can be read.
    if (kind > DeviceOp::Paint) ok_ = false;
    op.kind = static_cast<DeviceOp::Kind>(ok_ ? kind : 0);
    Region(op.clip);
    op.dest = Rect();
    op.hasSource = Bool();
    Bitmap(op.source);
    op.srcOrigin = Point();
    op.srcRect = Rect();
    op.stretchMode = U32();
    op.hasMask = Bool();
    Bitmap(op.mask);
    op.maskOrigin = Point();
    op.rop4 = U32(), op.mix = U32();
    Brush(op.brush);
    Pen(op.pen);
    Path(op.path);
    op.fillMode = U32();
    Font(op.font);
    Bytes(op.text);
    op.glyphIndexes = Bool();
    uint32_t n = Count(8);
    op.positions.resize(n);
    for (POINTL& p : op.positions) p = Point();
    op.textColor = U32(), op.opaque = Bool();
    op.opaqueRect = Rect();
    op.backColor = U32();
    Rects(op.extraRects);
  }
  void Fail() { ok_ = false; }
  void Advance(size_t n) {
    if (Need(n)) Skip(n);
  }

 private:
  // Failure is permanent: nothing sets ok_ back to true, so one short read makes all later ones
  // fail too. Skip does no check of its own and relies on Need or Count having proved that the
  // bytes are there.
  bool Need(size_t n) {
    if (!ok_ || left_ < n) ok_ = false;
    return ok_;
  }
  void Skip(size_t n) {
    p_ += n;
    left_ -= n;
  }
  const char* p_;
  size_t left_;
  bool ok_ = true;
};

// Reads one item of a page, in the field order JournalPageRecord writes. Items carry no length of
// their own, so an unknown kind cannot be stepped over and fails the whole page.
bool ReadItem(Reader& r, JournalItem& item) {
  uint32_t kind = r.U32();
  switch (kind) {
    case JournalItem::Op:
      item.kind = JournalItem::Op;
      r.Op(item.op);
      break;
    case JournalItem::DrawEscape:
      item.kind = JournalItem::DrawEscape;
      item.code = r.U32();
      item.rect = r.Rect();
      r.Bytes(item.input);
      break;
    case JournalItem::Escape:
      item.kind = JournalItem::Escape;
      item.code = r.U32();
      r.Bytes(item.input);
      item.outputSize = r.U32();
      break;
    default:
      r.Fail();
  }
  return r.ok();
}

}  // namespace

// The mark stands outside any record, and the name's length is in bytes. A two-character name
// gives 20 bytes: 4 for the mark, 8 for the record header, 4 for the byte count and 4 for the
// characters.
std::string JournalStart(const std::u16string& document) {
  Writer w;
  w.Bytes(document.data(), document.size() * sizeof(char16_t));
  return std::string(kMagic, sizeof kMagic) + w.Record(kTagDocument);
}

std::string JournalDevModeRecord(const std::vector<BYTE>& devmode, LONG width, LONG height) {
  Writer w;
  w.I32(width), w.I32(height);
  w.Bytes(devmode.data(), devmode.size());
  return w.Record(kTagDevMode);
}

std::string JournalEscapeRecord(ULONG code, const void* input, size_t size, ULONG outputSize) {
  Writer w;
  w.U32(code);
  // A null input is written as empty whatever `size` says, so nothing is read through the null
  // pointer.
  w.Bytes(input, input ? size : 0);
  w.U32(outputSize);
  return w.Record(kTagEscape);
}

std::string JournalPageRecord(const std::vector<JournalItem>& items) {
  Writer w;
  w.U32(static_cast<uint32_t>(items.size()));
  for (const JournalItem& item : items) {
    w.U32(item.kind);
    switch (item.kind) {
      case JournalItem::Op: w.Op(item.op); break;
      case JournalItem::DrawEscape:
        w.U32(item.code);
        w.Rect(item.rect);
        w.Bytes(item.input.data(), item.input.size());
        break;
      case JournalItem::Escape:
        w.U32(item.code);
        w.Bytes(item.input.data(), item.input.size());
        w.U32(item.outputSize);
        break;
    }
  }
  return w.Record(kTagPage);
}

std::string JournalEnd() { return Writer().Record(kTagEnd); }

// The outer reader walks from record to record, and each payload gets a reader of its own limited
// to its length, so a damaged field cannot run into the next record. `problem` is written only on
// failure.
bool ParseJournal(const std::string& bytes, Journal& journal, std::string* problem) {
  journal = Journal();
  auto fail = [&](const char* what) {
    if (problem) *problem = what;
    // Whatever was read before the fault is dropped, so a caller never sees half a journal.
    journal = Journal();
    return false;
  };
  if (bytes.size() < sizeof kMagic || memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    return fail("not a journal (no journal mark at its start)");
  Reader file(bytes.data() + sizeof kMagic, bytes.size() - sizeof kMagic);
  std::vector<JournalItem> pending;  // escapes since the last page
  bool document = false;
  while (file.left() > 0) {
    uint32_t tag = file.U32();
    // Count(1) holds the length to the bytes that really follow. It also fails when the tag itself
    // was cut short, so one check covers the whole header.
    uint32_t length = file.Count(1);
    if (!file.ok()) return fail("a record's length runs past the journal's end");
    if (journal.ended) return fail("records follow the document's end");
    // The bytes already consumed are the total less what is left, which includes the mark: 4 + 8 =
    // 12 for the first record. This must be worked out before Advance moves the reader past the
    // payload.
    const char* payload = bytes.data() + (bytes.size() - file.left());
    Reader r(payload, length);
    file.Advance(length);
    if (tag == kTagDocument) {
      if (document) return fail("a second document name");
      std::vector<char16_t> name;
      r.Bytes(name);
      journal.document.assign(name.begin(), name.end());
      document = true;
    } else if (!document) {
      return fail("the document's name does not come first");
    } else if (tag == kTagDevMode) {
      JournalDevMode dm;
      dm.width = r.I32();
      dm.height = r.I32();
      r.Bytes(dm.bytes);
      // A DC made without a DEVMODE journals an empty one.
      if (!r.ok() || dm.width <= 0 || dm.height <= 0) return fail("a DEVMODE record without a page size");
      // The first test makes sure the bytes reach past dmSize and dmDriverExtra before the next
      // ones read them. Those two must add up to the stored size, for example 220 + 100 for 320
      // bytes. A dmSize below this build's DEVMODEW is accepted, a larger one is not.
      if (!dm.bytes.empty() &&
          (dm.bytes.size() < offsetof(DEVMODEW, dmFields) + sizeof(DWORD) ||
           size_t(reinterpret_cast<const DEVMODEW*>(dm.bytes.data())->dmSize) +
                   reinterpret_cast<const DEVMODEW*>(dm.bytes.data())->dmDriverExtra !=
               dm.bytes.size() ||
           reinterpret_cast<const DEVMODEW*>(dm.bytes.data())->dmSize > sizeof(DEVMODEW)))
        return fail("a DEVMODE record whose DEVMODE does not fill it");
      journal.devmodes.push_back(std::move(dm));
    } else if (tag == kTagEscape) {
      JournalItem item;
      item.kind = JournalItem::Escape;
      item.code = r.U32();
      r.Bytes(item.input);
      item.outputSize = r.U32();
      if (!r.ok()) return fail("a damaged escape record");
      pending.push_back(std::move(item));
    } else if (tag == kTagPage) {
      if (journal.devmodes.empty()) return fail("a page before any DEVMODE");
      JournalPage page;
      // A page takes the latest DEVMODE read so far: after two DEVM records the index is 1. The
      // check above keeps the subtraction from wrapping around at zero.
      page.devmode = journal.devmodes.size() - 1;
      // Four bytes is the least an item can take, its kind alone. This only bounds the count, and
      // ReadItem finds out whether each item is complete.
      uint32_t n = r.Count(4);
      page.items.resize(n);
      for (JournalItem& item : page.items)
        if (!ReadItem(r, item)) return fail("a damaged drawing record in a page");
      if (!r.ok()) return fail("a damaged page record");
      // Tested before the page is added, so it holds for the first page only. For escape A, page,
      // escape B, page, escape C, A goes to the prologue, B to the second page's `before` and C to
      // the epilogue.
      if (journal.pages.empty())
        journal.prologue = std::move(pending);
      else
        page.before = std::move(pending);
      // A moved-from vector has no guaranteed contents, so it is emptied before it gathers escapes
      // again.
      pending.clear();
      journal.pages.push_back(std::move(page));
    } else if (tag == kTagEnd) {
      journal.ended = true;
    } else {
      return fail("a record of an unknown kind");
    }
    // This serves every kind of record: a failed read or leftover bytes refuse the journal. It is
    // what catches a document name with an odd number of bytes, or an END record that carries a
    // payload.
    if (!r.ok() || r.left() != 0) return fail("a record's fields do not fill it");
  }
  // A journal cut off cleanly between two records passes every check in the loop and is caught
  // here, as is one holding the mark alone.
  if (!journal.ended) return fail("the document does not end (the job was not finished)");
  if (journal.devmodes.empty()) return fail("the journal holds no DEVMODE");
  // Without pages all escapes count as coming before the first page, and the epilogue stays empty.
  if (journal.pages.empty())
    journal.prologue = std::move(pending);
  else
    journal.epilogue = std::move(pending);
  return true;
}

}  // namespace platform
