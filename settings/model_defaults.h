// A model's defaults and its per-model tables: the ModelDefaults part of its
// ModelRecord (the UD* keys of the model's data file pair), the font
// substitution rows of [SUBSTTABLE], the custom-size limits of
// [USERFREESIZE], the per-paper source masks of [PaperSourceType] and the
// media rows of [AllMediatype]; and, outside the record, the colour-matching
// numbers of [COLORMATCHING].
//
// These records are stored whole in the model cache, so their layout is a
// file format: little-endian, packed, every offset fixed. Bytes not named
// below are zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"

struct ModelRecord;

// Capacities of the per-model tables.
inline constexpr int kSubstitutionRows = 32;
inline constexpr int kSubstitutionNameChars = 64;
inline constexpr int kUserSizeGroups = 6;
inline constexpr int kUserSizeItems = 8;
inline constexpr int kSourceMaskRows = 64;
inline constexpr int kMediaTypeRowCapacity = 32;
inline constexpr int kBuiltInMediaRows = 15;
inline constexpr int kModelDefaultsNameChars = 128;
inline constexpr int kWatermarkFontChars = 32;

// A paper source mask (a set of TRAY., STK., FIN. and EJS bits).
using SourceMask = uint32_t;

// The mask of the built-in source text "TRAY.12345AMPD_ + STK.UD + FIN.UD +
// EJS23L23PS": every source allowed.
inline constexpr SourceMask kAllSourcesMask = 0x5F0F01FFu;

// The groups of UserSizeLimits, in the order of their [USERFREESIZE] keys.
enum UserSizeGroup : int {
  kUserSizeDpiChangePortrait = 0,
  kUserSizeDpiChangeLandscape = 1,
  kUserSizeFreePortrait = 2,
  kUserSizeFreeLandscape = 3,
  kUserSizeFinisherPortrait = 4,
  kUserSizeFinisherLandscape = 5,
};

// The items of a UserSizeLimits group.
enum UserSizeItem : int {
  kUserSizeMaxWidthMm10 = 0,
  kUserSizeMaxLengthMm10 = 1,
  kUserSizeMaxWidthDots = 2,
  kUserSizeMaxLengthDots = 3,
  kUserSizeMinWidthMm10 = 4,
  kUserSizeMinLengthMm10 = 5,
  kUserSizeMinWidthDots = 6,
  kUserSizeMinLengthDots = 7,
};

#pragma pack(push, 1)

// The defaults of every job setting of a model.
struct ModelDefaults {
  WCHAR driverName[kModelDefaultsNameChars];  // 0
  int32_t fitPage;                 // 256  [PAPER] UDfitpage
  int32_t paperCode;               // 260  computed: default paper code
  int16_t paperWidth;              // 264  computed: its width, 0.1 mm
  int16_t paperLength;             // 266  computed: its length, 0.1 mm
  int16_t coverPrint;              // 268  [PAPER] UDCoverPrint
  int16_t coverSource;             // 270  [PAPER] UDSource_Cover
  int16_t coverSourceCode;         // 272  computed: source code of that bin
  int16_t coverPrintThick;         // 274  [PAPER] UDCoverPrintThick
  int16_t driverSettingPinfof;     // 276  [PAPER] UDDriverSetting_Pinfof
  int16_t orientation;             // 278  [ORIENTAION] UDOrientation
  int16_t portDirect;              // 280  [ORIENTAION] UDPortDirect
  int16_t landDirect;              // 282  [ORIENTAION] UDLandDirect
  int16_t longEdge;                // 284  [ORIENTAION] UDLongEdge
  int16_t copies;                  // 286  [COPIES] UDCopies
  int16_t jobType;                 // 288  [COPIES] UDwJobType, always 0
  int16_t collate;                 // 290  [COPIES] UDfCollate
  int32_t jobTypeOption;           // 292  [REQUESTEVERY] UDdwJobTypeOption
  int16_t sourceOption;            // 296  [OPTION] UDSouceOption
  int16_t autoTray;                // 298  [OPTION] UDautotray
  int16_t sizeCheck;               // 300  [OPTION] UDsizechk
  int16_t duplexOption;            // 302  [OPTION] UDDuplex
  int16_t hdd;                     // 304  [OPTION] UDHdd
  int16_t jobSpool;                // 306  [OPTION] UDJobSpool
  int16_t finisher;                // 308  [OPTION] UDFinisher
  int16_t reserved310;             // 310  no key
  int16_t reserved312;             // 312  no key
  uint8_t unused314[2];            // 314
  int32_t finishingMode;           // 316  [LAYOUTTYPE] UDdwFinishingMode
  int32_t multiPage;               // 320  [LAYOUTTYPE] UDmultipage
  int32_t pageBorder;              // 324  [LAYOUTTYPE] UDdwPageBorder
  int32_t multiPort;               // 328  [LAYOUTTYPE] UDmultiPort
  int32_t multiLand;               // 332  [LAYOUTTYPE] UDmultiLand
  int32_t signature;               // 336  [LAYOUTTYPE] UDdwSignature
  int32_t twoUp;                   // 340  [LAYOUTTYPE] UD2UP
  int32_t rightToLeft;             // 344  [LAYOUTTYPE] UDRightToLeft
  int32_t enlarge;                 // 348  [LAYOUTTYPE] UDEnlarge
  int32_t registMarks;             // 352  [LAYOUTTYPE] UDRegistMarks
  int32_t registColor;             // 356  [LAYOUTTYPE] UDdwRegistColor, 0x00BBGGRR
  int32_t overlap;                 // 360  [LAYOUTTYPE] UDOverlap
  int32_t overlapWidth;            // 364  [LAYOUTTYPE] UDOverlapWidth
  int32_t customX;                 // 368  [LAYOUTTYPE] UDCstmX
  int32_t customY;                 // 372  [LAYOUTTYPE] UDCstmY
  int32_t directionPort;           // 376  [LAYOUTTYPE] UDDirectionPort
  int32_t directionAuto;           // 380  [LAYOUTTYPE] UDDirectionAuto
  int16_t scale;                   // 384  [ETC] UDdmScale
  int16_t bandAreaNup;             // 386  [ETC] UDBandArea_Nup
  int16_t bandAreaBooklet;         // 388  [ETC] UDBandArea_BookLet
  int16_t bandWidthNup;            // 390  [ETC] UDBandWidth_Nup
  int16_t bandWidthBooklet;        // 392  [ETC] UDBandWidth_BookLet
  int16_t outputBin;               // 394  [FINISHING] UDOutputBin
  int32_t reserved396;             // 396  no key
  int16_t colorProcessMode;        // 400  [PROCESSMODE] UDColorProcessMode
  int16_t dmDuplex;                // 402  [DUPLEX] UDdmDuplex
  int16_t colorMode;               // 404  [COLORMODE] UDcolormode
  int16_t halftone;                // 406  [COLORMODECOLOR] UDhalftone
  int16_t colorAdjust;             // 408  [COLORMODECOLOR] UDcoloradjust
  int16_t colorAdjustOption;       // 410  [COLORMODECOLOR] UDcoloradjustOpt
  int16_t overPrint;               // 412  [DETAILSETTING] UDfOverPrint
  int16_t blackFinish;             // 414  [BLACKFINISH] UDBlackFinish
  int16_t apColor;                 // 416  [APCOLOR] UDfColor
  int16_t printQuality;            // 418  [RESOLUTION] UDPrintQuality
  int16_t imageThinOut;            // 420  [IMAGEQUALITY] UDImageThinOut
  int16_t driverExpand;            // 422  [DETAILSETTING] UDfDriverExpand
  int16_t ropMultiColor;           // 424  [DETAILSETTING] UDRop_MultiColor
  int16_t alMatte;                 // 426  [DETAILSETTING] UDAlMatte
  int16_t spoolEmf;                // 428  [DETAILSETTING] UDSpoolEMF, turned over
  int16_t tiff;                    // 430  [DETAILSETTING] UDTIFF
  int16_t adjustLine;              // 432  [DETAILSETTING] UDAdjLine
  int16_t apCollate;               // 434  [DETAILSETTING] UDAP_Collate
  int16_t outlineOrBitmap;         // 436  [FONT] UDOUTorBIT
  int16_t reserved438;             // 438  no key
  WCHAR reserved440[20];           // 440  no key
  int16_t wmFontSize;              // 480  [WATERMARK] UDwFontSize
  int16_t wmAngle;                 // 482  [WATERMARK] UDwAngle
  WCHAR wmFont[kWatermarkFontChars];  // 484  [WATERMARK] UDszFont
  int32_t wmWeight;                // 548  [WATERMARK] UDlfWeight
  uint8_t wmItalic;                // 552  [WATERMARK] UDlfItalic
  uint8_t unused553[3];            // 553
  int32_t wmColor;                 // 556  [WATERMARK] UDdwColor, 0x00BBGGRR
  int16_t reserved560;             // 560  no key
  uint8_t unused562[2];            // 562
  int32_t wmXOffset;               // 564  [WATERMARK] UDxOffset
  int32_t wmYOffset;               // 568  [WATERMARK] UDyOffset
  int16_t wmBasePos;               // 572  [WATERMARK] UDBasePos
  int16_t wmTrim;                  // 574  [WATERMARK] UDTrim
  int16_t wmPositionX;             // 576  [WATERMARK] UDWM_XOffset
  int16_t wmPositionY;             // 578  [WATERMARK] UDWM_YOffset
  int16_t docContents;             // 580  [PCENV] UDDocContents
  int16_t envWarningDialog;        // 582  [PCENV] UDEnvWarningDlg
  int16_t freeHddGeneral;          // 584  [PCENV] UDFreeHdd_General32
  int16_t freeMemGeneral;          // 586  [PCENV] UDFreeMem_General32
  int16_t freeGdiGeneral;          // 588  [PCENV] UDFreeGdi_General32
  int16_t freeHddDtp;              // 590  [PCENV] UDFreeHdd_DTP32
  int16_t freeMemDtp;              // 592  [PCENV] UDFreeMem_DTP32
  int16_t freeGdiDtp;              // 594  [PCENV] UDFreeGdi_DTP32
  int16_t enableEnv;               // 596  [PCENV] UDEnableEnv
  uint8_t unused598[2];            // 598
  int32_t reserved600;             // 600  no key
  int16_t tonerSave;               // 604  [ETC] UDTonerSave
  int16_t reserved606;             // 606  no key
  int16_t reserved608;             // 608  no key
  int16_t reserved610;             // 610  no key
  int16_t reserved612;             // 612  no key
  int16_t mpfIsManual;             // 614  [ORIENTAION] UDMPFisManual
  uint8_t reserved616[1744];       // 616  zero
  int16_t maintenanceCycle;        // 2360 [DETAILSETTING] UDMaintenanceCycle
  int16_t dizaling;                // 2362 [MISC] UDDizaling
  int16_t printMode;               // 2364 [MISC] UDPrintMode
  int16_t expand;                  // 2366 [MISC] UDExpand
  int16_t banding;                 // 2368 [MISC] UDfBanding
  int16_t hbrMode;                 // 2370 [MISC] UDfHbrMode
  int16_t paperKind;               // 2372 [MISC] UDfPaperKind
  int16_t userDefPaper;            // 2374 [MISC] UDfUserDefPaper
  int16_t printDensity;            // 2376 [MISC] UDPrDensity
  int16_t inTraySize;              // 2378 [OPTION] UDIntraySize
  int16_t scaleField;              // 2380 [MISC] UDScaleField
  int16_t colorDensity;            // 2382 [COLORMODE] UDColorDensity
  int16_t superColor;              // 2384 [ETC] UDSuperColor
  int16_t blankPaperSkip;          // 2386 [MISC] UDBlankPaper_Skip
  int16_t jobInfo;                 // 2388 [WATERMARK] UDJobInfo
  int16_t dispType;                // 2390 [USERFREESIZE] UDDispType
  int16_t ignoreDcs;               // 2392 [ETC] UDIgnoreDCS
  int16_t manualDuplex;            // 2394 [DUPLEX] UDManualDuplex
  int16_t guidancePrint;           // 2396 [DUPLEX] UDGuidancePrint
  int16_t uiQuality;               // 2398 [RESOLUTION] UDUiQuality
  int16_t icmMethod;               // 2400 [MISC] UDICMMethod
  int16_t icmIntent;               // 2402 [MISC] UDICMIntent
};

// A font substitution row of [SUBSTTABLE].
struct SubstitutionEntry {
  WCHAR fromFont[kSubstitutionNameChars];  // 0
  WCHAR toFont[kSubstitutionNameChars];    // 128
  int16_t number;                          // 256
};

// The custom-size limits of [USERFREESIZE]: six groups of eight numbers.
struct UserSizeLimits {
  int16_t groups[kUserSizeGroups][kUserSizeItems];
};

// A media type of [AllMediatype] with the sources it may come from.
struct MediaTypeRow {
  int16_t mediaCode;     // 0
  int16_t stringId;      // 2
  SourceMask mask;       // 4
  int16_t tableValue;    // 8
  int16_t zero;          // 10
  uint8_t unused12[8];   // 12
};

#pragma pack(pop)

static_assert(sizeof(ModelDefaults) == 2404);
static_assert(offsetof(ModelDefaults, driverName) == 0);
static_assert(offsetof(ModelDefaults, fitPage) == 256);
static_assert(offsetof(ModelDefaults, paperCode) == 260);
static_assert(offsetof(ModelDefaults, paperWidth) == 264);
static_assert(offsetof(ModelDefaults, paperLength) == 266);
static_assert(offsetof(ModelDefaults, coverPrint) == 268);
static_assert(offsetof(ModelDefaults, coverSource) == 270);
static_assert(offsetof(ModelDefaults, coverSourceCode) == 272);
static_assert(offsetof(ModelDefaults, coverPrintThick) == 274);
static_assert(offsetof(ModelDefaults, driverSettingPinfof) == 276);
static_assert(offsetof(ModelDefaults, orientation) == 278);
static_assert(offsetof(ModelDefaults, portDirect) == 280);
static_assert(offsetof(ModelDefaults, landDirect) == 282);
static_assert(offsetof(ModelDefaults, longEdge) == 284);
static_assert(offsetof(ModelDefaults, copies) == 286);
static_assert(offsetof(ModelDefaults, jobType) == 288);
static_assert(offsetof(ModelDefaults, collate) == 290);
static_assert(offsetof(ModelDefaults, jobTypeOption) == 292);
static_assert(offsetof(ModelDefaults, sourceOption) == 296);
static_assert(offsetof(ModelDefaults, autoTray) == 298);
static_assert(offsetof(ModelDefaults, sizeCheck) == 300);
static_assert(offsetof(ModelDefaults, duplexOption) == 302);
static_assert(offsetof(ModelDefaults, hdd) == 304);
static_assert(offsetof(ModelDefaults, jobSpool) == 306);
static_assert(offsetof(ModelDefaults, finisher) == 308);
static_assert(offsetof(ModelDefaults, reserved310) == 310);
static_assert(offsetof(ModelDefaults, reserved312) == 312);
static_assert(offsetof(ModelDefaults, finishingMode) == 316);
static_assert(offsetof(ModelDefaults, multiPage) == 320);
static_assert(offsetof(ModelDefaults, pageBorder) == 324);
static_assert(offsetof(ModelDefaults, multiPort) == 328);
static_assert(offsetof(ModelDefaults, multiLand) == 332);
static_assert(offsetof(ModelDefaults, signature) == 336);
static_assert(offsetof(ModelDefaults, twoUp) == 340);
static_assert(offsetof(ModelDefaults, rightToLeft) == 344);
static_assert(offsetof(ModelDefaults, enlarge) == 348);
static_assert(offsetof(ModelDefaults, registMarks) == 352);
static_assert(offsetof(ModelDefaults, registColor) == 356);
static_assert(offsetof(ModelDefaults, overlap) == 360);
static_assert(offsetof(ModelDefaults, overlapWidth) == 364);
static_assert(offsetof(ModelDefaults, customX) == 368);
static_assert(offsetof(ModelDefaults, customY) == 372);
static_assert(offsetof(ModelDefaults, directionPort) == 376);
static_assert(offsetof(ModelDefaults, directionAuto) == 380);
static_assert(offsetof(ModelDefaults, scale) == 384);
static_assert(offsetof(ModelDefaults, bandAreaNup) == 386);
static_assert(offsetof(ModelDefaults, bandAreaBooklet) == 388);
static_assert(offsetof(ModelDefaults, bandWidthNup) == 390);
static_assert(offsetof(ModelDefaults, bandWidthBooklet) == 392);
static_assert(offsetof(ModelDefaults, outputBin) == 394);
static_assert(offsetof(ModelDefaults, reserved396) == 396);
static_assert(offsetof(ModelDefaults, colorProcessMode) == 400);
static_assert(offsetof(ModelDefaults, dmDuplex) == 402);
static_assert(offsetof(ModelDefaults, colorMode) == 404);
static_assert(offsetof(ModelDefaults, halftone) == 406);
static_assert(offsetof(ModelDefaults, colorAdjust) == 408);
static_assert(offsetof(ModelDefaults, colorAdjustOption) == 410);
static_assert(offsetof(ModelDefaults, overPrint) == 412);
static_assert(offsetof(ModelDefaults, blackFinish) == 414);
static_assert(offsetof(ModelDefaults, apColor) == 416);
static_assert(offsetof(ModelDefaults, printQuality) == 418);
static_assert(offsetof(ModelDefaults, imageThinOut) == 420);
static_assert(offsetof(ModelDefaults, driverExpand) == 422);
static_assert(offsetof(ModelDefaults, ropMultiColor) == 424);
static_assert(offsetof(ModelDefaults, alMatte) == 426);
static_assert(offsetof(ModelDefaults, spoolEmf) == 428);
static_assert(offsetof(ModelDefaults, tiff) == 430);
static_assert(offsetof(ModelDefaults, adjustLine) == 432);
static_assert(offsetof(ModelDefaults, apCollate) == 434);
static_assert(offsetof(ModelDefaults, outlineOrBitmap) == 436);
static_assert(offsetof(ModelDefaults, reserved438) == 438);
static_assert(offsetof(ModelDefaults, reserved440) == 440);
static_assert(offsetof(ModelDefaults, wmFontSize) == 480);
static_assert(offsetof(ModelDefaults, wmAngle) == 482);
static_assert(offsetof(ModelDefaults, wmFont) == 484);
static_assert(offsetof(ModelDefaults, wmWeight) == 548);
static_assert(offsetof(ModelDefaults, wmItalic) == 552);
static_assert(offsetof(ModelDefaults, wmColor) == 556);
static_assert(offsetof(ModelDefaults, reserved560) == 560);
static_assert(offsetof(ModelDefaults, wmXOffset) == 564);
static_assert(offsetof(ModelDefaults, wmYOffset) == 568);
static_assert(offsetof(ModelDefaults, wmBasePos) == 572);
static_assert(offsetof(ModelDefaults, wmTrim) == 574);
static_assert(offsetof(ModelDefaults, wmPositionX) == 576);
static_assert(offsetof(ModelDefaults, wmPositionY) == 578);
static_assert(offsetof(ModelDefaults, docContents) == 580);
static_assert(offsetof(ModelDefaults, envWarningDialog) == 582);
static_assert(offsetof(ModelDefaults, freeHddGeneral) == 584);
static_assert(offsetof(ModelDefaults, freeMemGeneral) == 586);
static_assert(offsetof(ModelDefaults, freeGdiGeneral) == 588);
static_assert(offsetof(ModelDefaults, freeHddDtp) == 590);
static_assert(offsetof(ModelDefaults, freeMemDtp) == 592);
static_assert(offsetof(ModelDefaults, freeGdiDtp) == 594);
static_assert(offsetof(ModelDefaults, enableEnv) == 596);
static_assert(offsetof(ModelDefaults, reserved600) == 600);
static_assert(offsetof(ModelDefaults, tonerSave) == 604);
static_assert(offsetof(ModelDefaults, reserved606) == 606);
static_assert(offsetof(ModelDefaults, reserved608) == 608);
static_assert(offsetof(ModelDefaults, reserved610) == 610);
static_assert(offsetof(ModelDefaults, reserved612) == 612);
static_assert(offsetof(ModelDefaults, mpfIsManual) == 614);
static_assert(offsetof(ModelDefaults, reserved616) == 616);
static_assert(offsetof(ModelDefaults, maintenanceCycle) == 2360);
static_assert(offsetof(ModelDefaults, dizaling) == 2362);
static_assert(offsetof(ModelDefaults, printMode) == 2364);
static_assert(offsetof(ModelDefaults, expand) == 2366);
static_assert(offsetof(ModelDefaults, banding) == 2368);
static_assert(offsetof(ModelDefaults, hbrMode) == 2370);
static_assert(offsetof(ModelDefaults, paperKind) == 2372);
static_assert(offsetof(ModelDefaults, userDefPaper) == 2374);
static_assert(offsetof(ModelDefaults, printDensity) == 2376);
static_assert(offsetof(ModelDefaults, inTraySize) == 2378);
static_assert(offsetof(ModelDefaults, scaleField) == 2380);
static_assert(offsetof(ModelDefaults, colorDensity) == 2382);
static_assert(offsetof(ModelDefaults, superColor) == 2384);
static_assert(offsetof(ModelDefaults, blankPaperSkip) == 2386);
static_assert(offsetof(ModelDefaults, jobInfo) == 2388);
static_assert(offsetof(ModelDefaults, dispType) == 2390);
static_assert(offsetof(ModelDefaults, ignoreDcs) == 2392);
static_assert(offsetof(ModelDefaults, manualDuplex) == 2394);
static_assert(offsetof(ModelDefaults, guidancePrint) == 2396);
static_assert(offsetof(ModelDefaults, uiQuality) == 2398);
static_assert(offsetof(ModelDefaults, icmMethod) == 2400);
static_assert(offsetof(ModelDefaults, icmIntent) == 2402);

static_assert(sizeof(SubstitutionEntry) == 258);
static_assert(offsetof(SubstitutionEntry, fromFont) == 0);
static_assert(offsetof(SubstitutionEntry, toFont) == 128);
static_assert(offsetof(SubstitutionEntry, number) == 256);

static_assert(sizeof(UserSizeLimits) == 96);

static_assert(sizeof(SourceMask) == 4);

static_assert(sizeof(MediaTypeRow) == 20);
static_assert(offsetof(MediaTypeRow, mediaCode) == 0);
static_assert(offsetof(MediaTypeRow, stringId) == 2);
static_assert(offsetof(MediaTypeRow, mask) == 4);
static_assert(offsetof(MediaTypeRow, tableValue) == 8);
static_assert(offsetof(MediaTypeRow, zero) == 10);
static_assert(offsetof(MediaTypeRow, unused12) == 12);

// The built-in defaults record the DefaultFile's keys fall back on.
const ModelDefaults& BuiltInModelDefaults();

// The passes of ReadModelDefaults.
inline constexpr int kDefaultFilePass = 0;
inline constexpr int kCustomFilePass = 1;

// Fills the ModelCaps, ModelDefaults and the per-model tables of record from
// the data file pair of driverName.
void ParseModelDataFiles(LPCWSTR driverName, ModelRecord* record);

// Reads every UD key of one data file into record's ModelDefaults, each
// key's default being the same field of defaults. Pass 0 reads the
// DefaultFile with the built-in record, pass 1 the CustomFile with the
// record's own ModelDefaults.
void ReadModelDefaults(ModelRecord* record, LPCWSTR driverName, LPCWSTR path,
                       const ModelDefaults* defaults, int pass);

// Reads the six [USERFREESIZE] groups: CustomFile, then DefaultFile, then
// the built-in text.
void ReadUserSizeLimits(ModelRecord* record, LPCWSTR defaultFile,
                        LPCWSTR customFile);

// The colour-matching numbers of colour mode 0..5: the _NT key gives first,
// the _NV key second. An out value is left untouched when its key is empty
// or names no profile word; another mode does nothing.
void ReadColorMatching(LPCWSTR driverName, int mode, int* first, int* second);

// Scans the profile word at *pos and, for a known word, stores its
// [COLORMATCHING_FILE] number (CustomFile, then DefaultFile when the first
// gives -1). Returns TRUE when a number was stored.
BOOL ReadColorMatchingNumber(LPWSTR* pos, int* number, LPCWSTR defaultFile,
                             LPCWSTR customFile);
