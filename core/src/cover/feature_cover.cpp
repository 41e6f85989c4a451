// Covers of features one after another, flagged covers, and the level
// adapter.
#include "tessary/feature_cover.h"

#include <limits>
#include <string>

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
void CheckFeatures(std::span<const FeatureOutlines> features, const CoverOptions& options) {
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

// Covers the features one by one with cover_feature(outlines, options, f),
// which delivers feature f's codes and returns its report; then the sink's
// FinishFeature. Stops at a cancel.
template <typename CoverFeature>
CoverReport EachFeature(std::span<const FeatureOutlines> features, const CoverOptions& options,
                        FeatureCoverSink& sink, CoverFeature cover_feature) {
  CoverReport total;
  try {
    CheckFeatures(features, options);
    for (std::size_t f = 0; f < features.size(); ++f) {
      const uint32_t feature = static_cast<uint32_t>(f);
      const CoverReport report =
          cover_feature(features[f], FeatureOptions(options, f, features.size()), feature);
      total.codes += report.codes;
      if (report.status != CoverStatus::kComplete) {
        total.status = report.status;
        break;
      }
      sink.FinishFeature(feature);
    }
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
                                const CoverOptions& options, FeatureCoverSink& sink) {
  return EachFeature(features, options, sink,
                     [&sink](FeatureOutlines outlines, const CoverOptions& part, uint32_t f) {
                       OneFeatureSink one(sink, f);
                       return StreamCover(outlines, part, one);
                     });
}

CoverReport StreamFlaggedFeatureCovers(std::span<const FeatureOutlines> features,
                                       const CoverOptions& options, FeatureCoverSink& sink) {
  return EachFeature(features, options, sink,
                     [&sink](FeatureOutlines outlines, const CoverOptions& part, uint32_t f) {
                       FlaggedCover cover;
                       const CoverReport report = MakeFlaggedCover(outlines, part, cover);
                       if (report.status != CoverStatus::kComplete) return report;
                       return CoverReport{CoverStatus::kComplete, PutFlagged(cover, f, sink)};
                     });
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
