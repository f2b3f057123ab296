// The PJL job header, page settings, side switch and trailer as the printer
// receives them, the source and media mapping, and the formatters.
#include "render/pjl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>

#include "platform/base/devmode.h"
#include "platform/base/memory.h"
#include "render/spool_records.h"
#include "tests/render/spool_fixture.h"

namespace {

// The hex escape stops at the percent sign, which is no hex digit, so this is the ESC byte and
// eight characters, nine bytes in all.
const std::string kUel = "\x1b%-12345X";

// Tests put job texts straight into pdev_ and compare the bytes that come out. The texts set with
// Keep are global memory blocks held by pdev_, and this fixture releases them itself.
class PjlTest : public zdtest::SpoolMachine {
 protected:
  // Frees the texts before the base class tears down, while pdev_ can still be used to reach them.
  // The check covers a test that has no pdev_.
  void TearDown() override {
    if (pdev_) {
      for (JobText& text : pdev_->JobInfoTexts) Forget(text);
      Forget(pdev_->ProofJobName);
      Forget(pdev_->JobInfoCommand);
    }
    zdtest::SpoolMachine::TearDown();
  }
  // Keeps a text as the escapes do: the bytes and two zeros.
  static void Keep(JobText& text, const std::string& bytes) {
    // Dropping the old block first lets a test fill the same slot twice without a leak. GPTR
    // memory starts zeroed, so copying just the bytes leaves the two zeros at the end. Length
    // counts them too: "Budget" gives 8.
    Forget(text);
    text.Length = static_cast<DWORD>(bytes.size() + 2);
    text.Text = static_cast<BYTE*>(GlobalAlloc(GPTR, text.Length));
    memcpy(text.Text, bytes.data(), bytes.size());
  }
  // Resetting the whole struct after the free makes a second call harmless, and a slot that was
  // not filled is skipped.
  static void Forget(JobText& text) {
    if (text.Text) GlobalFree(text.Text);
    text = JobText{};
  }
  // Written() returns what the job has written so far, not just this header. A test that calls
  // Header several times must therefore look for a line that the earlier calls could not have
  // produced.
  std::string Header() {
    EXPECT_TRUE(WritePjlJobHeader(pdev_.get()));
    return Written();
  }
  // The page settings of a page from `source`, after the header.
  std::string Settings(LONG source, LONG media, WORD paper) {
    // Goes through the steps a page needs before its settings can be written: source and media
    // into the record, then the paper row, then the custom size mark. The closing 1 says that the
    // settings directly follow the header, so no reset is expected in front of them.
    PageSourceRecord record{};
    MapSourceAndMedia(source, media, pdev_->DevMode.Private.MpfIsManual, &record, pdev_.get());
    record.PaperRow = FindPjlPaperRow(paper);
    // The custom size mark is worked out here from the paper code, apart from the table lookup
    // above. Code 9 gives 0, while 256 and any code from 276 up give 1.
    record.CustomSize = (paper == 256 || paper == 263 || paper == 264 || paper >= 276) ? 1 : 0;
    EXPECT_TRUE(WritePjlPageSettings(pdev_.get(), &record, 1));
    return Written();
  }
  // A plain substring search. To tie a match to a whole line, the text searched for has to carry
  // the "@PJL" at the start and the line feed at the end.
  static bool Has(const std::string& all, const std::string& line) { return all.find(line) != std::string::npos; }
};

// The spool line needs the 0x40 in DetailFlags as well; the next test sets the same DeviceOption
// without it and gets no such line. With no job name given, a normal job is called "WindowsNT".
// The first line ends in CR LF, the others in a bare LF.
TEST_F(PjlTest, ANormalJobWithAHardDiskAsksForSpooling) {
  pdev_->DevMode.Private.DeviceOption = 0x2;
  pdev_->DevMode.Private.DetailFlags = 0x40;
  EXPECT_EQ(Header(), kUel + "@PJL\r\n@PJL VEKSPOOL MODE=ALL\n@PJL JOB NAME = \"WindowsNT\"\n"
                             "@PJL RDYMSG DISPLAY = \"\"\n");
}

TEST_F(PjlTest, ANormalJobWithoutTheDiskHasNoSpoolLine) {
  pdev_->DevMode.Private.DeviceOption = 0x2;
  EXPECT_EQ(Header(), kUel + "@PJL\r\n@PJL JOB NAME = \"WindowsNT\"\n@PJL RDYMSG DISPLAY = \"\"\n");
}

// Job type 2 selects VEKSECURE, and the PIN is padded with zeros, so 42 becomes 0042. The name
// comes from ProofJobName although this is not a proof job.
TEST_F(PjlTest, ASecureJobCarriesItsPinAsFourDigits) {
  pdev_->DevMode.Private.JobType = 2;
  pdev_->DevMode.Private.JobPin = 42;
  pdev_->DevMode.Private.JobTypeOption = 0x2;
  Keep(pdev_->ProofJobName, "Budget");
  EXPECT_EQ(Header(), kUel + "@PJL\r\n@PJL VEKSECURE PASSWORD=0042 PERMANENT=ONCE\n@PJL JOB NAME = \"Budget\"\n"
                             "@PJL RDYMSG DISPLAY = \"\"\n");
}

// The accepted range is 0 to 9999 for both job types that carry a PIN. A refused PIN must leave
// the output empty, so the check has to come before the first byte of the header is written.
TEST_F(PjlTest, APinOutsideFourDigitsIsRefusedAndNothingIsWritten) {
  for (WORD type : {1, 2}) {
    for (LONG pin : {-42, -1, 10000, 0x7FFFFFFF}) {
      pdev_->DevMode.Private.JobType = type;
      pdev_->DevMode.Private.JobPin = pin;
      // Clears the error left by the previous round, so that the value checked below must come
      // from this call.
      SetLastError(0);
      EXPECT_FALSE(WritePjlJobHeader(pdev_.get())) << type << " " << pin;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
      EXPECT_EQ(Written(), "") << pin;
    }
  }
  // JobType is still 2 from the last round of the loop, which is why the first accepted PIN, 0000,
  // is looked for on a VEKSECURE line. Both ends of the range are tried.
  pdev_->DevMode.Private.JobPin = 0;
  EXPECT_TRUE(Has(Header(), "@PJL VEKSECURE PASSWORD=0000 PERMANENT=ONCE\n"));
  pdev_->DevMode.Private.JobPin = 9999;
  pdev_->DevMode.Private.JobType = 1;
  EXPECT_TRUE(Has(Header(), "@PJL VEKPROOF PASSWORD=9999 PERMANENT=ONCE\n"));
}

// Option 0x4 turns PERMANENT to ON, where 0x2 gives ONCE. Without a name, a proof job gets an
// empty value and not the "WindowsNT" of a normal job.
TEST_F(PjlTest, AProofJobKeptStoredAndWithoutNameHasAnEmptyJobName) {
  pdev_->DevMode.Private.JobType = 1;
  pdev_->DevMode.Private.JobPin = 1234;
  pdev_->DevMode.Private.JobTypeOption = 0x4;
  std::string all = Header();
  EXPECT_TRUE(Has(all, "@PJL VEKPROOF PASSWORD=1234 PERMANENT=ON\n@PJL JOB NAME = \"\"\n")) << all;
}

struct AccountCase {
  // Also the suffix of the generated test name, so it must be unique within the suite and made of
  // letters and digits.
  const char* name;
  const char* id;     // nullptr: not given
  const char* user1;
  const char* user2;
  const char* job;
  const char* line;   // what follows the RDYMSG line
};
// GoogleTest finds this by argument lookup and prints the case name on a failure, in place of the
// raw bytes of the struct.
void PrintTo(const AccountCase& c, std::ostream* os) { *os << c.name; }

// PjlTest is already a test class, so just the parameter interface is added. TestWithParam would
// bring in a second Test base.
class AccountTest : public PjlTest, public ::testing::WithParamInterface<AccountCase> {};

TEST_P(AccountTest, TheAccountingLineHasItsPieces) {
  const AccountCase& c = GetParam();
  // The slots are not in the order of the output line: 0 is the first user, 1 the account id, 2
  // the job name and 3 the second user. A null member leaves its slot empty.
  if (c.user1) Keep(pdev_->JobInfoTexts[0], c.user1);
  if (c.id) Keep(pdev_->JobInfoTexts[1], c.id);
  if (c.job) Keep(pdev_->JobInfoTexts[2], c.job);
  if (c.user2) Keep(pdev_->JobInfoTexts[3], c.user2);
  std::string all = Header();
  std::string head = kUel + "@PJL\r\n@PJL JOB NAME = \"WindowsNT\"\n@PJL RDYMSG DISPLAY = \"\"\n";
  // This has to be fatal: if the output were shorter than the head, the substr below would throw
  // instead of reporting a mismatch.
  ASSERT_EQ(all.substr(0, head.size()), head);
  EXPECT_EQ(all.substr(head.size()), c.line);
}

// The first user wins over the second. The second user brings an empty JOBNAME along when no job
// name is given; the first user leaves JOBNAME out. A job name without id or user produces no
// line. Inside quotes, double quotes, CR, LF and ESC are dropped and blanks stay. The id is
// written bare, so blanks and tabs go as well: "1 2", a quote, a line feed, "@PJL", a tab and "3"
// become 12@PJL3.
INSTANTIATE_TEST_SUITE_P(
    Accounting, AccountTest,
    ::testing::Values(
        AccountCase{"AllThree", "77", "ann", nullptr, "report",
                    "@PJL VEKJOBACCOUNTJOB JOBACCOUNTID=77 USERID=\"ann\" JOBNAME=\"report\"\n"},
        AccountCase{"SecondUserAndIdWithoutJob", "77", nullptr, "bob", nullptr,
                    "@PJL VEKJOBACCOUNTJOB JOBACCOUNTID=77 USERID=\"bob\" JOBNAME=\"\"\n"},
        AccountCase{"FirstUserWithoutJob", nullptr, "ann", "bob", nullptr,
                    "@PJL VEKJOBACCOUNTJOB USERID=\"ann\"\n"},
        AccountCase{"IdOnly", "9", nullptr, nullptr, nullptr, "@PJL VEKJOBACCOUNTJOB JOBACCOUNTID=9\n"},
        AccountCase{"JobNameAloneWritesNothing", nullptr, nullptr, nullptr, "report", ""},
        // Texts from applications stay inside their values.
        AccountCase{"QuotesAndLineEndsInTheUser", nullptr, "a\"\n@PJL EOJ\x1b%-12345X", nullptr, "j\"\r\nx",
                    "@PJL VEKJOBACCOUNTJOB USERID=\"a@PJL EOJ%-12345X\" JOBNAME=\"jx\"\n"},
        AccountCase{"BlanksAndQuotesInTheBareId", "1 2\"\n@PJL\t3", "u", nullptr, nullptr,
                    "@PJL VEKJOBACCOUNTJOB JOBACCOUNTID=12@PJL3 USERID=\"u\"\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PjlTest, TextsEndAtTheirFirstZeroAndAreCapped) {
  // The explicit length of 10 keeps the bytes behind the embedded zero in the slot. They must not
  // show up in USERID, although Length covers them.
  Keep(pdev_->JobInfoTexts[0], std::string("ann\0\"\n@PJL", 10));
  Keep(pdev_->JobInfoTexts[1], std::string(500, '7'));
  std::string all = Header();
  EXPECT_TRUE(Has(all, "JOBACCOUNTID=" + std::string(kPjlAccountTextMax, '7') + " USERID=\"ann\"\n")) << all;
}

TEST_F(PjlTest, AuxiliaryTextsGoOutInEscapeOrderInsideTheirQuotes) {
  // The slots are filled as 8, 4, 6 on purpose: the lines must come out as 4, 6, 8, whatever the
  // order of setting. Slots left empty add no line.
  Keep(pdev_->JobInfoTexts[8], "LPT1:");
  Keep(pdev_->JobInfoTexts[4], "Plan \"Q3\"\n\x1b@PJL");
  Keep(pdev_->JobInfoTexts[6], "HOST");
  std::string all = Header();
  size_t at = all.find("@PJL VEKAUXJOBINFO");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(all.substr(at), "@PJL VEKAUXJOBINFO DATA=\"DocumentName=Plan Q3@PJL\"\n"
                            "@PJL VEKAUXJOBINFO DATA=\"ComputerName=HOST\"\n"
                            "@PJL VEKAUXJOBINFO DATA=\"PortName=LPT1:\"\n");
}

TEST_F(PjlTest, WithoutTheEscapesNameTheDevModesJobNameIsTaken) {
  pdev_->DevMode.Private.JobType = 2;
  pdev_->DevMode.Private.JobPin = 42;
  auto name = [&](const char16_t* text) {
    // Clearing the whole field first keeps the tail of a longer name, such as the 20 letters
    // below, from showing behind a shorter one.
    std::fill(std::begin(pdev_->DevMode.Private.JobName), std::end(pdev_->DevMode.Private.JobName), u'\0');
    for (int i = 0; text[i] && i < kJobNameChars; ++i) pdev_->DevMode.Private.JobName[i] = text[i];
  };
  name(u"Payroll");
  EXPECT_TRUE(Has(Header(), "@PJL JOB NAME = \"Payroll\"\n"));
  // Within the field's rules: 16 printable characters, up to a double
  // quote or any other character the field does not take.
  name(u"ABCDEFGHIJKLMNOPQRST");
  EXPECT_TRUE(Has(Header(), "@PJL JOB NAME = \"ABCDEFGHIJKLMNOP\"\n"));
  // The DEVMODE name is cut at the double quote, giving Q3. Texts from the escapes are treated
  // differently: there the quote is dropped and the rest is kept.
  name(u"Q3\"\n@PJL SET QTY=9");
  EXPECT_TRUE(Has(Header(), "@PJL JOB NAME = \"Q3\"\n"));
  name(u"Pay\u00E9");
  EXPECT_TRUE(Has(Header(), "@PJL JOB NAME = \"Pay\"\n"));
  // The escape's name comes first.
  name(u"Payroll");
  Keep(pdev_->ProofJobName, "Budget");
  EXPECT_TRUE(Has(Header(), "@PJL JOB NAME = \"Budget\"\n"));
}

TEST_F(PjlTest, TheProofJobNameCannotCloseItsValue) {
  pdev_->DevMode.Private.JobType = 1;
  // The quote and both line feeds disappear, so what looked like a second command stays as plain
  // characters within the one quoted value.
  Keep(pdev_->ProofJobName, "x\"\n@PJL SET COPIES=99\n");
  std::string all = Header();
  EXPECT_TRUE(Has(all, "@PJL JOB NAME = \"x@PJL SET COPIES=99\"\n")) << all;
}

TEST_F(PjlTest, TheJobInfoCommandGoesOutAsReceived) {
  Keep(pdev_->JobInfoCommand, "@PJL COMMENT x\n");
  // Takes off the two zeros that Keep counted. The command is sent by its Length and is not
  // filtered, so its own line feed arrives too. It is the last thing in the header, and its 15
  // bytes are compared at the very end.
  pdev_->JobInfoCommand.Length -= 2;
  std::string all = Header();
  EXPECT_EQ(all.substr(all.size() - 15), "@PJL COMMENT x\n");
}

// ------------------------------------------------------------ page settings

TEST_F(PjlTest, TheWholeSettingsBlockOfAPlainTray1Page) {
  pdev_->CopyCount = 1;
  // The block size line follows from these two values: 256 lines of 600 bytes are 153600, and the
  // expected number is 20 more, 153620.
  pdev_->BlockLines = 256;
  pdev_->BytesPerLine = 600;
  std::string all = Settings(1, 0, 9);
  EXPECT_EQ(all,
            "@PJL SET VEKCUPAPERSIZECHECK=DISABLE\n@PJL SET VEKPAPERSIZECHECK=DISABLE\n"
            "@PJL SET VEKAUTOTRAYSWITCH=OFF\n@PJL SET QTY=1\n@PJL SET COPIES=1\n"
            "@PJL SET VEKDRUMCLEANINGMODE=OFF\n@PJL SET RESOLUTION=600\n"
            "@PJL SET LPARM:PCL VEKPRINTMARGIN=INCH1D6\n@PJL SET MANUALFEED=OFF\n"
            "@PJL SET VEKTRAYSEQUENCE=PAPERFEEDTRAY\n@PJL SET VEKPAPERFEED=TRAY1\n@PJL SET PAPER=A4\n"
            "@PJL SET QUELMCEFFECTIVEBLOCKSIZE=153620\n@PJL ENTER LANGUAGE=QUELMC\n");
}

TEST_F(PjlTest, SettingsNotJustAfterTheHeaderStartWithAReset) {
  PageSourceRecord record{};
  // The 0 passed below means that the settings do not directly follow the header, so they open
  // their own PJL section. The 26 bytes compared are 9 for the escape sequence, 6 for "@PJL" with
  // CR LF and 11 for the reset line.
  MapSourceAndMedia(7, 0, 0, &record, pdev_.get());
  ASSERT_TRUE(WritePjlPageSettings(pdev_.get(), &record, 0));
  EXPECT_EQ(Written().substr(0, 26), kUel + "@PJL\r\n@PJL RESET\n");
}

struct CopyCase {
  const char* name;
  SHORT jobType;
  SHORT collate;
  DWORD copies;
  const char* lines;
};
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class CopiesTest : public PjlTest, public ::testing::WithParamInterface<CopyCase> {};

// Collated copies go into QTY and uncollated ones into COPIES, with the other held at 1. A proof
// job asks for one copy less, so three give QTY=2 even when not collated, but a single copy stays
// at 1 and does not fall to 0.
TEST_P(CopiesTest, QuantityAndCopiesFollowTheJob) {
  const CopyCase& c = GetParam();
  pdev_->DevMode.Private.JobType = c.jobType;
  pdev_->DevMode.Private.Collate = c.collate;
  pdev_->CopyCount = c.copies;
  EXPECT_TRUE(Has(Settings(7, 0, 9), c.lines));
}

INSTANTIATE_TEST_SUITE_P(Copies, CopiesTest,
                         ::testing::Values(CopyCase{"ProofOfThree", 1, 0, 3, "QTY=2\n@PJL SET COPIES=1\n"},
                                           CopyCase{"ProofOfOne", 1, 1, 1, "QTY=1\n@PJL SET COPIES=1\n"},
                                           CopyCase{"CollatedFive", 0, 1, 5, "QTY=5\n@PJL SET COPIES=1\n"},
                                           CopyCase{"UncollatedFive", 0, 0, 5, "QTY=1\n@PJL SET COPIES=5\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PjlTest, NoDuplexLineWithoutADuplexUnit) {
  // The job's bytes add up: each call's own settings are what it added.
  size_t seen = 0;
  // Writes one more settings block and returns just the part that was added, so a DUPLEX line from
  // an earlier step cannot satisfy or spoil a later check.
  auto next = [&]() {
    std::string all = Settings(7, 0, 9);
    std::string mine = all.substr(seen);
    seen = all.size();
    return mine;
  };
  // dmDuplex alone has no effect. Until DM_DUPLEX is set in dmFields, the line is left out
  // altogether, not written as OFF.
  pdev_->DevMode.Public.dmDuplex = 2;
  EXPECT_FALSE(Has(next(), "DUPLEX"));
  pdev_->DevMode.Public.dmFields |= DM_DUPLEX;
  EXPECT_TRUE(Has(next(), "@PJL SET DUPLEX=ON\n"));
  pdev_->DevMode.Public.dmDuplex = 3;
  EXPECT_TRUE(Has(next(), "@PJL SET DUPLEX=ON\n"));
  pdev_->DevMode.Public.dmDuplex = 1;
  std::string simplex = next();
  EXPECT_TRUE(Has(simplex, "@PJL SET DUPLEX=OFF\n"));
    // The driver's manual two-sided printing: the printer prints one side.
  pdev_->DevMode.Public.dmDuplex = 2;
  // dmDuplex is 2 again, which gave ON above. DuplexActive overrides it.
  pdev_->DevMode.Private.DuplexActive = 1;
  std::string manual = next();
  EXPECT_TRUE(Has(manual, "@PJL SET DUPLEX=OFF\n"));
  }

TEST_F(PjlTest, AManuallyFedCustomSizeFromTheFrontTray) {
  pdev_->DevMode.Private.MpfIsManual = 1;
  pdev_->DevMode.Private.FeedFlags = 0x1;
  pdev_->DevMode.Public.dmOrientation = 1;
  // DEVMODE sizes are in tenths of a millimetre, so 2100 by 2970 comes out as 210 by 297.
  pdev_->DevMode.Public.dmPaperWidth = 2100;
  pdev_->DevMode.Public.dmPaperLength = 2970;
  std::string mm = Settings(257, 0, 256);
  EXPECT_TRUE(Has(mm, "@PJL SET VEKPAPERSIZECHECK=ENABLE\n@PJL SET VEKCUPAPERSIZECHECK=DISABLE\n"));
  EXPECT_TRUE(Has(mm, "@PJL SET MANUALFEED=ON\n@PJL SET VEKTRAYSEQUENCE=PAPERFEEDTRAY\n"
                      "@PJL SET VEKPAPERFEED=FRONTTRAY\n"));
  EXPECT_TRUE(Has(mm, "@PJL SET VEKUNITOFMEASURE=MILLIMETER\n@PJL SET VEKXDIMENSIONMILLIMETER=210\n"
                      "@PJL SET VEKYDIMENSIONMILLIMETER=297\n@PJL SET PAPER=CUSTOM\n"))
      << mm;
  // In inches, 2970 is 11.69 and 2100 is 8.27, rounded to 11.7 and 8.3. Orientation 2 swaps the
  // sides, so the length becomes the X dimension.
  pdev_->CustomSizeUnit = 1;
  pdev_->DevMode.Public.dmOrientation = 2;
  std::string inch = Settings(4, 0, 263);
  EXPECT_TRUE(Has(inch, "@PJL SET VEKUNITOFMEASURE=INCH\n@PJL SET VEKXDIMENSIONINCH=11.7\n"
                        "@PJL SET VEKYDIMENSIONINCH=8.3\n@PJL SET PAPER=CUSTOM\n"))
      << inch;
}

// With automatic source there is no single tray to name, so the weight is repeated for trays 1 to
// 5. No media type line is written, yet the record still carries the media name, which is checked
// on a separate mapping below.
TEST_F(PjlTest, AutomaticSourceWithMediumWeightGoesToEveryInstalledTray) {
  pdev_->DevMode.Private.SourceOption = 0x102;
  std::string all = Settings(7, 3, 9);
  EXPECT_TRUE(Has(all, "@PJL SET VEKMEDIAINTRAY1=MEDIUM\n@PJL SET VEKMEDIAINTRAY2=MEDIUM\n"
                       "@PJL SET VEKMEDIAINTRAY3=MEDIUM\n@PJL SET VEKMEDIAINTRAY4=MEDIUM\n"
                       "@PJL SET VEKMEDIAINTRAY5=MEDIUM\n@PJL SET PAPER"))
      << all;
  EXPECT_FALSE(Has(all, "MEDIAINTRAY6"));
  EXPECT_FALSE(Has(all, "MEDIATYPEINTRAY"));
  PageSourceRecord record{};
  MapSourceAndMedia(7, 3, 0, &record, pdev_.get());
  ASSERT_NE(record.MediaName, nullptr);
  EXPECT_STREQ(record.MediaName, "Plain");
}

// The two tray numbers differ by design of the expected output: source 262 is TRAY5 on the paper
// feed line but INTRAY7 on the media lines. Do not derive one from the other.
TEST_F(PjlTest, MediaTypeAndWeightOfOneTray) {
  std::string all = Settings(262, 13, 9);
  EXPECT_TRUE(Has(all, "@PJL SET VEKPAPERFEED=TRAY5\n@PJL SET VEKMEDIAINTRAY7=MEDIUM\n"
                       "@PJL SET VEKMEDIATYPEINTRAY7=GLOSSY1\n"))
      << all;
}

TEST_F(PjlTest, A4TurnedIsTheLongEdgeName) {
  pdev_->CellTurn = 1;
  EXPECT_TRUE(Has(Settings(7, 0, 9), "@PJL SET PAPER=A4LONGEDGE\n"));
}

TEST_F(PjlTest, APaperMissingFromTheTableUsesTheFirstRow) {
  // A missing code returns row 0, the same as a hit on the first row, so a caller cannot tell the
  // two apart from the result.
  EXPECT_EQ(FindPjlPaperRow(999), 0u);
  EXPECT_EQ(FindPjlPaperRow(8), 23u) << "the first row of a repeated code wins";
  // 999 is above 276, so Settings also marks it as a custom size. The PAPER line still takes its
  // name from the row found, here A4.
  EXPECT_TRUE(Has(Settings(7, 0, 999), "@PJL SET PAPER=A4\n"));
}

TEST_F(PjlTest, ManualDuplexAndFastMonoLines) {
  pdev_->DevMode.Private.DuplexActive = 1;
  pdev_->DevMode.Private.ManualDuplexPageCount = 4;
  std::string all = Settings(7, 0, 9);
  EXPECT_TRUE(Has(all, "@PJL SET VEKMANUALDUPLEX=ON\n@PJL SET VEKNOTIFYPAPERSIDE=OFF\n"
                       "@PJL ENTER LANGUAGE=QUELMC\n"));
}

// Side 1 switches the notice ON and side 2 switches it OFF. Each call is complete in itself: it
// leaves the printer language with the escape sequence, sets the value and enters the language
// again.
TEST_F(PjlTest, TheSideSwitchAndTheTrailer) {
  WritePjlPaperSideSwitch(pdev_.get(), 1);
  WritePjlPaperSideSwitch(pdev_.get(), 2);
  EXPECT_EQ(Written(), kUel + "@PJL SET VEKNOTIFYPAPERSIDE=ON\n@PJL ENTER LANGUAGE=QUELMC\n" + kUel +
                           "@PJL SET VEKNOTIFYPAPERSIDE=OFF\n@PJL ENTER LANGUAGE=QUELMC\n");
}

TEST_F(PjlTest, TheTrailerNamesTheDocumentInsideItsQuotes) {
  std::u16string name(u"Q\"4\n@PJL RESET");
  // pdev_ gets a bare pointer into the local string, so it is set back to null before the string
  // goes out of scope.
  pdev_->DocumentName = name.data();
  ASSERT_TRUE(WritePjlJobTrailer(pdev_.get()));
  pdev_->DocumentName = nullptr;
  EXPECT_EQ(Spooled(), kUel + "@PJL\r\n@PJL EOJ NAME = \"End Q4@PJL RESET\"\n" + kUel);
}

// The blank after "End" is written even when no document name follows.
TEST_F(PjlTest, ATrailerWithoutDocumentNameEndsTheNameAfterEnd) {
  ASSERT_TRUE(WritePjlJobTrailer(pdev_.get()));
  EXPECT_EQ(Spooled(), kUel + "@PJL\r\n@PJL EOJ NAME = \"End \"\n" + kUel);
}

// ------------------------------------------------------------ source mapping

struct MapCase {
  const char* name;
  LONG source;
  LONG media;
  // The source code expected in the record, which can differ from the one passed in: 516 becomes
  // 7.
  LONG source2;
  const char* mediaName;
  // The type and weight texts carry their own line feed. A null here means that the record's
  // pointer must be null; an empty string would fail.
  const char* type;
  const char* weight;
};
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }
class MapTest : public ::testing::TestWithParam<MapCase> {};

// The fatal check needs a function returning void and leaves just this helper, so the other fields
// of the record are still compared.
void ExpectText(const char* got, const char* want, const char* what) {
  if (!want) {
    EXPECT_EQ(got, nullptr) << what;
  } else {
    ASSERT_NE(got, nullptr) << what;
    EXPECT_STREQ(got, want) << what;
  }
}

TEST_P(MapTest, SourceAndMediaGiveTheRecord) {
  const MapCase& c = GetParam();
  auto pdev = std::make_unique<RenderPdev>();
  PageSourceRecord record{};
  MapSourceAndMedia(c.source, c.media, 0, &record, pdev.get());
  EXPECT_EQ(record.SourceCode, c.source2);
  ExpectText(record.MediaName, c.mediaName, "media name");
  ExpectText(record.MediaTypeText, c.type, "type");
  ExpectText(record.MediaWeightText, c.weight, "weight");
}

// Sources 516 and 518 stand for a paper type, not a tray, and map to the automatic source 7. The
// source names the medium when media is 0 (Bond), but a given media wins: 518 with media 10 is
// Labels. 521 passes through unchanged here because its feature is not set up.
INSTANTIATE_TEST_SUITE_P(
    Mapping, MapTest,
    ::testing::Values(MapCase{"Tray1Plain", 1, 0, 1, nullptr, nullptr, nullptr},
                      MapCase{"Tray1Light", 1, 1, 1, "Plain", "PLAIN\n", "LIGHT\n"},
                      MapCase{"AutoMedium", 7, 3, 7, "Plain", nullptr, "MEDIUM\n"},
                      MapCase{"Tray2Transparency", 259, 7, 259, "Transparency", "TRANSPARENCY\n", nullptr},
                      MapCase{"PaperTypeBond", 516, 0, 7, "Bond", nullptr, nullptr},
                      MapCase{"PaperTypeCardStockHeavyLabels", 518, 10, 7, "Labels", "LABELS\n", "HEAVY\n"},
                      MapCase{"PaperType521WithoutFeature", 521, 0, 521, nullptr, nullptr, nullptr},
                      MapCase{"Glossy15", 4, 15, 4, "Glossy", "GLOSSY1\n", "HEAVY\n"},
                      MapCase{"Media6DropsTheType", 257, 6, 257, "Plain", nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ formatters

struct FormatCase {
  const char* name;
  // A plain function pointer, so the lambdas in the cases cannot capture. Their arguments have to
  // be written inside them.
  std::string (*run)(char* buffer, DWORD size);
  DWORD size;
  const char* expected;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, Formats) {
  const FormatCase& c = GetParam();
  char buffer[80];  // room beyond the largest size handed in, to see that nothing lands there
  memset(buffer, '#', sizeof buffer);
  std::string got = c.run(buffer, c.size);
  EXPECT_EQ(got, c.expected);
  EXPECT_EQ(buffer[c.size], '#') << "nothing past the buffer";
}

// The string is built from the returned length, not from a terminator, so a wrong count shows up
// as a wrong text.
#define FMT(...) [](char* b, DWORD s) { DWORD n = FormatString(b, s, __VA_ARGS__); return std::string(b, n); }
// This is not printf. A width pads with zeros (%3d of 5 is 005), %X and %x both give capitals with
// at least two digits, and an unknown letter prints as itself. %f takes a fixed-point number in
// 256ths: 0x180 is 384/256 = 1.5, and 1 is 0.0039, shown as 0.004. A size of 6 yields five
// characters, because one byte is kept back for the terminator; likewise 9999.9 in a size of 4
// becomes 999.
INSTANTIATE_TEST_SUITE_P(
    Formatting, FormatTest,
    ::testing::Values(
        FormatCase{"WidthThree", FMT("%3d", 5), 64, "005"},
        FormatCase{"PinFourDigits", FMT("%4d PERMANENT=%s", 7, "ON"), 64, "0007 PERMANENT=ON"},
        FormatCase{"Negative", FMT("%d/%l", -42, -7), 64, "-42/-7"},
        FormatCase{"Unsigned", FMT("%u", 4000000000u), 64, "4000000000"},
        FormatCase{"HexTwoDigits", FMT("%X %x", 5u, 0xABCu), 64, "05 ABC"},
        FormatCase{"CharAndBool", FMT("%c%b%b", 'z', 1, 0), 64, "ztruefalse"},
        FormatCase{"FixedHalf", FMT("%f", 0x180), 64, "1.5"},
        FormatCase{"FixedNegativeQuarter", FMT("%f", -0x40), 64, "-0.25"},
        FormatCase{"FixedWhole", FMT("%f", 0x300), 64, "3"},
        FormatCase{"FixedSmall", FMT("%f", 1), 64, "0.004"},
        FormatCase{"PercentOther", FMT("100%% %q"), 64, "100% q"},
        FormatCase{"PercentAtEnd", FMT("ab%"), 64, "ab"},
        FormatCase{"BoundedByBuffer", FMT("%s%d", "abcdefgh", 12345), 6, "abcde"},
        FormatCase{"TenthsA4Width", [](char* b, DWORD s) { return std::string(b, FormatTenths(b, s, 83)); }, 64,
                   "8.3"},
        FormatCase{"TenthsBelowTen", [](char* b, DWORD s) { return std::string(b, FormatTenths(b, s, 5)); }, 64,
                   "0.5"},
        FormatCase{"TenthsZero", [](char* b, DWORD s) { return std::string(b, FormatTenths(b, s, 0)); }, 64,
                   "0.0"},
        FormatCase{"TenthsLarge", [](char* b, DWORD s) { return std::string(b, FormatTenths(b, s, 1234)); }, 64,
                   "123.4"},
        FormatCase{"TenthsBounded", [](char* b, DWORD s) { return std::string(b, FormatTenths(b, s, 99999)); }, 4,
                   "999"}),
    [](const auto& info) { return std::string(info.param.name); });
#undef FMT

// With size 0 there is no room even for a terminator, so both formatters must return 0 without
// touching the first byte.
TEST(PjlFormat, AZeroSizeBufferIsLeftAlone) {
  char buffer[2] = {'#', '#'};
  EXPECT_EQ(FormatString(buffer, 0, "%d", 5), 0u);
  EXPECT_EQ(FormatTenths(buffer, 0, 5), 0u);
  EXPECT_EQ(buffer[0], '#');
}

}  // namespace
