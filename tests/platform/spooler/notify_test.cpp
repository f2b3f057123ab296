// Printer change notifications: what FindFirstPrinterChangeNotification
// needs and refuses.
#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/spooler/notify.h"
#include "platform/spooler/spooler.h"
#include "platform/system/sync_objects.h"
#include "tests/support/fresh_machine.h"

namespace {

using PrinterChangeNotification = zdtest::FreshMachine;

// Opens the print server itself by passing no printer name, which is enough of a handle to watch
// for changes.
TEST_F(PrinterChangeNotification, NeedsAPrinterHandleAndAFilter) {
  HANDLE server = nullptr;
  ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));
  HANDLE change = FindFirstPrinterChangeNotification(server, PRINTER_CHANGE_PRINTER, 0, nullptr);
  ASSERT_NE(change, INVALID_HANDLE_VALUE);
  // A wait of 0 only looks at the state: nothing has changed yet, so the object must not be
  // signalled.
  EXPECT_EQ(WaitForSingleObject(change, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(FindClosePrinterChangeNotification(change));
  // With neither a filter nor notify options there would be nothing to watch for.
  EXPECT_EQ(FindFirstPrinterChangeNotification(server, 0, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ClosePrinter(server);
  EXPECT_EQ(FindFirstPrinterChangeNotification(nullptr, PRINTER_CHANGE_PRINTER, 0, nullptr), INVALID_HANDLE_VALUE);
}

}  // namespace
