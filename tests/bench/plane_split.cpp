// Splits a raw 1-bit CMYK raster (Ghostscript's bitcmyk device: four bits a
// pixel, C M Y K from the high bit, rows padded to whole bytes) into four
// PBM files PREFIX-cyan.pbm ... PREFIX-black.pbm, for the benchmark's peer.
//   plane_split WIDTH HEIGHT RAW PREFIX
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: plane_split WIDTH HEIGHT RAW PREFIX\n");
    return 2;
  }
  const long width = atol(argv[1]), height = atol(argv[2]);
  if (width <= 0 || height <= 0 || width > 100000 || height > 100000) return 2;
  const size_t inRow = (size_t(width) * 4 + 7) / 8, outRow = (size_t(width) + 7) / 8;
  FILE* in = fopen(argv[3], "rb");
  if (!in) {
    perror(argv[3]);
    return 1;
  }
  static const char* const kInks[4] = {"cyan", "magenta", "yellow", "black"};
  FILE* out[4];
  for (int i = 0; i < 4; ++i) {
    std::string name = std::string(argv[4]) + "-" + kInks[i] + ".pbm";
    out[i] = fopen(name.c_str(), "wb");
    if (!out[i]) {
      perror(name.c_str());
      return 1;
    }
    fprintf(out[i], "P4\n%ld %ld\n", width, height);
  }
  std::vector<unsigned char> row(inRow);
  std::vector<unsigned char> planes[4];
  for (auto& p : planes) p.assign(outRow, 0);
  for (long y = 0; y < height; ++y) {
    if (fread(row.data(), 1, inRow, in) != inRow) {
      fprintf(stderr, "%s: short raster at row %ld\n", argv[3], y);
      return 1;
    }
    for (auto& p : planes) std::fill(p.begin(), p.end(), 0);
    for (long x = 0; x < width; ++x) {
      unsigned nibble = (row[size_t(x) / 2] >> ((x & 1) ? 0 : 4)) & 0xF;
      for (int i = 0; i < 4; ++i)
        if (nibble & (8u >> i)) planes[i][size_t(x) / 8] |= static_cast<unsigned char>(0x80u >> (x % 8));
    }
    for (int i = 0; i < 4; ++i) fwrite(planes[i].data(), 1, outRow, out[i]);
  }
  fclose(in);
  for (FILE* f : out) fclose(f);
  return 0;
}
