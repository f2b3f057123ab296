// The engine's drawing on one 24-bit band of a page (4960 x 256 pixels, an
// A4 width at 600 dpi), in bytes of band per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/gdi/engine.h"

namespace {

constexpr LONG kWidth = 4960, kHeight = 256;
// The product is taken in 64 bits. A row is 4960 x 3 = 14880 bytes, already a multiple of four, so
// the band has no row padding and comes to 14880 x 256 = 3809280 bytes.
constexpr int64_t kBandBytes = int64_t(kWidth) * kHeight * 3;

// Owns one engine bitmap and keeps it locked for its whole life. It must not be copied, since both
// copies would release the same surface.
struct Band {
  HSURF h;
  SURFOBJ* so;
  Band(LONG w, LONG hgt, ULONG fmt) {
    // A byte width of 0 and no bits pointer leave the row length and the pixel memory to the
    // engine.
    h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{w, hgt}, 0, fmt, BMF_TOPDOWN, nullptr));
    so = EngLockSurface(h);
  }
  ~Band() {
    // The lock is given back first, because the surface is deleted by its handle afterwards.
    EngUnlockSurface(so);
    EngDeleteSurface(h);
  }
};

void SolidFill(benchmark::State& state) {
  Band band(kWidth, kHeight, BMF_24BPP);
  BRUSHOBJ* brush = platform::CreateSolidBrushObj(0x3366CC);
  RECTL r{0, 0, kWidth, kHeight};
  // The ROP4 0xF0F0 takes the brush for foreground and background alike, so neither source nor
  // mask is needed.
  for (auto _ : state)
    benchmark::DoNotOptimize(EngBitBlt(band.so, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush,
                                       nullptr, 0xF0F0));
  state.SetBytesProcessed(state.iterations() * kBandBytes);
  platform::DeleteBrushObj(brush);
}
BENCHMARK(SolidFill);

void WhiteFill(benchmark::State& state) {
  Band band(kWidth, kHeight, BMF_24BPP);
  RECTL r{0, 0, kWidth, kHeight};
  for (auto _ : state) benchmark::DoNotOptimize(EngEraseSurface(band.so, &r, 0xFFFFFF));
  state.SetBytesProcessed(state.iterations() * kBandBytes);
}
BENCHMARK(WhiteFill);

void PatternFill(benchmark::State& state) {
  Band band(kWidth, kHeight, BMF_24BPP);
  Band pattern(8, 8, BMF_24BPP);
  // A pattern row is 8 x 3 = 24 bytes without padding, so one index runs over all 192 bytes. The
  // cast keeps the low byte: i = 7 gives 259, stored as 3. As 37 is odd, no two of the bytes are
  // equal.
  for (LONG i = 0; i < 8 * 8 * 3; ++i) static_cast<BYTE*>(pattern.so->pvBits)[i] = static_cast<BYTE>(i * 37);
  BRUSHOBJ* brush = platform::CreatePatternBrushObj(pattern.so, nullptr, band.so);
  RECTL r{0, 0, kWidth, kHeight};
  // With an origin that is no multiple of 8, the pattern's tiles do not start at the band's left
  // and top edges.
  POINTL org{3, 5};
  for (auto _ : state)
    benchmark::DoNotOptimize(EngBitBlt(band.so, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush,
                                       &org, 0xF0F0));
  state.SetBytesProcessed(state.iterations() * kBandBytes);
  platform::DeleteBrushObj(brush);
}
BENCHMARK(PatternFill);

void Copy(benchmark::State& state) {
  Band band(kWidth, kHeight, BMF_24BPP), src(kWidth, kHeight, BMF_24BPP);
  RECTL r{0, 0, kWidth, kHeight};
  POINTL pt{0, 0};
  for (auto _ : state) benchmark::DoNotOptimize(EngCopyBits(band.so, src.so, nullptr, nullptr, &r, &pt));
  state.SetBytesProcessed(state.iterations() * kBandBytes);
}
BENCHMARK(Copy);

void CopyTranslated8To24(benchmark::State& state) {
  Band band(kWidth, kHeight, BMF_24BPP), src(kWidth, kHeight, BMF_8BPP);
  std::vector<ULONG> table(256);
  // Repeats the index in all three colour bytes: 0x80 becomes 0x808080.
  for (ULONG i = 0; i < 256; ++i) table[i] = i * 0x010101;
  XLATEOBJ* xlo = platform::CreateXlateTable(table.data(), 256);
  RECTL r{0, 0, kWidth, kHeight};
  POINTL pt{0, 0};
  for (auto _ : state) benchmark::DoNotOptimize(EngCopyBits(band.so, src.so, nullptr, xlo, &r, &pt));
  state.SetBytesProcessed(state.iterations() * kBandBytes);
  platform::DeleteXlateObj(xlo);
}
BENCHMARK(CopyTranslated8To24);

void Stretch(benchmark::State& state) {
  // The source is 2480 x 128, so every pixel is doubled both ways; the rate still counts the bytes
  // of the target band.
  Band band(kWidth, kHeight, BMF_24BPP), src(kWidth / 2, kHeight / 2, BMF_24BPP);
  RECTL d{0, 0, kWidth, kHeight}, s{0, 0, kWidth / 2, kHeight / 2};
  for (auto _ : state)
    benchmark::DoNotOptimize(
        EngStretchBlt(band.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR));
  state.SetBytesProcessed(state.iterations() * kBandBytes);
}
BENCHMARK(Stretch);

void Text(benchmark::State& state) {
  Band band(kWidth, kHeight, BMF_24BPP);
  FONTOBJ* font = platform::CreateFontObj(nullptr, 50);
  if (!font) {
    state.SkipWithError("no font");
    return;
  }
  std::u16string line;
  while (line.size() < 180) line += u"The quick brown fox jumps over the lazy dog. ";
  std::vector<STROBJ*> lines;
  // Gives four lines, at y = 50, 110, 170 and 230. The sentence has 45 characters, so each line
  // holds exactly four copies, 180 characters.
  for (LONG y = 50; y < kHeight; y += 60)
    lines.push_back(platform::CreateStrObj(font, line.data(), static_cast<ULONG>(line.size()), POINTL{10, y}));
  BRUSHOBJ* ink = platform::CreateSolidBrushObj(0);
  for (auto _ : state)
    for (STROBJ* s : lines)
      benchmark::DoNotOptimize(
          EngTextOut(band.so, s, font, nullptr, nullptr, nullptr, ink, nullptr, nullptr, R2_COPYPEN));
  // Counts the whole band per iteration, not the pixels the glyphs touch, so this rate is not
  // comparable with that of the fills.
  state.SetBytesProcessed(state.iterations() * kBandBytes);
  for (STROBJ* s : lines) platform::DeleteStrObj(s);
  platform::DeleteBrushObj(ink);
  platform::DeleteFontObj(font);
}
BENCHMARK(Text);

}  // namespace

BENCHMARK_MAIN();
