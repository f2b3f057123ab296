// Printer device contexts: loading the rendering plug-in, enabling its
// device and driving the document, page and band calls, with the
// user-interface plug-in's document events around them.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/dc_internal.h"
#include "platform/gdi/dc_journal.h"
#include "platform/gdi/dc_surface.h"
#include "platform/spooler/spooler.h"
#include "platform/system/module.h"

namespace platform::dc {
namespace {

// One enabled device of a DC: the engine's record, the driver's PDEV and
// surface, and what DrvEnablePDEV reported.
struct Device {
  HDEV hdev = nullptr;
  DHPDEV dhpdev = nullptr;
  // The surface belongs to the driver, which creates it in DrvEnableSurface and takes it down in
  // DrvDisableSurface. pso is the engine's lock on it and has to be released first.
  HSURF hsurf = nullptr;
  SURFOBJ* pso = nullptr;
  GDIINFO gdi{};
  DEVINFO devinfo{};
  // Output array for DrvEnablePDEV, which receives its length as HS_DDI_MAX.
  HSURF patterns[HS_DDI_MAX] = {};
  std::vector<BYTE> devmode;  // the DEVMODE the device was enabled with
  // Read from the surface once the driver has enabled it. When true, a page's drawing is collected
  // in DeviceContext::page and played at EndPage; otherwise, outside a journal, each call is
  // executed at once.
  bool banding = false;
  FLONG hooks = 0;
};

// A drawing call kept for the bands of a page (a DeviceOp, or a drawing
// escape, DRAWPATTERNRECT, with its input), or, in a journal, any step of
// the page, its driver escapes too.
using Recorded = JournalItem;

// The rendering plug-ins this process has enabled: DrvEnableDriver runs at
// the first DC of a module and DrvDisableDriver when its last DC goes.
struct DriverModule {
  // Number of DCs holding the module. The driver is enabled when this is 0 and disabled when it
  // falls back to 0.
  int users = 0;
  std::vector<DRVFN> functions;
  ULONG version = 0;
};

// A document moves None, Doc, Page, back to Doc after each page, and to None when it ends or is
// aborted. Plug-in callbacks can change the state, so the methods below test it again after
// document events.
enum class DocState { None, Doc, Page };

// Table() owns the record from the end of CreateContext until DeleteDC takes it out. The methods
// work on a plain reference to it.
struct DeviceContext {
  // Null until the DC is entered in the table, so the CREATEDCPRE event is sent without a handle.
  HDC handle = nullptr;
  bool ic = false;
  HANDLE printer = nullptr;
  std::u16string printerName;
  std::u16string driverName;
  HMODULE render = nullptr;
  HMODULE ui = nullptr;
  PFN_DrvDocumentEvent docEvent = nullptr;
  // A copy of the module's function table for this DC. It outlives the module's entry in
  // Modules(), which lets ReleaseRenderModule still look up DrvDisableDriver after erasing that
  // entry.
  std::vector<DRVFN> functions;
  Device dev;
  DcDrawState* draw = nullptr;
  DocState state = DocState::None;
  DWORD jobId = 0;
  // Kept beyond StartDoc because ResetOf has to pass the name to DrvStartDoc again on the
  // replacement device.
  std::u16string docName;
  std::vector<Recorded> page;  // BandingMode or a journal: the page's drawing
  ABORTPROC abortProc = nullptr;
  bool appBandPending = false;  // NEXTBAND: the whole page was handed out
  // The document spools a journal for the print processor (the device
  // draws nothing until it is played back).
  bool journal = false;
  // A DC of the print processor's playback: no document events, and its
  // document is the rendering of the spooled job `playbackJob`.
  DWORD playbackJob = 0;
};

// Recursive: a driver's DrvEnableDriver may itself ask for a DC.
std::recursive_mutex& TableLock() {
  static std::recursive_mutex m;
  return m;
}
// The records are held by pointer, so the address of a DeviceContext stays the same while other
// DCs are added or removed.
std::map<HDC, std::unique_ptr<DeviceContext>>& Table() {
  static std::map<HDC, std::unique_ptr<DeviceContext>> t;
  return t;
}
std::map<HMODULE, DriverModule>& Modules() {
  static std::map<HMODULE, DriverModule> m;
  return m;
}
// Last handle value given out. CreateContext adds 4 before using it, under TableLock, so the first
// handle is 0x00D00004 and the next 0x00D00008.
uintptr_t& NextHandle() {
  static uintptr_t n = 0x00D00000;
  return n;
}

// The lock covers the lookup and not the use of the result. The pointer stays valid until DeleteDC
// removes the entry. The last error is left alone, which suits callers that go on to try the
// handle as a surface DC.
DeviceContext* Find(HDC hdc) {
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  auto it = Table().find(hdc);
  return it == Table().end() ? nullptr : it->second.get();
}

// For entry points where an unknown handle is the caller's error.
DeviceContext* FindOrFail(HDC hdc) {
  DeviceContext* dc = Find(hdc);
  if (!dc) SetLastError(ERROR_INVALID_HANDLE);
  return dc;
}

// Linear search in which the first entry with the index wins. Null means the driver does not offer
// the function; each caller decides whether that is a failure or an optional step to skip.
PFN Function(const DeviceContext& dc, ULONG index) {
  for (const DRVFN& f : dc.functions)
    if (f.iFunc == index) return f.pfn;
  return nullptr;
}

// The cast is unchecked, so T must be the function type that belongs to the index.
template <typename T>
T Fn(const DeviceContext& dc, ULONG index) {
  return reinterpret_cast<T>(Function(dc, index));
}

// The size of a DEVMODE with its private part; 0 when the record is not
// one the layer takes.
size_t DevModeBytes(const DEVMODEW* dm) {
  if (!dm) return 0;
  // The public part must reach at least to the end of dmFields, since that field says which others
  // are set, and may not be larger than the DEVMODEW known here.
  if (dm->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD) || dm->dmSize > sizeof(DEVMODEW)) return 0;
  // A dmSize of 220 with 1000 private bytes gives 1220. The private part follows the public part
  // directly, which is why CopyDevMode can take both as one block.
  return static_cast<size_t>(dm->dmSize) + dm->dmDriverExtra;
}

// An empty result stands for both a null and a refused record. Callers test for empty and fall
// back to another DEVMODE.
std::vector<BYTE> CopyDevMode(const DEVMODEW* dm) {
  size_t n = DevModeBytes(dm);
  if (!n) return {};
  const BYTE* p = reinterpret_cast<const BYTE*>(dm);
  return std::vector<BYTE>(p, p + n);
}

// The printer's own DEVMODE from the spooler; empty when it has none.
std::vector<BYTE> PrinterDevMode(HANDLE printer) {
  DWORD need = 0;
  // The first call has no buffer and is expected to fail; it only reports the size needed. The
  // other spooler queries here work the same way.
  GetPrinterW(printer, 2, nullptr, 0, &need);
  if (!need) return {};
  std::vector<BYTE> buf(need);
  if (!GetPrinterW(printer, 2, buf.data(), need, &need)) return {};
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  // The DEVMODE is part of the information returned in buf, so it must be copied out before buf
  // goes.
  return CopyDevMode(info->pDevMode);
}

// Fails when there is no rendering plug-in, because no device can be enabled without one. A
// missing user-interface file just leaves ui empty.
bool DriverFiles(HANDLE printer, std::u16string& name, std::u16string& render, std::u16string& ui) {
  DWORD need = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &need);
  if (!need) return false;
  std::vector<BYTE> buf(need);
  if (!GetPrinterDriverW(printer, nullptr, 2, buf.data(), need, &need)) return false;
  auto* info = reinterpret_cast<DRIVER_INFO_2W*>(buf.data());
  name = info->pName ? info->pName : u"";
  render = info->pDriverPath ? info->pDriverPath : u"";
  ui = info->pConfigFile ? info->pConfigFile : u"";
  return !render.empty();
}

// DrvDocumentEvent of the user-interface plug-in; DOCUMENTEVENT_UNSUPPORTED
// when the driver has none.
int DocEvent(DeviceContext& dc, HDC hdc, int event, ULONG cbIn, PVOID pvIn, ULONG cbOut = 0, PVOID pvOut = nullptr) {
  // Callers compare the result with DOCUMENTEVENT_FAILURE only, so a driver without the hook lets
  // each operation go on.
  if (!dc.docEvent) return DOCUMENTEVENT_UNSUPPORTED;
  return dc.docEvent(dc.printer, hdc, event, cbIn, pvIn, cbOut, pvOut);
}

// Loads the rendering plug-in and enables the driver (once per module).
bool LoadRenderModule(DeviceContext& dc, const std::u16string& path) {
  // Each DC takes its own library reference, which ReleaseRenderModule gives back, even when the
  // module is already enabled for another DC.
  HMODULE m = LoadLibraryW(path.c_str());
  if (!m) return false;
  // Held across DrvEnableDriver so that two threads cannot both find users at 0 and enable the
  // same module twice.
  std::lock_guard<std::recursive_mutex> lock(TableLock());
  // The lookup creates an entry for a new module, so the failing path below has to erase it again.
  DriverModule& entry = Modules()[m];
  if (entry.users == 0) {
    auto enable = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(m, "DrvEnableDriver"));
    DRVENABLEDATA ded{};
    // The table is copied only after the driver reported success, gave a table pointer and kept
    // its count within INDEX_LAST * 4. That limit bounds how far the copy reads.
    if (!enable || !enable(DDI_DRIVER_VERSION_NT5_01, sizeof(ded), &ded) || !ded.pdrvfn || ded.c > INDEX_LAST * 4) {
      Modules().erase(m);
      // The error is chosen while enable still tells a missing export from a refusing driver, and
      // is set after FreeLibrary, which may change the last error.
      DWORD err = enable ? ERROR_NOT_SUPPORTED : ERROR_PROC_NOT_FOUND;
      FreeLibrary(m);
      SetLastError(err);
      return false;
    }
    entry.functions.assign(ded.pdrvfn, ded.pdrvfn + ded.c);
    entry.version = ded.iDriverVersion;
  }
  ++entry.users;
  dc.render = m;
  dc.functions = entry.functions;
  return true;
}

void ReleaseRenderModule(DeviceContext& dc) {
  // Nothing to do when loading never succeeded; the failure path of CreateContext relies on this.
  if (!dc.render) return;
  bool last = false;
  {
    std::lock_guard<std::recursive_mutex> lock(TableLock());
    auto it = Modules().find(dc.render);
    if (it != Modules().end() && --it->second.users <= 0) {
      Modules().erase(it);
      last = true;
    }
  }
  if (last) {
    // Looked up in the DC's own table copy, since the module's entry is already erased. A driver
    // may also export the function by name instead of listing it.
    auto disable = Fn<PFN_DrvDisableDriver>(dc, INDEX_DrvDisableDriver);
    if (!disable) disable = reinterpret_cast<PFN_DrvDisableDriver>(GetProcAddress(dc.render, "DrvDisableDriver"));
    if (disable) disable();
  }
  // Must follow the DrvDisableDriver call, whose code lives in this module.
  FreeLibrary(dc.render);
  dc.render = nullptr;
}

// DrvEnablePDEV and DrvCompletePDEV of a new device (no surface yet).
bool EnablePdev(DeviceContext& dc, Device& dev, const std::vector<BYTE>& devmode) {
  // Fills the Device passed in, not dc.dev, so that ResetOf can bring up a second device while the
  // first is still in use. On failure the engine device is deleted again and nothing is left to
  // disable.
  auto enablePdev = Fn<PFN_DrvEnablePDEV>(dc, INDEX_DrvEnablePDEV);
  if (!enablePdev) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return false;
  }
  DRVENABLEDATA ded{DDI_DRIVER_VERSION_NT5_01, static_cast<ULONG>(dc.functions.size()),
                    const_cast<DRVFN*>(dc.functions.data())};
  // The engine's record has to exist before DrvEnablePDEV runs, because its handle is one of the
  // arguments.
  dev.hdev = CreateEngineDevice(&ded);
  if (!dev.hdev) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  // The device keeps its own copy, and the driver is given a pointer into that copy. It must
  // therefore live as long as the device.
  dev.devmode = devmode;
  DEVMODEW* pdm = dev.devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(dev.devmode.data());
  // The driver's parameter is a writable string, so it gets a copy and dc.printerName stays
  // untouched.
  std::u16string name = dc.printerName;
  // Clears any older error, so that a value found after a failure comes from the driver. If the
  // driver sets none, ERROR_NOT_SUPPORTED is reported.
  SetLastError(ERROR_SUCCESS);
  dev.dhpdev = enablePdev(pdm, nullptr, HS_DDI_MAX, dev.patterns, sizeof(GDIINFO), reinterpret_cast<ULONG*>(&dev.gdi),
                          sizeof(DEVINFO), &dev.devinfo, dev.hdev, name.data(), dc.printer);
  if (!dev.dhpdev) {
    // Saved before DeleteEngineDevice, which could overwrite it.
    DWORD err = GetLastError();
    DeleteEngineDevice(dev.hdev);
    dev.hdev = nullptr;
    SetLastError(err ? err : ERROR_NOT_SUPPORTED);
    return false;
  }
  // The engine learns the driver's PDEV before DrvCompletePDEV is called with the engine's handle.
  SetEngineDevicePdev(dev.hdev, dev.dhpdev);
  if (auto complete = Fn<PFN_DrvCompletePDEV>(dc, INDEX_DrvCompletePDEV)) complete(dev.dhpdev, dev.hdev);
  return true;
}

// Needs a device that passed EnablePdev. A failure can leave hsurf set without pso; DisableSurface
// copes with that, and CreateContext calls it on this path.
bool EnableSurface(DeviceContext& dc, Device& dev) {
  auto enableSurface = Fn<PFN_DrvEnableSurface>(dc, INDEX_DrvEnableSurface);
  dev.hsurf = enableSurface ? enableSurface(dev.dhpdev) : nullptr;
  if (!dev.hsurf) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  dev.pso = EngLockSurface(dev.hsurf);
  if (!dev.pso) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  // Banding and hooks are properties the driver gives its surface while enabling it, so they can
  // be read only now.
  dev.banding = SurfaceIsBanding(dev.hsurf);
  dev.hooks = SurfaceHooks(dev.hsurf);
  return true;
}

void DisableSurface(DeviceContext& dc, Device& dev) {
  // The lock goes before the driver takes down the surface under it. Clearing pso and hsurf makes
  // a second call do nothing.
  if (dev.pso) EngUnlockSurface(dev.pso);
  dev.pso = nullptr;
  if (dev.hsurf)
    if (auto f = Fn<PFN_DrvDisableSurface>(dc, INDEX_DrvDisableSurface)) f(dev.dhpdev);
  dev.hsurf = nullptr;
}

// Call DisableSurface first: the surface belongs to this PDEV. The driver's PDEV in turn goes
// before the engine device whose handle it was given.
void DisablePdev(DeviceContext& dc, Device& dev) {
  if (dev.dhpdev)
    if (auto f = Fn<PFN_DrvDisablePDEV>(dc, INDEX_DrvDisablePDEV)) f(dev.dhpdev);
  dev.dhpdev = nullptr;
  if (dev.hdev) DeleteEngineDevice(dev.hdev);
  dev.hdev = nullptr;
}

DcDeviceInfo InfoOf(const Device& dev) {
  DcDeviceInfo info;
  info.horzRes = static_cast<LONG>(dev.gdi.ulHorzRes);
  info.vertRes = static_cast<LONG>(dev.gdi.ulVertRes);
  info.dpiX = static_cast<LONG>(dev.gdi.ulLogPixelsX);
  info.dpiY = static_cast<LONG>(dev.gdi.ulLogPixelsY);
  info.physWidth = dev.gdi.szlPhysSize.cx;
  info.physHeight = dev.gdi.szlPhysSize.cy;
  info.offsetX = dev.gdi.ptlPhysOffset.x;
  info.offsetY = dev.gdi.ptlPhysOffset.y;
  // Depth is bits times planes, with 0 planes counted as 1: 1 bit in 4 planes gives 4, 8 bits in 3
  // planes gives 24. A driver that reports 0 bits is taken as 24.
  info.bitsPerPel = dev.gdi.cBitsPixel ? dev.gdi.cBitsPixel * std::max<ULONG>(dev.gdi.cPlanes, 1) : 24;
  return info;
}

// A view of the device for one drawing call or band. It owns nothing and must not be kept across
// ResetDC, which replaces the surface and PDEV. The offset is left for PlayBands to set.
Target TargetOf(const Device& dev) {
  Target t;
  t.pso = dev.pso;
  t.hooks = dev.hooks;
  t.hdev = dev.hdev;
  t.dhpdev = dev.dhpdev;
  t.graphicsCaps = dev.devinfo.flGraphicsCaps;
  t.palette = dev.devinfo.hpalDefault;
  t.ditherFormat = dev.devinfo.iDitherFormat;
  t.cxDither = dev.devinfo.cxDither;
  t.cyDither = dev.devinfo.cyDither;
  // A DEVMODE may be shorter than the full structure, so dmColor is read only when the stored
  // bytes reach past it.
  if (dev.devmode.size() >= offsetof(DEVMODEW, dmColor) + sizeof(SHORT)) {
    auto* dm = reinterpret_cast<const DEVMODEW*>(dev.devmode.data());
    // The colour value counts only when dmFields marks it as set.
    t.monochrome = (dm->dmFields & DM_COLOR) && dm->dmColor == DMCOLOR_MONOCHROME;
  }
  // A device with two colours, or one bit in at most one plane, is monochrome whatever the DEVMODE
  // says.
  if (dev.gdi.ulNumColors == 2 || (dev.gdi.cBitsPixel == 1 && dev.gdi.cPlanes <= 1)) t.monochrome = true;
  if (dev.pso) {
    t.width = dev.pso->sizlBitmap.cx;
    t.height = dev.pso->sizlBitmap.cy;
  }
  return t;
}

// The job was cancelled in the spooler, or the application's abort
// procedure asked to stop: the device's EngCheckAbort says so from now on.
bool JobAborted(DeviceContext& dc) {
  bool aborted = false;
  // The procedure returns 0 to stop the job. The spooler is then not asked as well.
  if (dc.abortProc && !dc.abortProc(dc.handle, 0)) aborted = true;
  if (!aborted && dc.jobId) {
    // The job's state is only looked at: the size probe's last error is
    // not the caller's.
    const DWORD lastError = GetLastError();
    // Puts the saved error back on each way out of this block. EndPageOf depends on it: it calls
    // JobAborted after a failed page and then still reads the error of that failure.
    struct Restore {
      DWORD error;
      ~Restore() { SetLastError(error); }
    } restore{lastError};
    DWORD need = 0;
    GetJobW(dc.printer, dc.jobId, 1, nullptr, 0, &need);
    if (need) {
      std::vector<BYTE> buf(need);
      if (GetJobW(dc.printer, dc.jobId, 1, buf.data(), need, &need)) {
        auto* job = reinterpret_cast<JOB_INFO_1W*>(buf.data());
        // If the second query fails although a size was reported, the job is not treated as
        // cancelled.
        if (job->Status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED)) aborted = true;
      }
    } else {
      aborted = true;  // the job is gone
    }
  }
  // The flag is only raised here. StartDocOf lowers it for a new document and AbortDocOf once the
  // device has been ended.
  if (aborted && dc.dev.hdev) SetEngineDeviceAbort(dc.dev.hdev, true);
  return aborted;
}

// Appends journal records to the job.
bool JournalWrite(DeviceContext& dc, const std::string& bytes) {
  DWORD written = 0;
  // A short write counts as a failure, since a journal with part of a record missing could not be
  // played. Some error code is then guaranteed for the caller.
  if (!WritePrinter(dc.printer, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written) ||
      written != bytes.size()) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  return true;
}

// How a document is spooled. The platform spools a document's drawing
// calls under its drawing datatype (kJournalDatatype) unless the application
// names another datatype or the printer prints directly or takes RAW data
// only; such a document is kept as a journal for the printer's print
// processor when the device leaves journaling to the engine (its DEVINFO
// lacks GCAPS_DONTJOURNAL) and the print processor is not the built-in one
// (which here takes the device's own bytes only). Otherwise the device
// renders it as it is drawn, and the job is the device's bytes.
struct DocSpooling {
  bool drawing = false;  // spooled under the drawing datatype
  bool journal = false;  // kept as a journal
};

// Early returns leave both flags false: the document goes out under the caller's datatype or the
// spooler's default. journal is set only together with drawing; drawing alone means the device
// renders now and the job has to be marked accordingly. StartDocOf calls this after STARTDOCPRE,
// when the plug-in has had its chance to edit the document information.
DocSpooling SpoolingOf(const DeviceContext& dc, const DOCINFOW& di) {
  DocSpooling how;
  // A playback must produce the device's bytes; spooling it as drawing again would only make
  // another journal.
  if (dc.playbackJob) return how;
  // A null or empty datatype counts as not named.
  if (di.lpszDatatype && *di.lpszDatatype && !NamesEqualNoCase(di.lpszDatatype, kJournalDatatype)) return how;
  DWORD need = 0;
  GetPrinterW(dc.printer, 2, nullptr, 0, &need);
  if (!need) return how;
  std::vector<BYTE> buf(need);
  if (!GetPrinterW(dc.printer, 2, buf.data(), need, &need)) return how;
  auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
  if (info->Attributes & (PRINTER_ATTRIBUTE_DIRECT | PRINTER_ATTRIBUTE_RAW_ONLY)) return how;
  how.drawing = true;
  how.journal = !(dc.dev.devinfo.flGraphicsCaps & GCAPS_DONTJOURNAL) && info->pPrintProcessor &&
                *info->pPrintProcessor && !NamesEqualNoCase(info->pPrintProcessor, u"winprint");
  return how;
}

// Shifts the position inside input in place, so a caller that needs the bytes again must pass a
// copy. Returns FALSE when the driver lacks DrvDrawEscape.
BOOL DrawEscapeOn(DeviceContext& dc, const Target& t, ULONG code, const RECTL& pageRect, std::vector<BYTE>& input) {
  auto drawEscape = Fn<PFN_DrvDrawEscape>(dc, INDEX_DrvDrawEscape);
  if (!drawEscape) return FALSE;
  // Page to band coordinates: with a band offset of y = 1000, a rectangle from 1200 to 1300
  // becomes 200 to 300.
  RECTL r{pageRect.left - t.offset.x, pageRect.top - t.offset.y, pageRect.right - t.offset.x,
          pageRect.bottom - t.offset.y};
  RECTL surface{0, 0, t.width, t.height};
  RECTL vis{std::max(r.left, surface.left), std::max(r.top, surface.top), std::min(r.right, surface.right),
            std::min(r.bottom, surface.bottom)};
  // Nothing of the rectangle falls on this surface, which is a success with no call to the driver.
  if (vis.left >= vis.right || vis.top >= vis.bottom) return TRUE;
  // The input's position is the page's; the driver gets it at the band's.
  if (code == DRAWPATTERNRECT && input.size() >= sizeof(DRAWPATRECT)) {
    auto* p = reinterpret_cast<DRAWPATRECT*>(input.data());
    p->ptPosition.x -= t.offset.x;
    p->ptPosition.y -= t.offset.y;
  }
  CLIPOBJ* pco = CreateClipObj(&vis, 1);
  ULONG r2 = drawEscape(t.pso, code, pco, &r, static_cast<ULONG>(input.size()), input.empty() ? nullptr : input.data());
  DeleteClipObj(pco);
  // Both 0 and DDI_ERROR mean that the driver did not carry out the escape.
  return r2 > 0 && r2 != DDI_ERROR ? TRUE : FALSE;
}

// Plays the page's recorded drawing into every band the driver gives.
bool PlayBands(DeviceContext& dc) {
  auto startBanding = Fn<PFN_DrvStartBanding>(dc, INDEX_DrvStartBanding);
  auto nextBand = Fn<PFN_DrvNextBand>(dc, INDEX_DrvNextBand);
  if (!startBanding || !nextBand) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  // The driver writes each band's page position here, and sets x to -1 when the page has no more
  // bands.
  POINTL origin{0, 0};
  if (!startBanding(dc.dev.pso, &origin)) return false;
  // Where on the page each recorded op can draw: an op whose area misses a
  // band is not played into it (it would draw nothing there).
  std::vector<RECTL> areas(dc.page.size());
  // Worked out once per page because the test below runs for each op in each band.
  for (size_t i = 0; i < dc.page.size(); ++i)
    areas[i] = dc.page[i].kind == Recorded::DrawEscape ? dc.page[i].rect : OpPageBounds(dc.page[i].op);
  // A large path's edges, built in the first band that draws it.
  PathEdgeCache edges;
  // A driver that never ends the page is stopped after this many bands.
  const int kMaxBands = 1 << 16;
  for (int band = 0; origin.x != -1 && band < kMaxBands; ++band) {
    // A job cancelled meanwhile is not drawn any further; the driver learns
    // it from EngCheckAbort at the band's end.
    bool aborted = JobAborted(dc);
    if (!aborted) {
      Target t = TargetOf(dc.dev);
      t.offset = origin;
      t.edgeCache = &edges;
      // Computed in 64 bits so that adding the surface size to a large origin cannot overflow.
      const int64_t left = origin.x, top = origin.y, right = left + t.width, bottom = top + t.height;
      for (size_t i = 0; i < dc.page.size(); ++i) {
        const RECTL& a = areas[i];
        // Edges are half open. For a band from 1000 to 1500, an op that starts at 1500 or ends at
        // 1000 is skipped, and so is one with an empty area.
        if (a.left >= a.right || a.top >= a.bottom || a.right <= left || a.left >= right || a.bottom <= top ||
            a.top >= bottom)
          continue;
        Recorded& r = dc.page[i];
        if (r.kind == Recorded::DrawEscape) {
          // DrawEscapeOn moves the position inside its input, so each band starts from a fresh
          // copy. Otherwise the offsets of several bands would add up.
          std::vector<BYTE> input = r.input;
          DrawEscapeOn(dc, t, r.code, r.rect, input);
        } else {
          ExecuteOp(t, r.op);
        }
      }
    }
    // Called for a cancelled job too, so that the driver closes the current band and sees the
    // abort flag; the loop then stops.
    if (!nextBand(dc.dev.pso, &origin) || aborted) {
      if (aborted) SetLastError(ERROR_PRINT_CANCELLED);
      return false;
    }
  }
  // False when the band limit ended the loop instead of the driver.
  return origin.x == -1;
}

// Shared by CreateDC, CreateIC and the playback. It opens the printer, loads the plug-ins, settles
// the DEVMODE, enables PDEV and surface, and registers the DC last, so no half-built DC can be
// found by handle. Each failure undoes the steps done so far.
HDC CreateContext(LPCWSTR pwszDriver, LPCWSTR pwszDevice, const DEVMODEW* pdm, bool ic, DWORD playbackJob = 0) {
  if (!pwszDevice || !*pwszDevice) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A DEVMODE that was passed but is malformed is refused; only a null one falls back to the
  // printer's own.
  if (pdm && !DevModeBytes(pdm)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto dc = std::make_unique<DeviceContext>();
  dc->ic = ic;
  dc->printerName = pwszDevice;
  std::u16string name(pwszDevice);
  if (!OpenPrinterW(name.data(), &dc->printer, nullptr)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  std::u16string renderPath, uiPath;
  if (!DriverFiles(dc->printer, dc->driverName, renderPath, uiPath)) {
    ClosePrinter(dc->printer);
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return nullptr;
  }
  if (playbackJob) {
    // The playback of a spooled job renders into that job: the document
    // events were the application's, and are not sent again.
    if (!AttachJobRendering(dc->printer, playbackJob)) {
      DWORD err = GetLastError();
      ClosePrinter(dc->printer);
      SetLastError(err ? err : ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    dc->playbackJob = playbackJob;
    // Without a user-interface module docEvent stays null, which silences the document events for
    // the whole life of the DC.
    uiPath.clear();
  }
  if (!uiPath.empty()) {
    // This plug-in is optional: if it cannot be loaded, the DC works without document events.
    dc->ui = LoadLibraryW(uiPath.c_str());
    if (dc->ui) dc->docEvent = reinterpret_cast<PFN_DrvDocumentEvent>(GetProcAddress(dc->ui, "DrvDocumentEvent"));
  }
  // Takes the error by value because the cleanup may change the last error. It does not touch the
  // device, so PDEV and surface must already be disabled, while the rendering module is still
  // loaded.
  auto fail = [&](DWORD err) -> HDC {
    if (dc->ui) FreeLibrary(dc->ui);
    ReleaseRenderModule(*dc);
    ClosePrinter(dc->printer);
    SetLastError(err);
    return nullptr;
  };

  // The user-interface plug-in may hand back the DEVMODE to use.
  std::vector<BYTE> devmode = pdm ? CopyDevMode(pdm) : PrinterDevMode(dc->printer);
  std::u16string driverText = pwszDriver ? pwszDriver : dc->driverName;
  DOCEVENT_CREATEDCPRE pre{driverText.data(), name.data(),
                           devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(devmode.data()), ic ? TRUE : FALSE};
  DEVMODEW* chosen = nullptr;
  // Only an explicit failure cancels. With no plug-in, chosen stays null and the DEVMODE picked
  // above is used.
  if (DocEvent(*dc, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof(pre), &pre, sizeof(chosen), &chosen) ==
      DOCUMENTEVENT_FAILURE)
    return fail(ERROR_CANCELLED);
  if (chosen) {
    std::vector<BYTE> c = CopyDevMode(chosen);
    // A malformed DEVMODE from the plug-in is not used for the device, but its address is kept in
    // chosen for the CREATEDCPOST event.
    if (!c.empty()) devmode = std::move(c);
  }

  DEVMODEW* used = nullptr;
  // On failure (no hdc) the plug-in is handed back the DEVMODE it gave at
  // CREATEDCPRE, so that it can let go of what it set up for the DC.
  auto post = [&](HDC hdc) {
    DEVMODEW* arg = used ? (chosen ? chosen : used) : chosen;
    DocEvent(*dc, hdc, DOCUMENTEVENT_CREATEDCPOST, sizeof(arg), &arg);
  };
  if (!LoadRenderModule(*dc, renderPath)) {
    DWORD err = GetLastError();
    post(nullptr);
    return fail(err ? err : ERROR_MOD_NOT_FOUND);
  }
  if (!EnablePdev(*dc, dc->dev, devmode)) {
    DWORD err = GetLastError();
    post(nullptr);
    return fail(err);
  }
  if (!EnableSurface(*dc, dc->dev)) {
    DWORD err = GetLastError();
    // Reverse order of enabling, and before fail, which may unload the driver these calls go to.
    DisableSurface(*dc, dc->dev);
    DisablePdev(*dc, dc->dev);
    post(nullptr);
    return fail(err);
  }
  // Points into the device's stored copy, the one the driver was given, and not into the local
  // devmode.
  used = dc->dev.devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(dc->dev.devmode.data());
  dc->draw = CreateDcDrawState(InfoOf(dc->dev));
  HDC hdc;
  // dc gives up ownership when it moves into the table, so the code after that needs this plain
  // pointer.
  DeviceContext* raw = dc.get();
  {
    std::lock_guard<std::recursive_mutex> lock(TableLock());
    NextHandle() += 4;
    hdc = reinterpret_cast<HDC>(NextHandle());
    raw->handle = hdc;
    // Registered before CREATEDCPOST is sent, so the plug-in can already use the handle during
    // that event.
    Table()[hdc] = std::move(dc);
  }
  // The plug-in finds its record by the DEVMODE address it handed out.
  DEVMODEW* arg = chosen ? chosen : used;
  DocEvent(*raw, hdc, DOCUMENTEVENT_CREATEDCPOST, sizeof(arg), &arg);
  // Removes errors left by size probes and optional steps along the way.
  SetLastError(ERROR_SUCCESS);
  return hdc;
}

int EndPageOf(DeviceContext& dc);

// Also used by the other methods when a plug-in or the spooler cancels a document. The document is
// marked as over before the device is told, so an AbortDoc made from within those calls finds none
// and returns an error.
int AbortDocOf(DeviceContext& dc) {
  if (dc.state == DocState::None) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  DocEvent(dc, dc.handle, DOCUMENTEVENT_ABORTDOC, 0, nullptr);
  if (dc.state == DocState::None) return 1;  // the plug-in ended it meanwhile
  dc.state = DocState::None;
  dc.page.clear();
  // Remembered because the flag is cleared before it is needed below.
  const bool journal = dc.journal;
  dc.journal = false;
  // Raised around DrvEndDoc so that the driver's abort checks say stop while it finishes, and
  // lowered afterwards so that the DC can print another document.
  if (dc.dev.hdev) SetEngineDeviceAbort(dc.dev.hdev, true);
  // A journaled document never called DrvStartDoc, so there is nothing to end on the device.
  if (!journal)
    if (auto endDoc = Fn<PFN_DrvEndDoc>(dc, INDEX_DrvEndDoc)) endDoc(dc.dev.pso, ED_ABORTDOC);
  AbortPrinter(dc.printer);
  if (dc.dev.hdev) SetEngineDeviceAbort(dc.dev.hdev, false);
  return 1;
}

int EndPageOf(DeviceContext& dc) {
  if (dc.state != DocState::Page) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // A refusal leaves the page open with its recorded drawing, and EndPage can be tried again.
  if (DocEvent(dc, dc.handle, DOCUMENTEVENT_ENDPAGE, 0, nullptr) == DOCUMENTEVENT_FAILURE) {
    SetLastError(ERROR_CANCELLED);
    return SP_ERROR;
  }
  if (dc.state != DocState::Page) return SP_ERROR;  // aborted by the plug-in
  // A page ends in one of three ways: its recording is written to the journal, its recording is
  // played into bands, or the driver sends the surface it was drawn on.
  bool ok;
  if (dc.journal) {
    ok = JournalWrite(dc, JournalPageRecord(dc.page));
  } else if (dc.dev.banding) {
    ok = PlayBands(dc);
  } else {
    auto sendPage = Fn<PFN_DrvSendPage>(dc, INDEX_DrvSendPage);
    ok = sendPage && sendPage(dc.dev.pso);
  }
  dc.page.clear();
  // PlayBands runs the application's abort procedure, which may itself call AbortDoc. The page and
  // document are then already over.
  if (dc.state != DocState::Page) return SP_ERROR;
  // The page is closed even when sending it failed, so the caller is back between pages.
  dc.state = DocState::Doc;
  EndPagePrinter(dc.printer);
  if (!ok) {
    // Tells a cancelled job from a device failure. Cancelling ends the whole document, while a
    // failure leaves it open for the caller to end or abort.
    if (JobAborted(dc)) {
      AbortDocOf(dc);
      SetLastError(ERROR_PRINT_CANCELLED);
      return SP_APPABORT;
    }
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
    return SP_ERROR;
  }
  return 1;
}

int StartDocOf(DeviceContext& dc, const DOCINFOW* lpdi) {
  // An information context answers queries but cannot print. Since drawing needs an open page,
  // this check also keeps it from drawing.
  if (dc.ic || dc.state != DocState::None) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  DOCINFOW di{};
  di.cbSize = sizeof(di);
  if (lpdi) {
    // Callers may pass a shorter DOCINFO, but it must hold the document name and output.
    if (lpdi->cbSize < static_cast<int>(offsetof(DOCINFOW, lpszDatatype))) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return SP_ERROR;
    }
    di.lpszDocName = lpdi->lpszDocName;
    di.lpszOutput = lpdi->lpszOutput;
    // Later fields are read only if the caller's size covers them. With 4-byte pointers, a size of
    // 12 gives the two names, 16 adds the datatype and 20 adds fwType.
    if (lpdi->cbSize >= static_cast<int>(offsetof(DOCINFOW, fwType))) di.lpszDatatype = lpdi->lpszDatatype;
    if (lpdi->cbSize >= static_cast<int>(sizeof(DOCINFOW))) di.fwType = lpdi->fwType;
  }
  // The event takes the address of a pointer to di. What the plug-in changes in di takes effect,
  // as all values below are read after the event.
  DOCINFOW* pdi = &di;
  if (DocEvent(dc, dc.handle, DOCUMENTEVENT_STARTDOCPRE, sizeof(pdi), &pdi) == DOCUMENTEVENT_FAILURE) {
    SetLastError(ERROR_CANCELLED);
    return SP_ERROR;
  }
  std::u16string docName = di.lpszDocName ? di.lpszDocName : u"";
  std::u16string output = di.lpszOutput ? di.lpszOutput : u"";
  const DocSpooling spooling = SpoolingOf(dc, di);
  const bool journal = spooling.journal;
  // The drawing datatype replaces the caller's when the document is spooled as drawing. If neither
  // applies, DOC_INFO_1 gets a null datatype and the spooler decides.
  std::u16string datatype = spooling.drawing ? kJournalDatatype : di.lpszDatatype ? di.lpszDatatype : u"";
  DOC_INFO_1W info{docName.data(), di.lpszOutput ? output.data() : nullptr,
                   spooling.drawing || di.lpszDatatype ? datatype.data() : nullptr};
  DWORD job = StartDocPrinterW(dc.printer, 1, reinterpret_cast<LPBYTE>(&info));
  if (!job) return SP_ERROR;
  // The drawing the device renders now becomes the device's bytes.
  if (spooling.drawing && !journal && !MarkDeviceRendering(dc.printer)) {
    // Kept because AbortPrinter may replace the error that explains the failure.
    DWORD err = GetLastError();
    AbortPrinter(dc.printer);
    SetLastError(err);
    return SP_ERROR;
  }
  dc.jobId = job;
  dc.docName = docName;
  // An earlier cancelled job may have left the abort flag set on this device.
  SetEngineDeviceAbort(dc.dev.hdev, false);
  if (journal) {
    // The pages are kept for the print processor: the device starts no
    // document of its own here.
    dc.journal = true;
    // The journal opens with its header and the DEVMODE, so the playback has them before the first
    // page.
    if (!JournalWrite(dc, JournalStart(docName) + JournalDevModeRecord(dc.dev.devmode, dc.dev.gdi.ulHorzRes,
                                                                           dc.dev.gdi.ulVertRes))) {
      DWORD err = GetLastError();
      AbortPrinter(dc.printer);
      dc.jobId = 0;
      dc.journal = false;
      SetLastError(err);
      return SP_ERROR;
    }
  } else {
    auto startDoc = Fn<PFN_DrvStartDoc>(dc, INDEX_DrvStartDoc);
    // A driver without DrvStartDoc cannot print. The spooler's job is then dropped and the DC
    // stays without a document.
    if (!startDoc || !startDoc(dc.dev.pso, dc.docName.data(), job)) {
      AbortPrinter(dc.printer);
      dc.jobId = 0;
      SetLastError(ERROR_NOT_SUPPORTED);
      return SP_ERROR;
    }
  }
  // Set before STARTDOCPOST, so that an AbortDoc made by the plug-in during that event finds a
  // document to abort.
  dc.state = DocState::Doc;
  LONG jobArg = static_cast<LONG>(job);
  int r = DocEvent(dc, dc.handle, DOCUMENTEVENT_STARTDOCPOST, sizeof(jobArg), &jobArg);
  // A refusal this late means undoing a started job, unless the plug-in has already ended it.
  if (r == DOCUMENTEVENT_FAILURE && dc.state != DocState::None) AbortDocOf(dc);
  if (dc.state == DocState::None) {
    SetLastError(ERROR_CANCELLED);
    return SP_ERROR;
  }
  return static_cast<int>(job);
}

int StartPageOf(DeviceContext& dc) {
  if (dc.state != DocState::Doc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  if (DocEvent(dc, dc.handle, DOCUMENTEVENT_STARTPAGE, 0, nullptr) == DOCUMENTEVENT_FAILURE) {
    SetLastError(ERROR_CANCELLED);
    return SP_ERROR;
  }
  if (dc.state != DocState::Doc) return SP_ERROR;  // aborted by the plug-in
  // A page is the point where a cancelled job is noticed; the whole document is aborted and not
  // just this page.
  if (JobAborted(dc)) {
    AbortDocOf(dc);
    SetLastError(ERROR_PRINT_CANCELLED);
    return SP_ERROR;
  }
  StartPagePrinter(dc.printer);
  auto startPage = Fn<PFN_DrvStartPage>(dc, INDEX_DrvStartPage);
  // In a journal the device takes no part, so a missing DrvStartPage matters only when the device
  // renders.
  if (!dc.journal && (!startPage || !startPage(dc.dev.pso))) {
    // Pairs with the StartPagePrinter above; the document stays open without a page.
    EndPagePrinter(dc.printer);
    SetLastError(ERROR_WRITE_FAULT);
    return SP_ERROR;
  }
  dc.page.clear();
  // The first NEXTBAND of the new page hands out the full page again.
  dc.appBandPending = false;
  dc.state = DocState::Page;
  return 1;
}

int EndDocOf(DeviceContext& dc) {
  if (dc.state == DocState::None) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // An open page is ended first. If that fails, the document is still ended, unless the failure
  // aborted it.
  if (dc.state == DocState::Page && EndPageOf(dc) <= 0 && dc.state == DocState::None) return SP_ERROR;
  // A refusal here leaves the document open.
  if (DocEvent(dc, dc.handle, DOCUMENTEVENT_ENDDOCPRE, 0, nullptr) == DOCUMENTEVENT_FAILURE) {
    SetLastError(ERROR_CANCELLED);
    return SP_ERROR;
  }
  if (dc.state == DocState::None) return SP_ERROR;
  bool ok;
  if (dc.journal) {
    ok = JournalWrite(dc, JournalEnd());
    dc.journal = false;
  } else {
    auto endDoc = Fn<PFN_DrvEndDoc>(dc, INDEX_DrvEndDoc);
    ok = endDoc && endDoc(dc.dev.pso, 0);
  }
  dc.state = DocState::None;
  // The spooler's document is closed even if the driver's end failed, and ENDDOCPOST follows in
  // both cases.
  BOOL ended = EndDocPrinter(dc.printer);
  DocEvent(dc, dc.handle, DOCUMENTEVENT_ENDDOCPOST, 0, nullptr);
  if (!ok || !ended) {
    if (!ok) SetLastError(ERROR_WRITE_FAULT);
    return SP_ERROR;
  }
  return 1;
}

// Allowed without a document or between pages, not within a page, whose surface and recording
// belong to the current device.
HDC ResetOf(DeviceContext& dc, const DEVMODEW* lpdm) {
  if (dc.state == DocState::Page || (lpdm && !DevModeBytes(lpdm))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DEVMODEW* in = const_cast<DEVMODEW*>(lpdm);
  DEVMODEW* chosen = nullptr;
  if (DocEvent(dc, dc.handle, DOCUMENTEVENT_RESETDCPRE, sizeof(in), &in, sizeof(chosen), &chosen) ==
      DOCUMENTEVENT_FAILURE) {
    SetLastError(ERROR_CANCELLED);
    return nullptr;
  }
  std::vector<BYTE> devmode = chosen ? CopyDevMode(chosen) : std::vector<BYTE>();
  // Order of choice: the plug-in's DEVMODE, then the caller's, then the one the device already
  // has.
  if (devmode.empty()) devmode = lpdm ? CopyDevMode(lpdm) : dc.dev.devmode;
  // The new PDEV is brought up beside the old one, so a failure up to DrvResetPDEV leaves the DC
  // working as before.
  Device next;
  // A null DEVMODE in RESETDCPOST tells the plug-in that the reset failed; otherwise it gets back
  // its own address if it supplied one.
  auto post = [&](DEVMODEW* used) {
    DEVMODEW* arg = used ? (chosen ? chosen : used) : nullptr;
    DocEvent(dc, dc.handle, DOCUMENTEVENT_RESETDCPOST, sizeof(arg), &arg);
  };
  if (!EnablePdev(dc, next, devmode)) {
    DWORD err = GetLastError();
    post(nullptr);
    SetLastError(err);
    return nullptr;
  }
  auto resetPdev = Fn<PFN_DrvResetPDEV>(dc, INDEX_DrvResetPDEV);
  // The driver carries its state from the old PDEV to the new one here, so both must be alive. The
  // function is optional.
  if (resetPdev && !resetPdev(dc.dev.dhpdev, next.dhpdev)) {
    // The new device has no surface yet, so disabling its PDEV is enough.
    DisablePdev(dc, next);
    post(nullptr);
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  DisableSurface(dc, dc.dev);
  DisablePdev(dc, dc.dev);
  // Moving the devmode vector keeps its buffer, so the DEVMODE address the driver got in
  // EnablePdev remains valid. Device has no destructor that releases handles, so the moved-from
  // copy frees nothing.
  dc.dev = std::move(next);
  bool ok = EnableSurface(dc, dc.dev);
  if (ok && dc.state == DocState::Doc && dc.journal) {
    // The pages that follow are played back on a device of this DEVMODE.
    ok = JournalWrite(dc, JournalDevModeRecord(dc.dev.devmode, dc.dev.gdi.ulHorzRes, dc.dev.gdi.ulVertRes));
  } else if (ok && dc.state == DocState::Doc) {
    // The job goes on on the new device.
    auto startDoc = Fn<PFN_DrvStartDoc>(dc, INDEX_DrvStartDoc);
    // Same name and same job number: for the spooler it is still one job.
    ok = startDoc && startDoc(dc.dev.pso, dc.docName.data(), dc.jobId);
  }
  // Resolution and page size may have changed, and the drawing state has to follow the new device.
  if (dc.draw) SetDcDrawStateDevice(dc.draw, InfoOf(dc.dev));
  DEVMODEW* used = dc.dev.devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(dc.dev.devmode.data());
  post(ok ? used : nullptr);
  if (!ok) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  return dc.handle;
}

// The platform's own escapes that Escape carries out itself.
bool IsOwnEscape(int code) {
  // Escape consults this list to answer QUERYESCSUPPORT, so it must match the cases carried out
  // there. SETCOPYCOUNT is absent because its support is up to the driver.
  switch (code) {
    case QUERYESCSUPPORT:
    case SETABORTPROC:
    case NEWFRAME:
    case STARTDOC:
    case ENDDOC:
    case ABORTDOC:
    case NEXTBAND:
    case GETPHYSPAGESIZE:
    case GETPRINTINGOFFSET:
    case GETSCALINGFACTOR:
      return true;
    default:
      return false;
  }
}

int DriverEscape(DeviceContext& dc, int code, int cjIn, const void* in, int cjOut, void* out) {
  // A drawing escape takes part in the page like other drawing: it is recorded for a banding
  // device or a journal and drawn at once otherwise. It needs an open page.
  if (code == DRAWPATTERNRECT) {
    if (dc.state != DocState::Page || !in || cjIn < static_cast<int>(sizeof(DRAWPATRECT))) return 0;
    DRAWPATRECT pr;
    // Copied out because the caller's buffer need not be aligned for the structure.
    memcpy(&pr, in, sizeof(pr));
    Recorded r;
    r.kind = Recorded::DrawEscape;
    r.code = DRAWPATTERNRECT;
    // Position and size become a rectangle in page coordinates: (100, 200) with size 50 by 20
    // gives 100, 200, 150, 220. PlayBands uses it to skip bands the pattern does not touch.
    r.rect = RECTL{pr.ptPosition.x, pr.ptPosition.y, pr.ptPosition.x + pr.ptSize.x, pr.ptPosition.y + pr.ptSize.y};
    r.input.assign(static_cast<const BYTE*>(in), static_cast<const BYTE*>(in) + cjIn);
    if (!Function(dc, INDEX_DrvDrawEscape)) return 0;
    if (dc.dev.banding || dc.journal) {
      dc.page.push_back(std::move(r));
      return 1;
    }
    return DrawEscapeOn(dc, TargetOf(dc.dev), r.code, r.rect, r.input) ? 1 : 0;
  }
  auto escape = Fn<PFN_DrvEscape>(dc, INDEX_DrvEscape);
  ULONG result = 0;
  if (escape)
    result = escape(dc.dev.pso, static_cast<ULONG>(code), static_cast<ULONG>(cjIn), const_cast<void*>(in),
                    static_cast<ULONG>(cjOut), out);
  // Only when DrvEscape answered 0 is the question put to DrvDrawEscape, and only for the one
  // drawing escape handled here.
  if (result == 0 && code == QUERYESCSUPPORT && in && cjIn >= 2) {
    // A drawing escape is asked of DrvDrawEscape.
    WORD asked;
    memcpy(&asked, in, sizeof(asked));
    auto drawEscape = Fn<PFN_DrvDrawEscape>(dc, INDEX_DrvDrawEscape);
    if (asked == DRAWPATTERNRECT && drawEscape)
      result = drawEscape(dc.dev.pso, QUERYESCSUPPORT, nullptr, nullptr, static_cast<ULONG>(cjIn), const_cast<void*>(in));
  }
  // Must be tested before the clamp below, which would turn it into a large positive answer.
  if (result == DDI_ERROR) return -1;
  // Keeps large unsigned results from turning negative, which would read as an error: 0x90000000
  // becomes 0x7FFFFFFF.
  return static_cast<int>(std::min<ULONG>(result, 0x7FFFFFFF));
}

// A driver escape of a journaled document: kept for the playback, in the
// page when one is open, else between the pages. The device of this DC
// answers it too (an escape that asks something gets its answer now), but
// a pass-through's bytes are the printer's and go out only at the playback.
int JournalEscape(DeviceContext& dc, int code, int cjIn, const void* in, int cjOut, void* out) {
  Recorded r;
  r.kind = Recorded::Escape;
  r.code = static_cast<ULONG>(code);
  if (cjIn > 0) r.input.assign(static_cast<const BYTE*>(in), static_cast<const BYTE*>(in) + cjIn);
  r.outputSize = static_cast<ULONG>(cjOut);
  // Within a page the escape joins the recording, which keeps its place among the drawing calls.
  // Between pages there is no recording, so it is written to the job directly.
  if (dc.state == DocState::Page) {
    dc.page.push_back(std::move(r));
  } else if (!JournalWrite(dc, JournalEscapeRecord(r.code, r.input.data(), r.input.size(), r.outputSize))) {
    return -1;
  }
  // Answered without calling the driver. Input too short to hold the leading WORD count is
  // reported as 0.
  if (code == PASSTHROUGH) return cjIn >= static_cast<int>(sizeof(WORD)) ? 1 : 0;
  return DriverEscape(dc, code, cjIn, in, cjOut, out);
}

int ExtEscapeOf(DeviceContext& dc, int code, int cjIn, const void* in, int cjOut, void* out) {
  if (cjIn < 0 || cjOut < 0 || (cjIn > 0 && !in)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // A size without a buffer is treated as no output, so neither plug-in is told of space that does
  // not exist.
  if (cjOut > 0 && !out) cjOut = 0;
  DOCEVENT_ESCAPE ev{code, cjIn, const_cast<void*>(in)};
  // The plug-in sees the escape, with the output buffer, before the driver does, and may refuse
  // it.
  if (DocEvent(dc, dc.handle, DOCUMENTEVENT_ESCAPE, sizeof(ev), &ev, static_cast<ULONG>(cjOut), out) ==
      DOCUMENTEVENT_FAILURE) {
    SetLastError(ERROR_CANCELLED);
    return -1;
  }
  // DRAWPATTERNRECT goes straight to DriverEscape, which records it as drawing; here it would be
  // recorded a second time as an escape.
  if (dc.journal && dc.state != DocState::None && code != DRAWPATTERNRECT) return JournalEscape(dc, code, cjIn, in, cjOut, out);
  return DriverEscape(dc, code, cjIn, in, cjOut, out);
}

int GetCaps(const DeviceContext& dc, int index) {
  const GDIINFO& g = dc.dev.gdi;
  switch (index) {
    case DRIVERVERSION: return static_cast<int>(g.ulVersion);
    case TECHNOLOGY: return static_cast<int>(g.ulTechnology);
    case HORZSIZE: return static_cast<int>(g.ulHorzSize);
    case VERTSIZE: return static_cast<int>(g.ulVertSize);
    case HORZRES: return static_cast<int>(g.ulHorzRes);
    case VERTRES: return static_cast<int>(g.ulVertRes);
    case BITSPIXEL: return static_cast<int>(g.cBitsPixel);
    case PLANES: return static_cast<int>(g.cPlanes);
    case NUMBRUSHES: return -1;
    case NUMPENS: return -1;
    case NUMMARKERS: return 0;
    case NUMFONTS: return static_cast<int>(dc.dev.devinfo.cFonts);
    // The count is given for depths up to 8 bits, otherwise -1: 1 bit in 4 planes is 4 and returns
    // ulNumColors, while 8 bits in 3 planes is 24 and returns -1.
    case NUMCOLORS: return g.cBitsPixel * std::max<ULONG>(g.cPlanes, 1) > 8 ? -1 : static_cast<int>(g.ulNumColors);
    case PDEVICESIZE: return 0;
    case CURVECAPS:
      return CC_CIRCLES | CC_PIE | CC_CHORD | CC_ELLIPSES | CC_WIDE | CC_STYLED | CC_WIDESTYLED | CC_INTERIORS |
             CC_ROUNDRECT;
    case LINECAPS:
      return LC_POLYLINE | LC_MARKER | LC_POLYMARKER | LC_WIDE | LC_STYLED | LC_WIDESTYLED | LC_INTERIORS;
    case POLYGONALCAPS:
      return PC_POLYGON | PC_RECTANGLE | PC_WINDPOLYGON | PC_SCANLINE | PC_WIDE | PC_STYLED | PC_WIDESTYLED |
             PC_INTERIORS | PC_POLYPOLYGON | PC_PATHS;
    case TEXTCAPS: return static_cast<int>(g.flTextCaps);
    case CLIPCAPS: return CP_RECTANGLE;
    case RASTERCAPS:
      // RC_BANDING depends on the surface and can therefore change after ResetDC.
      return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
             (dc.dev.banding ? RC_BANDING : 0);
    case ASPECTX: return static_cast<int>(g.ulAspectX);
    case ASPECTY: return static_cast<int>(g.ulAspectY);
    case ASPECTXY: return static_cast<int>(g.ulAspectXY);
    case LOGPIXELSX: return static_cast<int>(g.ulLogPixelsX);
    case LOGPIXELSY: return static_cast<int>(g.ulLogPixelsY);
    case SIZEPALETTE: return 0;
    case NUMRESERVED: return 0;
    case COLORRES: return static_cast<int>(g.cBitsPixel);
    case PHYSICALWIDTH: return g.szlPhysSize.cx;
    case PHYSICALHEIGHT: return g.szlPhysSize.cy;
    case PHYSICALOFFSETX: return g.ptlPhysOffset.x;
    case PHYSICALOFFSETY: return g.ptlPhysOffset.y;
    case SCALINGFACTORX: return 0;
    case SCALINGFACTORY: return 0;
    case VREFRESH: return 0;
    case DESKTOPVERTRES: return static_cast<int>(g.ulVertRes);
    case DESKTOPHORZRES: return static_cast<int>(g.ulHorzRes);
    case BLTALIGNMENT: return static_cast<int>(g.ulBltAlignment);
    case SHADEBLENDCAPS: return 0;
    case COLORMGMTCAPS: return 0;
    default: return 0;
  }
}

}  // namespace

HDC CreatePlaybackDc(const std::u16string& printer, const std::vector<BYTE>& devmode, DWORD jobId) {
  const auto* dm = devmode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(devmode.data());
  // The job number must not be 0, which CreateContext takes to mean an ordinary DC. The bytes must
  // reach past dmFields before their sizes are read, and the sizes found there must add up to
  // exactly the bytes given. An empty devmode selects the printer's own.
  if (!jobId || (dm && (devmode.size() < offsetof(DEVMODEW, dmFields) + sizeof(DWORD) ||
                        DevModeBytes(dm) != devmode.size()))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateContext(nullptr, printer.c_str(), dm, false, jobId);
}

int PlayJournalEscape(HDC hdc, ULONG code, const std::vector<BYTE>& input, ULONG outputSize) {
  DeviceContext* dc = FindOrFail(hdc);
  // Refuses ordinary DCs, whose escapes go through ExtEscapeOf with its document event.
  if (!dc || !dc->playbackJob) return 0;
  // The answer goes nowhere: the application had it when it asked.
  std::vector<BYTE> answer(std::min<ULONG>(outputSize, 1u << 16));
  // The driver still gets an output buffer, as it did when the application asked, but of at most
  // 65536 bytes whatever size the journal names.
  return DriverEscape(*dc, static_cast<int>(code), static_cast<int>(input.size()), input.empty() ? nullptr : input.data(),
                      static_cast<int>(answer.size()), answer.empty() ? nullptr : answer.data());
}

BOOL PlayJournalDrawEscape(HDC hdc, ULONG code, const RECTL& rect, const std::vector<BYTE>& input) {
  DeviceContext* dc = FindOrFail(hdc);
  if (!dc || !dc->playbackJob || dc->state != DocState::Page || !Function(*dc, INDEX_DrvDrawEscape)) return FALSE;
  Recorded r;
  r.kind = Recorded::DrawEscape;
  r.code = code;
  r.rect = rect;
  r.input = input;
  // Follows the same rule as live drawing: kept for the bands, or drawn now. TRUE for a recorded
  // escape does not yet mean that the driver accepted it.
  if (dc->dev.banding) {
    dc->page.push_back(std::move(r));
    return TRUE;
  }
  return DrawEscapeOn(*dc, TargetOf(dc->dev), r.code, r.rect, r.input);
}

}  // namespace platform::dc

using namespace platform::dc;

namespace platform {

DcDrawState* DcDrawStateOf(HDC hdc) {
  DeviceContext* dc = Find(hdc);
  // Handles not in the printer table are tried as surface DCs.
  return dc ? dc->draw : SurfaceDcState(hdc);
}

bool DcDeviceInfoOf(HDC hdc, DcDeviceInfo* info) {
  DeviceContext* dc = Find(hdc);
  if (!dc) return SurfaceDcInfo(hdc, info);
  if (!info) return false;
  *info = InfoOf(dc->dev);
  return true;
}

BOOL DcSubmit(HDC hdc, const DeviceOp& op) {
  // Surface DCs have no document or page and are dealt with before the page check below.
  if (IsSurfaceDc(hdc)) return SurfaceDcSubmit(hdc, op);
  DeviceContext* dc = FindOrFail(hdc);
  if (!dc) return FALSE;
  if (dc->state != DocState::Page || !dc->dev.pso) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // TRUE means only that the op was recorded. An error in drawing it shows up at EndPage or at the
  // playback, not here.
  if (dc->dev.banding || dc->journal) {
    Recorded r;
    r.op = op;
    dc->page.push_back(std::move(r));
    return TRUE;
  }
  return ExecuteOp(TargetOf(dc->dev), op);
}

}  // namespace platform

PLATFORM_API HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm) {
  (void)pszPort;
  // The port name is not used: the printer is found by pwszDevice.
  return CreateContext(pwszDriver, pwszDevice, pdm, false);
}

PLATFORM_API HDC WINAPI CreateICW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm) {
  (void)pszPort;
  return CreateContext(pwszDriver, pwszDevice, pdm, true);
}

PLATFORM_API BOOL WINAPI DeleteDC(HDC hdc) {
  if (platform::DeleteSurfaceDc(hdc)) return TRUE;
  DeviceContext* dc = FindOrFail(hdc);
  if (!dc) return FALSE;
  // An open document is aborted, not completed; the application must call EndDoc first to keep its
  // output.
  if (dc->state != DocState::None) AbortDocOf(*dc);
  DocEvent(*dc, hdc, DOCUMENTEVENT_DELETEDC, 0, nullptr);
  std::unique_ptr<DeviceContext> owned;
  {
    std::lock_guard<std::recursive_mutex> lock(TableLock());
    auto it = Table().find(hdc);
    if (it == Table().end()) return TRUE;  // deleted meanwhile by the plug-in
    // Ownership leaves the table under the lock, so no other call can find the DC while it is
    // taken down. The driver calls that follow run without the lock.
    owned = std::move(it->second);
    Table().erase(it);
  }
  // Surface, PDEV, then the module, since each step calls code or uses handles that the later
  // steps remove. The printer handle was passed to the driver and is closed last.
  DisableSurface(*owned, owned->dev);
  DisablePdev(*owned, owned->dev);
  if (owned->draw) DeleteDcDrawState(owned->draw);
  owned->draw = nullptr;
  ReleaseRenderModule(*owned);
  if (owned->ui) FreeLibrary(owned->ui);
  ClosePrinter(owned->printer);
  return TRUE;
}

PLATFORM_API int WINAPI StartDocW(HDC hdc, const DOCINFOW* lpdi) {
  DeviceContext* dc = FindOrFail(hdc);
  return dc ? StartDocOf(*dc, lpdi) : SP_ERROR;
}

PLATFORM_API int WINAPI EndDoc(HDC hdc) {
  DeviceContext* dc = FindOrFail(hdc);
  return dc ? EndDocOf(*dc) : SP_ERROR;
}

PLATFORM_API int WINAPI AbortDoc(HDC hdc) {
  DeviceContext* dc = FindOrFail(hdc);
  return dc ? AbortDocOf(*dc) : SP_ERROR;
}

PLATFORM_API int WINAPI StartPage(HDC hdc) {
  DeviceContext* dc = FindOrFail(hdc);
  return dc ? StartPageOf(*dc) : SP_ERROR;
}

PLATFORM_API int WINAPI EndPage(HDC hdc) {
  DeviceContext* dc = FindOrFail(hdc);
  return dc ? EndPageOf(*dc) : SP_ERROR;
}

PLATFORM_API HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW* lpdm) {
  DeviceContext* dc = FindOrFail(hdc);
  return dc ? ResetOf(*dc, lpdm) : nullptr;
}

PLATFORM_API int WINAPI SetAbortProc(HDC hdc, ABORTPROC proc) {
  DeviceContext* dc = FindOrFail(hdc);
  if (!dc) return SP_ERROR;
  // A null procedure removes the current one. JobAborted calls it from StartPage and, on a banding
  // device, before each band.
  dc->abortProc = proc;
  return 1;
}

PLATFORM_API int WINAPI Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut) {
  DeviceContext* dc = FindOrFail(hdc);
  if (!dc) return SP_ERROR;
  if (cjIn < 0 || (cjIn > 0 && !pvIn)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // Returns 0 when the caller gave no buffer. The copy avoids assuming that the buffer is aligned.
  auto putPoint = [&](LONG x, LONG y) {
    if (!pvOut) return 0;
    POINTL p{x, y};
    memcpy(pvOut, &p, sizeof(p));
    return 1;
  };
  switch (iEscape) {
    case QUERYESCSUPPORT: {
      if (cjIn < 2) return 0;
      WORD asked;
      memcpy(&asked, pvIn, sizeof(asked));
      // Escapes handled in this switch are answered without asking the driver.
      if (IsOwnEscape(asked)) return 1;
      return DriverEscape(*dc, iEscape, cjIn, pvIn, 0, nullptr);
    }
    case SETABORTPROC:
      // For this escape the input pointer is itself the procedure's address, not a pointer to
      // data.
      return SetAbortProc(hdc, reinterpret_cast<ABORTPROC>(const_cast<char*>(pvIn)));
    case NEWFRAME: {
      // The old escapes have no call to start a page, so ending one opens the next. STARTDOC opens
      // the first page for the same reason.
      int r = EndPageOf(*dc);
      if (r <= 0) return r;
      return StartPageOf(*dc);
    }
    case STARTDOC: {
      std::u16string name;
      if (pvIn)
        for (int i = 0; i < cjIn && pvIn[i]; ++i) name.push_back(static_cast<unsigned char>(pvIn[i]));
      DOCINFOW di{sizeof(DOCINFOW), name.c_str(), nullptr, nullptr, 0};
      int r = StartDocOf(*dc, &di);
      if (r <= 0) return r;
      // On success this returns StartPageOf's 1 and not the job number.
      return StartPageOf(*dc);
    }
    case ENDDOC:
      return EndDocOf(*dc);
    case ABORTDOC:
      return AbortDocOf(*dc);
    case NEXTBAND: {
      // Applications that band themselves get the whole page as one band,
      // then an empty band that ends the page.
      if (!pvOut || dc->state != DocState::Page) return SP_ERROR;
      RECTL r{0, 0, 0, 0};
      // On a page of 4800 by 6400, the first call returns 0, 0, 4800, 6400. The second returns an
      // empty rectangle, ends the page and starts the next, and StartPageOf clears the flag for
      // it.
      if (!dc->appBandPending) {
        r = RECTL{0, 0, static_cast<LONG>(dc->dev.gdi.ulHorzRes), static_cast<LONG>(dc->dev.gdi.ulVertRes)};
        dc->appBandPending = true;
        memcpy(pvOut, &r, sizeof(r));
        return 1;
      }
      memcpy(pvOut, &r, sizeof(r));
      int e = EndPageOf(*dc);
      if (e <= 0) return e;
      return StartPageOf(*dc);
    }
    case GETPHYSPAGESIZE:
      return putPoint(dc->dev.gdi.szlPhysSize.cx, dc->dev.gdi.szlPhysSize.cy);
    case GETPRINTINGOFFSET:
      return putPoint(dc->dev.gdi.ptlPhysOffset.x, dc->dev.gdi.ptlPhysOffset.y);
    case GETSCALINGFACTOR:
      return putPoint(0, 0);
    case SETCOPYCOUNT:
      // Escape has no output length, so the size is supplied here: 4 bytes when there is a buffer.
      return ExtEscapeOf(*dc, iEscape, cjIn, pvIn, pvOut ? 4 : 0, pvOut);
    default:
      return ExtEscapeOf(*dc, iEscape, cjIn, pvIn, 0, pvOut);
  }
}

PLATFORM_API int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData) {
  DeviceContext* dc = FindOrFail(hdc);
  return dc ? ExtEscapeOf(*dc, iEscape, cjInput, lpInData, cjOutput, lpOutData) : -1;
}

PLATFORM_API int WINAPI GetDeviceCaps(HDC hdc, int index) {
  // Find and not FindOrFail, because a handle missing from the table may still be a surface DC.
  DeviceContext* dc = Find(hdc);
  if (dc) return GetCaps(*dc, index);
  // A memory or window DC: the layer's 24-bit screen at 96 dpi.
  platform::DcDeviceInfo info;
  if (!platform::SurfaceDcInfo(hdc, &info)) return 0;
  switch (index) {
    case TECHNOLOGY: return 1;  // DT_RASDISPLAY
    case HORZRES: return info.horzRes;
    case VERTRES: return info.vertRes;
    // 25.4 mm per inch at 96 dpi in whole numbers: 1920 pixels give 1920 * 254 / 960 = 508 mm.
    case HORZSIZE: return info.horzRes * 254 / 960;
    case VERTSIZE: return info.vertRes * 254 / 960;
    case LOGPIXELSX: return info.dpiX;
    case LOGPIXELSY: return info.dpiY;
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case ASPECTX: case ASPECTY: return 36;
    // The diagonal of a 36 by 36 pixel: 36 times the square root of 2 is about 50.9.
    case ASPECTXY: return 51;
    default: return 0;
  }
}
