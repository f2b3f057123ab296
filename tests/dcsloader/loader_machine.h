// A sample machine set up for the loader service: helpers that share
// printers, write the driver list and the simulated sensor readings.
#pragma once

#include <string>
#include <vector>

#include "tests/support/sample_machine.h"

namespace zdtest {

inline constexpr const char16_t* kListKey = u"Software\\Morvane\\VEK ZDHK DCS Loader";
inline constexpr const char16_t* kServiceName = u"VEK ZDHK DCS Loader";
inline constexpr const char16_t* kLoaderProgram = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHKLDCS.EXE";
inline constexpr const char16_t* kSensorLibrary = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHKLDCS.DLL";

class LoaderMachine : public SampleMachine {
 protected:
  // The spooler here makes no driver calls: the printer events of the
  // installed plug-in would install and start the service and write its
  // list, which these tests set up themselves.
  void SetUp() override;
  void TearDown() override;
  // Sets or clears PRINTER_ATTRIBUTE_SHARED (and the share name when given).
  void Share(const std::u16string& printer, bool shared, const std::u16string& shareName = u"");
  // Replaces the driver list by these value names (none: an empty key).
  void WriteList(const std::vector<std::u16string>& drivers);
  void RemoveList();
  // A simulated reading of the stand-in library.
  void SetReading(const std::u16string& printer, uint32_t result, const std::string& text);
  void DeletePrinterNamed(const std::u16string& printer);
  // The package's density-sensor library is the 32-bit service's; a test
  // that loads the library into its own process installs the one of its
  // own width beside it and gets that one's platform path.
  std::u16string InstallOwnSensorLibrary();
};

}  // namespace zdtest
