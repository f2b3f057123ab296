// The PlaneMode front end of DrvBitBlt and DrvCopyBits: the code of the
// call's ROP4, the validation pass, the clip enumeration (50 rectangles a
// batch), the column runs of a rotated page and one rectangle at a time
// into the plane rasterizer's dispatchers.
#include <string.h>

#include "platform/base/memory.h"
#include "platform/gdi/engine.h"
#include "render/planes/plane_clip.h"
#include "render/page_layout.h"
#include "render/planes/plane_raster.h"
#include "render/render_pdev.h"

namespace {

// AND mode through a mask: pattern AND destination where the mask is 1,
// the destination where it is 0.
constexpr ULONG kPlaneOpAndModeMasked = 0xA00A;

// The page rectangle, intersected with the clip's bounds when there is a
// clip object.
RECTL BoundRect(const RenderPdev* pdev, const CLIPOBJ* clip) {
  RECTL bound = {0, 0, pdev->PageResX, pdev->PageResY};
  if (clip) {
    const RECTL& b = clip->rclBounds;
    if (b.left > bound.left) bound.left = b.left;
    if (b.top > bound.top) bound.top = b.top;
    if (b.right < bound.right) bound.right = b.right;
    if (b.bottom < bound.bottom) bound.bottom = b.bottom;
  }
  return bound;
}

// The realized brush of a pattern brush, or null for any other brush.
RealizedBrush* PatternBrushOf(BRUSHOBJ* brush) {
  if (!brush || brush->iSolidColor != 0xFFFFFFFF) return nullptr;
  RealizedBrush* rb = static_cast<RealizedBrush*>(brush->pvRbrush);
  if (!rb) rb = static_cast<RealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush));
  if (!rb || (rb->ColorWord & kBrushDitherColor)) return nullptr;
  return rb;
}

// The brush fill of a clipped rectangle: through the pattern record when
// there is one, else through the brush fills.
ULONG FillOne(SURFOBJ* target, SURFOBJ* mask, XLATEOBJ* xlo, RECTL* r, POINTL* maskOrigin, BRUSHOBJ* brush,
              POINTL* brushOrigin, ULONG code, PatternRecord* record, PatternRows* rows) {
  if (record)
    return DispatchPatternFill(target, xlo, r, brush, brushOrigin, code, record, mask, maskOrigin, rows) ? 1 : 0;
  return DispatchBrushFill(target, mask, xlo, r, maskOrigin, brush, brushOrigin, code, 0);
}

class PatternRecordHolder {
 public:
  explicit PatternRecordHolder(RenderPdev* pdev) : pdev_(pdev) {}
  ~PatternRecordHolder() { Release(); }
  PatternRecord* get() const { return record_; }
  PatternRows* rows() { return record_ ? &rows_ : nullptr; }
  void Prepare(const RECTL* bounds, BRUSHOBJ* brush, ULONG code, POINTL* brushOrigin, bool hasMask) {
    record_ = static_cast<PatternRecord*>(GlobalAlloc(GPTR, sizeof(PatternRecord)));
    if (!record_) return;
    // The fills take device rectangles: so does the record they share.
    RECTL device = *bounds;
    MapRectToDevice(pdev_, &device);
    if (!PreparePatternRecord(pdev_, &device, brush, code, brushOrigin, record_, hasMask)) Release();
    rows_.bounds = device;
  }
  void Release() {
    FreePatternRows(&rows_);
    if (!record_) return;
    FreePatternRecord(pdev_, record_);
    GlobalFree(record_);
    record_ = nullptr;
  }

 private:
  RenderPdev* pdev_;
  PatternRecord* record_ = nullptr;
  PatternRows rows_{};
};

// Step 5: a brush fill clipped to a complex region.
BOOL FillComplexRegion(RenderPdev* pdev, SURFOBJ* target, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlo,
                       const RECTL* rect, const RECTL& bound, POINTL* maskPoint, BRUSHOBJ* brush,
                       POINTL* brushOrigin, ULONG code) {
  PatternRecordHolder record(pdev);
  if (PatternBrushOf(brush)) record.Prepare(&clip->rclBounds, brush, code, brushOrigin, mask != nullptr);
  const POINTL maskBase = maskPoint ? *maskPoint : POINTL{0, 0};
  if (!pdev->PageRotated)
    return EachClipRectInBound(clip, bound, [&](const RECTL& c) {
      POINTL maskOrigin = maskBase;
      RECTL r;
      if (!ClipRectAndOrigins(&r, rect, &c, nullptr, &maskOrigin)) return true;
      const BOOL drawn =
          FillOne(target, mask, xlo, &r, mask ? &maskOrigin : nullptr, brush, brushOrigin, code, record.get(),
                      record.rows());
      return drawn != 0;
    });
  // Rotated page: a column of the drawing is a row of the planes; runs of
  // vertically adjacent clip rectangles are merged per column.
  const LONG left = rect->left > bound.left ? rect->left : bound.left;
  const LONG right = rect->right < bound.right ? rect->right : bound.right;
  const LONG top = rect->top > bound.top ? rect->top : bound.top;
  const LONG bottom = rect->bottom < bound.bottom ? rect->bottom : bound.bottom;
  return EachClipColumnRun(clip, left, top, right, bottom, [&](LONG x, LONG runTop, LONG runBottom) -> bool {
    RECTL c = {x, runTop > top ? runTop : top, x + 1, runBottom < bottom ? runBottom : bottom};
    if (c.top >= c.bottom) return true;
    POINTL maskOrigin = maskBase;
    RECTL r;
    if (!ClipRectAndOrigins(&r, rect, &c, nullptr, &maskOrigin)) return true;
    return FillOne(target, mask, xlo, &r, mask ? &maskOrigin : nullptr, brush, brushOrigin, code, record.get(),
                   record.rows()) != 0;
  });
}

// Steps 4, 6 and 7: every clipped rectangle through BlitOneRect.
BOOL BlitClipped(RenderPdev* pdev, SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlo,
                 const RECTL* rect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin,
                 ULONG code, ULONG flags) {
  const RECTL bound = BoundRect(pdev, clip);
  const BYTE complexity = clip ? clip->iDComplexity : DC_TRIVIAL;
  const POINTL sourceBase = sourcePoint ? *sourcePoint : POINTL{0, 0};
  const POINTL maskBase = maskPoint ? *maskPoint : POINTL{0, 0};
  if (complexity == DC_TRIVIAL || complexity == DC_RECT) {
    POINTL sourceOrigin = sourceBase, maskOrigin = maskBase;
    RECTL r;
    if (!ClipRectAndOrigins(&r, rect, &bound, &sourceOrigin, &maskOrigin)) return TRUE;
    return BlitOneRect(target, source, mask, xlo, &r, &sourceOrigin, mask ? &maskOrigin : nullptr, brush,
                       brushOrigin, code, 0, flags)
               ? TRUE
               : FALSE;
  }
  if (complexity != DC_COMPLEX) return FALSE;
  if (!source && brush)
    return FillComplexRegion(pdev, target, mask, clip, xlo, rect, bound, maskPoint, brush, brushOrigin, code);
  return EachClipRectInBound(clip, bound, [&](const RECTL& c) {
    POINTL sourceOrigin = sourceBase, maskOrigin = maskBase;
    RECTL r;
    if (!ClipRectAndOrigins(&r, rect, &c, &sourceOrigin, &maskOrigin)) return true;
    return BlitOneRect(target, source, mask, xlo, &r, &sourceOrigin, mask ? &maskOrigin : nullptr, brush,
                       brushOrigin, code, 0, flags) != 0;
  });
}

// An empty rectangle, also one given upside down, draws nothing.
RECTL Ordered(const RECTL* rect) {
  RECTL r = *rect;
  if (r.left > r.right) {
    const LONG t = r.left;
    r.left = r.right;
    r.right = t;
  }
  if (r.top > r.bottom) {
    const LONG t = r.top;
    r.top = r.bottom;
    r.bottom = t;
  }
  return r;
}

}  // namespace

ULONG BlitOneRect(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, XLATEOBJ* xlo, RECTL* rect,
                  const POINTL* sourceOrigin, POINTL* maskOrigin, BRUSHOBJ* brush, POINTL* brushOrigin, ULONG code,
                  ULONG, ULONG flags) {
  if (!source) {
    BRUSHOBJ zero = {0, nullptr, 0};
    if (!brush) {
      if (code != 0x0808 && code != 0x0D0D && code != 0x0C0C) return 0;
      brush = &zero;
    }
    return DispatchBrushFill(target, mask, xlo, rect, maskOrigin, brush, brushOrigin, code, 0);
  }
  const POINTL s = sourceOrigin ? *sourceOrigin : POINTL{0, 0};
  RECTL sourceRect, destRect;
  if (rect) {
    const long long w = static_cast<long long>(rect->right) - rect->left;
    const long long h = static_cast<long long>(rect->bottom) - rect->top;
    sourceRect = {s.x, s.y, static_cast<LONG>(s.x + (w < 0 ? -w : w)), static_cast<LONG>(s.y + (h < 0 ? -h : h))};
    destRect = *rect;
    if (destRect.left < 0) destRect.left = 0;
    if (destRect.top < 0) destRect.top = 0;
  } else {
    sourceRect = {s.x, s.y, source->sizlBitmap.cx, source->sizlBitmap.cy < 0 ? -source->sizlBitmap.cy
                                                                             : source->sizlBitmap.cy};
    destRect = {0, 0, 0, 0};
  }
  return DispatchSourceBlit(target, source, mask, xlo, rect, &sourceRect, &destRect, maskOrigin, brush, code, 0,
                            flags)
             ? 1
             : 0;
}

BOOL PlaneBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlo, RECTL* rect,
                 POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4) {
  RenderPdev* pdev = PdevOf(target);
  if (!pdev || !rect) return FALSE;
  // AND mode adds the brush over what is there; through a mask (text, a
  // brush drawn where a source is black) only where the mask is 1, so that
  // the rest of the rectangle is not filled.
  ULONG code = PlaneOpCodeOfRop4(rop4);
  if (pdev->JobFlags & kJobAndMode) code = mask ? kPlaneOpAndModeMasked : kPlaneOpAndMode;
  const ULONG flags = IsTranslated24BppSource(source, xlo) ? 0 : kBlitSourceSurfaceOrder;
  if (!BlitOneRect(target, source, mask, xlo, nullptr, sourcePoint, maskPoint, brush, brushOrigin, code, 0, flags))
    return FALSE;
  if (!mask) maskPoint = nullptr;
  if (xlo && (xlo->flXlate & XO_TRIVIAL)) xlo = nullptr;
  const RECTL ordered = Ordered(rect);
  return BlitClipped(pdev, target, source, mask, clip, xlo, &ordered, sourcePoint, maskPoint, brush, brushOrigin,
                     code, flags);
}

BOOL PlaneDrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlo, RECTL* rect,
                    POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4) {
  const ULONG rop = rop4 & 0xFFFF;
  if ((rop != 0xB8B8 && rop != 0xE2E2) || !source)
    return PlaneBitBlt(target, source, mask, clip, xlo, rect, sourcePoint, maskPoint, brush, brushOrigin, rop4);
  // The brush drawn where the source is black (0xB8B8) or not (0xE2E2):
  // through a mask made from the source. The device surface has no bits in
  // PlaneMode and reads as white: no black anywhere.
  if (!source->pvScan0) {
    if (rop == 0xB8B8) return TRUE;
    return PlaneBitBlt(target, nullptr, nullptr, clip, xlo, rect, nullptr, nullptr, brush, brushOrigin, 0xF0F0);
  }
  SIZEL size = {source->sizlBitmap.cx, source->sizlBitmap.cy < 0 ? -source->sizlBitmap.cy : source->sizlBitmap.cy};
  HBITMAP bitmap = EngCreateBitmap(size, 0, BMF_1BPP, BMF_TOPDOWN, nullptr);
  if (!bitmap) return FALSE;
  SURFOBJ* maskSurface = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
  if (!maskSurface) {
    EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
    return FALSE;
  }
  ULONG sense = rop == 0xB8B8 ? 1 : 0;
  if (source->iBitmapFormat == BMF_1BPP && xlo && XLATEOBJ_iXlate(xlo, 0) == 0xFFFFFF && XLATEOBJ_iXlate(xlo, 1) == 0)
    sense ^= 1;
  MaskFromSource(source, maskSurface, xlo, sense);
  const BOOL result =
      PlaneBitBlt(target, nullptr, maskSurface, clip, xlo, rect, nullptr, sourcePoint, brush, brushOrigin, 0xAAF0);
  EngUnlockSurface(maskSurface);
  EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
  return result;
}

BOOL PlaneCopyBits(SURFOBJ* dest, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlo, RECTL* rect, POINTL* sourcePoint) {
  RenderPdev* pdev = PdevOf(dest);
  if (!pdev || !rect) return FALSE;
  const ULONG code = (pdev->JobFlags & kJobAndMode) ? kPlaneOpAndMode : (static_cast<ULONG>(g_PlaneOpCode[0xCC]) * 0x101);
  if (xlo && (xlo->flXlate & XO_TRIVIAL)) xlo = nullptr;
  const ULONG flags = IsTranslated24BppSource(source, xlo) ? 0 : kBlitSourceSurfaceOrder;
  if (!BlitOneRect(dest, source, nullptr, xlo, nullptr, sourcePoint, nullptr, nullptr, nullptr, code, 0, flags))
    return EngCopyBits(dest, source, clip, xlo, rect, sourcePoint);
  const RECTL ordered = Ordered(rect);
  return BlitClipped(pdev, dest, source, nullptr, clip, xlo, &ordered, sourcePoint, nullptr, nullptr, nullptr, code,
                     flags);
}
