// The test printer's scenario files and PJL engine, and its command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tools/zdprinter/printer_model.h"

namespace {

using zdprinter::PjlEngine;
using zdprinter::PrinterState;
using zdprinter::Scenario;

// Tests the simulated printer from its input text to its exit status. A scenario text is parsed
// into a Scenario, whose timed entries StateAt turns into the printer's state at a given
// millisecond. A PjlEngine is built from a Scenario; Feed hands it request bytes with the state of
// that moment, StateChanged tells it of a new state, and TakeOutput hands over and empties the
// replies gathered so far. The last test runs the built program and looks only at whether it
// succeeds.
const std::string kUel = "\x1b%-12345X";

TEST(ZdprinterScenario, ReadsStatesAnswersAndBehaviour) {
  Scenario sc;
  std::string error;
  ASSERT_TRUE(zdprinter::ParseScenario("# a printer\n"
                                       "device-id MFG:VEK;CMD:PJL;\n"
                                       "memory 0x40000\n"
                                       "dinquire VEKXFERADJUSTDCS 1.00,0.98\n"
                                       "at 0 warming-up\n"
                                       "at 1500 ready\n"
                                       "at 3000 paper-out 10006   # with a secondary code\n"
                                       "read-delay 20\n"
                                       "drop-after 100\n",
                                       sc, error))
      << error;
  EXPECT_EQ(sc.deviceId, "MFG:VEK;CMD:PJL;");
  EXPECT_EQ(sc.memory, 0x40000u);
  EXPECT_EQ(sc.dinquire["VEKXFERADJUSTDCS"], "1.00,0.98");
  EXPECT_EQ(sc.readDelayMs, 20u);
  EXPECT_EQ(sc.dropAfter, 100u);
  // An entry takes effect at its own millisecond: 1499 still gives warming-up (10003), 1500
  // already gives ready (10001).
  EXPECT_EQ(zdprinter::StateAt(sc, 1499).code, 10003u);
  EXPECT_EQ(zdprinter::StateAt(sc, 1500).code, 10001u);
  // The last entry holds without end, so 99999 still gives the paper-out of 3000, with its
  // secondary code.
  PrinterState late = zdprinter::StateAt(sc, 99999);
  EXPECT_EQ(late.code, 47000u);
  EXPECT_EQ(late.secondary, 10006u);

  // One fault a text: an unknown state, times that go back, a memory size that is no number, an
  // unknown keyword, a chunk of zero, an unacceptable secondary code, a name without its value.
  const char* bad[] = {"at 0 exploded\n", "at 100 ready\nat 50 busy\n", "memory lots\n", "frobnicate\n",
                       "read-chunk 0\n", "at 0 ready 123\n", "inquire ONLYNAME\n"};
  for (const char* text : bad) {
    Scenario s;
    EXPECT_FALSE(zdprinter::ParseScenario(text, s, error)) << text;
    EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
  }

  // The state lines of --state-file: a state and an optional secondary code.
  PrinterState told;
  // A carriage return at the end and blanks at the start are tolerated. The same variable is
  // filled twice, so the 0 expected after "offline" shows that the 10006 of the jam does not
  // linger.
  ASSERT_TRUE(zdprinter::ParseStateLine("jam 10006\r", told));
  EXPECT_EQ(told.code, 40051u);
  EXPECT_EQ(told.secondary, 10006u);
  ASSERT_TRUE(zdprinter::ParseStateLine("  offline", told));
  EXPECT_FALSE(told.online);
  EXPECT_EQ(told.secondary, 0u);
  for (const char* text : {"", "exploded", "ready 123", "ready 10001 10002", "paper-out x"})
    EXPECT_FALSE(zdprinter::ParseStateLine(text, told)) << text;
}

TEST(ZdprinterPjl, AnswersRequestsAndSkipsPageData) {
  Scenario sc;
  sc.inquire["PAGES"] = "17";
  sc.dinquire["VEKXFERADJUSTDCS"] = "1.00,0.98";
  PrinterState now;
  zdprinter::NamedState("offline", now);
  PjlEngine engine(sc);
  // ENTER LANGUAGE ends the PJL part: what follows, INFO ID included, counts as page data until
  // the next UEL. The UEL is 9 bytes long, so pieces of 7 bytes split each one and the engine must
  // keep its place between calls.
  std::string job = kUel + "@PJL INFO STATUS\r\n@PJL ECHO hello 1\r\n@PJL INQUIRE PAGES\r\n" +
                    "@PJL DINQUIRE VEKXFERADJUSTDCS\r\n@PJL INFO CONFIG\r\n@PJL INFO MEMORY\r\n" +
                    "@PJL ENTER LANGUAGE=QUELMC\r\n\n@PJL INFO ID\r\n" + kUel + "@PJL INQUIRE NOTHING\r\n" + kUel;
  // Fed in pieces, as a socket brings it.
  for (size_t i = 0; i < job.size(); i += 7) engine.Feed(job.data() + i, std::min<size_t>(7, job.size() - i), now);
  std::string out = engine.TakeOutput();
  // Each reply repeats its request line and ends in a form feed. The scenario sets no memory, so
  // the default of 262144 shows in CONFIG, while INFO MEMORY reports three quarters of it: 196608.
  // A variable the scenario lacks is answered with a question mark.
  EXPECT_EQ(out,
            "@PJL INFO STATUS\r\nCODE=10002\r\nDISPLAY=\"OFFLINE\"\r\nONLINE=FALSE\r\n\f"
            "@PJL ECHO hello 1\r\n\f"
            "@PJL INQUIRE PAGES\r\n17\r\n\f"
            "@PJL DINQUIRE VEKXFERADJUSTDCS\r\n1.00,0.98\r\n\f"
            "@PJL INFO CONFIG\r\nIN TRAYS [1 ENUMERATED]\r\n\tINTRAY1\r\nLANGUAGES [2 ENUMERATED]\r\n\tPJL\r\n"
            "\tQUELM-C\r\nMEMORY=262144\r\n\f"
            "@PJL INFO MEMORY\r\nTOTAL=196608\r\nLARGEST=196608\r\n\f"
            "@PJL INQUIRE NOTHING\r\n?\r\n\f");  // INFO ID was page data
  EXPECT_EQ(engine.TakeOutput(), "");
}

TEST(ZdprinterPjl, UnsolicitedStatusFollowsStateChanges) {
  Scenario sc;
  PrinterState ready, jam;
  zdprinter::NamedState("ready", ready);
  zdprinter::NamedState("jam", jam);
  jam.secondary = 10006;
  PjlEngine plain(sc), extended(sc);
  std::string on = kUel + "@PJL USTATUS DEVICE=ON\n" + kUel, vek = kUel + "@PJL USTATUS VEKDEVICE=ON\n" + kUel;
  // Feed also tells the engine the state, ready, so the StateChanged(ready) below is no change.
  // Switching USTATUS on gives no reply of its own.
  plain.Feed(on.data(), on.size(), ready);
  extended.Feed(vek.data(), vek.size(), ready);
  plain.StateChanged(ready);  // no change yet
  EXPECT_EQ(plain.TakeOutput(), "");
  plain.StateChanged(jam);
  extended.StateChanged(jam);
  // The plain form leaves out the secondary code; only the VEKDEVICE form carries it, as CODE2.
  EXPECT_EQ(plain.TakeOutput(), "@PJL USTATUS DEVICE\r\nCODE=40051\r\nDISPLAY=\"PAPER JAM\"\r\nONLINE=TRUE\r\n\f");
  EXPECT_EQ(extended.TakeOutput(),
            "@PJL USTATUS VEKDEVICE\r\nCODE=40051\r\nDISPLAY=\"PAPER JAM\"\r\nCODE2=10006\r\nONLINE=TRUE\r\n\f");
  // The same state told twice is reported once.
  plain.StateChanged(jam);
  EXPECT_EQ(plain.TakeOutput(), "");
  // Without USTATUS nothing comes unasked; a silent printer answers nothing.
  PjlEngine quiet(sc);
  quiet.StateChanged(jam);
  EXPECT_EQ(quiet.TakeOutput(), "");
  Scenario silent;
  silent.silent = true;
  PjlEngine mute(silent);
  std::string ask = kUel + "@PJL INFO STATUS\r\n";
  mute.Feed(ask.data(), ask.size(), ready);
  EXPECT_EQ(mute.TakeOutput(), "");
}

TEST(ZdprinterTool, HelpAndBadOptions) {
  std::string bin = std::string(ZD_BIN_DIR) + "/zdprinter";
  EXPECT_EQ(system((bin + " --help >/dev/null").c_str()), 0);
  EXPECT_NE(system((bin + " --jobs /tmp/x >/dev/null 2>&1").c_str()), 0);  // nowhere to listen
  EXPECT_NE(system((bin + " --bogus >/dev/null 2>&1").c_str()), 0);
}

}  // namespace
