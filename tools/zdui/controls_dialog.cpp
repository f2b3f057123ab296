// A dialog holding each custom control of the user-interface plug-in as
// its dialog templates name them: the bitmap picture in its looks (plain,
// push button with frame and caption, checked and inverted, recoloured) and
// the region selector with three regions, the watermark preview with a
// framed text on an A4 page. Each notification is printed.
#include "tools/zdui/controls_dialog.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/gdi/dc_draw.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"
#include "tools/zdui/dialog_template.h"
#include "tools/zdui/plugin_controls.h"
#include "interfaces/ui_controls.h"

namespace {

// Builds a dialog in memory, fills it with the plug-in's custom controls and runs it modally.
// RunControlsDialog registers the window classes, keeps the picture library in g_pictures and lays
// out the items; ControlsProc then sends the controls their pictures, regions and watermark
// settings when WM_INITDIALOG arrives. The item ids are what joins the two halves, so an id
// changed in the template has to change in the handlers too.
constexpr WORD kPicture = 294;

// Borrowed from the caller, which loads and frees it, and null when the caller could not load the
// library. It has to be set before the dialog starts, because WM_INITDIALOG arrives inside
// DialogBoxIndirectParamW.
HMODULE g_pictures = nullptr;

void SetUpRegions(HWND dialog) {
  HWND r = GetDlgItem(dialog, 150);
  RECT rc;
  GetClientRect(r, &rc);
  // Whole-number division: a client width of 200 gives thirds of 66, so the triangles run from 2
  // to 64, 68 to 130 and 134 to 196, with a gap of 4 between neighbours.
  LONG third = rc.right / 3;
  HRGN regions[3];
  for (int i = 0; i < 3; ++i) {
    // Three triangles pointing down, side by side.
    POINT pts[3] = {{i * third + 2, 2}, {(i + 1) * third - 2, 2}, {i * third + third / 2, rc.bottom - 2}};
    regions[i] = CreatePolygonRgn(pts, 3, WINDING);
  }
  SendMessageW(r, RSM_SETBITMAP, reinterpret_cast<WPARAM>(g_pictures), kPicture);
  SendMessageW(r, RSM_SETREGIONS, 3, reinterpret_cast<LPARAM>(regions));
  SendMessageW(r, RSM_SETCURSEL, 1, 0);
}

void SetUpWatermark(HWND dialog) {
  HWND w = GetDlgItem(dialog, 160);
  LOGFONTW font{};
  font.lfWeight = FW_BOLD;
  lstrcpynW(font.lfFaceName, u"DejaVu Sans", LF_FACESIZE);
  SendMessageW(w, WPM_SETPAPERSIZE, 0, MAKELONG(595, 842));
  SendMessageW(w, WPM_SETPAGEMARGINS, 0, MAKELONG(12, 12));
  SendMessageW(w, WPM_SETFONT, 0, reinterpret_cast<LPARAM>(&font));
  SendMessageW(w, WPM_SETSIZE, 0, 96);
  SendMessageW(w, WPM_SETANGLE, 0, 30);
  SendMessageW(w, WPM_SETCOLOR, 0, RGB(200, 0, 0));
  SendMessageW(w, WPM_SETPOSITION, 0, 3);
  SendMessageW(w, WPM_SETOUTLINE, 0, 2);
  SendMessageW(w, WPM_SETTEXT, 1, reinterpret_cast<LPARAM>(u"SAMPLE"));
}

INT_PTR CALLBACK ControlsProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      for (int id : {201, 202, 203})
        SendDlgItemMessageW(dialog, id, MBM_SETBITMAP, reinterpret_cast<WPARAM>(g_pictures), kPicture);
      SendDlgItemMessageW(dialog, 203, MBM_SETSTATE, 1, 1);
      ColorAdjust adjust{{-40, -40, -40}, {60, 60, 60}, 40};
      SendDlgItemMessageW(dialog, 204, MBM_SETCOLORADJUST, 0, reinterpret_cast<LPARAM>(&adjust));
      SendDlgItemMessageW(dialog, 204, MBM_SETBITMAP, reinterpret_cast<WPARAM>(g_pictures), kPicture);
      SetUpRegions(dialog);
      SetUpWatermark(dialog);
      return TRUE;
    }
    case WM_COMMAND: {
      WORD id = LOWORD(wParam);
      // The template has no Cancel button, but the dialog manager sends IDCANCEL for Esc, which is
      // also how the script's end closes this dialog.
      if (id == IDOK || id == IDCANCEL) {
        EndDialog(dialog, id);
        return TRUE;
      }
      if (id == 150 || (id >= 201 && id <= 204)) {
        printf("notify: control %u, lParam %ld\n", id, static_cast<long>(lParam));
        if (id == 202) {
          // The push button toggles the checked look of picture 203.
          static int checked = 1;
          // The count starts at 1 to agree with the checked state WM_INITDIALOG gave picture 203,
          // so the first press sends 0 and the second sends 1.
          checked = !checked;
          SendDlgItemMessageW(dialog, 203, MBM_SETSTATE, static_cast<WPARAM>(checked), 1);
        }
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

// Registration comes first because a dialog cannot create an item whose window class is unknown.
// The caller takes any result but IDOK and IDCANCEL as a failure.
INT_PTR RunControlsDialog(HMODULE plugin, HMODULE pictures) {
  if (!RegisterPluginControls(plugin)) return -1;
  g_pictures = pictures;
  DialogTemplate t(WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 250, 150, u"Custom controls");
  t.Item(u"Static", 101, 0, 7, 7, 50, 8, u"Picture");
  t.Item(u"VEKBITMAP_CTL", 201, 0x0A, 7, 18, 50, 40, u"");
  t.Item(u"Static", 102, 0, 67, 7, 50, 8, u"Push button");
  t.Item(u"VEKBITMAP_CTL", 202, WS_TABSTOP | 0x100 | 0x200 | 0x400 | 0x800 | 0x30 | 0x80 | 0x0A, 67, 18, 50, 40,
         u"Press");
  t.Item(u"Static", 103, 0, 127, 7, 50, 8, u"Checked");
  t.Item(u"VEKBITMAP_CTL", 203, 0x2000 | 0x200 | 0x0A, 127, 18, 50, 40, u"");
  t.Item(u"Static", 104, 0, 187, 7, 56, 8, u"Recoloured");
  t.Item(u"VEKBITMAP_CTL", 204, 0x4000 | 0x0A, 187, 18, 50, 40, u"");
  t.Item(u"Static", 105, 0, 7, 64, 120, 8, u"Regions (source picture)");
  t.Item(u"VEKPAGE_REGION_CTL", 150, WS_TABSTOP, 7, 75, 150, 50, u"");
  t.Item(u"Static", 106, 0, 167, 64, 76, 8, u"Watermark");
  t.Item(u"VEKPAGE_WATERMARK_CTL", 160, 0, 167, 75, 76, 50, u"");
  t.Item(u"Button", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 187, 128, 56, 14, u"OK");
  // The template's bytes belong to t; the call is modal, so they stay in place until the dialog
  // has ended.
  return DialogBoxIndirectParamW(nullptr, t.Get(), nullptr, ControlsProc, 0);
}
