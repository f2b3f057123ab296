// zdjob: the job inspector. Reads a job file as the rendering plug-in sends
// it to the spooler and prints its structure: the PJL lines, each page's
// records with their fields, the blocks per plane and their byte counts, and
// every problem found with its offset. On request it writes each page's
// planes as PNG pictures, one per ink and a composite CMYK preview.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/zdjob/job_reader.h"
#include "tools/zdjob/job_report.h"
#include "tools/zdjob/page_shape.h"
#include "tools/zdjob/plane_images.h"
#include "tools/common/png_writer.h"

namespace {

const char kUsage[] =
    "usage: zdjob [options] JOBFILE\n"
    "\n"
    "Prints the structure of a print job: the PJL lines, each page's records with their fields,\n"
    "the raster blocks per plane with their byte counts, and the problems found, each with its offset.\n"
    "\n"
    "  --png DIR      also write each page's planes as PNG pictures into DIR (made when missing): pageN-cyan.png,\n"
    "                 pageN-magenta.png, pageN-yellow.png, pageN-black.png (paper white, ink in its\n"
    "                 colour) and pageN-cmyk.png (the inks together); JBIG planes are decoded with\n"
    "                 the plane header's own image header (every plane is decoded, with or without --png,\n"
    "                 and one that does not decode, or a two-bit plane with ink in raster rows 2 or 3 of a\n"
    "                 line, is an error of the job). The pictures have the paper's\n"
    "                 shape: the raster's resolutions across and down on the paper the job names (less the\n"
    "                 1/6-inch margins) are found, and where one is a multiple of the other each picture\n"
    "                 pixel is a block of the planes' pixels at the lower resolution, shown as the tone of\n"
    "                 the ink it holds; the resolution is in each picture's pHYs\n"
    "  --exact        the pictures on the planes' own grid, a pixel a dot (a one-bit plane in two colours;\n"
    "                 a two-bit plane, raster code 49, as its levels 0 to 3, a shade of its ink per level,\n"
    "                 one picture row per line), for comparing bits\n"
    "  --no-blocks    leave out the line of each raster block\n"
    "  --help         this text\n"
    "\n"
    "The job is read as a stream, a page at a time: the memory taken does not grow with its pages.\n"
    "Progress goes to the terminal (stderr, when it is one).\n"
    "\n"
    "Exit status: 0 for a sound job, 1 when the job has errors, 2 when the inspector could not do its work.\n";

constexpr uint64_t kMaxJobBytes = 1ull << 31;

int Usage(const std::string& message) {
  fprintf(stderr, "zdjob: %s\n(zdjob --help for the options)\n", message.c_str());
  return 2;
}

int Fail(const std::string& message) {
  fprintf(stderr, "zdjob: %s\n", message.c_str());
  return 2;
}

// The job file, opened for reading; -1 with `error`.
int OpenJob(const std::string& path, size_t& size, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": cannot be opened";
    return -1;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || static_cast<uint64_t>(st.st_size) > kMaxJobBytes) {
    close(fd);
    error = path + ": not a file of a size the inspector reads";
    return -1;
  }
  size = static_cast<size_t>(st.st_size);
  return fd;
}

// Reads `n` bytes at `offset`; the bytes read.
size_t ReadAt(int fd, size_t offset, uint8_t* to, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = pread(fd, to + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

// The RGB colour of an ink on white paper.
void InkColour(uint32_t plane, uint8_t rgb[3]) {
  static const uint8_t kColours[4][3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {0, 0, 0}};
  memcpy(rgb, kColours[plane < 4 ? plane : 3], 3);
}

// A page's plane as the preview reads it: ink coverage 0 to 3 of each
// pixel (one-bit planes 0 or 3).
struct PreviewPlane {
  uint32_t width = 0, height = 0;
  bool twoBit = false;
  zdjob::PlaneBitmap bits;
  zdjob::PlaneLevels levels;
  unsigned Coverage(uint32_t x, uint32_t y) const { return twoBit ? levels.Level(x, y) : (bits.Ink(x, y) ? 3 : 0); }
};

// How the pictures map the planes: `fx` x `fy` pixels of the planes make a
// pixel of the picture, whose resolution is `dpi` (0 when not known).
struct PictureGrid {
  uint32_t fx = 1, fy = 1, dpi = 0;
  // The ink of the block of the plane under picture pixel (x, y), 0 to 1.
  double Cover(const PreviewPlane& p, uint32_t x, uint32_t y) const {
    unsigned sum = 0;
    for (uint32_t dy = 0; dy < fy; ++dy)
      for (uint32_t dx = 0; dx < fx; ++dx) sum += p.Coverage(x * fx + dx, y * fy + dy);
    return sum / (3.0 * fx * fy);
  }
};

// The pictures' grid of a page: at the paper's shape, both axes at the
// lower of the raster's two resolutions on its paper; the planes' own grid
// when `exact` is asked for, the paper is not known, or one resolution is
// not a whole multiple of the other.
PictureGrid GridOf(const zdjob::Page& page, const PreviewPlane& plane, bool exact) {
  PictureGrid grid;
  uint32_t x = 0, y = 0;
  if (!zdjob::RasterResolutions(page.paper, plane.width, plane.height, x, y)) return grid;
  const uint32_t dpi = x < y ? x : y;
  if (exact || x % dpi || y % dpi) {
    grid.dpi = x == y ? x : 0;
    return grid;
  }
  grid.fx = x / dpi, grid.fy = y / dpi, grid.dpi = dpi;
  return grid;
}

// The RGB picture of a plane in its ink, each picture pixel the tone of
// the ink its block of the plane holds.
bool WriteTonePicture(const std::string& path, const PreviewPlane& p, const PictureGrid& g, const uint8_t ink[3],
                      std::string& error) {
  const uint32_t w = (p.width + g.fx - 1) / g.fx, h = (p.height + g.fy - 1) / g.fy;
  return zdjob::WritePng(
      path, w, h, 2, 8, nullptr, 0,
      [&](uint32_t y, uint8_t* row) {
        for (uint32_t x = 0; x < w; ++x) {
          const double c = g.Cover(p, x, y);
          for (int k = 0; k < 3; ++k) row[3 * x + k] = uint8_t(255 - (255 - ink[k]) * c + 0.5);
        }
      },
      error, g.dpi);
}

// Decodes the planes of one page, a plane that does not decode being an
// error of the job (added to its problems), and with a folder writes their
// pictures; a picture that cannot be written fails the tool. The pictures
// are at the paper's shape (GridOf), a plane's dots shown as the tone they
// make where a picture pixel holds several; with `exact`, and where the
// grids are the same, a picture's pixels are the plane's own: a one-bit
// plane in two colours, a two-bit plane as its levels, a shade of its ink
// per level.
bool CheckPagePlanes(const zdjob::BlockBytes& bytes, const zdjob::Page& page, size_t number,
                     const std::string& dir, bool exact, std::vector<zdjob::Problem>& problems,
                     std::string& error) {
  std::vector<PreviewPlane> planes;
  std::vector<uint32_t> index;
  bool complete = true;
  for (const zdjob::PlaneInfo& plane : page.planes) {
    // Without pictures a plane's rows are looked at as they are decoded and
    // not kept: the report needs only whether they decode and, of a two-bit
    // plane, the lines with ink beyond their levels.
    const bool twoBit = plane.rasterCode == zdjob::kTwoBitRasterCode;
    const uint32_t rowBytes = (plane.xd + 7) / 8;
    zdjob::TwoBitInkBeyondLevels beyond;
    zdjob::PlaneBitmap bitmap;
    std::string why;
    bool decoded;
    if (dir.empty()) {
      decoded = zdjob::ReadPlaneRows(
          bytes, plane,
          [&beyond, twoBit, rowBytes](uint32_t y, const uint8_t* row) {
            if (twoBit) beyond.Row(y, row, rowBytes);
          },
          why);
    } else {
      decoded = zdjob::DecodePlane(bytes, plane, bitmap, why);
      if (decoded && twoBit)
        for (uint32_t y = 0; y < bitmap.height; ++y) beyond.Row(y, &bitmap.bits[size_t(y) * bitmap.rowBytes], bitmap.rowBytes);
    }
    if (!decoded) {
      problems.push_back(zdjob::Problem{
          plane.offset, true, "page " + std::to_string(number) + ", " + zdjob::InkName(plane.planeIndex) + " plane: " + why});
      complete = false;
      continue;
    }
    if (const uint32_t lines = beyond.lines())
      problems.push_back(zdjob::Problem{plane.offset, true,
                                        "page " + std::to_string(number) + ", " + zdjob::InkName(plane.planeIndex) +
                                            " plane: " + std::to_string(lines) +
                                            " two-bit line(s) have ink in raster rows 2 or 3, which the printer "
                                            "does not read (the layout keeps them zero)"});
    if (dir.empty()) continue;
    PreviewPlane preview;
    preview.twoBit = plane.rasterCode == zdjob::kTwoBitRasterCode;
    if (preview.twoBit) {
      preview.levels = zdjob::TwoBitLevels(bitmap);
      preview.width = preview.levels.width;
      preview.height = preview.levels.height;
    } else {
      preview.width = bitmap.width;
      preview.height = bitmap.height;
      preview.bits = std::move(bitmap);
    }
    planes.push_back(std::move(preview));
    index.push_back(plane.planeIndex);
  }
  if (dir.empty() || planes.empty()) return true;
  const PictureGrid grid = GridOf(page, planes.front(), exact);
  for (size_t i = 0; i < planes.size(); ++i) {
    const PreviewPlane& preview = planes[i];
    std::string path = dir + "/page" + std::to_string(number) + "-" + zdjob::InkName(index[i]) + ".png";
    uint8_t ink[3];
    InkColour(index[i], ink);
    if (grid.fx != 1 || grid.fy != 1) {
      if (!WriteTonePicture(path, preview, grid, ink, error)) return false;
    } else if (preview.twoBit) {
      // Levels 0 to 3: paper white to the full ink, in even steps.
      uint8_t palette[12];
      for (int level = 0; level < 4; ++level)
        for (int c = 0; c < 3; ++c) palette[3 * level + c] = uint8_t(255 - (255 - ink[c]) * level / 3);
      const zdjob::PlaneLevels& l = preview.levels;
      if (!zdjob::WritePng(path, l.width, l.height, 3, 2, palette, 4,
                           [&l](uint32_t y, uint8_t* row) {
                             const uint32_t bytesPerRow = (l.width + 3) / 4;
                             memset(row, 0, bytesPerRow);
                             for (uint32_t x = 0; x < l.width; ++x)
                               row[x / 4] = uint8_t(row[x / 4] | (l.Level(x, y) << (6 - 2 * (x % 4))));
                           },
                           error, grid.dpi))
        return false;
    } else {
      uint8_t palette[6] = {255, 255, 255, ink[0], ink[1], ink[2]};
      const zdjob::PlaneBitmap& b = preview.bits;
      if (!zdjob::WritePng(path, b.width, b.height, 3, 1, palette, 2,
                           [&b](uint32_t y, uint8_t* row) { memcpy(row, &b.bits[size_t(y) * b.rowBytes], b.rowBytes); },
                           error, grid.dpi))
        return false;
    }
  }
  if (!complete) return true;

  uint32_t width = 0, height = 0;
  for (const PreviewPlane& p : planes) {
    width = p.width > width ? p.width : width;
    height = p.height > height ? p.height : height;
  }
  width = (width + grid.fx - 1) / grid.fx;
  height = (height + grid.fy - 1) / grid.fy;
  const PreviewPlane* ink[4] = {};
  for (size_t i = 0; i < planes.size(); ++i)
    if (index[i] < 4) ink[index[i]] = &planes[i];
  std::string path = dir + "/page" + std::to_string(number) + "-cmyk.png";
  return zdjob::WritePng(
      path, width, height, 2, 8, nullptr, 0,
      [&ink, &grid, width](uint32_t y, uint8_t* row) {
        for (uint32_t x = 0; x < width; ++x) {
          const double k = ink[3] ? grid.Cover(*ink[3], x, y) : 0;
          // Subtractive: cyan takes red away, magenta green, yellow blue;
          // black takes all. Each ink covers its share.
          for (int p = 0; p < 3; ++p) {
            const double c = ink[p] ? grid.Cover(*ink[p], x, y) : 0;
            row[3 * x + p] = uint8_t(255 * (1 - c) * (1 - k) + 0.5);
          }
        }
      },
      error, grid.dpi);
}

}  // namespace

int main(int argc, char** argv) {
  std::string file, pngDir;
  bool exact = false;
  zdjob::ReportOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--png") {
      if (i + 1 >= argc) return Usage("--png needs a folder");
      pngDir = argv[++i];
    } else if (arg == "--exact") {
      exact = true;
    } else if (arg == "--no-blocks") {
      options.blocks = false;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else if (file.empty()) {
      file = arg;
    } else {
      return Usage("only one job file");
    }
  }
  if (file.empty()) return Usage("no job file given");
  // A page's planes are large blocks taken and given back page after page:
  // they are always mapped apart, so that what a page gave back is not kept
  // (the allocator's own rule raises its threshold once a large block is
  // given back, and the next pages' planes then spread over the heap).
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);

  std::string error;
  size_t size = 0;
  const int fd = OpenJob(file, size, error);
  if (fd < 0) return Fail(error);
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  // An empty file is no job at all (a job that was never written, or lost):
  // not one without faults.
  if (size == 0) {
    fprintf(stderr, "zdjob: %s: the file is empty, it holds no job\n", file.c_str());
    return 1;
  }
  if (!pngDir.empty()) {
    std::error_code made;
    std::filesystem::create_directories(pngDir, made);
    if (made) return Fail(pngDir + ": the folder cannot be made (" + made.message() + ")");
  }
  // The pages' part of the report waits in a temporary file until the
  // head (which counts the whole job's lines and pages) is written.
  FILE* pagesText = tmpfile();
  if (!pagesText) return Fail(std::string("no temporary file for the report (") + strerror(errno) + ")");
  struct TextCloser {
    FILE* f;
    ~TextCloser() { fclose(f); }
  } textCloser{pagesText};

  const bool tty = isatty(STDERR_FILENO) == 1;
  const zdjob::BlockBytes blockBytes = [fd](size_t offset, size_t n, uint8_t* to) {
    return ReadAt(fd, offset, to, n) == n;
  };
  // Every plane is decoded, with or without pictures, so that the report
  // and the exit status tell the same. What the decoding finds follows the
  // reader's problems, as when the pages are decoded after the reading.
  std::vector<zdjob::Problem> decoded;
  bool failed = false;
  const zdjob::PageDone pageDone = [&](zdjob::Page&& page, size_t number) {
    if (failed) return;
    if (tty)
      fprintf(stderr, "\rzdjob: page %zu, %zu of %zu MiB ", number, (page.endOffset ? page.endOffset : page.offset) >> 20,
              size >> 20);
    if (!CheckPagePlanes(blockBytes, page, number, pngDir, exact, decoded, error)) {
      failed = true;
      return;
    }
    const std::string text = zdjob::ReportPage(page, number, options);
    if (fwrite(text.data(), 1, text.size(), pagesText) != text.size()) {
      error = std::string("the report cannot be kept (") + strerror(errno) + ")";
      failed = true;
    }
  };
  zdjob::Job job = zdjob::ReadJobStream(
      size, [fd](size_t offset, uint8_t* to, size_t n) { return ReadAt(fd, offset, to, n); }, pageDone);
  if (tty && job.pageCount) fputc('\n', stderr);
  if (job.readFailed) return Fail(file + ": cannot be read");
  if (failed) return Fail(error);
  job.problems.insert(job.problems.end(), decoded.begin(), decoded.end());

  fputs(zdjob::ReportHead(job).c_str(), stdout);
  if (fflush(pagesText) != 0 || fseek(pagesText, 0, SEEK_SET) != 0)
    return Fail(std::string("the report cannot be read back (") + strerror(errno) + ")");
  std::vector<char> chunk(1 << 16);
  for (size_t n; (n = fread(chunk.data(), 1, chunk.size(), pagesText)) > 0;) fwrite(chunk.data(), 1, n, stdout);
  if (ferror(pagesText)) return Fail(std::string("the report cannot be read back (") + strerror(errno) + ")");
  fputs(zdjob::ReportProblems(job.problems).c_str(), stdout);
  const size_t errors = job.ErrorCount();
  fflush(stdout);
  if (errors) {
    fprintf(stderr, "zdjob: %s: the job has %zu error%s\n", file.c_str(), errors, errors == 1 ? "" : "s");
    return 1;
  }
  return 0;
}
