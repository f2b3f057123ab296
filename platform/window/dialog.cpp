// The dialog manager: template parsing, dialog creation in dialog units,
// modal loops, DefDlgProcW, IsDialogMessageW and the dialog-item calls.
#include "platform/window/dialog.h"

#include <algorithm>
#include <cstring>

#include "platform/system/resource.h"
#include "platform/window/internal.h"
#include "platform/window/paint.h"

namespace platform {
namespace {

// Bounds-checked cursor over a template held in memory. The first read that would pass the end
// clears ok, and later reads then give 0 without moving pos. The parser can therefore take a run
// of fields and test ok once afterwards.
struct Reader {
  const BYTE* p;
  size_t size, pos = 0;
  bool ok = true;
  // Tests for n more bytes without consuming them. Failure is sticky: once ok is false even
  // Need(0) fails, so one short read spoils the rest of the parse.
  bool Need(size_t n) {
    if (!ok || size - pos < n || pos > size) ok = false;
    return ok;
  }
  WORD Word() {
    if (!Need(2)) return 0;
    WORD v;
    // Copied bytewise because a field may start at an address unsuitable for a direct load;
    // template DWORDs can follow an odd number of WORDs.
    std::memcpy(&v, p + pos, 2);
    pos += 2;
    return v;
  }
  DWORD Dword() {
    if (!Need(4)) return 0;
    DWORD v;
    std::memcpy(&v, p + pos, 4);
    pos += 4;
    return v;
  }
  SHORT Short() { return static_cast<SHORT>(Word()); }
  BYTE Byte() {
    if (!Need(1)) return 0;
    return p[pos++];
  }
  // Reads UTF-16 units up to the terminating zero, which is consumed but not stored. If the data
  // ends first, the units read so far are returned and ok is false, so the caller must check ok
  // before using them.
  std::u16string String() {
    std::u16string s;
    for (;;) {
      WORD c = Word();
      if (!ok || c == 0) break;
      s += static_cast<char16_t>(c);
    }
    return s;
  }
  // Reads a field that is absent, a number or a string. Its first word is peeked at: 0 means
  // absent, 0xFFFF means an ordinal follows in the next word, and another value is already the
  // first character. In that last case pos must stay put so that String() reads that character
  // too.
  TemplateName Name() {
    TemplateName n;
    if (!Need(2)) return n;
    WORD first;
    std::memcpy(&first, p + pos, 2);
    if (first == 0) {
      pos += 2;
      return n;
    }
    n.present = true;
    if (first == 0xFFFF) {
      pos += 2;
      n.isOrdinal = true;
      n.ordinal = Word();
      return n;
    }
    n.text = String();
    return n;
  }
  void Align4() {
    // Rounds up to a multiple of four counted from the start of the template, not from the memory
    // address: 30 becomes 32, and 32 stays 32.
    size_t a = (pos + 3) & ~static_cast<size_t>(3);
    if (a > size) {
      // The last item may end without padding.
      pos = size;
      return;
    }
    pos = a;
  }
};

}  // namespace

// Maps the predefined class ordinals that a template may hold in place of a class name. An unknown
// ordinal gives an empty name, with which the control's creation is expected to fail, so
// CreateFromTemplate handles it as a control that could not be made.
std::u16string ItemClassName(WORD ordinal) {
  switch (ordinal) {
    case 0x80: return u"Button";
    case 0x81: return u"Edit";
    case 0x82: return u"Static";
    case 0x83: return u"ListBox";
    case 0x84: return u"ScrollBar";
    case 0x85: return u"ComboBox";
    default: return {};
  }
}

// Decodes both template layouts into one structure. out is reset first and filled as reading goes
// on, so after a false return it may hold part of a dialog and must not be used.
bool ParseDialogTemplate(const BYTE* data, size_t size, DialogTemplate& out) {
  out = DialogTemplate();
  if (!data) return false;
  Reader r{data, size};
  WORD w0 = r.Word(), w1 = r.Word();
  if (!r.ok) return false;
  WORD count;
  // The extended layout opens with the words 1 and 0xFFFF. In the old layout the same four bytes
  // are the style, low word first: the words 0x00C0 and 0x80C8 make the style 0x80C800C0.
  if (w1 == 0xFFFF) {
    if (w0 != 1) return false;
    out.extended = true;
    out.helpId = r.Dword();
    out.exStyle = r.Dword();
    out.style = r.Dword();
  } else {
    out.style = static_cast<DWORD>(w0) | (static_cast<DWORD>(w1) << 16);
    out.exStyle = r.Dword();
  }
  count = r.Word();
  out.x = r.Short();
  out.y = r.Short();
  out.cx = r.Short();
  out.cy = r.Short();
  out.menu = r.Name();
  out.cls = r.Name();
  out.title = r.String();
  if (out.style & DS_SETFONT) {
    out.hasFont = true;
    out.pointSize = r.Word();
    if (out.extended) {
      out.weight = r.Word();
      out.italic = r.Byte();
      out.charSet = r.Byte();
    }
    out.face = r.String();
  }
  // Checked before the item loop because count and the header strings are meaningless once a read
  // has failed.
  if (!r.ok) return false;
  for (WORD i = 0; i < count; ++i) {
    // Items start on a four-byte boundary, while the strings and extra data before them can end
    // anywhere. Without this step the next item's fields would be read from its padding.
    r.Align4();
    DialogItem it;
    if (out.extended) {
      // The two layouts order these fields differently: the extended one has help id, extended
      // style, style; the old one has style, extended style.
      it.helpId = r.Dword();
      it.exStyle = r.Dword();
      it.style = r.Dword();
    } else {
      it.style = r.Dword();
      it.exStyle = r.Dword();
    }
    it.x = r.Short();
    it.y = r.Short();
    it.cx = r.Short();
    it.cy = r.Short();
    // The id is 32 bits wide in the extended layout and 16 in the old one. Reading the wrong width
    // would shift the class, the title and whatever follows them.
    it.id = out.extended ? r.Dword() : r.Word();
    it.cls = r.Name();
    it.title = r.Name();
    WORD extra = r.Word();
    if (!r.ok) return false;
    if (extra) {
      // The count includes itself in old templates' practice only when it is
      // at least 2; take what it says past the count word.
      if (!r.Need(extra)) return false;
      it.extra.assign(data + r.pos, data + r.pos + extra);
      r.pos += extra;
    }
    out.items.push_back(std::move(it));
  }
  return r.ok;
}

}  // namespace platform

namespace platform::wnd {
namespace {

// Per-dialog state kept beside the window. CreateFromTemplate adds it, DefDlgProcW drops it at
// WM_NCDESTROY, and EndDialog leaves the result here for RunModal to collect. ownFont tells
// whether the font must be deleted with the dialog; baseX and baseY are the pixel sizes behind
// dialog units.
struct DialogInfo {
  HFONT font = nullptr;
  bool ownFont = false;
  LONG baseX = 8, baseY = 16;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  UINT defId = 0;
  HWND lastFocus = nullptr;
};

// Guarded by Lock(). The map is allocated once and not freed, so it outlives static destruction
// and windows torn down late in the process can still look themselves up.
std::map<HWND, DialogInfo>& Infos() {
  static auto* m = new std::map<HWND, DialogInfo>();
  return *m;
}

// Process-wide answer for modal dialogs that nobody can operate, set by PlatformSetDialogResult.
// It stays in force from one dialog to the next until it is replaced or switched off.
bool g_scripted = false;
INT_PTR g_scriptedResult = 0;
bool g_anyDialog = false;
HINSTANCE g_lastInstance = nullptr;
LPCDLGTEMPLATEW g_lastTemplate = nullptr;
// The modal dialogs running on this thread, innermost last. RunModal pushes and pops in step with
// its nested loops.
thread_local std::vector<HWND> t_modal;

// The pointer is valid only until WM_NCDESTROY erases the entry, so call this and use the result
// while holding Lock(). Null means the window has no dialog record.
DialogInfo* Info(HWND h) {
  auto it = Infos().find(h);
  return it == Infos().end() ? nullptr : &it->second;
}

DLGPROC ProcOf(HWND hwnd) { return reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hwnd, DWLP_DLGPROC)); }

std::u16string ClassOf(HWND h) {
  WCHAR buf[64];
  int n = GetClassNameW(h, buf, 64);
  return std::u16string(buf, static_cast<size_t>(std::max(n, 0)));
}

// Looks at the window's own style bits, not at its ancestors. Controls leaves out hidden or
// disabled containers, which covers nested pages for the tab order.
bool Usable(HWND h) {
  LONG style = GetWindowLongW(h, GWL_STYLE);
  return IsWindow(h) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// The controls of a dialog in tab order, entering control-parent children
// (property pages inside a sheet).
void Controls(HWND parent, std::vector<HWND>& out) {
  // Walks siblings in window order, which is the tab order. A container is replaced by its
  // children, and one that is hidden or disabled is dropped with its contents. Plain controls are
  // listed even when hidden or disabled, so callers filter with Usable where it matters.
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    LONG ex = GetWindowLongW(c, GWL_EXSTYLE);
    LONG st = GetWindowLongW(c, GWL_STYLE);
    if ((ex & WS_EX_CONTROLPARENT) || (st & DS_CONTROL && ClassOf(c) == u"#32770")) {
      if ((st & WS_VISIBLE) && !(st & WS_DISABLED)) Controls(c, out);
      continue;
    }
    out.push_back(c);
  }
}

// Measures the font for dialog units. If the metrics cannot be read, bx and by keep the values
// they came with, 8 and 16 for a new DialogInfo.
void SizeFromFont(HFONT font, LONG& bx, LONG& by) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm;
  if (GetTextMetricsW(dc, &tm) && tm.tmAveCharWidth > 0 && tm.tmHeight > 0) {
    bx = tm.tmAveCharWidth;
    by = tm.tmHeight;
  }
  SelectObject(dc, old);
  DeleteDC(dc);
}

// Computes v * num / den rounded to nearest, with halves going away from zero. The product is
// 64-bit so it cannot overflow an int. For example Mul(3, 6, 4) is (18 + 2) / 4 = 5, and Mul(-3,
// 6, 4) is (-18 - 2) / 4 = -5. den must be positive.
int Mul(int v, int num, int den) { return static_cast<int>((static_cast<long long>(v) * num + (v >= 0 ? den / 2 : -den / 2)) / den); }

// Builds the window, then its controls, then sends WM_INITDIALOG, and shows the dialog last.
// Returns null if creation fails or if the dialog procedure destroys the window during
// initialisation; otherwise the caller owns a live window, which may already be marked as ended.
HWND CreateFromTemplate(HINSTANCE inst, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param,
                        bool modal) {
  EnsureSystemClasses();
  DialogInfo info;
  info.modal = modal;
  if (t.hasFont) {
    LOGFONTW lf{};
    // Points to pixels at 96 per inch; the negative sign asks for character height rather than
    // cell height. 8 points gives -(768 + 36) / 72 = -11.
    lf.lfHeight = -Mul(t.pointSize, 96, 72);
    lf.lfWeight = t.weight ? t.weight : FW_NORMAL;
    lf.lfItalic = t.italic;
    lf.lfCharSet = t.charSet ? t.charSet : DEFAULT_CHARSET;
    std::u16string face = t.face.substr(0, 31);
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    info.font = CreateFontIndirectW(&lf);
    info.ownFont = info.font != nullptr;
    if (info.font) SizeFromFont(info.font, info.baseX, info.baseY);
  }
  // Dialog units are quarters of the average character width across and eighths of the character
  // height down. With a 6 by 13 font, 50 units across are 75 pixels and 14 units down are 23
  // (22.75 rounded).
  auto px = [&](int v) { return Mul(v, info.baseX, 4); };
  auto py = [&](int v) { return Mul(v, info.baseY, 8); };
  // Visibility is held back so that the dialog is not seen before its controls exist and
  // WM_INITDIALOG has run. The template's own bit is consulted again at the end.
  DWORD style = t.style & ~WS_VISIBLE;
  DWORD ex = t.exStyle;
  if (style & DS_MODALFRAME) ex |= WS_EX_DLGMODALFRAME;
  if (style & DS_CONTROL) {
    style &= ~(WS_CAPTION | WS_SYSMENU);
    ex |= WS_EX_CONTROLPARENT;
  }
  // The template gives the client size. The adjustment grows the rectangle outwards by the frame,
  // so left and top may turn negative, and the window size has to be taken as right - left and
  // bottom - top.
  RECT r{0, 0, px(t.cx), py(t.cy)};
  AdjustWindowRectEx(&r, style, t.menu.present, ex);
  int x = px(t.x), y = py(t.y);
  if (!(style & WS_CHILD)) {
    // Template coordinates of a non-child dialog are relative to the parent's client area, unless
    // DS_ABSALIGN makes them screen coordinates or DS_CENTER replaces them.
    POINT o{0, 0};
    if (parent) ClientToScreen(parent, &o);
    if (style & DS_CENTER) {
      x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
      y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
    } else if (!(style & DS_ABSALIGN)) {
      x += o.x;
      y += o.y;
    }
    x += r.left;
    y += r.top;
    x = std::max(x, 0);
    y = std::max(y, 0);
  }
  std::u16string clsName;
  LPCWSTR cls = WC_DIALOG;
  if (t.cls.present) {
    clsName = t.cls.isOrdinal ? std::u16string() : t.cls.text;
    cls = t.cls.isOrdinal ? MAKEINTATOM(t.cls.ordinal) : clsName.c_str();
  }
  HWND hwnd = CreateWindowExW(ex, cls, t.title.c_str(), style, x, y, r.right - r.left, r.bottom - r.top, parent,
                              nullptr, inst, nullptr);
  if (!hwnd) {
    if (info.ownFont) DeleteObject(info.font);
    return nullptr;
  }
  {
    // The record must exist before the messages sent below: DefDlgProcW looks up the font and the
    // default id in it. The dialog flag is what makes RunModal's loop offer keys to
    // IsDialogMessageW.
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Window* w = Find(hwnd);
    if (w) w->dialog = true;
    Infos()[hwnd] = info;
  }
  // Installed only now, so messages sent while the window was being created got default handling.
  // From here on the dialog procedure may be called, even before WM_INITDIALOG, so it must
  // tolerate controls that do not exist yet.
  SetWindowLongPtrW(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  // DefDlgProcW compares this handle with the recorded one. As they are equal it keeps ownFont,
  // and the font is still deleted at WM_NCDESTROY.
  if (info.font) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(info.font), FALSE);
  HWND firstTab = nullptr;
  for (const DialogItem& it : t.items) {
    std::u16string icls = it.cls.isOrdinal ? ItemClassName(it.cls.ordinal) : it.cls.text;
    std::u16string title = it.title.isOrdinal ? std::u16string() : it.title.text;
    // An ordinal title is passed on as a resource id in the title argument, as static controls
    // that show an icon or bitmap expect. It is not a readable string pointer.
    LPCWSTR titleArg = it.title.isOrdinal ? MAKEINTRESOURCEW(it.title.ordinal) : title.c_str();
    LPVOID data = it.extra.empty() ? nullptr : const_cast<BYTE*>(it.extra.data());
    HWND c = CreateWindowExW(it.exStyle | WS_EX_NOPARENTNOTIFY, icls.c_str(), titleArg, it.style | WS_CHILD,
                             px(it.x), py(it.y), px(it.cx), py(it.cy), hwnd,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(it.id)), inst, data);
    // One missing control fails the whole dialog unless DS_NOFAILCREATE is set. Destroying the
    // window also frees the font through WM_NCDESTROY, and the error is set afterwards so that the
    // teardown cannot overwrite it.
    if (!c) {
      if (t.style & DS_NOFAILCREATE) continue;
      DestroyWindow(hwnd);
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (info.font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(info.font), FALSE);
    if (!firstTab && (it.style & WS_TABSTOP) && !(it.style & WS_DISABLED)) firstTab = c;
  }
  // The loop above looks at the template's own items. This search also enters nested pages, and
  // gives null when there is no tab stop.
  if (!firstTab) firstTab = GetNextDlgTabItem(hwnd, nullptr, FALSE);
  // A non-zero answer lets the dialog manager set the focus; zero means the procedure has placed
  // it itself. The procedure may also destroy the dialog or the control, hence the IsWindow checks
  // that follow.
  LRESULT init = SendMessageW(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), param);
  if (!IsWindow(hwnd)) return nullptr;
  if (init && firstTab && IsWindow(firstTab)) {
    SetFocus(firstTab);
    // 0x00B1 is EM_SETSEL: 0 to -1 selects the whole text, so that typing replaces it.
    if (SendMessageW(firstTab, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(firstTab, 0x00B1, 0, -1);
  }
  bool ended = false;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    DialogInfo* di = Info(hwnd);
    // EndDialog may already have been called in WM_INITDIALOG; showing the window then would make
    // it flash up.
    ended = di && di->ended;
  }
  if ((t.style & WS_VISIBLE) && !ended) ShowWindow(hwnd, SW_SHOWNORMAL);
  return hwnd;
}

bool TemplateOf(HINSTANCE inst, LPCWSTR name, const BYTE*& data, size_t& size) {
  HRSRC res = FindResourceW(inst, name, MAKEINTRESOURCEW(5));
  if (!res) return false;
  HGLOBAL g = LoadResource(inst, res);
  data = static_cast<const BYTE*>(LockResource(g));
  size = SizeofResource(inst, res);
  return data != nullptr;
}

HWND Create(HINSTANCE inst, const BYTE* data, size_t size, HWND parent, DLGPROC proc, LPARAM param, bool modal,
            LPCDLGTEMPLATEW original) {
  DialogTemplate t;
  {
    // Recorded before parsing, so a template that turns out malformed is still reported by
    // PlatformGetLastDialog. The pointer is kept as given, not a copy of the template.
    std::lock_guard<std::recursive_mutex> lock(Lock());
    g_anyDialog = true;
    g_lastInstance = inst;
    g_lastTemplate = original;
  }
  if (!ParseDialogTemplate(data, size, t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateFromTemplate(inst, t, parent, proc, param, modal);
}

// Runs the dialog until EndDialog marks it, then destroys it. EndDialog does not destroy the
// window itself because its caller is usually still inside the dialog procedure. The result stays
// -1 if the dialog could not be made, was destroyed without a recorded result or was cut short by
// WM_QUIT.
INT_PTR RunModal(HWND dlg, HWND owner) {
  if (!dlg) return -1;
  // The top-level window is disabled, not just the owner passed in: an owner that is a child
  // control would otherwise leave the rest of its frame usable.
  HWND ownerRoot = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  bool ownerWasEnabled = ownerRoot && IsWindowEnabled(ownerRoot);
  auto ended = [dlg](INT_PTR* result) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    DialogInfo* di = Info(dlg);
    // No record means that the window has been destroyed, which also has to stop the loop.
    if (!di) return true;
    if (di->ended && result) *result = di->result;
    return di->ended;
  };
  INT_PTR result = -1;
  // A dialog ended during WM_INITDIALOG skips the loop: it is not shown here and the owner is not
  // disabled.
  if (!ended(&result)) {
    if (ownerWasEnabled) EnableWindow(ownerRoot, FALSE);
    ShowWindow(dlg, SW_SHOWNORMAL);
    SetActiveWindow(dlg);
    t_modal.push_back(dlg);
    bool fellBack = false;
    while (!ended(&result) && IsWindow(dlg)) {
      MSG msg;
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          // The quit message has been taken off the queue, so it is posted again with its exit
          // code for the outer message loop, which would otherwise keep running.
          PostQuitMessage(static_cast<int>(msg.wParam));
          break;
        }
        // The dialog is found from the message, not assumed to be dlg, so modeless dialogs on the
        // same thread keep their keyboard handling while this one is open.
        HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        bool isDlg;
        {
          std::lock_guard<std::recursive_mutex> lock(Lock());
          Window* w = Find(root);
          isDlg = w && w->dialog;
        }
        if (!(isDlg && IsDialogMessageW(root, &msg))) {
          TranslateMessage(&msg);
          DispatchMessageW(&msg);
        }
        continue;
      }
      // Reached when the queue is empty. A true answer means something may have changed, so the
      // end mark and the queue are looked at again; false leads to the fallback below.
      if (RunIdleHook(dlg)) continue;
      // Nobody is there to answer the dialog.
      fellBack = true;
      break;
    }
    t_modal.pop_back();
    if (fellBack && !ended(&result)) {
      std::lock_guard<std::recursive_mutex> lock(Lock());
      if (g_scripted) {
        result = g_scriptedResult;
      } else {
        result = -1;
        SetLastError(ERROR_NOT_SUPPORTED);
      }
    }
    // The owner is enabled before the dialog is destroyed. In the reverse order the system would
    // find the owner disabled when choosing the next active window and could activate another one.
    if (ownerWasEnabled && IsWindow(ownerRoot)) EnableWindow(ownerRoot, TRUE);
  }
  // Destroying the window and activating the owner can change the last error, so the one belonging
  // to the result is carried across.
  DWORD err = GetLastError();
  if (IsWindow(dlg)) DestroyWindow(dlg);
  if (ownerWasEnabled && IsWindow(ownerRoot)) SetActiveWindow(ownerRoot);
  SetLastError(err);
  return result;
}

HWND DefaultButton(HWND dlg) {
  std::vector<HWND> all;
  Controls(dlg, all);
  for (HWND c : all)
    if (SendMessageW(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) return c;
  return nullptr;
}

// Searches direct children only and returns the first match, so a control inside a nested page is
// not found through its outer dialog. GetDlgItem shares this limit.
HWND FindItem(HWND dlg, int id) {
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (GetDlgCtrlID(c) == id) return c;
  return nullptr;
}

// Carries out Enter. A focused push button wins, then the id answered by DM_GETDEFID, then IDOK.
// The dialog gets WM_COMMAND even if no control has that id, with a null handle; a disabled button
// gives a beep and no command.
void ClickDefault(HWND dlg, HWND focus) {
  int id = IDOK;
  LRESULT code = focus ? SendMessageW(focus, WM_GETDLGCODE, 0, 0) : 0;
  if (focus && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
    id = GetDlgCtrlID(focus);
  } else {
    LRESULT def = SendMessageW(dlg, DM_GETDEFID, 0, 0);
    if (HIWORD(def) == DC_HASDEFID) id = LOWORD(def);
  }
  HWND button = FindItem(dlg, id);
  if (!button) {
    std::vector<HWND> all;
    Controls(dlg, all);
    for (HWND c : all)
      if (GetDlgCtrlID(c) == id) button = c;
  }
  if (button && !IsWindowEnabled(button)) {
    MessageBeep(0);
    return;
  }
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(button));
}

}  // namespace

HWND CurrentModalWindow() { return t_modal.empty() ? nullptr : t_modal.back(); }

// Entry for a template that is already parsed. It bypasses Create, so such a dialog is not
// recorded for PlatformGetLastDialog.
HWND CreateDialogFromTemplate(HINSTANCE inst, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param,
                              bool modal) {
  return CreateFromTemplate(inst, t, parent, proc, param, modal);
}

INT_PTR RunModalDialog(HWND dlg, HWND owner) { return RunModal(dlg, owner); }

void DialogBaseUnits(HWND dlg, LONG& bx, LONG& by) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  DialogInfo* di = Info(dlg);
  bx = di ? di->baseX : 8;
  by = di ? di->baseY : 16;
}

LRESULT CALLBACK DialogWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefDlgProcW(hwnd, msg, wParam, lParam);
}

}  // namespace platform::wnd

using namespace platform;
using namespace platform::wnd;

// Offers each message to the dialog procedure first and applies the defaults below if it answers
// zero. Lock() is released before messages are sent to controls, since their handlers may run
// arbitrary code.
PLATFORM_API LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
  DLGPROC proc = ProcOf(hDlg);
  if (proc) {
    // Cleared for every call, so TRUE without a stored result gives 0. A message sent to the same
    // dialog from within the procedure clears it too, so a procedure must store its result just
    // before returning.
    SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 0);
    INT_PTR r = proc(hDlg, Msg, wParam, lParam);
    // The procedure may have destroyed the dialog, whose stored result can then no longer be read.
    if (!IsWindow(hDlg)) return r;
    if (r) {
      switch (Msg) {
        // For these messages the procedure's return value is itself the answer, such as a brush
        // handle, and DWLP_MSGRESULT is not consulted.
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_INITDIALOG:
          return r;
        default:
          return GetWindowLongPtrW(hDlg, DWLP_MSGRESULT);
      }
    }
  }
  switch (Msg) {
    case WM_INITDIALOG:
      return 0;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORMSGBOX:
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
      SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
      SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_CLOSE: {
      HWND cancel = FindItem(hDlg, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) {
        MessageBeep(0);
        return 0;
      }
      // Posted rather than sent, so WM_CLOSE returns before the cancel handler runs and perhaps
      // ends the dialog. The command goes out even without a cancel button, with a null handle.
      PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case DM_GETDEFID: {
      UINT id = 0;
      {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        DialogInfo* di = Info(hDlg);
        if (di) id = di->defId;
      }
      // Zero means that no id has been set by DM_SETDEFID; the button that reports itself as
      // default is used instead. The high word DC_HASDEFID lets the sender tell a found id from no
      // answer.
      if (!id) {
        HWND b = DefaultButton(hDlg);
        if (b) id = static_cast<UINT>(GetDlgCtrlID(b));
      }
      return id ? MAKELRESULT(id, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: {
      UINT old = 0;
      {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        DialogInfo* di = Info(hDlg);
        if (!di) return FALSE;
        old = di->defId;
        di->defId = static_cast<UINT>(wParam);
      }
      // Without a stored id the previous default is the button drawn as such. It loses its heavy
      // border unless it is also the new default.
      HWND oldButton = old ? FindItem(hDlg, static_cast<int>(old)) : DefaultButton(hDlg);
      if (oldButton && static_cast<UINT>(GetDlgCtrlID(oldButton)) != wParam)
        SendMessageW(oldButton, 0x00F4 /* BM_SETSTYLE */, 0 /* BS_PUSHBUTTON */, TRUE);
      HWND nb = FindItem(hDlg, static_cast<int>(wParam));
      // Only a control that reports itself as a push button is restyled; changing the style of
      // another kind of control would turn it into a button of the wrong type.
      if (nb && (SendMessageW(nb, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
        SendMessageW(nb, 0x00F4, 1 /* BS_DEFPUSHBUTTON */, TRUE);
      return TRUE;
    }
    case WM_NEXTDLGCTL: {
      // With lParam non-zero, wParam is the control's handle; otherwise wParam is a direction,
      // non-zero meaning backwards.
      HWND target = lParam ? reinterpret_cast<HWND>(wParam)
                           : GetNextDlgTabItem(hDlg, GetFocus(), wParam ? TRUE : FALSE);
      if (target) SetFocus(target);
      return 0;
    }
    case WM_SETFOCUS: {
      HWND last = nullptr;
      {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        DialogInfo* di = Info(hDlg);
        if (di) last = di->lastFocus;
      }
      // The control remembered at deactivation may since have been destroyed or moved elsewhere,
      // so it is checked and the first tab stop serves as replacement. Passing the focus on keeps
      // typing from going to the dialog window itself.
      if (!last || !IsWindow(last) || !IsChild(hDlg, last)) last = GetNextDlgTabItem(hDlg, nullptr, FALSE);
      if (last) SetFocus(last);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND f = GetFocus();
        std::lock_guard<std::recursive_mutex> lock(Lock());
        DialogInfo* di = Info(hDlg);
        if (di && f && IsChild(hDlg, f)) di->lastFocus = f;
      }
      return 0;
    case WM_SETFONT: {
      std::lock_guard<std::recursive_mutex> lock(Lock());
      DialogInfo* di = Info(hDlg);
      // A different font replaces the dialog's own, which is deleted; the new one remains the
      // sender's. The base units are left alone, so MapDialogRect still matches the layout made at
      // creation.
      if (di && reinterpret_cast<HFONT>(wParam) != di->font) {
        if (di->ownFont) DeleteObject(di->font);
        di->font = reinterpret_cast<HFONT>(wParam);
        di->ownFont = false;
      }
      return 0;
    }
    case WM_GETFONT: {
      std::lock_guard<std::recursive_mutex> lock(Lock());
      DialogInfo* di = Info(hDlg);
      return di ? reinterpret_cast<LRESULT>(di->font) : 0;
    }
    case WM_NCDESTROY: {
      HFONT own = nullptr;
      {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        DialogInfo* di = Info(hDlg);
        if (di && di->ownFont) own = di->font;
        Infos().erase(hDlg);
      }
      if (own) DeleteObject(own);
      return DefWindowProcW(hDlg, Msg, wParam, lParam);
    }
    case WM_GETDLGCODE:
      return 0;
    default:
      return DefWindowProcW(hDlg, Msg, wParam, lParam);
  }
}

PLATFORM_API INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                            DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  const BYTE* data;
  size_t size;
  if (!TemplateOf(hInstance, lpTemplateName, data, size)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  HWND dlg = Create(hInstance, data, size, hWndParent, lpDialogFunc, dwInitParam, true,
                    reinterpret_cast<LPCDLGTEMPLATEW>(data));
  return dlg ? RunModal(dlg, hWndParent) : -1;
}

PLATFORM_API INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate,
                                                    HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  if (!hDialogTemplate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // The caller vouches for the template: it is read as far as it reaches.
  HWND dlg = Create(hInstance, reinterpret_cast<const BYTE*>(hDialogTemplate), 0x100000, hWndParent, lpDialogFunc,
                    dwInitParam, true, hDialogTemplate);
  return dlg ? RunModal(dlg, hWndParent) : -1;
}

PLATFORM_API HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                            DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  const BYTE* data;
  size_t size;
  if (!TemplateOf(hInstance, lpTemplateName, data, size)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return Create(hInstance, data, size, hWndParent, lpDialogFunc, dwInitParam, false,
                reinterpret_cast<LPCDLGTEMPLATEW>(data));
}

PLATFORM_API HWND WINAPI CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate,
                                                    HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  if (!lpTemplate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Create(hInstance, reinterpret_cast<const BYTE*>(lpTemplate), 0x100000, hWndParent, lpDialogFunc,
                dwInitParam, false, lpTemplate);
}

// Marks the dialog and stores the result; RunModal notices on its next pass and does the
// destroying. A modal dialog is hidden at once, while a modeless one stays as it is and must be
// destroyed by its owner. A second call replaces the result.
PLATFORM_API BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  bool modal;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    DialogInfo* di = Info(hDlg);
    if (!di || !Find(hDlg)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    di->ended = true;
    di->result = nResult;
    modal = di->modal;
  }
  if (modal) ShowWindow(hDlg, SW_HIDE);
  return TRUE;
}

// TRUE means the message has been dealt with, including ordinary dispatch, and the caller must not
// dispatch it again. FALSE means it does not belong to this dialog. Keys used for navigation
// return before TranslateMessage, so they produce no character message.
PLATFORM_API BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG msg) {
  if (!msg || !IsWindow(hDlg)) return FALSE;
  if (msg->hwnd != hDlg && !IsChild(hDlg, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    HWND focus = GetFocus();
    if (focus && focus != hDlg && !IsChild(hDlg, focus)) focus = nullptr;
    // The focused control says which keys it wants for itself. Where it claims the key, the case
    // breaks out and the message is dispatched normally.
    LRESULT code = focus ? SendMessageW(focus, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)) : 0;
    switch (msg->wParam) {
      case VK_TAB:
        if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) break;
        {
          HWND next = GetNextDlgTabItem(hDlg, focus, GetKeyState(VK_SHIFT) < 0);
          if (next) {
            SetFocus(next);
            if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(next, 0x00B1, 0, -1);
          }
        }
        return TRUE;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN:
        if (!focus || (code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS))) break;
        {
          HWND next = GetNextDlgGroupItem(hDlg, focus, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
          if (next && next != focus) {
            SetFocus(next);
            LRESULT nc = SendMessageW(next, WM_GETDLGCODE, 0, 0);
            // An automatic radio button is chosen by arriving on it.
            if ((nc & DLGC_RADIOBUTTON) && (GetWindowLongW(next, GWL_STYLE) & 0xF) == 9)
              SendMessageW(next, 0x00F5 /* BM_CLICK */, 0, 0);
          }
        }
        return TRUE;
      case VK_RETURN:
        if (code & DLGC_WANTALLKEYS) break;
        ClickDefault(hDlg, focus);
        return TRUE;
      case VK_ESCAPE: {
        if (code & DLGC_WANTALLKEYS) break;
        HWND cancel = FindItem(hDlg, IDCANCEL);
        if (cancel && !IsWindowEnabled(cancel)) {
          MessageBeep(0);
          return TRUE;
        }
        SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), reinterpret_cast<LPARAM>(cancel));
        return TRUE;
      }
      default:
        break;
    }
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

PLATFORM_API BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT r) {
  if (!r) return FALSE;
  LONG bx = 8, by = 16;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    DialogInfo* di = Info(hDlg);
    if (!di) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    bx = di->baseX;
    by = di->baseY;
  }
  r->left = Mul(r->left, bx, 4);
  r->right = Mul(r->right, bx, 4);
  r->top = Mul(r->top, by, 8);
  r->bottom = Mul(r->bottom, by, 8);
  return TRUE;
}

// Moves through the usable tab stops and wraps around. With stops A, B, C, next from C is (2 + 1)
// % 3 = 0, A, and previous from A is (0 + 3 - 1) % 3 = 2, C. Without a tab stop hCtl comes back
// unchanged, so a null hCtl gives null.
PLATFORM_API HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
  std::vector<HWND> all;
  Controls(hDlg, all);
  std::vector<HWND> tabs;
  for (HWND c : all)
    if (Usable(c) && (GetWindowLongW(c, GWL_STYLE) & WS_TABSTOP)) tabs.push_back(c);
  if (tabs.empty()) return hCtl;
  auto it = std::find(tabs.begin(), tabs.end(), hCtl);
  if (it == tabs.end()) {
    // A control without a tab stop: the next stop after it in the order.
    auto pos = std::find(all.begin(), all.end(), hCtl);
    if (pos == all.end()) return bPrevious ? tabs.back() : tabs.front();
    size_t idx = static_cast<size_t>(pos - all.begin());
    for (size_t k = 1; k <= all.size(); ++k) {
      // Adding all.size() before subtracting keeps the unsigned index from wrapping below zero.
      // With five controls and idx 1, going back visits 0, then 4, 3, 2.
      HWND c = all[(bPrevious ? idx + all.size() - k : idx + k) % all.size()];
      if (std::find(tabs.begin(), tabs.end(), c) != tabs.end()) return c;
    }
    return tabs.front();
  }
  size_t i = static_cast<size_t>(it - tabs.begin());
  return bPrevious ? tabs[(i + tabs.size() - 1) % tabs.size()] : tabs[(i + 1) % tabs.size()];
}

PLATFORM_API HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
  (void)hDlg;
  HWND parent = GetParent(hCtl);
  if (!parent) return nullptr;
  std::vector<HWND> sib;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) sib.push_back(c);
  auto it = std::find(sib.begin(), sib.end(), hCtl);
  if (it == sib.end()) return nullptr;
  size_t i = static_cast<size_t>(it - sib.begin());
  // The group: from the last WS_GROUP at or before the control to before the
  // next WS_GROUP.
  size_t start = i;
  while (start > 0 && !(GetWindowLongW(sib[start], GWL_STYLE) & WS_GROUP)) --start;
  size_t end = i + 1;
  while (end < sib.size() && !(GetWindowLongW(sib[end], GWL_STYLE) & WS_GROUP)) ++end;
  size_t n = end - start;
  // Circles within the group and skips unusable controls. With groups starting at 1 and 4 and the
  // control at 3, start is 1 and n is 3: next is 1 + (2 + 1) % 3 = 1, previous is 1 + (2 + 2) % 3
  // = 2. If no other control is usable, hCtl is returned.
  for (size_t k = 1; k < n; ++k) {
    size_t j = bPrevious ? start + (i - start + n - k) % n : start + (i - start + k) % n;
    if (Usable(sib[j])) return sib[j];
  }
  return hCtl;
}

// --------------------------------------------------------------- dialog items

PLATFORM_API HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
  if (!IsWindow(hDlg)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND c = FindItem(hDlg, nIDDlgItem);
  if (!c) SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return c;
}

PLATFORM_API BOOL WINAPI SetDlgItemTextW(HWND hDlg, int id, LPCWSTR s) {
  HWND c = GetDlgItem(hDlg, id);
  return c ? SetWindowTextW(c, s) : FALSE;
}

PLATFORM_API UINT WINAPI GetDlgItemTextW(HWND hDlg, int id, LPWSTR s, int cchMax) {
  // Emptied first, so the caller has a terminated string even when the control does not exist.
  if (s && cchMax > 0) s[0] = 0;
  HWND c = GetDlgItem(hDlg, id);
  return c ? static_cast<UINT>(GetWindowTextW(c, s, cchMax)) : 0;
}

PLATFORM_API BOOL WINAPI SetDlgItemInt(HWND hDlg, int id, UINT v, BOOL bSigned) {
  // The same bits read two ways: 0xFFFFFFFF becomes "-1" when signed and "4294967295" when not.
  std::string digits = bSigned ? std::to_string(static_cast<INT>(v)) : std::to_string(v);
  std::u16string text(digits.begin(), digits.end());
  return SetDlgItemTextW(hDlg, id, text.c_str());
}

// Accepts digits with spaces around them, and a leading minus if bSigned. A failure returns 0,
// just like the number zero, so only ok tells them apart. " 12 " is read as 12; "12a" and an empty
// text fail.
PLATFORM_API UINT WINAPI GetDlgItemInt(HWND hDlg, int id, BOOL* ok, BOOL bSigned) {
  if (ok) *ok = FALSE;
  WCHAR buf[64];
  if (!GetDlgItem(hDlg, id)) return 0;
  GetDlgItemTextW(hDlg, id, buf, 64);
  const WCHAR* p = buf;
  while (*p == u' ') ++p;
  bool neg = false;
  if (bSigned && *p == u'-') {
    neg = true;
    ++p;
  }
  if (*p < u'0' || *p > u'9') return 0;
  unsigned long long v = 0;
  while (*p >= u'0' && *p <= u'9') {
    v = v * 10 + static_cast<unsigned>(*p - u'0');
    // Checked after each digit, so v stays far below the 64-bit limit however long the text is.
    if (v > 0xFFFFFFFFull) return 0;
    ++p;
  }
  while (*p == u' ') ++p;
  if (*p) return 0;
  // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
  if (bSigned && (neg ? v > 0x80000000ull : v > 0x7FFFFFFFull)) return 0;
  if (ok) *ok = TRUE;
  return neg ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

PLATFORM_API BOOL WINAPI CheckDlgButton(HWND hDlg, int id, UINT check) {
  HWND c = GetDlgItem(hDlg, id);
  if (!c) return FALSE;
  SendMessageW(c, 0x00F1 /* BM_SETCHECK */, check, 0);
  return TRUE;
}

PLATFORM_API BOOL WINAPI CheckRadioButton(HWND hDlg, int first, int last, int checked) {
  bool any = false;
  for (int id = first; id <= last; ++id) {
    // FindItem rather than GetDlgItem, so gaps in the id range do not set the last error. If
    // checked lies outside the range, the buttons found are all cleared and the answer is still
    // TRUE.
    HWND c = FindItem(hDlg, id);
    if (!c) continue;
    any = true;
    SendMessageW(c, 0x00F1, id == checked ? 1 : 0, 0);
  }
  return any ? TRUE : FALSE;
}

PLATFORM_API UINT WINAPI IsDlgButtonChecked(HWND hDlg, int id) {
  HWND c = GetDlgItem(hDlg, id);
  return c ? static_cast<UINT>(SendMessageW(c, 0x00F0 /* BM_GETCHECK */, 0, 0)) : 0;
}

PLATFORM_API LRESULT WINAPI SendDlgItemMessageW(HWND hDlg, int id, UINT Msg, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(hDlg, id);
  return c ? SendMessageW(c, Msg, wParam, lParam) : 0;
}

PLATFORM_API void PlatformSetDialogResult(BOOL scripted, INT_PTR result) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  g_scripted = scripted != FALSE;
  g_scriptedResult = scripted ? result : 0;
}

// Both outputs may be null. FALSE means that Create has not run yet; the outputs are then null as
// well.
PLATFORM_API BOOL PlatformGetLastDialog(HINSTANCE* instance, LPCDLGTEMPLATEW* dialogTemplate) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  if (instance) *instance = g_lastInstance;
  if (dialogTemplate) *dialogTemplate = g_lastTemplate;
  return g_anyDialog ? TRUE : FALSE;
}
