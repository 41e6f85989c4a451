// The scan build on several threads: the same codes as the build on one
// thread (scan_build.h), the planned blocks built by workers
// (ordered_jobs.h).
#ifndef TESSARY_CORE_THREADED_BUILD_H_
#define TESSARY_CORE_THREADED_BUILD_H_

#include <vector>

#include "cover/code_output.h"
#include "cover/progress_meter.h"
#include "cover/scan/scan_edges.h"
#include "tessary/grid.h"

namespace tessary::scan_build {

// Builds the cover of `edges` (in outline order) on `threads` workers (2 or
// more) and the calling thread, into `output`; false when it was cancelled.
// Rethrows the first error of any thread once every worker has ended.
// EdgeIndex: uint32_t or uint64_t, wide enough to number the edges.
template <typename EdgeIndex>
bool RunThreadedBuild(const std::vector<CoverEdge>& edges, Grid grid, ProgressMeter& progress,
                      CodeOutput& output, int threads);

}  // namespace tessary::scan_build

#endif  // TESSARY_CORE_THREADED_BUILD_H_
