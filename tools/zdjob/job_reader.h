// Reader of a printer job stream as the rendering plug-in writes it: PJL
// text lines, and, after each switch into the page language, the binary
// page records (media, plane headers, raster blocks, end of page), every
// word big-endian. The reader never trusts a length it was given: anything
// malformed becomes a problem with its byte offset, and reading goes on at
// the next place it can make sense of (the next universal exit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zdjob {

// A finding about the stream. Errors make the job unusable for the printer
// (or a picture of it); notes are oddities the printer would accept.
struct Problem {
  size_t offset = 0;
  bool error = true;
  std::string text;
};

// One line of PJL text. A universal exit in front of the line is counted
// in `afterUel` and is not part of `text`; `text` has no line end.
struct PjlLine {
  size_t offset = 0;  // first byte of the line (after a universal exit)
  bool afterUel = false;
  std::string text;
  std::string ending;  // "\n", "\r\n", or "" for a line cut off by the end of the data
};

struct RasterBlock {
  size_t offset = 0;      // first byte of the record
  size_t dataOffset = 0;  // first data byte
  uint32_t length = 0;    // data bytes
  uint32_t plane = 0;
};

// The plane header with its image header, as laid in the stream.
struct PlaneInfo {
  size_t offset = 0;
  uint32_t modeWord = 0;
  uint32_t planeCount = 0;  // bits 24-26: 4 or 1
  uint32_t planeIndex = 0;  // bits 16-23
  bool jbig = false;        // bit 15
  uint32_t rasterCode = 0;  // bits 0-7
  uint32_t width = 0;
  uint8_t planeCode = 0;
  uint8_t side = 0;
  uint8_t imageHeader[20] = {};  // the bi-level image header (bytes 32-51)
  uint32_t xd = 0, yd = 0, l0 = 0;
  uint8_t mx = 0, my = 0, order = 0, options = 0;
  std::vector<RasterBlock> blocks;  // this plane's blocks, in stream order
  uint64_t dataBytes = 0;           // total data bytes of the blocks
};

enum class PageEnd { None, Print, Skip };

// The paper a page is printed on, as the job's PJL before it sets it: the
// PAPER name (a "LONGEDGE" name being the same paper fed turned) and its
// size in millimetres, the shorter side first, a custom size from its
// dimension lines; zero sizes for a name the inspector does not know.
struct PagePaper {
  std::string name;
  double shortMm = 0, longMm = 0;
};

struct Page {
  size_t offset = 0;
  std::string mediaName;  // empty: no media record
  PagePaper paper;
  std::vector<PlaneInfo> planes;  // in the order of their headers
  PageEnd end = PageEnd::None;
  size_t endOffset = 0;
  // The plane info of plane index i, or null.
  const PlaneInfo* Plane(uint32_t index) const;
};

struct Job {
  std::vector<PjlLine> pjl;
  std::vector<Page> pages;  // kept by ReadJob; ReadJobStream hands them on
  std::vector<Problem> problems;
  size_t uelCount = 0;
  size_t pageCount = 0;
  size_t firstPageOffset = 0, lastPageOffset = 0;
  bool readFailed = false;  // ReadJobStream: the source gave fewer bytes than its size
  size_t ErrorCount() const;
};

// Reads the whole stream. Never fails: what cannot be read is a problem.
Job ReadJob(const uint8_t* data, size_t size);

// Reads a stream of `size` bytes from a source of its bytes, a window at a
// time (the raster data are stepped over, not read), and hands each page
// on as it is complete, with its number from 1, instead of keeping it: the
// memory taken does not grow with the pages. The problems of a page are in
// the job's problems by the time it is handed on. `read` fills `buffer`
// with up to `size` bytes from `offset` and returns how many it gave; the
// window is `windowBytes` long (longer where a record or line needs it).
using ReadAt = std::function<size_t(size_t offset, uint8_t* buffer, size_t size)>;
using PageDone = std::function<void(Page&& page, size_t number)>;
Job ReadJobStream(size_t size, const ReadAt& read, const PageDone& pageDone, size_t windowBytes = 1 << 20);

// The ink name of a plane index: "cyan", "magenta", "yellow", "black".
const char* InkName(uint32_t planeIndex);

}  // namespace zdjob
