// Covers of many features at once, each on its own, with each code flagged
// as lying wholly inside its feature or on its boundary, and the codes
// brought to chosen levels: what an index of a dataset stores, a feature id
// with every cell or key range.
//
//   std::vector<std::span<const tessary::Outline>> features = ...;  // one span a feature
//   tessary::CoverOptions options;
//   options.grid = tessary::Grid(4096);
//   MySink sink;                          // a FeatureCoverSink of one's own
//   tessary::StreamFlaggedFeatureCovers(features, options, sink);  // throws CoverError
//
// A feature is a span of Outlines combined by union, as StreamCover combines
// them (cover.h); the features are covered in input order, one after
// another, and the codes of feature f are exactly those of StreamCover of f's
// outlines alone. Errors follow cover.h: bad input of any feature throws a
// CoverError before any code of any feature is delivered (after the sink's
// Finish(false)); any other exception reaches the caller after Finish(false);
// a cancel by the progress callback is the report's status, and the codes
// delivered are then every code of the features before and a prefix of the
// current one's.
#ifndef TESSARY_CORE_FEATURE_COVER_H_
#define TESSARY_CORE_FEATURE_COVER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tessary/cell_code.h"
#include "tessary/cover.h"
#include "tessary/grid.h"

namespace tessary {

// What a code says of its feature. kNone: a plain cover's code, in the cover
// of the mode asked for. kInside: the cell lies wholly in the feature (a code
// of the kInside cover). kBoundary: the cell shares some area with the
// feature but does not lie wholly in it (the kOverlap cover less the kInside
// cover), or, after a coarsening to one level (LevelSink), the cell is only
// partly covered.
enum class CellFlag : uint8_t { kNone, kInside, kBoundary };

// Where the covers of features go. Put receives the codes of one feature in
// ascending order, in batches of one flag (never empty); a flagged cover's
// batches of the two flags interleave in code order. FinishFeature follows
// the last code of each feature that was covered completely, features in
// input order, also for a feature without codes. Finish is called once at
// the end, with complete false after a cancel, a refusal or an exception.
class FeatureCoverSink {
 public:
  virtual ~FeatureCoverSink() = default;
  virtual void Put(uint32_t feature, CellFlag flag, std::span<const CellCode> codes) = 0;
  virtual void FinishFeature(uint32_t feature) = 0;
  virtual void Finish(bool complete) = 0;
};

// One feature: the outlines whose union it is.
using FeatureOutlines = std::span<const Outline>;

// Work of each feature's own between its build and the sink, such as a
// budget or levels (BudgetThenLevels in cover_budget.h): given the sink
// that follows, a stage makes a sink of its own that takes one feature's
// codes at a time and passes on what they become, all of it by that
// feature's FinishFeature. One is made for each thread that covers
// features, on the calling thread before any code (so that a refusal comes
// first), and each is fed by its thread alone, so it needs no lock; their
// Finish is never called. Empty: no stage.
using FeatureStage = std::function<std::unique_ptr<FeatureCoverSink>(FeatureCoverSink& next)>;

// Threads (feature_threads below). 1: the features are covered one after
// another on the calling thread, each with options.threads. n > 1: n workers
// cover features ahead, in chunks of up to 32 consecutive features, each
// chunk whole on one worker thread with its stage, at most 1024 features a
// worker beyond the one being delivered (none more while those hold 2^21
// codes, 16 MiB, or more), and the calling thread passes them on in input
// order: the sink hears exactly the same calls, batch for batch, as with
// one thread. The progress callback is then called on the calling thread
// only, with the fraction of the features passed on, after each and every
// 20 ms while it waits. 0: as many workers as the machine has threads.
// Negative: refused. Memory, with workers: the codes of the chunks built
// ahead, each chunk's held whole (8 bytes a code, and up to as much again
// while its array grows): the 2^21 codes above plus the chunks that each
// worker had started when that bound was reached.
//
// Streams the cover of each feature in options.mode, through `stage` if
// any, into `sink`, feature by feature, every code flagged kNone (with
// kBoundary, the kOverlap cover less the kInside cover). On one thread the
// progress callback hears the fraction of the features done, each feature
// counted alike, never decreasing. The report counts the codes that reach
// `sink`. Cost: that of StreamCover of each feature, and the stage's. At
// most 2^32 - 1 features; more are refused.
CoverReport StreamFeatureCovers(std::span<const FeatureOutlines> features,
                                const CoverOptions& options, FeatureCoverSink& sink,
                                int feature_threads = 1, const FeatureStage& stage = {});

// The flagged cover of each feature: its kInside codes flagged kInside and
// the codes of its kOverlap cover less its kInside cover flagged kBoundary,
// the two merged in code order. They are disjoint and together hold exactly
// the kOverlap cover's unit cells; each is in normal form on its own, so four
// siblings of different flags may stand side by side where the kOverlap
// cover has their parent. options.mode is not used. Cost: two exact builds a
// feature, and the feature's kOverlap and kInside covers held while it is
// delivered, 8 bytes a code.
CoverReport StreamFlaggedFeatureCovers(std::span<const FeatureOutlines> features,
                                       const CoverOptions& options, FeatureCoverSink& sink,
                                       int feature_threads = 1, const FeatureStage& stage = {});

// The flagged cover of the union of `outlines`, as two covers: `inside` the
// kInside cover, `boundary` the kOverlap cover less it. Both are replaced;
// after a cancel or an error both are empty. options.mode is not used.
struct FlaggedCover {
  Cover inside;
  Cover boundary;
};
CoverReport MakeFlaggedCover(std::span<const Outline> outlines, const CoverOptions& options,
                             FlaggedCover& cover);

// Levels that the codes are brought to on their way to a sink.
//  - min_level: no code coarser than this: a coarser code becomes its
//    descendants at min_level, in code order, with its flag; finer codes
//    pass as they are.
//  - level: every code at exactly this level: coarser codes become their
//    descendants at it, and finer codes their ancestor at it, once, flagged
//    kBoundary unless the codes in it cover it whole and share one flag
//    (then that flag; in a cover in normal form that happens only at level
//    0, whose four cells of one quit are never merged): the level's cells
//    that hold any covered cell, as a cover of fixed-size cells gives them.
//    With level set, min_level is not used.
// Both lie in 0 .. grid.Quits().
struct LevelControl {
  int min_level = 0;
  std::optional<int> level;
};

// A FeatureCoverSink that passes the codes on to `next` at the levels of
// `control`, batch by batch as they come: it never holds more than one batch
// and one pending cell, so its memory is constant whatever the cover; the
// time is that of the codes written, which may be far more than those read
// (a whole grid of 2^n at level n is 4^n codes). Throws CoverError on
// construction for an invalid grid or a level outside 0 .. grid.Quits().
class LevelSink final : public FeatureCoverSink {
 public:
  LevelSink(FeatureCoverSink& next, Grid grid, LevelControl control);

  void Put(uint32_t feature, CellFlag flag, std::span<const CellCode> codes) override;
  void FinishFeature(uint32_t feature) override;
  void Finish(bool complete) override;

 private:
  void Expand(uint32_t feature, CellFlag flag, CellCode code, int level);
  void Coarsen(uint32_t feature, CellFlag flag, CellCode code);
  void WritePending();
  void Write(uint32_t feature, CellFlag flag, CellCode code);
  void Flush();

  FeatureCoverSink& next_;
  int min_level_;
  std::optional<int> level_;
  // The cell at level_ that the last finer codes fell into, not yet written:
  // the area they cover (in unit positions, normal_form.h) and their flag,
  // kBoundary once two differ.
  bool pending_open_ = false;
  uint32_t pending_feature_ = 0;
  CellCode pending_cell_;
  uint64_t pending_area_ = 0;
  CellFlag pending_flag_ = CellFlag::kNone;
  // The batch on its way to next_: codes of one feature and one flag.
  std::vector<CellCode> batch_;
  uint32_t batch_feature_ = 0;
  CellFlag batch_flag_ = CellFlag::kNone;
};

}  // namespace tessary

#endif  // TESSARY_CORE_FEATURE_COVER_H_
