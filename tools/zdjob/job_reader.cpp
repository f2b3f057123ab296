// Reader of the job stream: PJL lines and the binary page records.
#include "tools/zdjob/job_reader.h"

#include <cstdio>
#include <cstring>

#include "tools/zdjob/page_shape.h"

namespace zdjob {

namespace {

constexpr uint8_t kUel[] = {0x1B, '%', '-', '1', '2', '3', '4', '5', 'X'};
constexpr size_t kUelSize = sizeof kUel;
constexpr char kEnterLanguage[] = "@PJL ENTER LANGUAGE=QUELMC";

// Record sizes count the whole record, including its leading length and kind words.
constexpr uint32_t kPlaneHeaderSize = 52;
constexpr uint32_t kBlockHeaderSize = 20;
constexpr uint32_t kMediaHeaderSize = 16;
constexpr uint32_t kEndOfPageSize = 8;
constexpr uint32_t kMediaNameMax = 23;

uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

std::string Num(uint64_t v) { return std::to_string(v); }

std::string Hex(uint32_t v) {
  char text[16];
  snprintf(text, sizeof text, "0x%02X", v);
  return text;
}

constexpr uint32_t kBlockLines = 256;

// The bytes of the stream as the reader asks for them: all of them in
// memory, or a window of a file that moves with the reading (raster data
// the reader steps over are never read in).
class Window {
 public:
  // The whole stream is the window here, so requests inside it never reach Fill.
  Window(const uint8_t* data, size_t size) : data_(data), len_(size), size_(size) {}
  // Only the address of `read` is kept, so the callback must outlive the window. A chunk of 0
  // becomes 1.
  Window(size_t size, const ReadAt& read, size_t chunk) : size_(size), read_(&read), chunk_(chunk ? chunk : 1) {}

  uint8_t Byte(size_t at) {
    // The subtraction is unsigned: an offset before the window wraps to a huge value, so this one
    // comparison rejects both sides.
    if (at - base_ < len_) return data_[at - base_];
    return *Fill(at, 1);
  }
  // `n` bytes from `at` (at + n within the stream), valid until the next call.
  const uint8_t* Bytes(size_t at, size_t n) {
    // `n <= len_` has to come first, because it keeps `len_ - n` from wrapping.
    if (at >= base_ && n <= len_ && at - base_ <= len_ - n) return data_ + (at - base_);
    return Fill(at, n);
  }
  bool failed() const { return failed_; }

 private:
  // Moves the window to start at `at` and reads a chunk, or `n` bytes if that is more, clipped to
  // the end of the stream. With size 1000, chunk 256, at 900 and n 8 it asks for 100 bytes. The
  // buffer is reused, which is why pointers from earlier calls go stale.
  const uint8_t* Fill(size_t at, size_t n) {
    size_t want = n > chunk_ ? n : chunk_;
    if (at < size_ && want > size_ - at) want = size_ - at > n ? size_ - at : n;
    if (buffer_.size() < want) buffer_.resize(want);
    size_t got = read_ && at < size_ ? (*read_)(at, buffer_.data(), want) : 0;
    // A short read that still covers `n` is no failure; the window is just smaller and the next
    // request beyond it reads again.
    if (got < n) {
      // What cannot be read reads as zeros, and the reading is marked failed.
      failed_ = true;
      memset(buffer_.data() + got, 0, want - got);
      // The zeroed bytes count as window contents, so later requests inside them do not try the
      // read again.
      got = want;
    }
    data_ = buffer_.data();
    base_ = at;
    len_ = got;
    return data_;
  }

  const uint8_t* data_ = nullptr;
  size_t base_ = 0, len_ = 0;
  size_t size_;
  const ReadAt* read_ = nullptr;
  size_t chunk_ = 0;
  std::vector<uint8_t> buffer_;
  bool failed_ = false;
};

// Walks the stream once as a two-state machine: `binary_` chooses between PJL lines and page
// records, and `pos_` is where the next one starts. Mistakes are collected in the job instead of
// stopping the reading. A page is handed to `pageDone_` as soon as it closes, so only the open
// page is held here.
class Reader {
 public:
  Reader(Window& window, size_t size, const PageDone& pageDone) : window_(window), size_(size), pageDone_(pageDone) {}

  // Works once per Reader, since the job is moved out at the end. Each turn of the loop either
  // advances `pos_` or leaves binary mode at a universal exit, which ReadPjl then consumes, so the
  // loop ends.
  Job Run() {
    while (pos_ < size_) {
      if (binary_) {
        ReadRecord();
      } else {
        ReadPjl();
      }
    }
    if (binary_) Problem(size_, true, "the data end in the page language: no job trailer follows");
    if (pageOpen_) EndPageHere(size_, "the data end inside page " + Num(job_.pageCount));
    CheckJobFrame();
    // Taken last because CheckJobFrame may still read from the window.
    job_.readFailed = window_.failed();
    return std::move(job_);
  }

 private:
  void Problem(size_t offset, bool error, std::string text) {
    job_.problems.push_back(zdjob::Problem{offset, error, std::move(text)});
  }

  uint8_t Byte(size_t at) { return window_.Byte(at); }
  const uint8_t* Bytes(size_t at, size_t n) { return window_.Bytes(at, n); }

  bool AtUel(size_t at) {
    // `at` must not lie beyond `size_`, or the subtraction wraps. The single-byte test spares a
    // nine-byte request at nearly every position when Resync scans.
    return size_ - at >= kUelSize && Byte(at) == kUel[0] && memcmp(Bytes(at, kUelSize), kUel, kUelSize) == 0;
  }

  // Goes on at the next universal exit after `from` (or the end).
  void Resync(size_t from) {
    // ReadPjl takes over at the position found. Callers pass an offset past the damaged record's
    // first byte, not past its claimed length, because that length may itself be wrong.
    binary_ = false;
    if (pageOpen_) EndPageHere(from, "damaged records inside page " + Num(job_.pageCount));
    for (size_t at = from; at < size_; ++at) {
      if (AtUel(at)) {
        pos_ = at;
        return;
      }
    }
    pos_ = size_;
  }

  // ---------------------------------------------------------------- job

  // The job's frame: the job header at the start (a universal exit, the
  // bare "@PJL" line and the job name), at least one page after it, and the
  // trailer (the end-of-job line and a last universal exit) after the last
  // page. A stream without any byte is no job and is not looked at.
  void CheckJobFrame() {
    if (size_ == 0) return;
    const PjlLine* first = job_.pjl.empty() ? nullptr : &job_.pjl.front();
    // `size_` stands for "not found", as no line can start there.
    size_t jobName = size_, endOfJob = size_;
    for (const PjlLine& line : job_.pjl) {
      // The first job name counts, but the last end-of-job line, so that several jobs' lines in
      // one stream still frame all of its pages.
      if (jobName == size_ && line.text.compare(0, 16, "@PJL JOB NAME = ") == 0) jobName = line.offset;
      if (line.text.compare(0, 16, "@PJL EOJ NAME = ") == 0) endOfJob = line.offset;
    }
    const size_t firstPage = job_.pageCount ? job_.firstPageOffset : size_;
    // An offset of kUelSize means that exactly one universal exit precedes the line. Without a
    // page `firstPage` is `size_`, so a job name that was found passes here and the missing page
    // gets its own message.
    const bool header = first && first->offset == kUelSize && first->afterUel && first->text == "@PJL" &&
                        jobName < firstPage;
    if (!header) {
      Problem(0, true, "the job does not start with the job header (a universal exit, \"@PJL\" and the job name)");
    } else if (!job_.pageCount) {
      Problem(jobName, true, "a job header without any page");
    }
    // This is the offset of the last page's first record. It is enough for the comparison, because
    // an open page is closed before any further PJL line is read.
    const size_t lastPageEnd = job_.pageCount ? job_.lastPageOffset : 0;
    if (endOfJob == size_ || endOfJob < lastPageEnd) {
      Problem(size_, true, "the job ends without its trailer (the end-of-job line after the last page)");
    } else if (!(size_ >= kUelSize && AtUel(size_ - kUelSize))) {
      Problem(size_, true, "the job trailer does not end with a universal exit");
    }
  }

  // ---------------------------------------------------------------- PJL

  void ReadPjl() {
    // Universal exits are recognised only where a line would start. `afterUel_` then marks just
    // the next line.
    if (AtUel(pos_)) {
      ++job_.uelCount;
      pos_ += kUelSize;
      afterUel_ = true;
      return;
    }
    size_t start = pos_;
    size_t end = start;
    while (end < size_ && Byte(end) != '\n') ++end;
    PjlLine line;
    line.offset = start;
    line.afterUel = afterUel_;
    afterUel_ = false;
    bool cut = end == size_;
    size_t textEnd = end;
    // A CR belongs to the line ending only before an LF. On a cut line it stays in the text and is
    // reported below as control character 13.
    if (!cut && textEnd > start && Byte(textEnd - 1) == '\r') {
      --textEnd;
      line.ending = "\r\n";
    } else if (!cut) {
      line.ending = "\n";
    }
    // The scan for the LF may have moved the window past `start`, so the text is requested again
    // in one piece.
    line.text.assign(reinterpret_cast<const char*>(Bytes(start, textEnd - start)), textEnd - start);
    pos_ = cut ? size_ : end + 1;

    if (cut) Problem(start, true, "a PJL line cut off by the end of the data");
    for (size_t i = 0; i < line.text.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(line.text[i]);
      if (c == 0x1B) {
        Problem(start + i, true, "an escape character inside a PJL line");
        break;
      }
      if (c < 0x20 || c == 0x7F) {
        Problem(start + i, true, "control character " + Num(c) + " inside a PJL line");
        break;
      }
    }
    // Every line ends with a single LF, except the bare "@PJL" line after a
    // universal exit, which ends with CR LF.
    bool bare = line.text == "@PJL";
    if (bare && line.afterUel && line.ending != "\r\n" && !cut)
      Problem(start, true, "the bare @PJL line after a universal exit ends without CR LF");
    if (line.ending == "\r\n" && !(bare && line.afterUel))
      Problem(start, true, "a line other than the bare @PJL after a universal exit ends with CR LF");
    // This is a warning, not an error, and the line is kept like the others.
    if (line.text.compare(0, 4, "@PJL") != 0)
      Problem(start, false, "a line that is not a PJL command");
    // Only the exact text switches to page records, which begin right after this line's LF. The
    // test must come before the line is moved away.
    if (line.text == kEnterLanguage && !cut) binary_ = true;
    job_.pjl.push_back(std::move(line));
  }

  // ---------------------------------------------------------------- records

  Page& CurrentPage(size_t offset) {
    // A media record or a plane header opens a page, whichever comes first. The page is counted on
    // opening, so messages about it can already use its number, starting at 1. Its paper comes
    // from the PJL lines read so far.
    if (!pageOpen_) {
      page_ = Page();
      page_.offset = offset;
      page_.paper = PaperOfLines(job_.pjl);
      pageOpen_ = true;
      if (!job_.pageCount++) job_.firstPageOffset = offset;
      job_.lastPageOffset = offset;
    }
    return page_;
  }

  // The open page is done: handed on, and no page is open.
  void ClosePage() {
    // The page is moved out, so every check on it must be done before this call; the fresh Page
    // gives the member a known state again.
    pageOpen_ = false;
    pageDone_(std::move(page_), job_.pageCount);
    page_ = Page();
  }

  // Closes the open page without its end record.
  void EndPageHere(size_t offset, const std::string& why) {
    Problem(offset, true, why + " before its end-of-page record");
    CheckPagePlanes(page_);
    ClosePage();
  }

  void CheckPagePlanes(const Page& page) {
    CheckBlockOrder(page);
    // Cleared before the early return below, so that the next page never inherits these blocks.
    pageBlocks_.clear();
    if (page.planes.empty()) {
      Problem(page.offset, true, "a page without plane headers");
      return;
    }
    uint32_t count = page.planes.front().planeCount;
    // Other counts were already reported when the header was read, and comparing with them would
    // add nothing.
    if (count == 4 || count == 1) {
      if (page.planes.size() != count)
        Problem(page.offset, true,
                "the page announces " + Num(count) + " planes and has " + Num(page.planes.size()) + " plane headers");
    }
    for (const PlaneInfo& plane : page.planes) {
      // A raw row takes width / 8 bytes: at width 4800 that is 600 bytes, so 153600 bytes hold 256
      // rows. Requiring a width of at least 8 keeps the divisor from being 0.
      if (!plane.jbig && plane.width >= 8 && plane.yd) {
        uint64_t rows = plane.dataBytes / (plane.width / 8);
        if (rows != plane.yd)
          Problem(plane.offset, true,
                  "the raw data of the " + std::string(InkName(plane.planeIndex)) + " plane hold " + Num(rows) +
                      " rows, its header says " + Num(plane.yd));
      }
    }
  }

  // The raster code and the plane codes belong together: raster code 33
  // (doubled lines) with the plane codes 20, 20, 12, 20 (12 for the single
  // plane of a monochrome page), raster code 49 (two bits a pixel) with 13,
  // 13, 16, 20 (12), raster codes 0 and 17 with 13, 13, 16, 20 (16).
  void CheckCodes(const PlaneInfo& plane) {
    // The header checks report these values themselves; leaving here also keeps the table index
    // below within range.
    if (plane.planeIndex > 3 || (plane.planeCount != 4 && plane.planeCount != 1)) return;
    static const uint8_t kColour[2][4] = {{13, 13, 16, 20}, {20, 20, 12, 20}};
    const uint32_t code = plane.rasterCode;
    if (code != 0 && code != 17 && code != 33 && code != 49) {
      // Byte 15 is the low byte of the big-endian mode word, where the raster code is stored. The
      // plane code reported below is byte 24.
      Problem(plane.offset + 15, true, "a raster code of " + Num(code));
      return;
    }
    uint8_t want;
    if (plane.planeCount == 4)
      want = kColour[code == 33 ? 1 : 0][plane.planeIndex];
    else
      want = (code == 33 || code == 49) ? 12 : 16;
    if (plane.planeCode != want)
      Problem(plane.offset + 24, true,
              "the " + std::string(InkName(plane.planeIndex)) + " plane's plane code is " + Num(plane.planeCode) +
                  ", raster code " + Num(code) + " gives " + Num(want));
  }

  // Raster blocks go out block by block from the top of the page, within a
  // block cyan, magenta, yellow, black (black alone on a monochrome page).
  // Raw planes have one record per plane and block, so the planes follow in
  // exactly that order; a JBIG record holds what the encoder delivered in
  // one call, during the encoding of a block or at the page's end, so the
  // records fall into rounds of rising planes, at most one round per block
  // and one more for the end of the page.
  void CheckBlockOrder(const Page& page) {
    if (page.planes.empty()) return;
    const PlaneInfo& first = page.planes.front();
    const bool jbig = first.jbig;
    uint32_t firstPlane = 3;
    // The lowest plane on the page starts each block: 0 on a colour page, giving 0, 1, 2, 3, 0 and
    // so on, and 3 on a monochrome page, where each block is just 3.
    for (const PlaneInfo& plane : page.planes) firstPlane = plane.planeIndex < firstPlane ? plane.planeIndex : firstPlane;
    uint64_t rounds = 0;
    long last = -1;
    for (const PageBlock& b : pageBlocks_) {
      const long plane = static_cast<long>(b.plane);
      if (jbig) {
        // A new round starts with the first record and wherever the plane falls. Repeating a plane
        // stays in the round: 0, 0, 1, 3, 0, 2 makes two rounds.
        if (plane < last || last < 0) ++rounds;
        last = plane;
        continue;
      }
      const long expected = last < 0 || last == 3 ? static_cast<long>(firstPlane) : last + 1;
      if (plane != expected) {
        Problem(b.offset, true,
                "a block of the " + std::string(InkName(b.plane)) + " plane where the " +
                    InkName(static_cast<uint32_t>(expected)) + " plane's block comes (within a block cyan, magenta, "
                    "yellow, black)");
        // One message is enough, since after a missing or extra block the following ones would
        // mostly mismatch too.
        return;
      }
      last = plane;
    }
    if (!jbig && last >= 0 && last != 3) {
      Problem(pageBlocks_.back().offset, true, "the page's last block lacks the planes after the " +
                                                  std::string(InkName(static_cast<uint32_t>(last))) + " one");
      return;
    }
    // A height of 6656 lines makes 26 blocks, so up to 27 rounds are accepted. The second pass
    // below runs only beyond that, to find the record to report.
    const uint64_t blocks = first.yd / kBlockLines;
    if (jbig && rounds > blocks + 1) {
      // The first record that cannot belong to a round of its own.
      uint64_t round = 0;
      last = -1;
      for (const PageBlock& b : pageBlocks_) {
        const long plane = static_cast<long>(b.plane);
        if (plane < last || last < 0) ++round;
        last = plane;
        if (round > blocks + 1) {
          Problem(b.offset, true,
                  "JBIG blocks out of order: the " + std::string(InkName(b.plane)) +
                      " plane's record does not fit the order of the page's " + Num(blocks) +
                      " blocks (within a block cyan, magenta, yellow, black)");
          return;
        }
      }
    }
  }

  void ReadRecord() {
    // A record could start with this byte only if its length were at least 0x1B000000, so it is
    // taken as the start of PJL.
    if (pos_ < size_ && Byte(pos_) == 0x1B) {
      if (pageOpen_) EndPageHere(pos_, "PJL inside page " + Num(job_.pageCount));
      if (!AtUel(pos_)) {
        Problem(pos_, true, "an escape character that does not start a universal exit");
        Resync(pos_ + 1);
        return;
      }
      // `pos_` stays on the universal exit, which ReadPjl reads and counts.
      binary_ = false;
      return;
    }
    size_t at = pos_;
    if (size_ - at < 8) {
      Problem(at, true, "a record cut off by the end of the data (" + Num(size_ - at) + " bytes left)");
      pos_ = size_;
      return;
    }
    const uint8_t* head = Bytes(at, 8);
    uint32_t length = Be32(head);
    uint32_t kind = Be32(head + 4);
    // The length includes its own eight bytes of length and kind. Accepting 0 would leave `pos_`
    // in place forever.
    if (length < 8) {
      Problem(at, true, "a record length of " + Num(length));
      Resync(at + 1);
      return;
    }
    // Compared with the bytes left, not as a sum, so a huge length cannot overflow.
    if (length > size_ - at) {
      Problem(at, true, "a record of " + Num(length) + " bytes runs past the end of the data (" + Num(size_ - at) +
                            " bytes left)");
      Resync(at + 1);
      return;
    }
    // Set before the handlers run, so they need not move on themselves; an unknown record
    // overrides it through Resync.
    pos_ = at + length;
    // Tested before the kinds, so any 8-byte record ends the page, even one of kind 0 or 1.
    if (length == kEndOfPageSize) {
      ReadEndOfPage(at, kind);
    } else if (kind == 0 && length == kPlaneHeaderSize) {
      ReadPlaneHeader(at);
    } else if (kind == 1 && length >= kBlockHeaderSize) {
      ReadBlock(at, length);
    } else if (kind == 2 && length >= kMediaHeaderSize) {
      ReadMedia(at, length);
    } else {
      Problem(at, true, "an unknown record (length " + Num(length) + ", kind " + Num(kind) + ")");
      Resync(at + 1);
    }
  }

  void ReadEndOfPage(size_t at, uint32_t kind) {
    if (kind != 0xFF && kind != 0x7F) Problem(at, true, "an end-of-page record of kind " + Num(kind));
    if (!pageOpen_) {
      Problem(at, true, "an end-of-page record without a page");
      return;
    }
    // Any kind other than 0x7F, including a reported one, ends the page as printed.
    page_.end = kind == 0x7F ? PageEnd::Skip : PageEnd::Print;
    page_.endOffset = at;
    CheckPagePlanes(page_);
    ClosePage();
  }

  void ReadMedia(size_t at, uint32_t length) {
    const uint8_t* r = Bytes(at, length);
    uint32_t count = Be32(r + 8);
    uint32_t n = Be32(r + 12);
    if (count != 1) Problem(at, true, "a media record with a count of " + Num(count));
    if (n != length - kMediaHeaderSize) {
      Problem(at, true, "a media record whose name length " + Num(n) + " disagrees with its record length");
      // Falling back to the size given by the record length keeps the name inside the record.
      n = length - kMediaHeaderSize;
    }
    if (n == 0 || n > kMediaNameMax) Problem(at, true, "a media name of " + Num(n) + " characters");
    Page& page = CurrentPage(at);
    if (!page.planes.empty()) Problem(at, true, "a media record after the plane headers");
    if (!page.mediaName.empty()) Problem(at, true, "a second media record on one page");
    std::string name(reinterpret_cast<const char*>(r + kMediaHeaderSize), n);
    for (char c : name) {
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
        Problem(at, true, "a media name with a character that is not printable");
        break;
      }
    }
    // After a second media record the later name stands.
    page.mediaName = name;
  }

  void ReadPlaneHeader(size_t at) {
    const uint8_t* r = Bytes(at, kPlaneHeaderSize);
    PlaneInfo plane;
    plane.offset = at;
    // The mode word packs the plane count in bits 24 to 26, the plane index in bits 16 to 23, the
    // JBIG flag in bit 15 and the raster code in the low byte. 0x04028021 is yellow (2) of 4
    // planes, JBIG, raster code 33. The mask 0xF8007F00 below covers the remaining bits.
    plane.modeWord = Be32(r + 12);
    plane.planeCount = (plane.modeWord >> 24) & 0x7;
    plane.planeIndex = (plane.modeWord >> 16) & 0xFF;
    plane.jbig = (plane.modeWord & 0x8000) != 0;
    plane.rasterCode = plane.modeWord & 0xFF;
    plane.width = Be32(r + 16);
    plane.planeCode = r[24];
    plane.side = r[26];
    // The image header starts at byte 32 of the record, so its width at byte 4 is reported at
    // offset 36 and its height at 40.
    memcpy(plane.imageHeader, r + 32, sizeof plane.imageHeader);
    const uint8_t* h = plane.imageHeader;
    plane.xd = Be32(h + 4);
    plane.yd = Be32(h + 8);
    plane.l0 = Be32(h + 12);
    plane.mx = h[16];
    plane.my = h[17];
    plane.order = h[18];
    plane.options = h[19];

    if (Be32(r + 8) != 16) Problem(at, true, "a plane header whose third word is " + Num(Be32(r + 8)));
    if (plane.modeWord & 0xF8007F00u) Problem(at, true, "a plane mode word with unknown bits set");
    if (plane.planeCount != 4 && plane.planeCount != 1)
      Problem(at, true, "a plane header announcing " + Num(plane.planeCount) + " planes");
    if (plane.planeIndex > 3) Problem(at, true, "a plane index of " + Num(plane.planeIndex));
    if (plane.planeCount == 1 && plane.planeIndex != 3)
      Problem(at, true, "the single plane of a monochrome page is not the black one");
    if (plane.width == 0 || plane.width % 8) Problem(at, true, "a raster width of " + Num(plane.width));
    if (Be32(r + 20) != 0 || r[25] != 0 || r[27] != 0) Problem(at, true, "a plane header with reserved bytes set");
    if (plane.side > 2) Problem(at, true, "a side of " + Num(plane.side));
    if (Be32(r + 28) != 20) Problem(at, true, "an image header length of " + Num(Be32(r + 28)));
    if (h[0] != 0 || h[1] != 0 || h[2] != 1 || h[3] != 0)
      Problem(at + 32, true, "an image header that is not of one plane without layers");
    if (plane.xd != plane.width) Problem(at + 36, true, "an image width that differs from the raster width");
    if (plane.yd == 0 || plane.l0 == 0) Problem(at + 40, true, "an image header with no lines or stripes");
    // The rest of the image header has fixed values: stripes of 256 lines,
    // template shift 16 and 0, order 0, options 0x48; its height is the
    // page's lines rounded up to whole blocks of 256 lines.
    if (plane.l0 != kBlockLines) Problem(at + 44, true, "an image header with stripes of " + Num(plane.l0) + " lines");
    if (plane.mx != 16 || plane.my != 0)
      Problem(at + 48, true, "an image header with the template shift " + Num(plane.mx) + ", " + Num(plane.my));
    if (plane.order != 0) Problem(at + 50, true, "an image header with the order " + Num(plane.order));
    if (plane.options != 0x48) Problem(at + 51, true, "an image header with the options " + Hex(plane.options));
    if (plane.yd % kBlockLines)
      Problem(at + 40, true, "an image height of " + Num(plane.yd) + " lines, not the page's lines rounded to blocks of 256");
    CheckCodes(plane);

    // The plane is added even when the checks above found mistakes, so that its raster blocks
    // still find a header.
    Page& page = CurrentPage(at);
    for (const PlaneInfo& other : page.planes) {
      if (other.planeIndex == plane.planeIndex) Problem(at, true, "a second header of the same plane on one page");
      if (other.jbig != plane.jbig) Problem(at, true, "raw and JBIG planes on one page");
      if (other.planeCount != plane.planeCount) Problem(at, true, "plane headers that disagree on the plane count");
      if (!other.blocks.empty()) {
        Problem(at, true, "a plane header after raster blocks");
        break;
      }
    }
    // A fifth header is reported and dropped, so a page holds at most four planes.
    if (page.planes.size() >= 4) {
      Problem(at, true, "more than four plane headers on one page");
      return;
    }
    page.planes.push_back(plane);
  }

  void ReadBlock(size_t at, uint32_t length) {
    // Only the 20-byte header is requested. The raster data are recorded by offset and length,
    // which lets a file window step over them.
    const uint8_t* r = Bytes(at, kBlockHeaderSize);
    RasterBlock block;
    block.offset = at;
    block.dataOffset = at + kBlockHeaderSize;
    block.length = length - kBlockHeaderSize;
    block.plane = r[12];
    if (Be32(r + 8) != 4) Problem(at, true, "a raster block whose third word is " + Num(Be32(r + 8)));
    if (r[13] || r[14] || r[15]) Problem(at, true, "a raster block with reserved bytes set");
    if (Be32(r + 16) != block.length)
      Problem(at, true, "a raster block whose data length " + Num(Be32(r + 16)) + " disagrees with its record length");
    // Unlike media records and plane headers, a block does not open a page.
    if (!pageOpen_) {
      Problem(at, true, "a raster block outside a page");
      return;
    }
    for (PlaneInfo& plane : page_.planes) {
      // If two headers share a plane index, the first one gets the blocks.
      if (plane.planeIndex != block.plane) continue;
      // Kept in stream order across all planes, because the lists per plane cannot show how the
      // planes interleave.
      pageBlocks_.push_back(PageBlock{at, block.plane});
      if (!plane.jbig && plane.width >= 8 && block.length % (plane.width / 8))
        Problem(at, true, "a raw block that is not whole lines");
      plane.blocks.push_back(block);
      plane.dataBytes += block.length;
      return;
    }
    Problem(at, true, "a raster block of plane " + Num(block.plane) + ", which has no plane header");
  }

  // The window and the callback below are references, so both must outlive the reader.
  Window& window_;
  size_t size_;
  const PageDone& pageDone_;
  size_t pos_ = 0;
  bool binary_ = false;
  bool afterUel_ = false;
  bool pageOpen_ = false;
  Page page_;  // the open page
  // The open page's raster blocks in stream order.
  struct PageBlock {
    size_t offset;
    uint32_t plane;
  };
  std::vector<PageBlock> pageBlocks_;
  Job job_;
};

}  // namespace

// Gives the first plane with this index, or null. The pointer leads into `planes` and lasts only
// until that vector changes.
const PlaneInfo* Page::Plane(uint32_t index) const {
  for (const PlaneInfo& plane : planes)
    if (plane.planeIndex == index) return &plane;
  return nullptr;
}

size_t Job::ErrorCount() const {
  size_t n = 0;
  for (const zdjob::Problem& p : problems) n += p.error ? 1 : 0;
  return n;
}

Job ReadJob(const uint8_t* data, size_t size) {
  if (!data) size = 0;
  static const uint8_t kEmpty = 0;
  // Null data count as an empty stream, and the static byte gives the window a valid address to
  // hold.
  Window window(data ? data : &kEmpty, size);
  std::vector<Page> pages;
  const PageDone keep = [&pages](Page&& page, size_t) { pages.push_back(std::move(page)); };
  Job job = Reader(window, size, keep).Run();
  // The reader delivers pages only through the callback, so they are gathered outside the job and
  // put in at the end.
  job.pages = std::move(pages);
  return job;
}

// Pages reach the caller only through `pageDone`, during this call; the returned job carries the
// lines, counts and problems.
Job ReadJobStream(size_t size, const ReadAt& read, const PageDone& pageDone, size_t windowBytes) {
  Window window(size, read, windowBytes);
  return Reader(window, size, pageDone).Run();
}

const char* InkName(uint32_t planeIndex) {
  static const char* const kNames[4] = {"cyan", "magenta", "yellow", "black"};
  // Damaged records can carry larger indexes, and messages about them still need a name.
  return planeIndex < 4 ? kNames[planeIndex] : "unknown";
}

}  // namespace zdjob
