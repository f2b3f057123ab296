// The printer's PJL answers: status blocks of every kind, damaged and split
// replies, the DINQUIRE answer and the memory answers. Each answer is parsed
// from an exact-size copy, so a read past its bytes is caught.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "langmon/pjl_answers.h"
#include "langmon/status_codes.h"

namespace {

// Checks the parsers of a printer's PJL answers on answers written out as strings, with no port
// behind them. Status answers go through Parse, which runs the report parser and then the code
// that applies reports, and gathers both results in one Parsed value for the tests to compare. The
// DINQUIRE and memory answers have small lambdas of their own that do the same for one value. The
// cases fix both what is accepted and what is refused: wrong digits, missing line ends, numbers
// too large and answers cut short.
struct Parsed {
  BOOL ok = FALSE;
  DWORD reports = 0, pages = 0;
  DWORD primary = 0, secondary = 0, online = 0;
  std::string display;
  std::vector<DWORD> further;  // of the last report
};

// The result mixes two sources. Display, online and further codes come from the last report in the
// list, while secondary can only come from ApplyStatusReports. Primary is set from the list first
// and then handed to ApplyStatusReports, which may replace it.
Parsed Parse(const std::string& text) {
  std::vector<char> copy(text.begin(), text.end());
  Parsed p;
  StatusReport* reports = nullptr;
  p.ok = ParsePjlStatus(copy.data(), static_cast<DWORD>(copy.size()), &reports, &p.reports, &p.pages);
  for (StatusReport* r = reports; r; r = r->next) {
    p.primary = r->first.code;
    p.display = r->first.display;
    p.online = r->online;
    // Cleared for each report, so codes of an earlier block cannot pass for those of the last one.
    p.further.clear();
    for (DWORD i = 0; i < r->furtherCount; ++i) p.further.push_back(r->further[i].code);
  }
  // The list belongs to the caller. By now the display text and the codes have been copied out, so
  // nothing in Parsed points into it.
  FreeStatusReports(reports);
  DWORD length = static_cast<DWORD>(copy.size());
  // A separate variable, so that p.online keeps the flag read from the report list.
  DWORD online = 0;
  ApplyStatusReports(nullptr, copy.data(), &length, &p.primary, &p.secondary, &online);
  return p;
}

// A std::string rather than a literal, so that + joins it to the literals in the tables below.
const std::string kFF = "\x0C";

// In the two-block case the answer yields two reports, but the codes are those of the second:
// 40021 and 10001, not 10006. The last case has ONLINE=TRUE without a line end, so that line is
// not counted and online stays 0, while the complete CODE line before it still gives 10001.
TEST(PjlAnswers, StatusBlocksGiveTheirCodesAndOnlineFlag) {
  struct Case {
    const char* name;
    std::string answer;
    DWORD reports, primary, secondary, online;
    const char* display;
  } cases[] = {
      {"info status ready", "@PJL INFO STATUS\r\nCODE=10001\r\nDISPLAY=\"READY\"\r\nONLINE=TRUE\r\n" + kFF, 1, 10001, 0,
       1, "READY"},
      {"ustatus paper out", "@PJL USTATUS DEVICE\r\nCODE=47000\r\nDISPLAY=\"PAPER OUT\"\r\nONLINE=TRUE\r\n" + kFF, 1,
       47000, 0, 1, "PAPER OUT"},
      {"offline", "@PJL INFO STATUS\r\nCODE=10002\r\nDISPLAY=\"OFFLINE\"\r\nONLINE=FALSE\r\n" + kFF, 1, 10002, 0, 0,
       "OFFLINE"},
      {"vekstatus with a secondary",
       "@PJL INFO VEKSTATUS\r\nCODE=40051\r\nDISPLAY=\"JAM\"\r\nCODE2=10006\r\nDISPLAY2=\"TONER LOW\"\r\n"
       "ONLINE=FALSE\r\n" + kFF,
       1, 40051, 10006, 0, "JAM"},
      {"timed report, blanks around the equals", "@PJL USTATUS TIMED\r\nCODE = 10023\r\nONLINE = TRUE\r\n" + kFF, 1,
       10023, 0, 1, ""},
      {"two blocks, the second counts",
       "@PJL USTATUS DEVICE\r\nCODE=10006\r\nONLINE=TRUE\r\n" + kFF +
           "@PJL INFO STATUS\r\nCODE=40021\r\nCODE2=10001\r\nONLINE=FALSE\r\n" + kFF,
       2, 40021, 10001, 0, ""},
      {"unknown keys and lines are skipped",
       "@PJL INFO STATUS\r\nFOO=BAR\r\nCODE=10001\r\nCOLOR=\"X\"\r\nONLINE=TRUE\r\nJUNK\r\n" + kFF, 1, 10001, 0, 1, ""},
      {"unknown @ line before the block", "@PJL ECHO HELLO\r\n@PJL INFO STATUS\r\nCODE=10003\r\n" + kFF, 1, 10003, 0,
       0, ""},
      {"no form feed: the block ends at the line without LF",
       "@PJL INFO STATUS\r\nCODE=10001\r\nONLINE=TRUE", 1, 10001, 0, 0, ""},
  };
  for (const auto& c : cases) {
    Parsed p = Parse(c.answer);
    EXPECT_TRUE(p.ok) << c.name;
    EXPECT_EQ(p.reports, c.reports) << c.name;
    EXPECT_EQ(p.primary, c.primary) << c.name;
    EXPECT_EQ(p.secondary, c.secondary) << c.name;
    EXPECT_EQ(p.online, c.online) << c.name;
    EXPECT_EQ(p.display, c.display) << c.name;
  }
}

// Several bodies hold a valid CODE=10001 beside the bad line, and still no report may come out:
// one bad line costs the whole block, not just itself.
TEST(PjlAnswers, DamagedBlocksAreDroppedWhole) {
  const char* head = "@PJL INFO STATUS\r\n";
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"four digits", "CODE=1000\r\nONLINE=TRUE\r\n"},
      {"six digits", "CODE=100011\r\nONLINE=TRUE\r\n"},
      {"huge number", "CODE=99999999999999999999\r\n"},
      {"letters", "CODE=10A01\r\n"},
      {"display without closing quote", "CODE=10001\r\nDISPLAY=\"READY\r\n"},
      {"empty display", "CODE=10001\r\nDISPLAY=\"\"\r\n"},
      {"display of another index", "CODE=10001\r\nDISPLAY2=\"X\"\r\n"},
      {"lines without CR", "CODE=10001\nONLINE=TRUE\n"},
      {"second first code", "CODE=10001\r\nCODE=10002\r\n"},
      {"second code without a first", "CODE2=10006\r\nCODE=10001\r\n"},
      {"online neither true nor false", "CODE=10001\r\nONLINE=MAYBE\r\n"},
      {"further code without five digits", "CODE=10001\r\nONLINE=TRUE\r\n123\r\n"},
  };
  for (const auto& c : cases) {
    Parsed p = Parse(head + c.body + kFF);
    EXPECT_FALSE(p.ok) << c.name;
    EXPECT_EQ(p.reports, 0u) << c.name;
    // The other blocks of the answer still count.
    Parsed two = Parse(head + c.body + kFF + "@PJL USTATUS DEVICE\r\nCODE=10006\r\nONLINE=TRUE\r\n" + kFF);
    EXPECT_EQ(two.reports, 1u) << c.name;
    EXPECT_EQ(two.primary, 10006u) << c.name;
  }
  // None of these holds a code line, so none gives a report, not even the complete status header.
  // The message shows the size because the texts are blank or unprintable.
  for (const std::string& nothing : {std::string(), std::string(200, ' '), std::string("@"), std::string("@PJL"),
                                     std::string("@PJL INFO STATUS\r\n"), kFF + kFF + "@@@@\r\n"}) {
    Parsed p = Parse(nothing);
    EXPECT_FALSE(p.ok) << nothing.size();
  }
}

// Pages counts the PAGE blocks, not the number in them: PAGE=3 adds one, and the last block adds
// another with neither a PAGE line nor a form feed, giving 2. That trailing page block leaves the
// status codes alone, and the blank after 32001 is accepted.
TEST(PjlAnswers, FurtherCodesAfterOnlineAndPageLines) {
  Parsed p = Parse("@PJL USTATUS PAGE\r\nPAGE=3\r\n" + kFF +
                   "@PJL INFO VEKSTATUS\r\nCODE=10001\r\nONLINE=TRUE\r\n10081\r\n32001 \r\n11000\r\n" + kFF +
                   "@PJL USTATUS PAGE\r\n");
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.pages, 2u);
  EXPECT_EQ(p.primary, 10001u);
  EXPECT_EQ(p.secondary, 0u);  // further codes after ONLINE are no secondary
  EXPECT_EQ(p.further, (std::vector<DWORD>{10081, 32001, 11000}));
}

TEST(PjlAnswers, SplitReplyParsesOnceWhole) {
  const std::string whole = "@PJL INFO STATUS\r\nCODE=47000\r\nDISPLAY=\"PAPER OUT\"\r\nONLINE=TRUE\r\n" + kFF;
  // Each cut leaves both pieces non-empty. A first piece may parse or not, but if it does, its
  // code must already be the right one.
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    Parsed first = Parse(whole.substr(0, cut));
    if (first.ok) {
      EXPECT_EQ(first.primary, 47000u) << cut;  // only once the code line is whole
    }
    EXPECT_EQ(Parse(whole.substr(0, cut) + whole.substr(cut)).primary, 47000u) << cut;
  }
  // The header line takes 18 bytes and CODE=47000 another 10, so 28 bytes hold all five digits but
  // not the CR LF. Digits alone are not enough, since more could follow.
  EXPECT_FALSE(Parse(whole.substr(0, 28)).ok);  // cut inside the code line
}

TEST(PjlAnswers, DinquireAnswerValue) {
  auto parse = [](const std::string& text, DWORD outSize, std::string& value) {
    std::vector<char> copy(text.begin(), text.end());
    char out[64] = {};
    DWORD length = 0;
    BOOL ok = ParseDinquireAnswer(nullptr, copy.data(), static_cast<DWORD>(copy.size()), out, outSize, &length);
    // A refused answer leaves value empty, and an accepted one is taken by its length, so the test
    // does not rely on a terminator in out.
    value.assign(out, ok ? length : 0);
    return ok;
  };
  const std::string echo = "@PJL DINQUIRE VEKXFERADJUSTDCS\r\n";
  std::string value;
  EXPECT_TRUE(parse(echo + "1.25,3 4.5\r\n" + kFF, 64, value));
  EXPECT_EQ(value, "1.25,3 4.5");
  // Text before the echo line is skipped, and two characters exactly fill an outSize of 2, so no
  // room is needed for a terminator.
  EXPECT_TRUE(parse("junk" + echo + "12\r\n", 2, value));
  EXPECT_EQ(value, "12");
  EXPECT_FALSE(parse(echo + "123\r\n", 2, value));   // longer than the buffer
  EXPECT_FALSE(parse(echo + "1.2\n", 64, value));    // LF without CR
  EXPECT_FALSE(parse(echo + "\r\n", 64, value));     // empty
  EXPECT_FALSE(parse(echo + "1x2\r\n", 64, value));  // another character
  EXPECT_FALSE(parse(echo + "12", 64, value));       // ends before its CR
  // The echo is 32 bytes long, so this one lacks just its LF.
  EXPECT_FALSE(parse(echo.substr(0, 31), 64, value));
}

// The parser returns the number itself or -1 for no usable value, in a type wide enough to keep
// 4294967295 apart from -1.
TEST(PjlAnswers, MemoryAnswers) {
  auto parse = [](const std::string& text, const char* echo, const char* key) {
    std::vector<char> copy(text.begin(), text.end());
    BOOL found = FALSE;
    return ParseMemoryAnswer(copy.data(), static_cast<DWORD>(copy.size()), echo, key, &found);
  };
  const char* config = "@PJL INFO CONFIG\r\n";
  const std::string c = config;
  // The key need not be on the line right after the echo; the trays line is passed over.
  EXPECT_EQ(parse(c + "IN TRAYS [1 ENUMERATED]\r\nMEMORY=262144\r\n" + kFF, config, "MEMORY="), 262144);
  // A key with no digits reads as 0, which differs from the -1 of a missing key.
  EXPECT_EQ(parse(c + "MEMORY=\r\n", config, "MEMORY="), 0);
  EXPECT_EQ(parse(c + "MEMORY=4294967295\r\n", config, "MEMORY="), 4294967295LL);
  EXPECT_EQ(parse(c + "MEMORY=4294967296\r\n", config, "MEMORY="), -1);  // more than 32 bits: refused
  // Too large for 64 bits as well, so a sum that wrapped round must not come back as a plausible
  // size.
  EXPECT_EQ(parse(c + "MEMORY=99999999999999999999999\r\n", config, "MEMORY="), -1);
  EXPECT_EQ(parse(c + "MEMORY=12 MB\r\n", config, "MEMORY="), -1);
  // The digits are good but the line end is missing, so the number may be incomplete.
  EXPECT_EQ(parse(c + "MEMORY=12", config, "MEMORY="), -1);
  EXPECT_EQ(parse(c + "NOTHING=1\r\n", config, "MEMORY="), -1);
  EXPECT_EQ(parse("MEMORY=12\r\n", config, "MEMORY="), -1);  // no echo line
  EXPECT_EQ(parse("@PJL INFO MEMORY\r\nTOTAL=196608\r\nLARGEST=100\r\n", "@PJL INFO MEMORY\r\n", "TOTAL="), 196608);
}

}  // namespace
