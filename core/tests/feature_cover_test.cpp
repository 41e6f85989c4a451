// Covers of features one by one against the cover of each feature alone,
// flagged covers against the definitions of their flags, the level adapter
// against plain sets of unit cells, and the error model of cover.h.
#include "tessary/feature_cover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "area_model.h"
#include "mode_cover_cases.h"
#include "tessary/cover_algebra.h"
#include "tessary/cover_budget.h"

namespace tessary {
namespace {

using model::OutlinesOf;
using model::RandomOutlines;
using model::Rings;
using model::UnitCells;
using model::UnitsOf;

// One code with the flag of the Put that brought it, so that covers can be compared code by code
// however they were split into calls.
struct FlaggedCode {
  CellCode code;
  CellFlag flag;
};

// Records everything a build tells; Put throws when told to.
class RecordingSink : public FeatureCoverSink {
 public:
  // Also checks the order of calls: a feature may get codes only while its number is above that of
  // the last finished feature, and a call must bring at least one code.
  void Put(uint32_t feature, CellFlag flag, std::span<const CellCode> codes) override {
    // Tested before the countdown, so a start value of 1 accepts one Put and throws on the second,
    // while -1 only moves further from zero.
    if (puts_before_throwing == 0) throw std::runtime_error("sink full");
    --puts_before_throwing;
    EXPECT_FALSE(codes.empty());
    EXPECT_TRUE(finished.empty() || finished.back() < feature);
    for (const CellCode code : codes) per_feature[feature].push_back({code, flag});
  }
  void FinishFeature(uint32_t feature) override { finished.push_back(feature); }
  void Finish(bool is_complete) override {
    // Counted and not just noted, so that tests can require exactly one Finish, also after an
    // exception.
    ++finishes;
    complete = is_complete;
  }

  // An entry appears with a feature's first code, so a feature without codes has none here and
  // shows up only in finished.
  std::map<uint32_t, std::vector<FlaggedCode>> per_feature;
  std::vector<uint32_t> finished;
  int finishes = 0;
  bool complete = false;
  int puts_before_throwing = -1;  // never
};

std::vector<CellCode> CodesOf(const std::vector<FlaggedCode>& flagged) {
  std::vector<CellCode> codes;
  for (const FlaggedCode& f : flagged) codes.push_back(f.code);
  return codes;
}

// Random features: 0 to 4, each one to three outlines, now and then the
// whole grid (whose four cells of one quit stay apart).
struct Features {
  // Outlines and spans run in parallel, one entry a feature. The spans are made from the outlines
  // once that list has its final size.
  std::vector<std::vector<Outline>> outlines;
  std::vector<FeatureOutlines> spans;
};

Features RandomFeatures(std::mt19937_64& random, int64_t ndiv) {
  Features features;
  // May come out as zero features, so builds without any input are exercised as well.
  features.outlines.resize(random() % 5);
  for (std::vector<Outline>& outlines : features.outlines) {
    outlines = random() % 6 == 0 ? OutlinesOf({{{{0, 0}, {0, ndiv}, {ndiv, ndiv}, {ndiv, 0}}}})
                                 : OutlinesOf(RandomOutlines(random, ndiv));
  }
  for (const std::vector<Outline>& outlines : features.outlines)
    features.spans.emplace_back(outlines);
  return features;
}

// The reference for the tests below: the cover that MakeCover gives for one feature, with no sink,
// stage or other feature involved.
Cover CoverAlone(FeatureOutlines outlines, ContainmentMode mode, int64_t ndiv) {
  CoverOptions options;
  options.grid = Grid(ndiv);
  options.mode = mode;
  Cover cover;
  MakeCover(outlines, options, cover);
  return cover;
}

constexpr ContainmentMode kAllModes[] = {ContainmentMode::kScan, ContainmentMode::kCentre,
                                         ContainmentMode::kOverlap, ContainmentMode::kInside,
                                         ContainmentMode::kBoundary};

// The numbers 0 to count - 1, which is what RecordingSink::finished must hold when each feature is
// ended once and in order.
std::vector<uint32_t> FirstFeatures(std::size_t count) {
  std::vector<uint32_t> features;
  for (uint32_t f = 0; f < count; ++f) features.push_back(f);
  return features;
}

TEST(FeatureCovers, EachIsTheCoverOfTheFeatureAlone) {
  std::mt19937_64 random(7);
  for (const ContainmentMode mode : kAllModes) {
    for (int n = 0; n < 80; ++n) {
      // Grid sizes from 1 to 40, so most are not powers of two and the single-cell grid is
      // included.
      const int64_t ndiv = 1 + static_cast<int64_t>(random() % 40);
      const Features features = RandomFeatures(random, ndiv);
      CoverOptions options;
      options.grid = Grid(ndiv);
      options.mode = mode;
      RecordingSink sink;
      const CoverReport report = StreamFeatureCovers(features.spans, options, sink);
      ASSERT_EQ(report.status, CoverStatus::kComplete);
      ASSERT_EQ(sink.finishes, 1);
      ASSERT_TRUE(sink.complete);
      // Features that have no codes must be finished too, hence the comparison with the full list
      // of numbers.
      ASSERT_EQ(sink.finished, FirstFeatures(features.spans.size()));
      uint64_t codes = 0;
      for (std::size_t f = 0; f < features.spans.size(); ++f) {
        // Indexing creates an empty list for a feature that never had a Put, which then has to
        // match an empty cover.
        const std::vector<FlaggedCode>& got = sink.per_feature[static_cast<uint32_t>(f)];
        for (const FlaggedCode& code : got) ASSERT_EQ(code.flag, CellFlag::kNone);
        ASSERT_EQ(CodesOf(got), CoverAlone(features.spans[f], mode, ndiv).codes)
            << "mode " << static_cast<int>(mode) << ", case " << n << ", feature " << f;
        codes += got.size();
      }
      // The report counts codes over all features together, not those of the last one.
      ASSERT_EQ(report.codes, codes);
    }
  }
}

// The unit cells of codes, each with the flag of its code.
std::map<std::pair<int64_t, int64_t>, CellFlag> UnitFlags(const std::vector<FlaggedCode>& codes,
                                                          int64_t ndiv) {
  std::map<std::pair<int64_t, int64_t>, CellFlag> units;
  for (const FlaggedCode& f : codes) {
    // Wrapping a single code in a Cover lets UnitsOf expand it; the resulting unit cells all take
    // that code's flag.
    for (const auto& unit : UnitsOf(Cover{Grid(ndiv), {f.code}})) {
      // The emplace fails when a unit cell is already there, so two codes that share ground are
      // caught here even if their flags agree.
      EXPECT_TRUE(units.emplace(unit, f.flag).second) << "codes overlap";
    }
  }
  return units;
}

UnitCells UnitsFlagged(const std::map<std::pair<int64_t, int64_t>, CellFlag>& units,
                       CellFlag flag) {
  UnitCells cells;
  for (const auto& [unit, f] : units) {
    if (f == flag) cells.insert(unit);
  }
  return cells;
}

// Takes a by value because it erases from it; cells of b that a lacks are ignored.
UnitCells Without(UnitCells a, const UnitCells& b) {
  for (const auto& unit : b) a.erase(unit);
  return a;
}

TEST(FlaggedCovers, FlagsFollowTheirDefinitions) {
  std::mt19937_64 random(11);
  for (int n = 0; n < 300; ++n) {
    const int64_t ndiv = 1 + static_cast<int64_t>(random() % 40);
    const Features features = RandomFeatures(random, ndiv);
    CoverOptions options;
    options.grid = Grid(ndiv);
    RecordingSink sink;
    const CoverReport report = StreamFlaggedFeatureCovers(features.spans, options, sink);
    ASSERT_EQ(report.status, CoverStatus::kComplete);
    ASSERT_TRUE(sink.complete);
    ASSERT_EQ(sink.finished, FirstFeatures(features.spans.size()));
    for (std::size_t f = 0; f < features.spans.size(); ++f) {
      const std::vector<FlaggedCode>& got = sink.per_feature[static_cast<uint32_t>(f)];
      const std::vector<CellCode> codes = CodesOf(got);
      // The order must hold across both flags together: inside and boundary codes come interleaved
      // by code, not one flag after the other.
      ASSERT_TRUE(std::is_sorted(codes.begin(), codes.end()));
      const auto units = UnitFlags(got, ndiv);
      const UnitCells inside =
          UnitsOf(CoverAlone(features.spans[f], ContainmentMode::kInside, ndiv));
      const UnitCells overlap =
          UnitsOf(CoverAlone(features.spans[f], ContainmentMode::kOverlap, ndiv));
      const UnitCells boundary =
          UnitsOf(CoverAlone(features.spans[f], ContainmentMode::kBoundary, ndiv));
      const std::string what = "case " + std::to_string(n) + ", feature " + std::to_string(f);
      // The comparisons are made on unit cells and not on codes, since the same ground may be cut
      // into codes differently in a flagged cover than in a cover of one mode.
      ASSERT_EQ(UnitsFlagged(units, CellFlag::kInside), inside) << what;
      ASSERT_EQ(UnitsFlagged(units, CellFlag::kBoundary), Without(overlap, inside)) << what;
      // Checks the reference as well: the boundary mode by itself must equal the overlap cover
      // less the inside cover.
      ASSERT_EQ(boundary, Without(overlap, inside)) << what;
      // Both flags already match disjoint parts of the overlap cover, so an equal count leaves no
      // room for a cell outside it.
      ASSERT_EQ(units.size(), overlap.size()) << what;
      ASSERT_TRUE(UnitsFlagged(units, CellFlag::kNone).empty()) << what;
    }
  }
}

TEST(FlaggedCovers, MakeFlaggedCoverGivesTwoNormalCovers) {
  std::mt19937_64 random(13);
  for (int n = 0; n < 100; ++n) {
    const int64_t ndiv = 1 + static_cast<int64_t>(random() % 40);
    const std::vector<Outline> outlines = OutlinesOf(RandomOutlines(random, ndiv));
    CoverOptions options;
    options.grid = Grid(ndiv);
    FlaggedCover flagged;
    ASSERT_EQ(MakeFlaggedCover(outlines, options, flagged).status, CoverStatus::kComplete);
    // Compares whole Covers, so here the codes themselves must match those of the single-mode
    // cover and not just the ground they cover.
    ASSERT_EQ(flagged.inside, CoverAlone(outlines, ContainmentMode::kInside, ndiv));
    ASSERT_EQ(flagged.boundary, CoverAlone(outlines, ContainmentMode::kBoundary, ndiv));
    ASSERT_TRUE(IsNormalized(flagged.boundary));
    ASSERT_FALSE(Intersects(flagged.inside, flagged.boundary));
  }
}

// The ways a build of features ends early, for both kinds of build.
using FeatureBuild = CoverReport (*)(std::span<const FeatureOutlines>, const CoverOptions&,
                                     FeatureCoverSink&, int, const FeatureStage&);

// A row describes one way to end. The test picks its expectations by looking at the bad vertex
// first, then at the throwing sink, and takes what remains as cancelled.
struct EarlyEnd {
  const char* name;
  bool bad_vertex_in_last;  // a vertex beyond the 32-bit range in the last feature
  int puts_before_throwing;
  bool cancel_halfway;
};

constexpr EarlyEnd kEarlyEnds[] = {
    {"BadVertexInTheLastFeature", true, -1, false},
    {"SinkThrows", false, 1, false},
    {"CancelledHalfway", false, -1, true},
};

TEST(FeatureCovers, EndEarlyAsStreamCoverDoes) {
  // Calls through a function pointer get no default arguments, so the thread count and the empty
  // stage are passed explicitly below.
  for (const FeatureBuild build : {&StreamFeatureCovers, &StreamFlaggedFeatureCovers}) {
    for (const EarlyEnd& end : kEarlyEnds) {
      for (const int threads : {1, 3}) {
        std::vector<std::vector<Outline>> outlines;
        for (int f = 0; f < 4; ++f) {
          outlines.push_back(OutlinesOf({{{{0, 0}, {0, 30}, {30 - f, 30}, {30 - f, 0}}}}));
        }
        if (end.bad_vertex_in_last) {
          // The second coordinate 2^40 does not fit 32 bits. It sits in the last feature to show
          // that input is checked before the first feature's codes go out.
          const Vertex far[] = {{0, 0}, {0, int64_t{1} << 40}, {5, 5}};
          outlines.back()[0].AddRing(far);
        }
        const std::vector<FeatureOutlines> spans(outlines.begin(), outlines.end());
        CoverOptions options;
        options.grid = Grid(32);
        options.mode = ContainmentMode::kCentre;
        std::vector<double> heard;
        options.progress = [&](double fraction) {
          // Compares with the previous fraction before storing the new one, so progress may repeat
          // a value but not go back.
          EXPECT_GE(fraction, heard.empty() ? 0.0 : heard.back());
          heard.push_back(fraction);
          // Returning false cancels the build. With four features, 0.5 still continues and the
          // first larger fraction stops it.
          return !end.cancel_halfway || fraction <= 0.5;
        };
        RecordingSink sink;
        sink.puts_before_throwing = end.puts_before_throwing;
        SCOPED_TRACE(std::string(end.name) + ", threads " + std::to_string(threads));
        if (end.bad_vertex_in_last) {
          EXPECT_THROW(build(spans, options, sink, threads, {}), CoverError);
          EXPECT_TRUE(sink.per_feature.empty());
        } else if (end.puts_before_throwing >= 0) {
          // The sink's own exception type must come through unchanged, with three threads as with
          // one.
          EXPECT_THROW(build(spans, options, sink, threads, {}), std::runtime_error);
        } else {
          const CoverReport report = build(spans, options, sink, threads, {});
          EXPECT_EQ(report.status, CoverStatus::kCancelled);
          // The first half, and with workers the feature whose end is heard
          // past it.
          EXPECT_EQ(sink.finished, FirstFeatures(threads == 1 ? 2 : 3));
          EXPECT_LE(heard.back(), 1.0);
        }
        // Holds for all three endings: the sink hears Finish once, with false, whether the build
        // returned or threw.
        EXPECT_EQ(sink.finishes, 1);
        EXPECT_FALSE(sink.complete);
      }
    }
  }
}

// Every call a sink hears, in order.
class CallLog : public FeatureCoverSink {
 public:
  // One string for each call, so two logs are equal only if the codes were also split into the
  // same Put calls, which RecordingSink would not notice.
  void Put(uint32_t feature, CellFlag flag, std::span<const CellCode> codes) override {
    std::string call =
        "put " + std::to_string(feature) + " " + std::to_string(static_cast<int>(flag));
    for (const CellCode code : codes) call += " " + code.ToString();
    calls.push_back(call);
  }
  void FinishFeature(uint32_t feature) override {
    calls.push_back("end " + std::to_string(feature));
  }
  void Finish(bool complete) override { calls.push_back(complete ? "complete" : "incomplete"); }

  std::vector<std::string> calls;
};

// A stage for a random case: none, a budget (plain covers only: a budget
// takes one flag a feature) or levels.
FeatureStage RandomStage(std::mt19937_64& random, bool flagged, CoverOptions& options) {
  const Grid grid = options.grid;
  switch (random() % 3) {
    case 0:
      return {};
    case 1:
      if (!flagged) {
        const CoverBudget budget{CoverBudget::Kind::kRanges, 1 + random() % 4};
        options.mode = budget.Mode();
        return BudgetThenLevels(grid, budget, std::nullopt);
      }
      // A flagged build that draws the budget case gets a level stage instead.
      [[fallthrough]];
    default:
      // The minimum level runs from 0 to Quits(), both ends included.
      return BudgetThenLevels(
          grid, std::nullopt,
          LevelControl{static_cast<int>(random() % (grid.Quits() + 1)), std::nullopt});
  }
}

TEST(FeatureCovers, WorkersGiveTheSameCallsAsOneThread) {
  std::mt19937_64 random(23);
  for (const FeatureBuild build : {&StreamFeatureCovers, &StreamFlaggedFeatureCovers}) {
    const bool flagged = build == &StreamFlaggedFeatureCovers;
    for (int n = 0; n < 40; ++n) {
      const int64_t ndiv = 1 + static_cast<int64_t>(random() % 200);
      Features features;
      // Now and then enough features for chunks of several.
      const std::size_t wanted = n % 8 == 0 ? 150 : random() % 12;
      // Each round adds 0 to 4 features, so the total can end a little above the wanted number.
      while (features.outlines.size() < wanted) {
        const Features more = RandomFeatures(random, ndiv);
        features.outlines.insert(features.outlines.end(), more.outlines.begin(),
                                 more.outlines.end());
      }
      // Built only now, since inserting into outlines above may move its elements; the spans that
      // came with each batch are not used.
      for (const auto& outlines : features.outlines) features.spans.emplace_back(outlines);
      CoverOptions options;
      options.grid = Grid(ndiv);
      options.mode = kAllModes[random() % std::size(kAllModes)];
      // Has to follow the draw of the mode, which the stage may replace, and come before the first
      // build, so that all thread counts run with the same options.
      const FeatureStage stage = RandomStage(random, flagged, options);
      CallLog one;
      // The single-threaded log is the reference for the runs with more threads and for a thread
      // count of 0, which is accepted while negative counts are refused.
      const CoverReport one_report = build(features.spans, options, one, 1, stage);
      for (const int threads : {2, 5, 0}) {
        CallLog several;
        const CoverReport report = build(features.spans, options, several, threads, stage);
        ASSERT_EQ(several.calls, one.calls) << "case " << n << ", threads " << threads;
        ASSERT_EQ(report.codes, one_report.codes) << "case " << n << ", threads " << threads;
      }
    }
  }
}

// Passes calls on, checking that one thread alone makes them.
class OneThreadSink final : public FeatureCoverSink {
 public:
  // Keeps a reference only, so the next sink must outlive this one.
  explicit OneThreadSink(FeatureCoverSink& next) : next_(next) {}
  void Put(uint32_t feature, CellFlag flag, std::span<const CellCode> codes) override {
    CheckThread();
    next_.Put(feature, flag, codes);
  }
  void FinishFeature(uint32_t feature) override {
    CheckThread();
    next_.FinishFeature(feature);
  }
  // A stage hears just Put and FinishFeature; the end of the build is told to the caller's sink
  // directly.
  void Finish(bool) override { ADD_FAILURE() << "a stage's Finish is called"; }

 private:
  void CheckThread() {
    // A default-constructed id stands for no thread, so the first call fixes the thread and later
    // calls are held to it.
    if (thread_ == std::thread::id()) thread_ = std::this_thread::get_id();
    EXPECT_EQ(thread_, std::this_thread::get_id());
  }

  FeatureCoverSink& next_;
  std::thread::id thread_;
};

TEST(FeatureCovers, MakeAStageForEachThreadBeforeAnyCode) {
  std::vector<std::vector<Outline>> outlines(100, OutlinesOf({{{{0, 0}, {0, 7}, {5, 3}}}}));
  const std::vector<FeatureOutlines> spans(outlines.begin(), outlines.end());
  CoverOptions options;
  options.grid = Grid(8);
  for (const int threads : {1, 4}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    // Atomic so that the count holds even if stages are made on several threads at once.
    std::atomic<int> made = 0;
    const FeatureStage counted = [&made](FeatureCoverSink& next) {
      ++made;
      return std::make_unique<OneThreadSink>(next);
    };
    RecordingSink sink;
    StreamFeatureCovers(spans, options, sink, threads, counted);
    // Exactly one stage a thread, so 1 and then 4, although there are 100 features.
    EXPECT_EQ(made.load(), threads);
    EXPECT_EQ(sink.finished, FirstFeatures(spans.size()));
    EXPECT_TRUE(sink.complete);

    RecordingSink refused;
    // Making this stage function does not throw yet. The zero limit is refused when the build
    // calls it, and because no code has reached the sink by then, the stages must be made before
    // the first Put.
    const FeatureStage zero_budget =
        BudgetThenLevels(options.grid, CoverBudget{CoverBudget::Kind::kCells, 0}, std::nullopt);
    EXPECT_THROW(StreamFeatureCovers(spans, options, refused, threads, zero_budget), CoverError);
    EXPECT_TRUE(refused.per_feature.empty());
    EXPECT_EQ(refused.finishes, 1);
    EXPECT_FALSE(refused.complete);
  }
}

TEST(FeatureCovers, RefuseNegativeThreads) {
  RecordingSink sink;
  CoverOptions options;
  options.grid = Grid(8);
  // Refused even with no features to cover, and the sink still hears its one Finish.
  EXPECT_THROW(StreamFeatureCovers({}, options, sink, -1), CoverError);
  EXPECT_EQ(sink.finishes, 1);
}

// The level adapter fed with covers of random features, plain and flagged.
std::map<uint32_t, std::vector<FlaggedCode>> ThroughLevels(const Features& features, int64_t ndiv,
                                                           bool flagged, LevelControl control) {
  CoverOptions options;
  options.grid = Grid(ndiv);
  options.mode = ContainmentMode::kCentre;
  RecordingSink sink;
  // Here the adapter is the build's own sink and not a stage, so it hears Finish too and must pass
  // it on, as the check of sink.complete requires.
  LevelSink levels(sink, Grid(ndiv), control);
  if (flagged) {
    StreamFlaggedFeatureCovers(features.spans, options, levels);
  } else {
    StreamFeatureCovers(features.spans, options, levels);
  }
  EXPECT_TRUE(sink.complete);
  EXPECT_EQ(sink.finished, FirstFeatures(features.spans.size()));
  return sink.per_feature;
}

// The baseline for both level tests. It goes through the same adapter with a default control, so
// before and after differ only in the control.
std::map<uint32_t, std::vector<FlaggedCode>> Unleveled(const Features& features, int64_t ndiv,
                                                       bool flagged) {
  return ThroughLevels(features, ndiv, flagged, {});
}

TEST(LevelSink, MinLevelSplitsCoarserCodesOnly) {
  std::mt19937_64 random(17);
  for (int n = 0; n < 200; ++n) {
    const int64_t ndiv = 1 + static_cast<int64_t>(random() % 40);
    const int min_level = static_cast<int>(random() % (Grid(ndiv).Quits() + 1));
    const bool flagged = random() % 2 == 0;
    const Features features = RandomFeatures(random, ndiv);
    const auto before = Unleveled(features, ndiv, flagged);
    const auto after = ThroughLevels(features, ndiv, flagged, {min_level, std::nullopt});
    // Only features with codes have an entry, so equal sizes mean that levels neither empty a
    // feature nor give codes to an empty one.
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [feature, codes] : after) {
      std::vector<CellCode> kept, kept_before;
      for (const FlaggedCode& f : codes) {
        ASSERT_GE(f.code.Level(), min_level);
        // Codes at exactly min_level are left out, as they may be original or split from a coarser
        // one. Finer codes must come through untouched and in the same order.
        if (f.code.Level() > min_level) kept.push_back(f.code);
      }
      for (const FlaggedCode& f : before.at(feature)) {
        if (f.code.Level() > min_level) kept_before.push_back(f.code);
      }
      const std::vector<CellCode> all = CodesOf(codes);
      ASSERT_TRUE(std::is_sorted(all.begin(), all.end()));
      ASSERT_EQ(kept, kept_before);
      // Splitting must keep the ground and its flags: each unit cell has the same flag before and
      // after.
      ASSERT_EQ(UnitFlags(codes, ndiv), UnitFlags(before.at(feature), ndiv));
    }
  }
}

// The level-L cells that hold any unit cell of `units`, each flagged as
// LevelSink says: the one flag of its unit cells when all are there and
// share it, else kBoundary.
std::map<CellCode, CellFlag> CellsAtLevel(
    const std::map<std::pair<int64_t, int64_t>, CellFlag>& units, int level, int nquits) {
  std::map<CellCode, std::vector<CellFlag>> held;
  // Each level up halves the coordinates. With nquits 3 and level 1 the shift is 2, so unit cell
  // (5, 2) falls into cell (1, 0).
  const int shift = nquits - level;
  for (const auto& [unit, flag] : units) {
    held[CellCode::FromCell(static_cast<uint32_t>(unit.first >> shift),
                            static_cast<uint32_t>(unit.second >> shift), level)]
        .push_back(flag);
  }
  std::map<CellCode, CellFlag> cells;
  for (const auto& [cell, flags] : held) {
    // A cell holds 4^shift unit cells, so with a shift of 2 it is whole only when 16 flags were
    // gathered.
    const bool whole = flags.size() == (uint64_t{1} << (2 * shift));
    const bool one_flag = std::count(flags.begin(), flags.end(), flags[0]) ==
                          static_cast<std::ptrdiff_t>(flags.size());
    // Applies to plain covers as well: a whole cell keeps kNone, but one that is only partly
    // covered becomes kBoundary.
    cells[cell] = whole && one_flag ? flags[0] : CellFlag::kBoundary;
  }
  return cells;
}

TEST(LevelSink, OneLevelGivesTheCellsThatHoldCoveredCells) {
  std::mt19937_64 random(19);
  for (int n = 0; n < 200; ++n) {
    const int64_t ndiv = 1 + static_cast<int64_t>(random() % 40);
    const int nquits = Grid(ndiv).Quits();
    const int level = static_cast<int>(random() % (nquits + 1));
    const bool flagged = random() % 2 == 0;
    const Features features = RandomFeatures(random, ndiv);
    const auto before = Unleveled(features, ndiv, flagged);
    const auto after = ThroughLevels(features, ndiv, flagged, {0, level});
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [feature, codes] : after) {
      std::map<CellCode, CellFlag> got;
      for (const FlaggedCode& f : codes) {
        ASSERT_EQ(f.code.Level(), level);
        // Strictly ascending, so a cell that several finer codes fall into must come out once. The
        // map's last key is the previous code as long as this holds.
        ASSERT_TRUE(got.empty() || got.rbegin()->first < f.code);
        got[f.code] = f.flag;
      }
      ASSERT_EQ(got, CellsAtLevel(UnitFlags(before.at(feature), ndiv), level, nquits))
          << "case " << n << ", level " << level;
    }
  }
}

TEST(LevelSink, RefusesLevelsOutsideTheGrid) {
  RecordingSink sink;
  // Grid(8) has levels 0 to 3, so -1 and 4 lie just outside on either side, tried first as minimum
  // level and then as the one level.
  const LevelControl refused[] = {{-1, std::nullopt}, {4, std::nullopt}, {0, -1}, {0, 4}};
  for (const LevelControl& control : refused) {
    EXPECT_THROW(LevelSink(sink, Grid(8), control), CoverError);
  }
  EXPECT_NO_THROW(LevelSink(sink, Grid(8), {3, std::nullopt}));
  EXPECT_NO_THROW(LevelSink(sink, Grid(8), {0, 3}));
}

// The budget adapter passes on each feature's budget of its own cover.
TEST(BudgetSink, GivesEachFeatureTheBudgetOfItsOwnCover) {
  // Pairs each kind of budget with the function that applies it to a finished Cover, the reference
  // for what the streaming adapter passes on.
  const struct {
    CoverBudget::Kind kind;
    Cover (*budget)(const Cover&, uint64_t);
  } kinds[] = {{CoverBudget::Kind::kCells, BudgetCells},
               {CoverBudget::Kind::kRanges, BudgetRanges},
               {CoverBudget::Kind::kInterior, BudgetInterior}};
  std::mt19937_64 random(23);
  for (const auto& kind : kinds) {
    for (int n = 0; n < 40; ++n) {
      const int64_t ndiv = 1 + static_cast<int64_t>(random() % 40);
      const Features features = RandomFeatures(random, ndiv);
      const CoverBudget budget{kind.kind, 1 + random() % 6};
      CoverOptions options;
      options.grid = Grid(ndiv);
      // The budget decides the containment mode, and CoverAlone below gets the same one, so both
      // sides start from the same cover.
      options.mode = budget.Mode();
      RecordingSink sink;
      BudgetSink budgeted(sink, options.grid, budget);
      StreamFeatureCovers(features.spans, options, budgeted);
      EXPECT_TRUE(sink.complete);
      ASSERT_EQ(sink.finished, FirstFeatures(features.spans.size()));
      for (uint32_t f = 0; f < features.spans.size(); ++f) {
        const Cover alone = CoverAlone(features.spans[f], budget.Mode(), ndiv);
        // The limit applies to each feature afresh; were it shared, later features would get fewer
        // codes than their own budgeted cover.
        EXPECT_EQ(CodesOf(sink.per_feature[f]), kind.budget(alone, budget.limit).codes)
            << "case " << n << ", feature " << f;
      }
    }
  }
}

TEST(BudgetSink, RefusesAZeroLimitAndFeaturesOfTwoFlags) {
  RecordingSink sink;
  EXPECT_THROW(BudgetSink(sink, Grid(8), {CoverBudget::Kind::kCells, 0}), CoverError);
  BudgetSink budgeted(sink, Grid(8), {CoverBudget::Kind::kCells, 2});
  const CellCode inside = *CellCode::FromString("0");
  const CellCode boundary = *CellCode::FromString("1");
  // Must be accepted, since it is the first flag seen for feature 0. The Put after it names the
  // same feature with another flag, and that is what is refused.
  budgeted.Put(0, CellFlag::kInside, {&inside, 1});
  EXPECT_THROW(budgeted.Put(0, CellFlag::kBoundary, {&boundary, 1}), CoverError);
}

}  // namespace
}  // namespace tessary
