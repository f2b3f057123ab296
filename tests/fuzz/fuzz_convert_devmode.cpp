// The spooler's DEVMODE conversion (DrvConvertDevMode) of the user-interface
// plug-in on arbitrary DEVMODEs, for the printers of the installed sample
// package. The input:
//   byte 0       bits 0-1: CDM_CONVERT, CDM_CONVERT351, CDM_DRIVER_DEFAULT,
//                or byte 1 as the mode itself; bit 2: the header words and
//                driver name of the chosen printer's own DEVMODE are stamped
//                into the input DEVMODE (where they fit); bits 3-4: the
//                printer; bit 5: a printer name that no printer has
//   bytes 1-2    the output's dmSize, 3-4 its dmDriverExtra, 5-6 its
//                dmDriverVersion (CDM_CONVERT reads the layout from there)
//   bytes 7-8    *pcbNeeded: the output buffer's size (the buffer has exactly
//                that size, or the 72 bytes of the header words when less)
//   the rest     the input DEVMODE, in a block of the size its dmSize and
//                dmDriverExtra claim (zeros after the input's bytes)
// A conversion that succeeds reports the size it wrote, within the buffer,
// and keeps the layout the caller gave; a default is the printer's own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "settings/devmode_convert.h"
#include "settings/devmode_default.h"
#include "settings/model_database.h"
#include "interfaces/private_devmode.h"
#include "tests/fuzz/package_machine.h"
#include "tests/fuzz/spooler_devmode.h"
#include "tests/fuzz/ui_plugin_machine.h"

namespace {

using zdfuzz::Check;
using zdfuzz::Terminated;

std::vector<std::u16string> g_printers;
std::vector<DriverDevMode> g_defaults;
constexpr size_t kHeaderBytes = offsetof(DEVMODEW, dmFields);

WORD Word(const uint8_t* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_printers = zdfuzz::MakePackageMachine("zdfuzz_convert", false);
  zdfuzz::StartUiPlugin();
  for (const std::u16string& name : g_printers) {
    DriverDevMode dm;
    std::memset(&dm, 0, sizeof dm);
    LONG needed = sizeof dm;
    std::u16string text = name;
    if (!DrvConvertDevMode(text.data(), nullptr, &dm.Public, &needed, CDM_DRIVER_DEFAULT)) abort();
    g_defaults.push_back(dm);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  const uint8_t control = data[0];
  static const DWORD kModes[] = {CDM_CONVERT, CDM_CONVERT351, CDM_DRIVER_DEFAULT};
  const DWORD mode = (control & 3) == 3 ? data[1] : kModes[control & 3];
  const size_t printer = ((control >> 3) & 3) % g_printers.size();
  std::u16string name = (control & 0x20) ? std::u16string(u"No Such Printer") : g_printers[printer];
  const WORD outSize = Word(data + 1), outExtra = Word(data + 3), outVersion = Word(data + 5);
  const LONG buffer = Word(data + 7);

  const zdfuzz::SpoolerDevMode in =
      zdfuzz::MakeSpoolerDevMode(data + 9, size - 9, (control & 4) ? &g_defaults[printer] : nullptr);

  const size_t outBytes = std::max<size_t>(static_cast<size_t>(buffer), kHeaderBytes);
  std::unique_ptr<uint8_t[]> outBlock(new uint8_t[outBytes]);
  std::memset(outBlock.get(), 0xA5, outBytes);
  auto* out = reinterpret_cast<DEVMODEW*>(outBlock.get());
  out->dmSize = outSize;
  out->dmDriverExtra = outExtra;
  out->dmDriverVersion = outVersion;
  out->dmSpecVersion = 0;

  LONG needed = buffer;
  const BOOL ok = DrvConvertDevMode(name.data(), in.dm(), out, &needed, mode);
  if (!ok) return 0;
  if (mode == CDM_CONVERT) {
    // Unchanged (two full DEVMODEs of other data versions), or converted
    // into the layout the caller gave.
    Check(out->dmSize == outSize && out->dmDriverExtra == outExtra && out->dmDriverVersion == outVersion);
    Check(static_cast<size_t>(outSize) + outExtra <= static_cast<size_t>(buffer));
  } else if (mode == CDM_CONVERT351) {
    Check(needed == kDevMode351Bytes && buffer >= kDevMode351Bytes);
    Check(out->dmSize == kDevMode351Size && out->dmDriverExtra == kPrivateDevModeSize);
  } else if (mode == CDM_DRIVER_DEFAULT) {
    Check(!(control & 0x20));
    Check(needed == static_cast<LONG>(kDriverDevModeSize) && buffer >= needed);
    const auto* dm = reinterpret_cast<const DriverDevMode*>(out);
    Check(dm->Public.dmSize == kPublicDevModeSize && dm->Public.dmDriverExtra == kPrivateDevModeSize);
    Check(Terminated(dm->Public.dmDeviceName, CCHDEVICENAME) && Terminated(dm->Private.DriverName, kDriverNameChars));
    Check(std::memcmp(dm, &g_defaults[printer], sizeof *dm) == 0);
  }
  return 0;
}
