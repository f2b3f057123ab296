// The job inspector's reader and report on damaged job streams: every
// length and offset in the records comes from the data.
#include <cstddef>
#include <cstdint>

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
  (void)zdjob::Report(job, options);
  return 0;
}
