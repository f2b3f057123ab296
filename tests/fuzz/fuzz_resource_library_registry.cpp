// The registry values the user-interface plug-in reads to find and open its
// resource libraries (the input): the chosen and the fallback language, a
// library's replacement file name, and a library's language offsets, as
// another program or a damaged registry may leave them. The libraries are
// the installed package's; each one the plug-in opens is a file of the
// driver folder, answers texts and dialog ids within the caller's buffer and
// range, and leaves the library table when it is freed.
//
// Input: records of [slot][type][data length][data] until it ends; a slot
// names one value (the table below), a later record of a slot replaces it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/system/module.h"
#include "platform/system/registry.h"
#include "settings/process_lock.h"
#include "settings/process_state.h"
#include "settings/resource_libraries.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/package_machine.h"
#include "tests/fuzz/registry_slots.h"

namespace {

#define Check(ok) FuzzCheckAt((ok), __FILE__, __LINE__)

constexpr char16_t kKey[] = u"SOFTWARE\\Morvane\\ZDMLLG\\0.0";

struct Slot {
  std::u16string key;
  std::u16string value;
};
const Slot kSlots[] = {
    {kKey, u"LanguageID"},
    {kKey, u"DefaultLanguageID"},
    {kKey, u"ZDHKS%s.DLL"},
    {kKey, u"ZDHKR%s.DLL"},
    {kKey, u"ZDHKRLOC.DLL"},
    {std::u16string(kKey) + u"\\ZDHKRLOC.DLL", u"1033"},
    {std::u16string(kKey) + u"\\ZDHKRLOC.DLL", u"1024"},
    {std::u16string(kKey) + u"\\ZDHKRJPN.DLL", u"1041"},
    {std::u16string(kKey) + u"\\ZDHKSLOC.DLL", u"1033"},
};
constexpr size_t kSlotCount = sizeof kSlots / sizeof kSlots[0];
bool g_written[kSlotCount];

// The libraries the plug-in opens by these names (the settings' defaults
// and the files themselves).
const char16_t* const kLibraries[] = {u"ZDHKS%s.DLL", u"ZDHKR%s.DLL", u"ZDHKSLOC.DLL", u"ZDHKRLOC.DLL",
                                      u"ZDHKRJPN.DLL"};
std::u16string g_folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zdfuzz::MakePackageMachine("zdfuzz_reslib", false);
  g_folder = platform::kDriverDir;
  if (!PlatformSetProcessModulePath((g_folder + u"\\ZDHK_UI.DLL").c_str())) abort();
  if (!InitProcessState(GetModuleHandleW(nullptr))) abort();
  // Every library of the package stays loaded once for the run, as a
  // process that shows the plug-in's sheets keeps them: the plug-in's own
  // loads then take the loaded module rather than reading its file again.
  for (const char16_t* name : {u"ZDHKSLOC.DLL", u"ZDHKRLOC.DLL", u"ZDHKRJPN.DLL", u"ZDHKSCRN.DLL", u"ZDHKDATA.DLL"})
    LoadLibraryExW((g_folder + u"\\" + name).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zdfuzz::SlotInput in = zdfuzz::SplitSlotInput(data, size, kSlotCount);
  for (size_t i = 0; i < kSlotCount; ++i)
    Check(zdfuzz::ApplySlot(HKEY_LOCAL_MACHINE, kSlots[i].key, kSlots[i].value, in, i, g_written[i]));

  INT languages[RESOURCE_LIBRARY_LANGUAGES];
  const INT count = GetCandidateLanguages(languages);
  Check(count > 0 && count < RESOURCE_LIBRARY_LANGUAGES && languages[count] == RESOURCE_LIBRARY_END);
  Check(languages[count - 1] == 1033);

  // One library by the name the plug-in opens it, chosen by the input's
  // length (each open reads the registry again).
  {
    const char16_t* name = kLibraries[size % (sizeof kLibraries / sizeof kLibraries[0])];
    const std::u16string path = g_folder + u"\\" + name;
    HMODULE library = OpenResourceLibrary(path.c_str());
    if (library) {
      // A text in a short and a long buffer, always ended within it.
      for (INT chars : {1, 4, 256}) {
        WCHAR text[256];
        memset(text, 0xAB, sizeof text);
        const INT length = LoadResourceString(library, 300, text, chars);
        Check(length >= 0 && length < chars && text[length] == 0);
      }
      const UINT dialog = GetResourceDialogId(library, 1201);
      Check(dialog <= 0xFFFF);
      const INT slot = FindResourceLibrarySlot(library);
      if (slot >= 0) {
        ResourceLibrarySlot copy;
        Check(GetResourceLibrarySlot(slot, &copy) && copy.Module == library);
      }
      FindDialogTemplate(library, 1201, slot);
      FreeResourceLibrary(library);
      Check(FindResourceLibrarySlot(library) == -1);
    }
  }
  // The language-marked file name resolves to a file that opens, within
  // its buffer (of a size chosen by the input's length); on every third
  // input, as each candidate costs a look at the driver folder.
  if (size % 3 == 0) {
    const DWORD chars = size % 2 ? 80 : 1024;
    WCHAR name[1024] = {};
    const std::u16string marked = g_folder + u"\\ZDHKS%s.DLL";
    Check(marked.size() < chars);
    memcpy(name, marked.c_str(), (marked.size() + 1) * sizeof(WCHAR));
    if (ResolveLanguageFileName(name, chars)) Check(std::char_traits<char16_t>::length(name) < chars);
  }
  return 0;
}
