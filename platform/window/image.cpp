// Bitmaps from resources and the system cursors and icons (see
// image.h).
#include "platform/window/image.h"

#include <cstring>
#include <vector>

#include "platform/gdi/dc_draw.h"
#include "platform/gdi/dc_surface.h"
#include "platform/system/resource.h"
#include "platform/window/internal.h"

namespace {

// The bytes of a DIB's colour table and rows, checked against the resource
// size; false for a DIB this layer cannot draw or that is cut short.
bool CheckDib(const BYTE* data, DWORD size, DWORD& tableBytes, DWORD& rowBytes) {
  if (!data || size < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  // Copied out rather than read through a cast, so the resource data needs no particular
  // alignment.
  std::memcpy(&h, data, sizeof h);
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size) return false;
  // The lower bound on a negative (top-down) height also keeps the negation below from
  // overflowing.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 16384 || h.biHeight > 16384 || h.biHeight < -16384) return false;
  if (h.biCompression != BI_RGB || h.biPlanes != 1) return false;
  WORD bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  // A biClrUsed of 0 means a full table up to 8 bits (8 bits: 256 entries) and none above; a 24 or
  // 32-bit DIB that does name colours still has them counted, since its rows start after them.
  uint64_t colours = h.biClrUsed ? h.biClrUsed : (bpp <= 8 ? (1u << bpp) : 0);
  if (bpp <= 8 && colours > (1u << bpp)) return false;
  // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 words, so
  // 32 bytes.
  uint64_t stride = ((static_cast<uint64_t>(h.biWidth) * bpp + 31) / 32) * 4;
  uint64_t rows = static_cast<uint64_t>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
  uint64_t need = h.biSize + colours * 4 + stride * rows;
  if (need > size) return false;
  // Both casts keep the value, because the 64-bit sum was just found to fit in the DWORD size.
  tableBytes = static_cast<DWORD>(colours * 4);
  rowBytes = static_cast<DWORD>(stride * rows);
  return true;
}

// Stock cursors and icons: a fixed handle per id.
HICON StockHandle(uintptr_t base, LPCWSTR name, uintptr_t first, uintptr_t last) {
  uintptr_t id = reinterpret_cast<uintptr_t>(name);
  if (!IS_INTRESOURCE(name) || id < first || id > last) return nullptr;
  // Handles are 0x10 apart: cursor id 32513 gives 0x43000010 + 0x10 = 0x43000020.
  return reinterpret_cast<HICON>(base + (id - first) * 0x10);
}
constexpr uintptr_t kCursorBase = 0x43000010, kIconBase = 0x49000010;

// The 200 slots must cover the widest id range given to StockHandle: the cursors' 32512 to 32650
// take 139.
bool IsStock(HICON h, uintptr_t base) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  return v >= base && v < base + 0x10 * 200 && (v - base) % 0x10 == 0;
}

}  // namespace

PLATFORM_API HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
  HRSRC res = FindResourceW(hInstance, lpBitmapName, RT_BITMAP);
  if (!res) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  DWORD size = SizeofResource(hInstance, res);
  const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(hInstance, res)));
  DWORD table = 0, rows = 0;
  if (!CheckDib(data, size, table, rows)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  BITMAPINFOHEADER h;
  std::memcpy(&h, data, sizeof h);
  // The header and table as one BITMAPINFO (the header's own size may be
  // larger than 40 bytes: the table follows it).
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + table + 4);
  std::memcpy(info.data(), &h, sizeof h);
  // The table now sits right behind a 40-byte header, so biSize has to say so; left at a larger
  // value, it would make SetDIBits look for the colours too far on.
  reinterpret_cast<BITMAPINFOHEADER*>(info.data())->biSize = sizeof(BITMAPINFOHEADER);
  std::memcpy(info.data() + sizeof(BITMAPINFOHEADER), data + h.biSize, table);
  LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  HBITMAP bm = CreateCompatibleBitmap(nullptr, h.biWidth, height);
  if (!bm) return nullptr;
  // The rows are found with the resource's own biSize, not the rewritten one. The header copy
  // keeps the sign of biHeight, which tells top-down rows from bottom-up ones.
  if (SetDIBits(nullptr, bm, 0, static_cast<UINT>(height), data + h.biSize + table,
                reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS) == 0) {
    DeleteObject(bm);
    // Set after DeleteObject, so that call cannot replace the error code.
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return bm;
}

PLATFORM_API HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
  HCURSOR h = hInstance ? nullptr : StockHandle(kCursorBase, lpCursorName, 32512, 32650);
  if (!h) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return h;
}

PLATFORM_API HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
  if (hInstance)
    return static_cast<HICON>(LoadImageW(hInstance, lpIconName, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  HICON h = StockHandle(kIconBase, lpIconName, 32512, 32518);
  if (!h) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return h;
}

namespace platform::wnd {
// Cursors count too, because DestroyCursor goes through DestroyIcon.
bool IsSystemIcon(HICON icon) { return IsStock(icon, kIconBase) || IsStock(icon, kCursorBase); }
}  // namespace platform::wnd

PLATFORM_API BOOL WINAPI DestroyIcon(HICON hIcon) {
  if (platform::wnd::IsSystemIcon(hIcon)) return TRUE;
  if (platform::wnd::ReleaseModuleIcon(hIcon)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

PLATFORM_API BOOL WINAPI DestroyCursor(HCURSOR hCursor) { return DestroyIcon(hCursor); }
