// zdui: opens the document properties or the printer properties of a
// printer of a machine as an application does, plays a script of user
// actions on the sheet and its dialogs, writes PNG pictures of what is on
// the screen where the script asks, and prints the resulting DEVMODE and the
// printer data that changed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/spooler/spooler.h"
#include "platform/system/machine.h"
#include "platform/system/module.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/listview.h"
#include "platform/window/menu.h"
#include "platform/window/paint.h"
#include "platform/window/propsheet.h"
#include "tools/common/png_writer.h"
#include "tools/common/error_meanings.h"
#include "tools/common/printer_setup.h"
#include "tools/zdui/conflict_check.h"
#include "tools/zdui/controls_dialog.h"
#include "tools/zdui/job_question.h"
#include "tools/zdui/layout_check.h"
#include "tools/zdui/plugin_controls.h"
#include "tools/zdui/preview_cases.h"
#include "tools/zdui/saved_settings_dialog.h"

using platform::FromUtf8;
using platform::ToUtf8;

namespace {

// Plays a script on modal sheets and dialogs and reports what it changed. Once main has collected
// the steps, opened the printer and installed Idle as the idle hook, it starts one mode, and that
// mode's modal loop calls Idle while the screen waits. Idle hands one step at a time to Step,
// which turns it into input or messages for the window in front, and sends Esc when the steps are
// used up. The script's state lives in globals because the hook is installed without a context
// pointer. Printer data is read before and after the mode, so both readings must enclose it.
const char kUsage[] =
    "usage: zdui --machine DIR --printer NAME [--device | --controls | --saved-settings | --previews |\n"
    "            --job-question | --conflict ITEM=VALUE] [--store] [--plugin PATH]\n"
    "            [--script FILE | --do STEPS] [--png DIR]\n"
    "\n"
    "Opens the printer's document properties (DocumentPropertiesW with a prompt, from the\n"
    "printer's DEVMODE), or with --device its printer properties (PrinterProperties), plays the\n"
    "script's steps one at a time whenever the screen waits for the user, and then prints the\n"
    "result, the DEVMODE's public fields that changed and the printer data values that changed.\n"
    "\n"
    "  --machine DIR   the machine folder (as made by zdmachine)\n"
    "  --printer NAME  a printer of that machine\n"
    "  --device        the printer properties instead of the document properties\n"
    "  --controls      the test dialog of the plug-in's custom controls (the printer's own\n"
    "                  plug-in loaded by name, its classes registered from its exported window\n"
    "                  procedures; pictures from the printer's driver folder) instead of the sheets\n"
    "  --saved-settings the document properties on the Setup page, whose saved-settings list\n"
    "                  (141), Save (142, name dialog 2100) and Delete (143) the steps use; at the\n"
    "                  end the list as the page last showed it is printed too\n"
    "  --previews      pictures of the plug-in's layout preview control (pages per sheet in each order,\n"
    "                  finishing, booklets and posters) into the --png folder instead of the sheets\n"
    "  --job-question  starts a secure job on the printer that asks for its job name at print\n"
    "                  time: the steps act on the plug-in's job details dialog; the job is dropped\n"
    "  --store         after OK, store the resulting DEVMODE as the printer's own (the one\n"
    "                  a job without settings of its own prints with)\n"
    "  --conflict ITEM=VALUE  the document properties, where the first steps choose VALUE in\n"
    "                  ITEM's control on its page (or in the dialog its page's button opens) as a\n"
    "                  user does: VALUE is the text the list shows (or #N from 0), on or off for a\n"
    "                  check box. On a conflict the plug-in's dialog comes up and the script's\n"
    "                  steps act on it. ITEM is paper, source, media, duplex, layout (pages per\n"
    "                  sheet, booklet, poster), output, finishing, supercolor, density, feed (long\n"
    "                  edge first), first-other (a first page of its own), first-source, first-media\n"
    "  --plugin PATH   a user-interface plug-in of the machine (C:\\... path) to use instead\n"
    "                  of the printer's own (for the sheets, --controls and --previews)\n"
    "  --script FILE   the steps, one per line ('#' starts a comment)\n"
    "  --do STEPS      the steps on the command line, separated by ';'\n"
    "  --png DIR       the folder for the pictures of the png steps (default: .)\n"
    "\n"
    "Steps:\n"
    "  page N|TITLE        choose the sheet's page N (from 1) or the page with that tab title\n"
    "  click ID|CAPTION    click the control with that id or caption (current page, dialog, sheet);\n"
    "                      a control that is not shown or greyed cannot be clicked\n"
    "  tick ID on|off      set the check box to on or off (a click when it is not; not on a\n"
    "                      control that is not shown or greyed)\n"
    "  choose ID ITEM      choose ITEM (its text, or #N from 0) in a combo box or list box, or\n"
    "                      click the list view row whose first column is ITEM (not in a control\n"
    "                      that is not shown or greyed)\n"
    "  type ID TEXT        put the focus on the edit control, select its text and type TEXT (not\n"
    "                      into a control that is not shown or greyed)\n"
    "  key NAME            press tab, shift-tab, enter, esc, space, up, down, left, right, home, end, f1\n"
    "  help ID|CAPTION     put the focus on the control and press F1 (help on that control; a\n"
    "                      greyed control cannot take the focus)\n"
    "  rightclick ID|CAPTION  press the right mouse button on the control and let it go (a window's\n"
    "                      \"What's this?\" help, a control's own menu)\n"
    "  answer ID           answer the next message box with ok, cancel, yes, no, retry, abort\n"
    "  menu ID             choose the item ID in the next pop-up menu (0 dismisses it)\n"
    "  ok | cancel         press the sheet's (or the dialog's) button (the sheets have no Apply)\n"
    "  text ID|CAPTION     print the text the control shows, each line as \"text ID: LINE\"; a control\n"
    "                      that is not shown cannot be read\n"
    "  png NAME            write NAME.png of the window in front (the sheet or the dialog on it)\n"
    "  layout              check the window in front as a person sees it: no two visible controls\n"
    "                      overlap, every text fits its control, and the picture is the one the\n"
    "                      window shows when drawn anew (a sheet: after a switch to another page\n"
    "                      and back); each fault is a line\n"
    "Every step but ok, cancel and layout needs its argument (png without NAME writes screen.png).\n"
    "When the steps run out, the window in front is cancelled (Esc) until none is left.\n"
    "\n"
    "Language: the sheets are shown in the user's language, which the environment variable\n"
    "ZD_LCID gives as a locale id: 1033 English (the default), 1041 Japanese, for example\n"
    "  ZD_LCID=1041 zdui --machine DIR --printer NAME --do 'png japanese'\n";

// When several modes are given, main takes the first of job question, previews, controls and
// printer properties; the document properties run when none of these is set. The store flag counts
// in that last mode alone. The conflict steps are kept apart from the script so that they can be
// put in front of it.
struct Options {
  std::string machine, printer, plugin, script, steps, png = ".";
  bool device = false, controls = false, previews = false, store = false;
  bool savedSettings = false;
  bool jobQuestion = false;
  std::vector<std::string> conflictSteps;
};

// Exit code 1 stands for a run that failed, against 2 from Usage for a wrong command line, so a
// calling script can tell them apart.
int Fail(const std::string& m) {
  fprintf(stderr, "zdui: %s\n", m.c_str());
  return 1;
}

int Usage(const std::string& m) {
  fprintf(stderr, "zdui: %s\n\n%s", m.c_str(), kUsage);
  return 2;
}

// Holds the --conflict steps, then those of the script file, then those of --do.
std::vector<std::string> g_steps;
// Index of the next step to play. Idle moves it on before the step runs, so if a step's messages
// lead back into Idle, the following step is played and not the same one again.
size_t g_next = 0;
std::string g_pngDir;
// A failed step is counted here and the script goes on; main turns any count above 0 into exit
// code 1.
int g_failures = 0;
bool g_savedSettings = false;

// Dropping a trailing carriage return lets a script file with Windows line ends work. Text of
// nothing but blanks comes back empty, which the callers use to skip a line or to notice a lacking
// argument.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// The window in front: the active window of the process.
HWND Front() {
  HWND a = GetActiveWindow();
  return a && IsWindow(a) ? a : nullptr;
}

// A window that does not know the property sheet message answers 0, which becomes null here; the
// callers then work with the window in front alone.
HWND CurrentPage(HWND front) {
  LRESULT p = SendMessageW(front, PSM_GETCURRENTPAGEHWND, 0, 0);
  return p ? reinterpret_cast<HWND>(p) : nullptr;
}

// Steps come in as UTF-8 while window texts are UTF-16, so names are compared after this
// conversion.
std::u16string U(const std::string& s) { return FromUtf8(s); }

// A control by id or caption: in the current page, then the window in front.
HWND FindControl(HWND front, const std::string& what) {
  // The page needs to be a root of its own because GetDlgItem looks at direct children, and the
  // page's controls are children of the page and not of the sheet.
  std::vector<HWND> roots;
  if (HWND page = CurrentPage(front)) roots.push_back(page);
  roots.push_back(front);
  char* end = nullptr;
  // Base 0 accepts hexadecimal as well: 0x8D is control 141. The whole text has to be a number to
  // count as an id, so "2 copies" is looked up as a caption.
  long id = strtol(what.c_str(), &end, 0);
  bool byId = end && *end == 0 && !what.empty();
  for (HWND root : roots) {
    if (byId) {
      // An id also finds a hidden or greyed control; Step tests for that afterwards, so it can
      // name the reason.
      HWND c = GetDlgItem(root, static_cast<int>(id));
      if (c) return c;
      continue;
    }
    struct Search {
      std::u16string caption;
      HWND found = nullptr;
    } s{U(what), nullptr};
    // The callback captures nothing, as a plain function pointer requires, and gets the caption
    // and the place for its result through the LPARAM.
    EnumChildWindows(root, [](HWND h, LPARAM l) -> BOOL {
      auto* s = reinterpret_cast<Search*>(l);
      WCHAR t[256];
      GetWindowTextW(h, t, 256);
      std::u16string text, plain = t;
      for (char16_t c : plain)
        if (c != u'&') text += c;
      // A button captioned "&Save" matches the step text "Save" and also "&Save". A hidden window
      // is passed over, and returning FALSE ends the search at the first match.
      if ((text == s->caption || plain == s->caption) && IsWindowVisible(h)) {
        s->found = h;
        return FALSE;
      }
      return TRUE;
    }, reinterpret_cast<LPARAM>(&s));
    if (s.found) return s.found;
  }
  return nullptr;
}

// Also passed to WriteLayoutPreviews as its picture writer, so a change of the signature or of the
// folder it uses affects the previews too.
bool WritePicture(HWND window, const std::string& name) {
  LONG w = 0, h = 0;
  BYTE* px = nullptr;
  if (!PlatformWindowPixels(window, &w, &h, &px)) return false;
  std::string path = g_pngDir + "/" + name + ".png";
  std::string error;
  bool ok = zdjob::WritePng(path, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 2, 8, nullptr, 0,
                            [&](uint32_t y, uint8_t* out) {
                              // Rows are packed without padding, 3 bytes a pixel: with a width of
                              // 100, row 2 starts at byte 600. The window's pixels come in the
                              // order blue, green, red and PNG wants red first, so the outer two
                              // bytes change places.
                              const BYTE* in = px + static_cast<size_t>(y) * static_cast<size_t>(w) * 3;
                              for (LONG x = 0; x < w; ++x) {
                                out[x * 3] = in[x * 3 + 2];
                                out[x * 3 + 1] = in[x * 3 + 1];
                                out[x * 3 + 2] = in[x * 3];
                              }
                            },
                            error);
  // The row callback reads from this buffer, so it is freed after WritePng has returned, whether
  // that succeeded or not.
  PlatformFreePixels(px);
  if (ok)
    printf("picture: %s (%d x %d)\n", path.c_str(), w, h);
  else
    fprintf(stderr, "zdui: %s\n", error.c_str());
  return ok;
}

// Clicks the list view's row whose first column is text (or row #N from
// 0), scrolled into view first: the row alone is then selected.
bool ChooseListViewItem(HWND list, const std::string& text) {
  const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  int index = -1;
  if (!text.empty() && text[0] == '#') {
    // A leading # is read as a row number, so a row whose own text starts with # has to be chosen
    // by its number.
    index = static_cast<int>(strtol(text.c_str() + 1, nullptr, 10));
  } else {
    for (int i = 0; i < count && index < 0; ++i) {
      WCHAR cell[256] = {};
      LVITEMW it{};
      it.pszText = cell;
      it.cchTextMax = 256;
      SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
      if (std::u16string(cell) == U(text)) index = i;
    }
  }
  // This one test covers a text that was not found, still -1, and a number past the last row: with
  // 3 rows, #2 is the last one accepted.
  if (index < 0 || index >= count) return false;
  SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
  // The rectangle must start as zeros: LVM_GETITEMRECT reads its left field on input as the part
  // of the item wanted, and 0 asks for the whole row.
  RECT r{};
  SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  // The point is a little inside the left edge and halfway down the row, so top 20 and bottom 37
  // give 28. It is in the list's client coordinates until ClientToScreen turns it into the screen
  // position the mouse calls take.
  POINT p{r.left + 4, (r.top + r.bottom) / 2};
  ClientToScreen(list, &p);
  PlatformMouseButton(p.x, p.y, FALSE, TRUE);
  PlatformMouseButton(p.x, p.y, FALSE, FALSE);
  return true;
}

// Works through the verbs by what they need: first those that queue an answer and need no window,
// then those that act on the window in front, then those that need a control in it. Every path
// returns true, a failed step included, so one failure does not end the script. A new verb belongs
// in the group whose checks it needs.
bool Step(const std::string& line) {
  HWND front = Front();
  std::istringstream in(line);
  std::string verb, arg;
  in >> verb;
  // The verb is the first word and the rest of the line stays together: "type 120 Hello there"
  // leaves "120 Hello there" as the argument, which is split again further down.
  std::getline(in, arg);
  arg = Trim(arg);
  // Reports and counts the failure, then returns true so that a caller can leave Step with it in
  // one statement.
  auto fail = [&](const std::string& why) {
    fprintf(stderr, "zdui: step \"%s\": %s\n", line.c_str(), why.c_str());
    ++g_failures;
    return true;
  };
  printf("step: %s\n", line.c_str());
  static const char* const kWithArgument[] = {"page", "click", "choose", "type", "tick", "key", "answer", "menu", "text", "help", "rightclick"};
  for (const char* v : kWithArgument)
    if (verb == v && arg.empty()) return fail("the step needs its argument (zdui --help tells each step's)");
  // The argument is already trimmed, so a blank in it must stand between two words.
  if ((verb == "choose" || verb == "type" || verb == "tick") && arg.find(' ') == std::string::npos)
    return fail(verb == "choose" ? "the step needs the control and the item to choose"
                : verb == "tick" ? "the step needs the check box and on or off"
                                 : "the step needs the control and the text to type");
  // The answer is queued for a message box that is not open yet, so this step has to come before
  // the one that brings the box up. That is also why answer and menu are handled before the test
  // for an open window.
  if (verb == "answer") {
    static const std::map<std::string, int> kAnswers = {{"ok", IDOK},   {"cancel", IDCANCEL}, {"yes", IDYES},
                                                        {"no", IDNO},   {"retry", IDRETRY},   {"abort", IDABORT},
                                                        {"ignore", IDIGNORE}};
    auto it = kAnswers.find(arg);
    if (it == kAnswers.end()) return fail("unknown answer");
    PlatformQueueAnswer(PLATFORM_ANSWER_MESSAGEBOX, it->second, nullptr);
    return true;
  }
  if (verb == "menu") {
    char* end = nullptr;
    long id = strtol(arg.c_str(), &end, 10);
    // Menu ids are 16-bit values, so anything from 0 to 65535 passes. The number must fill the
    // argument: "12x" stops at the x and is refused.
    if (arg.empty() || !end || *end != 0 || id < 0 || id > 0xFFFF) return fail("the menu item is no number");
    PlatformQueueAnswer(PLATFORM_ANSWER_MENU, id, nullptr);
    return true;
  }
  if (!front) return fail("no window is open");
  if (verb == "layout") {
    // Every fault a person would see on the window in front, each a line;
    // the step fails when there is one.
    std::vector<std::string> faults = zdui::LayoutFaults(front);
    // The texts and positions are checked before RepaintFaults, because that one switches pages or
    // redraws the window.
    for (const std::string& f : zdui::RepaintFaults(front)) faults.push_back(f);
    for (const std::string& f : faults) printf("layout: %s\n", f.c_str());
    if (!faults.empty()) return fail(std::to_string(faults.size()) + " layout faults");
    return true;
  }
  if (verb == "png") {
    if (!WritePicture(front, arg.empty() ? "screen" : arg)) return fail("cannot write the picture");
    return true;
  }
  if (verb == "ok" || verb == "cancel" || verb == "apply") {
    // (apply stays a step so that a script written for another sheet says
    // plainly that these sheets have no Apply button.)
    int id = verb == "ok" ? IDOK : verb == "cancel" ? IDCANCEL : IDC_PS_APPLY;
    // A button the window does not show (the sheets have no Apply button)
    // or that is greyed cannot be pressed: the step fails, saying which.
    HWND b = GetDlgItem(front, id);
    if (!b || !IsWindowVisible(b)) return fail("the window in front has no " + verb + " button");
    if (!IsWindowEnabled(b)) return fail("the " + verb + " button is not available now");
    PlatformClickWindow(b);
    return true;
  }
  if (verb == "page") {
    HWND tabs = GetDlgItem(front, IDC_PS_TABS);
    if (!tabs) return fail("the window in front is no property sheet");
    char* end = nullptr;
    // "page 2" is a page number, while "2 Up" leaves text behind the digits and is searched for as
    // a title, as is 0.
    long n = strtol(arg.c_str(), &end, 10);
    if (!(end && *end == 0 && n >= 1)) {
      // By title: walk the pages until the tab's page has it.
      n = 0;
      // Titles are read from the page being shown, so the search really selects page after page,
      // and an index the sheet refuses is skipped. A match at index 2 gives page number 3. Without
      // a match, the sheet stays on the last page that could be shown.
      for (int i = 0; i < 32 && !n; ++i) {
        if (!SendMessageW(front, PSM_SETCURSEL, static_cast<WPARAM>(i), 0)) continue;
        WCHAR t[128] = {};
        GetWindowTextW(CurrentPage(front), t, 128);
        if (std::u16string(t) == U(arg)) n = i + 1;
      }
      if (!n) return fail("no page with that title");
    }
    // Script page numbers start at 1 and the sheet's indexes at 0. After a search by title this
    // selects the page already in view once more.
    if (!SendMessageW(front, PSM_SETCURSEL, static_cast<WPARAM>(n - 1), 0)) return fail("the page cannot be shown");
    return true;
  }
  if (verb == "key") {
    static const std::map<std::string, UINT> kKeys = {
        {"tab", VK_TAB},   {"enter", VK_RETURN}, {"esc", VK_ESCAPE}, {"space", VK_SPACE}, {"up", VK_UP},
        {"down", VK_DOWN}, {"left", VK_LEFT},    {"right", VK_RIGHT}, {"home", VK_HOME},  {"end", VK_END},
        {"f1", VK_F1}};
    if (arg == "shift-tab") {
      PlatformKey(VK_SHIFT, 0);
      // Shift is held while the tab key is read.
      return true;
    }
    auto it = kKeys.find(arg);
    if (it == kKeys.end()) return fail("unknown key");
    // Space is given its character too, because in an edit control it is typed text and not just a
    // key; the other keys in the table carry none.
    PlatformKey(it->second, it->second == VK_SPACE ? u' ' : 0);
    return true;
  }
  std::istringstream a(arg);
  std::string target, rest;
  a >> target;
  std::getline(a, rest);
  rest = Trim(rest);
  // These verbs take the whole argument as the control, so a caption may hold blanks: "click Paper
  // Feed" looks for exactly that. The others need the words after the first for their value, so
  // their control is named by its id or a one-word caption.
  const bool whole = verb == "click" || verb == "text" || verb == "help" || verb == "rightclick";
  HWND c = FindControl(front, whole ? arg : target);
  if (!c) return fail("no such control");
  if (verb == "text") {
    // What a person reads in the control: nothing when it is not shown.
    if (!IsWindowVisible(c)) return fail("the control is not shown");
    const int length = GetWindowTextLengthW(c);
    // One character more than the text's length leaves room for the terminator GetWindowTextW
    // writes; the resize below takes it off again.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    GetWindowTextW(c, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    size_t from = 0;
    // Prints at least one line, so an empty control still gives output. For "A", CR, LF, "B" the
    // first pass finds the line feed at 2, strips the CR and prints A; the second starts at 3 and
    // prints B; the start then moves to 5, past the size of 4, and the loop ends.
    do {
      size_t end = text.find(u'\n', from);
      std::u16string row = text.substr(from, end == std::u16string::npos ? std::u16string::npos : end - from);
      if (!row.empty() && row.back() == u'\r') row.pop_back();
      printf("text %s: %s\n", arg.c_str(), ToUtf8(row).c_str());
      from = end == std::u16string::npos ? text.size() + 1 : end + 1;
    } while (from <= text.size());
    return true;
  }
  if (verb == "click") {
    // A person cannot click what the window does not show or greys out.
    if (!IsWindowVisible(c)) return fail("the control is not shown");
    if (!IsWindowEnabled(c)) return fail("the control is greyed");
    PlatformClickWindow(c);
    return true;
  }
  if (verb == "help" || verb == "rightclick") {
    // What a person points at must be on the screen.
    if (!IsWindowVisible(c)) return fail("the control is not shown");
    if (verb == "help") {
      if (!IsWindowEnabled(c)) return fail("the control is greyed: it cannot take the focus");
      // F1 goes to the control that has the focus, so the focus has to be set before the key is
      // sent.
      SetFocus(c);
      PlatformKey(VK_F1, 0);
      return true;
    }
    RECT r;
    GetWindowRect(c, &r);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    // Both halves of the click are needed: a window's default handling asks for its context menu
    // when the right button is released, not when it is pressed.
    PlatformMouseButton(x, y, TRUE, TRUE);
    PlatformMouseButton(x, y, TRUE, FALSE);
    return true;
  }
  if (verb == "type" || verb == "choose" || verb == "tick") {
    // A person cannot type into, choose from or tick what the window does
    // not show or greys out.
    if (!IsWindowVisible(c)) return fail("the control is not shown");
    if (!IsWindowEnabled(c)) return fail("the control is greyed");
  }
  if (verb == "tick") {
    if (rest != "on" && rest != "off") return fail("a check box is set on or off");
    // The box is clicked when its state differs from the wanted one, so "tick ID on" leaves a
    // checked box alone. A click is used because BM_SETCHECK would change the mark without
    // notifying the dialog, and the page's own handler would not run. A box in the third,
    // undetermined state counts as off.
    const bool on = SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (on != (rest == "on")) PlatformClickWindow(c);
    return true;
  }
  if (verb == "type") {
    // Typed characters go to the window with the focus. With the old text selected next, the first
    // character typed replaces it.
    SetFocus(c);
    SendMessageW(c, EM_SETSEL, 0, -1);
    PlatformType(U(rest).c_str());
    return true;
  }
  if (verb == "choose") {
    WCHAR cls[32];
    GetClassNameW(c, cls, 32);
    if (std::u16string(cls) == WC_LISTVIEWW) return ChooseListViewItem(c, rest) ? true : fail("no such item");
    // Past this point a control that is not a combo box is addressed with list box messages, so a
    // new kind of control needs its own branch above.
    bool combo = std::u16string(cls) == u"ComboBox";
    LRESULT index = -1;
    if (!rest.empty() && rest[0] == '#') {
      index = strtol(rest.c_str() + 1, nullptr, 10);
    } else {
      std::u16string item = U(rest);
      // Starting at -1 searches the list from its first item. The match covers the whole text but
      // ignores case, unlike the exact comparison made for list views. No match gives a negative
      // index, which the range test below catches.
      index = SendMessageW(c, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(item.c_str()));
    }
    LRESULT count = SendMessageW(c, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    if (index < 0 || index >= count) return fail("no such item");
    if (combo) {
      // Drop the list, then click the item in it.
      PlatformClickWindow(c);
      // The click on the box has to be worked off first, so that the list is open when the item is
      // clicked.
      PlatformPumpMessages();
      RECT r;
      GetWindowRect(c, &r);
      LRESULT h = SendMessageW(c, CB_GETITEMHEIGHT, 0, 0);
      // Aims at the middle of the item's row, counted from one pixel below the box: with rows 16
      // high, item 2 lies at 1 + 32 + 8, or 41 pixels below the bottom edge.
      PlatformMouseButton(r.left + 4, r.bottom + 1 + static_cast<int>(index * h + h / 2), FALSE, TRUE);
    } else {
      // An item out of view is scrolled to first, as a person does with the
      // scroll bar; the list keeps its last rows filled.
      RECT ir{}, client{};
      GetClientRect(c, &client);
      SendMessageW(c, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ir));
      // A row that is cut off at either edge counts as out of view too.
      if (ir.top < 0 || ir.bottom > client.bottom) {
        SendMessageW(c, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
        // The rectangle is read again because scrolling moved the row, and near the end of the
        // list the row need not land at the top.
        SendMessageW(c, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ir));
      }
      POINT p{ir.left + 4, (ir.top + ir.bottom) / 2};
      ClientToScreen(c, &p);
      PlatformMouseButton(p.x, p.y, FALSE, TRUE);
      PlatformMouseButton(p.x, p.y, FALSE, FALSE);
    }
    return true;
  }
  return fail("unknown step");
}

// Returns TRUE after playing a step or sending an Esc, and FALSE when there is nothing left to do
// or a window will not close.
BOOL CALLBACK Idle(HWND, LPVOID) {
  if (g_savedSettings) {
    // The list is noted before the step runs, because that step may close the sheet, and main
    // prints the list after the sheet is gone.
    if (HWND front = Front()) NoteSavedSettingsList(CurrentPage(front));
  }
  // One step is played per call, so the window can handle the input of this step before the next
  // one looks at the screen.
  if (g_next < g_steps.size()) return Step(g_steps[g_next++]) ? TRUE : FALSE;
  // The script is over: whatever is still open is cancelled.
  HWND front = Front();
  if (!front) return FALSE;
  static HWND lastCancelled = nullptr;
  static int tries = 0;
  // A window that ignores Esc must not keep the run going for ever. The first Esc sets the count
  // to 0 and three more follow with counts 1 to 3; the fifth call for the same window gives up. A
  // different window in front starts the count anew.
  if (front == lastCancelled && ++tries > 3) return FALSE;
  if (front != lastCancelled) tries = 0;
  lastCancelled = front;
  printf("step: (end of the script) esc\n");
  PlatformKey(VK_ESCAPE, 0);
  return TRUE;
}

// Takes a snapshot of the printer's data values by name. main compares two of them by name and
// bytes; the value's type is not kept. The map is sorted, so the changes are listed in name order.
std::map<std::u16string, std::vector<BYTE>> PrinterData(HANDLE printer) {
  std::map<std::u16string, std::vector<BYTE>> out;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    BYTE data[4096];
    DWORD nameBytes = 0, type = 0, dataBytes = 0;
    // Both buffer sizes are given in bytes, so the name's 256 characters count as 512. A return of
    // 0 means a value was read, and anything else ends the loop.
    if (EnumPrinterDataW(printer, i, name, sizeof name, &nameBytes, &type, data, sizeof data, &dataBytes) != 0) break;
    out[name] = std::vector<BYTE>(data, data + dataBytes);
  }
  return out;
}

// Shows at most 32 bytes, so a value of 33 bytes prints as 64 digits and three dots.
std::string Hex(const std::vector<BYTE>& b) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < b.size() && i < 32; ++i) {
    snprintf(buf, sizeof buf, "%02X", b[i]);
    s += buf;
  }
  if (b.size() > 32) s += "...";
  return s;
}

// Without a whole public part in the new DEVMODE there is nothing to read, and it says so. When
// the old one is too short, the fields are still printed but without their former values.
void PrintDevMode(const std::vector<BYTE>& before, const std::vector<BYTE>& after) {
  if (after.size() < sizeof(DEVMODEW)) {
    printf("devmode: none\n");
    return;
  }
  auto* a = reinterpret_cast<const DEVMODEW*>(after.data());
  const DEVMODEW* b = before.size() >= sizeof(DEVMODEW) ? reinterpret_cast<const DEVMODEW*>(before.data()) : nullptr;
  struct Field {
    const char* name;
    long value, old;
  };
  std::vector<Field> fields = {
      {"dmFields", static_cast<long>(a->dmFields), b ? static_cast<long>(b->dmFields) : 0},
      {"dmOrientation", a->dmOrientation, b ? b->dmOrientation : 0},
      {"dmPaperSize", a->dmPaperSize, b ? b->dmPaperSize : 0},
      {"dmPaperLength", a->dmPaperLength, b ? b->dmPaperLength : 0},
      {"dmPaperWidth", a->dmPaperWidth, b ? b->dmPaperWidth : 0},
      {"dmScale", a->dmScale, b ? b->dmScale : 0},
      {"dmCopies", a->dmCopies, b ? b->dmCopies : 0},
      {"dmDefaultSource", a->dmDefaultSource, b ? b->dmDefaultSource : 0},
      {"dmPrintQuality", a->dmPrintQuality, b ? b->dmPrintQuality : 0},
      {"dmColor", a->dmColor, b ? b->dmColor : 0},
      {"dmDuplex", a->dmDuplex, b ? b->dmDuplex : 0},
      {"dmCollate", a->dmCollate, b ? b->dmCollate : 0},
      {"dmMediaType", static_cast<long>(a->dmMediaType), b ? static_cast<long>(b->dmMediaType) : 0},
  };
  printf("devmode: %u + %u bytes\n", a->dmSize, a->dmDriverExtra);
  // The text with the old value is a temporary whose characters live until the printf has
  // finished, so the pointer must not be kept beyond that statement.
  for (const Field& f : fields)
    printf("  %-16s %ld%s\n", f.name, f.value, b && f.value != f.old ? (" (was " + std::to_string(f.old) + ")").c_str() : "");
  size_t changed = 0;
  // Counts bytes and not settings, over the length both buffers share: a little-endian number
  // going from 1 to 256 changes two bytes and counts as 2.
  for (size_t i = sizeof(DEVMODEW); i < after.size() && i < before.size(); ++i) changed += after[i] != before[i];
  printf("  private bytes changed: %zu\n", changed);
}

}  // namespace

// Returns 2 for a wrong command line, 1 when the run cannot start, the chosen mode fails or a step
// failed, and 0 otherwise. A cancelled sheet is a normal end.
int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--device") {
      o.device = true;
      continue;
    }
    if (arg == "--controls") {
      o.controls = true;
      continue;
    }
    if (arg == "--saved-settings") {
      o.savedSettings = true;
      continue;
    }
    if (arg == "--job-question") {
      o.jobQuestion = true;
      continue;
    }
    if (arg == "--previews") {
      o.previews = true;
      continue;
    }
    if (arg == "--store") {
      o.store = true;
      continue;
    }
    if (arg == "--conflict") {
      if (i + 1 >= argc) return Usage(arg + " needs a value");
      std::string error;
      // The parser appends its steps, so several --conflict options are played in the order given.
      // A wrong item or value ends the run here, before the printer is opened.
      if (!ConflictProposalSteps(argv[++i], o.conflictSteps, error)) return Usage(error);
      continue;
    }
    if (arg == "--machine" || arg == "--printer" || arg == "--plugin" || arg == "--script" || arg == "--do" ||
        arg == "--png") {
      if (i + 1 >= argc) return Usage(arg + " needs a value");
      std::string v = argv[++i];
      if (arg == "--machine") o.machine = v;
      if (arg == "--printer") o.printer = v;
      if (arg == "--plugin") o.plugin = v;
      if (arg == "--script") o.script = v;
      if (arg == "--do") o.steps = v;
      if (arg == "--png") o.png = v;
      continue;
    }
    return Usage("unknown argument " + arg);
  }
  if (o.machine.empty()) return Usage("--machine is needed");
  if (o.printer.empty()) return Usage("--printer is needed");
  if (!o.script.empty()) {
    std::ifstream f(o.script);
    if (!f) return Fail("cannot read " + o.script);
    std::string line;
    while (std::getline(f, line)) {
      line = Trim(line.substr(0, line.find('#')));
      if (!line.empty()) g_steps.push_back(line);
    }
  }
  if (!o.steps.empty()) {
    std::stringstream ss(o.steps);
    std::string s;
    // A semicolon ends a step here, so a text that contains one has to come from a script file.
    // Empty pieces, such as the one between two semicolons, are dropped.
    while (std::getline(ss, s, ';'))
      if (!Trim(s).empty()) g_steps.push_back(Trim(s));
  }
  // The steps that make --conflict's choice come first.
  g_steps.insert(g_steps.begin(), o.conflictSteps.begin(), o.conflictSteps.end());
  g_pngDir = o.png;
  g_savedSettings = o.savedSettings;
  // Comes before the spooler calls, since the printer is looked up in this machine folder.
  if (!PlatformSetMachineRoot(o.machine.c_str())) return Fail("cannot use the machine folder " + o.machine);
  // A printer's set-up that a killed run left undone is finished first, so
  // that its sheet opens on a printer set up whole.
  platform::FinishPrinterSetups();
  std::u16string name = FromUtf8(o.printer);
  HANDLE printer = nullptr;
  // Full access is asked for because the sheets may write printer data and --store calls
  // SetPrinterW, which needs the right to administer the printer.
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(name.data(), &printer, &all)) {
    // Read at once, before another call can replace the thread's last error.
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_DATA)
      return Fail(zdmachine::DamagedSpoolerState("the printer \"" + o.printer + "\" cannot be read"));
    if (error == ERROR_ACCESS_DENIED)
      return Fail("the printer \"" + o.printer + "\" cannot be opened for its settings: access denied");
    return Fail("no printer \"" + o.printer + "\" on this machine");
  }
  HMODULE plugin = nullptr;
  if (!o.plugin.empty()) {
    plugin = LoadLibraryW(FromUtf8(o.plugin).c_str());
    if (!plugin) {
      ClosePrinter(printer);
      return Fail("cannot load the plug-in " + o.plugin);
    }
    PlatformSetSheetPlugin(plugin);
  }
  PlatformSetIdleHook(Idle, nullptr);
  // Has to be read before any mode runs, or the mode's own changes would already be in it and
  // would not be reported.
  auto dataBefore = PrinterData(printer);
  int rc = 0;
  // The printer's own plug-in when a mode loaded it here.
  HMODULE ownPlugin = nullptr;
  if (o.jobQuestion) {
    bool asked = false;
    const bool ran = RunJobQuestion(printer, name.data(), &asked);
    printf("result: %s\n", !ran ? "failed" : asked ? "the job name was asked" : "no question");
    if (!ran) rc = 1;
  } else if (o.previews || o.controls) {
    // The controls are the plug-in's (--plugin's, else the printer's own),
    // loaded by name and shown through its exported window procedures.
    HMODULE controls = plugin;
    // With no --plugin the printer's own plug-in is loaded here, and this function then has to
    // free it.
    if (!controls) {
      std::string error;
      controls = zdprint::LoadPrinterPlugin(printer, error);
      if (!controls) fprintf(stderr, "zdui: %s\n", error.c_str());
    }
    WCHAR folder[MAX_PATH] = {};
    DWORD needed = 0;
    GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof folder, &needed);
    std::u16string library = std::u16string(folder) + u"\\3\\ZDHKRLOC.DLL";
    // Loaded as a data file, the library gives its resources without its code being run. A failed
    // load is reported and the run goes on without pictures.
    HMODULE pictures = LoadLibraryExW(library.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!pictures) printf("pictures: none (%s cannot be loaded)\n", ToUtf8(library).c_str());
    if (o.previews) {
      if (!WriteLayoutPreviews(controls, pictures, WritePicture)) rc = 1;
    } else {
      // The DialogLibrary of the driver folder holds the pictures.
      INT_PTR r = RunControlsDialog(controls, pictures);
      printf("result: %s\n", r == IDOK ? "IDOK" : r == IDCANCEL ? "IDCANCEL" : "failed");
      if (r != IDOK && r != IDCANCEL) rc = 1;
    }
    if (pictures) FreeLibrary(pictures);
    // Only a module loaded in this branch is remembered; the one from --plugin is freed through
    // its own variable, so neither is released twice.
    if (controls && controls != plugin) ownPlugin = controls;
  } else if (o.device) {
    BOOL ok = PrinterProperties(nullptr, printer);
    printf("result: %s\n", ok ? "the sheet ran" : "the sheet could not run");
    if (!ok) rc = 1;
  } else {
    // Mode 0 with no buffers returns the size needed, the driver's private part included, so the
    // buffers must be sized from it and not from DEVMODEW.
    LONG size = DocumentPropertiesW(nullptr, printer, name.data(), nullptr, nullptr, 0);
    if (size <= 0) {
      ClosePrinter(printer);
      return Fail("the driver gives no DEVMODE size");
    }
    std::vector<BYTE> in(static_cast<size_t>(size)), out(static_cast<size_t>(size));
    DocumentPropertiesW(nullptr, printer, name.data(), reinterpret_cast<PDEVMODEW>(in.data()), nullptr, DM_OUT_BUFFER);
    // The application's output buffer starts as its input: a sheet that
    // writes nothing (cancelled) shows no change.
    out = in;
    // Returns when the sheet has closed, so the whole script is played inside this call. The input
    // stays in a buffer of its own, which lets PrintDevMode compare the two afterwards.
    LONG r = DocumentPropertiesW(nullptr, printer, name.data(), reinterpret_cast<PDEVMODEW>(out.data()),
                                 reinterpret_cast<PDEVMODEW>(in.data()), DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER);
    printf("result: %s\n", r == IDOK ? "IDOK" : r == IDCANCEL ? "IDCANCEL" : "failed");
    if (r != IDOK && r != IDCANCEL) rc = 1;
    PrintDevMode(in, out);
    if (o.savedSettings) PrintSavedSettingsList();
    if (r == IDOK && o.store) {
      // The result becomes the printer's DEVMODE, as the printing
      // preferences store it: later jobs without settings of their own
      // print with it.
      DWORD needed = 0;
      // This first call has no buffer and serves to learn the size. If it stays 0, the test below
      // skips the second call.
      GetPrinterW(printer, 2, nullptr, 0, &needed);
      std::vector<BYTE> info(needed);
      auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
      bool stored = needed && GetPrinterW(printer, 2, info.data(), needed, &needed);
      if (stored) {
        // Just the DEVMODE pointer is replaced, and the other fields go back as they were read.
        // Their strings lie inside info, so that buffer must last until SetPrinterW returns.
        pi->pDevMode = reinterpret_cast<PDEVMODEW>(out.data());
        stored = SetPrinterW(printer, 2, info.data(), 0) != FALSE;
      }
      printf("stored: %s\n", stored ? "the printer's DEVMODE" : "failed");
      if (!stored) rc = 1;
    }
  }
  WCHAR calls[4096];
  PlatformGetSheetCalls(calls, 4096);
  printf("sheet calls:\n");
  std::string c = ToUtf8(calls);
  std::stringstream cs(c);
  std::string line;
  while (std::getline(cs, line)) printf("  %s\n", line.c_str());
  WCHAR rec[8192];
  // A result of 1 or less is taken as nothing recorded, and the heading is left out.
  if (PlatformGetRecordedCalls(rec, 8192) > 1) {
    printf("recorded calls:\n");
    std::stringstream rs(ToUtf8(rec));
    while (std::getline(rs, line)) printf("  %s\n", line.c_str());
  }
  auto dataAfter = PrinterData(printer);
  printf("printer data changes:\n");
  bool any = false;
  // This pass finds new and changed values; a removed one is missing from the new snapshot, so the
  // pass over the old snapshot below is needed to find it.
  for (auto& [k, v] : dataAfter) {
    auto it = dataBefore.find(k);
    if (it == dataBefore.end() || it->second != v) {
      printf("  %s = %s%s\n", ToUtf8(k).c_str(), Hex(v).c_str(), it == dataBefore.end() ? " (new)" : "");
      any = true;
    }
  }
  for (auto& [k, v] : dataBefore)
    if (!dataAfter.count(k)) {
      printf("  %s removed\n", ToUtf8(k).c_str());
      any = true;
    }
  if (!any) printf("  none\n");
  // The hook is taken out before the plug-ins are unloaded, so no further step can be played while
  // they go.
  PlatformSetIdleHook(nullptr, nullptr);
  if (ownPlugin) FreeLibrary(ownPlugin);
  if (plugin) FreeLibrary(plugin);
  ClosePrinter(printer);
  // A failed step makes the run fail even when the sheet itself ended well.
  if (g_failures) rc = 1;
  return rc;
}
