// The SpoolBuffer, the binary records of the job stream and the page start
// and end steps, checked byte for byte in the job the spooler received.
#include "render/spool_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/devmode.h"
#include "render/pdev_lifecycle.h"
#include "tests/render/spool_fixture.h"

namespace {

using zdtest::Be32;
using zdtest::ReadBe32;

// These tests run the writers against a fresh RenderPdev with an open spooler job and compare the
// resulting bytes. Written() flushes the SpoolBuffer before it reads the job, while Spooled()
// reads what has already arrived. A check on buffered data or on flush timing therefore has to use
// Spooled(), and before any call of Written(). Both return the whole job so far, not the part
// added since the last call.
class SpoolRecordsTest : public zdtest::SpoolMachine {};

TEST_F(SpoolRecordsTest, AnAppendThatFillsTheBufferExactlyGoesOutAtOnce) {
  std::string data(4096, 'x');
  DWORD count = 0;
  ASSERT_TRUE(AppendToSpool(pdev_.get(), data.data(), 4096, &count));
  EXPECT_EQ(count, 4096u);
  // The 4096 bytes just fill the buffer, so it must be empty again without waiting for another
  // append. Spooled() is used below because the flush in Written() would hide a full buffer left
  // behind.
  EXPECT_EQ(pdev_->SpoolBuffer.Fill, 0u);
  EXPECT_EQ(pdev_->SpoolBuffer.WritePointer, pdev_->SpoolBuffer.Base);
  EXPECT_EQ(Spooled(), data);
}

TEST_F(SpoolRecordsTest, AnAppendLargerThanTheRoomSendsFullBuffersAndKeepsTheRest) {
  std::string head(100, 'a'), data(9000, 'b');
  DWORD count = 0;
  ASSERT_TRUE(AppendToSpool(pdev_.get(), head.data(), 100, &count));
  ASSERT_TRUE(AppendToSpool(pdev_.get(), data.data(), 9000, &count));
  // 100 + 9000 = 9100 bytes make two full buffers of 4096, which go out, and a rest of 908 that
  // stays as the fill. The first 4096 bytes mix both appends, so the order across the seam is
  // checked as well.
  EXPECT_EQ(Spooled().size(), 8192u);
  EXPECT_EQ(pdev_->SpoolBuffer.Fill, 9100u - 8192u);
  EXPECT_EQ(Written(), head + data);
}

TEST_F(SpoolRecordsTest, AnEmptyAppendWritesNothingAndCountsZero) {
  // The count starts at 77 so that the zero below must have been stored by the call. A null
  // pointer is accepted here because the length is zero; with length 3 it is refused.
  DWORD count = 77;
  EXPECT_TRUE(AppendToSpool(pdev_.get(), nullptr, 0, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(pdev_->SpoolBuffer.Fill, 0u);
  EXPECT_EQ(Written(), "");
  EXPECT_FALSE(AppendToSpool(pdev_.get(), nullptr, 3, &count)) << "bytes missing";
  EXPECT_FALSE(AppendToSpool(pdev_.get(), "abc", 3, nullptr)) << "count missing";
}

TEST_F(SpoolRecordsTest, AFailedWriteSetsTheWriteErrorBitAndLaterWritersFail) {
  std::string data(5000, 'z');
  DWORD count = 0;
  PlatformFailWritePrinter(1);
  // 5000 bytes exceed the 4096 of the buffer, so this append has to write to the spooler and meets
  // the failure armed above. A shorter append would just be buffered.
  EXPECT_FALSE(AppendToSpool(pdev_.get(), data.data(), 5000, &count));
  EXPECT_NE(pdev_->JobFlags & kJobWriteError, 0u);
  EXPECT_EQ(pdev_->SpoolBuffer.Fill, 4096u) << "the fill is kept, nothing is retried";
  pdev_->RasterWidth = 64;
  EXPECT_FALSE(WritePlaneHeader(pdev_.get(), kPlaneModeMono | 17, 16));
}

// ------------------------------------------------------------ raster codes

struct CodeCase {
  // Also serves as the suffix of the test name, so it must be unique in its suite and made of
  // letters, digits or underscores.
  const char* name;
  SHORT resolution;
  WORD flags;
  // The page start puts this code into the low bits of each plane header's mode word, as in
  // 0x4000000 | 33.
  int rasterCode;
  std::vector<int> planeCodes;  // cyan, magenta, yellow, black
  // Stands in the header of a page that sends black alone, where planeCodes[3] would stand on a
  // colour page: 16 against 20 at plain 600 dpi.
  int monoCode;
};
// GoogleTest finds this overload by argument lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class RasterCodeTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(RasterCodeTest, ResolutionAndFlagsChooseTheCodes) {
  const CodeCase& c = GetParam();
  auto pdev = std::make_unique<RenderPdev>();
  pdev->Resolution = c.resolution;
  pdev->RasterModeFlags = c.flags;
  RasterCodes codes = GetRasterCodes(pdev.get());
  EXPECT_EQ(codes.RasterCode, c.rasterCode);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(codes.PlaneCode[i], c.planeCodes[i]) << "plane " << i;
  EXPECT_EQ(codes.MonoPlaneCode, c.monoCode);
}

// The rows also pin the precedence of the flags. Two-bit together with doubled lines gives 49 like
// two-bit alone, and the doubled-lines flag at 300 dpi gives the same codes as no flag.
INSTANTIATE_TEST_SUITE_P(
    Codes, RasterCodeTest,
    ::testing::Values(CodeCase{"Plain300", 300, 0, 0, {13, 13, 16, 20}, 16},
                      CodeCase{"Doubled300", 300, kRasterDoubled300, 17, {13, 13, 16, 20}, 16},
                      CodeCase{"DoubledLinesFlagAt300DoesNotCount", 300, kRasterDoubledLines, 0, {13, 13, 16, 20}, 16},
                      CodeCase{"TwoBit600", 600, kRasterTwoBit, 49, {13, 13, 16, 20}, 12},
                      CodeCase{"TwoBitBeforeDoubledLines", 600, kRasterTwoBit | kRasterDoubledLines, 49,
                               {13, 13, 16, 20}, 12},
                      CodeCase{"DoubledLines600", 600, kRasterDoubledLines, 33, {20, 20, 12, 20}, 12},
                      CodeCase{"Plain600", 600, 0, 17, {13, 13, 16, 20}, 16},
                      CodeCase{"Plain1200", 1200, 0, 17, {13, 13, 16, 20}, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ page start

// The 52 bytes of a plane header as the printer reads them.
std::string PlaneHeaderBytes(uint32_t mode, uint32_t width, uint32_t height, uint8_t planeCode, uint8_t side) {
  // The first word is the size of the whole header: six words, four plane bytes, the word 20 and
  // then 20 more bytes make 24 + 4 + 4 + 20 = 52. Those last 20 bytes have the layout of the image
  // header that the encoder receives in JbigRoadTest.
  std::string s = Be32(52) + Be32(0) + Be32(16) + Be32(mode) + Be32(width) + Be32(0);
  // The braces build the string from single characters, zeros included. A plain string literal
  // would end at its first zero byte.
  s += std::string{static_cast<char>(planeCode), 0, static_cast<char>(side), 0};
  s += Be32(20) + std::string{0, 0, 1, 0} + Be32(width) + Be32(height) + Be32(256);
  s += std::string{16, 0, 0, 0x48};
  return s;
}

class PageStartTest : public SpoolRecordsTest {
 protected:
  void SetUp() override {
    SpoolRecordsTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so without this check
    // the lines below could use a null pdev_.
    if (HasFatalFailure()) return;
    pdev_->Resolution = 600;
    pdev_->RasterWidth = 4960;
    // 7016 lines rounded up to whole stripes of 256 give 28 x 256 = 7168, and 4960 dots at one bit
    // each give the 620 bytes per line. The values must stay consistent with each other when one
    // is changed.
    pdev_->PageLinesRounded = 7168;
    pdev_->PageLines = 7016;
    pdev_->BytesPerLine = 620;
    pdev_->DevMode.Public.dmPaperSize = 9;
    pdev_->DevMode.Public.dmDefaultSource = 7;
    pdev_->DevMode.Public.dmDuplex = 1;
    pdev_->CopyCount = 1;
  }
  // The bytes after the page settings (which end with ENTER LANGUAGE).
  std::string Records() {
    std::string all = Written();
    // Finds the first language switch, so the records and settings of later pages stay in the
    // result. When no settings were written the whole stream is returned. The 27 below is the
    // length of this search text with its newline.
    size_t at = all.find("@PJL ENTER LANGUAGE=QUELMC\n");
    return at == std::string::npos ? all : all.substr(at + 27);
  }
};

TEST_F(PageStartTest, AMonochromePageHasOneBlackPlaneHeader) {
  pdev_->DevMode.Private.ColorOn = 0;
  ASSERT_TRUE(StartPageOutput(pdev_.get(), 1));
  // The third byte of the mode is the plane, 3 for black. The top byte is 1 for this single header
  // and 4 in the headers of a four-plane page. The height is the rounded 7168, not the page's 7016
  // lines.
  EXPECT_EQ(Records(), PlaneHeaderBytes(0x1030000 | 17, 4960, 7168, 16, 0));
  EXPECT_EQ(pdev_->PageEmpty, 1u);
}

TEST_F(PageStartTest, AColourJobPageWithoutColourInkIsAnnouncedMonochrome) {
  pdev_->DevMode.Private.ColorOn = 1;
  // ColorOn alone does not decide: 0x10 does not count as colour ink, so one black header is
  // expected, while the 0x2 of the next test brings all four.
  pdev_->InkFlags = 0x10;
  ASSERT_TRUE(StartPageOutput(pdev_.get(), 1));
  EXPECT_EQ(Records(), PlaneHeaderBytes(0x1030000 | 17, 4960, 7168, 16, 0));
}

TEST_F(PageStartTest, DoubledLinesWriteRasterCode33AndPlaneCodes20_20_12_20) {
  pdev_->DevMode.Private.ColorOn = 1;
  pdev_->InkFlags = 0x2;
  pdev_->RasterModeFlags = kRasterDoubledLines;
  // The side is the high word of DuplexSide, so 0x20000 becomes the side byte 2 in each header.
  pdev_->DuplexSide = 0x20000;
  ASSERT_TRUE(StartPageOutput(pdev_.get(), 1));
  // The doubled page's 2 x 7016 lines fill 55 stripes: 14080 lines.
  std::string expected = PlaneHeaderBytes(0x4000000 | 33, 4960, 14080, 20, 2) +
                         PlaneHeaderBytes(0x4010000 | 33, 4960, 14080, 20, 2) +
                         PlaneHeaderBytes(0x4020000 | 33, 4960, 14080, 12, 2) +
                         PlaneHeaderBytes(0x4030000 | 33, 4960, 14080, 20, 2);
  // The order of the steps shows in the height. Doubling first gives 14032 lines and 55 stripes;
  // rounding to 7168 first and then doubling would give 14336 lines, one stripe more.
  EXPECT_EQ(Records(), expected);
}

TEST_F(PageStartTest, TheSideIsLeftOutWhileManualDuplexIsActive) {
  // This would be side 1, but DuplexActive makes the header carry 0.
  pdev_->DuplexSide = 0x10000;
  pdev_->DevMode.Private.DuplexActive = 1;
  ASSERT_TRUE(StartPageOutput(pdev_.get(), 1));
  EXPECT_EQ(Records(), PlaneHeaderBytes(0x1030000 | 17, 4960, 7168, 16, 0));
}

TEST_F(PageStartTest, TransparencyFromTray2WritesTheMediaRecordBeforeThePlanes) {
  pdev_->DevMode.Public.dmDefaultSource = 259;
  pdev_->DevMode.Private.MediaType = 7;
  ASSERT_TRUE(StartPageOutput(pdev_.get(), 1));
  std::string all = Written();
  EXPECT_NE(all.find("@PJL SET VEKMEDIATYPEINTRAY3=TRANSPARENCY\n"), std::string::npos);
  // Four words of 4 bytes and the 12 characters of the name make the 28 in the first word. The
  // name goes out without a terminating zero.
  std::string media = Be32(28) + Be32(2) + Be32(1) + Be32(12) + "Transparency";
  EXPECT_EQ(Records().substr(0, 28), media);
}

TEST_F(PageStartTest, PageSettingsGoOutOnlyWhenDue) {
  // With 0 as the second argument the settings depend on kJobPageSettingsChanged. The flag is
  // cleared once they have gone out, so the next such page does not repeat them.
  ASSERT_TRUE(StartPageOutput(pdev_.get(), 0));
  EXPECT_EQ(Records(), PlaneHeaderBytes(0x1030000 | 17, 4960, 7168, 16, 0)) << "no settings were due";
  pdev_->JobFlags |= kJobPageSettingsChanged;
  ASSERT_TRUE(StartPageOutput(pdev_.get(), 0));
  std::string all = Written();
  EXPECT_NE(all.find("\x1b%-12345X@PJL\r\n@PJL RESET\n"), std::string::npos);
  EXPECT_EQ(pdev_->JobFlags & kJobPageSettingsChanged, 0u);
}

TEST_F(PageStartTest, PaperCodesFrom276OnAreCustomSizes) {
  pdev_->DevMode.Public.dmOrientation = 1;
  // DEVMODE sizes are in tenths of a millimetre, so 1000 x 1500 must come out as 100 x 150.
  pdev_->DevMode.Public.dmPaperWidth = 1000;
  pdev_->DevMode.Public.dmPaperLength = 1500;
  pdev_->DevMode.Public.dmPaperSize = 276;
  ASSERT_TRUE(StartPageOutput(pdev_.get(), 1));
  std::string all = Written();
  EXPECT_NE(all.find("@PJL SET VEKXDIMENSIONMILLIMETER=100\n@PJL SET VEKYDIMENSIONMILLIMETER=150\n"
                     "@PJL SET PAPER=A4\n"),
            std::string::npos)
      << all;
  pdev_->DevMode.Public.dmPaperSize = 275;
  ASSERT_TRUE(StartPageOutput(pdev_.get(), 1));
  // Written() returns the first page again, so its length is cut off to search the second page
  // alone.
  std::string next = Written().substr(all.size());
  EXPECT_EQ(next.find("VEKUNITOFMEASURE"), std::string::npos) << "275 is neither custom nor in the table";
  EXPECT_NE(next.find("@PJL SET PAPER=A4\n"), std::string::npos);
}

// ------------------------------------------------------------ media record

TEST_F(SpoolRecordsTest, MediaNamesOf23CharactersAreWrittenAndLongerOnesAreNot) {
  std::string name23(23, 'm'), name24(24, 'n');
  ASSERT_TRUE(WriteMediaTypeRecord(pdev_.get(), name23.c_str()));
  // A name that is too long or empty is no error: the call succeeds and writes nothing. The total
  // of 39 bytes, 16 for the words and 23 for the first name, shows that neither left a partial
  // record.
  ASSERT_TRUE(WriteMediaTypeRecord(pdev_.get(), name24.c_str()));
  ASSERT_TRUE(WriteMediaTypeRecord(pdev_.get(), ""));
  std::string bytes = Written();
  EXPECT_EQ(bytes.size(), 39u);
  EXPECT_EQ(bytes, Be32(39) + Be32(2) + Be32(1) + Be32(23) + name23);
}

// ------------------------------------------------------------ raw blocks

class RawBlockTest : public SpoolRecordsTest {
 protected:
  void SetUp() override {
    SpoolRecordsTest::SetUp();
    if (HasFatalFailure()) return;
    AllocateBlocks(8);
  }
  // Fills one line as a raster producer would, moving WritePointer and ByteCount together.
  // BlockFill belongs to the whole block and is set by the test. There is no bounds check; the
  // block holds BlockLines + 1 lines.
  void AddLine(int plane, BYTE value) {
    PlaneBlockBuffer& block = pdev_->PlaneBlockBuffer[plane];
    memset(block.WritePointer, value, 8);
    block.WritePointer += 8;
    block.ByteCount += 8;
  }
};

TEST_F(RawBlockTest, TheLastBlockOfA1000LinePageIsPaddedWithWhiteLines) {
  pdev_->DevMode.Private.ColorOn = 0;
  pdev_->DevMode.Public.dmDuplex = 1;
  // A page of 1000 lines has three full blocks of 256 and 232 lines left. The last block is padded
  // with 24 zero lines to 256 x 8 = 2048 bytes.
  for (int line = 0; line < 232; ++line) AddLine(kPlaneBlack, 0xA5);
  pdev_->BlockFill = 232;
  ASSERT_TRUE(EndPageOutput(pdev_.get()));
  std::string bytes = Written();
  std::string data = std::string(232 * 8, '\xA5') + std::string(24 * 8, '\0');
  // The explicit length 4 keeps the zero bytes behind the plane number. The 20 counts the record's
  // five leading words, its own size word included.
  std::string expected = Be32(20 + 2048) + Be32(1) + Be32(4) + std::string("\x03\0\0\0", 4) + Be32(2048) + data;
  expected += Be32(8) + Be32(0xFF);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(pdev_->BlockFill, 0u);
  EXPECT_EQ(pdev_->PageCounter, 1u);
  EXPECT_EQ(pdev_->PlaneBlockBuffer[kPlaneBlack].ByteCount, 0u);
  EXPECT_EQ(pdev_->PlaneBlockBuffer[kPlaneBlack].WritePointer, pdev_->PlaneBlockBuffer[kPlaneBlack].Base);
}

TEST_F(RawBlockTest, WhiteOffsetBlocksCarryTheirLines) {
  // The blank lines above the page are written from untouched blocks.
  pdev_->BlockFill = 256;
  ASSERT_TRUE(WriteRasterBlock(pdev_.get(), 0x3000000, &pdev_->PlaneBlockBuffer[kPlaneBlack], nullptr, 0));
  // Called directly, the writer sends just the lines in BlockFill: 44 x 8 = 352 bytes without
  // padding. The plane sits in the top byte of the second argument and becomes the first byte of
  // the record's plane word.
  pdev_->BlockFill = 44;
  ASSERT_TRUE(WriteRasterBlock(pdev_.get(), 0x2000000, &pdev_->PlaneBlockBuffer[kPlaneYellow], nullptr, 0));
  std::string bytes = Written();
  std::string expected = Be32(20 + 2048) + Be32(1) + Be32(4) + std::string("\x03\0\0\0", 4) + Be32(2048) +
                         std::string(2048, '\0') + Be32(20 + 352) + Be32(1) + Be32(4) + std::string{2, 0, 0, 0} +
                         Be32(352) + std::string(352, '\0');
  EXPECT_EQ(bytes, expected);
}

TEST_F(RawBlockTest, ASentBlockIsClearedForTheNextLines) {
  for (int line = 0; line < 256; ++line) AddLine(kPlaneCyan, 0xFF);
  pdev_->BlockFill = 256;
  ASSERT_TRUE(WriteRasterBlock(pdev_.get(), 0, &pdev_->PlaneBlockBuffer[kPlaneCyan], nullptr, 0));
  const PlaneBlockBuffer& block = pdev_->PlaneBlockBuffer[kPlaneCyan];
  // The comparison covers Size, which includes the spare line beyond the 256 that were sent.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block.Base), block.Size), std::string(block.Size, '\0'));
  EXPECT_EQ(pdev_->PageEmpty, 0u) << "inked raw data marks the page";
}

TEST_F(RawBlockTest, APlaneWordBeyondBlackIsRefused) {
  EXPECT_FALSE(WriteRasterBlock(pdev_.get(), 0x4000000, &pdev_->PlaneBlockBuffer[0], nullptr, 0));
  EXPECT_EQ(Written(), "");
}

// ------------------------------------------------------------ end of page

struct EndCase {
  const char* name;
  LONG layoutMode;
  SHORT duplex;
  SHORT duplexActive;
  SHORT blankSkip;
  DWORD pageEmpty;
  // Last byte of the end record: 0x7F is the skip form, 0xFF the normal end of a page.
  uint32_t kind;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

// SpoolMachine already derives from the GoogleTest base class, so the parameter comes from
// WithParamInterface; TestWithParam would bring in that base a second time.
class EndOfPageTest : public zdtest::SpoolMachine, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndOfPageTest, TheSkipFormNeedsAnEmptySimplexPageWithBlankSkip) {
  const EndCase& c = GetParam();
  pdev_->DevMode.Private.LayoutMode = c.layoutMode;
  pdev_->DevMode.Public.dmDuplex = c.duplex;
  pdev_->DevMode.Private.DuplexActive = c.duplexActive;
  pdev_->DevMode.Private.BlankPaperSkip = c.blankSkip;
  pdev_->PageEmpty = c.pageEmpty;
  ASSERT_TRUE(FinishPageOutput(pdev_.get()));
  EXPECT_EQ(Written(), std::string("\0\0\0\x08\0\0\0", 7) + static_cast<char>(c.kind));
}

// Each row after the first changes one field of EmptySimplexSkips, so every condition is shown to
// block the skip form by itself.
INSTANTIATE_TEST_SUITE_P(Forms, EndOfPageTest,
                         ::testing::Values(EndCase{"EmptySimplexSkips", 0, 1, 0, 1, 1, 0x7F},
                                           EndCase{"InkedPagePrints", 0, 1, 0, 1, 0, 0xFF},
                                           EndCase{"NoBlankSkipPrints", 0, 1, 0, 0, 1, 0xFF},
                                           EndCase{"BookletPrints", 1, 1, 0, 1, 1, 0xFF},
                                           EndCase{"DuplexPrints", 0, 2, 0, 1, 1, 0xFF},
                                           EndCase{"ManualDuplexPrints", 0, 1, 1, 1, 1, 0xFF}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpoolRecordsTest, TheAbortRecordIsTheSkipForm) {
  EXPECT_TRUE(WriteAbortRecord(pdev_.get()));
  EXPECT_EQ(Written(), Be32(8) + Be32(0x7F));
}

// ------------------------------------------------------------ JBIG road

// A stand-in encoder: it keeps what it was started with and delivers the
// chunk list the test prepared.
struct FakeEncoder {
  std::vector<BYTE> header;
  BYTE planeCode = 0;
  PFN_JbigOutput output = nullptr;
  void* context = nullptr;
  std::vector<DWORD> encodedLines;
  // Not owned: the test keeps the chunks alive until the encode call has returned. Null with a
  // total of 0 is an empty delivery.
  const JBIG_CHUNK* deliver = nullptr;
  ULONG deliverTotal = 0;
  int ended = 0;
};
// FakeInit gets no handle and its context is meant for the output callback, so the fixture's
// encoder is reached through this pointer.
FakeEncoder* g_fake = nullptr;

HANDLE WINAPI FakeInit(const BYTE* header, BYTE planeCode, PFN_JbigOutput output, void* context, DWORD) {
  g_fake->header.assign(header, header + JBIG_IMAGE_HEADER_SIZE);
  g_fake->planeCode = planeCode;
  g_fake->output = output;
  g_fake->context = context;
  // The fake's own address serves as the handle, so it is not null and a test can recognise it in
  // the encoder slots.
  return reinterpret_cast<HANDLE>(g_fake);
}
// Ignores the pixels and delivers the prepared list synchronously, so the data record is handled
// before WriteRasterBlock returns.
BOOL WINAPI FakeEncode(HANDLE, const BYTE*, DWORD, DWORD lines, DWORD) {
  g_fake->encodedLines.push_back(lines);
  g_fake->output(g_fake->deliver, g_fake->deliverTotal, g_fake->context);
  return TRUE;
}
BOOL WINAPI FakeEnd(HANDLE, DWORD) {
  ++g_fake->ended;
  return TRUE;
}

class JbigRoadTest : public SpoolRecordsTest {
 protected:
  void SetUp() override {
    SpoolRecordsTest::SetUp();
    if (HasFatalFailure()) return;
    g_fake = &fake_;
    pdev_->DrvComp = 1;
    pdev_->Jbig.InitEncode = FakeInit;
    pdev_->Jbig.DoEncode = FakeEncode;
    pdev_->Jbig.EndEncode = FakeEnd;
    pdev_->RasterWidth = 64;
    // 300 lines against 512 rounded ones let the tests tell which height went to the encoder and
    // which to the printer.
    pdev_->PageLines = 300;
    pdev_->PageLinesRounded = 512;
    AllocateBlocks(8);
  }
  void TearDown() override {
    g_fake = nullptr;
    SpoolRecordsTest::TearDown();
  }
  FakeEncoder fake_;
};

TEST_F(JbigRoadTest, ThePlaneHeaderStartsTheEncoderAndGoesOutFirst) {
  ASSERT_TRUE(WritePlaneHeader(pdev_.get(), 0x1030000 | 0x8000 | 17, 16));
  // Spooled() does not flush, so finding the 52 bytes here proves that the header writer did.
  EXPECT_EQ(Spooled(), PlaneHeaderBytes(0x1038011, 64, 512, 16, 0)) << "flushed before any encoder output";
  // The height 0x12C is 300, the real page lines, while the header in the stream says 512. Both
  // mean two stripes of 256.
  std::vector<BYTE> header = {0, 0, 1, 0, 0, 0, 0, 64, 0, 0, 0x01, 0x2C, 0, 0, 1, 0, 16, 0, 0, 0x48};
  EXPECT_EQ(fake_.header, header) << "the encoder's height is the page's lines";
  EXPECT_EQ(fake_.planeCode, 16);
  EXPECT_EQ(pdev_->Jbig.Encoders[3], reinterpret_cast<HANDLE>(&fake_));
  EXPECT_EQ(pdev_->Jbig.CurrentPlane, 3u);
}

TEST_F(JbigRoadTest, DoubledLinesDoubleTheEncoderHeight) {
  pdev_->RasterModeFlags = kRasterDoubledLines;
  pdev_->Resolution = 600;
  ASSERT_TRUE(WritePlaneHeader(pdev_.get(), 0x4000000 | 0x8000 | 33, 20));
  EXPECT_EQ(ReadBe32(std::string(fake_.header.begin(), fake_.header.end()), 8), 600u);
}

// The plane header's image height must announce exactly the stripes the
// encoder sends, or the printer waits for a stripe that never comes. The
// page's lines come from SetRasterGeometry as at DrvEnablePDEV; the cases
// whose PageLines mod 256 lies in 1..128 are those where rounding before
// doubling would announce one stripe too many (Letter and Legal at 300 dpi
// doubled, Legal at 600 dpi with doubled lines).
struct HeightCase {
  const char* name;
  LONG resolution;
  WORD flags;
  LONG pageLines;
  // A whole number of stripes. For Legal300Doubled, 2 x 4100 = 8200 lines need 33 stripes, so
  // 8448; rounding 4100 to 4352 first would give 34.
  DWORD headerLines;
};
void PrintTo(const HeightCase& c, std::ostream* os) { *os << c.name; }

class PlaneHeaderHeightTest : public JbigRoadTest, public ::testing::WithParamInterface<HeightCase> {};

TEST_P(PlaneHeaderHeightTest, TheHeaderAnnouncesTheEncodersStripes) {
  const HeightCase& c = GetParam();
  pdev_->Resolution = c.resolution;
  pdev_->RasterModeFlags = c.flags;
  pdev_->PageLines = c.pageLines;
  pdev_->RasterWidthDots = 64;
  SetRasterGeometry(pdev_.get());
  PlaneHeaderRecord record;
  BuildPlaneHeader(pdev_.get(), 0x4000000 | 0x8000, 0, &record);
  const DWORD header = ReadBe32(std::string(reinterpret_cast<const char*>(record.YD), 4), 0);
  EXPECT_EQ(header, c.headerLines);
  ASSERT_TRUE(WritePlaneHeader(pdev_.get(), 0x4000000 | 0x8000, 0));
  const DWORD encoded = ReadBe32(std::string(fake_.header.begin(), fake_.header.end()), 8);
  // The encoder's height need not be a multiple of 256, so it is rounded up to stripes before the
  // comparison.
  EXPECT_EQ((encoded + 255) / 256, header / 256) << "encoder height " << encoded;
}

INSTANTIATE_TEST_SUITE_P(
    Heights, PlaneHeaderHeightTest,
    ::testing::Values(HeightCase{"Letter300Doubled", 300, kRasterDoubled300, 3200, 6400},
                      HeightCase{"Legal300Doubled", 300, kRasterDoubled300, 4100, 8448},
                      HeightCase{"A4At300Doubled", 300, kRasterDoubled300, 3408, 6912},
                      HeightCase{"Legal600DoubledLines", 600, kRasterDoubledLines, 8200, 16640},
                      HeightCase{"A4At600DoubledLines", 600, kRasterDoubledLines, 6816, 13824},
                      HeightCase{"A4At600", 600, 0, 6816, 6912},
                      HeightCase{"Letter600", 600, 0, 6400, 6400},
                      HeightCase{"A4At600TwoBit", 600, kRasterTwoBit, 6848, 27392}),
    [](const ::testing::TestParamInfo<HeightCase>& info) { return std::string(info.param.name); });

TEST_F(JbigRoadTest, AThreeByteDeliveryLeavesThePageEmpty) {
  JBIG_CHUNK chunk{};
  chunk.data[0] = 1;
  chunk.data[1] = 2;
  chunk.data[2] = 3;
  chunk.count = 3;
  fake_.deliver = &chunk;
  fake_.deliverTotal = 3;
  pdev_->PageEmpty = 1;
  ASSERT_TRUE(WritePlaneHeader(pdev_.get(), 0x1038011, 16));
  pdev_->BlockFill = 256;
  ASSERT_TRUE(WriteRasterBlock(pdev_.get(), 0x3000000, &pdev_->PlaneBlockBuffer[3], nullptr, 0));
  // A three-byte delivery counts as a white stripe: it is still written as a record but does not
  // mark the page as inked.
  EXPECT_EQ(pdev_->PageEmpty, 1u);
  EXPECT_EQ(fake_.encodedLines, std::vector<DWORD>{256});
  std::string bytes = Written();
  EXPECT_EQ(bytes.substr(52), Be32(23) + Be32(1) + Be32(4) + std::string("\x03\0\0\0", 4) + Be32(3) + "\x01\x02\x03");

  fake_.deliver = nullptr;
  fake_.deliverTotal = 0;
  ASSERT_TRUE(WriteRasterBlock(pdev_.get(), 0x3000000, &pdev_->PlaneBlockBuffer[3], nullptr, 0));
  EXPECT_EQ(pdev_->PageEmpty, 0u) << "an empty delivery is not three bytes";
}

TEST_F(JbigRoadTest, ChunksAreReadOnlyUpToTheirDataSize) {
  std::vector<JBIG_CHUNK> chunks(2);
  memset(chunks[0].data, 'a', sizeof chunks[0].data);
  memset(chunks[1].data, 'b', sizeof chunks[1].data);
  chunks[0].count = 0xFFFFFF;  // a count beyond the chunk's data
  chunks[0].next = &chunks[1];
  chunks[1].count = 10;
  fake_.deliver = chunks.data();
  fake_.deliverTotal = 3000;
  ASSERT_TRUE(WritePlaneHeader(pdev_.get(), 0x1038011, 16));
  pdev_->BlockFill = 1;
  ASSERT_TRUE(WriteRasterBlock(pdev_.get(), 0x3000000, nullptr, chunks[0].data, 8));
  std::string bytes = Written().substr(52);
  // The oversized count is cut to the 2048 data bytes of the chunk, and 2048 + 10 = 2058. The
  // length comes from the bytes actually taken, not from the announced total of 3000.
  ASSERT_EQ(ReadBe32(bytes, 16), 2058u);
  EXPECT_EQ(ReadBe32(bytes, 0), 2078u);
  EXPECT_EQ(bytes.substr(20), std::string(2048, 'a') + std::string(10, 'b'));
}

TEST_F(JbigRoadTest, APlainBufferIsNeverReadBeyondItsLength) {
  ASSERT_TRUE(WritePlaneHeader(pdev_.get(), 0x1038011, 16));
  std::vector<BYTE> plane(2 * 8, 0xFF);
  pdev_->BlockFill = 256;
  ASSERT_TRUE(WriteRasterBlock(pdev_.get(), 0x3000000, nullptr, plane.data(), static_cast<DWORD>(plane.size())));
  // 16 bytes at 8 per line are two lines, so the buffer's length overrides the 256 in BlockFill.
  EXPECT_EQ(fake_.encodedLines, std::vector<DWORD>{2});
}

TEST_F(JbigRoadTest, ABlockForAPlaneWithoutEncoderIsAWriteError) {
  pdev_->BlockFill = 1;
  // No plane header was written for plane 1, so its encoder slot is empty.
  EXPECT_FALSE(WriteRasterBlock(pdev_.get(), 0x1000000, &pdev_->PlaneBlockBuffer[1], nullptr, 0));
  EXPECT_NE(pdev_->JobFlags & kJobWriteError, 0u);
}

TEST_F(JbigRoadTest, AnEncoderThatDoesNotStartFailsThePlaneHeaderOnly) {
  pdev_->Jbig.InitEncode = [](const BYTE*, BYTE, PFN_JbigOutput, void*, DWORD) -> HANDLE { return nullptr; };
  EXPECT_FALSE(WritePlaneHeader(pdev_.get(), 0x1038011, 16));
  // Unlike a failed block, a failed start leaves the error bit clear.
  EXPECT_EQ(pdev_->JobFlags & kJobWriteError, 0u);
}

TEST_F(JbigRoadTest, ThePageEndClosesEveryEncoder) {
  pdev_->DevMode.Public.dmDuplex = 1;
  ASSERT_TRUE(WritePlaneHeader(pdev_.get(), 0x4008011, 13));
  ASSERT_TRUE(WritePlaneHeader(pdev_.get(), 0x4038011, 20));
  ASSERT_TRUE(FinishPageOutput(pdev_.get()));
  // Two of the four slots were started, and EndEncode runs for those two alone.
  EXPECT_EQ(fake_.ended, 2);
  for (HANDLE encoder : pdev_->Jbig.Encoders) EXPECT_EQ(encoder, nullptr);
}

// A block of four planes: each encoder runs on the caller's thread, one
// plane after the other, cyan to black, and each delivery reaches the spooler
// before the encoder goes on.
RenderPdev* g_pdevOfPlanes = nullptr;

struct PlaneEncoder {
  std::vector<std::string> deliveries;  // per DoEncode call, in order
  bool fail = false;
  std::thread::id thread;
  DWORD lines = 0;
  std::vector<size_t> spooledAfter;  // bytes at the spooler after each delivery
};
// Reads the job without flushing, so bytes still waiting in the SpoolBuffer are not counted.
size_t SpooledSize(DWORD job) {
  std::string bytes;
  platform::ReadJobBytes(job, bytes);
  return bytes.size();
}
DWORD g_jobOfPlanes = 0;

BOOL WINAPI PlaneEncode(HANDLE handle, const BYTE*, DWORD, DWORD lines, DWORD) {
  auto* e = reinterpret_cast<PlaneEncoder*>(handle);
  e->thread = std::this_thread::get_id();
  e->lines = lines;
  for (const std::string& d : e->deliveries) {
    // The extra chunk holds the remainder: 5000 bytes become 2048, 2048 and 904. An exact 2048
    // gets a second chunk with count 0, which the callback has to accept.
    std::vector<JBIG_CHUNK> chunks(d.size() / JBIG_CHUNK_DATA_SIZE + 1);
    for (size_t i = 0; i < chunks.size(); ++i) {
      size_t n = std::min<size_t>(JBIG_CHUNK_DATA_SIZE, d.size() - i * JBIG_CHUNK_DATA_SIZE);
      memcpy(chunks[i].data, d.data() + i * JBIG_CHUNK_DATA_SIZE, n);
      chunks[i].count = static_cast<ULONG>(n);
      chunks[i].next = i + 1 < chunks.size() ? &chunks[i + 1] : nullptr;
    }
    // The chunks are destroyed at the end of this pass, so the callback must be finished with them
    // when it returns.
    JbigOutputCallback(chunks.data(), static_cast<ULONG>(d.size()), g_pdevOfPlanes);
    e->spooledAfter.push_back(SpooledSize(g_jobOfPlanes));
  }
  return e->fail ? FALSE : TRUE;
}

class BlockPlanesTest : public JbigRoadTest {
 protected:
  void SetUp() override {
    JbigRoadTest::SetUp();
    if (HasFatalFailure()) return;
    g_pdevOfPlanes = pdev_.get();
    g_jobOfPlanes = job_;
    pdev_->DevMode.Private.ColorOn = 1;
    pdev_->Jbig.DoEncode = PlaneEncode;
    for (int p = 0; p < 4; ++p) {
      // The slots are filled by hand instead of through WritePlaneHeader, so the job starts
      // directly with data records.
      pdev_->Jbig.Encoders[p] = reinterpret_cast<HANDLE>(&planes_[p]);
      memset(pdev_->PlaneBlockBuffer[p].Base, 0x11 * (p + 1), 8);
      pdev_->PlaneBlockBuffer[p].ByteCount = 8;
    }
    // The deliveries cover several chunks, a short second delivery, a white stripe, no delivery at
    // all and a length of exactly one chunk.
    planes_[0].deliveries = {std::string(5000, 'c'), "c2"};
    planes_[1].deliveries = {"\x01\x02\x03"};  // a white stripe
    planes_[2].deliveries = {};
    planes_[3].deliveries = {"k1", std::string(2048, 'k'), "k3"};
    pdev_->BlockFill = 256;
    pdev_->PageEmpty = 1;
  }
  void TearDown() override {
    // The slots point into planes_ and were not returned by InitEncode, so they are emptied before
    // the base teardown works on the pdev.
    for (HANDLE& e : pdev_->Jbig.Encoders) e = nullptr;
    g_pdevOfPlanes = nullptr;
    JbigRoadTest::TearDown();
  }
  static std::string Record(DWORD plane, const std::string& data) {
    return Be32(static_cast<uint32_t>(20 + data.size())) + Be32(1) + Be32(4) + std::string(1, char(plane)) +
           std::string(3, '\0') + Be32(static_cast<uint32_t>(data.size())) + data;
  }
  PlaneEncoder planes_[4];
};

TEST_F(BlockPlanesTest, RecordsGoOutInPlaneOrderAsEachPlaneDeliveredThem) {
  ASSERT_TRUE(WriteBlockPlanes(pdev_.get(), 0));
  std::string expected;
  for (DWORD p = 0; p < 4; ++p)
    for (const std::string& d : planes_[p].deliveries) expected += Record(p, d);
  // A plain comparison keeps a failure from printing thousands of bytes.
  EXPECT_TRUE(Written() == expected) << "the records differ from plane after plane";
  EXPECT_EQ(pdev_->PageEmpty, 0u);
  EXPECT_EQ(pdev_->Jbig.CurrentPlane, 3u);
  size_t before = 0;
  for (DWORD p = 0; p < 4; ++p) {
    const PlaneEncoder& e = planes_[p];
    EXPECT_EQ(e.lines, 256u);
    EXPECT_EQ(e.thread, std::this_thread::get_id()) << "plane " << p << " was encoded on another thread";
    ASSERT_EQ(e.spooledAfter.size(), e.deliveries.size());
    for (size_t i = 0; i < e.deliveries.size(); ++i) {
      // The running total spans all planes: 5020 after the first cyan delivery, 5042 after the
      // second, 5065 after magenta's white stripe.
      before += Record(p, e.deliveries[i]).size();
      EXPECT_EQ(e.spooledAfter[i], before) << "plane " << p << " delivery " << i << " was not written as it came";
    }
  }
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(pdev_->PlaneBlockBuffer[p].ByteCount, 0u);
    EXPECT_EQ(pdev_->PlaneBlockBuffer[p].Base[0], 0) << "the block is cleared for the next lines";
  }
}

TEST_F(BlockPlanesTest, OnlyThreeByteDeliveriesLeaveThePageEmpty) {
  // What remains is magenta's white stripe and yellow, which never calls back. A missing delivery
  // leaves PageEmpty alone, whereas a delivery of zero bytes clears it.
  for (int p : {0, 3}) planes_[p].deliveries.clear();
  ASSERT_TRUE(WriteBlockPlanes(pdev_.get(), 0));
  EXPECT_EQ(pdev_->PageEmpty, 1u);
}

TEST_F(BlockPlanesTest, AFailedEncoderIsAWriteErrorAfterThePlanesBeforeIt) {
  planes_[2].fail = true;
  EXPECT_FALSE(WriteBlockPlanes(pdev_.get(), 0));
  EXPECT_NE(pdev_->JobFlags & kJobWriteError, 0u);
  std::string expected;
  // Yellow fails, so black is not encoded and its three deliveries are missing, while the cyan and
  // magenta records remain in the job.
  for (DWORD p = 0; p < 2; ++p)
    for (const std::string& d : planes_[p].deliveries) expected += Record(p, d);
  EXPECT_TRUE(Spooled() == expected);
}

}  // namespace
