// DrvEscape and DrvDrawEscape. Escape payloads come from any application:
// every length is checked against what the code reads, and every kept text
// ends with two zero bytes inside its own block.
#include "render/escapes.h"

#include <string.h>

#include "platform/base/memory.h"
#include "render/brushes.h"
#include "render/ddi_entries.h"
#include "render/halftone_screens.h"
#include "render/page_layout.h"
#include "render/pdev_lifecycle.h"
#include "render/render_pdev.h"
#include "render/spool_buffer.h"

namespace {

constexpr ULONG kSupportedEscapes[] = {
    QUERYESCSUPPORT,
    SETCOPYCOUNT,
    PASSTHROUGH,
    ESCAPE_AND_MODE_ON,
    ESCAPE_AND_MODE_OFF,
    ESCAPE_PROOF_JOB_NAME,
    ESCAPE_STORE_DATA,
    ESCAPE_JOB_ACCOUNT_ID,
    ESCAPE_JOB_ACCOUNT_USER,
    ESCAPE_GET_JOB_ID,
    ESCAPE_JOB_ACCOUNT_JOB_NAME,
    ESCAPE_JOB_ACCOUNT_USER_2,
    ESCAPE_AUX_DOCUMENT_NAME,
    ESCAPE_AUX_USER_NAME,
    ESCAPE_AUX_COMPUTER_NAME,
    ESCAPE_AUX_RECEPTION_TIME,
    ESCAPE_AUX_PORT_NAME,
    ESCAPE_SET_UNSCALED_BRUSHES,
    ESCAPE_CLEAR_UNSCALED_BRUSHES,
    ESCAPE_GET_UNSCALED_BRUSHES,
    ESCAPE_COLOR_TRANSFORM_0,
    ESCAPE_COLOR_TRANSFORM_1,
    ESCAPE_COLOR_TRANSFORM_2,
    ESCAPE_COLOR_TRANSFORM_3,
    ESCAPE_GAMMA_TABLE_0,
    ESCAPE_GAMMA_TABLE_1,
    ESCAPE_COLOR_DATA_MODE,
    ESCAPE_JOB_INFO_COMMAND,
    ESCAPE_CUSTOM_SIZE_UNIT,
    ESCAPE_NO_EFFECT,
};

constexpr DWORD kCopyCountMax = 99;

// The slot of a job-information text escape in JobInfoTexts; -1 for any
// other code.
int JobInfoTextSlot(ULONG code) {
  switch (code) {
    case ESCAPE_JOB_ACCOUNT_USER: return 0;
    case ESCAPE_JOB_ACCOUNT_ID: return 1;
    case ESCAPE_JOB_ACCOUNT_JOB_NAME: return 2;
    case ESCAPE_JOB_ACCOUNT_USER_2: return 3;
    case ESCAPE_AUX_DOCUMENT_NAME: return 4;
    case ESCAPE_AUX_USER_NAME: return 5;
    case ESCAPE_AUX_COMPUTER_NAME: return 6;
    case ESCAPE_AUX_RECEPTION_TIME: return 7;
    case ESCAPE_AUX_PORT_NAME: return 8;
    default: return -1;
  }
}

// Job-accounting texts that must not be empty.
bool NeedsNonEmptyText(ULONG code) {
  return code == ESCAPE_JOB_ACCOUNT_ID || code == ESCAPE_JOB_ACCOUNT_USER || code == ESCAPE_JOB_ACCOUNT_JOB_NAME;
}

void FreeText(JobText& text) {
  if (text.Text) GlobalFree(text.Text);
  text = JobText{};
}

// Replaces the kept text with a copy of the input and two zero bytes. The
// earlier text is gone even when the copy cannot be made.
ULONG KeepText(JobText& text, const BYTE* input, ULONG length) {
  FreeText(text);
  if (length > 0xFFFFFFFFu - 2) return 0;
  BYTE* copy = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(length) + 2));
  if (!copy) return 0;
  memcpy(copy, input, length);
  text.Text = copy;
  text.Length = length + 2;
  return 1;
}

// Colour transform escapes: the first blob of each kind in a document is
// kept; it becomes transform A or B when the ColorModule can open it and
// the code's condition holds.
ULONG KeepColorTransform(RenderPdev* pdev, ULONG code, const BYTE* input, ULONG length) {
  ColorModuleBlock& modules = pdev->ColorModules;
  const int slot = static_cast<int>(code - ESCAPE_COLOR_TRANSFORM_0);
  if (modules.ColorBlobs[slot]) return 1;
  // The same bytes kept for another slot (images and graphics are often
  // sent one transform) are kept once for both.
  BYTE* copy = nullptr;
  for (int k = 0; k < kColorBlobCount && !copy; ++k)
    if (modules.ColorBlobs[k] && modules.ColorBlobSizes[k] == length && length != 0 &&
        memcmp(modules.ColorBlobs[k], input, length) == 0)
      copy = modules.ColorBlobs[k];
  if (!copy) copy = DuplicateBlock(input, length);
  if (!copy) return 0;
  const bool firstPair = code == ESCAPE_COLOR_TRANSFORM_0 || code == ESCAPE_COLOR_TRANSFORM_1;
  const bool wanted = !firstPair || modules.ColorDataMode == 0;
  if (wanted && modules.ColorModule && modules.CopyColorTransformMToH && ColorTransformBlobFits(copy, length)) {
    HANDLE transform = modules.CopyColorTransformMToH(copy);
    if (transform) {
      const bool toA = code == ESCAPE_COLOR_TRANSFORM_0 || code == ESCAPE_COLOR_TRANSFORM_2;
      HANDLE& target = toA ? modules.TransformA : modules.TransformB;
      if (target && modules.FreeColorTransform) target = modules.FreeColorTransform(target);
      target = transform;
      // Brush colours converted through the old transform are stale now.
      DiscardBrushColors(pdev);
    }
  }
  modules.ColorBlobs[slot] = copy;
  modules.ColorBlobSizes[slot] = length;
  return 1;
}

// Gamma table escapes: the first table builds the four screen sets (or, for
// table 0 with two sets of colour tables, is kept as the DensityCurve).
ULONG TakeGammaTable(RenderPdev* pdev, ULONG code, const BYTE* input, ULONG length) {
  if (ScreenSetHasAllPlanes(&pdev->HalftoneScreenSet[kScreenSetColorGraphics])) return 1;
  BYTE table[kGammaTableSize] = {};
  memcpy(table, input, length < kGammaTableSize ? length : kGammaTableSize);
  ColorModuleBlock& modules = pdev->ColorModules;
  if (code == ESCAPE_GAMMA_TABLE_0 && modules.ColorDataMode == 1) {
    memcpy(modules.DensityCurve, table, kGammaTableSize);
    return 1;
  }
  const bool turned = (pdev->DevMode.Private.PageTurn & kPageTurnBits) == kPageTurnBits;
  DWORD turn = kScreenTurnUpright;
  if (pdev->PageRotated)
    turn = turned ? kScreenTurnFedRotated180 : kScreenTurnFedRotated;
  else if (turned)
    turn = kScreenTurn180;
  BuildScreenSets(pdev, table, turn);
  // Brush cells were cut from the screens just replaced.
  DiscardBrushColors(pdev);
  return 1;
}

// What the escape needs before its code is looked at.
bool InputsPresent(ULONG code, ULONG cjIn, const void* pvIn, ULONG cjOut, const void* pvOut) {
  switch (code) {
    case ESCAPE_GET_JOB_ID: return pvOut && cjOut;
    case ESCAPE_AND_MODE_ON:
    case ESCAPE_AND_MODE_OFF:
    case ESCAPE_SET_UNSCALED_BRUSHES:
    case ESCAPE_CLEAR_UNSCALED_BRUSHES: return true;
    default: return pvIn && cjIn;
  }
}

}  // namespace

bool IsSupportedEscape(ULONG code) {
  for (ULONG supported : kSupportedEscapes)
    if (supported == code) return true;
  return false;
}

ULONG APIENTRY DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  if (!IsSupportedEscape(iEsc)) return 0;
  const BYTE* input = static_cast<const BYTE*>(pvIn);
  if (iEsc == QUERYESCSUPPORT) {
    if (!input || cjIn < sizeof(WORD)) return 0;
    WORD asked;
    memcpy(&asked, input, sizeof asked);
    return IsSupportedEscape(asked) ? 1 : 0;
  }
  RenderPdev* pdev = PdevOf(pso);
  if (!pdev) return 0;
  // A job-information command is dropped even when the new one is refused.
  if (iEsc == ESCAPE_JOB_INFO_COMMAND) FreeText(pdev->JobInfoCommand);
  if (!InputsPresent(iEsc, cjIn, pvIn, cjOut, pvOut)) return 0;
  WORD& brushFlags = pdev->DevMode.Private.BrushFlags;
  const int textSlot = JobInfoTextSlot(iEsc);
  if (textSlot >= 0) {
    if (NeedsNonEmptyText(iEsc) && input[0] == 0) return 0;
    return KeepText(pdev->JobInfoTexts[textSlot], input, cjIn);
  }
  switch (iEsc) {
    case SETCOPYCOUNT: {
      if (cjIn < sizeof(DWORD)) return 0;
      DWORD count;
      memcpy(&count, input, sizeof count);
      if (count == 0) count = 1;
      if (count >= kCopyCountMax) count = kCopyCountMax;
      pdev->CopyCount = count;
      if (pvOut && cjOut >= sizeof(DWORD)) memcpy(pvOut, &pdev->CopyCount, sizeof(DWORD));
      return 1;
    }
    case PASSTHROUGH: {
      if (cjIn < sizeof(WORD)) return 0;
      WORD count;
      memcpy(&count, input, sizeof count);
      if (cjIn - sizeof(WORD) < count) return 0;
      DWORD written = 0;
      AppendToSpool(pdev, input + sizeof(WORD), count, &written);
      return 1;
    }
    case ESCAPE_AND_MODE_ON:
      pdev->JobFlags |= kJobAndMode;
      return 1;
    case ESCAPE_AND_MODE_OFF:
      pdev->JobFlags &= ~kJobAndMode;
      return 1;
    case ESCAPE_PROOF_JOB_NAME:
      return KeepText(pdev->ProofJobName, input, cjIn);
    case ESCAPE_GET_JOB_ID:
      if (cjOut < sizeof(DWORD)) return 0;
      memcpy(pvOut, &pdev->JobId, sizeof(DWORD));
      return 1;
    case ESCAPE_SET_UNSCALED_BRUSHES:
      brushFlags = static_cast<WORD>(brushFlags | BRUSH_PATTERN_UNSCALED);
      return brushFlags;
    case ESCAPE_CLEAR_UNSCALED_BRUSHES:
      brushFlags = static_cast<WORD>(brushFlags & ~BRUSH_PATTERN_UNSCALED);
      return brushFlags;
    case ESCAPE_GET_UNSCALED_BRUSHES:
      return brushFlags;
    case ESCAPE_COLOR_TRANSFORM_0:
    case ESCAPE_COLOR_TRANSFORM_1:
    case ESCAPE_COLOR_TRANSFORM_2:
    case ESCAPE_COLOR_TRANSFORM_3:
      return KeepColorTransform(pdev, iEsc, input, cjIn);
    case ESCAPE_GAMMA_TABLE_0:
    case ESCAPE_GAMMA_TABLE_1:
      return TakeGammaTable(pdev, iEsc, input, cjIn);
    case ESCAPE_COLOR_DATA_MODE: {
      if (cjIn < sizeof(DWORD)) return 0;
      DWORD mode;
      memcpy(&mode, input, sizeof mode);
      pdev->ColorModules.ColorDataMode = mode;
      return 1;
    }
    case ESCAPE_JOB_INFO_COMMAND: {
      BYTE* copy = DuplicateBlock(input, cjIn);
      if (!copy) return 0;
      pdev->JobInfoCommand.Text = copy;
      pdev->JobInfoCommand.Length = cjIn;
      return 1;
    }
    case ESCAPE_CUSTOM_SIZE_UNIT: {
      // The unit is the input's first 16 bits (0 mm, non-zero inch). A
      // one-byte input is the older form, whose length alone said inch.
      if (cjIn < sizeof(WORD)) {
        pdev->CustomSizeUnit = 1;
        return 1;
      }
      WORD unit;
      memcpy(&unit, input, sizeof unit);
      pdev->CustomSizeUnit = unit != 0 ? 1 : 0;
      return 1;
    }
    case ESCAPE_STORE_DATA:
    case ESCAPE_NO_EFFECT:
      return 1;
    default:
      return 0;
  }
}

ULONG APIENTRY DrvDrawEscape(SURFOBJ*, ULONG iEsc, CLIPOBJ*, RECTL*, ULONG cjIn, PVOID pvIn) {
  if (iEsc != QUERYESCSUPPORT || !pvIn || cjIn < sizeof(WORD)) return 0;
  WORD asked;
  memcpy(&asked, pvIn, sizeof asked);
  return asked == QUERYESCSUPPORT ? 1 : 0;
}
