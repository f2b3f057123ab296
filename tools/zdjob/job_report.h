// The text report of a read job: PJL lines, each page's records with their
// fields, the blocks per plane with byte counts, and the problems found.
// The PIN of a proof or secure job is masked: it is for the printer only.
#pragma once

#include <string>

#include "tools/zdjob/job_reader.h"

namespace zdjob {

struct ReportOptions {
  bool blocks = true;  // one line per raster block
};

std::string Report(const Job& job, const ReportOptions& options);

}  // namespace zdjob
