// Fonts of the engine: glyph images made by FreeType from a TrueType file,
// kept per file and pixel size and shared by every font object of them.
// Text is laid along the x axis only, so file and size are the whole key.
// The faces and their glyphs outlive the font objects: a band replay makes
// a font object for every text call in every band, and a document's text
// uses a few faces over and over. Faces nobody holds are let go only when
// more than kKeptFaces are kept.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/stat.h>

#include <map>
#include <memory>

#include "platform/gdi/internal.h"

namespace platform::gdi {
namespace {

struct GlyphEntry {
  std::vector<BYTE> bits;  // a GLYPHBITS with its rows
  GLYPHDATA data{};
  LONG advance = 0;
};

struct FaceCache {
  FT_Face face = nullptr;
  LONG ascent = 0, descent = 0, maxAdvance = 0;
  std::map<HGLYPH, std::unique_ptr<GlyphEntry>> glyphs;
  ~FaceCache() {
    if (face) FT_Done_Face(face);
  }
};

struct FontObj {
  FONTOBJ fo{};
  uint32_t magic = kFontMagic;
  std::shared_ptr<FaceCache> cache;
};

std::mutex g_fontLock;
FT_Library g_library = nullptr;
std::map<std::pair<std::string, LONG>, std::shared_ptr<FaceCache>> g_faces;
constexpr size_t kKeptFaces = 32;

// Lets go of the faces no font object uses, once too many are kept; the
// font lock is held.
void TrimFaces() {
  if (g_faces.size() <= kKeptFaces) return;
  for (auto it = g_faces.begin(); it != g_faces.end();)
    it = it->second.use_count() == 1 ? g_faces.erase(it) : std::next(it);
}

FontObj* AsFont(FONTOBJ* pfo) {
  return Live<FontObj>(pfo, kFontMagic);
}

// Loads one glyph into the cache; the font lock is held.
GlyphEntry* Load(FaceCache& c, HGLYPH hg) {
  auto it = c.glyphs.find(hg);
  if (it != c.glyphs.end()) return it->second.get();
  if (hg >= static_cast<HGLYPH>(c.face->num_glyphs)) return nullptr;
  if (FT_Load_Glyph(c.face, hg, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)) return nullptr;
  FT_GlyphSlot g = c.face->glyph;
  if (g->format != FT_GLYPH_FORMAT_BITMAP || g->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return nullptr;
  auto e = std::make_unique<GlyphEntry>();
  LONG cx = static_cast<LONG>(g->bitmap.width), cy = static_cast<LONG>(g->bitmap.rows);
  LONG left = g->bitmap_left, top = g->bitmap_top;
  bool blank = cx == 0 || cy == 0;
  if (blank) {
    // A blank glyph is handed out as one white pixel at the origin.
    cx = cy = 1;
    left = 0;
    top = 0;
  }
  size_t rowBytes = (static_cast<size_t>(cx) + 7) / 8;
  e->bits.assign(offsetof(GLYPHBITS, aj) + std::max<size_t>(rowBytes * cy, 4), 0);
  GLYPHBITS* gb = reinterpret_cast<GLYPHBITS*>(e->bits.data());
  gb->ptlOrigin = POINTL{left, -top};
  gb->sizlBitmap = SIZEL{cx, cy};
  if (!blank)
    for (LONG y = 0; y < cy; ++y)
      memcpy(gb->aj + rowBytes * y, g->bitmap.buffer + static_cast<ptrdiff_t>(y) * g->bitmap.pitch, rowBytes);
  e->advance = static_cast<LONG>((g->advance.x + 32) >> 6);
  GLYPHDATA& d = e->data;
  d.gdf.pgb = gb;
  d.hg = hg;
  d.fxD = e->advance * 16;
  d.fxA = left * 16;
  d.fxAB = (left + cx) * 16;
  d.fxInkTop = -top * 16;
  d.fxInkBottom = (cy - top) * 16;
  d.rclInk = RECTL{left, -top, left + cx, cy - top};
  d.ptqD.x.QuadPart = static_cast<LONGLONG>(e->advance) << 32;
  GlyphEntry* raw = e.get();
  c.glyphs[hg] = std::move(e);
  return raw;
}

}  // namespace

const GLYPHBITS* GlyphBitsOf(FONTOBJ* pfo, HGLYPH hg) {
  FontObj* f = AsFont(pfo);
  if (!f) return nullptr;
  std::lock_guard<std::mutex> g(g_fontLock);
  GlyphEntry* e = Load(*f->cache, hg);
  return e ? e->data.gdf.pgb : nullptr;
}

bool GlyphIndexes(FONTOBJ* pfo, const WCHAR* text, ULONG count, std::vector<HGLYPH>& out, std::vector<LONG>& adv) {
  FontObj* f = AsFont(pfo);
  if (!f || (count && !text)) return false;
  std::lock_guard<std::mutex> g(g_fontLock);
  out.clear();
  adv.clear();
  for (ULONG i = 0; i < count; ++i) {
    ULONG ch = text[i];
    if (ch >= 0xD800 && ch < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      ch = 0x10000 + ((ch - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    HGLYPH hg = FT_Get_Char_Index(f->cache->face, ch);
    GlyphEntry* e = Load(*f->cache, hg);
    out.push_back(hg);
    adv.push_back(e ? e->advance : 0);
  }
  return true;
}

}  // namespace platform::gdi

using namespace platform::gdi;

namespace platform {

std::string DefaultFontFile() {
  static const char* const kFiles[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
  struct stat st;
  for (const char* f : kFiles)
    if (stat(f, &st) == 0) return f;
  return std::string();
}

FONTOBJ* CreateFontObj(const char* fontFile, LONG pixelHeight) {
  if (pixelHeight < 1 || pixelHeight > 2000) return nullptr;
  std::string file = fontFile ? fontFile : DefaultFontFile();
  if (file.empty()) return nullptr;
  std::lock_guard<std::mutex> g(g_fontLock);
  if (!g_library && FT_Init_FreeType(&g_library)) {
    g_library = nullptr;
    return nullptr;
  }
  auto key = std::make_pair(file, pixelHeight);
  auto found = g_faces.find(key);
  std::shared_ptr<FaceCache> cache = found != g_faces.end() ? found->second : nullptr;
  if (!cache) {
    cache = std::make_shared<FaceCache>();
    if (FT_New_Face(g_library, file.c_str(), 0, &cache->face)) {
      cache->face = nullptr;
      return nullptr;
    }
    if (FT_Set_Pixel_Sizes(cache->face, 0, static_cast<FT_UInt>(pixelHeight))) return nullptr;
    TrimFaces();
    const FT_Size_Metrics& m = cache->face->size->metrics;
    cache->ascent = static_cast<LONG>((m.ascender + 63) >> 6);
    cache->descent = static_cast<LONG>((-m.descender + 63) >> 6);
    cache->maxAdvance = static_cast<LONG>((m.max_advance + 63) >> 6);
    g_faces[key] = cache;
  }
  auto* f = new FontObj;
  static ULONG uniq = 0;
  f->fo.iUniq = ++uniq;
  f->fo.iFace = 1;
  f->fo.cxMax = static_cast<ULONG>(cache->maxAdvance);
  f->fo.flFontType = FO_TYPE_TRUETYPE;
  f->fo.iTTUniq = reinterpret_cast<ULONG_PTR>(cache.get());
  f->fo.iFile = std::hash<std::string>()(file);
  f->fo.sizLogResPpi = SIZE{96, 96};
  f->fo.ulStyleSize = static_cast<ULONG>(pixelHeight);
  f->fo.pvProducer = cache.get();
  f->cache = cache;
  AddLive(f, kFontMagic);
  return &f->fo;
}

void DeleteFontObj(FONTOBJ* pfo) {
  FontObj* f = AsFont(pfo);
  if (!f || !RemoveLive(f)) return;
  std::lock_guard<std::mutex> g(g_fontLock);
  delete f;
}

bool FontMetrics(FONTOBJ* pfo, LONG& ascent, LONG& descent) {
  FontObj* f = AsFont(pfo);
  if (!f) return false;
  ascent = f->cache->ascent;
  descent = f->cache->descent;
  return true;
}

}  // namespace platform

PLATFORM_API ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph) {
  FontObj* f = AsFont(pfo);
  if (!f || iMode != FO_GLYPHBITS || cGlyph != 1 || !phg || !ppvGlyph) return 0;
  std::lock_guard<std::mutex> g(g_fontLock);
  GlyphEntry* e = Load(*f->cache, *phg);
  if (!e) return 0;
  *ppvGlyph = &e->data;
  return 1;
}
