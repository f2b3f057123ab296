/*
 * Rewrites a DEVMODE from one layout into another by copying the public and the private part
 * separately, each cut to the shorter of the two sides. ConvertDevMode does the copying and takes
 * the target layout from the destination's own header words, so a caller has to fill those words
 * first. CopyDevModeOut chooses them from an input DEVMODE, while DrvConvertDevMode uses what the
 * output buffer already says or the fixed 0x320 layout. The driver default mode converts nothing:
 * it refreshes the model database and builds a new DEVMODE.
 */
#include "settings/devmode_convert.h"

#include <cstddef>
#include <cstring>

#include "platform/base/errors.h"
#include "platform/base/memory.h"
#include "platform/spooler/spooler.h"
#include "settings/devmode_default.h"
#include "settings/model_database.h"
#include "interfaces/private_devmode.h"
#include "settings/spooler_info.h"

namespace {

DWORD TotalSize(const DEVMODEW* dm) { return static_cast<DWORD>(dm->dmSize) + dm->dmDriverExtra; }

// The header words up to dmDriverExtra: a public part shorter than them is
// no layout (its private part would overlap them).
constexpr WORD kHeaderBytes = offsetof(DEVMODEW, dmFields);

// Two full DEVMODEs of the same layout that carry other settings data
// versions: the spooler's stored settings of another data set, which the
// conversion leaves alone.
bool OtherDataVersions(const DEVMODEW* in, const DEVMODEW* out) {
  // Different total sizes mean a change of layout, so such a pair goes on to the conversion even
  // when its data versions differ. So does a pair in which either side yields no versions.
  if (TotalSize(in) != TotalSize(out)) return false;
  DataVersions a, b;
  if (!GetDevModeDataVersions(in, &a) || !GetDevModeDataVersions(out, &b)) return false;
  return !SameDataVersions(a, b);
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// CDM_DRIVER_DEFAULT once the buffer is known to hold 1732 bytes.
BOOL DriverDefault(LPWSTR printerName, DEVMODEW* out) {
  HANDLE printer = nullptr;
  if (!OpenPrinterW(printerName, &printer, nullptr)) return FALSE;
  auto* info = reinterpret_cast<DRIVER_INFO_2W*>(GetPrinterDriverInfo(printer, 2));
  if (!info) {
    ClosePrinter(printer);
    return FALSE;
  }
  DataVersions versions;
  std::memset(&versions, 0, sizeof versions);
  // The refresh has to come before the build, which looks the model up in the database. The
  // versions it is handed are stamped in only after the build, because the build zeroes the whole
  // record.
  RefreshModelDatabase(info->pName, &versions, FALSE);
  GlobalFree(info);
  auto* driverDevMode = reinterpret_cast<DriverDevMode*>(out);
  BOOL built = BuildDefaultDevMode(driverDevMode, printerName, printer);
  if (built) StampDataVersions(&driverDevMode->Private, versions);
  ClosePrinter(printer);
  return built;
}

}  // namespace

WORD SpecVersionForSize(WORD size) {
  switch (size) {
    case 188: return 0x320;
    case 212: return 0x400;
    case 220: return 0x401;
    default: return 0;
  }
}

LONG ConvertDevMode(const DEVMODEW* source, DEVMODEW* destination) {
  if (!source || !destination) return -1;
  if (SpecVersionForSize(source->dmSize) == 0 && source->dmSpecVersion == 0) return -1;
  if (destination->dmSize < kHeaderBytes) return -1;
  WORD version = SpecVersionForSize(destination->dmSize);
  if (version == 0) version = destination->dmSpecVersion;
  if (version == 0) return -1;

  // The copy below overwrites these header words with the source's, so they are saved here and
  // written back; otherwise the destination would describe the wrong layout.
  WORD driverVersion = destination->dmDriverVersion;
  WORD size = destination->dmSize;
  WORD extra = destination->dmDriverExtra;
  WORD publicBytes = source->dmSize < size ? source->dmSize : size;
  std::memmove(destination, source, publicBytes);
  destination->dmSpecVersion = version;
  destination->dmDriverVersion = driverVersion;
  destination->dmSize = size;
  destination->dmDriverExtra = extra;

  WORD privateBytes = source->dmDriverExtra < extra ? source->dmDriverExtra : extra;
  // Each private part starts at its own dmSize, so private bytes at offset 220 can move to offset
  // 188. From 220 + 1512 into 188 + 1512 bytes the result is 188 + 1512 = 1700.
  std::memmove(reinterpret_cast<BYTE*>(destination) + size, reinterpret_cast<const BYTE*>(source) + source->dmSize,
               privateBytes);
  return static_cast<LONG>(publicBytes) + privateBytes;
}

INT CopyDevModeOut(const DEVMODEW* working, const DEVMODEW* input, DEVMODEW* output) {
  if (!working || !output) return 0;
  if (!input || input->dmSize < kHeaderBytes) {
    std::memmove(output, working, TotalSize(working));
    return 1;
  }
  const DEVMODEW* publicFrom = input->dmSize < working->dmSize ? input : working;
  const DEVMODEW* privateFrom = input->dmDriverExtra < working->dmDriverExtra ? input : working;
  // All four words are read before the first write, so the choice holds even when output is the
  // input buffer itself.
  WORD specVersion = publicFrom->dmSpecVersion, size = publicFrom->dmSize;
  WORD driverVersion = privateFrom->dmDriverVersion, extra = privateFrom->dmDriverExtra;
  output->dmSpecVersion = specVersion;
  output->dmSize = size;
  output->dmDriverVersion = driverVersion;
  output->dmDriverExtra = extra;
  return ConvertDevMode(working, output) > 0 ? 1 : 0;
}

DRIVER_EXPORT BOOL WINAPI DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn, PDEVMODEW pdmOut,
                                            PLONG pcbNeeded, DWORD fMode) {
  // The output's versions are read only where its buffer (*pcbNeeded bytes)
  // holds its whole layout; a shorter one fails below.
  if (fMode == CDM_CONVERT && pdmIn && pdmOut && pcbNeeded && *pcbNeeded >= static_cast<LONG>(TotalSize(pdmOut)) &&
      OtherDataVersions(pdmIn, pdmOut))
    return TRUE;
  if (!pcbNeeded) return Fail(ERROR_INVALID_PARAMETER);
  switch (fMode) {
    case CDM_CONVERT: {
      if (!pdmOut) return Fail(ERROR_INVALID_PARAMETER);
      LONG outSize = static_cast<LONG>(TotalSize(pdmOut));
      // A NULL pdmIn is caught here too, since ConvertDevMode then returns -1.
      if (*pcbNeeded < outSize || ConvertDevMode(pdmIn, pdmOut) <= 0) return Fail(ERROR_INVALID_PARAMETER);
      *pcbNeeded = outSize;
      return TRUE;
    }
    case CDM_CONVERT351: {
      if (!pdmOut || *pcbNeeded < kDevMode351Bytes) {
        *pcbNeeded = kDevMode351Bytes;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
      }
      // ConvertDevMode reads the target layout from these words, so they must be in place first;
      // 188 + 1512 gives the 1700 bytes checked above.
      pdmOut->dmSpecVersion = kDevMode351SpecVersion;
      pdmOut->dmSize = kDevMode351Size;
      pdmOut->dmDriverVersion = kDevMode351DriverVersion;
      pdmOut->dmDriverExtra = kPrivateDevModeSize;
      if (ConvertDevMode(pdmIn, pdmOut) <= 0) return Fail(ERROR_INVALID_PARAMETER);
      *pcbNeeded = kDevMode351Bytes;
      return TRUE;
    }
    case CDM_DRIVER_DEFAULT: {
      if (!pdmOut || *pcbNeeded < static_cast<LONG>(kDriverDevModeSize)) {
        *pcbNeeded = static_cast<LONG>(kDriverDevModeSize);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
      }
      *pcbNeeded = static_cast<LONG>(kDriverDevModeSize);
      return DriverDefault(pPrinterName, pdmOut);
    }
    default:
      return FALSE;
  }
}
