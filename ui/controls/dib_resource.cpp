// Checked reading of DIB resources (see dib_resource.h).
#include "ui/controls/dib_resource.h"

#include <cstring>

#include "platform/base/memory.h"

// Parses a DIB in memory and builds a movable copy of it. The first function checks header, colour
// table and rows against the resource size and fills a view whose pointers lead into the caller's
// data, so that data must outlive the view. The second turns such a view into one block,
// optionally with another colour table. The view is written after the last check, so a FALSE
// leaves it as it was.
BOOL ReadDibResource(const void* data, DWORD size, DibResource* out) {
  if (!data || !out || size < sizeof(BITMAPINFOHEADER)) return FALSE;
  const BYTE* bytes = static_cast<const BYTE*>(data);
  BITMAPINFOHEADER h;
  std::memcpy(&h, bytes, sizeof h);
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size) return FALSE;
  if (h.biWidth <= 0 || h.biWidth > 16384 || h.biHeight == 0 || h.biHeight > 16384 || h.biHeight < -16384)
    return FALSE;
  if (h.biPlanes != 1 || h.biCompression != BI_RGB) return FALSE;
  WORD bits = h.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return FALSE;
  uint64_t most = bits <= 8 ? (1u << bits) : 256u;
  uint64_t colours = h.biClrUsed ? h.biClrUsed : (bits <= 8 ? (1u << bits) : 0u);
  if (colours > most) return FALSE;
  // Rounds the row up to whole 32-bit units: 10 pixels at 24 bits are 240 bits, so 8 units or 32
  // bytes.
  uint64_t stride = ((static_cast<uint64_t>(h.biWidth) * bits + 31u) / 32u) * 4u;
  uint64_t height = static_cast<uint64_t>(h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight);
  uint64_t tableAt = h.biSize, rowsAt = tableAt + colours * 4u;
  if (rowsAt + stride * height > size) return FALSE;
  out->header = h;
  out->header.biSize = sizeof(BITMAPINFOHEADER);
  out->header.biSizeImage = static_cast<DWORD>(stride * height);
  out->header.biClrUsed = static_cast<DWORD>(colours);
  out->table = bytes + tableAt;
  out->colours = static_cast<DWORD>(colours);
  out->rows = bytes + rowsAt;
  out->stride = static_cast<DWORD>(stride);
  out->height = static_cast<DWORD>(height);
  return TRUE;
}

HGLOBAL CopyDibResource(const DibResource& dib, const RGBQUAD* replacement) {
  SIZE_T table = static_cast<SIZE_T>(dib.colours) * 4u, rows = static_cast<SIZE_T>(dib.stride) * dib.height;
  // One spare entry so that a DIB without table still is a whole BITMAPINFO.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(BITMAPINFOHEADER) + table + 4 + rows);
  if (!block) return nullptr;
  BYTE* p = static_cast<BYTE*>(GlobalLock(block));
  if (!p) {
    GlobalFree(block);
    return nullptr;
  }
  std::memcpy(p, &dib.header, sizeof(BITMAPINFOHEADER));
  if (table) std::memcpy(p + sizeof(BITMAPINFOHEADER), replacement ? static_cast<const void*>(replacement) : dib.table, table);
  // The offset must match CopiedDibRows: with 2 colours the rows start at 40 + 8 + 4 = 52.
  std::memcpy(p + sizeof(BITMAPINFOHEADER) + table + 4, dib.rows, rows);
  GlobalUnlock(block);
  return block;
}
