// State of the outside colour and compression modules kept in the device
// record: the colour module block (1200 bytes) and the JBIG state.
#pragma once

#include <stddef.h>

#include "platform/base/types.h"
#include "interfaces/color_module_abi.h"
#include "interfaces/jbig_abi.h"

inline constexpr DWORD kDensityCurveSize = 1024;  // 256 levels per plane: cyan, magenta, yellow, black
inline constexpr int kColorBlobCount = 4;          // serialised colour transforms kept from escapes

// Everything the device record keeps of the ColorModule and the
// SuperColorModule. Zero-filled at enable; null entries are not loaded.
struct ColorModuleBlock {
  HMODULE ColorModule;
  PFN_CopyColorTransformMToH CopyColorTransformMToH;
  PFN_FreeColorTransform FreeColorTransform;
  PFN_TranslateColors TranslateColors;
  PFN_TranslateRGBBitmapToBinary TranslateRGBBitmapToBinary;
  PFN_TranslateRGBBitmapBits TranslateRGBBitmapBits;
  PFN_TranslateStretchRGBBitmapToBinary TranslateStretchRGBBitmapToBinary;
  PFN_TranslateStretchRGBBitmapToGrayBinary TranslateStretchRGBBitmapToGrayBinary;
  PFN_TranslateRGBBitmapBitsToCMYK TranslateRGBBitmapBitsToCMYK;  // optional
  HANDLE TransformA;
  HANDLE TransformB;
  BYTE DensityCurve[kDensityCurveSize];
  DWORD ColorDataMode;
  DWORD Spare;
  // Serialised transforms, owned; slots with the same bytes may share one
  // block (ReleaseColorBlob frees it with the last of them).
  BYTE* ColorBlobs[kColorBlobCount];
  DWORD ColorBlobSizes[kColorBlobCount];
  HMODULE SuperColorModule;
  PFN_TranslateRGBBitmapToBinarySC TranslateRGBBitmapToBinarySC;
  PFN_TranslateRGBBitmapBitsSC TranslateRGBBitmapBitsSC;
  PFN_TranslateStretchRGBBitmapToBinarySC TranslateStretchRGBBitmapToBinarySC;
};
static_assert(sizeof(ColorModuleBlock) == 1200);
static_assert(offsetof(ColorModuleBlock, DensityCurve) == 88);
static_assert(offsetof(ColorModuleBlock, ColorBlobs) == 1120);
static_assert(offsetof(ColorModuleBlock, SuperColorModule) == 1168);

// The JbigLibrary and the encoders of the page being sent.
struct JbigState {
  HMODULE Library;
  PFN_JBIGlibInitEncode InitEncode;
  PFN_JBIGlibDoEncode DoEncode;
  PFN_JBIGlibEndEncode EndEncode;
  DWORD CurrentPlane;  // plane whose encoder output is being delivered
  DWORD Spare;
  HANDLE Encoders[4];  // cyan, magenta, yellow, black
};

struct RenderPdev;

// Loading of the outside modules. Their file names come from printer data
// (ColorModuleName, SuperColorModuleName, CompressModuleName) and are taken
// only when they are plain file names; the file is loaded only from the
// driver folder (the folder of the driver path the last DrvEnablePDEV kept),
// by its full path, never through the platform's search order, so that no
// search path can slip a library of its own into a printing application.

// TRUE when the first `chars` characters of name hold a plain file name: not
// empty, ended by a zero within the field, no folder separator, drive colon,
// wildcard or control character, and not "." or "..".
bool IsPlainModuleName(const WCHAR* name, int chars);
// Loads the named module from the driver folder; NULL (with the thread's
// last error set) when the name is not a plain file name, the driver folder
// is not known, the full path does not fit MAX_PATH, or the load fails.
HMODULE LoadDriverFolderModule(const WCHAR* name, int chars);

// The JbigLibrary named by CompressModuleName, with JBIGlibInitEncode,
// JBIGlibDoEncode and JBIGlibEndEncode bound in this order. FALSE when the
// library does not load or an entry is missing (a loaded library stays in
// the record for the caller to free). Needed whatever DrvComp says.
BOOL LoadJbigLibrary(RenderPdev* pdev);
// FreeLibrary of the JbigLibrary; the handle and its entries are cleared.
// The encoder slots are the page output's and are left as they are.
void UnloadJbigLibrary(RenderPdev* pdev);

// The ColorModule named by ColorModuleName with its seven required entries
// bound in order (the first missing one: FALSE, the module stays in the
// record for UnloadColorModule) and the optional
// TranslateRGBBitmapBitsToCMYK. A colour job (ColorOn 1) with SuperColor 1
// then loads the SuperColorModule named by SuperColorModuleName (a failure
// leaves its handle null) and binds the ColorModule's three SC entries; a
// missing one drops the SuperColorModule again. Any other job clears the
// SuperColorModule handle and the SC entries without loading anything.
BOOL LoadColorModule(RenderPdev* pdev);
// Transforms A and B through FreeColorTransform, FreeColorBlobs, then
// FreeLibrary of the ColorModule and the SuperColorModule. Every handle and
// entry of both modules is cleared, since none of them outlives its module.
void UnloadColorModule(RenderPdev* pdev);
// Frees the four serialised colour transforms and empties their slots.
void FreeColorBlobs(RenderPdev* pdev);
// Empties one slot; its block is freed unless another slot shares it.
void ReleaseColorBlob(ColorModuleBlock& block, int slot);

// What DrvStartDoc does with the modules: the JbigLibrary first, then the
// ColorModule, each only when the record has none yet (DrvResetPDEV may have
// handed them over). When either fails, the JbigLibrary is freed and a
// loaded ColorModule goes through UnloadColorModule; the result is FALSE:
// the job does not start.
BOOL LoadOutsideModules(RenderPdev* pdev);
