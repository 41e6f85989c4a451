// The covers' entry points: the input checked once, then the build of the
// containment mode (scan/ or exact/), and the sink told how it ended.
#include <string>
#include <vector>

#include "cover/cover_input.h"
#include "cover/exact/exact_cover.h"
#include "cover/real/real_geometry.h"
#include "cover/scan/scan_cover.h"
#include "tessary/cover.h"
#include "tessary/cover_error.h"

namespace tessary {
namespace {

// Gathers the codes into a vector.
class VectorSink final : public CoverSink {
 public:
  explicit VectorSink(std::vector<CellCode>& codes) : codes_(codes) {}
  void Put(std::span<const CellCode> codes) override {
    codes_.insert(codes_.end(), codes.begin(), codes.end());
  }
  void Finish(bool complete) override {
    if (!complete) codes_.clear();
  }

 private:
  std::vector<CellCode>& codes_;
};

// Streams the cover into the sink, all but its Finish: the scan's rule or
// an exact mode.
CoverReport Deliver(std::span<const Outline> outlines, const CoverOptions& options,
                    CoverSink& sink) {
  CheckCoverInput(outlines, options);
  if (NeedsRealBuild(outlines, options)) {
    const Extent extent = ExtentOrGrid(options);
    const std::optional<std::vector<Outline>> on_grid_points =
        real_internal::GridPointOutlines(outlines, extent, options.grid.Divisions());
    if (!on_grid_points) return StreamRealCover(outlines, extent, options, sink);
    CoverOptions integer = options;
    integer.extent.reset();
    return Deliver(*on_grid_points, integer, sink);
  }
  if (options.mode == ContainmentMode::kScan) return StreamScanCover(outlines, options, sink);
  return StreamExactCover(outlines, options, sink);
}

}  // namespace

namespace cover_internal {

void CheckGrid(Grid grid) {
  if (!grid.IsValid()) {
    throw CoverError("ndiv " + std::to_string(grid.Divisions()) + " is outside 1 .. " +
                     std::to_string(kMaxDivisions));
  }
}

void FinishAfterError(CoverSink& sink) noexcept {
  try {
    sink.Finish(false);
  } catch (...) {  // the error being handled wins
  }
}

}  // namespace cover_internal

CoverReport StreamCover(std::span<const Outline> outlines, const CoverOptions& options,
                        CoverSink& sink) {
  CoverReport report;
  try {
    report = Deliver(outlines, options, sink);
  } catch (...) {
    cover_internal::FinishAfterError(sink);
    throw;
  }
  sink.Finish(report.status == CoverStatus::kComplete);
  return report;
}

CoverReport MakeCover(std::span<const Outline> outlines, const CoverOptions& options,
                      Cover& cover) {
  cover.grid = options.grid;
  cover.codes.clear();
  VectorSink sink(cover.codes);
  return StreamCover(outlines, options, sink);
}

}  // namespace tessary
