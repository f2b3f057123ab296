// A printer rendering plug-in for the tests: it records every entry point
// the device context calls, with the objects it is handed, as one text line
// each in <machine>/recording/log, so that the lines outlive the module.
//
// It reads <machine>/recording/config (one setting a line) at DrvEnablePDEV:
//   mode banding|plane     the surface (default plane)
//   page W H               the printable page in pixels (default 400 300)
//   band H                 the band height in BandingMode (default 100)
//   hooks 0xHEX            the surface's hooks (default: every drawing hook)
//   caps 0xHEX             DEVINFO flGraphicsCaps (default: Bezier curves, both
//                          fills, wide lines, opaque rectangles, no journal)
//   refuse NAME            the hook NAME (e.g. DrvFillPath) answers FALSE
//   dither                 DrvDitherColor answers a 4 x 4 pattern (DCR_DRIVER)
//   enable-fail            DrvEnablePDEV answers NULL
//   bits                   BandingMode: the hooks draw into a band bitmap
//                          with the engine, which the log reports per band
//                          as the count of non-white pixels
// The job's bytes (WritePrinter on the printer handle of DrvEnablePDEV) are
// "page N" for each page sent and "end" at the end of the document, each
// followed by a line feed.
// Built as a module with hidden visibility; the exports are the plug-in's.
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/gdi/engine.h"
#include "platform/spooler/spooler.h"
#include "platform/system/machine.h"
#include "platform/system/module.h"

// Keeps the C name and makes the symbol visible in a module built with hidden visibility.
// DrvEnableDriver and DrvDisableDriver carry it; the other entry points are reached through the
// g_functions table.
#define DLLEXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The settings of one device, with the defaults used for any key the config doesn't name. Each
// Pdev keeps its own copy, so a config file changed later affects the next DrvEnablePDEV and not
// the devices already open.
struct Config {
  bool banding = false;
  LONG width = 400, height = 300, band = 100;
  // Each flag here has its function in g_functions. A hook added to the default needs an entry
  // there too, or the engine has nothing to call for it.
  FLONG hooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_PAINT | HOOK_STROKEPATH | HOOK_FILLPATH |
                HOOK_STROKEANDFILLPATH | HOOK_COPYBITS | HOOK_STRETCHBLTROP;
  // It renders its jobs itself (GCAPS_DONTJOURNAL), whatever the printer's
  // print processor.
  FLONG caps = GCAPS_BEZIERS | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL | GCAPS_GEOMETRICWIDE | GCAPS_OPAQUERECT |
               GCAPS_DONTJOURNAL;
  std::vector<std::string> refused;
  bool dither = false, enableFail = false, bits = false;
};

// Built anew on each call, so it follows the machine root in force at that moment.
std::string Folder() { return platform::MachineRoot() + "/recording"; }

// Opens, appends and closes for every line, so a line is handed to the file before the entry point
// goes on, and the order of the lines is the order of the Log calls. The folder isn't created
// here: without it fopen fails and the line is dropped, with no effect on the caller's answer.
void Log(const std::string& line) {
  FILE* f = fopen((Folder() + "/log").c_str(), "a");
  if (!f) return;
  fprintf(f, "%s\n", line.c_str());
  fclose(f);
}

// Starts from the defaults and lets each line override one setting. A key given twice takes its
// last value, except that refuse lines add up, and an unknown key is passed over.
Config ReadConfig() {
  Config c;
  std::string text;
  platform::ReadWholeFile(Folder() + "/config", text);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "mode") {
      std::string v;
      words >> v;
      c.banding = v == "banding";
    } else if (key == "page") {
      words >> c.width >> c.height;
    } else if (key == "band") {
      words >> c.band;
    } else if (key == "hooks") {
      std::string v;
      words >> v;
      // Base 16 accepts the digits with or without a leading 0x. A value that is no hex number
      // makes stoul throw, so tests must write a valid one.
      c.hooks = static_cast<FLONG>(std::stoul(v, nullptr, 16));
    } else if (key == "caps") {
      std::string v;
      words >> v;
      c.caps = static_cast<FLONG>(std::stoul(v, nullptr, 16));
    } else if (key == "refuse") {
      std::string v;
      words >> v;
      c.refused.push_back(v);
    } else if (key == "dither") {
      c.dither = true;
    } else if (key == "enable-fail") {
      c.enableFail = true;
    } else if (key == "bits") {
      c.bits = true;
    }
  }
  // DrvNextBand moves down by this height until it passes the page, so a height of 0 would never
  // end the page and a negative one would run upwards.
  if (c.band <= 0) c.band = 1;
  return c;
}

constexpr ULONG kSignature = 0x52454344;  // "RECD"

// One device as the engine sees it: its DHPDEV is the address of this struct. DrvEnablePDEV
// creates it, the surface calls fill in and clear the surface members, and DrvDisablePDEV deletes
// it together with the palette. The printer handle is borrowed from the caller and isn't closed
// here.
struct Pdev {
  ULONG signature = kSignature;
  Config config;
  HDEV hdev = nullptr;
  HSURF surface = nullptr;
  HSURF bandBitmap = nullptr;  // "bits": what the hooks draw on
  SURFOBJ* bandSo = nullptr;
  HPALETTE palette = nullptr;
  LONG bandY = 0;
  DWORD jobId = 0;
  HANDLE printer = nullptr;  // hDriver: where the job's bytes go
  int pages = 0;
  int id = 0;
};

// Raised before use, so the first device is 1 and a 0 in the log stands for no device.
std::atomic<int> g_nextPdev{0};

// Gives null for a null handle or one without the signature, so the entry points test the result
// instead of the handle. It reads through the pointer, so the handle must still point at readable
// memory.
Pdev* PdevOf(DHPDEV d) {
  auto* p = reinterpret_cast<Pdev*>(d);
  return p && p->signature == kSignature ? p : nullptr;
}
// The surface leads back to its device through dhpdev, which holds once EngAssociateSurface has
// tied the surface to the HDEV.
Pdev* PdevOf(SURFOBJ* so) { return so ? PdevOf(so->dhpdev) : nullptr; }
void WriteJob(Pdev* p, const std::string& text);

// Compares whole names, so "DrvStretchBlt" doesn't also refuse DrvStretchBltROP. A surface without
// a device of this module is never refused here; callers that need a device check PdevOf
// themselves.
bool Refused(SURFOBJ* so, const char* name) {
  Pdev* p = PdevOf(so);
  return p && std::find(p->config.refused.begin(), p->config.refused.end(), name) != p->config.refused.end();
}

std::string Hex(ULONG v) {
  char b[16];
  snprintf(b, sizeof b, "0x%X", v);
  return b;
}

std::string Rect(const RECTL* r) {
  if (!r) return "none";
  std::ostringstream s;
  s << "(" << r->left << "," << r->top << "," << r->right << "," << r->bottom << ")";
  return s.str();
}

std::string Point(const POINTL* p) {
  if (!p) return "none";
  std::ostringstream s;
  s << "(" << p->x << "," << p->y << ")";
  return s.str();
}

// clip=T(bounds) trivial, R(rect) one rectangle, C<n>(bounds) a region of
// n rectangles, with the area the clip lets through.
std::string Clip(CLIPOBJ* pco) {
  if (!pco) return "clip=none";
  std::ostringstream s;
  // A trivial clip lets the whole bounds through, so there is nothing to enumerate and no area is
  // given.
  if (pco->iDComplexity == DC_TRIVIAL) {
    s << "clip=T" << Rect(&pco->rclBounds);
    return s.str();
  }
  // Laid out as the engine fills it: a count and then the rectangles, at most 16 in each batch.
  struct {
    ULONG c;
    RECTL r[16];
  } e;
  long long area = 0;
  ULONG count = 0;
  CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, 0);
  BOOL more;
  // The last batch comes with FALSE as the answer, so the batch is added up before more is tested.
  // Rectangles (0,0,10,10) and (10,0,20,5) give a count of 2 and area=150.
  do {
    more = CLIPOBJ_bEnum(pco, sizeof(e), reinterpret_cast<ULONG*>(&e));
    for (ULONG i = 0; i < e.c && i < 16; ++i) {
      area += static_cast<long long>(e.r[i].right - e.r[i].left) * (e.r[i].bottom - e.r[i].top);
      ++count;
    }
  } while (more);
  s << "clip=" << (pco->iDComplexity == DC_RECT ? "R" : "C") << count << Rect(&pco->rclBounds) << " area=" << area;
  return s.str();
}

std::string Brush(BRUSHOBJ* pbo) {
  if (!pbo) return "brush=none";
  // 0xFFFFFFFF in iSolidColor marks a brush that isn't solid and has to be realized.
  if (pbo->iSolidColor != 0xFFFFFFFF) return "brush=solid:" + Hex(pbo->iSolidColor);
  // What comes back is the text DrvRealizeBrush stored, so it prints as it stands. The engine may
  // call DrvRealizeBrush from inside this call; its line then comes before the line of the hook,
  // which is still being put together.
  void* r = BRUSHOBJ_pvGetRbrush(pbo);
  return r ? "brush=pattern:" + std::string(static_cast<const char*>(r)) : "brush=pattern:unrealized";
}

// Size and bitmap format: an 8 x 8 bitmap of BMF_1BPP reads "8x8/1".
std::string Surface(SURFOBJ* so) {
  if (!so) return "none";
  std::ostringstream s;
  s << so->sizlBitmap.cx << "x" << so->sizlBitmap.cy << "/" << so->iBitmapFormat;
  return s.str();
}

std::string Xlate(XLATEOBJ* x) {
  if (!x) return "xlo=none";
  std::ostringstream s;
  s << "xlo=" << Hex(x->flXlate);
  if (x->flXlate & XO_TABLE) {
    s << "[";
    // Four entries at most keep the line short for a 256-colour table; a two-colour source shows
    // both of its entries.
    for (ULONG i = 0; i < x->cEntries && i < 4; ++i) s << (i ? "," : "") << Hex(x->pulXlate[i]);
    s << "]";
  } else {
    s << "[" << Hex(XLATEOBJ_iXlate(x, 0x0000FF)) << "]";  // where pure red of a BGR source lands
  }
  return s.str();
}

// path=n points, bounds, and the first few points in pixels.
std::string Path(PATHOBJ* ppo) {
  if (!ppo) return "path=none";
  std::vector<POINTFIX> pts;
  bool beziers = false;
  PATHDATA pd;
  PATHOBJ_vEnumStart(ppo);
  BOOL more;
  do {
    more = PATHOBJ_bEnum(ppo, &pd);
    // One curve record marks the whole path with a "b", even when other records hold straight
    // lines.
    if (pd.flags & PD_BEZIERS) beziers = true;
    for (ULONG i = 0; i < pd.count; ++i) pts.push_back(pd.pptfx[i]);
  } while (more);
  std::ostringstream s;
  s << "path=" << pts.size() << (beziers ? "b" : "");
  if (!pts.empty()) {
    // The box is taken over the points as given, control points included, so for curves it can be
    // larger than the curve itself.
    FIX l = pts[0].x, t = pts[0].y, r = l, b = t;
    for (const POINTFIX& p : pts) {
      l = std::min(l, p.x), t = std::min(t, p.y), r = std::max(r, p.x), b = std::max(b, p.y);
    }
    // FIX counts sixteenths of a pixel: 168 is 10.5 and prints as 10. The division drops the
    // fraction towards zero, so -8 prints as 0.
    s << "(" << l / 16 << "," << t / 16 << "," << r / 16 << "," << b / 16 << ")";
  }
  return s.str();
}

std::string LineAttrs(LINEATTRS* la) {
  if (!la) return "la=none";
  std::ostringstream s;
  s << "la=" << Hex(la->fl) << ",";
  // elWidth is a union: a geometric line holds its width as a float in e, a cosmetic one as an
  // integer in l. Reading the other member would print a meaningless number.
  if (la->fl & LA_GEOMETRIC) s << "w" << la->elWidth.e;
  else s << "w" << la->elWidth.l;
  s << ",j" << la->iJoin << ",c" << la->iEndCap << ",s" << la->cstyle;
  return s.str();
}

// "bits": the same call drawn into the band bitmap by the engine.
SURFOBJ* Bits(SURFOBJ* so) {
  Pdev* p = PdevOf(so);
  return p && p->bandSo ? p->bandSo : nullptr;
}

void EraseWhite(SURFOBJ* so) {
  RECTL all{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy};
  EngEraseSurface(so, &all, 0xFFFFFF);
}

// Reads three bytes a pixel, so it is for 24-bit surfaces. A pixel counts once as soon as any of
// its bytes differs from 0xFF, whatever the order of the colours. Rows are stepped by lDelta,
// signed, since a row can be padded and the step can be negative.
long CountInk(SURFOBJ* so) {
  long n = 0;
  for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
    const BYTE* row = static_cast<const BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
    for (LONG x = 0; x < so->sizlBitmap.cx; ++x)
      if (row[3 * x] != 0xFF || row[3 * x + 1] != 0xFF || row[3 * x + 2] != 0xFF) ++n;
  }
  return n;
}

// ------------------------------------------------------------ entries
DHPDEV APIENTRY DrvEnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG cPat, HSURF*, ULONG cjCaps, ULONG* pdevcaps,
                              ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName, HANDLE hDriver) {
  // Read before anything else, so each device, including one made for a reset, gets the settings
  // as they are in the file now.
  Config c = ReadConfig();
  std::ostringstream s;
  s << "DrvEnablePDEV device=" << platform::ToUtf8(pwszDeviceName) << " hDriver=" << (hDriver ? "set" : "none")
    << " cPat=" << cPat;
  if (pdm)
    s << " dm=" << platform::ToUtf8(pdm->dmDeviceName) << " paper=" << pdm->dmPaperSize << " copies=" << pdm->dmCopies
      << " extra=" << pdm->dmDriverExtra << " color=" << pdm->dmColor << " duplex=" << pdm->dmDuplex;
  // The job name of the driver's private part (20 characters at private
  // byte 728), when the DEVMODE has one.
  if (pdm && pdm->dmSize == sizeof(DEVMODEW) && pdm->dmDriverExtra >= 768) {
    const auto* name = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(pdm) + pdm->dmSize + 728);
    std::u16string text;
    for (int i = 0; i < 20 && name[i]; ++i) text += name[i];
    s << " jobname=" << platform::ToUtf8(text);
  }
  else
    s << " dm=none";
  Log(s.str());
  // Comes after the log line, so a refused call still shows, and before the first allocation, so
  // there is nothing to free. The size checks keep the writes below inside the caller's buffers.
  if (c.enableFail || cjCaps < sizeof(GDIINFO) || cjDevInfo < sizeof(DEVINFO) || !pdevcaps || !pdi) return nullptr;
  auto* p = new Pdev;
  p->config = c;
  p->hdev = hdev;
  p->printer = hDriver;
  p->id = ++g_nextPdev;
  GDIINFO* g = reinterpret_cast<GDIINFO*>(pdevcaps);
  memset(g, 0, sizeof(*g));
  g->ulVersion = 0x5000;
  g->ulTechnology = DT_RASPRINTER;
  // Millimetres at the 100 dpi set below: 400 pixels are 4 inches, 400 * 254 / 1000 = 101 with the
  // fraction dropped. Another resolution would need another factor here.
  g->ulHorzSize = static_cast<ULONG>(c.width * 254 / 1000);
  g->ulVertSize = static_cast<ULONG>(c.height * 254 / 1000);
  g->ulHorzRes = static_cast<ULONG>(c.width);
  g->ulVertRes = static_cast<ULONG>(c.height);
  g->cBitsPixel = 24;
  g->cPlanes = 1;
  g->ulNumColors = static_cast<ULONG>(-1);
  g->ulLogPixelsX = g->ulLogPixelsY = 100;
  g->ulAspectX = g->ulAspectY = 100;
  // The diagonal of the two aspects: the root of 100 * 100 + 100 * 100 is about 141.
  g->ulAspectXY = 141;
  // The sheet is 20 pixels larger than the printable page each way, and the offset of 10 puts the
  // page in its middle.
  g->szlPhysSize = SIZEL{c.width + 20, c.height + 20};
  g->ptlPhysOffset = POINTL{10, 10};
  memset(pdi, 0, sizeof(*pdi));
  // The dither capability is added on top of a "caps" value, so "dither" works together with caps
  // set by the test.
  pdi->flGraphicsCaps = c.caps | (c.dither ? GCAPS_MONO_DITHER : 0);
  p->palette = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  pdi->hpalDefault = p->palette;
  pdi->iDitherFormat = BMF_24BPP;
  pdi->cxDither = pdi->cyDither = 4;
  return reinterpret_cast<DHPDEV>(p);
}

VOID APIENTRY DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  Pdev* p = PdevOf(dhpdev);
  Log("DrvCompletePDEV pdev=" + std::to_string(p ? p->id : 0) + (hdev ? " hdev=set" : " hdev=none"));
  // The HDEV given here replaces the one from DrvEnablePDEV; DrvEnableSurface ties the surface to
  // whichever is stored last.
  if (p) p->hdev = hdev;
}

BOOL APIENTRY DrvResetPDEV(DHPDEV oldPdev, DHPDEV newPdev) {
  Pdev* a = PdevOf(oldPdev);
  Pdev* b = PdevOf(newPdev);
  Log("DrvResetPDEV old=" + std::to_string(a ? a->id : 0) + " new=" + std::to_string(b ? b->id : 0));
  // The job goes on with the new device, so its id moves along, even when the answer is then
  // FALSE. The page count doesn't move: the new device numbers its pages from 1.
  if (b && a) b->jobId = a->jobId;
  // Looks in the old device's list itself, because Refused needs a surface and this call has none.
  return a && b && std::find(a->config.refused.begin(), a->config.refused.end(), "DrvResetPDEV") == a->config.refused.end();
}

VOID APIENTRY DrvDisablePDEV(DHPDEV dhpdev) {
  Pdev* p = PdevOf(dhpdev);
  Log("DrvDisablePDEV pdev=" + std::to_string(p ? p->id : 0));
  // The surface and band bitmap aren't released here, and their handles are lost with the Pdev, so
  // DrvDisableSurface has to run first.
  if (!p) return;
  if (p->palette) EngDeletePalette(p->palette);
  p->signature = 0;
  delete p;
}

HSURF APIENTRY DrvEnableSurface(DHPDEV dhpdev) {
  Pdev* p = PdevOf(dhpdev);
  if (!p) return nullptr;
  const Config& c = p->config;
  // A band is never taller than the page: page 400 300 with band 500 gives a surface of 400 x 300.
  SIZEL size{c.width, c.banding ? std::min(c.band, c.height) : c.height};
  Log(std::string("DrvEnableSurface pdev=") + std::to_string(p->id) + (c.banding ? " banding " : " plane ") +
      std::to_string(size.cx) + "x" + std::to_string(size.cy));
  HSURF s = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(p), size, BMF_24BPP);
  if (!s || !EngAssociateSurface(s, p->hdev, c.hooks)) return nullptr;
  if (c.banding) EngMarkBandingSurface(s);
  if (c.banding && c.bits) {
    // Made with the size of the surface, so the hooks can pass their coordinates and clip on to
    // the engine unchanged.
    p->bandBitmap = reinterpret_cast<HSURF>(EngCreateBitmap(size, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
    p->bandSo = p->bandBitmap ? EngLockSurface(p->bandBitmap) : nullptr;
    if (p->bandSo) EraseWhite(p->bandSo);
  }
  p->surface = s;
  return s;
}

VOID APIENTRY DrvDisableSurface(DHPDEV dhpdev) {
  Pdev* p = PdevOf(dhpdev);
  Log("DrvDisableSurface pdev=" + std::to_string(p ? p->id : 0));
  if (!p) return;
  // The lock is given back before the bitmap it belongs to is deleted. Clearing the members makes
  // a second call do nothing and makes Bits answer null.
  if (p->bandSo) EngUnlockSurface(p->bandSo);
  if (p->bandBitmap) EngDeleteSurface(p->bandBitmap);
  p->bandSo = nullptr;
  p->bandBitmap = nullptr;
  if (p->surface) EngDeleteSurface(p->surface);
  p->surface = nullptr;
}

BOOL APIENTRY DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
  Pdev* p = PdevOf(pso);
  // Keeps the first id that isn't 0, so one carried over by DrvResetPDEV stays when the document
  // is started on the new device.
  if (p && !p->jobId) p->jobId = dwJobId;
  Log("DrvStartDoc doc=" + platform::ToUtf8(pwszDocName) + " job=" + (dwJobId ? "set" : "0") + " pdev=" +
      std::to_string(p ? p->id : 0));
  return p && !Refused(pso, "DrvStartDoc");
}

BOOL APIENTRY DrvEndDoc(SURFOBJ* pso, FLONG fl) {
  Log("DrvEndDoc fl=" + std::to_string(fl));
  if (Pdev* p = PdevOf(pso)) {
    // A flag other than 0 means the document was aborted, and its job then gets no "end" line. The
    // page count starts over in both cases.
    if (!fl) WriteJob(p, "end\n");
    p->pages = 0;
  }
  return PdevOf(pso) && !Refused(pso, "DrvEndDoc");
}

BOOL APIENTRY DrvStartPage(SURFOBJ* pso) {
  Log("DrvStartPage");
  return PdevOf(pso) && !Refused(pso, "DrvStartPage");
}

BOOL APIENTRY DrvSendPage(SURFOBJ* pso) {
  Log("DrvSendPage");
  // The line goes to the job before the refusal is looked up, so a refused page has its bytes
  // written as well. In BandingMode DrvNextBand writes the page line instead.
  if (Pdev* p = PdevOf(pso)) WriteJob(p, "page " + std::to_string(++p->pages) + "\n");
  return PdevOf(pso) && !Refused(pso, "DrvSendPage");
}

BOOL APIENTRY DrvStartBanding(SURFOBJ* pso, POINTL* pptl) {
  Pdev* p = PdevOf(pso);
  if (!p || !pptl) return FALSE;
  // Each page starts at the top with a white bitmap, so ink from an earlier page can't enter the
  // first band's count.
  p->bandY = 0;
  *pptl = POINTL{0, 0};
  if (p->bandSo) EraseWhite(p->bandSo);
  Log("DrvStartBanding " + Point(pptl));
  return TRUE;
}

BOOL APIENTRY DrvNextBand(SURFOBJ* pso, POINTL* pptl) {
  Pdev* p = PdevOf(pso);
  if (!p || !pptl) return FALSE;
  if (EngCheckAbort(pso)) {
    Log("DrvNextBand aborted");
    return FALSE;
  }
  // Counted before the erase below: the number belongs to the band just finished, while the
  // position on the same log line is that of the next one.
  std::string ink = p->bandSo ? " ink=" + std::to_string(CountInk(p->bandSo)) : "";
  // Page height 300 and band 100: the calls answer (0,100), (0,200) and then (-1,-1), which ends
  // the page and writes its line to the job. With height 250 the answers are the same, the last
  // band reaching past the page.
  p->bandY += p->config.band;
  *pptl = p->bandY >= p->config.height ? POINTL{-1, -1} : POINTL{0, p->bandY};
  if (pptl->x == -1) WriteJob(p, "page " + std::to_string(++p->pages) + "\n");
  if (p->bandSo) EraseWhite(p->bandSo);
  Log("DrvNextBand " + Point(pptl) + ink);
  return !Refused(pso, "DrvNextBand");
}

BOOL APIENTRY DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                              XLATEOBJ* pxlo, ULONG iHatch) {
  std::string desc = "pattern=" + Surface(psoPattern) + " mask=" + Surface(psoMask) + " hatch=" + Hex(iHatch) +
                     " " + Xlate(pxlo);
  Log("DrvRealizeBrush " + desc + (psoTarget ? " target=set" : " target=none"));
  // One byte more than the text, for the terminator that Brush relies on when it prints the memory
  // as a C string. The memory belongs to the brush, so it isn't freed here.
  char* r = static_cast<char*>(BRUSHOBJ_pvAllocRbrush(pbo, static_cast<ULONG>(desc.size() + 1)));
  if (!r) return FALSE;
  memcpy(r, desc.c_str(), desc.size() + 1);
  return TRUE;
}

ULONG APIENTRY DrvDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul) {
  Pdev* p = PdevOf(dhpdev);
  Log("DrvDitherColor rgb=" + Hex(rgb) + " mode=" + std::to_string(iMode));
  if (!p || !p->config.dither || !pul) return DCR_SOLID;
  // 4 rows of 4 bits, each row a 32-bit word: a checker board.
  BYTE* b = reinterpret_cast<BYTE*>(pul);
  // The pixels are the top four bits of each row's first byte: 0xA0 is 1010 and 0x50 is 0101, so
  // the rows alternate. The step of 4 is the length of a row in bytes; the bytes between aren't
  // written.
  for (int y = 0; y < 4; ++y) b[4 * y] = (y & 1) ? 0x50 : 0xA0;
  return DCR_DRIVER;
}

BOOL APIENTRY DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                        ROP4 rop4) {
  Log("DrvBitBlt rop4=" + Hex(rop4) + " trg=" + Rect(prclTrg) + " src=" + Surface(psoSrc) + "@" + Point(pptlSrc) +
      " mask=" + Surface(psoMask) + " " + Clip(pco) + " " + Brush(pbo) + " org=" + Point(pptlBrush) + " " +
      Xlate(pxlo));
  // The hooks share this order: log the call, refuse it if configured, then draw it into the band
  // bitmap if there is one. A refused call is thus in the log but leaves no ink, and whatever the
  // engine does in its place follows as lines of its own.
  if (Refused(psoTrg, "DrvBitBlt")) return FALSE;
  if (SURFOBJ* b = Bits(psoTrg))
    return EngBitBlt(b, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  return TRUE;
}

BOOL APIENTRY DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                          POINTL* pptlSrc) {
  // A plain copy has neither brush nor raster operation, so the line shows just the two places,
  // the clip and the colour translation.
  Log("DrvCopyBits trg=" + Rect(prclDest) + " src=" + Surface(psoSrc) + "@" + Point(pptlSrc) + " " + Clip(pco) + " " +
      Xlate(pxlo));
  if (Refused(psoDest, "DrvCopyBits")) return FALSE;
  if (SURFOBJ* b = Bits(psoDest)) return EngCopyBits(b, psoSrc, pco, pxlo, prclDest, pptlSrc);
  return TRUE;
}

BOOL APIENTRY DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                            POINTL* pptlMask, ULONG iMode) {
  // The source rectangle follows straight after the source's size and format, as in
  // "8x8/1(0,0,8,8)".
  Log("DrvStretchBlt trg=" + Rect(prclDest) + " src=" + Surface(psoSrc) + Rect(prclSrc) + " mode=" +
      std::to_string(iMode) + " " + Clip(pco) + " " + Xlate(pxlo));
  if (Refused(psoDest, "DrvStretchBlt")) return FALSE;
  if (SURFOBJ* b = Bits(psoDest))
    return EngStretchBlt(b, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
  return TRUE;
}

BOOL APIENTRY DrvStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                               POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  Log("DrvStretchBltROP rop4=" + Hex(rop4) + " trg=" + Rect(prclDest) + " src=" + Surface(psoSrc) + Rect(prclSrc) +
      " mode=" + std::to_string(iMode) + " " + Clip(pco) + " " + Brush(pbo) + " " + Xlate(pxlo));
  if (Refused(psoDest, "DrvStretchBltROP")) return FALSE;
  if (SURFOBJ* b = Bits(psoDest))
    return EngStretchBltROP(b, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode, pbo,
                            rop4);
  return TRUE;
}

BOOL APIENTRY DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                            POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  // The transform isn't logged but is handed on to the engine, which needs it for geometric pens.
  Log("DrvStrokePath " + Path(ppo) + " " + Clip(pco) + " " + Brush(pbo) + " " + LineAttrs(plineattrs) + " mix=" +
      Hex(mix));
  if (Refused(pso, "DrvStrokePath")) return FALSE;
  if (SURFOBJ* b = Bits(pso)) return EngStrokePath(b, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
  return TRUE;
}

BOOL APIENTRY DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                          FLONG flOptions) {
  Log("DrvFillPath " + Path(ppo) + " " + Clip(pco) + " " + Brush(pbo) + " mix=" + Hex(mix) + " fill=" +
      std::to_string(flOptions));
  if (Refused(pso, "DrvFillPath")) return FALSE;
  if (SURFOBJ* b = Bits(pso)) return EngFillPath(b, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
  return TRUE;
}

BOOL APIENTRY DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                   LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                   FLONG flOptions) {
  // Two brushes share this line, so each is named by its use: "stroke:" for the outline and
  // "fill:" for the inside.
  Log("DrvStrokeAndFillPath " + Path(ppo) + " " + Clip(pco) + " stroke:" + Brush(pboStroke) + " fill:" +
      Brush(pboFill) + " " + LineAttrs(plineattrs) + " mix=" + Hex(mixFill) + " fill=" + std::to_string(flOptions));
  if (Refused(pso, "DrvStrokeAndFillPath")) return FALSE;
  if (SURFOBJ* b = Bits(pso))
    return EngStrokeAndFillPath(b, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions);
  return TRUE;
}

BOOL APIENTRY DrvPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  // There is no target rectangle in this call: the clip is the area to paint, so its bounds and
  // area say what is covered.
  Log("DrvPaint " + Clip(pco) + " " + Brush(pbo) + " mix=" + Hex(mix));
  if (Refused(pso, "DrvPaint")) return FALSE;
  if (SURFOBJ* b = Bits(pso)) return EngPaint(b, pco, pbo, pptlBrushOrg, mix);
  return TRUE;
}

BOOL APIENTRY DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                         RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  std::ostringstream s;
  s << "DrvTextOut glyphs=" << (pstro ? pstro->cGlyphs : 0) << " flags=" << Hex(pstro ? pstro->flAccel : 0);
  if (pstro) {
    ULONG count = 0;
    GLYPHPOS* gp = nullptr;
    STROBJ_vEnumStart(pstro);
    s << " pos=";
    BOOL more;
    int shown = 0;
    // Runs through every batch but shows at most four glyphs, each as its position and glyph
    // handle; the full number is in glyphs= above.
    do {
      more = STROBJ_bEnum(pstro, &count, &gp);
      for (ULONG i = 0; i < count && shown < 4; ++i, ++shown) s << Point(&gp[i].ptl) << "#" << gp[i].hg;
    } while (more);
  }
  int extras = 0;
  // The list ends with a rectangle of four zeros. The fields are joined with OR, so one value
  // other than 0 keeps the rectangle in the count.
  for (RECTL* r = prclExtra; r && (r->left | r->top | r->right | r->bottom); ++r) ++extras;
  s << " font=" << (pfo ? "set" : "none") << " " << Clip(pco) << " fore:" << Brush(pboFore)
    << " opaque=" << Rect(prclOpaque) << " back:" << Brush(pboOpaque) << " extra=" << extras << " mix=" << Hex(mix);
  Log(s.str());
  if (Refused(pso, "DrvTextOut")) return FALSE;
  if (SURFOBJ* b = Bits(pso))
    return EngTextOut(b, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
  return TRUE;
}

ULONG APIENTRY DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  // The driver's own escapes show their first input bytes.
  std::string data;
  if (iEsc >= 10000 && pvIn && cjIn) {
    static const char kHex[] = "0123456789abcdef";
    data = " data=";
    for (ULONG i = 0; i < cjIn && i < 8; ++i) {
      // High half first: byte 0x3F becomes "3f". Eight bytes at most are shown, while in= gives
      // the full length.
      const BYTE b = static_cast<const BYTE*>(pvIn)[i];
      data += kHex[b >> 4];
      data += kHex[b & 15];
    }
  }
  Log("DrvEscape code=" + std::to_string(iEsc) + " in=" + std::to_string(cjIn) + " out=" + std::to_string(cjOut) +
      data);
  // Answered before the device is looked up, so support can be asked without a surface of this
  // module.
  if (iEsc == 8) {  // QUERYESCSUPPORT
    if (cjIn < 2 || !pvIn) return 0;
    WORD code;
    memcpy(&code, pvIn, 2);
    // Keep this list in step with the escapes answered below: a caller that asks first won't send
    // a code that is denied here.
    return code == 8 || code == 17 || code == 11023 ? 1 : 0;
  }
  Pdev* p = PdevOf(pso);
  if (!p) return 0;
  if (iEsc == 17) return 1;        // SETCOPYCOUNT
  if (iEsc == 11023) {             // the job id
    if (cjOut < 4 || !pvOut) return 0;
    // The id kept by DrvStartDoc, or 0 when none was given. memcpy is used because the caller's
    // buffer need not be aligned.
    memcpy(pvOut, &p->jobId, 4);
    return 1;
  }
  return 0;
}

ULONG APIENTRY DrvDrawEscape(SURFOBJ* pso, ULONG iEsc, CLIPOBJ* pco, RECTL* prcl, ULONG cjIn, PVOID pvIn) {
  std::string extra;
  // Four 32-bit values are copied, 16 bytes, well inside the 20 asked for; the first two are shown
  // as the position.
  if (iEsc == 25 && pvIn && cjIn >= 20) {
    LONG v[4];
    memcpy(v, pvIn, sizeof v);
    extra = " at=(" + std::to_string(v[0]) + "," + std::to_string(v[1]) + ")";
  }
  Log("DrvDrawEscape code=" + std::to_string(iEsc) + " rect=" + Rect(prcl) + " " + Clip(pco) + extra);
  (void)pso;
  if (iEsc == 8) {
    WORD code = 0;
    if (pvIn && cjIn >= 2) memcpy(&code, pvIn, 2);
    // code stays 0 when the input is missing or shorter than two bytes, and the answer is then 0.
    return code == 25 ? 1 : 0;
  }
  return iEsc == 25 ? 1 : 0;
}

// The job's bytes: one text line for each page and one at the end.
void WriteJob(Pdev* p, const std::string& text) {
  // Without a printer handle the job has no bytes, but the calls are still logged. The result of
  // the write isn't passed on, so a failed write doesn't change what the entry point answers.
  if (!p || !p->printer) return;
  DWORD written = 0;
  WritePrinter(p->printer, const_cast<char*>(text.data()), static_cast<DWORD>(text.size()), &written);
}

// Each entry carries its index, so the order is free. The engine is given a pointer to this table,
// not a copy made here, so it has to stay in static storage. An entry point missing from it is
// never called, whatever the hook flags say.
DRVFN g_functions[] = {
    {INDEX_DrvEnablePDEV, reinterpret_cast<PFN>(DrvEnablePDEV)},
    {INDEX_DrvResetPDEV, reinterpret_cast<PFN>(DrvResetPDEV)},
    {INDEX_DrvCompletePDEV, reinterpret_cast<PFN>(DrvCompletePDEV)},
    {INDEX_DrvDisablePDEV, reinterpret_cast<PFN>(DrvDisablePDEV)},
    {INDEX_DrvEnableSurface, reinterpret_cast<PFN>(DrvEnableSurface)},
    {INDEX_DrvDisableSurface, reinterpret_cast<PFN>(DrvDisableSurface)},
    {INDEX_DrvDitherColor, reinterpret_cast<PFN>(DrvDitherColor)},
    {INDEX_DrvStartPage, reinterpret_cast<PFN>(DrvStartPage)},
    {INDEX_DrvStartDoc, reinterpret_cast<PFN>(DrvStartDoc)},
    {INDEX_DrvSendPage, reinterpret_cast<PFN>(DrvSendPage)},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(DrvEndDoc)},
    {INDEX_DrvStartBanding, reinterpret_cast<PFN>(DrvStartBanding)},
    {INDEX_DrvNextBand, reinterpret_cast<PFN>(DrvNextBand)},
    {INDEX_DrvBitBlt, reinterpret_cast<PFN>(DrvBitBlt)},
    {INDEX_DrvStretchBlt, reinterpret_cast<PFN>(DrvStretchBlt)},
    {INDEX_DrvStretchBltROP, reinterpret_cast<PFN>(DrvStretchBltROP)},
    {INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(DrvRealizeBrush)},
    {INDEX_DrvCopyBits, reinterpret_cast<PFN>(DrvCopyBits)},
    {INDEX_DrvStrokePath, reinterpret_cast<PFN>(DrvStrokePath)},
    {INDEX_DrvFillPath, reinterpret_cast<PFN>(DrvFillPath)},
    {INDEX_DrvStrokeAndFillPath, reinterpret_cast<PFN>(DrvStrokeAndFillPath)},
    {INDEX_DrvTextOut, reinterpret_cast<PFN>(DrvTextOut)},
    {INDEX_DrvEscape, reinterpret_cast<PFN>(DrvEscape)},
    {INDEX_DrvDrawEscape, reinterpret_cast<PFN>(DrvDrawEscape)},
    {INDEX_DrvPaint, reinterpret_cast<PFN>(DrvPaint)},
};

}  // namespace

DLLEXPORT BOOL APIENTRY DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  Log("DrvEnableDriver version=" + Hex(iEngineVersion));
  // The size check comes before the writes, since an older caller's structure could be too short
  // for the members filled in below.
  if (iEngineVersion < DDI_DRIVER_VERSION_NT4 || cj < sizeof(DRVENABLEDATA) || !pded) return FALSE;
  pded->iDriverVersion = DDI_DRIVER_VERSION_NT5;
  pded->c = sizeof(g_functions) / sizeof(g_functions[0]);
  pded->pdrvfn = g_functions;
  return TRUE;
}

// Frees nothing: each device is released by its own DrvDisablePDEV.
DLLEXPORT VOID APIENTRY DrvDisableDriver(void) { Log("DrvDisableDriver"); }
