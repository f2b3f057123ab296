// The default DEVMODE of a printer, from the spooler's driver information.
#include "platform/base/memory.h"
#include "platform/spooler/spooler.h"
#include "settings/capability_lookups.h"
#include "settings/devmode_default.h"
#include "settings/spooler_info.h"

BOOL BuildDefaultDevMode(DriverDevMode* devmode, LPCWSTR printerName, HANDLE printer) {
  if (!devmode) return FALSE;
  LPBYTE info = GetPrinterDriverInfo(printer, 2);
  if (!info) return FALSE;
  // pName points into the info block, so the block must stay allocated until FillDefaultDevMode
  // has used the name.
  LPCWSTR driverName = reinterpret_cast<const DRIVER_INFO_2W*>(info)->pName;
  BOOL result = FALSE;
  // An unknown model skips the fill and still reaches GlobalFree, with FALSE as the result.
  if (const ModelCaps* caps = GetModelCaps(driverName)) {
    result = FillDefaultDevMode(devmode, caps, printerName, driverName);
  }
  GlobalFree(info);
  return result;
}
