// The installed faces as fontconfig sees them: the face a logical font
// realizes with, the face that draws a character the first one lacks, and
// the families font enumeration lists.
//
// The fonts seen are those of the families the project installs (see
// font_match.cpp); every other font of the Linux machine is left out,
// so a document prints the same on every machine of the project. The
// configuration is loaded once per process, on first use. Face names the
// machine lacks go through fontconfig's aliases (Times New Roman to
// Liberation Serif, Calibri to Carlito, ...) and its generic families.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/gdi/dc_types.h"
#include "platform/gdi/types.h"
#include "platform/system/machine.h"

namespace platform::fonts {

// One face of a font file, as the match answered it.
struct Face {
  std::string file;      // empty: no face was found
  int index = 0;         // the face in a collection file
  bool embolden = false;  // a bold asked of a face that has none: drawn emboldened
  bool oblique = false;   // an italic asked of a face that has none: drawn slanted
  // The family and style of the face found, for a later MatchCharacter
  // (not part of the face's identity).
  std::string family;
  int weight = 80, slant = 0;  // fontconfig's scales
  bool operator==(const Face& o) const {
    return file == o.file && index == o.index && embolden == o.embolden && oblique == o.oblique;
  }
  bool operator<(const Face& o) const;
};

// The face for a logical font: its face name (empty: by pitch and family),
// weight, italic, pitch and family, and character set. Answers are kept.
ZD_EXPORT Face MatchLogFont(const LOGFONTW& lf);
// The face that has `ch`, of the family and style closest to `like`'s;
// empty when no installed face has it.
ZD_EXPORT Face MatchCharacter(const Face& like, char32_t ch);
// The face of the generic sans-serif family.
ZD_EXPORT Face DefaultFace();

// A style of an installed family.
struct Style {
  Face face;
  std::u16string name;  // "Regular", "Bold Italic", ...
  LONG weight = FW_NORMAL;
  bool italic = false;
};
// An installed family under its name, with its styles (regular first), the
// character sets it covers (its native one first: a Japanese face's is
// SHIFTJIS_CHARSET) and whether every glyph has one advance.
struct Family {
  std::u16string name;
  std::vector<Style> styles;
  std::vector<BYTE> charsets;
  bool fixedPitch = false;
};
// The installed families, sorted by name; read once.
const std::vector<Family>& InstalledFamilies();

// The script name font enumeration gives a character set ("Western",
// "Japanese", ...).
const char16_t* ScriptName(BYTE charset);

}  // namespace platform::fonts
