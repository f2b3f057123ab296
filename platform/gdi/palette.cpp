// Logical palettes (see palette.h).
#include "platform/gdi/palette.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/errors.h"
#include "platform/gdi/dc_draw.h"

namespace {

struct Palette {
  std::vector<PALETTEENTRY> entries;
};
// Guards the palettes, the selections and the handle counter. Like the two maps it is allocated
// once and not destroyed, so calls made while the process exits still find it.
std::mutex& PaletteMutex() {
  static auto* m = new std::mutex();
  return *m;
}
std::map<uintptr_t, Palette>& Palettes() {
  static auto* m = new std::map<uintptr_t, Palette>();
  return *m;
}
// Holds only DCs that had a palette selected; a DC without an entry has the default one.
std::map<HDC, HPALETTE>& Selected() {
  static auto* m = new std::map<HDC, HPALETTE>();
  return *m;
}
// The next handle to give out, changed only under PaletteMutex. It starts above kDefaultPalette
// and only grows, so a deleted palette's handle does not come back for a new one.
uintptr_t g_nextPalette = 0x50000020;
constexpr uintptr_t kDefaultPalette = 0x50000010;

// The caller must hold PaletteMutex. Functions that may be given the default handle call this
// before looking it up, and repeated calls do nothing.
void EnsureDefaultPalette() {
  if (Palettes().count(kDefaultPalette)) return;
  // The platform's 20 static colours.
  static const BYTE rgb[20][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                  {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                  {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
                                  {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                  {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
  Palette p;
  for (const auto& c : rgb) p.entries.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
  Palettes()[kDefaultPalette] = p;
}

}  // namespace

PLATFORM_API HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal) {
  if (!plpal || plpal->palVersion != 0x300 || plpal->palNumEntries == 0 || plpal->palNumEntries > 1024) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(PaletteMutex());
  Palette p;
  // palPalEntry is declared with one element, but the caller's memory must hold palNumEntries of
  // them.
  p.entries.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
  uintptr_t h = g_nextPalette;
  g_nextPalette += 0x10;
  Palettes()[h] = std::move(p);
  return reinterpret_cast<HPALETTE>(h);
}

PLATFORM_API HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd) {
  (void)bForceBkgd;
  std::lock_guard<std::mutex> lock(PaletteMutex());
  EnsureDefaultPalette();
  // Runs with PaletteMutex held, which is not recursive: GetObjectType must not come back into a
  // function that locks it.
  if (!hdc || !GetObjectType(hdc) || !Palettes().count(reinterpret_cast<uintptr_t>(hPal))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto it = Selected().find(hdc);
  HPALETTE old = it == Selected().end() ? reinterpret_cast<HPALETTE>(kDefaultPalette) : it->second;
  Selected()[hdc] = hPal;
  return old;
}

PLATFORM_API UINT WINAPI RealizePalette(HDC hdc) {
  (void)hdc;
  return 0;
}

PLATFORM_API UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries) {
  std::lock_guard<std::mutex> lock(PaletteMutex());
  EnsureDefaultPalette();
  auto it = Palettes().find(reinterpret_cast<uintptr_t>(hpal));
  if (it == Palettes().end()) return 0;
  const auto& e = it->second.entries;
  if (!pPalEntries) return static_cast<UINT>(e.size());
  if (iStart >= e.size()) return 0;
  // Cut to what is left after iStart: 10 entries asked from 16 on in a palette of 20 give 4. The
  // check above keeps the subtraction from wrapping.
  UINT n = std::min<UINT>(cEntries, static_cast<UINT>(e.size()) - iStart);
  std::copy(e.begin() + iStart, e.begin() + iStart + n, pPalEntries);
  return n;
}

PLATFORM_API UINT WINAPI GetSystemPaletteEntries(HDC hdc, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries) {
  (void)hdc;
  (void)iStart;
  (void)cEntries;
  (void)pPalEntries;
  return 0;
}

PLATFORM_API COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF color) {
  if (!hdc || !GetObjectType(hdc)) return CLR_INVALID;
  // The top byte, which can carry a COLORREF's palette flags, is cleared: 0x02112233 becomes
  // 0x00112233.
  return color & 0x00FFFFFFu;
}

namespace platform {
// False leaves result untouched, so the caller can try h as another kind of object.
bool DeletePaletteObject(HGDIOBJ h, BOOL& result) {
  std::lock_guard<std::mutex> lock(PaletteMutex());
  auto key = reinterpret_cast<uintptr_t>(h);
  if (key == kDefaultPalette) {
    result = TRUE;
    return true;
  }
  auto it = Palettes().find(key);
  if (it == Palettes().end()) return false;
  Palettes().erase(it);
  // DCs that had the palette selected fall back to the default one; otherwise SelectPalette would
  // return a deleted handle as their previous palette.
  for (auto s = Selected().begin(); s != Selected().end();)
    s = s->second == h ? Selected().erase(s) : std::next(s);
  result = TRUE;
  return true;
}
}  // namespace platform
