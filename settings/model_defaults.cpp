/*
 * Turns a printer model's two data files into the defaults and per-model tables of a ModelRecord,
 * and looks up colour-matching numbers on demand. ParseModelDataFiles drives the work: it finds
 * the two paths, fills record->caps, then runs ReadModelDefaults twice, first over the DefaultFile
 * on top of the built-in record, then over the CustomFile on top of that result. The caps have to
 * come first because the default paper and the cover source code are derived from them. The
 * substitution, custom-size, source-mask and media tables follow. Without a driver name both paths
 * are empty and the defaults fall back on the built-in record.
 */
#include "settings/model_defaults.h"

#include <cstring>

#include "platform/base/text.h"
#include "platform/system/profile.h"
#include "settings/capability_lookups.h"
#include "settings/dat_file.h"
#include "settings/global_tables.h"
#include "settings/model_caps.h"
#include "settings/model_record.h"
#include "settings/settings_imports.h"
#include "settings/value_readers.h"

namespace {

// ReadTextKey is handed a value buffer without a size argument, so keep every such buffer at this
// size.
constexpr DWORD kValueChars = kModelValueChars;

// A null and an empty path both mean that there is no file. No profile call below is made without
// this test.
bool HasFile(LPCWSTR path) { return path && path[0]; }

// Copies at most fieldChars - 1 characters of text and a terminating zero;
// the rest of the field is cleared.
void CopyCut(WCHAR* field, int fieldChars, LPCWSTR text) {
  int i = 0;
  if (text)
    for (; i < fieldChars - 1 && text[i]; ++i) field[i] = text[i];
  // Clearing the whole tail matters because the records are stored whole in the model cache: a
  // shorter name must not leave characters of a longer one behind it. A null text clears the
  // entire field.
  for (; i < fieldChars; ++i) field[i] = 0;
}

// The decimal name of key number n (1..99).
void NumberKey(int n, WCHAR (&key)[4]) {
  // No leading zero is written: 7 gives "7" and 32 gives "32". At 100 the first character would be
  // '0' + 10, which is no digit; the callers stop at 64 or below.
  int i = 0;
  if (n >= 10) key[i++] = static_cast<WCHAR>(u'0' + n / 10);
  key[i++] = static_cast<WCHAR>(u'0' + n % 10);
  key[i] = 0;
}

// ---- the UD keys

enum class Kind : uint8_t {
  Int16,    // integer key into an i16
  Int32,    // integer key into an i32
  Int8,     // integer key into an 8-bit field
  Text16,   // text key, first item by ParseNumber, into an i16
  Text32,   // text key, first item by ParseNumber, into an i32
  FontName  // text key by ParseQuotedText into the watermark font name
};

// One row of the table that drives ReadOneKey: where the value stands in the file, how it is read
// and where it is stored.
struct DefaultKey {
  const WCHAR* section;
  const WCHAR* key;
  Kind kind;
  // Byte offset in ModelDefaults. For FontName it serves only the fallback copy, since ReadOneKey
  // writes the parsed text straight into wmFont.
  uint16_t offset;
};

// The u"" in front makes the pasted literals UTF-16. The kind is not checked against the type of
// the field: Int32 on an int16_t field would also overwrite the two bytes behind it.
#define UD_KEY(section, key, kind, field) {u"" section, u"" key, Kind::kind, offsetof(ModelDefaults, field)}

// In reading order. The watermark list import runs before the first
// [WATERMARK] key; the cover source code follows UDSource_Cover.
constexpr DefaultKey kDefaultKeys[] = {
    UD_KEY("PAPER", "UDfitpage", Int32, fitPage),
    UD_KEY("PAPER", "UDCoverPrint", Int16, coverPrint),
    UD_KEY("PAPER", "UDSource_Cover", Int16, coverSource),
    UD_KEY("PAPER", "UDCoverPrintThick", Int16, coverPrintThick),
    UD_KEY("PAPER", "UDDriverSetting_Pinfof", Int16, driverSettingPinfof),
    UD_KEY("ORIENTAION", "UDOrientation", Int16, orientation),
    UD_KEY("ORIENTAION", "UDPortDirect", Int16, portDirect),
    UD_KEY("ORIENTAION", "UDLandDirect", Int16, landDirect),
    UD_KEY("ORIENTAION", "UDLongEdge", Int16, longEdge),
    UD_KEY("COPIES", "UDCopies", Int16, copies),
    UD_KEY("COPIES", "UDwJobType", Int16, jobType),
    UD_KEY("COPIES", "UDfCollate", Int16, collate),
    UD_KEY("REQUESTEVERY", "UDdwJobTypeOption", Int32, jobTypeOption),
    UD_KEY("OPTION", "UDSouceOption", Int16, sourceOption),
    UD_KEY("OPTION", "UDautotray", Int16, autoTray),
    UD_KEY("OPTION", "UDsizechk", Int16, sizeCheck),
    UD_KEY("OPTION", "UDDuplex", Int16, duplexOption),
    UD_KEY("OPTION", "UDHdd", Int16, hdd),
    UD_KEY("OPTION", "UDJobSpool", Int16, jobSpool),
    UD_KEY("OPTION", "UDFinisher", Int16, finisher),
    UD_KEY("LAYOUTTYPE", "UDdwFinishingMode", Int32, finishingMode),
    UD_KEY("LAYOUTTYPE", "UDmultipage", Int32, multiPage),
    UD_KEY("LAYOUTTYPE", "UDdwPageBorder", Int32, pageBorder),
    UD_KEY("LAYOUTTYPE", "UDmultiPort", Int32, multiPort),
    UD_KEY("LAYOUTTYPE", "UDmultiLand", Int32, multiLand),
    UD_KEY("LAYOUTTYPE", "UDdwSignature", Int32, signature),
    UD_KEY("LAYOUTTYPE", "UD2UP", Int32, twoUp),
    UD_KEY("LAYOUTTYPE", "UDRightToLeft", Int32, rightToLeft),
    UD_KEY("LAYOUTTYPE", "UDEnlarge", Int32, enlarge),
    UD_KEY("LAYOUTTYPE", "UDRegistMarks", Int32, registMarks),
    UD_KEY("LAYOUTTYPE", "UDdwRegistColor", Text32, registColor),
    UD_KEY("LAYOUTTYPE", "UDOverlap", Int32, overlap),
    UD_KEY("LAYOUTTYPE", "UDOverlapWidth", Int32, overlapWidth),
    UD_KEY("LAYOUTTYPE", "UDCstmX", Int32, customX),
    UD_KEY("LAYOUTTYPE", "UDCstmY", Int32, customY),
    UD_KEY("LAYOUTTYPE", "UDDirectionPort", Int32, directionPort),
    UD_KEY("LAYOUTTYPE", "UDDirectionAuto", Int32, directionAuto),
    UD_KEY("ETC", "UDdmScale", Int16, scale),
    UD_KEY("ETC", "UDBandArea_Nup", Int16, bandAreaNup),
    UD_KEY("ETC", "UDBandArea_BookLet", Int16, bandAreaBooklet),
    UD_KEY("ETC", "UDBandWidth_Nup", Text16, bandWidthNup),
    UD_KEY("ETC", "UDBandWidth_BookLet", Text16, bandWidthBooklet),
    UD_KEY("FINISHING", "UDOutputBin", Int16, outputBin),
    UD_KEY("PROCESSMODE", "UDColorProcessMode", Int16, colorProcessMode),
    UD_KEY("DUPLEX", "UDdmDuplex", Int16, dmDuplex),
    UD_KEY("COLORMODE", "UDcolormode", Int16, colorMode),
    UD_KEY("COLORMODECOLOR", "UDhalftone", Int16, halftone),
    UD_KEY("COLORMODECOLOR", "UDcoloradjust", Int16, colorAdjust),
    UD_KEY("COLORMODECOLOR", "UDcoloradjustOpt", Int16, colorAdjustOption),
    UD_KEY("DETAILSETTING", "UDfOverPrint", Int16, overPrint),
    UD_KEY("BLACKFINISH", "UDBlackFinish", Int16, blackFinish),
    UD_KEY("APCOLOR", "UDfColor", Int16, apColor),
    UD_KEY("RESOLUTION", "UDPrintQuality", Int16, printQuality),
    UD_KEY("IMAGEQUALITY", "UDImageThinOut", Int16, imageThinOut),
    UD_KEY("DETAILSETTING", "UDfDriverExpand", Int16, driverExpand),
    UD_KEY("DETAILSETTING", "UDRop_MultiColor", Int16, ropMultiColor),
    UD_KEY("DETAILSETTING", "UDAlMatte", Int16, alMatte),
    UD_KEY("DETAILSETTING", "UDSpoolEMF", Int16, spoolEmf),
    UD_KEY("DETAILSETTING", "UDTIFF", Int16, tiff),
    UD_KEY("DETAILSETTING", "UDAdjLine", Int16, adjustLine),
    UD_KEY("DETAILSETTING", "UDAP_Collate", Int16, apCollate),
    UD_KEY("FONT", "UDOUTorBIT", Int16, outlineOrBitmap),
    UD_KEY("WATERMARK", "UDwFontSize", Int16, wmFontSize),
    UD_KEY("WATERMARK", "UDwAngle", Int16, wmAngle),
    UD_KEY("WATERMARK", "UDszFont", FontName, wmFont),
    UD_KEY("WATERMARK", "UDlfWeight", Int32, wmWeight),
    UD_KEY("WATERMARK", "UDlfItalic", Int8, wmItalic),
    UD_KEY("WATERMARK", "UDdwColor", Text32, wmColor),
    UD_KEY("WATERMARK", "UDxOffset", Int32, wmXOffset),
    UD_KEY("WATERMARK", "UDyOffset", Int32, wmYOffset),
    UD_KEY("WATERMARK", "UDBasePos", Int16, wmBasePos),
    UD_KEY("WATERMARK", "UDTrim", Int16, wmTrim),
    UD_KEY("WATERMARK", "UDWM_XOffset", Int16, wmPositionX),
    UD_KEY("WATERMARK", "UDWM_YOffset", Int16, wmPositionY),
    UD_KEY("PCENV", "UDDocContents", Int16, docContents),
    UD_KEY("PCENV", "UDEnvWarningDlg", Int16, envWarningDialog),
    UD_KEY("PCENV", "UDFreeHdd_General32", Int16, freeHddGeneral),
    UD_KEY("PCENV", "UDFreeMem_General32", Int16, freeMemGeneral),
    UD_KEY("PCENV", "UDFreeGdi_General32", Int16, freeGdiGeneral),
    UD_KEY("PCENV", "UDFreeHdd_DTP32", Int16, freeHddDtp),
    UD_KEY("PCENV", "UDFreeMem_DTP32", Int16, freeMemDtp),
    UD_KEY("PCENV", "UDFreeGdi_DTP32", Int16, freeGdiDtp),
    UD_KEY("PCENV", "UDEnableEnv", Int16, enableEnv),
    UD_KEY("ETC", "UDTonerSave", Int16, tonerSave),
    UD_KEY("ORIENTAION", "UDMPFisManual", Int16, mpfIsManual),
    UD_KEY("DETAILSETTING", "UDMaintenanceCycle", Int16, maintenanceCycle),
    UD_KEY("MISC", "UDDizaling", Int16, dizaling),
    UD_KEY("MISC", "UDPrintMode", Int16, printMode),
    UD_KEY("MISC", "UDExpand", Int16, expand),
    UD_KEY("MISC", "UDfBanding", Int16, banding),
    UD_KEY("MISC", "UDfHbrMode", Int16, hbrMode),
    UD_KEY("MISC", "UDfPaperKind", Int16, paperKind),
    UD_KEY("MISC", "UDfUserDefPaper", Int16, userDefPaper),
    UD_KEY("MISC", "UDPrDensity", Int16, printDensity),
    UD_KEY("OPTION", "UDIntraySize", Int16, inTraySize),
    UD_KEY("MISC", "UDScaleField", Int16, scaleField),
    UD_KEY("COLORMODE", "UDColorDensity", Int16, colorDensity),
    UD_KEY("ETC", "UDSuperColor", Int16, superColor),
    UD_KEY("MISC", "UDBlankPaper_Skip", Int16, blankPaperSkip),
    UD_KEY("WATERMARK", "UDJobInfo", Int16, jobInfo),
    UD_KEY("USERFREESIZE", "UDDispType", Int16, dispType),
    UD_KEY("ETC", "UDIgnoreDCS", Int16, ignoreDcs),
    UD_KEY("DUPLEX", "UDManualDuplex", Int16, manualDuplex),
    UD_KEY("DUPLEX", "UDGuidancePrint", Int16, guidancePrint),
    UD_KEY("RESOLUTION", "UDUiQuality", Int16, uiQuality),
    UD_KEY("MISC", "UDICMMethod", Int16, icmMethod),
    UD_KEY("MISC", "UDICMIntent", Int16, icmIntent),
};

#undef UD_KEY

// The fields without a key: they carry the defaults record's values.
struct KeylessField {
  // A field of ModelDefaults that has no key, is not computed by ReadModelDefaults and stands in
  // neither of the two lists below would keep whatever bytes the record held before.
  uint16_t offset;
  uint16_t size;
};
constexpr KeylessField kKeylessFields[] = {
    {offsetof(ModelDefaults, reserved310), 2}, {offsetof(ModelDefaults, reserved312), 2},
    {offsetof(ModelDefaults, reserved396), 4}, {offsetof(ModelDefaults, reserved438), 2},
    {offsetof(ModelDefaults, reserved440), sizeof(ModelDefaults::reserved440)},
    {offsetof(ModelDefaults, reserved560), 2}, {offsetof(ModelDefaults, reserved600), 4},
    {offsetof(ModelDefaults, reserved606), 2}, {offsetof(ModelDefaults, reserved608), 2},
    {offsetof(ModelDefaults, reserved610), 2}, {offsetof(ModelDefaults, reserved612), 2},
};

// The bytes that are always zero.
constexpr KeylessField kZeroFields[] = {
    {offsetof(ModelDefaults, unused314), 2},   {offsetof(ModelDefaults, unused553), 3},
    {offsetof(ModelDefaults, unused562), 2},   {offsetof(ModelDefaults, unused598), 2},
    {offsetof(ModelDefaults, reserved616), sizeof(ModelDefaults::reserved616)},
};

BYTE* FieldAt(ModelDefaults* d, uint16_t offset) { return reinterpret_cast<BYTE*>(d) + offset; }
const BYTE* FieldAt(const ModelDefaults* d, uint16_t offset) { return reinterpret_cast<const BYTE*>(d) + offset; }

// The number of bytes StoreField writes and the fallback copy in ReadOneKey moves. FontName covers
// the whole array, 32 two-byte characters or 64 bytes.
int FieldSize(Kind kind) {
  switch (kind) {
    case Kind::Int8: return 1;
    case Kind::Int16:
    case Kind::Text16: return 2;
    case Kind::Int32:
    case Kind::Text32: return 4;
    case Kind::FontName: return static_cast<int>(sizeof(ModelDefaults::wmFont));
  }
  return 0;
}

// Widens a field to the INT that the profile call takes as its default. The 16-bit case keeps the
// sign, so -3 stays -3, while the 8-bit case gives 0..255. ReadOneKey calls this for the integer
// kinds only, so the default branch stands for Int32.
INT ReadDefaultField(const ModelDefaults* d, const DefaultKey& k) {
  const BYTE* at = FieldAt(d, k.offset);
  switch (k.kind) {
    case Kind::Int8: return *at;
    case Kind::Int16: {
      int16_t v;
      // The field is reached by a byte offset into a packed record, so it is copied out rather
      // than read through an int16_t pointer.
      std::memcpy(&v, at, sizeof v);
      return v;
    }
    default: {
      int32_t v;
      std::memcpy(&v, at, sizeof v);
      return v;
    }
  }
}

// Keeps the low bytes of value. A -3 comes back from the profile call as 0xFFFFFFFD, is stored in
// a 16-bit field as 0xFFFD and reads as -3 again. FontName must not come here: the last branch
// would write just four bytes of it.
void StoreField(ModelDefaults* d, const DefaultKey& k, uint32_t value) {
  BYTE* at = FieldAt(d, k.offset);
  if (FieldSize(k.kind) == 1) {
    *at = static_cast<uint8_t>(value);
  } else if (FieldSize(k.kind) == 2) {
    uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(at, &v, sizeof v);
  } else {
    std::memcpy(at, &value, sizeof value);
  }
}

// In the CustomFile pass out and defaults are the same record. The old field is therefore read
// before the new value is stored, and a key missing from the CustomFile leaves what the
// DefaultFile pass gave.
void ReadOneKey(ModelDefaults* out, const ModelDefaults* defaults, const DefaultKey& k, LPCWSTR path, int pass,
                LPWSTR value) {
  bool isText = k.kind == Kind::Text16 || k.kind == Kind::Text32 || k.kind == Kind::FontName;
  if (!isText) {
    INT builtIn = ReadDefaultField(defaults, k);
    // The field's current default is handed to the profile call, so a missing key and a missing
    // file end in the same value.
    UINT v = HasFile(path) ? GetPrivateProfileIntW(k.section, k.key, builtIn, path) : static_cast<UINT>(builtIn);
    StoreField(out, k, v);
    return;
  }
  DWORD n = 0;
  value[0] = 0;
  if (HasFile(path)) n = GetPrivateProfileStringW(k.section, k.key, u"", value, kValueChars, path);
  // A key that is present but empty also gives n == 0 and is treated like a missing one.
  if (n == 0) {
    // The file lacks the key: the first pass takes the defaults record's
    // field, the second keeps what the first gave.
    if (pass == kDefaultFilePass)
      std::memmove(FieldAt(out, k.offset), FieldAt(defaults, k.offset), static_cast<size_t>(FieldSize(k.kind)));
    return;
  }
  LPWSTR pos = value;
  if (k.kind == Kind::FontName) {
    LPCWSTR text = ParseQuotedText(&pos);
    CopyCut(out->wmFont, kWatermarkFontChars, text);
  } else {
    StoreField(out, k, ParseNumber(&pos));
  }
}

// ---- the lookups the defaults need

const PaperTableRow* PaperRowOfEntry(int32_t entry) {
  // The entries of a paper list are indexes into g_paperTable. One outside the table gives null,
  // which ComputeDefaultPaper handles as "no row".
  if (entry < 0 || entry >= kPaperTableRows) return nullptr;
  return &g_paperTable[entry];
}

// At 300 dots per inch a dot is 254/300 = 127/150 tenths of a millimetre; adding 75, half the
// divisor, rounds to the nearest for sizes of zero and up. 2550 dots give (323850 + 75) / 150 =
// 2159, or 215.9 mm.
int16_t DotsToTenthMm(int32_t dots) { return static_cast<int16_t>((dots * 127 + 75) / 150); }

// The default paper's code and size (0.1 mm) from the active paper list: the
// code at the default position, the size of the first row of the list with
// that code. A default position outside the list keeps the defaults
// record's values.
void ComputeDefaultPaper(ModelDefaults* out, const ModelDefaults* defaults, const ModelCaps& caps) {
  const PaperList& list = caps.activePapers;
  // The count is held to 0..kPaperListCapacity so that a bad count cannot let defaultIndex reach
  // past the entries array.
  int count = list.count < 0 ? 0 : (list.count > kPaperListCapacity ? kPaperListCapacity : list.count);
  const PaperTableRow* chosen =
      (list.defaultIndex >= 0 && list.defaultIndex < count) ? PaperRowOfEntry(list.entries[list.defaultIndex]) : nullptr;
  // Also taken when the default position lies in the list but its entry points to no row of the
  // paper table. In the CustomFile pass this keeps the values of the first pass.
  if (!chosen) {
    int32_t code = defaults->paperCode;
    int16_t width = defaults->paperWidth, length = defaults->paperLength;
    out->paperCode = code;
    out->paperWidth = width;
    out->paperLength = length;
    return;
  }
  int16_t code = static_cast<int16_t>(GetPaperCode(&caps, list.defaultIndex));
  // A code can stand in the list more than once: with the default at position 5 and the same code
  // at position 2, the size comes from position 2. If the search finds no usable row, the size of
  // the default position itself is used.
  INT first = FindPaperIndex(&caps, code);
  const PaperTableRow* sized = first >= 0 ? PaperRowOfEntry(list.entries[first]) : chosen;
  if (!sized) sized = chosen;
  int32_t lengthDots = sized->length;
  // Code 9 gets one extra dot before the conversion. A length of 3507 dots would come out as 2969,
  // while 3508 gives 2970, the 297.0 mm of A4.
  if (code == 9) lengthDots += 1;
  out->paperCode = code;
  out->paperWidth = DotsToTenthMm(sized->width);
  out->paperLength = DotsToTenthMm(lengthDots);
}

// ---- the built-in tables

ModelDefaults MakeBuiltInDefaults() {
  ModelDefaults d;
  // Every field not set below is zero, including the gaps and reserved bytes. The paper fields
  // stay zero too and count only when ComputeDefaultPaper finds no row; the driver name is filled
  // in by ReadModelDefaults.
  std::memset(&d, 0, sizeof d);
  d.coverSource = 1;
  // Used when GetSourceCode returns 0 for the cover source.
  d.coverSourceCode = 4;
  d.driverSettingPinfof = 1;
  d.orientation = 1;
  d.longEdge = 1;
  d.copies = 1;
  d.jobTypeOption = 1;
  d.autoTray = 1;
  d.sizeCheck = 1;
  d.duplexOption = 1;
  d.pageBorder = 1;
  d.signature = -1;
  d.registMarks = 1;
  d.registColor = 0xC0C0C0;
  d.overlap = 1;
  d.overlapWidth = 100;
  d.customX = 2;
  d.customY = 2;
  d.directionPort = 1;
  d.directionAuto = 1;
  d.scale = 100;
  d.dmDuplex = 1;
  d.blackFinish = 1;
  d.apColor = 1;
  d.printQuality = 1;
  d.imageThinOut = -3;
  d.driverExpand = 100;
  d.outlineOrBitmap = 1;
  d.wmFontSize = 72;
  d.wmAngle = 45;
  CopyCut(d.wmFont, kWatermarkFontChars, u"Arial");
  d.wmWeight = 400;
  d.wmColor = 0xC0C0C0;
  d.wmBasePos = 3;
  d.wmPositionX = 118;
  d.wmPositionY = 118;
  d.reserved610 = 128;
  d.reserved612 = 128;
  d.mpfIsManual = 1;
  d.dizaling = 1;
  d.banding = 1;
  d.hbrMode = 1;
  d.printDensity = -3;
  d.scaleField = 1;
  d.manualDuplex = 1;
  d.uiQuality = -3;
  return d;
}

// ReadUserSizeLimits uses one index for this array, for kUserSizeBuiltIn and for the stored
// groups, so all three must keep the order of UserSizeGroup.
constexpr const WCHAR* kUserSizeKeys[kUserSizeGroups] = {
    u"UDDPIChange_Portrait", u"UDDPIChange_Landscape",   u"UDFreeSize_Portrait",
    u"UDFreeSize_Landscape", u"UDFinisherSize_Portrait", u"UDFinisherSize_Landscape",
};
// Each text holds the eight numbers in UserSizeItem order: largest width and length in 0.1 mm, the
// same in dots, then the smallest sizes likewise. The units match at 300 dots per inch: 2159 goes
// with 2550. Each landscape row is the portrait row above it with width and length exchanged.
constexpr const WCHAR* kUserSizeBuiltIn[kUserSizeGroups] = {
    u" 2159,  2970,  2550,  3507,    900, 1480,  1062,  1748",
    u" 2970,  2159,  3507,  2550,   1480,  900,  1748,  1062",
    u" 2159,  2970,  2550,  3507,    900, 1480,  1062,  1748",
    u" 2970,  2159,  3507,  2550,   1480,  900,  1748,  1062",
    u" 2970, 12000,  3508, 14173,  1000,  1480,  1181,  1748",
    u"12000,  2970, 14173,  3508,  1480,  1000,  1748,  1181",
};

// The built-in media table: code and string id of each row; the third
// value is 0 for every row.
struct BuiltInMediaRow {
  // The code is independent of the row's key in [AllMediatype], which is the row position plus
  // one: key "7" belongs to code 9 and key "8" to code 7. Moving a row therefore pairs its code
  // with another key.
  int16_t code;
  int16_t stringId;
  int16_t tableValue;
};
constexpr BuiltInMediaRow kBuiltInMedia[kBuiltInMediaRows] = {
    {0, 1314, 0},  {1, 1302, 0},  {2, 1301, 0},  {3, 1304, 0},  {4, 1303, 0},
    {5, 1308, 0},  {9, 1309, 0},  {7, 1306, 0},  {16, 1310, 0}, {10, 1311, 0},
    {11, 1312, 0}, {12, 1315, 0}, {13, 1322, 0}, {14, 1323, 0}, {15, 1324, 0},
};

// ---- colour matching

struct ColorWord {
  // Serves both as the word searched for in a [COLORMATCHING] value and as the key looked up in
  // [COLORMATCHING_FILE]; builtIn is the number when that key is missing.
  const WCHAR* word;
  INT builtIn;
};
constexpr ColorWord kColorWords[] = {
    {u"Natural", 0}, {u"Vivid", 1}, {u"Light", 2}, {u"DigitalCamera", 3}, {u"sRGB", 4},
};
// The row is the colour mode 0..5. Column 0 feeds the first output of ReadColorMatching and column
// 1 the second.
constexpr const WCHAR* kColorMatchingKeys[6][2] = {
    {u"StdMonitor_NT", u"StdMonitor_NV"},         {u"Vivid_NT", u"Vivid_NV"},
    {u"HighBrightness_NT", u"HighBrightness_NV"}, {u"DigitalCamera_NT", u"DigitalCamera_NV"},
    {u"sRGB_NT", u"sRGB_NV"},                     {u"Auto_NT", u"Auto_NV"},
};

using platform::UpperAscii;

// Picks a word by its first letter alone, ignoring case. That works because N, V, L, D and S are
// all different; a new word needs a first letter of its own, or the earlier one hides it.
const ColorWord* WordStartingWith(WCHAR c) {
  WCHAR u = UpperAscii(c);
  for (const ColorWord& w : kColorWords)
    if (UpperAscii(w.word[0]) == u) return &w;
  return nullptr;
}

// Returns false only when there is no driver name. A path that cannot be read is left empty and
// the result is still true, so callers test each path with HasFile. Both buffers are valid strings
// on every return.
bool ReadModelFilePaths(LPCWSTR driverName, WCHAR (&defaultFile)[DAT_PATH_BUFFER_CHARS],
                        WCHAR (&customFile)[DAT_PATH_BUFFER_CHARS]) {
  defaultFile[0] = 0;
  customFile[0] = 0;
  if (!driverName || !driverName[0]) return false;
  if (ReadDatKey(driverName, u"DefaultFile", defaultFile, DAT_PATH_BUFFER_CHARS, TRUE) == 0) defaultFile[0] = 0;
  if (ReadDatKey(driverName, u"CustomFile", customFile, DAT_PATH_BUFFER_CHARS, TRUE) == 0) customFile[0] = 0;
  return true;
}

}  // namespace

const ModelDefaults& BuiltInModelDefaults() {
  // Built on the first call and kept until the program ends, so the reference stays valid for
  // callers that hold it.
  static const ModelDefaults builtIn = MakeBuiltInDefaults();
  return builtIn;
}

// The pass must fit the defaults argument: it decides whether a missing text key copies from
// defaults, and whether spoolEmf is turned over. The turn comes once, at the end of the CustomFile
// pass: 1 becomes 0 and anything else becomes 1, so with the key in neither file the built-in 0
// ends as 1. With the key absent from the CustomFile, a second custom pass on the same record
// would turn it back.
void ReadModelDefaults(ModelRecord* record, LPCWSTR driverName, LPCWSTR path, const ModelDefaults* defaults,
                       int pass) {
  if (!record) return;
  if (!defaults) defaults = &BuiltInModelDefaults();
  ModelDefaults* out = &record->defaults;
  WCHAR value[kValueChars];

  CopyCut(out->driverName, kModelDefaultsNameChars, driverName);
  // Reads record->caps, as GetSourceCode does below, so the caps must be filled before this method
  // is called.
  ComputeDefaultPaper(out, defaults, record->caps);

  bool watermarksImported = false;
  for (const DefaultKey& k : kDefaultKeys) {
    // The shipped watermarks join the settings INI before the watermark
    // defaults are read.
    if (!watermarksImported && lstrcmpW(k.section, u"WATERMARK") == 0) {
      // The flag is local, so the import runs once in each call, hence once per pass. It also
      // keeps the later [WATERMARK] key UDJobInfo from starting it again.
      ImportShippedWatermarks();
      watermarksImported = true;
    }
    ReadOneKey(out, defaults, k, path, pass, value);
    if (k.offset == offsetof(ModelDefaults, coverSource)) {
      // This depends on coverSource having just been stored, so it follows that key inside the
      // loop. A code of 0 means none was found: the first pass then takes the built-in 4, the
      // second keeps the code of the first.
      INT code = GetSourceCode(&record->caps, out->coverSource);
      out->coverSourceCode = code != 0 ? static_cast<int16_t>(code) : defaults->coverSourceCode;
    } else if (k.offset == offsetof(ModelDefaults, jobType)) {
      // The job type is chosen per job, never by the model data.
      out->jobType = 0;
    }
  }

  // The data stores the wish to spool as EMF the other way round.
  if (pass == kCustomFilePass) out->spoolEmf = out->spoolEmf == 1 ? 0 : 1;

  // In the CustomFile pass source and target are the same bytes, which memmove allows and memcpy
  // does not.
  for (const KeylessField& f : kKeylessFields)
    std::memmove(FieldAt(out, f.offset), FieldAt(defaults, f.offset), f.size);
  for (const KeylessField& f : kZeroFields) std::memset(FieldAt(out, f.offset), 0, f.size);
}

void ReadUserSizeLimits(ModelRecord* record, LPCWSTR defaultFile, LPCWSTR customFile) {
  if (!record) return;
  WCHAR value[kValueChars];
  for (int g = 0; g < kUserSizeGroups; ++g) {
    // The text is read afresh for each group and falls back as a whole: a group found in a file is
    // not filled up from the built-in row.
    ReadTextKey(u"USERFREESIZE", kUserSizeKeys[g], kUserSizeBuiltIn[g], defaultFile, customFile, value);
    LPWSTR pos = value;
    for (int i = 0; i < kUserSizeItems; ++i)
      record->userSizeLimits.groups[g][i] = static_cast<int16_t>(ParseNumber(&pos));
  }
}

namespace {

// The source mask of a value of `length` characters. The rows of a table
// mostly hold one text (the built-in one), which is parsed once.
struct SourceMaskMemo {
  // Holds the characters without a terminating zero; only the first length of them count, and only
  // while known is set.
  WCHAR text[kValueChars];
  DWORD length = 0;
  bool known = false;
  DWORD mask = 0;
};

DWORD SourceMaskOf(LPWSTR value, DWORD length, SourceMaskMemo& memo) {
  if (memo.known && length == memo.length && std::memcmp(value, memo.text, length * sizeof(WCHAR)) == 0)
    return memo.mask;
  // A text that would not fit the buffer is not remembered, so the next call parses again instead
  // of comparing against a partial copy.
  memo.known = length < kValueChars;
  memo.length = length;
  // The copy is taken before parsing because ParseSourceMask receives a pointer to writable text
  // and moves pos along it.
  if (memo.known) std::memcpy(memo.text, value, length * sizeof(WCHAR));
  LPWSTR pos = value;
  memo.mask = ParseSourceMask(&pos);
  return memo.mask;
}

}  // namespace

// Works without a driver name as well: both paths are then empty and the steps below run on their
// built-in values, with no substitution rows.
void ParseModelDataFiles(LPCWSTR driverName, ModelRecord* record) {
  if (!record) return;
  WCHAR defaultFile[DAT_PATH_BUFFER_CHARS], customFile[DAT_PATH_BUFFER_CHARS];
  ReadModelFilePaths(driverName, defaultFile, customFile);
  WCHAR value[kValueChars];

  ReadModelCaps(&record->caps, driverName ? driverName : u"", defaultFile, customFile);

  ReadModelDefaults(record, driverName, defaultFile, &BuiltInModelDefaults(), kDefaultFilePass);
  // The record's own defaults serve as input and output here, which puts CustomFile values over
  // DefaultFile values and those over the built-in ones.
  ReadModelDefaults(record, driverName, customFile, &record->defaults, kCustomFilePass);

  // Substitutions: the DefaultFile only, keys 1..32 up to the first absent.
  std::memset(record->substitutions, 0, sizeof record->substitutions);
  // This is the fixed capacity of 32, not the number of rows read. Rows that were not filled are
  // recognisable only by their zero contents.
  record->substitutionCount = kSubstitutionRows;
  if (HasFile(defaultFile)) {
    for (int n = 1; n <= kSubstitutionRows; ++n) {
      WCHAR key[4];
      NumberKey(n, key);
      // Keys have to be consecutive: with 1, 2 and 4 present, rows 0 and 1 are filled and key 4 is
      // never read. An empty value ends the list too.
      if (GetPrivateProfileStringW(u"SUBSTTABLE", key, u"", value, kValueChars, defaultFile) == 0) break;
      SubstitutionEntry& row = record->substitutions[n - 1];
      LPWSTR pos = value;
      // The value holds two quoted names and a number, in this order. Each parser moves pos on, so
      // the three calls cannot be exchanged. Names are cut to 63 characters.
      CopyCut(row.fromFont, kSubstitutionNameChars, ParseQuotedText(&pos));
      CopyCut(row.toFont, kSubstitutionNameChars, ParseQuotedText(&pos));
      row.number = static_cast<int16_t>(ParseSignedNumber(&pos));
    }
  }

  ReadUserSizeLimits(record, defaultFile, customFile);
  std::memset(record->zero12758, 0, sizeof record->zero12758);

  // One source mask per row of the paper table.
  std::memset(record->sourceMasks, 0, sizeof record->sourceMasks);
  // Limits the loop to the 64 masks the record can hold. Masks of rows beyond the paper table stay
  // 0 from the clearing above.
  int paperRows = g_paperTableRows < 0 ? 0 : (g_paperTableRows > kSourceMaskRows ? kSourceMaskRows : g_paperTableRows);
  // One memo serves both this loop and the media loop, since both fall back on the same
  // DEFAULT_SOURCE_MASK_TEXT.
  SourceMaskMemo memo;
  for (int r = 0; r < paperRows; ++r) {
    WCHAR key[4];
    NumberKey(r + 1, key);
    // Row r is looked up under key r + 1, the position in the paper table and not the paper code.
    DWORD length = ReadTextKey(u"PaperSourceType", key, DEFAULT_SOURCE_MASK_TEXT, defaultFile, customFile, value);
    record->sourceMasks[r] = SourceMaskOf(value, length, memo);
  }

  // The media rows of the built-in media table with their masks.
  std::memset(record->mediaRows, 0, sizeof record->mediaRows);
  // Only the first 15 of the 32 media rows are filled; the rest, and the unused bytes of each row,
  // stay zero from the memset.
  for (int r = 0; r < kBuiltInMediaRows; ++r) {
    WCHAR key[4];
    NumberKey(r + 1, key);
    DWORD length = ReadTextKey(u"AllMediatype", key, DEFAULT_SOURCE_MASK_TEXT, defaultFile, customFile, value);
    MediaTypeRow& row = record->mediaRows[r];
    row.mediaCode = kBuiltInMedia[r].code;
    row.stringId = kBuiltInMedia[r].stringId;
    row.tableValue = kBuiltInMedia[r].tableValue;
    row.zero = 0;
    row.mask = SourceMaskOf(value, length, memo);
  }
  record->mediaRowCount = kBuiltInMediaRows;
}

// Searches forward from *pos for a word of kColorWords. After the argument check *pos is moved in
// every case: behind the word on success, to the end or ';' when none was found, or to the first
// letter of a word that did not match. *number is written only on success.
BOOL ReadColorMatchingNumber(LPWSTR* pos, int* number, LPCWSTR defaultFile, LPCWSTR customFile) {
  if (!pos || !*pos || !number) return FALSE;
  LPWSTR p = *pos;
  for (;; ++p) {
    if (*p == 0 || *p == u';') {
      *pos = p;
      return FALSE;
    }
    const ColorWord* word = WordStartingWith(*p);
    // Characters that start no known word, such as blanks, are skipped. Once a first letter fits,
    // the rest of the word must fit as well; the search does not go on behind a mismatch.
    if (!word) continue;
    // The first letter was matched by WordStartingWith. The text cannot be overrun, as its
    // terminating zero differs from every letter of the word and ends the comparison.
    int i = 1;
    for (; word->word[i]; ++i)
      if (UpperAscii(p[i]) != UpperAscii(word->word[i])) {
        *pos = p;
        return FALSE;
      }
    *pos = p + i;
    // For " vivid;" this asks for the key "Vivid" in the table's spelling and gets 1 when the
    // CustomFile lacks it, with *pos left at the ';'.
    INT v = static_cast<INT>(HasFile(customFile)
                                 ? GetPrivateProfileIntW(u"COLORMATCHING_FILE", word->word, word->builtIn, customFile)
                                 : static_cast<UINT>(word->builtIn));
    // No built-in number is -1, so a missing CustomFile or a missing key does not lead here; it
    // takes a CustomFile entry that reads as -1 to pass the question on to the DefaultFile.
    if (v == -1)
      v = static_cast<INT>(HasFile(defaultFile)
                               ? GetPrivateProfileIntW(u"COLORMATCHING_FILE", word->word, word->builtIn, defaultFile)
                               : static_cast<UINT>(word->builtIn));
    *number = v;
    return TRUE;
  }
}

void ReadColorMatching(LPCWSTR driverName, int mode, int* first, int* second) {
  // The bounds are those of kColorMatchingKeys, which mode indexes directly.
  if (mode < 0 || mode > 5) return;
  WCHAR defaultFile[DAT_PATH_BUFFER_CHARS], customFile[DAT_PATH_BUFFER_CHARS];
  if (!ReadModelFilePaths(driverName, defaultFile, customFile)) return;
  WCHAR value[kValueChars];
  int* outs[2] = {first, second};
  for (int k = 0; k < 2; ++k) {
    ReadTextKey(u"COLORMATCHING", kColorMatchingKeys[mode][k], u"", defaultFile, customFile, value);
    LPWSTR pos = value;
    int number = 0;
    // The two outputs are independent: one key without a usable word does not stop the other, and
    // a null pointer means that the caller does not want that number.
    if (ReadColorMatchingNumber(&pos, &number, defaultFile, customFile) && outs[k]) *outs[k] = number;
  }
}
