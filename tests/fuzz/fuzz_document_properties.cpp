// DocumentProperties without a sheet (DrvDocumentPropertySheets with the
// DOCUMENTPROPERTYHEADER alone) on an application's arbitrary DEVMODE and
// an arbitrary DEVMODE stored with the printer, for the printers of the
// installed sample package. The input:
//   byte 0       bits 0-3: fMode (DM_UPDATE, DM_COPY, DM_PROMPT, DM_MODIFY);
//                bit 4: the header words, driver name and data versions of
//                the printer's own DEVMODE are stamped into the DEVMODE
//                (where they fit); bits 5-6: the printer; bit 7: the
//                DEVMODE is also stored as the printer's (else the printer
//                keeps its default)
//   the rest     the application's DEVMODE, in a block of the size its
//                dmSize and dmDriverExtra claim (zeros after the input)
// The output block has exactly the size the plug-in asks for; a call that
// succeeds leaves in it a DEVMODE of at most the driver's layout with its
// texts terminated.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/spooler/spooler.h"
#include "platform/window/propsheet.h"
#include "settings/devmode_default.h"
#include "settings/model_database.h"
#include "interfaces/private_devmode.h"
#include "settings/spooler_info.h"
#include "tests/fuzz/package_machine.h"
#include "tests/fuzz/spooler_devmode.h"
#include "tests/fuzz/ui_plugin_machine.h"
#include "ui/controls/sheet_context.h"

namespace {

using zdfuzz::Check;
using zdfuzz::Terminated;

struct Printer {
  std::u16string name;
  HANDLE handle = nullptr;
  DriverDevMode own{};
  bool storedOther = false;  // an input's DEVMODE is stored with it
};
std::vector<Printer> g_printers;

void Store(Printer& p, const DEVMODEW* dm) {
  PRINTER_INFO_2W* info = GetPrinterInfo2(p.handle);
  if (!info) abort();
  info->pDevMode = const_cast<DEVMODEW*>(dm);
  SetPrinterW(p.handle, 2, reinterpret_cast<LPBYTE>(info), 0);
  GlobalFree(info);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::vector<std::u16string> names = zdfuzz::MakePackageMachine("zdfuzz_docprops", false);
  zdfuzz::StartUiPlugin();
  for (const std::u16string& name : names) {
    Printer p;
    p.name = name;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(p.name.data(), &p.handle, &all)) abort();
    DOCUMENTPROPERTYHEADER h{sizeof(DOCUMENTPROPERTYHEADER), 0, p.handle, p.name.data(), nullptr, &p.own.Public,
                             kDriverDevModeSize, DM_COPY};
    if (DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h)) != 1) abort();
    // The printer keeps its own default, as a set-up printer does.
    Store(p, &p.own.Public);
    g_printers.push_back(p);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  Printer& p = g_printers[((control >> 5) & 3) % g_printers.size()];

  const zdfuzz::SpoolerDevMode in = zdfuzz::MakeSpoolerDevMode(data + 1, size - 1, (control & 0x10) ? &p.own : nullptr);
  DEVMODEW* dmIn = in.dm();

  if (control & 0x80) {
    Store(p, dmIn);
    p.storedOther = true;
  } else if (p.storedOther) {
    Store(p, &p.own.Public);
    p.storedOther = false;
  }

  // The size to give, then the call with an output block of that size.
  DOCUMENTPROPERTYHEADER h{sizeof(DOCUMENTPROPERTYHEADER), 0, p.handle, p.name.data(), nullptr, nullptr, 0, 0};
  const LONG needed = DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h));
  Check(needed == static_cast<LONG>(kDriverDevModeSize) && h.cbOut == kDriverDevModeSize);
  std::unique_ptr<uint8_t[]> outBlock(new uint8_t[needed]);
  std::memset(outBlock.get(), 0, needed);
  auto* out = reinterpret_cast<DEVMODEW*>(outBlock.get());
  h = DOCUMENTPROPERTYHEADER{sizeof(DOCUMENTPROPERTYHEADER), 0, p.handle, p.name.data(), dmIn, out,
                             static_cast<DWORD>(needed), static_cast<DWORD>(control & 0x0F)};
  const LONG result = DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h));
  if (result != 1 || !(control & (DM_UPDATE | DM_COPY))) return 0;
  Check(out->dmSize <= kPublicDevModeSize && out->dmDriverExtra <= kPrivateDevModeSize);
  if (out->dmSize == kPublicDevModeSize) Check(Terminated(out->dmDeviceName, CCHDEVICENAME) && Terminated(out->dmFormName, CCHFORMNAME));
  if (out->dmSize == kPublicDevModeSize && out->dmDriverExtra == kPrivateDevModeSize) {
    const auto* dm = reinterpret_cast<const DriverDevMode*>(out);
    Check(Terminated(dm->Private.DriverName, kDriverNameChars));
    Check(std::memcmp(dm->Private.DriverName, p.own.Private.DriverName, sizeof dm->Private.DriverName) == 0);
    Check(dm->Public.dmCopies >= 1 && dm->Public.dmCopies <= 999);
    Check(dm->Public.dmOrientation == DMORIENT_PORTRAIT || dm->Public.dmOrientation == DMORIENT_LANDSCAPE);
  }
  return 0;
}
