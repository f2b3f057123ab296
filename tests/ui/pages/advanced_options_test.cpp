// The advanced options dialog (template 1201) on the working DEVMODE: the
// controls from the DEVMODE, copies committed only by OK, the HbrMode and
// density rules, the sliders, the service check box that needs Ctrl, Alt
// and Shift; the About dialog's texts and logo; and the Job Options page's
// buttons that open the advanced options and font substitution dialogs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/window/paint.h"

#include "platform/window/controls.h"
#include "platform/window/propsheet.h"
#include "tests/ui/misc_sheet_fixture.h"
#include "ui/pages/about_dialog.h"
#include "ui/pages/advanced_options.h"
#include "ui/pages/font_substitution_dialog.h"
#include "ui/pages/job_options_page.h"
#include "resources/dialog_ids.h"

namespace {

using zdtest::Click;
using zdtest::g_steps;
using zdtest::kCl4100;
using zdtest::Text;

class AdvancedOptionsTest : public zdtest::MiscSheetTest {
 protected:
  void SetUp() override {
    MiscSheetTest::SetUp();
    if (HasFatalFailure()) return;
    MakeSheet(kCl4100);
    pd_ = sheet_->PrivateDm;
  }
  void Scroll(HWND d, int id, WORD code, WORD thumb = 0) {
    SendMessageW(d, WM_HSCROLL, MAKEWPARAM(code, thumb), reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
  }
  // Holds or lets go of the keys, as the keyboard does.
  void Keys(bool down) {
    for (UINT vk : {VK_CONTROL, VK_MENU, VK_SHIFT})
      PostMessageW(frame_, down ? WM_KEYDOWN : WM_KEYUP, vk, 0);
    PlatformPumpMessages();
  }
  PrivateDevMode* pd_ = nullptr;
};

TEST_F(AdvancedOptionsTest, ChecksWorkOnCopiesThatOnlyOkCommits) {
  pd_->DetailFlags = DETAIL_SPOOL_EMF | DETAIL_ADJ_LINE;
  pd_->RenderFlags = 0x3;
  pd_->OverPrint = 0;
  pd_->HbrModeCopy = 1;
  const DEVMODEW before = *sheet_->DevMode;
  const PrivateDevMode privateBefore = *pd_;
  auto tick = [&](HWND d) {
    // 0x8000 shows inverted; 0x8 as it is; the matte box needs MKK.
    EXPECT_FALSE(Checked(d, IDC_ADV_SPOOL_EMF));
    EXPECT_TRUE(Checked(d, IDC_ADV_ADJUST_LINE));
    EXPECT_FALSE(Shown(d, IDC_ADV_MATTE));
    EXPECT_FALSE(Shown(d, IDC_ADV_DETAIL_2));
    EXPECT_FALSE(Shown(d, IDC_ADV_DETAIL_VALUE));
    for (int id : {IDC_ADV_SPOOL_EMF, IDC_ADV_ADJUST_LINE, IDC_ADV_OVERPRINT, IDC_ADV_HBR, IDC_ADV_ROP_MULTICOLOR})
      Click(d, id);
    EXPECT_TRUE(Checked(d, IDC_ADV_SPOOL_EMF));
    EXPECT_FALSE(Checked(d, IDC_ADV_ADJUST_LINE));
  };
  g_steps = {[&](HWND d) {
    tick(d);
    Click(d, IDCANCEL);
  }};
  EXPECT_EQ(Run(IDD_ADVANCED_OPTIONS, AdvancedDlgProc), IDCANCEL);
  EXPECT_EQ(std::memcmp(pd_, &privateBefore, sizeof privateBefore), 0);
  EXPECT_EQ(std::memcmp(sheet_->DevMode, &before, sizeof before), 0);

  // OK on a 1200 dpi quality in print mode 1: HbrMode is twice the choice.
  pd_->PrintMode = 1;
  sheet_->DevMode->dmPrintQuality = 1200;
  pd_->Collate = 1;
  sheet_->DevMode->dmFields &= ~static_cast<DWORD>(DM_COLLATE);
  g_steps = {[&](HWND d) {
    tick(d);
    Click(d, IDOK);
  }};
  EXPECT_EQ(Run(IDD_ADVANCED_OPTIONS, AdvancedDlgProc), IDOK);
  EXPECT_EQ(pd_->DetailFlags, 0);
  EXPECT_EQ(pd_->OverPrint, 1);
  EXPECT_EQ(pd_->RenderFlags, 0x103);
  EXPECT_EQ(pd_->HbrModeCopy, 2);
  ASSERT_EQ(GetQualityResolution(&sheet_->Caps, 1200), 1200);
  EXPECT_EQ(pd_->HbrMode, 4);
  EXPECT_TRUE(sheet_->DevMode->dmFields & DM_COLLATE);
  EXPECT_EQ(sheet_->DevMode->dmCollate, 1);
}

TEST_F(AdvancedOptionsTest, DensityAndSliders) {
  // Density off at level 3: unchecked, the slider at position 2, disabled.
  pd_->PrintDensity = -3;
  pd_->ImageThinOut = 50;
  pd_->TonerSave = 0;
  g_steps = {[&](HWND d) {
    EXPECT_FALSE(Checked(d, IDC_ADV_DENSITY_ON));
    EXPECT_EQ(SendDlgItemMessageW(d, IDC_ADV_DENSITY_SLIDER, TBM_GETPOS, 0, 0), 2);
    EXPECT_FALSE(Enabled(d, IDC_ADV_DENSITY_SLIDER));
    EXPECT_EQ(SendDlgItemMessageW(d, IDC_ADV_THIN_SLIDER, TBM_GETPOS, 0, 0), 1);
    EXPECT_EQ(Text(d, IDC_ADV_THIN_VALUE), u"50");
    Click(d, IDC_ADV_DENSITY_ON);
    EXPECT_TRUE(Enabled(d, IDC_ADV_DENSITY_SLIDER));
    // The thinning and toner sliders write the DEVMODE when they stop.
    Scroll(d, IDC_ADV_THIN_SLIDER, SB_LEFT);
    Scroll(d, IDC_ADV_THIN_SLIDER, SB_ENDSCROLL);
    EXPECT_EQ(pd_->ImageThinOut, 50);  // a trackbar's position is its own
    SendDlgItemMessageW(d, IDC_ADV_THIN_SLIDER, TBM_SETPOS, TRUE, 3);
    Scroll(d, IDC_ADV_THIN_SLIDER, SB_ENDSCROLL);
    EXPECT_EQ(pd_->ImageThinOut, 100);
    EXPECT_EQ(Text(d, IDC_ADV_THIN_VALUE), u"100");
    SendDlgItemMessageW(d, IDC_ADV_TONER_SLIDER, TBM_SETPOS, TRUE, 9);
    Scroll(d, IDC_ADV_TONER_SLIDER, SB_ENDSCROLL);
    EXPECT_EQ(pd_->TonerSave, 2);
    Click(d, IDOK);
  }};
  EXPECT_EQ(Run(IDD_ADVANCED_OPTIONS, AdvancedDlgProc), IDOK);
  EXPECT_EQ(pd_->PrintDensity, 3);
  // Cancel keeps what the sliders wrote, drops the density copy.
  g_steps = {[&](HWND d) {
    SendDlgItemMessageW(d, IDC_ADV_DENSITY_SLIDER, TBM_SETPOS, TRUE, 4);
    Scroll(d, IDC_ADV_DENSITY_SLIDER, SB_ENDSCROLL);
    SendDlgItemMessageW(d, IDC_ADV_THIN_SLIDER, TBM_SETPOS, TRUE, 0);
    Scroll(d, IDC_ADV_THIN_SLIDER, SB_ENDSCROLL);
    Click(d, IDCANCEL);
  }};
  Run(IDD_ADVANCED_OPTIONS, AdvancedDlgProc);
  EXPECT_EQ(pd_->PrintDensity, 3);
  EXPECT_EQ(pd_->ImageThinOut, 33);
}

TEST_F(AdvancedOptionsTest, DefaultTakesTheModelsValuesIntoTheCopies) {
  const ModelDefaults* d = FindModelDefaults(kCl4100);
  ASSERT_NE(d, nullptr);
  pd_->DetailFlags = 0xFFFF;
  pd_->ImageThinOut = 33;
  g_steps = {[&](HWND dlg) {
    Click(dlg, IDC_DEFAULTS);
    EXPECT_EQ(pd_->ImageThinOut, d->imageThinOut);  // at once
    EXPECT_EQ(pd_->DetailFlags, 0xFFFF);             // the copy waits for OK
    Click(dlg, IDOK);
  }};
  Run(IDD_ADVANCED_OPTIONS, AdvancedDlgProc);
  WORD want = 0;
  if (d->driverExpand) want |= DETAIL_DRIVER_EXPAND;
  if (d->adjustLine) want |= DETAIL_ADJ_LINE;
  if (d->apCollate) want |= DETAIL_AP_COLLATE;
  if (d->maintenanceCycle) want |= DETAIL_MAINTENANCE_CYCLE;
  if (d->tiff) want |= DETAIL_TIFF;
  if (d->spoolEmf) want |= DETAIL_SPOOL_EMF;
  EXPECT_EQ(pd_->DetailFlags, want);
  EXPECT_EQ(pd_->HbrModeCopy, 1);
  EXPECT_EQ(pd_->PrintDensity, d->printDensity);
}

TEST_F(AdvancedOptionsTest, TheServiceBoxNeedsCtrlAltAndShift) {
  g_steps = {[&](HWND d) {
    EXPECT_TRUE(Shown(d, IDC_ADV_DETAIL_2));
    EXPECT_TRUE(Enabled(d, IDC_ADV_DETAIL_2));
    Click(d, IDC_ADV_DETAIL_2);
    Click(d, IDOK);
  }};
  Keys(true);
  Run(IDD_ADVANCED_OPTIONS, AdvancedDlgProc);
  Keys(false);
  EXPECT_TRUE(pd_->DetailFlags & 0x2);
}

TEST_F(AdvancedOptionsTest, AboutShowsTheTextsAndTheLogo) {
  for (int logo : {1, -1}) {
    sheet_->Caps.logo = logo;
    g_steps = {[&](HWND d) {
      EXPECT_EQ(Text(d, IDC_ABOUT_MODEL), u"Printer model: VEK CL4100 QC");
      EXPECT_EQ(Text(d, IDC_ABOUT_VERSION).rfind(u"VEK ZDHK Printer Driver", 0), 0u);
      EXPECT_FALSE(Text(d, IDC_ABOUT_NOTICE).empty());
      EXPECT_EQ(Shown(d, IDC_ABOUT_LOGO), logo != -1);
      // The controls are drawn (the model line's and the button's text).
      LONG w = 0, h = 0;
      BYTE* px = nullptr;
      ASSERT_TRUE(PlatformWindowPixels(d, &w, &h, &px));
      RECT r{};
      GetWindowRect(GetDlgItem(d, IDC_ABOUT_MODEL), &r);
      RECT frame{};
      GetWindowRect(d, &frame);
      size_t dark = 0;
      for (LONG y = r.top - frame.top; y < r.bottom - frame.top && y < h; ++y)
        for (LONG x = r.left - frame.left; x < r.right - frame.left && x < w; ++x)
          dark += px[(y * w + x) * 3] < 100;
      std::free(px);
      EXPECT_GT(dark, 20u);
      Click(d, IDOK);
    }};
    EXPECT_EQ(Run(IDD_ABOUT, AboutDlgProc), IDOK);
  }
}

TEST_F(AdvancedOptionsTest, TheJobOptionsPageOpensTheDialogs) {
  LPCDLGTEMPLATEW t = FindDialogTemplate(sheet_->DialogLib, 200, FindResourceLibrarySlot(sheet_->DialogLib));
  ASSERT_NE(t, nullptr);
  PROPSHEETPAGEW psp{};
  psp.dwSize = sizeof psp;
  psp.lParam = reinterpret_cast<LPARAM>(sheet_);
  HWND page = CreateDialogIndirectParamW(nullptr, t, frame_, JobOptionDlgProc, reinterpret_cast<LPARAM>(&psp));
  ASSERT_NE(page, nullptr);
  struct Case {
    int button, control;
  } const cases[] = {{262, IDC_ADV_DENSITY_SLIDER}, {441, IDC_FONT_DEVICE_LIST}};
  for (const Case& c : cases) {
    bool opened = false;
    zdtest::g_step = 0;
    g_steps = {[&](HWND d) {
      opened = GetDlgItem(d, c.control) != nullptr;
      Click(d, IDOK);
    }};
    Click(page, c.button);
    EXPECT_TRUE(opened) << c.button;
  }
  DestroyWindow(page);
}

}  // namespace
