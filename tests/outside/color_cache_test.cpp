// The colour-transform library's cache files, as jobs meet them: each job
// loads the library afresh (here: a copy of its file of its own, so that
// nothing of an earlier load's memory is left), asks for a transform with
// the cache file the user-interface plug-in names, and the colour module
// converts through what it got. A second job with the same inputs takes the
// transform from the file; any changed input, a changed library, a damaged
// file or one that cannot be written gives the colours of a job without a
// cache.
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "tests/outside/standin_fixture.h"
#include "tests/support/asan_build.h"

namespace outs {
namespace {

namespace fs = std::filesystem;

struct Params {
  uint32_t colorMatching = 1, mediaFlag = 0, resX = 600, resY = 600, one = 1, kind = 0;
  unsigned char command[228] = {};
  uint32_t three = 3, blackHandling = 0, colorMode = 0, renderFlag = 0, modeFlag = 0;
};
static_assert(sizeof(Params) == 272);
struct Adjust {
  int32_t brightness = 0, contrast = 0, spare[2] = {0, 0};
};
struct Inputs {
  Params params;
  Adjust adjust;
};

using PFN_Create = HANDLE(WINAPI*)(const void*, const void*, DWORD, DWORD, const char*);
using PFN_CopyHToM = DWORD(WINAPI*)(HANDLE, void*, DWORD*);
using PFN_Delete = BOOL(WINAPI*)(HANDLE);

constexpr char kCacheFile[] = "C:\\Users\\User\\AppData\\Local\\Morvane\\Drv\\ZDHK\\ZDHGCMS0.BIN";
constexpr char16_t kCacheFolder[] = u"C:\\Users\\User\\AppData\\Local\\Morvane\\Drv\\ZDHK";

// What one job got: the serialised transform, the colours the colour
// module converts a set of RGB colours to through it, and the processor
// time the library's call took.
struct Got {
  std::vector<unsigned char> blob;
  std::vector<WORD> inks;
  double seconds = 0;
};

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

class ColorCacheTest : public StandIns {
 protected:
  void SetUp() override {
    StandIns::SetUp();
    if (HasFatalFailure()) return;
    HMODULE cms = Load(kColorModule);
    ASSERT_NE(cms, nullptr);
    open_ = Bind<PFN_CopyColorTransformMToH>(cms, "CopyColorTransformMToH");
    free_ = Bind<PFN_FreeColorTransform>(cms, "FreeColorTransform");
    colors_ = Bind<PFN_TranslateColors>(cms, "TranslateColors");
    ASSERT_TRUE(open_ && free_ && colors_);
    fs::create_directories(Linux(kCacheFolder));
    cache_ = Linux(u"C:\\Users\\User\\AppData\\Local\\Morvane\\Drv\\ZDHK\\ZDHGCMS0.BIN");
    for (int r = 0; r < 4; ++r)
      for (int g = 0; g < 4; ++g)
        for (int b = 0; b < 4; ++b)
          for (int v : {r, g, b}) rgb_.push_back(WORD(v * 0x5555));
  }

  // One job's transform, from a fresh load of the library (its file with
  // extra bytes appended, when given: another build of the library).
  struct Library {
    PFN_Create create = nullptr;
    PFN_CopyHToM copy = nullptr;
    PFN_Delete remove = nullptr;
  };
  Library LoadCopy(const std::string& extra = "") {
    Library lib;
    std::u16string name = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZDCTJOB";
    for (char c : std::to_string(jobs_++)) name += char16_t(c);
    name += u".DLL";
    const std::string file = Linux(name.c_str());
    fs::copy_file(std::string(ZD_BIN_DIR) + "/ZDHGCMSC.so", file);
    if (!extra.empty()) std::ofstream(file, std::ios::binary | std::ios::app) << extra;
    HMODULE library = Load(name.c_str());
    EXPECT_NE(library, nullptr);
    lib.create = Bind<PFN_Create>(library, "CreateColorTransformCCMCache");
    lib.copy = Bind<PFN_CopyHToM>(library, "CopyColorTransformHToM");
    lib.remove = Bind<PFN_Delete>(library, "DeleteColorTransform");
    EXPECT_TRUE(lib.create && lib.copy && lib.remove);
    return lib;
  }
  Got Job(const Inputs& in, const char* cacheFile = kCacheFile, const std::string& extra = "") {
    return Run(LoadCopy(extra), in, cacheFile);
  }
  Got Run(const Library& lib, const Inputs& in, const char* cacheFile = kCacheFile) {
    Got got;
    if (!lib.create || !lib.copy || !lib.remove) return got;
    const double start = ThreadSeconds();
    HANDLE t = lib.create(&in.params, &in.adjust, 3, 1, cacheFile);
    got.seconds = ThreadSeconds() - start;
    EXPECT_NE(t, nullptr);
    if (!t) return got;
    DWORD size = 0;
    got.blob.resize(lib.copy(t, nullptr, &size));
    EXPECT_EQ(lib.copy(t, got.blob.data(), &size), got.blob.size());
    lib.remove(t);
    HANDLE transform = open_(got.blob.data());
    EXPECT_NE(transform, nullptr);
    got.inks.resize(rgb_.size() / 3 * 4);
    EXPECT_TRUE(colors_(transform, rgb_.data(), DWORD(rgb_.size() / 3), COLOR_KIND_RGB, got.inks.data(),
                        COLOR_KIND_CMYK));
    free_(transform);
    return got;
  }
  // The colours of a job without a cache file.
  std::vector<WORD> Cold(const Inputs& in) { return Job(in, nullptr).inks; }

  std::string CacheBytes() const {
    std::ifstream f(cache_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // The file's identity: a file written again is a new file renamed over it.
  ino_t CacheInode() const {
    struct stat st {};
    return stat(cache_.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(cache_).parent_path()))
      names.push_back(e.path().filename().string());
    return names;
  }

  PFN_CopyColorTransformMToH open_ = nullptr;
  PFN_FreeColorTransform free_ = nullptr;
  PFN_TranslateColors colors_ = nullptr;
  std::string cache_;
  std::vector<WORD> rgb_;
  int jobs_ = 0;
};

TEST_F(ColorCacheTest, ASecondJobWithTheSameInputsTakesTheTransformFromTheFile) {
  const Inputs base;
  const Got first = Job(base);
  ASSERT_TRUE(fs::exists(cache_)) << "the first job stores its transform";
  const std::string stored = CacheBytes();
  const ino_t inode = CacheInode();
  const Got second = Job(base);
  EXPECT_EQ(second.blob, first.blob) << "the stored transform, byte for byte";
  EXPECT_EQ(second.inks, Cold(base));
  EXPECT_EQ(CacheBytes(), stored);
  EXPECT_EQ(CacheInode(), inode) << "the file was not written again";
  // No build: the read costs a fraction of the build's processor time. Under
  // AddressSanitizer the read's checks of the file and of the libraries'
  // bytes cost more than LittleCMS's own (uninstrumented) build, so the
  // comparison says nothing there.
  if (!ZD_TEST_ASAN) {
    EXPECT_LT(second.seconds * 4, first.seconds) << "no build: " << second.seconds << " s against " << first.seconds;
  }
}

// Each input the transform is built from keys the file: a job with another
// one prints the colours of a job without a cache (not those stored) and
// stores its own transform in their place.
TEST_F(ColorCacheTest, AJobWithAChangedInputGetsItsOwnColours) {
  struct Case {
    const char* name;
    std::function<void(Inputs&)> change;
    std::string library;  // bytes appended to the library's file
    bool otherColours = true;
  };
  const Case cases[] = {
      {"the presentation colour mode", [](Inputs& in) { in.params.colorMode = 2; }, "", true},
      {"the photo colour mode", [](Inputs& in) { in.params.colorMode = 1; }, "", true},
      {"the brightness slider", [](Inputs& in) { in.adjust.brightness = 30; }, "", true},
      {"the contrast slider", [](Inputs& in) { in.adjust.contrast = -20; }, "", true},
      {"the darker matching", [](Inputs& in) { in.params.colorMatching = 0; }, "", true},
      {"the colour-matching command data",
       [](Inputs& in) {
         const unsigned char command[] = {'M', 1, 120, 90};
         memcpy(in.params.command, command, sizeof command);
       },
       "", true},
      {"the heavy media", [](Inputs& in) { in.params.mediaFlag = 1; }, "", true},
      {"another build of the library", [](Inputs&) {}, std::string(16, '\x5a'), false},
  };
  const Inputs base;
  const std::vector<WORD> baseColours = Cold(base);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs changed = base;
    c.change(changed);
    Job(base);
    const std::string stored = CacheBytes();
    ASSERT_FALSE(stored.empty());
    const Got got = Job(changed, kCacheFile, c.library);
    EXPECT_EQ(got.inks, Cold(changed));
    if (c.otherColours) {
      EXPECT_NE(got.inks, baseColours);
    }
    EXPECT_NE(CacheBytes(), stored) << "the job stores its own transform";
    const ino_t inode = CacheInode();
    EXPECT_EQ(Job(changed, kCacheFile, c.library).blob, got.blob) << "and the next such job takes it";
    EXPECT_EQ(CacheInode(), inode);
  }
}

// A cache file that is not whole, was damaged or is not one at all is
// built again, never trusted: the job gets the colours of a job without a
// cache, and the file is sound again for the next job.
TEST_F(ColorCacheTest, ADamagedOrForeignCacheFileIsBuiltAgain) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
  };
  const Case cases[] = {
      {"empty", [](std::string& f) { f.clear(); }},
      {"one byte short", [](std::string& f) { f.pop_back(); }},
      {"the header alone", [](std::string& f) { f.resize(328); }},
      {"half of it", [](std::string& f) { f.resize(f.size() / 2); }},
      {"a byte more", [](std::string& f) { f.push_back('\0'); }},
      {"a flipped bit in the transform's grid", [](std::string& f) { f[f.size() / 2] ^= 0x10; }},
      {"a flipped bit in the stored inputs", [](std::string& f) { f[100] ^= 0x01; }},
      {"a flipped bit in the check value", [](std::string& f) { f.back() ^= 0x80; }},
      {"another format version", [](std::string& f) { f[8] = 9; }},
      {"a foreign file", [](std::string& f) { f = "\x89PNG\r\n\x1a\n" + std::string(4096, '\x7f'); }},
  };
  const Inputs base;
  const std::vector<WORD> cold = Cold(base);
  Job(base);
  const std::string sound = CacheBytes();
  ASSERT_FALSE(sound.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = sound;
    c.damage(damaged);
    std::ofstream(cache_, std::ios::binary | std::ios::trunc) << damaged;
    const Got got = Job(base);
    EXPECT_EQ(got.inks, cold);
    const std::string rewritten = CacheBytes();
    EXPECT_NE(rewritten, damaged) << "the file is written again";
    const ino_t inode = CacheInode();
    EXPECT_EQ(Job(base).inks, cold);
    EXPECT_EQ(CacheInode(), inode) << "and the next job takes it";
  }
}

// A cache file that cannot be written leaves the job as it is: it gets its
// colours, and nothing is left behind in the folder.
TEST_F(ColorCacheTest, ACacheFileThatCannotBeWrittenJustPrints) {
  const Inputs base;
  const std::vector<WORD> cold = Cold(base);
  fs::create_directories(cache_);  // a folder holds the file's name
  EXPECT_EQ(Job(base).inks, cold);
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"ZDHGCMS0.BIN"});
  EXPECT_TRUE(fs::is_empty(cache_));
  EXPECT_EQ(Job(base, "C:\\no such folder\\ZDHGCMS0.BIN").inks, cold);
  EXPECT_FALSE(fs::exists(Linux(u"C:\\no such folder")));
}

// Two jobs storing transforms in the same file at once: each gets its own
// colours, and the file is always one of them whole.
TEST_F(ColorCacheTest, TwoJobsWritingAtOnceLeaveAWholeFile) {
  Inputs bright;
  bright.adjust.brightness = 40;
  const Inputs base;
  const std::vector<WORD> coldBase = Cold(base), coldBright = Cold(bright);
  // The loads one after the other, the calls at once.
  std::vector<Library> libs;
  for (int i = 0; i < 6; ++i) libs.push_back(LoadCopy());
  std::vector<Got> got(libs.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < libs.size(); ++i)
    threads.emplace_back([&, i] { got[i] = Run(libs[i], i % 2 ? bright : base); });
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].inks, i % 2 ? coldBright : coldBase) << "job " << i;
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"ZDHGCMS0.BIN"}) << "no other file is left over";
  // The file is the whole transform of one of the two: a job with its
  // inputs takes it as it is.
  const std::string stored = CacheBytes();
  int taken = 0;
  for (const Inputs* in : {&base, const_cast<const Inputs*>(&bright)}) {
    std::ofstream(cache_, std::ios::binary | std::ios::trunc) << stored;
    const ino_t inode = CacheInode();
    Job(*in);
    taken += CacheInode() == inode;
  }
  EXPECT_EQ(taken, 1);
}

}  // namespace
}  // namespace outs
