// The machine's list of top-level windows: one small file per window,
// named <process id>-<window handle>, holding the process's start time, the
// window's class folded to upper case and its title (UTF-8, one per line).
#include "platform/window/desktop_list.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/system/machine.h"
#include "platform/system/open_files.h"

namespace platform::desktop {
namespace {

std::u16string Folded(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return out;
}

// The start time of a process as every process reads it, so that a process
// id used again by another program is not taken for the old one; empty when
// the process has ended or cannot be read.
std::string StartTime(long pid) {
  uint64_t start = ProcessStartTime(static_cast<uint32_t>(pid));
  return start ? std::to_string(start) : std::string();
}

std::string EntryName(HWND window) {
  char name[64];
  snprintf(name, sizeof name, "%ld-%llx", static_cast<long>(getpid()),
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
  return name;
}

}  // namespace

void Publish(HWND window, std::u16string_view className, std::u16string_view title) {
  std::string area = MachineArea("desktop");
  if (area.empty()) return;
  std::string text = StartTime(getpid()) + "\n" + ToUtf8(Folded(className)) + "\n" + ToUtf8(std::u16string(title));
  // Written beside and renamed into place (no sync: the list does not
  // outlive the processes it names).
  const std::string path = area + "/" + EntryName(window), staged = area + "/.new-" + EntryName(window);
  FILE* f = fopen(staged.c_str(), "w");
  if (!f) return;
  bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
  if (fclose(f) != 0 || !written || rename(staged.c_str(), path.c_str()) != 0) unlink(staged.c_str());
}

void Withdraw(HWND window) {
  std::string root = MachineRoot();
  if (root.empty()) return;
  unlink((root + "/desktop/" + EntryName(window)).c_str());
}

bool FoundElsewhere(const WCHAR* className, const WCHAR* title) {
  std::string root = MachineRoot();
  if (root.empty()) return false;
  const std::string area = root + "/desktop";
  DIR* dir = opendir(area.c_str());
  if (!dir) return false;
  std::vector<std::string> entries;
  while (dirent* ent = readdir(dir))
    if (ent->d_name[0] != '.') entries.push_back(ent->d_name);
  closedir(dir);
  const std::string wantClass = className ? ToUtf8(Folded(className)) : std::string();
  const std::string wantTitle = title ? ToUtf8(std::u16string(title)) : std::string();
  const long self = static_cast<long>(getpid());
  bool found = false;
  for (const std::string& name : entries) {
    char* end = nullptr;
    long pid = strtol(name.c_str(), &end, 10);
    if (!end || *end != '-' || pid <= 0) continue;  // a temporary file of a writer
    if (pid == self) continue;  // this process's windows are found in its own list
    std::string text;
    if (!ReadWholeFile(area + "/" + name, text)) continue;
    size_t first = text.find('\n'), second = first == std::string::npos ? first : text.find('\n', first + 1);
    if (second == std::string::npos) continue;
    bool alive = (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) &&
                 text.compare(0, first, StartTime(pid)) == 0;
    if (!alive) {
      unlink((area + "/" + name).c_str());
      continue;
    }
    if (className && text.compare(first + 1, second - first - 1, wantClass) != 0) continue;
    if (title && text.compare(second + 1, std::string::npos, wantTitle) != 0) continue;
    found = true;
  }
  return found;
}

}  // namespace platform::desktop
