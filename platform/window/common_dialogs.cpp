// The message box, the common dialogs, help and ShellExecuteW: recorded and
// answered from the script's queue (see common_dialogs.h).
#include "platform/window/common_dialogs.h"

#include <atomic>
#include <deque>
#include <string>

#include "platform/base/utf.h"
#include "platform/window/internal.h"

namespace {

// One queued reply. hasText tells a null text from an empty one, which FileDialog needs: without
// text, a file answer means cancel.
struct Answer {
  int kind;
  LONG_PTR value;
  bool hasText;
  std::u16string text;
};

// The queue is created on first use and never destroyed, so calls made while the program's static
// objects are torn down still find it.
std::deque<Answer>& Queue() {
  static auto* q = new std::deque<Answer>();
  return *q;
}
std::u16string& Record() {
  static auto* r = new std::u16string();
  return *r;
}
std::atomic<DWORD> g_beeps{0};
thread_local DWORD t_dialogError = 0;

// Removes the oldest answer of the given kind and leaves the others in place. With a font answer
// queued before a file answer, a file dialog takes the second and the font answer stays first.
// When nothing matches, out is unchanged.
bool Take(int kind, Answer& out) {
  std::lock_guard<std::recursive_mutex> lock(platform::wnd::Lock());
  for (auto it = Queue().begin(); it != Queue().end(); ++it)
    if (it->kind == kind) {
      // The copy must precede the erase, which destroys the element.
      out = *it;
      Queue().erase(it);
      return true;
    }
  return false;
}

void Note(const std::u16string& line) {
  std::lock_guard<std::recursive_mutex> lock(platform::wnd::Lock());
  // The separator goes before a new line, so the record never ends in a newline.
  if (!Record().empty()) Record() += u'\n';
  Record() += line;
}

std::u16string Num(long long v) {
  std::string s = std::to_string(v);
  // The digits and sign are ASCII, so widening each char gives valid UTF-16.
  return std::u16string(s.begin(), s.end());
}

std::u16string Hex(unsigned long long v) {
  // The longest result is "0x", 16 digits and the terminator, 19 characters in all.
  char buf[24];
  snprintf(buf, sizeof buf, "0x%llX", v);
  std::string s = buf;
  return std::u16string(s.begin(), s.end());
}

// A string parameter may carry a small resource id in place of a pointer. Such a value must not be
// dereferenced, so it is recorded as empty text, like null.
std::u16string T(LPCWSTR s) { return s && !IS_INTRESOURCE(s) ? std::u16string(s) : std::u16string(); }

BOOL FileDialog(const char16_t* name, LPOPENFILENAMEW ofn) {
  t_dialogError = 0;
  // Accepts the shorter form of the structure that ends before pvReserved, so nothing from that
  // field on may be read here.
  if (!ofn || ofn->lStructSize < offsetof(OPENFILENAMEW, pvReserved)) {
    Note(std::u16string(name) + u" (bad record) -> 0");
    return FALSE;
  }
  Answer a{};
  bool answered = Take(PLATFORM_ANSWER_FILE, a) && a.hasText;
  // Built before the answer is stored, because lpstrFile is both input and output and the record
  // shows the name the caller proposed.
  std::u16string line = std::u16string(name) + u" " + T(ofn->lpstrTitle) + u"|" + T(ofn->lpstrInitialDir) + u"|" +
                        (ofn->lpstrFile ? std::u16string(ofn->lpstrFile) : u"");
  if (!answered) {
    Note(line + u" -> cancel");
    return FALSE;
  }
  // The extra 1 is for the terminator: 259 characters fit a buffer of 260. The answer is used up
  // even when it does not fit.
  if (!ofn->lpstrFile || a.text.size() + 1 > ofn->nMaxFile) {
    t_dialogError = FNERR_BUFFERTOOSMALL;
    Note(line + u" -> buffer too small");
    return FALSE;
  }
  std::copy(a.text.begin(), a.text.end(), ofn->lpstrFile);
  ofn->lpstrFile[a.text.size()] = 0;
  size_t slash = a.text.find_last_of(u"\\/");
  // For "C:\docs\a.txt" the last backslash is at 7, so the name starts at 8. The dot at 9 puts the
  // extension at 10.
  ofn->nFileOffset = static_cast<WORD>(slash == std::u16string::npos ? 0 : slash + 1);
  size_t dot = a.text.find_last_of(u'.');
  // A dot before the file name belongs to a folder, as in "C:\v1.2\file", and counts as no
  // extension.
  ofn->nFileExtension = static_cast<WORD>(dot == std::u16string::npos || dot < ofn->nFileOffset ? 0 : dot + 1);
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
    // Unlike the full path, a long title is cut to leave room for its terminator, and the call
    // still succeeds.
    std::u16string title = a.text.substr(ofn->nFileOffset).substr(0, ofn->nMaxFileTitle - 1);
    std::copy(title.begin(), title.end(), ofn->lpstrFileTitle);
    ofn->lpstrFileTitle[title.size()] = 0;
  }
  Note(line + u" -> " + a.text);
  return TRUE;
}

}  // namespace

PLATFORM_API int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  (void)hWnd;
  Answer a{};
  int result;
  if (Take(PLATFORM_ANSWER_MESSAGEBOX, a)) {
    result = static_cast<int>(a.value);
  } else {
    // With no queued answer, the button set alone decides, since the mask drops the icon and
    // default-button bits. Sets not listed here get IDCANCEL.
    switch (uType & MB_TYPEMASK) {
      case MB_OK: result = IDOK; break;
      case MB_YESNO: result = IDNO; break;
      case MB_ABORTRETRYIGNORE: result = IDABORT; break;
      default: result = IDCANCEL; break;
    }
  }
  Note(u"MessageBoxW " + T(lpCaption) + u"|" + T(lpText) + u"|" + Hex(uType) + u" -> " + Num(result));
  return result;
}

PLATFORM_API BOOL WINAPI ChooseColorW(LPCHOOSECOLORW cc) {
  t_dialogError = 0;
  // A rejected record returns before Take, so it uses up no answer and leaves no line in the
  // record.
  if (!cc || cc->lStructSize != sizeof(CHOOSECOLORW)) return FALSE;
  Answer a{};
  std::u16string line = u"ChooseColorW " + Hex(cc->rgbResult) + u"|" + Hex(cc->Flags);
  // Zero is a valid answer, black, so a script cancels with a negative value.
  if (!Take(PLATFORM_ANSWER_COLOR, a) || a.value < 0) {
    Note(line + u" -> cancel");
    return FALSE;
  }
  cc->rgbResult = static_cast<COLORREF>(a.value) & 0x00FFFFFF;
  Note(line + u" -> " + Hex(cc->rgbResult));
  return TRUE;
}

PLATFORM_API BOOL WINAPI ChooseFontW(LPCHOOSEFONTW cf) {
  t_dialogError = 0;
  if (!cf || cf->lStructSize != sizeof(CHOOSEFONTW) || !cf->lpLogFont) return FALSE;
  Answer a{};
  std::u16string line = u"ChooseFontW " + std::u16string(cf->lpLogFont->lfFaceName) + u"|" + Hex(cf->Flags);
  // The value is a size in points, so zero cancels here as well as negative numbers.
  if (!Take(PLATFORM_ANSWER_FONT, a) || a.value <= 0) {
    Note(line + u" -> cancel");
    return FALSE;
  }
  // The face name field holds 32 characters, one of them the terminator.
  std::u16string face = a.text.substr(0, 31);
  std::fill(std::begin(cf->lpLogFont->lfFaceName), std::end(cf->lpLogFont->lfFaceName), 0);
  std::copy(face.begin(), face.end(), cf->lpLogFont->lfFaceName);
  // Converts points to pixels at 96 per inch, with 36 added to round to nearest: 10 points give
  // 996 / 72 = 13, stored as -13. A negative height asks for character height rather than cell
  // height.
  cf->lpLogFont->lfHeight = -static_cast<LONG>((a.value * 96 + 36) / 72);
  // The dialog reports tenths of a point, so 10 points become 100.
  cf->iPointSize = static_cast<INT>(a.value * 10);
  Note(line + u" -> " + face + u" " + Num(a.value));
  return TRUE;
}

PLATFORM_API BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW lpofn) { return FileDialog(u"GetOpenFileNameW", lpofn); }
PLATFORM_API BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW lpofn) { return FileDialog(u"GetSaveFileNameW", lpofn); }
PLATFORM_API DWORD WINAPI CommDlgExtendedError(void) { return t_dialogError; }

// The pop-up topic that the help program shows for a control: the context
// paired with the window's control id in the {id, context} table ended by 0,
// 0 (as for F1 and "What's this?").
std::u16string ControlTopic(HWND window, ULONG_PTR table) {
  const int id = window ? GetDlgCtrlID(window) : 0;
  std::u16string topic = u"control " + Num(id) + u": ";
  // The table is read as consecutive DWORD pairs and the first pair with the control's id wins. A
  // null table gives "no context".
  const DWORD* pair = reinterpret_cast<const DWORD*>(table);
  // A table longer than any dialog's controls is taken as unended.
  for (int i = 0; pair && i < 4096 && (pair[0] || pair[1]); ++i, pair += 2)
    if (static_cast<int>(pair[0]) == id) return topic + u"context " + Num(pair[1]);
  return topic + u"no context";
}

PLATFORM_API BOOL WINAPI WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
  Answer a{};
  BOOL r = Take(PLATFORM_ANSWER_HELP, a) ? static_cast<BOOL>(a.value) : TRUE;
  // For these two commands dwData is the address of a context table, so the topic found in it is
  // recorded. The raw address could differ from run to run.
  const bool perControl = uCommand == HELP_WM_HELP || uCommand == HELP_CONTEXTMENU;
  Note(u"WinHelpW " + T(lpszHelp) + u"|" + Hex(uCommand) + u"|" +
       (perControl ? ControlTopic(hWndMain, dwData) : Hex(dwData)) + u" -> " + Num(r));
  return r;
}

PLATFORM_API HWND WINAPI HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
  (void)hwndCaller;
  Answer a{};
  LONG_PTR r = Take(PLATFORM_ANSWER_HELP, a) ? a.value : 1;
  Note(u"HtmlHelpW " + T(pszFile) + u"|" + Hex(uCommand) + u"|" + Hex(dwData) + u" -> " + Num(r));
  // No help window is created, so the desktop window serves as the non-null success result. A
  // queued 0 gives the null of a failed call.
  return r ? GetDesktopWindow() : nullptr;
}

PLATFORM_API HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                                           LPCWSTR lpDirectory, INT nShowCmd) {
  (void)hwnd;
  Answer a{};
  // ShellExecuteW reports success with a value above 32, so the default 42 succeeds and a script
  // can queue 32 or less to play a failure.
  LONG_PTR r = Take(PLATFORM_ANSWER_SHELL, a) ? a.value : 42;
  Note(u"ShellExecuteW " + T(lpOperation) + u"|" + T(lpFile) + u"|" + T(lpParameters) + u"|" + T(lpDirectory) + u"|" +
       Num(nShowCmd) + u" -> " + Num(r));
  return reinterpret_cast<HINSTANCE>(r);
}

namespace platform::wnd {
// Passes on the number alone; any text queued with the answer is dropped. When there is no answer,
// value keeps what the caller put there.
bool TakeScriptAnswer(int kind, LONG_PTR& value) {
  Answer a{};
  if (!Take(kind, a)) return false;
  value = a.value;
  return true;
}
void RecordCall(const std::u16string& line) { Note(line); }
}  // namespace platform::wnd

PLATFORM_API void PlatformQueueAnswer(int kind, LONG_PTR value, LPCWSTR text) {
  std::lock_guard<std::recursive_mutex> lock(platform::wnd::Lock());
  // Whether text was null is stored separately, because both null and "" become an empty string
  // here.
  Queue().push_back(Answer{kind, value, text != nullptr, text ? std::u16string(text) : std::u16string()});
}

PLATFORM_API void PlatformClearAnswers(void) {
  std::lock_guard<std::recursive_mutex> lock(platform::wnd::Lock());
  Queue().clear();
}

PLATFORM_API DWORD PlatformGetRecordedCalls(LPWSTR buffer, DWORD count) {
  std::lock_guard<std::recursive_mutex> lock(platform::wnd::Lock());
  // The count includes the terminator: a record of "MessageBeep 0x0" has 15 characters and needs
  // 16. A null or short buffer is left untouched, so callers can ask for the size first and then
  // compare the second result with their count.
  DWORD need = static_cast<DWORD>(Record().size() + 1);
  if (!buffer || count < need) return need;
  std::copy(Record().begin(), Record().end(), buffer);
  buffer[Record().size()] = 0;
  return need;
}

PLATFORM_API void PlatformClearRecordedCalls(void) {
  std::lock_guard<std::recursive_mutex> lock(platform::wnd::Lock());
  Record().clear();
}

PLATFORM_API BOOL WINAPI MessageBeep(UINT uType) {
  Note(u"MessageBeep " + Hex(uType));
  ++g_beeps;
  return TRUE;
}

// Counts beeps since the program started; PlatformClearRecordedCalls does not reset it, so scripts
// should compare differences.
PLATFORM_API DWORD PlatformBeepCount(void) { return g_beeps; }
