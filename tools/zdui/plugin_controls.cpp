#include "tools/zdui/plugin_controls.h"

#include "platform/system/module.h"
#include "platform/window/image.h"
#include "platform/window/window.h"

bool RegisterPluginControls(HMODULE plugin) {
  // The class names the dialog templates name, the exports that draw them
  // and the background each class has in the plug-in (the previews paint
  // on the dialog's face).
  struct Class {
    const char16_t* name;
    const char* proc;
    bool dialogFace;
  };
  static const Class kClasses[] = {
      {u"VEKBITMAP_CTL", "MemBmpWndProc", false},
      {u"VEKPAGE_REGION_CTL", "RgnSelectWndProc", false},
      {u"VEKPAGE_WATERMARK_CTL", "WatermarkProc", true},
      {u"VEKLAYOUTPREVIEW_CTL", "LayoutPreviewProc", true},
  };
  if (!plugin) return false;
  for (const Class& c : kClasses) {
    WNDCLASSW existing{};
    if (GetClassInfoW(plugin, c.name, &existing)) continue;
    auto proc = reinterpret_cast<WNDPROC>(GetProcAddress(plugin, c.proc));
    if (!proc) return false;
    WNDCLASSW wc{};
    wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = 8;
    wc.hInstance = plugin;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = c.dialogFace ? reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_BTNFACE + 1)) : nullptr;
    wc.lpszClassName = c.name;
    if (!RegisterClassW(&wc)) return false;
  }
  return true;
}
