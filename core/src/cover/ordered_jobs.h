// Blocks of a cover (jobs) built by worker threads while the calling thread
// passes their codes on in order: what the threaded builds of every mode
// share.
//
// Each job's codes wait in a queue of batches until the calling thread takes
// that job, jobs in ascending order. Workers take jobs in order too, so the
// job being taken always has a worker or is done. The job being taken
// (the head) may queue kHeadBatches batches; the others may queue while
// fewer than the budget's batches wait in all, and a worker starts a job
// only then, so workers run ahead of the head within one fixed amount of
// memory and the head never waits for the others. The builds plan their
// jobs small enough in codes (JobCodes) that a few per thread fit the
// budget, so that a huge cover does not leave the workers waiting.
//
// An exception on any thread (the sink, the progress callback, an
// allocation, starting a worker) is kept, the first one only; it cancels
// the build, which wakes every thread that waits, and once the workers are
// joined the calling thread rethrows it.
#ifndef TESSARY_CORE_ORDERED_JOBS_H_
#define TESSARY_CORE_ORDERED_JOBS_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "cover/progress_meter.h"
#include "tessary/cell_code.h"
#include "tessary/cover.h"

namespace tessary {

// Builds jobs on one worker thread, one after another.
class JobBuilder {
 public:
  virtual ~JobBuilder() = default;
  // Builds job `job`: its codes in order into `codes`, its progress into
  // `meter`. True when its block turned out full, its codes then left to
  // the calling thread (none sent).
  virtual bool Build(std::size_t job, CoverSink& codes, AreaMeter& meter) = 0;
};

// Which partial blocks a threaded build splits when it plans its jobs:
// those above `level` (enough blocks for kJobsPerThread jobs a thread), and
// below it those whose codes may be more than `codes` (each edge that
// reaches a block of side s crossing at most 2 s of its cells); never into
// blocks of fewer than 2^kMinJobLevels cells a side, a few tiles.
struct JobPlan {
  static constexpr int kJobsPerThread = 256;
  static constexpr int kMinJobLevels = 8;

  int level;
  uint64_t codes;

  // For `threads` workers on a grid of `nquits` quits.
  static JobPlan For(int threads, int nquits);
  // Whether a grid of `nquits` quits has room for jobs below the root.
  static bool HasJobs(int nquits) { return nquits > kMinJobLevels; }
  // Whether the partial block of `level`, of `side` cells a side, that
  // `edges` edges reach is split further.
  bool Split(int block_level, int64_t side, uint64_t edges) const;
};

// The threads that a build of `options` runs on: one (the calling thread
// alone) when the grid has no room for jobs, else options.threads when
// given, or by default the machine's when the outlines' edges cross 2^20
// rows of the grid or more (fewer cost less than starting threads does).
// `edge_rows` gives that count.
int BuildThreads(const CoverOptions& options, const std::function<int64_t()>& edge_rows);

class OrderedJobs {
 public:
  // Batches of SinkBatcher::kBatchCodes codes (32 KiB) that may wait: in
  // all, for the jobs ahead of the head (16 MiB), and for the head.
  static constexpr std::size_t kBudgetBatches = 512;
  static constexpr std::size_t kHeadBatches = 16;

  // Called on each worker thread once, before its first job.
  using MakeBuilder = std::function<std::unique_ptr<JobBuilder>()>;

  OrderedJobs(std::size_t jobs, int threads, ProgressMeter& progress, MakeBuilder make_builder);
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  // Starts the workers (as many as the threads, or the jobs when fewer) and
  // runs `deliver` on the calling thread, which takes the jobs through Take;
  // then stops the workers and waits for them. Returns what `deliver`
  // returned (false: cancelled); rethrows the first error of any thread.
  bool Run(const std::function<bool()>& deliver);

  // Passes the codes of `job` (taken in ascending order) to `deliver` as
  // they come, and shows the job's progress, until it is done: whether its
  // block is full. Nothing when the build was cancelled, here or elsewhere.
  std::optional<bool> Take(std::size_t job,
                           const std::function<void(std::span<const CellCode>)>& deliver);

 private:
  struct Job {
    std::deque<std::vector<CellCode>> batches;
    bool taken = false;  // the head, or passed on
    bool done = false;
    bool full = false;
    std::atomic<uint64_t> area{0};   // of the blocks done so far
    std::atomic<uint64_t> steps{0};  // of work so far
  };
  class Sink;
  class Meter;

  void Work();
  void BuildJobs();
  // The next job to start, once the budget allows; nothing when there are
  // none or the build was cancelled.
  std::optional<std::size_t> NextJob();
  // Queues one batch of `job`'s codes, once the budget allows.
  void Queue(std::size_t job, std::span<const CellCode> codes);
  void MarkDone(std::size_t job, bool full);
  // Passes the head's waiting batches on, unlocked while `deliver` works.
  void PassOn(Job& job, std::unique_lock<std::mutex>& lock,
              const std::function<void(std::span<const CellCode>)>& deliver);
  void WakeWorkers();
  // Keeps the first error and cancels the build.
  void Fail(std::exception_ptr error);
  void Cancel();

  const int threads_;
  ProgressMeter& progress_;
  const MakeBuilder make_builder_;
  std::vector<Job> jobs_;
  std::mutex mutex_;                       // guards all below but the atomics
  std::condition_variable for_deliverer_;  // a batch of the head, or its end
  std::condition_variable for_workers_;    // room in the queues, a new head
  std::size_t queued_ = 0;                 // batches waiting, in all
  std::size_t next_job_ = 0;
  std::size_t waiting_workers_ = 0;
  bool deliverer_waiting_ = false;
  std::vector<std::vector<CellCode>> spare_;  // batches passed on, for reuse
  std::atomic<bool> cancelled_{false};
  std::exception_ptr error_;  // the first error of any thread
  std::vector<std::thread> workers_;
};

}  // namespace tessary

#endif  // TESSARY_CORE_ORDERED_JOBS_H_
