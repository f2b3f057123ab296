// A fresh machine with the driver package installed and one printer per
// sample driver name (each printer named after its driver), built with the
// machine tool's own code.
#pragma once

#include <string>

#include "tests/support/fresh_machine.h"

namespace zdtest {

// The build's package folder (what the machine tool installs).
std::string PackageFolder();

class SampleMachine : public FreshMachine {
 protected:
  void SetUp() override;
  // The printers are added with the spooler's driver calls off, so they are
  // not set up (no printer data, settings INI or caches) unless a test sets
  // this before SetUp: they are then set up by the installed plug-in's
  // printer event, as an installer's printers are.
  bool driverSetUp_ = false;
};

}  // namespace zdtest
