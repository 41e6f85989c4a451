// Blocks of a cover (jobs) built by worker threads while the calling thread
// passes their codes on in order: what the threaded builds of every mode
// share.
//
// A thread of its own plans: it walks the quadtree's upper levels and gives
// the blocks decided there and the jobs, in code order, at most
// kPlannedPerThread a thread ahead of the one being passed on, starting a
// worker for each job until there are as many as the threads. Workers take
// the jobs in order, so the job being passed on (the head) always has a
// worker or is done. Each job's codes wait in a queue of batches until the
// calling thread comes to it: the head may queue kHeadBatches batches; the
// others may queue while fewer than kJobBudgetBatches wait in all, and a
// worker starts a job only then, so workers run ahead of the head within one
// fixed amount of memory and the head never waits for the others. The plan
// keeps jobs small enough in codes (JobPlan) that a few per thread fit the
// budget, so that a huge cover does not leave the workers waiting.
//
// An exception on any thread (the sink, the progress callback, an
// allocation, starting a thread) is kept, the first one only; it cancels
// the build, which wakes every thread that waits, and once they are joined
// the calling thread rethrows it.
#ifndef TESSARY_CORE_ORDERED_JOBS_H_
#define TESSARY_CORE_ORDERED_JOBS_H_

#include <algorithm>
#include <atomic>
#include <chrono>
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
#include <utility>
#include <vector>

#include "cover/progress_meter.h"
#include "tessary/cell_code.h"
#include "tessary/cover.h"

namespace tessary {

// Batches of SinkBatcher::kBatchCodes codes (32 KiB) that may wait for the
// calling thread, in all (3 MiB), while workers run ahead of it: a budget
// that keeps a threaded build of the default threads within 16 MiB of
// resident memory (bench/rss_bench.cpp). Fewer keep the workers waiting for
// room more often: on 8 threads this kept 3.99x of the 5.2x that 512 (16
// MiB) gave the scan of a cover of 744 million codes, at a load of 7.
inline constexpr std::size_t kJobBudgetBatches = 96;

// Which partial blocks a threaded build splits when it plans its jobs:
// those above `level` (enough blocks for kJobsPerThread jobs a thread) whose
// codes may be more than kMinJobCodes (fewer are not worth a job's fixed
// costs), and below it those whose codes may be more than `codes`. A block's
// codes are taken as twice the cells its edges cross (an edge of s rows and
// t columns crossing at most s + t + 2 cells, and 2 n of a block of side
// n). Blocks of fewer than 2^kMinJobLevels cells a side, a few tiles, are
// never made.
struct JobPlan {
  static constexpr int kJobsPerThread = 256;
  static constexpr int kMinJobLevels = 8;
  static constexpr uint64_t kMinJobCodes = 16384;

  int level;
  uint64_t codes;

  // For `threads` workers on a grid of `nquits` quits.
  static JobPlan For(int threads, int nquits);
  // Whether a grid of `nquits` quits has room for jobs below the root.
  static bool HasJobs(int nquits) { return nquits > kMinJobLevels; }
  // The cells that an edge of `rows` rows and `columns` columns may cross
  // in a block of side `side`.
  static uint64_t CrossedCells(int64_t rows, int64_t columns, int64_t side) {
    return static_cast<uint64_t>(std::min(rows + columns + 2, 2 * side));
  }

  // Whether the partial block of `level`, of `side` cells a side, is split
  // further; crossed(side) gives the cells its edges may cross (the sum of
  // CrossedCells), asked for only when it matters.
  template <typename Crossed>
  bool Split(int block_level, int64_t side, Crossed crossed) const {
    if (side < int64_t{2} << kMinJobLevels) return false;
    const uint64_t cells = static_cast<uint64_t>(side) * static_cast<uint64_t>(side);
    const uint64_t estimate = std::min(2 * crossed(side), cells);
    return estimate > (block_level < level ? kMinJobCodes : codes);
  }
};

// The threads that a build of `options` runs on: one (the calling thread
// alone) when the grid has no room for jobs, else options.threads when
// given, or by default one for each 2^20 rows of the grid that the
// outlines' edges cross (fewer cost less than starting a thread does), at
// most the machine's threads and kMaxDefaultThreads. `edge_rows` gives that
// count.
inline constexpr int kMaxDefaultThreads = 8;
int BuildThreads(const CoverOptions& options, const std::function<int64_t()>& edge_rows);

// Builds jobs on one worker thread, one after another.
template <typename Item>
class JobBuilder {
 public:
  virtual ~JobBuilder() = default;
  // Builds the job `item`: its codes in order into `codes`, its progress
  // into `meter`. True when its block turned out full, its codes then left
  // to the calling thread (none sent).
  virtual bool Build(const Item& item, CoverSink& codes, AreaMeter& meter) = 0;
};

// The plan: items (blocks decided on the way, and jobs) in order, made on a
// thread of its own at most kPlannedPerThread items a thread ahead of the
// one being passed on, so that its memory stays bounded too.
template <typename Item>
class OrderedJobs {
 public:
  // Batches that may wait: in all, for the jobs ahead of the head, and for
  // the head.
  static constexpr std::size_t kBudgetBatches = kJobBudgetBatches;
  static constexpr std::size_t kHeadBatches = 16;
  static constexpr std::size_t kPlannedPerThread = 16;

  // Takes the items of the plan in order: job or not.
  using Add = std::function<void(Item item, bool job)>;
  // Makes the plan; `meter` takes its work and says when to stop.
  using Plan = std::function<void(AreaMeter& meter, const Add& add)>;
  // Called on each worker thread once, before its first job.
  using MakeBuilder = std::function<std::unique_ptr<JobBuilder<Item>>()>;

  OrderedJobs(int threads, ProgressMeter& progress, Plan plan, MakeBuilder make_builder)
      : threads_(static_cast<std::size_t>(threads)),
        progress_(progress),
        plan_(std::move(plan)),
        make_builder_(std::move(make_builder)),
        window_(kPlannedPerThread * threads_) {}
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  // Starts the plan's thread, which starts a worker for each job up to the
  // threads, and runs `deliver` on the calling thread, which passes the
  // items on through Next and Take; then stops every thread and waits for
  // it. Returns what `deliver` returned (false: cancelled); rethrows the
  // first error of any thread.
  bool Run(const std::function<bool()>& deliver) {
    bool complete = false;
    try {
      planner_ = std::thread([this] { PlanAll(); });
      complete = deliver();
    } catch (...) {
      Fail(std::current_exception());
    }
    Cancel();
    if (planner_.joinable()) planner_.join();
    for (std::thread& worker : workers_) worker.join();
    if (error_) std::rethrow_exception(error_);
    return complete;
  }

  // The next item to pass on, once planned; null when there are no more or
  // the build was cancelled. It stays until Take.
  const Item* Next() {
    std::unique_lock lock(mutex_);
    for_deliverer_.wait(lock, [&] { return cancelled_ || !entries_.empty() || plan_done_; });
    if (cancelled_ || entries_.empty()) return nullptr;
    return &entries_.front().item;
  }

  // Passes the item of Next on: a job's codes to `deliver` as they come,
  // with its progress, until it is done. Whether it was a job whose block
  // turned out full; nothing when the build was cancelled.
  std::optional<bool> Take(const std::function<void(std::span<const CellCode>)>& deliver) {
    std::unique_lock lock(mutex_);
    Entry& entry = entries_.front();
    if (entry.job) {
      entry.taken = true;
      WakeWorkers();  // its worker may wait for room, or to start it
      if (!Follow(entry, lock, deliver)) return std::nullopt;
    }
    const bool full = entry.full;
    entries_.pop_front();
    ++passed_;
    if (planner_waiting_) for_planner_.notify_one();
    return full;
  }

 private:
  struct Entry {
    Entry(Item item_in, bool job_in) : item(std::move(item_in)), job(job_in) {}
    Item item;
    bool job;
    std::deque<std::vector<CellCode>> batches;
    bool taken = false;  // the head
    bool done = false;
    bool full = false;
    std::atomic<uint64_t> area{0};   // of the blocks done so far
    std::atomic<uint64_t> steps{0};  // of work so far
  };

  // Thrown through the plan to end it once the build is cancelled.
  struct PlanStopped {};

  // Queues a job's batches.
  class Sink final : public CoverSink {
   public:
    Sink(OrderedJobs& jobs, Entry& entry) : jobs_(jobs), entry_(entry) {}
    void Put(std::span<const CellCode> codes) override { jobs_.Queue(entry_, codes); }
    void Finish(bool) override {}

   private:
    OrderedJobs& jobs_;
    Entry& entry_;
  };

  // A job's progress (no job's for the plan); stops when the build is
  // cancelled. Counts on its own and publishes to the job every
  // kPublishCalls calls, so that workers do not share the cache lines of
  // their counts at every block.
  class Meter final : public AreaMeter {
   public:
    Meter(Entry* entry, const std::atomic<bool>& cancelled)
        : entry_(entry), cancelled_(cancelled) {}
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
      if (entry_ != nullptr) {
        entry_->area.fetch_add(area_, std::memory_order_relaxed);
        entry_->steps.fetch_add(steps_, std::memory_order_relaxed);
      }
      area_ = 0;
      steps_ = 0;
      calls_ = 0;
    }

    Entry* entry_;
    const std::atomic<bool>& cancelled_;
    uint64_t area_ = 0;
    uint64_t steps_ = 0;
    int calls_ = 0;
  };

  // How often the calling thread reports the progress of a job that has no
  // codes for it yet.
  static constexpr std::chrono::milliseconds kProgressWait{10};

  void PlanAll() {
    try {
      Meter meter(nullptr, cancelled_);
      plan_(meter, [this](Item item, bool job) { Append(std::move(item), job); });
    } catch (const PlanStopped&) {
    } catch (...) {
      Fail(std::current_exception());
    }
    std::lock_guard lock(mutex_);
    plan_done_ = true;
    for_deliverer_.notify_all();
    for_workers_.notify_all();
  }

  // Appends an item to the plan once the window has room, and starts a
  // worker for a job while there are fewer than the threads.
  void Append(Item item, bool job) {
    bool start_worker = false;
    {
      std::unique_lock lock(mutex_);
      planner_waiting_ = true;
      for_planner_.wait(lock, [&] { return cancelled_ || planned_ - passed_ < window_; });
      planner_waiting_ = false;
      if (cancelled_) throw PlanStopped{};
      entries_.emplace_back(std::move(item), job);
      Entry& entry = entries_.back();
      entry.done = !job;
      ++planned_;
      for_deliverer_.notify_one();
      if (job) {
        ++jobs_planned_;
        WakeWorkers();
        start_worker = workers_.size() < std::min(threads_, jobs_planned_);
      }
    }
    if (start_worker) workers_.emplace_back([this] { Work(); });
  }

  // Passes the head's batches on and reports its progress until it is
  // done; false when the build was cancelled.
  bool Follow(Entry& entry, std::unique_lock<std::mutex>& lock,
              const std::function<void(std::span<const CellCode>)>& deliver) {
    uint64_t steps_seen = 0;
    while (true) {
      deliverer_waiting_ = true;
      for_deliverer_.wait_for(lock, kProgressWait,
                              [&] { return entry.done || !entry.batches.empty() || cancelled_; });
      deliverer_waiting_ = false;
      if (cancelled_) return false;
      PassOn(entry, lock, deliver);
      const bool done = entry.done && entry.batches.empty();
      lock.unlock();
      const uint64_t steps = entry.steps.load(std::memory_order_relaxed);
      bool go_on = progress_.AddSteps(steps - steps_seen);
      steps_seen = steps;
      go_on = go_on && (done || progress_.ShowUnderWay(entry.area.load(std::memory_order_relaxed)));
      lock.lock();
      if (!go_on || cancelled_) return false;
      if (done) return true;
    }
  }

  // Passes the head's waiting batches on, unlocked while `deliver` works.
  void PassOn(Entry& entry, std::unique_lock<std::mutex>& lock,
              const std::function<void(std::span<const CellCode>)>& deliver) {
    while (!entry.batches.empty()) {
      std::vector<CellCode> batch = std::move(entry.batches.front());
      entry.batches.pop_front();
      // Room opens for the head's worker, or for all once below the budget.
      const bool room = entry.batches.size() + 1 == kHeadBatches || queued_ == kBudgetBatches;
      --queued_;
      if (room) WakeWorkers();
      lock.unlock();
      deliver(batch);
      lock.lock();
      batch.clear();
      spare_.push_back(std::move(batch));
    }
  }

  void Work() {
    try {
      const std::unique_ptr<JobBuilder<Item>> builder = make_builder_();
      while (Entry* entry = NextJob()) {
        bool full = false;
        {
          Sink sink(*this, *entry);
          Meter meter(entry, cancelled_);  // its counts are all in once it ends
          full = builder->Build(entry->item, sink, meter);
        }
        std::lock_guard lock(mutex_);
        entry->full = full;
        entry->done = true;
        if (entry->taken && deliverer_waiting_) for_deliverer_.notify_one();
      }
    } catch (...) {
      Fail(std::current_exception());
    }
  }

  // The next job to build, in order, once it is planned and the budget
  // allows; null when there are none or the build was cancelled.
  Entry* NextJob() {
    std::unique_lock lock(mutex_);
    while (!cancelled_) {
      // Items before the head are passed on; the head is a job or next.
      std::size_t next = std::max(next_job_, passed_);
      while (next < planned_ && !entries_[next - passed_].job) ++next;
      next_job_ = next;
      if (next < planned_) {
        Entry& entry = entries_[next - passed_];
        if (queued_ < kBudgetBatches || entry.taken) {
          ++next_job_;
          return &entry;
        }
      } else if (plan_done_) {
        return nullptr;
      }
      ++waiting_workers_;
      for_workers_.wait(lock);
      --waiting_workers_;
    }
    return nullptr;
  }

  // Queues one batch of a job's codes once the budget allows.
  void Queue(Entry& entry, std::span<const CellCode> codes) {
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
      return cancelled_ ||
             (entry.taken ? entry.batches.size() < kHeadBatches : queued_ < kBudgetBatches);
    });
    --waiting_workers_;
    if (cancelled_) return;
    entry.batches.push_back(std::move(batch));
    ++queued_;
    // The calling thread is woken for the head's batches a few at a time.
    if (entry.taken && deliverer_waiting_ && entry.batches.size() >= kHeadBatches / 2) {
      for_deliverer_.notify_one();
    }
  }

  void WakeWorkers() {
    if (waiting_workers_ > 0) for_workers_.notify_all();
  }

  // Keeps the first error and cancels the build.
  void Fail(std::exception_ptr error) {
    {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = std::move(error);
    }
    Cancel();
  }

  // Wakes every thread that waits.
  void Cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    for_workers_.notify_all();
    for_deliverer_.notify_all();
    for_planner_.notify_all();
  }

  const std::size_t threads_;
  ProgressMeter& progress_;
  const Plan plan_;
  const MakeBuilder make_builder_;
  const std::size_t window_;  // items planned but not passed on, at most
  std::thread planner_;
  std::vector<std::thread> workers_;       // started by the plan's thread
  std::mutex mutex_;                       // guards all below but the atomics
  std::condition_variable for_deliverer_;  // a new item, a batch of the head, its end
  std::condition_variable for_workers_;    // a new job, room in the queues, a new head
  std::condition_variable for_planner_;    // room in the window
  std::deque<Entry> entries_;              // planned, not passed on yet
  std::size_t planned_ = 0;                // items in all
  std::size_t passed_ = 0;                 // items passed on: the head's index
  std::size_t jobs_planned_ = 0;
  std::size_t next_job_ = 0;  // index of the next item a worker looks at
  std::size_t queued_ = 0;    // batches waiting, in all
  std::size_t waiting_workers_ = 0;
  bool deliverer_waiting_ = false;
  bool planner_waiting_ = false;
  bool plan_done_ = false;
  std::vector<std::vector<CellCode>> spare_;  // batches passed on, for reuse
  std::atomic<bool> cancelled_{false};
  std::exception_ptr error_;  // the first error of any thread
};

}  // namespace tessary

#endif  // TESSARY_CORE_ORDERED_JOBS_H_
