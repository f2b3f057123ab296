// Whether the job-information watermark is on, as its library answers, and
// the refusal of RAW jobs while it is.
#include "ui/document_events_internal.h"

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/system/files.h"
#include "platform/system/module.h"
#include "platform/window/common_dialogs.h"
#include "platform/window/dialog.h"
#include "settings/capability_file.h"
#include "settings/spooler_info.h"

namespace docevents {

// Cancels a RAW print job while the printer's watermark library reports the watermark as on. The
// state is -1 when the library has no path, is absent or does not load, and 1 or 0 when its export
// answers. If the export is lacking, the caller's missingExport is returned; RefuseRawJob passes
// 1, so such a library counts as on.
int JobInfoWatermarkState(HANDLE printer, const PRINTER_INFO_2W* info, int missingExport) {
  WCHAR path[MAX_PATH];
  GetJobInfoWmkLibrary(printer, info->pDriverName, path, MAX_PATH);
  if (!path[0] || !FileExists(path)) return -1;
  HMODULE lib = LoadLibraryW(path);
  if (!lib) return -1;
  typedef int(WINAPI * IsOnProc)(LPCWSTR);
  auto isOn = reinterpret_cast<IsOnProc>(GetProcAddress(lib, "JobInfoWMK_IsJobInfoWMK_ONW"));
  int state = missingExport;
  if (isOn) state = isOn(info->pPrinterName) != 0 ? 1 : 0;
  FreeLibrary(lib);
  return state;
}

void RefuseRawJob(HANDLE printer, HDC hdc, const PRINTER_INFO_2W* info, DWORD eventJob, LPCWSTR modelName) {
  DWORD needed = 0;
  // This first call has no buffer and serves to learn the size needed.
  GetJobW(printer, eventJob, 2, nullptr, 0, &needed);
  if (needed) {
    HGLOBAL block = GlobalAlloc(GPTR, needed);
    if (block && GetJobW(printer, eventJob, 2, static_cast<LPBYTE>(static_cast<void*>(block)), needed, &needed)) {
      const auto* job = static_cast<const JOB_INFO_2W*>(static_cast<void*>(block));
      // The datatype comparison ignores case, so "raw" matches too. pDatatype points into the
      // block, which must therefore outlive this test.
      if (JobInfoWatermarkState(printer, info, 1) == 1 && job->pDatatype && lstrcmpiW(job->pDatatype, u"RAW") == 0) {
        // The document is aborted before the message, because the box waits for the user.
        AbortDoc(hdc);
        ShowRawWatermarkMessage(modelName);
      }
    }
    if (block) GlobalFree(block);
  }
}

}  // namespace docevents

using namespace docevents;

void ShowRawWatermarkMessage(LPCWSTR modelName) {
  HMODULE strings = OpenStringLibrary(modelName);
  WCHAR caption[kCaptionChars], text[kMessageChars];
  LoadText(strings, IDS_PRINT_CAPTION, caption, kCaptionChars);
  LoadText(strings, IDS_RAW_WATERMARK, text, kMessageChars);
  MessageBoxW(nullptr, text, caption, MB_ICONWARNING);
  CloseLibrary(strings);
}
