// The exact containment modes against the plain model of area_model.h: for
// every unit cell of the grid, overlap must hold exactly when the model's
// covered area is positive, inside when it is the whole cell, centre when
// the model's centre test says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "area_model.h"
#include "mode_cover_cases.h"
#include "tessary/cover.h"
#include "tessary/cover_algebra.h"

namespace tessary {
namespace {

using model::BuildCover;
using model::Describe;
using model::OutlinesOf;
using model::RandomOutlines;
using model::Rings;
using model::UnitCells;
using model::UnitsOf;

// Keeps everything a stream delivers, in order, and how the stream ended, so a test can compare a
// partial delivery with a whole one.
class GatheringSink : public CoverSink {
 public:
  // Appends a copy, so codes from several calls join into one sequence and the span need not
  // outlive the call.
  void Put(std::span<const CellCode> codes) override {
    codes_.insert(codes_.end(), codes.begin(), codes.end());
  }
  // Counts the calls as well as keeping the flag, so that a test can tell a single Finish from a
  // repeated one.
  void Finish(bool complete) override {
    ++finishes_;
    complete_ = complete;
  }

  std::vector<CellCode> codes_;
  int finishes_ = 0;
  bool complete_ = false;
};

// Every mode against the model, and inside within centre within overlap.
void CheckAllModes(const std::vector<Rings>& outlines, int64_t ndiv) {
  // The model is computed once and serves as the expected value for all three covers.
  const model::ModeCells expected = model::ModeCellsOf(outlines, ndiv);
  const Cover overlap = BuildCover(outlines, ContainmentMode::kOverlap, ndiv);
  const Cover centre = BuildCover(outlines, ContainmentMode::kCentre, ndiv);
  const Cover inside = BuildCover(outlines, ContainmentMode::kInside, ndiv);
  const std::string what = Describe(outlines, ndiv);
  for (const Cover* cover : {&overlap, &centre, &inside}) ASSERT_TRUE(IsNormalized(*cover)) << what;
  ASSERT_EQ(UnitsOf(overlap), expected.overlap) << "overlap, " << what;
  ASSERT_EQ(UnitsOf(centre), expected.centre) << "centre, " << what;
  ASSERT_EQ(UnitsOf(inside), expected.inside) << "inside, " << what;
  // A difference is empty exactly when its first cover lies within the second. This goes through
  // Combine on the codes themselves, apart from the unit cell comparison above.
  ASSERT_TRUE(Combine(SetOperation::kDifference, inside, centre).codes.empty()) << what;
  ASSERT_TRUE(Combine(SetOperation::kDifference, centre, overlap).codes.empty()) << what;
}

// An outline is a list of rings and a ring a list of {row, column} vertices. Further rings of one
// outline can cut holes, as in SquareWithHole, while separate outlines unite.
struct NamedShape {
  const char* name;
  int64_t ndiv;
  std::vector<Rings> outlines;
};

void PrintTo(const NamedShape& shape, std::ostream* os) { *os << shape.name; }

class ModeShapes : public testing::TestWithParam<NamedShape> {};

TEST_P(ModeShapes, AgreeWithTheAreaModel) { CheckAllModes(GetParam().outlines, GetParam().ndiv); }

// Many of these shapes put edges exactly where a mode has to break a tie. In DiamondThroughCentres
// the edge from {0, 2} to {2, 4} passes through (0.5, 2.5), the centre of cell (0, 2). The spurs
// and the rings of two vertices or of no area enclose nothing, so they must add no cell to
// overlap.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModeShapes,
    testing::Values(
        NamedShape{"SquareOnCellBorders", 8, {{{{0, 0}, {0, 4}, {4, 4}, {4, 0}}}}},
        NamedShape{"TriangleThroughCorners", 8, {{{{0, 0}, {4, 4}, {0, 4}}}}},
        NamedShape{"DiamondThroughCentres", 8, {{{{0, 2}, {2, 4}, {4, 2}, {2, 0}}}}},
        NamedShape{"SquareWithHole",
                   8,
                   {{{{0, 0}, {0, 6}, {6, 6}, {6, 0}}, {{2, 2}, {2, 4}, {4, 4}, {4, 2}}}}},
        NamedShape{"BorderSpur", 8, {{{{0, 0}, {0, 4}, {2, 4}, {2, 7}, {2, 4}, {4, 4}, {4, 0}}}}},
        NamedShape{"DiagonalSpike", 8, {{{{0, 0}, {0, 3}, {3, 3}, {6, 7}, {3, 3}, {3, 0}}}}},
        NamedShape{"SpikeIntoTheInside", 8, {{{{0, 0}, {0, 6}, {6, 6}, {6, 0}, {3, 3}, {6, 0}}}}},
        NamedShape{"BowTie", 8, {{{{0, 0}, {5, 5}, {0, 5}, {5, 0}}}}},
        NamedShape{"OverlappingOutlinesUnite",
                   8,
                   {{{{0, 0}, {0, 5}, {5, 5}, {5, 0}}}, {{{2, 2}, {2, 7}, {7, 7}, {7, 2}}}}},
        NamedShape{"NeighboursSharingAnEdge",
                   8,
                   {{{{0, 0}, {0, 3}, {5, 4}, {5, 0}}}, {{{0, 3}, {0, 7}, {5, 7}, {5, 4}}}}},
        NamedShape{"ThinSlantedSliver", 16, {{{{0, 0}, {15, 1}, {15, 2}}}}},
        NamedShape{"BeyondTheGrid", 6, {{{{-3, -2}, {-3, 9}, {8, 9}, {2, 1}}}}},
        NamedShape{"GridOfOneCell", 1, {{{{0, 0}, {1, 1}, {0, 1}}}}},
        NamedShape{"ZeroAreaRing", 8, {{{{1, 1}, {4, 4}, {6, 6}}}}},
        NamedShape{"TwoVertexRing", 8, {{{{1, 1}, {5, 3}}}}},
        // Thin triangles crossing in one cell: the area of its pieces, summed,
        // needs rationals of more than 128 bits.
        NamedShape{"ManyCrossingsInOneCell",
                   10,
                   {{{{-4, -3}, {30, 26}, {4, 5}}, {{35, 26}, {4, 5}, {32, 35}}},
                    {{{19, 1}, {2, 16}, {4, 14}}},
                    {{{35, 35}, {5, 4}, {4, 4}}, {{35, 33}, {-4, -4}, {-4, 35}}}}}),
    [](const testing::TestParamInfo<NamedShape>& info) { return info.param.name; });

TEST(ModeCover, SeededRandomOutlinesAgreeWithTheAreaModel) {
  constexpr int kCases = 400;
  std::mt19937_64 random(2026);
  for (int n = 0; n < kCases; ++n) {
    const int64_t ndiv = 1 + static_cast<int64_t>(random() % 24);
    CheckAllModes(RandomOutlines(random, ndiv), ndiv);
    // A fatal assertion in CheckAllModes returns only from that helper, so the loop has to stop
    // itself or it would go on to the next case.
    if (HasFatalFailure()) return;
  }
}

TEST(ModeCover, SeededRandomOutlinesOnGridsOfSeveralTiles) {
  constexpr int kCases = 12;
  constexpr int64_t kTile = 64;
  std::mt19937_64 random(65);
  for (int n = 0; n < kCases; ++n) {
    // Gives 65 to 192 divisions, so the grid is always wider than one tile of 64 and spans two or
    // three a side.
    const int64_t ndiv = kTile + 1 + static_cast<int64_t>(random() % (2 * kTile));
    CheckAllModes(RandomOutlines(random, ndiv), ndiv);
    if (HasFatalFailure()) return;
  }
}

TEST(ModeCover, FarFromTheOriginOnTheLargestGrid) {
  // A random case moved far out: the same cells, moved.
  constexpr int64_t kShiftRow = (int64_t{1} << 29) + 12345;
  // With at most 24 divisions, the moved grid ends at least 16 columns short of 2^30, so the far
  // window still fits on the largest grid.
  constexpr int64_t kShiftColumn = (int64_t{1} << 30) - 40;
  constexpr int kCases = 60;
  std::mt19937_64 random(31);
  for (int n = 0; n < kCases; ++n) {
    const int64_t ndiv = 1 + static_cast<int64_t>(random() % 24);
    // Both sides of the comparison come from BuildCover, so this test shows only that moving an
    // outline moves its cells. Whether the cells near the origin are right is left to the tests
    // against the area model.
    std::vector<Rings> near = RandomOutlines(random, ndiv);
    std::vector<Rings> far = near;
    for (Rings& rings : far) {
      for (model::Ring& ring : rings) {
        for (Vertex& v : ring) v = {v.i + kShiftRow, v.j + kShiftColumn};
      }
    }
    for (const ContainmentMode mode :
         {ContainmentMode::kOverlap, ContainmentMode::kCentre, ContainmentMode::kInside}) {
      UnitCells moved;
      for (const auto& [i, j] : UnitsOf(BuildCover(near, mode, ndiv))) {
        moved.insert({i + kShiftRow, j + kShiftColumn});
      }
      UnitCells far_cells;  // those in the small grid's place
      for (const auto& [i, j] : UnitsOf(BuildCover(far, mode, kMaxDivisions))) {
        // The small grid cuts an outline off at its border, but the largest grid does not. Cells
        // outside the moved window are therefore dropped before the two sets are compared.
        if (i - kShiftRow < ndiv && j - kShiftColumn < ndiv && i >= kShiftRow &&
            j >= kShiftColumn) {
          far_cells.insert({i, j});
        }
      }
      ASSERT_EQ(far_cells, moved) << Describe(near, ndiv);
    }
  }
}

TEST(ModeCover, ProgressIsBoundedAndCanCancel) {
  // A diamond reaching from 3 to 997 in both axes, large enough on a grid of 1000 for progress to
  // be reported many times.
  const std::vector<Outline> disc = OutlinesOf({{{{3, 500}, {500, 997}, {997, 500}, {500, 3}}}});
  for (const ContainmentMode mode :
       {ContainmentMode::kOverlap, ContainmentMode::kCentre, ContainmentMode::kInside}) {
    CoverOptions options;
    options.grid = Grid(1000);
    options.mode = mode;
    std::vector<double> fractions;
    // Returning true lets the stream go on; returning false cancels it, as the second half of the
    // test does.
    options.progress = [&fractions](double f) {
      fractions.push_back(f);
      return true;
    };
    GatheringSink whole;
    EXPECT_EQ(StreamCover(disc, options, whole).status, CoverStatus::kComplete);
    EXPECT_GE(fractions.size(), 10u);
    // The number of reports is capped well below the 1000 rows of the grid.
    EXPECT_LE(fractions.size(), 101u);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.back(), 1.0);

    int calls = 0;
    // Calls 1 to 9 return true and the tenth returns false. A final count of exactly 10 then shows
    // that progress is not called again after it has asked to stop.
    options.progress = [&calls](double) { return ++calls < 10; };
    GatheringSink part;
    const CoverReport report = StreamCover(disc, options, part);
    EXPECT_EQ(report.status, CoverStatus::kCancelled);
    EXPECT_EQ(calls, 10);
    // Finish must arrive once even for a cancelled stream, with false to mark the codes as
    // partial.
    EXPECT_EQ(part.finishes_, 1);
    EXPECT_FALSE(part.complete_);
    EXPECT_EQ(report.codes, part.codes_.size());
    // What was delivered is the beginning of the whole cover.
    ASSERT_LE(part.codes_.size(), whole.codes_.size());
    // This form of std::equal reads as many codes from the whole cover as the part holds, so the
    // size check before it has to be a fatal one.
    EXPECT_TRUE(std::equal(part.codes_.begin(), part.codes_.end(), whole.codes_.begin()));
  }
}

TEST(ModeCover, ScanSamplesCellCornersNotCentres) {
  const std::vector<Rings> square = {{{{0, 0}, {0, 4}, {4, 4}, {4, 0}}}};
  UnitCells rows_0_to_3;
  UnitCells rows_1_to_4;
  for (int64_t i = 0; i < 4; ++i) {
    for (int64_t j = 0; j < 4; ++j) {
      rows_0_to_3.insert({i, j});
      rows_1_to_4.insert({i + 1, j});
    }
  }
  // The square spans rows 0 to 4. Scan mode leaves out row 0 and takes row 4, which the square
  // touches only with its border, while the columns stay 0 to 3. The exact modes give rows 0 to 3.
  EXPECT_EQ(UnitsOf(BuildCover(square, ContainmentMode::kScan, 8)), rows_1_to_4);
  for (const ContainmentMode mode :
       {ContainmentMode::kOverlap, ContainmentMode::kCentre, ContainmentMode::kInside}) {
    EXPECT_EQ(UnitsOf(BuildCover(square, mode, 8)), rows_0_to_3);
  }
}

TEST(ModeCover, BadInputIsRefusedInEveryMode) {
  // The vertex at row 2^40 lies far outside even the largest grid.
  const std::vector<Outline> outlines = OutlinesOf({{{{0, 0}, {0, 4}, {int64_t{1} << 40, 0}}}});
  for (const ContainmentMode mode :
       {ContainmentMode::kOverlap, ContainmentMode::kCentre, ContainmentMode::kInside}) {
    // Zero divisions make the grid itself invalid. With 8 the grid is valid, so the refusal must
    // come from the outline.
    for (const int64_t ndiv : {int64_t{0}, int64_t{8}}) {
      CoverOptions options;
      options.grid = Grid(ndiv);
      options.mode = mode;
      GatheringSink sink;
      EXPECT_THROW(StreamCover(outlines, options, sink), CoverError);
      // The refusal must come before any code reaches the sink. The complete_ flag starts out
      // false, so the next check holds whether Finish was not called or was called with false.
      EXPECT_TRUE(sink.codes_.empty());
      EXPECT_FALSE(sink.complete_);
    }
  }
}

}  // namespace
}  // namespace tessary
