// zdjob: the job inspector. Reads a job file as the rendering plug-in sends
// it to the spooler and prints its structure: the PJL lines, each page's
// records with their fields, the blocks per plane and their byte counts, and
// every problem found with its offset. On request it writes each page's
// planes as PNG pictures, one per ink and a composite CMYK preview.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/zdjob/job_reader.h"
#include "tools/zdjob/job_report.h"
#include "tools/zdjob/plane_images.h"
#include "tools/zdjob/png_writer.h"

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
    "                 and one that does not decode is an error of the job)\n"
    "  --no-blocks    leave out the line of each raster block\n"
    "  --help         this text\n"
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

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    error = path + ": cannot be opened";
    return false;
  }
  std::streamoff size = in.tellg();
  if (size < 0 || static_cast<uint64_t>(size) > kMaxJobBytes) {
    error = path + ": not a file of a size the inspector reads";
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  in.seekg(0);
  if (size && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    error = path + ": cannot be read";
    return false;
  }
  return true;
}

// The RGB colour of an ink on white paper.
void InkColour(uint32_t plane, uint8_t rgb[3]) {
  static const uint8_t kColours[4][3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {0, 0, 0}};
  memcpy(rgb, kColours[plane < 4 ? plane : 3], 3);
}

struct PageImages {
  std::vector<zdjob::PlaneBitmap> planes;  // in header order
  std::vector<uint32_t> index;
};

// Decodes the planes of one page, a plane that does not decode being an
// error of the job (added to its problems), and with a folder writes their
// pictures; a picture that cannot be written fails the tool.
bool CheckPagePlanes(const std::vector<uint8_t>& bytes, const zdjob::Page& page, size_t number,
                     const std::string& dir, std::vector<zdjob::Problem>& problems, std::string& error) {
  PageImages images;
  bool complete = true;
  for (const zdjob::PlaneInfo& plane : page.planes) {
    zdjob::PlaneBitmap bitmap;
    std::string why;
    if (!zdjob::DecodePlane(bytes.data(), bytes.size(), plane, bitmap, why)) {
      problems.push_back(zdjob::Problem{
          plane.offset, true, "page " + std::to_string(number) + ", " + zdjob::InkName(plane.planeIndex) + " plane: " + why});
      complete = false;
      continue;
    }
    if (dir.empty()) continue;
    std::string path = dir + "/page" + std::to_string(number) + "-" + zdjob::InkName(plane.planeIndex) + ".png";
    uint8_t palette[6] = {255, 255, 255, 0, 0, 0};
    InkColour(plane.planeIndex, palette + 3);
    const zdjob::PlaneBitmap& b = bitmap;
    if (!zdjob::WritePng(path, b.width, b.height, 3, 1, palette, 2,
                         [&b](uint32_t y, uint8_t* row) { memcpy(row, &b.bits[size_t(y) * b.rowBytes], b.rowBytes); },
                         error))
      return false;
    images.planes.push_back(std::move(bitmap));
    images.index.push_back(plane.planeIndex);
  }
  if (!complete || images.planes.empty()) return true;

  uint32_t width = 0, height = 0;
  for (const zdjob::PlaneBitmap& b : images.planes) {
    width = b.width > width ? b.width : width;
    height = b.height > height ? b.height : height;
  }
  const zdjob::PlaneBitmap* ink[4] = {};
  for (size_t i = 0; i < images.planes.size(); ++i)
    if (images.index[i] < 4) ink[images.index[i]] = &images.planes[i];
  std::string path = dir + "/page" + std::to_string(number) + "-cmyk.png";
  return zdjob::WritePng(
      path, width, height, 2, 8, nullptr, 0,
      [&ink, width](uint32_t y, uint8_t* row) {
        for (uint32_t x = 0; x < width; ++x) {
          bool k = ink[3] && ink[3]->Ink(x, y);
          bool on[3];
          for (int p = 0; p < 3; ++p) on[p] = ink[p] && ink[p]->Ink(x, y);
          // Subtractive: cyan takes red away, magenta green, yellow blue; black takes all.
          row[3 * x] = (k || on[0]) ? 0 : 255;
          row[3 * x + 1] = (k || on[1]) ? 0 : 255;
          row[3 * x + 2] = (k || on[2]) ? 0 : 255;
        }
      },
      error);
}

}  // namespace

int main(int argc, char** argv) {
  std::string file, pngDir;
  zdjob::ReportOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--png") {
      if (i + 1 >= argc) return Usage("--png needs a folder");
      pngDir = argv[++i];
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

  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFile(file, bytes, error)) return Fail(error);
  zdjob::Job job = zdjob::ReadJob(bytes.data(), bytes.size());
  // Every plane is decoded, with or without pictures, so that the report
  // and the exit status tell the same.
  if (!pngDir.empty()) {
    std::error_code made;
    std::filesystem::create_directories(pngDir, made);
    if (made) return Fail(pngDir + ": the folder cannot be made (" + made.message() + ")");
  }
  for (size_t i = 0; i < job.pages.size(); ++i) {
    if (!CheckPagePlanes(bytes, job.pages[i], i + 1, pngDir, job.problems, error)) return Fail(error);
  }
  fputs(zdjob::Report(job, options).c_str(), stdout);
  const size_t errors = job.ErrorCount();
  fflush(stdout);
  if (errors) {
    fprintf(stderr, "zdjob: %s: the job has %zu error%s\n", file.c_str(), errors, errors == 1 ? "" : "s");
    return 1;
  }
  return 0;
}
