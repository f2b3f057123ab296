// Dialogs from templates and the standard controls: layout in dialog units,
// the modal loop, the keyboard interface, and the controls' notifications in
// the platform's order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/paint.h"

namespace {

// Builds a DLGTEMPLATE with items in memory.
class TemplateBuilder {
 public:
  // Writes the fixed header in the order the format lays down. The point size and face may be
  // present only when the style has DS_SETFONT; a reader would otherwise take them for the start
  // of the first item.
  TemplateBuilder(DWORD style, short x, short y, short cx, short cy, const std::u16string& title,
                  const std::u16string& face = u"", WORD points = 0) {
    Dword(style);
    Dword(0);
    // Remembers where the item count stands, since the number isn't known yet. Item and Named
    // overwrite it after each control they add.
    countAt_ = bytes_.size();
    Word(0);
    Word(static_cast<WORD>(x));
    Word(static_cast<WORD>(y));
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(0);  // no menu
    Word(0);  // the dialog class
    String(title);
    if (style & DS_SETFONT) {
      Word(points);
      String(face);
    }
  }
  // Adds a control whose class is given by number. Each item must start on a 4-byte boundary,
  // counted from the start of the template, so zeros are added first. Returning the builder lets
  // calls be chained.
  TemplateBuilder& Item(WORD cls, WORD id, DWORD style, short x, short y, short cx, short cy,
                        const std::u16string& text) {
    while (bytes_.size() % 4) bytes_.push_back(0);
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Word(static_cast<WORD>(x));
    Word(static_cast<WORD>(y));
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(id);
    // 0xFFFF says that the next word is a class number and not the first letter of a name.
    Word(0xFFFF);
    Word(cls);
    String(text);
    // The size of the creation data: none follows.
    Word(0);
    ++count_;
    // Only the low byte of the count is written, which is enough for up to 255 items.
    bytes_[countAt_] = static_cast<BYTE>(count_);
    return *this;
  }
  // The same layout as Item, but the class is written as text, for controls such as the up-down
  // and the trackbar that have no class number.
  TemplateBuilder& Named(const std::u16string& cls, WORD id, DWORD style, short x, short y, short cx, short cy) {
    while (bytes_.size() % 4) bytes_.push_back(0);
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Word(static_cast<WORD>(x));
    Word(static_cast<WORD>(y));
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(id);
    String(cls);
    // An empty title, followed by a zero for no creation data.
    Word(0);
    Word(0);
    ++count_;
    bytes_[countAt_] = static_cast<BYTE>(count_);
    return *this;
  }
  // Points into the builder's own buffer: adding another item may move it, and it goes when the
  // builder does.
  LPCDLGTEMPLATEW Get() const { return reinterpret_cast<LPCDLGTEMPLATEW>(bytes_.data()); }
  const std::vector<BYTE>& Bytes() const { return bytes_; }

 private:
  // Low byte first, as the template format wants it; Dword builds on this and writes its low word
  // first.
  void Word(WORD w) {
    bytes_.push_back(static_cast<BYTE>(w));
    bytes_.push_back(static_cast<BYTE>(w >> 8));
  }
  void Dword(DWORD d) {
    Word(static_cast<WORD>(d));
    Word(static_cast<WORD>(d >> 16));
  }
  // Writes the UTF-16 units and a closing zero. An empty string is therefore a single zero word.
  void String(const std::u16string& s) {
    for (char16_t c : s) Word(c);
    Word(0);
  }
  std::vector<BYTE> bytes_;
  size_t countAt_ = 0;
  int count_ = 0;
};

// Kept clear of IDOK (1) and IDCANCEL (2), which SampleProc treats apart from the other ids.
enum { kEdit = 101, kCheck = 102, kRadio1 = 103, kRadio2 = 104, kCombo = 105, kBuddy = 106, kSpin = 107,
       kTrack = 108, kList = 109 };

// The order of the eleven items matters. It is the tab order, so the edit field gets the first
// focus; WS_GROUP on the first radio button and on the combo box encloses the two radio buttons;
// and UDS_AUTOBUDDY makes the up-down adopt the control just before it, which has to be kBuddy.
TemplateBuilder SampleDialog() {
  TemplateBuilder t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 10, 10, 200, 150, u"Sample",
                    u"MS Shell Dlg", 8);
  t.Item(0x81, kEdit, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 7, 80, 12, u"")
      .Item(0x80, kCheck, BS_AUTOCHECKBOX | WS_TABSTOP, 7, 24, 80, 10, u"&Check")
      .Item(0x80, kRadio1, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 7, 38, 60, 10, u"One")
      .Item(0x80, kRadio2, BS_AUTORADIOBUTTON, 7, 50, 60, 10, u"Two")
      .Item(0x85, kCombo, CBS_DROPDOWNLIST | WS_TABSTOP | WS_GROUP, 100, 7, 90, 60, u"")
      .Item(0x81, kBuddy, WS_BORDER | WS_TABSTOP, 100, 26, 40, 12, u"5")
      .Named(UPDOWN_CLASSW, kSpin, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 0, 10, 12)
      .Named(TRACKBAR_CLASSW, kTrack, TBS_AUTOTICKS | WS_TABSTOP, 100, 44, 90, 18)
      .Item(0x83, kList, LBS_NOTIFY | WS_BORDER | WS_TABSTOP, 100, 66, 90, 40, u"")
      .Item(0x80, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 90, 130, 50, 14, u"OK")
      .Item(0x80, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 145, 130, 50, 14, u"Cancel");
  return t;
}

// What the test, the dialog procedure and the idle hook share: the test fills the script, the hook
// works through it, and the procedure logs what reaches it.
struct ScriptRun {
  std::vector<std::string> events;
  HWND dlg = nullptr;
  std::vector<std::string> script;  // actions of the idle hook, one per idle call
  size_t step = 0;
};
// The way callbacks find the current run. It must be set before a dialog using SampleProc is
// created, as the procedure uses it without a check.
ScriptRun* g_run = nullptr;

// Turns a notification into text that is easy to compare: EN_SETFOCUS (256) from the edit field
// becomes "101:256".
std::string Code(WORD id, WORD code) { return std::to_string(id) + ":" + std::to_string(code); }

// Logs each notification in order of arrival. Filling the controls happens between "init" and
// "inited", so a notification raised by the filling itself would show up between those two
// entries.
INT_PTR CALLBACK SampleProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ScriptRun* run = g_run;
  switch (msg) {
    case WM_INITDIALOG:
      // Stored first, because Item looks controls up through this handle.
      run->dlg = hwnd;
      run->events.push_back("init");
      SendDlgItemMessageW(hwnd, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A4"));
      SendDlgItemMessageW(hwnd, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Letter"));
      SendDlgItemMessageW(hwnd, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Legal"));
      SendDlgItemMessageW(hwnd, kCombo, CB_SETCURSEL, 0, 0);
      // The up-down takes its maximum in the low word and its minimum in the high one, so this is
      // 1 to 10. The trackbar message in the next line has them the other way round: -10 to 10.
      SendDlgItemMessageW(hwnd, kSpin, UDM_SETRANGE, 0, MAKELPARAM(10, 1));
      SendDlgItemMessageW(hwnd, kTrack, TBM_SETRANGE, TRUE, MAKELPARAM(-10, 10));
      SendDlgItemMessageW(hwnd, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"first"));
      SendDlgItemMessageW(hwnd, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"second"));
      run->events.push_back("inited");
      // TRUE leaves the first focus to the dialog manager, which gives it to the edit field; hence
      // the EN_SETFOCUS after "inited".
      return TRUE;
    case WM_COMMAND:
      // The two closing buttons are logged by name and end the dialog; their id becomes the result
      // of the modal call.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        run->events.push_back(LOWORD(wParam) == IDOK ? "ok" : "cancel");
        EndDialog(hwnd, LOWORD(wParam));
        return TRUE;
      }
      run->events.push_back(Code(LOWORD(wParam), HIWORD(wParam)));
      return TRUE;
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lParam);
      if (nm->code == UDN_DELTAPOS)
        run->events.push_back("delta:" + std::to_string(reinterpret_cast<NMUPDOWN*>(lParam)->iDelta));
      // For UDN_DELTAPOS, FALSE lets the change go ahead; a nonzero answer would stop the buddy
      // from being updated.
      return FALSE;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
      // Logs direction, scroll code and position, as in "v4@6". The cast to SHORT keeps positions
      // below zero readable: -10 would otherwise print as 65526.
      run->events.push_back(std::string(msg == WM_VSCROLL ? "v" : "h") + std::to_string(LOWORD(wParam)) + "@" +
                            std::to_string(static_cast<SHORT>(HIWORD(wParam))));
      return TRUE;
    default:
      return FALSE;
  }
}

HWND Item(int id) { return GetDlgItem(g_run->dlg, id); }

// The idle hook plays the script: one action per call.
BOOL CALLBACK PlayScript(HWND, LPVOID) {
  ScriptRun* run = g_run;
  // A script that has run out answers FALSE. The modal loop then gives up with -1, so a script
  // that forgets to close its dialog fails and doesn't hang.
  if (run->step >= run->script.size()) return FALSE;
  // The step moves on and the action is copied before it runs, so an idle call made from within
  // the action would play the next one.
  const std::string a = run->script[run->step++];
  if (a == "tab") PlatformKey(VK_TAB, 0);
  else if (a == "enter") PlatformKey(VK_RETURN, 0);
  else if (a == "esc") PlatformKey(VK_ESCAPE, 0);
  else if (a == "down") PlatformKey(VK_DOWN, 0);
  else if (a == "type") PlatformType(u"42");
  else if (a == "check") PlatformClickWindow(Item(kCheck));
  else if (a == "ok") PlatformClickWindow(Item(IDOK));
  else if (a == "combo") PlatformClickWindow(Item(kCombo));
  else if (a == "pick") {
    // The dropped list is the newest top-level window; its second item.
    HWND list = nullptr;
    // The lambda can't capture, so the place for the result travels in the LPARAM. It lets the
    // enumeration go on, so the last list found is the one kept.
    EnumThreadWindows(GetWindowThreadProcessId(run->dlg, nullptr), [](HWND h, LPARAM l) -> BOOL {
      WCHAR cls[16];
      GetClassNameW(h, cls, 16);
      if (std::u16string(cls) == u"ComboLBox") *reinterpret_cast<HWND*>(l) = h;
      return TRUE;
    }, reinterpret_cast<LPARAM>(&list));
    // With no dropped list there is nothing to pick, and FALSE ends the run.
    if (!list) return FALSE;
    RECT r;
    GetWindowRect(list, &r);
    LRESULT h = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
    // One pixel for the border, one item height to pass the first row, and two more to land inside
    // the second. With items 16 pixels high that is 19 below the top.
    PlatformMouseButton(r.left + 5, r.top + 1 + static_cast<int>(h) + 2, FALSE, TRUE);
  } else if (a == "spinup") {
    RECT r;
    GetWindowRect(Item(kSpin), &r);
    // Two pixels inside the top left corner lies on the upper arrow, which counts up.
    PlatformMouseButton(r.left + 2, r.top + 2, FALSE, TRUE);
  } else if (a == "focus-track") {
    SetFocus(Item(kTrack));
  } else if (a == "right") {
    PlatformKey(VK_RIGHT, 0);
  } else if (a == "mark") {
    // Separates the events of one action from the next, so that a test can compare each stretch on
    // its own.
    run->events.push_back("|");
  }
  return TRUE;
}

class DialogManagerTest : public ::testing::Test {
 protected:
  // The run must be in place before the hook that reads it. TearDown goes the opposite way, so the
  // hook can't be called with a null run.
  void SetUp() override {
    g_run = &run;
    PlatformSetIdleHook(PlayScript, nullptr);
  }
  void TearDown() override {
    PlatformSetIdleHook(nullptr, nullptr);
    g_run = nullptr;
  }
  // The template stays alive on the stack for the whole modal call. Neither step nor the events
  // are reset here: a test that runs a second dialog must set step to 0 first, or the hook takes
  // the new script for finished.
  INT_PTR RunDialog(std::vector<std::string> script) {
    run.script = std::move(script);
    TemplateBuilder t = SampleDialog();
    return DialogBoxIndirectParamW(nullptr, t.Get(), nullptr, SampleProc, 0);
  }
  std::vector<std::string> After(const std::string& marker) {
    auto it = std::find(run.events.begin(), run.events.end(), marker);
    return std::vector<std::string>(it == run.events.end() ? it : it + 1, run.events.end());
  }
  // A fresh one for each test, since gtest builds a new fixture object every time.
  ScriptRun run;
};

TEST(DialogTemplateTest, ParsesBothTemplateKindsAndRefusesShortOnes) {
  TemplateBuilder t = SampleDialog();
  platform::DialogTemplate d;
  ASSERT_TRUE(platform::ParseDialogTemplate(t.Bytes().data(), t.Bytes().size(), d));
  EXPECT_EQ(d.title, u"Sample");
  EXPECT_EQ(d.face, u"MS Shell Dlg");
  EXPECT_EQ(d.pointSize, 8);
  ASSERT_EQ(d.items.size(), 11u);
  EXPECT_EQ(d.items[6].cls.text, u"msctls_updown32");
  EXPECT_EQ(d.items[1].title.text, u"&Check");
  // Cuts the template at every seventh length, from empty upwards. Each cut loses part of the last
  // items, so the parser must refuse it and not read past the given size.
  for (size_t cut = 0; cut < t.Bytes().size(); cut += 7)
    EXPECT_FALSE(platform::ParseDialogTemplate(t.Bytes().data(), cut, d)) << cut;
  // An extended template: version 1, signature 0xFFFF, one item.
  std::vector<BYTE> ex = {1, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0xC0, 0x80, 1, 0, 0, 0, 0, 0, 50, 0,
                          20, 0, 0, 0, 0, 0, 'X', 0, 0, 0, 9, 0, 0x90, 1, 0, 1, 'F', 0, 0, 0};
  while (ex.size() % 4) ex.push_back(0);
  // An item must start on a 4-byte boundary in this form too, so the header is padded by the loop
  // above before the item is appended.
  std::vector<BYTE> item = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x50, 1, 0, 2, 0, 30, 0, 10, 0, 77, 0, 0, 0,
                            0xFF, 0xFF, 0x82, 0, 'h', 0, 'i', 0, 0, 0, 0, 0};
  ex.insert(ex.end(), item.begin(), item.end());
  ASSERT_TRUE(platform::ParseDialogTemplate(ex.data(), ex.size(), d));
  EXPECT_TRUE(d.extended);
  EXPECT_EQ(d.weight, 400);
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_EQ(d.items[0].id, 77u);
  EXPECT_EQ(platform::ItemClassName(d.items[0].cls.ordinal), u"Static");
  // The version is the first word of the template; the bytes are otherwise those just accepted, so
  // this alone causes the refusal.
  ex[0] = 2;  // an unknown version
  EXPECT_FALSE(platform::ParseDialogTemplate(ex.data(), ex.size(), d));
}

// Hands the dialog's handle out through the creation parameter, which must be the address of an
// HWND. Answering FALSE to everything leaves the default handling in force.
INT_PTR CALLBACK KeepOpen(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_INITDIALOG) *reinterpret_cast<HWND*>(lParam) = hwnd;
  return FALSE;
}

TEST(DialogLayoutTest, SampleLibraryTemplateIsLaidOutInDialogUnits) {
  // Template 100 of the sample dialog library: WS_POPUP | WS_CAPTION |
  // DS_MODALFRAME, 252 x 218 units, no font (the system font's 8 x 16 base).
  static const BYTE kPaper[] = {0x80, 0x00, 0xC0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFC, 0x00, 0xDA, 0x00,
                                0, 0, 0, 0, 'P', 0, 'a', 0, 'p', 0, 'e', 0, 'r', 0, 0, 0};
  HWND dlg = nullptr;
  HWND made = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(kPaper), nullptr, KeepOpen,
                                         reinterpret_cast<LPARAM>(&dlg));
  ASSERT_NE(made, nullptr);
  // The handle seen in WM_INITDIALOG is the one the call returns.
  EXPECT_EQ(dlg, made);
  RECT c;
  GetClientRect(dlg, &c);
  // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
  // height: 252 * 8 / 4 = 504 and 218 * 16 / 8 = 436 pixels.
  EXPECT_EQ(c.right, 252 * 8 / 4);
  EXPECT_EQ(c.bottom, 218 * 16 / 8);
  WCHAR title[16];
  GetWindowTextW(dlg, title, 16);
  EXPECT_EQ(std::u16string(title), u"Paper");
  EXPECT_FALSE(IsWindowVisible(dlg));  // no WS_VISIBLE in the template
  // A template with a font: its controls at the font's base units.
  TemplateBuilder t = SampleDialog();
  // Overwrites dlg with the second dialog, so the first can be destroyed only through made.
  HWND d2 = CreateDialogIndirectParamW(nullptr, t.Get(), nullptr, KeepOpen, reinterpret_cast<LPARAM>(&dlg));
  ASSERT_NE(d2, nullptr);
  // The check box's place in the template, written as edges: 7 + 80 = 87 and 24 + 10 = 34.
  // MapDialogRect turns it into pixels with the dialog's own font.
  RECT unit{7, 24, 87, 34};
  ASSERT_TRUE(MapDialogRect(d2, &unit));
  RECT check;
  GetWindowRect(GetDlgItem(d2, kCheck), &check);
  POINT tl{check.left, check.top};
  // Window rectangles are in screen coordinates, while the mapped rectangle counts from the client
  // area.
  ScreenToClient(d2, &tl);
  EXPECT_EQ(tl.x, unit.left);
  EXPECT_EQ(tl.y, unit.top);
  EXPECT_EQ(check.right - check.left, unit.right - unit.left);
  EXPECT_GT(unit.left, 7);  // base width above 4 pixels
  // The dialog's font must reach its controls as the same handle, and the next check rules out
  // that both are merely zero.
  EXPECT_EQ(SendMessageW(d2, WM_GETFONT, 0, 0), SendDlgItemMessageW(d2, kCheck, WM_GETFONT, 0, 0));
  EXPECT_NE(SendMessageW(d2, WM_GETFONT, 0, 0), 0);
  DestroyWindow(made);
  DestroyWindow(d2);
}

TEST_F(DialogManagerTest, ModalLoopEndsOnEndDialogAndKeysReachTheDefaultButton) {
  EXPECT_EQ(RunDialog({"ok"}), IDOK);
  // The edit field had the focus (EN_SETFOCUS) until OK was clicked.
  EXPECT_EQ(run.events, (std::vector<std::string>{"init", "inited", Code(kEdit, EN_SETFOCUS),
                                                  Code(kEdit, EN_KILLFOCUS), "ok"}));
  // The window is already destroyed when the modal call returns.
  EXPECT_FALSE(IsWindow(run.dlg));
  run.events.clear();
  // Without this the hook would be past the end of the new one-action script and the dialog would
  // end with -1.
  run.step = 0;
  EXPECT_EQ(RunDialog({"esc"}), IDCANCEL);
  run.events.clear();
  run.step = 0;
  // Enter on the edit field clicks the default push button.
  EXPECT_EQ(RunDialog({"enter"}), IDOK);
  // Nobody answers: the loop ends with -1.
  run.step = 0;
  // Cleared so that the error checked below must come from this run.
  SetLastError(0);
  EXPECT_EQ(RunDialog({}), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST_F(DialogManagerTest, EditAndFocusNotificationsComeInThePlatformsOrder) {
  // The marks cut the log in three places: typing falls between the first two, and leaving the
  // edit and clicking the check box between the second and third.
  EXPECT_EQ(RunDialog({"mark", "type", "mark", "tab", "check", "mark", "down", "ok"}), IDOK);
  // The edit field has the focus after WM_INITDIALOG answered TRUE.
  auto e = [](WORD code) { return Code(kEdit, code); };
  std::vector<std::string> typed(run.events.begin(), run.events.end());
  auto first = std::find(typed.begin(), typed.end(), "|");
  auto second = std::find(first + 1, typed.end(), "|");
  // "42" arrives as two characters, and each raises EN_UPDATE before the text is drawn and
  // EN_CHANGE after it, which makes four entries.
  EXPECT_EQ(std::vector<std::string>(first + 1, second),
            (std::vector<std::string>{e(EN_UPDATE), e(EN_CHANGE), e(EN_UPDATE), e(EN_CHANGE)}));
  WCHAR text[8];
  // Tab leaves the edit (EN_KILLFOCUS), the check box click gives BN_CLICKED
  // after its automatic check; Down moves to nothing in a one-button group.
  auto third = std::find(second + 1, typed.end(), "|");
  EXPECT_EQ(std::vector<std::string>(second + 1, third),
            (std::vector<std::string>{e(EN_KILLFOCUS), Code(kCheck, BN_CLICKED)}));
  (void)text;
}

TEST_F(DialogManagerTest, SetDlgItemTextRaisesUpdateThenChange) {
  run.script = {};
  TemplateBuilder t = SampleDialog();
  // A modeless dialog needs no loop and so no script. The events of its creation are cleared
  // below, which leaves only what the text change raises.
  HWND dlg = CreateDialogIndirectParamW(nullptr, t.Get(), nullptr, SampleProc, 0);
  ASSERT_NE(dlg, nullptr);
  run.events.clear();
  SetDlgItemTextW(dlg, kEdit, u"123");
  EXPECT_EQ(run.events, (std::vector<std::string>{Code(kEdit, EN_UPDATE), Code(kEdit, EN_CHANGE)}));
  BOOL ok = FALSE;
  EXPECT_EQ(GetDlgItemInt(dlg, kEdit, &ok, FALSE), 123u);
  EXPECT_TRUE(ok);
  SetDlgItemTextW(dlg, kEdit, u" -12 ");
  // Spaces around the number are accepted, and with the last argument TRUE so is the sign. Reading
  // the same text as unsigned fails, because the minus sign isn't allowed there.
  EXPECT_EQ(static_cast<int>(GetDlgItemInt(dlg, kEdit, &ok, TRUE)), -12);
  EXPECT_TRUE(ok);
  GetDlgItemInt(dlg, kEdit, &ok, FALSE);
  EXPECT_FALSE(ok);
  SetDlgItemTextW(dlg, kEdit, u"12a");
  GetDlgItemInt(dlg, kEdit, &ok, TRUE);
  // A letter after the digits spoils the whole number; the 12 is not taken on its own.
  EXPECT_FALSE(ok);
  // The caret is at the start after WM_SETTEXT.
  DWORD a = 9, b = 9;
  // Both variables start at 9, so the zeros must have been written by the message.
  SendDlgItemMessageW(dlg, kEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0u);
  // Check boxes and radio buttons.
  CheckRadioButton(dlg, kRadio1, kRadio2, kRadio2);
  // Checking one button of the range clears the others.
  EXPECT_EQ(IsDlgButtonChecked(dlg, kRadio1), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kRadio2), 1u);
  CheckDlgButton(dlg, kCheck, BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), 1u);
  // The id is in the low word, and DC_HASDEFID in the high word says that there is one.
  EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
  SendMessageW(dlg, DM_SETDEFID, IDCANCEL, 0);
  EXPECT_EQ(LOWORD(SendMessageW(dlg, DM_GETDEFID, 0, 0)), IDCANCEL);
  // Moving the default changes both buttons: OK falls back to a plain push button and Cancel takes
  // the default style. The mask leaves only the type bits to compare.
  EXPECT_EQ(GetWindowLongW(GetDlgItem(dlg, IDOK), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  EXPECT_EQ(GetWindowLongW(GetDlgItem(dlg, IDCANCEL), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  SetWindowLongPtrW(dlg, DWLP_USER, 77);
  EXPECT_EQ(GetWindowLongPtrW(dlg, DWLP_USER), 77);
  DestroyWindow(dlg);
}

TEST_F(DialogManagerTest, ComboUpDownAndTrackbarNotify) {
  // Each stretch between marks covers one control: first the combo box, then the up-down, then the
  // trackbar.
  EXPECT_EQ(RunDialog({"mark", "combo", "pick", "mark", "spinup", "mark", "focus-track", "right", "ok"}), IDOK);
  auto all = run.events;
  auto m1 = std::find(all.begin(), all.end(), "|");
  auto m2 = std::find(m1 + 1, all.end(), "|");
  auto m3 = std::find(m2 + 1, all.end(), "|");
  auto c = [](WORD code) { return Code(kCombo, code); };
  // Clicking the combo box first takes the focus from the edit field. Picking an item is then
  // accepted, closes the list and only at the end reports the new selection.
  EXPECT_EQ(std::vector<std::string>(m1 + 1, m2),
            (std::vector<std::string>{Code(kEdit, EN_KILLFOCUS), c(CBN_SETFOCUS), c(CBN_DROPDOWN), c(CBN_SELENDOK),
                                      c(CBN_CLOSEUP), c(CBN_SELCHANGE)}));
  // The up arrow: UDN_DELTAPOS, the buddy's new text, SB_THUMBPOSITION and
  // SB_ENDSCROLL at the new position.
  EXPECT_EQ(std::vector<std::string>(m2 + 1, m3),
            (std::vector<std::string>{"delta:1", Code(kBuddy, EN_UPDATE), Code(kBuddy, EN_CHANGE), "v4@6", "v8@6"}));
  std::vector<std::string> rest(m3 + 1, all.end());
  ASSERT_GE(rest.size(), 2u);
  // Counted back from the closing "ok". The key's two scroll messages carry 0 in the high word,
  // not the trackbar's position, so both end in "@0".
  EXPECT_EQ(rest[rest.size() - 3], "h1@0");  // TB_LINEDOWN
  EXPECT_EQ(rest[rest.size() - 2], "h8@0");  // TB_ENDTRACK
}

TEST(DialogPictureTest, DialogPaintsItsControls) {
  TemplateBuilder t = SampleDialog();
  HWND made = nullptr;
  HWND dlg = CreateDialogIndirectParamW(nullptr, t.Get(), nullptr, KeepOpen, reinterpret_cast<LPARAM>(&made));
  ASSERT_NE(dlg, nullptr);
  // The template has no WS_VISIBLE, so the dialog must be shown before its picture is read.
  ShowWindow(dlg, SW_SHOW);
  LONG w = 0, h = 0;
  BYTE* px = nullptr;
  ASSERT_TRUE(PlatformWindowPixels(dlg, &w, &h, &px));
  RECT ok;
  GetWindowRect(GetDlgItem(dlg, IDOK), &ok);
  // The picture covers the whole window with its caption, so taking away the window's corner turns
  // screen positions into positions in the picture.
  RECT dr;
  GetWindowRect(dlg, &dr);
  // The default button's black frame and the button face inside it.
  int x = ok.left - dr.left, y = (ok.top + ok.bottom) / 2 - dr.top;
  // Pixels are three bytes each, row after row, so (y * w + x) * 3 finds the first byte. The point
  // lies on the button's left edge at half its height, where the frame runs.
  EXPECT_EQ(px[(y * w + x) * 3], 0);
  // Three pixels further in lies the button's face; adding 2 picks the pixel's third byte.
  EXPECT_EQ(px[(y * w + x + 3) * 3 + 2], 212);
  // The caption bar.
  EXPECT_EQ(px[(10 * w + 40) * 3 + 2], 10);
  // The pixel buffer belongs to the caller and has to go back through this call.
  PlatformFreePixels(px);
  DestroyWindow(dlg);
}

}  // namespace
