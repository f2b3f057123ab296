// DrvEscape and DrvDrawEscape on an enabled device: what each code reads,
// keeps and answers, and how short, long and empty payloads are taken.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/color_modules.h"
#include "render/ddi_entries.h"
#include "render/escapes.h"
#include "render/halftone_screens.h"
#include "render/render_pdev.h"
#include "render/spool_buffer.h"
#include "tests/render/color_blob.h"
#include "tests/render/render_fixture.h"

namespace {

using zdtest::kCl4100;

// Copies the characters without a terminating zero, so a test that wants one must put it in the
// payload itself.
std::vector<BYTE> Bytes(const std::string& text) { return std::vector<BYTE>(text.begin(), text.end()); }
// Low byte first, the byte order in which the driver reads numbers from a payload.
std::vector<BYTE> Word(WORD value) { return {BYTE(value), BYTE(value >> 8)}; }
std::vector<BYTE> Dword(DWORD value) { return {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)}; }

// Sends escapes through a bare SURFOBJ whose dhpdev leads to an enabled device, then looks at the
// device's fields. The spool buffer and the colour module are not set up here; a test that needs
// one allocates or loads it first.
class EscapeTest : public zdtest::RenderMachine {
 protected:
  void SetUp() override {
    RenderMachine::SetUp();
    if (HasFatalFailure()) return;
    SetPrinterText(kCl4100, u"ColorModule3", u"ZDHGCMSU.DLL");
    pdev_ = Enable(kCl4100).pdev;
    ASSERT_NE(pdev_, nullptr);
    surface_.dhpdev = reinterpret_cast<DHPDEV>(pdev_);
  }
  void TearDown() override {
    if (pdev_) {
      // Both calls need the device, so they come before it is disabled. They also run when the
      // test never loaded or allocated anything, or has already released it, so they must accept
      // that state.
      UnloadColorModule(pdev_);
      FreeSpoolBuffer(pdev_);
      DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev_));
    }
    RenderMachine::TearDown();
  }

  // An empty vector is passed as a null pointer with length 0, the form of a call without input.
  // The cast only drops const for the driver's signature.
  ULONG Escape(ULONG code, const std::vector<BYTE>& input, void* output = nullptr, ULONG outputLength = 0) {
    return DrvEscape(&surface_, code, static_cast<ULONG>(input.size()),
                     input.empty() ? nullptr : const_cast<BYTE*>(input.data()), outputLength, output);
  }
  ULONG Escape(ULONG code) { return Escape(code, std::vector<BYTE>{}); }

  // Reads by the stored Length and not up to the first zero, so added terminators and zeros inside
  // the text count in a comparison. A text that was never set reads as empty.
  std::string Kept(const JobText& text) const {
    return text.Text ? std::string(reinterpret_cast<const char*>(text.Text), text.Length) : std::string();
  }

  RenderPdev* pdev_ = nullptr;
  SURFOBJ surface_{};
};

TEST_F(EscapeTest, QuerySupportAnswersForTheAcceptedCodesOnly) {
  struct Case {
    const char* name;
    std::vector<BYTE> input;
    // The expected answers of DrvEscape and DrvDrawEscape, which accept different codes: of those
    // listed, DrvDrawEscape supports only the query itself.
    ULONG escape, drawEscape;
  } cases[] = {
      {"colour data mode", Word(ESCAPE_COLOR_DATA_MODE), 1, 0},
      {"os version is refused", Word(ESCAPE_OS_VERSION), 0, 0},
      {"query itself", Word(QUERYESCSUPPORT), 1, 1},
      {"passthrough", Word(PASSTHROUGH), 1, 0},
      {"unknown", Word(4711), 0, 0},
      {"one byte", {8}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The code asked about is a 16-bit value. The single byte 8 would match QUERYESCSUPPORT, but
    // it is too short to be read as a code and gets 0.
    EXPECT_EQ(Escape(QUERYESCSUPPORT, c.input), c.escape);
    // No device is needed to ask.
    EXPECT_EQ(DrvEscape(nullptr, QUERYESCSUPPORT, ULONG(c.input.size()), const_cast<BYTE*>(c.input.data()), 0,
                        nullptr),
              c.escape);
    EXPECT_EQ(DrvDrawEscape(&surface_, QUERYESCSUPPORT, nullptr, nullptr, ULONG(c.input.size()),
                            const_cast<BYTE*>(c.input.data())),
              c.drawEscape);
  }
  std::vector<BYTE> eight = Word(QUERYESCSUPPORT);
  // The payload is a valid one for the query, so the 0 comes from the escape code: passthrough is
  // not taken by the drawing entry point.
  EXPECT_EQ(DrvDrawEscape(&surface_, PASSTHROUGH, nullptr, nullptr, 2, eight.data()), 0u);
}

TEST_F(EscapeTest, RefusedCallsChangeNothing) {
  const DWORD copies = pdev_->CopyCount;
  EXPECT_EQ(Escape(ESCAPE_OS_VERSION, std::vector<BYTE>(148, 1)), 0u);
  EXPECT_EQ(Escape(12345, Dword(3)), 0u);
  EXPECT_EQ(Escape(SETCOPYCOUNT), 0u);            // no input
  EXPECT_EQ(Escape(SETCOPYCOUNT, Word(7)), 0u);   // shorter than the count
  EXPECT_EQ(pdev_->CopyCount, copies);
  // Two bytes are too few: the mode is read as a DWORD, and the same value sent as four bytes is
  // accepted.
  EXPECT_EQ(Escape(ESCAPE_COLOR_DATA_MODE, Word(1)), 0u);
  EXPECT_EQ(pdev_->ColorModules.ColorDataMode, 0u);
  EXPECT_EQ(Escape(ESCAPE_GET_UNSCALED_BRUSHES), 0u);  // needs an input, though it is not read
  SURFOBJ stranger{};
  // A copy of the working device with one signature cleared. Everything else in it is valid, so
  // the refusal can only come from the signature check.
  RenderPdev broken = *pdev_;
  broken.Signature2 = 0;
  stranger.dhpdev = reinterpret_cast<DHPDEV>(&broken);
  std::vector<BYTE> count = Dword(5);
  EXPECT_EQ(DrvEscape(&stranger, SETCOPYCOUNT, 4, count.data(), 0, nullptr), 0u);
  // This escape needs no input, so the missing surface is the only reason to refuse it.
  EXPECT_EQ(DrvEscape(nullptr, ESCAPE_AND_MODE_ON, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(pdev_->CopyCount, copies);
}

TEST_F(EscapeTest, CopyCountIsKeptBetweenOneAndNinetyNine) {
  struct Case {
    const char* name;
    // The count is clamped as an unsigned number: 0 rises to 1, 150 falls to 99, and 0xFFFFFFFF
    // also becomes 99, where a signed reading would give 1.
    DWORD given, kept;
  } cases[] = {{"zero", 0, 1}, {"five", 5, 5}, {"98", 98, 98}, {"99", 99, 99}, {"150", 150, 99},
               {"minus one", 0xFFFFFFFF, 99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD out = 0;
    EXPECT_EQ(Escape(SETCOPYCOUNT, Dword(c.given), &out, sizeof out), 1u);
    EXPECT_EQ(pdev_->CopyCount, c.kept);
    // The output receives the count after clamping, so the caller learns what will be used and not
    // what it asked for.
    EXPECT_EQ(out, c.kept);
  }
  // An output too small for the count is left alone.
  WORD small = 0xABCD;
  // The short output does not fail the call: the count is still taken and the answer is still 1.
  EXPECT_EQ(Escape(SETCOPYCOUNT, Dword(3), &small, sizeof small), 1u);
  EXPECT_EQ(small, 0xABCD);
  EXPECT_EQ(pdev_->CopyCount, 3u);
}

TEST_F(EscapeTest, PassthroughSendsExactlyTheCountedBytes) {
  ASSERT_TRUE(AllocateSpoolBuffer(pdev_));
  // The first two bytes are the count, low byte first. It says 5 but only 4 bytes follow, so the
  // 6-byte input falls short of the 2 + 5 = 7 needed.
  std::vector<BYTE> six = {5, 0, 'a', 'b', 'c', 'd'};
  EXPECT_EQ(Escape(PASSTHROUGH, six), 0u);
  // One byte cannot even hold the count.
  EXPECT_EQ(Escape(PASSTHROUGH, {5}), 0u);
  EXPECT_EQ(pdev_->SpoolBuffer.Fill, 0u);
  std::vector<BYTE> seven = {5, 0, 'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(Escape(PASSTHROUGH, seven), 1u);
  // A longer input is cut to its count.
  std::vector<BYTE> nine = {2, 0, '!', '?', 'x', 'y', 'z'};
  EXPECT_EQ(Escape(PASSTHROUGH, nine), 1u);
  // The second call appends to the first: 5 bytes of "hello" and 2 of "!?" make 7, and neither the
  // count words nor the surplus letters are in the buffer.
  ASSERT_EQ(pdev_->SpoolBuffer.Fill, 7u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(pdev_->SpoolBuffer.Base), 7), "hello!?");
  // Without an output buffer the bytes go nowhere, and the escape still succeeds.
  FreeSpoolBuffer(pdev_);
  EXPECT_EQ(Escape(PASSTHROUGH, seven), 1u);
}

TEST_F(EscapeTest, JobIdNeedsAFourByteOutput) {
  pdev_->JobId = 0x01020304;
  BYTE out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  // An output shorter than the DWORD is refused outright and not partly filled, unlike the copy
  // count, where a short output is merely skipped.
  EXPECT_EQ(Escape(ESCAPE_GET_JOB_ID, {}, out, 2), 0u);
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(Escape(ESCAPE_GET_JOB_ID, {}, nullptr, 4), 0u);
  EXPECT_EQ(Escape(ESCAPE_GET_JOB_ID, {}, out, 4), 1u);
  DWORD id;
  std::memcpy(&id, out, 4);
  EXPECT_EQ(id, 0x01020304u);
}

TEST_F(EscapeTest, TextsAreKeptWithTwoZeroBytes) {
  struct Case {
    const char* name;
    ULONG code;
    // Set for a text with a field of its own; null when the text lives in JobInfoTexts, where slot
    // gives the index.
    JobText RenderPdev::*single;
    int slot;
  } cases[] = {
      {"proof job name", ESCAPE_PROOF_JOB_NAME, &RenderPdev::ProofJobName, -1},
      {"account user", ESCAPE_JOB_ACCOUNT_USER, nullptr, 0},
      {"account id", ESCAPE_JOB_ACCOUNT_ID, nullptr, 1},
      {"account job name", ESCAPE_JOB_ACCOUNT_JOB_NAME, nullptr, 2},
      {"account user 2", ESCAPE_JOB_ACCOUNT_USER_2, nullptr, 3},
      {"aux document", ESCAPE_AUX_DOCUMENT_NAME, nullptr, 4},
      {"aux user", ESCAPE_AUX_USER_NAME, nullptr, 5},
      {"aux computer", ESCAPE_AUX_COMPUTER_NAME, nullptr, 6},
      {"aux reception time", ESCAPE_AUX_RECEPTION_TIME, nullptr, 7},
      {"aux port", ESCAPE_AUX_PORT_NAME, nullptr, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobText& text = c.single ? pdev_->*c.single : pdev_->JobInfoTexts[c.slot];
    EXPECT_EQ(Escape(c.code, Bytes("first")), 1u);
    // A text without its own terminator still ends with zeros in the copy.
    EXPECT_EQ(Escape(c.code, Bytes("second")), 1u);
    // The later text replaces the earlier one, and Length includes the two added zeros: 6 + 2 = 8.
    EXPECT_EQ(Kept(text), std::string("second\0\0", 8));
    // A call without input is refused before the kept text is touched.
    EXPECT_EQ(Escape(c.code), 0u);
    EXPECT_EQ(Kept(text), std::string("second\0\0", 8));
  }
}

TEST_F(EscapeTest, EmptyJobAccountingTextsAreRefusedAndKeepTheEarlierOne) {
  for (ULONG code : {ESCAPE_JOB_ACCOUNT_ID, ESCAPE_JOB_ACCOUNT_USER, ESCAPE_JOB_ACCOUNT_JOB_NAME}) {
    SCOPED_TRACE(code);
    ASSERT_EQ(Escape(code, Bytes("kept")), 1u);
    // A leading zero byte makes the text empty, whatever follows it. The refusal must come before
    // the old text is released.
    EXPECT_EQ(Escape(code, std::vector<BYTE>{0, 'x'}), 0u);
  }
  EXPECT_EQ(Kept(pdev_->JobInfoTexts[1]), std::string("kept\0\0", 6));
  // The second user text may be empty.
  EXPECT_EQ(Escape(ESCAPE_JOB_ACCOUNT_USER_2, std::vector<BYTE>{0}), 1u);
  // The payload's own zero is kept and two more are added, so the length is 3.
  EXPECT_EQ(Kept(pdev_->JobInfoTexts[3]), std::string("\0\0\0", 3));
}

TEST_F(EscapeTest, JobInfoCommandIsDroppedEvenByARefusedCall) {
  // The zero in the middle is part of the data: the command is kept by its length, all 6 bytes,
  // and no terminators are counted in.
  std::vector<BYTE> command = {'@', 'P', 'J', 'L', 0, 1};
  EXPECT_EQ(Escape(ESCAPE_JOB_INFO_COMMAND, command), 1u);
  EXPECT_EQ(Kept(pdev_->JobInfoCommand), std::string("@PJL\0\1", 6));
  // The earlier command is released before the input is checked, so a refused call leaves none.
  // The texts above behave the other way and survive a refusal.
  EXPECT_EQ(Escape(ESCAPE_JOB_INFO_COMMAND), 0u);
  EXPECT_EQ(pdev_->JobInfoCommand.Text, nullptr);
}

TEST_F(EscapeTest, SmallStateEscapes) {
  pdev_->DevMode.Private.BrushFlags = 0;
  // These escapes answer with the brush flags as they stand after the call, not with a plain
  // success value. Bit 0x8 is the one being set and cleared.
  EXPECT_EQ(Escape(ESCAPE_SET_UNSCALED_BRUSHES), 8u);
  EXPECT_EQ(Escape(ESCAPE_GET_UNSCALED_BRUSHES, {1}), 8u);
  pdev_->DevMode.Private.BrushFlags |= 0x2;
  // Only bit 0x8 is cleared: flags of 0x8 | 0x2 leave 2, so the unrelated bit survives.
  EXPECT_EQ(Escape(ESCAPE_CLEAR_UNSCALED_BRUSHES), 2u);
  pdev_->DevMode.Private.BrushFlags = 0;
  // With no flags left the answer is 0, the same number a refused call gives.
  EXPECT_EQ(Escape(ESCAPE_CLEAR_UNSCALED_BRUSHES), 0u);

  EXPECT_EQ(Escape(ESCAPE_AND_MODE_ON), 1u);
  EXPECT_TRUE(pdev_->JobFlags & kJobAndMode);
  EXPECT_EQ(Escape(ESCAPE_AND_MODE_OFF), 1u);
  EXPECT_FALSE(pdev_->JobFlags & kJobAndMode);

  EXPECT_EQ(Escape(ESCAPE_COLOR_DATA_MODE, Dword(1)), 1u);
  EXPECT_EQ(pdev_->ColorModules.ColorDataMode, 1u);

  EXPECT_EQ(pdev_->CustomSizeUnit, 0);
  EXPECT_EQ(Escape(ESCAPE_CUSTOM_SIZE_UNIT), 0u);
  EXPECT_EQ(pdev_->CustomSizeUnit, 0);
  // The unit is the input's 16-bit value; its length is only checked.
  EXPECT_EQ(Escape(ESCAPE_CUSTOM_SIZE_UNIT, {1, 0}), 1u);
  EXPECT_EQ(pdev_->CustomSizeUnit, 1);
  EXPECT_EQ(Escape(ESCAPE_CUSTOM_SIZE_UNIT, {0, 0}), 1u);
  EXPECT_EQ(pdev_->CustomSizeUnit, 0);
  // The low 16 bits are 0x0100 = 256, and any nonzero value is stored as 1; testing the first byte
  // alone would give 0.
  EXPECT_EQ(Escape(ESCAPE_CUSTOM_SIZE_UNIT, {0, 1, 0, 0}), 1u);
  EXPECT_EQ(pdev_->CustomSizeUnit, 1);
  // The length 65536 has zeros in its low 16 bits, yet the input must not be taken for an empty
  // one. Its value is 0, so the unit goes back from 1 to 0.
  EXPECT_EQ(Escape(ESCAPE_CUSTOM_SIZE_UNIT, std::vector<BYTE>(65536)), 1u);
  EXPECT_EQ(pdev_->CustomSizeUnit, 0);
  // A one-byte input is the older form: its length said inch.
  EXPECT_EQ(Escape(ESCAPE_CUSTOM_SIZE_UNIT, {0}), 1u);
  EXPECT_EQ(pdev_->CustomSizeUnit, 1);

  EXPECT_EQ(Escape(ESCAPE_STORE_DATA, {1, 2}), 1u);
  EXPECT_EQ(Escape(ESCAPE_NO_EFFECT, {1}), 1u);
  // Even the escape without an effect insists on some input.
  EXPECT_EQ(Escape(ESCAPE_NO_EFFECT), 0u);
}

TEST_F(EscapeTest, TheFirstColourTransformOfEachKindWins) {
  ASSERT_TRUE(LoadColorModule(pdev_));
  std::vector<BYTE> first = zdtest::MakeColorTransformBlob(0);
  std::vector<BYTE> second = zdtest::MakeColorTransformBlob(40);
  ASSERT_FALSE(first.empty());
  ColorModuleBlock& m = pdev_->ColorModules;
  EXPECT_EQ(Escape(ESCAPE_COLOR_TRANSFORM_0, first), 1u);
  ASSERT_NE(m.TransformA, nullptr);
  HANDLE a = m.TransformA;
  // The pointers are remembered as well as the contents, so a reload that happened to store equal
  // bytes elsewhere would also be noticed.
  BYTE* blob = m.ColorBlobs[0];
  EXPECT_EQ(m.ColorBlobSizes[0], first.size());
  // The repeated transform is reported as a success although it is ignored: handle, block and
  // bytes all stay those of the first.
  EXPECT_EQ(Escape(ESCAPE_COLOR_TRANSFORM_0, second), 1u);
  EXPECT_EQ(m.TransformA, a);
  EXPECT_EQ(m.ColorBlobs[0], blob);
  EXPECT_EQ(std::memcmp(m.ColorBlobs[0], first.data(), first.size()), 0);

  // Slot 1 has its own transform, so the one already held in slot 0 does not block it.
  EXPECT_EQ(Escape(ESCAPE_COLOR_TRANSFORM_1, second), 1u);
  EXPECT_NE(m.TransformB, nullptr);
}

// A transform sent for several slots is kept once; each slot reads its
// bytes, and the block goes with the last slot that holds it.
TEST_F(EscapeTest, TheSameTransformForTwoSlotsIsKeptOnce) {
  ASSERT_TRUE(LoadColorModule(pdev_));
  const std::vector<BYTE> blob = zdtest::MakeColorTransformBlob(0);
  std::vector<BYTE> other = blob;
  // A comparison by size alone would wrongly share this block with the other two slots.
  other.back() ^= 1;  // same size, other bytes
  ColorModuleBlock& m = pdev_->ColorModules;
  // Taken before the first transform is sent, so the count at the end shows whether each block was
  // freed.
  LONG blocks = PlatformLiveBlockCount();
  EXPECT_EQ(Escape(ESCAPE_COLOR_TRANSFORM_0, blob), 1u);
  EXPECT_EQ(Escape(ESCAPE_COLOR_TRANSFORM_1, blob), 1u);
  EXPECT_EQ(Escape(ESCAPE_COLOR_TRANSFORM_2, other), 1u);
  EXPECT_NE(m.TransformA, nullptr);
  EXPECT_NE(m.TransformB, nullptr);
  ASSERT_NE(m.ColorBlobs[0], nullptr);
  // Equal pointers prove the sharing; equal bytes alone would also fit two copies.
  EXPECT_EQ(m.ColorBlobs[1], m.ColorBlobs[0]);
  EXPECT_EQ(m.ColorBlobSizes[1], blob.size());
  EXPECT_EQ(std::memcmp(m.ColorBlobs[1], blob.data(), blob.size()), 0);
  ASSERT_NE(m.ColorBlobs[2], nullptr);
  EXPECT_NE(m.ColorBlobs[2], m.ColorBlobs[0]);
  EXPECT_EQ(std::memcmp(m.ColorBlobs[2], other.data(), other.size()), 0);
  // Slot 1 still holds the shared block, so releasing slot 0 may only clear that slot's pointer.
  // Freeing the block here would leave slot 1 dangling.
  ReleaseColorBlob(m, 0);
  EXPECT_EQ(m.ColorBlobs[0], nullptr);
  EXPECT_EQ(std::memcmp(m.ColorBlobs[1], blob.data(), blob.size()), 0);
  FreeColorBlobs(pdev_);
  for (BYTE* kept : m.ColorBlobs) EXPECT_EQ(kept, nullptr);
  // Back at the starting count: the shared block was freed, although two slots had pointed to it.
  EXPECT_EQ(PlatformLiveBlockCount(), blocks);
}

TEST_F(EscapeTest, TwoSetsOfColourTablesMakeTransformsOfTheSecondPairOnly) {
  ASSERT_TRUE(LoadColorModule(pdev_));
  std::vector<BYTE> blob = zdtest::MakeColorTransformBlob(0);
  ASSERT_FALSE(blob.empty());
  ColorModuleBlock& m = pdev_->ColorModules;
  // The mode must be set before the transforms arrive, because it decides on arrival whether a
  // slot is opened or only kept.
  ASSERT_EQ(Escape(ESCAPE_COLOR_DATA_MODE, Dword(1)), 1u);
  EXPECT_EQ(Escape(ESCAPE_COLOR_TRANSFORM_0, blob), 1u);
  EXPECT_EQ(Escape(ESCAPE_COLOR_TRANSFORM_1, blob), 1u);
  EXPECT_EQ(m.TransformA, nullptr);
  EXPECT_EQ(m.TransformB, nullptr);
  EXPECT_NE(m.ColorBlobs[0], nullptr);
  EXPECT_NE(m.ColorBlobs[1], nullptr);
  // In this mode slot 3 opens TransformB, the handle that slot 1 opens in the default mode.
  // TransformA stays null because slot 0 was only kept.
  EXPECT_EQ(Escape(ESCAPE_COLOR_TRANSFORM_3, blob), 1u);
  EXPECT_NE(m.TransformB, nullptr);
  EXPECT_EQ(m.TransformA, nullptr);
}

TEST_F(EscapeTest, ATransformShorterThanItsHeaderSaysIsKeptButNotOpened) {
  ASSERT_TRUE(LoadColorModule(pdev_));
  std::vector<BYTE> blob = zdtest::MakeColorTransformBlob(0);
  // Makes sure that the resize to 200 really cuts the blob and does not pad it.
  ASSERT_GT(blob.size(), 200u);
  blob.resize(200);
  EXPECT_EQ(Escape(ESCAPE_COLOR_TRANSFORM_0, blob), 1u);
  EXPECT_EQ(pdev_->ColorModules.TransformA, nullptr);
  // The size kept is the number of bytes received, not the one the blob's header claims.
  EXPECT_EQ(pdev_->ColorModules.ColorBlobSizes[0], 200u);
  // Without the module the blob is only kept.
  UnloadColorModule(pdev_);
  EXPECT_EQ(Escape(ESCAPE_COLOR_TRANSFORM_1, zdtest::MakeColorTransformBlob(0)), 1u);
  EXPECT_NE(pdev_->ColorModules.ColorBlobs[1], nullptr);
  EXPECT_EQ(pdev_->ColorModules.TransformB, nullptr);
}

// The screens a gamma escape builds, compared with sets built from a given
// 1024-byte table.
class GammaEscapeTest : public EscapeTest {
 protected:
  // Falls from 255 to 128 and starts again every 256 bytes: i = 0 and 1 give 255, 2 gives 254, 255
  // gives 128, and 256 gives 255 again.
  static std::vector<BYTE> Ramp(size_t size) {
    std::vector<BYTE> table(size);
    for (size_t i = 0; i < size; ++i) table[i] = BYTE(255 - (i % 256) / 2);
    return table;
  }
  // The colour graphics set's thresholds per plane.
  static std::vector<std::vector<BYTE>> Thresholds(const HalftoneScreenSet& set) {
    // The thresholds are copied, cellWidth * cellHeight bytes per plane, so the result stays valid
    // after the set is freed or rebuilt.
    std::vector<std::vector<BYTE>> planes;
    for (const PlaneScreen& p : set.planes)
      planes.emplace_back(p.thresholds, p.thresholds + size_t(p.cellWidth) * p.cellHeight);
    return planes;
  }
  // Builds a reference set with the screens chosen for this device. The table is taken by value
  // because it is padded with zeros or cut to kGammaTableSize first.
  std::vector<std::vector<BYTE>> Expected(std::vector<BYTE> table) {
    table.resize(kGammaTableSize, 0);
    HalftoneScreenSet set{};
    BuildScreenSet(&set, SelectColorScreens(pdev_), table.data(), 0, 0, 0);
    auto out = Thresholds(set);
    FreeScreenSet(&set);
    return out;
  }
};

TEST_F(GammaEscapeTest, TablesOfAnyLengthUseTheirFirst1024Bytes) {
  struct Case {
    const char* name;
    size_t size;
  } cases[] = {{"512 bytes: the second half is zero", 512}, {"2000 bytes", 2000}, {"1024 bytes", 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A set that is already built is not replaced by a later table, so the previous case's sets
    // must go or this case would compare stale screens.
    for (HalftoneScreenSet& set : pdev_->HalftoneScreenSet) FreeScreenSet(&set);
    std::vector<BYTE> table = Ramp(c.size);
    EXPECT_EQ(Escape(ESCAPE_GAMMA_TABLE_0, table), 1u);
    ASSERT_TRUE(ScreenSetHasAllPlanes(&pdev_->HalftoneScreenSet[kScreenSetColorGraphics]));
    // Longer tables are cut to the part that counts; the 512-byte one stays short and is padded
    // with zeros in Expected.
    table.resize(std::min<size_t>(c.size, kGammaTableSize));
    EXPECT_EQ(Thresholds(pdev_->HalftoneScreenSet[kScreenSetColorGraphics]), Expected(table));
    // One gamma escape builds the mono graphics and colour image sets along with the colour
    // graphics set.
    EXPECT_TRUE(ScreenSetIsBuilt(&pdev_->HalftoneScreenSet[kScreenSetMonoGraphics]));
    EXPECT_TRUE(ScreenSetIsBuilt(&pdev_->HalftoneScreenSet[kScreenSetColorImage]));
  }
}

TEST_F(GammaEscapeTest, TheFirstTableStaysInForce) {
  ASSERT_EQ(Escape(ESCAPE_GAMMA_TABLE_0, Ramp(1024)), 1u);
  auto built = Thresholds(pdev_->HalftoneScreenSet[kScreenSetColorGraphics]);
  // A very different table under the other gamma code: it is answered with 1 but must leave the
  // thresholds as they were.
  EXPECT_EQ(Escape(ESCAPE_GAMMA_TABLE_1, std::vector<BYTE>(1024, 7)), 1u);
  EXPECT_EQ(Thresholds(pdev_->HalftoneScreenSet[kScreenSetColorGraphics]), built);
}

TEST_F(GammaEscapeTest, TableZeroOfTwoSetsIsOnlyKeptAsTheDensityCurve) {
  ASSERT_EQ(Escape(ESCAPE_COLOR_DATA_MODE, Dword(1)), 1u);
  std::vector<BYTE> table = Ramp(300);
  EXPECT_EQ(Escape(ESCAPE_GAMMA_TABLE_0, table), 1u);
  EXPECT_FALSE(ScreenSetIsBuilt(&pdev_->HalftoneScreenSet[kScreenSetColorGraphics]));
  // The kept curve has a fixed size, so the 300 bytes sent are compared after the same cut or zero
  // padding.
  table.resize(kDensityCurveSize, 0);
  EXPECT_EQ(std::memcmp(pdev_->ColorModules.DensityCurve, table.data(), kDensityCurveSize), 0);
  // With two sets it is table 1 that builds the screens; keeping table 0 as the density curve has
  // not used up the first-table rule.
  EXPECT_EQ(Escape(ESCAPE_GAMMA_TABLE_1, Ramp(1024)), 1u);
  EXPECT_TRUE(ScreenSetHasAllPlanes(&pdev_->HalftoneScreenSet[kScreenSetColorGraphics]));
}

}  // namespace
