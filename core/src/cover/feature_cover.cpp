// Covers of features one after another, flagged covers, and the level
// adapter.
#include "tessary/feature_cover.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cover/batches.h"
#include "cover/cover_input.h"
#include "tessary/cover_algebra.h"
#include "tessary/cover_error.h"

namespace tessary {
namespace {

// As cover_internal::FinishAfterError, for a feature sink.
void FinishAfterError(FeatureCoverSink& sink) noexcept {
  try {
    sink.Finish(false);
  } catch (...) {  // the error being handled wins
  }
}

// The progress of one part of a build, [from, from + width) of the whole;
// empty when the caller asked for none.
CoverProgress PartOf(const CoverProgress& progress, double from, double width) {
  if (!progress) return {};
  return [&progress, from, width](double fraction) { return progress(from + width * fraction); };
}

// The options of feature `f` of `count`: the caller's, with its progress
// scaled to that feature's share.
CoverOptions FeatureOptions(const CoverOptions& options, std::size_t f, std::size_t count) {
  CoverOptions part = options;
  part.progress = PartOf(options.progress, static_cast<double>(f) / static_cast<double>(count),
                         1.0 / static_cast<double>(count));
  return part;
}

// Every feature checked before any is covered, so that a refusal comes
// before the first code.
void CheckFeatures(std::span<const FeatureOutlines> features, const CoverOptions& options,
                   int feature_threads) {
  if (feature_threads < 0) {
    throw CoverError("feature threads " + std::to_string(feature_threads) + " is negative");
  }
  if (features.size() >= std::numeric_limits<uint32_t>::max()) {
    throw CoverError(std::to_string(features.size()) + " features, more than the " +
                     std::to_string(std::numeric_limits<uint32_t>::max() - 1) + " taken");
  }
  cover_internal::CheckGrid(options.grid);
  for (const FeatureOutlines& outlines : features) CheckCoverInput(outlines, options);
}

// Passes one feature's codes on, flagged kNone; the end is the caller's.
class OneFeatureSink final : public CoverSink {
 public:
  OneFeatureSink(FeatureCoverSink& sink, uint32_t feature) : sink_(sink), feature_(feature) {}
  void Put(std::span<const CellCode> codes) override {
    sink_.Put(feature_, CellFlag::kNone, codes);
  }
  void Finish(bool) override {}

 private:
  FeatureCoverSink& sink_;
  uint32_t feature_;
};

// The two covers of `cover` merged in code order, each run of one flag in
// batches; returns the codes delivered.
uint64_t PutFlagged(const FlaggedCover& cover, uint32_t feature, FeatureCoverSink& sink) {
  const std::vector<CellCode>& inside = cover.inside.codes;
  const std::vector<CellCode>& boundary = cover.boundary.codes;
  const auto put_run = [&](const std::vector<CellCode>& codes, std::size_t begin, std::size_t end,
                           CellFlag flag) {
    ForEachBatch(std::span<const CellCode>(codes).subspan(begin, end - begin),
                 [&](std::span<const CellCode> batch) { sink.Put(feature, flag, batch); });
  };
  std::size_t a = 0, b = 0;
  while (a < inside.size() || b < boundary.size()) {
    if (b == boundary.size() || (a < inside.size() && inside[a] < boundary[b])) {
      const std::size_t end =
          b == boundary.size()
              ? inside.size()
              : static_cast<std::size_t>(
                    std::lower_bound(inside.begin() + static_cast<std::ptrdiff_t>(a), inside.end(),
                                     boundary[b]) -
                    inside.begin());
      put_run(inside, a, end, CellFlag::kInside);
      a = end;
    } else {
      const std::size_t end =
          a == inside.size()
              ? boundary.size()
              : static_cast<std::size_t>(
                    std::lower_bound(boundary.begin() + static_cast<std::ptrdiff_t>(b),
                                     boundary.end(), inside[a]) -
                    boundary.begin());
      put_run(boundary, b, end, CellFlag::kBoundary);
      b = end;
    }
  }
  return inside.size() + boundary.size();
}

// Covers one feature into a sink, all but its FinishFeature: one of the two
// kinds of build.
using CoverOneFeature = CoverReport (*)(FeatureOutlines outlines, const CoverOptions& options,
                                        uint32_t feature, FeatureCoverSink& sink);

CoverReport CoverPlain(FeatureOutlines outlines, const CoverOptions& options, uint32_t feature,
                       FeatureCoverSink& sink) {
  OneFeatureSink one(sink, feature);
  return StreamCover(outlines, options, one);
}

CoverReport CoverFlagged(FeatureOutlines outlines, const CoverOptions& options, uint32_t feature,
                         FeatureCoverSink& sink) {
  FlaggedCover cover;
  const CoverReport report = MakeFlaggedCover(outlines, options, cover);
  if (report.status != CoverStatus::kComplete) return report;
  return {CoverStatus::kComplete, PutFlagged(cover, feature, sink)};
}

// The features of one chunk as a worker built them, to be passed on in
// turn, feature by feature.
class RecordedChunk final : public FeatureCoverSink {
 public:
  void Put(uint32_t, CellFlag flag, std::span<const CellCode> codes) override {
    codes_.insert(codes_.end(), codes.begin(), codes.end());
    batches_.emplace_back(flag, codes.size());
  }
  void FinishFeature(uint32_t) override { feature_ends_.push_back(batches_.size()); }
  void Finish(bool) override {}

  // Puts the batches of the next feature not yet put, numbered `feature`,
  // into `sink` as they came, all but its FinishFeature; returns its codes.
  uint64_t PutNextInto(uint32_t feature, FeatureCoverSink& sink) {
    uint64_t put = 0;
    for (const std::size_t end = feature_ends_[next_feature_++]; next_batch_ < end; ++next_batch_) {
      const auto [flag, size] = batches_[next_batch_];
      sink.Put(feature, flag, std::span<const CellCode>(codes_).subspan(next_code_, size));
      next_code_ += size;
      put += size;
    }
    return put;
  }

  std::size_t Features() const { return feature_ends_.size(); }
  uint64_t Codes() const { return codes_.size(); }

 private:
  // The codes of all batches, one after another (one block, not one a batch:
  // the calling thread frees what the workers allocate).
  std::vector<CellCode> codes_;
  std::vector<std::pair<CellFlag, std::size_t>> batches_;  // each batch's flag and size
  std::vector<std::size_t> feature_ends_;                  // each feature's end in batches_
  std::size_t next_feature_ = 0;
  std::size_t next_batch_ = 0;
  std::size_t next_code_ = 0;
};

// Forwards to the chunk that a worker is building, so that the worker's
// stage, made once, feeds each chunk in turn.
class ToChunk final : public FeatureCoverSink {
 public:
  void Put(uint32_t feature, CellFlag flag, std::span<const CellCode> codes) override {
    chunk->Put(feature, flag, codes);
  }
  void FinishFeature(uint32_t feature) override { chunk->FinishFeature(feature); }
  void Finish(bool) override {}

  RecordedChunk* chunk = nullptr;
};

// Where one thread's builds go: into the stage made for that thread around
// `next`, or straight into `next` when there is no stage.
class ThreadEntry {
 public:
  ThreadEntry(const FeatureStage& stage, FeatureCoverSink& next)
      : stage_(stage ? stage(next) : nullptr), entry_(stage_ ? *stage_ : next) {}
  FeatureCoverSink& operator*() const { return entry_; }

 private:
  std::unique_ptr<FeatureCoverSink> stage_;
  FeatureCoverSink& entry_;
};

// Workers that cover features ahead, in chunks of consecutive features,
// each chunk whole on one of them, at most kAheadPerWorker features a
// worker beyond the one the calling thread takes, and none more while those
// built hold kCodesAhead codes or more; the calling thread takes the chunks
// in input order. Chunks share out the hand-overs, which would otherwise
// bound the speed of many small features; they shrink towards the end so
// that the workers finish together. A window of many chunks keeps the
// workers busy past a feature that takes long (with two chunks a worker,
// 8 workers on 100,000 small features stalled behind it half the time);
// the bound on codes, not the window, bounds the memory.
class FeaturePool {
 public:
  static constexpr std::size_t kAheadPerWorker = 1024;
  static constexpr std::size_t kMostChunkFeatures = 32;
  static constexpr uint64_t kCodesAhead = uint64_t{1} << 21;  // 16 MiB
  // How often a waiting Take asks whether to go on waiting.
  static constexpr std::chrono::milliseconds kWakeInterval{20};

  FeaturePool(std::span<const FeatureOutlines> features, const CoverOptions& options,
              CoverOneFeature cover, const FeatureStage& stage, std::size_t workers)
      : features_(features),
        options_(options),
        cover_(cover),
        window_(kAheadPerWorker * workers),
        chunk_sinks_(workers) {
    options_.threads = 1;
    options_.progress = [this](double) { return !stop_.load(); };
    // Every stage is made here, on the calling thread, before any code, so
    // that its refusal comes first.
    for (ToChunk& to_chunk : chunk_sinks_) entries_.emplace_back(stage, to_chunk);
    try {
      for (std::size_t w = 0; w < workers; ++w) workers_.emplace_back([this, w] { Work(w); });
    } catch (...) {
      StopAndJoin();
      throw;
    }
  }

  ~FeaturePool() { StopAndJoin(); }

  FeaturePool(const FeaturePool&) = delete;
  FeaturePool& operator=(const FeaturePool&) = delete;

  // The chunk that starts at feature f once built. While it waits it calls
  // keep_waiting every kWakeInterval, and gives nothing once that says no.
  // Rethrows the first exception of a worker.
  std::optional<RecordedChunk> Take(std::size_t f, const std::function<bool()>& keep_waiting) {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (error_) std::rethrow_exception(error_);
      if (const auto built = built_.find(f); built != built_.end()) {
        RecordedChunk recorded = std::move(built->second);
        built_.erase(built);
        taken_ = f + recorded.Features();
        const bool was_full = codes_ahead_ >= kCodesAhead;
        codes_ahead_ -= recorded.Codes();
        // One more chunk may be built ahead; after the limit of codes, more.
        if (was_full) {
          space_.notify_all();
        } else {
          space_.notify_one();
        }
        return recorded;
      }
      if (ready_.wait_for(lock, kWakeInterval) == std::cv_status::timeout) {
        lock.unlock();
        const bool wait_on = keep_waiting();
        lock.lock();
        if (!wait_on) return std::nullopt;
      }
    }
  }

 private:
  // The features of the next chunk from next_ on: a share of those left
  // that leaves each worker several chunks more.
  std::size_t NextChunkSize() const {
    const std::size_t left = features_.size() - next_;
    return std::clamp<std::size_t>(left / (2 * chunk_sinks_.size()), 1, kMostChunkFeatures);
  }

  void Work(std::size_t w) {
    FeatureCoverSink& entry = *entries_[w];
    for (;;) {
      std::size_t first = 0, end = 0;
      {
        std::unique_lock lock(mutex_);
        space_.wait(lock, [this] {
          return stop_ || next_ == features_.size() ||
                 (next_ < taken_ + window_ && codes_ahead_ < kCodesAhead);
        });
        if (stop_ || next_ == features_.size()) return;
        first = next_;
        end = next_ += NextChunkSize();
      }
      RecordedChunk recorded;
      chunk_sinks_[w].chunk = &recorded;
      try {
        for (std::size_t f = first; f < end; ++f) {
          const uint32_t feature = static_cast<uint32_t>(f);
          const CoverReport report = cover_(features_[f], options_, feature, entry);
          if (report.status != CoverStatus::kComplete) return;  // stopped
          entry.FinishFeature(feature);
        }
      } catch (...) {
        Fail(std::current_exception());
        return;
      }
      std::lock_guard lock(mutex_);
      codes_ahead_ += recorded.Codes();
      built_.emplace(first, std::move(recorded));
      // The calling thread waits for the next chunk in input order only.
      if (first == taken_) ready_.notify_one();
    }
  }

  void Fail(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = error;
    stop_ = true;
    ready_.notify_all();
    space_.notify_all();
  }

  void StopAndJoin() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      space_.notify_all();
    }
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }

  std::span<const FeatureOutlines> features_;
  CoverOptions options_;  // the workers': one thread each, stopped by stop_
  CoverOneFeature cover_;
  std::size_t window_;
  std::vector<ToChunk> chunk_sinks_;  // a worker's
  std::vector<ThreadEntry> entries_;  // a worker's, into its chunk_sinks_
  std::mutex mutex_;
  std::condition_variable ready_;               // the chunk to take was built, or a worker failed
  std::condition_variable space_;               // a chunk was taken, or the pool stops
  std::map<std::size_t, RecordedChunk> built_;  // by their first feature
  std::size_t next_ = 0;                        // the next feature to build
  std::size_t taken_ = 0;                       // features taken by the calling thread
  uint64_t codes_ahead_ = 0;                    // the codes of the chunks in built_
  std::atomic<bool> stop_ = false;
  std::exception_ptr error_;
  std::vector<std::thread> workers_;
};

// The workers for `feature_threads` (0: the machine's threads) and `count`
// features; 1 or less: none, the calling thread covers them.
std::size_t WorkersFor(int feature_threads, std::size_t count) {
  const std::size_t asked = feature_threads == 0 ? std::max(1u, std::thread::hardware_concurrency())
                                                 : static_cast<std::size_t>(feature_threads);
  return std::min(asked, count);
}

// Counts the codes that reach the caller's sink, past any stage.
class CountedSink final : public FeatureCoverSink {
 public:
  explicit CountedSink(FeatureCoverSink& next) : next_(next) {}
  void Put(uint32_t feature, CellFlag flag, std::span<const CellCode> codes) override {
    next_.Put(feature, flag, codes);
    codes_ += codes.size();
  }
  void FinishFeature(uint32_t feature) override { next_.FinishFeature(feature); }
  void Finish(bool complete) override { next_.Finish(complete); }
  uint64_t Codes() const { return codes_; }

 private:
  FeatureCoverSink& next_;
  uint64_t codes_ = 0;
};

// Feature by feature on the calling thread; returns the report so far.
CoverReport CoverInTurn(std::span<const FeatureOutlines> features, const CoverOptions& options,
                        CoverOneFeature cover, const FeatureStage& stage, FeatureCoverSink& sink) {
  CountedSink counted(sink);
  const ThreadEntry entry(stage, counted);
  for (std::size_t f = 0; f < features.size(); ++f) {
    const uint32_t feature = static_cast<uint32_t>(f);
    const CoverReport report =
        cover(features[f], FeatureOptions(options, f, features.size()), feature, *entry);
    if (report.status != CoverStatus::kComplete) return {report.status, counted.Codes()};
    (*entry).FinishFeature(feature);
  }
  return {CoverStatus::kComplete, counted.Codes()};
}

// Built by workers, passed on in turn; the progress hears the fraction of
// the features passed on.
CoverReport CoverOnWorkers(std::span<const FeatureOutlines> features, const CoverOptions& options,
                           CoverOneFeature cover, const FeatureStage& stage, std::size_t workers,
                           FeatureCoverSink& sink) {
  CoverReport total;
  const double count = static_cast<double>(features.size());
  const auto go_on = [&options, count](std::size_t done) {
    return !options.progress || options.progress(static_cast<double>(done) / count);
  };
  FeaturePool pool(features, options, cover, stage, workers);
  for (std::size_t f = 0; f < features.size();) {
    std::optional<RecordedChunk> recorded = pool.Take(f, [&] { return go_on(f); });
    if (!recorded) return {CoverStatus::kCancelled, total.codes};
    for (const std::size_t end = f + recorded->Features(); f < end; ++f) {
      const uint32_t feature = static_cast<uint32_t>(f);
      total.codes += recorded->PutNextInto(feature, sink);
      sink.FinishFeature(feature);
      if (!go_on(f + 1)) return {CoverStatus::kCancelled, total.codes};
    }
  }
  return total;
}

// Checks the input, covers the features and finishes the sink.
CoverReport EachFeature(std::span<const FeatureOutlines> features, const CoverOptions& options,
                        int feature_threads, const FeatureStage& stage, FeatureCoverSink& sink,
                        CoverOneFeature cover) {
  CoverReport total;
  try {
    CheckFeatures(features, options, feature_threads);
    const std::size_t workers = WorkersFor(feature_threads, features.size());
    total = workers <= 1 ? CoverInTurn(features, options, cover, stage, sink)
                         : CoverOnWorkers(features, options, cover, stage, workers, sink);
  } catch (...) {
    FinishAfterError(sink);
    throw;
  }
  sink.Finish(total.status == CoverStatus::kComplete);
  return total;
}

}  // namespace

CoverReport MakeFlaggedCover(std::span<const Outline> outlines, const CoverOptions& options,
                             FlaggedCover& cover) {
  cover.inside = Cover{};
  cover.boundary = Cover{};
  CoverOptions part = options;
  part.mode = ContainmentMode::kInside;
  part.progress = PartOf(options.progress, 0, 0.5);
  CoverReport report = MakeCover(outlines, part, cover.inside);
  if (report.status != CoverStatus::kComplete) return {report.status, 0};
  Cover overlap;
  part.mode = ContainmentMode::kOverlap;
  part.progress = PartOf(options.progress, 0.5, 0.5);
  report = MakeCover(outlines, part, overlap);
  if (report.status != CoverStatus::kComplete) {
    cover.inside.codes.clear();
    return {report.status, 0};
  }
  cover.boundary = Combine(SetOperation::kDifference, overlap, cover.inside);
  return {CoverStatus::kComplete, cover.inside.codes.size() + cover.boundary.codes.size()};
}

CoverReport StreamFeatureCovers(std::span<const FeatureOutlines> features,
                                const CoverOptions& options, FeatureCoverSink& sink,
                                int feature_threads, const FeatureStage& stage) {
  return EachFeature(features, options, feature_threads, stage, sink, &CoverPlain);
}

CoverReport StreamFlaggedFeatureCovers(std::span<const FeatureOutlines> features,
                                       const CoverOptions& options, FeatureCoverSink& sink,
                                       int feature_threads, const FeatureStage& stage) {
  return EachFeature(features, options, feature_threads, stage, sink, &CoverFlagged);
}

namespace {

void CheckLevel(int level, Grid grid, const char* name) {
  if (level < 0 || level > grid.Quits()) {
    throw CoverError(std::string(name) + " " + std::to_string(level) + " is outside 0 .. " +
                     std::to_string(grid.Quits()) + ", the levels of the grid of " +
                     std::to_string(grid.Divisions()));
  }
}

}  // namespace

LevelSink::LevelSink(FeatureCoverSink& next, Grid grid, LevelControl control)
    : next_(next), min_level_(control.min_level), level_(control.level) {
  cover_internal::CheckGrid(grid);
  if (level_) {
    CheckLevel(*level_, grid, "level");
  } else {
    CheckLevel(min_level_, grid, "min level");
  }
  batch_.reserve(cover_internal::SinkBatcher::kBatchCodes);
}

void LevelSink::Put(uint32_t feature, CellFlag flag, std::span<const CellCode> codes) {
  for (const CellCode code : codes) {
    if (!level_) {
      if (code.Level() < min_level_) {
        Expand(feature, flag, code, min_level_);
      } else {
        Write(feature, flag, code);
      }
    } else if (code.Level() <= *level_) {
      WritePending();
      Expand(feature, flag, code, *level_);
    } else {
      Coarsen(feature, flag, code);
    }
  }
}

void LevelSink::FinishFeature(uint32_t feature) {
  WritePending();
  Flush();
  next_.FinishFeature(feature);
}

void LevelSink::Finish(bool complete) {
  if (complete) {
    WritePending();
    Flush();
  }
  next_.Finish(complete);
}

// The descendants of `code` at `level`, in code order: consecutive ids, a
// cell's size apart.
void LevelSink::Expand(uint32_t feature, CellFlag flag, CellCode code, int level) {
  const CellCode first = code.RangeMin().Ancestor(CellCode::kMaxLevel - level);
  const uint64_t step = 2 * first.LowestBit();
  const uint64_t count = uint64_t{1} << (CellCode::kQuitBits * (level - code.Level()));
  for (uint64_t k = 0; k < count; ++k)
    Write(feature, flag, CellCode::FromId(first.id() + k * step));
}

// A code finer than level_ falls into its ancestor there, which goes out
// once, after the last code in it.
void LevelSink::Coarsen(uint32_t feature, CellFlag flag, CellCode code) {
  const CellCode cell = code.Ancestor(code.Level() - *level_);
  if (!pending_open_ || pending_feature_ != feature || pending_cell_ != cell) {
    WritePending();
    pending_open_ = true;
    pending_feature_ = feature;
    pending_cell_ = cell;
    pending_area_ = 0;
    pending_flag_ = flag;
  }
  pending_area_ += code.LowestBit();  // a code's unit positions
  if (flag != pending_flag_) pending_flag_ = CellFlag::kBoundary;
}

void LevelSink::WritePending() {
  if (!pending_open_) return;
  pending_open_ = false;
  const bool whole = pending_area_ == pending_cell_.LowestBit();
  Write(pending_feature_, whole ? pending_flag_ : CellFlag::kBoundary, pending_cell_);
}

void LevelSink::Write(uint32_t feature, CellFlag flag, CellCode code) {
  if (!batch_.empty() && (batch_feature_ != feature || batch_flag_ != flag ||
                          batch_.size() == cover_internal::SinkBatcher::kBatchCodes)) {
    Flush();
  }
  batch_feature_ = feature;
  batch_flag_ = flag;
  batch_.push_back(code);
}

void LevelSink::Flush() {
  if (batch_.empty()) return;
  next_.Put(batch_feature_, batch_flag_, batch_);
  batch_.clear();
}

}  // namespace tessary
