// A model's capabilities: the ModelCaps part of its ModelRecord, read from
// the [PRINTERINFO] and [DITHER] sections of the model's data file pair.
//
// ModelCaps is stored whole in the model cache, so its layout is a file
// format: little-endian, packed, every offset fixed. Bytes not named below
// are zero.
#pragma once

#include <cstddef>

#include "platform/base/types.h"
#include "settings/global_tables.h"

// Capacities of the lists.
inline constexpr int kPaperListCapacity = 64;
inline constexpr int kSourceListCapacity = 32;
inline constexpr int kScreenNumberCapacity = 32;
inline constexpr int kQualityListCapacity = 4;

// Sizes of the built-in tables the list entries index (the bin, paper-type
// source and resolution tables of the lookups, the record's media rows).
inline constexpr int kBinTableRows = 32;
inline constexpr int kPaperTypeSourceRows = 9;
inline constexpr int kMediaTypeRows = 32;
inline constexpr int kResolutionRows = 8;

// The ModelFeatures bits, named by their [PRINTERINFO] keys.
#define MODEL_FEATURE_TRUE1200 0x00000001u
#define MODEL_FEATURE_RESIDENT_FONT 0x00000002u
#define MODEL_FEATURE_JAPAN 0x00000004u
#define MODEL_FEATURE_A3_PRINTER 0x00000008u
#define MODEL_FEATURE_NO_WATERMARK 0x00000010u
#define MODEL_FEATURE_DUPLEX 0x00000020u
#define MODEL_FEATURE_DIRECT_RASTER 0x00000040u
#define MODEL_FEATURE_HEISE_FONT 0x00000080u
#define MODEL_FEATURE_ENV_ROTATE 0x00000200u
#define MODEL_FEATURE_COLLATE 0x00000400u
#define MODEL_FEATURE_FONT_SUBSTITUTION 0x00000800u
#define MODEL_FEATURE_DUPLEX_OPTION 0x00001000u
#define MODEL_FEATURE_FAST600 0x00002000u
#define MODEL_FEATURE_ONLY_FAST600 0x00004000u
#define MODEL_FEATURE_MONOCHROME 0x00008000u
#define MODEL_FEATURE_REVERSE_PORTRAIT 0x00010000u
#define MODEL_FEATURE_MKK 0x00020000u
#define MODEL_FEATURE_GL2 0x00040000u
#define MODEL_FEATURE_MTP_SHORT_FEED 0x00100000u
#define MODEL_FEATURE_FINISHER 0x00200000u
#define MODEL_FEATURE_WIDE_USER_DEFINE_PAPER 0x00800000u
#define MODEL_FEATURE_MPT_DUPLEX 0x01000000u
#define MODEL_FEATURE_OPTION_TRAY 0x04000000u
#define MODEL_FEATURE_OPERATION_PANEL 0x08000000u
#define MODEL_FEATURE_FAST_MONO_PRINT 0x10000000u
#define MODEL_FEATURE_OFFICE_DOCUMENT 0x20000000u
#define MODEL_FEATURE_PERMANENT_OVERLAY 0x40000000u

// The mask a key takes when neither file gives a clear Yes or No.
inline constexpr DWORD kBuiltInModelFeatures = 0x00000806u;

// Bit 15 of the finisher word: a finisher is installed (set by the DEVMODE
// merge, never by the data).
#define FINISHER_INSTALLED_BIT 0x8000u

#pragma pack(push, 1)

// A paper list: 64 PaperTable row numbers, the count used and the default
// position, then a reserved word and two unused bytes.
struct PaperList {
  int32_t entries[kPaperListCapacity];
  int16_t count;
  uint8_t unused[2];
  int32_t defaultIndex;
  int16_t reserved;
  uint8_t unused2[2];
};
static_assert(sizeof(PaperList) == 268);
static_assert(offsetof(PaperList, count) == 256);
static_assert(offsetof(PaperList, defaultIndex) == 260);
static_assert(offsetof(PaperList, reserved) == 264);

// A list of 32 entries (bins, paper-type sources, media), its count and
// default position.
struct SourceList {
  int32_t entries[kSourceListCapacity];
  int16_t count;
  uint8_t unused[2];
  int32_t defaultIndex;
};
static_assert(sizeof(SourceList) == 136);
static_assert(offsetof(SourceList, count) == 128);
static_assert(offsetof(SourceList, defaultIndex) == 132);

struct ModelCaps {
  uint16_t infoType;                 // 0
  WCHAR driverName[65];              // 2
  uint32_t modelFeatures;            // 132
  int32_t logo;                      // 136
  PaperList activePapers;            // 140
  PaperList inchPapers;              // 408
  PaperList metricPapers;            // 676
  uint8_t reserved944[8];            // 944
  SourceList bins;                   // 952
  uint8_t unused1088[4];             // 1088
  SourceList paperTypeSources;       // 1092
  uint8_t unused1228[4];             // 1228
  SourceList mediaTypes;             // 1232
  uint8_t unused1368[8];             // 1368
  const ScreenTable* meshScreens[kScreenNumberCapacity];  // 1376, valid in the parsing process only
  const ScreenTable* lineScreens[kScreenNumberCapacity];  // 1632, the same
  int32_t availableMemory;           // 1888
  int16_t pagesPerMinute;            // 1892
  int16_t modelId;                   // 1894
  uint16_t finisherType;             // 1896
  uint8_t meshNumbers[kScreenNumberCapacity];  // 1898
  uint8_t lineNumbers[kScreenNumberCapacity];  // 1930
  int16_t qualityList[kQualityListCapacity];   // 1962
  uint8_t unused1970[6];             // 1970
  int16_t resHighOnly;               // 1976
  uint8_t unused1978[6];             // 1978
};

#pragma pack(pop)

static_assert(sizeof(ModelCaps) == 1984);
static_assert(offsetof(ModelCaps, infoType) == 0);
static_assert(offsetof(ModelCaps, driverName) == 2);
static_assert(offsetof(ModelCaps, modelFeatures) == 132);
static_assert(offsetof(ModelCaps, logo) == 136);
static_assert(offsetof(ModelCaps, activePapers) == 140);
static_assert(offsetof(ModelCaps, activePapers) + offsetof(PaperList, count) == 396);
static_assert(offsetof(ModelCaps, activePapers) + offsetof(PaperList, defaultIndex) == 400);
static_assert(offsetof(ModelCaps, activePapers) + offsetof(PaperList, reserved) == 404);
static_assert(offsetof(ModelCaps, inchPapers) == 408);
static_assert(offsetof(ModelCaps, inchPapers) + offsetof(PaperList, count) == 664);
static_assert(offsetof(ModelCaps, inchPapers) + offsetof(PaperList, defaultIndex) == 668);
static_assert(offsetof(ModelCaps, inchPapers) + offsetof(PaperList, reserved) == 672);
static_assert(offsetof(ModelCaps, metricPapers) == 676);
static_assert(offsetof(ModelCaps, metricPapers) + offsetof(PaperList, count) == 932);
static_assert(offsetof(ModelCaps, metricPapers) + offsetof(PaperList, defaultIndex) == 936);
static_assert(offsetof(ModelCaps, metricPapers) + offsetof(PaperList, reserved) == 940);
static_assert(offsetof(ModelCaps, reserved944) == 944);
static_assert(offsetof(ModelCaps, bins) == 952);
static_assert(offsetof(ModelCaps, bins) + offsetof(SourceList, count) == 1080);
static_assert(offsetof(ModelCaps, bins) + offsetof(SourceList, defaultIndex) == 1084);
static_assert(offsetof(ModelCaps, paperTypeSources) == 1092);
static_assert(offsetof(ModelCaps, paperTypeSources) + offsetof(SourceList, count) == 1220);
static_assert(offsetof(ModelCaps, paperTypeSources) + offsetof(SourceList, defaultIndex) == 1224);
static_assert(offsetof(ModelCaps, mediaTypes) == 1232);
static_assert(offsetof(ModelCaps, mediaTypes) + offsetof(SourceList, count) == 1360);
static_assert(offsetof(ModelCaps, mediaTypes) + offsetof(SourceList, defaultIndex) == 1364);
static_assert(offsetof(ModelCaps, meshScreens) == 1376);
static_assert(offsetof(ModelCaps, lineScreens) == 1632);
static_assert(sizeof(const ScreenTable*) == 8);
static_assert(offsetof(ModelCaps, availableMemory) == 1888);
static_assert(offsetof(ModelCaps, pagesPerMinute) == 1892);
static_assert(offsetof(ModelCaps, modelId) == 1894);
static_assert(offsetof(ModelCaps, finisherType) == 1896);
static_assert(offsetof(ModelCaps, meshNumbers) == 1898);
static_assert(offsetof(ModelCaps, lineNumbers) == 1930);
static_assert(offsetof(ModelCaps, qualityList) == 1962);
static_assert(offsetof(ModelCaps, resHighOnly) == 1976);

// Size in characters of the value buffers the model data readers use.
inline constexpr DWORD kModelValueChars = 1024;

// Reads the text key [section] key of the model's data file pair into `out`
// (kModelValueChars characters): the CustomFile's value; when it lacks the
// key (or its value is empty), the DefaultFile's with the built-in text as
// its default, or the built-in text alone without a DefaultFile. A NULL or
// empty file name stands for no file. Returns the length of `out`.
DWORD ReadTextKey(LPCWSTR section, LPCWSTR key, LPCWSTR builtIn, LPCWSTR defaultFile, LPCWSTR customFile,
                  LPWSTR out);

// Fills every field of `caps` from the model's data files. Positions of the
// screen-number and quality lists beyond the items read keep what the
// record held; everything else is written.
void ReadModelCaps(ModelCaps* caps, LPCWSTR driverName, LPCWSTR defaultFile, LPCWSTR customFile);

// The ModelFeatures mask of the model's [PRINTERINFO] switches.
DWORD ReadModelFeatures(LPCWSTR defaultFile, LPCWSTR customFile);

// Reads the active paper list (key PaperSize) into `list` (64 entries) and
// returns the number of items read.
int ReadPaperSizeList(int32_t* list, LPCWSTR defaultFile, LPCWSTR customFile);

// The ScreenTable a mesh or line number chooses (valid in this process).
const ScreenTable* ScreenForMeshNumber(DWORD number);
const ScreenTable* ScreenForLineNumber(DWORD number);

// Makes the inch or the metric paper list the active one (by the user's
// country) unless the model has the Japan feature.
void ChooseCountryPaperList(ModelCaps* caps);
