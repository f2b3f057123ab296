// Loading, binding and release of the outside colour and compression
// modules: the ColorModule, the SuperColorModule and the JbigLibrary.
#include "render/color_modules.h"

#include "platform/base/errors.h"
#include "platform/base/memory.h"
#include "platform/system/module.h"
#include "render/process_state.h"
#include "render/render_pdev.h"

namespace {

// A module's full path, the terminating zero included, must fit the
// platform's path limit.
constexpr int kModulePathChars = MAX_PATH;

// Backslash, slash and colon are refused because they would let a name point outside the driver
// folder. Control characters fall to the default branch: a tab (0x09) is reserved, a space (0x20)
// is not.
bool IsReservedNameCharacter(WCHAR c) {
  switch (c) {
    case u'\\':
    case u'/':
    case u':':
    case u'*':
    case u'?':
    case u'"':
    case u'<':
    case u'>':
    case u'|':
      return true;
    default:
      return c < 0x20;
  }
}

// Binds an entry point into slot; false when the module lacks it.
template <typename T>
bool Bind(HMODULE module, const char* name, T& slot) {
  // The slot is written even when the lookup fails, so a missing entry leaves null there and not
  // an older pointer.
  slot = reinterpret_cast<T>(GetProcAddress(module, name));
  return slot != nullptr;
}

// Only clears the fields and does not call FreeLibrary, so UnloadColorModule frees the handle
// before it comes here.
void ClearSuperColor(ColorModuleBlock& block) {
  block.SuperColorModule = nullptr;
  block.TranslateRGBBitmapBitsSC = nullptr;
  block.TranslateRGBBitmapToBinarySC = nullptr;
  block.TranslateStretchRGBBitmapToBinarySC = nullptr;
}

// The SuperColorModule for a colour job that asks for it, with the
// ColorModule's SC entries; each SC entry missing drops the module again.
void LoadSuperColor(RenderPdev* pdev) {
  ColorModuleBlock& block = pdev->ColorModules;
  // The result may be null. The SC entries are bound all the same, because they are looked up in
  // the ColorModule and not in this one.
  block.SuperColorModule = LoadDriverFolderModule(pdev->SuperColorModuleName, kModuleNameChars);
  // An array and not an || chain, so that all three slots are written even after a miss.
  const bool found[] = {
      Bind(block.ColorModule, "TranslateRGBBitmapBitsSC", block.TranslateRGBBitmapBitsSC),
      Bind(block.ColorModule, "TranslateRGBBitmapToBinarySC", block.TranslateRGBBitmapToBinarySC),
      Bind(block.ColorModule, "TranslateStretchRGBBitmapToBinarySC", block.TranslateStretchRGBBitmapToBinarySC),
  };
  for (bool ok : found) {
    if (ok) continue;
    // The handle becomes null with the first miss, so a second miss does not free the module
    // twice. Entries that were found stay bound, but a handle that is still set after the loop
    // means that all three are there.
    if (block.SuperColorModule) FreeLibrary(block.SuperColorModule);
    block.SuperColorModule = nullptr;
  }
}

}  // namespace

bool IsPlainModuleName(const WCHAR* name, int chars) {
  if (!name || chars <= 0) return false;
  int n = 0;
  // Stops at the zero or at chars, whichever comes first, so a field without a zero is not read
  // past its end; n equals chars only in that case.
  while (n < chars && name[n]) {
    if (IsReservedNameCharacter(name[n])) return false;
    ++n;
  }
  if (n == 0 || n == chars) return false;  // empty, or no zero within the field
  // Only the exact names "." and ".." are refused here; a longer name that begins with a dot
  // passes.
  if (name[0] == u'.' && (n == 1 || (n == 2 && name[1] == u'.'))) return false;
  return true;
}

HMODULE LoadDriverFolderModule(const WCHAR* name, int chars) {
  // The check also proves that a zero lies within chars. The copy loop below relies on it, since
  // it runs to the zero without looking at chars.
  if (!IsPlainModuleName(name, chars)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  // The driver path cut after its last backslash, keeping the backslash.
  LPCWSTR driverPath = GetDriverFolderPath();
  int folderChars = 0;
  for (int i = 0; driverPath && i < kDriverPathChars && driverPath[i]; ++i)
    if (driverPath[i] == u'\\') folderChars = i + 1;
  // Without a folder the name would reach LoadLibraryW bare and be looked for along the platform's
  // search order, so the load is given up instead.
  if (folderChars == 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  WCHAR path[kModulePathChars];
  int n = 0;
  for (; n < folderChars; ++n) path[n] = driverPath[n];
  for (int i = 0; name[i]; ++i) {
    // The last element is kept for the zero: with a MAX_PATH of 260 the path holds at most 259
    // characters.
    if (n >= kModulePathChars - 1) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return nullptr;
    }
    path[n++] = name[i];
  }
  path[n] = 0;
  return LoadLibraryW(path);
}

BOOL LoadJbigLibrary(RenderPdev* pdev) {
  if (!pdev) return FALSE;
  JbigState& jbig = pdev->Jbig;
  jbig.Library = LoadDriverFolderModule(pdev->CompressModuleName, kModuleNameChars);
  if (!jbig.Library) return FALSE;
  // The chain stops at the first missing entry and leaves the later slots as they were. The handle
  // stays set, which is how UnloadJbigLibrary knows that there is a library to free.
  if (!Bind(jbig.Library, "JBIGlibInitEncode", jbig.InitEncode) ||
      !Bind(jbig.Library, "JBIGlibDoEncode", jbig.DoEncode) || !Bind(jbig.Library, "JBIGlibEndEncode", jbig.EndEncode))
    return FALSE;
  return TRUE;
}

void UnloadJbigLibrary(RenderPdev* pdev) {
  if (!pdev) return;
  JbigState& jbig = pdev->Jbig;
  if (jbig.Library) FreeLibrary(jbig.Library);
  jbig.Library = nullptr;
  jbig.InitEncode = nullptr;
  jbig.DoEncode = nullptr;
  jbig.EndEncode = nullptr;
}

BOOL LoadColorModule(RenderPdev* pdev) {
  if (!pdev) return FALSE;
  ColorModuleBlock& block = pdev->ColorModules;
  block.ColorModule = LoadDriverFolderModule(pdev->ColorModuleName, kModuleNameChars);
  if (!block.ColorModule) return FALSE;
  HMODULE m = block.ColorModule;
  if (!Bind(m, "CopyColorTransformMToH", block.CopyColorTransformMToH) ||
      !Bind(m, "FreeColorTransform", block.FreeColorTransform) ||
      !Bind(m, "TranslateColors", block.TranslateColors) ||
      !Bind(m, "TranslateRGBBitmapBits", block.TranslateRGBBitmapBits) ||
      !Bind(m, "TranslateRGBBitmapToBinary", block.TranslateRGBBitmapToBinary) ||
      !Bind(m, "TranslateStretchRGBBitmapToBinary", block.TranslateStretchRGBBitmapToBinary) ||
      !Bind(m, "TranslateStretchRGBBitmapToGrayBinary", block.TranslateStretchRGBBitmapToGrayBinary))
    return FALSE;
  Bind(m, "TranslateRGBBitmapBitsToCMYK", block.TranslateRGBBitmapBitsToCMYK);  // optional
  // Must follow the binding above, because the SC entries come from the ColorModule. Trouble with
  // the SuperColorModule does not fail the load: the result is still TRUE, with its handle null.
  if (IsColorJob(pdev) && pdev->DevMode.Private.SuperColor == 1)
    LoadSuperColor(pdev);
  else
    ClearSuperColor(block);
  return TRUE;
}

void UnloadColorModule(RenderPdev* pdev) {
  if (!pdev) return;
  ColorModuleBlock& block = pdev->ColorModules;
  for (HANDLE* transform : {&block.TransformA, &block.TransformB}) {
    // Runs before the FreeLibrary below, while the module's code is still mapped.
    // FreeColorTransform is null when binding stopped before reaching it; the handles are then
    // only cleared.
    if (*transform && block.FreeColorTransform) *transform = block.FreeColorTransform(*transform);
    // A handle the module gave back means nothing once the module is gone.
    *transform = nullptr;
  }
  FreeColorBlobs(pdev);
  if (block.ColorModule) FreeLibrary(block.ColorModule);
  if (block.SuperColorModule) FreeLibrary(block.SuperColorModule);
  block.ColorModule = nullptr;
  block.CopyColorTransformMToH = nullptr;
  block.FreeColorTransform = nullptr;
  block.TranslateColors = nullptr;
  block.TranslateRGBBitmapToBinary = nullptr;
  block.TranslateRGBBitmapBits = nullptr;
  block.TranslateStretchRGBBitmapToBinary = nullptr;
  block.TranslateStretchRGBBitmapToGrayBinary = nullptr;
  block.TranslateRGBBitmapBitsToCMYK = nullptr;
  ClearSuperColor(block);
}

void ReleaseColorBlob(ColorModuleBlock& block, int slot) {
  BYTE* blob = block.ColorBlobs[slot];
  // Emptied before the search, so that the loop meets only other owners. If slots 0 and 2 share a
  // block, releasing 0 leaves it to slot 2, and releasing 2 then frees it.
  block.ColorBlobs[slot] = nullptr;
  block.ColorBlobSizes[slot] = 0;
  if (!blob) return;
  for (BYTE* other : block.ColorBlobs)
    if (other == blob) return;
  GlobalFree(blob);
}

void FreeColorBlobs(RenderPdev* pdev) {
  if (!pdev) return;
  for (int i = 0; i < kColorBlobCount; ++i) ReleaseColorBlob(pdev->ColorModules, i);
}

BOOL LoadOutsideModules(RenderPdev* pdev) {
  if (!pdev) return FALSE;
  if ((pdev->Jbig.Library || LoadJbigLibrary(pdev)) &&
      (pdev->ColorModules.ColorModule || LoadColorModule(pdev)))
    return TRUE;
  // UnloadColorModule also frees the kept serialised transforms; it runs
  // only when a ColorModule was loaded.
  if (pdev->ColorModules.ColorModule) UnloadColorModule(pdev);
  // Accepts a record without a library. Clearing the handle matters after a partial bind: the test
  // above takes a set handle as a finished load and would skip LoadJbigLibrary on the next call.
  UnloadJbigLibrary(pdev);
  return FALSE;
}
