// Fonts of the engine: glyph images made by FreeType from the installed
// font files.
//
// Each face file is opened once and kept. A face at one pixel height and
// one rotation is a sized face: its glyphs are kept and shared by every
// font object of it, since a band replay makes a font object for every
// text call in every band and a document's text uses a few faces over and
// over. Sized faces nobody holds are let go only when more than
// kKeptFaces are kept.
//
// A character the face lacks is drawn by the face fontconfig finds for it
// at the same size and rotation (a linked face): its glyph handles carry
// the link's number above the glyph index.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include "platform/gdi/font_match.h"
#include "platform/gdi/internal.h"

namespace platform::gdi {
namespace {

struct GlyphEntry {
  std::vector<BYTE> bits;  // a GLYPHBITS with its rows
  GLYPHDATA data{};
  LONG advance = 0;
};

// Glyph handles: the link's number (0: the face itself) above the glyph
// index of that face.
constexpr int kLinkShift = 16;
constexpr HGLYPH kGlyphMask = 0xFFFF;
constexpr size_t kMaxLinks = 64;

struct SizedFace {
  FT_Face face = nullptr;  // the kept face file's
  FT_Size size = nullptr;
  fonts::Face spec;
  LONG pixelHeight = 0, angle = 0;
  bool transformed = false;
  FT_Matrix matrix{};
  LONG ascent = 0, descent = 0, maxAdvance = 0;
  std::map<FT_UInt, std::unique_ptr<GlyphEntry>> glyphs;
  // The faces that draw what this one lacks, and the handle each such
  // character got (0: no installed face has it; the missing glyph is drawn).
  std::vector<std::shared_ptr<SizedFace>> links;
  std::map<char32_t, HGLYPH> linked;
  ~SizedFace() {
    if (size) FT_Done_Size(size);
  }
};

struct FontObj {
  FONTOBJ fo{};
  uint32_t magic = kFontMagic;
  std::shared_ptr<SizedFace> cache;
};

std::mutex g_fontLock;
FT_Library g_library = nullptr;
// The face files, opened once for the process.
std::map<std::pair<std::string, int>, FT_Face> g_files;
using SizedKey = std::tuple<fonts::Face, LONG, LONG>;
std::map<SizedKey, std::shared_ptr<SizedFace>> g_faces;
constexpr size_t kKeptFaces = 64;

// Lets go of the sized faces no font object uses, once too many are kept;
// the font lock is held.
void TrimFaces() {
  if (g_faces.size() <= kKeptFaces) return;
  for (auto it = g_faces.begin(); it != g_faces.end();)
    it = it->second.use_count() == 1 ? g_faces.erase(it) : std::next(it);
}

FontObj* AsFont(FONTOBJ* pfo) {
  return Live<FontObj>(pfo, kFontMagic);
}

// The face file, opened on first use; the font lock is held.
FT_Face FaceFile(const std::string& file, int index) {
  auto key = std::make_pair(file, index);
  auto it = g_files.find(key);
  if (it != g_files.end()) return it->second;
  if (!g_library && FT_Init_FreeType(&g_library)) {
    g_library = nullptr;
    return nullptr;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(g_library, file.c_str(), index, &face)) return nullptr;
  if (!FT_IS_SCALABLE(face)) {
    FT_Done_Face(face);
    return nullptr;
  }
  g_files[key] = face;
  return face;
}

// The face at a pixel height (its em) turned by `angle` tenths of a degree
// counter-clockwise; the font lock is held.
std::shared_ptr<SizedFace> Sized(const fonts::Face& spec, LONG pixelHeight, LONG angle) {
  SizedKey key{spec, pixelHeight, angle};
  auto found = g_faces.find(key);
  if (found != g_faces.end()) return found->second;
  FT_Face face = FaceFile(spec.file, spec.index);
  if (!face) return nullptr;
  auto c = std::make_shared<SizedFace>();
  c->face = face;
  c->spec = spec;
  c->pixelHeight = pixelHeight;
  c->angle = angle;
  if (FT_New_Size(face, &c->size) || FT_Activate_Size(c->size) ||
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight)))
    return nullptr;
  const FT_Size_Metrics& m = c->size->metrics;
  c->ascent = static_cast<LONG>((m.ascender + 63) >> 6);
  c->descent = static_cast<LONG>((-m.descender + 63) >> 6);
  c->maxAdvance = static_cast<LONG>((m.max_advance + 63) >> 6);
  // The glyphs' transform: the slant of a face drawn oblique, then the turn.
  double xx = 1, xy = spec.oblique ? 0.2 : 0, yx = 0, yy = 1;
  if (angle % 3600) {
    double t = angle * M_PI / 1800.0, co = std::cos(t), si = std::sin(t);
    double rxx = co * xx - si * yx, rxy = co * xy - si * yy, ryx = si * xx + co * yx, ryy = si * xy + co * yy;
    xx = rxx, xy = rxy, yx = ryx, yy = ryy;
  }
  c->transformed = spec.oblique || angle % 3600;
  auto fixed = [](double v) { return static_cast<FT_Fixed>(std::lround(v * 65536.0)); };
  c->matrix = FT_Matrix{fixed(xx), fixed(xy), fixed(yx), fixed(yy)};
  TrimFaces();
  g_faces[key] = c;
  return c;
}

// Loads one glyph of the face into its cache; the font lock is held.
GlyphEntry* Load(SizedFace& c, FT_UInt gid, HGLYPH handle) {
  auto it = c.glyphs.find(gid);
  if (it != c.glyphs.end()) return it->second.get();
  if (gid >= static_cast<FT_UInt>(c.face->num_glyphs)) return nullptr;
  if (FT_Activate_Size(c.size)) return nullptr;
  FT_Matrix m = c.matrix;
  FT_Set_Transform(c.face, c.transformed ? &m : nullptr, nullptr);
  FT_Error error = FT_Load_Glyph(c.face, gid, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP);
  FT_GlyphSlot g = c.face->glyph;
  if (!error && c.spec.embolden) FT_GlyphSlot_Embolden(g);
  if (!error) error = FT_Render_Glyph(g, FT_RENDER_MODE_MONO);
  FT_Set_Transform(c.face, nullptr, nullptr);
  if (error || g->format != FT_GLYPH_FORMAT_BITMAP || g->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return nullptr;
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
  // The advance along the base line: a turned glyph's advance turns with it.
  e->advance = c.angle % 3600 ? static_cast<LONG>(std::lround(std::hypot(g->advance.x, g->advance.y) / 64.0))
                              : static_cast<LONG>((g->advance.x + 32) >> 6);
  GLYPHDATA& d = e->data;
  d.gdf.pgb = gb;
  d.hg = handle;
  d.fxD = e->advance * 16;
  d.fxA = left * 16;
  d.fxAB = (left + cx) * 16;
  d.fxInkTop = -top * 16;
  d.fxInkBottom = (cy - top) * 16;
  d.rclInk = RECTL{left, -top, left + cx, cy - top};
  d.ptqD.x.QuadPart = static_cast<LONGLONG>(e->advance) << 32;
  GlyphEntry* raw = e.get();
  c.glyphs[gid] = std::move(e);
  return raw;
}

// The glyph of a handle: of the face or of one of its links.
GlyphEntry* LoadHandle(SizedFace& c, HGLYPH hg) {
  size_t link = hg >> kLinkShift;
  if (link == 0) return Load(c, static_cast<FT_UInt>(hg), hg);
  if (link > c.links.size()) return nullptr;
  return Load(*c.links[link - 1], static_cast<FT_UInt>(hg & kGlyphMask), hg);
}

// The handle of a character: the face's glyph, else a linked face's; the
// font lock is held.
HGLYPH HandleOf(SizedFace& c, char32_t ch) {
  FT_UInt gid = FT_Get_Char_Index(c.face, ch);
  if (gid || ch < 0x20) return gid;
  auto known = c.linked.find(ch);
  if (known != c.linked.end()) return known->second;
  HGLYPH hg = 0;
  for (size_t i = 0; i < c.links.size() && !hg; ++i)
    if (FT_UInt g = FT_Get_Char_Index(c.links[i]->face, ch)) hg = static_cast<HGLYPH>((i + 1) << kLinkShift) | g;
  if (!hg && c.links.size() < kMaxLinks) {
    fonts::Face other = fonts::MatchCharacter(c.spec, ch);
    if (!other.file.empty() && !(other == c.spec))
      if (auto s = Sized(other, c.pixelHeight, c.angle))
        if (FT_UInt g = FT_Get_Char_Index(s->face, ch); g <= kGlyphMask && g) {
          c.links.push_back(s);
          hg = static_cast<HGLYPH>(c.links.size() << kLinkShift) | g;
        }
  }
  c.linked[ch] = hg;
  return hg;
}

}  // namespace

const GLYPHBITS* GlyphBitsOf(FONTOBJ* pfo, HGLYPH hg) {
  FontObj* f = AsFont(pfo);
  if (!f) return nullptr;
  std::lock_guard<std::mutex> g(g_fontLock);
  GlyphEntry* e = LoadHandle(*f->cache, hg);
  return e ? e->data.gdf.pgb : nullptr;
}

bool GlyphIndexes(FONTOBJ* pfo, const WCHAR* text, ULONG count, std::vector<HGLYPH>& out, std::vector<LONG>& adv) {
  FontObj* f = AsFont(pfo);
  if (!f || (count && !text)) return false;
  std::lock_guard<std::mutex> g(g_fontLock);
  out.clear();
  adv.clear();
  for (ULONG i = 0; i < count; ++i) {
    char32_t ch = text[i];
    if (ch >= 0xD800 && ch < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      ch = 0x10000 + ((ch - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    HGLYPH hg = HandleOf(*f->cache, ch);
    GlyphEntry* e = LoadHandle(*f->cache, hg);
    out.push_back(hg);
    adv.push_back(e ? e->advance : 0);
  }
  return true;
}

bool FaceDetailsOf(const fonts::Face& face, FaceDetails& out) {
  std::lock_guard<std::mutex> g(g_fontLock);
  FT_Face f = FaceFile(face.file, face.index);
  if (!f) return false;
  out.unitsPerEm = f->units_per_EM;
  out.family = FF_DONTCARE;
  // The family by the face's PANOSE classification, else by its IBM
  // family class.
  if (const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2))) {
    const BYTE kind = os2->panose[0], serif = os2->panose[1], proportion = os2->panose[3];
    const int cls = os2->sFamilyClass >> 8;
    if (FT_IS_FIXED_WIDTH(f) || (kind == 2 && proportion == 9)) out.family = FF_MODERN;
    else if (kind == 3) out.family = FF_SCRIPT;
    else if (kind == 4 || kind == 5) out.family = FF_DECORATIVE;
    else if (kind == 2 && serif >= 11 && serif <= 15) out.family = FF_SWISS;  // normal to rounded sans
    else if (kind == 2 && serif >= 2 && serif <= 10) out.family = FF_ROMAN;
    else if (cls == 8) out.family = FF_SWISS;
    else if ((cls >= 1 && cls <= 5) || cls == 7) out.family = FF_ROMAN;
    else if (cls == 10) out.family = FF_SCRIPT;
    else if (cls == 9 || cls == 12) out.family = FF_DECORATIVE;
  } else if (FT_IS_FIXED_WIDTH(f)) {
    out.family = FF_MODERN;
  }
  return true;
}

}  // namespace platform::gdi

using namespace platform::gdi;

namespace platform {

std::string DefaultFontFile() { return fonts::DefaultFace().file; }

FONTOBJ* CreateFontObj(const fonts::Face& face, LONG pixelHeight, LONG angle) {
  if (pixelHeight < 1 || pixelHeight > 2000 || face.file.empty()) return nullptr;
  angle %= 3600;
  if (angle < 0) angle += 3600;
  std::lock_guard<std::mutex> g(g_fontLock);
  std::shared_ptr<SizedFace> cache = Sized(face, pixelHeight, angle);
  if (!cache) return nullptr;
  auto* f = new FontObj;
  static ULONG uniq = 0;
  f->fo.iUniq = ++uniq;
  f->fo.iFace = 1;
  f->fo.cxMax = static_cast<ULONG>(cache->maxAdvance);
  f->fo.flFontType = FO_TYPE_TRUETYPE;
  f->fo.iTTUniq = reinterpret_cast<ULONG_PTR>(cache.get());
  f->fo.iFile = std::hash<std::string>()(face.file) ^ static_cast<ULONG_PTR>(face.index);
  f->fo.sizLogResPpi = SIZE{96, 96};
  f->fo.ulStyleSize = static_cast<ULONG>(pixelHeight);
  f->fo.pvProducer = cache.get();
  f->cache = cache;
  AddLive(f, kFontMagic);
  return &f->fo;
}

FONTOBJ* CreateFontObj(const char* fontFile, LONG pixelHeight) {
  fonts::Face face;
  if (fontFile) face.file = fontFile;
  else face = fonts::DefaultFace();
  return CreateFontObj(face, pixelHeight, 0);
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
  GlyphEntry* e = LoadHandle(*f->cache, *phg);
  if (!e) return 0;
  *ppvGlyph = &e->data;
  return 1;
}
