// The job inspector's reader and report on damaged job streams: every
// length and offset in the records comes from the data. Read as a stream
// through a small window, a page at a time, the job reports the same.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "tools/zdjob/job_reader.h"
#include "tools/zdjob/job_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zdjob::Job job = zdjob::ReadJob(data, size);
  // Every block the reader kept lies inside the data.
  for (const zdjob::Page& page : job.pages)
    for (const zdjob::PlaneInfo& plane : page.planes)
      for (const zdjob::RasterBlock& block : plane.blocks)
        if (block.dataOffset > size || block.length > size - block.dataOffset) __builtin_trap();
  zdjob::ReportOptions options;
  const std::string whole = zdjob::Report(job, options);
  std::string pages;
  zdjob::Job streamed = zdjob::ReadJobStream(
      size,
      [data, size](size_t offset, uint8_t* to, size_t n) {
        const size_t got = offset < size ? (n < size - offset ? n : size - offset) : 0;
        if (got) memcpy(to, data + offset, got);
        return got;
      },
      [&pages, &options](zdjob::Page&& page, size_t number) { pages += zdjob::ReportPage(page, number, options); },
      7);
  if (streamed.readFailed ||
      zdjob::ReportHead(streamed) + pages + zdjob::ReportProblems(streamed.problems) != whole)
    __builtin_trap();
  return 0;
}
