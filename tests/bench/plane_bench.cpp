// PlaneMode's row merges on one A4 row at 600 dpi (4760 pixels): a masked
// merge (text through its glyph mask) byte by byte through MergePlaneRow
// against the laid-out word-wide MergePlaneRowMasked, and the operand
// bytes of a source row read byte by byte against ReadRowBitsRun.
#include <benchmark/benchmark.h>

#include <vector>

#include "render/planes/plane_merge.h"

namespace {

constexpr long long kPixels = 4760;
constexpr size_t kRowBytes = (kPixels + 7) / 8;
// A run from pixel 3 to 11 before the row's end: edges inside bytes.
constexpr long long kBit0 = 3, kBit1 = kPixels - 11;
constexpr size_t kRunBytes = ((kBit1 - 1) >> 3) - (kBit0 >> 3) + 1;
// Where the mask is 1 the brush is copied, elsewhere the plane stays.
constexpr BYTE kCopy = 0x84, kKeep = 0x0A;

std::vector<BYTE> Noise(size_t n, unsigned seed) {
  std::vector<BYTE> out(n);
  for (BYTE& b : out) b = static_cast<BYTE>((seed = seed * 1103515245u + 12345u) >> 16);
  return out;
}

void MaskedMergeByteByByte(benchmark::State& state) {
  std::vector<BYTE> row = Noise(kRowBytes, 1);
  const std::vector<BYTE> operands = Noise(kRunBytes, 2), masks = Noise(kRunBytes, 3);
  const BYTE* x = operands.data();
  const BYTE* m = masks.data();
  for (auto _ : state) {
    MergePlaneRow(row.data(), kBit0, kBit1, kCopy, kKeep, [x](long long k) { return x[k]; },
                  [m](long long k) { return m[k]; });
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kRunBytes));
}
BENCHMARK(MaskedMergeByteByByte);

void MaskedMergeWordWide(benchmark::State& state) {
  std::vector<BYTE> row = Noise(kRowBytes, 1);
  const std::vector<BYTE> operands = Noise(kRunBytes, 2), masks = Noise(kRunBytes, 3);
  for (auto _ : state) {
    MergePlaneRowMasked(row.data(), kBit0, kBit1, kCopy, kKeep, operands.data(), masks.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kRunBytes));
}
BENCHMARK(MaskedMergeWordWide);

void RowBitsByteByByte(benchmark::State& state) {
  const std::vector<BYTE> source = Noise(kRowBytes + 1, 4);
  std::vector<BYTE> out(kRunBytes);
  const long long rowBits = static_cast<long long>(source.size()) * 8;
  for (auto _ : state) {
    for (size_t i = 0; i < kRunBytes; ++i) out[i] = ReadRowBits(source.data(), rowBits, 5 + 8 * static_cast<long long>(i));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kRunBytes));
}
BENCHMARK(RowBitsByteByByte);

void RowBitsRun(benchmark::State& state) {
  const std::vector<BYTE> source = Noise(kRowBytes + 1, 4);
  std::vector<BYTE> out(kRunBytes);
  const long long rowBits = static_cast<long long>(source.size()) * 8;
  for (auto _ : state) {
    ReadRowBitsRun(source.data(), rowBits, 5, kRunBytes, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kRunBytes));
}
BENCHMARK(RowBitsRun);

}  // namespace

BENCHMARK_MAIN();
