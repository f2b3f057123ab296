// The records the rendering plug-in exchanges with the outside modules on the
// band road: the band descriptor handed to the ColorModule's conversion
// entries, and the chunk list the JbigLibrary delivers its output in. Both
// are the shared layouts of interfaces/color_module_abi.h and interfaces/jbig_abi.h;
// this header pins every field's place and adds the plug-in's helpers.
#pragma once

#include <stddef.h>

#include "platform/base/types.h"
#include "interfaces/color_module_abi.h"
#include "interfaces/jbig_abi.h"

// Where a conversion entry writes: width pixels by rows rows of rowBytes
// bytes, in 4 planes (cyan, magenta, yellow, black) or 1 (black only, the
// fourth pointer), 1 or 2 bits per pixel.
typedef PLANE_BAND_DESCRIPTOR PlaneBandDescriptor;

static_assert(sizeof(PlaneBandDescriptor) == 56);
static_assert(offsetof(PlaneBandDescriptor, width) == 0);
static_assert(offsetof(PlaneBandDescriptor, rows) == 4);
static_assert(offsetof(PlaneBandDescriptor, rowBytes) == 8);
static_assert(offsetof(PlaneBandDescriptor, planeCount) == 12);
static_assert(offsetof(PlaneBandDescriptor, bitsPerPixel) == 16);
static_assert(offsetof(PlaneBandDescriptor, unused) == 20);
static_assert(offsetof(PlaneBandDescriptor, planes) == 24);
static_assert(offsetof(PlaneBandDescriptor, planes[PLANE_CYAN]) == 24);
static_assert(offsetof(PlaneBandDescriptor, planes[PLANE_MAGENTA]) == 32);
static_assert(offsetof(PlaneBandDescriptor, planes[PLANE_YELLOW]) == 40);
static_assert(offsetof(PlaneBandDescriptor, planes[PLANE_BLACK]) == 48);

inline constexpr ULONG kBandPlanesColor = 4;
inline constexpr ULONG kBandPlanesBlack = 1;

// Fills a descriptor. Bits per pixel is 2 when twoBit, else 1. planes holds
// the four plane pointers in cyan, magenta, yellow, black order; with one
// plane only the black one is read and the other three are left null.
inline void SetPlaneBandDescriptor(PlaneBandDescriptor* d, ULONG width, ULONG rows, ULONG rowBytes,
                                   ULONG planeCount, bool twoBit, BYTE* const planes[4]) {
  d->width = width;
  d->rows = rows;
  d->rowBytes = rowBytes;
  d->planeCount = planeCount;
  d->bitsPerPixel = twoBit ? 2 : 1;
  d->unused = 0;
  for (int i = 0; i < 4; ++i) d->planes[i] = nullptr;
  if (!planes) return;
  if (planeCount == kBandPlanesBlack) {
    d->planes[PLANE_BLACK] = planes[PLANE_BLACK];
  } else {
    for (int i = 0; i < 4; ++i) d->planes[i] = planes[i];
  }
}

// One chunk of JBIG output: 2048 data bytes, the count of valid ones, the
// next chunk (null ends the list).
typedef JBIG_CHUNK JbigChunk;

static_assert(sizeof(JbigChunk) == 2064);
static_assert(offsetof(JbigChunk, data) == 0);
static_assert(offsetof(JbigChunk, count) == 2048);
static_assert(offsetof(JbigChunk, next) == 2056);
static_assert(sizeof(((JbigChunk*)nullptr)->data) == JBIG_CHUNK_DATA_SIZE);

// Copies the valid bytes of a chunk list into out, in list order, at most
// capacity bytes; returns the count copied. A chunk's count above its
// 2048 data bytes is taken as 2048, so that a damaged list cannot make the
// reader run past a chunk. A chunk list may not be longer than the
// library's total: the copy stops at capacity.
inline ULONG CopyJbigChunks(const JbigChunk* chunk, BYTE* out, ULONG capacity) {
  ULONG done = 0;
  for (; chunk && done < capacity; chunk = chunk->next) {
    ULONG n = chunk->count < JBIG_CHUNK_DATA_SIZE ? chunk->count : JBIG_CHUNK_DATA_SIZE;
    if (n > capacity - done) n = capacity - done;
    for (ULONG i = 0; i < n; ++i) out[done + i] = chunk->data[i];
    done += n;
  }
  return done;
}
