// Halftone screens: choosing the built-in table, building the RenderPdev's
// screen sets from it (turned with the page, remapped by a density curve),
// their phases and their release.
#include "render/halftone_screens.h"

#include <string.h>

#include "platform/base/memory.h"
#include "render/render_pdev.h"

namespace {

// One source plane, read alike from a built-in table and from a set.
struct SourcePlane {
  DWORD cellWidth;
  DWORD cellHeight;
  DWORD phaseX;
  DWORD phaseY;
  DWORD spare;
  const BYTE* thresholds;
  const BYTE* levelTable;
  DWORD levelStep;
  DWORD levelCount;
};

struct SourceSet {
  LONG kind;
  SourcePlane planes[kScreenPlaneCount];
};

template <typename Plane>
SourcePlane ViewPlane(const Plane& p) {
  return {p.cellWidth, p.cellHeight, p.phaseX, p.phaseY, p.spare, p.thresholds, p.levelTable, p.levelStep,
          p.levelCount};
}

template <typename Set>
SourceSet ViewSet(const Set& s) {
  SourceSet v;
  v.kind = s.kind;
  for (int i = 0; i < kScreenPlaneCount; ++i) v.planes[i] = ViewPlane(s.planes[i]);
  return v;
}

// a modulo m, into 0 .. m - 1 (m > 0).
DWORD Mod(LONGLONG a, DWORD m) {
  LONGLONG r = a % static_cast<LONGLONG>(m);
  if (r < 0) r += m;
  return static_cast<DWORD>(r);
}

void FreePlane(PlaneScreen& p) {
  if (p.thresholds) GlobalFree(p.thresholds);
  if (p.levelTable) GlobalFree(p.levelTable);
  p.thresholds = nullptr;
  p.levelTable = nullptr;
}

void ClearPlane(PlaneScreen& p) {
  FreePlane(p);
  p = PlaneScreen{};
}

// Steps common to both builders: the cell size (swapped by turns 1 and 3),
// the copied words, and the matrix turned for an image of B x C pixels.
// Leaves the level table to the caller. FALSE (plane left empty) when the
// matrix cannot be allocated.
bool BuildPlaneMatrix(PlaneScreen& t, const SourcePlane& s, DWORD turn, DWORD imageWidth, DWORD imageHeight) {
  const bool swap = turn == kScreenTurnFedRotated || turn == kScreenTurnFedRotated180;
  t.cellWidth = swap ? s.cellHeight : s.cellWidth;
  t.cellHeight = swap ? s.cellWidth : s.cellHeight;
  t.phaseX = s.phaseX;
  t.phaseY = s.phaseY;
  t.matrixWidth = t.cellWidth;
  t.spare = s.spare;
  t.levelStep = s.levelStep;
  t.levelCount = s.levelCount;
  t.thresholds = nullptr;
  t.levelTable = nullptr;
  if (t.cellWidth == 0 || t.cellHeight == 0) return true;  // an empty plane has no matrix
  if (!s.thresholds) {  // a source plane with a size but no matrix: nothing to copy
    t = PlaneScreen{};
    return true;
  }

  const DWORD w = s.cellWidth, h = s.cellHeight;
  const SIZE_T bytes = static_cast<SIZE_T>(w) * h;
  BYTE* m = static_cast<BYTE*>(GlobalAlloc(GPTR, bytes));
  if (!m) {
    t = PlaneScreen{};
    return false;
  }
  const BYTE* src = s.thresholds;
  auto at = [&](LONGLONG row, LONGLONG col) { return src[static_cast<SIZE_T>(Mod(row, h)) * w + Mod(col, w)]; };
  const LONGLONG c0 = static_cast<LONGLONG>(w) - 1 - (imageWidth % w);
  const LONGLONG r0 = static_cast<LONGLONG>(h) - 1 - (imageHeight % h);
  const LONGLONG c1 = imageWidth % w;
  switch (turn) {
    case kScreenTurn180:  // h rows of w
      for (DWORD i = 0; i < h; ++i) {
        for (DWORD j = 0; j < w; ++j) m[static_cast<SIZE_T>(i) * w + j] = at(r0 - i, c0 - j);
      }
      break;
    case kScreenTurnFedRotated180:  // w rows of h
      for (DWORD i = 0; i < w; ++i) {
        for (DWORD j = 0; j < h; ++j) m[static_cast<SIZE_T>(i) * h + j] = at(r0 - j, c0 - i);
      }
      break;
    case kScreenTurnFedRotated:  // w rows of h
      for (DWORD i = 0; i < w; ++i) {
        for (DWORD j = 0; j < h; ++j) m[static_cast<SIZE_T>(i) * h + j] = at(j, c1 - i);
      }
      break;
    default:
      memcpy(m, src, bytes);
      break;
  }
  t.thresholds = m;
  return true;
}

// The threshold map of one plane: t -> k - 1 with k the first curve index
// whose value reaches t (256 when none does; k = 0 is taken as 1).
void CurveMap(const BYTE* curve, BYTE map[256]) {
  // k: the first entry that reaches t. It never lies before the first one
  // that reaches t - 1 (every entry before that is below t - 1), so the
  // search goes on from there: one pass over the curve for all 256.
  int k = 0;
  for (int t = 0; t < 256; ++t) {
    while (k < 256 && curve[k] < t) ++k;
    map[t] = static_cast<BYTE>((k == 0 ? 1 : k) - 1);
  }
}

void RemapThresholds(PlaneScreen& t, const BYTE* planeCurve) {
  BYTE map[256];
  if (planeCurve == SCREEN_CURVE_MONO) {
    for (int v = 0; v < 256; ++v) map[v] = static_cast<BYTE>(v == 0 ? 0 : v - 1);
  } else {
    CurveMap(planeCurve, map);
  }
  const SIZE_T bytes = static_cast<SIZE_T>(t.cellWidth) * t.cellHeight;
  BYTE* cells = t.thresholds;
  // Eight cells a step: the loop's test is made once for eight.
  SIZE_T k = 0;
  for (; k + 8 <= bytes; k += 8) {
    BYTE* c = cells + k;
    c[0] = map[c[0]];
    c[1] = map[c[1]];
    c[2] = map[c[2]];
    c[3] = map[c[3]];
    c[4] = map[c[4]];
    c[5] = map[c[5]];
    c[6] = map[c[6]];
    c[7] = map[c[7]];
  }
  for (; k < bytes; ++k) cells[k] = map[cells[k]];
}

// The target must not hold blocks of its own any more; a set built over
// itself keeps what it has.
bool PrepareTarget(HalftoneScreenSet* set, const void* source) {
  if (!set || !source || static_cast<const void*>(set) == source) return false;
  FreeScreenSet(set);
  return true;
}

void Build1Bit(HalftoneScreenSet* set, const SourceSet& src, const BYTE* curve, DWORD turn, DWORD imageWidth,
               DWORD imageHeight) {
  set->kind = src.kind;
  for (int i = 0; i < kScreenPlaneCount; ++i) {
    const SourcePlane& s = src.planes[i];
    PlaneScreen& t = set->planes[i];
    if (!BuildPlaneMatrix(t, s, turn, imageWidth, imageHeight) || !t.thresholds) continue;
    if (s.levelTable && s.levelCount) {
      const SIZE_T bytes = static_cast<SIZE_T>(s.levelCount) * kScreenLevelRows;
      t.levelTable = static_cast<BYTE*>(GlobalAlloc(GPTR, bytes));
      if (!t.levelTable) {
        ClearPlane(t);
        continue;
      }
      memcpy(t.levelTable, s.levelTable, bytes);
    }
    if (src.kind == kScreenKindThreshold && curve) {
      RemapThresholds(t, curve == SCREEN_CURVE_MONO ? curve : curve + 256 * i);
    }
  }
}

void Build2Bit(RenderPdev* pdev, const SourceSet& src, HalftoneScreenSet* set, const BYTE* curve, DWORD turn,
               DWORD imageWidth, DWORD imageHeight) {
  if (pdev) pdev->TwoBitLevelCount = kTwoBitLevelCount;
  set->kind = src.kind;
  for (int i = 0; i < kScreenPlaneCount; ++i) {
    const SourcePlane& s = src.planes[i];
    PlaneScreen& t = set->planes[i];
    if (!BuildPlaneMatrix(t, s, turn, imageWidth, imageHeight) || !t.thresholds || t.levelCount == 0) continue;
    const DWORD count = t.levelCount;
    t.levelTable = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(count) * kScreenLevelRows));
    if (!t.levelTable) {
      ClearPlane(t);
      continue;
    }
    if (!s.levelTable) continue;  // nothing to take: all levels print white
    const BYTE* planeCurve = (curve && curve != SCREEN_CURVE_MONO) ? curve + 256 * i : nullptr;
    for (DWORD row = 0; row < kScreenLevelRows; ++row) {
      const DWORD from = planeCurve ? planeCurve[row] : row;
      const BYTE* in = s.levelTable + static_cast<SIZE_T>(from) * count;
      BYTE* out = t.levelTable + static_cast<SIZE_T>(row) * count;
      for (DWORD k = 0; k < count; ++k) out[k] = in[k];
    }
  }
}

}  // namespace

BuiltinScreenId ChooseColorScreenTable(SHORT resolution, WORD rasterModeFlags) {
  if (resolution == 600) {
    if (rasterModeFlags & kRasterTwoBit) return kScreenColor2Bit;
    if (rasterModeFlags & kRasterDoubledLines) return kScreenColor600Doubled;
  }
  return kScreenColorDefault;
}

BuiltinScreenId ChooseMonoScreenTable(SHORT resolution, WORD rasterModeFlags) {
  if (resolution == 600) {
    if (rasterModeFlags & kRasterTwoBit) return kScreenMono2Bit;
    if (rasterModeFlags & kRasterDoubledLines) return kScreenMono600Doubled;
  }
  return kScreenMonoDefault;
}

const BuiltinScreenTable* SelectColorScreens(RenderPdev* pdev) {
  if (!pdev) return nullptr;
  const BuiltinScreenId id = ChooseColorScreenTable(pdev->Resolution, pdev->RasterModeFlags);
  pdev->ColorScreenRepeat = &g_ScreenRepeatTables[id];
  return &g_BuiltinScreenTables[id];
}

const BuiltinScreenTable* SelectMonoScreens(RenderPdev* pdev) {
  if (!pdev) return nullptr;
  const BuiltinScreenId id = ChooseMonoScreenTable(pdev->Resolution, pdev->RasterModeFlags);
  pdev->MonoScreenRepeat = &g_ScreenRepeatTables[id];
  return &g_BuiltinScreenTables[id];
}

void BuildScreenSet(HalftoneScreenSet* set, const BuiltinScreenTable* source, const BYTE* curve, DWORD turn,
                    DWORD imageWidth, DWORD imageHeight) {
  if (!PrepareTarget(set, source)) return;
  Build1Bit(set, ViewSet(*source), curve, turn, imageWidth, imageHeight);
}

void BuildScreenSet(HalftoneScreenSet* set, const HalftoneScreenSet* source, const BYTE* curve, DWORD turn,
                    DWORD imageWidth, DWORD imageHeight) {
  if (!PrepareTarget(set, source)) return;
  Build1Bit(set, ViewSet(*source), curve, turn, imageWidth, imageHeight);
}

void BuildScreenSet2Bit(RenderPdev* pdev, const BuiltinScreenTable* source, HalftoneScreenSet* set,
                        const BYTE* curve, DWORD turn, DWORD imageWidth, DWORD imageHeight) {
  if (!PrepareTarget(set, source)) return;
  Build2Bit(pdev, ViewSet(*source), set, curve, turn, imageWidth, imageHeight);
}

void BuildScreenSet2Bit(RenderPdev* pdev, const HalftoneScreenSet* source, HalftoneScreenSet* set,
                        const BYTE* curve, DWORD turn, DWORD imageWidth, DWORD imageHeight) {
  if (!PrepareTarget(set, source)) return;
  Build2Bit(pdev, ViewSet(*source), set, curve, turn, imageWidth, imageHeight);
}

void BuildScreenSets(RenderPdev* pdev, const BYTE* curve, DWORD turn) {
  if (!pdev) return;
  const bool twoBit = (pdev->RasterModeFlags & kRasterTwoBit) != 0;
  auto build = [&](int index, const BuiltinScreenTable* table, const BYTE* c, DWORD t, DWORD w, DWORD h) {
    HalftoneScreenSet* set = &pdev->HalftoneScreenSet[index];
    if (twoBit) {
      BuildScreenSet2Bit(pdev, table, set, c, t, w, h);
    } else {
      BuildScreenSet(set, table, c, t, w, h);
    }
  };
  const BuiltinScreenTable* color = SelectColorScreens(pdev);
  build(kScreenSetColorGraphics, color, curve, kScreenTurnUpright, 0, 0);
  build(kScreenSetColorImage, color, curve, turn, pdev->RasterWidth, pdev->PageLinesRounded);
  const BuiltinScreenTable* mono = SelectMonoScreens(pdev);
  build(kScreenSetMonoGraphics, mono, SCREEN_CURVE_MONO, kScreenTurnUpright, 0, 0);
  build(kScreenSetMonoImage, mono, SCREEN_CURVE_MONO, turn, pdev->RasterWidth, pdev->PageLinesRounded);
}

void FreeScreenSet(HalftoneScreenSet* set) {
  if (!set) return;
  for (PlaneScreen& p : set->planes) ClearPlane(p);
  set->kind = 0;
  set->spare = 0;
}

void SetScreenPhase(HalftoneScreenSet* set, LONG x, LONG y) {
  if (!set) return;
  for (PlaneScreen& p : set->planes) {
    if (p.cellWidth == 0 || p.cellHeight == 0) continue;
    p.phaseX = Mod(x, p.cellWidth);
    p.phaseY = Mod(y, p.cellHeight);
  }
}

void AdvanceScreenPhaseY(HalftoneScreenSet* set, DWORD rows) {
  if (!set) return;
  for (PlaneScreen& p : set->planes) {
    if (p.cellWidth == 0 || p.cellHeight == 0) continue;
    p.phaseY = Mod(static_cast<LONGLONG>(p.phaseY) + rows, p.cellHeight);
  }
}

BOOL ScreenSetHasAllPlanes(const HalftoneScreenSet* set) {
  if (!set) return FALSE;
  for (const PlaneScreen& p : set->planes) {
    if (!p.thresholds) return FALSE;
  }
  return TRUE;
}

BOOL ScreenSetIsBuilt(const HalftoneScreenSet* set) {
  if (!set || set->kind == 0) return FALSE;
  bool any = false;
  for (const PlaneScreen& p : set->planes) {
    if (p.cellWidth && p.cellHeight && !p.thresholds) return FALSE;
    any = any || p.thresholds;
  }
  return any ? TRUE : FALSE;
}
