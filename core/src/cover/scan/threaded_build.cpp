#include "cover/scan/threaded_build.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "cover/ordered_jobs.h"
#include "cover/scan/scan_build.h"
#include "tessary/cover.h"

namespace tessary::scan_build {
namespace {

// Several threads: the planned blocks still to be looked into (jobs) are
// built by workers (ordered_jobs.h), while the calling thread walks the
// levels above them in order, merging and releasing as the one-thread build
// does, and passes each job's codes on when its turn comes.
template <typename EdgeIndex>
class ParallelBuild {
 public:
  ParallelBuild(const std::vector<CoverEdge>& edges, int nquits, int64_t ndiv,
                ProgressMeter& progress, CodeOutput& output, int threads)
      : edges_(edges),
        nquits_(nquits),
        ndiv_(ndiv),
        progress_(progress),
        meter_(progress),
        output_(output),
        threads_(threads),
        build_(edges, nquits, ndiv, meter_, output) {}

  // False when the build was cancelled; rethrows the first error of any
  // thread once every worker has ended.
  bool Run() {
    PlanJobs();
    OrderedJobs jobs(jobs_.size(), threads_, progress_,
                     [this] { return std::make_unique<Builder>(*this); });
    Fill fill = Fill::kPartial;
    const bool complete = jobs.Run([&] {
      fill = Replay(build_.Root(), jobs);
      return !build_.Cancelled();
    });
    return complete && build_.Finish(fill);
  }

 private:
  struct Job {
    Block block;
    BlockEdges<EdgeIndex> edges;
  };

  struct Slot {
    Block block;
    std::optional<Fill> fill;  // nothing: the next job's
  };

  // One worker's builds.
  class Builder final : public JobBuilder {
   public:
    explicit Builder(const ParallelBuild& plan) : plan_(plan) {}
    bool Build(std::size_t job, CoverSink& codes, AreaMeter& meter) override {
      CodeOutput output(codes);
      CoverBuild<EdgeIndex> build(plan_.edges_, plan_.nquits_, plan_.ndiv_, meter, output);
      const Fill fill = build.Visit(plan_.jobs_[job].block, plan_.jobs_[job].edges);
      if (fill == Fill::kPartial) output.Release();
      output.PutBatch();
      return fill == Fill::kFull;
    }

   private:
    const ParallelBuild& plan_;
  };

  void PlanJobs() {
    BlockEdges<EdgeIndex> root_edges;
    build_.CollectRoot(root_edges);
    build_.Plan(
        build_.Root(), root_edges, JobPlan::For(threads_, nquits_),
        [this](const Block& block, std::optional<Fill> fill, const BlockEdges<EdgeIndex>& edges) {
          if (!fill) jobs_.push_back({block, edges});
          slots_.push_back({block, fill});
        });
  }

  // Walks the levels above the jobs as Visit does, taking the planned
  // blocks in order.
  Fill Replay(const Block& block, OrderedJobs& jobs) {
    const Slot& slot = slots_[next_slot_];
    if (slot.block.level == block.level && slot.block.row == block.row &&
        slot.block.column == block.column) {
      ++next_slot_;
      return Take(slot, jobs);
    }
    return build_.VisitChildren(
        block, [this, &jobs](int, const Block& child) { return Replay(child, jobs); });
  }

  // The planned block's fill, and its codes passed on as they come.
  Fill Take(const Slot& slot, OrderedJobs& jobs) {
    Fill fill = slot.fill.value_or(Fill::kPartial);
    if (!slot.fill) {
      const std::optional<bool> full =
          jobs.Take(next_job_++, [this](std::span<const CellCode> codes) {
            output_.Release();  // what is held comes before the job's codes
            output_.PutDirect(codes);
          });
      if (!full) {
        build_.Cancel();
        return Fill::kPartial;
      }
      fill = *full ? Fill::kFull : Fill::kPartial;
    }
    const uint64_t area =
        static_cast<uint64_t>(slot.block.size) * static_cast<uint64_t>(slot.block.size);
    if (!progress_.AddArea(area)) build_.Cancel();
    return fill;
  }

  const std::vector<CoverEdge>& edges_;
  const int nquits_;
  const int64_t ndiv_;
  ProgressMeter& progress_;
  ReportingMeter meter_;
  CodeOutput& output_;
  const int threads_;
  CoverBuild<EdgeIndex> build_;
  std::vector<Job> jobs_;
  std::vector<Slot> slots_;
  std::size_t next_slot_ = 0;
  std::size_t next_job_ = 0;
};

}  // namespace

template <typename EdgeIndex>
bool RunThreadedBuild(const std::vector<CoverEdge>& edges, Grid grid, ProgressMeter& progress,
                      CodeOutput& output, int threads) {
  ParallelBuild<EdgeIndex> build(edges, grid.Quits(), grid.Divisions(), progress, output, threads);
  return build.Run();
}

template bool RunThreadedBuild<uint32_t>(const std::vector<CoverEdge>&, Grid, ProgressMeter&,
                                         CodeOutput&, int);
template bool RunThreadedBuild<uint64_t>(const std::vector<CoverEdge>&, Grid, ProgressMeter&,
                                         CodeOutput&, int);

}  // namespace tessary::scan_build
