#include "cover/ordered_jobs.h"

#include <algorithm>
#include <thread>

namespace tessary {
namespace {

// Jobs per worker that the budget holds codes for: fewer make larger jobs,
// whose fixed costs weigh less, but a job much larger than the others may
// then fill the budget while it is passed on. With the budget of 3 MiB, two
// a worker made jobs so small that 8 threads ran the circle of 10,000
// vertices at 2^24 no faster than one (0.95x); one a worker gives 3.2x in
// the scan and 4.6x inside, in the same memory.
constexpr uint64_t kJobsInBudget = 1;
// The edge rows inside the grid that make a thread's work worth sharing:
// the default threads are one for each, so that a small build starts none
// and the memory each worker holds comes with work for it.
constexpr int64_t kParallelEdgeRows = int64_t{1} << 20;

}  // namespace

JobPlan JobPlan::For(int threads, int nquits) {
  int level = 1;
  while ((int64_t{1} << (2 * level)) < int64_t{kJobsPerThread} * threads) ++level;
  const uint64_t codes = kJobBudgetBatches * cover_internal::SinkBatcher::kBatchCodes /
                         (kJobsInBudget * static_cast<uint64_t>(threads));
  return {std::min(level, nquits - kMinJobLevels), codes};
}

int BuildThreads(const CoverOptions& options, const std::function<int64_t()>& edge_rows) {
  if (!JobPlan::HasJobs(options.grid.Quits())) return 1;
  if (options.threads > 0) return options.threads;
  const int64_t shares = edge_rows() / kParallelEdgeRows;
  const int machine = std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
  return static_cast<int>(std::clamp<int64_t>(shares, 1, std::min(machine, kMaxDefaultThreads)));
}

}  // namespace tessary
