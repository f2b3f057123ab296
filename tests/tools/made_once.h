// Expensive fixtures of the end-to-end tests (the sample machine, a page
// printed on it) made once per build of the package and the tools, in the
// build folder's test-fixtures/, and shared by the test programs' cases: a
// changed package or tool names another fixture, so none is stale.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>

#include "tests/support/sample_machine.h"

namespace zdtest {

namespace made_once_detail {

inline void Mix(size_t& hash, const std::string& text) {
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
}

inline void MixFile(size_t& hash, const std::filesystem::path& path) {
  std::error_code ec;
  Mix(hash, path.filename().string());
  Mix(hash, std::to_string(std::filesystem::file_size(path, ec)));
  Mix(hash, std::to_string(std::filesystem::last_write_time(path, ec).time_since_epoch().count()));
}

// Names the state of the package folder and the build's programs.
inline std::string BuildStamp() {
  namespace fs = std::filesystem;
  size_t hash = 14695981039346656037ull;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(PackageFolder(), ec))
    if (entry.is_regular_file(ec)) MixFile(hash, entry.path());
  for (const char* tool : {"zdmachine", "zdprint"}) MixFile(hash, fs::path(ZD_BIN_DIR) / tool);
  return std::to_string(hash);
}

}  // namespace made_once_detail

// The path of the fixture `name` (a file or folder), made by `make` into
// the path it is given when it is not there yet; empty when `make` fails
// (its report is then in `report`). Test programs run side by side: one
// makes the fixture while the others wait, and it appears whole (renamed
// into place) or not at all.
inline std::string MadeOnce(const std::string& name, const std::function<bool(const std::string& path)>& make) {
  namespace fs = std::filesystem;
  static const std::string stamp = made_once_detail::BuildStamp();
  const fs::path top = fs::path(ZD_BIN_DIR).parent_path() / "test-fixtures", folder = top / stamp;
  std::error_code ec;
  if (!fs::exists(folder)) {
    // The fixtures of an earlier build go: every test of this build names
    // the same stamp.
    for (const fs::directory_entry& entry : fs::directory_iterator(top, ec))
      if (entry.path().filename() != stamp) fs::remove_all(entry.path(), ec);
    fs::create_directories(folder, ec);
  }
  const fs::path made = folder / name, done = folder / (name + ".done");
  int lock = open((folder / (name + ".lock")).c_str(), O_CREAT | O_RDWR, 0644);
  if (lock < 0) return std::string();
  flock(lock, LOCK_EX);
  bool ok = fs::exists(done);
  if (!ok) {
    const fs::path work = folder / (name + ".making");
    fs::remove_all(work, ec);
    ok = make(work.string());
    if (ok) {
      fs::remove_all(made, ec);
      fs::rename(work, made, ec);
      ok = !ec;
    }
    if (ok) ok = static_cast<bool>(std::ofstream(done));
    if (!ok) fs::remove_all(work, ec);
  }
  flock(lock, LOCK_UN);
  close(lock);
  return ok ? made.string() : std::string();
}

}  // namespace zdtest
