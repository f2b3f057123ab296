// Dialog templates from resource libraries: the parser, and a dialog made of
// every template it takes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/window/dialog.h"

namespace {
INT_PTR CALLBACK Proc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::DialogTemplate t;
  if (!platform::ParseDialogTemplate(data, size, t)) return 0;
  // The template fits in the input: the dialog manager reads no further.
  std::vector<BYTE> copy(data, data + size);
  HWND dlg = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(copy.data()), nullptr, Proc, 0);
  if (dlg) DestroyWindow(dlg);
  return 0;
}
