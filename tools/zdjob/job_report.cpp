// The text report of a read job.
#include "tools/zdjob/job_report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zdjob {

namespace {

// Shows a PJL text with anything that is not printable as \xNN.
std::string Printable(const std::string& text) {
  // Bytes from 0x20 to 0x7E pass unchanged, except the backslash, which becomes \x5C so that a
  // literal \x41 in the job (shown as \x5Cx41) can't be taken for an escaped byte. The loop
  // variable must be unsigned: a negative char would be sign-extended and print as more than two
  // hex digits.
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// The attribute has the compiler check each call's arguments against the format, which is
// parameter 2, with the values starting at 3.
void Line(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(std::string& out, const char* format, ...) {
  // Text beyond 511 characters is cut; the line end is added afterwards, so even a cut line ends
  // properly.
  char buffer[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  out += buffer;
  out += '\n';
}

const char* EndName(PageEnd end) {
  switch (end) {
    case PageEnd::Print: return "print (0xFF)";
    case PageEnd::Skip: return "skip (0x7F)";
    default: return "missing";
  }
}

// The PIN of a proof or secure job is for the printer only: the report
// shows the line with the PIN masked.
std::string WithoutPin(const std::string& text) {
  static const char* const kPinKeys[] = {"@PJL VEKSECURE PASSWORD=", "@PJL VEKPROOF PASSWORD="};
  for (const char* key : kPinKeys) {
    size_t n = strlen(key);
    if (text.compare(0, n, key) != 0) continue;
    // The PIN runs to the next space or the end of the text. Each of its bytes becomes one
    // asterisk and what follows is kept: "@PJL VEKPROOF PASSWORD=1234" gives "@PJL VEKPROOF
    // PASSWORD=****".
    size_t end = text.find(' ', n);
    if (end == std::string::npos) end = text.size();
    return text.substr(0, n) + std::string(end - n, '*') + text.substr(end);
  }
  return text;
}

}  // namespace

std::string ReportHead(const Job& job) {
  std::string out;
  // The page count comes from `pageCount`, not `pages.size()`, because a job read by ReadJobStream
  // has handed its pages on.
  Line(out, "PJL lines: %zu, universal exits: %zu, pages: %zu", job.pjl.size(), job.uelCount, job.pageCount);
  for (const PjlLine& line : job.pjl) {
    // Built piece by piece: a PJL line may be longer than a formatted line.
    char offset[24];
    snprintf(offset, sizeof offset, "%08zx  ", line.offset);
    out += offset;
    if (line.afterUel) out += "<UEL> ";
    // Masking comes first, so it matches and counts the raw bytes before Printable widens some of
    // them to four characters.
    out += Printable(WithoutPin(line.text));
    if (line.ending == "\r\n") out += "  (CR LF)";
    out += '\n';
  }
  return out;
}

// Works from this page alone, so a streaming caller can print it and then let it go.
std::string ReportPage(const Page& page, size_t number, const ReportOptions& options) {
  std::string out;
  Line(out, "page %zu at %08zx: %zu plane%s, end %s", number, page.offset, page.planes.size(),
       page.planes.size() == 1 ? "" : "s", EndName(page.end));
  if (!page.mediaName.empty()) Line(out, "  media \"%s\"", Printable(page.mediaName).c_str());
  for (const PlaneInfo& plane : page.planes) {
    Line(out,
         "  %08zx  plane %u (%s): mode 0x%08X (planes %u, %s, raster code %u), width %u, plane code %u, side %u",
         plane.offset, plane.planeIndex, InkName(plane.planeIndex), plane.modeWord, plane.planeCount,
         plane.jbig ? "JBIG" : "raw", plane.rasterCode, plane.width, plane.planeCode, plane.side);
    Line(out, "            image header: XD %u, YD %u, L0 %u, MX %u, MY %u, order %u, options 0x%02X", plane.xd,
         plane.yd, plane.l0, plane.mx, plane.my, plane.order, plane.options);
    // The cast makes the 64-bit count match %llu on platforms where uint64_t is unsigned long.
    Line(out, "            %zu block%s, %llu data bytes", plane.blocks.size(), plane.blocks.size() == 1 ? "" : "s",
         static_cast<unsigned long long>(plane.dataBytes));
  }
  if (options.blocks) {
    // Blocks in stream order across the planes.
    std::vector<const RasterBlock*> all;
    // The pointers refer into the page's own block vectors, so sorting them copies no block.
    for (const PlaneInfo& plane : page.planes)
      for (const RasterBlock& block : plane.blocks) all.push_back(&block);
    std::sort(all.begin(), all.end(), [](const RasterBlock* a, const RasterBlock* b) { return a->offset < b->offset; });
    for (const RasterBlock* block : all)
      Line(out, "  %08zx  block of plane %u (%s): %u bytes", block->offset, block->plane, InkName(block->plane),
           block->length);
  }
  return out;
}

std::string ReportProblems(const std::vector<Problem>& found) {
  std::string out;
  size_t errors = 0;
  for (const Problem& p : found) errors += p.error ? 1 : 0;
  Line(out, "problems: %zu error%s, %zu note%s", errors, errors == 1 ? "" : "s", found.size() - errors,
       found.size() - errors == 1 ? "" : "s");
  std::vector<const Problem*> problems;
  for (const Problem& p : found) problems.push_back(&p);
  // The sort is stable: problems at the same offset stay in the order they were added, for
  // instance the reader's before those of decoding, which main appends.
  std::stable_sort(problems.begin(), problems.end(),
                   [](const Problem* a, const Problem* b) { return a->offset < b->offset; });
  for (const Problem* p : problems)
    Line(out, "%08zx  %s: %s", p->offset, p->error ? "error" : "note", p->text.c_str());
  return out;
}

// Needs a job whose `pages` are still held, as ReadJob leaves them; pages are numbered from 1, as
// PageDone numbers them.
std::string Report(const Job& job, const ReportOptions& options) {
  std::string out = ReportHead(job);
  for (size_t i = 0; i < job.pages.size(); ++i) out += ReportPage(job.pages[i], i + 1, options);
  out += ReportProblems(job.problems);
  return out;
}

}  // namespace zdjob
