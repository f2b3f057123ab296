// The print-time job name question: the job details dialog of the print
// path, asked when a document starts (or its copies change) on a job type
// that asks at print time.
#include "ui/document_events_internal.h"

#include <string.h>

#include "platform/base/memory.h"
#include "platform/gdi/dc_draw.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/system.h"
#include "platform/window/window.h"
#include "settings/process_lock.h"
#include "settings/resource_libraries.h"
#include "ui/pages/job_details.h"
#include "ui/controls/sheet_context.h"

namespace docevents {

namespace {

// Asks for a job name by running the job details dialog on a temporary SheetContext that holds its
// own copy of the job's DEVMODE. Only the name is copied back from it, and the prompt bit is
// cleared on the way, even if the dialog cannot be shown. This counter is raised under the process
// lock with each call.
DWORD g_prompts = 0;

}  // namespace

DWORD CountPrompts() { return g_prompts; }

}  // namespace docevents

using namespace docevents;

void PromptJobNameAtPrint(HDC hdc, DriverDevMode* devmode, DWORD repeat) {
  {
    // The inner scope drops the lock before the modal dialog opens; otherwise it would be held
    // until the user answers.
    ProcessLockHolder lock;
    ++g_prompts;
  }
  HGLOBAL block = GlobalAlloc(GHND, sizeof(SheetContext));
  auto* sheet = static_cast<SheetContext*>(GlobalLock(block));
  if (!sheet) {
    if (block) GlobalFree(block);
    devmode->Private.JobTypeOption &= ~JOBF_PROMPT_AT_PRINT;
    return;
  }
  sheet->Block = block;
  const LPCWSTR model = devmode->Private.DriverName;
  sheet->StringLib = OpenStringLibrary(model);
  sheet->DialogLib = OpenDialogLibrary(model);
  if (!sheet->DialogLib) sheet->DialogLib = sheet->StringLib;
  // Cleared before the DEVMODE is copied, so the sheet's copy and the one the caller passes to
  // ResetDCW both no longer ask.
  devmode->Private.JobTypeOption &= ~JOBF_PROMPT_AT_PRINT;
  sheet->IncomingDevMode = *devmode;
  sheet->DevMode = &sheet->IncomingDevMode.Public;
  sheet->PrivateDm = &sheet->IncomingDevMode.Private;
  sheet->MayEdit = 0;
  sheet->ModuleInstance = GetDriverModule();
  LOGFONTW font;
  memset(&font, 0, sizeof font);
  if (SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0))
    sheet->DialogFont = CreateFontIndirectW(&font);
  HGDIOBJ old = sheet->DialogFont ? SelectObject(hdc, sheet->DialogFont) : nullptr;
  InitCommonControls();
  // The previous name is the one from before the first question. If "Plan" was answered with
  // "Plan-A", a repeat offers "Plan" again.
  if (repeat == 1)
    memcpy(sheet->PrivateDm->JobName, devmode->Private.JobNamePrevious, sizeof devmode->Private.JobName);
  else
    memcpy(devmode->Private.JobNamePrevious, devmode->Private.JobName, sizeof devmode->Private.JobName);
  if (sheet->DialogLib)
    ResourceDialogBox(sheet->DialogLib, IDD_JOB_DETAILS_PRINT, GetActiveWindow(), JobDetailsDlgProc,
                      reinterpret_cast<LPARAM>(sheet));
  memcpy(devmode->Private.JobName, sheet->PrivateDm->JobName, sizeof devmode->Private.JobName);
  // The font has to leave the DC before it is deleted.
  if (old) SelectObject(hdc, old);
  if (sheet->DialogFont) DeleteObject(sheet->DialogFont);
  // Both handles may be the same library, which must be closed only once.
  if (sheet->DialogLib != sheet->StringLib) CloseLibrary(sheet->DialogLib);
  CloseLibrary(sheet->StringLib);
  GlobalUnlock(block);
  GlobalFree(block);
}
