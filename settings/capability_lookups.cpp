/*
 * Answers questions about a model's paper sources, papers, media types and print qualities. The
 * lists in ModelCaps hold row numbers, not codes: a lookup by position goes from list entry to
 * table row to value, and a lookup by code searches the entries for the row with that code and
 * returns the position. Bins, paper types, papers and resolutions have tables shared by all
 * models, while media types, source masks, size limits and defaults come from the model's record,
 * found again by driver name. List counts, entries and rows are checked before they index
 * anything. GetModelCaps and GetPaperName also change the shared data they read.
 */
#include "settings/capability_lookups.h"

#include <cstring>

#include "platform/base/sysinfo.h"
#include "settings/global_tables.h"
#include "settings/model_database.h"
#include "settings/model_record.h"
#include "settings/number_text.h"
#include "interfaces/private_devmode.h"
#include "settings/paper_name_parts.h"
#include "settings/plugin_rules.h"

// ---- The static tables.

SourceTableRow g_binTable[kBinTableRows] = {
    {7, 211, {}, {}},   {1, 200, {}, {}},   {259, 201, {}, {}}, {260, 204, {}, {}},
    {261, 209, {}, {}}, {262, 210, {}, {}}, {258, 202, {}, {}}, {4, 203, {}, {}},
};

// The lists refer to these rows by number, so the order is part of the data: entry 0 means code
// 512 and entry 8 means code 520. Moving a row would change what every stored entry stands for.
SourceTableRow g_paperTypeSourceTable[kPaperTypeSourceRows] = {
    {512, 9800, {}, {}}, {513, 9801, {}, {}}, {514, 9802, {}, {}}, {515, 9803, {}, {}}, {516, 9804, {}, {}},
    {517, 9805, {}, {}}, {518, 9806, {}, {}}, {519, 9807, {}, {}}, {520, 9808, {}, {}},
};

// Each row is a dpi and its mode flags, and qualityList entries are row numbers here: entry 5 is
// 1200 dpi with flags 0, entry 7 is 1200 dpi with flags 2. GetBasicQuality looks for flags 0,
// which rows 1 and 5 have.
const ResolutionRow kResolutionTable[kResolutionRows] = {
    {300, 16}, {600, 0}, {600, 1}, {600, 2}, {600, 32}, {1200, 0}, {600, 64}, {1200, 2},
};

// An array that can be written, unlike the inch text; it is read each time a name is formatted, so
// a changed unit shows in the names built afterwards.
WCHAR g_millimetreUnitText[kUnitTextChars] = u"mm";
const WCHAR kInchUnitText[] = u"inch";

namespace {

constexpr int kQualityCodeFirst = -4;  // codes -4..-1 are qualityList[0..3]
constexpr INT kUserPaperFirst = 276;

// Keeps a count from the model data within the array it describes: -1 becomes 0, and a count above
// the capacity becomes the capacity, so loops over the entries stay inside.
int ListCount(int16_t count, int capacity) { return count < 0 ? 0 : (count > capacity ? capacity : count); }

bool InList(int position, int count) { return position >= 0 && position < count; }

// The entry at position, or the list's default entry when the position is
// outside the list; false when neither is in the list.
bool SourceEntry(const SourceList& list, INT position, int32_t* entry) {
  int count = ListCount(list.count, kSourceListCapacity);
  if (!InList(position, count)) position = list.defaultIndex;
  if (!InList(position, count)) return false;
  *entry = list.entries[position];
  return true;
}

// Works as SourceEntry does, for the longer paper list: a position outside the list silently means
// the default paper. Callers that must tell the two apart check the position themselves, as
// GetPaperCode does.
bool PaperEntry(const PaperList& list, INT position, int32_t* entry) {
  int count = ListCount(list.count, kPaperListCapacity);
  if (!InList(position, count)) position = list.defaultIndex;
  if (!InList(position, count)) return false;
  *entry = list.entries[position];
  return true;
}

// Two separate checks are needed: the position against the model's list, then the entry found
// there against the paper table. A bad entry gives NULL and does not fall back on the default
// paper.
const PaperTableRow* PaperRow(const ModelCaps* caps, INT position) {
  int32_t entry = 0;
  if (!caps || !PaperEntry(caps->activePapers, position, &entry)) return nullptr;
  if (entry < 0 || entry >= kPaperTableRows) return nullptr;
  return &g_paperTable[entry];
}

// The record of the caps' model, found by its driver name (cut to its field).
const ModelRecord* RecordOf(const ModelCaps* caps) {
  if (!caps) return nullptr;
  constexpr int kChars = static_cast<int>(sizeof caps->driverName / sizeof(WCHAR));
  WCHAR name[kChars + 1] = {};
  std::memcpy(name, caps->driverName, sizeof caps->driverName);
  return FindModelRecord(name);
}

// Media rows belong to the model's record and not to a shared table, so the caps alone are not
// enough: the record is looked up by name and its own row count limits the entry.
const MediaTypeRow* MediaRow(const ModelCaps* caps, INT index) {
  int32_t entry = 0;
  if (!caps || !SourceEntry(caps->mediaTypes, index, &entry)) return nullptr;
  const ModelRecord* record = RecordOf(caps);
  if (!record) return nullptr;
  int rows = ListCount(record->mediaRowCount, kMediaTypeRowCapacity);
  if (entry < 0 || entry >= rows) return nullptr;
  return &record->mediaRows[entry];
}

// Returns the position in the list, not the table row. With bin entries {1, 0}, code 7 stands in
// row 0 and so gives position 1. Entries outside the table are skipped, and of duplicates the
// first wins.
INT FindCode(const SourceList& list, const SourceTableRow* table, int tableRows, INT code) {
  int count = ListCount(list.count, kSourceListCapacity);
  for (int i = 0; i < count; ++i) {
    int32_t row = list.entries[i];
    if (row >= 0 && row < tableRows && table[row].code == code) return i;
  }
  return -1;
}

bool IsQualityCode(INT quality) { return quality >= kQualityCodeFirst && quality <= -1; }
bool IsResolution(INT quality) { return quality == 300 || quality == 600 || quality == 1200; }

// The resolution row of a quality code, -1 when the model lacks it.
int QualityRow(const ModelCaps* caps, INT code) {
  if (!IsQualityCode(code)) return -1;
  // Code -4 reads qualityList[0] and code -1 reads qualityList[3]; the range test above keeps the
  // index within those four.
  int row = caps->qualityList[code - kQualityCodeFirst];
  return (row >= 0 && row < kResolutionRows) ? row : -1;
}

// The row of a code, falling back on the row of the default quality when
// the model lacks it; -1 when neither has one.
int QualityRowOrDefault(const ModelCaps* caps, INT code) {
  int row = QualityRow(caps, code);
  if (row >= 0) return row;
  return QualityRow(caps, GetDefaultQuality(caps));
}

// 2540 tenths of a millimetre are ten inches, or 3000 dots at 300 dpi; adding 1270, half the
// divisor, rounds sizes to the nearest dot. A width of 2100 gives 6301270 / 2540 = 2480. The
// product is formed in 64 bits so that it cannot overflow.
INT MmToDots(INT tenthMm) { return static_cast<INT>((static_cast<int64_t>(tenthMm) * 3000 + 1270) / 2540); }

// Keeps a DEVMODE number in a range where the scale products cannot overflow.
int64_t Bounded(int64_t value, int64_t limit) { return value < -limit ? -limit : (value > limit ? limit : value); }

// Reads a 32-bit field of the private DEVMODE part.
bool PrivateField(const DEVMODEW* dm, int offset, int32_t* value) {
  // All four bytes must lie inside the private part, whose length the DEVMODE states itself; a
  // shorter one leaves *value as it was. The part starts dmSize bytes into the structure, and
  // memcpy is used because that address need not be aligned.
  if (static_cast<int>(dm->dmDriverExtra) < offset + 4) return false;
  std::memcpy(value, reinterpret_cast<const BYTE*>(dm) + dm->dmSize + offset, 4);
  return true;
}
constexpr int kFitPaperSizeField = offsetof(PrivateDevMode, FitPaperSize);
constexpr int kPaperFlagsField = offsetof(PrivateDevMode, PaperFlags);
constexpr int kPosterColumnsField = offsetof(PrivateDevMode, PosterColumns);
constexpr int kPosterRowsField = offsetof(PrivateDevMode, PosterRows);
constexpr int kPosterFlagsField = offsetof(PrivateDevMode, PosterFlags);
constexpr int kOverlapWidthField = offsetof(PrivateDevMode, OverlapWidth);

// A paper's size in 300-dpi dots as the poster rule sees it: the DEVMODE's
// size for the variable and the user papers, else the printable area of
// the paper's row.
void PosterPaperDots(const DEVMODEW* dm, const ModelCaps* caps, INT code, INT* w, INT* l) {
  // -2 is the answer of UnlistedPaperRow for a paper outside the model's list, whose size is then
  // known from the DEVMODE alone. -1, the answer for code 0 when it is not listed, goes on to
  // GetPaperArea and there means the default paper.
  INT position = FindPaperIndex(caps, code);
  if (code == 256 || code == 263 || code == 264 || position == -2) {
    *w = MmToDots(dm->dmPaperWidth);
    *l = MmToDots(dm->dmPaperLength);
    return;
  }
  if (!GetPaperArea(caps, position, dm->dmOrientation, w, l)) *w = *l = 0;
}

// Appends text to the buffer, keeping room for the terminating zero.
void Append(LPWSTR buffer, INT bufferChars, INT* used, LPCWSTR text) {
  for (; *text && *used < bufferChars - 1; ++text) buffer[(*used)++] = *text;
  buffer[*used] = 0;
}

void CopyCut(LPWSTR buffer, INT bufferChars, const WCHAR* text, int textChars) {
  // textChars limits the read as well, because a name that fills its whole table field may have no
  // terminating zero.
  int i = 0;
  for (; i < bufferChars - 1 && i < textChars && text[i]; ++i) buffer[i] = text[i];
  buffer[i] = 0;
}

// Formats a variable paper name: "%s" and "%d" take the next of the two
// texts, "%%" writes '%'. FALSE for any other conversion or a third number;
// the buffer then holds whatever was written.
bool FormatPaperName(LPWSTR buffer, INT bufferChars, const WCHAR* format, int formatChars, LPCWSTR first,
                     LPCWSTR second) {
  INT used = 0;
  buffer[0] = 0;
  int taken = 0;
  for (int i = 0; i < formatChars && format[i]; ++i) {
    WCHAR one[2] = {format[i], 0};
    if (format[i] != u'%') {
      Append(buffer, bufferChars, &used, one);
      continue;
    }
    // A '%' at the very end reads as a conversion of 0 and so makes the format fail, without
    // reading past formatChars.
    WCHAR next = (i + 1 < formatChars) ? format[i + 1] : 0;
    ++i;
    if (next == u'%') {
      Append(buffer, bufferChars, &used, u"%");
    } else if (next == u's' || next == u'd') {
      if (taken >= 2) return false;
      Append(buffer, bufferChars, &used, taken == 0 ? first : second);
      ++taken;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// ---- Models and countries.

ModelCaps* GetModelCaps(LPCWSTR driverName) {
  if (!driverName) return nullptr;
  ModelRecord* record = FindModelRecord(driverName);
  if (!record) return nullptr;
  ModelCaps* caps = &record->caps;
  // The caps are those inside the shared record, not a copy, so clearing bit 0 and the work of
  // PrepareModelCaps stay visible to later lookups of the same model. Both run again on each call
  // and must bear repetition.
  caps->infoType = static_cast<uint16_t>(caps->infoType & ~1u);
  PrepareModelCaps(caps);
  return caps;
}

BOOL IsInchCountryCode(DWORD code) {
  switch (code) {
    case 1: case 2: case 51: case 52: case 54: case 56: case 57: case 58:
    case 591: case 593: case 595: case 598:
      return TRUE;
    default:
      return (code >= 501 && code <= 507) ? TRUE : FALSE;
  }
}

BOOL IsInchCountry(void) {
  WCHAR text[16] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, 16) <= 0) return FALSE;
  DWORD code = 0;
  // Stops at the first character that is not a digit; a text without leading digits leaves code 0,
  // which is not an inch country.
  for (int i = 0; i < 15 && text[i] >= u'0' && text[i] <= u'9'; ++i) code = code * 10 + (text[i] - u'0');
  return IsInchCountryCode(code);
}

// ---- Lookups by code.

INT FindBinIndex(const ModelCaps* caps, INT code) {
  return caps ? FindCode(caps->bins, g_binTable, kBinTableRows, code) : -1;
}

INT FindPaperTypeSourceIndex(const ModelCaps* caps, INT code) {
  return caps ? FindCode(caps->paperTypeSources, g_paperTypeSourceTable, kPaperTypeSourceRows, code) : -1;
}

// Three kinds of result: a list position, -1 without caps or for an unlisted code 0, and otherwise
// whatever the plug-in's UnlistedPaperRow says. The rules of the rendering plug-in answer -2
// there, so callers must not take every negative result for the same case.
INT FindPaperIndex(const ModelCaps* caps, INT code) {
  if (!caps) return -1;
  const PaperList& list = caps->activePapers;
  int count = ListCount(list.count, kPaperListCapacity);
  for (int i = 0; i < count; ++i) {
    int32_t row = list.entries[i];
    if (row >= 0 && row < kPaperTableRows && g_paperTable[row].code == code) return i;
  }
  if (code == 0) return -1;
  return UnlistedPaperRow(caps, code);
}

// The reverse of GetMediaTypeCode: the position returned is one that function accepts. Entries
// beyond the record's media rows are passed over.
INT FindMediaTypeIndex(const ModelCaps* caps, INT code) {
  if (!caps) return -1;
  const ModelRecord* record = RecordOf(caps);
  if (!record) return -1;
  int rows = ListCount(record->mediaRowCount, kMediaTypeRowCapacity);
  int count = ListCount(caps->mediaTypes.count, kSourceListCapacity);
  for (int i = 0; i < count; ++i) {
    int32_t row = caps->mediaTypes.entries[i];
    if (row >= 0 && row < rows && record->mediaRows[row].mediaCode == code) return i;
  }
  return -1;
}

// Tries the codes from -4 upwards, so when several qualities share a resolution the lowest code
// wins. If qualityList starts with rows 1 and 5, 1200 dpi gives code -3.
INT FindQualityCode(const ModelCaps* caps, INT dpi) {
  if (!caps) return -1;
  for (INT code = kQualityCodeFirst; code <= -1; ++code) {
    int row = QualityRow(caps, code);
    if (row >= 0 && kResolutionTable[row].dpi == dpi) return code;
  }
  return -1;
}

// ---- Lookups by position.

INT GetPaperCode(const ModelCaps* caps, INT row) {
  // The range is tested here because PaperRow would answer with the default paper; a position
  // outside the list must give 0 instead.
  if (!caps || !InList(row, ListCount(caps->activePapers.count, kPaperListCapacity))) return 0;
  const PaperTableRow* paper = PaperRow(caps, row);
  return paper ? paper->code : 0;
}

BOOL GetPaperSize(const ModelCaps* caps, INT row, INT* width, INT* length) {
  INT w = 0, l = 0;
  const PaperTableRow* paper = PaperRow(caps, row);
  if (paper) {
    w = paper->metricWidth;
    l = paper->metricLength;
    // A row without a metric size has it worked out from its size in 300-dpi dots, the reverse of
    // MmToDots: 2480 dots give (2480 * 2540 + 1500) / 3000 = 2100 tenths of a millimetre. One
    // nonzero metric side is enough to keep the stored pair.
    if (w == 0 && l == 0) {
      w = (paper->width * 2540 + 1500) / 3000;
      l = (paper->length * 2540 + 1500) / 3000;
    }
  }
  if (width) *width = w;
  if (length) *length = l;
  return paper ? TRUE : FALSE;
}

BOOL GetPaperArea(const ModelCaps* caps, INT row, INT orientation, INT* width, INT* length) {
  const PaperTableRow* paper = PaperRow(caps, row);
  // Orientation 1 takes the portrait area, and any other value the landscape one.
  const PaperArea* area = paper ? (orientation == 1 ? &paper->portrait : &paper->landscape) : nullptr;
  if (width) *width = area ? area->printableWidth : 0;
  if (length) *length = area ? area->printableLength : 0;
  return area ? TRUE : FALSE;
}

SourceMask GetPaperSourceMask(const ModelCaps* caps, INT row) {
  int32_t entry = 0;
  if (!caps || !PaperEntry(caps->activePapers, row, &entry)) return 0;
  // The paper's row number also indexes the record's source masks. That array has its own length,
  // so the entry is checked against it and not against the paper table.
  if (entry < 0 || entry >= kSourceMaskRows) return 0;
  const ModelRecord* record = RecordOf(caps);
  return record ? record->sourceMasks[entry] : 0;
}

INT GetPaperTypeSourceCode(const ModelCaps* caps, INT index) {
  int32_t row = 0;
  // Paper-type indexes start at kPaperTypeSourceBase, so the base comes off before the list is
  // read. An index below the base turns negative and gives the default paper type.
  if (!caps || !SourceEntry(caps->paperTypeSources, index - kPaperTypeSourceBase, &row)) return 0;
  return (row >= 0 && row < kPaperTypeSourceRows) ? g_paperTypeSourceTable[row].code : 0;
}

INT GetSourceCode(const ModelCaps* caps, INT index) {
  // Bins and paper types share one range of indexes, split at kPaperTypeSourceBase. A bin index
  // past the end of its list stays a bin and gives the default bin.
  if (index >= kPaperTypeSourceBase) return GetPaperTypeSourceCode(caps, index);
  int32_t row = 0;
  if (!caps || !SourceEntry(caps->bins, index, &row)) return 0;
  return (row >= 0 && row < kBinTableRows) ? g_binTable[row].code : 0;
}

INT GetDefaultSourceCode(const ModelCaps* caps) {
  if (!caps) return 0;
  int32_t row = 0;
  // The default bin counts only when its entry leads to a table row with a nonzero code; otherwise
  // the default paper type is used. Its index gets the base added because GetPaperTypeSourceCode
  // takes it off again.
  if (InList(caps->bins.defaultIndex, ListCount(caps->bins.count, kSourceListCapacity)) &&
      SourceEntry(caps->bins, caps->bins.defaultIndex, &row) && row >= 0 && row < kBinTableRows &&
      g_binTable[row].code != 0)
    return g_binTable[row].code;
  return GetPaperTypeSourceCode(caps, kPaperTypeSourceBase + caps->paperTypeSources.defaultIndex);
}

INT GetBinName(const ModelCaps* caps, INT index, LPWSTR buffer, INT bufferChars) {
  if (!buffer || bufferChars <= 0) return 0;
  buffer[0] = 0;
  int32_t row = 0;
  if (!caps || !SourceEntry(caps->bins, index, &row) || row < 0 || row >= kBinTableRows) return 0;
  CopyCut(buffer, bufferChars, g_binTable[row].name, kBinNameChars);
  // Counts the characters in the buffer, so the result is the length after any cut, without the
  // terminating zero.
  INT n = 0;
  while (buffer[n]) ++n;
  return n;
}

INT GetPaperTypeSourceName(const ModelCaps* caps, INT index, LPWSTR buffer, INT bufferChars) {
  if (!buffer || bufferChars <= 0) return 0;
  buffer[0] = 0;
  int32_t row = 0;
  if (!caps || !SourceEntry(caps->paperTypeSources, index - kPaperTypeSourceBase, &row) || row < 0 ||
      row >= kPaperTypeSourceRows)
    return 0;
  CopyCut(buffer, bufferChars, g_paperTypeSourceTable[row].name, kBinNameChars);
  INT n = 0;
  while (buffer[n]) ++n;
  return n;
}

INT GetSourceNameByCode(const ModelCaps* caps, INT code, LPWSTR buffer, INT bufferChars) {
  if (!buffer || bufferChars <= 0) return 0;
  buffer[0] = 0;
  if (code == 0) return 0;
  // Bins are searched before paper types, so a code found in both gets the bin's name. The base is
  // added to the paper-type position to turn it into the index the name function expects.
  const INT bin = FindBinIndex(caps, code);
  if (bin >= 0) return GetBinName(caps, bin, buffer, bufferChars);
  const INT type = FindPaperTypeSourceIndex(caps, code);
  if (type >= 0) return GetPaperTypeSourceName(caps, kPaperTypeSourceBase + type, buffer, bufferChars);
  return 0;
}

INT GetMediaTypeCode(const ModelCaps* caps, INT index) {
  const MediaTypeRow* row = MediaRow(caps, index);
  return row ? row->mediaCode : 0;
}

INT GetMediaTypeStringId(const ModelCaps* caps, INT index) {
  const MediaTypeRow* row = MediaRow(caps, index);
  return row ? row->stringId : 0;
}

SourceMask GetMediaTypeMask(const ModelCaps* caps, INT index) {
  const MediaTypeRow* row = MediaRow(caps, index);
  return row ? row->mask : 0;
}

// ---- Sizes, papers and qualities.

BOOL GetUserSizeRange(const ModelCaps* caps, int16_t range[kUserSizeItems]) {
  if (!range) return FALSE;
  // Zeroed before the model is looked up, so a FALSE result leaves a range of zeros and no old
  // values.
  std::memset(range, 0, sizeof(int16_t) * kUserSizeItems);
  const ModelRecord* record = RecordOf(caps);
  if (!record) return FALSE;
  // The finisher limits apply when the model has the A3 feature bit and its finisher is marked as
  // installed; either one alone leaves the free limits in force.
  bool finisher = (caps->modelFeatures & MODEL_FEATURE_A3_PRINTER) && (caps->finisherType & FINISHER_INSTALLED_BIT);
  int group = finisher ? kUserSizeFinisherPortrait : kUserSizeFreePortrait;
  std::memcpy(range, record->userSizeLimits.groups[group], sizeof(int16_t) * kUserSizeItems);
  return TRUE;
}

// Keeps a paper that is in the model's list and whose source mask has kTwoSidedSourceBit, and
// otherwise answers with the code of the default paper, or 0 when that default is not in the list.
// Without caps nothing can be checked, and the code comes back after the step for large codes: 300
// returns as 256.
INT ValidatePaperForModel(const ModelCaps* caps, INT paperCode) {
  if (paperCode > kUserPaperFirst) paperCode = 256;
  if (!caps) return paperCode;
  const PaperList& list = caps->activePapers;
  int count = ListCount(list.count, kPaperListCapacity);
  for (int i = 0; i < count; ++i) {
    int32_t row = list.entries[i];
    if (row >= 0 && row < kPaperTableRows && g_paperTable[row].code == paperCode) {
      if (GetPaperSourceMask(caps, i) & kTwoSidedSourceBit) return paperCode;
      // The first entry with this code decides; a duplicate further on with another mask is not
      // looked at.
      break;
    }
  }
  return GetPaperCode(caps, list.defaultIndex);
}

BOOL IsSpecialPaper(const ModelCaps* /*caps*/, INT paperCode, BOOL include256) {
  // Codes from kUserPaperFirst on are left to the plug-in's rules; those of the rendering plug-in
  // answer FALSE for all of them.
  if (paperCode >= kUserPaperFirst) {
    return IsSpecialUserPaper(paperCode);
  }
  switch (paperCode) {
    case 73: case 74: case 91: case 264: case 271:
      return TRUE;
    case 256:
      return include256 ? TRUE : FALSE;
    default:
      return FALSE;
  }
}

// The result is either a resolution or a quality code from -4 to -1, and callers must handle both
// forms. A stored value that is neither is replaced by its sign: -7 becomes -3, and 0 becomes 600.
INT GetDefaultQuality(const ModelCaps* caps) {
  const ModelRecord* record = RecordOf(caps);
  if (!record) return -3;
  INT stored = record->defaults.printQuality;
  if (IsResolution(stored) || IsQualityCode(stored)) return stored;
  return stored < 0 ? -3 : 600;
}

INT GetQualityResolution(const ModelCaps* caps, INT quality) {
  if (IsResolution(quality)) return quality;
  if (!caps) return 600;
  if (!IsQualityCode(quality)) {
    // The default may itself be a resolution, which is then the answer. Past this block quality is
    // certain to be a code, as the row lookup needs.
    quality = GetDefaultQuality(caps);
    if (IsResolution(quality)) return quality;
  }
  int row = QualityRowOrDefault(caps, quality);
  return row >= 0 ? kResolutionTable[row].dpi : 600;
}

INT GetQualityModeFlags(const ModelCaps* caps, INT quality, INT /*unused*/, INT codeForResolution) {
  if (!caps) return 0;
  // A resolution says nothing about mode flags, so the caller's codeForResolution stands in for
  // it. When that is no quality code either, the row of the default quality is used.
  INT code = IsQualityCode(quality) ? quality : codeForResolution;
  int row = QualityRowOrDefault(caps, code);
  return row >= 0 ? kResolutionTable[row].modeFlags : 0;
}

INT GetBasicQuality(const ModelCaps* caps) {
  if (!caps) return 600;
  // The answer has the same form as the model's default: a code when the default is a code,
  // otherwise a dpi value.
  if (IsQualityCode(GetDefaultQuality(caps))) {
    for (INT code = kQualityCodeFirst; code <= -1; ++code) {
      int row = QualityRow(caps, code);
      if (row >= 0 && kResolutionTable[row].modeFlags == 0) return code;
    }
    return -1;
  }
  // Searches from the end of the list, so the last entry with mode flags 0 wins: in a list that
  // ends with rows 1 and 5 the result is 1200, not 600.
  for (int i = kQualityListCapacity - 1; i >= 0; --i) {
    int row = caps->qualityList[i];
    if (row >= 0 && row < kResolutionRows && kResolutionTable[row].modeFlags == 0) return kResolutionTable[row].dpi;
  }
  return 600;
}

INT EstimateBandMemory(const ModelCaps* caps, INT memoryClass, INT dpi) {
  static constexpr INT kClassMemory[] = {3316, 11408, 19600, 35984};
  // A class outside 0 to 3 counts as class 0. Class 1 at 600 dpi gives 11408 - 320 = 11088, and
  // 180 more when the model lacks the resident-font feature or there are no caps.
  INT memory = (memoryClass >= 0 && memoryClass <= 3) ? kClassMemory[memoryClass] : kClassMemory[0];
  memory -= dpi == 300 ? 160 : (dpi == 600 ? 320 : 480);
  if (!caps || !(caps->modelFeatures & MODEL_FEATURE_RESIDENT_FONT)) memory += 180;
  return memory;
}

// Compares how large the poster's sheets, laid out upright and turned, come out against the page,
// and returns 1 for upright or 2 for turned. Without poster flag bit 0 nothing is measured and bit
// 1 alone chooses. A private part too short for the fields gives 1.
INT FitNupOrientation(const DEVMODEW* dm, const ModelCaps* caps) {
  int32_t posterFlags = 0, paperFlags = 0, fitPaper = 0, columns = 0, rows = 0, overlap = 0;
  if (!dm || !caps || !PrivateField(dm, kPosterFlagsField, &posterFlags)) return 1;
  if (!(posterFlags & 0x1)) return (posterFlags & 0x2) ? 1 : 2;
  if (!PrivateField(dm, kPaperFlagsField, &paperFlags) || !PrivateField(dm, kFitPaperSizeField, &fitPaper) ||
      !PrivateField(dm, kPosterColumnsField, &columns) || !PrivateField(dm, kPosterRowsField, &rows) ||
      !PrivateField(dm, kOverlapWidthField, &overlap))
    return 1;

  INT w = 0, l = 0;
  PosterPaperDots(dm, caps, dm->dmPaperSize, &w, &l);
  // a and b are the page's sides as the job's orientation places them, while w2 and l2 below stay
  // unturned and are those of the fit paper when paper flag bit 0 is set.
  int64_t a = dm->dmOrientation == 1 ? w : l;
  int64_t b = dm->dmOrientation == 1 ? l : w;
  INT w2 = w, l2 = l;
  if (paperFlags & 0x1) PosterPaperDots(dm, caps, fitPaper, &w2, &l2);
  // Both sides are divisors below; an unknown paper area arrives here as 0.
  if (a == 0 || b == 0) return 1;

  // With these limits the overlap term reaches about 100 * 1000000 * 1000000000 = 10^17, well
  // inside 64 bits. The overlap is converted from tenths of a millimetre to 300-dpi dots like the
  // paper sizes.
  int64_t x = Bounded(columns, 1000000), y = Bounded(rows, 1000000),
          v = Bounded((static_cast<int64_t>(overlap) * 3000 + 1270) / 2540, 1000000000);
  // Each value is a percentage of one page side; neighbouring sheets share an overlap, so x sheets
  // lose x - 1 of them. For a 2400 by 3300 portrait page on the same paper, one column, two rows
  // and no overlap, upright gives 100 and 200, turned 137 and 145.
  int64_t upright1 = 100 * (x * w2 - (x - 1) * v) / a, upright2 = 100 * (y * l2 - (y - 1) * v) / b;
  int64_t turned1 = 100 * (x * l2 - (x - 1) * v) / a, turned2 = 100 * (y * w2 - (y - 1) * v) / b;
  // The tighter side limits each layout. In the example above 100 stands against 137, so the
  // result is 2; equal values give 1.
  int64_t s1 = upright1 < upright2 ? upright1 : upright2;
  int64_t s2 = turned1 < turned2 ? turned1 : turned2;
  return s1 < s2 ? 2 : 1;
}

// ---- Names.

namespace {

// A paper name format's "%d" become "%s" ("%%" stays).
void MarkNumbersAsTexts(WCHAR* format) {
  for (int i = 0; i + 1 < kPaperNameChars && format[i]; ++i) {
    if (format[i] == u'%' && format[i + 1] == u'%') {
      // Steps over both signs of "%%", so that in "%%d" the second one is not taken for the start
      // of a "%d".
      ++i;
    } else if (format[i] == u'%' && format[i + 1] == u'd') {
      format[i + 1] = u's';
    }
  }
}

// buffer = a variable-size paper's name: format's number conversions take
// the width and the length (0.1 mm; millimetres with one decimal, or inches
// with two), the unit follows. The format as it is when it holds any other
// conversion.
void FormatSizedPaperName(LPWSTR buffer, INT bufferChars, const WCHAR* stored, INT width, INT length, BOOL inch) {
  // "%d" become "%s": the numbers go in as texts.
  WCHAR format[kPaperNameChars] = {};
  // Works on a copy, so the caller's stored text stays as it is. The loop stops one short of the
  // end, which leaves the last zero of the initializer in place.
  for (int i = 0; i + 1 < kPaperNameChars && stored[i]; ++i) format[i] = stored[i];
  MarkNumbersAsTexts(format);
  WCHAR first[NUMBER_TEXT_CHARS], second[NUMBER_TEXT_CHARS];
  if (inch) {
    // Tenths of a millimetre become hundredths of an inch, rounded: 2159 gives (2159000 + 1270) /
    // 2540 = 850, shown with two decimals as 8.50.
    FormatSignedFixedPoint(first, static_cast<LONG>((static_cast<int64_t>(width) * 1000 + 1270) / 2540), 2);
    FormatSignedFixedPoint(second, static_cast<LONG>((static_cast<int64_t>(length) * 1000 + 1270) / 2540), 2);
  } else {
    // The size is already in tenths of a millimetre, so it goes in unchanged with one decimal:
    // 2100 stands for 210.0.
    FormatSignedFixedPoint(first, width, 1);
    FormatSignedFixedPoint(second, length, 1);
  }
  if (!FormatPaperName(buffer, bufferChars, format, kPaperNameChars, first, second)) {
    // Overwrites the partly built name with the format text; no unit is added in this case.
    CopyCut(buffer, bufferChars, format, kPaperNameChars);
    return;
  }
  INT used = 0;
  while (buffer[used]) ++used;
  Append(buffer, bufferChars, &used, inch ? kInchUnitText : g_millimetreUnitText);
}

}  // namespace

const PaperTableRow* ListedPaperRow(const ModelCaps* caps, INT row) { return PaperRow(caps, row); }

void CopyPaperName(LPWSTR buffer, INT bufferChars, const WCHAR* text, int textChars) {
  CopyCut(buffer, bufferChars, text, textChars);
}

void FormatPaperNameWithSize(LPWSTR buffer, INT bufferChars, const WCHAR* stored, INT width, INT length, BOOL inch) {
  FormatSizedPaperName(buffer, bufferChars, stored, width, length, inch);
}

// Returns the paper's code, not the length of the name, and does so without a buffer too. A row
// outside the list gives the default paper's name and code; 0 with an empty name means no usable
// row. Width, length and inch matter for variable-size papers alone.
INT GetPaperName(const ModelCaps* caps, INT row, LPWSTR buffer, INT bufferChars, INT width, INT length,
                 BOOL inch) {
  // The const is cast away because a variable-size paper's name is rewritten in the shared table
  // below. A second pass finds no "%d" left, so repeated calls change nothing more.
  PaperTableRow* paper = const_cast<PaperTableRow*>(PaperRow(caps, row));
  if (!paper) {
    if (buffer && bufferChars > 0) buffer[0] = 0;
    return 0;
  }
  if (!buffer || bufferChars <= 0) return paper->code;
  if (!(paper->flags & PAPER_FLAG_VARIABLE_SIZE)) {
    CopyCut(buffer, bufferChars, paper->name, kPaperNameChars);
    return paper->code;
  }
  // The stored name's "%d" become "%s" once, in the table.
  MarkNumbersAsTexts(paper->name);
  FormatSizedPaperName(buffer, bufferChars, paper->name, width, length, inch);
  return paper->code;
}
