// Windows of layout preview controls, one per case, each fed through the
// control's messages as the property pages feed it, with a caption above.
#include "tools/zdui/preview_cases.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/gdi/dc_draw.h"
#include "platform/window/paint.h"
#include "tools/zdui/layout_check.h"
#include "tools/zdui/plugin_controls.h"
#include "interfaces/ui_controls.h"

namespace {

// Each case takes a cell 150 pixels wide and 194 high, caption and control together, with 6 pixels
// between cells and round the edge. Four columns therefore make a window 4 * 156 + 6 = 630 pixels
// wide.
constexpr int kCell = 150, kCaption = 44, kGap = 6;  // a caption takes up to two lines

// One cell of a sheet. Show converts the caption from UTF-8 for the label, and Feed turns the
// state into messages.
struct Case {
  std::string caption;
  LayoutPreviewState state;
};

// DefWindowProcW has no font to report for a plain window, so WM_GETFONT is answered here with the
// same stock font that Show gives the labels.
LRESULT CALLBACK CasesWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_GETFONT) return reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A4 on a model whose largest paper is 297 x 432 mm, orientation applied
// as the feed applies it.
LayoutPreviewState Base(SHORT orientation, HMODULE pictures) {
  // Everything not set below stays zero: mode, grid, binding, staples, holes and two-sided
  // printing. A case then needs to state only what it changes.
  LayoutPreviewState s{};
  s.orientation = orientation;
  // Sizes are in tenths of a millimetre, so 2970 x 4320 is 297 x 432 mm and the A4 sheet below is
  // 2100 x 2970.
  s.maxWidth = 2970, s.maxLength = 4320;
  s.outputWidth = s.paperWidth = 2100;
  s.outputLength = s.paperLength = 2970;
  // Landscape swaps all three pairs together. Paper and output become 2970 x 2100 on a maximum of
  // 4320 x 2970, so the paper still fits within the maximum.
  if (orientation == 2) {
    std::swap(s.maxWidth, s.maxLength);
    std::swap(s.outputWidth, s.outputLength);
    std::swap(s.paperWidth, s.paperLength);
  }
  s.frameStyle = 1;
  s.colour = 1;
  s.posterTiles = 4, s.posterColumns = 2, s.posterRows = 2, s.posterDirection = orientation;
  s.pictures = pictures;
  return s;
}

// Turns a whole state into control messages. Some values travel in wParam and others in lParam, so
// a new field must follow the convention of its own message.
void Feed(HWND c, const LayoutPreviewState& s) {
  SendMessageW(c, LPM_SETMODE, static_cast<WPARAM>(s.mode), 0);
  // MAKELONG keeps 16 bits of each value, width in the low word and length in the high word.
  SendMessageW(c, LPM_SETMAXPAPERSIZE, 0, MAKELONG(s.maxWidth, s.maxLength));
  SendMessageW(c, LPM_SETORIENTATION, 0, s.orientation);
  SendMessageW(c, LPM_SETPAPERSIZE, 0, MAKELONG(s.paperWidth, s.paperLength));
  SendMessageW(c, LPM_SETBORDER, 0, s.frameStyle);
  SendMessageW(c, LPM_SETNUPGRID, 0, MAKELONG(s.gridCode, s.pageOrder));
  SendMessageW(c, LPM_SETOUTPUTSIZE, 0, MAKELONG(s.outputWidth, s.outputLength));
  SendMessageW(c, LPM_SETDUPLEX, static_cast<WPARAM>(s.twoSided), 0);
  SendMessageW(c, LPM_SETBINDING, static_cast<WPARAM>(s.bindingEdge), s.bindingMargin);
  SendMessageW(c, LPM_SETFINISHING, static_cast<WPARAM>(s.punchCode), s.stapleCorner);
  SendMessageW(c, LPM_SETRIGHTTOLEFT, static_cast<WPARAM>(s.rightToLeft), 0);
  SendMessageW(c, LPM_SET2UP, static_cast<WPARAM>(s.twoUp), 0);
  // The cast to WORD matters for custom posters: a tile count of -1 goes out as 0xFFFF rather than
  // sign-extended over the full width of WPARAM.
  SendMessageW(c, LPM_SETPOSTER, static_cast<WPARAM>(static_cast<WORD>(s.posterTiles)),
               MAKELONG(s.posterColumns, s.posterRows));
  SendMessageW(c, LPM_SETREGISTMARKS, static_cast<WPARAM>(s.registMarks), 0);
  SendMessageW(c, LPM_SETOVERLAP, static_cast<WPARAM>(s.overlap), 0);
  SendMessageW(c, LPM_SETOVERLAPWIDTH, static_cast<WPARAM>(s.overlapWidth), 0);
  SendMessageW(c, LPM_SETPOSTERDIRECTION, static_cast<WPARAM>(s.posterDirection), 0);
  SendMessageW(c, LPM_SETRESOURCELIBRARY, reinterpret_cast<WPARAM>(s.pictures), 0);
  SendMessageW(c, LPM_SETCOLOR, static_cast<WPARAM>(s.colour), 0);
  SendMessageW(c, LPM_SETSIGNATURE, 0, s.signature);
  // The redraw request comes last, once the complete state has been sent.
  SendMessageW(c, LPM_REDRAW, 1, 0);
}

// Lays the cases out row by row in one popup, has write record it under the given name, then
// checks the captions. The result is true only when write succeeds and no layout fault is found.
// Both window classes must already be registered, and columns must be above zero.
bool Show(const std::vector<Case>& cases, int columns, const std::string& name,
          bool (*write)(HWND, const std::string&)) {
  // Rounds up so that a part-filled last row gets its space: 25 cases in 4 columns give (25 + 3) /
  // 4 = 7 rows, and a height of 7 * 200 + 6 = 1406.
  int rows = (static_cast<int>(cases.size()) + columns - 1) / columns;
  int w = columns * (kCell + kGap) + kGap, h = rows * (kCell + kCaption + kGap) + kGap;
  HWND window = CreateWindowExW(0, u"ZdUiPreviewCases", u"", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr,
                                nullptr, nullptr);
  if (!window) return false;
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  for (size_t k = 0; k < cases.size(); ++k) {
    // With 4 columns, case 5 falls in column 1 of row 1, which puts its caption at x = 6 + 156 =
    // 162 and y = 6 + 200 = 206.
    int x = kGap + static_cast<int>(k % columns) * (kCell + kGap);
    int y = kGap + static_cast<int>(k / columns) * (kCell + kCaption + kGap);
    std::u16string caption = platform::FromUtf8(cases[k].caption);
    HWND label = CreateWindowExW(0, u"Static", caption.c_str(), WS_CHILD | WS_VISIBLE, x, y, kCell, kCaption - 1,
                                 window, nullptr, nullptr, nullptr);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    // For a child window the menu argument carries the control identifier; 30 + k gives each
    // preview in the sheet its own.
    HWND c = CreateWindowExW(0, u"VEKLAYOUTPREVIEW_CTL", u"", WS_CHILD | WS_VISIBLE, x, y + kCaption, kCell, kCell,
                             window, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(30 + k)), nullptr, nullptr);
    if (c) Feed(c, cases[k].state);
  }
  // Painting and queued messages are dealt with before write is handed the window.
  UpdateWindow(window);
  PlatformPumpMessages();
  // The result is held back rather than returned at once, so the captions are still checked and
  // the window destroyed when writing fails.
  bool ok = write(window, name);
  // A caption cut or wrapped, as the layout step finds it, fails the run.
  const std::vector<std::string> faults = zdui::LayoutFaults(window);
  for (const std::string& fault : faults) printf("layout: %s: %s\n", name.c_str(), fault.c_str());
  if (faults.empty()) printf("layout: %s: every caption shown whole\n", name.c_str());
  ok = ok && faults.empty();
  // This destroys the labels and previews too, so it has to follow both write and the layout
  // check.
  DestroyWindow(window);
  PlatformPumpMessages();
  return ok;
}

// The grid code the feed sends for a pages-per-sheet choice: columns x 256
// + rows in portrait, rows x 256 + columns in landscape, the DEVMODE's rows
// and columns being those of the portrait layout.
SHORT Grid(int pages, SHORT orientation) {
  // Six pages give 3 * 256 + 2 = 0x0302 in portrait and 2 * 256 + 3 = 0x0203 in landscape. One
  // page, or a count not listed, stays 1 x 1 and gives 0x0101.
  int cols = 1, rows = 1;
  switch (pages) {
    case 2: cols = 2, rows = 1; break;
    case 4: cols = rows = 2; break;
    case 6: cols = 3, rows = 2; break;
    case 8: cols = 4, rows = 2; break;
    case 9: cols = rows = 3; break;
    case 16: cols = rows = 4; break;
    default: break;
  }
  return static_cast<SHORT>(orientation == 1 ? cols * 256 + rows : rows * 256 + cols);
}

}  // namespace

// Writes five sheets through the callback: two of pages per sheet, then finishing, booklet and
// poster. If the plug-in's controls cannot be registered it returns FALSE before any window is
// made; otherwise TRUE means that every sheet passed.
BOOL WriteLayoutPreviews(HMODULE plugin, HMODULE pictures, bool (*write)(HWND, const std::string&)) {
  if (!RegisterPluginControls(plugin)) return FALSE;
  WNDCLASSW wc{};
  wc.lpfnWndProc = CasesWindow;
  wc.lpszClassName = u"ZdUiPreviewCases";
  // A system colour serves as a class brush only as its index plus one, which keeps index zero
  // distinct from no brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
  RegisterClassW(&wc);
  bool ok = true;
  // Indexed by page order; the first entry only keeps the positions aligned, as the captions use
  // orders 1 to 4.
  static const char* kOrders[5] = {"none", "LRLR", "LLRR", "RLRL", "RRLL"};
  for (SHORT orientation : {1, 2}) {
    std::vector<Case> cases;
    for (int pages : {1, 2, 4, 6, 8, 9, 16})
      for (SHORT order = 1; order <= 4; ++order) {
        LayoutPreviewState s = Base(orientation, pictures);
        s.gridCode = Grid(pages, orientation), s.pageOrder = pages == 1 ? 0 : order;
        // Order means nothing for a single page, so 1-up appears once, with order 0. The sheet
        // holds 1 + 6 * 4 = 25 cases.
        if (pages == 1 && order > 1) continue;
        char caption[64];
        snprintf(caption, sizeof caption, "%d-up %s", pages, pages == 1 ? "" : kOrders[order]);
        cases.push_back({caption, s});
      }
    // Show stands to the left of && so that a failed sheet does not keep the later ones from being
    // written.
    ok = Show(cases, 4, orientation == 1 ? "nup-portrait" : "nup-landscape", write) && ok;
  }
  {
    // Frames, two-sided corners, binding, staples and holes, mono pictures.
    std::vector<Case> cases;
    // The change runs after the defaults and the grid are set, so it can override any of them, as
    // the 5x5 case does.
    auto add = [&](const char* caption, SHORT orientation, SHORT pages, auto change) {
      LayoutPreviewState s = Base(orientation, pictures);
      s.gridCode = Grid(pages, orientation), s.pageOrder = pages == 1 ? 0 : 1;
      change(s);
      cases.push_back({caption, s});
    };
    add("long edge", 1, 4, [](LayoutPreviewState& s) { s.twoSided = 1; });
    add("bind left 15 mm", 1, 1, [](LayoutPreviewState& s) { s.bindingEdge = 1, s.bindingMargin = 150; });
    add("bind right, 2-sided", 1, 4, [](LayoutPreviewState& s) { s.bindingEdge = 3, s.bindingMargin = 100, s.twoSided = 1; });
    add("bind bottom, 2-sided", 2, 4, [](LayoutPreviewState& s) { s.bindingEdge = 4, s.bindingMargin = 100, s.twoSided = 2; });
    add("staple top-left", 1, 1, [](LayoutPreviewState& s) { s.stapleCorner = 1; });
    add("staple 3, 2-sided", 1, 2, [](LayoutPreviewState& s) { s.stapleCorner = 3, s.twoSided = 1; });
    add("2 holes left", 1, 1, [](LayoutPreviewState& s) { s.punchCode = 0x0001; });
    add("3 holes right", 1, 1, [](LayoutPreviewState& s) { s.punchCode = 0x0030; });
    add("4 holes top", 2, 1, [](LayoutPreviewState& s) { s.punchCode = 0x0200; });
    add("mono, no frame", 1, 9, [](LayoutPreviewState& s) { s.colour = 0, s.frameStyle = 0; });
    // Grid has no entry for 25 pages, so the code is given directly: 5 * 256 + 5 = 0x0505.
    add("5x5 grid", 1, 1, [](LayoutPreviewState& s) { s.gridCode = 0x0505, s.pageOrder = 2; });
    // Only the output size is zero here; the paper stays A4.
    add("zero paper", 1, 4, [](LayoutPreviewState& s) { s.outputWidth = s.outputLength = 0; });
    ok = Show(cases, 4, "nup-finishing", write) && ok;
  }
  {
    std::vector<Case> cases;
    for (SHORT orientation : {1, 2})
      for (SHORT twoUp : {0, 1})
        for (int variant = 0; variant < 2; ++variant) {
          LayoutPreviewState s = Base(orientation, pictures);
          s.mode = 1, s.twoUp = twoUp;
          // The second variant changes signature, reading direction and binding margin together,
          // so the loops give eight cases, not one for every combination.
          s.signature = variant == 0 ? -1 : 3;
          s.rightToLeft = static_cast<SHORT>(variant);
          if (variant) s.bindingEdge = 1, s.bindingMargin = 150;
          char caption[64];
          snprintf(caption, sizeof caption, "%s%s %s", orientation == 1 ? "portrait" : "landscape",
                   twoUp ? " 2-up" : "", variant ? "R-L, sig 3, gutter" : "L-R");
          cases.push_back({caption, s});
        }
    LayoutPreviewState z = Base(1, pictures);
    // Here the maximum paper size is zero while paper and output keep their A4 sizes.
    z.mode = 1, z.maxWidth = z.maxLength = 0, z.signature = -1;
    cases.push_back({"zero sizes", z});
    ok = Show(cases, 3, "booklet", write) && ok;
  }
  {
    std::vector<Case> cases;
    // The table below fills these fields by position, so their order must not change. Custom rows
    // have -1 for tiles and rely on columns and rows, down to a 0 x 0 grid.
    struct P {
      const char* caption;
      SHORT orientation, tiles, columns, rows, direction;
      INT marks, overlap;
    } posters[] = {
        {"2 sheets portrait", 1, 2, 1, 2, 1, 0, 0},   {"2 sheets landscape", 2, 2, 2, 1, 2, 0, 0},
        {"4 sheets, marks", 1, 4, 2, 2, 1, 1, 0},     {"9 sheets, marks", 1, 9, 3, 3, 1, 1, 0},
        {"9 sheets, overlap", 2, 9, 3, 3, 2, 0, 1},   {"custom 3x2 turned", 1, -1, 3, 2, 2, 1, 1},
        {"custom 1x1", 1, -1, 1, 1, 1, 0, 0},         {"custom 4x4 landscape", 2, -1, 4, 4, 2, 1, 0},
        {"custom 0x0", 1, -1, 0, 0, 1, 0, 0},
    };
    for (const P& p : posters) {
      LayoutPreviewState s = Base(p.orientation, pictures);
      s.mode = 2, s.posterTiles = p.tiles, s.posterColumns = p.columns, s.posterRows = p.rows;
      // The direction replaces the one Base took from the orientation, which is how the turned
      // case gets direction 2 on portrait paper. The overlap width is 100 in every case, so only
      // the overlap flag differs.
      s.posterDirection = p.direction, s.registMarks = p.marks, s.overlap = p.overlap, s.overlapWidth = 100;
      cases.push_back({p.caption, s});
    }
    ok = Show(cases, 3, "poster", write) && ok;
  }
  return ok ? TRUE : FALSE;
}
