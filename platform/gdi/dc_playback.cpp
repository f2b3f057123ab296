// The GDI side of a print processor: a spooled journal opened and played
// page by page onto a DC of its printer that renders into the job, each
// page at the place and the size the print processor asks for.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "platform/gdi/dc.h"
#include "platform/gdi/dc_internal.h"
#include "platform/gdi/dc_journal.h"
#include "platform/gdi/internal.h"
#include "platform/spooler/print_processor.h"
#include "platform/spooler/spooler.h"

namespace platform::dc {
namespace {

// Opens a spooled job as a handle and replays its recorded pages onto a printer DC made for that
// handle. GdiGetSpoolFileHandle takes the job id from the document name, parses the job's bytes
// into a journal and registers the result in a locked set, where the other calls look the handle
// up first. The prologue goes out after StartDoc and the epilogue before EndDoc; the caller
// brackets the pages it plays with GdiStartPageEMF and GdiEndPageEMF. Recorded operations are
// submitted as they are, or first pass through a Mapping that scales, shifts and clips them.
struct SpoolFile {
  Journal journal;
  HDC hdc = nullptr;
  std::vector<bool> started;  // a page's escapes from before it were played
};

// Guards the set of handles, not the contents of a SpoolFile. The mutex is not recursive, so
// FindSpoolFile must not be called while it is held.
std::mutex& SpoolLock() {
  static std::mutex m;
  return m;
}
std::set<SpoolFile*>& SpoolFiles() {
  static std::set<SpoolFile*> files;
  return files;
}

// The pointer is compared with the registered ones before it is dereferenced, so a handle that was
// never registered ends in ERROR_INVALID_HANDLE. On success no error is set.
SpoolFile* FindSpoolFile(HANDLE h) {
  std::lock_guard<std::mutex> lock(SpoolLock());
  auto* f = static_cast<SpoolFile*>(h);
  if (!SpoolFiles().count(f)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return f;
}

// The job id of a print processor's document name, "<printer>, Job <id>".
DWORD JobOfDocumentName(const std::u16string& name) {
  static const std::u16string kMark = u", Job ";
  // The last mark counts, so a printer name that itself holds ", Job " does not mislead the
  // search. "P, Job 42" has the mark at 1, the digits start at 7, and id runs 4, then 42.
  size_t at = name.rfind(kMark);
  if (at == std::u16string::npos) return 0;
  DWORD id = 0;
  size_t i = at + kMark.size();
  if (i >= name.size()) return 0;
  for (; i < name.size(); ++i) {
    // Anything but digits up to the end of the name gives 0, which the caller takes as no job. The
    // bound is tested before the multiplication: id is at most 214748364 here, so the next value
    // is at most 2147483649 and fits a DWORD.
    if (name[i] < u'0' || name[i] > u'9' || id > 0x7FFFFFFF / 10) return 0;
    id = id * 10 + static_cast<DWORD>(name[i] - u'0');
  }
  return id;
}

// Where the page's device pixels go: x' = x × sx + ox, y' = y × sy + oy,
// kept within `clip` when there is one.
struct Mapping {
  double sx = 1, sy = 1, ox = 0, oy = 0;
  bool clipped = false;
  RECTL clip{};
  // A clip alone makes the mapping count as not identity, because the operations must then still
  // go through MapOp to be cut.
  bool Identity() const { return sx == 1 && sy == 1 && ox == 0 && oy == 0 && !clipped; }
  LONG X(double x) const { return Round(x * sx + ox); }
  LONG Y(double y) const { return Round(y * sy + oy); }
  // Rounds halves upwards: 2.5 becomes 3 and -2.5 becomes -2. The clamp comes before the cast
  // because converting a double outside the range of LONG is undefined.
  static LONG Round(double v) {
    v = std::floor(v + 0.5);
    return static_cast<LONG>(std::clamp(v, -2147483647.0, 2147483647.0));
  }
  RECTL Rect(const RECTL& r) const { return RECTL{X(r.left), Y(r.top), X(r.right), Y(r.bottom)}; }
  POINTL Point(const POINTL& p) const { return POINTL{X(p.x), Y(p.y)}; }
  // The geometric mean of both scales, for sizes that have no direction, such as pen widths: 0.5
  // by 0.5 gives 0.5, and 0.5 by 2 gives 1.
  double Scale() const { return std::sqrt(std::fabs(sx * sy)); }
};

// Puts the edges in order; a negative scale or a reversed input rectangle would otherwise look
// empty in the left < right tests.
RECTL Normal(const RECTL& r) {
  return RECTL{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
}

// Moves an operation's clip region to the mapped place and cuts it to the mapping's clip. A whole
// region has no rectangles, so it stays whole or becomes the single clip rectangle. Rectangles
// left empty are dropped, and the list may end up empty with whole still false.
void MapClip(const Mapping& m, DcRegion& region) {
  if (region.whole) {
    if (!m.clipped) return;
    region.whole = false;
    region.rects = {m.clip};
    return;
  }
  std::vector<RECTL> out;
  for (const RECTL& r : region.rects) {
    RECTL n = Normal(m.Rect(r));
    if (m.clipped) {
      n.left = std::max(n.left, m.clip.left), n.top = std::max(n.top, m.clip.top);
      n.right = std::min(n.right, m.clip.right), n.bottom = std::min(n.bottom, m.clip.bottom);
    }
    if (n.left < n.right && n.top < n.bottom) out.push_back(n);
  }
  region.rects = std::move(out);
}

// One operation of the page as it lands on the mapped place: rectangles,
// paths, text positions and sizes, pen widths and brush origins scaled and
// shifted; a blit of a source becomes a stretch of it.
DeviceOp MapOp(const DeviceOp& in, const Mapping& m) {
  DeviceOp op = in;
  MapClip(m, op.clip);
  op.brush.origin = m.Point(op.brush.origin);
  auto mapPath = [&](DcPath& path) {
    for (POINTFIX& p : path.points) {
      // Path points are in sixteenths of a pixel, so the pixel offset is multiplied by 16. With sx
      // 0.5 and ox 10, x = 32 (2 pixels) becomes 16 + 160 = 176, which is pixel 11.
      p.x = Mapping::Round(p.x * m.sx + m.ox * 16);
      p.y = Mapping::Round(p.y * m.sy + m.oy * 16);
    }
  };
  switch (op.kind) {
    case DeviceOp::Blit: {
      const uint8_t fore = op.rop4 & 0xFF, back = (op.rop4 >> 8) & 0xFF;
      const bool usesSource = gdi::RopUsesSource(fore) || gdi::RopUsesSource(back);
      RECTL dest = Normal(op.dest);
      // A blit takes as many source pixels as its destination has, so once the destination is
      // scaled it must become a stretch. The source rectangle is taken from the destination before
      // mapping: source origin (5,5) and a 100 x 50 destination give (5,5)-(105,55). Blits whose
      // raster operations ignore the source stay blits.
      if (op.hasSource && usesSource) {
        op.kind = DeviceOp::Stretch;
        op.srcRect = RECTL{op.srcOrigin.x, op.srcOrigin.y, op.srcOrigin.x + (dest.right - dest.left),
                           op.srcOrigin.y + (dest.bottom - dest.top)};
      }
      op.dest = m.Rect(dest);
      break;
    }
    case DeviceOp::Stretch:
      // Not put in order, so edges that were reversed on purpose stay reversed.
      op.dest = m.Rect(op.dest);
      break;
    case DeviceOp::FillPath:
    case DeviceOp::StrokePath:
    case DeviceOp::StrokeAndFill:
      mapPath(op.path);
      if (op.pen.kind == DcPen::Geometric) {
        op.pen.width = static_cast<FLOAT>(op.pen.width * m.Scale());
        // Dash lengths scale with the width but never drop below 1: a 3 at scale 0.1 would round
        // to 0.
        for (ULONG& s : op.pen.userStyle) s = static_cast<ULONG>(std::max(1.0, std::floor(s * m.Scale() + 0.5)));
      }
      break;
    case DeviceOp::Text:
      op.dest = m.Rect(op.dest);
      op.opaqueRect = m.Rect(op.opaqueRect);
      for (RECTL& r : op.extraRects) r = m.Rect(r);
      for (POINTL& p : op.positions) p = m.Point(p);
      // Heights use the size of sy without its sign and stay at least 1 pixel, while lfHeight
      // keeps its own sign: -12 at 0.5 becomes -6.
      op.font.pixelHeight = std::max<LONG>(1, Mapping::Round(op.font.pixelHeight * std::fabs(m.sy)));
      op.font.logFont.lfHeight = Mapping::Round(op.font.logFont.lfHeight * std::fabs(m.sy));
      op.font.logFont.lfWidth = Mapping::Round(op.font.logFont.lfWidth * std::fabs(m.sx));
      break;
    // Nothing more to map here: the clip and the brush origin were handled above.
    case DeviceOp::Paint:
      break;
  }
  return op;
}

void PlayEscapes(const SpoolFile& f, const std::vector<JournalItem>& items) {
  for (const JournalItem& item : items) PlayJournalEscape(f.hdc, item.code, item.input, item.outputSize);
}

}  // namespace
}  // namespace platform::dc

using namespace platform;
using namespace platform::dc;

PLATFORM_API HANDLE WINAPI GdiGetSpoolFileHandle(LPWSTR pwszPrinterName, LPDEVMODEW pDevmode, LPWSTR pwszDocName) {
  (void)pDevmode;
  if (!pwszPrinterName || !*pwszPrinterName || !pwszDocName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const DWORD jobId = JobOfDocumentName(pwszDocName);
  std::string bytes;
  if (!jobId || !platform::ReadJobBytes(jobId, bytes)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto file = std::make_unique<SpoolFile>();
  if (!platform::ParseJournal(bytes, file->journal)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // Uses the first devmode of the journal, so the parse must have succeeded before this.
  file->hdc = CreatePlaybackDc(pwszPrinterName, file->journal.devmodes.front().bytes, jobId);
  if (!file->hdc) return nullptr;
  file->started.assign(file->journal.pages.size(), false);
  std::lock_guard<std::mutex> lock(SpoolLock());
  // Registered while the unique_ptr still owns the object; ownership passes to the handle with
  // release().
  SpoolFiles().insert(file.get());
  return file.release();
}

PLATFORM_API BOOL WINAPI GdiDeleteSpoolFileHandle(HANDLE SpoolFileHandle) {
  SpoolFile* f = FindSpoolFile(SpoolFileHandle);
  if (!f) return FALSE;
  {
    // Taken only after FindSpoolFile has released the same mutex. The entry leaves the set before
    // the object is destroyed, so later lookups of this handle fail.
    std::lock_guard<std::mutex> lock(SpoolLock());
    SpoolFiles().erase(f);
  }
  if (f->hdc) DeleteDC(f->hdc);
  delete f;
  return TRUE;
}

PLATFORM_API DWORD WINAPI GdiGetPageCount(HANDLE SpoolFileHandle) {
  SpoolFile* f = FindSpoolFile(SpoolFileHandle);
  return f ? static_cast<DWORD>(f->journal.pages.size()) : 0;
}

PLATFORM_API HDC WINAPI GdiGetDC(HANDLE SpoolFileHandle) {
  SpoolFile* f = FindSpoolFile(SpoolFileHandle);
  return f ? f->hdc : nullptr;
}

// A page handle is just the page number, starting at 1 so that it is never null, and needs no
// release. Page 3 gives the handle value 3, which GdiPlayPageEMF turns into pages[2].
PLATFORM_API HANDLE WINAPI GdiGetPageHandle(HANDLE SpoolFileHandle, DWORD Page, LPDWORD pdwPageType) {
  SpoolFile* f = FindSpoolFile(SpoolFileHandle);
  if (!f) return nullptr;
  if (Page < 1 || Page > f->journal.pages.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return nullptr;
  }
  if (pdwPageType) *pdwPageType = EMF_PP_NORMAL;
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(Page));
}

PLATFORM_API BOOL WINAPI GdiStartDocEMF(HANDLE SpoolFileHandle, DOCINFOW* pDocInfo) {
  SpoolFile* f = FindSpoolFile(SpoolFileHandle);
  if (!f) return FALSE;
  DOCINFOW di{};
  di.cbSize = sizeof di;
  // Points into the journal, which outlives the StartDocW call. Used when the caller passes no
  // DOCINFOW.
  di.lpszDocName = f->journal.document.c_str();
  if (StartDocW(f->hdc, pDocInfo ? pDocInfo : &di) <= 0) return FALSE;
  PlayEscapes(*f, f->journal.prologue);
  return TRUE;
}

PLATFORM_API BOOL WINAPI GdiStartPageEMF(HANDLE SpoolFileHandle) {
  SpoolFile* f = FindSpoolFile(SpoolFileHandle);
  return f && StartPage(f->hdc) > 0;
}

// Plays one page into the output page already open. It starts and ends none itself, so several
// pages can be played onto one sheet with different rectangles.
PLATFORM_API BOOL WINAPI GdiPlayPageEMF(HANDLE SpoolFileHandle, HANDLE hemf, RECT* prectDocument, RECT* prectBorder,
                                        RECT* prectClip) {
  (void)prectBorder;
  SpoolFile* f = FindSpoolFile(SpoolFileHandle);
  if (!f) return FALSE;
  const uintptr_t index = reinterpret_cast<uintptr_t>(hemf);
  if (index < 1 || index > f->journal.pages.size()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const JournalPage& page = f->journal.pages[index - 1];
  const JournalDevMode& drawn = f->journal.devmodes[page.devmode];
  Mapping m;
  if (prectDocument) {
    // The scale is the requested size over the size the page was drawn for. A page drawn 4000 wide
    // and placed at 100 to 2100 gets sx 0.5 and ox 100, so x = 1000 lands on 600. Without a
    // rectangle it stays at scale 1.
    m.sx = double(prectDocument->right - prectDocument->left) / drawn.width;
    m.sy = double(prectDocument->bottom - prectDocument->top) / drawn.height;
    m.ox = prectDocument->left;
    m.oy = prectDocument->top;
  }
  if (prectClip) {
    m.clipped = true;
    // The clip is in output pixels and is not scaled with the page.
    m.clip = Normal(*prectClip);
  }
  // The escapes made between the page before and this one belong to the
  // page: they are played with it, once.
  if (!f->started[index - 1]) {
    // Set before playing, so a page played again, as for a second copy, repeats its items but not
    // these escapes.
    f->started[index - 1] = true;
    PlayEscapes(*f, page.before);
  }
  const bool identity = m.Identity();
  for (const JournalItem& item : page.items) {
    switch (item.kind) {
      case JournalItem::Op:
        // A call the driver and the engine refuse draws nothing, as it drew
        // nothing when the application made it.
        platform::DcSubmit(f->hdc, identity ? item.op : MapOp(item.op, m));
        break;
      case JournalItem::DrawEscape: {
        // A copy, because the journal's item must stay unchanged for the page to be played again
        // elsewhere.
        std::vector<BYTE> input = item.input;
        RECTL rect = item.rect;
        if (!identity) {
          rect = Normal(m.Rect(rect));
          if (m.clipped) {
            rect.left = std::max(rect.left, m.clip.left), rect.top = std::max(rect.top, m.clip.top);
            rect.right = std::min(rect.right, m.clip.right), rect.bottom = std::min(rect.bottom, m.clip.bottom);
            // Leaves the switch, so an escape wholly outside the clip is not sent.
            if (rect.left >= rect.right || rect.top >= rect.bottom) break;
          }
          // This escape carries its position and size inside its data too, so they are rewritten
          // to match the mapped and clipped rectangle. Bytes after the structure are kept, and
          // input too short to hold it passes unchanged.
          if (item.code == DRAWPATTERNRECT && input.size() >= sizeof(DRAWPATRECT)) {
            DRAWPATRECT pr;
            memcpy(&pr, input.data(), sizeof pr);
            pr.ptPosition = POINTL{rect.left, rect.top};
            pr.ptSize = POINTL{rect.right - rect.left, rect.bottom - rect.top};
            memcpy(input.data(), &pr, sizeof pr);
          }
        }
        PlayJournalDrawEscape(f->hdc, item.code, rect, input);
        break;
      }
      case JournalItem::Escape:
        // Plain escapes have no rectangle to map and go out as recorded.
        PlayJournalEscape(f->hdc, item.code, item.input, item.outputSize);
        break;
    }
  }
  return TRUE;
}

PLATFORM_API BOOL WINAPI GdiEndPageEMF(HANDLE SpoolFileHandle, DWORD dwOptimization) {
  (void)dwOptimization;
  SpoolFile* f = FindSpoolFile(SpoolFileHandle);
  return f && EndPage(f->hdc) > 0;
}

PLATFORM_API BOOL WINAPI GdiEndDocEMF(HANDLE SpoolFileHandle) {
  SpoolFile* f = FindSpoolFile(SpoolFileHandle);
  if (!f) return FALSE;
  // The epilogue belongs inside the document, so it must go out before EndDoc.
  PlayEscapes(*f, f->journal.epilogue);
  return EndDoc(f->hdc) > 0;
}

PLATFORM_API BOOL WINAPI GdiGetDevmodeForPage(HANDLE SpoolFileHandle, DWORD dwPageNumber, PDEVMODEW* pCurrDM,
                                              PDEVMODEW* pLastDM) {
  SpoolFile* f = FindSpoolFile(SpoolFileHandle);
  if (!f) return FALSE;
  const auto& pages = f->journal.pages;
  if (dwPageNumber < 1 || dwPageNumber > pages.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Takes an index from 0 and returns a pointer into the journal's own buffer. The caller must not
  // free it, and it ends with the spool file handle. An empty devmode gives null.
  auto devmodeOf = [&](size_t page) -> PDEVMODEW {
    std::vector<BYTE>& bytes = f->journal.devmodes[pages[page].devmode].bytes;
    return bytes.empty() ? nullptr : reinterpret_cast<PDEVMODEW>(bytes.data());
  };
  if (pCurrDM) *pCurrDM = devmodeOf(dwPageNumber - 1);
  // The page before, or null for page 1. Page 3 yields the devmodes of pages[2] and pages[1];
  // pages sharing one entry give equal pointers.
  if (pLastDM) *pLastDM = dwPageNumber > 1 ? devmodeOf(dwPageNumber - 2) : nullptr;
  return TRUE;
}

PLATFORM_API BOOL WINAPI GdiResetDCEMF(HANDLE SpoolFileHandle, PDEVMODEW pCurrDM) {
  SpoolFile* f = FindSpoolFile(SpoolFileHandle);
  return f && pCurrDM && ResetDCW(f->hdc, pCurrDM) != nullptr;
}
