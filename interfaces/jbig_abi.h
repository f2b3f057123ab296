// The call interface of the JBIG compression library (JbigLibrary) as the
// rendering plug-in binds it, and the chunk list its output arrives in.
// Shared by the plug-in and the library built in outside/jbiglib.
#pragma once

#include <stddef.h>

#include "platform/base/types.h"

// Length of the bi-level image header (DL, D, P, fill, XD, YD, L0 as
// big-endian 32-bit words, MX, MY, order, options) the encoder is started with.
#define JBIG_IMAGE_HEADER_SIZE 20
#define JBIG_CHUNK_DATA_SIZE 2048

// One chunk of encoder output: JBIG_CHUNK_DATA_SIZE data bytes, the count of
// valid bytes, and the next chunk (null ends the list). The library owns the
// chunks; the output function only reads them while it runs.
typedef struct _JBIG_CHUNK {
  BYTE data[JBIG_CHUNK_DATA_SIZE];
  ULONG count;
  ULONG reserved;
  struct _JBIG_CHUNK* next;
} JBIG_CHUNK;

static_assert(offsetof(JBIG_CHUNK, count) == 2048, "chunk count at 2048");
static_assert(offsetof(JBIG_CHUNK, next) == 2056, "chunk link at 2056");
static_assert(sizeof(JBIG_CHUNK) == 2064, "chunk of 2064 bytes");

// The output function: the chunk list, the total of the valid bytes in it,
// and the context given to JBIGlibInitEncode. Called only inside the
// library's calls, on the caller's thread, before the call returns. A stripe
// without ink is delivered as exactly 3 bytes; no other delivery is.
typedef void(WINAPI* PFN_JbigOutput)(const JBIG_CHUNK* chunks, ULONG total, void* context);

// JBIGlibInitEncode(image header, plane code, output function, context, 1):
// an encoder handle, or null for a header the encoder cannot take (more than
// one plane, resolution layers, MY not 0, width or L0 of 0, XD, YD or L0
// above 0x100000), a missing output
// function or no memory. The plane code is kept for the caller; it does not
// change the encoding.
typedef HANDLE(WINAPI* PFN_JBIGlibInitEncode)(const BYTE* imageHeader, BYTE planeCode, PFN_JbigOutput output,
                                              void* context, DWORD flags);
// JBIGlibDoEncode(encoder, lines, bytes per line, line count, 1): encodes the
// lines, top line first, leftmost pixel in the high bit, 1 = ink. FALSE for a
// null encoder or lines, or bytes per line below (XD + 7) / 8.
typedef BOOL(WINAPI* PFN_JBIGlibDoEncode)(HANDLE encoder, const BYTE* lines, DWORD bytesPerLine, DWORD lineCount,
                                          DWORD flags);
// JBIGlibEndEncode(encoder, 1): pads the image with white lines to whole
// stripes of L0 lines, at least up to the header's YD, delivers the rest of
// the output and frees the encoder.
typedef BOOL(WINAPI* PFN_JBIGlibEndEncode)(HANDLE encoder, DWORD flags);
