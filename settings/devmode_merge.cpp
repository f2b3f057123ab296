#include "settings/devmode_merge.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/base/text.h"
#include "settings/capability_lookups.h"
#include "settings/devmode_default.h"
#include "settings/global_tables.h"
#include "settings/model_database.h"
#include "settings/model_record.h"
#include "settings/plugin_rules.h"

namespace {

// Header offsets of the caller's DEVMODE, read before anything else.
constexpr DWORD kSizeFieldsEnd = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);

// The least private data of a DEVMODE whose private part is taken.
constexpr WORD kMinAcceptedDriverExtra = 664;

// Paper codes.
constexpr INT kCustomPaper = 256;
constexpr INT kVariablePaper263 = 263;
constexpr INT kVariablePaper264 = 264;
constexpr INT kFirstUserPaper = 276;
// A paper table row whose size the job gives (no size of its own).
constexpr int16_t kPaperSizeFromJob = 0x1;

// Output bins.
constexpr SHORT kFinisherUpperBin = 17;
constexpr SHORT kFinisherLowerBin = 18;

constexpr DWORD kPaperFlagsValid = 0x13;
constexpr SourceMask kFitPaperSourceBit = 0x200;

bool IsVariablePaper(INT code) {
  return code == kCustomPaper || code == kVariablePaper263 || code == kVariablePaper264;
}

template <typename T>
bool InRange(T value, long low, long high) {
  return static_cast<long>(value) >= low && static_cast<long>(value) <= high;
}

// Copies a name field into a terminated buffer of one more character.
template <size_t N>
void TerminatedCopy(const WCHAR (&field)[N], WCHAR (&out)[N + 1]) {
  std::memcpy(out, field, sizeof field);
  out[N] = 0;
}

// The merge of one call: the model, the caller's padded copy and what the
// steps hand on to each other.
struct Merge {
  const MergeRules* rules;  // what the plug-in the merge runs in does its own way
  DriverDevMode* working;
  DEVMODEW* wpub;
  PrivateDevMode* wpriv;
  ModelCaps* caps;
  const ModelRecord* record;
  DriverDevMode in;   // the caller's DEVMODE padded to 1732 bytes
  DWORD fields;       // the caller's dmFields
  bool privateTaken;  // the caller's private part was accepted
  WORD callerExtra;   // the caller's dmDriverExtra
  INT resolution;     // the resolution of the caller's dmPrintQuality
  INT modeFlags;      // with the printing checks: mode flags of that resolution's row
  int16_t range[kUserSizeItems];
  ModelCaps localCaps;  // the model's caps with this DEVMODE's finisher

  bool InsideUserRange(INT width, INT length) const {
    return width >= range[kUserSizeMinWidthMm10] && width <= range[kUserSizeMaxWidthMm10] &&
           length >= range[kUserSizeMinLengthMm10] && length <= range[kUserSizeMaxLengthMm10];
  }
  bool HasFeature(DWORD feature) const { return (caps->modelFeatures & feature) != 0; }
  bool FitToPage() const { return (wpriv->PaperFlags & PAPER_FIT_TO_PAGE) != 0; }
  // Was the caller's private field at this private offset handed over in
  // an accepted private part?
  bool TakenPrivate(size_t offset, size_t size) const {
    return privateTaken && offset + size <= callerExtra;
  }
  INT DefaultPaperRow() const { return caps->activePapers.defaultIndex; }
  INT DefaultPaperCode() const { return GetPaperCode(caps, DefaultPaperRow()); }
  void SetDefaultPaper() {
    INT width = 0, length = 0;
    GetPaperSize(caps, DefaultPaperRow(), &width, &length);
    wpub->dmPaperSize = static_cast<SHORT>(DefaultPaperCode());
    wpub->dmPaperWidth = static_cast<SHORT>(width);
    wpub->dmPaperLength = static_cast<SHORT>(length);
  }
  // A paper the model does not have is printed on the model's paper nearest
  // to it in size, as the platform's drivers choose: of the papers that
  // hold it whole, the one whose sides exceed its sides the least (in
  // either orientation); when none holds it, the one whose sides differ the
  // least. Its size is the shared paper table's, else the caller's width
  // and length; without a size, and on a model without a paper of a fixed
  // size, the model's default paper. (A user paper the model cannot take
  // gets the default paper.)
  void SetNearestPaper(INT code) {
    INT want[2] = {0, 0};
    for (int16_t r = 0; r < g_paperTableRows && r < kPaperTableRows; ++r) {
      const PaperTableRow& row = g_paperTable[r];
      if (row.code != code || (row.flags & kPaperSizeFromJob)) continue;
      want[0] = row.metricWidth ? row.metricWidth : (row.width * 2540 + 1500) / 3000;
      want[1] = row.metricLength ? row.metricLength : (row.length * 2540 + 1500) / 3000;
      break;
    }
    if (want[0] <= 0 || want[1] <= 0) {
      want[0] = in.Public.dmPaperWidth;
      want[1] = in.Public.dmPaperLength;
    }
    if (want[1] < want[0]) std::swap(want[0], want[1]);
    INT best = -1;
    bool bestHolds = false;
    INT bestExcess = 0, bestArea = 0;
    const INT count = caps->activePapers.count < 0 ? 0 : caps->activePapers.count;
    for (INT i = 0; want[0] > 0 && i < count && i < kPaperListCapacity; ++i) {
      const INT paper = GetPaperCode(caps, i);
      if (IsVariablePaper(paper)) continue;
      INT side[2] = {0, 0};
      if (!GetPaperSize(caps, i, &side[0], &side[1]) || side[0] <= 0 || side[1] <= 0) continue;
      if (side[1] < side[0]) std::swap(side[0], side[1]);
      const bool holds = side[0] >= want[0] && side[1] >= want[1];
      const INT excess = std::max(std::abs(side[0] - want[0]), std::abs(side[1] - want[1]));
      const INT area = side[0] * side[1];
      if (best < 0 || (holds && !bestHolds) ||
          (holds == bestHolds && (excess < bestExcess || (excess == bestExcess && area < bestArea)))) {
        best = i, bestHolds = holds, bestExcess = excess, bestArea = area;
      }
    }
    if (best < 0) {
      SetDefaultPaper();
      return;
    }
    INT width = 0, length = 0;
    GetPaperSize(caps, best, &width, &length);
    wpub->dmPaperSize = static_cast<SHORT>(GetPaperCode(caps, best));
    wpub->dmPaperWidth = static_cast<SHORT>(width);
    wpub->dmPaperLength = static_cast<SHORT>(length);
  }
  // The custom size in UserPaperWidth and UserPaperLength: the shorter side
  // as the width, unless the model keeps wide user papers as they are.
  void StoreUserSize(INT width, INT length) {
    if (!HasFeature(MODEL_FEATURE_WIDE_USER_DEFINE_PAPER) && width > length) {
      INT t = width;
      width = length;
      length = t;
    }
    wpriv->UserPaperWidth = static_cast<SHORT>(width);
    wpriv->UserPaperLength = static_cast<SHORT>(length);
  }

  void PadCallers(const DEVMODEW* callers, DWORD bytes);
  bool AcceptsPrivatePart() const;
  void TakePrivateAndForm(DWORD bytes);
  void CheckLayoutAndOptions();
  void MergeDuplex();
  void MergeOrientationAndCopies();
  void MergeQuality();
  void MergePaper();
  void CheckBookletAndTwoSided();
  void MergeCustomSize();
  void MergeSource();
  void MergeScale();
  void MergeColorAndCollate();
  void CheckPrivateFields();
  void CheckQualityForLength();
  void AgreeWithModel();
};

// Step 1. Only the bytes inside both the buffer and the caller's sizes are
// read; a public part shorter than 220 bytes leaves the later public fields
// zero, and private bytes are copied only after a 220-byte public part.
void Merge::PadCallers(const DEVMODEW* callers, DWORD bytes) {
  std::memset(&in, 0, sizeof in);
  const BYTE* src = reinterpret_cast<const BYTE*>(callers);
  WORD size = 0, extra = 0;
  bool sizesKnown = bytes >= kSizeFieldsEnd;
  if (sizesKnown) {
    std::memcpy(&size, src + offsetof(DEVMODEW, dmSize), sizeof size);
    std::memcpy(&extra, src + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
  }
  DWORD claimed = static_cast<DWORD>(size) + extra;
  DWORD avail = sizesKnown ? (bytes < claimed ? bytes : claimed) : bytes;
  DWORD publicBytes = avail;
  if (sizesKnown && publicBytes > size) publicBytes = size;
  if (publicBytes > kPublicDevModeSize) publicBytes = kPublicDevModeSize;
  std::memcpy(&in.Public, src, publicBytes);
  if (sizesKnown && size == kPublicDevModeSize && avail > kPublicDevModeSize) {
    DWORD privateBytes = avail - kPublicDevModeSize;
    if (privateBytes > kPrivateDevModeSize) privateBytes = kPrivateDevModeSize;
    std::memcpy(&in.Private, src + kPublicDevModeSize, privateBytes);
  }
  // The copy's header carries the caller's sizes.
  in.Public.dmSize = size;
  in.Public.dmDriverExtra = extra;
  callerExtra = extra;
  fields = in.Public.dmFields;
}

// Step 3's test: a DEVMODE of this driver and version with at least 664
// bytes of private data, all of them handed over.
bool Merge::AcceptsPrivatePart() const {
  if (in.Public.dmSize != kPublicDevModeSize || in.Public.dmDriverExtra < kMinAcceptedDriverExtra) return false;
  if (in.Public.dmSpecVersion != kDriverDevModeSpecVersion ||
      in.Public.dmDriverVersion != kDriverDevModeDriverVersion)
    return false;
  WCHAR theirs[kDriverNameChars + 1], ours[kDriverNameChars + 1];
  TerminatedCopy(in.Private.DriverName, theirs);
  TerminatedCopy(wpriv->DriverName, ours);
  return rules->compareDriverNames(theirs, ours) == 0;
}

// Steps 3 and 4.
void Merge::TakePrivateAndForm(DWORD bytes) {
  DWORD claimed = static_cast<DWORD>(in.Public.dmSize) + in.Public.dmDriverExtra;
  privateTaken = bytes >= kSizeFieldsEnd && claimed <= bytes && AcceptsPrivatePart();
  if (privateTaken) {
    DWORD count = wpub->dmDriverExtra < in.Public.dmDriverExtra ? wpub->dmDriverExtra : in.Public.dmDriverExtra;
    if (count > kPrivateDevModeSize) count = kPrivateDevModeSize;
    // The driver name stays as this driver spells it: the model lookups
    // compare only a-z against A-Z, the acceptance may fold more.
    WCHAR ownName[kDriverNameChars];
    std::memcpy(ownName, wpriv->DriverName, sizeof ownName);
    std::memcpy(wpriv, &in.Private, count);
    std::memcpy(wpriv->DriverName, ownName, sizeof ownName);
    // Every text taken ends inside its field.
    wpriv->JobName[kJobNameChars - 1] = 0;
    wpriv->JobNamePrevious[kJobNameChars - 1] = 0;
  }
  std::memcpy(wpub->dmFormName, in.Public.dmFormName, sizeof wpub->dmFormName);
  wpub->dmFormName[CCHFORMNAME - 1] = 0;
  wpub->dmLogPixels = in.Public.dmLogPixels;
  wpub->dmBitsPerPel = in.Public.dmBitsPerPel;
  wpub->dmPelsWidth = in.Public.dmPelsWidth;
  wpub->dmPelsHeight = in.Public.dmPelsHeight;
  wpub->dmDisplayFlags = in.Public.dmDisplayFlags;
  wpub->dmDisplayFrequency = in.Public.dmDisplayFrequency;
}

// Step 6.
void Merge::CheckLayoutAndOptions() {
  if (!InRange(wpriv->LayoutMode, 0, 2)) wpriv->LayoutMode = 0;
  if (wpriv->PaperFlags & ~kPaperFlagsValid) wpriv->PaperFlags = 0;
  wpriv->DeviceOption = static_cast<WORD>(wpriv->DeviceOption & DEVICE_OPTION_VALID_BITS);
  // The user-size limits follow the finisher (on A3 models). The finisher
  // is this DEVMODE's, so it goes into the merge's own copy of the caps,
  // which every later lookup of the merge reads (the user papers' range
  // checks included): the shared caps serve every other DEVMODE and device
  // of the process and are not changed.
  localCaps = *caps;
  if (wpriv->DeviceOption & DEVICE_OPTION_FINISHER)
    localCaps.finisherType = static_cast<uint16_t>(localCaps.finisherType | FINISHER_INSTALLED_BIT);
  else
    localCaps.finisherType = static_cast<uint16_t>(localCaps.finisherType & ~FINISHER_INSTALLED_BIT);
  caps = &localCaps;
  GetUserSizeRange(caps, range);
}

// Step 7.
void Merge::MergeDuplex() {
  if (wpriv->DeviceOption & DEVICE_OPTION_DUPLEX) {
    wpub->dmFields |= DM_DUPLEX;
    if (!InRange(in.Public.dmDuplex, DMDUP_SIMPLEX, DMDUP_HORIZONTAL))
      wpub->dmDuplex = DMDUP_SIMPLEX;
    else if (fields & DM_DUPLEX)
      wpub->dmDuplex = in.Public.dmDuplex;
  } else {
    wpub->dmFields &= ~static_cast<DWORD>(DM_DUPLEX);
    if (wpriv->DuplexActive == 0) {
      wpub->dmDuplex = DMDUP_SIMPLEX;
    } else if (TakenPrivate(offsetof(PrivateDevMode, DuplexActive), sizeof(SHORT)) &&
               InRange(in.Public.dmDuplex, DMDUP_SIMPLEX, DMDUP_HORIZONTAL)) {
      // The driver's own DEVMODE of a manual two-sided job: its binding
      // comes with it (the stored DEVMODE carries no DM_DUPLEX without
      // the unit).
      wpub->dmDuplex = in.Public.dmDuplex;
    }
  }
}

// Steps 8 and 9.
void Merge::MergeOrientationAndCopies() {
  if (fields & DM_ORIENTATION) {
    SHORT o = in.Public.dmOrientation;
    wpub->dmOrientation = (o == DMORIENT_PORTRAIT || o == DMORIENT_LANDSCAPE) ? o : SHORT{DMORIENT_PORTRAIT};
  }
  if (fields & DM_COPIES) {
    SHORT copies = in.Public.dmCopies;
    wpub->dmCopies = copies < 1 ? SHORT{1} : (copies > 999 ? SHORT{999} : copies);
  }
  if (!InRange(wpriv->BlankPaperSkip, 0, 1)) wpriv->BlankPaperSkip = 0;
}

// Step 10, whatever the caller's dmFields say.
void Merge::MergeQuality() {
  const INT defaultQuality = GetDefaultQuality(caps);
  const SHORT q = in.Public.dmPrintQuality;
  if (defaultQuality < 0) {
    bool known = InRange(q, -4, -1) && InRange(caps->qualityList[q + 4], 0, kResolutionRows - 1);
    if (!known) {
      wpub->dmPrintQuality = static_cast<SHORT>(defaultQuality);
      return;
    }
    SHORT taken = q;
    if (taken == -4 && caps->resHighOnly == 1 && wpriv->UiQuality != -4) taken = -3;
    wpub->dmPrintQuality = taken;
    return;
  }
  switch (q) {
    case 150:
    case 300:
      wpub->dmPrintQuality = q;
      wpriv->UiQuality = -1;
      break;
    case 600:
    case 1200: {
      wpub->dmPrintQuality = static_cast<SHORT>(q == 600 ? 600 : defaultQuality);
      // The user's code of the high resolutions is kept (a caller's own code
      // only from an accepted private part).
      if (InRange(wpriv->UiQuality, -4, -2)) {
        if (TakenPrivate(offsetof(PrivateDevMode, UiQuality), sizeof(SHORT)) &&
            InRange(in.Private.UiQuality, -4, -2))
          wpriv->UiQuality = in.Private.UiQuality;
      } else {
        wpriv->UiQuality = -2;
      }
      break;
    }
    case -4:
    case -3:
    case -2:
      wpub->dmPrintQuality = 600;
      wpriv->UiQuality = q;
      break;
    case -1:
      wpub->dmPrintQuality = 300;
      wpriv->UiQuality = -1;
      break;
    default:
      wpub->dmPrintQuality = static_cast<SHORT>(defaultQuality);
      break;
  }
}

// Step 11, only when the caller marks DM_PAPERSIZE; step 12 follows it.
void Merge::MergePaper() {
  const INT code = in.Public.dmPaperSize;
  const INT row = FindPaperIndex(caps, code);
  if (row >= 0) {
    wpub->dmPaperSize = static_cast<SHORT>(code);
    if (IsVariablePaper(code)) {
      INT width = in.Public.dmPaperWidth, length = in.Public.dmPaperLength;
      if (!InsideUserRange(width, length)) GetPaperSize(caps, DefaultPaperRow(), &width, &length);
      wpub->dmPaperWidth = static_cast<SHORT>(width);
      wpub->dmPaperLength = static_cast<SHORT>(length);
      StoreUserSize(width, length);
    } else {
      INT width = 0, length = 0;
      GetPaperSize(caps, row, &width, &length);
      wpub->dmPaperWidth = static_cast<SHORT>(width);
      wpub->dmPaperLength = static_cast<SHORT>(length);
    }
    if (rules->checksForPrinting) {
      // Papers that the model prints only scaled onto another sheet.
      if (!HasFeature(MODEL_FEATURE_A3_PRINTER) && !FitToPage() &&
          (GetPaperSourceMask(caps, row) & kFitPaperSourceBit))
        wpriv->PaperFlags |= PAPER_FIT_TO_PAGE;
    }
  } else if (row == -2 && code >= kFirstUserPaper) {
    if (!rules->userPaperSize) {
      // No user paper table here: the caller's size is taken.
      INT width = in.Public.dmPaperWidth, length = in.Public.dmPaperLength;
      if (!HasFeature(MODEL_FEATURE_WIDE_USER_DEFINE_PAPER) && width > length) {
        INT t = width;
        width = length;
        length = t;
      }
      wpub->dmPaperSize = static_cast<SHORT>(code);
      wpub->dmPaperWidth = static_cast<SHORT>(width);
      wpub->dmPaperLength = static_cast<SHORT>(length);
    } else {
      int16_t size[2] = {0, 0};
      if (rules->userPaperSize(caps, code, size)) {
        wpub->dmPaperSize = static_cast<SHORT>(code);
        wpub->dmPaperWidth = size[0];
        wpub->dmPaperLength = size[1];
      } else {
        SetDefaultPaper();
      }
      StoreUserSize(wpub->dmPaperWidth, wpub->dmPaperLength);
    }
  } else if (code >= kFirstUserPaper) {
    // A user paper the table lacks, or one outside the model's range.
    SetDefaultPaper();
  } else {
    SetNearestPaper(code);
  }
  CheckBookletAndTwoSided();
}

// Step 12.
void Merge::CheckBookletAndTwoSided() {
  if (wpriv->LayoutMode == LAYOUT_MODE_BOOKLET) {
    if (!FitToPage() && ValidatePaperForModel(caps, wpub->dmPaperSize) != wpub->dmPaperSize)
      wpriv->PaperFlags |= PAPER_FIT_TO_PAGE;
    if (FitToPage()) {
      INT valid = ValidatePaperForModel(caps, wpriv->FitPaperSize);
      if (valid != wpriv->FitPaperSize) {
        wpriv->FitPaperSize = valid;
        wpriv->PaperFlags &= ~PAPER_OUTPUT_SPECIAL;
      }
    }
    return;
  }
  if (wpub->dmDuplex == DMDUP_SIMPLEX) return;
  INT paper = FitToPage() ? wpriv->FitPaperSize : wpub->dmPaperSize;
  if (paper > kFirstUserPaper) paper = kCustomPaper;
  if (!(GetPaperSourceMask(caps, FindPaperIndex(caps, paper)) & kTwoSidedSourceBit))
    wpub->dmDuplex = DMDUP_SIMPLEX;
}

// Step 13.
void Merge::MergeCustomSize() {
  if (wpub->dmPaperSize == kCustomPaper)
    wpub->dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
  else
    wpub->dmFields &= ~static_cast<DWORD>(DM_PAPERWIDTH | DM_PAPERLENGTH);
  if ((fields & (DM_PAPERWIDTH | DM_PAPERLENGTH)) && wpub->dmPaperSize == kCustomPaper &&
      InsideUserRange(in.Public.dmPaperWidth, in.Public.dmPaperLength)) {
    wpub->dmPaperWidth = in.Public.dmPaperWidth;
    wpub->dmPaperLength = in.Public.dmPaperLength;
  }
}

// Step 14.
void Merge::MergeSource() {
  if (!(fields & DM_DEFAULTSOURCE)) return;
  INT source = in.Public.dmDefaultSource;
  if (FindBinIndex(caps, source) < 0 && FindPaperTypeSourceIndex(caps, source) < 0) {
    if (source == SOURCE_MANUAL && FindBinIndex(caps, SOURCE_FRONT_TRAY) >= 0)
      source = SOURCE_FRONT_TRAY;
    else
      source = GetDefaultSourceCode(caps);
  }
  wpub->dmDefaultSource = static_cast<SHORT>(source);
}

// Step 15 and 16 (ZoomIndex follows dmScale in step 19).
void Merge::MergeScale() {
  if (fields & DM_SCALE) {
    SHORT scale = in.Public.dmScale;
    if (scale != 0) wpub->dmScale = scale < 25 ? SHORT{25} : (scale > 400 ? SHORT{400} : scale);
    wpub->dmFields |= DM_SCALE;
  } else {
    wpub->dmFields &= ~static_cast<DWORD>(DM_SCALE);
  }
  if ((fields & DM_TTOPTION) && !InRange(in.Public.dmTTOption, DMTT_BITMAP, DMTT_DOWNLOAD_OUTLINE))
    wpub->dmTTOption = DMTT_DOWNLOAD;
}

// Steps 17 and 18.
void Merge::MergeColorAndCollate() {
  if (fields & DM_COLOR) {
    if (HasFeature(MODEL_FEATURE_MONOCHROME)) {
      wpub->dmColor = DMCOLOR_MONOCHROME;
      wpriv->ColorModeKind = 0;
      wpriv->ColorOn = 0;
    } else if (in.Public.dmColor == DMCOLOR_MONOCHROME || in.Public.dmColor == DMCOLOR_COLOR) {
      wpub->dmColor = in.Public.dmColor;
      if (wpriv->ColorOn == 0 && in.Public.dmColor == DMCOLOR_COLOR) {
        wpriv->ColorOn = 1;
        wpriv->ColorModeKind = 3;
      } else if (wpriv->ColorOn == 1 && in.Public.dmColor == DMCOLOR_MONOCHROME) {
        wpriv->ColorModeKind = 0;
        wpriv->ColorOn = 0;
      }
    }
  }
  // The collate field the caller set is what the job does: the private
  // flag (which the property sheets keep equal to it) never turns an
  // application's uncollated copies into collated ones.
  if ((fields & DM_COLLATE) && InRange(in.Public.dmCollate, 0, 1)) {
    wpub->dmCollate = in.Public.dmCollate;
    wpriv->Collate = in.Public.dmCollate;
  }
  if (fields & DM_YRESOLUTION) wpub->dmYResolution = in.Public.dmYResolution;
}

// Step 19: every private field into its valid values, in the order of the
// record (a rule that reads another field runs after that field's check).
void Merge::CheckPrivateFields() {
  PrivateDevMode& p = *wpriv;

  if (!InRange(p.NupIndex, 0, 6)) p.NupIndex = 0;
  static constexpr LONG kNupGrid[7][3] = {{1, 1, 1}, {2, 1, 2}, {4, 2, 2}, {6, 2, 3},
                                          {8, 2, 4}, {9, 3, 3}, {16, 4, 4}};
  p.PagesPerSheet = kNupGrid[p.NupIndex][0];
  p.NupRows = kNupGrid[p.NupIndex][1];
  p.NupColumns = kNupGrid[p.NupIndex][2];
  if (p.NupOrder & ~0x000F000Fu) p.NupOrder = 0x20001;
  if (!InRange(p.PageBorder, 0, 5)) p.PageBorder = 1;
  {
    LONG s = p.BookletSignature;
    if (s != -1 && !InRange(s, 1, 4)) p.BookletSignature = -1;
  }
  if (p.LayoutFlags & ~0x80000037u) p.LayoutFlags = 0;

  // Poster.
  if (!InRange(p.PosterColumns, 0, 4)) p.PosterColumns = 2;
  if (!InRange(p.PosterRows, 0, 4)) p.PosterRows = 2;
  if (p.PosterFlags & ~0x8000000Fu) p.PosterFlags = 0x8000000Fu;
  if (static_cast<DWORD>(p.RegistMarkColor) > 0x00FFFFFFu)
    p.RegistMarkColor = static_cast<LONG>(static_cast<DWORD>(p.RegistMarkColor) & 0x00FFFFFFu);
  if (!InRange(p.OverlapWidth, 0, 200)) p.OverlapWidth = 0;
  if (!InRange(p.PosterSize, 0, 3)) p.PosterSize = 0;
  static constexpr LONG kPosterTiles[4] = {2, 4, 9, -1};
  p.PosterTiles = kPosterTiles[p.PosterSize];
  if (p.PosterFlags & POSTER_DIRECTION_AUTO) {
    bool upright = wpub->dmSize == kPublicDevModeSize && wpub->dmDriverExtra <= kPrivateDevModeSize &&
                   FitNupOrientation(wpub, caps) == 1;
    if (upright)
      p.PosterFlags |= POSTER_DIRECTION_PORTRAIT;
    else
      p.PosterFlags &= ~static_cast<DWORD>(POSTER_DIRECTION_PORTRAIT);
  }
  if (rules->checksForPrinting) {
    if (p.LayoutMode == LAYOUT_MODE_POSTER) wpub->dmDuplex = DMDUP_SIMPLEX;
  }

  if (!InRange(p.Reserved400, 0, 1)) p.Reserved400 = 0;
  {
    BYTE low = static_cast<BYTE>(p.Dizaling & 0xFF), high = static_cast<BYTE>(p.Dizaling >> 8);
    if (low > 3) low = 1;
    if (high > 5 && high < 0xFD) high = 0xFD;
    p.Dizaling = static_cast<WORD>(high << 8 | low);
  }
  if (!InRange(p.MonoBrightness, 0, 255)) p.MonoBrightness = 128;
  p.PageTurn = static_cast<WORD>(p.PageTurn & 7);
  if (!InRange(p.Reserved426, 0, 4)) p.Reserved426 = 1;
  p.Reserved428 = 0;
  p.ColorOptions = static_cast<SHORT>(p.ColorOptions & 3);
  if (!InRange(p.MonoContrast, 0, 255)) p.MonoContrast = 128;
  if (!InRange(p.Reserved434, 0, 2)) p.Reserved434 = 2;
  if (!InsideUserRange(p.UserPaperWidth, p.UserPaperLength)) {
    p.UserPaperWidth = 2100;
    p.UserPaperLength = 2970;
  }
  // The zoom preset always follows dmScale, whether the scale came from the
  // caller or stayed, so an accepted private part cannot bring an index
  // that names another scale or none at all.
  p.ZoomIndex = 6;
  for (SHORT i = 0; i < 6; ++i)
    if (kZoomPresets[i] == wpub->dmScale) {
      p.ZoomIndex = i;
      break;
    }
  if (!InRange(p.HbrMode, 0, 4)) p.HbrMode = 0;
  p.Reserved448 = 1;
  if (FindPaperIndex(caps, kVariablePaper264) < 0) p.UserDefPaperKind = 0;
  if (!InRange(p.Reserved452, 0, 1) || resolution >= 600) p.Reserved452 = 0;
  if (!InRange(p.Reserved454, 0, 2)) p.Reserved454 = 1;
  if (p.PrintDensity == 0 || !InRange(p.PrintDensity, -5, 5)) p.PrintDensity = -3;
  if (!InRange(p.Reserved460, 0, 1)) p.Reserved460 = 0;
  {
    WORD w = p.Reserved462;
    BYTE low = static_cast<BYTE>(w & 0xFF), high = static_cast<BYTE>(w >> 8);
    if (low > 3) low = 1;
    if (high != 1) high = 0;
    p.Reserved462 = static_cast<WORD>(high << 8 | low);
  }
  p.Reserved468 = 0;
  if (!InRange(p.TonerSave, 0, 2)) p.TonerSave = 0;
  if (p.WmFlags & ~0x0103u) {
    p.WmFlags = 0;
    p.Reserved474 = 0;
  }
  if (!InRange(p.Reserved798, 0, 3)) p.Reserved798 = 0;
  if (!InRange(p.Reserved800, 0, 17)) p.Reserved800 = 0;
  if (!InRange(p.Reserved802, 0, 17)) p.Reserved802 = 0;
  if (!InRange(p.LandscapeRotate, 0, 1)) p.LandscapeRotate = 1;
  if (!InRange(p.PrintMode, 0, 1)) p.PrintMode = 1;
  if (!InRange(p.FontSubstitutionOn, 0, 1)) p.FontSubstitutionOn = HasFeature(MODEL_FEATURE_FONT_SUBSTITUTION) ? 1 : 0;
  if (!InRange(p.BandWidth, 0, 300)) p.BandWidth = 0;
  if (!InRange(p.BandWidthNup, 0, 300)) p.BandWidthNup = 0;
  if (!InRange(p.BandWidthBooklet, 0, 300)) p.BandWidthBooklet = 0;
  if (!InRange(p.ColorOn, 0, 1)) p.ColorOn = 1;
  if (!InRange(p.ColorBlackMode, 0, 1)) p.ColorBlackMode = 1;
  if (!InRange(p.Reserved906, 0, 1)) p.Reserved906 = 0;
  if (!InRange(p.AutoColorFlag, 0, 1)) p.AutoColorFlag = 1;
  if (!InRange(p.Halftone, 0, 2)) p.Halftone = 0;
  if (!InRange(p.ColorAdjustOn, 0, 1)) p.ColorAdjustOn = 0;
  if (!InRange(p.ColorAdjustMode, 0, 3)) p.ColorAdjustMode = 0;
  if (!InRange(p.ColorAdjustOption, 0, 4)) p.ColorAdjustOption = 0;
  if (!InRange(p.CcmSettingKind, 0, 1)) p.CcmSettingKind = 0;
  if (!InRange(p.CcmSettingId, 0, 100)) p.CcmSettingId = 0;
  if (!InRange(p.ColorBrightness, -100, 100)) p.ColorBrightness = 0;
  if (!InRange(p.ColorContrast, -100, 100)) p.ColorContrast = 0;
  if (!InRange(p.LayoutExtraOption, 0, 1)) p.LayoutExtraOption = 0;
  if (!InRange(p.Reserved928, 0, 1)) p.Reserved928 = 0;
  if (!InRange(p.JobType, 0, 2)) p.JobType = 0;
  if (p.OutputBin != 0 && p.OutputBin != 1 && p.OutputBin != kFinisherUpperBin && p.OutputBin != kFinisherLowerBin)
    p.OutputBin = 0;
  p.SourceOption = static_cast<WORD>(p.SourceOption & 0x107);
  if (!InRange(p.ColorModeKind, 0, 3)) p.ColorModeKind = 3;
  if (rules->checksForPrinting) {
    if (p.ColorModeKind == 3) {
      p.ColorBrightness = 0;
      p.ColorContrast = 0;
    }
  }
  if (p.JobTypeOption > 7) p.JobTypeOption &= 7;
  if (!InRange(p.OverlayMode, 0, 2)) p.OverlayMode = 0;
  if (!InRange(p.ColorTableOption, 0, 1)) p.ColorTableOption = 1;
  p.Collate = wpub->dmCollate == DMCOLLATE_TRUE ? 1 : 0;
  if (!InRange(p.ColorProcessMode, 0, 3)) p.ColorProcessMode = 0;
  if (!InRange(p.ImageThinOut, 33, 100)) p.ImageThinOut = 100;
  if (!InRange(p.PortDirect, 0, 1)) p.PortDirect = HasFeature(MODEL_FEATURE_REVERSE_PORTRAIT) ? 1 : 0;
  if (p.DetailFlags & 0x7704u) p.DetailFlags = 0x8018;
  if (p.RenderFlags & ~static_cast<WORD>(RENDER_VALID_BITS)) p.RenderFlags = HasFeature(MODEL_FEATURE_MKK) ? 1 : 0;
  UpdateColorModeFlags(wpriv);
  if (!InRange(p.DetailValue, 0, 999)) p.DetailValue = 2;
  if (static_cast<WORD>(p.OverPrint) > 3) p.OverPrint = 0;
  if (p.FinishingFlags & ~0x03330001u) p.FinishingFlags = 0;
  if (!InRange(p.ColorDensity, 0, 1)) p.ColorDensity = 0;
  if (!InRange(p.SuperColor, 0, 1)) p.SuperColor = 0;

  if (rules->checksForPrinting) CheckQualityForLength();
}

// A job being printed: a page longer than the model's high-resolution limit
// is printed at the basic quality.
void Merge::CheckQualityForLength() {
  if (modeFlags == 0 || !record) return;
  const INT maxLength = record->userSizeLimits.groups[kUserSizeDpiChangePortrait][kUserSizeMaxLengthMm10];
  const bool code = InRange(wpub->dmPrintQuality, -4, -1);
  if (!FitToPage() && wpub->dmPaperLength > maxLength)
    wpub->dmPrintQuality = static_cast<SHORT>(code ? GetBasicQuality(caps) : 600);
  if (wpriv->LayoutMode == LAYOUT_MODE_POSTER) {
    INT paper = FitToPage() ? wpriv->FitPaperSize : wpub->dmPaperSize;
    INT row = FindPaperIndex(caps, paper);
    INT length = 0;
    if (row >= 0) {
      GetPaperSize(caps, row, nullptr, &length);
    } else if (paper == wpub->dmPaperSize) {
      // A paper without a row of the model: the DEVMODE's own length.
      length = wpub->dmPaperLength;
    }
    if (length > maxLength)
      wpub->dmPrintQuality = static_cast<SHORT>(InRange(wpub->dmPrintQuality, -4, -1) ? -1 : 600);
  }
}

// Step 20.
void Merge::AgreeWithModel() {
  PrivateDevMode& p = *wpriv;

  // 1. The paper in effect; a user paper counts as the driver paper of its kind.
  INT paper = FitToPage() ? p.FitPaperSize : wpub->dmPaperSize;
  if (paper >= kFirstUserPaper) {
    if (!rules->userPaperKind) {
      paper = kCustomPaper;
    } else {
      // A paper the table does not hold counts as of kind 0.
      int16_t kind = rules->userPaperKind(caps, paper);
      paper = kind != 0 ? kVariablePaper264 : kCustomPaper;
      p.UserDefPaperKind = kind != 0 ? 1 : 0;
    }
  }

  // 2. The masks of the paper and of the media type.
  const SourceMask paperMask = GetPaperSourceMask(caps, FindPaperIndex(caps, paper));
  SourceMask mediaMask = GetMediaTypeMask(caps, FindMediaTypeIndex(caps, p.MediaType & 0xF));

  // 3, 4. The source must suit the paper, the media type the source.
  SourceMask source = SourceBit(wpub->dmDefaultSource);
  if (!(paperMask & source)) {
    wpub->dmDefaultSource = SOURCE_FRONT_TRAY;
    source = SourceBit(SOURCE_FRONT_TRAY);
  }
  if (!(mediaMask & source)) {
    p.MediaType = 0;
    mediaMask = GetMediaTypeMask(caps, FindMediaTypeIndex(caps, 0));
  }

  // 5. The output bin.
  SourceMask bin = OutputBinBit(p.OutputBin);
  if (!(paperMask & bin) || !(mediaMask & bin)) {
    if (p.DeviceOption & DEVICE_OPTION_FINISHER)
      p.OutputBin = p.OutputBin != kFinisherUpperBin ? kFinisherUpperBin : SHORT{0};
    else
      p.OutputBin = 1;
  }

  // 6. Finishing.
  if (p.FinishingFlags != 0) {
    SourceMask finishing = FinishingBit(p.OutputBin, p.FinishingFlags);
    if (finishing == 0 || !(paperMask & finishing) || !(mediaMask & finishing)) p.FinishingFlags = 0;
  }

  // 7. Long-edge feed of the small papers from the manual feed.
  INT s = wpub->dmDefaultSource, size = wpub->dmPaperSize;
  if ((s == SOURCE_MANUAL || s == SOURCE_FRONT_TRAY) && (size == 9 || size == 1 || size == 13)) {
    if (p.OutputBin == kFinisherLowerBin || (p.FinishingFlags & 0x1110000u))
      p.FeedFlags = static_cast<WORD>(p.FeedFlags | FEED_LONG_EDGE);
    else if (p.FinishingFlags & 0x2220000u)
      p.FeedFlags = static_cast<WORD>(p.FeedFlags & ~FEED_LONG_EDGE);
  }

  // 8. The placement of the N-up cells.
  WORD order = static_cast<WORD>(wpub->dmOrientation == DMORIENT_PORTRAIT ? (p.NupOrder & 0xFFFF) : (p.NupOrder >> 16));
  if (p.NupIndex == 0) {
    p.NupCellCode = 0;
  } else if (p.NupIndex == 1) {
    p.NupCellCode = (wpub->dmOrientation == DMORIENT_PORTRAIT && (order == 4 || order == 8)) ? 4 : 1;
  } else {
    p.NupCellCode = order == 2 ? 3 : (order == 4 ? 5 : (order == 8 ? 6 : 2));
  }

  // 9. Copies of the settings and two-sided printing in effect.
  // DuplexActive is the driver's own (manual) two-sided printing: with the
  // duplex unit installed the printer prints both sides itself, so the job
  // keeps its copies and tells the printer DUPLEX=ON; only without the unit
  // does a two-sided job become the driver's manual one.
  p.PageBorderCopy = static_cast<SHORT>(p.PageBorder);
  if (p.DeviceOption & DEVICE_OPTION_DUPLEX)
    p.DuplexActive = 0;
  else if (wpub->dmDuplex != DMDUP_SIMPLEX && p.DuplexActive == 0)
    p.DuplexActive = 1;
  p.OutputBinCopy = p.OutputBin;
  if (p.DuplexActive == 0 || wpub->dmDefaultSource == SOURCE_MANUAL) p.GuidanceFlags &= ~1u;
}

}  // namespace

SourceMask SourceBit(INT defaultSource) {
  switch (defaultSource) {
    case 1: return 0x01;
    case 259: return 0x02;
    case 4:
    case 257: return 0x04;
    case 258: return 0x08;
    case 260: return 0x10;
    case 261: return 0x20;
    case 262: return 0x40;
    default: return 0x80;
  }
}

SourceMask OutputBinBit(INT outputBin) {
  switch (outputBin) {
    case 0: return 0x20000;
    case 1: return 0x10000;
    case 17: return 0x40000;
    case 18: return 0x80000;
    default: return 0;
  }
}

SourceMask FinishingBit(INT outputBin, DWORD flags) {
  if (outputBin == 17) {
    switch (flags) {
      case 0x10000: return 0x2000000;
      case 0x20000: return 0x1000000;
      case 0x100000:
      case 0x1000000: return 0x8000000;
      case 0x200000:
      case 0x2000000: return 0x4000000;
      default: return 0;
    }
  }
  if (outputBin == 18) {
    switch (flags) {
      case 0x1:
      case 0x10000:
      case 0x10001:
      case 0x100000:
      case 0x100001:
      case 0x1000000:
      case 0x1000001: return 0x10000000;
      default: return 0;
    }
  }
  return 0;
}

INT MergeDevMode(DriverDevMode* working, const DEVMODEW* callers, DWORD callersBytes) {
  if (!working) return 0;
  if (!callers) return 1;

  Merge m{};
  m.rules = &PluginMergeRules();
  m.working = working;
  m.wpub = &working->Public;
  m.wpriv = &working->Private;

  // The model of the working DEVMODE; without it nothing can be checked,
  // so nothing is taken.
  WCHAR driverName[kDriverNameChars + 1];
  TerminatedCopy(working->Private.DriverName, driverName);
  m.caps = GetModelCaps(driverName);
  if (!m.caps) return 1;
  m.record = FindModelRecord(driverName);

  m.PadCallers(callers, callersBytes);
  if (!m.rules->takesPrivatePart || m.rules->takesPrivatePart()) m.TakePrivateAndForm(callersBytes);

  m.resolution = GetQualityResolution(m.caps, m.in.Public.dmPrintQuality);
  m.CheckLayoutAndOptions();
  m.MergeDuplex();
  m.MergeOrientationAndCopies();
  if (m.rules->checksForPrinting) m.modeFlags = GetQualityModeFlags(m.caps, m.resolution, 0, working->Private.UiQuality);
  m.MergeQuality();
  if (m.fields & DM_PAPERSIZE) m.MergePaper();
  m.MergeCustomSize();
  m.MergeSource();
  m.MergeScale();
  m.MergeColorAndCollate();
  m.CheckPrivateFields();
  m.AgreeWithModel();
  UpdateIcmFields(working, &m.in.Public, m.caps);
  return 1;
}
