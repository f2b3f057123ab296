// The language monitor's use of a shared status block that another program
// made first under the port's name, of any size and with any contents (the
// input: two bytes of the object's size, then its bytes). A block that is
// not exactly the monitor's (another size word, or an object smaller than
// the block) is refused with ERROR_INVALID_BLOCK_LENGTH; on a block it takes,
// the monitor reads what the program writes there (handed-over codes, the
// code list, the warning mode) within its fields and writes its own words.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "langmon/monitor_records.h"
#include "langmon/shared_block.h"
#include "langmon/status_codes.h"
#include "langmon/warning_check.h"
#include "tests/fuzz/monitor_port.h"

namespace {

using fuzzport::Check;
using fuzzport::g_port;

char g_blockName[128];
// The other program's block, kept from one input to the next while its size
// stays (the monitor's own opening and closing is what is tried).
HANDLE g_mapping = nullptr;
BYTE* g_view = nullptr;
DWORD g_size = 0;

BYTE* ProgramBlock(DWORD size) {
  if (size != g_size) {
    if (g_view) UnmapViewOfFile(g_view);
    if (g_mapping) CloseHandle(g_mapping);
    g_mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, g_blockName);
    Check(g_mapping != nullptr);
    g_view = static_cast<BYTE*>(MapViewOfFile(g_mapping, FILE_MAP_WRITE, 0, 0, 0));
    Check(g_view != nullptr);
    g_size = size;
  }
  memset(g_view, 0, size);
  return g_view;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_port = fuzzport::MakePort("zdfuzz_block", "USB001");
  if (!ComposeBlockName(g_port, g_blockName, sizeof g_blockName)) abort();
  atexit([] {
    if (g_view) UnmapViewOfFile(g_view);
    if (g_mapping) CloseHandle(g_mapping);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const DWORD objectSize = 1 + (static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8) % 8192;
  data += 2;
  size -= 2;

  // The other program's block, made first.
  BYTE* view = ProgramBlock(objectSize);
  memcpy(view, data, size < objectSize ? size : objectSize);
  DWORD sizeWord = 0;
  if (objectSize >= 4) memcpy(&sizeWord, view, 4);

  BOOL opened = OpenSharedStatusBlock(g_port);
  DWORD error = GetLastError();
  const bool fits = objectSize >= SSB_SIZE && sizeWord == SSB_SIZE;
  Check((opened != FALSE) == fits);
  if (!opened) {
    Check(g_port->sharedBlock == nullptr && error == ERROR_INVALID_BLOCK_LENGTH);
  } else {
    // A job starts: the handed-over codes, the document name, the code the
    // warning check looks at and the warning codes it collects.
    DOC_INFO_1W doc{};
    std::u16string name = u"Fuzzed document";
    doc.pDocName = name.data();
    TakeBlockJobState(g_port, reinterpret_cast<LPBYTE>(&doc));
    DWORD code = SelectReportedCode(g_port->primaryCode, g_port->secondaryCode, g_port->online);
    StatusClass found{};
    ClassifyStatusCode(code, &found, g_port->online);
    Check(LockSharedBlock(g_port));
    CollectWarningCodes(g_port, code);
    Check(*SharedWord(g_port, SSB_WARNING_COUNT) <= SSB_LIST_WORDS);
    if (ReadWarningModeFromBlock(g_port)) Check(g_port->warningMode <= WARNING_MODE_PERDAY);
    UnlockSharedBlock(g_port);
    // What the monitor publishes during the job.
    const DWORD rest[3] = {10001, code, 40051};
    WriteSharedCodeList(g_port, code, g_port->secondaryCode, rest, 3);
    Check(*SharedWord(g_port, SSB_CODE_COUNT) <= SSB_LIST_WORDS);
    WriteSharedDeviceId(g_port, reinterpret_cast<const char*>(data), static_cast<DWORD>(size));
    WriteSharedCurrentCodes(g_port, code, 0, 1);
    ClearBlockJobWords(g_port);
    SetSharedBit(g_port, SSB_JOB, false);
    CloseSharedStatusBlock(g_port);
    Check(g_port->sharedBlock == nullptr);
  }
  return 0;
}
