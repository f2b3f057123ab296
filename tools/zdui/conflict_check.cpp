// zdui --conflict (see conflict_check.h): the document sheet's record is
// built by this program's copy of the plug-in's code, which reads the
// driver folder as the plug-in there would; the proposal then goes through
// CheckOptionConflicts (or CheckExclusiveColorOptions) in the order a page
// calls it.
#include "tools/zdui/conflict_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/utf.h"
#include "platform/spooler/spooler.h"
#include "platform/system/module.h"
#include "platform/window/propsheet.h"
#include "settings/process_state.h"
#include "ui/controls/option_conflict.h"
#include "ui/controls/sheet_context.h"

namespace {

struct ItemName {
  const char* name;
  WORD item;
};
constexpr ItemName kItems[] = {
    {"paper", CHANGE_PAPER_SIZE},         {"source", CHANGE_PAPER_SOURCE},
    {"media", CHANGE_MEDIA_TYPE},         {"duplex", CHANGE_DUPLEX},
    {"output", CHANGE_OUTPUT},            {"booklet", CHANGE_BOOKLET},
    {"quality", CHANGE_PRINT_QUALITY},    {"color", CHANGE_COLOR_MODE},
    {"feed", CHANGE_FEED_SETTING},        {"finishing", CHANGE_BINDING},
    {"poster", CHANGE_POSTER},            {"density", CHANGE_COLOR_SETTING},
    {"supercolor", CHANGE_EXCLUSIVE_COLOR_SETTING}, {"pages", CHANGE_PAGES_PER_SHEET},
    {"first-source", CHANGE_FIRST_PAGE_SOURCE},     {"first-media", CHANGE_FIRST_PAGE_MEDIA},
    {"first-other", CHANGE_FIRST_PAGE_OTHER},
};

struct Proposal {
  bool wanted = false, scheduled = false, done = false;
  WORD item = 0;
  long value = 0;
  SheetContext* sheet = nullptr;
} g_proposal;

// The sheet's procedure: the plug-in's, keeping the record it builds.
LONG CALLBACK SheetUi(PPROPSHEETUI_INFO info, LPARAM lParam) {
  LONG r = DrvDocumentPropertySheets(info, lParam);
  if (info && info->Reason == PROPSHEETUI_REASON_INIT && r > 0)
    g_proposal.sheet = reinterpret_cast<SheetContext*>(info->UserData);
  if (info && info->Reason == PROPSHEETUI_REASON_DESTROY) g_proposal.sheet = nullptr;
  return r;
}

// The fields the check reads and the dialog writes, by name.
struct Field {
  const char* name;
  long value;
};
std::vector<Field> Fields(const SheetContext* s) {
  const DEVMODEW* d = s->DevMode;
  const PrivateDevMode* p = s->PrivateDm;
  return {{"dmPaperSize", d->dmPaperSize},
          {"dmPaperWidth", d->dmPaperWidth},
          {"dmPaperLength", d->dmPaperLength},
          {"dmCopies", d->dmCopies},
          {"dmDefaultSource", d->dmDefaultSource},
          {"dmDuplex", d->dmDuplex},
          {"LayoutMode", p->LayoutMode},
          {"PagesPerSheet", p->PagesPerSheet},
          {"NupIndex", p->NupIndex},
          {"FitPaperSize", p->FitPaperSize},
          {"DuplexActive", p->DuplexActive},
          {"MediaType", p->MediaType},
          {"OutputBin", p->OutputBin},
          {"DeviceOption", p->DeviceOption},
          {"FinishingFlags", static_cast<long>(p->FinishingFlags)},
          {"CoverPrint", p->CoverPrint},
          {"CoverSource", p->CoverSource},
          {"CoverPrintThick", p->CoverPrintThick},
          {"FeedFlags", p->FeedFlags},
          {"ColorDensity", p->ColorDensity},
          {"SuperColor", p->SuperColor}};
}

// What the page writes into the working DEVMODE when the check lets the
// change stand.
void WriteChange(SheetContext* s, WORD item, long v) {
  DEVMODEW* d = s->DevMode;
  PrivateDevMode* p = s->PrivateDm;
  switch (item) {
    case CHANGE_PAPER_SIZE: d->dmPaperSize = static_cast<SHORT>(v); break;
    case CHANGE_PAPER_SOURCE: d->dmDefaultSource = static_cast<SHORT>(v); break;
    case CHANGE_MEDIA_TYPE: p->MediaType = static_cast<WORD>((p->MediaType & ~0xFu) | (v & 0xF)); break;
    case CHANGE_DUPLEX:
      d->dmDuplex = static_cast<SHORT>(v);
      p->DuplexActive = v != 1;
      break;
    case CHANGE_OUTPUT: p->OutputBin = static_cast<SHORT>(v); break;
    case CHANGE_BOOKLET: p->LayoutMode = v ? 1 : 0; break;
    case CHANGE_POSTER: p->LayoutMode = v ? 2 : 0; break;
    case CHANGE_FEED_SETTING: p->FeedFlags = static_cast<WORD>(v); break;
    case CHANGE_BINDING: p->FinishingFlags = static_cast<DWORD>(v); break;
    case CHANGE_COLOR_SETTING: p->ColorDensity = static_cast<SHORT>(v); break;
    case CHANGE_EXCLUSIVE_COLOR_SETTING: p->SuperColor = static_cast<SHORT>(v); break;
    case CHANGE_PAGES_PER_SHEET: p->NupIndex = v; break;
    case CHANGE_FIRST_PAGE_SOURCE: p->CoverSource = static_cast<SHORT>(v); break;
    case CHANGE_FIRST_PAGE_MEDIA: p->CoverPrintThick = static_cast<SHORT>(v); break;
    case CHANGE_FIRST_PAGE_OTHER: p->CoverPrint = static_cast<SHORT>(v); break;
    default: break;
  }
}

void RunProposal(HWND parent) {
  SheetContext* s = g_proposal.sheet;
  const WORD item = g_proposal.item;
  const long v = g_proposal.value;
  std::vector<Field> before = Fields(s);
  DEVMODEW* d = s->DevMode;
  PrivateDevMode* p = s->PrivateDm;
  s->ChangeReason = (static_cast<DWORD>(static_cast<WORD>(v)) << 16) | item;
  INT result;
  if (item == CHANGE_COLOR_SETTING || item == CHANGE_EXCLUSIVE_COLOR_SETTING) {
    WORD density = item == CHANGE_COLOR_SETTING ? static_cast<WORD>(v) : static_cast<WORD>(p->ColorDensity);
    WORD super = item == CHANGE_EXCLUSIVE_COLOR_SETTING ? static_cast<WORD>(v) : static_cast<WORD>(p->SuperColor);
    result = CheckExclusiveColorOptions(parent, s, density, super);
  } else {
    // The proposed value for the setting that changes, the working DEVMODE's
    // for the rest.
    INT paper = item == CHANGE_PAPER_SIZE ? static_cast<INT>(v) : d->dmPaperSize;
    INT row = GetConflictPaperRow(s, paper, p->FitPaperSize);
    SHORT source = item == CHANGE_PAPER_SOURCE ? static_cast<SHORT>(v) : d->dmDefaultSource;
    WORD media = item == CHANGE_MEDIA_TYPE ? static_cast<WORD>(v) : static_cast<WORD>(p->MediaType & 0xF);
    WORD duplex = item == CHANGE_DUPLEX ? static_cast<WORD>(v) : static_cast<WORD>(d->dmDuplex);
    SHORT output = item == CHANGE_OUTPUT ? static_cast<SHORT>(v) : p->OutputBin;
    LONG layout = item == CHANGE_BOOKLET ? (v ? 1 : 0) : item == CHANGE_POSTER ? (v ? 2 : 0) : p->LayoutMode;
    WORD feed = item == CHANGE_FEED_SETTING ? static_cast<WORD>(v) : p->FeedFlags;
    DWORD finishing = item == CHANGE_BINDING ? static_cast<DWORD>(v) : p->FinishingFlags;
    result = CheckOptionConflicts(parent, s, row, source, media, duplex, output, layout, p->DeviceOption, feed,
                                  finishing);
  }
  printf("conflict check: item %u, new value %ld: ConflictMask 0x%X, result %d (%s)\n", item, v, s->ConflictMask,
         result, result == 1 ? "the change stands" : result == IDCANCEL ? "cancelled, the change is taken back"
                                                                        : "refused");
  if (result == 1) WriteChange(s, item, v);
  std::vector<Field> after = Fields(s);
  printf("working DEVMODE after the check:\n");
  bool any = false;
  for (size_t i = 0; i < after.size(); ++i)
    if (after[i].value != before[i].value) {
      printf("  %-16s %ld (was %ld)\n", after[i].name, after[i].value, before[i].value);
      any = true;
    }
  if (!any) printf("  no change\n");
}

}  // namespace

bool ParseConflictProposal(const std::string& text, std::string& error) {
  size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 >= text.size()) {
    error = "--conflict needs ITEM=VALUE";
    return false;
  }
  std::string name = text.substr(0, eq), value = text.substr(eq + 1);
  char* end = nullptr;
  long v = std::strtol(value.c_str(), &end, 0);
  if (!end || *end || v < -32768 || v > 0xFFFFFF) {
    error = "--conflict: the value " + value + " is no number";
    return false;
  }
  WORD item = 0;
  for (const ItemName& n : kItems)
    if (name == n.name) item = n.item;
  long number = std::strtol(name.c_str(), &end, 10);
  if (!item && end && !*end && number >= 1 && number <= 17) item = static_cast<WORD>(number);
  if (!item) {
    error = "--conflict: no item " + name;
    return false;
  }
  g_proposal.wanted = true;
  g_proposal.item = item;
  g_proposal.value = v;
  return true;
}

namespace {
constexpr UINT_PTR kProposalTimer = 0x5A43;
// The proposal runs from the sheet's own message loop, as a page's change
// does, so that the dialog's modal loop asks the script in its turn.
void CALLBACK ProposalTimer(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  KillTimer(hwnd, id);
  g_proposal.done = true;
  if (g_proposal.sheet) RunProposal(hwnd);
}
}  // namespace

bool ConflictProposalDue(HWND front) {
  if (!g_proposal.wanted || g_proposal.done || !g_proposal.sheet || !front) return false;
  // Until the proposal has run, the script waits.
  if (g_proposal.scheduled) return true;
  g_proposal.scheduled = SetTimer(front, kProposalTimer, 0, ProposalTimer) != 0;
  return g_proposal.scheduled;
}

LONG RunConflictSheet(HANDLE printer, const std::u16string& printerName) {
  // This program's copy of the plug-in code reads the driver folder as the
  // plug-in loaded from it does.
  WCHAR folder[MAX_PATH] = {};
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof folder, &needed))
    return -1;
  std::u16string plugin = std::u16string(folder) + u"\\3\\ZDHK_UI.DLL";
  if (!PlatformSetProcessModulePath(plugin.c_str()) || !AttachUiProcess(GetModuleHandleW(nullptr))) return -1;
  std::u16string name = printerName;
  DOCUMENTPROPERTYHEADER size{sizeof(DOCUMENTPROPERTYHEADER), 0, printer, name.data(), nullptr, nullptr, 0, 0};
  LONG bytes = DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&size));
  LONG answer = -1;
  if (bytes > 0) {
    std::vector<BYTE> out(static_cast<size_t>(bytes));
    DOCUMENTPROPERTYHEADER dph{sizeof(DOCUMENTPROPERTYHEADER), 0, printer, name.data(), nullptr,
                               reinterpret_cast<PDEVMODEW>(out.data()), static_cast<DWORD>(bytes),
                               DM_IN_PROMPT | DM_OUT_BUFFER};
    DWORD result = 0;
    LONG r = CommonPropertySheetUIW(nullptr, SheetUi, reinterpret_cast<LPARAM>(&dph), &result);
    answer = r == CPSUI_OK ? IDOK : r == CPSUI_CANCEL ? IDCANCEL : -1;
    if (!g_proposal.done) printf("conflict check: the sheet did not wait for the user; nothing was proposed\n");
  }
  DetachUiProcess();
  PlatformSetProcessModulePath(nullptr);
  return answer;
}
