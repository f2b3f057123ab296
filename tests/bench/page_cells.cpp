// Compares one page of a job with the same document rendered by the Linux
// peer, cell by cell: the peer's raster is Ghostscript's 8-bit CMYK
// (bitcmyk with 256 grey values: four bytes a pixel, cyan first) of the
// whole paper at the job's resolution; the job's planes are decoded as the
// job inspector decodes them (two-bit planes as their levels 0-3). For each
// cell of CELLW x CELLH pixels of the job's raster, placed at (XOFF, YOFF)
// on the paper, the ink of each plane is its share of the cell (0-1), the
// peer's the mean of its values; the report gives, per ink and for the
// cells where either side has ink, the mean of the absolute and of the
// signed difference, and the cells' darkness (1 - the product of the four
// inks' paper shares) on both sides, for all inked cells and for the
// coloured ones (the peer's cyan, magenta and yellow more than 10 points
// apart: greys print with black alone here and with four inks there). With PAGE_CELLS_PNG=FILE it also
// writes the cells as a picture, the job's on the left and the peer's on
// the right, four pixels a cell, the inks mixed as the job inspector's
// CMYK preview mixes them.
//
// The two sides are registered first: a page whose metafile lost its place
// on the paper (a drawing exported at its own bounds) prints elsewhere than
// its PDF puts it, and cells compared out of register measure the shift,
// not the print. The shift of the peer's content from the job's is found by
// phase correlation of both sides' darkness at an eighth of a cell a pixel
// (within 30 mm each way), and the job's cells are compared with the
// peer's pixels that far on; the report names it.
//   page_cells JOB RAW RAWWIDTH RAWHEIGHT XOFF YOFF CELLW CELLH [PAGE]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/bench/page_register.h"
#include "tools/zdjob/job_reader.h"
#include "tools/zdjob/plane_images.h"
#include "tools/common/png_writer.h"

namespace {

// The ink share (0-1) of every pixel of one plane, row by row: width x lines.
struct InkPlane {
  uint32_t width = 0, lines = 0;
  std::vector<float> ink;
};

bool ReadPlane(const std::string& job, const zdjob::Page& page, uint32_t index, InkPlane& out) {
  const zdjob::PlaneInfo* info = page.Plane(index);
  if (!info) return true;  // a plane the job leaves out has no ink
  zdjob::PlaneBitmap bitmap;
  std::string error;
  if (!zdjob::DecodePlane(reinterpret_cast<const uint8_t*>(job.data()), job.size(), *info, bitmap, error)) {
    fprintf(stderr, "plane %u does not decode: %s\n", index, error.c_str());
    return false;
  }
  if (info->rasterCode == zdjob::kTwoBitRasterCode) {
    zdjob::PlaneLevels levels = zdjob::TwoBitLevels(bitmap);
    out.width = levels.width;
    out.lines = levels.height;
    out.ink.resize(levels.levels.size());
    for (size_t i = 0; i < levels.levels.size(); ++i) out.ink[i] = levels.levels[i] / 3.0f;
  } else {
    out.width = bitmap.width;
    out.lines = bitmap.height;
    out.ink.assign(size_t(out.width) * out.lines, 0.0f);
    for (uint32_t y = 0; y < out.lines; ++y)
      for (uint32_t x = 0; x < out.width; ++x)
        if (bitmap.Ink(x, y)) out.ink[size_t(y) * out.width + x] = 1.0f;
  }
  return true;
}

// The darkness (1 - the product of the inks' paper shares) of inks 0-1.
double Darkness(const double ink[4]) { return 1 - (1 - ink[0]) * (1 - ink[1]) * (1 - ink[2]) * (1 - ink[3]); }

// The mean darkness of each block of bw x bh pixels of the paper.
struct Blocks {
  uint32_t bw = 1, bh = 1;
  std::vector<double> sum;
  std::vector<uint32_t> count;
  bench::Darkness picture;
  Blocks(long paperW, long paperH, uint32_t w, uint32_t h) : bw(w), bh(h) {
    picture.width = uint32_t((paperW + w - 1) / w);
    picture.height = uint32_t((paperH + h - 1) / h);
    sum.assign(size_t(picture.width) * picture.height, 0.0);
    count.assign(sum.size(), 0);
  }
  void Add(long x, long y, double darkness) {
    const size_t i = size_t(y / bh) * picture.width + size_t(x / bw);
    sum[i] += darkness;
    ++count[i];
  }
  const bench::Darkness& Done() {
    picture.value.resize(sum.size());
    for (size_t i = 0; i < sum.size(); ++i) picture.value[i] = count[i] ? float(sum[i] / count[i]) : 0.0f;
    return picture;
  }
};

// The share (0-1) of each ink of the peer's pixel x of a raster row.
void PeerInk(const std::vector<unsigned char>& row, long x, double ink[4]) {
  for (int p = 0; p < 4; ++p) ink[p] = row[size_t(x) * 4 + p] / 255.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9 && argc != 10) {
    fprintf(stderr, "usage: page_cells JOB RAW RAWWIDTH RAWHEIGHT XOFF YOFF CELLW CELLH [PAGE]\n");
    return 2;
  }
  const long rawWidth = atol(argv[3]), rawHeight = atol(argv[4]), xoff = atol(argv[5]), yoff = atol(argv[6]);
  const long cellW = atol(argv[7]), cellH = atol(argv[8]);
  const size_t pageIndex = argc == 10 ? size_t(atol(argv[9])) : 0;
  if (rawWidth <= 0 || rawHeight <= 0 || cellW <= 0 || cellH <= 0 || xoff < 0 || yoff < 0) return 2;
  std::ifstream jobFile(argv[1], std::ios::binary);
  const std::string job((std::istreambuf_iterator<char>(jobFile)), std::istreambuf_iterator<char>());
  const zdjob::Job parsed = zdjob::ReadJob(reinterpret_cast<const uint8_t*>(job.data()), job.size());
  if (parsed.ErrorCount() || pageIndex >= parsed.pages.size()) {
    fprintf(stderr, "%s: no sound page %zu\n", argv[1], pageIndex + 1);
    return 1;
  }
  InkPlane planes[4];
  uint32_t width = 0, lines = 0;
  for (uint32_t p = 0; p < 4; ++p) {
    if (!ReadPlane(job, parsed.pages[pageIndex], p, planes[p])) return 1;
    if (planes[p].width) {
      width = planes[p].width;
      lines = planes[p].lines;
    }
  }
  const uint32_t across = uint32_t((width + cellW - 1) / cellW), down = uint32_t((lines + cellH - 1) / cellH);
  std::vector<double> ours(size_t(across) * down * 4, 0.0), peer(ours.size(), 0.0), count(size_t(across) * down);
  FILE* raw = fopen(argv[2], "rb");
  if (!raw) {
    perror(argv[2]);
    return 1;
  }
  std::vector<unsigned char> row(size_t(rawWidth) * 4);
  auto readRow = [&](long y) {
    if (fread(row.data(), 1, row.size(), raw) == row.size()) return true;
    fprintf(stderr, "%s: short raster at row %ld\n", argv[2], y);
    return false;
  };
  auto ourInk = [&](uint32_t x, long line, double ink[4]) {
    for (int p = 0; p < 4; ++p) ink[p] = planes[p].width ? planes[p].ink[size_t(line) * width + x] : 0.0;
  };

  // Registration: both sides' darkness in blocks of an eighth of a cell a
  // side on the paper, the job's raster at its place there.
  const uint32_t blockW = uint32_t(std::max(1L, cellW / 8)), blockH = uint32_t(std::max(1L, cellH / 8));
  Blocks jobBlocks(rawWidth, rawHeight, blockW, blockH), peerBlocks(rawWidth, rawHeight, blockW, blockH);
  double ink[4];
  for (long y = 0; y < rawHeight; ++y) {
    if (!readRow(y)) return 1;
    for (long x = 0; x < rawWidth; ++x) {
      PeerInk(row, x, ink);
      peerBlocks.Add(x, y, Darkness(ink));
    }
    const long line = y - yoff;
    if (line < 0 || line >= long(lines)) continue;
    for (uint32_t x = 0; x < width && long(x) + xoff < rawWidth; ++x) {
      ourInk(x, line, ink);
      jobBlocks.Add(long(x) + xoff, y, Darkness(ink));
    }
  }
  // 30 mm each way at the job's 600 dpi across.
  const uint32_t limit = uint32_t(30 / 25.4 * 600 / blockW);
  const bench::Shift shift = bench::PhaseCorrelate(jobBlocks.Done(), peerBlocks.Done(), limit);
  const long shiftX = shift.found ? std::lround(shift.dx * blockW) : 0;
  const long shiftY = shift.found ? std::lround(shift.dy * blockH) : 0;
  if (shift.found)
    printf("registered: the peer's page lies %+ld, %+ld pixels (%+.2f mm across, %+.2f mm down) from the job's "
           "(phase correlation, peak %.2f)\n",
           shiftX, shiftY, shiftX * 25.4 / 600, shiftY * 25.4 / 600 * blockW / blockH, shift.peak);
  else
    printf("registered: nothing in common, compared as placed\n");

  // The job's pixel (x, line) against the peer's (x + xoff + shiftX, line + yoff + shiftY).
  rewind(raw);
  for (long y = 0; y < rawHeight; ++y) {
    if (!readRow(y)) return 1;
    const long line = y - yoff - shiftY;
    if (line < 0 || line >= long(lines)) continue;
    for (uint32_t x = 0; x < width; ++x) {
      const long px = long(x) + xoff + shiftX;
      if (px < 0 || px >= rawWidth) continue;
      const size_t cell = size_t(line / cellH) * across + x / uint32_t(cellW);
      count[cell] += 1;
      double theirs[4];
      PeerInk(row, px, theirs);
      ourInk(x, line, ink);
      for (int p = 0; p < 4; ++p) {
        peer[cell * 4 + p] += theirs[p];
        ours[cell * 4 + p] += ink[p];
      }
    }
  }
  fclose(raw);
  static const char* const kInks[4] = {"cyan", "magenta", "yellow", "black"};
  double absSum[4] = {}, signedSum[4] = {}, darkOurs = 0, darkPeer = 0, colourOurs = 0, colourPeer = 0;
  size_t cells[4] = {}, inkedCells = 0, colourCells = 0;
  for (size_t c = 0; c < count.size(); ++c) {
    if (count[c] == 0) continue;
    double o[4], q[4];
    bool any = false;
    for (int p = 0; p < 4; ++p) {
      o[p] = ours[c * 4 + p] / count[c];
      q[p] = peer[c * 4 + p] / count[c];
      if (o[p] > 0.01 || q[p] > 0.01) {
        absSum[p] += std::fabs(o[p] - q[p]);
        signedSum[p] += o[p] - q[p];
        ++cells[p];
        any = true;
      }
    }
    if (!any) continue;
    ++inkedCells;
    const double dOurs = Darkness(o), dPeer = Darkness(q);
    darkOurs += dOurs;
    darkPeer += dPeer;
    if (std::fmax(q[0], std::fmax(q[1], q[2])) - std::fmin(q[0], std::fmin(q[1], q[2])) > 0.1) {
      ++colourCells;
      colourOurs += dOurs;
      colourPeer += dPeer;
    }
  }
  printf("%-8s %7s %9s %9s\n", "ink", "cells", "mean |d|", "mean d");
  for (int p = 0; p < 4; ++p)
    printf("%-8s %7zu %8.1f%% %+8.1f%%\n", kInks[p], cells[p], cells[p] ? 100 * absSum[p] / cells[p] : 0.0,
           cells[p] ? 100 * signedSum[p] / cells[p] : 0.0);
  if (inkedCells) {
    darkOurs /= inkedCells;
    darkPeer /= inkedCells;
    printf("darkness of the %zu inked cells: job %.1f%%, peer %.1f%% (%+.1f%%)\n", inkedCells, 100 * darkOurs,
           100 * darkPeer, darkPeer > 0 ? 100 * (darkOurs - darkPeer) / darkPeer : 0.0);
  }
  if (colourCells) {
    colourOurs /= colourCells;
    colourPeer /= colourCells;
    printf("darkness of the %zu coloured cells: job %.1f%%, peer %.1f%% (%+.1f%%)\n", colourCells,
           100 * colourOurs, 100 * colourPeer, colourPeer > 0 ? 100 * (colourOurs - colourPeer) / colourPeer : 0.0);
  }
  if (const char* picture = getenv("PAGE_CELLS_PNG")) {
    constexpr uint32_t kScale = 4;
    auto rgb = [](const double* ink, uint8_t* out) {
      out[0] = uint8_t(255 * (1 - ink[0]) * (1 - ink[3]) + 0.5);
      out[1] = uint8_t(255 * (1 - ink[1]) * (1 - ink[3]) + 0.5);
      out[2] = uint8_t(255 * (1 - ink[2]) * (1 - ink[3]) + 0.5);
    };
    std::string error;
    const bool written = zdjob::WritePng(
        picture, 2 * across * kScale + kScale, down * kScale, 2, 8, nullptr, 0,
        [&](uint32_t y, uint8_t* out) {
          const uint32_t cy = y / kScale;
          for (uint32_t x = 0; x < 2 * across * kScale + kScale; ++x, out += 3) {
            const uint32_t cx = x / kScale;
            out[0] = out[1] = out[2] = 128;
            if (cx == across) continue;
            const bool peerSide = cx > across;
            const size_t cell = size_t(cy) * across + (peerSide ? cx - across - 1 : cx);
            if (count[cell] == 0) continue;
            double ink[4];
            for (int p = 0; p < 4; ++p) ink[p] = (peerSide ? peer : ours)[cell * 4 + p] / count[cell];
            rgb(ink, out);
          }
        },
        error);
    if (!written) {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
