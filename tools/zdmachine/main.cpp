// zdmachine: creates simulated machines, installs the driver package into
// them, adds printers and shows what a machine holds.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/utf.h"
#include "tools/zdmachine/machine_setup.h"

namespace {

const char kUsage[] =
    "usage: zdmachine COMMAND MACHINE [options]\n"
    "\n"
    "  create MACHINE                      make a new machine folder\n"
    "  install MACHINE PACKAGE             install the driver package folder into the machine\n"
    "  add-printer MACHINE --name NAME --driver DRIVER [--port PORT] [--shared]\n"
    "                                      add a printer that uses an installed driver\n"
    "  sample MACHINE PACKAGE              create, install, and add one printer per driver name\n"
    "  show MACHINE                        print the machine's printers, drivers, registry and files\n"
    "\n"
    "MACHINE is a Linux folder; PACKAGE is the build's package folder (build/package).\n";

int Fail(const std::string& message) {
  fprintf(stderr, "zdmachine: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
    fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 3) {
    fputs(kUsage, stderr);
    return 2;
  }
  std::string command = argv[1], error;
  if (!zdmachine::OpenMachine(argv[2], error)) return Fail(error);

  if (command == "create") return 0;
  if (command == "install" || command == "sample") {
    if (argc < 4) return Fail("missing PACKAGE folder");
    if (!zdmachine::InstallDriverPackage(argv[3], error)) return Fail(error);
    if (command == "sample") {
      for (const std::u16string& driver : zdmachine::InstalledDriverNames()) {
        zdmachine::PrinterSpec spec;
        spec.name = driver;
        spec.driver = driver;
        if (!zdmachine::AddPrinter(spec, error)) return Fail(error);
      }
    }
    return 0;
  }
  if (command == "add-printer") {
    zdmachine::PrinterSpec spec;
    for (int i = 3; i < argc; ++i) {
      std::string arg = argv[i];
      auto value = [&](std::u16string& into) {
        if (i + 1 >= argc) return false;
        into = platform::FromUtf8(argv[++i]);
        return true;
      };
      if (arg == "--shared") {
        spec.shared = true;
      } else if (!((arg == "--name" && value(spec.name)) || (arg == "--driver" && value(spec.driver)) ||
                   (arg == "--port" && value(spec.port)))) {
        return Fail("bad option " + arg);
      }
    }
    if (spec.name.empty() || spec.driver.empty()) return Fail("add-printer needs --name and --driver");
    if (!zdmachine::AddPrinter(spec, error)) return Fail(error);
    return 0;
  }
  if (command == "show") {
    fputs(zdmachine::DescribeMachine().c_str(), stdout);
    return 0;
  }
  return Fail("unknown command " + command);
}
