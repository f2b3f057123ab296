// Reads arbitrary bytes as the driver settings INI into the user paper
// table and asks every query of it; checks that the table stays inside its
// block, every name stays terminated and no query writes past what its
// mode writes per paper.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/memory.h"
#include "platform/system/files.h"
#include "platform/system/machine.h"
#include "platform/system/module.h"
#include "settings/process_state.h"
#include "tests/fuzz/ui_plugin_machine.h"
#include "settings/user_paper_table.h"

namespace {

using zdfuzz::Check;

std::string g_iniPath;

// The most a mode writes for one paper (mode 4: an id and a label).
constexpr size_t kMostPerPaper = 2 + 2 * kUserPaperLabelChars;
constexpr size_t kGuard = 64;

void CheckTable() {
  HGLOBAL handle = GetUserPaperTableHandle();
  if (!handle) return;
  SIZE_T bytes = GlobalSize(handle);
  Check(bytes >= sizeof(UserPaperTable));
  size_t held = (bytes - sizeof(UserPaperTable)) / sizeof(UserPaperEntry);
  Check(held <= static_cast<size_t>(kMaxUserPapers));
  auto* table = static_cast<UserPaperTable*>(GlobalLock(handle));
  Check(table != nullptr);
  Check(table->count >= 0 && static_cast<size_t>(table->count) <= held);
  Check(table->maxId >= kUserPaperBaseId);
  const UserPaperEntry* entries = UserPaperEntries(table);
  for (int16_t i = 0; i < table->count; ++i) {
    const UserPaperEntry& e = entries[i];
    Check(e.id == 0 || (e.id > kUserPaperBaseId && e.id <= kMaxUserPaperId && e.id <= table->maxId));
    Check(e.name[kUserPaperNameChars - 1] == 0);
    Check(e.width >= 0 && e.length >= 0 && e.kind >= 0);
    Check(e.inch == 0 || e.inch == 1);
  }
  GlobalUnlock(handle);
}

void AskEverything() {
  int16_t count = 0;
  if (QueryUserPapers(nullptr, 1 | UPQ_ALL_PAPERS, &count, 0) == -1) return;
  Check(count >= 0 && count <= kMaxUserPapers);
  std::vector<uint8_t> buffer((count + 1) * kMostPerPaper + kGuard);
  std::vector<int16_t> ids(count + 1);
  QueryUserPapers(nullptr, 2 | UPQ_ALL_PAPERS, ids.data(), 0);
  for (INT mode = 1; mode <= 17; ++mode) {
    for (INT flags : {0, UPQ_ALL_PAPERS, UPQ_OUTSIDE_RANGE}) {
      std::memset(buffer.data(), 0xA5, buffer.size());
      QueryUserPapers(nullptr, mode | flags, buffer.data(), 0);
      for (size_t i = count * kMostPerPaper + 2; i < buffer.size(); ++i) Check(buffer[i] == 0xA5);
      // One paper: never more than one paper's part.
      // (Id 0 asks for every paper: an empty entry's id is not asked.)
      INT id = count > 0 && ids[count / 2] != 0 ? ids[count / 2] : 277;
      std::memset(buffer.data(), 0xA5, buffer.size());
      QueryUserPapers(nullptr, mode | flags, buffer.data(), id);
      size_t limit = mode == 15 ? 2 : kMostPerPaper;
      for (size_t i = limit; i < buffer.size(); ++i) Check(buffer[i] == 0xA5);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_iniPath = zdfuzz::StartUiSettingsIni("zdfuzz_userpapers");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  zdfuzz::WriteInput(g_iniPath, bytes, size);
  DiscardUserPaperTable();
  LoadUserPaperTable();
  CheckTable();
  AskEverything();
  RefreshUserPaperTable();
  CheckTable();
  return 0;
}
