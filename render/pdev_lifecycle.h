// The steps of the device life cycle that the entry points share and the
// tests call one by one.
#pragma once

#include "platform/base/types.h"

struct RenderPdev;

// The DEVMODE adjustments DrvEnablePDEV makes after the merge: job type,
// colour, poster and booklet layout, variable paper codes, scale and
// resolution (everything that does not need the page geometry).
void AdjustRenderDevMode(RenderPdev* pdev);
// The raster width, line bytes, block size and PageLinesRounded from the
// page geometry.
void SetRasterGeometry(RenderPdev* pdev);
// Reads the driver's printer data values into the record (defaults for
// missing, unreadable or too long values).
void ReadPrinterDataValues(RenderPdev* pdev);
// Frees the record and everything it owns (a failed enable, and
// DrvDisablePDEV).
void ReleaseRenderPdev(RenderPdev* pdev);
// A zero-filled GlobalAlloc copy of `length` bytes; null without memory.
BYTE* DuplicateBlock(const void* data, DWORD length);
