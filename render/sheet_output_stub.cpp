// Interim body of the plane page output until it is built: the placed pages
// of the sheet are dropped and the next page starts a new sheet.
#include "render/render_pdev.h"
#include "render/sheet_output.h"

INT OutputPlanePage(RenderPdev* pdev) {
  if (!IsValidPdev(pdev)) return 0;
  pdev->SheetPageCount = 0;
  return 1;
}
