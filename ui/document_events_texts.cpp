// The resource libraries of the document events' questions and messages,
// and their texts.
#include "ui/document_events_internal.h"

#include "platform/system/files.h"
#include "settings/dat_file.h"
#include "settings/resource_libraries.h"
#include "settings/spooler_info.h"
#include "ui/controls/sheet_context.h"

namespace docevents {

namespace {

// The resource library a general setting names for the model, else the
// one the setting names by default.
HMODULE OpenSettingLibrary(DWORD setting, LPCWSTR model) {
  WCHAR folder[MAX_PATH], name[kLibraryNameChars + 1], path[MAX_PATH];
  if (!GetDriverFolder(folder, MAX_PATH, nullptr)) return nullptr;
  HMODULE lib = nullptr;
  if (ReadGeneralSettingOrDefault(setting, model, name, kLibraryNameChars + 1) &&
      JoinFolderAndFile(folder, name, path, MAX_PATH))
    lib = OpenResourceLibrary(path);
  if (!lib && JoinFolderAndFile(folder, GetGeneralSettingDefault(setting), path, MAX_PATH))
    lib = OpenResourceLibrary(path);
  return lib;
}

}  // namespace

HMODULE OpenStringLibrary(LPCWSTR model) { return OpenSettingLibrary(GENERAL_STRING_RES_DLL, model); }

HMODULE OpenDialogLibrary(LPCWSTR model) { return OpenSettingLibrary(GENERAL_DIALOG_RES_DLL, model); }

void CloseLibrary(HMODULE lib) {
  if (reinterpret_cast<ULONG_PTR>(lib) >= 32) FreeResourceLibrary(lib);
}

void LoadText(HMODULE lib, UINT id, LPWSTR out, INT chars) {
  out[0] = 0;
  if (lib && id) LoadResourceString(lib, id, out, chars);
}

}  // namespace docevents
