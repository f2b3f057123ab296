// The rendering plug-in loads from the driver folder of a machine.
#include <gtest/gtest.h>

#include "platform/module.h"
#include "tests/support/sample_machine.h"

namespace {

class RenderModuleTest : public zdtest::SampleMachine {};

TEST_F(RenderModuleTest, LoadsFromTheDriverFolder) {
  HMODULE module = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHK_UM.DLL");
  ASSERT_NE(module, nullptr);
  EXPECT_NE(GetProcAddress(module, "DllMain"), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
