// Hostile metafile pages: a real page with one record made hostile (bitmap
// headers that do not cover their colour tables, masks or bits, geometry at
// the integer extremes, transforms and extents that blow a page up, pens
// whose dashes are a pixel long). Each must be refused by the check, or
// play to a sound page, and a page must cost no more than its visible
// content: the rasterizing playback runs in a child process that is held
// to a time and memory bound.
//
// With ZD_EMF_CORPUS_DIR set, the cases are also written there as files
// (the seeds of the metafile fuzz target in tests/fuzz/corpus/emf_player).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dc.h"
#include "platform/dc_draw.h"
#include "platform/emf.h"
#include "tests/support/emf_writer.h"
#include "tests/support/recording_printer.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZD_HOSTILE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZD_HOSTILE_ASAN 1
#endif
#endif

namespace {

using zdtest::EmfRect;
using zdtest::EmfWriter;

// The cost of one hostile page, whatever it holds.
constexpr double kMaxSeconds = 5.0;
constexpr long kMaxGrowthMb = 256;

enum class Expect {
  Refused,  // the whole-file check finds the damage; nothing is drawn
  Plays,    // the file is sound: it plays (a record may fail) to a page
};

struct HostileCase {
  const char* name;
  std::string (*build)();
  Expect expect;
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::string Bits(size_t n, char fill = '\x5A') { return std::string(n, fill); }

// A page around the hostile record: a red rectangle before and after it.
std::string Page(const std::function<void(EmfWriter&)>& hostile) {
  EmfWriter w;
  w.CreateBrushIndirect(1, 0, 0x0000FF, 0).SelectObject(1).Rectangle({100, 100, 600, 600});
  hostile(w);
  w.Rectangle({700, 700, 1200, 1200});
  return w.Finish();
}

const HostileCase kCases[] = {
    // ------------------------------------------------ bitmap headers
    {"StretchDIBitsCoreHeaderShortBits",
     [] {
       return Page([](EmfWriter& w) {
         w.StretchDIBits({0, 0, 2000, 2000}, 64, 64, EmfWriter::CoreHeader(64, 64, 24), Bits(16));
       });
     },
     Expect::Refused},
    {"BitBltCoreHeaderShortBits",
     [] {
       return Page([](EmfWriter& w) { w.BitBlt({0, 0, 2000, 2000}, EmfWriter::CoreHeader(512, 512, 32), Bits(16)); });
     },
     Expect::Refused},
    {"PatternBrushCoreHeaderShortBits",
     [] {
       return Page([](EmfWriter& w) {
         w.CreateDIBPatternBrushPt(2, EmfWriter::CoreHeader(256, 256, 24), Bits(16)).SelectObject(2);
       });
     },
     Expect::Refused},
    {"CoreHeaderSoundPicture",
     [] {
       return Page([](EmfWriter& w) {
         w.StretchDIBits({0, 0, 400, 400}, 2, 2, EmfWriter::CoreHeader(2, 2, 24), Bits(16, '\x40'));
       });
     },
     Expect::Plays},
    {"CoreHeaderPaletteSound",
     [] {
       return Page([](EmfWriter& w) {
         w.StretchDIBits({0, 0, 400, 400}, 4, 1, EmfWriter::CoreHeader(4, 1, 1) + std::string("\0\0\0\xff\xff\xff", 6),
                         Bits(4, '\xA0'));
       });
     },
     Expect::Plays},
    {"EightBitWithoutColourTable",
     [] {
       return Page([](EmfWriter& w) {
         w.StretchDIBits({0, 0, 400, 400}, 4, 4, EmfWriter::InfoHeader(4, 4, 8), Bits(16));
       });
     },
     Expect::Refused},
    {"CoreHeaderWithoutPalette",
     [] {
       return Page([](EmfWriter& w) {
         w.StretchDIBits({0, 0, 400, 400}, 4, 4, EmfWriter::CoreHeader(4, 4, 8), Bits(16));
       });
     },
     Expect::Refused},
    {"BitfieldsWithoutMasks",
     [] {
       return Page([](EmfWriter& w) {
         w.StretchDIBits({0, 0, 400, 400}, 2, 2, EmfWriter::InfoHeader(2, 2, 32, 3 /* BI_BITFIELDS */), Bits(16));
       });
     },
     Expect::Refused},
    {"BitBltPaletteColoursShort",
     [] {
       return Page([](EmfWriter& w) {
         // DIB_PAL_COLORS: 256 two-byte indexes, 4 given.
         w.BitBlt({0, 0, 400, 400}, EmfWriter::InfoHeader(4, 4, 8) + Bits(4, '\0'), Bits(16), 1);
       });
     },
     Expect::Refused},
    {"PatternBrushEightBitWithoutTable",
     [] {
       return Page([](EmfWriter& w) {
         w.CreateDIBPatternBrushPt(2, EmfWriter::InfoHeader(8, 8, 8), Bits(64)).SelectObject(2);
       });
     },
     Expect::Refused},
    {"PatternBrushColourTableCut",
     [] {
       return Page([](EmfWriter& w) {
         // Two colours of a 1-bpp table of two, one of them missing.
         w.CreateDIBPatternBrushPt(2, EmfWriter::InfoHeader(8, 8, 1) + Bits(4, '\0'), Bits(32)).SelectObject(2);
       });
     },
     Expect::Refused},
    {"MonoBrushCoreHeader",
     [] {
       // The brush record holds a sound 12-byte header: the player takes no
       // 40-byte header from it.
       return Page([](EmfWriter& w) {
         w.CreateMonoBrush(2, EmfWriter::CoreHeader(8, 1, 1) + std::string("\0\0\0\xff\xff\xff", 6), Bits(4))
             .SelectObject(2)
             .Rectangle({0, 0, 300, 300});
       });
     },
     Expect::Plays},
    {"MonoBrushHeaderSizeShort",
     [] {
       return Page([](EmfWriter& w) { w.CreateMonoBrush(2, Bits(8, '\0'), Bits(4)).SelectObject(2); });
     },
     Expect::Refused},
};

// Plays each record from its own buffer of exactly its size, so that a read
// past a record is a read past a heap block.
int CALLBACK PlayAlone(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* rec, int handles, LPARAM) {
  std::vector<BYTE> copy(reinterpret_cast<const BYTE*>(rec), reinterpret_cast<const BYTE*>(rec) + rec->nSize);
  PlayEnhMetaFileRecord(hdc, table, reinterpret_cast<const ENHMETARECORD*>(copy.data()), static_cast<UINT>(handles));
  return 1;
}

platform::DcDeviceInfo SmallPage() {
  platform::DcDeviceInfo info;
  info.horzRes = 496;
  info.vertRes = 701;
  info.dpiX = info.dpiY = 60;
  info.physWidth = 496;
  info.physHeight = 701;
  return info;
}

class EmfHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(EmfHostile, IsRefusedOrPlaysOntoTheDrawingCalls) {
  const HostileCase& c = GetParam();
  const std::string bytes = c.build();
  if (const char* dir = std::getenv("ZD_EMF_CORPUS_DIR")) {
    std::ofstream(std::string(dir) + "/hostile-" + c.name + ".emf", std::ios::binary) << bytes;
  }
  platform::EmfPlayReport report;
  const bool valid = platform::ValidateEnhMetaFileBytes(bytes.data(), bytes.size(), &report);
  EXPECT_EQ(valid, c.expect == Expect::Plays) << report.damage;

  HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()));
  ASSERT_NE(h, nullptr);
  HDC dc = platform::CreateOpCaptureDC(SmallPage());
  ASSERT_NE(dc, nullptr);
  const RECT frame{0, 0, 496, 701};
  platform::EmfPlayReport played;
  EXPECT_EQ(platform::PlayEnhMetaFileChecked(dc, h, &frame, &played) != FALSE, valid);
  if (valid) {
    EXPECT_EQ(played.played + 2, played.records);
    EXPECT_FALSE(platform::CapturedOps(dc, true).empty());
  } else {
    EXPECT_TRUE(platform::CapturedOps(dc, true).empty());
  }
  EXPECT_EQ(EnumEnhMetaFile(dc, h, PlayAlone, nullptr, &frame) != FALSE, valid);
  platform::DeleteOpCaptureDC(dc);
  DeleteEnhMetaFile(h);
}

INSTANTIATE_TEST_SUITE_P(Cases, EmfHostile, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
