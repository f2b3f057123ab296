// The driver's DEVMODE: the platform's 220-byte DEVMODEW followed by the
// 1512-byte PrivateDevMode, 1732 bytes in all.
//
// Applications store this record and the spooler keeps it with the printer,
// so its layout is a stored format: little-endian, packed, every offset fixed.
// Field comments give the DEVMODE offset (private offset + 220) where useful.
// Fields named ReservedNNN have a fixed default and valid range but no
// meaning to the settings core; SpareNNN areas are not read by the core and
// are carried along as they are (the property sheets keep settings there).
#pragma once

#include <cstddef>

#include "platform/base/devmode.h"
#include "platform/base/types.h"

inline constexpr WORD kPrivateDevModeSize = 1512;
inline constexpr WORD kPublicDevModeSize = 220;
inline constexpr DWORD kDriverDevModeSize = 1732;

// The dmSpecVersion and dmDriverVersion the driver writes.
inline constexpr WORD kDriverDevModeSpecVersion = 0x401;
inline constexpr WORD kDriverDevModeDriverVersion = 0x500;

// Characters of the name fields (including the terminating zero).
inline constexpr int kDriverNameChars = 32;
inline constexpr int kJobNameChars = 20;
inline constexpr int kDataVersionCount = 6;
inline constexpr int kEnvThresholdCount = 6;

// RenderFlags bits.
#define RENDER_BLACK_FINISH_1 0x0001u
#define RENDER_BLACK_FINISH_2 0x0002u
#define RENDER_BLACK_FINISH_3 0x0004u
#define RENDER_BLACK_FINISH_MASK 0x0007u
// The low four bits the colour page and the defaults write a black finish into.
#define RENDER_BLACK_FINISH_FIELD 0x000Fu
#define RENDER_FLAG_10 0x0010u
#define RENDER_MATTE 0x0020u
#define ROP_MULTICOLOR_BIT 0x0100u
#define RENDER_VALID_BITS 0x0137u

// DeviceOption bits (installed options).
#define DEVICE_OPTION_FINISHER 0x0001u
#define DEVICE_OPTION_HDD 0x0002u
#define DEVICE_OPTION_DUPLEX 0x0008u
#define DEVICE_OPTION_JOB_SPOOL 0x0020u
#define DEVICE_OPTION_VALID_BITS 0x002Bu

// PosterFlags bits.
#define POSTER_DIRECTION_AUTO 0x1u
#define POSTER_DIRECTION_PORTRAIT 0x2u
#define POSTER_REGIST_MARKS 0x4u
#define POSTER_OVERLAP 0x8u

// DetailFlags bits.
#define DETAIL_DRIVER_EXPAND 0x0001u
#define DETAIL_ADJ_LINE 0x0008u
#define DETAIL_AP_COLLATE 0x0010u
#define DETAIL_MAINTENANCE_CYCLE 0x0020u
#define DETAIL_TIFF 0x0080u
#define DETAIL_SPOOL_EMF 0x8000u
// Spool the job on the printer's hard disk (no control of its own sets it).
#define DETAIL_JOB_SPOOL 0x0040u

// ColorOptions bits.
// Every non-white grey of the driver's black-and-white dither prints black
// (the colour page's smooth graphics box).
#define COLOR_OPTION_GREYS_BLACK 0x0002u

// FeedFlags bits.
#define FEED_SIZE_CHECK 0x1u
#define FEED_LONG_EDGE 0x2u
#define FEED_INTRAY_SIZE 0x4u

// JobTypeOption bits.
#define JOB_TYPE_OPTION_ASK 0x1u
#define JOB_TYPE_OPTION_ALWAYS 0x2u
#define JOB_TYPE_OPTION_KEEP 0x4u

// JobOptionFlags (the private DEVMODE's JobTypeOption) bits.
#define JOBF_PROMPT_AT_PRINT 0x1u  // the job name is asked when the job prints
#define JOBF_PIN_UNSET 0x2u        // no PIN chosen yet
#define JOBF_PERMANENT 0x4u        // a secure job stays stored after printing

// LayoutMode values.
#define LAYOUT_MODE_NORMAL 0
#define LAYOUT_MODE_BOOKLET 1
#define LAYOUT_MODE_POSTER 2

// LayoutFlags bits (the booklet options).
#define BOOKLET_SCALE_TO_SHEET 0x0001u  // pages scaled to the booklet
#define BOOKLET_RIGHT_TO_LEFT 0x0002u
#define BOOKLET_EXTRA_OPTION 0x0010u  // kept and toggled; the shipped dialog shows no box for it
#define BOOKLET_TWO_UP 0x0020u

// PaperFlags bits.
#define PAPER_FIT_TO_PAGE 0x0001u
#define PAPER_OUTPUT_SPECIAL 0x0010u  // the output paper is a special paper (paper 264)

// GuidanceFlags bits.
#define GUIDANCE_PRINT 0x1u

// NupOrder: the portrait order code in the low word, the landscape one in
// the high word; each one bit of its word's low four.
#define NUP_ORDER_PORTRAIT 0x0000FFFFu
#define NUP_ORDER_LANDSCAPE 0xFFFF0000u
#define NUP_ORDER_LANDSCAPE_SHIFT 16
#define NUP_ORDER_PORTRAIT_CODE 0x0000Fu
#define NUP_ORDER_LANDSCAPE_CODE 0xF0000u
#define NUP_ORDER_1 0x1u
#define NUP_ORDER_2 0x2u
#define NUP_ORDER_3 0x4u
#define NUP_ORDER_4 0x8u

// PageTurn bits: 0x1 and 0x2 both set, the page prints turned by 180
// degrees; 0x4 mirrors the dither thresholds.
#define PAGE_TURN_MIRROR 0x0004

// BrushFlags bits.
#define BRUSH_FLAG_KEEP 0x0002  // set in a new DEVMODE: ResetDC keeps its BrushFlags
#define BRUSH_PATTERN_UNSCALED 0x0008  // pattern brushes not scaled (set by escape)

// ColorOptions (GraphicsFlags) bits.
#define COLOR_OPTION_GRAPHICS 0x0001

// Dizaling (DitherSetting): the dither pattern in the low byte, the screen
// choice in the high byte.
#define DITHER_PATTERN_MASK 0x00FF
#define DITHER_SCREEN_MASK 0xFF00
#define DITHER_SCREEN_SHIFT 8

// MediaType (MediaTypes) and CoverPrintThick (CoverMedia): two 4-bit media
// codes, the second for papers whose kind word has bit 2 set.
#define MEDIA_CODE_MASK 0x0F
#define MEDIA_CODE_HIGH_SHIFT 4
#define MEDIA_CODES_MASK 0xFF

// PaperRotation: two 4-bit copies of LandscapeRotate, the second for papers
// whose rotation flags have bit 0x2.
#define PAPER_ROTATION_MASK 0x0F
#define PAPER_ROTATION_HIGH_SHIFT 4

// FitPaperSize: the paper code in the low 16 bits.
#define FIT_PAPER_CODE_MASK 0xFFFF

// BandArea, BandAreaNup, BandAreaBooklet (the binding words): the edge in
// the low four bits (1-4), 0x10 the binding margin on.
#define BINDING_EDGE_MASK 0x000F
#define BINDING_MARGIN_ON 0x0010
#define BINDING_EDGE_LEFT 1
#define BINDING_EDGE_TOP 2
#define BINDING_EDGE_RIGHT 3
#define BINDING_EDGE_BOTTOM 4
#define BINDING_EDGE_SIDE_BIT 0x1  // set for the left and right edges

// BindingFlags bits.
#define BINDING_OPPOSITE_ON_BACK 0x1  // binding edge on the opposite side in two-sided jobs

// OverPrint bits.
#define OVERPRINT_BLACK_TEXT 0x1
#define OVERPRINT_SHOWN_BITS 0x3  // what the colour page's check box shows

// SourceOption: the number of option trays in the low byte, 0x100 the
// high-capacity feeder.
#define SOURCE_OPTION_TRAY_MASK 0xFFu
#define SOURCE_OPTION_TRAY_BITS 0x0F  // the low four bits the PJL media lines read
#define SOURCE_OPTION_ONE_TRAY 0x01  // one option tray (the device page's check box)
#define SOURCE_OPTION_FEEDER 0x100u

// WmFlags bits.
#define WMF_CHOSEN 0x0001u  // a watermark other than the plain entry
#define WMF_OPTION 0x0002u  // the watermark list dialog's check box 916

// OutputBin values.
#define OUTPUT_BIN_FINISHER 17
#define OUTPUT_BIN_FINISHER_BIT 0x10  // set in the finisher's bins, 17 and 18

// PrintModeKind bits.
#define PRINT_MODE_KIND_MODE_1 0x1  // print mode 1 chosen (radio 2690)

// CcmSettingKind values: the section of the colour-matching setting.
#define CCM_SETTING_COLOR 0
#define CCM_SETTING_GAMMA 1

// JobType values.
#define JOB_TYPE_NORMAL 0
#define JOB_TYPE_PROOF 1
#define JOB_TYPE_SECURE 2

// Paper source codes (dmDefaultSource and the driver's own).
#define SOURCE_TRAY_1 1
#define SOURCE_MANUAL 4  // the front tray, as the platform's manual bin
#define SOURCE_AUTO 7
#define SOURCE_FRONT_TRAY 257
#define SOURCE_FURTHER_TRAY 258
#define SOURCE_TRAY_2 259
#define SOURCE_TRAY_3 260
#define SOURCE_TRAY_4 261
#define SOURCE_TRAY_5 262

#pragma pack(push, 1)
struct PrivateDevMode {
  LONG LayoutMode;  // 0 normal (N-up), 1 booklet, 2 poster
  LONG PagesPerSheet;  // logical pages per side (from NupIndex)
  LONG NupRows;  // rows of the N-up grid
  LONG NupColumns;  // columns of the N-up grid
  DWORD NupOrder;  // low word: portrait page order 1/2/4/8; high word: landscape order
  LONG PageBorder;  // N-up page border, 0..5
  LONG NupIndex;  // N-up choice, 0..6
  BYTE Spare248[4];  // not used by the driver core; carried along
  LONG BookletSignature;  // -1 or 1..4
  DWORD LayoutFlags;  // 0x2 right to left, 0x20 two-up; also BookletOptions
  BYTE Spare260[8];  // not used by the driver core; carried along
  LONG FitPaperSize;  // paper that fit-to-page prints on; also OutputPaper
  DWORD PaperFlags;  // bit 0 fit to page; bits 1 and 4 kept
  SHORT FirstUserWidth;  // user size the default builder chose, 0.1 mm; also OutputPaperWidth
  SHORT FirstUserLength;  // also OutputPaperLength
  BYTE Spare280[8];  // not used by the driver core; carried along
  LONG PosterTiles;  // poster sheets: 2, 4, 9 or -1 (custom)
  LONG PosterColumns;  // custom poster grid
  LONG PosterRows;
  DWORD PosterFlags;  // 0x1 auto direction, 0x2 portrait, 0x4 registration marks, 0x8 overlap
  LONG RegistMarkColor;  // 0x00BBGGRR
  LONG OverlapWidth;  // 0..200; also PosterOverlap
  LONG PosterSize;  // poster choice, 0..3
  BYTE Spare316[4];  // not used by the driver core; carried along
  LONG ManualDuplexPageCount;  // pages of a manual two-sided job
  SHORT DuplexActive;  // two-sided printing in effect
  SHORT OutputBinCopy;  // copy of OutputBin
  DWORD GuidanceFlags;  // bit 0 guidance page; also GuidancePrint
  SHORT ManualDuplex;
  BYTE Spare334[66];  // not used by the driver core; carried along
  LONG Reserved400;  // flag, always 0 or 1
  WORD BrushFlags;  // 8: pattern brushes not scaled
  BYTE Spare406[14];  // not used by the driver core; carried along
  WORD Dizaling;  // low byte 0..3, high byte 0..5 or 0xFD..0xFF; also DitherSetting
  SHORT MonoBrightness;  // 0..255, 128 neutral
  WORD PageTurn;  // bits 0 and 1 set: page turned by 180 degrees; also PrintModeHint
  SHORT Reserved426;
  SHORT Reserved428;
  SHORT ColorOptions;  // masked with 3; also GraphicsFlags
  SHORT MonoContrast;  // 0..255, 128 neutral
  SHORT Reserved434;
  SHORT UserPaperWidth;  // custom paper size, 0.1 mm; also CustomWidth
  SHORT UserPaperLength;  // also CustomLength
  SHORT ZoomIndex;  // -1 none, 0..5 presets, 6 free scale
  SHORT NupCellCode;  // placement of the N-up cells, 0..6; also NupOrderType
  SHORT PageBorderCopy;  // copy of PageBorder
  SHORT HbrMode;  // 0..4
  SHORT Reserved448;
  SHORT UserDefPaperKind;  // 1: user paper handled as paper 264; also UserPaperKind
  SHORT Reserved452;
  SHORT Reserved454;
  SHORT PrintDensity;  // -5..5, not 0
  WORD MediaType;  // bits 0-3 media of the job, bits 4-7 second media code; also MediaTypes
  SHORT Reserved460;
  WORD Reserved462;
  SHORT PaperKind;
  SHORT HbrModeCopy;  // also HbrModeChoice
  SHORT Reserved468;
  SHORT TonerSave;  // 0..2
  WORD WmFlags;
  SHORT Reserved474;
  BYTE Spare476[322];  // the chosen watermark (WmKey, WmText, WmFace, ...), kept by the property sheets
  SHORT Reserved798;
  SHORT Reserved800;
  SHORT Reserved802;
  SHORT AutoTray;
  BYTE Spare806[2];  // not used by the driver core; carried along
  SHORT LandscapeRotate;  // 0 or 1; also LandscapeDirection
  SHORT PaperRotation;
  SHORT Reserved812;
  SHORT PrintMode;  // 0 or 1
  SHORT FontSubstitutionOn;  // also FontSubstAllowed
  SHORT PrintModeKind;  // 1 when PrintMode is 1, else 2; also PrintModeChoice
  WCHAR DriverName[32];  // model name, at most 31 characters and a zero
  LONG BandMemory;  // band memory estimate; also BandMemoryEstimate
  SHORT BindingFlags;  // 1: binding edge on the opposite side in two-sided jobs
  SHORT BandArea;  // binding margin in effect; 0x10 on; also ActiveBinding
  SHORT BandAreaNup;  // also BindingPosition
  SHORT BandAreaBooklet;  // also BookletBinding
  SHORT BandWidth;  // binding margin width in effect, 0..300; also ActiveBindingMargin
  SHORT BandWidthNup;  // also BindingMargin
  SHORT BandWidthBooklet;  // also BookletMargin
  SHORT ColorOn;  // 1 colour job
  SHORT ColorBlackMode;  // derived (UpdateColorModeFlags); called BlackFinishMode by the property sheets
  SHORT Reserved906;
  SHORT AutoColorFlag;
  SHORT Halftone;  // 0..2; also HalftoneMode
  SHORT ColorAdjustOn;  // colour adjustments of a colour job on; also ManualColorFlag
  SHORT ColorAdjustMode;  // 0..3; also ColorMatchMode
  SHORT ColorAdjustOption;  // 0..4; also ColorMatchOption
  SHORT CcmSettingKind;
  SHORT CcmSettingId;
  SHORT ColorBrightness;  // -100..100
  SHORT ColorContrast;  // -100..100
  SHORT LayoutExtraOption;  // non-zero: rendering raises a dmScale below 100 to 100
  SHORT Reserved928;
  SHORT JobType;  // 0 normal, 1 proof, 2 secure
  SHORT OutputBin;  // 0, 1, 17 or 18
  WORD DeviceOption;  // installed: 0x1 finisher, 0x2 hard disk, 0x8 duplex unit, 0x20 job spool
  SHORT UiQuality;  // quality code the user chose
  WORD SourceOption;  // installed paper-source options
  SHORT ColorModeKind;  // 0..3; also ColorSpecialMode
  BYTE Spare942[2];  // not used by the driver core; carried along
  LONG JobPin;  // PIN of a proof or secure job: secret, never logged or shown
  WCHAR JobName[20];  // job name of a proof or secure job
  WCHAR JobNamePrevious[20];  // text the print-time prompt starts from; also JobNameOriginal
  DWORD JobTypeOption;  // 0x2 always, 0x1 ask every time, 0x4 keep stored; also JobOptionFlags
  SHORT MultiColorOn;  // derived (UpdateColorModeFlags); also BandingFlag
  SHORT BlackFinishMode;  // derived (UpdateColorModeFlags); also BlackFinishSetting
  BYTE Spare1036[16];  // OverlaySlots: four overlay ids, kept by the property sheets
  SHORT OverlayMode;
  SHORT ColorTableOption;
  SHORT Collate;  // 1 collate on; also CollateSetting
  SHORT ColorProcessMode;  // 0..3
  SHORT ImageThinOut;  // 33..100
  SHORT PortDirect;  // also PortraitDirection
  WORD DetailFlags;  // 0x1, 0x8, 0x10 application collate, 0x20, 0x80, 0x8000
  WORD RenderFlags;  // 0x1/0x2/0x4 black finish, 0x10, 0x20 matte, 0x100 ROP_MULTICOLOR_BIT
  SHORT DetailValue;
  SHORT OverPrint;  // bit 0 overprint black text; also OverprintFlags
  DWORD FinishingFlags;  // binding, staple, punch; also FinishingOptions
  SHORT DataVersions[6];  // versions of the settings data, stamped by the callers
  SHORT CoverPrint;
  SHORT CoverSource;  // source code of the cover sheet
  SHORT CoverPrintThick;  // also CoverMedia
  SHORT Reserved1094;
  SHORT Reserved1096;
  SHORT MpfIsManual;  // also MpTrayManual
  SHORT EnvDocContents;
  SHORT EnvWarningDisplay;
  SHORT EnvThresholds[6];  // free disk/memory/GDI limits, general then DTP
  SHORT SavedSettingIndex;
  BYTE Spare1118[66];  // SavedSettingName and SavedSettingCount of the property sheets
  SHORT DriverSettingPinfof;  // also PaperInfoFlag
  SHORT EnableEnv;  // also PcEnvEnabled
  BYTE CcmNtData[256];  // first colour-matching command data block with its check byte (the sheets' commit)
  WORD CcmNtLength;  // its length, 0 = none
  BYTE CcmNvData[256];  // second colour-matching command data block
  WORD CcmNvLength;  // its length, 0 = none
  WORD FeedFlags;  // 0x1 size check, 0x2 long edge first, 0x4 in-tray size; also FeedOptions
  BYTE Spare1706[8];  // not used by the driver core; carried along
  SHORT ColorDensity;  // 0 or 1; also ColorDensityOption
  SHORT SuperColor;  // 0 or 1; also SuperColorOption
  SHORT BlankPaperSkip;  // 0 or 1; also BlankPageSkip
  BYTE Spare1720[2];  // WmJobInfoFlags of the chosen watermark
  SHORT CustomSizeUnit;  // non-zero: inch
  SHORT IgnoreDcs;  // do not ask the density sensor; also IgnoreDensitySensor
  BYTE Spare1726[6];  // not used by the driver core; carried along
};
#pragma pack(pop)

static_assert(sizeof(PrivateDevMode) == kPrivateDevModeSize);
static_assert(offsetof(PrivateDevMode, LayoutMode) == 0);
static_assert(offsetof(PrivateDevMode, PagesPerSheet) == 4);
static_assert(offsetof(PrivateDevMode, NupRows) == 8);
static_assert(offsetof(PrivateDevMode, NupColumns) == 12);
static_assert(offsetof(PrivateDevMode, NupOrder) == 16);
static_assert(offsetof(PrivateDevMode, PageBorder) == 20);
static_assert(offsetof(PrivateDevMode, NupIndex) == 24);
static_assert(offsetof(PrivateDevMode, BookletSignature) == 32);
static_assert(offsetof(PrivateDevMode, LayoutFlags) == 36);
static_assert(offsetof(PrivateDevMode, FitPaperSize) == 48);
static_assert(offsetof(PrivateDevMode, PaperFlags) == 52);
static_assert(offsetof(PrivateDevMode, FirstUserWidth) == 56);
static_assert(offsetof(PrivateDevMode, FirstUserLength) == 58);
static_assert(offsetof(PrivateDevMode, PosterTiles) == 68);
static_assert(offsetof(PrivateDevMode, PosterColumns) == 72);
static_assert(offsetof(PrivateDevMode, PosterRows) == 76);
static_assert(offsetof(PrivateDevMode, PosterFlags) == 80);
static_assert(offsetof(PrivateDevMode, RegistMarkColor) == 84);
static_assert(offsetof(PrivateDevMode, OverlapWidth) == 88);
static_assert(offsetof(PrivateDevMode, PosterSize) == 92);
static_assert(offsetof(PrivateDevMode, ManualDuplexPageCount) == 100);
static_assert(offsetof(PrivateDevMode, DuplexActive) == 104);
static_assert(offsetof(PrivateDevMode, OutputBinCopy) == 106);
static_assert(offsetof(PrivateDevMode, GuidanceFlags) == 108);
static_assert(offsetof(PrivateDevMode, ManualDuplex) == 112);
static_assert(offsetof(PrivateDevMode, Reserved400) == 180);
static_assert(offsetof(PrivateDevMode, BrushFlags) == 184);
static_assert(offsetof(PrivateDevMode, Dizaling) == 200);
static_assert(offsetof(PrivateDevMode, MonoBrightness) == 202);
static_assert(offsetof(PrivateDevMode, PageTurn) == 204);
static_assert(offsetof(PrivateDevMode, Reserved426) == 206);
static_assert(offsetof(PrivateDevMode, Reserved428) == 208);
static_assert(offsetof(PrivateDevMode, ColorOptions) == 210);
static_assert(offsetof(PrivateDevMode, MonoContrast) == 212);
static_assert(offsetof(PrivateDevMode, Reserved434) == 214);
static_assert(offsetof(PrivateDevMode, UserPaperWidth) == 216);
static_assert(offsetof(PrivateDevMode, UserPaperLength) == 218);
static_assert(offsetof(PrivateDevMode, ZoomIndex) == 220);
static_assert(offsetof(PrivateDevMode, NupCellCode) == 222);
static_assert(offsetof(PrivateDevMode, PageBorderCopy) == 224);
static_assert(offsetof(PrivateDevMode, HbrMode) == 226);
static_assert(offsetof(PrivateDevMode, Reserved448) == 228);
static_assert(offsetof(PrivateDevMode, UserDefPaperKind) == 230);
static_assert(offsetof(PrivateDevMode, Reserved452) == 232);
static_assert(offsetof(PrivateDevMode, Reserved454) == 234);
static_assert(offsetof(PrivateDevMode, PrintDensity) == 236);
static_assert(offsetof(PrivateDevMode, MediaType) == 238);
static_assert(offsetof(PrivateDevMode, Reserved460) == 240);
static_assert(offsetof(PrivateDevMode, Reserved462) == 242);
static_assert(offsetof(PrivateDevMode, PaperKind) == 244);
static_assert(offsetof(PrivateDevMode, HbrModeCopy) == 246);
static_assert(offsetof(PrivateDevMode, Reserved468) == 248);
static_assert(offsetof(PrivateDevMode, TonerSave) == 250);
static_assert(offsetof(PrivateDevMode, WmFlags) == 252);
static_assert(offsetof(PrivateDevMode, Reserved474) == 254);
static_assert(offsetof(PrivateDevMode, Reserved798) == 578);
static_assert(offsetof(PrivateDevMode, Reserved800) == 580);
static_assert(offsetof(PrivateDevMode, Reserved802) == 582);
static_assert(offsetof(PrivateDevMode, AutoTray) == 584);
static_assert(offsetof(PrivateDevMode, LandscapeRotate) == 588);
static_assert(offsetof(PrivateDevMode, PaperRotation) == 590);
static_assert(offsetof(PrivateDevMode, Reserved812) == 592);
static_assert(offsetof(PrivateDevMode, PrintMode) == 594);
static_assert(offsetof(PrivateDevMode, FontSubstitutionOn) == 596);
static_assert(offsetof(PrivateDevMode, PrintModeKind) == 598);
static_assert(offsetof(PrivateDevMode, DriverName) == 600);
static_assert(offsetof(PrivateDevMode, BandMemory) == 664);
static_assert(offsetof(PrivateDevMode, BindingFlags) == 668);
static_assert(offsetof(PrivateDevMode, BandArea) == 670);
static_assert(offsetof(PrivateDevMode, BandAreaNup) == 672);
static_assert(offsetof(PrivateDevMode, BandAreaBooklet) == 674);
static_assert(offsetof(PrivateDevMode, BandWidth) == 676);
static_assert(offsetof(PrivateDevMode, BandWidthNup) == 678);
static_assert(offsetof(PrivateDevMode, BandWidthBooklet) == 680);
static_assert(offsetof(PrivateDevMode, ColorOn) == 682);
static_assert(offsetof(PrivateDevMode, ColorBlackMode) == 684);
static_assert(offsetof(PrivateDevMode, Reserved906) == 686);
static_assert(offsetof(PrivateDevMode, AutoColorFlag) == 688);
static_assert(offsetof(PrivateDevMode, Halftone) == 690);
static_assert(offsetof(PrivateDevMode, ColorAdjustOn) == 692);
static_assert(offsetof(PrivateDevMode, ColorAdjustMode) == 694);
static_assert(offsetof(PrivateDevMode, ColorAdjustOption) == 696);
static_assert(offsetof(PrivateDevMode, CcmSettingKind) == 698);
static_assert(offsetof(PrivateDevMode, CcmSettingId) == 700);
static_assert(offsetof(PrivateDevMode, ColorBrightness) == 702);
static_assert(offsetof(PrivateDevMode, ColorContrast) == 704);
static_assert(offsetof(PrivateDevMode, LayoutExtraOption) == 706);
static_assert(offsetof(PrivateDevMode, Reserved928) == 708);
static_assert(offsetof(PrivateDevMode, JobType) == 710);
static_assert(offsetof(PrivateDevMode, OutputBin) == 712);
static_assert(offsetof(PrivateDevMode, DeviceOption) == 714);
static_assert(offsetof(PrivateDevMode, UiQuality) == 716);
static_assert(offsetof(PrivateDevMode, SourceOption) == 718);
static_assert(offsetof(PrivateDevMode, ColorModeKind) == 720);
static_assert(offsetof(PrivateDevMode, JobPin) == 724);
static_assert(offsetof(PrivateDevMode, JobName) == 728);
static_assert(offsetof(PrivateDevMode, JobNamePrevious) == 768);
static_assert(offsetof(PrivateDevMode, JobTypeOption) == 808);
static_assert(offsetof(PrivateDevMode, MultiColorOn) == 812);
static_assert(offsetof(PrivateDevMode, BlackFinishMode) == 814);
static_assert(offsetof(PrivateDevMode, OverlayMode) == 832);
static_assert(offsetof(PrivateDevMode, ColorTableOption) == 834);
static_assert(offsetof(PrivateDevMode, Collate) == 836);
static_assert(offsetof(PrivateDevMode, ColorProcessMode) == 838);
static_assert(offsetof(PrivateDevMode, ImageThinOut) == 840);
static_assert(offsetof(PrivateDevMode, PortDirect) == 842);
static_assert(offsetof(PrivateDevMode, DetailFlags) == 844);
static_assert(offsetof(PrivateDevMode, RenderFlags) == 846);
static_assert(offsetof(PrivateDevMode, DetailValue) == 848);
static_assert(offsetof(PrivateDevMode, OverPrint) == 850);
static_assert(offsetof(PrivateDevMode, FinishingFlags) == 852);
static_assert(offsetof(PrivateDevMode, DataVersions) == 856);
static_assert(offsetof(PrivateDevMode, CoverPrint) == 868);
static_assert(offsetof(PrivateDevMode, CoverSource) == 870);
static_assert(offsetof(PrivateDevMode, CoverPrintThick) == 872);
static_assert(offsetof(PrivateDevMode, Reserved1094) == 874);
static_assert(offsetof(PrivateDevMode, Reserved1096) == 876);
static_assert(offsetof(PrivateDevMode, MpfIsManual) == 878);
static_assert(offsetof(PrivateDevMode, EnvDocContents) == 880);
static_assert(offsetof(PrivateDevMode, EnvWarningDisplay) == 882);
static_assert(offsetof(PrivateDevMode, EnvThresholds) == 884);
static_assert(offsetof(PrivateDevMode, SavedSettingIndex) == 896);
static_assert(offsetof(PrivateDevMode, DriverSettingPinfof) == 964);
static_assert(offsetof(PrivateDevMode, EnableEnv) == 966);
static_assert(offsetof(PrivateDevMode, CcmNtData) == 968);
static_assert(offsetof(PrivateDevMode, CcmNtLength) == 1224);
static_assert(offsetof(PrivateDevMode, CcmNvData) == 1226);
static_assert(offsetof(PrivateDevMode, CcmNvLength) == 1482);
static_assert(offsetof(PrivateDevMode, FeedFlags) == 1484);
static_assert(offsetof(PrivateDevMode, ColorDensity) == 1494);
static_assert(offsetof(PrivateDevMode, SuperColor) == 1496);
static_assert(offsetof(PrivateDevMode, BlankPaperSkip) == 1498);
static_assert(offsetof(PrivateDevMode, CustomSizeUnit) == 1502);
static_assert(offsetof(PrivateDevMode, IgnoreDcs) == 1504);

#pragma pack(push, 1)
struct DriverDevMode {
  DEVMODEW Public;
  PrivateDevMode Private;
};
#pragma pack(pop)

static_assert(sizeof(DEVMODEW) == kPublicDevModeSize);
static_assert(sizeof(DriverDevMode) == kDriverDevModeSize);
static_assert(offsetof(DriverDevMode, Private) == kPublicDevModeSize);
// The public part's offsets are asserted with DEVMODEW itself.

// The private part of a driver DEVMODE held as a DEVMODEW pointer.
inline PrivateDevMode* PrivateOf(DEVMODEW* devmode) {
  return reinterpret_cast<PrivateDevMode*>(reinterpret_cast<BYTE*>(devmode) + kPublicDevModeSize);
}
inline const PrivateDevMode* PrivateOf(const DEVMODEW* devmode) {
  return reinterpret_cast<const PrivateDevMode*>(reinterpret_cast<const BYTE*>(devmode) + kPublicDevModeSize);
}
