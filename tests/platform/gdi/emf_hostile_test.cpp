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

#include "platform/gdi/dc.h"
#include "platform/gdi/dc_draw.h"
#include "platform/gdi/emf.h"
#include "tests/support/emf_writer.h"
#include "tests/support/recording_printer.h"
#include "tests/support/asan_build.h"


namespace {

using zdtest::EmfRect;
using zdtest::EmfWriter;

// The cost of one hostile page, whatever it holds: processor time, which
// other work on the machine does not add to, and a wall time that only a
// page that waits on something passes.
constexpr double kMaxSeconds = 5.0;
constexpr double kMaxWallSeconds = 60.0;
constexpr long kMaxGrowthMb = 256;

enum class Expect {
  Refused,  // the whole-file check finds the damage; nothing is drawn
  Plays,    // the file is sound: it plays (a record may fail) to a page
};

struct HostileCase {
  const char* name;
  std::string (*build)();
  Expect expect;
  bool inks = false;  // printed, the page has ink (a shape covers it)
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::string Bits(size_t n, char fill = '\x5A') { return std::string(n, fill); }

constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }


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

    // ------------------------------------------------ integer extremes
    {"RectangleFromTheIntegerExtremes",
     [] { return Page([](EmfWriter& w) { w.Rectangle({kMin, kMin, kMax, kMax}); }); }, Expect::Plays, true},
    {"EllipseAtTheIntegerExtremes",
     [] { return Page([](EmfWriter& w) { w.Ellipse({kMin, kMin, kMax, kMax}); }); }, Expect::Plays, true},
    {"ThickPenAcrossThePage",
     [] {
       return Page([](EmfWriter& w) {
         w.CreatePen(3, 0, kMax, 0x00FF00).SelectObject(3).MoveToEx(0, 0).LineTo(2000, 2000);
       });
     },
     Expect::Plays, true},
    {"ThickPenAtTheIntegerExtremes",
     [] {
       return Page([](EmfWriter& w) {
         w.CreatePen(3, 0, kMax, 0x00FF00).SelectObject(3).MoveToEx(kMin, kMax).LineTo(kMax, kMin);
       });
     },
     Expect::Plays},
    {"TextAtTheIntegerEdge",
     [] {
       return Page([](EmfWriter& w) {
         w.ExtCreateFontIndirectW(3, kMin + 1, 400, false, u"DejaVu Sans").SelectObject(3);
         w.ExtTextOutW(kMax, kMax, u"Hi", 2 /* ETO_OPAQUE */, {kMin, kMin, kMax, kMax}, {kMax, kMax});
         w.ExtTextOutW(kMin, kMin, u"Hi", 0, {0, 0, 0, 0}, {kMin, kMin});
       });
     },
     Expect::Plays},
    {"UnderlinedTextAtTheIntegerEdge",
     [] {
       EmfWriter w;
       const size_t font = w.NextOffset();
       w.ExtCreateFontIndirectW(3, -4000, 400, false, u"DejaVu Sans").SelectObject(3);
       w.ExtTextOutW(kMax - 10, kMax - 10, u"Hi").ExtTextOutW(kMin + 10, kMin + 10, u"Hi");
       std::string bytes = w.Finish();
       bytes[font + 12 + 21] = 1;  // lfUnderline
       bytes[font + 12 + 22] = 1;  // lfStrikeOut
       return bytes;
     },
     Expect::Plays},
    {"StretchDestinationPastTheIntegerRange",
     [] {
       EmfWriter w;
       w.Rectangle({100, 100, 600, 600});
       const size_t at = w.NextOffset();
       // Mirrored source: the destination turns over from its far edge,
       // which lies past INT_MAX.
       w.StretchDIBits({kMax - 4, kMax - 4, kMax, kMax}, -2, -2, EmfWriter::InfoHeader(2, 2, 24), Bits(16));
       std::string bytes = w.Finish();
       zdtest::PutU32(bytes, at + 72, static_cast<uint32_t>(kMax));
       zdtest::PutU32(bytes, at + 76, static_cast<uint32_t>(kMax));
       return bytes;
     },
     Expect::Plays},
    {"BlitSourceRowsPastTheIntegerRange",
     [] {
       EmfWriter w;
       w.Rectangle({100, 100, 600, 600});
       const size_t at = w.NextOffset();
       w.BitBlt({0, 0, 400, 400}, EmfWriter::InfoHeader(2, 2, 24), Bits(16));
       std::string bytes = w.Finish();
       zdtest::PutU32(bytes, at + 48, static_cast<uint32_t>(kMin));  // ySrc
       zdtest::PutU32(bytes, at + 36, static_cast<uint32_t>(kMax));  // cyDest
       return bytes;
     },
     Expect::Plays},
    {"HeaderFrameAtTheIntegerExtremes",
     [] {
       EmfWriter w({kMin, kMin, kMax, kMax}, 4960, 7016, 210, 297);
       w.CreateBrushIndirect(1, 0, 0x0000FF, 0).SelectObject(1).Rectangle({100, 100, 600, 600});
       return w.Finish();
     },
     Expect::Plays},

    // ------------------------------------------------ resource bombs
    {"DottedLineAcrossTheIntegerRange",
     [] {
       return Page([](EmfWriter& w) {
         w.CreatePen(3, 2 /* PS_DOT */, 0, 0).SelectObject(3).MoveToEx(kMin, kMin).LineTo(kMax, kMax);
       });
     },
     Expect::Plays},
    {"UserDashOfOneUnitAcrossTheIntegerRange",
     [] {
       return Page([](EmfWriter& w) {
         w.ExtCreatePen(3, 0x00010007 /* PS_GEOMETRIC | PS_USERSTYLE */, 3, 0, 0, {1, 1}).SelectObject(3);
         w.MoveToEx(kMin, 500).LineTo(kMax, 500);
       });
     },
     Expect::Plays, true},
    {"DashedCurvesAcrossTheIntegerRange",
     [] {
       return Page([](EmfWriter& w) {
         w.CreatePen(3, 1 /* PS_DASH */, 0, 0).SelectObject(3);
         std::vector<zdtest::EmfPoint> pts{{kMin, kMin}};
         for (int i = 0; i < 300; ++i) {
           pts.push_back({kMax, kMin});
           pts.push_back({kMin, kMax});
           pts.push_back({i % 2 ? kMin : kMax, kMax});
         }
         w.Poly(2 /* POLYBEZIER */, pts);
       });
     },
     Expect::Plays},
    {"HugeViewportExtent",
     [] {
       return Page([](EmfWriter& w) {
         w.SetMapMode(8 /* MM_ANISOTROPIC */).SetWindowExtEx(1, 1).SetViewportExtEx(kMax, kMax);
         w.Ellipse({-1000, -1000, 1000, 1000}).Rectangle({-3, -3, 5, 5});
       });
     },
     Expect::Plays, true},
    {"HugeWorldTransform",
     [] {
       return Page([](EmfWriter& w) {
         const float xf[6] = {1e30f, 0.5f, -0.5f, 1e30f, 0, 0};
         w.SetWorldTransform(xf).Ellipse({-1000, -1000, 1000, 1000}).Rectangle({-3, -3, 5, 5});
       });
     },
     Expect::Plays},
    {"ViewportScaledWithoutLimit",
     [] {
       return Page([](EmfWriter& w) {
         w.SetMapMode(8 /* MM_ANISOTROPIC */);
         for (int i = 0; i < 4; ++i) w.Words(31 /* SCALEVIEWPORTEXTEX */, {static_cast<uint32_t>(kMax), 1, static_cast<uint32_t>(kMax), 1});
         w.Words(31, {1, 0, 1, 0});  // a zero divisor
         w.Ellipse({-1000, -1000, 1000, 1000}).Words(47 /* PIE */, {U(kMin), U(kMin), U(kMax), U(kMax), 0, 0, 5, 5});
       });
     },
     Expect::Plays},
    {"ClipPathOfAHugeEllipse",
     [] {
       return Page([](EmfWriter& w) {
         w.BeginPath().Ellipse({kMin, kMin, kMax, kMax}).EndPath().SelectClipPath(5 /* RGN_COPY */);
         w.Rectangle({kMin, kMin, kMax, kMax});
       });
     },
     Expect::Plays},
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

// ------------------------------------------------------- printed, bounded
// A line of /proc/self/status in kB ("VmRSS", "VmHWM", "VmSize").
long StatusKb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(f, line))
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  return -1;
}

struct Cost {
  bool exited = false;  // the child ended by itself (no signal, no limit)
  int code = -1;
  double seconds = 0;  // processor time (user + system)
  double wallSeconds = 0;
  long growthMb = 0;
};

// Runs `work` in a child process held to the bounds: killed past twice the
// time, stopped past twice the memory growth (a watchdog reads its size;
// without AddressSanitizer an address-space limit backs it up).
Cost RunBounded(const std::function<int()>& work) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    rlimit cpu{static_cast<rlim_t>(2 * kMaxSeconds), static_cast<rlim_t>(2 * kMaxSeconds)};
    setrlimit(RLIMIT_CPU, &cpu);
#if !ZD_TEST_ASAN
    const rlim_t as = static_cast<rlim_t>(StatusKb("VmSize") + 4 * kMaxGrowthMb * 1024) * 1024;
    rlimit space{as, as};
    setrlimit(RLIMIT_AS, &space);
#endif
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const long base = StatusKb("VmRSS");
    std::thread([base] {
      for (;;) {
        if (StatusKb("VmRSS") - base > 2 * kMaxGrowthMb * 1024) _exit(99);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }).detach();
    const int code = work();
    long growth = (StatusKb("VmHWM") - base) / 1024;
    if (write(fds[1], &growth, sizeof growth) != sizeof growth) _exit(98);
    _exit(code);
  }
  close(fds[1]);
  Cost cost;
  if (pid < 0) return cost;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  cost.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cost.seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  long growth = -1;
  if (read(fds[0], &growth, sizeof growth) == sizeof growth) cost.growthMb = growth;
  close(fds[0]);
  cost.exited = WIFEXITED(status) && WEXITSTATUS(status) < 90;
  cost.code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return cost;
}

class EmfHostilePrint : public zdtest::RecordingPrinter, public ::testing::WithParamInterface<HostileCase> {
 protected:
  void SetUp() override {
    RecordingPrinter::SetUp();
    // A4 at 150 dpi in bands of 512 rows, drawn by the engine.
    Configure("mode banding\npage 1240 1754\nband 512\nbits");
  }
};

TEST_P(EmfHostilePrint, CostsNoMoreThanItsVisibleContent) {
  const HostileCase& c = GetParam();
  const std::string bytes = c.build();
  const Cost cost = RunBounded([&] {
    HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()));
    HDC dc = CreateDCW(nullptr, kPrinter, nullptr, nullptr);
    if (!h || !dc) return 10;
    DOCINFOW di{sizeof(DOCINFOW), u"Hostile", nullptr, nullptr, 0};
    if (StartDocW(dc, &di) <= 0 || StartPage(dc) <= 0) return 11;
    const RECT page{0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
    const bool played = PlayEnhMetaFile(dc, h, &page) != FALSE;
    if (EndPage(dc) <= 0 || EndDoc(dc) <= 0) return 12;
    DeleteDC(dc);
    DeleteEnhMetaFile(h);
    return played == (c.expect == Expect::Plays) ? 0 : 13;
  });
  EXPECT_TRUE(cost.exited) << "ended by " << cost.code << " after " << cost.seconds << " s";
  EXPECT_EQ(cost.code, 0);
  EXPECT_LT(cost.seconds, kMaxSeconds);
  EXPECT_LT(cost.wallSeconds, kMaxWallSeconds);
  EXPECT_LT(cost.growthMb, kMaxGrowthMb);
  if (c.inks) {
    bool ink = false;
    for (const std::string& line : LinesOf("DrvNextBand"))
      ink |= line.find("ink=") != std::string::npos && line.find("ink=0") == std::string::npos;
    EXPECT_TRUE(ink) << "a shape that covers the page left it blank";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EmfHostilePrint, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
