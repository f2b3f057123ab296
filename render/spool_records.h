// The binary records of the job stream (every multi-byte word big-endian
// unless noted) and the writers that put records and PJL into the stream in
// their order: page start, blocks, page end, abort.
#pragma once

#include <stddef.h>

#include "platform/base/types.h"
#include "interfaces/jbig_abi.h"
#include "render/spool_buffer.h"

#pragma pack(push, 1)

// Announces the media of the page: a header of four words and the name.
struct MediaTypeRecord {
  BYTE Length[4];      // 16 + name length
  BYTE Kind[4];        // 2
  BYTE Count[4];       // 1
  BYTE NameLength[4];  // 1 .. kMediaNameMaxChars
  // the name follows, 8-bit, no terminator
};
static_assert(sizeof(MediaTypeRecord) == 16);
static_assert(offsetof(MediaTypeRecord, NameLength) == 12);

// One plane of the page: the plane's mode and a bi-level image header.
struct PlaneHeaderRecord {
  BYTE Length[4];      // 52
  BYTE Zero1[4];       // 0
  BYTE Sixteen[4];     // 16
  BYTE ModeWord[4];    // planes (bits 24-26), plane (16-23), JBIG (15), RasterCode (0-7)
  BYTE Width[4];       // raster width in pixels
  BYTE Zero2[4];       // 0
  BYTE SideValue[4];   // memory order: PlaneCode, 0, side, 0
  BYTE ImageHeaderLength[4];  // 20
  // The bi-level image header.
  BYTE DL;             // 0
  BYTE D;              // 0
  BYTE P;              // 1
  BYTE Fill;           // 0
  BYTE XD[4];          // raster width
  BYTE YD[4];          // the page's raster lines rounded up to 256
  BYTE L0[4];          // 256
  BYTE MX;             // 16
  BYTE MY;             // 0
  BYTE Order;          // 0
  BYTE Options;        // 0x48
};
static_assert(sizeof(PlaneHeaderRecord) == 52);
static_assert(offsetof(PlaneHeaderRecord, ModeWord) == 12);
static_assert(offsetof(PlaneHeaderRecord, Width) == 16);
static_assert(offsetof(PlaneHeaderRecord, SideValue) == 24);
static_assert(offsetof(PlaneHeaderRecord, ImageHeaderLength) == 28);
static_assert(offsetof(PlaneHeaderRecord, DL) == 32);
static_assert(offsetof(PlaneHeaderRecord, XD) == 36);
static_assert(offsetof(PlaneHeaderRecord, YD) == 40);
static_assert(offsetof(PlaneHeaderRecord, L0) == 44);
static_assert(offsetof(PlaneHeaderRecord, MX) == 48);
static_assert(offsetof(PlaneHeaderRecord, Options) == 51);

// The header of one block of one plane; the data bytes follow.
struct RasterBlockRecord {
  BYTE Length[4];      // 20 + data length
  BYTE One[4];         // 1
  BYTE Four[4];        // 4
  BYTE Plane;          // 0 .. 3
  BYTE Zero[3];
  BYTE DataLength[4];  // n
};
static_assert(sizeof(RasterBlockRecord) == 20);
static_assert(offsetof(RasterBlockRecord, Plane) == 12);
static_assert(offsetof(RasterBlockRecord, DataLength) == 16);

// The end of a page: 8, then 0xFF (print) or 0x7F (skip the page).
struct EndOfPageRecord {
  BYTE Length[4];
  BYTE Kind[4];
};
static_assert(sizeof(EndOfPageRecord) == 8);

#pragma pack(pop)

inline constexpr DWORD kPlaneHeaderSize = 52;
inline constexpr DWORD kRasterBlockHeaderSize = 20;
inline constexpr DWORD kMediaNameMaxChars = 23;
inline constexpr DWORD kEndOfPageNormal = 0xFF;
inline constexpr DWORD kEndOfPageSkip = 0x7F;
inline constexpr DWORD kPlaneModeJbig = 0x8000;
inline constexpr DWORD kPlaneModeColor = 0x4000000;  // four planes
inline constexpr DWORD kPlaneModeMono = 0x1030000;   // one plane, black
inline constexpr DWORD kImageHeaderOptions = 0x48;

// What StartPageOutput works out about the page's paper source and media,
// as the PJL page settings read it.
struct PageSourceRecord {
  LONG SourceCode;          // after MapSourceAndMedia
  LONG MediaCode;           // 0 .. 15
  const char* MediaTypeText;    // ends with LF, or NULL
  const char* MediaWeightText;  // ends with LF, or NULL
  const char* MediaName;        // for the MediaTypeRecord, or NULL
  DWORD PaperRow;           // row of the PJL paper table
  DWORD CustomSize;         // 1: a size of the user's
};

struct RenderPdev;

// Stores a 32-bit word big-endian.
inline void PutBigEndian32(BYTE* out, DWORD value) {
  out[0] = static_cast<BYTE>(value >> 24);
  out[1] = static_cast<BYTE>(value >> 16);
  out[2] = static_cast<BYTE>(value >> 8);
  out[3] = static_cast<BYTE>(value);
}
inline DWORD GetBigEndian32(const BYTE* in) {
  return (static_cast<DWORD>(in[0]) << 24) | (static_cast<DWORD>(in[1]) << 16) | (static_cast<DWORD>(in[2]) << 8) |
         in[3];
}

// RasterCode and the PlaneCode of each plane (colour page) and of the
// monochrome plane, from the record's resolution and RasterModeFlags.
struct RasterCodes {
  BYTE RasterCode;
  BYTE PlaneCode[4];
  BYTE MonoPlaneCode;
};
RasterCodes GetRasterCodes(const RenderPdev* pdev);

// Builds the 52-byte PlaneHeaderRecord of the mode word and side value.
void BuildPlaneHeader(const RenderPdev* pdev, DWORD modeWord, DWORD sideValue, PlaneHeaderRecord* out);
// Builds the 20-byte header of a RasterBlockRecord.
void BuildRasterBlockHeader(DWORD plane, DWORD dataLength, RasterBlockRecord* out);

// Whether any of the bytes is not zero.
bool AnyInk(const BYTE* bytes, SIZE_T length);
// Writes one PlaneHeaderRecord; with JBIG output also opens the plane's
// encoder. FALSE when the encoder does not open or a write failed.
BOOL WritePlaneHeader(RenderPdev* pdev, DWORD modeWord, DWORD sideValue);
// Writes one block of the plane in the top byte of planeWord: the lines of
// `block` (then emptied) or, on the JBIG road only, `bytes`/`length`.
BOOL WriteRasterBlock(RenderPdev* pdev, DWORD planeWord, PlaneBlockBuffer* block, const BYTE* bytes,
                      DWORD length);
// Writes the current block of every plane from `firstPlane` to black, in
// that order, plane after plane through WriteRasterBlock; on the JBIG road
// each encoder delivery is written as it comes, on the caller's thread.
BOOL WriteBlockPlanes(RenderPdev* pdev, int firstPlane);
// Page start: page settings and side switch when due, media record, plane
// headers. justAfterHeader: the job header has just been written.
BOOL StartPageOutput(RenderPdev* pdev, DWORD justAfterHeader);
// Page end: pads and sends the last block, ends the page, counts it.
BOOL EndPageOutput(RenderPdev* pdev);
// Closes the encoders, writes the EndOfPageRecord and after the first page
// switches the colour tables when the job asks for it.
BOOL FinishPageOutput(RenderPdev* pdev);
// Writes the MediaTypeRecord of a name of 1 to 23 characters; a longer or
// empty name writes nothing (TRUE). FALSE only when a write failed.
BOOL WriteMediaTypeRecord(RenderPdev* pdev, const char* name);
// Ends an aborted page with the skip form of the EndOfPageRecord. TRUE.
BOOL WriteAbortRecord(RenderPdev* pdev);
// The output function of the JBIG encoders (context: the RenderPdev).
void WINAPI JbigOutputCallback(const JBIG_CHUNK* chunks, ULONG total, void* context);
