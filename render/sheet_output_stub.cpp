// Interim bodies of the sheet output until the band road and the plane page
// output are built: the placed pages of the sheet are dropped and the next
// page starts a new sheet.
#include "render/render_pdev.h"
#include "render/sheet_output.h"

BOOL ConvertBand(SURFOBJ* band, BOOL flushSheet) {
  RenderPdev* pdev = PdevOf(band);
  if (!pdev) return FALSE;
  if (flushSheet) pdev->SheetPageCount = 0;
  return TRUE;
}

INT OutputPlanePage(RenderPdev* pdev) {
  if (!IsValidPdev(pdev)) return 0;
  pdev->SheetPageCount = 0;
  return 1;
}
