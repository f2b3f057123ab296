// Icons from a module's resources: the RT_GROUP_ICON directory, its RT_ICON
// images, the icon objects LoadImageW makes and DrawIconEx (see
// image.h).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

#include "platform/gdi/dc_draw.h"
#include "platform/gdi/dc_surface.h"
#include "platform/system/module.h"
#include "platform/system/resource.h"
#include "platform/window/image.h"
#include "platform/window/internal.h"

namespace platform {

namespace {

// Assembles the value byte by byte, low byte first, so resource data needs no particular
// alignment.
WORD Word(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
DWORD Dword(const BYTE* p) { return Word(p) | (static_cast<DWORD>(Word(p + 2)) << 16); }

// A directory is three words (reserved, type, count) followed by packed 14-byte entries, each
// ending in its image's resource id at offset 12.
constexpr size_t kDirHeader = 6, kDirEntry = 14;

// Bits per pixel of an entry, from its colour count when the bit count is 0.
int EntryBits(const IconDirEntry& e) {
  // Computed wide: a damaged directory may name 65535 planes of 65535 bits.
  if (e.bitCount) {
    // Zero planes count as one, so 4 planes of 8 bits give 32 and 0 planes of 8 bits give 8. The
    // cap keeps the product within an int.
    long long bits = static_cast<long long>(e.bitCount) * std::max<int>(e.planes, 1);
    return static_cast<int>(std::min<long long>(bits, 1 << 16));
  }
  // The count is a single byte, so 256 colours or more are stored as 0.
  if (e.colorCount == 0) return 8;
  // Finds the smallest depth that holds the count: 16 colours give 4 bits, 17 give 5.
  int bits = 1;
  while ((1 << bits) < e.colorCount) ++bits;
  return bits;
}

}  // namespace

// Clears `out` before any check, so a refused directory leaves it empty. Success guarantees at
// least one entry, which LoadModuleIcon relies on when it reads entries[0].
bool ParseIconDirectory(const BYTE* data, size_t size, std::vector<IconDirEntry>& out) {
  out.clear();
  if (!data || size < kDirHeader) return false;
  if (Word(data) != 0 || Word(data + 2) != 1) return false;
  size_t count = Word(data + 4);
  // Checks the whole table at once, so the loop needs no bounds checks: two entries need 6 + 2 *
  // 14 = 34 bytes. Extra bytes at the end are accepted.
  if (count == 0 || count > 256 || size < kDirHeader + count * kDirEntry) return false;
  for (size_t i = 0; i < count; ++i) {
    const BYTE* e = data + kDirHeader + i * kDirEntry;
    IconDirEntry d;
    // A byte cannot hold 256, so 0 stands for it.
    d.width = e[0] ? e[0] : 256;
    d.height = e[1] ? e[1] : 256;
    d.colorCount = e[2];
    d.planes = Word(e + 4);
    d.bitCount = Word(e + 6);
    d.bytesInRes = Dword(e + 8);
    d.id = Word(e + 12);
    out.push_back(d);
  }
  return true;
}

// Picks the entry with the smallest sum of width and height differences, then the deeper one, then
// the earlier one. For 32 x 32, entries of 16 x 16 and 48 x 48 both lie 32 away, so bit depth
// decides. Returns -1 only for an empty list.
int ChooseIconEntry(const std::vector<IconDirEntry>& entries, int cx, int cy) {
  int best = -1;
  long bestDistance = 0;
  int bestBits = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const IconDirEntry& e = entries[i];
    long distance = std::labs(static_cast<long>(e.width) - cx) + std::labs(static_cast<long>(e.height) - cy);
    int bits = EntryBits(e);
    if (best < 0 || distance < bestDistance || (distance == bestDistance && bits > bestBits)) {
      best = static_cast<int>(i);
      bestDistance = distance;
      bestBits = bits;
    }
  }
  return best;
}

// Decodes a header, colour table, colour rows and 1-bit mask rows into top-down arrays with one
// element per pixel. `out` is reset first, so a refused image leaves it empty.
bool ParseIconImage(const BYTE* data, size_t size, IconImage& out) {
  out = IconImage{};
  if (!data || size < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, data, sizeof h);
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size) return false;
  if (h.biCompression != BI_RGB || h.biPlanes != 1) return false;
  // biHeight counts the colour rows and the mask rows together: a 32 x 32 icon says 64. It must
  // therefore be even and may reach 512.
  if (h.biWidth <= 0 || h.biWidth > 256 || h.biHeight <= 0 || h.biHeight > 512 || (h.biHeight & 1)) return false;
  WORD bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  // At 8 bits or fewer, biClrUsed 0 means a full table; a table larger than the depth can index is
  // refused.
  uint64_t colours = bpp <= 8 ? (h.biClrUsed ? h.biClrUsed : (1u << bpp)) : 0;
  if (colours > (bpp <= 8 ? (1u << bpp) : 0u)) return false;
  const int w = h.biWidth, rows = h.biHeight / 2;
  // Rows are padded to 4 bytes: 48 pixels at 4 bits take 24 bytes, and their mask row takes 8.
  const uint64_t colourStride = ((static_cast<uint64_t>(w) * bpp + 31) / 32) * 4;
  const uint64_t maskStride = ((static_cast<uint64_t>(w) + 31) / 32) * 4;
  // For 32 x 32 at 4 bits with a 40-byte header, the table starts at 40, the colours at 104 and
  // the mask at 616, and the image ends at 744. The 64-bit sums cannot wrap, and the one
  // comparison with `size` covers every row read below.
  const uint64_t tableAt = h.biSize, colourAt = tableAt + colours * 4;
  const uint64_t maskAt = colourAt + colourStride * rows, end = maskAt + maskStride * rows;
  if (end > size) return false;

  out.width = w;
  out.height = rows;
  out.pixels.assign(static_cast<size_t>(w) * rows, 0);
  out.mask.assign(static_cast<size_t>(w) * rows, 0);
  // Gives 0x00RRGGBB from a table entry stored blue first; the entry's fourth byte is dropped.
  auto tableColour = [&](uint32_t index) -> uint32_t {
    if (index >= colours) return 0;  // an index past a short table: black
    const BYTE* q = data + tableAt + index * 4;
    return (static_cast<uint32_t>(q[2]) << 16) | (static_cast<uint32_t>(q[1]) << 8) | q[0];
  };
  bool anyAlpha = false;
  for (int y = 0; y < rows; ++y) {
    // Rows are bottom-up.
    const BYTE* row = data + colourAt + colourStride * static_cast<uint64_t>(rows - 1 - y);
    const BYTE* maskRow = data + maskAt + maskStride * static_cast<uint64_t>(rows - 1 - y);
    for (int x = 0; x < w; ++x) {
      uint32_t c = 0;
      switch (bpp) {
        // The leftmost pixel is in the highest bit, or in the high half of the byte at 4 bits.
        case 1: c = tableColour((row[x / 8] >> (7 - x % 8)) & 1); break;
        case 4: c = tableColour((row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF); break;
        case 8: c = tableColour(row[x]); break;
        case 24: c = (row[x * 3 + 2] << 16) | (row[x * 3 + 1] << 8) | row[x * 3]; break;
        case 32: {
          const BYTE* q = row + x * 4;
          c = (static_cast<uint32_t>(q[3]) << 24) | (q[2] << 16) | (q[1] << 8) | q[0];
          // A 32-bit image whose alpha bytes are all 0 is treated as having no alpha. Otherwise
          // DrawIconEx would skip every pixel instead of using the mask.
          if (q[3]) anyAlpha = true;
          break;
        }
      }
      size_t at = static_cast<size_t>(y) * w + x;
      out.pixels[at] = c;
      out.mask[at] = (maskRow[x / 8] >> (7 - x % 8)) & 1;
    }
  }
  out.alpha = anyAlpha;
  return true;
}

}  // namespace platform

namespace platform::wnd {
namespace {

// Owns decoded pixels, not pointers into the module, so an icon that is not shared outlives the
// module's unloading.
struct IconObject {
  IconImage image;
  bool shared = false;
  HMODULE module = nullptr;
};

// Keyed by handle value and guarded by Lock(), as are SharedIcons() and g_nextIcon.
std::map<uintptr_t, IconObject>& Icons() {
  static auto* m = new std::map<uintptr_t, IconObject>();
  return *m;
}
// Shared icons by module, name (an id, or a name's text) and size.
using SharedKey = std::tuple<HMODULE, uintptr_t, std::u16string, int, int>;
std::map<SharedKey, HICON>& SharedIcons() {
  static auto* m = new std::map<SharedKey, HICON>();
  return *m;
}
uintptr_t g_nextIcon = 0x4A000010;

// Drops both the cached keys and the objects they lead to, so a module loaded later at the same
// address cannot be given the old module's icons.
void DropModuleIcons(HMODULE module) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  for (auto it = SharedIcons().begin(); it != SharedIcons().end();)
    it = std::get<0>(it->first) == module ? SharedIcons().erase(it) : std::next(it);
  for (auto it = Icons().begin(); it != Icons().end();)
    it = it->second.shared && it->second.module == module ? Icons().erase(it) : std::next(it);
}

const void* ResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type, DWORD& size) {
  size = 0;
  HRSRC res = FindResourceW(module, name, type);
  if (!res) return nullptr;
  size = SizeofResource(module, res);
  return LockResource(LoadResource(module, res));
}

// Goes from the group directory to the best entry, then to that entry's image. The requested size
// only selects the entry and forms the cache key; the pixels keep their own size and DrawIconEx
// scales them.
HICON LoadModuleIcon(HINSTANCE module, LPCWSTR name, int cx, int cy, UINT flags) {
  static std::once_flag once;
  std::call_once(once, [] { OnModuleUnload(&DropModuleIcons); });
  DWORD dirSize = 0;
  const BYTE* dir = static_cast<const BYTE*>(ResourceBytes(module, name, RT_GROUP_ICON, dirSize));
  if (!dir) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  std::vector<IconDirEntry> entries;
  if (!ParseIconDirectory(dir, dirSize, entries)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // Zero sizes are resolved before the key is built, so a default size and the same size given
  // explicitly find the same shared icon.
  if (cx == 0) cx = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : entries[0].width;
  if (cy == 0) cy = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : entries[0].height;
  // Names given as text are keyed by their characters, because equal names may come through
  // different pointers.
  SharedKey key{module, IS_INTRESOURCE(name) ? reinterpret_cast<uintptr_t>(name) : 0,
                IS_INTRESOURCE(name) ? std::u16string() : Text(name), cx, cy};
  if (flags & LR_SHARED) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto it = SharedIcons().find(key);
    if (it != SharedIcons().end()) return it->second;
  }
  const IconDirEntry& e = entries[static_cast<size_t>(ChooseIconEntry(entries, cx, cy))];
  DWORD size = 0;
  const BYTE* data = static_cast<const BYTE*>(ResourceBytes(module, MAKEINTRESOURCEW(e.id), RT_ICON, size));
  if (!data) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  IconObject icon;
  // The group names the image's size: an image larger than that is damaged.
  if (e.bytesInRes > size || !ParseIconImage(data, e.bytesInRes, icon.image)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  icon.shared = (flags & LR_SHARED) != 0;
  icon.module = module;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  auto handle = reinterpret_cast<HICON>(g_nextIcon);
  g_nextIcon += 0x10;
  Icons()[reinterpret_cast<uintptr_t>(handle)] = std::move(icon);
  if (flags & LR_SHARED) SharedIcons()[key] = handle;
  return handle;
}

}  // namespace

// Returns 0 for a handle not in the table and 1 otherwise. A shared icon also answers 1 but stays
// until its module is unloaded.
int ReleaseModuleIcon(HICON icon) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  auto it = Icons().find(reinterpret_cast<uintptr_t>(icon));
  if (it == Icons().end()) return 0;
  if (!it->second.shared) Icons().erase(it);
  return 1;
}

}  // namespace platform::wnd

using namespace platform::wnd;

PLATFORM_API HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) {
  if (fuLoad & LR_LOADFROMFILE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  switch (type) {
    case IMAGE_BITMAP:
      // Bitmaps load only at their own size, so any requested width or height is refused.
      if (!hInst || cx || cy) {
        SetLastError(hInst ? ERROR_NOT_SUPPORTED : ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
      }
      return LoadBitmapW(hInst, name);
    case IMAGE_ICON:
      // Without a module the name goes to LoadIconW, and the size and flags are not used.
      return hInst ? LoadModuleIcon(hInst, name, cx, cy, fuLoad) : LoadIconW(nullptr, name);
    case IMAGE_CURSOR:
      return LoadCursorW(hInst, name);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

PLATFORM_API BOOL WINAPI DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth,
                                    UINT istepIfAniCur, HBRUSH hbrFlickerFreeDraw, UINT diFlags) {
  if (!hdc || !GetObjectType(hdc) || istepIfAniCur != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The image is copied under the lock, so drawing runs without it and the icon may be released
  // meanwhile.
  platform::IconImage image;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto it = Icons().find(reinterpret_cast<uintptr_t>(hIcon));
    if (it == Icons().end()) {
      // System icons have no pixels in this table: the call succeeds and draws nothing.
      if (IsSystemIcon(hIcon)) return TRUE;
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    image = it->second.image;
  }
  int cx = cxWidth ? cxWidth : (diFlags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : image.width;
  int cy = cyWidth ? cyWidth : (diFlags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : image.height;
  // An empty or oversized target counts as success, and even the background brush is not applied.
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return TRUE;
  // Filled before the pixels, so the GetPixel calls below blend with or invert the brush's colour.
  if (hbrFlickerFreeDraw) {
    RECT r{xLeft, yTop, xLeft + cx, yTop + cy};
    FillRect(hdc, &r, hbrFlickerFreeDraw);
  }
  const bool useMask = (diFlags & DI_MASK) != 0, useImage = (diFlags & DI_IMAGE) != 0;
  for (int y = 0; y < cy; ++y) {
    // Nearest-pixel scaling: 16 rows drawn 32 high map y = 31 to row 15. Since y < cy, the result
    // stays below the image's height.
    int sy = static_cast<int>(static_cast<long long>(y) * image.height / cy);
    for (int x = 0; x < cx; ++x) {
      int sx = static_cast<int>(static_cast<long long>(x) * image.width / cx);
      size_t at = static_cast<size_t>(sy) * image.width + sx;
      uint32_t c = image.pixels[at];
      COLORREF colour = RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
      // With alpha the mask is ignored, even when DI_MASK is set.
      if (image.alpha && useImage) {
        unsigned a = c >> 24;
        if (a == 0) continue;
        if (a < 255) {
          COLORREF under = GetPixel(hdc, xLeft + x, yTop + y);
          if (under == CLR_INVALID) continue;
          // Adding 127 rounds to the nearest value: 200 over 100 at alpha 128 gives 38427 / 255 =
          // 150.
          auto mix = [a](unsigned top, unsigned bottom) { return (top * a + bottom * (255 - a) + 127) / 255; };
          colour = RGB(mix(GetRValue(colour), GetRValue(under)), mix(GetGValue(colour), GetGValue(under)),
                       mix(GetBValue(colour), GetBValue(under)));
        }
        SetPixel(hdc, xLeft + x, yTop + y, colour);
        continue;
      }
      bool transparent = image.mask[at] != 0;
      if (useMask && useImage) {
        // (background AND mask) XOR image.
        if (!transparent) {
          SetPixel(hdc, xLeft + x, yTop + y, colour);
        } else if (colour != 0) {
          // A masked pixel with a colour inverts what lies beneath, white inverting it fully; a
          // masked black pixel leaves the background as it is.
          COLORREF under = GetPixel(hdc, xLeft + x, yTop + y);
          if (under != CLR_INVALID) SetPixel(hdc, xLeft + x, yTop + y, (under ^ colour) & 0xFFFFFF);
        }
      } else if (useMask) {
        // The mask alone paints the opaque shape black and leaves the rest untouched.
        if (!transparent) SetPixel(hdc, xLeft + x, yTop + y, RGB(0, 0, 0));
      } else if (useImage) {
        SetPixel(hdc, xLeft + x, yTop + y, colour);
      }
    }
  }
  return TRUE;
}

PLATFORM_API BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
  // Zero sizes with DI_DEFAULTSIZE select the system icon size, not the image's own.
  return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}
