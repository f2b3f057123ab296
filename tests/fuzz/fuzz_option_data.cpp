// Reads arbitrary bytes as a printer's option data file, as the option
// libraries leave it: the device page's option list is filled from the
// printer's section (its rows stay within what the file gives: one per key
// and value part), "Installed" is read, and both rules turn it into options
// within their fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system/files.h"
#include "platform/system/machine.h"
#include "tests/fuzz/machine_root.h"
#include "platform/window/controls.h"
#include "platform/window/listview.h"
#include "platform/window/window.h"
#include "interfaces/private_devmode.h"
#include "ui/pages/device_page.h"
#include "ui/controls/option_detection.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string g_path;
HWND g_page = nullptr, g_list = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zdfuzz::MakeMachineRoot("zdfuzz_options");
  std::string data;
  DWORD error = 0;
  if (!platform::MapPath(u"C:\\Data", data, error)) abort();
  std::filesystem::create_directories(data);
  g_path = data + "/OPTIONS.DAT";
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ZdFuzzDevicePage";
  RegisterClassW(&wc);
  InitCommonControls();
  g_page = CreateWindowExW(0, u"ZdFuzzDevicePage", u"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  g_list = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | LVS_REPORT, 0, 0, 200, 100, g_page,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDC_DEVICE_OPTION_LIST)), nullptr, nullptr);
  if (!g_page || !g_list) abort();
  LVCOLUMNW column{};
  column.mask = LVCF_WIDTH;
  column.cx = 50;
  SendMessageW(g_list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  SendMessageW(g_list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  {
    std::ofstream out(g_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  }
  const char16_t* file = u"C:\\Data\\OPTIONS.DAT";
  const char16_t* section = u"VEK CL4100 QC";
  FillOptionList(g_page, section, file);
  LRESULT rows = SendMessageW(g_list, LVM_GETITEMCOUNT, 0, 0);
  // Every row is a key or a part between commas of a value: never more than
  // the file has characters.
  Check(rows >= 0 && static_cast<size_t>(rows) <= size);
  UINT installed = ReadInstalledValue(file, section);
  Check(installed <= 0xFF);
  WORD source = 0x1FF, device = 0xFFFF;
  DetectedOptionsFromData(installed, &source, &device);
  Check((source & SOURCE_OPTION_TRAY_MASK) <= kMaxOptionTrays);
  source = 0, device = 0;
  ReadOptionsFromData(installed, MODEL_FEATURE_OPTION_TRAY | MODEL_FEATURE_DUPLEX, &source, &device);
  Check((source & ~(SOURCE_OPTION_FEEDER | 0x7u)) == 0 && (device & ~0x0Bu) == 0);
  return 0;
}
