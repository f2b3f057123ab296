/*
 * Copies four built libraries to their driver paths on a new machine before each test, then lets
 * tests open them through Load, which records each non-null handle so that TearDown can free it
 * before the base fixture's teardown.
 */
#include "tests/outside/standin_fixture.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace outs {

void StandIns::SetUp() {
  zdtest::FreshMachine::SetUp();
  struct Item {
    const char16_t* path;
    const char* file;
  } items[] = {{kColorModule, "ZDHGCMSU.so"}, {kSuperColor, "ZDHGCSCU.so"}, {kJbig, "ZDHKSQMU.so"},
               {kColorTransform, "ZDHGCMSC.so"}};
  for (const Item& item : items) {
    std::string target = Linux(item.path);
    ASSERT_FALSE(target.empty());
    // copy_file does not create missing folders.
    fs::create_directories(fs::path(target).parent_path());
    fs::copy_file(std::string(ZD_BIN_DIR) + "/" + item.file, target, fs::copy_options::overwrite_existing);
  }
}

void StandIns::TearDown() {
  for (HMODULE m : loaded_) FreeLibrary(m);
  loaded_.clear();
  zdtest::FreshMachine::TearDown();
}

HMODULE StandIns::Load(const char16_t* path) {
  HMODULE m = LoadLibraryW(path);
  if (m) loaded_.push_back(m);
  return m;
}

}  // namespace outs
