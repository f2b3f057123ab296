// Modal dialogs that end during WM_INITDIALOG or are left open: EndDialog's
// result, nesting, the scripted answer.
#include "platform/window/dialog.h"

#include <gtest/gtest.h>

#include "platform/base/errors.h"

namespace {

// Runs modal dialogs whose procedure does all its work inside WM_INITDIALOG, and checks what
// DialogBoxIndirectParamW returns. Each test fills a record, passes its address as the init
// parameter, and the procedure reads its orders from it and writes back what it saw. A dialog that
// is not ended there gets its answer from a process-wide script, or fails when none is set.
struct Seen {
  int initCalls = 0;
  LPARAM param = 0;
  HWND hwnd = nullptr;
  INT_PTR endWith = 0;
  bool end = true;
  bool endTwice = false;
  bool nested = false;
  INT_PTR nestedResult = 0;
};

// A template without items: the head, then no menu, the dialog class and an
// empty title.
#pragma pack(push, 2)
struct BareTemplate {
  // The three words must follow the head directly, because callers get only the head's address and
  // the template is read on from there.
  DLGTEMPLATE head;
  WORD menu, cls, title;
};
#pragma pack(pop)
const BareTemplate kBare = {{0x80C00080, 0, 0, 0, 0, 100, 80}, 0, 0, 0};
const DLGTEMPLATE& kTemplate = kBare.head;

INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // With no items in the template there is no control to take the focus, so wParam is 0.
  if (message != WM_INITDIALOG || wParam != 0) return FALSE;
  Seen* seen = reinterpret_cast<Seen*>(lParam);
  ++seen->initCalls;
  seen->param = lParam;
  seen->hwnd = hwnd;
  if (seen->nested) {
    Seen inner;
    inner.endWith = 42;
    // Runs this procedure again with its own record. inner.nested is false, so the nesting stops
    // at one level, and 42 must come back before the outer dialog ends.
    seen->nestedResult = DialogBoxIndirectParamW(nullptr, &kTemplate, hwnd, Proc, reinterpret_cast<LPARAM>(&inner));
  }
  if (seen->endTwice) EndDialog(hwnd, 99);
  if (seen->end) EndDialog(hwnd, seen->endWith);
  return TRUE;
}

class DialogTest : public ::testing::Test {
 protected:
  // The script outlives a test, so it is withdrawn here.
  void TearDown() override { PlatformSetDialogResult(FALSE, 0); }
};

TEST_F(DialogTest, AnswersWhatTheProcedurePassesToEndDialog) {
  Seen seen;
  seen.endWith = IDOK;
  seen.endTwice = true;  // the last EndDialog wins
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(0x12340000);
  EXPECT_EQ(DialogBoxIndirectParamW(instance, &kTemplate, nullptr, Proc, reinterpret_cast<LPARAM>(&seen)), IDOK);
  EXPECT_EQ(seen.initCalls, 1);
  EXPECT_EQ(seen.param, reinterpret_cast<LPARAM>(&seen));
  HINSTANCE lastInstance = nullptr;
  LPCDLGTEMPLATEW lastTemplate = nullptr;
  ASSERT_TRUE(PlatformGetLastDialog(&lastInstance, &lastTemplate));
  EXPECT_EQ(lastInstance, instance);
  EXPECT_EQ(lastTemplate, &kTemplate);
  // The dialog is over: its handle ends nothing any more.
  SetLastError(0);
  EXPECT_FALSE(EndDialog(seen.hwnd, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(DialogTest, NestedDialogsKeepTheirOwnResults) {
  Seen seen;
  seen.nested = true;
  seen.endWith = IDCANCEL;
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &kTemplate, nullptr, Proc, reinterpret_cast<LPARAM>(&seen)), IDCANCEL);
  EXPECT_EQ(seen.nestedResult, 42);
}

TEST_F(DialogTest, OpenDialogAnswersTheScriptOrFails) {
  Seen seen;
  seen.end = false;
  SetLastError(0);
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &kTemplate, nullptr, Proc, reinterpret_cast<LPARAM>(&seen)), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  PlatformSetDialogResult(TRUE, 5);
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &kTemplate, nullptr, Proc, reinterpret_cast<LPARAM>(&seen)), 5);
  // The script answers even without a procedure.
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &kTemplate, nullptr, nullptr, 0), 5);
  // EndDialog still wins over the script.
  seen.end = true;
  seen.endWith = 3;
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &kTemplate, nullptr, Proc, reinterpret_cast<LPARAM>(&seen)), 3);
  SetLastError(0);
  // The script still says 5, but a null template is refused first.
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, nullptr, nullptr, Proc, reinterpret_cast<LPARAM>(&seen)), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The first, second and fourth calls reached Proc; the others had no procedure or no template.
  EXPECT_EQ(seen.initCalls, 3);
}

}  // namespace
