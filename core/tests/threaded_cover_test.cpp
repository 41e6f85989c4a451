// Covers built on several threads against the same covers built on one,
// code for code, in every mode: outlines of grid points and of positions,
// whole builds, builds cancelled part way and builds whose sink throws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "mode_cover_cases.h"
#include "position_cases.h"
#include "real_model.h"
#include "recording_sink.h"
#include "shapes.h"
#include "tessary/cover.h"
#include "tessary/cover_algebra.h"

namespace tessary {
namespace {

constexpr ContainmentMode kModes[] = {ContainmentMode::kScan, ContainmentMode::kCentre,
                                      ContainmentMode::kOverlap, ContainmentMode::kInside,
                                      ContainmentMode::kBoundary};
constexpr int kThreadCounts[] = {2, 3, 8};

struct Case {
  std::string name;
  int64_t ndiv;
  std::vector<Outline> outlines;
  std::optional<Extent> extent;
};

Outline OutlineOfPoints(const std::vector<Point>& points) {
  std::vector<Vertex> ring;
  for (const Point& p : points) ring.push_back({p.i, p.j});
  Outline outline;
  outline.AddRing(ring);
  return outline;
}

Outline Rectangle(int64_t top, int64_t bottom, int64_t left, int64_t right) {
  const Vertex ring[] = {{top, left}, {top, right}, {bottom, right}, {bottom, left}};
  Outline outline;
  outline.AddRing(ring);
  return outline;
}

// Shapes that fill grids of 2^10 and 2^12 divisions and of 3000 (whose
// blocks the grid's border clips); bands that overlap, filling the grid's
// first quarter, with enough edges that it is split into jobs that are full
// without any band holding them whole (their codes merge with those of the
// jobs beside them); the square of the grid itself, which the exact modes
// cover whole; seeded random outlines of grid points and of positions.
// Jobs are blocks of 256 cells a side or more.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const int32_t ndiv : {1024, 3000, 4096}) {
    const std::string at = " " + std::to_string(ndiv);
    const auto add = [&](const std::string& name, const std::vector<Point>& points) {
      cases.push_back({name + at, ndiv, {OutlineOfPoints(points)}, std::nullopt});
    };
    add("circle", shapes::Circle(ndiv, 300));
    add("star", shapes::Star(ndiv, 60));
    add("comb", shapes::Comb(ndiv, 40));
    add("zigzag", shapes::Zigzag(ndiv, 50));
    add("sliver", shapes::Sliver(ndiv));
    add("ring", shapes::Ring(ndiv, 200));
    add("random", shapes::Random(ndiv, 200, static_cast<uint32_t>(ndiv)));
    add("diamond", shapes::Diamond(ndiv));
    add("whole grid", shapes::WholeGrid(ndiv));
  }
  std::vector<Outline> bands;
  for (int64_t k = 0; k <= 20; ++k) bands.push_back(Rectangle(-1, 2048, 100 * k, 100 * k + 150));
  cases.push_back({"overlapping bands", 4096, bands, std::nullopt});
  cases.push_back({"the grid's square", 1024, {Rectangle(0, 1024, 0, 1024)}, std::nullopt});
  std::mt19937_64 random(2027);
  for (int n = 0; n < 6; ++n) {
    const int64_t ndiv = n % 2 == 0 ? 1024 : 1500;
    cases.push_back({"random outlines " + std::to_string(n), ndiv,
                     model::OutlinesOf(model::RandomOutlines(random, ndiv)), std::nullopt});
    const model::PositionCase positions = model::RandomRealOutlines(random, ndiv);
    cases.push_back({"random positions " + std::to_string(n), ndiv,
                     model::OutlinesOfPositions(positions.outlines), positions.extent});
  }
  return cases;
}

const std::vector<Case>& TheCases() {
  static const std::vector<Case> cases = Cases();
  return cases;
}

CoverOptions OptionsOf(const Case& c, ContainmentMode mode, int threads) {
  CoverOptions options;
  options.grid = Grid(c.ndiv);
  options.mode = mode;
  options.threads = threads;
  options.extent = c.extent;
  return options;
}

Cover OneThreadCover(const Case& c, ContainmentMode mode) {
  Cover cover;
  EXPECT_EQ(MakeCover(c.outlines, OptionsOf(c, mode, 1), cover).status, CoverStatus::kComplete);
  return cover;
}

std::string ModeName(ContainmentMode mode) {
  const char* names[] = {"scan", "centre", "overlap", "inside", "boundary"};
  return names[static_cast<int>(mode)];
}

using test_sinks::RecordingSink;

bool IsPrefixOf(const std::vector<CellCode>& part, const std::vector<CellCode>& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

TEST(ThreadedCover, EqualsTheOneThreadCoverInEveryMode) {
  uint64_t codes = 0;
  for (const Case& c : TheCases()) {
    for (const ContainmentMode mode : kModes) {
      const Cover one = OneThreadCover(c, mode);
      codes += one.codes.size();
      for (const int threads : kThreadCounts) {
        SCOPED_TRACE(c.name + ", " + ModeName(mode) + ", threads " + std::to_string(threads));
        Cover many;
        const CoverReport report = MakeCover(c.outlines, OptionsOf(c, mode, threads), many);
        EXPECT_EQ(report.status, CoverStatus::kComplete);
        EXPECT_EQ(report.codes, many.codes.size());
        EXPECT_EQ(many.codes, one.codes);
      }
    }
  }
  EXPECT_GT(codes, 1000000u);  // the table is not made of trivial covers
}

// kBoundary, streamed in one pass, code for code against the kOverlap
// cover less the kInside cover, each built on its own: seeded random
// outlines of grid points and of positions on grids from one tile to
// several jobs (one that the border clips), and the table's cases, on one
// thread and on three.
TEST(ThreadedCover, BoundaryIsOverlapLessInside) {
  std::vector<Case> cases = TheCases();
  std::mt19937_64 random(2029);
  const int64_t ndivs[] = {40, 300, 1024, 1500, 2049};
  for (int n = 0; n < 40; ++n) {
    const int64_t ndiv = ndivs[n % std::size(ndivs)];
    const std::string at = " " + std::to_string(n) + " on " + std::to_string(ndiv);
    cases.push_back({"random outlines" + at, ndiv,
                     model::OutlinesOf(model::RandomOutlines(random, ndiv)), std::nullopt});
    const model::PositionCase positions = model::RandomRealOutlines(random, ndiv);
    cases.push_back({"random positions" + at, ndiv, model::OutlinesOfPositions(positions.outlines),
                     positions.extent});
  }
  uint64_t codes = 0;
  for (const Case& c : cases) {
    for (const int threads : {1, 3}) {
      SCOPED_TRACE(c.name + ", threads " + std::to_string(threads));
      const auto build = [&](ContainmentMode mode) {
        Cover cover;
        EXPECT_EQ(MakeCover(c.outlines, OptionsOf(c, mode, threads), cover).status,
                  CoverStatus::kComplete);
        return cover;
      };
      const Cover boundary = build(ContainmentMode::kBoundary);
      codes += boundary.codes.size();
      EXPECT_EQ(boundary.codes, Combine(SetOperation::kDifference, build(ContainmentMode::kOverlap),
                                        build(ContainmentMode::kInside))
                                    .codes);
    }
  }
  EXPECT_GT(codes, 100000u);  // the boundaries are not trivial
}

// Cancelled by the progress callback once a share of the grid is done: a
// prefix of the cover, Finish(false) once, the codes reported delivered.
TEST(ThreadedCover, CancelledPartWayDeliversAPrefix) {
  for (const Case& c : TheCases()) {
    if (c.ndiv != 4096 && !c.name.starts_with("random positions")) continue;
    for (const ContainmentMode mode : kModes) {
      const Cover one = OneThreadCover(c, mode);
      for (const double share : {0.0, 0.3, 0.7}) {
        SCOPED_TRACE(c.name + ", " + ModeName(mode) + ", cancelled at " + std::to_string(share));
        CoverOptions options = OptionsOf(c, mode, 4);
        bool stopped = false;
        options.progress = [&stopped, share](double fraction) {
          EXPECT_FALSE(stopped);  // never called again once it said stop
          stopped = fraction >= share;
          return !stopped;
        };
        RecordingSink sink;
        const CoverReport report = StreamCover(c.outlines, options, sink);
        EXPECT_EQ(report.status, CoverStatus::kCancelled);
        EXPECT_EQ(report.codes, sink.codes_.size());
        EXPECT_EQ(sink.finishes, 1);
        EXPECT_FALSE(sink.complete);
        EXPECT_TRUE(IsPrefixOf(sink.codes_, one.codes));
      }
    }
  }
}

// The sink throws at its third batch: the error reaches the caller after
// Finish(false), with the two batches before it a prefix of the cover.
TEST(ThreadedCover, SinkErrorReachesTheCallerAfterAPrefix) {
  for (const Case& c : TheCases()) {
    if (c.ndiv != 4096) continue;
    for (const ContainmentMode mode : kModes) {
      const Cover one = OneThreadCover(c, mode);
      if (one.codes.size() <= 2 * cover_internal::SinkBatcher::kBatchCodes) continue;
      SCOPED_TRACE(c.name + ", " + ModeName(mode));
      RecordingSink sink(3);
      EXPECT_THROW(StreamCover(c.outlines, OptionsOf(c, mode, 8), sink), std::runtime_error);
      EXPECT_EQ(sink.puts, 3);
      EXPECT_EQ(sink.finishes, 1);
      EXPECT_FALSE(sink.complete);
      EXPECT_TRUE(IsPrefixOf(sink.codes_, one.codes));
    }
  }
}

}  // namespace
}  // namespace tessary
