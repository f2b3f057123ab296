// Reads arbitrary bytes as the machine's open-file table and as its list of
// moves delayed until a restart. What is accepted must write back to text
// that reads again to the same entries, without a damaged line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/utf.h"
#include "platform/system/files.h"
#include "platform/system/open_files.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

bool SameEntries(const std::vector<platform::OpenFileEntry>& a, const std::vector<platform::OpenFileEntry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto &x = a[i], &y = b[i];
    if (x.pid != y.pid || x.startTime != y.startTime || x.handle != y.handle || x.access != y.access ||
        x.share != y.share || x.flags != y.flags || x.device != y.device || x.inode != y.inode || x.path != y.path)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  std::vector<platform::OpenFileEntry> entries, again;
  platform::ParseOpenFileTable(text, entries);
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    Check(e.access <= 7 && e.share <= 7 && e.flags <= 3 && !e.path.empty() && e.path[0] == '/');
    // Which of two handles came first does not matter.
    const auto& o = entries[(i + 1) % entries.size()];
    Check(platform::SharesConflict(e.access, e.share, o.access, o.share) ==
          platform::SharesConflict(o.access, o.share, e.access, e.share));
  }
  Check(platform::ParseOpenFileTable(platform::FormatOpenFileTable(entries), again));
  Check(SameEntries(entries, again));

  std::vector<platform::PendingMove> moves, movesAgain;
  platform::ParsePendingMoves(text, moves);
  std::string written;
  for (const auto& m : moves) {
    std::u16string canon;
    Check(platform::CanonicalPath(m.source.c_str(), canon) && canon == m.source);
    written += platform::ToUtf8(m.source) + '\t' + platform::ToUtf8(m.target) + '\n';
  }
  Check(platform::ParsePendingMoves(written, movesAgain));
  Check(movesAgain.size() == moves.size());
  for (size_t i = 0; i < moves.size(); ++i)
    Check(movesAgain[i].source == moves[i].source && movesAgain[i].target == moves[i].target);
  return 0;
}
