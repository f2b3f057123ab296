// Colour module: converts RGB bitmaps into halftoned cyan, magenta, yellow
// and black plane bits for the rendering plug-in.
//
// A colour transform is the device link the colour-transform library
// serialised. Opening it takes the link's 33 x 33 x 33 grid of inks from
// the profile's ink-grid tag (ink_grid.h), or samples the link into it when
// the profile has none; pixels are then converted by tetrahedral
// interpolation in that grid, with white and runs of one colour converted
// without it. Each row of levels is compared with the plane's halftone
// screen at its phase.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "outside/colormodule/color_table.h"
#include "outside/colormodule/pixel_conversion.h"
#include "outside/colortransform/ink_grid.h"
#include "outside/colortransform/separation.h"
#include "platform/system/module.h"
#include "interfaces/color_module_abi.h"

using namespace colormodule;

namespace {

constexpr uint32_t kMaxProfileSize = 64u << 20;
static_assert(kGrid == outside::kInkGridPoints);

uint64_t PackNode(const unsigned levels[4]) {
  return uint64_t(levels[0]) | (uint64_t(levels[1]) << 16) | (uint64_t(levels[2]) << 32) |
         (uint64_t(levels[3]) << 48);
}

// The grey entry's black level of each lightness: the transform's own black
// along its neutral axis when it prints neutrals with black alone (the
// transforms of monochrome jobs, with their brightness and contrast), else
// the darkness itself.
void FinishTable(Table& t) {
  t.white = Interpolate(t, 255, 255, 255);
  bool blackOnly = true;
  for (int v = 0; v < 256 && blackOnly; ++v) {
    uint32_t c = Interpolate(t, v, v, v);
    blackOnly = (c & 0xFF) <= 2 && ((c >> 8) & 0xFF) <= 2 && ((c >> 16) & 0xFF) <= 2;
  }
  for (int v = 0; v < 256; ++v) t.grey[v] = blackOnly ? BYTE(Interpolate(t, v, v, v) >> 24) : BYTE(255 - v);
}

// The conversion used without a transform: the library's separation with
// its defaults, neutral colours on black alone.
Table* BuildDefaultTable() {
  Table* t = new (std::nothrow) Table;
  if (!t) return nullptr;
  std::shared_ptr<std::vector<uint64_t>> grid;
  try {
    grid = std::make_shared<std::vector<uint64_t>>(size_t(kGrid) * kGrid * kGrid);
  } catch (...) {
    delete t;
    return nullptr;
  }
  t->grid = grid;
  t->nodes = grid->data();
  uint64_t* n = grid->data();
  for (int r = 0; r < kGrid; ++r)
    for (int g = 0; g < kGrid; ++g)
      for (int b = 0; b < kGrid; ++b) {
        double cmyk[4];
        outside::SeparateRgb(r / double(kGrid - 1), g / double(kGrid - 1), b / double(kGrid - 1),
                             outside::Neutrals::BlackAlone, 3.0, cmyk);
        unsigned levels[4];
        for (int i = 0; i < 4; ++i) levels[i] = unsigned(cmyk[i] * 255.0 + 0.5);
        *n++ = PackNode(levels);
      }
  FinishTable(*t);
  return t;
}

// Built at the first use, freed when the module is unloaded.
const Table* DefaultTable() {
  static std::unique_ptr<Table> table(BuildDefaultTable());
  return table.get();
}

}  // namespace

const Table* colormodule::TableOf(HANDLE transform) {
  if (!transform) return DefaultTable();
  const Table* t = static_cast<const Table*>(transform);
  return t->magic == kMagic ? t : nullptr;
}

namespace {

uint32_t ReadBig32(const BYTE* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool SuperColorPureBlack(HMODULE superColor, bool& pureBlack) {
  if (!superColor) return false;
  auto get = reinterpret_cast<PFN_SuperColorGetOptions>(GetProcAddress(superColor, "SuperColorGetOptions"));
  DWORD options = 0;
  if (!get || !get(&options)) return false;
  pureBlack = (options & SUPERCOLOR_PURE_BLACK) != 0;
  return true;
}

}  // namespace

namespace {

// Tables built in this process, by the serialised transform they came from:
// a job hands the same transforms again (after its first page, and each
// job of the process), and building one through LittleCMS costs far more
// than a copy. A handful are kept; the oldest goes first.
struct BuiltTable {
  std::string blob;
  Table table;
};
std::mutex g_builtMutex;
// An object of the module, not a pointer to one: the module is unloaded
// at the end of a job, and its tables go with it.
std::vector<BuiltTable>& BuiltTables() {
  static std::vector<BuiltTable> tables;
  return tables;
}
constexpr size_t kBuiltTablesKept = 8;

Table* CopyOfBuilt(const BYTE* blob, uint32_t size) {
  std::lock_guard<std::mutex> guard(g_builtMutex);
  for (const BuiltTable& b : BuiltTables())
    if (b.blob.size() == size && memcmp(b.blob.data(), blob, size) == 0) return new (std::nothrow) Table(b.table);
  return nullptr;
}

void KeepBuilt(const BYTE* blob, uint32_t size, const Table& table) {
  try {
    std::lock_guard<std::mutex> guard(g_builtMutex);
    std::vector<BuiltTable>& tables = BuiltTables();
    if (tables.size() >= kBuiltTablesKept) tables.erase(tables.begin());
    tables.push_back(BuiltTable{std::string(reinterpret_cast<const char*>(blob), size), table});
  } catch (...) {
    // Not kept: the next copy of this transform is built again.
  }
}

Table* BuildTable(const void* blob, uint32_t size);

}  // namespace

DRIVER_EXPORT HANDLE WINAPI CopyColorTransformMToH(const void* blob) {
  if (!blob) return nullptr;
  const BYTE* p = static_cast<const BYTE*>(blob);
  uint32_t size = ReadBig32(p);
  if (size < 132 || size > kMaxProfileSize || memcmp(p + 36, "acsp", 4) != 0 || memcmp(p + 12, "link", 4) != 0 ||
      memcmp(p + 16, "RGB ", 4) != 0 || memcmp(p + 20, "CMYK", 4) != 0)
    return nullptr;
  if (Table* copy = CopyOfBuilt(p, size)) return copy;
  Table* table = BuildTable(blob, size);
  if (table) KeepBuilt(p, size, *table);
  return table;
}

namespace {

// The table of a serialised transform: from the ink grid its tag carries
// (the colour-transform library sampled the link when it built it), else
// sampled from the link now.
Table* BuildTable(const void* blob, uint32_t size) {
  const BYTE* p = static_cast<const BYTE*>(blob);
  std::unique_ptr<BYTE[]> sampled;
  const BYTE* levels = outside::FindInkGrid(p, size);
  if (!levels) {
    sampled.reset(new (std::nothrow) BYTE[outside::kInkGridBytes]);
    if (!sampled || !outside::SampleInkGrid(blob, size, sampled.get())) return nullptr;
    levels = sampled.get();
  }
  Table* table = new (std::nothrow) Table;
  if (!table) return nullptr;
  std::shared_ptr<std::vector<uint64_t>> grid;
  try {
    grid = std::make_shared<std::vector<uint64_t>>(outside::kInkGridNodes);
  } catch (...) {
    delete table;
    return nullptr;
  }
  uint64_t* nodes = grid->data();
  for (size_t i = 0; i < outside::kInkGridNodes; ++i, levels += 4) {
    const unsigned node[4] = {levels[0], levels[1], levels[2], levels[3]};
    nodes[i] = PackNode(node);
  }
  table->grid = grid;
  table->nodes = grid->data();
  FinishTable(*table);
  return table;
}

}  // namespace

DRIVER_EXPORT HANDLE WINAPI FreeColorTransform(HANDLE transform) {
  Table* t = static_cast<Table*>(transform);
  if (t && t->magic == kMagic) {
    t->magic = 0;
    delete t;
  }
  return nullptr;
}

DRIVER_EXPORT BOOL WINAPI TranslateColors(HANDLE transform, const WORD* input, DWORD count, DWORD inputKind,
                                          WORD* output, DWORD outputKind) {
  const Table* table = TableOf(transform);
  if (!table || inputKind != COLOR_KIND_RGB || outputKind != COLOR_KIND_CMYK || (count && (!input || !output)))
    return FALSE;
  for (DWORD i = 0; i < count; ++i, input += 3, output += 4) {
    uint32_t v = Interpolate(*table, input[0] >> 8, input[1] >> 8, input[2] >> 8);
    for (int p = 0; p < 4; ++p) output[p] = WORD((v >> (8 * p)) & 0xFF);
  }
  return TRUE;
}

DRIVER_EXPORT DWORD WINAPI TranslateStretchRGBBitmapToBinary(HANDLE transform, const void* bits,
                                                             const BITMAPINFOHEADER* header, const RECTL* source,
                                                             const RECTL* destination,
                                                             PLANE_BAND_DESCRIPTOR* descriptor, const RECTL* clip,
                                                             const HALFTONE_SCREEN_SET* screens, DWORD) {
  return Convert(transform, bits, header, source, destination, descriptor, clip, screens, Mode::Colour, false);
}

DRIVER_EXPORT DWORD WINAPI TranslateStretchRGBBitmapToGrayBinary(HANDLE transform, const void* bits,
                                                                 const BITMAPINFOHEADER* header,
                                                                 const RECTL* source, const RECTL* destination,
                                                                 PLANE_BAND_DESCRIPTOR* descriptor,
                                                                 const RECTL* clip,
                                                                 const HALFTONE_SCREEN_SET* screens, DWORD) {
  return Convert(transform, bits, header, source, destination, descriptor, clip, screens, Mode::Grey, false);
}

DRIVER_EXPORT DWORD WINAPI TranslateStretchRGBBitmapToBinarySC(HANDLE transform, const void* bits,
                                                               const BITMAPINFOHEADER* header, const RECTL* source,
                                                               const RECTL* destination,
                                                               PLANE_BAND_DESCRIPTOR* descriptor, const RECTL* clip,
                                                               const HALFTONE_SCREEN_SET* screens, DWORD,
                                                               HMODULE superColor) {
  bool pureBlack = false;
  if (!SuperColorPureBlack(superColor, pureBlack)) return 0;
  return Convert(transform, bits, header, source, destination, descriptor, clip, screens, Mode::Colour, pureBlack);
}

DRIVER_EXPORT DWORD WINAPI TranslateRGBBitmapToBinary(HANDLE transform, const void* bits,
                                                      const BITMAPINFOHEADER* header, const RECTL* source,
                                                      PLANE_BAND_DESCRIPTOR* descriptor,
                                                      const HALFTONE_SCREEN_SET* screens, DWORD) {
  if (!source) return 0;
  RECTL dst = {0, 0, source->right - source->left, source->bottom - source->top};
  return Convert(transform, bits, header, source, &dst, descriptor, nullptr, screens, Mode::Colour, false);
}

DRIVER_EXPORT DWORD WINAPI TranslateRGBBitmapToBinarySC(HANDLE transform, const void* bits,
                                                        const BITMAPINFOHEADER* header, const RECTL* source,
                                                        PLANE_BAND_DESCRIPTOR* descriptor,
                                                        const HALFTONE_SCREEN_SET* screens, DWORD,
                                                        HMODULE superColor) {
  bool pureBlack = false;
  if (!source || !SuperColorPureBlack(superColor, pureBlack)) return 0;
  RECTL dst = {0, 0, source->right - source->left, source->bottom - source->top};
  return Convert(transform, bits, header, source, &dst, descriptor, nullptr, screens, Mode::Colour, pureBlack);
}

DRIVER_EXPORT BOOL WINAPI TranslateRGBBitmapBits(HANDLE transform, const BYTE* bgr, DWORD count, BYTE* cmyk) {
  return ConvertBits(transform, bgr, count, cmyk, false) ? TRUE : FALSE;
}

DRIVER_EXPORT BOOL WINAPI TranslateRGBBitmapBitsToCMYK(HANDLE transform, const BYTE* bgr, DWORD count, BYTE* cmyk) {
  return ConvertBits(transform, bgr, count, cmyk, false) ? TRUE : FALSE;
}

DRIVER_EXPORT BOOL WINAPI TranslateRGBBitmapBitsSC(HANDLE transform, const BYTE* bgr, DWORD count, BYTE* cmyk,
                                                   HMODULE superColor) {
  bool pureBlack = false;
  if (!SuperColorPureBlack(superColor, pureBlack)) return FALSE;
  return ConvertBits(transform, bgr, count, cmyk, pureBlack) ? TRUE : FALSE;
}

DRIVER_EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
