// The sample models an end-to-end test prints on. The plain build prints
// on every one; under AddressSanitizer and UBSan, where a whole print job
// takes many times longer, on one model of each road the models' jobs
// take: the colour A4 model (the colour A3 model's A4 page takes its road),
// the monochrome model (one black plane) and the model that prints
// landscape by default (the page turned into the raster). The code the
// models share runs under the sanitizers in the unit tests of both builds.
#pragma once

#include <algorithm>
#include <string>
#include <vector>
#include "tests/support/asan_build.h"

namespace zdtest {

#if ZD_TEST_ASAN
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

inline std::vector<std::u16string> ModelsToPrint(const std::vector<std::u16string>& models) {
  if (!kSanitizerBuild) return models;
  static const char16_t* const kRoads[] = {u"VEK CL4100 QC", u"VEK ML3200 QC", u"VEK CL4100J QC"};
  std::vector<std::u16string> chosen;
  for (const std::u16string& model : models)
    if (std::find(std::begin(kRoads), std::end(kRoads), model) != std::end(kRoads)) chosen.push_back(model);
  return chosen;
}

}  // namespace zdtest
