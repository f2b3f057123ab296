// Halftone screens: per plane a threshold matrix (a cell) that tiles the page
// and turns colour and grey levels into C, M, Y and K plane bits.
//
// The plug-in carries six built-in screen tables (three colour, three
// monochrome, chosen by resolution and raster mode) and each RenderPdev keeps
// four HalftoneScreenSets built from the chosen tables: colour graphics,
// colour image, monochrome graphics, monochrome image. The image sets are
// turned with the page; the density curves of the gamma escapes reshape the
// colour sets' thresholds (one bit per pixel) or level tables (two bits).
//
// The records are fixed layouts shared through the RenderPdev block with the
// colour module's conversion entries: packed, fixed-width fields.
#pragma once

#include "platform/base/types.h"

struct RenderPdev;

// Planes of a screen set, in this order.
inline constexpr int kScreenPlaneCyan = 0;
inline constexpr int kScreenPlaneMagenta = 1;
inline constexpr int kScreenPlaneYellow = 2;
inline constexpr int kScreenPlaneBlack = 3;
inline constexpr int kScreenPlaneCount = 4;

// The kind of every built-in table: thresholds compared with levels.
inline constexpr LONG kScreenKindThreshold = 1;

// Page turn codes handed to the builders for the image sets.
inline constexpr DWORD kScreenTurnUpright = 0;
inline constexpr DWORD kScreenTurnFedRotated = 1;
inline constexpr DWORD kScreenTurn180 = 2;
inline constexpr DWORD kScreenTurnFedRotated180 = 3;

// Bytes of a DensityCurve: 256 per plane, cyan, magenta, yellow, black.
inline constexpr DWORD kDensityCurveBytes = 1024;
// Rows of a two-bit level table: one per input level.
inline constexpr DWORD kScreenLevelRows = 256;
// The two-bit level count the RenderPdev records once a two-bit set is built.
inline constexpr DWORD kTwoBitLevelCount = 3;

// The curve argument of the builders meaning "no curve, monochrome rule":
// every threshold t becomes t - 1 (0 stays 0).
#define SCREEN_CURVE_MONO (reinterpret_cast<const BYTE*>(static_cast<LONG_PTR>(-1)))

#pragma pack(push, 1)

// One plane's screen. A plane with width or height 0 is empty.
struct PlaneScreen {
  DWORD cellWidth;    // 0, pixels
  DWORD cellHeight;   // 4
  DWORD phaseX;       // 8, 0 .. cellWidth - 1
  DWORD phaseY;       // 12, 0 .. cellHeight - 1
  DWORD matrixWidth;  // 16, the cell width again: bytes of one matrix row
  DWORD spare;        // 20, copied
  BYTE* thresholds;   // 24, cellWidth x cellHeight bytes, row-major, top row first
  BYTE* levelTable;   // 32, levelCount x 256 bytes (two-bit screens), else null
  DWORD levelStep;    // 40, copied: 8 in the two-bit tables, else 0
  DWORD levelCount;   // 44, 128 colour two-bit, 64 monochrome two-bit, else 0
};

// A set of four plane screens; owns its matrices and level tables
// (GlobalAlloc, freed by FreeScreenSet).
struct HalftoneScreenSet {
  LONG kind;                              // 0
  DWORD spare;                            // 4
  PlaneScreen planes[kScreenPlaneCount];  // 8, cyan, magenta, yellow, black
};

// The built-in tables: the same layout, constant data of the plug-in.
struct BuiltinPlaneScreen {
  DWORD cellWidth;
  DWORD cellHeight;
  DWORD phaseX;
  DWORD phaseY;
  DWORD matrixWidth;
  DWORD spare;
  const BYTE* thresholds;
  const BYTE* levelTable;
  DWORD levelStep;
  DWORD levelCount;
};

struct BuiltinScreenTable {
  LONG kind;
  DWORD spare;
  BuiltinPlaneScreen planes[kScreenPlaneCount];
};

// Per plane (cyan, magenta, yellow, black), how many cells are laid side by
// side so that a tile row is a whole number of bytes (cell width x repeat / 8
// at one bit per pixel, / 4 at two); then four further per-plane numbers
// carried with the table for the plane rasterizers.
struct ScreenRepeatTable {
  DWORD repeat[kScreenPlaneCount];  // 0
  DWORD extra[kScreenPlaneCount];   // 16
};

#pragma pack(pop)

static_assert(sizeof(PlaneScreen) == 48);
static_assert(offsetof(PlaneScreen, cellWidth) == 0);
static_assert(offsetof(PlaneScreen, cellHeight) == 4);
static_assert(offsetof(PlaneScreen, phaseX) == 8);
static_assert(offsetof(PlaneScreen, phaseY) == 12);
static_assert(offsetof(PlaneScreen, matrixWidth) == 16);
static_assert(offsetof(PlaneScreen, spare) == 20);
static_assert(offsetof(PlaneScreen, thresholds) == 24);
static_assert(offsetof(PlaneScreen, levelTable) == 32);
static_assert(offsetof(PlaneScreen, levelStep) == 40);
static_assert(offsetof(PlaneScreen, levelCount) == 44);
static_assert(sizeof(HalftoneScreenSet) == 8 + 4 * 48);
static_assert(offsetof(HalftoneScreenSet, kind) == 0);
static_assert(offsetof(HalftoneScreenSet, spare) == 4);
static_assert(offsetof(HalftoneScreenSet, planes) == 8);
static_assert(sizeof(BuiltinPlaneScreen) == sizeof(PlaneScreen));
static_assert(offsetof(BuiltinPlaneScreen, matrixWidth) == offsetof(PlaneScreen, matrixWidth));
static_assert(offsetof(BuiltinPlaneScreen, thresholds) == offsetof(PlaneScreen, thresholds));
static_assert(offsetof(BuiltinPlaneScreen, levelTable) == offsetof(PlaneScreen, levelTable));
static_assert(offsetof(BuiltinPlaneScreen, levelCount) == offsetof(PlaneScreen, levelCount));
static_assert(sizeof(BuiltinScreenTable) == sizeof(HalftoneScreenSet));
static_assert(offsetof(BuiltinScreenTable, planes) == offsetof(HalftoneScreenSet, planes));
static_assert(sizeof(ScreenRepeatTable) == 32);
static_assert(offsetof(ScreenRepeatTable, extra) == 16);

// The six built-in tables, indexes into g_BuiltinScreenTables and
// g_ScreenRepeatTables (screen_tables.cpp).
enum BuiltinScreenId : int {
  kScreenColorDefault = 0,    // every colour case not below
  kScreenColor600Doubled = 1,  // 600 dpi, every line doubled (bit 0, not bit 1)
  kScreenColor2Bit = 2,        // 600 dpi, two bits per pixel (bit 1)
  kScreenMonoDefault = 3,
  kScreenMono600Doubled = 4,
  kScreenMono2Bit = 5,
  kBuiltinScreenTableCount = 6,
};

extern const BuiltinScreenTable g_BuiltinScreenTables[kBuiltinScreenTableCount];
extern const ScreenRepeatTable g_ScreenRepeatTables[kBuiltinScreenTableCount];

// The table for a resolution and RasterModeFlags (bit 0: 600 dpi with every
// line doubled, bit 1: two bits per pixel); only 600 dpi has variants.
BuiltinScreenId ChooseColorScreenTable(SHORT resolution, WORD rasterModeFlags);
BuiltinScreenId ChooseMonoScreenTable(SHORT resolution, WORD rasterModeFlags);

// Pick the colour (monochrome) table by the RenderPdev's Resolution and
// RasterModeFlags and store its ScreenRepeatTable in the RenderPdev.
// NULL for a NULL RenderPdev.
const BuiltinScreenTable* SelectColorScreens(RenderPdev* pdev);
const BuiltinScreenTable* SelectMonoScreens(RenderPdev* pdev);

// One-bit screens: build `set` from a built-in table or another set (copy),
// turned by `turn` for an image of imageWidth x imageHeight pixels. curve: a
// 1024-byte DensityCurve, SCREEN_CURVE_MONO, or NULL (thresholds unchanged).
// What the set held is released first; a set is not built over itself. A
// plane whose matrix (or level table) cannot be allocated is left empty.
void BuildScreenSet(HalftoneScreenSet* set, const BuiltinScreenTable* source, const BYTE* curve,
                    DWORD turn, DWORD imageWidth, DWORD imageHeight);
void BuildScreenSet(HalftoneScreenSet* set, const HalftoneScreenSet* source, const BYTE* curve,
                    DWORD turn, DWORD imageWidth, DWORD imageHeight);

// Two-bit screens: the matrix turned the same way (it holds level-table
// indexes); the level table copied, or with a DensityCurve D row L taken from
// the source's row D[L]. Records the two-bit level count 3 in the RenderPdev
// (when not NULL).
void BuildScreenSet2Bit(RenderPdev* pdev, const BuiltinScreenTable* source, HalftoneScreenSet* set,
                        const BYTE* curve, DWORD turn, DWORD imageWidth, DWORD imageHeight);
void BuildScreenSet2Bit(RenderPdev* pdev, const HalftoneScreenSet* source, HalftoneScreenSet* set,
                        const BYTE* curve, DWORD turn, DWORD imageWidth, DWORD imageHeight);

// Builds the RenderPdev's four sets from the tables chosen for it (the
// ScreenRepeatTable pointers set on the way), releasing what they held:
// colour graphics upright at no image size and colour image with `turn`,
// RasterWidth and PageLinesRounded, both with `curve`; the monochrome sets
// the same way with SCREEN_CURVE_MONO. Two-bit screens when RasterModeFlags
// asks for two bits per pixel. Nothing for a NULL RenderPdev.
void BuildScreenSets(RenderPdev* pdev, const BYTE* curve, DWORD turn);

// Frees every plane's matrix and level table and clears the pointers.
void FreeScreenSet(HalftoneScreenSet* set);

// Sets each non-empty plane's phase from the device origin (x, y): phase x =
// x modulo the cell width taken into 0 .. width - 1, phase y likewise.
void SetScreenPhase(HalftoneScreenSet* set, LONG x, LONG y);

// Adds `rows` to each non-empty plane's phase y modulo its cell height (the
// band road, after each converted band).
void AdvanceScreenPhaseY(HalftoneScreenSet* set, DWORD rows);

// TRUE when all four planes have a matrix (the colour graphics set counts as
// built then).
BOOL ScreenSetHasAllPlanes(const HalftoneScreenSet* set);

// TRUE when the set was built: its kind is set, at least one plane has a
// matrix and every plane with a cell size has one (a monochrome set, black
// only, is built without the other three).
BOOL ScreenSetIsBuilt(const HalftoneScreenSet* set);
