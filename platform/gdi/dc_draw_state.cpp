// The drawing state of a DC: the GDI objects behind the handles, the stock
// objects, the mapping from logical to device units, SaveDC and RestoreDC,
// the attributes, and the capture DCs that keep the operations they make.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/gdi/dc_draw_internal.h"
#include "platform/gdi/dc_surface.h"
#include "platform/gdi/palette.h"

namespace platform::draw {
namespace {

// One process-wide table maps handle values to objects, and its mutex guards every field below.
// Lookups hand out shared_ptr copies, so an object erased from the map lives on while a DC or an
// operation in progress still refers to it.
struct ObjectTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> objects;
  // Advances by 4 per object and deleted values are not put back, so a stale handle does not start
  // naming a newer object. The start lies above the stock handles.
  uintptr_t next = 0x40000000;
  bool stockMade = false;
  // Not owned. CreateDcDrawState inserts and DeleteDcDrawState erases, so that DeleteObject can
  // look through the live states for a handle still selected.
  std::set<DcDrawState*> states;
};

// Never destroyed: objects may still be deleted while the process exits.
ObjectTable& Table() {
  static auto* table = new ObjectTable();
  return *table;
}

// A stock handle is this base plus four times the stock index: BLACK_PEN, index 7, is 0x3F00001C.
// The handle can therefore be computed without touching the table.
constexpr uintptr_t kStockBase = 0x3F000000;

// Builds the object for one stock index, or returns null for an index that has none. The three
// lambdas set the kind together with the fields that kind needs, and the caller stores the result
// in the table.
std::shared_ptr<GdiObject> MakeStock(int i) {
  auto o = std::make_shared<GdiObject>();
  o->stock = true;
  o->stockIndex = i;
  auto brush = [&](COLORREF c, UINT style) {
    o->kind = ObjKind::Brush;
    o->brushStyle = style;
    o->color = c;
  };
  auto pen = [&](COLORREF c, DWORD style) {
    o->kind = ObjKind::Pen;
    o->penStyle = style;
    o->color = c;
  };
  auto font = [&](const char16_t* face, BYTE pitch) {
    o->kind = ObjKind::Font;
    o->logFont.lfWeight = FW_NORMAL;
    o->logFont.lfPitchAndFamily = pitch;
    // Stops one short of LF_FACESIZE, so the last element is left for the terminator.
    for (int k = 0; face[k] && k < LF_FACESIZE - 1; ++k) o->logFont.lfFaceName[k] = face[k];
  };
  switch (i) {
    case WHITE_BRUSH: brush(0x00FFFFFF, BS_SOLID); break;
    case LTGRAY_BRUSH: brush(0x00C0C0C0, BS_SOLID); break;
    case GRAY_BRUSH: brush(0x00808080, BS_SOLID); break;
    case DKGRAY_BRUSH: brush(0x00404040, BS_SOLID); break;
    case BLACK_BRUSH: brush(0, BS_SOLID); break;
    case NULL_BRUSH: brush(0, BS_NULL); break;
    case WHITE_PEN: pen(0x00FFFFFF, PS_SOLID); break;
    case BLACK_PEN: pen(0, PS_SOLID); break;
    case NULL_PEN: pen(0, PS_NULL); break;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT: font(u"Courier", FIXED_PITCH | FF_MODERN); break;
    case ANSI_VAR_FONT:
    case DEFAULT_GUI_FONT: font(u"MS Sans Serif", VARIABLE_PITCH | FF_SWISS); break;
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT: font(u"System", VARIABLE_PITCH | FF_SWISS); break;
    case DC_BRUSH:
      brush(0x00FFFFFF, BS_SOLID);
      // Makes MakeBrush take the colour from the DC's dcBrushColor instead of this object. DC_PEN
      // sets the same flag, and MakePen then reads dcPenColor.
      o->dcBrush = true;
      break;
    case DC_PEN:
      pen(0, PS_SOLID);
      o->dcBrush = true;
      break;
    // Index 9 and DEFAULT_PALETTE end here; StockHandle refuses the same two, so no handle is
    // given out for an entry that was not made.
    default: return nullptr;
  }
  return o;
}

// The caller must already hold t.mutex, which is not recursive. FindObject and DeleteObject both
// call this before searching, so the stock entries exist by the first lookup, whichever of the two
// comes first.
void MakeStockLocked(ObjectTable& t) {
  if (t.stockMade) return;
  t.stockMade = true;
  for (int i = 0; i <= STOCK_LAST; ++i)
    if (auto o = MakeStock(i)) t.objects.emplace(kStockBase + 4 * static_cast<uintptr_t>(i), std::move(o));
}

// One capture DC. The address of this struct serves as its HDC, and state is a raw pointer that
// DeleteOpCaptureDC releases. With refuse set, operations are still recorded but Submit reports
// failure.
struct Capture {
  DcDrawState* state = nullptr;
  std::vector<DeviceOp> ops;
  bool refuse = false;
};
// Guards the map of captures, not the fields inside a Capture.
std::mutex g_captureLock;
std::map<HDC, std::unique_ptr<Capture>>& Captures() {
  static auto* m = new std::map<HDC, std::unique_ptr<Capture>>();
  return *m;
}

// The pointer is returned after the lock is released and stays valid until DeleteOpCaptureDC is
// called for the same handle. Null means that hdc is not a capture DC.
Capture* FindCapture(HDC hdc) {
  std::lock_guard<std::mutex> g(g_captureLock);
  auto it = Captures().find(hdc);
  return it == Captures().end() ? nullptr : it->second.get();
}

// Must run without the table mutex held, because each FindObject call locks it. Handle and object
// are set as a pair, as SelectObject does: the handle is what callers get back, the object is what
// drawing reads.
void SetDefaults(DcAttrs& a) {
  a = DcAttrs();
  a.pen = StockHandle(BLACK_PEN);
  a.penObj = FindObject(a.pen);
  a.brush = StockHandle(WHITE_BRUSH);
  a.brushObj = FindObject(a.brush);
  a.font = StockHandle(SYSTEM_FONT);
  a.fontObj = FindObject(a.font);
}

}  // namespace

// Takes over the reference and returns the new handle; a null object gives a null handle and uses
// up no value.
HGDIOBJ AddObject(std::shared_ptr<GdiObject> obj) {
  if (!obj) return nullptr;
  ObjectTable& t = Table();
  std::lock_guard<std::mutex> g(t.mutex);
  uintptr_t v = t.next;
  t.next += 4;
  t.objects.emplace(v, std::move(obj));
  return reinterpret_cast<HGDIOBJ>(v);
}

// Stock objects are made on demand here, since StockHandle only computes a number. An unknown or
// null handle gives null without setting the last error, which is left to the caller.
std::shared_ptr<GdiObject> FindObject(HGDIOBJ h) {
  ObjectTable& t = Table();
  std::lock_guard<std::mutex> g(t.mutex);
  MakeStockLocked(t);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  return it == t.objects.end() ? nullptr : it->second;
}

// The match is exact: asking for ObjKind::Pen does not find an ExtPen.
std::shared_ptr<GdiObject> FindObject(HGDIOBJ h, ObjKind kind) {
  auto o = FindObject(h);
  return o && o->kind == kind ? o : nullptr;
}

// Pure arithmetic, with no lock and no lookup, so it may be called in any context. Indexes outside
// 0 to STOCK_LAST, and the two without an object in this table, give null.
HGDIOBJ StockHandle(int index) {
  if (index < 0 || index > STOCK_LAST || index == 9 || index == DEFAULT_PALETTE) return nullptr;
  return reinterpret_cast<HGDIOBJ>(kStockBase + 4 * static_cast<uintptr_t>(index));
}

// Capture DCs are tried first, because their handles are addresses of Capture structs that mean
// nothing to DcDrawStateOf. On failure the last error is already set, so callers just return their
// own failure value.
DcDrawState* StateOf(HDC hdc) {
  if (Capture* c = FindCapture(hdc)) return c->state;
  DcDrawState* s = hdc ? platform::DcDrawStateOf(hdc) : nullptr;
  if (!s) SetLastError(ERROR_INVALID_HANDLE);
  return s;
}

// For a capture DC the operation is stored even when refusal is switched on, so a test can see
// both what was sent and how the caller handles the FALSE. Other DCs pass it on to DcSubmit.
BOOL Submit(HDC hdc, const DeviceOp& op) {
  if (Capture* c = FindCapture(hdc)) {
    c->ops.push_back(op);
    return c->refuse ? FALSE : TRUE;
  }
  return platform::DcSubmit(hdc, op);
}

// Rounds halves upward: 2.5 gives 3 and -2.5 gives -2. Values beyond the limits are held at plus
// or minus 0x7FFFFF80, because converting an out-of-range double to LONG is undefined.
LONG RoundL(double v) {
  // Only NaN differs from itself; it would pass both range tests below and reach the cast.
  if (!(v == v)) return 0;
  if (v > 2147483520.0) return 0x7FFFFF80;
  if (v < -2147483520.0) return -0x7FFFFF80;
  return static_cast<LONG>(std::floor(v + 0.5));
}

// Converts to fixed point with four fraction bits, rounding to the nearest sixteenth: 1.5 becomes
// 24, and 1.53 (24.48 sixteenths) also becomes 24.
FIX ToFix(double v) {
  // 28.4 keeps 27 bits of integer part: farther points are held at the edge.
  double f = std::floor(v * 16.0 + 0.5);
  // NaN survives the floor above and fails both comparisons below, so it has to be caught before
  // the cast.
  if (!(f == f)) return 0;
  if (f > 2147483000.0) f = 2147483000.0;
  if (f < -2147483000.0) f = -2147483000.0;
  return static_cast<FIX>(f);
}

// The page transform is (x - wndOrg) * vpExt / wndExt + vpOrg, folded into one scale and one
// translation per axis. In MM_LOMETRIC at 600 dpi the scales are 600/254 and -600/254, so the
// logical point (254, 254) lands at (600, -600) when both origins are zero.
Matrix LogicalToDevice(const DcAttrs& a) {
  // A zero window extent gives a zero scale instead of a division by zero.
  double sx = a.wndExt.cx ? static_cast<double>(a.vpExt.cx) / a.wndExt.cx : 0;
  double sy = a.wndExt.cy ? static_cast<double>(a.vpExt.cy) / a.wndExt.cy : 0;
  Matrix page{sx, 0, 0, sy, a.vpOrg.x - a.wndOrg.x * sx, a.vpOrg.y - a.wndOrg.y * sy};
  // The world transform applies first and the page transform to its result. In GM_COMPATIBLE the
  // world matrix is not consulted at all.
  return a.graphicsMode == GM_ADVANCED ? a.world.Then(page) : page;
}

// The result is not rounded, so callers can keep the fraction. The matrix is rebuilt on each call;
// for many points, take LogicalToDevice once as MapPoints does.
DPoint ToDevice(const DcAttrs& a, double x, double y) {
  DPoint p;
  LogicalToDevice(a).Apply(x, y, p.x, p.y);
  return p;
}

}  // namespace platform::draw

using namespace platform::draw;
using platform::DcBitmap;
using platform::DcBrush;
using platform::DcDrawState;
using platform::DcPen;

namespace platform {

// The caller owns the result and must release it with DeleteDcDrawState, which also takes it out
// of the table's set.
DcDrawState* CreateDcDrawState(const DcDeviceInfo& info) {
  auto* s = new DcDrawState();
  s->info = info;
  // Has to come before the lock below: SetDefaults looks up stock objects and takes the same
  // mutex.
  SetDefaults(s->a);
  ObjectTable& t = Table();
  std::lock_guard<std::mutex> g(t.mutex);
  t.states.insert(s);
  return s;
}

void DeleteDcDrawState(DcDrawState* state) {
  if (!state) return;
  {
    ObjectTable& t = Table();
    std::lock_guard<std::mutex> g(t.mutex);
    // Unregistered under the lock before the memory goes, since DeleteObject reads every state in
    // the set while holding that lock.
    t.states.erase(state);
  }
  delete state;
}

// Replaces the device description and recomputes the extents that depend on resolution. MM_TEXT,
// MM_ANISOTROPIC and MM_ISOTROPIC keep the extents they have; the last is excluded by the second
// test, and its extents may have been set by the program.
void SetDcDrawStateDevice(DcDrawState* state, const DcDeviceInfo& info) {
  if (!state) return;
  state->info = info;
  // The metric modes follow the new resolution.
  int mode = state->a.mapMode;
  if (mode != MM_TEXT && mode != MM_ANISOTROPIC) {
    LONG units = 0;
    switch (mode) {
      case MM_LOMETRIC: case MM_ISOTROPIC: units = 254; break;
      case MM_HIMETRIC: units = 2540; break;
      case MM_LOENGLISH: units = 100; break;
      case MM_HIENGLISH: units = 1000; break;
      case MM_TWIPS: units = 1440; break;
      default: break;
    }
    if (units && mode != MM_ISOTROPIC) {
      state->a.wndExt = SIZEL{units, units};
      // Negative in y because logical y grows upward in the metric modes while device y grows
      // downward. MM_LOENGLISH at 600 dpi maps 100 units to 600 device units, which is one inch.
      state->a.vpExt = SIZEL{info.dpiX, -info.dpiY};
    }
  }
}

HDC CreateOpCaptureDC(const DcDeviceInfo& info) {
  auto c = std::make_unique<Capture>();
  c->state = CreateDcDrawState(info);
  // Moving the unique_ptr into the map does not move the Capture, so the address stays good as
  // both key and handle.
  HDC h = reinterpret_cast<HDC>(c.get());
  std::lock_guard<std::mutex> g(g_captureLock);
  Captures()[h] = std::move(c);
  return h;
}

// The entry leaves the map under the capture lock, and its state is freed after that lock is
// released, so the capture and table mutexes are never nested here. An unknown handle is ignored.
void DeleteOpCaptureDC(HDC hdc) {
  std::unique_ptr<Capture> c;
  {
    std::lock_guard<std::mutex> g(g_captureLock);
    auto it = Captures().find(hdc);
    if (it == Captures().end()) return;
    c = std::move(it->second);
    Captures().erase(it);
  }
  DeleteDcDrawState(c->state);
}

// Returns a copy, so the result stays usable after the DC is deleted. With clear set, the next
// call sees only operations made since this one; a handle that is no capture DC gives an empty
// list.
std::vector<DeviceOp> CapturedOps(HDC hdc, bool clear) {
  Capture* c = FindCapture(hdc);
  if (!c) return {};
  std::vector<DeviceOp> out = c->ops;
  if (clear) c->ops.clear();
  return out;
}

void SetOpCaptureRefusal(HDC hdc, bool refuse) {
  if (Capture* c = FindCapture(hdc)) c->refuse = refuse;
}

}  // namespace platform

// ------------------------------------------------------------- objects
namespace {

std::shared_ptr<GdiObject> NewObject(ObjKind kind) {
  auto o = std::make_shared<GdiObject>();
  o->kind = kind;
  return o;
}

template <typename H>
H Add(std::shared_ptr<GdiObject> o) {
  return reinterpret_cast<H>(AddObject(std::move(o)));
}

// Typed as HBRUSH so the brush creators can set the error and return in one statement.
HBRUSH Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

// Swaps the red and blue bytes, since COLORREF keeps red lowest and the palettes here keep blue
// lowest: 0x00112233 becomes 0x00332211. The top byte is dropped.
ULONG ColorrefToRgb(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// A bitmap of CreateBitmap: rows WORD-aligned in, DWORD-aligned kept.
bool DdbToBitmap(int w, int h, UINT bpp, const void* bits, DcBitmap& out) {
  ULONG fmt = 0;
  switch (bpp) {
    case 1: fmt = BMF_1BPP; break;
    case 4: fmt = BMF_4BPP; break;
    case 8: fmt = BMF_8BPP; break;
    case 16: fmt = BMF_16BPP; break;
    case 24: fmt = BMF_24BPP; break;
    case 32: fmt = BMF_32BPP; break;
    default: return false;
  }
  // The size limits come before the stride arithmetic and keep its products small.
  if (w <= 0 || h <= 0 || w > 0x10000 || h > 0x10000) return false;
  // Source rows are padded to 16 bits and stored rows to 32. Ten pixels at 1 bpp take 2 bytes in
  // and 4 bytes kept; three pixels at 24 bpp take 10 in and 12 kept.
  size_t inStride = ((static_cast<size_t>(w) * bpp + 15) / 16) * 2;
  size_t outStride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  // Caps the pixel storage at 1 GiB.
  if (outStride * h > (size_t(1) << 30)) return false;
  out.format = fmt;
  out.width = w;
  out.height = h;
  out.stride = static_cast<LONG>(outStride);
  out.topDown = true;
  // Zeroing first clears the extra padding of each stored row, and is the whole content when no
  // bits are given.
  out.bits.assign(outStride * h, 0);
  if (bits)
    for (int y = 0; y < h; ++y)
      memcpy(out.bits.data() + outStride * y, static_cast<const BYTE*>(bits) + inStride * y, inStride);
  // 1 bpp gets no palette on purpose of use: MakeBrush recognises a monochrome device bitmap by
  // its empty palette and fills in the DC's colours.
  if (bpp == 4 || bpp == 8) {
    // A device bitmap of indexes: a grey ramp stands in for the system palette.
    size_t n = size_t(1) << bpp;
    for (size_t i = 0; i < n; ++i) {
      // Spreads the indexes evenly from black to white. At 4 bpp n is 16, so index 5 gives 5 * 255
      // / 15 = 85, stored as 0x555555.
      ULONG g = static_cast<ULONG>(i * 255 / (n - 1));
      out.palette.push_back((g << 16) | (g << 8) | g);
    }
  }
  return true;
}

// Accepts 1 to 16 entries with at least one nonzero, since a pattern of zero lengths would never
// advance. OR-ing the values answers that without the overflow a real sum could have.
bool ValidStyleEntries(DWORD cStyle, const DWORD* pstyle) {
  if (cStyle == 0 || cStyle > 16 || !pstyle) return false;
  DWORD sum = 0;
  for (DWORD i = 0; i < cStyle; ++i) sum |= pstyle[i];
  return sum != 0;
}

}  // namespace

// Does not fail on bad input: an unknown style becomes PS_SOLID and a negative width becomes 0.
// Width 0 matters later, as MakePen then draws a cosmetic pen whatever the mapping.
PLATFORM_API HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
  if (iStyle < PS_SOLID || iStyle > PS_INSIDEFRAME) iStyle = PS_SOLID;
  auto o = NewObject(ObjKind::Pen);
  o->penStyle = static_cast<DWORD>(iStyle);
  o->penWidth = static_cast<DWORD>(cWidth < 0 ? 0 : cWidth);
  o->color = color;
  return Add<HPEN>(std::move(o));
}

PLATFORM_API HPEN WINAPI CreatePenIndirect(const LOGPEN* plpen) {
  if (!plpen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only the x member of lopnWidth counts; y is ignored.
  return CreatePen(static_cast<int>(plpen->lopnStyle), plpen->lopnWidth.x, plpen->lopnColor);
}

PLATFORM_API HPEN WINAPI ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle,
                                      const DWORD* pstyle) {
  DWORD style = iPenStyle & PS_STYLE_MASK, type = iPenStyle & PS_TYPE_MASK;
  // Each later check runs only while bad is still false, so plbrush is not dereferenced when it is
  // null.
  bool bad = !plbrush || style > PS_ALTERNATE || (type != PS_COSMETIC && type != PS_GEOMETRIC) ||
             (iPenStyle & ~(PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK | PS_TYPE_MASK)) != 0 ||
             ((iPenStyle & PS_ENDCAP_MASK) > PS_ENDCAP_FLAT) || ((iPenStyle & PS_JOIN_MASK) > PS_JOIN_MITER);
  // A user style must bring its entries, and by the next line every other style must come with a
  // zero count and a null pointer.
  if (!bad && style == PS_USERSTYLE) bad = !ValidStyleEntries(cStyle, pstyle);
  if (!bad && style != PS_USERSTYLE) bad = cStyle != 0 || pstyle != nullptr;
  // Cosmetic pens must have width 1 and a solid brush; geometric pens take any width but not
  // PS_ALTERNATE.
  if (!bad && type == PS_COSMETIC) bad = cWidth != 1 || plbrush->lbStyle != BS_SOLID;
  if (!bad && type == PS_GEOMETRIC) bad = style == PS_ALTERNATE;
  if (!bad)
    bad = plbrush->lbStyle != BS_SOLID && plbrush->lbStyle != BS_NULL && plbrush->lbStyle != BS_HATCHED &&
          plbrush->lbStyle != BS_PATTERN && plbrush->lbStyle != BS_DIBPATTERNPT;
  if (bad) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = NewObject(ObjKind::ExtPen);
  // The full style word is kept, because MakePen later reads the type, end cap and join bits out
  // of it.
  o->penStyle = iPenStyle;
  o->penWidth = cWidth;
  o->brushStyle = plbrush->lbStyle;
  o->color = plbrush->lbColor;
  o->hatch = plbrush->lbStyle == BS_HATCHED ? plbrush->lbHatch : 0;
  if (style == PS_USERSTYLE) o->styleEntries.assign(pstyle, pstyle + cStyle);
  return Add<HPEN>(std::move(o));
}

PLATFORM_API HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  auto o = NewObject(ObjKind::Brush);
  o->brushStyle = BS_SOLID;
  o->color = color;
  return Add<HBRUSH>(std::move(o));
}

PLATFORM_API HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color) {
  if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) return Fail(ERROR_INVALID_PARAMETER);
  auto o = NewObject(ObjKind::Brush);
  o->brushStyle = BS_HATCHED;
  o->color = color;
  o->hatch = static_cast<ULONG_PTR>(iHatch);
  return Add<HBRUSH>(std::move(o));
}

// The brush takes the bitmap's contents and keeps no reference to the bitmap object, so hbm can be
// deleted afterwards. The handle value is kept in hatch only to be reported as lbHatch by
// GetObjectW.
PLATFORM_API HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm) {
  auto bm = FindObject(hbm, ObjKind::Bitmap);
  if (!bm) return Fail(ERROR_INVALID_HANDLE);
  auto o = NewObject(ObjKind::Brush);
  o->brushStyle = BS_PATTERN;
  o->bitmap = bm->bitmap;
  o->bitsPixel = bm->bitsPixel;
  o->hatch = reinterpret_cast<ULONG_PTR>(hbm);
  return Add<HBRUSH>(std::move(o));
}

// A packed DIB is a header, an optional colour table and then the pixels, so info is both the size
// of the first two and the offset of the bits. A size of SIZE_MAX means the length is unknown.
HBRUSH platform::draw::CreateDIBPatternBrushSized(const VOID* lpPackedDIB, size_t size, UINT iUsage) {
  if (!lpPackedDIB || iUsage > DIB_PAL_COLORS) return Fail(ERROR_INVALID_PARAMETER);
  auto* bmi = static_cast<const BITMAPINFO*>(lpPackedDIB);
  size_t info = DibInfoSize(bmi, iUsage, size);
  if (!info || info > size) return Fail(ERROR_INVALID_PARAMETER);
  auto o = NewObject(ObjKind::Brush);
  o->brushStyle = BS_DIBPATTERNPT;
  o->hatch = reinterpret_cast<ULONG_PTR>(lpPackedDIB);
  // SIZE_MAX is carried through as the mark for an unknown length; subtracting from it would turn
  // it into an ordinary, huge size.
  const size_t bitsSize = size == SIZE_MAX ? SIZE_MAX : size - info;
  if (!DibToBitmap(bmi, info, static_cast<const BYTE*>(lpPackedDIB) + info, bitsSize, iUsage, o->bitmap))
    return Fail(ERROR_INVALID_PARAMETER);
  WORD bpp;
  // The bit count sits at byte 10 of a BITMAPCOREHEADER, whose width and height are 16-bit, and at
  // byte 14 of the longer headers. memcpy avoids assuming that the caller's buffer is aligned.
  memcpy(&bpp, static_cast<const BYTE*>(lpPackedDIB) + (bmi->bmiHeader.biSize == sizeof(BITMAPCOREHEADER) ? 10 : 14),
         sizeof(bpp));
  o->bitsPixel = bpp;
  return Add<HBRUSH>(std::move(o));
}

PLATFORM_API HBRUSH WINAPI CreateDIBPatternBrushPt(const VOID* lpPackedDIB, UINT iUsage) {
  // A packed DIB carries no size: the header's own is taken as true.
  return CreateDIBPatternBrushSized(lpPackedDIB, SIZE_MAX, iUsage);
}

// Sorts by style and hands over to the specific creators, so their checks and errors apply.
// lbHatch changes meaning with the style: a hatch index, a bitmap handle or a pointer to a packed
// DIB.
PLATFORM_API HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush) {
  if (!plbrush) return Fail(ERROR_INVALID_PARAMETER);
  switch (plbrush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(plbrush->lbColor);
    case BS_NULL: {
      auto o = NewObject(ObjKind::Brush);
      o->brushStyle = BS_NULL;
      return Add<HBRUSH>(std::move(o));
    }
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(plbrush->lbHatch), plbrush->lbColor);
    case BS_PATTERN:
    case BS_PATTERN8X8: return CreatePatternBrush(reinterpret_cast<HBITMAP>(plbrush->lbHatch));
    case BS_DIBPATTERNPT:
    case BS_DIBPATTERN8X8:
      // For DIB patterns lbColor is no colour: its low word holds the DIB_RGB_COLORS or
      // DIB_PAL_COLORS usage.
      return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(plbrush->lbHatch), plbrush->lbColor & 0xFFFF);
    default: return Fail(ERROR_INVALID_PARAMETER);
  }
}

PLATFORM_API HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf) {
  if (!lplf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = NewObject(ObjKind::Font);
  o->logFont = *lplf;
  // The caller's face name may fill the whole array without a terminator.
  o->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
  return Add<HFONT>(std::move(o));
}

PLATFORM_API HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                                      DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                                      DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality,
                                      DWORD iPitchAndFamily, LPCWSTR pszFaceName) {
  // Zeroed so that a short face name ends in a terminator and a null one leaves the name empty.
  LOGFONTW lf{};
  lf.lfHeight = cHeight;
  lf.lfWidth = cWidth;
  lf.lfEscapement = cEscapement;
  lf.lfOrientation = cOrientation;
  lf.lfWeight = cWeight;
  lf.lfItalic = static_cast<BYTE>(bItalic ? 1 : 0);
  lf.lfUnderline = static_cast<BYTE>(bUnderline ? 1 : 0);
  lf.lfStrikeOut = static_cast<BYTE>(bStrikeOut ? 1 : 0);
  lf.lfCharSet = static_cast<BYTE>(iCharSet);
  lf.lfOutPrecision = static_cast<BYTE>(iOutPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(iClipPrecision);
  lf.lfQuality = static_cast<BYTE>(iQuality);
  lf.lfPitchAndFamily = static_cast<BYTE>(iPitchAndFamily);
  for (int i = 0; pszFaceName && pszFaceName[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = pszFaceName[i];
  return CreateFontIndirectW(&lf);
}

// Null lpBits gives a bitmap of zeros. On failure the object made first is simply dropped, since
// it has not been entered in the table yet.
PLATFORM_API HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const VOID* lpBits) {
  auto o = NewObject(ObjKind::Bitmap);
  if (nPlanes != 1 || !DdbToBitmap(nWidth, nHeight, nBitCount, lpBits, o->bitmap)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  o->bitsPixel = static_cast<WORD>(nBitCount);
  return Add<HBITMAP>(std::move(o));
}

PLATFORM_API HGDIOBJ WINAPI GetStockObject(int i) { return StockHandle(i); }

// Replaces the slot that fits the object's kind and returns the handle that was there, which the
// caller normally selects back later. The slot also takes a shared reference, so drawing does not
// need the table again.
PLATFORM_API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return nullptr;
  auto o = FindObject(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  DcAttrs& a = s->a;
  HGDIOBJ old = nullptr;
  switch (o->kind) {
    case ObjKind::Pen:
    case ObjKind::ExtPen:
      old = a.pen;
      a.pen = h;
      a.penObj = o;
      return old;
    case ObjKind::Brush:
      old = a.brush;
      a.brush = h;
      a.brushObj = o;
      return old;
    case ObjKind::Font:
      old = a.font;
      a.font = h;
      a.fontObj = o;
      return old;
    case ObjKind::Region: {
      // A region is applied as the clip and does not occupy a slot, so the return value is the
      // region's complexity code cast to a handle, not a previous object.
      int r = SelectClipRgn(hdc, static_cast<HRGN>(h));
      return r == ERROR ? HGDI_ERROR : reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(r));
    }
    case ObjKind::Bitmap:
      // Only a memory DC holds a bitmap; a printer DC has none to replace.
      return platform::SurfaceDcSelectBitmap(hdc, h);
  }
  return nullptr;
}

PLATFORM_API HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return nullptr;
  switch (type) {
    case OBJ_PEN:
    // Both pen types share one slot, so either query returns whichever pen is selected.
    case OBJ_EXTPEN: return s->a.pen;
    case OBJ_BRUSH: return s->a.brush;
    case OBJ_FONT: return s->a.font;
    case OBJ_BITMAP: return platform::SurfaceDcBitmap(hdc);
    default: return nullptr;
  }
}

PLATFORM_API BOOL WINAPI DeleteObject(HGDIOBJ ho) {
  BOOL paletteResult = FALSE;
  // Palettes are kept elsewhere and are tried first, before the table lock is taken.
  if (ho && platform::DeletePaletteObject(ho, paletteResult)) return paletteResult;
  ObjectTable& t = Table();
  std::lock_guard<std::mutex> g(t.mutex);
  // Needed so that a stock handle is recognised even if no lookup has happened yet.
  MakeStockLocked(t);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(ho));
  if (!ho || it == t.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Deleting a stock object succeeds without removing anything.
  if (it->second->stock) return TRUE;
  // An object selected into a DC is not deleted (the platform's answer).
  for (DcDrawState* s : t.states)
    if (s->a.pen == ho || s->a.brush == ho || s->a.font == ho) return FALSE;
  // This call is made with the table mutex held, so BitmapSelectedSomewhere must not call back
  // into FindObject or AddObject.
  if (it->second->kind == ObjKind::Bitmap && platform::BitmapSelectedSomewhere(ho)) return FALSE;
  // Drops only the table's reference. A state saved by SaveDC holds its own, so the object stays
  // alive there although its handle no longer resolves.
  t.objects.erase(it);
  return TRUE;
}

PLATFORM_API DWORD WINAPI GetObjectType(HGDIOBJ h) {
  auto o = FindObject(h);
  if (!o) {
    // The handle may be a DC instead of an object. The memory DC test comes first, because a DC
    // that has a drawing state would otherwise be reported as plain OBJ_DC.
    if (h && platform::SurfaceDcBitmap(static_cast<HDC>(h))) return OBJ_MEMDC;
    if (h && StateOf(static_cast<HDC>(h))) return OBJ_DC;
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  switch (o->kind) {
    case ObjKind::Pen: return OBJ_PEN;
    case ObjKind::ExtPen: return OBJ_EXTPEN;
    case ObjKind::Brush: return OBJ_BRUSH;
    case ObjKind::Font: return OBJ_FONT;
    case ObjKind::Region: return OBJ_REGION;
    case ObjKind::Bitmap: return OBJ_BITMAP;
  }
  return 0;
}

PLATFORM_API int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv) {
  auto o = FindObject(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Common exit for all kinds. A null pv asks for the size needed; otherwise the data is copied
  // and the byte count returned. With partial set a small buffer gets as much as fits, without it
  // the call fails. A negative c is refused before it is cast to an unsigned size.
  auto give = [&](const void* data, size_t size, bool partial) -> int {
    if (!pv) return static_cast<int>(size);
    if (c < 0 || (!partial && static_cast<size_t>(c) < size)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    size_t n = std::min(size, static_cast<size_t>(c));
    memcpy(pv, data, n);
    return static_cast<int>(n);
  };
  switch (o->kind) {
    case ObjKind::Pen: {
      LOGPEN lp{};
      lp.lopnStyle = o->penStyle;
      lp.lopnWidth = POINT{static_cast<LONG>(o->penWidth), 0};
      lp.lopnColor = o->color;
      return give(&lp, sizeof(lp), false);
    }
    case ObjKind::ExtPen: {
      size_t n = o->styleEntries.size();
      // Room for at least one entry, because EXTLOGPEN declares an array of one and the struct is
      // written through a pointer to it.
      std::vector<BYTE> buf(offsetof(EXTLOGPEN, elpStyleEntry) + 4 * std::max<size_t>(n, 1), 0);
      auto* ep = reinterpret_cast<EXTLOGPEN*>(buf.data());
      ep->elpPenStyle = o->penStyle;
      ep->elpWidth = o->penWidth;
      ep->elpBrushStyle = o->brushStyle;
      ep->elpColor = o->color;
      ep->elpHatch = o->hatch;
      ep->elpNumEntries = static_cast<DWORD>(n);
      for (size_t i = 0; i < n; ++i)
        memcpy(buf.data() + offsetof(EXTLOGPEN, elpStyleEntry) + 4 * i, &o->styleEntries[i], 4);
      // Reports only the entries that exist: three styles give the offset of elpStyleEntry plus 12
      // bytes.
      return give(buf.data(), offsetof(EXTLOGPEN, elpStyleEntry) + 4 * n, false);
    }
    case ObjKind::Brush: {
      LOGBRUSH lb{};
      // The pointer form is reported under the name BS_DIBPATTERN.
      lb.lbStyle = o->brushStyle == BS_DIBPATTERNPT ? BS_DIBPATTERN : o->brushStyle;
      lb.lbColor = o->color;
      lb.lbHatch = o->hatch;
      return give(&lb, sizeof(lb), false);
    }
    case ObjKind::Font: return give(&o->logFont, sizeof(LOGFONTW), true);
    case ObjKind::Bitmap: {
      BITMAP bm{};
      bm.bmWidth = o->bitmap.width;
      bm.bmHeight = o->bitmap.height;
      // Gives the WORD-aligned row size that CreateBitmap takes, not the stored stride: 10 pixels
      // at 1 bpp report 2 although 4 bytes are kept.
      bm.bmWidthBytes = static_cast<LONG>(((o->bitmap.width * o->bitsPixel + 15) / 16) * 2);
      bm.bmPlanes = 1;
      bm.bmBitsPixel = o->bitsPixel;
      return give(&bm, sizeof(bm), false);
    }
    case ObjKind::Region: break;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

// Expects a parameter named hdc and declares s and a in the enclosing scope, so it can appear once
// per function and must stand as its own statement. Because a is a reference, assignments to it
// change the DC's current state.
#define ZD_STATE_OR(fail)         \
  DcDrawState* s = StateOf(hdc); \
  if (!s) return fail;           \
  DcAttrs& a = s->a

// The colour shows only while the stock DC_BRUSH is selected; other brushes carry their own.
PLATFORM_API COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color) {
  ZD_STATE_OR(CLR_INVALID);
  COLORREF old = a.dcBrushColor;
  a.dcBrushColor = color;
  return old;
}
PLATFORM_API COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF color) {
  ZD_STATE_OR(CLR_INVALID);
  COLORREF old = a.dcPenColor;
  a.dcPenColor = color;
  return old;
}
PLATFORM_API COLORREF WINAPI GetDCBrushColor(HDC hdc) {
  ZD_STATE_OR(CLR_INVALID);
  return a.dcBrushColor;
}
PLATFORM_API COLORREF WINAPI GetDCPenColor(HDC hdc) {
  ZD_STATE_OR(CLR_INVALID);
  return a.dcPenColor;
}

// ---------------------------------------------------------------- mapping
namespace {

// Logical units per inch of the metric modes.
LONG MetricUnits(int mode) {
  // The viewport extent is set to dots per inch, so these window extents make one inch of units
  // cover one inch of device: 254 tenths of a millimetre, or 1440 twips. Zero marks a mode without
  // a fixed unit.
  switch (mode) {
    case MM_LOMETRIC: return 254;
    case MM_HIMETRIC: return 2540;
    case MM_LOENGLISH: return 100;
    case MM_HIENGLISH: return 1000;
    case MM_TWIPS: return 1440;
    default: return 0;
  }
}

// MM_ISOTROPIC: a logical unit is as long in x as in y on the page; the
// viewport extent of the axis with more device units a unit shrinks.
void FixIsotropic(const platform::DcDeviceInfo& info, DcAttrs& a) {
  // Zero extents are left alone, as the ratios below divide by them.
  if (a.mapMode != MM_ISOTROPIC || !a.wndExt.cx || !a.wndExt.cy || !a.vpExt.cx || !a.vpExt.cy) return;
  double dpx = info.dpiX > 0 ? info.dpiX : 1, dpy = info.dpiY > 0 ? info.dpiY : 1;
  // Length of one logical unit in inches. With both window extents 100, viewport 600 by 300 and
  // 600 dpi, xdim is 0.01 and ydim 0.005, so the x viewport extent shrinks to 300.
  double xdim = std::fabs(static_cast<double>(a.vpExt.cx) / a.wndExt.cx) / dpx;
  double ydim = std::fabs(static_cast<double>(a.vpExt.cy) / a.wndExt.cy) / dpy;
  if (xdim > ydim) {
    LONG v = RoundL(a.vpExt.cx * ydim / xdim);
    // Rounding may reach 0, which would collapse the axis; 1 with the original sign keeps both the
    // scale and the direction.
    a.vpExt.cx = v ? v : (a.vpExt.cx >= 0 ? 1 : -1);
  } else if (ydim > xdim) {
    LONG v = RoundL(a.vpExt.cy * xdim / ydim);
    a.vpExt.cy = v ? v : (a.vpExt.cy >= 0 ? 1 : -1);
  }
}

bool Scalable(const DcAttrs& a) { return a.mapMode == MM_ISOTROPIC || a.mapMode == MM_ANISOTROPIC; }

}  // namespace

PLATFORM_API int WINAPI SetMapMode(HDC hdc, int iMode) {
  ZD_STATE_OR(0);
  int old = a.mapMode;
  if (iMode < MM_MIN || iMode > MM_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Setting a scalable mode again keeps the extents the program has chosen. Setting a metric mode
  // again goes on and reloads them from the device.
  if (iMode == old && Scalable(a)) return old;
  a.mapMode = iMode;
  if (iMode == MM_TEXT) {
    a.wndExt = a.vpExt = SIZEL{1, 1};
  } else if (LONG u = MetricUnits(iMode == MM_ISOTROPIC ? MM_LOMETRIC : iMode)) {
    // MM_ISOTROPIC starts from the MM_LOMETRIC extents. These are already equal in both
    // directions, so FixIsotropic is not needed until an extent changes.
    a.wndExt = SIZEL{u, u};
    a.vpExt = SIZEL{s->info.dpiX, -s->info.dpiY};
  }
  // MM_ANISOTROPIC keeps the extents it finds.
  return old;
}

PLATFORM_API int WINAPI GetMapMode(HDC hdc) {
  ZD_STATE_OR(0);
  return a.mapMode;
}

namespace {
// Hands out a point or size of the state; FALSE without a place for it.
template <typename Field, typename Out>
BOOL Report(const Field& field, Out* out) {
  if (!out) return FALSE;
  *out = field;
  return TRUE;
}
BOOL SetPoint(POINTL& field, int x, int y, LPPOINT old, bool offset) {
  // The old value is handed out before the field changes.
  if (old) *old = field;
  if (offset) {
    // The platform's origins wrap around as 32-bit values.
    field.x = static_cast<LONG>(static_cast<uint32_t>(field.x) + static_cast<uint32_t>(x));
    field.y = static_cast<LONG>(static_cast<uint32_t>(field.y) + static_cast<uint32_t>(y));
  } else {
    field = POINTL{x, y};
  }
  return TRUE;
}
// Only MM_ISOTROPIC and MM_ANISOTROPIC take new extents; the other modes
// keep theirs and report success.
BOOL SetExt(DcDrawState* s, SIZEL& ext, int x, int y, LPSIZE old) {
  DcAttrs& a = s->a;
  // Filled in before any check, so the caller gets the current extent even when the call changes
  // nothing or fails.
  if (old) *old = ext;
  if (!Scalable(a)) return TRUE;
  // A zero extent would give a zero scale or a division by zero in the mapping.
  if (!x || !y) return FALSE;
  ext = SIZEL{x, y};
  // Here ext is a field of this same state, so the new value must be stored first. Changing the
  // window extent can therefore also shrink the viewport extent in MM_ISOTROPIC.
  FixIsotropic(s->info, a);
  return TRUE;
}
}  // namespace

PLATFORM_API BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  ZD_STATE_OR(FALSE);
  return SetPoint(a.wndOrg, x, y, lppt, false);
}
PLATFORM_API BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  ZD_STATE_OR(FALSE);
  return SetPoint(a.wndOrg, x, y, lppt, true);
}
PLATFORM_API BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppoint) {
  ZD_STATE_OR(FALSE);
  return Report(a.wndOrg, lppoint);
}
PLATFORM_API BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  ZD_STATE_OR(FALSE);
  return SetPoint(a.vpOrg, x, y, lppt, false);
}
PLATFORM_API BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  ZD_STATE_OR(FALSE);
  return SetPoint(a.vpOrg, x, y, lppt, true);
}
PLATFORM_API BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppoint) {
  ZD_STATE_OR(FALSE);
  return Report(a.vpOrg, lppoint);
}

PLATFORM_API BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz) {
  ZD_STATE_OR(FALSE);
  return SetExt(s, a.wndExt, x, y, lpsz);
}
PLATFORM_API BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE lpsize) {
  ZD_STATE_OR(FALSE);
  return Report(a.wndExt, lpsize);
}
PLATFORM_API BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz) {
  ZD_STATE_OR(FALSE);
  return SetExt(s, a.vpExt, x, y, lpsz);
}
PLATFORM_API BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE lpsize) {
  ZD_STATE_OR(FALSE);
  return Report(a.vpExt, lpsize);
}

namespace {
// Multiplies one extent by xn/xd and yn/yd with the same rules as SetExt. The product is formed in
// 64 bits so it cannot overflow before the division.
BOOL ScaleExt(DcDrawState* s, SIZEL& ext, int xn, int xd, int yn, int yd, LPSIZE old) {
  DcAttrs& a = s->a;
  if (old) *old = ext;
  if (!Scalable(a)) return TRUE;
  if (!xd || !yd) return FALSE;
  LONG cx = static_cast<LONG>(static_cast<long long>(ext.cx) * xn / xd);
  LONG cy = static_cast<LONG>(static_cast<long long>(ext.cy) * yn / yd);
  // The division truncates, so an extent of 1 scaled by 1/2 becomes 0. That is refused, and both
  // extents stay as they were.
  if (!cx || !cy) return FALSE;
  ext = SIZEL{cx, cy};
  FixIsotropic(s->info, a);
  return TRUE;
}
}  // namespace

PLATFORM_API BOOL WINAPI ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE lpsz) {
  ZD_STATE_OR(FALSE);
  return ScaleExt(s, a.wndExt, xn, xd, yn, yd, lpsz);
}
PLATFORM_API BOOL WINAPI ScaleViewportExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE lpsz) {
  ZD_STATE_OR(FALSE);
  return ScaleExt(s, a.vpExt, xn, xd, yn, yd, lpsz);
}

namespace {
bool IsIdentity(const Matrix& m) {
  return m.m11 == 1 && m.m12 == 0 && m.m21 == 0 && m.m22 == 1 && m.dx == 0 && m.dy == 0;
}
// NaN must be stopped here, because a NaN determinant compares unequal to 0 and would pass the
// singularity tests that follow.
bool Finite(const XFORM& x) {
  return std::isfinite(x.eM11) && std::isfinite(x.eM12) && std::isfinite(x.eM21) && std::isfinite(x.eM22) &&
         std::isfinite(x.eDx) && std::isfinite(x.eDy);
}
}  // namespace

PLATFORM_API int WINAPI SetGraphicsMode(HDC hdc, int iMode) {
  ZD_STATE_OR(0);
  if (iMode != GM_COMPATIBLE && iMode != GM_ADVANCED) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Back to GM_COMPATIBLE only with the identity world transform.
  if (iMode == GM_COMPATIBLE && !IsIdentity(a.world)) return 0;
  int old = a.graphicsMode;
  a.graphicsMode = iMode;
  return old;
}
PLATFORM_API int WINAPI GetGraphicsMode(HDC hdc) {
  ZD_STATE_OR(0);
  return a.graphicsMode;
}

// Works only in GM_ADVANCED. A matrix with zero determinant is refused, since it flattens the
// plane and device points could not be mapped back by DPtoLP.
PLATFORM_API BOOL WINAPI SetWorldTransform(HDC hdc, const XFORM* lpxf) {
  ZD_STATE_OR(FALSE);
  if (!lpxf || a.graphicsMode != GM_ADVANCED || !Finite(*lpxf)) return FALSE;
  Matrix m = Matrix::From(*lpxf);
  if (m.Det() == 0) return FALSE;
  a.world = m;
  return TRUE;
}

PLATFORM_API BOOL WINAPI ModifyWorldTransform(HDC hdc, const XFORM* lpxf, DWORD mode) {
  ZD_STATE_OR(FALSE);
  if (a.graphicsMode != GM_ADVANCED) return FALSE;
  // lpxf is not looked at in this mode and may be null.
  if (mode == MWT_IDENTITY) {
    a.world = Matrix();
    return TRUE;
  }
  if (!lpxf || !Finite(*lpxf) || (mode != MWT_LEFTMULTIPLY && mode != MWT_RIGHTMULTIPLY)) return FALSE;
  Matrix x = Matrix::From(*lpxf);
  // Left multiplication applies the new transform before the present one, right multiplication
  // after it. With a world that doubles and a new shift of 10, x = 1 maps to 22 for left and to 12
  // for right.
  Matrix r = mode == MWT_LEFTMULTIPLY ? x.Then(a.world) : a.world.Then(x);
  // The product is tested before it is stored, so a failed call leaves the world transform
  // unchanged.
  if (r.Det() == 0) return FALSE;
  a.world = r;
  return TRUE;
}

PLATFORM_API BOOL WINAPI GetWorldTransform(HDC hdc, LPXFORM lpxf) {
  ZD_STATE_OR(FALSE);
  if (!lpxf) return FALSE;
  *lpxf = a.world.ToXform();
  return TRUE;
}

// Applies lpxf1 first and then lpxf2. The result is complete before it is written, so lpxfOut may
// be the same structure as either input. No DC is involved, and singular results are not refused.
PLATFORM_API BOOL WINAPI CombineTransform(LPXFORM lpxfOut, const XFORM* lpxf1, const XFORM* lpxf2) {
  if (!lpxfOut || !lpxf1 || !lpxf2) return FALSE;
  *lpxfOut = Matrix::From(*lpxf1).Then(Matrix::From(*lpxf2)).ToXform();
  return TRUE;
}

namespace {
// Converts the points in place, rounding each coordinate with RoundL. A count of 0 is accepted
// with a null pointer, and the matrix is computed once for the whole array.
BOOL MapPoints(HDC hdc, LPPOINT pts, int c, bool toDevice) {
  DcDrawState* s = StateOf(hdc);
  if (!s) return FALSE;
  if (c < 0 || (c && !pts)) return FALSE;
  Matrix m = LogicalToDevice(s->a);
  // Going from device to logical units needs the inverse; without one the call fails before any
  // point is changed.
  if (!toDevice && !m.Invert(m)) return FALSE;
  for (int i = 0; i < c; ++i) {
    double x, y;
    m.Apply(pts[i].x, pts[i].y, x, y);
    pts[i] = POINT{RoundL(x), RoundL(y)};
  }
  return TRUE;
}
}  // namespace

PLATFORM_API BOOL WINAPI DPtoLP(HDC hdc, LPPOINT lppt, int c) { return MapPoints(hdc, lppt, c, false); }
PLATFORM_API BOOL WINAPI LPtoDP(HDC hdc, LPPOINT lppt, int c) { return MapPoints(hdc, lppt, c, true); }

// ---------------------------------------------------------- saved states
PLATFORM_API int WINAPI SaveDC(HDC hdc) {
  ZD_STATE_OR(0);
  // Copies all current attributes, including the shared references to the selected objects. The
  // returned depth doubles as the level to pass to RestoreDC, counting from 1.
  s->saved.push_back(a);
  return static_cast<int>(s->saved.size());
}

PLATFORM_API BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC) {
  ZD_STATE_OR(FALSE);
  int depth = static_cast<int>(s->saved.size());
  // Negative numbers count back from the newest. With three saved states, -1 is level 3 and -3 is
  // level 1; 0 is rejected below, as is anything outside 1 to the depth.
  int level = nSavedDC < 0 ? depth + 1 + nSavedDC : nSavedDC;
  if (nSavedDC == 0 || level < 1 || level > depth) return FALSE;
  // Copied out before the resize, which destroys this entry along with all newer ones. Restoring
  // level 1 of three thus leaves no saved state, and restoring level 3 leaves two.
  a = s->saved[static_cast<size_t>(level - 1)];
  s->saved.resize(static_cast<size_t>(level - 1));
  return TRUE;
}

// ------------------------------------------------------------ attributes
#define ZD_SETTER(Type, Name, field, fail)           \
  PLATFORM_API Type WINAPI Set##Name(HDC hdc, Type v) { \
    ZD_STATE_OR(fail);                                  \
    Type old = a.field;                                 \
    a.field = v;                                        \
    return old;                                         \
  }                                                     \
  PLATFORM_API Type WINAPI Get##Name(HDC hdc) {         \
    ZD_STATE_OR(fail);                                  \
    return a.field;                                     \
  }

// These pairs store the value as given, without a range check. The last argument is what both
// functions return when hdc has no state, chosen per attribute to suit its type.
ZD_SETTER(COLORREF, TextColor, textColor, CLR_INVALID)
ZD_SETTER(COLORREF, BkColor, bkColor, CLR_INVALID)
ZD_SETTER(UINT, TextAlign, textAlign, GDI_ERROR)
ZD_SETTER(int, TextCharacterExtra, charExtra, static_cast<int>(0x80000000))

#define ZD_RANGED_SETTER(Name, field, lo, hi)       \
  PLATFORM_API int WINAPI Set##Name(HDC hdc, int v) { \
    ZD_STATE_OR(0);                                   \
    if (v < (lo) || v > (hi)) {                       \
      SetLastError(ERROR_INVALID_PARAMETER);          \
      return 0;                                       \
    }                                                 \
    int old = a.field;                                \
    a.field = v;                                      \
    return old;                                       \
  }                                                   \
  PLATFORM_API int WINAPI Get##Name(HDC hdc) {        \
    ZD_STATE_OR(0);                                   \
    return a.field;                                   \
  }

ZD_RANGED_SETTER(BkMode, bkMode, TRANSPARENT, OPAQUE)
ZD_RANGED_SETTER(ROP2, rop2, R2_BLACK, R2_WHITE)
ZD_RANGED_SETTER(PolyFillMode, polyFillMode, ALTERNATE, WINDING)
ZD_RANGED_SETTER(StretchBltMode, stretchMode, BLACKONWHITE, HALFTONE)
ZD_RANGED_SETTER(ArcDirection, arcDirection, AD_COUNTERCLOCKWISE, AD_CLOCKWISE)

PLATFORM_API BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  ZD_STATE_OR(FALSE);
  // The origin is stored as given and passed on by MakeBrush with each brush it builds.
  return SetPoint(a.brushOrg, x, y, lppt, false);
}
PLATFORM_API BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT lppt) {
  ZD_STATE_OR(FALSE);
  if (!lppt) return FALSE;
  *lppt = a.brushOrg;
  return TRUE;
}
PLATFORM_API BOOL WINAPI SetMiterLimit(HDC hdc, FLOAT limit, PFLOAT old) {
  ZD_STATE_OR(FALSE);
  // Written as a negated comparison so that NaN is refused too. A refused call leaves both the
  // limit and *old untouched.
  if (!(limit >= 1.0f)) return FALSE;
  if (old) *old = a.miterLimit;
  a.miterLimit = limit;
  return TRUE;
}
PLATFORM_API BOOL WINAPI GetMiterLimit(HDC hdc, PFLOAT plimit) {
  ZD_STATE_OR(FALSE);
  if (!plimit) return FALSE;
  *plimit = a.miterLimit;
  return TRUE;
}

// ------------------------------------------------ objects into op parts
namespace platform::draw {

// No clip returns the default region. A clip that exists but holds no rectangles still sets whole
// to false, so an empty clip is not taken for a missing one.
DcRegion OpClip(const DcDrawState& s) {
  DcRegion r;
  if (!s.a.clip) return r;
  r.whole = false;
  r.rects = s.a.clip->Rects();
  return r;
}

// Turns a brush object and the DC's present attributes into a self-contained description for an
// operation. Colours, origin and background mode are read at this moment, so later changes to the
// DC do not reach an operation already built.
DcBrush MakeBrush(const DcAttrs& a, const std::shared_ptr<GdiObject>& o) {
  DcBrush b;
  b.origin = a.brushOrg;
  b.background = a.bkColor;
  b.opaqueBackground = a.bkMode == OPAQUE;
  b.foreground = a.textColor;
  // Without an object the result keeps its default kind, with just the DC's attributes filled in.
  if (!o) return b;
  switch (o->brushStyle) {
    case BS_SOLID:
      b.kind = DcBrush::Solid;
      b.color = o->dcBrush ? a.dcBrushColor : o->color;
      break;
    case BS_HATCHED:
      b.kind = DcBrush::Hatched;
      b.color = o->color;
      b.hatch = static_cast<ULONG>(o->hatch);
      break;
    case BS_PATTERN:
    case BS_DIBPATTERNPT:
    case BS_PATTERN8X8:
    case BS_DIBPATTERN8X8:
      b.kind = DcBrush::Pattern;
      // Works on the operation's own copy, so the palette set below from the DC's colours does not
      // alter the shared brush object. DIB patterns skip that step and keep the palette they were
      // made with.
      b.pattern = o->bitmap;
      // A monochrome device bitmap is drawn in the DC's colours: 0 bits in
      // the text colour, 1 bits in the background colour.
      if (o->brushStyle == BS_PATTERN && b.pattern.format == BMF_1BPP && b.pattern.palette.empty())
        b.pattern.palette = {ColorrefToRgb(a.textColor), ColorrefToRgb(a.bkColor)};
      break;
    default: b.kind = DcBrush::Null; break;
  }
  return b;
}

// Packs two raster operations, foreground in the low byte and background in the next. R2_COPYPEN
// (13) gives 0x0D0D; a hatched brush in TRANSPARENT mode gives 0x0B0D, where R2_NOP leaves the
// gaps between the lines untouched.
MIX FillMix(const DcAttrs& a, const DcBrush& b) {
  ULONG fore = static_cast<ULONG>(a.rop2);
  ULONG back = (b.kind == DcBrush::Hatched && a.bkMode == TRANSPARENT) ? R2_NOP : fore;
  return fore | (back << 8);
}

// Builds the pen from the object selected in the attributes, with its width in device units. No
// object, PS_NULL or an extended pen with a BS_NULL brush all return the default DcPen.
DcPen MakePen(const DcAttrs& a) {
  DcPen p;
  const auto& o = a.penObj;
  if (!o) return p;
  DWORD style = o->penStyle & PS_STYLE_MASK;
  if (style == PS_NULL || (o->kind == ObjKind::ExtPen && o->brushStyle == BS_NULL)) return p;
  p.color = o->dcBrush ? a.dcPenColor : o->color;
  // From here on an inside-frame pen is drawn as a solid one.
  p.style = style == PS_INSIDEFRAME ? PS_SOLID : style;
  Matrix m = LogicalToDevice(a);
  // A width is measured along the logical x axis.
  double vx, vy;
  // A vector is transformed without the translation, so the origins do not affect the width. In
  // MM_LOMETRIC at 600 dpi the scale is about 2.36, and a width of 10 becomes about 23.6 device
  // units.
  m.ApplyVec(1, 0, vx, vy);
  double scale = std::sqrt(vx * vx + vy * vy);
  double w = o->penWidth * scale;
  // An extended pen states its type. A simple pen counts as geometric only when its scaled width
  // rounds to more than 1, so width 1 in MM_TEXT stays cosmetic and the width of 10 above does
  // not.
  bool geometric = o->kind == ObjKind::ExtPen ? (o->penStyle & PS_TYPE_MASK) == PS_GEOMETRIC
                                              : o->penWidth != 0 && RoundL(w) > 1;
  if (geometric) {
    p.kind = DcPen::Geometric;
    p.width = static_cast<FLOAT>(w);
    if (o->kind == ObjKind::ExtPen) {
      p.endCap = o->penStyle & PS_ENDCAP_MASK;
      p.join = o->penStyle & PS_JOIN_MASK;
    }
  } else {
    p.kind = DcPen::Cosmetic;
    p.width = 1;
  }
  // Entries of a geometric pen are logical lengths and scale like its width, while cosmetic
  // entries pass through unchanged. Pens from CreatePen have no entries, so the loop does nothing
  // for them.
  for (DWORD e : o->styleEntries)
    p.userStyle.push_back(geometric ? static_cast<ULONG>(std::max<LONG>(RoundL(e * scale), 0)) : e);
  return p;
}

}  // namespace platform::draw
