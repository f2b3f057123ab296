#include "settings/model_caps.h"

#include <cstring>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/system/files.h"
#include "platform/system/profile.h"
#include "platform/system/version_info.h"
#include "settings/capability_lookups.h"
#include "settings/model_defaults.h"
#include "settings/value_readers.h"

namespace {

constexpr DWORD kValueChars = kModelValueChars;
constexpr const WCHAR* kPrinterInfo = u"PRINTERINFO";
constexpr const WCHAR* kDither = u"DITHER";
constexpr const WCHAR* kBuiltInPaperSizeList = u"0, 1, 2, 3, 5, 6, 7, 8, 9,10,11,12,13,14,15,16,20,17,18,33,34,19";

bool HasFile(LPCWSTR path) { return path && path[0]; }

// Integer keys: the DefaultFile with the built-in value, then the
// CustomFile with that result as its default.
INT ReadIntKey(LPCWSTR section, LPCWSTR key, INT builtIn, LPCWSTR defaultFile, LPCWSTR customFile) {
  INT value = builtIn;
  if (HasFile(defaultFile)) value = static_cast<INT>(GetPrivateProfileIntW(section, key, value, defaultFile));
  if (HasFile(customFile)) value = static_cast<INT>(GetPrivateProfileIntW(section, key, value, customFile));
  return value;
}

// A default position from the data; -1 (none) when it lies outside the
// list's capacity, so that it never lands on another entry.
int32_t DefaultPosition(INT value, int32_t capacity) { return value >= 0 && value < capacity ? value : -1; }

// The rows of the tables that the lists index: a row the table does not
// hold names no paper, bin, source or medium.
bool PaperTableHolds(int32_t row) {
  int rows = g_paperTableRows < 0 ? 0 : (g_paperTableRows > kPaperTableRows ? kPaperTableRows : g_paperTableRows);
  return row >= 0 && row < rows;
}
bool BinTableHolds(int32_t row) { return row >= 0 && row < kBinTableRows && g_binTable[row].code != 0; }
bool PaperTypeSourceTableHolds(int32_t row) {
  return row >= 0 && row < kPaperTypeSourceRows && g_paperTypeSourceTable[row].code != 0;
}
bool MediaTableHolds(int32_t row) { return row >= 0 && row < kBuiltInMediaRows; }

// What a list's default position becomes when the data's does not name an
// entry of the list: the first entry, or none (-1, a model without a
// default bin).
enum class NoDefault { FirstEntry, None };

// Reads up to `capacity` number items into entries, leaving out every item
// that names a row its table does not hold; returns the count. A list left
// without entries reads as an empty text does: one entry 0, or none when
// emptyGivesNone. *defaultIndex comes in as the data's default position and
// goes out as the position of that same item in the list kept.
int ParseIndexList(LPWSTR text, int32_t* entries, int capacity, bool (*tableHolds)(int32_t), bool emptyGivesNone,
                   NoDefault noDefault, int32_t* defaultIndex) {
  LPWSTR pos = text;
  int count = 0;
  int32_t item = 0;
  int32_t keptDefault = -1;
  do {
    DWORD row = ParseNumber(&pos);
    if (row <= 0x7FFFFFFFu && tableHolds(static_cast<int32_t>(row))) {
      if (item == *defaultIndex) keptDefault = count;
      entries[count++] = static_cast<int32_t>(row);
    }
    ++item;
  } while (count < capacity && !ValueAtEnd(pos));
  if (count == 0 && !emptyGivesNone) {
    entries[count++] = 0;
    if (*defaultIndex == 0) keptDefault = 0;
  }
  if (keptDefault < 0 && noDefault == NoDefault::FirstEntry && count > 0) keptDefault = 0;
  *defaultIndex = keptDefault;
  return count;
}

void ReadPaperList(PaperList& list, LPCWSTR listKey, LPCWSTR orderKey, LPCWSTR defaultFile, LPCWSTR customFile,
                   LPWSTR value) {
  std::memset(&list, 0, sizeof list);
  list.defaultIndex =
      DefaultPosition(ReadIntKey(kPrinterInfo, orderKey, 0, defaultFile, customFile), kPaperListCapacity);
  ReadTextKey(kPrinterInfo, listKey, u"", defaultFile, customFile, value);
  list.count = static_cast<int16_t>(ParseIndexList(value, list.entries, kPaperListCapacity, PaperTableHolds, false,
                                                   NoDefault::FirstEntry, &list.defaultIndex));
}

void ReadSourceList(SourceList& list, LPCWSTR listKey, LPCWSTR builtInList, LPCWSTR orderKey,
                    bool (*tableHolds)(int32_t), bool emptyGivesNone, NoDefault noDefault, LPCWSTR defaultFile,
                    LPCWSTR customFile, LPWSTR value) {
  std::memset(&list, 0, sizeof list);
  list.defaultIndex =
      DefaultPosition(ReadIntKey(kPrinterInfo, orderKey, 0, defaultFile, customFile), kSourceListCapacity);
  DWORD n = ReadTextKey(kPrinterInfo, listKey, builtInList, defaultFile, customFile, value);
  if (n == 0 && emptyGivesNone) {
    list.defaultIndex = -1;
    return;
  }
  list.count = static_cast<int16_t>(ParseIndexList(value, list.entries, kSourceListCapacity, tableHolds,
                                                   emptyGivesNone, noDefault, &list.defaultIndex));
}

// The screen numbers of a [DITHER] key: each stored as a byte with the
// ScreenTable it chooses. Positions beyond the items read keep their values.
void ReadScreenNumbers(LPCWSTR key, LPCWSTR builtIn, uint8_t* numbers, const ScreenTable** screens,
                       const ScreenTable* (*choose)(DWORD), LPCWSTR defaultFile, LPCWSTR customFile,
                       LPWSTR value) {
  ReadTextKey(kDither, key, builtIn, defaultFile, customFile, value);
  LPWSTR pos = value;
  int i = 0;
  do {
    DWORD number = ParseNumber(&pos);
    numbers[i] = static_cast<uint8_t>(number > 0xFF ? 0xFF : number);
    screens[i] = choose(number);
    ++i;
  } while (i < kScreenNumberCapacity && !ValueAtEnd(pos));
}

// The HeiseFont switch applies only on a system whose USER.EXE carries the
// Japanese translation (language 1041, code page 932).
bool SystemHasJapaneseUser() {
  WCHAR path[MAX_PATH + 16];
  UINT n = GetSystemDirectoryW(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  lstrcatW(path, u"\\USER.EXE");
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (size == 0) return false;
  HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
  if (!block) return false;
  bool japanese = false;
  if (GetFileVersionInfoW(path, 0, size, block)) {
    LPVOID value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block, u"\\VarFileInfo\\Translation", &value, &length) && value) {
      const BYTE* pairs = static_cast<const BYTE*>(value);
      for (UINT i = 0; i + 4 <= length && !japanese; i += 4) {
        WORD language = static_cast<WORD>(pairs[i] | pairs[i + 1] << 8);
        WORD codePage = static_cast<WORD>(pairs[i + 2] | pairs[i + 3] << 8);
        japanese = language == 1041 && codePage == 932;
      }
    }
  }
  GlobalFree(block);
  return japanese;
}

struct FeatureKey {
  const WCHAR* key;
  DWORD bit;
};

const FeatureKey kFeatureKeys[] = {
    {u"True1200", MODEL_FEATURE_TRUE1200},
    {u"ResidentFont", MODEL_FEATURE_RESIDENT_FONT},
    {u"Japan", MODEL_FEATURE_JAPAN},
    {u"A3Printer", MODEL_FEATURE_A3_PRINTER},
    {u"NoWatermark", MODEL_FEATURE_NO_WATERMARK},
    {u"Duplex", MODEL_FEATURE_DUPLEX},
    {u"DirectRaster", MODEL_FEATURE_DIRECT_RASTER},
    {u"HeiseFont", MODEL_FEATURE_HEISE_FONT},
    {u"EnvRotate", MODEL_FEATURE_ENV_ROTATE},
    {u"Collate", MODEL_FEATURE_COLLATE},
    {u"FontSubstitution", MODEL_FEATURE_FONT_SUBSTITUTION},
    {u"DuplexOption", MODEL_FEATURE_DUPLEX_OPTION},
    {u"Fast600", MODEL_FEATURE_FAST600},
    {u"OnlyFast600", MODEL_FEATURE_ONLY_FAST600},
    {u"Monochrome", MODEL_FEATURE_MONOCHROME},
    {u"ReversePortrait", MODEL_FEATURE_REVERSE_PORTRAIT},
    {u"MKK", MODEL_FEATURE_MKK},
    {u"GL2", MODEL_FEATURE_GL2},
    {u"MTP_ShortFeed", MODEL_FEATURE_MTP_SHORT_FEED},
    {u"Finisher", MODEL_FEATURE_FINISHER},
    {u"WideUserDefinePaper", MODEL_FEATURE_WIDE_USER_DEFINE_PAPER},
    {u"MPT_Duplex", MODEL_FEATURE_MPT_DUPLEX},
    {u"OptionTray", MODEL_FEATURE_OPTION_TRAY},
    {u"OperationPanel", MODEL_FEATURE_OPERATION_PANEL},
    {u"FastMonoPrint", MODEL_FEATURE_FAST_MONO_PRINT},
    {u"OfficeDocument", MODEL_FEATURE_OFFICE_DOCUMENT},
    {u"PermanentOverlay", MODEL_FEATURE_PERMANENT_OVERLAY},
};
static_assert(sizeof(kFeatureKeys) / sizeof(kFeatureKeys[0]) == 27);

}  // namespace

DWORD ReadTextKey(LPCWSTR section, LPCWSTR key, LPCWSTR builtIn, LPCWSTR defaultFile, LPCWSTR customFile,
                  LPWSTR out) {
  out[0] = 0;
  DWORD n = 0;
  if (HasFile(customFile)) n = GetPrivateProfileStringW(section, key, u"", out, kValueChars, customFile);
  if (n == 0) {
    if (HasFile(defaultFile)) {
      n = GetPrivateProfileStringW(section, key, builtIn, out, kValueChars, defaultFile);
    } else {
      lstrcpynW(out, builtIn, static_cast<int>(kValueChars));
      n = static_cast<DWORD>(lstrlenW(out));
    }
  }
  return n;
}

const ScreenTable* ScreenForMeshNumber(DWORD number) {
  DWORD slot = number >= 1 && number <= 9 ? number : 6;
  return &g_screenTables[slot - 1];
}

const ScreenTable* ScreenForLineNumber(DWORD number) {
  DWORD slot = number >= 10 && number <= 18 ? number : 15;
  return &g_screenTables[slot - 1];
}

DWORD ReadModelFeatures(LPCWSTR defaultFile, LPCWSTR customFile) {
  WCHAR value[kValueChars];
  DWORD features = 0;
  for (const FeatureKey& f : kFeatureKeys) {
    DWORD bit = kBuiltInModelFeatures & f.bit;
    // The CustomFile's value when it has a non-empty one, else the
    // DefaultFile's; a value that is neither Yes nor No, or no value at
    // all, takes the built-in bit.
    if (ReadTextKey(kPrinterInfo, f.key, u"", defaultFile, customFile, value) > 0) {
      LPWSTR pos = value;
      INT yesNo = ParseYesNo(&pos);
      if (yesNo == 1) bit = f.bit;
      else if (yesNo == 0) bit = 0;
    }
    // HeiseFont holds only on a Japanese system: the system file is looked
    // at only when the switch would be on (its reading has no other effect).
    if (f.bit == MODEL_FEATURE_HEISE_FONT && bit && !SystemHasJapaneseUser()) continue;
    features |= bit;
  }
  return features;
}

int ReadPaperSizeList(int32_t* list, LPCWSTR defaultFile, LPCWSTR customFile) {
  if (!list) return 0;
  WCHAR value[kValueChars];
  ReadTextKey(kPrinterInfo, u"PaperSize", kBuiltInPaperSizeList, defaultFile, customFile, value);
  int32_t noDefault = -1;
  return ParseIndexList(value, list, kPaperListCapacity, PaperTableHolds, false, NoDefault::FirstEntry, &noDefault);
}

void ReadModelCaps(ModelCaps* caps, LPCWSTR driverName, LPCWSTR defaultFile, LPCWSTR customFile) {
  if (!caps) return;
  WCHAR value[kValueChars];

  // 1. Identity, features and the three paper lists.
  caps->infoType = static_cast<uint16_t>(ReadIntKey(kPrinterInfo, u"InfoType", 0, defaultFile, customFile));
  std::memset(caps->driverName, 0, sizeof caps->driverName);
  if (driverName) lstrcpynW(caps->driverName, driverName, 65);
  caps->modelFeatures = ReadModelFeatures(defaultFile, customFile);
  caps->logo = ReadIntKey(kPrinterInfo, u"iLogoBmpID", 1, defaultFile, customFile);

  std::memset(&caps->activePapers, 0, sizeof caps->activePapers);
  caps->activePapers.defaultIndex =
      DefaultPosition(ReadIntKey(kPrinterInfo, u"PaperOrder", 1, defaultFile, customFile), kPaperListCapacity);
  ReadTextKey(kPrinterInfo, u"PaperSize", kBuiltInPaperSizeList, defaultFile, customFile, value);
  caps->activePapers.count =
      static_cast<int16_t>(ParseIndexList(value, caps->activePapers.entries, kPaperListCapacity, PaperTableHolds,
                                          false, NoDefault::FirstEntry, &caps->activePapers.defaultIndex));
  ReadPaperList(caps->inchPapers, u"PaperSize_inch", u"PaperOrder_inch", defaultFile, customFile, value);
  ReadPaperList(caps->metricPapers, u"PaperSize_mm", u"PaperOrder_mm", defaultFile, customFile, value);
  std::memset(caps->reserved944, 0, sizeof caps->reserved944);

  // 2. Bins, paper-type sources and media.
  ReadSourceList(caps->bins, u"Source", u"0,7,1,2,6", u"SourceOrder", BinTableHolds, false, NoDefault::None,
                 defaultFile, customFile, value);
  std::memset(caps->unused1088, 0, sizeof caps->unused1088);
  ReadSourceList(caps->paperTypeSources, u"PaperType", u"0,5,1,4,6,7,3,2", u"PaperTypeOrder",
                 PaperTypeSourceTableHolds, true, NoDefault::FirstEntry, defaultFile, customFile, value);
  std::memset(caps->unused1228, 0, sizeof caps->unused1228);
  ReadSourceList(caps->mediaTypes, u"MediaType", u"0,1,2,3,4,5,9,10,7", u"MediatypeOrder", MediaTableHolds, false,
                 NoDefault::FirstEntry, defaultFile, customFile, value);
  std::memset(caps->unused1368, 0, sizeof caps->unused1368);

  // 3. Halftone screens by mesh and line number.
  ReadScreenNumbers(u"UDlpgrayEntryMesh", u" 1, 2, 3, 4, 5, 6, 7, 8, 9", caps->meshNumbers, caps->meshScreens,
                    ScreenForMeshNumber, defaultFile, customFile, value);
  ReadScreenNumbers(u"UDlpgrayEntryLine", u"10,11,12,13,14,15,16,17,18", caps->lineNumbers, caps->lineScreens,
                    ScreenForLineNumber, defaultFile, customFile, value);

  // 4. Memory, speed, model id, finisher, qualities.
  ReadTextKey(kPrinterInfo, u"dwDefAvlMemory", u"3696", defaultFile, customFile, value);
  LPWSTR pos = value;
  caps->availableMemory = static_cast<int32_t>(ParseNumber(&pos));
  caps->pagesPerMinute = static_cast<int16_t>(ReadIntKey(kPrinterInfo, u"wPPM", 18, defaultFile, customFile));
  caps->modelId = static_cast<int16_t>(ReadIntKey(kPrinterInfo, u"wModelID", 32, defaultFile, customFile));
  ReadTextKey(kPrinterInfo, u"wFinisherType", DEFAULT_FINISHER_TYPE_TEXT, defaultFile, customFile, value);
  pos = value;
  caps->finisherType = static_cast<uint16_t>(ParseFinisherType(&pos) & ~FINISHER_INSTALLED_BIT);
  ReadTextKey(kPrinterInfo, u"QualityType", u"3,2,1,0", defaultFile, customFile, value);
  pos = value;
  int q = 0;
  do {
    // A row outside the resolution table counts as a code the model lacks.
    LONG row = ParseSignedNumber(&pos);
    caps->qualityList[q++] = static_cast<int16_t>(row >= 0 && row < kResolutionRows ? row : -1);
  } while (q < kQualityListCapacity && !ValueAtEnd(pos));
  std::memset(caps->unused1970, 0, sizeof caps->unused1970);
  caps->resHighOnly = static_cast<int16_t>(ReadIntKey(kPrinterInfo, u"UiResHighOnly", 0, defaultFile, customFile));
  std::memset(caps->unused1978, 0, sizeof caps->unused1978);

  // 5. Outside the Japanese market the user's country picks the inch or the
  // metric paper list.
  ChooseCountryPaperList(caps);
}
