// Language detection from IEEE 1284 device IDs.
#include <gtest/gtest.h>

#include <string>

#include "langmon/device_id.h"
#include "langmon/monitor_records.h"

namespace {

// Checks how a device ID's command set becomes a mask of language bits. The table test runs each
// row through DetectLanguagesFromDeviceId and compares both the mask and the PJL answer. The
// second test calls ParseDeviceId directly on length limits, an embedded NUL and a null pointer.
struct Case {
  const char* name;
  std::string deviceId;
  DWORD languages;
};

TEST(DeviceId, CommandSetsGiveTheLanguageBits) {
  // Key and tokens are matched case-sensitively, with different results: an unknown key gives 0,
  // an unknown token adds LANG_OTHER. Only eight tokens count, so PJL in ninth place is lost.
  const Case cases[] = {
      {"pjl and quelm-c", "MFG:VEK;CMD:PJL,QUELM-C;MDL:VEK CL4100;", LANG_PJL | LANG_QUELMC},
      {"pclxl and pjl", "MFG:VEK;CMD:PCLXL,PJL;MDL:X;", LANG_PCLXL | LANG_PJL},
      {"pcl only", "MFG:VEK;CMD:PCL;", LANG_PCL},
      {"command set key", "COMMAND SET:PJL,POSTSCRIPT;MFG:VEK;", LANG_PJL | LANG_POSTSCRIPT},
      {"command set last", "MFG:VEK;MDL:X;CLS:PRINTER;CMD:QUELMC,PJL", LANG_QUELMC | LANG_PJL},
      {"lower-case pjl", "MFG:VEK;CMD:pjl,QUELMC;", LANG_OTHER | LANG_QUELMC},
      {"lower-case key", "MFG:VEK;cmd:PJL;", 0},
      {"blank before key", "MFG:VEK; CMD:PJL;", 0},
      {"prefix counts", "CMD:PJLX,ENHANCED PCL,HP ENHANCED PCL 5;", LANG_PJL | LANG_PCL},
      {"first command set only", "CMD:PCL;COMMAND SET:PJL;", LANG_PCL},
      {"every set", "CMD:ZDEL,QUELMWINDOWS,TQL3,SDL,ESCP,PCLXL,XYZ;",
       LANG_ZDEL | LANG_QUELMWINDOWS | LANG_TQL3 | LANG_SDL | LANG_ESCP | LANG_PCLXL | LANG_OTHER},
      {"eight tokens at most", "CMD:PCL,PCL,PCL,PCL,PCL,PCL,PCL,PCL,PJL;", LANG_PCL},
      {"pjl as eighth", "CMD:PCL,PCL,PCL,PCL,PCL,PCL,PCL,PJL,ESCP;", LANG_PCL | LANG_PJL},
      {"no colon", "garbage without pairs", 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    // A row that expects 0 passes only if the call really writes its output.
    DWORD languages = 0xDEAD;
    BOOL pjl = DetectLanguagesFromDeviceId(c.deviceId.data(), c.deviceId.size(), &languages);
    EXPECT_EQ(languages, c.languages) << c.name;
    EXPECT_EQ(pjl, (c.languages & LANG_PJL) ? TRUE : FALSE) << c.name;
  }
}

TEST(DeviceId, ParseStopsAtItsLengthAndAtANul) {
  std::string id = "CMD:PCL;";
  id += '\0';
  id += "COMMAND SET:PJL;";
  EXPECT_EQ(ParseDeviceId(id.data(), id.size()), LANG_PCL);
  // A device ID that fills its 1024 bytes without a NUL: the command set at
  // the end is cut at the buffer's end.
  std::string full(1024 - 7, 'X');
  // 4 + 1013 + 7 characters make exactly 1024, so the "L;" added below falls past the limit and
  // the token read is "PJ", an unknown one.
  full = "MFG:" + full.substr(4) + ";CMD:PJ";
  ASSERT_EQ(full.size(), 1024u);
  std::string longer = full + "L;";
  EXPECT_EQ(ParseDeviceId(longer.data(), longer.size()), LANG_OTHER);
  std::string atEnd = std::string(1010, 'A') + ";CMD:PJL";
  EXPECT_EQ(ParseDeviceId(atEnd.data(), atEnd.size()), 0u);  // the key begins with the A's
  // With its own colon the long first pair ends at the semicolon, so CMD is found; the 1012
  // characters stay under the limit.
  std::string pair = std::string("MFG:") + std::string(1000, 'A') + ";CMD:PJL";
  EXPECT_EQ(ParseDeviceId(pair.data(), pair.size()), LANG_PJL);
  EXPECT_EQ(ParseDeviceId(nullptr, 10), 0u);
}

}  // namespace
