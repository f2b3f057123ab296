// Playing a metafile onto a device context: the records become the drawing
// calls that made them, in the metafile's own mapping, placed so that the
// picture frame fills the caller's rectangle.
//
// The player keeps the metafile's mapping (map mode, window, viewport,
// world transform) itself and gives the DC one world transform that takes
// the metafile's logical units to the DC's device pixels: the metafile's
// world transform, then its page transform onto its reference device,
// then the frame's placement on the DC, then the DC's own transform from
// when playing began (the DC's page is set to MM_TEXT with no offsets while
// playing). Regions of the records are in reference-device pixels and go
// through the placement alone. SaveDC/RestoreDC of the records save and
// restore the player's mapping with the DC's state.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/base/errors.h"
#include "platform/gdi/dc_draw.h"
#include "platform/gdi/dc_draw_internal.h"
#include "platform/gdi/emf_internal.h"

namespace platform::emf {

namespace {

// x' = x*m11 + y*m21 + dx, y' = x*m12 + y*m22 + dy.
struct Affine {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};

// `a` first, then `b`.
Affine Then(const Affine& a, const Affine& b) {
  // Points are row vectors, so this is the matrix product a*b. Order matters: doubling and then
  // moving by 10 takes x = 3 to 16, while moving first and then doubling takes it to 26.
  Affine r;
  r.m11 = a.m11 * b.m11 + a.m12 * b.m21;
  r.m12 = a.m11 * b.m12 + a.m12 * b.m22;
  r.m21 = a.m21 * b.m11 + a.m22 * b.m21;
  r.m22 = a.m21 * b.m12 + a.m22 * b.m22;
  r.dx = a.dx * b.m11 + a.dy * b.m21 + b.dx;
  r.dy = a.dx * b.m12 + a.dy * b.m22 + b.dy;
  return r;
}

Affine FromXform(const XFORM& x) { return {x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy}; }

// The player composes in double and narrows to FLOAT only when a transform is handed to GDI, so
// rounding does not build up over a chain of records. A value too large for a FLOAT shows up only
// after this step, which is why ApplyTransform tests the narrowed result.
XFORM ToXform(const Affine& a) {
  return {static_cast<FLOAT>(a.m11), static_cast<FLOAT>(a.m12), static_cast<FLOAT>(a.m21),
          static_cast<FLOAT>(a.m22), static_cast<FLOAT>(a.dx),  static_cast<FLOAT>(a.dy)};
}

// The six numbers may come straight from a record's bytes, where NaN and infinity are possible bit
// patterns. One of them let into the mapping would spread through every later product.
bool Finite(const XFORM& x) {
  return std::isfinite(x.eM11) && std::isfinite(x.eM12) && std::isfinite(x.eM21) && std::isfinite(x.eM22) &&
         std::isfinite(x.eDx) && std::isfinite(x.eDy);
}

// The metafile's mapping, kept by the player.
struct Mapping {
  // The defaults make the page transform the identity, as in a fresh MM_TEXT mapping.
  int mapMode = MM_TEXT;
  double wndOrgX = 0, wndOrgY = 0, vpOrgX = 0, vpOrgY = 0;
  // The window extents are divisors in Page() and FixIsotropic(), so SetExtent refuses a zero
  // before it gets here. They are doubles because scaled and metric extents need not be whole.
  double wndExtX = 1, wndExtY = 1, vpExtX = 1, vpExtY = 1;
  Affine world;
};

template <typename T>
std::vector<T> Array(const BYTE* rec, size_t offset, size_t count) {
  // A copy gives the elements their proper alignment whatever the offset is. The caller must know
  // that count elements lie inside the record, since nothing is measured here. The copy is skipped
  // for a count of zero, when data() may be null.
  std::vector<T> out(count);
  if (count) std::memcpy(out.data(), rec + offset, count * sizeof(T));
  return out;
}

// Widens 16-bit points, four bytes apiece, to the POINTs that the GDI calls take. The coordinates
// are signed, so negative ones keep their value.
std::vector<POINT> Points16(const BYTE* rec, size_t offset, size_t count) {
  std::vector<POINT> out(count);
  for (size_t i = 0; i < count; ++i) {
    const POINTS p = Field<POINTS>(rec, offset + i * 4);
    out[i] = {p.x, p.y};
  }
  return out;
}

// Turns a computed coordinate into an int without an overflowing conversion. The first test is
// written as a negation so that NaN, for which every comparison is false, also ends at the lower
// limit. In between it rounds to nearest, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int Clamp(double v) {
  if (!(v > -1e9)) return -1000000000;
  if (v > 1e9) return 1000000000;
  return static_cast<int>(std::lround(v));
}

}  // namespace

// Play asks this before it reads anything but the type, and a count without a DC relies on it
// alone. A type added here therefore needs a case in Play too; otherwise Play's default turns it
// back into an unknown one.
bool PlayerKnows(DWORD type) {
  switch (type) {
    case EMR_HEADER: case EMR_EOF:
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_POLYDRAW:
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16: case EMR_POLYDRAW16:
    case EMR_SETWINDOWEXTEX: case EMR_SETWINDOWORGEX: case EMR_SETVIEWPORTEXTEX: case EMR_SETVIEWPORTORGEX:
    case EMR_SETBRUSHORGEX: case EMR_SETMAPMODE: case EMR_SETBKMODE: case EMR_SETPOLYFILLMODE: case EMR_SETROP2:
    case EMR_SETSTRETCHBLTMODE: case EMR_SETTEXTALIGN: case EMR_SETTEXTCOLOR: case EMR_SETBKCOLOR:
    case EMR_OFFSETCLIPRGN: case EMR_MOVETOEX: case EMR_EXCLUDECLIPRECT: case EMR_INTERSECTCLIPRECT:
    case EMR_SCALEVIEWPORTEXTEX: case EMR_SCALEWINDOWEXTEX: case EMR_SAVEDC: case EMR_RESTOREDC:
    case EMR_SETWORLDTRANSFORM: case EMR_MODIFYWORLDTRANSFORM: case EMR_SELECTOBJECT: case EMR_CREATEPEN:
    case EMR_CREATEBRUSHINDIRECT: case EMR_DELETEOBJECT: case EMR_ANGLEARC: case EMR_ELLIPSE: case EMR_RECTANGLE:
    case EMR_ROUNDRECT: case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_LINETO: case EMR_ARCTO:
    case EMR_SETARCDIRECTION: case EMR_SETMITERLIMIT: case EMR_BEGINPATH: case EMR_ENDPATH: case EMR_CLOSEFIGURE:
    case EMR_FILLPATH: case EMR_STROKEANDFILLPATH: case EMR_STROKEPATH: case EMR_FLATTENPATH:
    case EMR_SELECTCLIPPATH: case EMR_ABORTPATH: case EMR_GDICOMMENT: case EMR_FILLRGN: case EMR_FRAMERGN:
    case EMR_INVERTRGN: case EMR_PAINTRGN: case EMR_EXTSELECTCLIPRGN: case EMR_BITBLT: case EMR_STRETCHBLT:
    case EMR_SETDIBITSTODEVICE: case EMR_STRETCHDIBITS: case EMR_EXTCREATEFONTINDIRECTW: case EMR_EXTTEXTOUTA:
    case EMR_EXTTEXTOUTW: case EMR_POLYTEXTOUTA: case EMR_POLYTEXTOUTW: case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: case EMR_EXTCREATEPEN:
    // Applied as no-ops: nothing of them reaches a printer here.
    case EMR_SETMAPPERFLAGS: case EMR_SETICMMODE: case EMR_SELECTPALETTE: case EMR_CREATEPALETTE:
    case EMR_REALIZEPALETTE: case EMR_SETPALETTEENTRIES: case EMR_RESIZEPALETTE: case EMR_SETMETARGN:
    case EMR_SETCOLORADJUSTMENT:
      return true;
    default:
      return false;
  }
}

class Player {
 public:
  // rect NULL: plays straight into the DC's own mapping (a record played
  // outside an enumeration).
  Player(HDC hdc, const ENHMETAHEADER& header, HGDIOBJ* table, UINT nHandles, const RECT* rect)
      : hdc_(hdc), header_(header), table_(table), nHandles_(nHandles), direct_(rect == nullptr) {
    if (rect) rect_ = *rect;
    double mmX = header.szlMillimeters.cx, mmY = header.szlMillimeters.cy;
    // The micrometre size is the finer one, but a shorter header record does not hold it. The
    // record's size is tested first, then that both values are positive; otherwise the whole
    // millimetres stay in use.
    if (header.nSize >= sizeof(ENHMETAHEADER) && header.szlMicrometers.cx > 0 && header.szlMicrometers.cy > 0) {
      mmX = header.szlMicrometers.cx / 1000.0;
      mmY = header.szlMicrometers.cy / 1000.0;
    }
    // A missing or negative size on an axis makes both of its numbers 1, that is, one pixel per
    // millimetre. That keeps mmX_ and mmY_ above zero, as Begin divides by them.
    if (mmX <= 0 || header.szlDevice.cx <= 0) mmX = 1, devX_ = 1; else devX_ = header.szlDevice.cx;
    if (mmY <= 0 || header.szlDevice.cy <= 0) mmY = 1, devY_ = 1; else devY_ = header.szlDevice.cy;
    mmX_ = mmX;
    mmY_ = mmY;
  }

  void Begin() {
    // In direct mode and without a DC nothing is saved or changed. baseLevel_ then stays 0 and
    // startClip_ null, so End has nothing to undo.
    if (direct_ || !hdc_) return;
    // The DC's own transform: its world transform, then its page.
    Affine dcWorld;
    XFORM xf;
    // A world transform counts only in the advanced graphics mode; in the compatible mode dcWorld
    // stays the identity.
    if (GetGraphicsMode(hdc_) == GM_ADVANCED && GetWorldTransform(hdc_, &xf)) dcWorld = FromXform(xf);
    POINT wo{0, 0}, vo{0, 0};
    SIZE we{1, 1}, ve{1, 1};
    GetWindowOrgEx(hdc_, &wo);
    GetViewportOrgEx(hdc_, &vo);
    GetWindowExtEx(hdc_, &we);
    GetViewportExtEx(hdc_, &ve);
    Affine dcPage;
    // The usual window-to-viewport formula. With window origin 10 and extent 100, viewport origin
    // 5 and extent 200, the scale is 2 and dx is 5 - 10*2 = -15, so logical 10 lands on device 5.
    if (we.cx && we.cy) {
      dcPage.m11 = static_cast<double>(ve.cx) / we.cx;
      dcPage.m22 = static_cast<double>(ve.cy) / we.cy;
    }
    dcPage.dx = vo.x - wo.x * dcPage.m11;
    dcPage.dy = vo.y - wo.y * dcPage.m22;
    // The frame (0.01 mm) on the reference device, onto the rectangle.
    const double fl = header_.rclFrame.left * devX_ / (mmX_ * 100.0);
    const double ft = header_.rclFrame.top * devY_ / (mmY_ * 100.0);
    double fw = (static_cast<double>(header_.rclFrame.right) - header_.rclFrame.left) * devX_ / (mmX_ * 100.0);
    double fh = (static_cast<double>(header_.rclFrame.bottom) - header_.rclFrame.top) * devY_ / (mmY_ * 100.0);
    // An empty frame is taken as one pixel wide or high, so that the scale below does not divide
    // by zero.
    if (std::fabs(fw) < 1e-9) fw = 1;
    if (std::fabs(fh) < 1e-9) fh = 1;
    Affine frame;
    frame.m11 = (rect_.right - rect_.left) / fw;
    frame.m22 = (rect_.bottom - rect_.top) / fh;
    // With this offset the frame's left edge, fl, lands exactly on rect_.left and its right edge
    // on rect_.right. A rectangle given right to left yields a negative scale and so a mirrored
    // picture.
    frame.dx = rect_.left - fl * frame.m11;
    frame.dy = rect_.top - ft * frame.m22;
    // The caller's rectangle is in the DC's logical units, so the DC's own world and page
    // transforms follow the frame's. They have to be read before the mode and origins are reset
    // below.
    placement_ = Then(frame, Then(dcWorld, dcPage));

    // Saved before the first change, so that End can bring back the caller's mapping, clip and
    // selected objects in one call. The level is kept as an absolute number because the records
    // may push further levels on top.
    baseLevel_ = SaveDC(hdc_);
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn gives 1 only when the DC has a clip region. Without one the scratch region is
    // deleted at once and startClip_ stays null, which SelectClip reads as no clip to respect.
    // Otherwise the player owns the region until End.
    if (clip && GetClipRgn(hdc_, clip) == 1) {
      startClip_ = clip;
    } else if (clip) {
      DeleteObject(clip);
    }
    // The advanced mode must be set before ApplyTransform, because SetWorldTransform fails in the
    // compatible mode. MM_TEXT fixes the extents at one to one, so only the origins are left to
    // clear.
    SetGraphicsMode(hdc_, GM_ADVANCED);
    SetMapMode(hdc_, MM_TEXT);
    SetWindowOrgEx(hdc_, 0, 0, nullptr);
    SetViewportOrgEx(hdc_, 0, 0, nullptr);
    ApplyTransform();
  }

  void End() {
    // Restoring to the absolute level also drops the levels that SAVEDC records pushed and no
    // RESTOREDC record popped. It deselects the metafile's objects as well, so this must run
    // before the handle table is emptied.
    if (hdc_ && !direct_ && baseLevel_ > 0) RestoreDC(hdc_, baseLevel_);
    if (startClip_) DeleteObject(startClip_);
    startClip_ = nullptr;
  }

  // Plays one record (its size checked by the caller). known: whether the
  // player knows the type. FALSE when the drawing call failed.
  BOOL Play(const BYTE* rec, DWORD size, bool* known);

 private:
  HDC hdc_;
  ENHMETAHEADER header_;
  // Borrowed from the caller, who must keep the table alive and in place as long as the player.
  // Slot 0 belongs to the metafile handle; objects go into slots 1 to nHandles_ - 1.
  HGDIOBJ* table_;
  UINT nHandles_;
  // True when mapping records go to the DC's own map mode, window and viewport, and map_ and
  // placement_ are left out of use.
  bool direct_;
  RECT rect_{0, 0, 0, 0};
  double devX_ = 1, devY_ = 1, mmX_ = 1, mmY_ = 1;
  Affine placement_;  // reference-device pixels to the DC's device pixels
  Mapping map_;
  // One entry for each level the records saved, in step with the DC's levels above baseLevel_.
  // Restore depends on the two having the same depth.
  std::vector<Mapping> saved_;
  int baseLevel_ = 0;
  HRGN startClip_ = nullptr;

  Affine Page() const {
    Affine p;
    p.m11 = map_.vpExtX / map_.wndExtX;
    p.m22 = map_.vpExtY / map_.wndExtY;
    p.dx = map_.vpOrgX - map_.wndOrgX * p.m11;
    p.dy = map_.vpOrgY - map_.wndOrgY * p.m22;
    return p;
  }

  // Has to follow each change to map_, as the DC knows the metafile's mapping only through this
  // one transform. When the result is not finite it returns FALSE and the DC keeps its former
  // transform, though map_ has already changed.
  BOOL ApplyTransform() {
    if (!hdc_ || direct_) return TRUE;
    const XFORM xf = ToXform(Then(map_.world, Then(Page(), placement_)));
    if (!Finite(xf)) return FALSE;
    return SetWorldTransform(hdc_, &xf);
  }

  // The fixed modes' extents on the reference device.
  void FixedExtents(double unitsPerMm) {
    map_.wndExtX = mmX_ * unitsPerMm;
    map_.wndExtY = mmY_ * unitsPerMm;
    map_.vpExtX = devX_;
    map_.vpExtY = -devY_;
  }

  // Shrinks the viewport on the axis with the larger scale until both scales agree; copysign keeps
  // that axis's direction. A window of 100 by 100 with a viewport of 200 by 50 has scales 2 and
  // 0.5, so the viewport becomes 50 by 50.
  void FixIsotropic() {
    if (map_.mapMode != MM_ISOTROPIC) return;
    const double xr = std::fabs(map_.vpExtX / map_.wndExtX);
    const double yr = std::fabs(map_.vpExtY / map_.wndExtY);
    if (xr < yr) {
      map_.vpExtY = std::copysign(std::fabs(map_.wndExtY) * xr, map_.vpExtY);
    } else if (yr < xr) {
      map_.vpExtX = std::copysign(std::fabs(map_.wndExtX) * yr, map_.vpExtX);
    }
  }

  BOOL SetMode(int mode) {
    if (direct_) return SetMapMode(hdc_, mode) != 0;
    // MM_ISOTROPIC starts from the MM_LOMETRIC extents, and MM_ANISOTROPIC keeps those of the mode
    // before it. The origins survive a change of mode. An unknown mode returns before mapMode is
    // touched.
    switch (mode) {
      case MM_TEXT: map_.wndExtX = map_.wndExtY = map_.vpExtX = map_.vpExtY = 1; break;
      case MM_LOMETRIC: case MM_ISOTROPIC: FixedExtents(10); break;
      case MM_HIMETRIC: FixedExtents(100); break;
      case MM_LOENGLISH: FixedExtents(100 / 25.4); break;
      case MM_HIENGLISH: FixedExtents(1000 / 25.4); break;
      case MM_TWIPS: FixedExtents(1440 / 25.4); break;
      case MM_ANISOTROPIC: break;
      default: return FALSE;
    }
    map_.mapMode = mode;
    return ApplyTransform();
  }

  BOOL SetExtent(bool window, double cx, double cy) {
    if (direct_) {
      return window ? SetWindowExtEx(hdc_, Clamp(cx), Clamp(cy), nullptr)
                    : SetViewportExtEx(hdc_, Clamp(cx), Clamp(cy), nullptr);
    }
    if (map_.mapMode != MM_ISOTROPIC && map_.mapMode != MM_ANISOTROPIC) return TRUE;  // ignored, as the platform does
    // A zero window extent would be a divisor in Page(), and a zero viewport extent would flatten
    // the picture to nothing. Scaled extents also arrive here, so the finite test covers a product
    // that overflowed.
    if (cx == 0 || cy == 0 || !std::isfinite(cx) || !std::isfinite(cy)) return FALSE;
    if (window) {
      map_.wndExtX = cx;
      map_.wndExtY = cy;
    } else {
      map_.vpExtX = cx;
      map_.vpExtY = cy;
    }
    // Needed after a change of either extent, since both enter the ratio that has to stay equal on
    // the two axes.
    FixIsotropic();
    return ApplyTransform();
  }

  BOOL SetOrigin(bool window, LONG x, LONG y) {
    if (direct_) return window ? SetWindowOrgEx(hdc_, x, y, nullptr) : SetViewportOrgEx(hdc_, x, y, nullptr);
    if (window) {
      map_.wndOrgX = x;
      map_.wndOrgY = y;
    } else {
      map_.vpOrgX = x;
      map_.vpOrgY = y;
    }
    return ApplyTransform();
  }

  BOOL WorldTransform(const XFORM& xf, DWORD mode, bool set) {
    // Tested first, so that a bad matrix leaves both map_ and the DC as they were.
    if (!Finite(xf)) return FALSE;
    if (direct_) {
      SetGraphicsMode(hdc_, GM_ADVANCED);
      return set ? SetWorldTransform(hdc_, &xf) : ModifyWorldTransform(hdc_, &xf, mode);
    }
    if (set) {
      map_.world = FromXform(xf);
    } else if (mode == MWT_IDENTITY) {
      map_.world = Affine{};
    } else if (mode == MWT_LEFTMULTIPLY) {
      // A left multiply puts the record's transform before the current one, so it acts on the
      // logical points first. A right multiply puts it after.
      map_.world = Then(FromXform(xf), map_.world);
    } else if (mode == MWT_RIGHTMULTIPLY) {
      map_.world = Then(map_.world, FromXform(xf));
    } else {
      return FALSE;
    }
    return ApplyTransform();
  }

  BOOL Save() {
    // The DC is saved first and the mapping pushed only if that worked; a lone push would put
    // saved_ out of step with the DC's levels.
    if (SaveDC(hdc_) == 0) return FALSE;
    saved_.push_back(map_);
    return TRUE;
  }

  BOOL Restore(LONG relative) {
    if (direct_) return RestoreDC(hdc_, relative);
    const int64_t depth = static_cast<int64_t>(saved_.size());
    // A positive level counts the metafile's own saves, yet the DC has others beneath them, so
    // both forms become a number of levels to pop. With three saved, -1 pops 1 and 1 pops 3 - 1 +
    // 1 = 3. The 64-bit type lets even the lowest LONG be negated.
    const int64_t pops = relative < 0 ? -static_cast<int64_t>(relative) : depth - relative + 1;
    // Popping more than the records pushed is refused; it would take away the level Begin saved,
    // or those of the caller.
    if (relative == 0 || pops < 1 || pops > depth) return FALSE;
    if (!RestoreDC(hdc_, -static_cast<int>(pops))) return FALSE;
    // The entry at depth - pops was stored by the oldest save being undone. With three saved and
    // one popped that is saved_[2], and two entries remain.
    map_ = saved_[static_cast<size_t>(depth - pops)];
    saved_.resize(static_cast<size_t>(depth - pops));
    return ApplyTransform();
  }

  HGDIOBJ Object(DWORD index) const {
    // The high bit marks a stock object, whose number is in the remaining bits and has no slot in
    // the table. Otherwise slot 0, an index past the table and an empty slot all come back as
    // null, which callers treat as failure.
    if (index & ENHMETA_STOCK_OBJECT) return GetStockObject(static_cast<int>(index & ~ENHMETA_STOCK_OBJECT));
    if (index == 0 || index >= nHandles_) return nullptr;
    return table_[index];
  }

  // Puts a new object into its slot (the one there before is deleted).
  BOOL Store(DWORD index, HGDIOBJ object) {
    // Store takes ownership of the object in every case, so one that cannot be placed is deleted
    // here instead of leaking.
    if (index == 0 || index >= nHandles_ || (index & ENHMETA_STOCK_OBJECT)) {
      if (object) DeleteObject(object);
      return FALSE;
    }
    if (table_[index]) DeleteObject(table_[index]);
    // A null object still empties the slot. A creation that failed thus leaves nothing behind, and
    // a later select of that index fails instead of picking up the earlier object.
    table_[index] = object;
    return object != nullptr;
  }

  // A packed DIB (header, colours, bits) of a record's split bitmap.
  static std::vector<BYTE> PackedDib(const BYTE* rec, DWORD offBmi, DWORD cbBmi, DWORD offBits, DWORD cbBits) {
    std::vector<BYTE> dib(static_cast<size_t>(cbBmi) + cbBits);
    if (cbBmi) std::memcpy(dib.data(), rec + offBmi, cbBmi);
    if (cbBits) std::memcpy(dib.data() + cbBmi, rec + offBits, cbBits);
    return dib;
  }

  // The record's region as a region object; `placed`: through the
  // placement (device units of the reference device), else as it is.
  HRGN Region(const BYTE* rec, DWORD offset, DWORD cb, bool placed) const {
    // No bytes means no region. Callers must tell this null from a failed creation by looking at
    // cb themselves.
    if (cb == 0) return nullptr;
    std::vector<BYTE> data(rec + offset, rec + offset + cb);
    XFORM xf = ToXform(placement_);
    return ExtCreateRegion(placed && !direct_ ? &xf : nullptr, cb, reinterpret_cast<const RGNDATA*>(data.data()));
  }

  BOOL SelectClip(const BYTE* rec, DWORD cb, int mode) {
    HRGN rgn = Region(rec, 16, cb, true);
    // Bytes that make no region are a failure. Without this test, with RGN_COPY they would pass
    // for the record without a region, which resets the clip.
    if (cb && !rgn) return FALSE;
    BOOL ok;
    if (!rgn && mode == RGN_COPY) {
      // Back to the clip the DC had when playing began.
      ok = ExtSelectClipRgn(hdc_, startClip_, RGN_COPY) != RGN_ERROR;
    } else if (startClip_ && mode == RGN_COPY) {
      // A copied clip is cut down to the one the DC had at the start, so such a record cannot draw
      // outside the caller's clip.
      CombineRgn(rgn, rgn, startClip_, RGN_AND);
      ok = ExtSelectClipRgn(hdc_, rgn, RGN_COPY) != RGN_ERROR;
    } else {
      ok = ExtSelectClipRgn(hdc_, rgn, mode) != RGN_ERROR;
    }
    if (rgn) DeleteObject(rgn);
    return ok;
  }

  BOOL Text(const BYTE* rec, DWORD emrText, bool wide) {
    const EMRTEXT t = Field<EMRTEXT>(rec, emrText);
    std::vector<WCHAR> chars(t.nChars);
    for (DWORD i = 0; i < t.nChars; ++i)
      chars[i] = wide ? Field<WCHAR>(rec, t.offString + i * 2) : static_cast<WCHAR>(rec[t.offString + i]);
    std::vector<INT> dx;
    // With ETO_PDY each character has a horizontal and a vertical distance, so three characters
    // take six INTs. No offset means no array, and the font's own advances are used.
    if (t.offDx) dx = Array<INT>(rec, t.offDx, t.nChars * ((t.fOptions & ETO_PDY) ? 2 : 1));
    // The rectangle in the record has a meaning only for opaquing or clipping; otherwise null is
    // passed.
    const bool useRect = (t.fOptions & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
    // The player draws in the advanced mode; the text turns its glyphs by
    // the rule of the mode it was recorded in (the escapement in the
    // compatible mode).
    const DWORD recorded = Field<DWORD>(rec, 24);  // iGraphicsMode, in every text record
    const int old = draw::SetTextGlyphMode(hdc_, recorded == GM_ADVANCED ? GM_ADVANCED : GM_COMPATIBLE);
    const BOOL ok = ExtTextOutW(hdc_, t.ptlReference.x, t.ptlReference.y, t.fOptions, useRect ? &t.rcl : nullptr,
                                chars.data(), t.nChars, dx.empty() ? nullptr : dx.data());
    draw::SetTextGlyphMode(hdc_, old);
    return ok;
  }

  // Rows of a 1-bpp DIB as a WORD-aligned top-down bitmap, for a pattern
  // brush that takes the DC's text and background colours.
  HBRUSH MonoBrush(const BYTE* rec) {
    const EMRCREATEMONOBRUSH r = Field<EMRCREATEMONOBRUSH>(rec, 0);
    // The header is read only once the record is known to hold one.
    if (r.cbBmi < sizeof(BITMAPINFOHEADER) || Field<DWORD>(rec, r.offBmi) < sizeof(BITMAPINFOHEADER)) return nullptr;
    const BITMAPINFOHEADER bih = Field<BITMAPINFOHEADER>(rec, r.offBmi);
    // Besides a wrong depth or an empty bitmap, this turns away sides above 4096, which keeps the
    // buffer below at 2 MB or less.
    if (bih.biBitCount != 1 || bih.biWidth <= 0 || bih.biHeight == 0 ||
        bih.biWidth > 4096 || std::abs(bih.biHeight) > 4096)
      return nullptr;
    const LONG w = bih.biWidth, h = std::abs(bih.biHeight);
    // DIB rows are padded to four bytes and CreateBitmap's rows to two. A width of 8 takes 4 bytes
    // in the one and 2 in the other; a width of 17 takes 4 in both. The target row is never the
    // longer, so copying ddbStride bytes stays within a source row.
    const size_t dibStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
    const size_t ddbStride = ((static_cast<size_t>(w) + 15) / 16) * 2;
    if (dibStride * static_cast<size_t>(h) > r.cbBits) return nullptr;
    std::vector<BYTE> bits(ddbStride * static_cast<size_t>(h));
    for (LONG y = 0; y < h; ++y) {
      // A positive height means that the bottom row is stored first. With 8 rows, target row 0
      // then comes from stored row 7; a negative height is already top-down.
      const LONG srcRow = bih.biHeight > 0 ? h - 1 - y : y;
      std::memcpy(bits.data() + ddbStride * static_cast<size_t>(y),
                  rec + r.offBits + dibStride * static_cast<size_t>(srcRow), ddbStride);
    }
    HBITMAP bm = CreateBitmap(w, h, 1, 1, bits.data());
    if (!bm) return nullptr;
    HBRUSH brush = CreatePatternBrush(bm);
    // The pattern brush keeps its own copy of the bitmap, so the bitmap can go at once.
    DeleteObject(bm);
    return brush;
  }

  BOOL Blit(const BYTE* rec, bool stretch) {
    const EMRSTRETCHBLT r = [&] {
      EMRSTRETCHBLT s{};
      // EMRBITBLT has the same layout as EMRSTRETCHBLT up to its last two fields, the source size.
      // Only the shorter struct is copied for it, so as not to read past its fixed part, and the
      // source size is then taken from the destination.
      std::memcpy(&s, rec, stretch ? sizeof(EMRSTRETCHBLT) : sizeof(EMRBITBLT));
      if (!stretch) {
        s.cxSrc = s.cxDest;
        s.cySrc = s.cyDest;
      }
      return s;
    }();
    // Without a source bitmap the raster operation works with the brush and the destination alone,
    // which is what PatBlt does.
    if (r.cbBmiSrc == 0) return PatBlt(hdc_, r.xDest, r.yDest, r.cxDest, r.cyDest, r.dwRop);
    std::vector<BYTE> info(rec + r.offBmiSrc, rec + r.offBmiSrc + r.cbBmiSrc);
    std::vector<BYTE> bits(rec + r.offBitsSrc, rec + r.offBitsSrc + r.cbBitsSrc);
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
    // The source origin is from the top of the source; a bottom-up DIB
    // counts its rows from the bottom (a core header's always are).
    int64_t height = 0;
    // A header too short or of no known size leaves height at 0, and the source row is then passed
    // on unchanged, as it is for a top-down bitmap.
    const DWORD biSize = info.size() >= 4 ? Field<DWORD>(info.data(), 0) : 0;
    if (biSize == sizeof(BITMAPCOREHEADER) && info.size() >= biSize) height = Field<WORD>(info.data(), 6);
    else if (biSize >= sizeof(BITMAPINFOHEADER) && info.size() >= biSize) height = bmi->bmiHeader.biHeight;
    int64_t ySrc = r.ySrc;
    // With a height of 100, a source top of 10 and 20 rows, the block starts 100 - 10 - 20 = 70
    // rows from the bottom. The sum is done in 64 bits because all three numbers come from the
    // record and could overflow an int.
    if (height > 0) ySrc = height - static_cast<int64_t>(r.ySrc) - r.cySrc;
    // Rows that far outside any bitmap draw nothing wherever they are.
    ySrc = std::clamp<int64_t>(ySrc, INT32_MIN, INT32_MAX);
    return draw::StretchDIBitsSized(hdc_, r.xDest, r.yDest, r.cxDest, r.cyDest, r.xSrc, static_cast<int>(ySrc),
                                    r.cxSrc, r.cySrc, bits.data(), bits.size(), bmi, info.size(), r.iUsageSrc,
                                    r.dwRop) > 0;
  }
};

BOOL Player::Play(const BYTE* rec, DWORD size, bool* known) {
  const DWORD type = Field<DWORD>(rec, 0);
  *known = PlayerKnows(type);
  // An unknown type is not a failure: nothing is drawn, TRUE is returned and only known tells the
  // caller.
  if (!*known) return TRUE;
  // Offsets count from the start of the record, whose first eight bytes are type and size, so a
  // record's own fields begin at 8. Records with a bounds rectangle hold it at 8 to 23 and go on
  // at 24.
  auto L = [&](size_t offset) { return Field<LONG>(rec, offset); };
  auto D = [&](size_t offset) { return Field<DWORD>(rec, offset); };
  switch (type) {
    case EMR_HEADER: case EMR_EOF: case EMR_GDICOMMENT: case EMR_SETMAPPERFLAGS: case EMR_SETICMMODE:
    case EMR_SELECTPALETTE: case EMR_REALIZEPALETTE: case EMR_SETPALETTEENTRIES: case EMR_RESIZEPALETTE:
    case EMR_SETMETARGN: case EMR_SETCOLORADJUSTMENT:
      return TRUE;
    case EMR_CREATEPALETTE:
      // Palettes do not reach a printer: the slot is kept empty.
      return TRUE;

    // Mapping and state.
    case EMR_SETMAPMODE: return SetMode(static_cast<int>(D(8)));
    case EMR_SETWINDOWEXTEX: return SetExtent(true, L(8), L(12));
    case EMR_SETVIEWPORTEXTEX: return SetExtent(false, L(8), L(12));
    case EMR_SETWINDOWORGEX: return SetOrigin(true, L(8), L(12));
    case EMR_SETVIEWPORTORGEX: return SetOrigin(false, L(8), L(12));
    case EMR_SCALEWINDOWEXTEX: case EMR_SCALEVIEWPORTEXTEX: {
      const bool window = type == EMR_SCALEWINDOWEXTEX;
      // The fields are numerator and denominator for x, then the same for y; both denominators
      // divide below.
      if (L(12) == 0 || L(20) == 0) return FALSE;
      if (direct_) {
        return window ? ScaleWindowExtEx(hdc_, L(8), L(12), L(16), L(20), nullptr)
                      : ScaleViewportExtEx(hdc_, L(8), L(12), L(16), L(20), nullptr);
      }
      // Kept in double, so an extent of 1 scaled by 1/3 becomes 0.333 and not zero, and a later
      // scaling by 3 brings it back. SetExtent ignores the result in the modes with fixed extents.
      const double cx = (window ? map_.wndExtX : map_.vpExtX) * L(8) / L(12);
      const double cy = (window ? map_.wndExtY : map_.vpExtY) * L(16) / L(20);
      return SetExtent(window, cx, cy);
    }
    case EMR_SETWORLDTRANSFORM: return WorldTransform(Field<XFORM>(rec, 8), 0, true);
    case EMR_MODIFYWORLDTRANSFORM: return WorldTransform(Field<XFORM>(rec, 8), D(32), false);
    case EMR_SAVEDC: return Save();
    case EMR_RESTOREDC: return Restore(L(8));
    case EMR_SETBKMODE: return SetBkMode(hdc_, static_cast<int>(D(8))) != 0;
    case EMR_SETPOLYFILLMODE: return SetPolyFillMode(hdc_, static_cast<int>(D(8))) != 0;
    case EMR_SETROP2: return SetROP2(hdc_, static_cast<int>(D(8))) != 0;
    case EMR_SETSTRETCHBLTMODE: return SetStretchBltMode(hdc_, static_cast<int>(D(8))) != 0;
    case EMR_SETTEXTALIGN: return SetTextAlign(hdc_, D(8)) != GDI_ERROR;
    case EMR_SETTEXTCOLOR: return SetTextColor(hdc_, D(8)) != CLR_INVALID;
    case EMR_SETBKCOLOR: return SetBkColor(hdc_, D(8)) != CLR_INVALID;
    case EMR_SETARCDIRECTION: return SetArcDirection(hdc_, static_cast<int>(D(8))) != 0;
    case EMR_SETMITERLIMIT: {
      // The platform's own writer stores the limit as a whole number;
      // writers that follow the record's declared layout store a FLOAT. A
      // whole number reads as a tiny float, which no limit is.
      const DWORD raw = D(8);
      // The limit is the smallest normal float. A 10 stored as a whole number is 0x0000000A and
      // falls below it; a 10.0 stored as a FLOAT is 0x41200000 and is read as one.
      const FLOAT limit = raw < 0x00800000u ? static_cast<FLOAT>(raw) : Field<FLOAT>(rec, 8);
      return SetMiterLimit(hdc_, limit, nullptr);
    }
    case EMR_SETBRUSHORGEX: {
      // Device pixels of the reference device.
      const double x = L(8), y = L(12);
      // GDI takes the brush origin in device units and does not send it through the world
      // transform, so the placement is applied by hand. With a scale of 2 and an offset of 10, an
      // origin of 3 becomes 16.
      const Affine& p = placement_;
      return direct_ ? SetBrushOrgEx(hdc_, L(8), L(12), nullptr)
                     : SetBrushOrgEx(hdc_, Clamp(x * p.m11 + y * p.m21 + p.dx), Clamp(x * p.m12 + y * p.m22 + p.dy),
                                     nullptr);
    }
    // Here and in the drawing records below, coordinates go to GDI as recorded; the world
    // transform set by ApplyTransform does the placing.
    case EMR_MOVETOEX: return MoveToEx(hdc_, L(8), L(12), nullptr);

    // Clipping.
    case EMR_EXCLUDECLIPRECT: return ExcludeClipRect(hdc_, L(8), L(12), L(16), L(20)) != RGN_ERROR;
    case EMR_INTERSECTCLIPRECT: return IntersectClipRect(hdc_, L(8), L(12), L(16), L(20)) != RGN_ERROR;
    case EMR_OFFSETCLIPRGN: return OffsetClipRgn(hdc_, L(8), L(12)) != RGN_ERROR;
    case EMR_EXTSELECTCLIPRGN: return SelectClip(rec, D(8), static_cast<int>(D(12)));
    case EMR_SELECTCLIPPATH: return SelectClipPath(hdc_, static_cast<int>(D(8)));

    // Objects.
    case EMR_CREATEPEN: {
      const LOGPEN pen = Field<LOGPEN>(rec, 12);
      return Store(D(8), CreatePenIndirect(&pen));
    }
    case EMR_CREATEBRUSHINDIRECT: {
      const LOGBRUSH32 lb32 = Field<LOGBRUSH32>(rec, 12);
      // The record holds a solid, hollow or hatched brush. For the pattern
      // styles its hatch word would be a bitmap handle or the address of a
      // packed DIB in the process that recorded it: never taken from a
      // file (pattern brushes come in their own records, with their bits).
      if (lb32.lbStyle != BS_SOLID && lb32.lbStyle != BS_NULL && lb32.lbStyle != BS_HATCHED) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return Store(D(8), nullptr);
      }
      // Built field by field because the record's hatch is 32 bits wide, while the one in LOGBRUSH
      // is as wide as a pointer.
      const LOGBRUSH lb{lb32.lbStyle, lb32.lbColor, lb32.lbHatch};
      return Store(D(8), CreateBrushIndirect(&lb));
    }
    case EMR_CREATEDIBPATTERNBRUSHPT: {
      const EMRCREATEDIBPATTERNBRUSHPT r = Field<EMRCREATEDIBPATTERNBRUSHPT>(rec, 0);
      std::vector<BYTE> dib = PackedDib(rec, r.offBmi, r.cbBmi, r.offBits, r.cbBits);
      // The header block ends where the record's bits begin: its colour
      // table must lie inside it.
      const DWORD tableEnd = static_cast<DWORD>(draw::DibInfoSize(
          reinterpret_cast<const BITMAPINFO*>(dib.data()), r.iUsage, r.cbBmi));
      if (!tableEnd || tableEnd > r.cbBmi) return Store(r.ihBrush, nullptr);
      // Spare bytes after the table are dropped: in a packed DIB the bits
      // follow the table.
      dib.erase(dib.begin() + tableEnd, dib.begin() + r.cbBmi);
      return Store(r.ihBrush, draw::CreateDIBPatternBrushSized(dib.data(), dib.size(), r.iUsage));
    }
    case EMR_CREATEMONOBRUSH: return Store(D(8), MonoBrush(rec));
    case EMR_EXTCREATEPEN: {
      const EMREXTCREATEPEN r = Field<EMREXTCREATEPEN>(rec, 0);
      std::vector<DWORD> dashes = Array<DWORD>(rec, 52, r.elp.elpNumEntries);
      // Declared outside the branch below because the brush's hatch field may point into it; it
      // must live until ExtCreatePen returns.
      std::vector<BYTE> dib;
      LOGBRUSH lb{r.elp.elpBrushStyle, r.elp.elpColor, r.elp.elpHatch};
      if (r.cbBmi && (lb.lbStyle == BS_DIBPATTERNPT || lb.lbStyle == BS_DIBPATTERN)) {
        dib = PackedDib(rec, r.offBmi, r.cbBmi, r.offBits, r.cbBits);
        lb.lbStyle = BS_DIBPATTERNPT;
        lb.lbHatch = reinterpret_cast<ULONG_PTR>(dib.data());
      }
      // ExtCreatePen takes a dash array only for PS_USERSTYLE; for other styles the count must be
      // 0 and the pointer null.
      const bool user = (r.elp.elpPenStyle & PS_STYLE_MASK) == PS_USERSTYLE;
      return Store(r.ihPen, ExtCreatePen(r.elp.elpPenStyle, r.elp.elpWidth, &lb, user ? r.elp.elpNumEntries : 0,
                                         user && !dashes.empty() ? dashes.data() : nullptr));
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
      const LOGFONTW font = Field<LOGFONTW>(rec, 12);
      return Store(D(8), CreateFontIndirectW(&font));
    }
    case EMR_SELECTOBJECT: {
      const DWORD index = D(8);
      // SelectObject does not take palettes, so going back to the default palette counts as done,
      // like the other palette records.
      if (index == (ENHMETA_STOCK_OBJECT | DEFAULT_PALETTE)) return TRUE;
      HGDIOBJ object = Object(index);
      return object && SelectObject(hdc_, object) != nullptr;
    }
    case EMR_DELETEOBJECT: {
      const DWORD index = D(8);
      if (index & ENHMETA_STOCK_OBJECT) return TRUE;  // stock objects are never deleted
      // An empty slot inside the table counts as deleted: palette records leave theirs empty, and
      // their delete record should not be a failure. Slot 0 and an index past the table do fail.
      if (index == 0 || index >= nHandles_ || !table_[index]) return index != 0 && index < nHandles_;
      BOOL ok = DeleteObject(table_[index]);
      // Cleared so that neither Store nor the final DeleteObjects deletes the same handle again.
      table_[index] = nullptr;
      return ok;
    }

    // Lines and shapes.
    case EMR_LINETO: return LineTo(hdc_, L(8), L(12));
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16: {
      const DWORD n = D(24);
      const bool small = type >= EMR_POLYBEZIER16;
      const std::vector<POINT> pts = small ? Points16(rec, 28, n) : Array<POINT>(rec, 28, n);
      const int count = static_cast<int>(std::min<DWORD>(n, INT32_MAX));
      // The 16-bit types stand in the same order as the wide ones, so a shift maps one onto the
      // other: EMR_POLYLINE16 is 87, and 87 - 85 + 2 = 4 is EMR_POLYLINE.
      switch (small ? type - EMR_POLYBEZIER16 + EMR_POLYBEZIER : type) {
        case EMR_POLYBEZIER: return PolyBezier(hdc_, pts.data(), n);
        case EMR_POLYGON: return Polygon(hdc_, pts.data(), count);
        case EMR_POLYLINE: return Polyline(hdc_, pts.data(), count);
        case EMR_POLYBEZIERTO: return PolyBezierTo(hdc_, pts.data(), n);
        default: return PolylineTo(hdc_, pts.data(), n);
      }
    }
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16: {
      const DWORD polys = D(24), n = D(28);
      const bool small = type == EMR_POLYPOLYLINE16 || type == EMR_POLYPOLYGON16;
      const std::vector<DWORD> counts = Array<DWORD>(rec, 32, polys);
      // The points follow the counts: two polygons put them at 32 + 2*4 = 40. GDI takes points by
      // the counts alone, so these must not add up to more than n.
      const size_t at = 32 + static_cast<size_t>(polys) * 4;
      const std::vector<POINT> pts = small ? Points16(rec, at, n) : Array<POINT>(rec, at, n);
      if (type == EMR_POLYPOLYLINE || type == EMR_POLYPOLYLINE16)
        return PolyPolyline(hdc_, pts.data(), counts.data(), polys);
      // PolyPolygon wants its counts as INT, PolyPolyline as DWORD.
      std::vector<INT> icounts(counts.begin(), counts.end());
      return PolyPolygon(hdc_, pts.data(), icounts.data(), static_cast<int>(std::min<DWORD>(polys, INT32_MAX)));
    }
    case EMR_POLYDRAW: case EMR_POLYDRAW16: {
      const DWORD n = D(24);
      const bool small = type == EMR_POLYDRAW16;
      const std::vector<POINT> pts = small ? Points16(rec, 28, n) : Array<POINT>(rec, 28, n);
      // One type byte per point follows the points. For three points that is 28 + 12 = 40 with
      // 16-bit points and 28 + 24 = 52 with wide ones.
      const std::vector<BYTE> kinds = Array<BYTE>(rec, 28 + static_cast<size_t>(n) * (small ? 4 : 8), n);
      return PolyDraw(hdc_, pts.data(), kinds.data(), static_cast<int>(std::min<DWORD>(n, INT32_MAX)));
    }
    case EMR_RECTANGLE: return Rectangle(hdc_, L(8), L(12), L(16), L(20));
    case EMR_ELLIPSE: return Ellipse(hdc_, L(8), L(12), L(16), L(20));
    case EMR_ROUNDRECT: return RoundRect(hdc_, L(8), L(12), L(16), L(20), L(24), L(28));
    case EMR_ARC: return Arc(hdc_, L(8), L(12), L(16), L(20), L(24), L(28), L(32), L(36));
    case EMR_ARCTO: return ArcTo(hdc_, L(8), L(12), L(16), L(20), L(24), L(28), L(32), L(36));
    case EMR_CHORD: return Chord(hdc_, L(8), L(12), L(16), L(20), L(24), L(28), L(32), L(36));
    case EMR_PIE: return Pie(hdc_, L(8), L(12), L(16), L(20), L(24), L(28), L(32), L(36));
    case EMR_ANGLEARC: return AngleArc(hdc_, L(8), L(12), D(16), Field<FLOAT>(rec, 20), Field<FLOAT>(rec, 24));

    // Paths.
    case EMR_BEGINPATH: return BeginPath(hdc_);
    case EMR_ENDPATH: return EndPath(hdc_);
    case EMR_CLOSEFIGURE: return CloseFigure(hdc_);
    case EMR_ABORTPATH: return AbortPath(hdc_);
    case EMR_FLATTENPATH: return FlattenPath(hdc_);
    case EMR_FILLPATH: return FillPath(hdc_);
    case EMR_STROKEPATH: return StrokePath(hdc_);
    case EMR_STROKEANDFILLPATH: return StrokeAndFillPath(hdc_);

    // Regions (logical units).
    case EMR_FILLRGN: case EMR_FRAMERGN: case EMR_PAINTRGN: case EMR_INVERTRGN: {
      const bool withBrush = type == EMR_FILLRGN || type == EMR_FRAMERGN;
      // The region data comes after the fields a record type has: paint and invert have none past
      // the byte count at 24, fill adds a brush index at 28, and frame also a stroke width and
      // height at 32 and 36.
      const DWORD offset = type == EMR_FILLRGN ? 32 : type == EMR_FRAMERGN ? 40 : 28;
      HRGN rgn = Region(rec, offset, D(24), false);
      if (!rgn) return FALSE;
      HBRUSH brush = withBrush ? static_cast<HBRUSH>(Object(D(28))) : nullptr;
      BOOL ok = FALSE;
      // A missing brush makes the record fail without a return, so that the region is still
      // deleted below.
      if (type == EMR_FILLRGN) ok = brush && FillRgn(hdc_, rgn, brush);
      if (type == EMR_FRAMERGN) ok = brush && FrameRgn(hdc_, rgn, brush, L(32), L(36));
      if (type == EMR_PAINTRGN) ok = PaintRgn(hdc_, rgn);
      if (type == EMR_INVERTRGN) ok = InvertRgn(hdc_, rgn);
      DeleteObject(rgn);
      return ok;
    }

    // Text.
    case EMR_EXTTEXTOUTW: case EMR_EXTTEXTOUTA: return Text(rec, 36, type == EMR_EXTTEXTOUTW);
    case EMR_POLYTEXTOUTW: case EMR_POLYTEXTOUTA: {
      BOOL ok = TRUE;
      // Text stands before ok in the condition, so the strings after a failed one are still drawn
      // while the result stays FALSE.
      for (LONG i = 0; i < L(36); ++i)
        ok = Text(rec, 40 + static_cast<DWORD>(i) * sizeof(EMRTEXT), type == EMR_POLYTEXTOUTW) && ok;
      return ok;
    }

    // Bitmaps.
    case EMR_BITBLT: return Blit(rec, false);
    case EMR_STRETCHBLT: return Blit(rec, true);
    case EMR_STRETCHDIBITS: {
      const EMRSTRETCHDIBITS r = Field<EMRSTRETCHDIBITS>(rec, 0);
      std::vector<BYTE> info(rec + r.offBmiSrc, rec + r.offBmiSrc + r.cbBmiSrc);
      std::vector<BYTE> bits(rec + r.offBitsSrc, rec + r.offBitsSrc + r.cbBitsSrc);
      // The row is passed as recorded, without the turn Blit makes: this record holds the
      // arguments of StretchDIBits itself.
      const int lines = draw::StretchDIBitsSized(hdc_, r.xDest, r.yDest, r.cxDest, r.cyDest, r.xSrc, r.ySrc,
                                                 r.cxSrc, r.cySrc, bits.data(), bits.size(),
                                                 reinterpret_cast<const BITMAPINFO*>(info.data()), info.size(),
                                                 r.iUsageSrc, r.dwRop);
      return lines > 0 && static_cast<UINT>(lines) != GDI_ERROR;
    }
    case EMR_SETDIBITSTODEVICE: {
      const EMRSETDIBITSTODEVICE r = Field<EMRSETDIBITSTODEVICE>(rec, 0);
      std::vector<BYTE> info(rec + r.offBmiSrc, rec + r.offBmiSrc + r.cbBmiSrc);
      std::vector<BYTE> bits(rec + r.offBitsSrc, rec + r.offBitsSrc + r.cbBitsSrc);
      return draw::SetDIBitsToDeviceSized(hdc_, r.xDest, r.yDest, static_cast<DWORD>(r.cxSrc),
                                          static_cast<DWORD>(r.cySrc), r.xSrc, r.ySrc, r.iStartScan, r.cScans,
                                          bits.data(), bits.size(), reinterpret_cast<const BITMAPINFO*>(info.data()),
                                          info.size(), r.iUsageSrc) > 0;
    }
    default:
      (void)size;
      *known = false;
      return TRUE;
  }
}

namespace {

// The players of the enumerations running on this thread, so that
// PlayEnhMetaFileRecord called from a callback plays with its enumeration's
// mapping.
struct ActivePlayer {
  HANDLETABLE* table;
  Player* player;
};
// A stack, because a callback may start another enumeration on the same thread. An entry points
// into the Enumeration of its call and is popped before that object goes away.
thread_local std::vector<ActivePlayer> activePlayers;

}  // namespace

// What one playing or enumeration owns. The order of the members matters: the table is sized from
// mf's header, and the player keeps a pointer to the table's storage, so the table must not be
// resized later. Holding mf keeps the record bytes alive even if a callback deletes the metafile
// handle.
struct Enumeration {
  std::shared_ptr<const Metafile> mf;
  std::vector<HGDIOBJ> table;
  Player player;
  Enumeration(HDC hdc, std::shared_ptr<const Metafile> m, const RECT* rect)
      : mf(std::move(m)),
        table(std::max<size_t>(mf->header.nHandles, 1)),
        player(hdc, mf->header, table.data(), static_cast<UINT>(table.size()), rect) {}
};

// Walks the records (all checked before) and calls `each` for every one;
// false when `each` stopped the walk.
template <typename F>
bool Walk(const Metafile& mf, F each) {
  const BYTE* bytes = mf.bytes.data();
  const DWORD total = static_cast<DWORD>(mf.bytes.size());
  DWORD offset = 0;
  // The unsigned subtraction and the step by size rely on the earlier check: a size running past
  // the end would wrap the difference, and a size of zero would never move on.
  while (total - offset >= 8) {
    const DWORD size = Field<DWORD>(bytes, offset + 4);
    if (!each(bytes + offset, size)) return false;
    // Tested after the call, so the end record is passed on too; bytes behind it are not walked.
    if (Field<DWORD>(bytes, offset) == EMR_EOF) break;
    offset += size;
  }
  return true;
}

// Starts at 1 because slot 0 holds the metafile's own handle, which stays the caller's. Call it
// after the player's End: an object still selected into the DC cannot be deleted.
void DeleteObjects(std::vector<HGDIOBJ>& table) {
  for (size_t i = 1; i < table.size(); ++i) {
    if (table[i]) DeleteObject(table[i]);
    table[i] = nullptr;
  }
}

}  // namespace platform::emf

namespace platform {

// With a null DC it draws nothing and only counts known and unknown records; with one, a rectangle
// is required. TRUE means that the metafile was walked to its end, not that each record succeeded:
// failures appear only in the report.
BOOL PlayEnhMetaFileChecked(HDC hdc, HENHMETAFILE hemf, const RECT* rect, EmfPlayReport* report) {
  EmfPlayReport local;
  EmfPlayReport& r = report ? *report : local;
  r = EmfPlayReport{};
  auto mf = emf::Find(hemf);
  if (!mf) return FALSE;
  if (hdc && !rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!ValidateEnhMetaFileBytes(mf->bytes.data(), mf->bytes.size(), &r)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // The walk below counts these afresh, so whatever the check left in the field must not be added
  // to.
  r.unknownRecords = 0;
  RECT none{0, 0, 0, 0};
  // A null rectangle would make the player a direct one, so an empty one stands in when there is
  // no DC.
  emf::Enumeration e(hdc, mf, rect ? rect : &none);
  e.table[0] = hemf;
  e.player.Begin();
  emf::Walk(*mf, [&](const BYTE* rec, DWORD size) {
    const DWORD type = emf::Field<DWORD>(rec, 0);
    bool known = emf::PlayerKnows(type);
    // Without a DC the records are only counted.
    if (hdc) SetLastError(ERROR_SUCCESS);
    const BOOL ok = hdc ? e.player.Play(rec, size, &known) : TRUE;
    if (!known) {
      ++r.unknownRecords;
    } else if (type != EMR_HEADER && type != EMR_EOF) {
      ++r.played;
      if (!ok) ++r.failedRecords;
      // Only the first record that ran out of memory is noted; refusedType being set blocks the
      // later ones.
      if (!ok && !r.refusedType && GetLastError() == ERROR_NOT_ENOUGH_MEMORY) {
        r.refusedOffset = static_cast<DWORD>(rec - mf->bytes.data());
        r.refusedType = type;
      }
    }
    return true;
  });
  e.player.End();
  emf::DeleteObjects(e.table);
  return TRUE;
}

}  // namespace platform

PLATFORM_API BOOL WINAPI PlayEnhMetaFile(HDC hdc, HENHMETAFILE hmf, const RECT* lprect) {
  // PlayEnhMetaFileChecked takes a null DC as a request to count, so this entry point has to
  // refuse it itself.
  if (!hdc || !lprect) {
    SetLastError(hdc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return platform::PlayEnhMetaFileChecked(hdc, hmf, lprect, nullptr);
}

PLATFORM_API BOOL WINAPI EnumEnhMetaFile(HDC hdc, HENHMETAFILE hmf, ENHMFENUMPROC proc, LPVOID param,
                                         const RECT* lpRect) {
  using namespace platform::emf;
  auto mf = Find(hmf);
  if (!mf) return FALSE;
  if (!proc || (hdc && !lpRect)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!platform::ValidateEnhMetaFileBytes(mf->bytes.data(), mf->bytes.size(), nullptr)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  RECT none{0, 0, 0, 0};
  Enumeration e(hdc, mf, lpRect && hdc ? lpRect : &none);
  e.table[0] = hmf;
  auto* table = reinterpret_cast<HANDLETABLE*>(e.table.data());
  e.player.Begin();
  // Pushed once the mapping is set up and popped before End, so the callback's
  // PlayEnhMetaFileRecord calls find a player that is ready. Nothing is drawn unless the callback
  // makes such calls or draws itself.
  activePlayers.push_back({table, &e.player});
  const bool all = Walk(*mf, [&](const BYTE* rec, DWORD) {
    return proc(hdc, table, reinterpret_cast<const ENHMETARECORD*>(rec), static_cast<int>(e.table.size()),
                reinterpret_cast<LPARAM>(param)) != 0;
  });
  activePlayers.pop_back();
  e.player.End();
  DeleteObjects(e.table);
  return all ? TRUE : FALSE;
}

PLATFORM_API BOOL WINAPI PlayEnhMetaFileRecord(HDC hdc, LPHANDLETABLE pht, const ENHMETARECORD* pmr, UINT cht) {
  using namespace platform::emf;
  if (!pht || !pmr || cht == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const BYTE* rec = reinterpret_cast<const BYTE*>(pmr);
  const DWORD size = pmr->nSize;
  // The size tests must come first, since CheckRecord expects a size of at least 8 that is a
  // multiple of four. The table's slot count is passed along for it to check against.
  if (size < 8 || size % 4 || CheckRecord(rec, size, cht)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  bool known = false;
  // Searched from the innermost enumeration outwards. The handle table's address identifies the
  // enumeration, so the callback has to pass on the table it was given.
  for (auto it = activePlayers.rbegin(); it != activePlayers.rend(); ++it) {
    if (it->table == pht) return it->player->Play(rec, size, &known);
  }
  // The header can stay zeroed because a direct player does not place a frame. Begin and End are
  // left out, so a mapping record changes the DC itself and the change lasts for the next call.
  ENHMETAHEADER header{};
  Player direct(hdc, header, pht->objectHandle, cht, nullptr);
  return direct.Play(rec, size, &known);
}
