/*
 * Builds a complete default DEVMODE from a model's stored defaults and capabilities, and holds the
 * small operations that keep related DEVMODE words in agreement. FillDefaultDevMode zeroes the
 * record, copies the model's values in and then corrects those out of range. Its steps depend on
 * their order: DeviceOption, filled in step 4, decides DM_DUPLEX in step 5 and the user-size
 * limits in step 7. The model's defaults are shared data, and the build writes to them in one
 * case, the colour mode of a monochrome model. The platform version functions at the end stand
 * apart from this.
 */
#include "settings/devmode_default.h"

#include <cstring>

#include "platform/base/memory.h"
#include "platform/base/sysinfo.h"
#include "platform/system/files.h"
#include "settings/capability_lookups.h"
#include "settings/model_database.h"
#include "settings/model_record.h"
#include "settings/plugin_rules.h"

namespace {

// The fields that a default DEVMODE marks whatever its model. SetCollate adds DM_COLLATE to them
// in each build; DM_DUPLEX, DM_SCALE and the paper size bits depend on the settings.
constexpr DWORD kBaseFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR;
static_assert(kBaseFields == 0xF03);
constexpr DWORD kPaperSizeFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
constexpr DWORD kIcmFields = DM_ICMMETHOD | DM_ICMINTENT;

constexpr SHORT kMinScale = 25;
constexpr SHORT kMaxScale = 400;
constexpr SHORT kMaxCopies = 999;

// Copies a name into a fixed field: at most chars - 1 characters and a
// terminating zero; the rest of the field stays zero.
void CopyName(WCHAR* field, int chars, LPCWSTR name) {
  // No terminator is written here: the field must already be zero, which the memset in
  // FillDefaultDevMode provides. A NULL name leaves it empty.
  if (!name) return;
  for (int i = 0; i < chars - 1 && name[i]; ++i) field[i] = name[i];
}

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

SHORT Flag(int keyValue, SHORT bit) { return keyValue ? bit : 0; }

INT DefaultPaperCode(const ModelCaps* caps) { return GetPaperCode(caps, caps->activePapers.defaultIndex); }

// The page order bit of an UDmultiPort / UDmultiLand value 0..3; nothing for
// any other value.
DWORD OrderBit(int32_t keyValue) { return InRange(keyValue, 0, 3) ? (1u << keyValue) : 0u; }

// The fields taken from the model's defaults and capabilities (step 3 of the
// build). The black finish and everything after it are filled later.
void FillFromDefaults(DEVMODEW* pub, PrivateDevMode* p, const ModelCaps* caps, const ModelDefaults& d) {
  const DWORD features = caps->modelFeatures;
  const bool duplex = (features & MODEL_FEATURE_DUPLEX) != 0;
  const INT paperCode = DefaultPaperCode(caps);

  pub->dmOrientation = d.orientation;
  pub->dmDefaultSource = static_cast<SHORT>(GetDefaultSourceCode(caps));
  pub->dmCopies = d.copies;
  pub->dmScale = d.scale;
  // Colour needs both bit 0 of apColor and a colour mode other than 2. An apColor of 3 with mode 0
  // gives colour; an apColor of 2 gives monochrome in any mode.
  pub->dmColor = ((d.apColor & 1) && d.colorMode != 2) ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
  // One-sided on a model that cannot print two-sided by itself: every
  // reader of dmDuplex takes any value but 1 for two-sided printing.
  pub->dmDuplex = duplex ? d.dmDuplex : static_cast<SHORT>(DMDUP_SIMPLEX);
  pub->dmTTOption = d.outlineOrBitmap ? DMTT_DOWNLOAD : DMTT_DOWNLOAD_OUTLINE;

  // Layout.
  p->LayoutMode = d.finishingMode;
  // The booklet layout needs a model that can print two-sided and the duplex unit switched on in
  // the defaults. This runs before the two-sided and binding margin words below, which read the
  // corrected LayoutMode.
  if (p->LayoutMode == 1 && !(duplex && d.duplexOption)) p->LayoutMode = 0;
  p->PagesPerSheet = 1;
  p->NupRows = 1;
  p->NupColumns = 1;
  // The portrait order sits in the low word and the landscape order in the high word, one bit
  // each. multiPort 0 and multiLand 1 give 1 | (2 << 16) = 0x20001, the value the merge also falls
  // back to.
  p->NupOrder = OrderBit(d.multiPort) | (OrderBit(d.multiLand) << 16);
  p->PageBorder = d.pageBorder;
  p->NupIndex = d.multiPage;
  p->BookletSignature = d.signature;
  p->LayoutFlags = (d.rightToLeft ? 0x2u : 0u) | (d.twoUp ? 0x20u : 0u);
  p->FitPaperSize = paperCode;
  p->PaperFlags = d.fitPage ? 0x1u : 0u;

  // Poster.
  p->PosterTiles = d.enlarge == 1 ? 4 : (d.enlarge == 2 ? 9 : 2);
  p->PosterColumns = d.customX;
  p->PosterRows = d.customY;
  p->PosterFlags = (d.directionAuto ? POSTER_DIRECTION_AUTO : 0u) | (d.directionPort ? POSTER_DIRECTION_PORTRAIT : 0u) |
                   (d.registMarks ? POSTER_REGIST_MARKS : 0u) | (d.overlap ? POSTER_OVERLAP : 0u);
  p->RegistMarkColor = d.registColor;
  p->OverlapWidth = d.overlapWidth;
  p->PosterSize = d.enlarge;

  // Two-sided printing.
  // The driver's own (manual) two-sided printing: only without the duplex
  // unit, which otherwise prints both sides itself.
  p->DuplexActive =
      (duplex && !d.duplexOption) ? ((pub->dmDuplex != DMDUP_SIMPLEX || p->LayoutMode == 1) ? 1 : 0) : 0;
  p->ManualDuplex = d.manualDuplex;

  // Monochrome and paper words.
  p->Dizaling = static_cast<WORD>(d.dizaling);
  p->MonoBrightness = 128;
  p->Reserved426 = 1;
  p->ColorOptions = static_cast<SHORT>(d.apColor & 3);
  p->MonoContrast = 128;
  p->Reserved434 = 2;
  p->ZoomIndex = d.expand;
  p->PageBorderCopy = static_cast<SHORT>(p->PageBorder);
  p->HbrMode = d.hbrMode;
  p->Reserved448 = 1;
  p->UserDefPaperKind = d.userDefPaper;
  p->Reserved454 = 1;
  p->PrintDensity = d.printDensity;
  const WORD media = static_cast<WORD>(GetMediaTypeCode(caps, caps->mediaTypes.defaultIndex) & 0xF);
  // The media code is stored in both low nibbles, so code 3 becomes 0x33. The merge looks the
  // media type up by the lowest nibble alone.
  p->MediaType = static_cast<WORD>(media | (media << 4));
  p->Reserved462 = 1;
  p->PaperKind = d.paperKind;
  p->HbrModeCopy = d.hbrMode;
  p->TonerSave = d.tonerSave;
  p->AutoTray = Flag(d.autoTray, 1);
  p->LandscapeRotate = d.landDirect == 0 ? 1 : 0;
  p->PaperRotation = 1;
  // Without the resident font feature the mode is 1 whatever the defaults say, and PrintModeKind
  // below then becomes 1 as well.
  p->PrintMode = (features & MODEL_FEATURE_RESIDENT_FONT) ? d.printMode : 1;
  p->FontSubstitutionOn = (features & MODEL_FEATURE_FONT_SUBSTITUTION) ? 1 : 0;
  p->PrintModeKind = p->PrintMode == 1 ? 1 : 2;

  // Binding margin.
  const bool booklet = p->LayoutMode == 1;
  // BandArea and BandWidth are the values in effect for the current layout; the Nup and Booklet
  // words beside them keep a value for each layout.
  p->BandArea = booklet ? d.bandAreaBooklet : d.bandAreaNup;
  p->BandAreaNup = d.bandAreaNup;
  p->BandAreaBooklet = duplex ? d.bandAreaBooklet : 0;
  p->BandWidth = booklet ? d.bandWidthBooklet : d.bandWidthNup;
  p->BandWidthNup = d.bandWidthNup;
  p->BandWidthBooklet = d.bandWidthBooklet;

  // Colour.
  p->ColorOn = d.colorMode != 2 ? 1 : 0;
  p->AutoColorFlag = 1;
  p->Halftone = d.halftone;
  p->ColorAdjustMode = d.colorAdjust;
  p->ColorAdjustOption = d.colorAdjustOption;
  // Only colour mode 0 gives kind 3. For the other modes the kind is 0, which lets
  // UpdateColorModeFlags turn multicolour on when Halftone is 2.
  p->ColorModeKind = d.colorMode == 0 ? 3 : 0;

  // Job.
  p->JobType = d.jobType;
  p->OutputBin = d.outputBin;
  p->SourceOption = static_cast<WORD>(d.sourceOption);
  p->ColorTableOption = 1;
  p->ColorProcessMode = d.colorProcessMode;
  p->ImageThinOut = d.imageThinOut;
  p->OverPrint = d.overPrint;

  // Cover sheet and environment checks.
  p->CoverPrint = d.coverPrint;
  p->CoverSource = static_cast<SHORT>(GetSourceCode(caps, d.coverSource));
  p->CoverPrintThick = d.coverPrintThick;
  p->MpfIsManual = d.mpfIsManual;
  p->EnvWarningDisplay = d.envWarningDialog;
  p->EnvThresholds[0] = d.freeHddGeneral;
  p->EnvThresholds[1] = d.freeMemGeneral;
  p->EnvThresholds[2] = d.freeGdiGeneral;
  p->EnvThresholds[3] = d.freeHddDtp;
  p->EnvThresholds[4] = d.freeMemDtp;
  p->EnvThresholds[5] = d.freeGdiDtp;
  p->DriverSettingPinfof = d.driverSettingPinfof;
  p->EnableEnv = d.enableEnv;

  p->FeedFlags = static_cast<WORD>((d.sizeCheck ? FEED_SIZE_CHECK : 0u) |
                                   ((d.longEdge && (features & MODEL_FEATURE_A3_PRINTER)) ? FEED_LONG_EDGE : 0u) |
                                   (d.inTraySize ? FEED_INTRAY_SIZE : 0u));
  p->ColorDensity = d.colorDensity;
  p->SuperColor = d.superColor;
  p->IgnoreDcs = d.ignoreDcs;
}

// Step 4: the black finish, the derived colour words, and the words filled
// only after them.
void FillBlackFinishAndOptions(PrivateDevMode* p, const ModelCaps* caps, const ModelDefaults& d) {
  const bool mkk = (caps->modelFeatures & MODEL_FEATURE_MKK) != 0;
  // The two words encode one choice: blackFinish 2 gives 0 and 3, 1 gives 1 and 0, and any other
  // value gives 1 and 1.
  if (d.blackFinish == 2) {
    p->ColorBlackMode = 0;
    p->BlackFinishMode = 3;
  } else {
    p->ColorBlackMode = 1;
    p->BlackFinishMode = d.blackFinish == 1 ? 0 : 1;
  }
  // Models with this feature carry the finish in RenderFlags as well. On the others RenderFlags is
  // still 0 here, so UpdateColorModeFlags keeps ColorBlackMode but sets BlackFinishMode to 0.
  if (mkk) {
    p->RenderFlags = static_cast<WORD>(
        d.blackFinish == 2 ? RENDER_BLACK_FINISH_3 : (d.blackFinish == 1 ? RENDER_BLACK_FINISH_2 : RENDER_BLACK_FINISH_1));
  }
  p->PortDirect = Flag(d.portDirect, 1);
  UpdateColorModeFlags(p);

  // From here on, nothing counts in the derived colour words until the next
  // UpdateColorModeFlags (the merge's).
  p->DeviceOption = static_cast<WORD>((d.finisher ? DEVICE_OPTION_FINISHER : 0u) | (d.hdd ? DEVICE_OPTION_HDD : 0u) |
                                      (d.duplexOption ? DEVICE_OPTION_DUPLEX : 0u) |
                                      (d.jobSpool ? DEVICE_OPTION_JOB_SPOOL : 0u));
  p->JobTypeOption = JOB_TYPE_OPTION_ALWAYS | (d.jobTypeOption ? JOB_TYPE_OPTION_ASK : 0u);
  p->BlankPaperSkip = d.blankPaperSkip;
  p->DetailFlags = static_cast<WORD>((d.driverExpand ? DETAIL_DRIVER_EXPAND : 0u) | (d.adjustLine ? DETAIL_ADJ_LINE : 0u) |
                                     (d.apCollate ? DETAIL_AP_COLLATE : 0u) |
                                     (d.maintenanceCycle ? DETAIL_MAINTENANCE_CYCLE : 0u) | (d.tiff ? DETAIL_TIFF : 0u) |
                                     (d.spoolEmf ? DETAIL_SPOOL_EMF : 0u));
  if (d.ropMultiColor) p->RenderFlags |= ROP_MULTICOLOR_BIT;
  if (mkk && d.alMatte) p->RenderFlags |= RENDER_MATTE;
  p->DetailValue = 2;
}

// Step 7: the paper, the user size and the paper size fields.
void FillPaper(DEVMODEW* pub, PrivateDevMode* p, const ModelCaps* caps) {
  // The result is a row of the model's paper list, -1 for a code the model does not have, or -2
  // for a user paper, whose size is looked up separately below.
  INT row = FindPaperIndex(caps, pub->dmPaperSize);
  if (row == -1) {
    pub->dmPaperSize = static_cast<SHORT>(DefaultPaperCode(caps));
    row = 0;
  }

  // The user-size limits and the user papers of this DEVMODE's finisher,
  // from a copy of the caps: the shared caps are left as they are.
  ModelCaps local = *caps;
  // The finisher bit follows DeviceOption, which FillBlackFinishAndOptions has filled by now, and
  // not whatever the shared caps hold.
  if (p->DeviceOption & DEVICE_OPTION_FINISHER)
    local.finisherType = static_cast<uint16_t>(local.finisherType | FINISHER_INSTALLED_BIT);
  else
    local.finisherType = static_cast<uint16_t>(local.finisherType & ~FINISHER_INSTALLED_BIT);
  // From here on caps names the local copy, so the range and the user paper lookups see the same
  // finisher. The pointer is valid only inside this function.
  caps = &local;
  int16_t range[kUserSizeItems] = {};
  GetUserSizeRange(caps, range);
  // Step 2 left both sides at 0, so a model whose minimum is above 0 gets the size of its default
  // paper here. Sizes are in tenths of a millimetre: A4 is 2100 by 2970.
  if (!InRange(p->UserPaperWidth, range[kUserSizeMinWidthMm10], range[kUserSizeMaxWidthMm10]) ||
      !InRange(p->UserPaperLength, range[kUserSizeMinLengthMm10], range[kUserSizeMaxLengthMm10])) {
    INT width = 0, length = 0;
    GetPaperSize(caps, caps->activePapers.defaultIndex, &width, &length);
    p->UserPaperWidth = static_cast<SHORT>(width);
    p->UserPaperLength = static_cast<SHORT>(length);
    p->FirstUserWidth = p->UserPaperWidth;
    p->FirstUserLength = p->UserPaperLength;
  }

  const INT code = pub->dmPaperSize;
  // These codes name papers without a fixed size, so the user size is copied to the public part
  // and marked in dmFields; the code alone would not tell a reader the size.
  if (code == 256 || code == 263 || code == 264) {
    pub->dmPaperWidth = p->UserPaperWidth;
    pub->dmPaperLength = p->UserPaperLength;
    pub->dmFields |= kPaperSizeFields;
  } else if (row == -2) {
    INT width = p->UserPaperWidth, length = p->UserPaperLength;
    UserPaperSize(caps, code, &width, &length);
    pub->dmPaperWidth = static_cast<SHORT>(width);
    pub->dmPaperLength = static_cast<SHORT>(length);
    pub->dmFields |= kPaperSizeFields;
    if (UserPaperIsKind264(caps, code)) p->UserDefPaperKind = 1;
  } else {
    // A paper of fixed size still gets its width and length stored, but the size bits stay clear
    // because dmPaperSize already determines them.
    INT width = 0, length = 0;
    GetPaperSize(caps, row, &width, &length);
    pub->dmPaperWidth = static_cast<SHORT>(width);
    pub->dmPaperLength = static_cast<SHORT>(length);
  }
}

// Step 10: ZoomIndex and dmScale.
void FillZoom(DEVMODEW* pub, PrivateDevMode* p, const ModelDefaults& d) {
  if (!InRange(p->ZoomIndex, -1, 6)) p->ZoomIndex = -1;
  if (p->ZoomIndex == -1) {
    pub->dmScale = d.scale;
  } else {
    // Indexes 0 to 5 name a preset, so index 1 sets 141 percent. Index 6 stands for a scale
    // outside the presets and leaves the dmScale that step 3 stored.
    if (p->ZoomIndex <= 5) pub->dmScale = kZoomPresets[p->ZoomIndex];
    if (!InRange(pub->dmScale, kMinScale, kMaxScale)) {
      pub->dmScale = d.scale;
      p->ZoomIndex = 0;
    }
    pub->dmFields |= DM_SCALE;
  }
  // The model's scaleField has the last word on DM_SCALE, whatever the branch above did to the
  // bit, so this test must stay after it.
  if (d.scaleField) {
    pub->dmFields |= DM_SCALE;
  } else {
    pub->dmFields &= ~static_cast<DWORD>(DM_SCALE);
  }
}

// Steps 9 and 11: the clamps of the private words.
void ClampPrivateWords(PrivateDevMode* p, const ModelDefaults& d) {
  // Two values share this word. The low byte may be 0 to 3; the high byte is a signed -3 to 5,
  // where 0xFD is -3. For example 0x0804 becomes 0xFD01: low 4 turns into 1 and high 8 into 0xFD.
  WORD low = p->Dizaling & 0xFF, high = p->Dizaling >> 8;
  if (low > 3) low = 1;
  if (!(high <= 5 || high >= 0xFD)) high = 0xFD;
  p->Dizaling = static_cast<WORD>(low | (high << 8));
  if (!InRange(p->MonoBrightness, 0, 255)) p->MonoBrightness = 128;
  if (!InRange(p->MonoContrast, 0, 255)) p->MonoContrast = 128;
  // The default builder takes 0..5 for this word; the merge holds it to 0..4.
  if (!InRange(p->Reserved426, 0, 5)) p->Reserved426 = 1;

  // HbrModeCopy is reset together with HbrMode so that the two stay equal.
  if (!InRange(p->HbrMode, 0, 4)) {
    p->HbrMode = 1;
    p->HbrModeCopy = 1;
  }
  // Zero lies inside -5 to 5 but is not a valid density, hence the separate test.
  if (p->PrintDensity == 0 || !InRange(p->PrintDensity, -5, 5)) p->PrintDensity = d.printDensity;
  // Only the upper copy of the code is cleared: 0x99 becomes 0x09, and the lowest nibble, which
  // selects the media type, is kept.
  if (((p->MediaType >> 4) & 0xF) == 9) p->MediaType &= static_cast<WORD>(~0xF0u);
  if (!InRange(p->Reserved460, 0, 1)) p->Reserved460 = 0;
  if (!InRange(p->Reserved798, 0, 3)) p->Reserved798 = 0;
  if (!InRange(p->TonerSave, 0, 2)) p->TonerSave = 0;
  if (!InRange(p->Reserved800, 0, 17)) p->Reserved800 = 0;
  if (!InRange(p->Reserved802, 0, 17)) p->Reserved802 = 0;
  if (!InRange(p->Reserved434, 0, 2)) p->Reserved434 = 2;
  p->ColorOptions &= 3;
  p->Reserved428 = 0;
  p->Reserved448 = 1;
  // The two bytes are checked separately: 0x0205 becomes 0x0001, since low 5 turns into 1 and high
  // 2 into 0.
  WORD low462 = p->Reserved462 & 0xFF, high462 = p->Reserved462 >> 8;
  if (low462 > 3) low462 = 1;
  if (high462 != 1) high462 = 0;
  p->Reserved462 = static_cast<WORD>(low462 | (high462 << 8));
  p->Reserved468 = 0;
}

}  // namespace

BOOL FillDefaultDevMode(DriverDevMode* devmode, const ModelCaps* caps, LPCWSTR printerName, LPCWSTR driverName) {
  if (!devmode || !caps) return FALSE;
  // Everything that can fail comes before the memset, so a failed call leaves the caller's buffer
  // as it was.
  ModelDefaults* shared = FindModelDefaults(driverName);
  if (!shared) return FALSE;

  // Step 1: the record's frame.
  std::memset(devmode, 0, sizeof *devmode);
  DEVMODEW* pub = &devmode->Public;
  PrivateDevMode* p = &devmode->Private;
  // MergeDevMode later finds the model by this name; when the lookup fails it takes nothing from
  // the caller's DEVMODE.
  CopyName(p->DriverName, kDriverNameChars, driverName);
  CopyName(pub->dmDeviceName, CCHDEVICENAME, printerName);
  pub->dmSpecVersion = kDriverDevModeSpecVersion;
  pub->dmDriverVersion = kDriverDevModeDriverVersion;
  pub->dmSize = kPublicDevModeSize;
  pub->dmDriverExtra = kPrivateDevModeSize;

  // Step 2.
  pub->dmPrintQuality = static_cast<SHORT>(GetDefaultQuality(caps));
  pub->dmPaperSize = static_cast<SHORT>(DefaultPaperCode(caps));
  p->UserPaperWidth = 0;
  p->UserPaperLength = 0;

  // Step 3. A monochrome model's colour mode is monochrome for good; the
  // write always stores the same value, so it needs no lock.
  if (caps->modelFeatures & MODEL_FEATURE_MONOCHROME) shared->colorMode = 2;
  const ModelDefaults& d = *shared;
  // This has to follow the colour mode write above, because dmColor, ColorOn and ColorModeKind are
  // derived from it. With mode 2 they become monochrome, 0 and 0.
  FillFromDefaults(pub, p, caps, d);

  // Step 4.
  FillBlackFinishAndOptions(p, caps, d);

  // Step 5.
  pub->dmFields = kBaseFields;
  // dmFields is assigned whole just above, so whatever adds or clears single bits, like this call,
  // has to come after it.
  SetCollate(pub, p, d.collate);
  // The bit tells whether the unit is there, not whether the job is two-sided: a manual two-sided
  // job keeps its dmDuplex without it.
  if (p->DeviceOption & DEVICE_OPTION_DUPLEX) pub->dmFields |= DM_DUPLEX;

  // Step 6.
  if (pub->dmOrientation != DMORIENT_PORTRAIT && pub->dmOrientation != DMORIENT_LANDSCAPE) {
    pub->dmOrientation = DMORIENT_PORTRAIT;
  }
  // A positive quality is a resolution in dpi, a negative one a DMRES code from -1 (draft) to -4
  // (high). Both forms are accepted, and values between or beyond them go back to the model's
  // default.
  if (!InRange(pub->dmPrintQuality, 300, 1200) && !InRange(pub->dmPrintQuality, -4, -1)) {
    pub->dmPrintQuality = static_cast<SHORT>(GetDefaultQuality(caps));
  }
  p->UiQuality = d.uiQuality;

  // Step 7.
  FillPaper(pub, p, caps);

  // Step 8.
  if (FindBinIndex(caps, pub->dmDefaultSource) < 0 && FindPaperTypeSourceIndex(caps, pub->dmDefaultSource) < 0) {
    pub->dmDefaultSource = static_cast<SHORT>(GetDefaultSourceCode(caps));
  }
  if (!InRange(pub->dmCopies, 1, kMaxCopies)) pub->dmCopies = 1;

  // Steps 9 to 11.
  ClampPrivateWords(p, d);
  FillZoom(pub, p, d);

  // The band memory estimate needs the final print quality.
  p->BandMemory = EstimateBandMemory(caps, 0, GetQualityResolution(caps, pub->dmPrintQuality));

  // Step 12.
  p->CustomSizeUnit = d.dispType;
  p->ManualDuplexPageCount = 0;
  p->ManualDuplex = d.manualDuplex;
  p->OutputBinCopy = p->OutputBin;
  p->GuidanceFlags = d.guidancePrint ? 1u : 0u;
  return TRUE;
}

void UpdateColorModeFlags(PrivateDevMode* p) {
  if (!p) return;
  // The rules work on a copy, because the multicolour bit added for Halftone 2 counts for this
  // derivation only and must not stay behind when Halftone changes.
  WORD f = p->RenderFlags;
  if (p->ColorModeKind == 0 && p->Halftone == 2) f |= ROP_MULTICOLOR_BIT;
  // Multicolour does not go with a finish nibble of exactly 1, which is replaced by the second
  // finish. The derived words are then MultiColorOn 1, ColorBlackMode 1 and BlackFinishMode 0,
  // unless a flag tested further down changes ColorBlackMode.
  if ((f & ROP_MULTICOLOR_BIT) && (f & 0xF) == 1) {
    f = static_cast<WORD>((f & ~0xDu) | RENDER_BLACK_FINISH_2);
  }
  p->MultiColorOn = (f & ROP_MULTICOLOR_BIT) ? 1 : 0;
  // If several finish bits are set, the first finish wins over the third and the third over the
  // second. With none set, ColorBlackMode keeps its value.
  if (f & RENDER_BLACK_FINISH_1) {
    p->ColorBlackMode = 1;
    p->BlackFinishMode = 1;
  } else if (f & RENDER_BLACK_FINISH_3) {
    p->ColorBlackMode = 0;
    p->BlackFinishMode = 3;
  } else {
    if (f & RENDER_BLACK_FINISH_2) p->ColorBlackMode = 1;
    p->BlackFinishMode = 0;
  }
  // These flags override only ColorBlackMode, and RENDER_FLAG_10 goes before matte. The merge
  // limits ColorBlackMode to 0 or 1 before it calls this function; with the order reversed, the 2
  // set here would be turned into 1.
  if (f & RENDER_FLAG_10) {
    p->ColorBlackMode = 2;
  } else if (f & RENDER_MATTE) {
    p->ColorBlackMode = 0;
  }
}

void SetCollate(DEVMODEW* devmode, PrivateDevMode* p, INT collate) {
  if (!devmode || !p) return;
  devmode->dmFields |= DM_COLLATE;
  // Any value other than 1 turns collating off. The public field is then copied from the private
  // one, so both agree in either case.
  if (collate != kCollateKeep) p->Collate = collate == 1 ? 1 : 0;
  devmode->dmCollate = p->Collate;
}

INT UpdateIcmFields(DriverDevMode* working, const DEVMODEW* /*callers*/, const ModelCaps* caps) {
  if (!working || !caps) return 0;
  constexpr int kChars = static_cast<int>(sizeof caps->driverName / sizeof(WCHAR));
  WCHAR name[kChars + 1] = {};
  // The caps' name field may be filled to its last character, so it is copied into a zeroed buffer
  // one character longer before the lookup.
  std::memcpy(name, caps->driverName, sizeof caps->driverName);
  const ModelRecord* record = FindModelRecord(name);
  if (!record) return 0;

  DEVMODEW* pub = &working->Public;
  const PrivateDevMode* p = &working->Private;
  const ModelDefaults& d = record->defaults;
  if (d.icmMethod != 0 && p->ColorOn == 1 && p->ColorAdjustOn == 1 && p->ColorAdjustMode == 2) {
    pub->dmFields |= kIcmFields;
    pub->dmICMMethod = static_cast<DWORD>(static_cast<int32_t>(d.icmMethod));
    pub->dmICMIntent = static_cast<DWORD>(static_cast<int32_t>(d.icmIntent));
  } else {
    // Values and bits are cleared together, so that no ICM choice from earlier settings survives
    // once the colour words stop asking for it.
    pub->dmFields &= ~kIcmFields;
    pub->dmICMMethod = 0;
    pub->dmICMIntent = 0;
  }
  return 1;
}

DWORD GetPlatformVersion(void) {
  DWORD version = GetVersion();
  const DWORD major = version & 0xFF, minor = (version >> 8) & 0xFF;
  // Only 3.10 to 3.94 can be raised to 3.95; any other version is returned without looking at the
  // disk.
  if (major != 3 || minor < 10 || minor > 94) return version;

  WCHAR path[MAX_PATH + 16] = {};
  UINT length = GetSystemDirectoryW(path, MAX_PATH);
  // GetSystemDirectoryW returns 0 on failure and the length it needs when the buffer is too short;
  // in both cases there is no path to test, and the version is returned unchanged.
  if (length == 0 || length >= MAX_PATH) return version;
  static const WCHAR kSpooler[] = u"SPOOL32.EXE";
  // A root directory already ends in a backslash. The 16 spare characters of path cover the
  // separator, the 11 characters of the file name and the terminating zero.
  if (path[length - 1] != u'\\') path[length++] = u'\\';
  for (int i = 0; kSpooler[i]; ++i) path[length++] = kSpooler[i];
  path[length] = 0;
  if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return version;
  // The high word is kept and the low word becomes minor 0x5F (95) and major 3, so a low word of
  // 0x0A03 (3.10) turns into 0x5F03.
  return (version & 0xFFFF0000u) | 0x5F03u;
}

BOOL IsPlatformVersionAtLeast395(DWORD version) {
  const DWORD major = version & 0xFF, minor = (version >> 8) & 0xFF;
  // The minor counts only for major 3: 4.0 passes although its minor is 0, while 3.51 does not.
  return (major > 3 || (major == 3 && minor >= 95)) ? TRUE : FALSE;
}
