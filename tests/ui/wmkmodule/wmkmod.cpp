// A job-information watermark library for the tests: the watermark is on
// unless the machine's file <machine>/wmk-state holds "0".
#include <string>

#include "platform/base/types.h"
#include "platform/system/machine.h"

extern "C" __attribute__((visibility("default"))) int WINAPI JobInfoWMK_IsJobInfoWMK_ONW(LPCWSTR printerName) {
  if (!printerName) return 0;
  std::string state;
  platform::ReadWholeFile(platform::MachineRoot() + "/wmk-state", state);
  return state.rfind("0", 0) == 0 ? 0 : 1;
}
