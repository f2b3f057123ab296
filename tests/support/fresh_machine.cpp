#include "tests/support/fresh_machine.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/module.h"

namespace zdtest {

std::string MakeMachine() {
  char tmpl[] = "/tmp/zdmachine.XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) return std::string();
  std::string root = std::string(dir);
  if (!PlatformSetMachineRoot(root.c_str())) return std::string();
  return root;
}

void RemoveMachine(const std::string& root) {
  if (root.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

void FreshMachine::SetUp() {
  root_ = MakeMachine();
  ASSERT_FALSE(root_.empty());
}

void FreshMachine::TearDown() {
  // Test hooks never leak into the next test of the same program.
  PlatformFailAllocation(0);
  PlatformResetModuleHiding();
  RemoveMachine(root_);
  PlatformSetMachineRoot(nullptr);
}

std::string FreshMachine::Linux(const char16_t* platformPath) const {
  std::string out;
  DWORD error = 0;
  platform::MapPath(platformPath, out, error);
  return out;
}

}  // namespace zdtest
