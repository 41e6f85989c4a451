/*
 * Turns the outlines into one flat list of edges and runs the quadtree build over it, on this
 * thread or on several. The list outlives the build, which refers to edges by their position in
 * it. A cancelled build still yields a report, with the count of codes delivered up to then.
 */
#include "cover/scan/scan_cover.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "cover/code_output.h"
#include "cover/cover_input.h"
#include "cover/progress_meter.h"
#include "cover/scan/scan_build.h"
#include "cover/scan/scan_edges.h"
#include "cover/scan/threaded_build.h"

namespace tessary {
namespace {

using scan_build::CoverBuild;
using scan_build::RunThreadedBuild;

// Every edge of the rings that enclose something, outline by outline.
std::vector<CoverEdge> CollectCoverEdges(std::span<const Outline> outlines) {
  return CollectEdges<CoverEdge>(outlines, [](const Vertex& a, const Vertex& b, uint32_t outline) {
    return MakeCoverEdge(a.i, a.j, b.i, b.j, outline);
  });
}

// Estimates the work as rows spanned inside the grid. With ndiv 8, an edge from row -3 to 10 is
// cut to 0 and 7 and adds 7.
int64_t EdgeRowsInGrid(const std::vector<CoverEdge>& edges, int64_t ndiv) {
  int64_t rows = 0;
  for (const CoverEdge& edge : edges) {
    const int64_t low = std::max<int64_t>(edge.bottom_row, 0);
    const int64_t high = std::min<int64_t>(edge.top_row, ndiv - 1);
    // An edge wholly above or below the grid gives a negative difference, which must not reduce
    // the sum.
    rows += std::max<int64_t>(high - low, 0);
  }
  return rows;
}

template <typename EdgeIndex>
bool RunBuild(const std::vector<CoverEdge>& edges, const CoverOptions& options,
              CodeOutput& output) {
  const Grid grid = options.grid;
  ProgressMeter progress(options.progress, grid);
  const int threads =
      BuildThreads(options, [&] { return EdgeRowsInGrid(edges, options.grid.Divisions()); });
  if (threads > 1) return RunThreadedBuild<EdgeIndex>(edges, grid, progress, output, threads);
  ReportingMeter meter(progress);
  CoverBuild<EdgeIndex> build(edges, grid.Quits(), grid.Divisions(), meter, output);
  return build.Run();
}

}  // namespace

CoverReport StreamScanCover(std::span<const Outline> outlines, const CoverOptions& options,
                            CoverSink& sink) {
  const std::vector<CoverEdge> edges = CollectCoverEdges(outlines);
  CodeOutput output(sink);
  // Positions stop at size - 1, so they fit 32 bits here; the narrower index halves the blocks'
  // edge lists.
  const bool small = edges.size() <= std::numeric_limits<uint32_t>::max();
  const bool complete = small ? RunBuild<uint32_t>(edges, options, output)
                              : RunBuild<uint64_t>(edges, options, output);
  // Must precede Delivered(), and runs after cancellation too.
  output.PutBatch();
  CoverReport report;
  report.codes = output.Delivered();
  report.status = complete ? CoverStatus::kComplete : CoverStatus::kCancelled;
  return report;
}

}  // namespace tessary
