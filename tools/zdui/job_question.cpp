// zdui --job-question (see job_question.h).
#include "tools/zdui/job_question.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/window/dialog.h"
#include "platform/window/propsheet.h"
#include "interfaces/private_devmode.h"
#include "tools/common/printer_setup.h"

// Starts a document whose DEVMODE asks for the job name at print time, and finds out whether the
// question came up by comparing the last dialog template the platform recorded before and after
// StartDocW. The return value tells whether the document started; the answer itself goes to asked,
// which is false on every early return.
bool RunJobQuestion(HANDLE printer, LPWSTR printerName, bool* asked) {
  *asked = false;
  LONG size = DocumentPropertiesW(nullptr, printer, printerName, nullptr, nullptr, 0);
  // The cast below reaches into the driver's private part, so a smaller DEVMODE is refused first.
  if (size < static_cast<LONG>(sizeof(DriverDevMode))) return false;
  std::vector<BYTE> bytes(static_cast<size_t>(size));
  auto* dm = reinterpret_cast<DriverDevMode*>(bytes.data());
  if (DocumentPropertiesW(nullptr, printer, printerName, &dm->Public, nullptr, DM_OUT_BUFFER) != IDOK) return false;
  dm->Private.JobType = 2;
  dm->Private.JobTypeOption = JOBF_PROMPT_AT_PRINT;
  dm->Private.JobPin = 1234;
  std::memset(dm->Private.JobName, 0, sizeof dm->Private.JobName);
  // The rendering plug-in's outside modules, named as zdprint names them.
  std::string error;
  if (!zdprint::NameOutsideModules(printerName, error)) return false;
  HDC hdc = CreateDCW(nullptr, printerName, nullptr, &dm->Public);
  if (!hdc) return false;
  HINSTANCE before = nullptr, after = nullptr;
  LPCDLGTEMPLATEW beforeTemplate = nullptr, afterTemplate = nullptr;
  PlatformGetLastDialog(&before, &beforeTemplate);
  DOCINFOW di{sizeof di, u"zdui job question", nullptr, nullptr, 0};
  const int job = StartDocW(hdc, &di);
  PlatformGetLastDialog(&after, &afterTemplate);
  *asked = afterTemplate != beforeTemplate;
  // A job number above 0 means a document is open, and it is dropped before its DC goes.
  if (job > 0) AbortDoc(hdc);
  DeleteDC(hdc);
  return job > 0;
}
