// RegisteredDriverState and its 9x form against the machine's printers and
// the driver list.
#include <gtest/gtest.h>

#include "dcsloader/dcsloader.h"
#include "tests/dcsloader/loader_machine.h"

namespace {

using zdtest::LoaderMachine;

// Checks the state codes that both forms derive from the driver list and the printers' sharing.
// The table sets list and share anew for each row, one test asks a machine without printers, and
// the last walks through registering, sharing and removing, where each step rests on the state
// left by the one before.
TEST_F(LoaderMachine, DriverStateFollowsTheListAndTheSharedPrinters) {
  const std::u16string qc = u"VEK CL4100 QC";
  struct Case {
    const char* what;
    bool list;
    std::vector<std::u16string> drivers;
    bool shared;
    // The two forms differ in three rows: where nt expects kStateUnreadable (empty list, overlong
    // name first) or kListedDriverNotShared, win9x expects kNoPrinterUsesListedDriver.
    DWORD nt, win9x;
  } cases[] = {
      // The list goes with the last driver deleted: the service follows.
      {"no list key", false, {}, true, dcs::kNoPrinterUsesListedDriver, dcs::kNoPrinterUsesListedDriver},
      {"empty list", true, {}, true, dcs::kStateUnreadable, dcs::kNoPrinterUsesListedDriver},
      {"listed, shared", true, {qc}, true, dcs::kSharedPrinterUsesListedDriver, dcs::kSharedPrinterUsesListedDriver},
      {"listed in other case, shared", true, {u"vek cl4100 qc"}, true, dcs::kSharedPrinterUsesListedDriver,
       dcs::kSharedPrinterUsesListedDriver},
      {"listed, not shared", true, {qc}, false, dcs::kListedDriverNotShared, dcs::kNoPrinterUsesListedDriver},
      {"only an unused driver listed", true, {u"Another Driver"}, true, dcs::kNoPrinterUsesListedDriver,
       dcs::kNoPrinterUsesListedDriver},
      // A name of 64 characters ends the list before the driver after it.
      {"overlong name first", true, {std::u16string(64, u'x'), qc}, true, dcs::kStateUnreadable,
       dcs::kNoPrinterUsesListedDriver},
      {"63-character name first", true, {std::u16string(63, u'x'), qc}, true, dcs::kSharedPrinterUsesListedDriver,
       dcs::kSharedPrinterUsesListedDriver},
  };
  for (const auto& c : cases) {
    // The rows share one machine, so a row without a list must remove what an earlier row may have
    // written.
    if (c.list)
      WriteList(c.drivers);
    else
      RemoveList();
    Share(qc, c.shared);
    EXPECT_EQ(dcs::RegisteredDriverState(), c.nt) << c.what;
    EXPECT_EQ(dcs::RegisteredDriverState9x(), c.win9x) << c.what;
  }
}

// A fixture of its own on FreshMachine, since the test needs a machine without printers.
class EmptyMachine : public zdtest::FreshMachine {};

TEST_F(EmptyMachine, NoPrintersAtAllIsNoPrinterUsingAListedDriver) {
  EXPECT_EQ(dcs::RegisteredDriverState(), static_cast<DWORD>(dcs::kNoPrinterUsesListedDriver));
}

TEST_F(LoaderMachine, The9xRegistrationAddsTheDriverAndChecksForASharedPrinter) {
  RemoveList();
  EXPECT_FALSE(dcs::RegisterAndCheckDriverList9x(nullptr));  // no key
  EXPECT_FALSE(dcs::RegisterAndCheckDriverList9x("VEK CL4100 QC"));  // not shared yet, but now listed
  Share(u"VEK CL4100 QC", true);
  // Null names no driver to add, so TRUE here shows that the call before did list the driver
  // although it returned FALSE.
  EXPECT_TRUE(dcs::RegisterAndCheckDriverList9x(nullptr));
  EXPECT_EQ(dcs::RegisteredDriverState(), static_cast<DWORD>(dcs::kSharedPrinterUsesListedDriver));
  // The printer is still shared at this point, so the state changes only because the list is gone,
  // as in the table's first row.
  EXPECT_TRUE(dcs::RemoveRunServicesValueAndList());
  EXPECT_EQ(dcs::RegisteredDriverState(), static_cast<DWORD>(dcs::kNoPrinterUsesListedDriver));  // no list
}

}  // namespace
