// Building a simulated machine with the driver package installed: the code
// behind the machine tool, shared with the tests' fixtures.
#pragma once

#include <string>
#include <vector>

namespace zdmachine {

struct PrinterSpec {
  std::u16string name;
  std::u16string driver;
  std::u16string port = u"LPT1:";
  bool shared = false;
};

// Chooses the machine folder for this process and creates its standard
// layout when missing.
bool OpenMachine(const std::string& root, std::string& error);

// Installs the package as its installation information (the one .INF file
// of the package folder, kept in the machine's INF folder) lists it: every
// file of its CopyFiles sections into the folder its DestinationDirs names
// (the driver folder, or the system folder for the language monitors), and
// each driver name of the installed ZDHK.DAT registered with the spooler
// with the DriverFile, ConfigFile and DataFile of its data section, the
// other driver-folder files as dependent files. A package that lacks a
// listed file, whose list names a role it does not copy or whose ZDHK.DAT
// names no driver is refused with error before anything is copied; a copy
// or registration that fails takes back the files the install put in
// place, so a refused package leaves an earlier install as it was. Names
// from the package are quoted with their control characters as \xNN.
bool InstallDriverPackage(const std::string& packageDir, std::string& error);

// The driver names the installed ZDHK.DAT lists (its sections other than
// Common and General).
std::vector<std::u16string> InstalledDriverNames();

bool AddPrinter(const PrinterSpec& spec, std::string& error);

// A port: a local port (parallel LPTn:, USB USBnnn, FILE: and others) on a
// device path (empty: the machine's devices folder), or a standard TCP/IP
// port to host:port.
struct PortSpec {
  std::u16string name;
  std::string device;
  std::string tcp;  // HOST:PORT for a TCP port
};
bool AddPort(const PortSpec& spec, std::string& error);
// True when the machine has a port of that name.
bool HasPort(const std::u16string& name);
// One line per port: name, kind and where it leads.
std::string DescribePorts();

// A readable account of the machine: printers with their printer data,
// drivers, registry keys and the files of the drive.
std::string DescribeMachine();

}  // namespace zdmachine
