// The layout options dialog (template 700 of the sample DialogLibrary,
// LayoutOptionsDlgProc) and its custom poster grid dialog (800) on the
// CL4100 of the sample machine: each layout's controls, OK against Cancel,
// the binding edges a two-sided or punched job leaves, the margin and
// overlap checks, the booklet a direct queue refuses, the registration
// mark colour and the poster grid.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"
#include "settings/model_database.h"
#include "settings/resource_libraries.h"
#include "settings/spooler_info.h"
#include "tests/settings/ui_printer_fixture.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/controls/custom_controls.h"
#include "ui/pages/layout_options.h"
#include "ui/controls/sheet_context.h"

namespace {

using zdtest::Click;
using zdtest::g_steps;
using zdtest::kCl4100;
using zdtest::PlaySteps;
using zdtest::Text;

// A click the dialog's own message loop delivers: a dialog it opens runs
// its loop outside the step, so that the next steps play into it.
void PostClick(HWND d, int id) {
  // Posting returns at once, so the step is over before the button's command is handled.
  PostMessageW(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
}
void Choose(HWND d, int id, int index) {
  // CB_SETCURSEL sends no notification of its own, so the CBN_SELCHANGE a user's choice would
  // cause follows by hand. Without it the dialog would not learn of the new entry.
  SendDlgItemMessageW(d, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(d, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
}
// Replaces the edit's text as the user would, with the focus on it.
void TypeOver(HWND d, int id, const char16_t* text) {
  // The keystrokes go to the window with the focus, and with the whole text selected the first of
  // them replaces the old content. The messages are pumped before returning, so the caller can
  // look at the result at once.
  SetFocus(GetDlgItem(d, id));
  SendDlgItemMessageW(d, id, EM_SETSEL, 0, -1);
  PlatformType(text);
  PlatformPumpMessages();
}
// Reads the values behind the entries, not their positions: a list that leaves out some edges or
// orders gives the same index to different values.
std::vector<LONG_PTR> ItemData(HWND d, int id) {
  std::vector<LONG_PTR> out;
  LRESULT n = SendDlgItemMessageW(d, id, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) out.push_back(SendDlgItemMessageW(d, id, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
  return out;
}
// IsWindowVisible also wants every parent visible, so this is meaningful only inside a step, while
// the dialog is on the screen.
bool Shown(HWND d, int id) { return IsWindowVisible(GetDlgItem(d, id)) != FALSE; }
bool Enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != FALSE; }

// Runs the layout dialog on a sheet context that points into dm_, with the steps of g_steps played
// from the idle hook while the dialog or one it opens waits. The dialog writes many choices into
// dm_ as they are made, so steps can check them before OK and tests can check what Cancel puts
// back. Each further run within a test needs a new list and g_step at 0.
class LayoutOptionsTest : public zdtest::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    if (HasFatalFailure()) return;
    Attach();
    dm_ = Default(kCl4100);
    std::memset(static_cast<void*>(&sheet_), 0, sizeof sheet_);
    sheet_.DevMode = &dm_.Public;
    sheet_.PrivateDm = &dm_.Private;
    ModelCaps* caps = GetModelCaps(dm_.Private.DriverName);
    ASSERT_NE(caps, nullptr);
    // A copy, so a test that changes the sheet's capabilities leaves the model database as it is.
    sheet_.Caps = *caps;
    sheet_.MayEdit = 1;
    // The booklet test also uses this handle to change the queue's attributes.
    sheet_.PrinterHandle = Open(kCl4100);
    zdtest::OpenSheetLibraries(sheet_);
    if (HasFatalFailure()) return;
    // Window classes have to be registered before a dialog whose template names them can be
    // created.
    ASSERT_EQ(RegisterCustomControls(nullptr), 1);
    ResetLayoutOptionsStateForTest();
    PlatformClearAnswers();
    PlatformClearRecordedCalls();
    PlatformSetIdleHook(PlaySteps, nullptr);
  }
  void TearDown() override {
    // No step may play once its test body is gone, as the steps refer to that body's locals; so
    // the hook is removed first.
    PlatformSetIdleHook(nullptr, nullptr);
    zdtest::ClearSteps();
    FreeResourceLibrary(sheet_.StringLib);
    FreeResourceLibrary(sheet_.DialogLib);
    UiPrinterTest::TearDown();
  }
  INT_PTR Run() {
    return ResourceDialogBox(sheet_.DialogLib, IDD_LAYOUT_OPTIONS, nullptr, LayoutOptionsDlgProc,
                             reinterpret_cast<LPARAM>(&sheet_));
  }
  static std::u16string Recorded() {
    WCHAR buf[16384] = {};
    PlatformGetRecordedCalls(buf, 16384);
    return buf;
  }
  // The same memory as sheet_.PrivateDm, so a step sees the dialog's writes while the dialog is
  // still open.
  PrivateDevMode& P() { return dm_.Private; }

  alignas(8) DriverDevMode dm_;
  SheetContext sheet_{};
};

TEST_F(LayoutOptionsTest, PagesPerSheetGridOrderFrameAndBindingAreKeptOnOk) {
  // The tests use mode 0 for pages per sheet, 1 for a booklet and 2 for a poster.
  P().LayoutMode = 0;
  P().NupIndex = 0;
  // 0 measures in millimetres, 1 in inches; the stored lengths are tenths of a millimetre in both.
  sheet_.MeasureSystem = 0;
  // Collected while the dialog is open and checked after it closes, when its controls no longer
  // exist.
  struct Seen {
    bool nupShown, bookletShown, posterShown, orderShownAt1, orderShownAt6, borderEnabledAt1;
    std::vector<LONG_PTR> portraitTwoUp, landscapeTwoUp;
    bool landscapeTwoUpEnabled;
    std::u16string caption;
  } seen{};
  g_steps = {
      [&](HWND d) {
        seen.nupShown = Shown(d, IDC_LAYOUT_PAGES_LIST);
        seen.bookletShown = Shown(d, IDC_BOOKLET_SIGNATURE_LIST);
        seen.posterShown = Shown(d, IDC_POSTER_SIZE_LIST);
        seen.orderShownAt1 = Shown(d, IDC_LAYOUT_PORTRAIT_ORDER);
        seen.borderEnabledAt1 = Enabled(d, IDC_LAYOUT_BORDER_LIST);
        WCHAR caption[64] = {};
        GetWindowTextW(d, caption, 64);
        seen.caption = caption;
      },
      [&](HWND d) {
        // Two pages leave two orders for portrait but only one for landscape, and a list with a
        // single order is disabled.
        Choose(d, IDC_LAYOUT_PAGES_LIST, 1);  // 2 pages
        seen.portraitTwoUp = ItemData(d, IDC_LAYOUT_PORTRAIT_ORDER);
        seen.landscapeTwoUp = ItemData(d, IDC_LAYOUT_LANDSCAPE_ORDER);
        seen.landscapeTwoUpEnabled = Enabled(d, IDC_LAYOUT_LANDSCAPE_ORDER);
      },
      [&](HWND d) {
        // The grid is written as soon as the entry is chosen, before any OK: six pages become 3
        // columns by 2 rows.
        Choose(d, IDC_LAYOUT_PAGES_LIST, 3);  // 6 pages
        seen.orderShownAt6 = Shown(d, IDC_LAYOUT_PORTRAIT_ORDER) && Enabled(d, IDC_LAYOUT_LANDSCAPE_ORDER);
        EXPECT_EQ(P().PagesPerSheet, 6);
        EXPECT_EQ(P().NupColumns, 3);
        EXPECT_EQ(P().NupRows, 2);
      },
      [](HWND d) { Choose(d, IDC_LAYOUT_BORDER_LIST, 2); },
      [](HWND d) { Choose(d, IDC_LAYOUT_PORTRAIT_ORDER, 3); },   // value 8
      [](HWND d) { Choose(d, IDC_LAYOUT_LANDSCAPE_ORDER, 2); },  // value 4
      [](HWND d) {
        // The first edge after "none".
        Choose(d, IDC_LAYOUT_BINDING_LIST, 1);
        EXPECT_TRUE(Enabled(d, IDC_LAYOUT_MARGIN_EDIT));
      },
      [](HWND d) { TypeOver(d, IDC_LAYOUT_MARGIN_EDIT, u"12.5"); },
      [](HWND d) { Click(d, IDOK); },
  };
  ASSERT_EQ(Run(), IDOK);
  EXPECT_TRUE(seen.nupShown);
  EXPECT_FALSE(seen.bookletShown);
  EXPECT_FALSE(seen.posterShown);
  EXPECT_FALSE(seen.orderShownAt1) << "one page per sheet has no page order";
  EXPECT_FALSE(seen.borderEnabledAt1);
  EXPECT_EQ(seen.caption, u"1 Page per Sheet");
  EXPECT_EQ(seen.portraitTwoUp, (std::vector<LONG_PTR>{1, 4}));
  EXPECT_EQ(seen.landscapeTwoUp, (std::vector<LONG_PTR>{2}));
  EXPECT_FALSE(seen.landscapeTwoUpEnabled);
  EXPECT_TRUE(seen.orderShownAt6);
  EXPECT_EQ(P().NupIndex, 3);
  EXPECT_EQ(P().PageBorder, 2);
  // The portrait order is in the low word and the landscape order in the high one: 8 and 4 give
  // 0x40008.
  EXPECT_EQ(P().NupOrder, 0x40008u);
  // The 0x10 bit says that a binding is on; the edge itself is in the bits below it.
  EXPECT_EQ(P().BandAreaNup & 0x10, 0x10);
  EXPECT_EQ(P().BandArea, P().BandAreaNup);
  // 12.5 mm in tenths of a millimetre.
  EXPECT_EQ(P().BandWidthNup, 125);
}

TEST_F(LayoutOptionsTest, CancelPutsBackGridOrderBindingAndMargin) {
  P().LayoutMode = 0;
  P().NupIndex = 2;
  P().PagesPerSheet = 4;
  P().NupColumns = P().NupRows = 2;
  P().NupOrder = 0x10001;
  // A full copy, needed because the dialog changes dm_ while it is open and leaves nothing else to
  // compare with.
  const DriverDevMode before = dm_;
  std::u16string caption;
  g_steps = {
      [&](HWND d) {
        WCHAR text[64] = {};
        GetWindowTextW(d, text, 64);
        caption = text;
      },
      [](HWND d) { Choose(d, IDC_LAYOUT_PAGES_LIST, 6); },
      [](HWND d) { Choose(d, IDC_LAYOUT_PORTRAIT_ORDER, 2); },
      [](HWND d) { Choose(d, IDC_LAYOUT_BINDING_LIST, 1); },
      [](HWND d) { TypeOver(d, IDC_LAYOUT_MARGIN_EDIT, u"20"); },
      [this](HWND d) {
        // The choices have already reached the DEVMODE here, 20 mm as 200, so Cancel has to put
        // old values back and not just drop the new ones.
        EXPECT_EQ(P().NupIndex, 6);
        EXPECT_EQ(P().BandWidth, 200);
        Click(d, IDCANCEL);
      },
  };
  ASSERT_EQ(Run(), IDCANCEL);
  EXPECT_EQ(caption, u"4 Pages per Sheet") << "the caption names the count chosen";
  // Compares by byte position, not by member: the first 200 bytes here and the 12 bytes at 670
  // below. A change to the layout of PrivateDevMode moves other members into these ranges, so the
  // numbers have to be checked with it.
  EXPECT_EQ(std::memcmp(&before.Private, &dm_.Private, 200), 0);
  EXPECT_EQ(std::memcmp(reinterpret_cast<const BYTE*>(&before.Private) + 670,
                        reinterpret_cast<const BYTE*>(&dm_.Private) + 670, 12),
            0);
}

TEST_F(LayoutOptionsTest, BindingEdgesFollowTwoSidedPrintingPunchAndBooklet) {
  struct Case {
    const char* name;
    SHORT duplex;
    DWORD finishing;
    LONG layout;
    // The values expected in the binding list, in its order; 0 is the entry for no binding.
    std::vector<LONG_PTR> items;
  };
  // Edges 1 to 4 are all free for a one-sided job. Short-edge printing leaves 2 and 4, long-edge
  // printing 1 and 3, and a punch only the edge it is on. A booklet replaces them all with its own
  // value 5.
  const Case cases[] = {
      {"one-sided", 1, 0, 0, {0, 1, 2, 3, 4}},
      {"short edge", 3, 0, 0, {0, 2, 4}},
      {"long edge", 2, 0, 0, {0, 1, 3}},
      {"punch on the first edge", 1, 0x10000, 0, {0, 1}},
      {"punch on the other edge", 1, 0x20000, 0, {0, 2}},
      {"booklet", 3, 0, 1, {0, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dm_.Public.dmDuplex = c.duplex;
    P().FinishingFlags = c.finishing;
    P().LayoutMode = c.layout;
    std::vector<LONG_PTR> items;
    g_steps = {[&](HWND d) {
      // The list is filled when the dialog opens, so the first step can read it; Cancel then keeps
      // this case's run from storing choices for the next.
      items = ItemData(d, IDC_LAYOUT_BINDING_LIST);
      Click(d, IDCANCEL);
    }};
    // Replacing the list does not move the index, which still stands behind the previous case's
    // step.
    zdtest::g_step = 0;
    ASSERT_EQ(Run(), IDCANCEL);
    EXPECT_EQ(items, c.items);
  }
}

TEST_F(LayoutOptionsTest, MarginAndOverlapAreCheckedWhileTypingAndAtOk) {
  struct Case {
    const char* name;
    INT measure;
    LONG layout;
    const char16_t* margin;   // nullptr: left as it is (hidden for a poster)
    const char16_t* overlap;  // nullptr: left as it is
    // This can differ from what OK stores: the value kept while typing does not go above 300, even
    // for a text OK will refuse.
    SHORT typed;              // the margin stored while typing
    INT_PTR result;           // IDCANCEL: OK was refused
    SHORT margin_at_ok;
    const char16_t* warning;  // part of the message, nullptr for none
  };
  // The margin ends at 30.0 mm, or 300. In inches 1.18 is 299.72 tenths of a millimetre, which OK
  // stores as 299, while 1.19 is 302.26 and too much. The overlap ends at 20.0 mm. In the refused
  // rows the margin at OK is not compared.
  const Case cases[] = {
      {"inch, 1.18", 1, 0, u"1.18", nullptr, 300, IDOK, 299, nullptr},
      {"mm, 30.0", 0, 0, u"30.0", nullptr, 300, IDOK, 300, nullptr},
      {"mm, 35.0", 0, 0, u"35.0", nullptr, 300, IDCANCEL, 0, u"The binding margin must be a number from\n 0.0 -- 30.0"},
      {"inch, 1.19", 1, 0, u"1.19", nullptr, 300, IDCANCEL, 0, u"0.00 -- 1.18"},
      {"no number", 0, 0, u"1x", nullptr, 0, IDCANCEL, 0, u"The binding margin"},
      {"booklet margin", 0, 1, u"7.5", nullptr, 75, IDOK, 75, nullptr},
      {"overlap 25.0 mm", 0, 2, nullptr, u"25.0", 0, IDCANCEL, 0, u"The overlap must be a number from\n 0.0 -- 20.0"},
      {"overlap no number", 0, 2, nullptr, u"a", 0, IDCANCEL, 0, u"The overlap must be a number from"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformClearRecordedCalls();
    sheet_.MeasureSystem = c.measure;
    P().LayoutMode = c.layout;
    P().PosterFlags |= POSTER_OVERLAP;
    // Earlier rows leave their margins here; at 0, a margin expected at OK must come from this
    // row's typing.
    P().BandWidthNup = P().BandWidthBooklet = 0;
    // Both values have the 0x10 bit, so a binding is on and the margin field accepts typing in
    // either layout.
    P().BandAreaNup = 0x11;
    P().BandAreaBooklet = 0x10;
    P().OverlapWidth = 50;
    SHORT typed = -1;
    // The last step is there for the refused rows, where the dialog is still open after OK and
    // needs Cancel to end. An accepted OK closes it first, so the return value tells the two
    // apart.
    g_steps = {
        [&](HWND d) {
          // A row without a margin still uses up this step; it just does nothing in it.
          if (c.margin) TypeOver(d, IDC_LAYOUT_MARGIN_EDIT, c.margin);
        },
        [&](HWND d) {
          if (c.overlap) TypeOver(d, IDC_POSTER_OVERLAP_EDIT, c.overlap);
        },
        [&](HWND d) {
          // Taken before OK, as OK works the margin out again: for 1.18 inch this is 300 and the
          // final value 299.
          typed = P().BandWidth;
          Click(d, IDOK);
        },
        [](HWND d) { Click(d, IDCANCEL); },
    };
    zdtest::g_step = 0;
    ASSERT_EQ(Run(), c.result);
    EXPECT_EQ(typed, c.typed);
    const std::u16string calls = Recorded();
    if (c.warning) {
      EXPECT_NE(calls.find(c.warning), std::u16string::npos) << platform::ToUtf8(calls);
    } else {
      // An accepted value must bring no message box at all, not just none about the margin.
      EXPECT_EQ(calls.find(u"MessageBoxW"), std::u16string::npos) << platform::ToUtf8(calls);
      // Each layout keeps a margin of its own, so the row's layout decides which one OK has to
      // have filled.
      EXPECT_EQ(c.layout == 1 ? P().BandWidthBooklet : P().BandWidthNup, c.margin_at_ok);
    }
  }
}

TEST_F(LayoutOptionsTest, BookletOptionsAndTheBookletADirectQueueRefuses) {
  P().LayoutMode = 1;
  P().LayoutFlags = 0;
  P().BookletSignature = -1;
  // No binding at the start, which is why the margin field has to open disabled.
  P().BandAreaBooklet = 0;
  struct Seen {
    bool bookletShown, nupShown, marginEnabledBefore, marginEnabledAfter;
    std::u16string firstSignature, twoUpSignature;
  } seen{};
  g_steps = {
      [&](HWND d) {
        seen.bookletShown = Shown(d, IDC_BOOKLET_SIGNATURE_LIST);
        seen.nupShown = Shown(d, IDC_LAYOUT_PAGES_LIST);
        seen.marginEnabledBefore = Enabled(d, IDC_LAYOUT_MARGIN_EDIT);
        WCHAR t[64] = {};
        SendDlgItemMessageW(d, IDC_BOOKLET_SIGNATURE_LIST, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(t));
        seen.firstSignature = t;
      },
      [](HWND d) { Choose(d, IDC_BOOKLET_SIGNATURE_LIST, 2); },
      [&](HWND d) {
        // Two-up doubles the pages of a sheet from 4 to 8, so the entries are worded anew. The
        // index chosen in the step before has to survive that.
        Click(d, IDC_BOOKLET_TWO_UP);
        WCHAR t[64] = {};
        SendDlgItemMessageW(d, IDC_BOOKLET_SIGNATURE_LIST, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(t));
        seen.twoUpSignature = t;
        EXPECT_EQ(SendDlgItemMessageW(d, IDC_BOOKLET_SIGNATURE_LIST, CB_GETCURSEL, 0, 0), 2);
      },
      [](HWND d) { Click(d, IDC_BOOKLET_RIGHT_TO_LEFT); },
      [&](HWND d) {
        CheckDlgButton(d, IDC_BOOKLET_BINDING, BST_CHECKED);
        Click(d, IDC_BOOKLET_BINDING);
        seen.marginEnabledAfter = Enabled(d, IDC_LAYOUT_MARGIN_EDIT);
      },
      [](HWND d) { Click(d, IDOK); },
  };
  ASSERT_EQ(Run(), IDOK);
  EXPECT_TRUE(seen.bookletShown);
  EXPECT_FALSE(seen.nupShown);
  EXPECT_FALSE(seen.marginEnabledBefore);
  EXPECT_TRUE(seen.marginEnabledAfter);
  EXPECT_EQ(seen.firstSignature, u"1 Sheet (4 Pages) per Booklet");
  EXPECT_EQ(seen.twoUpSignature, u"1 Sheet (8 Pages) per Booklet");
  EXPECT_EQ(P().BookletSignature, 2);
  // The flags began at 0, so both bits come from the boxes clicked in this run.
  EXPECT_EQ(P().LayoutFlags, 0x22u);
  // A booklet has no edge to choose: the value is the binding bit alone, and the common BandArea
  // receives the same.
  EXPECT_EQ(P().BandAreaBooklet, 0x10);
  EXPECT_EQ(P().BandArea, 0x10);

  // A queue that takes RAW data only prints no booklet: the dialog opens
  // on pages per sheet.
  PRINTER_INFO_2W* info = GetPrinterInfo2(sheet_.PrinterHandle);
  ASSERT_NE(info, nullptr);
  // Added to the attributes just read, because SetPrinterW at level 2 writes the whole structure
  // back and would otherwise lose the others.
  info->Attributes |= PRINTER_ATTRIBUTE_RAW_ONLY;
  ASSERT_TRUE(SetPrinterW(sheet_.PrinterHandle, 2, reinterpret_cast<LPBYTE>(info), 0));
  // The caller owns the buffer and frees it once SetPrinterW has read it.
  GlobalFree(info);
  // The first run opened on the booklet, so seeing the pages list now is the effect of the queue's
  // new attribute.
  bool nupShown = false;
  g_steps = {[&](HWND d) {
    nupShown = Shown(d, IDC_LAYOUT_PAGES_LIST);
    Click(d, IDCANCEL);
  }};
  zdtest::g_step = 0;
  ASSERT_EQ(Run(), IDCANCEL);
  EXPECT_TRUE(nupShown);
}

TEST_F(LayoutOptionsTest, PosterSizeMarksColourAndCustomGrid) {
  P().LayoutMode = 2;
  P().PosterSize = 0;
  // A fixed poster size has a tile count; choosing the custom grid turns it into -1, as checked at
  // the end.
  P().PosterTiles = 2;
  P().PosterFlags = POSTER_DIRECTION_PORTRAIT;
  P().PosterColumns = P().PosterRows = 2;
  P().RegistMarkColor = 0;
  struct Seen {
    // Starts as true because the check wants false: only the step in the grid dialog can clear it.
    bool gridButtonBefore, gridButtonAfter, colourButton, radiosWhileAuto = true;
  } seen{};
  g_steps = {
      [&](HWND d) {
        seen.gridButtonBefore = Enabled(d, IDC_POSTER_GRID_BUTTON);
        EXPECT_FALSE(Shown(d, IDC_LAYOUT_MARGIN_EDIT));
      },
      [&](HWND d) {
        // Entry 3 is the custom grid, the one that makes the button for the grid dialog available.
        Choose(d, IDC_POSTER_SIZE_LIST, 3);
        seen.gridButtonAfter = Enabled(d, IDC_POSTER_GRID_BUTTON);
      },
      [&](HWND d) {
        Click(d, IDC_POSTER_MARKS);
        seen.colourButton = Enabled(d, IDC_POSTER_MARK_COLOR);
      },
      // The colour chooser: cancelled first, then a colour chosen.
      [](HWND d) { Click(d, IDC_POSTER_MARK_COLOR); },
      [this](HWND d) {
        // No answer was queued for the first chooser, so it counted as cancelled and the colour
        // must still be 0.
        EXPECT_EQ(P().RegistMarkColor, 0);
        // Queued before the click, since the chooser takes its answer while the click is being
        // handled.
        PlatformQueueAnswer(PLATFORM_ANSWER_COLOR, RGB(0, 0, 255), nullptr);
        Click(d, IDC_POSTER_MARK_COLOR);
      },
      // The grid dialog: columns and the automatic direction, cancelled.
      [](HWND d) { PostClick(d, IDC_POSTER_GRID_BUTTON); },
      [&](HWND g) {
        // The automatic direction decides between portrait and landscape itself, so both radios
        // have to be disabled.
        Click(g, IDC_POSTER_AUTO_DIRECTION);
        seen.radiosWhileAuto = Enabled(g, IDC_POSTER_PORTRAIT) || Enabled(g, IDC_POSTER_LANDSCAPE);
        // The entries count from one column, so index 3 means 4 columns, stored at once and undone
        // by the Cancel in the next step.
        Choose(g, IDC_POSTER_COLUMNS, 3);
        EXPECT_EQ(P().PosterColumns, 4);
        EXPECT_TRUE(P().PosterFlags & POSTER_DIRECTION_AUTO);
      },
      [](HWND g) { Click(g, IDCANCEL); },
      // Again: the rows and landscape sheets, kept with OK.
      [this](HWND d) {
        // Back in the outer dialog: the grid dialog's Cancel has restored its own values, while
        // the outer one stays open with its other changes.
        EXPECT_EQ(P().PosterColumns, 2);
        EXPECT_FALSE(P().PosterFlags & POSTER_DIRECTION_AUTO);
        PostClick(d, IDC_POSTER_GRID_BUTTON);
      },
      [](HWND g) {
        // Index 2 means 3 rows. The columns are not touched this time and stay at the restored 2.
        Choose(g, IDC_POSTER_ROWS, 2);
        Click(g, IDC_POSTER_LANDSCAPE);
      },
      [](HWND g) { Click(g, IDOK); },
      [](HWND d) { Click(d, IDOK); },
  };
  ASSERT_EQ(Run(), IDOK);
  EXPECT_FALSE(seen.gridButtonBefore);
  EXPECT_TRUE(seen.gridButtonAfter);
  EXPECT_TRUE(seen.colourButton);
  EXPECT_FALSE(seen.radiosWhileAuto);
  EXPECT_EQ(P().PosterSize, 3);
  EXPECT_EQ(P().PosterTiles, -1);
  EXPECT_EQ(P().PosterRows, 3);
  EXPECT_EQ(P().PosterColumns, 2);
  // Landscape has no bit of its own here: it shows as neither the portrait nor the automatic bit,
  // which leaves only the registration marks.
  EXPECT_EQ(P().PosterFlags, static_cast<DWORD>(POSTER_REGIST_MARKS));
  EXPECT_EQ(P().RegistMarkColor, static_cast<LONG>(RGB(0, 0, 255)));
  const std::u16string calls = Recorded();
  // The trace of the first chooser. The unchanged colour alone would not prove that it had come
  // up.
  EXPECT_NE(calls.find(u"ChooseColorW 0x0|0x3 -> cancel"), std::u16string::npos) << platform::ToUtf8(calls);
}

TEST_F(LayoutOptionsTest, SpinButtonsStepTheLengthsAndWrapAtTheirLimits) {
  struct Case {
    INT measure;
    int spin, edit;
    const char16_t* text;
    WORD code;
    const char16_t* shown;
  };
  // A step is 0.1 mm or 0.01 inch. Going up from the limit gives zero and going down from zero
  // gives the limit: 30.0 mm or 1.18 inch for the margin, 0.79 inch for the overlap. The page and
  // thumb codes move by one step like the line codes, the thumb code at position 0 upwards.
  const Case cases[] = {
      {0, IDC_LAYOUT_MARGIN_SPIN, IDC_LAYOUT_MARGIN_EDIT, u"12.5", SB_LINEUP, u"12.6"},
      {0, IDC_LAYOUT_MARGIN_SPIN, IDC_LAYOUT_MARGIN_EDIT, u"30.0", SB_LINEUP, u"0.0"},
      {0, IDC_LAYOUT_MARGIN_SPIN, IDC_LAYOUT_MARGIN_EDIT, u"0", SB_LINEDOWN, u"30.0"},
      {1, IDC_LAYOUT_MARGIN_SPIN, IDC_LAYOUT_MARGIN_EDIT, u"0", SB_PAGEDOWN, u"1.18"},
      {1, IDC_POSTER_OVERLAP_SPIN, IDC_POSTER_OVERLAP_EDIT, u"0.79", SB_LINEUP, u"0.00"},
      {0, IDC_POSTER_OVERLAP_SPIN, IDC_POSTER_OVERLAP_EDIT, u"5.0", SB_THUMBPOSITION, u"5.1"},
  };
  // The overlap rows run in this mode too: their controls are hidden then, but they still hold
  // text and answer the spin.
  P().LayoutMode = 0;
  P().BandAreaNup = 0x11;
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.text));
    sheet_.MeasureSystem = c.measure;
    std::u16string shown;
    g_steps = {[&](HWND d) {
      SetDlgItemTextW(d, c.edit, c.text);
      // The message names its spin only through the window in lParam, and that is how the dialog
      // finds the edit to change.
      SendMessageW(d, WM_VSCROLL, MAKEWPARAM(c.code, 0), reinterpret_cast<LPARAM>(GetDlgItem(d, c.spin)));
      // Read before Cancel, as the edit is gone once the dialog has closed.
      shown = Text(d, c.edit);
      Click(d, IDCANCEL);
    }};
    zdtest::g_step = 0;
    ASSERT_EQ(Run(), IDCANCEL);
    EXPECT_EQ(shown, c.shown);
  }
}

}  // namespace
