// The colour-matching command data parsers: the input as one record of the
// binary CcmCommandFile (also as the file itself, read by LoadCcmFileData),
// and as the hex text of a CcmInfoFile value. Every block taken must fit
// its field, carry its count of data bytes and end with its check byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "interfaces/private_devmode.h"
#include "tests/fuzz/ui_plugin_machine.h"
#include "ui/controls/ccm_data.h"
#include "ui/controls/sheet_context.h"

namespace {

using zdfuzz::Check;

std::string g_binary;

void CheckBlock(const BYTE* field, WORD length) {
  Check(length <= kCcmBlockMaxBytes);
  if (length) Check(field[length] == CcmCheckByte(field, length));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string driverDir = zdfuzz::MakeDriverFolder("zdfuzz_ccm");
  zdfuzz::StartUiPlugin();
  g_binary = driverDir + "/ZWCCM050.BIN";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BYTE field[256];
  WORD length = 0xFFFF;
  TakeCcmRecord(data, static_cast<DWORD>(size < 256 ? size : 256), field, &length);
  CheckBlock(field, length);
  if (length) Check(length == data[0] && std::memcmp(field, data + 1, length) == 0);

  std::u16string text;
  for (size_t i = 0; i < size; ++i) text += static_cast<char16_t>(data[i]);
  BYTE bytes[kCcmBlockMaxBytes];
  int count = ParseCcmHex(text.c_str(), bytes);
  // The parser reads the text up to its first zero character.
  const size_t chars = std::char_traits<char16_t>::length(text.c_str());
  Check(count == -1 || (count >= 1 && count <= kCcmBlockMaxBytes && static_cast<size_t>(count) * 2 == chars));

  std::ofstream(g_binary, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                     static_cast<std::streamsize>(size));
  static DriverDevMode dm;
  static SheetContext sheet;
  std::memset(&dm, 0, sizeof dm);
  sheet.DevMode = &dm.Public;
  LoadCcmFileData(&sheet);
  CheckBlock(dm.Private.CcmNtData, dm.Private.CcmNtLength);
  CheckBlock(dm.Private.CcmNvData, dm.Private.CcmNvLength);
  return 0;
}
