// Reads arbitrary bytes as the driver settings INI into a list of defined
// overlays, writes the list back and reads it again; checks that every
// element keeps to the list's rules (at most 32, single-bit ids used once,
// terminated fields, page options 0..4) after both reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/memory.h"
#include "platform/system/files.h"
#include "platform/system/machine.h"
#include "platform/system/module.h"
#include "platform/system/profile.h"
#include "settings/process_state.h"
#include "tests/fuzz/ui_plugin_machine.h"
#include "ui/controls/handle_list.h"
#include "ui/controls/overlay_store.h"

namespace {

using zdfuzz::Check;
using zdfuzz::Terminated;

std::string g_iniPath;
std::u16string g_ini;
const char16_t kSection[] = u"Defined Overlay";

void CheckList(HandleList* list) {
  Check(list->count >= 0 && list->count <= kMaxDefinedOverlays);
  DWORD used = 0;
  int seen = 0;
  Check(HandleListBeginWalk(list) == 1);
  while (auto* r = static_cast<OverlayRecord*>(HandleListNext(list))) {
    ++seen;
    Check(r->Id != 0 && (r->Id & (r->Id - 1)) == 0 && !(used & r->Id));
    used |= r->Id;
    Check(Terminated(r->Name, kOverlayNameChars));
    Check(Terminated(r->FormNumbers, kOverlayFormNumberChars));
    Check(Terminated(r->PageList, kOverlayPageListChars));
    Check(r->PageOption <= kLastOverlayPageOption);
    for (const WCHAR* c = r->Name; *c; ++c) Check(*c != u'!');
  }
  Check(seen == list->count);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_iniPath = zdfuzz::StartUiSettingsIni("zdfuzz_overlays", &g_ini);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  zdfuzz::WriteInput(g_iniPath, bytes, size);
  // The profile functions keep files they read: start from the bytes.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, g_ini.c_str());
  HandleList list{};
  Check(LoadOverlaySection(&list, g_ini.c_str(), kSection) == 0);
  CheckList(&list);
  const INT first = list.count;
  SaveOverlaySection(&list, g_ini.c_str(), kSection);
  HandleListFreeAll(&list);
  Check(LoadOverlaySection(&list, g_ini.c_str(), kSection) == 0);
  CheckList(&list);
  Check(list.count == first);
  HandleListFreeAll(&list);
  return 0;
}
