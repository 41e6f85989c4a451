#include "cover/ordered_jobs.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace tessary {
namespace {

// How often the calling thread reports the progress of a job that has no
// codes for it yet.
constexpr auto kProgressWait = std::chrono::milliseconds(10);
// Jobs per worker that the budget holds codes for.
constexpr uint64_t kJobsInBudget = 4;
constexpr int64_t kParallelEdgeRows = int64_t{1} << 20;

}  // namespace

// Queues a job's batches.
class OrderedJobs::Sink final : public CoverSink {
 public:
  Sink(OrderedJobs& jobs, std::size_t job) : jobs_(jobs), job_(job) {}
  void Put(std::span<const CellCode> codes) override { jobs_.Queue(job_, codes); }
  void Finish(bool) override {}

 private:
  OrderedJobs& jobs_;
  std::size_t job_;
};

// A job's progress; stops when the build is cancelled. Counts on its own
// and publishes to the job every kPublishCalls calls, so that workers do
// not share the cache lines of their counts at every block.
class OrderedJobs::Meter final : public AreaMeter {
 public:
  Meter(Job& job, const std::atomic<bool>& cancelled) : job_(job), cancelled_(cancelled) {}
  Meter(const Meter&) = delete;
  Meter& operator=(const Meter&) = delete;
  ~Meter() override { Publish(); }

  bool Add(uint64_t area) override {
    area_ += area;
    return Counted();
  }
  bool AddSteps(uint64_t steps) override {
    steps_ += steps;
    return Counted();
  }

 private:
  static constexpr int kPublishCalls = 64;

  bool Counted() {
    if (++calls_ == kPublishCalls) Publish();
    return !cancelled_.load(std::memory_order_relaxed);
  }

  void Publish() {
    job_.area.fetch_add(area_, std::memory_order_relaxed);
    job_.steps.fetch_add(steps_, std::memory_order_relaxed);
    area_ = 0;
    steps_ = 0;
    calls_ = 0;
  }

  Job& job_;
  const std::atomic<bool>& cancelled_;
  uint64_t area_ = 0;
  uint64_t steps_ = 0;
  int calls_ = 0;
};

OrderedJobs::OrderedJobs(std::size_t jobs, int threads, ProgressMeter& progress,
                         MakeBuilder make_builder)
    : threads_(threads), progress_(progress), make_builder_(std::move(make_builder)), jobs_(jobs) {}

JobPlan JobPlan::For(int threads, int nquits) {
  int level = 1;
  while ((int64_t{1} << (2 * level)) < int64_t{kJobsPerThread} * threads) ++level;
  const uint64_t codes = OrderedJobs::kBudgetBatches * cover_internal::SinkBatcher::kBatchCodes /
                         (kJobsInBudget * static_cast<uint64_t>(threads));
  return {std::min(level, nquits - kMinJobLevels), codes};
}

bool JobPlan::Split(int block_level, int64_t side, uint64_t edges) const {
  if (side < int64_t{2} << kMinJobLevels) return false;
  if (block_level < level) return true;
  const uint64_t cells = static_cast<uint64_t>(side) * static_cast<uint64_t>(side);
  return std::min(2 * edges * static_cast<uint64_t>(side), cells) > codes;
}

int BuildThreads(const CoverOptions& options, const std::function<int64_t()>& edge_rows) {
  if (!JobPlan::HasJobs(options.grid.Quits())) return 1;
  if (options.threads > 0) return options.threads;
  if (edge_rows() < kParallelEdgeRows) return 1;
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

bool OrderedJobs::Run(const std::function<bool()>& deliver) {
  bool complete = false;
  try {
    const std::size_t count = std::min(static_cast<std::size_t>(threads_), jobs_.size());
    workers_.reserve(count);
    for (std::size_t t = 0; t < count; ++t) workers_.emplace_back([this] { Work(); });
    complete = deliver();
  } catch (...) {
    Fail(std::current_exception());
  }
  Cancel();
  for (std::thread& worker : workers_) worker.join();
  if (error_) std::rethrow_exception(error_);
  return complete;
}

std::optional<bool> OrderedJobs::Take(
    std::size_t job_index, const std::function<void(std::span<const CellCode>)>& deliver) {
  Job& job = jobs_[job_index];
  uint64_t steps_seen = 0;
  std::unique_lock lock(mutex_);
  job.taken = true;
  WakeWorkers();  // its worker may wait for room, or to start it
  while (true) {
    deliverer_waiting_ = true;
    for_deliverer_.wait_for(lock, kProgressWait,
                            [&] { return job.done || !job.batches.empty() || cancelled_; });
    deliverer_waiting_ = false;
    if (cancelled_) return std::nullopt;
    PassOn(job, lock, deliver);
    const bool done = job.done && job.batches.empty();
    lock.unlock();
    const uint64_t steps = job.steps.load(std::memory_order_relaxed);
    bool go_on = progress_.AddSteps(steps - steps_seen);
    steps_seen = steps;
    if (go_on && done) return job.full;
    go_on = go_on && progress_.ShowUnderWay(job.area.load(std::memory_order_relaxed));
    if (!go_on || cancelled_) return std::nullopt;
    lock.lock();
  }
}

void OrderedJobs::PassOn(Job& job, std::unique_lock<std::mutex>& lock,
                         const std::function<void(std::span<const CellCode>)>& deliver) {
  while (!job.batches.empty()) {
    std::vector<CellCode> batch = std::move(job.batches.front());
    job.batches.pop_front();
    // Room opens for the head's worker, or for all once below the budget.
    const bool room = job.batches.size() + 1 == kHeadBatches || queued_ == kBudgetBatches;
    --queued_;
    if (room) WakeWorkers();
    lock.unlock();
    deliver(batch);
    lock.lock();
    batch.clear();
    spare_.push_back(std::move(batch));
  }
}

void OrderedJobs::Work() {
  try {
    BuildJobs();
  } catch (...) {
    Fail(std::current_exception());
  }
}

void OrderedJobs::BuildJobs() {
  const std::unique_ptr<JobBuilder> builder = make_builder_();
  while (const std::optional<std::size_t> job = NextJob()) {
    bool full = false;
    {
      Sink sink(*this, *job);
      Meter meter(jobs_[*job], cancelled_);  // its counts are all in once it ends
      full = builder->Build(*job, sink, meter);
    }
    MarkDone(*job, full);
  }
}

std::optional<std::size_t> OrderedJobs::NextJob() {
  std::unique_lock lock(mutex_);
  ++waiting_workers_;
  for_workers_.wait(lock, [&] {
    return cancelled_ || next_job_ == jobs_.size() || queued_ < kBudgetBatches ||
           jobs_[next_job_].taken;
  });
  --waiting_workers_;
  if (cancelled_ || next_job_ == jobs_.size()) return std::nullopt;
  return next_job_++;
}

void OrderedJobs::Queue(std::size_t job_index, std::span<const CellCode> codes) {
  Job& job = jobs_[job_index];
  std::vector<CellCode> batch;
  {
    std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      batch = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  batch.assign(codes.begin(), codes.end());
  std::unique_lock lock(mutex_);
  ++waiting_workers_;
  for_workers_.wait(lock, [&] {
    return cancelled_ || (job.taken ? job.batches.size() < kHeadBatches : queued_ < kBudgetBatches);
  });
  --waiting_workers_;
  if (cancelled_) return;
  job.batches.push_back(std::move(batch));
  ++queued_;
  if (job.taken && deliverer_waiting_) for_deliverer_.notify_one();
}

void OrderedJobs::MarkDone(std::size_t job_index, bool full) {
  Job& job = jobs_[job_index];
  std::lock_guard lock(mutex_);
  job.full = full;
  job.done = true;
  if (job.taken && deliverer_waiting_) for_deliverer_.notify_one();
}

void OrderedJobs::WakeWorkers() {
  if (waiting_workers_ > 0) for_workers_.notify_all();
}

void OrderedJobs::Fail(std::exception_ptr error) {
  {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = std::move(error);
  }
  Cancel();
}

void OrderedJobs::Cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  for_workers_.notify_all();
  for_deliverer_.notify_all();
}

}  // namespace tessary
