// Registration of the plug-in's window classes and what the picture
// controls share: pictures from DIB resources, their palettes and masks.
#include "ui/controls/custom_controls.h"

#include <cstring>
#include <vector>

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/gdi/dc_draw.h"
#include "platform/gdi/dc_surface.h"
#include "platform/system/resource.h"
#include "platform/window/image.h"
#include "platform/window/paint.h"
#include "settings/process_lock.h"
#include "settings/resource_libraries.h"
#include "ui/controls/dib_resource.h"

namespace {

// Registers the plug-in's four window classes and turns bitmap resources into the GDI objects
// their controls draw with. One table, indexed by order minus one, supplies the fallback name,
// string id, window procedure and background for registering a class and for undoing that. For
// pictures, LoadPicture yields a resource handle and its size, MakePicturePalette can recolour the
// colour table into a palette, and MakePictureBitmaps applies that palette and derives the
// transparency mask. The palettes, bitmaps and brushes are handed to the caller, who has to delete
// them.
struct ClassRow {
  const char16_t* builtIn;
  UINT stringId;
  WNDPROC proc;
  HBRUSH background;
};

// Row positions are the order numbers 1 to 4 minus one, so rows can't be moved freely. A system
// colour used as a class background is passed as its index plus 1; a null background leaves
// erasing to the window procedure.
const ClassRow kClasses[4] = {
    {u"VEKBITMAP_CTL", 5, MemBmpWndProc, nullptr},
    {u"VEKPAGE_REGION_CTL", 3, RgnSelectWndProc, nullptr},
    {u"VEKPAGE_WATERMARK_CTL", 2, WatermarkProc, reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_BTNFACE + 1))},
    {u"VEKLAYOUTPREVIEW_CTL", 4, LayoutPreviewProc, reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_BTNFACE + 1))},
};

// Pixels are in blue, green, red order, and the match is exact: a value of 254 in place of 255 is
// not transparent.
bool IsMagenta(const BYTE* bgr) { return bgr[0] == 255 && bgr[1] == 0 && bgr[2] == 255; }

}  // namespace

namespace custom_controls {

void ClassName(HINSTANCE stringLibrary, INT order, LPWSTR out, INT outChars) {
  // order must be 1 to 4, which gives rows 0 to 3.
  const ClassRow& row = kClasses[order - 1];
  if (stringLibrary && LoadResourceString(stringLibrary, row.stringId, out, outChars) > 0) return;
  lstrcpynW(out, row.builtIn, outChars);
}

HGLOBAL LoadPicture(HMODULE module, WORD id, DWORD* size) {
  *size = 0;
  HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(id), RT_BITMAP);
  if (!res) return nullptr;
  HGLOBAL data = LoadResource(module, res);
  // Set only after a successful load, so a null result goes with size 0.
  if (data) *size = SizeofResource(module, res);
  return data;
}

HPALETTE MakePicturePalette(HGLOBAL picture, DWORD pictureSize, const ColorAdjust* adjust) {
  DibResource dib;
  const void* data = picture ? LockResource(picture) : nullptr;
  if (!data) {
    if (picture) FreeResource(picture);
    return nullptr;
  }
  if (!ReadDibResource(data, pictureSize, &dib)) return nullptr;
  // The colour count is kept in 16 bits: pictures of 16 bits and more
  // without a table get no palette.
  WORD n = static_cast<WORD>(dib.colours);
  if (n == 0) return nullptr;
  // Resource memory is not to be written to, so recolouring reads the original table and writes
  // into this copy.
  std::vector<RGBQUAD> copy(n);
  std::memcpy(copy.data(), dib.table, n * sizeof(RGBQUAD));
  if (adjust) {
    ColorGainTable gains;
    BuildColorGains(*adjust, &gains);
    AdjustPaletteColors(reinterpret_cast<const RGBQUAD*>(dib.table), copy.data(), n, gains);
  }
  // LOGPALETTE already includes one entry, so there is room for n + 1: 16 colours take 8 + 64 = 72
  // bytes.
  std::vector<BYTE> block(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = n;
  // RGBQUAD starts with blue and PALETTEENTRY with red, so the fields are copied one by one.
  for (WORD i = 0; i < n; ++i) lp->palPalEntry[i] = PALETTEENTRY{copy[i].rgbRed, copy[i].rgbGreen, copy[i].rgbBlue, 0};
  return CreatePalette(lp);
}

// The colour bitmap decides the result. Mask and keyed copy come as a pair or both stay null, and
// failing to make them still returns TRUE, so a caller has to test them before drawing
// transparently.
BOOL MakePictureBitmaps(HDC dc, HGLOBAL picture, DWORD pictureSize, HPALETTE palette, HBITMAP* colour,
                        HBITMAP* mask, HBITMAP* keyed, LONG* width, LONG* height) {
  *colour = nullptr;
  if (mask) *mask = nullptr;
  if (keyed) *keyed = nullptr;
  DibResource dib;
  const void* data = picture ? LockResource(picture) : nullptr;
  if (!data || !ReadDibResource(data, pictureSize, &dib)) return FALSE;
  std::vector<RGBQUAD> table;
  if (palette && dib.colours) {
    // The palette's entries written back into the copy's colour table, so
    // that the recolouring shows.
    std::vector<PALETTEENTRY> entries(dib.colours);
    UINT got = GetPaletteEntries(palette, 0, dib.colours, entries.data());
    table.assign(reinterpret_cast<const RGBQUAD*>(dib.table), reinterpret_cast<const RGBQUAD*>(dib.table) + dib.colours);
    // The table was first filled from the resource, so entries the palette doesn't supply keep
    // their own colours.
    for (UINT i = 0; i < got; ++i) table[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
  }
  HGLOBAL work = CopyDibResource(dib, table.empty() ? nullptr : table.data());
  if (!work) return FALSE;
  BYTE* p = static_cast<BYTE*>(GlobalLock(work));
  const auto* info = reinterpret_cast<const BITMAPINFO*>(p);
  const BYTE* rows = CopiedDibRows(p, dib);
  LONG w = dib.header.biWidth, h = static_cast<LONG>(dib.height);
  HBITMAP bm = CreateCompatibleBitmap(dc, w, h);
  // SetDIBits returns the number of rows set; 0 is a failure, and the blank bitmap is dropped.
  if (bm && SetDIBits(dc, bm, 0, static_cast<UINT>(h), rows, info, DIB_RGB_COLORS) == 0) {
    DeleteObject(bm);
    bm = nullptr;
  }
  // info and rows point into this block, so it can be released only after SetDIBits.
  GlobalUnlock(work);
  GlobalFree(work);
  if (!bm) return FALSE;
  *colour = bm;
  *width = w;
  *height = h;
  bool monochrome = dib.header.biBitCount == 1 && dib.header.biPlanes == 1;
  if (!mask || !keyed || monochrome) return TRUE;
  // The mask and the white-keyed copy. Which pixels are transparent is
  // decided by the picture's own colours: a recoloured palette moves the
  // magenta entry off RGB(255, 0, 255), and the background would then show
  // through nowhere.
  HBITMAP own = nullptr;
  // Needed only when the table was replaced; otherwise bm already shows the picture's own colours.
  // If this bitmap can't be made, key stays empty and the pixels of bm decide the transparency.
  if (!table.empty()) {
    HGLOBAL plain = CopyDibResource(dib, nullptr);
    if (plain) {
      BYTE* q = static_cast<BYTE*>(GlobalLock(plain));
      own = CreateCompatibleBitmap(dc, w, h);
      if (own && SetDIBits(dc, own, 0, static_cast<UINT>(h), CopiedDibRows(q, dib),
                           reinterpret_cast<const BITMAPINFO*>(q), DIB_RGB_COLORS) == 0) {
        DeleteObject(own);
        own = nullptr;
      }
      GlobalUnlock(plain);
      GlobalFree(plain);
    }
  }
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  // A negative height asks for rows from the top down, the row order CreateBitmap expects for the
  // mask. 24 bits per pixel need no colour table, so a plain BITMAPINFO is large enough.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  // DIB rows are padded to 4 bytes: a width of 5 gives (15 + 3) & ~3 = 16.
  size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
  std::vector<BYTE> px(stride * static_cast<size_t>(h)), key;
  bool read = GetDIBits(dc, bm, 0, static_cast<UINT>(h), px.data(), &bi, DIB_RGB_COLORS) != 0;
  if (read && own) {
    key.resize(px.size());
    read = GetDIBits(dc, own, 0, static_cast<UINT>(h), key.data(), &bi, DIB_RGB_COLORS) != 0;
  }
  // Deleted before the result is tested, so that it is released on both outcomes.
  if (own) DeleteObject(own);
  if (!read) return TRUE;
  const std::vector<BYTE>& keyPixels = key.empty() ? px : key;
  // CreateBitmap takes rows padded to 2 bytes, unlike the DIB rows above: a width of 17 gives (32
  // / 16) * 2 = 4 bytes.
  size_t maskStride = ((static_cast<size_t>(w) + 15) / 16) * 2;
  std::vector<BYTE> bits(maskStride * static_cast<size_t>(h), 0);
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) {
      // px and key have the same layout, so one offset serves both.
      size_t at = static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
      BYTE* q = &px[at];
      if (IsMagenta(&keyPixels[at])) {
        // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1 of the
        // row.
        bits[static_cast<size_t>(y) * maskStride + static_cast<size_t>(x) / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        q[0] = q[1] = q[2] = 255;
      }
    }
  *mask = CreateBitmap(w, h, 1, 1, bits.data());
  HBITMAP copy = CreateCompatibleBitmap(dc, w, h);
  if (copy && SetDIBits(dc, copy, 0, static_cast<UINT>(h), px.data(), &bi, DIB_RGB_COLORS) == 0) {
    DeleteObject(copy);
    copy = nullptr;
  }
  *keyed = copy;
  // Half a pair is of no use to a caller, so the one that was made is deleted too.
  if (!*mask || !*keyed) {
    if (*mask) DeleteObject(*mask);
    if (*keyed) DeleteObject(*keyed);
    *mask = *keyed = nullptr;
  }
  return TRUE;
}

HBRUSH CheckerBrush(HBITMAP* patternOut) {
  static const WORD rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  // Each WORD holds one row of 8 pixels. The bitmap is returned beside the brush, and may be
  // non-null even when the brush is null, so that the caller can delete both.
  HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH brush = pattern ? CreatePatternBrush(pattern) : nullptr;
  *patternOut = pattern;
  return brush;
}

}  // namespace custom_controls

INT RegisterCustomControls(HINSTANCE stringLibrary) {
  HINSTANCE self = GetDriverModule();
  for (INT order = 1; order <= 4; ++order) {
    WCHAR name[128];
    custom_controls::ClassName(stringLibrary, order, name, 128);
    WNDCLASSW existing{};
    // A class that already exists counts as done, so calling this again succeeds.
    if (GetClassInfoW(self, name, &existing)) continue;
    WNDCLASSW wc{};
    // CS_GLOBALCLASS lets dialogs created by another module in the process find the class by name.
    wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = kClasses[order - 1].proc;
    wc.cbWndExtra = 8;
    wc.hInstance = self;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = kClasses[order - 1].background;
    wc.lpszClassName = name;
    if (RegisterClassW(&wc)) continue;
    // Undo this call's registrations, the failed one included, in reverse.
    for (INT back = order; back >= 1; --back) {
      // The name buffer is reused, so the name is built again from the same library and order.
      custom_controls::ClassName(stringLibrary, back, name, 128);
      UnregisterClassW(name, self);
    }
    return 0;
  }
  return 1;
}

// The watermark preview is in watermark_preview.cpp, the layout preview in
// layout_preview.cpp.
