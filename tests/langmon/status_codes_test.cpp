// The status code table: classification into spooler status bits and
// levels, and the choice of the reported code.
#include <gtest/gtest.h>

#include "langmon/monitor_records.h"
#include "langmon/status_codes.h"

namespace {

// One row of the table: code and online go into ClassifyStatusCode, and the other three fields are
// what must come out.
struct ClassCase {
  DWORD code;
  // Only the value 1 gives the online result for manual feed: 41100 is a warning with 1 and an
  // alarm with 0, and 41150 with 2 is an alarm as well.
  DWORD online;
  DWORD bits;
  DWORD level;
  // FALSE does not mean an empty result. The unlisted code 11600 still gets a warning without bits
  // when online is 1, and an alarm with the not-available bit when it is 0.
  BOOL known;
};

// Several rows sit on the edges of a range, so a shifted limit shows up: 11000 and 11599 are known
// background warnings, while 11600, one past the end, is unknown.
TEST(StatusCodes, ClassifyGivesTheTablesBitsAndLevels) {
  const ClassCase cases[] = {
      {10001, 1, 0, STATUS_LV_NORMAL, TRUE},
      {10002, 0, PRINTER_STATUS_OFFLINE, STATUS_LV_NORMAL, TRUE},
      {10003, 1, PRINTER_STATUS_WARMING_UP, STATUS_LV_NORMAL, TRUE},
      {10006, 1, PRINTER_STATUS_TONER_LOW, STATUS_LV_NORMAL, TRUE},
      {10094, 1, PRINTER_STATUS_POWER_SAVE, STATUS_LV_NORMAL, TRUE},
      {10974, 1, PRINTER_STATUS_PRINTING, STATUS_LV_NORMAL, TRUE},
      // The normal group is tried first: 30993 is also an error single.
      {30993, 0, PRINTER_STATUS_PROCESSING, STATUS_LV_NORMAL, TRUE},
      {10081, 1, PRINTER_STATUS_TONER_LOW, STATUS_LV_WARNING_NEARLIFE, TRUE},
      {10084, 1, PRINTER_STATUS_TONER_LOW, STATUS_LV_WARNING_NEARLIFE, TRUE},
      {10924, 1, PRINTER_STATUS_NO_TONER, STATUS_LV_WARNING_LIFE, TRUE},
      {10969, 1, PRINTER_STATUS_USER_INTERVENTION, STATUS_LV_WARNING_LIFE, TRUE},
      {10050, 1, PRINTER_STATUS_USER_INTERVENTION, STATUS_LV_WARNING_CHECK, TRUE},
      {11000, 1, 0, STATUS_LV_WARNING_BG, TRUE},
      {11599, 0, 0, STATUS_LV_WARNING_BG, TRUE},
      {32027, 1, 0, STATUS_LV_WARNING, TRUE},
      {40090, 1, PRINTER_STATUS_NOT_AVAILABLE, STATUS_LV_WARNING, TRUE},
      {40076, 1, PRINTER_STATUS_DOOR_OPEN, STATUS_LV_WARNING_CHECK, TRUE},
      {10075, 1, 0, STATUS_LV_WARNING_NEAR, TRUE},
      {10065, 1, PRINTER_STATUS_NO_TONER, STATUS_LV_WARNING_LIFE, TRUE},
      // Manual feed: a warning online, an alarm otherwise.
      {41100, 1, PRINTER_STATUS_MANUAL_FEED, STATUS_LV_WARNING, TRUE},
      {41199, 1, PRINTER_STATUS_MANUAL_FEED, STATUS_LV_WARNING, TRUE},
      {41100, 0, PRINTER_STATUS_MANUAL_FEED, STATUS_LV_ALARM, TRUE},
      {41150, 2, PRINTER_STATUS_MANUAL_FEED, STATUS_LV_ALARM, TRUE},
      {47000, 1, PRINTER_STATUS_PAPER_OUT, STATUS_LV_ALARM, TRUE},
      {48799, 1, PRINTER_STATUS_PAPER_OUT, STATUS_LV_ALARM, TRUE},
      {40051, 1, PRINTER_STATUS_PAPER_JAM, STATUS_LV_ALARM, TRUE},
      {40930, 1, PRINTER_STATUS_DOOR_OPEN, STATUS_LV_ALARM, TRUE},
      {30996, 1, PRINTER_STATUS_ERROR, STATUS_LV_ALARM, TRUE},
      {30097, 1, PRINTER_STATUS_OUT_OF_MEMORY, STATUS_LV_ALARM, TRUE},
      {46022, 1, PRINTER_STATUS_USER_INTERVENTION, STATUS_LV_ALARM, TRUE},
      {40057, 1, PRINTER_STATUS_NOT_AVAILABLE, STATUS_LV_FATAL_ERROR, TRUE},
      {40021, 0, PRINTER_STATUS_DOOR_OPEN, STATUS_LV_ALARM, TRUE},
      {40075, 1, PRINTER_STATUS_OUTPUT_BIN_FULL, STATUS_LV_ALARM, TRUE},
      {30034, 1, PRINTER_STATUS_PAPER_PROBLEM, STATUS_LV_ALARM, TRUE},
      {40818, 1, PRINTER_STATUS_NO_TONER, STATUS_LV_ALARM, TRUE},
      {40967, 1, PRINTER_STATUS_PROCESSING, STATUS_LV_ALARM, TRUE},
      // Unknown codes, code 0 and the monitor's pseudo codes.
      {11600, 1, 0, STATUS_LV_WARNING, FALSE},
      {11600, 0, PRINTER_STATUS_NOT_AVAILABLE, STATUS_LV_ALARM, FALSE},
      // Code 0 is no answer yet: no bits and no alarm, online or not.
      {0, 1, 0, STATUS_LV_NORMAL, FALSE},
      {0, 0, 0, STATUS_LV_NORMAL, FALSE},
      {CODE_REQUEST_FAILED, 0, PRINTER_STATUS_NOT_AVAILABLE, STATUS_LV_ALARM, FALSE},
      {CODE_NO_ANSWER, 0, PRINTER_STATUS_NOT_AVAILABLE, STATUS_LV_ALARM, FALSE},
      {CODE_STATUS_UNKNOWN, 1, 0, STATUS_LV_WARNING, FALSE},
  };
  for (const ClassCase& c : cases) {
    // Zeroed anew for each row, so that no row can pass on values left by the one before.
    StatusClass result{};
    BOOL known = ClassifyStatusCode(c.code, &result, c.online);
    // Compares with TRUE itself, so another nonzero return value would fail here.
    EXPECT_EQ(known, c.known) << c.code << " online " << c.online;
    // The code is handed back for unknown codes too, for example 11600.
    EXPECT_EQ(result.code, c.code) << c.code;
    EXPECT_EQ(result.statusBits, c.bits) << c.code << " online " << c.online;
    EXPECT_EQ(result.level, c.level) << c.code << " online " << c.online;
  }
}

TEST(StatusCodes, FindStatusCodeTriesRangesThenSinglesAndLeavesMissesAlone) {
  // Three different nonzero values, so that a miss which clears or overwrites the result is
  // noticed.
  StatusClass result{1, 2, 3};
  // 10001 belongs to the normal group, so a search of the error group must miss.
  EXPECT_FALSE(FindStatusCode(10001, ErrorCodeGroup.ranges, ErrorCodeGroup.singles, &result));
  EXPECT_EQ(result.code, 1u);
  EXPECT_EQ(result.statusBits, 2u);
  // 10969 is in a warning range and single with the same result.
  ASSERT_TRUE(FindStatusCode(10969, WarningCodeGroup.ranges, WarningCodeGroup.singles, &result));
  EXPECT_EQ(result.level, STATUS_LV_WARNING_LIFE);
  // A null range list skips the range search, so this hit can come from the singles alone.
  ASSERT_TRUE(FindStatusCode(10969, nullptr, WarningCodeGroup.singles, &result));
  EXPECT_EQ(result.level, STATUS_LV_WARNING_LIFE);
  // Code 0 ends every list and is never found.
  EXPECT_FALSE(FindStatusCode(0, WarningCodeGroup.ranges, WarningCodeGroup.singles, &result));
  // The end mark has to be tested before the comparison, otherwise 0 would match it.
  EXPECT_FALSE(FindStatusCode(0, nullptr, NormalCodeGroup.singles, &result));
}

// While online is 0, an error code wins from either position: 40021 is reported both as primary
// and as secondary. With online 1 the secondary 10001 is taken instead, and a secondary of 0 falls
// back to the primary.
TEST(StatusCodes, SelectReportedCodePrefersErrorsWhileOffline) {
  struct Case {
    // 30993 wins over 10001 although it classifies as normal, because the choice goes by the error
    // group and not by the level. With no error code in the pair, 10002 and 10006 give the
    // secondary, even for online 2.
    DWORD primary, secondary, online, reported;
  } cases[] = {
      {40021, 10001, 0, 40021}, {10001, 40021, 0, 40021}, {40021, 10001, 1, 10001},
      {40021, 0, 1, 40021},     {30993, 10001, 0, 30993}, {10002, 10006, 2, 10006},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SelectReportedCode(c.primary, c.secondary, c.online), c.reported)
        << c.primary << "/" << c.secondary << " online " << c.online;
}

}  // namespace
