// The job inspector's T.85 decoder: every plane of the fixture pages
// decodes to the bits jbgtopbm (jbigkit-bin) reads from the same stream,
// streams of jbigkit's encoder with the other options a header may give
// decode to the plane encoded, and damaged streams are refused with what is
// wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/job_files.h"
#include "tools/zdjob/t85_decoder.h"

namespace {

namespace fs = std::filesystem;
using namespace zdtest;

// Runs the decoder over streams held in memory and compares the collected rows with bitmaps that
// jbigkit's command line tools write. Decode is the shared path: it reads the 20-byte header,
// feeds the rest to the decoder and gathers rows, size and error text in this struct. The fixture
// gives each test a temporary directory for the tools' output. The first two tests compare bits,
// while the last one damages a stream that decodes and looks for a phrase in the error.
struct Decoded {
  bool ok = false;
  std::string error;
  std::string bits;
  uint32_t width = 0, height = 0;
};

// A stream shorter than the header comes back with ok false and no error text. After a failure
// further in, bits keeps the rows delivered so far.
Decoded Decode(const std::string& bie) {
  Decoded out;
  zdjob::T85Header header;
  if (bie.size() < 20 || !zdjob::ReadT85Header(reinterpret_cast<const uint8_t*>(bie.data()), header, out.error))
    return out;
  out.width = header.width;
  out.height = header.height;
  // Rows are packed eight pixels to the byte and rounded up: a width of 9 takes 2 bytes.
  const size_t rowBytes = (header.width + 7) / 8;
  out.ok = zdjob::DecodeT85(
      header, reinterpret_cast<const uint8_t*>(bie.data()) + 20, bie.size() - 20,
      [&out, rowBytes](uint32_t y, const uint8_t* row) {
        // Rows must arrive from the top without gaps. With 100 bytes a row, row 3 is expected when
        // 300 bytes are there; otherwise the marker text spoils the later comparison.
        if (y * rowBytes != out.bits.size()) out.bits += "<out of order>";
        out.bits.append(reinterpret_cast<const char*>(row), rowBytes);
      },
      out.error);
  return out;
}

class T85Decoder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zdt85.XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

// Combined with the inks these give the twelve fixture names, such as report-text-cyan.
const char* const kPlanes[] = {"report-text", "shapes-paths", "gradient-image"};
const char* const kInks[] = {"cyan", "magenta", "yellow", "black"};

TEST_F(T85Decoder, EveryFixturePlaneDecodesAsJbgtopbmReadsIt) {
  for (const char* page : kPlanes)
    for (const char* ink : kInks) {
      const std::string name = std::string(page) + "-" + ink;
      SCOPED_TRACE(name);
      const std::string path = std::string(ZD_SOURCE_DIR) + "/tests/outside/fixtures/planes/" + name + ".jbg";
      ASSERT_EQ(RunCommand("jbgtopbm " + path + " " + dir_ + "/p.pbm"), 0) << "jbgtopbm (jbigkit-bin) is needed";
      Pbm peer;
      ASSERT_TRUE(ReadPbm(dir_ + "/p.pbm", peer));
      const Decoded ours = Decode(ReadWholeFile(path));
      ASSERT_TRUE(ours.ok) << ours.error;
      EXPECT_EQ(ours.width, peer.width);
      EXPECT_EQ(ours.height, peer.height);
      // Comparing inside EXPECT_TRUE keeps a failure from printing two whole planes of binary
      // data.
      EXPECT_TRUE(ours.bits == peer.bits) << "the bits differ";
    }
}

// jbigkit's encoder on fixture planes with the options the driver does not
// use: the three-line template, no typical prediction, the adaptive pixel
// moved inside a stripe (its default), a comment.
TEST_F(T85Decoder, JbigkitsOtherOptionsDecodeToThePlaneEncoded) {
  // The -p value is a sum of option bits: 8 is typical prediction and 64 the two-line template, so
  // 72 is both and 0 neither.
  const char* const options[] = {"-p 8 -m 16", "-p 0 -m 127", "-p 64 -m 16", "-p 72 -m 127 -C note",
                                 "-p 72 -m 16 -c"};
  for (const char* plane : {"gradient-image-yellow", "shapes-paths-black", "report-text-cyan"}) {
    const std::string path = std::string(ZD_SOURCE_DIR) + "/tests/outside/fixtures/planes/" + plane + ".jbg";
    // The fixture is unpacked first, so each set of options encodes the same source bitmap.
    ASSERT_EQ(RunCommand("jbgtopbm " + path + " " + dir_ + "/in.pbm"), 0);
    Pbm source;
    ASSERT_TRUE(ReadPbm(dir_ + "/in.pbm", source));
    for (const char* o : options) {
      SCOPED_TRACE(std::string(plane) + " " + o);
      ASSERT_EQ(RunCommand(std::string("pbmtojbg -q -s 256 -o 0 ") + o + " " + dir_ + "/in.pbm " + dir_ + "/out.jbg"), 0);
      const Decoded ours = Decode(ReadWholeFile(dir_ + "/out.jbg"));
      ASSERT_TRUE(ours.ok) << ours.error;
      EXPECT_TRUE(ours.bits == source.bits) << "the bits differ";
    }
  }
}

TEST_F(T85Decoder, DamagedStreamsAreRefusedWithWhatIsWrong) {
  const std::string sound = ReadWholeFile(std::string(ZD_SOURCE_DIR) + "/tests/outside/fixtures/planes/shapes-paths-black.jbg");
  ASSERT_GT(sound.size(), 100u);
  // The undamaged stream has to decode; otherwise the refusals below would prove nothing.
  ASSERT_TRUE(Decode(sound).ok);
  // Cutting after the 20 header bytes lets a case insert a marker segment ahead of the first
  // stripe's data.
  std::string header = sound.substr(0, 20), data = sound.substr(20);
  // Takes the string by value, so sound stays intact and calls can be nested to change several
  // bytes.
  auto withByte = [](std::string s, size_t at, char v) {
    s[at] = v;
    return s;
  };
  struct Case {
    const char* name;
    std::string bie;
    const char* text;
  };
  // The inserted segments hold zero bytes, so their lengths are given explicitly; a plain literal
  // would end at the first zero. Numbers are big-endian: the comment claims 00 10 00 00, or
  // 1,048,576 bytes, and the new height 00 00 01 00 is 256. A move has four bytes of line, then
  // one across and one down, so 7F 00 asks for 127, 0.
  const Case cases[] = {
      {"CutShort", sound.substr(0, sound.size() / 2), "the data end before the header's"},
      {"EndMarkerMissing", sound.substr(0, sound.size() - 2), "the data end before the header's"},
      {"MoreAfterTheLastStripe", sound + "xyz", "the data go on for 3 bytes"},
      {"Abort", header + std::string("\xFF\x04", 2) + data, "aborted"},
      {"UnknownMarker", header + std::string("\xFF\x09", 2) + data, "unknown kind (0x09)"},
      {"CommentPastTheEnd", header + std::string("\xFF\x07\x00\x10\x00\x00", 6) + data, "runs past the end"},
      {"MoveBeyondMx", header + std::string("\xFF\x06\0\0\0\0\x7F\0", 8) + data, "adaptive pixel move to 127"},
      {"MoveDown", header + std::string("\xFF\x06\0\0\0\0\x05\x01", 8) + data, "adaptive pixel move to 5, 1"},
      {"MoveBeyondTheStripe", header + std::string("\xFF\x06\0\0\x01\0\x05\0", 8) + data, "adaptive pixel move"},
      {"NewHeight", header + std::string("\xFF\x05\0\0\x01\0", 6) + data, "change the image to"},
      {"TwoPlanes", withByte(sound, 2, 2), "not one plane without layers"},
      {"NoWidth", withByte(withByte(withByte(withByte(sound, 4, 0), 5, 0), 6, 0), 7, 0), "0 x"},
      {"ShiftDown", withByte(sound, 17, 1), "across and 1 down"},
      {"UnknownOption", withByte(sound, 19, char(0xC8)), "options 0xC8"},
      {"NoData", header, "the data end before the header's"},
  };
  // EXPECT instead of ASSERT lets the remaining cases run after one fails, and c.name tells which
  // it was.
  for (const Case& c : cases) {
    const Decoded got = Decode(c.bie);
    EXPECT_FALSE(got.ok) << c.name;
    EXPECT_NE(got.error.find(c.text), std::string::npos) << c.name << ": " << got.error;
  }
}

}  // namespace
