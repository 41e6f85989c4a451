// Whether one streamed cover lies within another, without holding either:
// the outer cover is streamed on a thread of its own into a queue of a few
// batches, and the inner one, streamed on the calling thread, is merged
// against it run by run. Memory: the queue, whatever the covers' sizes.
#ifndef TESSARY_BENCH_STREAMED_WITHIN_H_
#define TESSARY_BENCH_STREAMED_WITHIN_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "tessary/cell_code.h"
#include "tessary/cover.h"
#include "tessary/normal_form.h"

namespace tessary::bench {

// Batches passed from one thread to another, at most kMaxBatches waiting.
class BatchQueue {
 public:
  static constexpr std::size_t kMaxBatches = 8;

  void Push(std::span<const CellCode> codes) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return batches_.size() < kMaxBatches; });
    batches_.emplace_back(codes.begin(), codes.end());
    ready_.notify_one();
  }

  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_one();
  }

  // The next batch into `batch`; false once the queue is closed and empty.
  bool Pop(std::vector<CellCode>& batch) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !batches_.empty(); });
    if (batches_.empty()) return false;
    batch = std::move(batches_.front());
    batches_.pop_front();
    room_.notify_one();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::vector<CellCode>> batches_;
  bool closed_ = false;
};

// Checks the inner cover's runs against the outer's as both come.
class WithinSink final : public CoverSink {
 public:
  explicit WithinSink(BatchQueue& outer) : outer_(outer) {}

  void Put(std::span<const CellCode> codes) override {
    for (const CellCode code : codes) {
      if (within_) within_ = Covered(normal_form_internal::RunOf(code));
    }
  }
  void Finish(bool) override {}

  // Reads the outer cover to its end, so that its thread can finish.
  void Drain() {
    while (outer_.Pop(batch_)) {
    }
  }

  bool Within() const { return within_; }

 private:
  // Whether the positions [run.begin, run.end) lie in the outer cover:
  // in one stretch of its runs, those that touch joined.
  bool Covered(normal_form_internal::Run run) {
    while (stretch_.end <= run.begin) {
      if (!NextRun()) return false;
      stretch_ = next_;
    }
    if (stretch_.begin > run.begin) return false;
    while (stretch_.end < run.end) {
      if (!NextRun() || next_.begin != stretch_.end) return false;
      stretch_.end = next_.end;
    }
    return true;
  }

  // The outer cover's next run into next_; false at its end.
  bool NextRun() {
    while (at_ == batch_.size()) {
      if (!outer_.Pop(batch_)) return false;
      at_ = 0;
    }
    next_ = normal_form_internal::RunOf(batch_[at_++]);
    return true;
  }

  BatchQueue& outer_;
  std::vector<CellCode> batch_;
  std::size_t at_ = 0;
  normal_form_internal::Run stretch_{0, 0};
  normal_form_internal::Run next_{0, 0};
  bool within_ = true;
};

// Whether the cover of `inner` lies within the cover of `outer`, the two
// builds run at once (the outer one on a thread of its own). Rethrows an
// error of either build once both have ended.
inline bool StreamedWithin(std::span<const Outline> outlines, const CoverOptions& inner,
                           const CoverOptions& outer) {
  class QueueSink final : public CoverSink {
   public:
    explicit QueueSink(BatchQueue& queue) : queue_(queue) {}
    void Put(std::span<const CellCode> codes) override { queue_.Push(codes); }
    void Finish(bool) override { queue_.Close(); }

   private:
    BatchQueue& queue_;
  };
  BatchQueue queue;
  std::exception_ptr outer_error;
  std::thread outer_thread([&] {
    QueueSink sink(queue);
    try {
      StreamCover(outlines, outer, sink);
    } catch (...) {
      outer_error = std::current_exception();
    }
  });
  WithinSink within(queue);
  std::exception_ptr inner_error;
  try {
    StreamCover(outlines, inner, within);
  } catch (...) {
    inner_error = std::current_exception();
  }
  within.Drain();
  outer_thread.join();
  if (inner_error) std::rethrow_exception(inner_error);
  if (outer_error) std::rethrow_exception(outer_error);
  return within.Within();
}

}  // namespace tessary::bench

#endif  // TESSARY_BENCH_STREAMED_WITHIN_H_
