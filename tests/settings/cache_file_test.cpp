// Whole cache files read by size: the size and first-word checks, and that
// nothing stays open or allocated after a refusal or a release.
#include "settings/cache_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/memory.h"
#include "platform/system/files.h"
#include "tests/support/fresh_machine.h"

namespace {

// Writes cache files onto the fixture's disk and checks how ReadSizedFile answers them. A good
// read returns an open handle and a block of the requested size, and both go back together through
// ReleaseCacheBuffer. A refusal returns INVALID_HANDLE_VALUE and, where the tests look, a null
// block. Live block and handle counts taken before the read are compared afterwards, so a leak on
// either path shows. The later tests cover bad arguments, sharing while the file is held and a
// failed allocation.
constexpr const char16_t* kCachePath = u"C:\\ProgramData\\TEST.cah";
constexpr DWORD kSize = 34896;  // the size of the global tables cache

struct SizedCase {
  const char* name;
  DWORD fileBytes;
  DWORD firstWord;
  bool accepted;
};
void PrintTo(const SizedCase& c, std::ostream* os) { *os << c.name; }

class ReadSizedFileTest : public zdtest::FreshMachine, public ::testing::WithParamInterface<SizedCase> {
 protected:
  // A file whose byte i is i % 251, after a first word.
  void WriteCache(DWORD bytes, DWORD firstWord) {
    std::string data(bytes, '\0');
    // The last byte of an exact file is 34895 % 251 = 6, not zero, so a zero-filled block that was
    // read short would fail the last-byte check.
    for (DWORD i = 0; i < bytes; ++i) data[i] = static_cast<char>(i % 251);
    // Stored low byte first: 34896 is 0x8850, so the file begins 50 88 00 00. The bound on bytes
    // keeps the empty file from being indexed.
    for (DWORD i = 0; i < 4 && i < bytes; ++i) data[i] = static_cast<char>((firstWord >> (8 * i)) & 0xFF);
    std::ofstream(Linux(kCachePath), std::ios::binary) << data;
  }
};

TEST_P(ReadSizedFileTest, ChecksSizeAndFirstWord) {
  const SizedCase& c = GetParam();
  WriteCache(c.fileBytes, c.firstWord);
  LONG blocks = PlatformLiveBlockCount();
  size_t handles = platform::LiveHandleCount();
  // Starts as a non-null junk pointer, so that a null afterwards proves the refusal cleared it.
  LPVOID block = reinterpret_cast<LPVOID>(1);
  HANDLE file = ReadSizedFile(kCachePath, kSize, &block);
  if (!c.accepted) {
    EXPECT_EQ(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  } else {
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_NE(block, nullptr);
    // Holds for the file one byte longer too: its extra byte gets no room in the block.
    EXPECT_EQ(GlobalSize(block), kSize);
    const BYTE* bytes = static_cast<const BYTE*>(block);
    EXPECT_EQ(bytes[kSize - 1], (kSize - 1) % 251) << "read to the last byte";
    ReleaseCacheBuffer(file, block);
  }
  EXPECT_EQ(PlatformLiveBlockCount(), blocks);
  EXPECT_EQ(platform::LiveHandleCount(), handles);
}

// The first word must equal the size asked for, not the file's own length: 34897 bytes pass with
// 34896 in front and fail with 34897.
INSTANTIATE_TEST_SUITE_P(Files, ReadSizedFileTest,
                         ::testing::Values(SizedCase{"ExactSize", kSize, kSize, true},
                                           SizedCase{"OneByteShort", kSize - 1, kSize, false},
                                           SizedCase{"OneByteLongerIsReadToTheSize", kSize + 1, kSize, true},
                                           SizedCase{"WrongFirstWord", kSize, kSize - 1, false},
                                           SizedCase{"FirstWordOfTheLongerFile", kSize + 1, kSize + 1, false},
                                           SizedCase{"Empty", 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class CacheFileTest : public zdtest::FreshMachine {};

TEST_F(CacheFileTest, MissingFileAndBadArguments) {
  LPVOID block = reinterpret_cast<LPVOID>(1);
  EXPECT_EQ(ReadSizedFile(u"C:\\ProgramData\\MISSING.cah", kSize, &block), INVALID_HANDLE_VALUE);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(ReadSizedFile(nullptr, kSize, &block), INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadSizedFile(kCachePath, kSize, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadSizedFile(kCachePath, 2, &block), INVALID_HANDLE_VALUE) << "no room for the first word";
  ReleaseCacheBuffer(INVALID_HANDLE_VALUE, nullptr);
  ReleaseCacheBuffer(nullptr, nullptr);
}

TEST_F(CacheFileTest, OthersMayReadWhileTheFileIsHeld) {
  std::string data(8, '\0');
  data[0] = 8;
  std::ofstream(Linux(kCachePath), std::ios::binary) << data;
  LPVOID block = nullptr;
  HANDLE file = ReadSizedFile(kCachePath, 8, &block);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE reader = CreateFileW(kCachePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  // Closed before the writer tries, because this handle shares reading alone and would itself keep
  // the writer out.
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  // The writer shares both reading and writing, so its refusal must come from the handle that
  // ReadSizedFile holds.
  HANDLE writer = CreateFileW(kCachePath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "the cache is not written while it is read";
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  ReleaseCacheBuffer(file, block);
}

TEST_F(CacheFileTest, AllocationFailureLeavesNothingOpen) {
  std::string data(8, '\0');
  data[0] = 8;
  std::ofstream(Linux(kCachePath), std::ios::binary) << data;
  size_t handles = platform::LiveHandleCount();
  PlatformFailAllocation(1);
  LPVOID block = nullptr;
  EXPECT_EQ(ReadSizedFile(kCachePath, 8, &block), INVALID_HANDLE_VALUE);
  PlatformFailAllocation(0);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(platform::LiveHandleCount(), handles);
}

}  // namespace
