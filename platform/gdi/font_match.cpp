// Font matching through fontconfig (see font_match.h).
#include "platform/gdi/font_match.h"

#include <fontconfig/fontconfig.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "platform/base/utf.h"

namespace platform::fonts {
namespace {

// The families the machine's fonts come from: those of the font packages
// the project installs (DejaVu, the Liberation faces metric-compatible with
// Times New Roman, Arial and Courier New, Carlito and Caladea for Calibri
// and Cambria, IPAex Gothic for Japanese). Every other font the Linux
// machine has is rejected, so what a name resolves to does not depend on
// what else happens to be installed there.
const char* const kFamilies[] = {"DejaVu Sans",     "DejaVu Serif", "DejaVu Sans Mono", "Liberation Sans",
                                 "Liberation Serif", "Liberation Mono", "Carlito",        "Caladea",
                                 "IPAexGothic"};

// fontconfig is called under this lock: one configuration serves the
// process's threads.
std::mutex g_lock;

bool Accepted(FcPattern* font) {
  FcChar8* family = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i)
    for (const char* f : kFamilies)
      if (std::string(reinterpret_cast<const char*>(family)) == f) return true;
  return false;
}

// The configuration (its aliases and substitutions) and the fonts of the
// project's families among the system's, loaded on first use.
struct Loaded {
  FcConfig* config = nullptr;
  FcFontSet* fonts = nullptr;
};

const Loaded* Fonts() {
  static const Loaded* loaded = []() -> const Loaded* {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return nullptr;
    FcFontSet* system = FcConfigGetFonts(config, FcSetSystem);
    FcFontSet* fonts = FcFontSetCreate();
    for (int i = 0; system && i < system->nfont; ++i)
      if (Accepted(system->fonts[i])) {
        FcPatternReference(system->fonts[i]);
        FcFontSetAdd(fonts, system->fonts[i]);
      }
    return new Loaded{config, fonts};
  }();
  return loaded;
}

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

const char* Str(FcPattern* p, const char* object, int n = 0) {
  FcChar8* s = nullptr;
  return FcPatternGetString(p, object, n, &s) == FcResultMatch ? reinterpret_cast<const char*>(s) : nullptr;
}

int Int(FcPattern* p, const char* object, int otherwise) {
  int v = otherwise;
  FcPatternGetInteger(p, object, 0, &v);
  return v;
}

// The file without symbolic links: one file reached by two names is loaded
// and listed once.
std::string RealFile(const char* file) {
  char* real = realpath(file, nullptr);
  std::string out = real ? real : file;
  free(real);
  return out;
}

// The character sets font enumeration knows, the language whose coverage
// stands for each, and its script name; the East Asian ones are a face's
// native set when it covers them.
struct CharsetInfo {
  BYTE charset;
  const char* lang;
  const char16_t* script;
  bool eastAsian;
};
const CharsetInfo kCharsets[] = {
    {ANSI_CHARSET, "de", u"Western", false},          {EASTEUROPE_CHARSET, "pl", u"Central European", false},
    {RUSSIAN_CHARSET, "ru", u"Cyrillic", false},      {GREEK_CHARSET, "el", u"Greek", false},
    {TURKISH_CHARSET, "tr", u"Turkish", false},       {HEBREW_CHARSET, "he", u"Hebrew", false},
    {ARABIC_CHARSET, "ar", u"Arabic", false},         {BALTIC_CHARSET, "lt", u"Baltic", false},
    {163, "vi", u"Vietnamese", false},                {THAI_CHARSET, "th", u"Thai", false},
    {SHIFTJIS_CHARSET, "ja", u"Japanese", true},      {HANGUL_CHARSET, "ko", u"Hangul", true},
    {GB2312_CHARSET, "zh-cn", u"CHINESE_GB2312", true}, {CHINESEBIG5_CHARSET, "zh-tw", u"CHINESE_BIG5", true},
};

// The language a logical font's character set asks for; a font of the
// default or the ANSI set asks for the machine's own language, English,
// whatever the Linux environment's locale is.
const char* LangOf(BYTE charset) {
  for (const CharsetInfo& c : kCharsets)
    if (c.charset == charset && charset != ANSI_CHARSET) return c.lang;
  return "en";
}

// The generic family a logical font's pitch and family ask for.
const char* GenericOf(BYTE pitchAndFamily) {
  switch (pitchAndFamily & 0xF0) {
    case FF_ROMAN: return "serif";
    case FF_MODERN: return "monospace";
    case FF_SCRIPT: return "cursive";
    case FF_DECORATIVE: return "fantasy";
    default: return (pitchAndFamily & 0x03) == FIXED_PITCH ? "monospace" : "sans-serif";
  }
}

// The best match of `p` after the configuration's substitutions; null
// without a configuration.
Pattern BestMatch(FcPattern* p) {
  const Loaded* loaded = Fonts();
  if (!loaded) return nullptr;
  FcConfigSubstitute(loaded->config, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result = FcResultNoMatch;
  FcFontSet* sets[] = {loaded->fonts};
  return Pattern(FcFontSetMatch(loaded->config, sets, 1, p, &result));
}

// The face of a match (empty when it names no file).
Face FaceOf(FcPattern* m) {
  Face face;
  const char* file = m ? Str(m, FC_FILE) : nullptr;
  if (!file) return face;
  face.file = RealFile(file);
  face.index = Int(m, FC_INDEX, 0);
  FcBool embolden = FcFalse;
  FcPatternGetBool(m, FC_EMBOLDEN, 0, &embolden);
  face.embolden = embolden;
  FcMatrix* matrix = nullptr;
  face.oblique = FcPatternGetMatrix(m, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix && matrix->xy != 0;
  if (const char* family = Str(m, FC_FAMILY)) face.family = family;
  face.weight = Int(m, FC_WEIGHT, FC_WEIGHT_REGULAR);
  face.slant = Int(m, FC_SLANT, FC_SLANT_ROMAN);
  // An emboldened or slanted face stands for the style that was asked.
  if (face.embolden) face.weight = FC_WEIGHT_BOLD;
  if (face.oblique) face.slant = FC_SLANT_OBLIQUE;
  return face;
}

std::u16string Lower(const WCHAR* text, size_t max) {
  std::u16string s;
  for (size_t i = 0; i < max && text[i]; ++i) {
    char16_t c = text[i];
    s.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c);
  }
  return s;
}

// The last of a font's names in `object` whose language (in `langObject`)
// is English, else its first: a family's legacy name ("DejaVu Sans
// Condensed") follows its typographic one ("DejaVu Sans").
std::string EnglishName(FcPattern* p, const char* object, const char* langObject) {
  std::string first, english;
  for (int i = 0;; ++i) {
    const char* name = Str(p, object, i);
    if (!name) break;
    if (i == 0) first = name;
    const char* lang = Str(p, langObject, i);
    if (lang && std::string(lang) == "en") english = name;
  }
  return english.empty() ? first : english;
}

bool Covers(FcLangSet* langs, const char* lang) {
  FcLangResult r = FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(lang));
  return r == FcLangEqual || r == FcLangDifferentTerritory;
}

std::vector<Family> ListFamilies() {
  std::vector<Family> out;
  const Loaded* loaded = Fonts();
  if (!loaded) return out;
  FcFontSet* set = loaded->fonts;
  std::map<std::u16string, Family> byName;
  std::map<std::pair<std::string, int>, bool> seen;
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* p = set->fonts[i];
    const char* file = Str(p, FC_FILE);
    const char* format = Str(p, FC_FONTFORMAT);
    FcBool scalable = FcFalse;
    FcPatternGetBool(p, FC_SCALABLE, 0, &scalable);
    if (!file || !scalable || !format || (std::string(format) != "TrueType" && std::string(format) != "CFF"))
      continue;
    Style st;
    st.face.file = RealFile(file);
    st.face.index = Int(p, FC_INDEX, 0);
    if (!seen.emplace(std::make_pair(st.face.file, st.face.index), true).second) continue;
    std::u16string name = FromUtf8(EnglishName(p, FC_FAMILY, FC_FAMILYLANG));
    if (name.empty()) continue;
    st.name = FromUtf8(EnglishName(p, FC_STYLE, FC_STYLELANG));
    st.face.family = ToUtf8(name);
    st.face.weight = Int(p, FC_WEIGHT, FC_WEIGHT_REGULAR);
    st.face.slant = Int(p, FC_SLANT, FC_SLANT_ROMAN);
    st.weight = static_cast<LONG>(FcWeightToOpenType(st.face.weight));
    st.italic = st.face.slant != FC_SLANT_ROMAN;
    Family& f = byName[name];
    bool first = f.styles.empty();
    f.name = name;
    bool fixed = Int(p, FC_SPACING, FC_PROPORTIONAL) >= FC_MONO;
    f.fixedPitch = first ? fixed : f.fixedPitch && fixed;
    f.styles.push_back(st);
    FcLangSet* langs = nullptr;
    if (FcPatternGetLangSet(p, FC_LANG, 0, &langs) == FcResultMatch && langs)
      for (const CharsetInfo& c : kCharsets)
        if (Covers(langs, c.lang) && std::find(f.charsets.begin(), f.charsets.end(), c.charset) == f.charsets.end())
          f.charsets.push_back(c.charset);
  }
  for (auto& [name, f] : byName) {
    // Regular first, then by slant and weight.
    std::stable_sort(f.styles.begin(), f.styles.end(), [](const Style& a, const Style& b) {
      auto rank = [](const Style& s) { return std::make_tuple(s.italic, s.weight != FW_NORMAL, s.weight); };
      return rank(a) < rank(b);
    });
    // The native set first: an East Asian one when the family covers one.
    std::stable_sort(f.charsets.begin(), f.charsets.end(), [](BYTE a, BYTE b) {
      auto east = [](BYTE c) {
        for (const CharsetInfo& i : kCharsets)
          if (i.charset == c) return i.eastAsian;
        return false;
      };
      return east(a) && !east(b);
    });
    if (f.charsets.empty()) f.charsets.push_back(ANSI_CHARSET);
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace

bool Face::operator<(const Face& o) const {
  return std::tie(file, index, embolden, oblique) < std::tie(o.file, o.index, o.embolden, o.oblique);
}

Face MatchLogFont(const LOGFONTW& lf) {
  using Key = std::tuple<std::u16string, LONG, bool, BYTE, BYTE>;
  std::u16string name = Lower(lf.lfFaceName, LF_FACESIZE);
  LONG weight = lf.lfWeight > 0 ? std::min<LONG>(lf.lfWeight, 1000) : FW_NORMAL;
  Key key{name, weight, lf.lfItalic != 0, lf.lfPitchAndFamily, lf.lfCharSet};
  std::lock_guard<std::mutex> g(g_lock);
  static std::map<Key, Face> kept;
  auto it = kept.find(key);
  if (it != kept.end()) return it->second;
  Pattern p(FcPatternCreate());
  if (!name.empty()) {
    std::u16string face;
    for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) face.push_back(lf.lfFaceName[i]);
    FcPatternAddString(p.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(ToUtf8(face).c_str()));
  }
  // A name the machine lacks falls to the family its pitch and family ask for.
  FcPatternAddString(p.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(GenericOf(lf.lfPitchAndFamily)));
  FcPatternAddInteger(p.get(), FC_WEIGHT, FcWeightFromOpenType(static_cast<int>(weight)));
  FcPatternAddInteger(p.get(), FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if ((lf.lfPitchAndFamily & 0x03) == FIXED_PITCH) FcPatternAddInteger(p.get(), FC_SPACING, FC_MONO);
  FcPatternAddString(p.get(), FC_LANG, reinterpret_cast<const FcChar8*>(LangOf(lf.lfCharSet)));
  Pattern m = BestMatch(p.get());
  Face face = FaceOf(m.get());
  kept[key] = face;
  return face;
}

Face MatchCharacter(const Face& like, char32_t ch) {
  std::lock_guard<std::mutex> g(g_lock);
  Pattern p(FcPatternCreate());
  if (!like.family.empty()) FcPatternAddString(p.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(like.family.c_str()));
  FcPatternAddInteger(p.get(), FC_WEIGHT, like.weight);
  FcPatternAddInteger(p.get(), FC_SLANT, like.slant);
  FcPatternAddString(p.get(), FC_LANG, reinterpret_cast<const FcChar8*>("en"));
  FcCharSet* wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, ch);
  FcPatternAddCharSet(p.get(), FC_CHARSET, wanted);
  FcCharSetDestroy(wanted);
  Pattern m = BestMatch(p.get());
  FcCharSet* has = nullptr;
  if (!m || FcPatternGetCharSet(m.get(), FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, ch))
    return Face();
  return FaceOf(m.get());
}

Face DefaultFace() {
  LOGFONTW lf{};
  lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  return MatchLogFont(lf);
}

const std::vector<Family>& InstalledFamilies() {
  static const std::vector<Family> families = [] {
    std::lock_guard<std::mutex> g(g_lock);
    return ListFamilies();
  }();
  return families;
}

const char16_t* ScriptName(BYTE charset) {
  for (const CharsetInfo& c : kCharsets)
    if (c.charset == charset) return c.script;
  return u"Western";
}

}  // namespace platform::fonts
