/*
 * Turns a DEVMODE with its private record into readable text by walking two constant tables, so
 * what is shown and how depends on table rows rather than on code per field. Each row gives a
 * name, a byte offset from the start of the whole structure, a size and a way of writing the
 * value. Describe goes through a table in order, has Value format the bytes at each offset, and
 * packs the results into lines. Both tables use offsets from the same base, which lets one byte
 * pointer serve the public and the private part.
 */
#include "tools/zdmachine/devmode_fields.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/base/utf.h"

namespace zdmachine {
namespace {

// How Value writes a field's bytes: the first three as one integer, Text as UTF-16 up to its
// terminator, List as consecutive signed 16-bit numbers. A new kind needs its own case in Value,
// or it comes out empty.
enum class Kind { Signed, Unsigned, Hex, Text, List };

struct Field {
  const char* name;
  // Private fields count from here too, so their offsets already include the public part.
  size_t offset;  // from the start of the DEVMODE
  size_t size;
  Kind kind;
};

// The row's name is the member's own spelling, and offset and size come from the declaration, so a
// changed layout is followed without editing the table.
#define PUB(f, kind) \
  Field { #f, offsetof(DEVMODEW, f), sizeof(DEVMODEW::f), Kind::kind }
// offsetof counts from the start of the private record, which follows the public part; adding
// kPublicDevModeSize makes the offset count from the start of the whole DEVMODE.
#define PRIV(f, kind) \
  Field { #f, kPublicDevModeSize + offsetof(PrivateDevMode, f), sizeof(PrivateDevMode::f), Kind::kind }

// The order of the rows is the order of the output. A field without a row is not shown.
constexpr Field kPublicFields[] = {
    PUB(dmDeviceName, Text),      PUB(dmSpecVersion, Hex),
    PUB(dmDriverVersion, Hex),    PUB(dmSize, Unsigned),
    PUB(dmDriverExtra, Unsigned), PUB(dmFields, Hex),
    PUB(dmOrientation, Signed),   PUB(dmPaperSize, Signed),
    PUB(dmPaperLength, Signed),   PUB(dmPaperWidth, Signed),
    PUB(dmScale, Signed),         PUB(dmCopies, Signed),
    PUB(dmDefaultSource, Signed), PUB(dmPrintQuality, Signed),
    PUB(dmColor, Signed),         PUB(dmDuplex, Signed),
    PUB(dmYResolution, Signed),   PUB(dmTTOption, Signed),
    PUB(dmCollate, Signed),       PUB(dmFormName, Text),
    PUB(dmLogPixels, Unsigned),   PUB(dmBitsPerPel, Unsigned),
    PUB(dmPelsWidth, Unsigned),   PUB(dmPelsHeight, Unsigned),
    PUB(dmNup, Unsigned),         PUB(dmDisplayFrequency, Unsigned),
    PUB(dmICMMethod, Unsigned),   PUB(dmICMIntent, Unsigned),
    PUB(dmMediaType, Unsigned),   PUB(dmDitherType, Unsigned),
};

// Every named private field in the order of the record; the Spare areas are
// carried, not interpreted, and JobPin is a secret.
constexpr Field kPrivateFields[] = {
    PRIV(LayoutMode, Signed),
    PRIV(PagesPerSheet, Signed),
    PRIV(NupRows, Signed),
    PRIV(NupColumns, Signed),
    PRIV(NupOrder, Hex),
    PRIV(PageBorder, Signed),
    PRIV(NupIndex, Signed),
    PRIV(BookletSignature, Signed),
    PRIV(LayoutFlags, Hex),
    PRIV(FitPaperSize, Signed),
    PRIV(PaperFlags, Hex),
    PRIV(FirstUserWidth, Signed),
    PRIV(FirstUserLength, Signed),
    PRIV(PosterTiles, Signed),
    PRIV(PosterColumns, Signed),
    PRIV(PosterRows, Signed),
    PRIV(PosterFlags, Hex),
    PRIV(RegistMarkColor, Signed),
    PRIV(OverlapWidth, Signed),
    PRIV(PosterSize, Signed),
    PRIV(ManualDuplexPageCount, Signed),
    PRIV(DuplexActive, Signed),
    PRIV(OutputBinCopy, Signed),
    PRIV(GuidanceFlags, Hex),
    PRIV(ManualDuplex, Signed),
    PRIV(Reserved400, Signed),
    PRIV(BrushFlags, Hex),
    PRIV(Dizaling, Hex),
    PRIV(MonoBrightness, Signed),
    PRIV(PageTurn, Hex),
    PRIV(Reserved426, Signed),
    PRIV(Reserved428, Signed),
    PRIV(ColorOptions, Signed),
    PRIV(MonoContrast, Signed),
    PRIV(Reserved434, Signed),
    PRIV(UserPaperWidth, Signed),
    PRIV(UserPaperLength, Signed),
    PRIV(ZoomIndex, Signed),
    PRIV(NupCellCode, Signed),
    PRIV(PageBorderCopy, Signed),
    PRIV(HbrMode, Signed),
    PRIV(Reserved448, Signed),
    PRIV(UserDefPaperKind, Signed),
    PRIV(Reserved452, Signed),
    PRIV(Reserved454, Signed),
    PRIV(PrintDensity, Signed),
    PRIV(MediaType, Hex),
    PRIV(Reserved460, Signed),
    PRIV(Reserved462, Hex),
    PRIV(PaperKind, Signed),
    PRIV(HbrModeCopy, Signed),
    PRIV(Reserved468, Signed),
    PRIV(TonerSave, Signed),
    PRIV(WmFlags, Hex),
    PRIV(Reserved474, Signed),
    PRIV(Reserved798, Signed),
    PRIV(Reserved800, Signed),
    PRIV(Reserved802, Signed),
    PRIV(AutoTray, Signed),
    PRIV(LandscapeRotate, Signed),
    PRIV(PaperRotation, Signed),
    PRIV(Reserved812, Signed),
    PRIV(PrintMode, Signed),
    PRIV(FontSubstitutionOn, Signed),
    PRIV(PrintModeKind, Signed),
    PRIV(DriverName, Text),
    PRIV(BandMemory, Signed),
    PRIV(BindingFlags, Signed),
    PRIV(BandArea, Signed),
    PRIV(BandAreaNup, Signed),
    PRIV(BandAreaBooklet, Signed),
    PRIV(BandWidth, Signed),
    PRIV(BandWidthNup, Signed),
    PRIV(BandWidthBooklet, Signed),
    PRIV(ColorOn, Signed),
    PRIV(ColorBlackMode, Signed),
    PRIV(Reserved906, Signed),
    PRIV(AutoColorFlag, Signed),
    PRIV(Halftone, Signed),
    PRIV(ColorAdjustOn, Signed),
    PRIV(ColorAdjustMode, Signed),
    PRIV(ColorAdjustOption, Signed),
    PRIV(CcmSettingKind, Signed),
    PRIV(CcmSettingId, Signed),
    PRIV(ColorBrightness, Signed),
    PRIV(ColorContrast, Signed),
    PRIV(LayoutExtraOption, Signed),
    PRIV(Reserved928, Signed),
    PRIV(JobType, Signed),
    PRIV(OutputBin, Signed),
    PRIV(DeviceOption, Hex),
    PRIV(UiQuality, Signed),
    PRIV(SourceOption, Hex),
    PRIV(ColorModeKind, Signed),
    PRIV(JobName, Text),
    PRIV(JobNamePrevious, Text),
    PRIV(JobTypeOption, Hex),
    PRIV(MultiColorOn, Signed),
    PRIV(BlackFinishMode, Signed),
    PRIV(OverlayMode, Signed),
    PRIV(ColorTableOption, Signed),
    PRIV(Collate, Signed),
    PRIV(ColorProcessMode, Signed),
    PRIV(ImageThinOut, Signed),
    PRIV(PortDirect, Signed),
    PRIV(DetailFlags, Hex),
    PRIV(RenderFlags, Hex),
    PRIV(DetailValue, Signed),
    PRIV(OverPrint, Signed),
    PRIV(FinishingFlags, Hex),
    PRIV(DataVersions, List),
    PRIV(CoverPrint, Signed),
    PRIV(CoverSource, Signed),
    PRIV(CoverPrintThick, Signed),
    PRIV(Reserved1094, Signed),
    PRIV(Reserved1096, Signed),
    PRIV(MpfIsManual, Signed),
    PRIV(EnvDocContents, Signed),
    PRIV(EnvWarningDisplay, Signed),
    PRIV(EnvThresholds, List),
    PRIV(SavedSettingIndex, Signed),
    PRIV(DriverSettingPinfof, Signed),
    PRIV(EnableEnv, Signed),
    PRIV(FeedFlags, Hex),
    PRIV(ColorDensity, Signed),
    PRIV(SuperColor, Signed),
    PRIV(BlankPaperSkip, Signed),
    PRIV(CustomSizeUnit, Signed),
    PRIV(IgnoreDcs, Signed),
};

#undef PUB
#undef PRIV

// A little-endian integer of the field's size.
unsigned long long Unsigned(const BYTE* at, size_t size) {
  unsigned long long v = 0;
  // The cast comes before the shift because a BYTE would be promoted to int, too narrow for the
  // shifts of the upper bytes. Bytes 34 12 (hex) give 0x1234. The limit of 8 keeps the shift below
  // 64 bits.
  for (size_t i = 0; i < size && i < 8; ++i) v |= static_cast<unsigned long long>(at[i]) << (8 * i);
  return v;
}

// The same integer read as two's complement, widened from the field's own size.
long long Signed(const BYTE* at, size_t size) {
  unsigned long long v = Unsigned(at, size);
  // Copies the sign bit into all higher bits: FF FF of size 2 is 0xFFFF, bit 15 is set, and
  // filling from bit 16 up gives -1. A size of 8 needs no widening and is kept out because a shift
  // by 64 is undefined.
  if (size < 8 && (v >> (8 * size - 1)) & 1) v |= ~0ull << (8 * size);
  return static_cast<long long>(v);
}

// The field is read byte by byte, so its offset need not be aligned for its type.
std::string Value(const BYTE* dm, const Field& f) {
  const BYTE* at = dm + f.offset;
  // Holds one number at a time: at most 20 characters for a 64-bit decimal, one more for a list's
  // comma, and the terminating zero.
  char text[32];
  switch (f.kind) {
    case Kind::Signed:
      snprintf(text, sizeof text, "%lld", Signed(at, f.size));
      return text;
    case Kind::Unsigned:
      snprintf(text, sizeof text, "%llu", Unsigned(at, f.size));
      return text;
    case Kind::Hex:
      snprintf(text, sizeof text, "0x%llX", Unsigned(at, f.size));
      return text;
    case Kind::Text: {
      std::u16string chars;
      // Ends at the first zero unit or at the field's end, so a name that fills its field without
      // a terminator is not read past it. The condition asks for both bytes of a unit: 64 bytes
      // give units 0 to 31.
      for (size_t i = 0; 2 * i + 1 < f.size; ++i) {
        char16_t c = static_cast<char16_t>(Unsigned(at + 2 * i, 2));
        if (!c) break;
        chars += c;
      }
      return "\"" + platform::ToUtf8(chars) + "\"";
    }
    case Kind::List: {
      std::string list;
      // Every element is written, zeros included, since a zero does not end a list: 6 bytes
      // holding 1, 0 and -1 become "1,0,-1".
      for (size_t i = 0; 2 * i + 1 < f.size; ++i) {
        snprintf(text, sizeof text, "%s%lld", i ? "," : "", Signed(at + 2 * i, 2));
        list += text;
      }
      return list;
    }
  }
  return "";
}

// Appends the heading and the items to `out`, breaking only between items. Continuation lines are
// indented two spaces more than the heading.
void Describe(const BYTE* dm, const Field* fields, size_t count, const char* heading, const std::string& indent,
              std::string& out) {
  constexpr size_t kLineWidth = 100;
  std::string line = indent + heading;
  for (size_t i = 0; i < count; ++i) {
    std::string item = std::string(fields[i].name) + "=" + Value(dm, fields[i]);
    // The 2 stands for the spaces between items. A line of 90 characters takes an item of 8,
    // reaching exactly 100, while one of 9 starts a new line. Sizes are in UTF-8 bytes, and an
    // item too long for any line is still written whole.
    if (line.size() > indent.size() && line.size() + 2 + item.size() > kLineWidth) {
      out += line + "\n";
      line = indent + "  ";
    } else if (line.size() > indent.size()) {
      line += "  ";
    }
    line += item;
  }
  // The last line is still pending when the loop ends; with no fields this writes the heading
  // alone.
  out += line + "\n";
}

}  // namespace

// Every listed field is written whatever dmFields says, so values that are not marked as set there
// appear as well.
void DescribeDevModeFields(const DriverDevMode& dm, const std::string& indent, std::string& out) {
  const BYTE* bytes = reinterpret_cast<const BYTE*>(&dm);
  Describe(bytes, kPublicFields, sizeof kPublicFields / sizeof kPublicFields[0], "public:", indent, out);
  Describe(bytes, kPrivateFields, sizeof kPrivateFields / sizeof kPrivateFields[0], "private:", indent, out);
}

}  // namespace zdmachine
