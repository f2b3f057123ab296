// The sheet the font substitution, advanced options and About dialog tests
// open their dialogs on: a SheetContext of a sample printer (the working
// DEVMODE, the model's caps and device font table, the libraries), a frame
// window as the dialogs' owner and the idle hook that plays the steps of
// dialog_fixture.h into the modal dialog.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/window/common_dialogs.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"
#include "settings/capability_lookups.h"
#include "settings/font_substitution.h"
#include "settings/model_database.h"
#include "settings/resource_libraries.h"
#include "tests/settings/ui_printer_fixture.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/controls/custom_controls.h"
#include "ui/controls/group_defaults.h"
#include "ui/controls/handle_list.h"
#include "ui/controls/sheet_context.h"

namespace zdtest {

class MiscSheetTest : public UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    if (HasFatalFailure()) return;
    Attach();
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ZdTestMiscSheet";
    RegisterClassW(&wc);
    frame_ = CreateWindowExW(0, u"ZdTestMiscSheet", u"", WS_POPUP | WS_VISIBLE, 0, 0, 640, 600, nullptr, nullptr,
                             nullptr, nullptr);
    RegisterCustomControls(nullptr);
    PlatformClearAnswers();
    PlatformClearRecordedCalls();
    PlatformSetIdleHook(PlaySteps, nullptr);
  }
  void TearDown() override {
    PlatformSetIdleHook(nullptr, nullptr);
    ClearSteps();
    FreeSheet();
    if (frame_) DestroyWindow(frame_);
    UiPrinterTest::TearDown();
  }
  // A sheet of the printer, with its device font table when the model has
  // resident fonts (the list itself is left to the test).
  SheetContext* MakeSheet(const char16_t* printer) {
    FreeSheet();
    sheet_ = static_cast<SheetContext*>(std::calloc(1, sizeof(SheetContext)));
    sheet_->WorkingDevMode = Default(printer);
    sheet_->DevMode = &sheet_->WorkingDevMode.Public;
    sheet_->PrivateDm = &sheet_->WorkingDevMode.Private;
    sheet_->MayEdit = 1;
    sheet_->PrinterHandle = Open(printer);
    const ModelCaps* caps = GetModelCaps(printer);
    EXPECT_NE(caps, nullptr);
    if (caps) sheet_->Caps = *caps;
    sheet_->FontSubstList = &sheet_->FontSubstListHead;
    HandleListInit(sheet_->FontSubstList, sizeof(FontSubstEntry));
    if (sheet_->Caps.modelFeatures & MODEL_FEATURE_RESIDENT_FONT)
      sheet_->DeviceFontTable = LoadFontSubstitutions(sheet_->PrinterHandle, FindModelRecord(printer));
    OpenSheetLibraries(*sheet_);
    return sheet_;
  }
  void FreeSheet() {
    if (!sheet_) return;
    if (sheet_->FontSubstListHead.count) HandleListFreeAll(&sheet_->FontSubstListHead);
    FreeFontSubstitutions(sheet_->DeviceFontTable);
    if (sheet_->StringLib) FreeResourceLibrary(sheet_->StringLib);
    if (sheet_->DialogLib) FreeResourceLibrary(sheet_->DialogLib);
    std::free(sheet_);
    sheet_ = nullptr;
  }
  // Opens the dialog and plays the steps into it (each step once).
  INT_PTR Run(UINT templateId, DLGPROC proc) {
    g_step = 0;
    return ResourceDialogBox(sheet_->DialogLib, templateId, frame_, proc, reinterpret_cast<LPARAM>(sheet_));
  }
  static std::u16string Recorded() {
    WCHAR buf[16384] = {};
    PlatformGetRecordedCalls(buf, 16384);
    return buf;
  }
  static bool Checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
  static bool Shown(HWND d, int id) { return (GetWindowLongW(GetDlgItem(d, id), GWL_STYLE) & WS_VISIBLE) != 0; }
  static bool Enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != FALSE; }

  SheetContext* sheet_ = nullptr;
  HWND frame_ = nullptr;
};

}  // namespace zdtest
