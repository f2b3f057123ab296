// The device capabilities the engine is told at DrvEnablePDEV.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/types.h"

struct RenderPdev;

// The device's colour description.
void FillColorInfo(COLORINFO* info);
// Fills the engine's GDIINFO (at most `size` bytes of it) and the page-size
// fields of the device record.
void BuildGdiInfo(RenderPdev* pdev, ULONG size, GDIINFO* engineInfo);
// Fills the engine's DEVINFO (at most `size` bytes) and creates the default
// palette. 1, or 0 when the palette cannot be made.
INT BuildDevInfo(RenderPdev* pdev, ULONG size, DEVINFO* engineInfo);
