// The outside colour and compression modules: found in the driver folder by
// the names printer data gives, bound, and freed again; the records the
// plug-in hands them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/memory.h"
#include "platform/system/module.h"
#include "render/color_modules.h"
#include "render/planes/plane_band.h"
#include "render/process_state.h"
#include "render/render_pdev.h"
#include "tests/render/render_fixture.h"

namespace {

namespace fs = std::filesystem;
using zdtest::EnabledDevice;
using zdtest::kCl4100;
using zdtest::kMl3200;

constexpr const char16_t* kColorModuleFile = u"ZDHGCMSU.DLL";
constexpr const char16_t* kSuperColorFile = u"ZDHGCSCU.DLL";
constexpr const char16_t* kJbigFile = u"ZDHKSQMU.DLL";

std::u16string InDriverFolder(const char16_t* name) { return std::u16string(platform::kDriverDir) + u"\\" + name; }

// GetModuleHandleW takes no reference, so asking does not keep a module loaded or disturb the
// counts that the tests check.
bool IsLoaded(const char16_t* name) { return GetModuleHandleW(name) != nullptr; }

// Gives both printers the names of all three modules and keeps every device it enables, so that a
// test can stop at any assertion and TearDown still releases the modules and the device.
class ColorModulesTest : public zdtest::RenderMachine {
 protected:
  void SetUp() override {
    RenderMachine::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so the failure has to
    // be asked for here before the machine is used.
    if (HasFatalFailure()) return;
    // The names are in the printer data before any device is enabled, because the record takes
    // them at that point. A test that wants another name sets it first and then calls Device.
    for (const char16_t* printer : {kCl4100, kMl3200}) {
      SetPrinterText(printer, u"ColorModule3", kColorModuleFile);
      SetPrinterText(printer, u"SuperColor3", kSuperColorFile);
      SetPrinterText(printer, u"CompressModule3", kJbigFile);
    }
  }
  void TearDown() override {
    // Modules go before the device, since the handles are kept in the record that DrvDisablePDEV
    // ends. A test may have unloaded them already; a second unload finds nothing and does nothing.
    for (RenderPdev* pdev : pdevs_) {
      UnloadColorModule(pdev);
      UnloadJbigLibrary(pdev);
      DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev));
    }
    // Hidden modules and exports are not tied to a device, so they are put back here or they would
    // still be hidden for the next test.
    PlatformResetModuleHiding();
    RenderMachine::TearDown();
  }

  // A device of the printer whose job is in colour (ColorOn 1) or not, with
  // the SuperColor setting given.
  RenderPdev* Device(const char16_t* printer, SHORT colorOn, SHORT superColor) {
    EnabledDevice device = Enable(printer);
    EXPECT_NE(device.pdev, nullptr);
    if (!device.pdev) return nullptr;
    // Recorded at once, so TearDown disables the device whatever the test does next. Tests
    // therefore must not disable it themselves.
    pdevs_.push_back(device.pdev);
    // The settings go straight into the enabled record. They must be in place before the load,
    // which decides from them whether the SuperColorModule is wanted.
    device.pdev->DevMode.Private.ColorOn = colorOn;
    device.pdev->DevMode.Private.SuperColor = superColor;
    return device.pdev;
  }

  // Copies an installed stand-in to another place of the machine.
  void CopyModule(const char16_t* installed, const std::u16string& target) {
    // The file functions need a host path, so the machine path is translated first. The assertion
    // leaves only this helper; a caller that depends on the copy checks HasFatalFailure.
    std::string to = Linux(target.c_str());
    ASSERT_FALSE(to.empty());
    fs::create_directories(fs::path(to).parent_path());
    // Overwriting is needed because several cases share a target: FullPath and RootedPath both
    // copy to C:\Windows\ZDALT.DLL, and a plain copy_file fails when the file is there.
    fs::copy_file(Linux(InDriverFolder(installed).c_str()), to, fs::copy_options::overwrite_existing);
  }

  static void ExpectNothingLoaded(const RenderPdev* pdev) {
    // Checked as raw bytes, so a handle or entry added within the two ranges is covered without a
    // change here. The stretch from DensityCurve up to SuperColorModule is left out; the kept
    // blobs lie there and may outlive a failed load. Moving a field across these borders changes
    // what is checked.
    const BYTE* block = reinterpret_cast<const BYTE*>(&pdev->ColorModules);
    // The ColorModule's handle, entries and transforms, then the
    // SuperColorModule's handle and entries.
    for (size_t i = 0; i < offsetof(ColorModuleBlock, DensityCurve); ++i)
      ASSERT_EQ(block[i], 0) << "colour module block byte " << i;
    for (size_t i = offsetof(ColorModuleBlock, SuperColorModule); i < sizeof(ColorModuleBlock); ++i)
      ASSERT_EQ(block[i], 0) << "colour module block byte " << i;
    EXPECT_EQ(pdev->Jbig.Library, nullptr);
    EXPECT_EQ(pdev->Jbig.InitEncode, nullptr);
    EXPECT_EQ(pdev->Jbig.DoEncode, nullptr);
    EXPECT_EQ(pdev->Jbig.EndEncode, nullptr);
  }

  // Every device handed out by Device, in order of creation. One test may hold several, and all
  // stay enabled until TearDown.
  std::vector<RenderPdev*> pdevs_;
};

// ------------------------------------------------------------ loading

TEST_F(ColorModulesTest, LoadsAllThreeFromTheDriverFolderAndFreesThemAgain) {
  RenderPdev* pdev = Device(kCl4100, 1, 1);
  ASSERT_NE(pdev, nullptr);
  // Counted after the device is enabled, so that its own blocks are part of the baseline and only
  // what the loaders do can change the number.
  const LONG blocks = PlatformLiveBlockCount();
  ASSERT_TRUE(LoadOutsideModules(pdev));

  const ColorModuleBlock& m = pdev->ColorModules;
  ASSERT_NE(m.ColorModule, nullptr);
  WCHAR path[300];
  ASSERT_GT(GetModuleFileNameW(m.ColorModule, path, 300), 0u);
  EXPECT_TRUE(platform::NamesEqualNoCase(path, InDriverFolder(kColorModuleFile)));
  ASSERT_GT(GetModuleFileNameW(pdev->Jbig.Library, path, 300), 0u);
  EXPECT_TRUE(platform::NamesEqualNoCase(path, InDriverFolder(kJbigFile)));
  ASSERT_NE(m.SuperColorModule, nullptr);
  ASSERT_GT(GetModuleFileNameW(m.SuperColorModule, path, 300), 0u);
  EXPECT_TRUE(platform::NamesEqualNoCase(path, InDriverFolder(kSuperColorFile)));

  // Each entry is the export of its own name.
  struct Entry {
    HMODULE module;
    const char* name;
    const void* bound;
  } entries[] = {
      {m.ColorModule, "CopyColorTransformMToH", reinterpret_cast<const void*>(m.CopyColorTransformMToH)},
      {m.ColorModule, "FreeColorTransform", reinterpret_cast<const void*>(m.FreeColorTransform)},
      {m.ColorModule, "TranslateColors", reinterpret_cast<const void*>(m.TranslateColors)},
      {m.ColorModule, "TranslateRGBBitmapBits", reinterpret_cast<const void*>(m.TranslateRGBBitmapBits)},
      {m.ColorModule, "TranslateRGBBitmapToBinary", reinterpret_cast<const void*>(m.TranslateRGBBitmapToBinary)},
      {m.ColorModule, "TranslateStretchRGBBitmapToBinary",
       reinterpret_cast<const void*>(m.TranslateStretchRGBBitmapToBinary)},
      {m.ColorModule, "TranslateStretchRGBBitmapToGrayBinary",
       reinterpret_cast<const void*>(m.TranslateStretchRGBBitmapToGrayBinary)},
      {m.ColorModule, "TranslateRGBBitmapBitsToCMYK", reinterpret_cast<const void*>(m.TranslateRGBBitmapBitsToCMYK)},
      {m.ColorModule, "TranslateRGBBitmapBitsSC", reinterpret_cast<const void*>(m.TranslateRGBBitmapBitsSC)},
      {m.ColorModule, "TranslateRGBBitmapToBinarySC", reinterpret_cast<const void*>(m.TranslateRGBBitmapToBinarySC)},
      {m.ColorModule, "TranslateStretchRGBBitmapToBinarySC",
       reinterpret_cast<const void*>(m.TranslateStretchRGBBitmapToBinarySC)},
      {pdev->Jbig.Library, "JBIGlibInitEncode", reinterpret_cast<const void*>(pdev->Jbig.InitEncode)},
      {pdev->Jbig.Library, "JBIGlibDoEncode", reinterpret_cast<const void*>(pdev->Jbig.DoEncode)},
      {pdev->Jbig.Library, "JBIGlibEndEncode", reinterpret_cast<const void*>(pdev->Jbig.EndEncode)},
  };
  // Comparing with GetProcAddress finds two entries bound in each other's place, which a null test
  // alone would let through. The null test is still needed, because a misspelt name would give
  // null on both sides and compare equal.
  for (const Entry& e : entries) {
    EXPECT_NE(e.bound, nullptr) << e.name;
    EXPECT_EQ(e.bound, reinterpret_cast<const void*>(GetProcAddress(e.module, e.name))) << e.name;
  }
  // The brush colour call as BuildRealizedBrush makes it: black gets ink.
  const WORD black[3] = {0, 0, 0};
  WORD cmyk[4] = {};
  m.TranslateColors(nullptr, black, 1, COLOR_KIND_RGB, cmyk, COLOR_KIND_CMYK);
  // The fourth word is black and only its low byte is looked at. Above 128 means more than half of
  // the 0 to 255 range, without tying the test to an exact ink amount.
  EXPECT_GT(cmyk[3] & 0xFF, 128);
  EXPECT_EQ(PlatformLiveBlockCount(), blocks);  // the loaders allocate nothing of the platform's

  // LoadOutsideModules fills both records in one call, but each has its own release. The
  // SuperColorModule has none of its own and goes with the ColorModule.
  UnloadColorModule(pdev);
  UnloadJbigLibrary(pdev);
  ExpectNothingLoaded(pdev);
  for (const char16_t* file : {kColorModuleFile, kSuperColorFile, kJbigFile}) EXPECT_FALSE(IsLoaded(file));
}

TEST_F(ColorModulesTest, ModulesAlreadyInTheRecordAreNotLoadedAgain) {
  RenderPdev* pdev = Device(kCl4100, 1, 1);
  ASSERT_NE(pdev, nullptr);
  ASSERT_TRUE(LoadOutsideModules(pdev));
  const HMODULE color = pdev->ColorModules.ColorModule;
  const HMODULE jbig = pdev->Jbig.Library;
  ASSERT_TRUE(LoadOutsideModules(pdev));  // a second document of the same record
  // Equal handles do not yet prove that nothing was loaded twice, because loading a loaded library
  // returns the same handle and adds a reference. The single release further down shows that the
  // count stayed at one.
  EXPECT_EQ(pdev->ColorModules.ColorModule, color);
  EXPECT_EQ(pdev->Jbig.Library, jbig);
  // One reference each: one release unloads them.
  UnloadColorModule(pdev);
  UnloadJbigLibrary(pdev);
  for (const char16_t* file : {kColorModuleFile, kSuperColorFile, kJbigFile}) EXPECT_FALSE(IsLoaded(file));
}

TEST_F(ColorModulesTest, EachRecordHoldsItsOwnReferences) {
  // Without SuperColor only two libraries are involved, and each ends up with two references, one
  // for each record.
  RenderPdev* first = Device(kCl4100, 1, 0);
  RenderPdev* second = Device(kCl4100, 1, 0);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(LoadOutsideModules(first));
  ASSERT_TRUE(LoadOutsideModules(second));
  // The first release takes each count from 2 to 1, so the libraries must stay for the other
  // record; the second takes it to 0 and they go.
  UnloadColorModule(first);
  UnloadJbigLibrary(first);
  EXPECT_TRUE(IsLoaded(kColorModuleFile));
  EXPECT_TRUE(IsLoaded(kJbigFile));
  UnloadColorModule(second);
  UnloadJbigLibrary(second);
  EXPECT_FALSE(IsLoaded(kColorModuleFile));
  EXPECT_FALSE(IsLoaded(kJbigFile));
}

// ------------------------------------------------------- missing entries

struct EntryCase {
  // Also the suffix of the test's name, so it must be unique in the suite and made of letters,
  // digits and underscores.
  const char* name;
  const char16_t* module;
  const char* function;  // hidden export
  bool loads;            // LoadOutsideModules succeeds without it
};
// Without this, googletest prints a failing parameter as the raw bytes of the struct.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class MissingEntryTest : public ColorModulesTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(MissingEntryTest, FailsTheStartOnlyForARequiredEntry) {
  const EntryCase& c = GetParam();
  // Raw output: the JbigLibrary is needed all the same.
  SetPrinterDword(kCl4100, u"DrvComp", 0);
  RenderPdev* pdev = Device(kCl4100, 1, 0);
  ASSERT_NE(pdev, nullptr);
  // Confirms that the printer data reached the record; otherwise the case would run with
  // compressed output and show nothing about raw output.
  ASSERT_EQ(pdev->DrvComp, 0u);
  // The export is hidden before the load because entries are looked up while loading; hiding it
  // afterwards would leave the bound pointer as it is.
  ASSERT_TRUE(PlatformHideExport(c.module, c.function, TRUE));
  const LONG blocks = PlatformLiveBlockCount();
  if (!c.loads) {
    EXPECT_FALSE(LoadOutsideModules(pdev));
    // What was loaded on the way is released again.
    ExpectNothingLoaded(pdev);
    for (const char16_t* file : {kColorModuleFile, kSuperColorFile, kJbigFile}) EXPECT_FALSE(IsLoaded(file));
    EXPECT_EQ(PlatformLiveBlockCount(), blocks);
    return;
  }
  ASSERT_TRUE(LoadOutsideModules(pdev));
  // This branch names the one optional entry of the list. Another case with loads set to true
  // would need its own expectation here, since this line would fail for it.
  EXPECT_EQ(pdev->ColorModules.TranslateRGBBitmapBitsToCMYK, nullptr);
  EXPECT_NE(pdev->ColorModules.TranslateStretchRGBBitmapToBinary, nullptr);
  EXPECT_NE(pdev->Jbig.EndEncode, nullptr);
}

// A required entry missing leaves the library in the record: the caller's
// release frees it.
TEST_P(MissingEntryTest, LeavesAFailedLibraryToTheCaller) {
  const EntryCase& c = GetParam();
  if (c.loads) GTEST_SKIP() << "optional entry";
  RenderPdev* pdev = Device(kCl4100, 1, 0);
  ASSERT_NE(pdev, nullptr);
  ASSERT_TRUE(PlatformHideExport(c.module, c.function, TRUE));
  const bool jbig = platform::NamesEqualNoCase(c.module, kJbigFile);
  // The single loader is called instead of LoadOutsideModules, which cleans up after a failure and
  // would hide the state in between. The loader returns FALSE with the library still referenced,
  // so whoever calls it directly must unload on failure too.
  EXPECT_FALSE(jbig ? LoadJbigLibrary(pdev) : LoadColorModule(pdev));
  EXPECT_TRUE(IsLoaded(c.module));
  if (jbig)
    UnloadJbigLibrary(pdev);
  else
    UnloadColorModule(pdev);
  EXPECT_FALSE(IsLoaded(c.module));
  ExpectNothingLoaded(pdev);
}

// Hides one export at a time, so each required entry is shown to be required by itself. The three
// SC entries are not listed, because their absence does not fail the load; SuperColorTest covers
// them.
INSTANTIATE_TEST_SUITE_P(
    Entries, MissingEntryTest,
    ::testing::Values(EntryCase{"CopyColorTransformMToH", kColorModuleFile, "CopyColorTransformMToH", false},
                      EntryCase{"FreeColorTransform", kColorModuleFile, "FreeColorTransform", false},
                      EntryCase{"TranslateColors", kColorModuleFile, "TranslateColors", false},
                      EntryCase{"TranslateRGBBitmapBits", kColorModuleFile, "TranslateRGBBitmapBits", false},
                      EntryCase{"TranslateRGBBitmapToBinary", kColorModuleFile, "TranslateRGBBitmapToBinary", false},
                      EntryCase{"TranslateStretchRGBBitmapToBinary", kColorModuleFile,
                                "TranslateStretchRGBBitmapToBinary", false},
                      EntryCase{"TranslateStretchRGBBitmapToGrayBinary", kColorModuleFile,
                                "TranslateStretchRGBBitmapToGrayBinary", false},
                      EntryCase{"OptionalTranslateRGBBitmapBitsToCMYK", kColorModuleFile,
                                "TranslateRGBBitmapBitsToCMYK", true},
                      EntryCase{"JBIGlibInitEncode", kJbigFile, "JBIGlibInitEncode", false},
                      EntryCase{"JBIGlibDoEncode", kJbigFile, "JBIGlibDoEncode", false},
                      EntryCase{"JBIGlibEndEncode", kJbigFile, "JBIGlibEndEncode", false}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

TEST_F(ColorModulesTest, RawOutputStillNeedsTheJbigLibrary) {
  SetPrinterDword(kCl4100, u"DrvComp", 0);
  RenderPdev* pdev = Device(kCl4100, 1, 0);
  ASSERT_NE(pdev, nullptr);
  ASSERT_EQ(pdev->DrvComp, 0u);
  // Hiding the module makes the load itself fail, which is a different path from a library that
  // loads but lacks an export.
  ASSERT_TRUE(PlatformHideModule(kJbigFile, TRUE));
  EXPECT_FALSE(LoadOutsideModules(pdev));
  ExpectNothingLoaded(pdev);
  EXPECT_FALSE(IsLoaded(kColorModuleFile));  // the JbigLibrary comes first: the ColorModule is never tried

  // The module is made visible again, so the second half can fail only because of the empty name.
  ASSERT_TRUE(PlatformHideModule(kJbigFile, FALSE));
  SetPrinterText(kCl4100, u"CompressModule3", u"");  // no name: nothing to load
  // A new device is needed because the first one keeps the name it was enabled with.
  RenderPdev* unnamed = Device(kCl4100, 1, 0);
  ASSERT_NE(unnamed, nullptr);
  EXPECT_FALSE(LoadOutsideModules(unnamed));
  ExpectNothingLoaded(unnamed);
}

TEST_F(ColorModulesTest, AColorModuleThatDoesNotLoadFailsTheStartAndReleasesTheJbigLibrary) {
  RenderPdev* pdev = Device(kCl4100, 1, 1);
  ASSERT_NE(pdev, nullptr);
  // A serialised transform kept from before: no ColorModule was loaded, so
  // none is released, and the transform stays.
  BYTE* blob = static_cast<BYTE*>(GlobalAlloc(GPTR, 32));
  ASSERT_NE(blob, nullptr);
  // The record owns the block from here on. It must come from GlobalAlloc, like the other blobs
  // these tests hand over, as the release code frees it.
  pdev->ColorModules.ColorBlobs[0] = blob;
  pdev->ColorModules.ColorBlobSizes[0] = 32;
  ASSERT_TRUE(PlatformHideModule(kColorModuleFile, TRUE));
  // The JbigLibrary is already loaded when the ColorModule fails, so the failed call has to undo a
  // load that succeeded.
  EXPECT_FALSE(LoadOutsideModules(pdev));
  ExpectNothingLoaded(pdev);
  EXPECT_FALSE(IsLoaded(kJbigFile));
  EXPECT_FALSE(IsLoaded(kSuperColorFile));
  // The blob survives because the record holds no ColorModule handle, and without one the release
  // leaves the transforms alone.
  EXPECT_EQ(pdev->ColorModules.ColorBlobs[0], blob);

  // A ColorModule that loads but lacks a required entry is released with
  // the kept transforms.
  ASSERT_TRUE(PlatformHideModule(kColorModuleFile, FALSE));
  // The same record is tried again, now with a library that does load. The handle is set by the
  // time the entry is found missing, so the release runs in full and takes the kept blob with it.
  ASSERT_TRUE(PlatformHideExport(kColorModuleFile, "TranslateColors", TRUE));
  EXPECT_FALSE(LoadOutsideModules(pdev));
  ExpectNothingLoaded(pdev);
  EXPECT_EQ(pdev->ColorModules.ColorBlobs[0], nullptr);
  EXPECT_FALSE(IsLoaded(kColorModuleFile));
}

// ------------------------------------------------------ SuperColorModule

struct SuperColorCase {
  const char* name;
  SHORT colorOn;
  SHORT superColor;
  const char* hiddenEntry;  // hidden SC export of the ColorModule, or null
  bool hideModule;          // the SuperColorModule does not load
  bool expectModule;        // the record holds the SuperColorModule
  // Separate from expectModule because the SC entries come from the ColorModule: when only the
  // SuperColorModule is missing, they are bound although its handle is null.
  bool expectEntries;       // the three SC entries are bound
};
void PrintTo(const SuperColorCase& c, std::ostream* os) { *os << c.name; }

class SuperColorTest : public ColorModulesTest, public ::testing::WithParamInterface<SuperColorCase> {};

TEST_P(SuperColorTest, IsLoadedOnlyForAColourJobThatAsksAndHasTheEntries) {
  const SuperColorCase& c = GetParam();
  // Only ColorOn 1 runs on the first printer; 0 and 2 both use the second one.
  RenderPdev* pdev = Device(c.colorOn == 1 ? kCl4100 : kMl3200, c.colorOn, c.superColor);
  ASSERT_NE(pdev, nullptr);
  if (c.hiddenEntry) {
    ASSERT_TRUE(PlatformHideExport(kColorModuleFile, c.hiddenEntry, TRUE));
  }
  if (c.hideModule) {
    ASSERT_TRUE(PlatformHideModule(kSuperColorFile, TRUE));
  }
  // Must succeed in each case, because nothing that goes wrong with the SuperColorModule may stop
  // the job.
  ASSERT_TRUE(LoadOutsideModules(pdev));
  const ColorModuleBlock& m = pdev->ColorModules;
  EXPECT_EQ(m.SuperColorModule != nullptr, c.expectModule);
  EXPECT_EQ(IsLoaded(kSuperColorFile), c.expectModule);
  EXPECT_NE(m.TranslateStretchRGBBitmapToBinary, nullptr);  // the conversion without it
  if (c.expectEntries) {
    EXPECT_NE(m.TranslateRGBBitmapBitsSC, nullptr);
    EXPECT_NE(m.TranslateRGBBitmapToBinarySC, nullptr);
    EXPECT_NE(m.TranslateStretchRGBBitmapToBinarySC, nullptr);
  } else if (!c.hiddenEntry) {
    // When an export was hidden, the other two SC pointers are left unchecked; the handle alone
    // tells a caller whether they may be used.
    EXPECT_EQ(m.TranslateRGBBitmapBitsSC, nullptr);
    EXPECT_EQ(m.TranslateRGBBitmapToBinarySC, nullptr);
    EXPECT_EQ(m.TranslateStretchRGBBitmapToBinarySC, nullptr);
  }
  UnloadColorModule(pdev);
  EXPECT_FALSE(IsLoaded(kSuperColorFile));
  // The reference looks into the live record, so it shows the pointer cleared by the release and
  // not a copy from before.
  EXPECT_EQ(m.TranslateStretchRGBBitmapToBinarySC, nullptr);
}

// ColorOn has to be exactly 1: with SuperColor set, 0 and 2 both leave the module out. Each of the
// three SC exports is also hidden in turn, and one missing is enough to drop the module.
INSTANTIATE_TEST_SUITE_P(
    Jobs, SuperColorTest,
    ::testing::Values(
        SuperColorCase{"ColourJobAskingForIt", 1, 1, nullptr, false, true, true},
        SuperColorCase{"ColourJobNotAsking", 1, 0, nullptr, false, false, false},
        SuperColorCase{"MonochromeJobAsking", 0, 1, nullptr, false, false, false},
        SuperColorCase{"OtherColorOnAsking", 2, 1, nullptr, false, false, false},
        SuperColorCase{"WithoutStretchScEntry", 1, 1, "TranslateStretchRGBBitmapToBinarySC", false, false, false},
        SuperColorCase{"WithoutBitsScEntry", 1, 1, "TranslateRGBBitmapBitsSC", false, false, false},
        SuperColorCase{"WithoutBinaryScEntry", 1, 1, "TranslateRGBBitmapToBinarySC", false, false, false},
        // The module itself missing only drops it; the entries are found in
        // the ColorModule, and no caller uses them without the handle.
        SuperColorCase{"ModuleMissing", 1, 1, nullptr, true, false, true}),
    [](const ::testing::TestParamInfo<SuperColorCase>& info) { return std::string(info.param.name); });

TEST_F(ColorModulesTest, MonochromeJobNeverLoadsTheSuperColorModuleEvenWhenItsNameIsBad) {
  // A name the loader would refuse is never even looked at.
  SetPrinterText(kMl3200, u"SuperColor3", u"..\\x.DLL");
  RenderPdev* pdev = Device(kMl3200, 0, 1);
  ASSERT_NE(pdev, nullptr);
  SetLastError(0);
  // Success alone would not show that the name was skipped, since a bad SuperColorModule name
  // never fails the load; the null handle and the unloaded file complete the check.
  ASSERT_TRUE(LoadOutsideModules(pdev));
  EXPECT_EQ(pdev->ColorModules.SuperColorModule, nullptr);
  EXPECT_FALSE(IsLoaded(kSuperColorFile));
}

// ------------------------------------------------- where modules come from

TEST_F(ColorModulesTest, AModuleMissingFromTheDriverFolderFailsWhereverElseItLies) {
  // Copies that the platform's search order for a bare name would find
  // (the system folder), under names the driver folder lacks.
  const std::u16string system = std::u16string(platform::kSystemDir);
  // The copies are real, loadable modules, so a failure below can only come from where the loader
  // looks and not from the file.
  CopyModule(kColorModuleFile, system + u"\\ZDALTCM.DLL");
  CopyModule(kJbigFile, system + u"\\ZDALTJB.DLL");
  CopyModule(kSuperColorFile, system + u"\\ZDALTSC.DLL");

  struct Step {
    const char16_t* value;
    const char16_t* file;
    const char16_t* installed;
  } steps[] = {{u"ColorModule3", u"ZDALTCM.DLL", kColorModuleFile}, {u"CompressModule3", u"ZDALTJB.DLL", kJbigFile}};
  // One name is bad at a time. For ColorModule3 the JbigLibrary loads first and has to be released
  // again; for CompressModule3 the first load already fails.
  for (const Step& step : steps) {
    // Narrows the value name unit by unit for the trace, which is enough because these names are
    // ASCII.
    SCOPED_TRACE(std::string(step.value, step.value + std::char_traits<char16_t>::length(step.value)).c_str());
    SetPrinterText(kCl4100, step.value, step.file);
    RenderPdev* pdev = Device(kCl4100, 1, 0);
    ASSERT_NE(pdev, nullptr);
    EXPECT_FALSE(LoadOutsideModules(pdev));
    ExpectNothingLoaded(pdev);
    EXPECT_FALSE(IsLoaded(step.file));
    // Puts the installed name back, so the next step fails for its own name and not for this one.
    SetPrinterText(kCl4100, step.value, step.installed);
  }
  // The SuperColorModule is only dropped.
  SetPrinterText(kCl4100, u"SuperColor3", u"ZDALTSC.DLL");
  RenderPdev* pdev = Device(kCl4100, 1, 1);
  ASSERT_NE(pdev, nullptr);
  ASSERT_TRUE(LoadOutsideModules(pdev));
  EXPECT_EQ(pdev->ColorModules.SuperColorModule, nullptr);
  EXPECT_FALSE(IsLoaded(u"ZDALTSC.DLL"));

  // The search order would indeed have found them by their bare names.
  for (const char16_t* file : {u"ZDALTCM.DLL", u"ZDALTJB.DLL", u"ZDALTSC.DLL"}) {
    // This proves that the files could have been found, without which the failures above would say
    // nothing. Each load is paired with a free, so no reference is left behind.
    HMODULE found = LoadLibraryW(file);
    EXPECT_NE(found, nullptr);
    if (found) FreeLibrary(found);
  }
}

TEST_F(ColorModulesTest, TheDriverFolderIsTheFolderOfTheLastDriverPath) {
  RenderPdev* pdev = Device(kCl4100, 1, 0);
  ASSERT_NE(pdev, nullptr);
  CopyModule(kColorModuleFile, u"C:\\Program Files\\Other\\ZDHGCMSU.DLL");
  // The path changes after the device was enabled, so the load that follows shows that the folder
  // is read at load time and not kept in the record.
  SetDriverFolderPath(u"C:\\Program Files\\Other\\ZDHK_UM.DLL");
  ASSERT_TRUE(LoadColorModule(pdev));
  WCHAR path[300];
  ASSERT_GT(GetModuleFileNameW(pdev->ColorModules.ColorModule, path, 300), 0u);
  EXPECT_TRUE(platform::NamesEqualNoCase(path, u"C:\\Program Files\\Other\\ZDHGCMSU.DLL"));
  UnloadColorModule(pdev);
  // The JbigLibrary is not in that folder.
  EXPECT_FALSE(LoadJbigLibrary(pdev));
  // Also called after the failed load, as each direct caller of a loader does; with no library in
  // the record it changes nothing.
  UnloadJbigLibrary(pdev);

  // A driver path without a folder, or none at all, finds nothing.
  for (const char16_t* driverPath : {u"ZDHK_UM.DLL", u""}) {
    SetDriverFolderPath(driverPath);
    // Cleared first, so the code read below must come from this call and not from an earlier
    // failure.
    SetLastError(0);
    // With no folder to put before it, the bare name must not reach the platform's search order.
    // The error is the one for a missing module, not for a bad name.
    EXPECT_EQ(LoadDriverFolderModule(kColorModuleFile, kModuleNameChars), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_FALSE(LoadColorModule(pdev));
    UnloadColorModule(pdev);
  }
  EXPECT_FALSE(IsLoaded(kColorModuleFile));
}

TEST_F(ColorModulesTest, AFullPathLongerThanAPathMayBeFailsTheLoad) {
  // A folder of 244 characters: with a name of up to 15 characters the path
  // fits MAX_PATH, with 16 it does not.
  const std::u16string folder = u"C:\\" + std::u16string(240, u'd') + u"\\";
  const std::u16string driverPath = folder + u"ZDHK_UM.DLL";
  CopyModule(kJbigFile, folder + u"ZDHKSQMU.DLL");
  SetDriverFolderPath(driverPath.c_str());
  // The path is 244 + 11 = 255 characters. If it were cut when stored, the lengths worked out
  // below would no longer hold.
  ASSERT_EQ(std::u16string(GetDriverFolderPath()), driverPath);
  // The name has 12 characters: 244 + 12 + 1 for the closing zero is 257, which fits the 260 of
  // MAX_PATH.
  HMODULE fits = LoadDriverFolderModule(kJbigFile, kModuleNameChars);
  EXPECT_NE(fits, nullptr);
  if (fits) FreeLibrary(fits);
  // One character too many: 244 + 16 + 1 for the closing zero is 261. A name of 15 would give
  // exactly 260.
  std::u16string name(16, u'n');
  SetLastError(0);
  EXPECT_EQ(LoadDriverFolderModule(name.c_str(), kModuleNameChars), nullptr);
  // No such file exists, so this code rather than ERROR_MOD_NOT_FOUND shows that the length was
  // refused before the file was looked for.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

struct NameCase {
  const char* name;
  const char16_t* text;  // printer data value
  // Where the text would lead to a real file, a copy is put there, so that the refusal is due to
  // the form of the name and not to a missing file.
  const char16_t* copy;  // where a copy of the ColorModule lies, or null
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ModuleNameTest : public ColorModulesTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ModuleNameTest, IsRefusedUnlessAPlainFileName) {
  const NameCase& c = GetParam();
  if (c.copy) {
    CopyModule(kColorModuleFile, c.copy);
    if (HasFatalFailure()) return;
  }
  std::u16string text(c.text);
  // The text and its closing zero must fit the field, or the case would test the missing zero
  // instead of the characters.
  ASSERT_LT(text.size(), size_t(kModuleNameChars));
  EXPECT_FALSE(IsPlainModuleName(text.c_str(), kModuleNameChars));
  SetLastError(0);
  EXPECT_EQ(LoadDriverFolderModule(text.c_str(), kModuleNameChars), nullptr);
  // ERROR_INVALID_NAME tells a refused name from a file that was not found, which gives
  // ERROR_MOD_NOT_FOUND.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));

  // Given as each of the three module names.
  SetPrinterText(kCl4100, u"ColorModule3", text);
  RenderPdev* pdev = Device(kCl4100, 1, 1);
  ASSERT_NE(pdev, nullptr);
  // Makes sure the text arrived whole; a value changed on its way into the record could be refused
  // for another reason.
  ASSERT_EQ(std::u16string(pdev->ColorModuleName), text);
  EXPECT_FALSE(LoadColorModule(pdev));
  EXPECT_EQ(pdev->ColorModules.ColorModule, nullptr);
  UnloadColorModule(pdev);

  // The ColorModule gets its good name back, because the SuperColorModule is only tried once the
  // ColorModule has loaded.
  SetPrinterText(kCl4100, u"ColorModule3", kColorModuleFile);
  SetPrinterText(kCl4100, u"CompressModule3", text);
  SetPrinterText(kCl4100, u"SuperColor3", text);
  // The printer data is read again only by enabling another device. The earlier one stays in the
  // list for TearDown.
  pdev = Device(kCl4100, 1, 1);
  ASSERT_NE(pdev, nullptr);
  EXPECT_FALSE(LoadJbigLibrary(pdev));
  EXPECT_EQ(pdev->Jbig.Library, nullptr);
  // The same bad text fails the JbigLibrary but only drops the SuperColorModule, so this load has
  // to succeed.
  ASSERT_TRUE(LoadColorModule(pdev));
  EXPECT_EQ(pdev->ColorModules.SuperColorModule, nullptr);
  UnloadColorModule(pdev);
  EXPECT_FALSE(IsLoaded(kColorModuleFile));
}

// Both separators count, as does a drive letter without one. The driver folder ends in x64\3, so
// "..\ZDHGCMSU.DLL" would lead to the copy in x64, and "sub\ZDALT.DLL" and "sub/ZDALT.DLL" to the
// same copy in 3\sub.
INSTANTIATE_TEST_SUITE_P(
    Names, ModuleNameTest,
    ::testing::Values(NameCase{"Empty", u"", nullptr},
                      NameCase{"ParentFolder", u"..\\ZDHGCMSU.DLL", u"C:\\Windows\\System32\\spool\\drivers\\x64\\ZDHGCMSU.DLL"},
                      NameCase{"FullPath", u"C:\\Windows\\ZDALT.DLL", u"C:\\Windows\\ZDALT.DLL"},
                      NameCase{"RootedPath", u"\\Windows\\ZDALT.DLL", u"C:\\Windows\\ZDALT.DLL"},
                      NameCase{"SubFolder", u"sub\\ZDALT.DLL", u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\sub\\ZDALT.DLL"},
                      NameCase{"ForwardSlash", u"sub/ZDALT.DLL", u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\sub\\ZDALT.DLL"},
                      NameCase{"DriveRelative", u"C:ZDALT.DLL", nullptr},
                      NameCase{"UncPath", u"\\\\server\\share\\Z.DLL", nullptr},
                      NameCase{"Wildcard", u"ZDHG*.DLL", nullptr},
                      NameCase{"ControlCharacter", u"ZDHG\tCMSU.DLL", nullptr},
                      NameCase{"Dot", u".", nullptr},
                      NameCase{"DotDot", u"..", nullptr}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST(PlainModuleNameTest, AcceptsFileNamesEndedWithinTheField) {
  EXPECT_TRUE(IsPlainModuleName(u"ZDHGCMSU.DLL", kModuleNameChars));
  EXPECT_TRUE(IsPlainModuleName(u"colour module.dll", kModuleNameChars));
  // Leading dots are fine in a file name; only the two whole names "." and ".." stand for folders
  // and are refused.
  EXPECT_TRUE(IsPlainModuleName(u"...dll", kModuleNameChars));
  EXPECT_TRUE(IsPlainModuleName(u"ZDHGCMSU", kModuleNameChars));
  WCHAR field[kModuleNameChars];
  // Fills the field to its last unit. The check has to stop at the given size, since no zero ends
  // the text.
  for (WCHAR& ch : field) ch = u'a';
  EXPECT_FALSE(IsPlainModuleName(field, kModuleNameChars)) << "no zero within the field";
  // The longest name accepted: kModuleNameChars - 1 characters with the zero in the last place.
  field[kModuleNameChars - 1] = 0;
  EXPECT_TRUE(IsPlainModuleName(field, kModuleNameChars));
  EXPECT_FALSE(IsPlainModuleName(nullptr, kModuleNameChars));
  // A size of 0 leaves no room for a closing zero, so even a good name is refused.
  EXPECT_FALSE(IsPlainModuleName(u"a", 0));
}

// ---------------------------------------------------------------- release

HANDLE g_freed[4];
// Counts every call, also those beyond the four that are stored, so too many frees show up in the
// count without writing past the array. Each use sets it back to 0 first.
int g_freeCount;
// Takes the place of the module's free entry. That entry is a plain function pointer with no
// context argument, so the handles are recorded in globals.
HANDLE WINAPI RecordingFree(HANDLE transform) {
  if (g_freeCount < 4) g_freed[g_freeCount] = transform;
  ++g_freeCount;
  return reinterpret_cast<HANDLE>(0x5150);  // a module may hand back a value
}

TEST_F(ColorModulesTest, UnloadFreesTheTransformsAndTheBlobs) {
  RenderPdev* pdev = Device(kCl4100, 1, 1);
  ASSERT_NE(pdev, nullptr);
  const LONG blocks = PlatformLiveBlockCount();
  ASSERT_TRUE(LoadOutsideModules(pdev));
  ColorModuleBlock& m = pdev->ColorModules;
  // Slot 1 stays empty, so the release has to go on past a gap. The sizes differ, at 64, 66 and 67
  // bytes.
  for (int i : {0, 2, 3}) {
    m.ColorBlobs[i] = static_cast<BYTE*>(GlobalAlloc(GPTR, 64 + i));
    ASSERT_NE(m.ColorBlobs[i], nullptr);
    m.ColorBlobSizes[i] = 64 + i;
  }
  // Made-up handles that the real module could not free. RecordingFree must therefore be in the
  // record before the unload, and it never looks behind them.
  m.TransformA = reinterpret_cast<HANDLE>(0xA000);
  m.TransformB = reinterpret_cast<HANDLE>(0xB000);
  m.FreeColorTransform = RecordingFree;
  g_freeCount = 0;
  UnloadColorModule(pdev);
  ASSERT_EQ(g_freeCount, 2);
  EXPECT_EQ(g_freed[0], reinterpret_cast<HANDLE>(0xA000));
  EXPECT_EQ(g_freed[1], reinterpret_cast<HANDLE>(0xB000));
  EXPECT_NE(pdev->Jbig.Library, nullptr);  // the JbigLibrary is freed on its own
  UnloadJbigLibrary(pdev);
  ExpectNothingLoaded(pdev);
  for (int i = 0; i < kColorBlobCount; ++i) {
    EXPECT_EQ(m.ColorBlobs[i], nullptr);
    EXPECT_EQ(m.ColorBlobSizes[i], 0u);
  }
  // Back at the baseline, which shows that the three blobs were really freed and not just cleared
  // from the record.
  EXPECT_EQ(PlatformLiveBlockCount(), blocks);
  EXPECT_FALSE(IsLoaded(kColorModuleFile));
  EXPECT_FALSE(IsLoaded(kSuperColorFile));

  // Only the transforms that exist are handed to the module.
  ASSERT_TRUE(LoadColorModule(pdev));
  m.TransformB = reinterpret_cast<HANDLE>(0xB001);
  // Loading bound the module's own entry again, so the recorder has to be put back before the
  // made-up handle is released.
  m.FreeColorTransform = RecordingFree;
  g_freeCount = 0;
  UnloadColorModule(pdev);
  ASSERT_EQ(g_freeCount, 1);
  // TransformA is null this time, so B is the first handle recorded and not the second.
  EXPECT_EQ(g_freed[0], reinterpret_cast<HANDLE>(0xB001));
  EXPECT_EQ(m.TransformB, nullptr);

  UnloadColorModule(pdev);  // nothing left: nothing happens
  FreeColorBlobs(pdev);
  // Null records are accepted by the release functions and refused by the loaders, so a caller can
  // clean up without testing first.
  UnloadColorModule(nullptr);
  FreeColorBlobs(nullptr);
  EXPECT_FALSE(LoadColorModule(nullptr));
  EXPECT_FALSE(LoadJbigLibrary(nullptr));
  EXPECT_FALSE(LoadOutsideModules(nullptr));
}

TEST_F(ColorModulesTest, FreeColorBlobsLeavesTheModuleLoaded) {
  RenderPdev* pdev = Device(kCl4100, 1, 0);
  ASSERT_NE(pdev, nullptr);
  const LONG blocks = PlatformLiveBlockCount();
  ASSERT_TRUE(LoadColorModule(pdev));
  ColorModuleBlock& m = pdev->ColorModules;
  m.ColorBlobs[1] = static_cast<BYTE*>(GlobalAlloc(GPTR, 16));
  m.ColorBlobSizes[1] = 16;
  // Frees the blobs and clears their sizes but keeps the module and its reference, unlike
  // UnloadColorModule, which does both.
  FreeColorBlobs(pdev);
  EXPECT_EQ(m.ColorBlobs[1], nullptr);
  EXPECT_EQ(m.ColorBlobSizes[1], 0u);
  EXPECT_EQ(PlatformLiveBlockCount(), blocks);
  EXPECT_NE(m.ColorModule, nullptr);
  EXPECT_TRUE(IsLoaded(kColorModuleFile));
}

// --------------------------------------------- the records the modules get

TEST(PlaneBandDescriptorTest, OnePlaneCarriesOnlyTheBlackPointer) {
  BYTE c[1], m[1], y[1], k[1];
  BYTE* planes[4] = {c, m, y, k};
  PlaneBandDescriptor d;
  // Filled with a pattern, so a field that the call leaves unset shows up as 0xEE bytes instead of
  // passing as a zero.
  std::memset(&d, 0xEE, sizeof d);
  // The row size is taken as given: 620 bytes are 4960 pixels at 1 bit, while the flag asks for 2
  // bits per pixel. All four planes are passed in, so the three nulls expected below come from the
  // plane kind.
  SetPlaneBandDescriptor(&d, 4960, 256, 620, kBandPlanesBlack, true, planes);
  EXPECT_EQ(d.width, 4960u);
  EXPECT_EQ(d.rows, 256u);
  EXPECT_EQ(d.rowBytes, 620u);
  EXPECT_EQ(d.planeCount, 1u);
  EXPECT_EQ(d.bitsPerPixel, 2u);
  EXPECT_EQ(d.unused, 0u);
  EXPECT_EQ(d.planes[PLANE_CYAN], nullptr);
  EXPECT_EQ(d.planes[PLANE_MAGENTA], nullptr);
  EXPECT_EQ(d.planes[PLANE_YELLOW], nullptr);
  EXPECT_EQ(d.planes[PLANE_BLACK], k);
  SetPlaneBandDescriptor(&d, 8, 1, 1, kBandPlanesColor, false, planes);
  EXPECT_EQ(d.bitsPerPixel, 1u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.planes[i], planes[i]);
  // Without a plane list the pointers become null even for a colour band, and those of the call
  // before do not remain.
  SetPlaneBandDescriptor(&d, 8, 1, 1, kBandPlanesColor, false, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.planes[i], nullptr);
}

TEST(JbigChunkTest, CopyFollowsTheListAndStaysInsideEachChunkAndTheBuffer) {
  // Static because each chunk holds 2048 bytes of data, and so the three stay off the stack.
  static JbigChunk chunks[3];
  for (int i = 0; i < 3; ++i) std::memset(chunks[i].data, 'a' + i, sizeof chunks[i].data);
  chunks[0].count = 2048;
  chunks[0].next = &chunks[1];
  chunks[1].count = 3;
  chunks[1].next = &chunks[2];
  chunks[2].count = 0xFFFFFFFF;  // damaged: more than a chunk holds
  chunks[2].next = nullptr;
  std::vector<BYTE> out(5000, 0);
  // The damaged count is cut to what one chunk holds, giving 2048 + 3 + 2048 = 4099 bytes. The
  // short middle chunk leaves no gap: its bytes are 2048 to 2050 and the third chunk starts at
  // 2051.
  EXPECT_EQ(CopyJbigChunks(chunks, out.data(), 5000), 2048u + 3 + 2048);
  EXPECT_EQ(out[2047], 'a');
  EXPECT_EQ(out[2048], 'b');
  EXPECT_EQ(out[2050], 'b');
  EXPECT_EQ(out[2051], 'c');
  EXPECT_EQ(out[4098], 'c');
  EXPECT_EQ(out[4099], 0);
  // Room for the first chunk and two of the second one's three bytes, so the copy has to stop
  // inside a chunk.
  std::vector<BYTE> small(2050, 0);
  EXPECT_EQ(CopyJbigChunks(chunks, small.data(), 2050), 2050u);
  EXPECT_EQ(small[2049], 'b');
  EXPECT_EQ(CopyJbigChunks(nullptr, out.data(), 10), 0u);
}

// Collects over all calls of the callback. The two flags are only ever set, so one bad call stays
// visible after good ones.
struct JbigSink {
  std::vector<BYTE> data;
  int calls = 0;
  bool wrongContext = false;
  bool badTotal = false;
};
JbigSink g_jbigSink;

// The encoder may call this more than once, so the bytes are appended in order of arrival. The
// chunks are copied at once, and the sink keeps no pointer into the encoder's list.
void WINAPI CollectJbig(const JBIG_CHUNK* chunks, ULONG total, void* context) {
  ++g_jbigSink.calls;
  if (!IsValidPdev(static_cast<RenderPdev*>(context))) g_jbigSink.wrongContext = true;
  std::vector<BYTE> bytes(total);
  ULONG copied = CopyJbigChunks(chunks, bytes.data(), total);
  ULONG listed = 0;
  // Adds up the counts as they stand in the list. CopyJbigChunks cuts a count that is too large,
  // so its result alone could agree with the total although the list does not.
  for (const JBIG_CHUNK* c = chunks; c; c = c->next) listed += c->count;
  if (copied != total || listed != total) g_jbigSink.badTotal = true;
  g_jbigSink.data.insert(g_jbigSink.data.end(), bytes.begin(), bytes.begin() + copied);
}

// The bound entries take the plug-in's records as the modules read them.
TEST_F(ColorModulesTest, BoundEntriesTakeTheDescriptorAndDeliverChunks) {
  RenderPdev* pdev = Device(kCl4100, 1, 0);
  ASSERT_NE(pdev, nullptr);
  ASSERT_TRUE(LoadOutsideModules(pdev));
  const ColorModuleBlock& m = pdev->ColorModules;

  // A black and white 16 x 4 source into the black plane, threshold screen.
  constexpr LONG kW = 16, kH = 4;
  // A row is 16 x 3 = 48 bytes, already a multiple of 4, so no padding is needed. All starts
  // white, and then the left 8 pixels of each row are set to black.
  std::vector<BYTE> source(size_t(kW) * 3 * kH, 0xFF);
  for (LONG y = 0; y < kH; ++y)
    for (LONG x = 0; x < kW / 2; ++x) std::memset(&source[size_t(y) * kW * 3 + x * 3], 0, 3);
  BITMAPINFOHEADER header{};
  header.biSize = 40;
  header.biWidth = kW;
  // A negative height means the rows run from top to bottom, as the source was filled.
  header.biHeight = -kH;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = COLOR_SOURCE_SURFACE;
  header.biSizeImage = kW * 3 * kH;
  // Lies between the two source values 0 and 255, so each pixel is clearly on one side. The
  // screens point at this variable, which must live until the call is done.
  BYTE threshold = 127;
  HALFTONE_SCREEN_SET screens{};
  screens.kind = 1;
  for (PLANE_SCREEN& s : screens.planes) {
    s.width = s.width2 = s.height = 1;
    s.matrix = &threshold;
  }
  // One bit for each of 16 pixels makes 2 bytes a row, the row size given to the descriptor below.
  std::vector<BYTE> black(2 * kH, 0);
  BYTE* planes[4] = {nullptr, nullptr, nullptr, black.data()};
  PlaneBandDescriptor d;
  SetPlaneBandDescriptor(&d, kW, kH, 2, kBandPlanesBlack, false, planes);
  RECTL area{0, 0, kW, kH};
  // Source and target use the same rectangle, so nothing is scaled and each source pixel answers
  // for one bit.
  DWORD result = m.TranslateStretchRGBBitmapToGrayBinary(nullptr, source.data(), &header, &area, &area, &d, &area,
                                                         &screens, 0);
  // Only the ink bits are compared; the result may carry others. Black alone must be reported, as
  // the descriptor has no other plane.
  EXPECT_EQ(result & (COLOR_INK_CYAN | COLOR_INK_MAGENTA | COLOR_INK_YELLOW | COLOR_INK_BLACK), COLOR_INK_BLACK);
  for (LONG y = 0; y < kH; ++y) {
    // The 8 black pixels on the left set all bits of the first byte, and the 8 white ones leave
    // the second at 0.
    EXPECT_EQ(black[size_t(y) * 2], 0xFF) << "row " << y;
    EXPECT_EQ(black[size_t(y) * 2 + 1], 0x00) << "row " << y;
  }

  // A 64 x 8 plane through the JbigLibrary: the output arrives as chunks,
  // with the record as context, before the calls return.
  g_jbigSink = JbigSink{};
  // Width and height stand high byte first: 0, 0, 0, 64 and 0, 0, 0, 8. They must agree with the
  // line data below, where 64 pixels make 8 bytes a line.
  BYTE bih[JBIG_IMAGE_HEADER_SIZE] = {0, 0, 1, 0, 0, 0, 0, 64, 0, 0, 0, 8, 0, 0, 0, 8, 16, 0, 0, 0x48};
  HANDLE encoder = pdev->Jbig.InitEncode(bih, 0, CollectJbig, pdev, 1);
  ASSERT_NE(encoder, nullptr);
  std::vector<BYTE> lines(8 * 8, 0);
  // Line y gets four black pixels in byte y, a staircase from left to right, so no two lines are
  // alike.
  for (int y = 0; y < 8; ++y) lines[size_t(y) * 8 + y] = 0xF0;
  pdev->Jbig.DoEncode(encoder, lines.data(), 8, 8, 1);
  // The sink is read only after this call, because an encoder can hold back output until it is
  // told to end. The handle is not used again.
  pdev->Jbig.EndEncode(encoder, 1);
  EXPECT_GT(g_jbigSink.calls, 0);
  EXPECT_FALSE(g_jbigSink.wrongContext);
  EXPECT_FALSE(g_jbigSink.badTotal);
  EXPECT_GT(g_jbigSink.data.size(), 0u);
}

}  // namespace
