// The text report of a read job: PJL lines, each page's records with their
// fields, the blocks per plane with byte counts, and the problems found.
// The PIN of a proof or secure job is masked: it is for the printer only.
#pragma once

#include <string>
#include <vector>

#include "tools/zdjob/job_reader.h"

namespace zdjob {

struct ReportOptions {
  bool blocks = true;  // one line per raster block
};

std::string Report(const Job& job, const ReportOptions& options);

// The report in its parts, for a job read as a stream: the head (the
// counts and the PJL lines), each page, and the problems (in the order of
// their offsets).
std::string ReportHead(const Job& job);
std::string ReportPage(const Page& page, size_t number, const ReportOptions& options);
std::string ReportProblems(const std::vector<Problem>& problems);

}  // namespace zdjob
