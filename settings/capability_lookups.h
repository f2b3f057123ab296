// Lookups on a model's capabilities: translations between the codes a
// DEVMODE stores (paper, source, media type, print quality) and positions in
// the model's lists, the model's masks, sizes and names, and the static bin,
// paper-type source and resolution tables behind the source and quality
// codes. Every lookup takes the model's ModelCaps; those that need the rest
// of the model (source masks, media rows, size limits, defaults) find its
// ModelRecord by the driver name in the caps. None takes a lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/devmode.h"
#include "platform/base/types.h"
#include "settings/model_caps.h"
#include "settings/model_defaults.h"

// ---- The static tables.

inline constexpr int kBinNameChars = 24;
inline constexpr int kShippedBinRows = 8;
inline constexpr int kUnitTextChars = 8;

#pragma pack(push, 1)

// A row of the bin table or of the paper-type source table.
struct SourceTableRow {
  int16_t code;                // 0
  int16_t nameStringId;        // 2
  WCHAR name[kBinNameChars];   // 4, filled from the string library
  uint8_t unused52[12];        // 52
};

// A row of the resolution table.
struct ResolutionRow {
  int16_t dpi;
  int16_t modeFlags;
};

#pragma pack(pop)

static_assert(sizeof(SourceTableRow) == 64);
static_assert(offsetof(SourceTableRow, name) == 4);
static_assert(sizeof(ResolutionRow) == 4);

// Rows 0..7 are the shipped bins, the rest are empty (code 0).
extern SourceTableRow g_binTable[kBinTableRows];
// Codes 512..520.
extern SourceTableRow g_paperTypeSourceTable[kPaperTypeSourceRows];
extern const ResolutionRow kResolutionTable[kResolutionRows];
// The unit texts put after a variable paper name ("mm" is replaced by the
// string library's text when the bin names are loaded).
extern WCHAR g_millimetreUnitText[kUnitTextChars];
extern const WCHAR kInchUnitText[];

// First source index of the paper-type sources.
inline constexpr int kPaperTypeSourceBase = 256;
// The string that replaces the millimetre unit text.
inline constexpr UINT kMillimetreUnitStringId = 700;

// The two-sided bit of a paper's SourceMask.
inline constexpr SourceMask kTwoSidedSourceBit = 0x100;

// ---- The user paper table.
//
// The user papers live with the user-interface plug-in's process state;
// the lookups reach them through these two procedures, which that state
// installs (SetUserPaperProcs is settings_data's). Without them the lookups
// behave as if no user paper were known; the rendering plug-in, which has no
// table, takes a code its model does not list as a user paper
// (plugin_rules.h).

// TRUE when a user paper of that id exists and lies inside the model's
// user-size range.
typedef BOOL (*UserPaperFitsProc)(const ModelCaps* caps, INT paperId);
// The kind of the user paper of that id, -1 when there is none.
typedef INT (*UserPaperKindProc)(INT paperId);
void SetUserPaperProcs(UserPaperFitsProc fits, UserPaperKindProc kind);

// ---- Models and countries.

// The ModelCaps of the driver's ModelRecord, NULL for a NULL name or a
// missing record. Clears bit 0 of the infoType word and runs the plug-in's
// PrepareModelCaps (the user-interface plug-in makes the inch or the
// millimetre list the active paper list by the user's country, not for
// Japan models).
ModelCaps* GetModelCaps(LPCWSTR driverName);

// TRUE for the country codes that use inch-sized papers: 1, 2, 51, 52, 54,
// 56, 57, 58, 501-507, 591, 593, 595 and 598.
BOOL IsInchCountryCode(DWORD countryCode);
// IsInchCountryCode of LOCALE_ICOUNTRY of the user's default locale.
BOOL IsInchCountry(void);

// ---- Lookups by code (-1 when absent).

INT FindBinIndex(const ModelCaps* caps, INT code);
INT FindPaperTypeSourceIndex(const ModelCaps* caps, INT code);
// Position of the code in the active paper list. Not there: -1 for code 0;
// -2 for a user paper inside the model's size range (-1 otherwise) in the
// user-interface plug-in; -2 for every other code in the rendering plug-in.
INT FindPaperIndex(const ModelCaps* caps, INT code);
INT FindMediaTypeIndex(const ModelCaps* caps, INT code);
// The first quality code of -4..-1 whose resolution is dpi; -1 when none.
INT FindQualityCode(const ModelCaps* caps, INT dpi);

// ---- Lookups by position. A position outside the list takes the list's
// default entry; GetPaperCode answers 0 instead.

INT GetPaperCode(const ModelCaps* caps, INT row);
// (width, length) in 0.1 mm; FALSE (zeros) when there is no such row.
BOOL GetPaperSize(const ModelCaps* caps, INT row, INT* width, INT* length);
// Printable width and length in 300-dpi dots of the portrait numbers for
// orientation 1, else of the landscape numbers; FALSE (zeros) without row.
BOOL GetPaperArea(const ModelCaps* caps, INT row, INT orientation, INT* width, INT* length);
// The row's paper's SourceMask in the ModelRecord, 0 without record or row.
SourceMask GetPaperSourceMask(const ModelCaps* caps, INT row);
// Index below 256: the code of the model's bin at that position; from 256
// on GetPaperTypeSourceCode. 0 when the list has neither entry.
INT GetSourceCode(const ModelCaps* caps, INT index);
INT GetPaperTypeSourceCode(const ModelCaps* caps, INT index);
// The model's default source: the code of its default bin when it has one
// (a bin with a code; a row without one is no bin), else the code of its
// default paper-type source; 0 when it has neither.
INT GetDefaultSourceCode(const ModelCaps* caps);
// Copies the bin's name cut to the buffer; the characters written.
INT GetBinName(const ModelCaps* caps, INT index, LPWSTR buffer, INT bufferChars);
// The same for a paper-type source: index is 256 + its position in the
// model's paper-type source list (as GetPaperTypeSourceCode takes it).
INT GetPaperTypeSourceName(const ModelCaps* caps, INT index, LPWSTR buffer, INT bufferChars);
// The name the model's source list shows for a source code (a bin's or a
// paper-type source's), so that every text naming a source reads as the
// list; 0 (an empty buffer) when the model lists no source of that code.
INT GetSourceNameByCode(const ModelCaps* caps, INT code, LPWSTR buffer, INT bufferChars);
INT GetMediaTypeCode(const ModelCaps* caps, INT index);
INT GetMediaTypeStringId(const ModelCaps* caps, INT index);
SourceMask GetMediaTypeMask(const ModelCaps* caps, INT index);

// ---- Sizes, papers and qualities.

// The eight user-size numbers (UserSizeItem order) of the finisher group
// on an A3 model with the finisher installed, else of the free-size group.
// FALSE (zeros) without record.
BOOL GetUserSizeRange(const ModelCaps* caps, int16_t range[kUserSizeItems]);
// The paper code (above 276 taken as 256) when the model has it and it may
// be printed on both sides, else the model's default paper code.
INT ValidatePaperForModel(const ModelCaps* caps, INT paperCode);
BOOL IsSpecialPaper(const ModelCaps* caps, INT paperCode, BOOL include256);
INT GetDefaultQuality(const ModelCaps* caps);
INT GetQualityResolution(const ModelCaps* caps, INT quality);
// The mode flags of the quality's resolution row (quality a code), else of
// the row of codeForResolution. `unused` is not read.
INT GetQualityModeFlags(const ModelCaps* caps, INT quality, INT unused, INT codeForResolution);
INT GetBasicQuality(const ModelCaps* caps);
INT EstimateBandMemory(const ModelCaps* caps, INT memoryClass, INT dpi);

// The poster direction: 1 (upright) or 2 (turned). Reads the poster fields
// of the driver's private DEVMODE part; 1 when they are not there or a
// size to divide by is 0.
INT FitNupOrientation(const DEVMODEW* devmode, const ModelCaps* caps);

// ---- Names.

// The row's paper code; writes its display name. A variable-size row's name
// is a format: its number conversions take the width and length (0.1 mm,
// written as millimetres with one decimal and followed by "mm"; with inch
// set as inches with two decimals followed by "inch"). Nothing but "%s",
// "%d" and "%%" is accepted in the format; any other conversion, or more
// than two numbers, gives the name as it is stored. 0 without row.
INT GetPaperName(const ModelCaps* caps, INT row, LPWSTR buffer, INT bufferChars, INT width, INT length,
                 BOOL inch);

// The row's paper code; loads its display string from library, cut to the
// buffer. 0 without row.
INT LoadPaperName(HMODULE library, const ModelCaps* caps, INT row, LPWSTR buffer, INT bufferChars);

// The row's paper code; writes its name loaded from library (the table's
// name when the library has none), a variable-size row's name filled in
// with the width and the length as GetPaperName does. 0 without row.
INT LoadSizedPaperName(HMODULE library, const ModelCaps* caps, INT row, LPWSTR buffer, INT bufferChars, INT width,
                       INT length, BOOL inch);

// Fill the names of every PaperTable row (64 characters), every bin row and
// every paper-type source row (24 characters) from the string library (the
// plug-in module when NULL); LoadBinNames also loads the millimetre unit.
void LoadPaperNames(HMODULE library = nullptr);
void LoadBinNames(HMODULE library = nullptr);
void LoadPaperTypeNames(HMODULE library = nullptr);
