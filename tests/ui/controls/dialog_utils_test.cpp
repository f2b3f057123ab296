// The dialog helpers: keystroke filters of number and text fields, combo
// fillers, label tables and fonts, the text scanners and help handling.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/dc_draw.h"
#include "platform/system/module.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/image.h"
#include "platform/window/propsheet.h"
#include "tests/support/fresh_machine.h"
#include "ui/controls/dialog_utils.h"

namespace {

// The host and the helpers find each control by its id under host_. SetUp makes only the edit; the
// tests that use a combo or a label create their own.
constexpr int kEdit = 100, kCombo = 101, kLabel = 102;

// What the host's WM_COMMAND hands to the filter under test.
struct FilterSetup {
  // Chooses the filter. When true, FilterTextEdit gets defaultText, lowest, highest, maxLength and
  // kind; when false, FilterNumericEdit gets def, minimum, maximum and isSigned.
  bool text = false;
  INT def = 0, minimum = 0, maximum = 0;
  BOOL isSigned = FALSE;
  LPCWSTR defaultText = nullptr;
  WORD lowest = 0, highest = 0;
  INT maxLength = 0, kind = 0;
  // Every call for one setup gets this same buffer, so what a filter writes at one notification is
  // still there at the next. Only the text filter is told its size of 64.
  WCHAR saved[64] = {};
};
// A window procedure takes no extra argument, so the running test passes its setup through this
// pointer. While it is null the host filters nothing.
FilterSetup* g_filter = nullptr;
// Points to a test's own list while that test wants messages recorded.
std::vector<std::pair<UINT, WPARAM>>* g_sent = nullptr;

LRESULT CALLBACK Host(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Recording does not consume the message; it still goes on to DefWindowProcW below.
  if (g_sent && (msg == WM_SETFONT || msg == PSM_CHANGED)) g_sent->push_back({msg, wParam});
  if (msg == WM_COMMAND && LOWORD(wParam) == kEdit && g_filter) {
    FilterSetup& f = *g_filter;
    WORD code = HIWORD(wParam);
    WORD answer = f.text ? FilterTextEdit(hwnd, code, kEdit, f.defaultText, f.lowest, f.highest, f.maxLength,
                                          f.saved, 64, f.kind)
                         : FilterNumericEdit(hwnd, code, kEdit, f.def, f.minimum, f.maximum, f.saved, f.isSigned);
    // Both filters must hand back the notification code they were given, and this holds for every
    // notification of the edit, not only the one a test aims at. An EXPECT is used because a fatal
    // ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(answer, code);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class DialogUtilsTest : public zdtest::FreshMachine {
 protected:
  void SetUp() override {
    FreshMachine::SetUp();
    WNDCLASSW wc{};
    wc.lpfnWndProc = Host;
    wc.lpszClassName = u"ZdTestFilterHost";
    // From the second test of a process on, the class already exists and this call fails, so its
    // result is not looked at.
    RegisterClassW(&wc);  // kept for the process
    host_ = CreateWindowExW(0, u"ZdTestFilterHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                            nullptr, nullptr);
    edit_ = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, host_,
                            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kEdit)), nullptr, nullptr);
    ASSERT_NE(edit_, nullptr);
    // Linux turns the Windows path into the path on the machine's own disk. The directories must
    // exist before the copy, and copy_file throws when the target is already there, so each test
    // needs a fresh drive.
    std::string target = Linux(kLibrary);
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    std::filesystem::copy_file(std::string(ZD_BIN_DIR) + "/ui_test.rsrc", target);
    strings_ = LoadLibraryW(kLibrary);
    ASSERT_NE(strings_, nullptr);
  }
  void TearDown() override {
    // The pointers lead to locals of the test body, which are gone by now. They are cleared before
    // DestroyWindow because destroying the windows can still send messages to Host.
    g_filter = nullptr;
    g_sent = nullptr;
    DestroyWindow(host_);
    PlatformPumpMessages();
    if (strings_) FreeLibrary(strings_);
    FreshMachine::TearDown();
  }
  std::u16string Text() {
    WCHAR buf[256] = {};
    GetWindowTextW(edit_, buf, 256);
    return buf;
  }
  // Puts start into the field (as the page does), the caret at `at`, and
  // types one character (or backspace); true when it beeped.
  bool Type(FilterSetup& f, const char16_t* start, int at, char16_t c) {
    // Set before the focus and the text, so the filter also sees the notifications these two
    // cause, not just those of the keystroke.
    g_filter = &f;
    SetFocus(edit_);
    SetWindowTextW(edit_, start);
    SendMessageW(edit_, EM_SETSEL, static_cast<WPARAM>(at), at);
    // Counted only after the start text is in, so a beep caused by the preparation is not charged
    // to the typed character.
    DWORD beeps = PlatformBeepCount();
    SendMessageW(edit_, WM_CHAR, c, 0);
    return PlatformBeepCount() != beeps;
  }
  static constexpr const char16_t* kLibrary = u"C:\\Windows\\System32\\UITEST.DLL";
  HWND host_ = nullptr, edit_ = nullptr;
  HMODULE strings_ = nullptr;
};

// A refused character leaves the text alone and beeps, while a number outside the limits is
// replaced by the nearer limit without a beep. Typing 1 behind 600 makes 6001, which becomes 600.
TEST_F(DialogUtilsTest, NumericFilterAcceptsRefusesAndClamps) {
  struct Case {
    INT minimum, maximum;
    BOOL isSigned;
    const char16_t* start;
    int at;
    char16_t typed;
    const char16_t* after;
    bool beeps;
  } cases[] = {
      {1, 600, FALSE, u"", 0, u'0', u"1", false},       // a lone zero, then the minimum
      {1, 600, FALSE, u"5", 0, u'0', u"5", true},       // a leading zero
      {1, 600, FALSE, u"60", 2, u'0', u"600", false},   // a zero that does not lead
      {1, 600, FALSE, u"600", 3, u'1', u"600", false},  // above the maximum: the maximum
      {1, 600, FALSE, u"6", 1, u'x', u"6", true},       // no digit
      {1, 600, FALSE, u"6", 0, u'-', u"6", true},       // a sign in an unsigned field
      {-50, 50, TRUE, u"", 0, u'-', u"-", false},       // a sign alone reads 0
      {-50, 50, TRUE, u"-", 1, u'-', u"-", true},       // a second sign behind it
      {-50, 50, TRUE, u"-5", 0, u'+', u"-5", true},     // a sign in front of a sign
      {-50, 50, TRUE, u"-5", 2, u'9', u"-50", false},   // -59: the minimum
      {-50, 50, TRUE, u"12", 0, u'+', u"+12", false},
  };
  for (const Case& c : cases) {
    // A new setup for each case, so nothing saved by the case before can leak in.
    FilterSetup f;
    f.minimum = c.minimum;
    f.maximum = c.maximum;
    f.isSigned = c.isSigned;
    f.def = c.minimum;
    bool beeped = Type(f, c.start, c.at, c.typed);
    std::string what = std::string(c.start, c.start + std::char_traits<char16_t>::length(c.start)) + " + " +
                       static_cast<char>(c.typed);
    EXPECT_EQ(Text(), c.after) << what;
    EXPECT_EQ(beeped, c.beeps) << what;
  }
}

TEST_F(DialogUtilsTest, NumericFieldEmptiedStaysEmptyUntilItLosesTheFocus) {
  FilterSetup f;
  f.minimum = 1;
  f.maximum = 600;
  // The default differs from the minimum, so the last check can tell which of the two was put in.
  f.def = 300;
  EXPECT_FALSE(Type(f, u"5", 1, u'\b'));
  EXPECT_EQ(Text(), u"");
  // Sent in the form an edit uses, with the id in the low word and the code in the high word; the
  // focus itself does not move. Type has left g_filter pointing at f.
  SendMessageW(host_, WM_COMMAND, MAKEWPARAM(kEdit, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit_));
  EXPECT_EQ(Text(), u"300");
}

// A character must pass the range, the kind and the length. With 32 to 126, 0xE9 is 233 and fails
// the range, while the double quote is 34 and fails only through kind 4.
TEST_F(DialogUtilsTest, TextFilterKeepsTheRangeTheKindAndTheLength) {
  struct Case {
    WORD lowest, highest;
    INT maxLength, kind;
    const char16_t* start;
    int at;
    char16_t typed;
    const char16_t* after;
    bool beeps;
  } cases[] = {
      {32, 0xFFFF, 63, 8, u"ab", 2, u',', u"ab", true},     // no comma
      {32, 0xFFFF, 63, 8, u"ab", 1, u'c', u"acb", false},
      {32, 126, 16, 4, u"ab", 2, u'"', u"ab", true},        // no double quote
      {32, 126, 16, 4, u"ab", 2, 0xE9, u"ab", true},        // above the range
      {32, 126, 4, 4, u"abcd", 4, u'e', u"abcd", true},     // at the maximum length
      {u'0', u'9', 4, 0, u"12", 2, u'a', u"12", true},      // a letter in a digits field
      {u'0', u'9', 4, 0, u"12", 2, u'3', u"123", false},
      {u'0', u'9', 4, 0, u"12", 2, u'\b', u"1", false},     // deleting never beeps
      {u'0', u'9', 4, 0, u"1", 1, u'\b', u"", false},
  };
  for (const Case& c : cases) {
    FilterSetup f;
    f.text = true;
    f.lowest = c.lowest;
    f.highest = c.highest;
    f.maxLength = c.maxLength;
    f.kind = c.kind;
    bool beeped = Type(f, c.start, c.at, c.typed);
    // The character is printed as a number because a backspace or 0xE9 would not be readable in
    // the message.
    EXPECT_EQ(Text(), c.after) << static_cast<int>(c.typed) << " kind " << c.kind;
    EXPECT_EQ(beeped, c.beeps) << static_cast<int>(c.typed) << " kind " << c.kind;
  }
  // Leaving an empty field puts the default text in.
  FilterSetup f;
  f.text = true;
  f.defaultText = u"Job";
  f.lowest = 32;
  f.highest = 126;
  f.maxLength = 16;
  g_filter = &f;
  SetWindowTextW(edit_, u"");
  SendMessageW(host_, WM_COMMAND, MAKEWPARAM(kEdit, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit_));
  EXPECT_EQ(Text(), u"Job");
}

TEST_F(DialogUtilsTest, CombosAreFilledFromStringIds) {
  HWND combo = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 30, 100, 80, host_,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kCombo)), nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  // The cast to int lets CB_ERR compare equal to -1.
  auto sel = [&] { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); };
  const INT data[4] = {9, 1, 7, 5};
  struct Case {
    const INT* itemData;
    INT wanted, selected;
  } cases[] = {
      {nullptr, 2, 2},  // no array: the wanted value is the index
      {data, 7, 2},     // the item whose data is the wanted value
      {data, 3, 3},     // none matches: the value as an index
  };
  for (const Case& c : cases) {
    // Both ends of the range count, so 100 to 103 gives four items. The count stays 4 on each
    // round, so a call replaces the earlier items. Wanting 3 with data matches none of 9, 1, 7 and
    // 5, so index 3 is selected.
    FillComboFromStringIds(host_, kCombo, 100, 103, c.itemData, c.wanted, strings_);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(sel(), c.selected) << c.wanted;
  }
  // Still filled by the last round, where item 3 carries data[3].
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 3, 0), 5);
  WCHAR item[64] = {};
  SendMessageW(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(item));
  EXPECT_EQ(std::u16string(item), u"A name of forty-five characters, cut at");  // 39 characters
  EXPECT_EQ(std::u16string(item).size(), 39u);

  SheetResources sheet{};
  sheet.StringLib = strings_;
  // An item is selected first, so the -1 at the end shows that refilling leaves no selection
  // behind.
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  // Three strings from id 101 on. The last argument comes back when it is an index among the
  // items, as 1 is; 5 lies past the end and gives 0. Each item's data is its own index.
  EXPECT_EQ(FillComboFromStringRange(host_, &sheet, kCombo, 3, 101, 1), 1);
  EXPECT_EQ(FillComboFromStringRange(host_, &sheet, kCombo, 3, 101, 5), 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 2, 0), 2);
  EXPECT_EQ(sel(), -1);  // selects nothing
}

TEST_F(DialogUtilsTest, LabelsFontsAndTheApplyNotification) {
  HWND label = CreateWindowExW(0, u"Static", u"x", WS_CHILD, 0, 0, 50, 10, host_,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kLabel)), nullptr, nullptr);
  // The entry with -1 ends the table, since no count is passed. No control under the host has the
  // id 555.
  const ControlTextEntry table[] = {{kLabel, 11700}, {555, 2210}, {kEdit, 99999}, {-1, 0}};
  SetDlgItemTextsFromTable(host_, table, strings_);
  WCHAR text[256] = {};
  GetWindowTextW(label, text, 256);
  EXPECT_EQ(std::u16string(text), u"Do not show this message again");
  EXPECT_EQ(Text(), u"");  // a missing string: an empty text

  HFONT font = reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  std::vector<std::pair<UINT, WPARAM>> sent;
  g_sent = &sent;
  SetDialogFont(host_, font);
  EXPECT_EQ(sent.size(), 1u);  // the host itself; the children answer on their own
  // The children's WM_SETFONT does not pass through Host, so their fonts are asked for instead.
  EXPECT_EQ(SendMessageW(edit_, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
  EXPECT_EQ(SendMessageW(label, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));

  // A page's change reaches its parent, the sheet.
  sent.clear();
  // The edit plays the page and the host plays the sheet. The list was cleared so that the earlier
  // WM_SETFONT is not counted.
  NotifySheetChanged(edit_);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, static_cast<UINT>(PSM_CHANGED));
  EXPECT_EQ(sent[0].second, reinterpret_cast<WPARAM>(edit_));
}

// Only digits are read, so a sign stops the scan at once. The value wraps to 16 bits while the
// count still covers every digit: 65537 - 65536 is 1, and 40000 - 65536 is -25536.
TEST(TextScanners, DecimalShortsCommasAndCharacters) {
  struct Case {
    const char16_t* text;
    INT used;
    SHORT value;
  } cases[] = {{u"", 0, 0}, {u"123", 3, 123}, {u"42,7", 2, 42}, {u"-5", 0, 0}, {u"65537", 5, 1}, {u"40000", 5, -25536}};
  for (const Case& c : cases) {
    // Starts at a value no case expects, so the 0 for text without digits must have been written
    // by the call.
    SHORT v = 99;
    EXPECT_EQ(ParseDecimalShort(c.text, &v), c.used);
    EXPECT_EQ(v, c.value);
  }
  EXPECT_EQ(FindComma(u"ab,c,"), 2);
  EXPECT_EQ(FindComma(u"abc"), -1);
  const char16_t* s = u"x=y=z";
  EXPECT_EQ(FindWideChar(s, u'='), s + 1);
  EXPECT_EQ(FindWideChar(s, u'q'), nullptr);
}

TEST(HelpHandling, NothingIsBlockedWhileHelpIsAvailable) {
  // Help reaches a page in three ways, each tried here: the sheet's notification, WM_HELP and the
  // command of the help button. An answer of 0 lets the message through.
  NMHDR help{nullptr, 0, PSN_HELP};
  EXPECT_EQ(IsBlockedHelpMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&help)), 0);
  EXPECT_EQ(IsBlockedHelpMessage(WM_HELP, 0, 0), 0);
  EXPECT_EQ(IsBlockedHelpMessage(WM_COMMAND, IDC_HELP_BUTTON, 0), 0);
}

TEST(IconTable, DestroyCachedIconsEmptiesEverySlot) {
  // This is the live table, not a copy: icons stored through it are the ones DestroyCachedIcons
  // finds, and the same pointer shows the emptied slots.
  HICON* table = CachedIconTable();
  table[0] = LoadIconW(nullptr, IDI_APPLICATION);
  table[23] = LoadIconW(nullptr, IDI_WARNING);
  DestroyCachedIcons();
  for (int i = 0; i < ICON_TABLE_SLOTS; ++i) EXPECT_EQ(table[i], nullptr) << i;
}

}  // namespace
