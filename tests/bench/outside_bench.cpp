// Speed of the band road's outside calls: the colour module's conversion of
// a 4960 x 256 band into four 1-bit planes, and the JBIG library's encoding
// of one halftoned band plane, in Mpixel/s. Not run by ctest:
//   build/bin/outside_bench
#include <dlfcn.h>

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "interfaces/color_module_abi.h"
#include "interfaces/jbig_abi.h"

namespace {

constexpr unsigned kWidth = 4960, kRows = 256;

void* Open(const char* file) {
  // RTLD_NOW resolves the library's functions here, so that a missing one fails the load and not a
  // timed call. RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded later.
  void* h = dlopen((std::string(ZD_BIN_DIR) + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) fprintf(stderr, "%s\n", dlerror());
  return h;
}

template <typename T>
T Sym(void* lib, const char* name) {
  // A library that did not load must not reach dlsym, where a null handle can mean a search of the
  // whole process.
  return lib ? reinterpret_cast<T>(dlsym(lib, name)) : nullptr;
}

enum Content { kText, kPhoto, kWhite };

std::vector<unsigned char> MakeBand(Content content, unsigned& stride) {
  stride = (kWidth * 3 + 3) & ~3u;
  // Everything starts white, so kWhite needs no branch below and the other contents write only
  // what differs.
  std::vector<unsigned char> bits(size_t(stride) * kRows, 0xFF);
  // The fixed seed gives the same noise on every run, which keeps results comparable.
  std::mt19937 rng(3);
  for (unsigned y = 0; y < kRows; ++y)
    for (unsigned x = 0; x < kWidth; ++x) {
      unsigned char* p = bits.data() + size_t(y) * stride + x * 3;
      if (content == kText) {
        // Black text lines with a red heading and a few blue words.
        unsigned line = y % 64, col = x % 29;
        // Each 64-row line has ink in rows 10 to 37, and each 29-pixel cell in its first 18
        // columns. Every eighth cell stays empty as a word gap (x = 203 to 231), and the last term
        // breaks the glyphs into strokes: x = 0, y = 10 gives 30 % 13 = 4, which is ink.
        bool glyph = line >= 10 && line < 38 && col < 18 && (x / 29) % 8 != 7 && ((x * 7 + y * 3) % 13 < 8);
        if (glyph) {
          // Bytes are in blue, green, red order. The first text line is red, and x = 580 to 869 of
          // every 1450 pixels is blue; where both meet, both bytes are set.
          bool red = y < 64, blue = (x / 290) % 5 == 2;
          p[0] = blue ? 200 : 0;
          p[1] = 0;
          p[2] = red ? 220 : 0;
        }
      } else if (content == kPhoto) {
        // One noise value serves all three channels. The masks below let sums wrap: at x = 0 with
        // noise 15, red is 270 and becomes 14.
        unsigned noise = rng() & 15;
        p[0] = (unsigned char)((x / 20 + noise) & 0xFF);
        p[1] = (unsigned char)((y + x / 40 + noise) & 0xFF);
        p[2] = (unsigned char)((255 - x / 20 + noise) & 0xFF);
      }
    }
  return bits;
}

// The set holds bare pointers into the matrices beside it, so this object must outlive every
// conversion that uses it, and a copy would still point at the original's matrices.
struct ScreenSet {
  HALFTONE_SCREEN_SET set{};
  std::vector<unsigned char> matrices[4];
  ScreenSet() {
    const unsigned sizes[4] = {52, 52, 16, 40};
    std::mt19937 rng(5);
    set.kind = 1;
    for (int p = 0; p < 4; ++p) {
      matrices[p].resize(sizes[p] * sizes[p]);
      // Gives values from 1 to 255, never 0.
      for (unsigned char& t : matrices[p]) t = (unsigned char)(1 + rng() % 255);
      PLANE_SCREEN& s = set.planes[p];
      s.width = s.width2 = s.height = sizes[p];
      s.matrix = matrices[p].data();
    }
  }
};

// Builds a transform with one library and hands it as a block of bytes to the other, which does
// the converting. Members initialise in declaration order, so cms must stay above stretch. After a
// failed step transform stays null, which the benchmarks test before use.
struct ColorSetup {
  void* cms = Open("ZDHGCMSU.so");
  void* ctl = Open("ZDHGCMSC.so");
  HANDLE transform = nullptr;
  PFN_TranslateStretchRGBBitmapToBinary stretch =
      Sym<PFN_TranslateStretchRGBBitmapToBinary>(cms, "TranslateStretchRGBBitmapToBinary");
  ColorSetup() {
    using Create = HANDLE (*)(const void*, const void*, DWORD, DWORD, const char*);
    using Copy = DWORD (*)(HANDLE, void*, DWORD*);
    using Delete = BOOL (*)(HANDLE);
    auto create = Sym<Create>(ctl, "CreateColorTransformCCMCache");
    auto copy = Sym<Copy>(ctl, "CopyColorTransformHToM");
    auto del = Sym<Delete>(ctl, "DeleteColorTransform");
    auto open = Sym<PFN_CopyColorTransformMToH>(cms, "CopyColorTransformMToH");
    if (!create || !copy || !del || !open) return;
    unsigned char params[272] = {};
    params[16] = 1;
    params[252] = 3;
    int adjust[4] = {};
    HANDLE t = create(params, adjust, 3, 1, nullptr);
    if (!t) return;
    DWORD size = 0;
    // The call without a buffer returns the size for the blob; the second call fills it.
    std::vector<unsigned char> blob(copy(t, nullptr, &size));
    copy(t, blob.data(), &size);
    del(t);
    transform = open(blob.data());
  }
};

ColorSetup& Color() {
  // Built on the first call and shared by all the benchmarks, which make that call before their
  // timed loops.
  static ColorSetup setup;
  return setup;
}

// Converts one band into four planes; the planes' ink bits are returned.
DWORD ConvertBand(const std::vector<unsigned char>& band, std::vector<unsigned char> planes[4], ScreenSet& screens) {
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = kWidth;
  // A negative height marks the rows as stored top-down, as MakeBand writes them.
  h.biHeight = -LONG(kRows);
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = COLOR_SOURCE_SURFACE;
  h.biSizeImage = DWORD(band.size());
  PLANE_BAND_DESCRIPTOR d{};
  d.width = kWidth;
  d.rows = kRows;
  d.rowBytes = kWidth / 8;
  d.planeCount = 4;
  d.bitsPerPixel = 1;
  for (int p = 0; p < 4; ++p) {
    // Clears the planes on every call, so the timed loop of BM_ColorModuleBand includes filling 4
    // x 620 x 256 = 634880 bytes.
    planes[p].assign(size_t(d.rowBytes) * kRows, 0);
    d.planes[p] = planes[p].data();
  }
  RECTL r = {0, 0, LONG(kWidth), LONG(kRows)};
  return Color().stretch(Color().transform, band.data(), &h, &r, &r, &d, &r, &screens.set, 0);
}

void BM_ColorModuleBand(benchmark::State& state) {
  ColorSetup& c = Color();
  if (!c.stretch || !c.transform) {
    state.SkipWithError("colour module or transform not available");
    return;
  }
  unsigned stride = 0;
  std::vector<unsigned char> band = MakeBand(Content(state.range(0)), stride);
  std::vector<unsigned char> planes[4];
  ScreenSet screens;
  for (auto _ : state) {
    DWORD ink = ConvertBand(band, planes, screens);
    benchmark::DoNotOptimize(ink);
  }
  // The value is for one iteration, 1.26976 Mpixel; the flag multiplies it by the iterations and
  // divides by the time. At 10 ms a band that is about 127 Mpixel/s.
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(kWidth) * kRows / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ColorModuleBand)->ArgName("content")->Arg(kText)->Arg(kPhoto)->Arg(kWhite)->Unit(benchmark::kMillisecond);

// Keeps no data and only adds up the sizes; context must point to a size_t, here the bytes of
// BM_JbigBand.
void WINAPI Discard(const JBIG_CHUNK*, ULONG total, void* context) { *static_cast<size_t*>(context) += total; }

void BM_JbigBand(benchmark::State& state) {
  void* jbig = Open("ZDHKSQMU.so");
  auto init = Sym<PFN_JBIGlibInitEncode>(jbig, "JBIGlibInitEncode");
  auto encode = Sym<PFN_JBIGlibDoEncode>(jbig, "JBIGlibDoEncode");
  auto end = Sym<PFN_JBIGlibEndEncode>(jbig, "JBIGlibEndEncode");
  if (!init || !encode || !end || !Color().stretch || !Color().transform) {
    state.SkipWithError("libraries not available");
    return;
  }
  // The black plane of the converted band, as the band road hands it over.
  unsigned stride = 0;
  std::vector<unsigned char> band = MakeBand(Content(state.range(0)), stride);
  std::vector<unsigned char> planes[4];
  ScreenSet screens;
  // Converted once, outside the timing, so that only the encoder is measured.
  ConvertBand(band, planes, screens);
  // Width and rows stand high byte first, 4960 as 0x13, 0x60, and must agree with what encode is
  // given below.
  unsigned char header[20] = {0, 0, 1, 0, 0, 0, kWidth >> 8, kWidth & 0xFF, 0, 0, kRows >> 8, kRows & 0xFF,
                              0, 0, 1, 0, 16, 0, 0, 0x48};
  size_t bytes = 0;
  for (auto _ : state) {
    // Each iteration encodes a complete stream, so setting up and ending the encoder are part of
    // the time.
    HANDLE e = init(header, 20, Discard, &bytes, 1);
    encode(e, planes[3].data(), kWidth / 8, kRows, 1);
    end(e, 1);
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(kWidth) * kRows / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  // The total has grown over all iterations, so dividing gives the size of one encoded band.
  state.counters["bytes/band"] = double(bytes) / double(state.iterations());
  dlclose(jbig);
}
BENCHMARK(BM_JbigBand)->ArgName("content")->Arg(kText)->Arg(kPhoto)->Arg(kWhite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
