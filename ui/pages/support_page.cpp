// The Support page (see support_page.h).
#include "ui/pages/support_page.h"

#include <cstring>

#include "platform/base/text.h"
#include "platform/gdi/dc_draw.h"
#include "platform/gdi/dc_surface.h"
#include "platform/system/profile.h"
#include "platform/system/resource.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/image.h"
#include "platform/window/paint.h"
#include "platform/window/propsheet.h"
#include "settings/capability_file.h"
#include "ui/controls/dib_resource.h"

namespace {

// Red and blue are both 0xFF, so the value is magenta in either byte order of a COLORREF.
constexpr COLORREF kTransparent = 0xFF00FF;

// Null until WM_INITDIALOG has stored the pointer, so messages that arrive earlier run without a
// sheet and callers must test for it.
SheetContext* Sheet(HWND page) { return reinterpret_cast<SheetContext*>(GetWindowLongPtrW(page, DWLP_USER)); }

// The control's rectangle in the page's client coordinates.
bool ControlRect(HWND page, int id, RECT* r) {
  HWND control = GetDlgItem(page, id);
  if (!control || !GetWindowRect(control, r)) return false;
  // GetWindowRect gives screen coordinates. The RECT is passed as two POINTs, so both corners are
  // converted in one call.
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(r), 2);
  return true;
}

// Folds A-Z in text alone, so prefix must be given in lower case. A text shorter than the prefix
// fails at its terminating zero and is not read beyond it.
bool StartsWithNoCase(LPCWSTR text, LPCWSTR prefix) {
  for (; *prefix; ++text, ++prefix) {
    WCHAR a = *text, b = *prefix;
    if (a >= u'A' && a <= u'Z') a = static_cast<WCHAR>(a + 32);
    if (a != b) return false;
  }
  return true;
}

}  // namespace

// Finds the keys in two steps: the Capability section maps the driver name to a section name, and
// that section holds both values. The buffers must hold kSupportUrlChars and kSupportLibraryChars
// characters. Both are emptied first, so after a FALSE return they are still valid, empty strings.
BOOL ReadSupportKeys(HANDLE printer, LPCWSTR driverName, LPWSTR url, LPWSTR library) {
  url[0] = library[0] = 0;
  WCHAR file[MAX_PATH];
  if (!FindCapabilityFile(printer, file, MAX_PATH)) return FALSE;
  WCHAR section[kSupportSectionChars] = {};
  GetPrivateProfileStringW(u"Capability", driverName ? driverName : u"", u"", section, kSupportSectionChars, file);
  if (!section[0]) return FALSE;
  GetPrivateProfileStringW(section, u"AskVekURL", u"", url, kSupportUrlChars, file);
  GetPrivateProfileStringW(section, u"AskVekRES", u"", library, kSupportLibraryChars, file);
  return TRUE;
}

BOOL IsSupportWebAddress(LPCWSTR url) {
  if (!url) return FALSE;
  LPCWSTR rest = nullptr;
  if (StartsWithNoCase(url, u"http://")) rest = url + 7;
  else if (StartsWithNoCase(url, u"https://")) rest = url + 8;
  if (!rest || !*rest) return FALSE;
  // No blanks or control characters: the shell gets one address.
  for (LPCWSTR p = url; *p; ++p)
    if (*p <= u' ' || *p == 0x7F) return FALSE;
  return TRUE;
}

BOOL OpenSupportAddress(HWND page, SheetContext* s) {
  if (!s || !s->PrivateDm) return FALSE;
  WCHAR url[kSupportUrlChars], library[kSupportLibraryChars];
  // The result can be ignored: on failure url is left empty, and the check below refuses an empty
  // address.
  ReadSupportKeys(s->PrinterHandle, s->PrivateDm->DriverName, url, library);
  if (!IsSupportWebAddress(url)) return FALSE;
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(page, nullptr, url, nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success with a value above 32; smaller values are error codes.
  return result > 32;
}

// Paints straight onto the page through its own DC, not the one of a WM_DRAWITEM, so it can be
// called from any message. From the copy of the bitmap onwards, each exit must unlock and free
// block.
void DrawSupportPicture(HWND page) {
  HMODULE lib = GetSupportPageLibrary();
  if (!lib) return;
  HRSRC info = FindResourceW(lib, MAKEINTRESOURCEW(IDB_SUPPORT_PICTURE), RT_BITMAP);
  if (!info) return;
  const void* data = LockResource(LoadResource(lib, info));
  DibResource dib;
  if (!data || !ReadDibResource(data, SizeofResource(lib, info), &dib)) return;
  HGLOBAL block = CopyDibResource(dib, nullptr);
  if (!block) return;
  auto* bmi = static_cast<BITMAPINFO*>(GlobalLock(block));
  RECT r;
  if (!bmi || !ControlRect(page, IDC_SUPPORT_PICTURE, &r)) {
    GlobalUnlock(block);
    GlobalFree(block);
    return;
  }
  HDC dc = GetDC(page);
  HPALETTE palette = nullptr, previous = nullptr;
  if (dib.colours > 0) {
    // LOGPALETTE already contains one entry, so this is one entry more than needed: 256 colours
    // take 8 + 1024 = 1032 bytes.
    const DWORD bytes = sizeof(LOGPALETTE) + dib.colours * sizeof(PALETTEENTRY);
    // For GMEM_FIXED memory the handle is the pointer itself, hence the cast below without
    // GlobalLock.
    HGLOBAL pb = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes);
    if (auto* lp = static_cast<LOGPALETTE*>(pb)) {
      lp->palVersion = 0x300;
      lp->palNumEntries = static_cast<WORD>(dib.colours);
      for (DWORD i = 0; i < dib.colours; ++i) {
        // The colour table has four bytes per entry in the order blue, green, red, while
        // PALETTEENTRY starts with red, so the fields are copied one by one.
        const BYTE* q = dib.table + i * 4;
        lp->palPalEntry[i].peBlue = q[0];
        lp->palPalEntry[i].peGreen = q[1];
        lp->palPalEntry[i].peRed = q[2];
        lp->palPalEntry[i].peFlags = 0;
      }
      palette = CreatePalette(lp);
      GlobalFree(pb);
    }
    if (palette) {
      previous = SelectPalette(dc, palette, FALSE);
      RealizePalette(dc);
    }
  }
  // The two pixels leave room for the frame, whose outermost lines lie at x - 2 and y - 2, which
  // is the control's own corner. With r.left 10 and a width of 100, the picture covers 12 to 111
  // and the frame 10 to 113.
  const int x = r.left + 2, y = r.top + 2;
  const int w = static_cast<int>(dib.header.biWidth), h = static_cast<int>(dib.height);
  const BYTE* bits = CopiedDibRows(bmi, dib);
  SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0, static_cast<UINT>(h), bits, bmi,
                    DIB_RGB_COLORS);
  // The frame one pixel outside the picture: black inner left and top, the
  // shadow outside them, the highlight on the right and bottom.
  HPEN black = CreatePen(PS_SOLID, 1, 0);
  HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  HGDIOBJ old = SelectObject(dc, black);
  MoveToEx(dc, x - 1, y + h, nullptr);
  LineTo(dc, x - 1, y - 1);
  LineTo(dc, x + w + 1, y - 1);
  SelectObject(dc, shadow);
  MoveToEx(dc, x - 2, y + h + 1, nullptr);
  LineTo(dc, x - 2, y - 2);
  LineTo(dc, x + w + 2, y - 2);
  // LineTo leaves out its end point, so the ends run one pixel past the corner. The highlight must
  // come last: it overdraws the black and shadow pixels at the top right and bottom left corners.
  SelectObject(dc, light);
  MoveToEx(dc, x + w, y - 1, nullptr);
  LineTo(dc, x + w, y + h);
  LineTo(dc, x - 2, y + h);
  MoveToEx(dc, x + w + 1, y - 2, nullptr);
  LineTo(dc, x + w + 1, y + h + 1);
  LineTo(dc, x - 3, y + h + 1);
  SelectObject(dc, old);
  if (palette) {
    // The palette has to be out of the DC before it can be deleted.
    SelectPalette(dc, previous, FALSE);
    DeleteObject(palette);
  }
  for (HPEN pen : {black, shadow, light})
    if (pen) DeleteObject(pen);
  ReleaseDC(page, dc);
  GlobalUnlock(block);
  GlobalFree(block);
}

// Combines logo and page with two masks. For a magenta pixel the mask is white and the masked copy
// black, so page AND white OR black leaves the page. For a logo pixel of colour C they are black
// and C, so page AND black OR C gives C.
void DrawTransparentBitmap(HWND page) {
  HMODULE lib = GetSupportPageLibrary();
  if (!lib) return;
  HBITMAP logo = LoadBitmapW(lib, MAKEINTRESOURCEW(IDB_SUPPORT_LOGO));
  if (!logo) return;
  BITMAP bm{};
  RECT r;
  if (!GetObjectW(logo, sizeof bm, &bm) || !ControlRect(page, IDC_SUPPORT_LOGO, &r)) {
    DeleteObject(logo);
    return;
  }
  const int w = bm.bmWidth, h = bm.bmHeight;
  HDC dc = GetDC(page);
  HDC colourDc = CreateCompatibleDC(dc);
  HDC maskDc = CreateCompatibleDC(dc);
  HDC invertDc = CreateCompatibleDC(dc);
  HDC maskedDc = CreateCompatibleDC(dc);
  HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
  HBITMAP invert = CreateBitmap(w, h, 1, 1, nullptr);
  HBITMAP masked = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ o1 = SelectObject(colourDc, logo);
  HGDIOBJ o2 = SelectObject(maskDc, mask);
  HGDIOBJ o3 = SelectObject(invertDc, invert);
  HGDIOBJ o4 = SelectObject(maskedDc, masked);
  // The mask is white where the logo is magenta; the masked copy is the
  // logo with black there.
  SetBkColor(colourDc, kTransparent);
  // A blit from colour to monochrome turns pixels of the source DC's background colour white and
  // the others black, so SetBkColor must come before it.
  BitBlt(maskDc, 0, 0, w, h, colourDc, 0, 0, SRCCOPY);
  BitBlt(invertDc, 0, 0, w, h, maskDc, 0, 0, NOTSRCCOPY);
  BitBlt(maskedDc, 0, 0, w, h, colourDc, 0, 0, SRCCOPY);
  BitBlt(maskedDc, 0, 0, w, h, invertDc, 0, 0, SRCAND);
  // The AND must precede the OR: it blackens the logo's shape on the page, so that the OR adds the
  // logo's colours to zero.
  BitBlt(dc, r.left, r.top, w, h, maskDc, 0, 0, SRCAND);
  BitBlt(dc, r.left, r.top, w, h, maskedDc, 0, 0, SRCPAINT);
  // A bitmap cannot be deleted while it is selected into a DC, so the original objects go back
  // first.
  SelectObject(colourDc, o1);
  SelectObject(maskDc, o2);
  SelectObject(invertDc, o3);
  SelectObject(maskedDc, o4);
  for (HDC d : {colourDc, maskDc, invertDc, maskedDc}) DeleteDC(d);
  for (HBITMAP b : {mask, invert, masked, logo})
    if (b) DeleteObject(b);
  ReleaseDC(page, dc);
}

INT_PTR CALLBACK SupportPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  SheetContext* s = Sheet(page);
  switch (msg) {
    case WM_INITDIALOG: {
      // For a property page lParam points to its PROPSHEETPAGEW, whose own lParam carries the
      // sheet context. It is stored in DWLP_USER, where Sheet finds it for later messages.
      auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
      s = psp ? reinterpret_cast<SheetContext*>(psp->lParam) : nullptr;
      SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
      DrawSupportPicture(page);
      return FALSE;
    }
    case WM_CHILDACTIVATE:
      if (s && !s->MayEdit) EnableWindow(GetDlgItem(page, IDC_SUPPORT_PICTURE), FALSE);
      return FALSE;
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (item && item->CtlID == IDC_SUPPORT_LOGO) DrawTransparentBitmap(page);
      if (item && item->CtlID == IDC_SUPPORT_PICTURE) DrawSupportPicture(page);
      return TRUE;
    }
    case WM_ACTIVATE:
      DrawSupportPicture(page);
      return TRUE;
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<NMHDR*>(lParam);
      if (!s || !n) return FALSE;
      switch (n->code) {
        case PSN_SETACTIVE: DrawSupportPicture(page); break;
        // Apply and reset change one bit of the flags in the shared sheet context and leave the
        // others as they are.
        case PSN_APPLY: s->SheetFlags |= SHEET_CHANGED; break;
        case PSN_RESET: s->SheetFlags &= static_cast<WORD>(~SHEET_CHANGED); break;
        // The zero result lets the page lose the activation. The property sheet reads
        // DWLP_MSGRESULT when the procedure returns TRUE, hence the direct return instead of the
        // FALSE below.
        case PSN_KILLACTIVE: SetWindowLongPtrW(page, DWLP_MSGRESULT, 0); return TRUE;
        case PSN_HELP: WinHelpW(page, GetHelpFilePath(), HELP_CONTEXT, HELP_SUPPORT_PAGE); break;
        default: break;
      }
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_SUPPORT_BUTTON) OpenSupportAddress(page, s);
      return FALSE;
    default:
      return FALSE;
  }
}
