// The output buffers of a print job: the SpoolBuffer through which the job
// stream goes to the spooler, and the block collectors of the four planes.
#pragma once

#include <stddef.h>

#include "platform/base/types.h"

// Size of the SpoolBuffer a job allocates at its start.
inline constexpr DWORD kSpoolBufferSize = 4096;

// The job's output buffer: bytes collect at WritePointer until the buffer
// is flushed to the spooler.
struct SpoolBuffer {
  BYTE* Base;
  BYTE* WritePointer;
  DWORD Fill;      // bytes waiting in the buffer
  DWORD Capacity;  // size of Base
};
static_assert(sizeof(SpoolBuffer) == 24);

// Collector of the raster lines of one plane for the current block.
struct PlaneBlockBuffer {
  BYTE* Base;
  BYTE* WritePointer;
  DWORD ByteCount;  // bytes of the lines collected
  DWORD Size;       // size of Base; 0 means (BlockLines + 1) x BytesPerLine
};
static_assert(sizeof(PlaneBlockBuffer) == 24);

struct RenderPdev;

// Appends `length` bytes at the write pointer; each time the buffer becomes
// full it goes to WritePrinter whole (a buffer filled exactly goes at once).
// *count = length (0 for an empty append, which is TRUE). FALSE for missing
// bytes or count, a record without a buffer, or a failed WritePrinter (the
// job's write-error bit is set then).
BOOL AppendToSpool(RenderPdev* pdev, const void* bytes, DWORD length, DWORD* count);
// Hands the filled part of the SpoolBuffer to WritePrinter and empties it.
// TRUE when there was nothing to hand over; FALSE (and the job's write-error
// bit, the fill left as it was) when WritePrinter failed or wrote less.
BOOL FlushSpool(RenderPdev* pdev);

// Allocates the 4096-byte SpoolBuffer (GlobalAlloc) when the record has none.
BOOL AllocateSpoolBuffer(RenderPdev* pdev);
// Frees the SpoolBuffer's memory and empties the record.
void FreeSpoolBuffer(RenderPdev* pdev);
// Gives the job new zero-filled PlaneBlockBuffers (GlobalAlloc) of `size`
// bytes each, or (BlockLines + 1) x BytesPerLine for a size of 0: cyan,
// magenta and yellow when allPlanes is set, black always; write pointer at
// the start, count 0, the size as capacity. Earlier blocks are freed first.
// FALSE (and no block left) when a block cannot be allocated.
BOOL AllocatePlaneBlockBuffers(RenderPdev* pdev, BOOL allPlanes, DWORD size);
// Frees the four PlaneBlockBuffer memories and empties the records.
void FreePlaneBlockBuffers(RenderPdev* pdev);
