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
    BlockEdges<EdgeIndex> root_edges;
    build_.CollectRoot(root_edges);
    if (build_.Resolve(build_.Root(), root_edges)) {  // no work to share
      return build_.Finish(build_.Visit(build_.Root(), root_edges));
    }
    Jobs jobs(
        threads_, progress_,
        [this](AreaMeter& meter, const typename Jobs::Add& add) { Plan(meter, add); },
        [this] { return std::make_unique<Builder>(*this); });
    Fill fill = Fill::kPartial;
    const bool complete = jobs.Run([&] {
      fill = Replay(build_.Root(), jobs);
      return !build_.Cancelled();
    });
    return complete && build_.Finish(fill);
  }

 private:
  // A block of the plan: decided above the jobs, or a job's.
  struct PlannedBlock {
    Block block;
    std::optional<Fill> fill;     // nothing: a job's
    BlockEdges<EdgeIndex> edges;  // a job's
  };
  using Jobs = OrderedJobs<PlannedBlock>;

  // One worker's builds.
  class Builder final : public JobBuilder<PlannedBlock> {
   public:
    explicit Builder(const ParallelBuild& build) : build_(build) {}
    bool Build(const PlannedBlock& job, CoverSink& codes, AreaMeter& meter) override {
      CodeOutput output(codes);
      CoverBuild<EdgeIndex> build(build_.edges_, build_.nquits_, build_.ndiv_, meter, output);
      const Fill fill = build.Visit(job.block, job.edges);
      if (fill == Fill::kPartial) output.Release();
      output.PutBatch();
      return fill == Fill::kFull;
    }

   private:
    const ParallelBuild& build_;
  };

  // Sends nothing: the plan only walks the blocks.
  class NoSink final : public CoverSink {
   public:
    void Put(std::span<const CellCode>) override {}
    void Finish(bool) override {}
  };

  void Plan(AreaMeter& meter, const typename Jobs::Add& add) {
    NoSink none;
    CodeOutput output(none);
    CoverBuild<EdgeIndex> planner(edges_, nquits_, ndiv_, meter, output);
    BlockEdges<EdgeIndex> root_edges;
    planner.CollectRoot(root_edges);
    planner.Plan(
        planner.Root(), root_edges, JobPlan::For(threads_, nquits_),
        [&add](const Block& block, std::optional<Fill> fill, const BlockEdges<EdgeIndex>& edges) {
          add({block, fill, fill ? BlockEdges<EdgeIndex>{} : edges}, !fill);
        });
  }

  // Walks the levels above the jobs as Visit does, taking the planned
  // blocks in order.
  Fill Replay(const Block& block, Jobs& jobs) {
    const PlannedBlock* next = jobs.Next();
    if (next == nullptr) {  // cancelled
      build_.Cancel();
      return Fill::kPartial;
    }
    if (next->block.level == block.level && next->block.row == block.row &&
        next->block.column == block.column) {
      return Take(*next, jobs);
    }
    return build_.VisitChildren(
        block, [this, &jobs](int, const Block& child) { return Replay(child, jobs); });
  }

  // The planned block's fill, and its codes passed on as they come.
  Fill Take(const PlannedBlock& planned, Jobs& jobs) {
    const Block block = planned.block;
    const std::optional<Fill> decided = planned.fill;
    const std::optional<bool> full = jobs.Take([this](std::span<const CellCode> codes) {
      output_.Release();  // what is held comes before the job's codes
      output_.PutDirect(codes);
    });
    if (!full) {
      build_.Cancel();
      return Fill::kPartial;
    }
    const uint64_t area = static_cast<uint64_t>(block.size) * static_cast<uint64_t>(block.size);
    if (!progress_.AddArea(area)) build_.Cancel();
    return decided.value_or(*full ? Fill::kFull : Fill::kPartial);
  }

  const std::vector<CoverEdge>& edges_;
  const int nquits_;
  const int64_t ndiv_;
  ProgressMeter& progress_;
  ReportingMeter meter_;
  CodeOutput& output_;
  const int threads_;
  CoverBuild<EdgeIndex> build_;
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
