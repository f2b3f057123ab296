// The shape of a page's raster on its paper: the paper the job's PJL sets
// before the page, and from it the resolutions across and down that the
// raster's width and lines have on that paper's printable area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zdjob/job_reader.h"

namespace zdjob {

// The paper the job's lines up to a page set (PagePaper, job_reader.h).
PagePaper PaperOfLines(const std::vector<PjlLine>& pjl);

// The resolutions (dots per inch) of a raster of `width` pixels and `lines`
// lines (whole blocks of lines, so a little longer than the paper's area)
// on the paper's printable area, 1/6 inch in from each edge, each the
// printers' resolution (150 to 2400 dpi) nearest to what the raster has,
// the raster lying across the paper either way. FALSE when the paper is
// not known or the raster fits it at no such resolutions.
bool RasterResolutions(const PagePaper& paper, uint32_t width, uint32_t lines, uint32_t& xDpi, uint32_t& yDpi);

}  // namespace zdjob
