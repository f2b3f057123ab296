// GetSensorDensity's reply and the loader's endpoint name.
#include <gtest/gtest.h>

#include "dcsloader/dcsloader.h"
#include "platform/base/utf.h"
#include "tests/dcsloader/dcs_client.h"
#include "tests/dcsloader/loader_machine.h"

namespace {

using zdtest::LoaderMachine;

// Checks the bytes of a density reply for good, refused and overlong input, and the endpoint name
// built from a program path. Reply passes the chunk with its exact length, so a name without its
// NUL can be tried as well. Readings and shares belong to the fixture's machine and are set before
// a reply is asked for.
std::string Reply(const std::string& chunk, const std::u16string& library) {
  std::string path = platform::ToUtf8(library.c_str());
  return dcs::DensityReplyFor(chunk.data(), static_cast<unsigned long>(chunk.size()), path.c_str());
}

TEST_F(LoaderMachine, TheReplyCarriesTheLibrarysResultAndTextForThisMachinesPrinters) {
  std::u16string library = InstallOwnSensorLibrary();
  SetReading(u"VEK CL4100 QC", 0x21, "0123456789");
  Share(u"VEK CL4100 QC", true, u"QCSHARE");
  // A refusal gives result 0, while the printer without a reading gives 1, so the two empty texts
  // can be told apart.
  struct Case {
    const char* what;
    std::string chunk;
    uint32_t result;
    std::string text;
  } cases[] = {
      {"printer name", std::string("VEK CL4100 QC") + '\0', 0x21, "0123456789"},
      {"share name, other case", std::string("qcshare") + '\0', 0x21, "0123456789"},
      // Refused: the library is asked only about this machine's printers.
      {"unknown printer", std::string("\\\\other\\printer") + '\0', 0, ""},
      {"no NUL in the chunk", std::string("VEK CL4100 QC"), 0, ""},
      {"name of 512 characters", std::string(512, 'a') + '\0', 0, ""},
      {"printer without a reading", std::string("VEK CL6500 QC") + '\0', 1, ""},
  };
  for (const auto& c : cases) {
    std::string reply = Reply(c.chunk, library);
    // Four bytes of result, the text and its NUL: 15 bytes for the ten digits, 5 for an empty
    // text. The assertion stops the test before substr(4) could throw on a shorter reply.
    ASSERT_EQ(reply.size(), 4 + c.text.size() + 1) << c.what;
    EXPECT_EQ(zdtest::ReplyResult(reply), c.result) << c.what;
    EXPECT_EQ(reply.substr(4), c.text + '\0') << c.what;
  }
  // The library absent: result 0 and the NUL of an empty text.
  EXPECT_EQ(Reply(std::string("VEK CL4100 QC") + '\0', u"C:\\Windows\\NOSUCH.DLL"), std::string(5, '\0'));
}

TEST_F(LoaderMachine, ALibraryTextThatFillsItsBufferIsCutBeforeTheLastByte) {
  // Of the 512 characters 511 come back, which with the NUL make 512 bytes.
  SetReading(u"VEK CL4100 QC", 0x1, std::string(512, 'r'));
  std::string reply = Reply(std::string("VEK CL4100 QC") + '\0', InstallOwnSensorLibrary());
  ASSERT_EQ(reply.size(), 4u + 511u + 1u);
  EXPECT_EQ(reply.substr(4), std::string(511, 'r') + '\0');
}

TEST(LoaderEndpoint, TheEndpointIsThePipeOfTheProgramsBaseNameInThirtyTwoBytes) {
  char endpoint[32];
  ASSERT_TRUE(dcs::BuildPipeEndpoint("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDHKLDCS.EXE", endpoint));
  EXPECT_STREQ(endpoint, "\\pipe\\pipe_ZDHKLDCS");
  // The longest name that fits: 11 characters of prefix, 20 letters and the NUL fill the 32 bytes,
  // so the 21 letters below are refused. The dot in the folder's name must not be taken for the
  // extension's.
  ASSERT_TRUE(dcs::BuildPipeEndpoint("C:\\A\\B.C\\ABCDEFGHIJKLMNOPQRST.EXE", endpoint));
  EXPECT_STREQ(endpoint, "\\pipe\\pipe_ABCDEFGHIJKLMNOPQRST");
  EXPECT_FALSE(dcs::BuildPipeEndpoint("C:\\ABCDEFGHIJKLMNOPQRSTU.EXE", endpoint));
}

}  // namespace
