/*
 * Builds the machine in order: the base set-up, the package install, then a printer for each
 * driver name the install left behind.
 */
#include "tests/support/sample_machine.h"

#include "platform/spooler/spooler.h"
#include "tools/zdmachine/machine_setup.h"

namespace zdtest {

std::string PackageFolder() { return std::string(ZD_PACKAGE_DIR); }

void SampleMachine::SetUp() {
  FreshMachine::SetUp();
  std::string error;
  ASSERT_TRUE(zdmachine::InstallDriverPackage(PackageFolder(), error)) << error;
  PlatformSetDriverEvents(driverSetUp_);
  for (const std::u16string& driver : zdmachine::InstalledDriverNames()) {
    zdmachine::PrinterSpec spec;
    spec.name = driver;
    spec.driver = driver;
    ASSERT_TRUE(zdmachine::AddPrinter(spec, error)) << error;
  }
  // Turned on whatever driverSetUp_ holds: the flag covers only the adds above, not the test body.
  PlatformSetDriverEvents(TRUE);
}

}  // namespace zdtest
