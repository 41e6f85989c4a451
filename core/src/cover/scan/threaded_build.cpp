#include "cover/scan/threaded_build.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "cover/scan/scan_build.h"
#include "tessary/cover.h"

namespace tessary::scan_build {
namespace {

// Several threads: the blocks of one level of the quadtree (jobs) are built
// by worker threads, each into a short queue of code batches, while the
// calling thread walks the levels above in order, merging and releasing as
// the one-thread build does, and passes each job's codes on when its turn
// comes. A worker whose queue is full waits, and so does one about to start
// a job far ahead of the one whose turn it is while many codes wait in all;
// the job whose turn it is always has a worker or is done, since jobs are
// taken in order, so the build always moves on.
//
// An exception on any thread (the sink, the progress callback, an
// allocation, starting a worker) is kept, the first one only; it cancels
// the build, which wakes every thread that waits, and once the workers are
// joined the calling thread rethrows it.

// Enough jobs that one with many codes seldom holds the others up, each
// with at most kQueuedBatches batches (4 MiB) waiting. A worker may start a
// job up to kJobsAheadPerThread jobs a thread past the one whose turn it is,
// and further while fewer than kQueuedBatches batches a thread wait in all.
// A worker whose job has more codes than its queue holds stalls until the
// job's turn comes. Jobs stay at least 2^kJobTileLevels tiles a side where
// the grid allows.
constexpr int kJobsPerThread = 256;
constexpr int kJobTileLevels = 2;
constexpr size_t kJobsAheadPerThread = 2;
constexpr size_t kQueuedBatches = 128;
constexpr auto kProgressWait = std::chrono::milliseconds(10);
constexpr auto kStartPoll = std::chrono::milliseconds(1);

template <typename EdgeIndex>
struct Job {
  Block block;
  BlockEdges<EdgeIndex> edges;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<CellCode>> batches;
  bool taken = false;  // the calling thread has come to it
  bool done = false;
  Fill fill = Fill::kPartial;
  std::atomic<uint64_t> area{0};   // of the blocks done so far
  std::atomic<uint64_t> steps{0};  // of work so far
};

// One job's progress; stops when the build is cancelled.
template <typename EdgeIndex>
class JobMeter final : public AreaMeter {
 public:
  JobMeter(Job<EdgeIndex>& job, const std::atomic<bool>& cancelled)
      : job_(job), cancelled_(cancelled) {}
  bool Add(uint64_t area) override {
    job_.area.fetch_add(area, std::memory_order_relaxed);
    return !cancelled_.load(std::memory_order_relaxed);
  }
  bool AddSteps(uint64_t steps) override {
    job_.steps.fetch_add(steps, std::memory_order_relaxed);
    return !cancelled_.load(std::memory_order_relaxed);
  }

 private:
  Job<EdgeIndex>& job_;
  const std::atomic<bool>& cancelled_;
};

template <typename EdgeIndex>
class JobSink final : public CoverSink {
 public:
  JobSink(Job<EdgeIndex>& job, std::atomic<size_t>& queued, const std::atomic<bool>& cancelled)
      : job_(job), queued_(queued), cancelled_(cancelled) {}
  void Put(std::span<const CellCode> codes) override {
    std::unique_lock lock(job_.mutex);
    job_.changed.wait(lock, [&] { return job_.batches.size() < kQueuedBatches || cancelled_; });
    if (cancelled_) return;
    job_.batches.emplace_back(codes.begin(), codes.end());
    queued_.fetch_add(1, std::memory_order_relaxed);
    job_.changed.notify_all();
  }
  void Finish(bool) override {}

 private:
  Job<EdgeIndex>& job_;
  std::atomic<size_t>& queued_;
  const std::atomic<bool>& cancelled_;
};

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
        build_(edges, nquits, ndiv, meter_, output),
        ahead_(static_cast<size_t>(threads) * kJobsAheadPerThread),
        budget_(static_cast<size_t>(threads) * kQueuedBatches) {}

  // The level whose blocks become jobs: enough of them for every thread.
  static int JobLevel(int nquits, int threads) {
    int level = 1;
    while ((int64_t{1} << (2 * level)) < int64_t{kJobsPerThread} * threads) ++level;
    return std::min(level, std::max(nquits - kTileLevels - kJobTileLevels, 1));
  }

  // False when the build was cancelled; rethrows the first error of any
  // thread once every worker has ended.
  bool Run() {
    PlanJobs();
    std::vector<std::thread> workers;
    Fill fill = Fill::kPartial;
    try {
      StartWorkers(workers);
      fill = Replay(build_.Root());
    } catch (...) {
      Fail(std::current_exception());
    }
    CancelJobs();
    for (std::thread& worker : workers) worker.join();
    if (error_) std::rethrow_exception(error_);
    return build_.Finish(fill);
  }

 private:
  struct Slot {
    Block block;
    std::optional<Fill> fill;  // nothing: the job's
    Job<EdgeIndex>* job;
  };

  void PlanJobs() {
    // Planning walks the upper levels without delivering anything, so it
    // needs no progress of its own.
    BlockEdges<EdgeIndex> root_edges;
    build_.CollectRoot(root_edges);
    build_.Plan(
        build_.Root(), root_edges, JobLevel(nquits_, threads_),
        [this](const Block& block, std::optional<Fill> fill, const BlockEdges<EdgeIndex>& edges) {
          Job<EdgeIndex>* job = nullptr;
          if (!fill) {
            jobs_.push_back(std::make_unique<Job<EdgeIndex>>());
            job = jobs_.back().get();
            job->block = block;
            job->edges = edges;
          }
          slots_.push_back({block, fill, job});
        });
  }

  void StartWorkers(std::vector<std::thread>& workers) {
    const size_t count = std::min(static_cast<size_t>(threads_), jobs_.size());
    workers.reserve(count);
    for (size_t t = 0; t < count; ++t) workers.emplace_back([this] { Work(); });
  }

  // Keeps the first error and cancels the build.
  void Fail(std::exception_ptr error) {
    {
      std::lock_guard lock(error_mutex_);
      if (!error_) error_ = std::move(error);
    }
    CancelJobs();
  }

  void Work() {
    try {
      BuildJobs();
    } catch (...) {
      Fail(std::current_exception());
    }
  }

  void BuildJobs() {
    for (size_t j = next_job_++; j < jobs_.size() && !cancelled_; j = next_job_++) {
      if (!WaitToStart(j)) return;
      Job<EdgeIndex>& job = *jobs_[j];
      JobSink<EdgeIndex> sink(job, queued_, cancelled_);
      CodeOutput output(sink);
      JobMeter<EdgeIndex> meter(job, cancelled_);
      CoverBuild<EdgeIndex> build(edges_, nquits_, ndiv_, meter, output);
      const Fill fill = build.Visit(job.block, job.edges);
      if (fill == Fill::kPartial) output.Release();
      output.PutBatch();
      std::lock_guard lock(job.mutex);
      job.fill = fill;
      job.done = true;
      job.changed.notify_all();
    }
  }

  // Waits until the calling thread has come to the job ahead_ jobs before
  // job j, or fewer than budget_ batches wait; false when the build was
  // cancelled. The batches passed on notify no one in particular, so a
  // waiting worker looks at their count again every kStartPoll.
  bool WaitToStart(size_t j) {
    if (j < ahead_) return true;
    Job<EdgeIndex>& gate = *jobs_[j - ahead_];
    std::unique_lock lock(gate.mutex);
    while (!gate.taken && !cancelled_ && queued_.load(std::memory_order_relaxed) >= budget_) {
      gate.changed.wait_for(lock, kStartPoll);
    }
    return !cancelled_;
  }

  // Walks the levels above the jobs as Visit does, taking the planned
  // blocks in order.
  Fill Replay(const Block& block) {
    const Slot& slot = slots_[next_slot_];
    if (slot.block.level == block.level && slot.block.row == block.row &&
        slot.block.column == block.column) {
      ++next_slot_;
      return Take(slot);
    }
    return build_.VisitChildren(block, [this](int, const Block& child) { return Replay(child); });
  }

  // Passes the job's codes on as they come, and reports its progress, until
  // it is done; a build cancelled by an error on another thread gives up
  // on it.
  Fill Take(const Slot& slot) {
    const uint64_t area =
        static_cast<uint64_t>(slot.block.size) * static_cast<uint64_t>(slot.block.size);
    if (slot.fill) {
      if (!progress_.AddArea(area)) build_.Cancel();
      return *slot.fill;
    }
    Job<EdgeIndex>& job = *slot.job;
    std::unique_lock lock(job.mutex);
    job.taken = true;
    job.changed.notify_all();
    uint64_t steps_seen = 0;
    while (true) {
      job.changed.wait_for(lock, kProgressWait,
                           [&] { return job.done || !job.batches.empty() || cancelled_; });
      if (cancelled_) {
        build_.Cancel();
        return Fill::kPartial;
      }
      PassOnBatches(job, lock);
      const uint64_t steps = job.steps.load(std::memory_order_relaxed);
      bool go_on = progress_.AddSteps(steps - steps_seen);
      steps_seen = steps;
      if (go_on && job.done) break;
      go_on = go_on && progress_.ShowUnderWay(job.area.load(std::memory_order_relaxed));
      if (!go_on) {
        build_.Cancel();
        return Fill::kPartial;
      }
    }
    if (!progress_.AddArea(area)) build_.Cancel();
    return job.fill;
  }

  // Hands the job's waiting batches to the output, unlocked while it works.
  void PassOnBatches(Job<EdgeIndex>& job, std::unique_lock<std::mutex>& lock) {
    while (!job.batches.empty()) {
      std::vector<CellCode> batch = std::move(job.batches.front());
      job.batches.pop_front();
      queued_.fetch_sub(1, std::memory_order_relaxed);
      job.changed.notify_all();
      lock.unlock();
      output_.Release();  // what is held comes before the job's codes
      output_.PutDirect(batch);
      lock.lock();
    }
  }

  // Ends the workers' jobs and wakes every thread that waits.
  void CancelJobs() {
    cancelled_ = true;
    for (const std::unique_ptr<Job<EdgeIndex>>& job : jobs_) {
      std::lock_guard lock(job->mutex);
      job->changed.notify_all();
    }
  }

  const std::vector<CoverEdge>& edges_;
  const int nquits_;
  const int64_t ndiv_;
  ProgressMeter& progress_;
  ReportingMeter meter_;
  CodeOutput& output_;
  const int threads_;
  CoverBuild<EdgeIndex> build_;
  const size_t ahead_;   // jobs a worker may start past the one taken last
  const size_t budget_;  // batches queued in all, past which that is all
  std::atomic<size_t> queued_{0};
  std::vector<std::unique_ptr<Job<EdgeIndex>>> jobs_;
  std::vector<Slot> slots_;
  size_t next_slot_ = 0;
  std::atomic<size_t> next_job_{0};
  std::atomic<bool> cancelled_{false};
  std::mutex error_mutex_;
  std::exception_ptr error_;  // the first error of any thread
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
