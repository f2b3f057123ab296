// The paper names that DeviceCapabilities gives for every sample printer:
// each code of DC_PAPERS has its own paper's name in DC_PAPERNAMES, in the
// metric and in the inch lists, and a paper whose size the job gives shows
// that size with its unit.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "settings/spooler_queries.h"
#include "tests/settings/ui_printer_fixture.h"

namespace {

using namespace zdtest;

// English names of the shipped papers by code. A paper whose size the job
// gives maps to the text before its size.
const std::map<int16_t, std::u16string> kFixedNames = {
    {1, u"Letter"},         {3, u"Tabloid"},           {5, u"Legal"},
    {7, u"Executive"},      {8, u"A3"},                {9, u"A4"},
    {11, u"A5"},            {12, u"B4 (JIS)"},         {13, u"B5 (JIS)"},
    {14, u"Folio"},         {20, u"Envelope #10"},     {27, u"Envelope DL"},
    {28, u"Envelope C5"},   {37, u"Envelope Monarch"}, {43, u"Postcard"},
    {70, u"A6"},            {73, u"Envelope Chou 3"},
};
const std::map<int16_t, std::u16string> kVariableNames = {
    {256, u"Custom "},
    {263, u"Long "},
    {264, u"Banner "},
};

// 0.1 mm as millimetres with one decimal, 2159 as "215.9".
std::u16string Tenths(int32_t value) {
  std::string text = std::to_string(value / 10) + "." + std::to_string(value % 10);
  return std::u16string(text.begin(), text.end());
}

struct SamplePrinter {
  const char* name;
  const char16_t* printer;
};
void PrintTo(const SamplePrinter& c, std::ostream* os) { *os << c.name; }

class SamplePaperNamesTest : public UiPrinterTest, public ::testing::WithParamInterface<SamplePrinter> {};

TEST_P(SamplePaperNamesTest, EveryCodeHasItsPapersName) {
  Attach();
  LPWSTR device = const_cast<LPWSTR>(GetParam().printer);
  HANDLE h = Open(GetParam().printer);
  SetOptions(h, 0, 0);
  struct Country {
    const char* name;
    LCID locale;
  };
  for (Country country : {Country{"metric", kGerman}, Country{"inch", 0x0409}}) {
    SCOPED_TRACE(country.name);
    ASSERT_TRUE(PlatformSetUserLocale(country.locale));
    DWORD count = DrvDeviceCapabilities(h, device, DC_PAPERS, nullptr, nullptr);
    ASSERT_GT(count, 0u);
    ASSERT_LT(count, 64u);
    std::vector<int16_t> codes(count);
    std::vector<int32_t> sizes(2 * count);
    std::vector<WCHAR> names(static_cast<size_t>(kDcPaperNameChars) * count);
    ASSERT_EQ(DrvDeviceCapabilities(h, device, DC_PAPERS, codes.data(), nullptr), count);
    ASSERT_EQ(DrvDeviceCapabilities(h, device, DC_PAPERSIZE, sizes.data(), nullptr), count);
    ASSERT_EQ(DrvDeviceCapabilities(h, device, DC_PAPERNAMES, names.data(), nullptr), count);
    for (DWORD i = 0; i < count; ++i) {
      int16_t code = codes[i];
      std::u16string name(&names[i * kDcPaperNameChars]);
      std::u16string expected;
      if (auto fixed = kFixedNames.find(code); fixed != kFixedNames.end()) {
        expected = fixed->second;
      } else if (auto variable = kVariableNames.find(code); variable != kVariableNames.end()) {
        expected = variable->second + Tenths(sizes[2 * i]) + u" x " + Tenths(sizes[2 * i + 1]) + u" mm";
      } else {
        ADD_FAILURE() << "paper code " << code << " is not a shipped paper";
        continue;
      }
      EXPECT_EQ(name, expected) << "paper code " << code;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Printers, SamplePaperNamesTest,
                         ::testing::Values(SamplePrinter{"CL4100", kCl4100}, SamplePrinter{"CL6500", kCl6500},
                                           SamplePrinter{"ML3200", u"VEK ML3200 QC"},
                                           SamplePrinter{"CL4100J", u"VEK CL4100J QC"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
