// A user-interface plug-in for the tests that exports only
// DrvDocumentEvent: it records each event in the recording driver's log
// (<machine>/recording/log) and answers as <machine>/recording/config says:
//   event-fail NAME        answers DOCUMENTEVENT_FAILURE to that event
//                          (CREATEDCPRE, STARTDOCPRE, STARTPAGE, ...)
//   event-abort NAME       calls AbortDoc(hdc) at that event, then fails it
//   event-devmode N        answers CREATEDCPRE and RESETDCPRE with its own
//                          DEVMODE whose dmCopies is N
//   event-jobid            asks the rendering plug-in for the job id at
//                          STARTDOCPOST (ExtEscape 11023) and logs it
//   event-reset NAME       calls ResetDCW(hdc, NULL) at that event (not
//                          again from within that reset) and logs the result
//   printer-event-hang     DrvPrinterEvent never returns (a process killed
//                          while its driver sets a printer up)
// DrvPrinterEvent writes each event it gets as "EVENT PRINTER" to
// <machine>/recording/printer-events (not the log, which the document
// event tests read whole).
#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>

#include "platform/base/utf.h"
#include "platform/gdi/dc.h"
#include "platform/system/machine.h"

#define DLLEXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string Folder() { return platform::MachineRoot() + "/recording"; }

void Log(const std::string& line) {
  FILE* f = fopen((Folder() + "/log").c_str(), "a");
  if (!f) return;
  fprintf(f, "%s\n", line.c_str());
  fclose(f);
}

bool Setting(const std::string& key, const std::string& value, std::string* rest = nullptr) {
  std::string text;
  platform::ReadWholeFile(Folder() + "/config", text);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string k, v;
    words >> k >> v;
    if (k == key && (value.empty() || v == value)) {
      if (rest) *rest = v;
      return true;
    }
  }
  return false;
}

const char* EventName(int e) {
  switch (e) {
    case DOCUMENTEVENT_CREATEDCPRE: return "CREATEDCPRE";
    case DOCUMENTEVENT_CREATEDCPOST: return "CREATEDCPOST";
    case DOCUMENTEVENT_RESETDCPRE: return "RESETDCPRE";
    case DOCUMENTEVENT_RESETDCPOST: return "RESETDCPOST";
    case DOCUMENTEVENT_STARTDOCPRE: return "STARTDOCPRE";
    case DOCUMENTEVENT_STARTPAGE: return "STARTPAGE";
    case DOCUMENTEVENT_ENDPAGE: return "ENDPAGE";
    case DOCUMENTEVENT_ENDDOCPRE: return "ENDDOCPRE";
    case DOCUMENTEVENT_ABORTDOC: return "ABORTDOC";
    case DOCUMENTEVENT_DELETEDC: return "DELETEDC";
    case DOCUMENTEVENT_ESCAPE: return "ESCAPE";
    case DOCUMENTEVENT_ENDDOCPOST: return "ENDDOCPOST";
    case DOCUMENTEVENT_STARTDOCPOST: return "STARTDOCPOST";
    default: return "OTHER";
  }
}

// The DEVMODE this plug-in hands out (with a private part of 4 bytes).
struct {
  DEVMODEW dm;
  BYTE extra[4];
} g_devmode;

}  // namespace

DLLEXPORT int WINAPI DrvDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                      PVOID pvOut) {
  const char* name = EventName(iEsc);
  std::ostringstream s;
  s << "DocumentEvent " << name << " hdc=" << (hdc ? "set" : "none") << " printer=" << (hPrinter ? "set" : "none");
  switch (iEsc) {
    case DOCUMENTEVENT_CREATEDCPRE: {
      auto* pre = static_cast<DOCEVENT_CREATEDCPRE*>(pvIn);
      if (pre && cbIn >= sizeof(*pre))
        s << " device=" << platform::ToUtf8(pre->pszDevice) << " dm=" << (pre->pdm ? "set" : "none")
          << " ic=" << pre->bIC;
      break;
    }
    case DOCUMENTEVENT_CREATEDCPOST:
    case DOCUMENTEVENT_RESETDCPOST: {
      DEVMODEW* used = pvIn ? *static_cast<DEVMODEW**>(pvIn) : nullptr;
      s << " dm=" << (used ? (used == &g_devmode.dm ? "mine" : "other") : "none");
      break;
    }
    case DOCUMENTEVENT_RESETDCPRE: {
      DEVMODEW* in = pvIn ? *static_cast<DEVMODEW**>(pvIn) : nullptr;
      s << " dm=" << (in ? std::to_string(in->dmCopies) : "none");
      break;
    }
    case DOCUMENTEVENT_STARTDOCPRE: {
      DOCINFOW* di = pvIn ? *static_cast<DOCINFOW**>(pvIn) : nullptr;
      s << " doc=" << (di && di->lpszDocName ? platform::ToUtf8(di->lpszDocName) : "none");
      break;
    }
    case DOCUMENTEVENT_STARTDOCPOST:
      s << " job=" << (pvIn && *static_cast<LONG*>(pvIn) > 0 ? "set" : "none");
      break;
    case DOCUMENTEVENT_ESCAPE: {
      auto* e = static_cast<DOCEVENT_ESCAPE*>(pvIn);
      if (e) s << " code=" << e->iEscape << " in=" << e->cjInput << " out=" << cbOut;
      break;
    }
    default:
      break;
  }
  Log(s.str());

  std::string copies;
  if ((iEsc == DOCUMENTEVENT_CREATEDCPRE || iEsc == DOCUMENTEVENT_RESETDCPRE) &&
      Setting("event-devmode", "", &copies) && pvOut && cbOut >= sizeof(DEVMODEW*)) {
    memset(&g_devmode, 0, sizeof g_devmode);
    const char16_t* dev = u"RecordingUI";
    for (int i = 0; dev[i]; ++i) g_devmode.dm.dmDeviceName[i] = dev[i];
    g_devmode.dm.dmSpecVersion = DM_SPECVERSION;
    g_devmode.dm.dmSize = sizeof(DEVMODEW);
    g_devmode.dm.dmDriverExtra = sizeof g_devmode.extra;
    g_devmode.dm.dmFields = DM_COPIES;
    g_devmode.dm.dmCopies = static_cast<SHORT>(std::stoi(copies));
    *static_cast<DEVMODEW**>(pvOut) = &g_devmode.dm;
  }
  if (iEsc == DOCUMENTEVENT_STARTDOCPOST && Setting("event-jobid", "")) {
    DWORD id = 0;
    int r = ExtEscape(hdc, 11023, 0, nullptr, sizeof id, reinterpret_cast<LPSTR>(&id));
    Log("DocumentEvent job id asked: result=" + std::to_string(r) + (id ? " id=set" : " id=0"));
  }
  static bool resetting = false;
  if (!resetting && Setting("event-reset", name)) {
    resetting = true;
    HDC r = ResetDCW(hdc, nullptr);
    resetting = false;
    Log(std::string("DocumentEvent reset: ") + (r == hdc ? "same dc" : "failed"));
  }
  if (Setting("event-abort", name)) {
    AbortDoc(hdc);
    return DOCUMENTEVENT_FAILURE;
  }
  if (Setting("event-fail", name)) return DOCUMENTEVENT_FAILURE;
  return DOCUMENTEVENT_SUCCESS;
}

DLLEXPORT BOOL WINAPI DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD, LPARAM) {
  if (FILE* f = fopen((Folder() + "/printer-events").c_str(), "a")) {
    fprintf(f, "%d %s\n", DriverEvent, pPrinterName ? platform::ToUtf8(pPrinterName).c_str() : "");
    fclose(f);
  }
  if (Setting("printer-event-hang", ""))
    for (;;) pause();
  return TRUE;
}
