// Covers of outlines of positions under an extent, in every mode, against
// the plain rational model of real_model.h; integer outlines under extents
// that map them exactly against the integer builds; refusals of what is not
// a finite number.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "area_model.h"
#include "mode_cover_cases.h"
#include "position_cases.h"
#include "real_model.h"
#include "tessary/cover.h"
#include "tessary/cover_algebra.h"

namespace tessary {
namespace {

using model::PositionCase;
using model::PositionRing;
using model::PositionRings;
using model::UnitCells;
using model::UnitsOf;

// Every mode against the model, boundary as overlap less inside, and
// inside within centre within overlap.
void CheckAgainstModel(const PositionCase& c, int64_t ndiv) {
  const model::ModeCells expected =
      model::RealModeCellsOf(model::GridPoints(c.outlines, c.extent, ndiv), ndiv);
  const std::string what = model::Describe(c, ndiv);
  const Cover overlap = model::BuildCover(c, ContainmentMode::kOverlap, ndiv);
  const Cover centre = model::BuildCover(c, ContainmentMode::kCentre, ndiv);
  const Cover inside = model::BuildCover(c, ContainmentMode::kInside, ndiv);
  const Cover scan = model::BuildCover(c, ContainmentMode::kScan, ndiv);
  const Cover boundary = model::BuildCover(c, ContainmentMode::kBoundary, ndiv);
  for (const Cover* cover : {&overlap, &centre, &inside, &scan, &boundary}) {
    ASSERT_TRUE(IsNormalized(*cover)) << what;
  }
  ASSERT_EQ(UnitsOf(overlap), expected.overlap) << "overlap, " << what;
  ASSERT_EQ(UnitsOf(centre), expected.centre) << "centre, " << what;
  ASSERT_EQ(UnitsOf(inside), expected.inside) << "inside, " << what;
  ASSERT_EQ(UnitsOf(scan), expected.scan) << "scan, " << what;
  ASSERT_EQ(boundary, Combine(SetOperation::kDifference, overlap, inside)) << what;
  ASSERT_TRUE(Combine(SetOperation::kDifference, inside, centre).codes.empty()) << what;
  ASSERT_TRUE(Combine(SetOperation::kDifference, centre, overlap).codes.empty()) << what;
}

TEST(RealCover, RandomPositionsAgreeWithTheRationalModel) {
  std::mt19937_64 random(2027);
  for (int k = 0; k < 400; ++k) {
    const int64_t ndiv = 1 + static_cast<int64_t>(random() % 24);
    CheckAgainstModel(model::RandomRealOutlines(random, ndiv), ndiv);
    if (testing::Test::HasFatalFailure()) return;
  }
}

// Hand-made cases of the kinds the random ones reach only now and then.
struct NamedPositions {
  const char* name;
  int64_t ndiv;
  Extent extent;
  std::vector<PositionRings> outlines;
};

void PrintTo(const NamedPositions& c, std::ostream* os) { *os << c.name; }

class RealShapes : public testing::TestWithParam<NamedPositions> {};

TEST_P(RealShapes, AgreeWithTheRationalModel) {
  CheckAgainstModel({GetParam().extent, GetParam().outlines}, GetParam().ndiv);
}

constexpr double kOneBelow3 = 0x1.7ffffffffffffp+1;  // the double just below 3
constexpr double kOneAbove3 = 0x1.8000000000001p+1;

INSTANTIATE_TEST_SUITE_P(
    Cases, RealShapes,
    testing::Values(
        NamedPositions{"RectangleOffTheGrid",
                       16,
                       {0, 0, 16, 16},
                       {{{{9, 1.5}, {9, 8.5}, {0.9999, 8.5}, {0.9999, 1.5}}}}},
        NamedPositions{"RectangleOfHalfCells",
                       16,
                       {0, 0, 16, 16},
                       {{{{7.5, 2.5}, {7.5, 8.0}, {2.5, 8.0}, {2.5, 2.5}}}}},
        NamedPositions{"EdgesOneStepBesideCorners",
                       8,
                       {0, 0, 8, 8},
                       {{{{kOneBelow3, 1}, {6, kOneAbove3}, {kOneAbove3, 6}, {1, kOneBelow3}}}}},
        NamedPositions{"VerticesOnLinesThatAreNotWholeUnits",
                       10,
                       {-1.25, 0.5, 1.25, 3.0},
                       {{{{-0.75, 1.0}, {0.75, 1.0}, {0.75, 2.25}, {-0.75, 2.25}}}}},
        NamedPositions{
            "TinyExtent",
            8,
            {0, 0, 0x1p-1060, 0x1p-1060},
            {{{{0x1p-1063, 0x1.8p-1063}, {0x1.4p-1061, 0x1p-1062}, {0x1p-1061, 0x1.cp-1061}}}}},
        NamedPositions{"HugeExtentNorthAtRowZero",
                       8,
                       {-1e300, 1e300, 1e300, -1e300},
                       {{{{-7e299, 6e299}, {5e299, 1e299}, {-1e299, -8e299}}}}},
        NamedPositions{"NegativeCoordinatesWithAHole",
                       12,
                       {-6, -6, 6, 6},
                       {{{{-5.5, -5.5}, {5.5, -5.5}, {5.5, 5.5}, {-5.5, 5.5}},
                         {{-2.25, -2.25}, {2.25, -2.25}, {2.25, 2.25}, {-2.25, 2.25}}}}},
        NamedPositions{"SeveralFeaturesOverlapping",
                       10,
                       {0, 0, 1, 1},
                       {{{{0.05, 0.05}, {0.55, 0.05}, {0.55, 0.55}}},
                        {{{0.3, 0.3}, {0.95, 0.3}, {0.95, 0.95}, {0.3, 0.95}}}}},
        NamedPositions{"SpikeInsideOneCell",
                       4,
                       {0, 0, 4, 4},
                       {{{{0.5, 0.5}, {3.5, 0.5}, {1.2, 1.7}, {3.5, 0.5}, {3.5, 3.5}}}}},
        NamedPositions{
            "SliverWithinOneColumn", 8, {0, 0, 8, 8}, {{{{3.2, 0.5}, {3.4, 0.5}, {3.3, 7.5}}}}}));

// Cells that many chords cross on lines that balls of grid units cannot
// tell apart: borders that two outlines share but split at different
// vertices (along a column, a row or a slant), parallel strips side by
// side, and fans of edges through one point. Positions are multiples of
// 1/1024 under an extent of side 3, so their grid units are seldom whole
// while the lines are exact in the data; grid corners (multiples of 3/8)
// are taken as the lines' origins now and then.
enum class Crowd { kColumnBorder, kRowBorder, kSlantBorder, kParallelStrips, kFanThroughOnePoint };

struct CrowdedCells {
  const char* name;
  Crowd crowd;
  uint64_t seed;
};

void PrintTo(const CrowdedCells& c, std::ostream* os) { *os << c.name; }

class Crowded {
 public:
  explicit Crowded(uint64_t seed) : random_(seed) {}

  PositionCase Make(Crowd crowd) {
    switch (crowd) {
      case Crowd::kColumnBorder:
        return SharedBorder({0, Steps(16, 224)});
      case Crowd::kRowBorder:
        return SharedBorder({Steps(16, 224), 0});
      case Crowd::kSlantBorder:
        return SharedBorder({Steps(-224, 224), Steps(16, 224)});
      case Crowd::kParallelStrips:
        return ParallelStrips();
      case Crowd::kFanThroughOnePoint:
        return Fan();
    }
    return {};
  }

 private:
  static constexpr Extent kExtent{0, 0, 3, 3};

  double Steps(int64_t low, int64_t high) {
    return static_cast<double>(low + static_cast<int64_t>(random_() % (high - low + 1))) / 1024;
  }
  int64_t Between(int64_t low, int64_t high) {
    return low + static_cast<int64_t>(random_() % (high - low + 1));
  }
  // A grid corner one time in three, else any multiple of 1/1024.
  Position Origin() {
    if (random_() % 3 == 0) {
      return {0.375 * static_cast<double>(Between(1, 4)),
              0.375 * static_cast<double>(Between(1, 4))};
    }
    return {Steps(256, 1280), Steps(256, 1280)};
  }
  static Position At(const Position& p, const Position& d, double t) {
    return {p.x + t * d.x, p.y + t * d.y};
  }

  // The points at t = from .. to of the line, from and to always, those
  // between one time in two.
  PositionRing Along(const Position& p, const Position& d, int64_t from, int64_t to) {
    PositionRing ring;
    for (int64_t t = from; t <= to; ++t) {
      if (t == from || t == to || random_() % 2 == 0)
        ring.push_back(At(p, d, static_cast<double>(t)));
    }
    return ring;
  }

  // One time in two, one point of the second outline's border lies one
  // step of a double off the line, to one side or the other: a sliver
  // between the outlines, or an overlap, that only the exact path sees.
  PositionCase SharedBorder(const Position& d) {
    const Position p = Origin();
    const Position normal{-d.y * 8, d.x * 8};
    PositionCase c{kExtent, {}};
    for (const double side : {1.0, -1.0}) {
      PositionRing ring = Along(p, d, Between(0, 2), Between(6, 8));
      if (side < 0 && random_() % 2 == 0) {
        double& moved =
            d.x == 0 ? ring[random_() % ring.size()].x : ring[random_() % ring.size()].y;
        moved = std::nextafter(moved, random_() % 2 == 0 ? 4.0 : -1.0);
      }
      ring.push_back(At(At(p, d, 4), normal, side));
      c.outlines.push_back({ring});
    }
    return c;
  }

  PositionCase ParallelStrips() {
    const Position p = Origin();
    const Position d{Steps(-224, 224), Steps(16, 224)};
    const Position across{-d.y / 16, d.x / 16};
    PositionCase c{kExtent, {}};
    double offset = 0;
    for (int strip = 0; strip < 3; ++strip) {
      const double next = offset + static_cast<double>(Between(1, 4));
      const Position near = At(p, across, offset), far = At(p, across, next);
      c.outlines.push_back({{near, At(near, d, 8), At(far, d, 8), far}});
      offset = next + static_cast<double>(Between(0, 1));  // side by side, or a gap
    }
    return c;
  }

  PositionCase Fan() {
    const Position centre = Origin();
    PositionCase c{kExtent, {{}, {}}};
    for (int k = 0; k < 6; ++k) {
      const Position d{Steps(-256, 256), Steps(-256, 256)};
      const Position side{Steps(-512, 512), Steps(-512, 512)};
      // Through the centre, or from it.
      const Position from = random_() % 2 == 0 ? centre : At(centre, d, -1);
      c.outlines[k % 2].push_back({from, At(centre, d, 2), At(centre, side, 1)});
    }
    return c;
  }

  std::mt19937_64 random_;
};

class RealCrowdedCells : public testing::TestWithParam<CrowdedCells> {};

TEST_P(RealCrowdedCells, AgreeWithTheRationalModel) {
  Crowded crowded(GetParam().seed);
  for (int k = 0; k < 60; ++k) {
    CheckAgainstModel(crowded.Make(GetParam().crowd), 8);
    if (testing::Test::HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RealCrowdedCells,
                         testing::Values(CrowdedCells{"ColumnBorder", Crowd::kColumnBorder, 11},
                                         CrowdedCells{"RowBorder", Crowd::kRowBorder, 12},
                                         CrowdedCells{"SlantBorder", Crowd::kSlantBorder, 13},
                                         CrowdedCells{"ParallelStrips", Crowd::kParallelStrips, 14},
                                         CrowdedCells{"FanThroughOnePoint",
                                                      Crowd::kFanThroughOnePoint, 15}));

// Integer outlines keep their cells: under the grid's own extent, and under
// extents that map their vertices exactly (scaled by powers of two, moved,
// reversed), the build of positions gives the integer builds' codes, bit for
// bit, in every mode.
TEST(RealCover, ExactImagesOfIntegerOutlinesGiveTheIntegerCovers) {
  struct Image {
    double scale;
    double shift;
    bool reversed;
  };
  const Image images[] = {{1, 0, false}, {0.25, -3, false}, {1024, 7, true}, {0x1p-600, 0, true}};
  std::mt19937_64 random(99);
  for (int k = 0; k < 300; ++k) {
    const int64_t ndiv = 1 + static_cast<int64_t>(random() % 40);
    const std::vector<model::Rings> rings = model::RandomOutlines(random, ndiv);
    const Image& image = images[k % std::size(images)];
    std::vector<PositionRings> moved;
    for (const model::Rings& outline : rings) {
      PositionRings& out = moved.emplace_back();
      for (const model::Ring& ring : outline) {
        model::PositionRing& positions = out.emplace_back();
        for (const Vertex& v : ring) {
          const double x = static_cast<double>(v.j) * image.scale + image.shift;
          const double y = static_cast<double>(v.i) * image.scale * (image.reversed ? -1 : 1);
          positions.push_back({x, y});
        }
      }
    }
    const double n = static_cast<double>(ndiv) * image.scale;
    const Extent extent{image.shift, 0, n + image.shift, image.reversed ? -n : n};
    for (const ContainmentMode mode :
         {ContainmentMode::kScan, ContainmentMode::kCentre, ContainmentMode::kOverlap,
          ContainmentMode::kInside, ContainmentMode::kBoundary}) {
      ASSERT_EQ(model::BuildCover(PositionCase{extent, moved}, mode, ndiv),
                model::BuildCover(rings, mode, ndiv))
          << "mode " << static_cast<int>(mode) << ", " << model::Describe(rings, ndiv);
    }
  }
}

TEST(RealCover, RefusesWhatIsNotAFiniteNumber) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const PositionRings square = {{{1, 1}, {1, 3}, {3, 3}, {3, 1}}};
  struct Refusal {
    const char* name;
    Extent extent;
    PositionRings outline;
    const char* message;
  };
  const Refusal refusals[] = {
      {"nan position", {0, 0, 4, 4}, {{{1, 1}, {kNan, 3}, {3, 3}}}, "is not a finite number"},
      {"infinite position", {0, 0, 4, 4}, {{{1, 1}, {2, -kInf}, {3, 3}}}, "is not a finite number"},
      {"zero width", {2, 0, 2, 4}, square, "has zero width"},
      {"zero height", {0, 1, 4, 1}, square, "has zero height"},
      {"infinite extent", {0, 0, kInf, 4}, square, "not a finite number"},
      {"nan extent", {kNan, 0, 4, 4}, square, "not a finite number"},
  };
  for (const Refusal& r : refusals) {
    CoverOptions options;
    options.grid = Grid(4);
    options.extent = r.extent;
    Cover cover;
    try {
      MakeCover(model::OutlinesOfPositions({r.outline}), options, cover);
      ADD_FAILURE() << r.name << ": not refused";
    } catch (const CoverError& error) {
      EXPECT_NE(std::string(error.what()).find(r.message), std::string::npos)
          << r.name << ": " << error.what();
    }
  }
}

// Without an extent, positions are grid units.
TEST(RealCover, PositionsWithoutAnExtentAreGridUnits) {
  Outline outline;
  const Position ring[] = {{0.5, 0.5}, {2.5, 0.5}, {2.5, 2.5}, {0.5, 2.5}};
  outline.AddRing(ring);
  CoverOptions options;
  options.grid = Grid(4);
  options.mode = ContainmentMode::kOverlap;
  Cover cover;
  MakeCover({&outline, 1}, options, cover);
  UnitCells expected;
  for (int64_t i = 0; i < 3; ++i) {
    for (int64_t j = 0; j < 3; ++j) expected.insert({i, j});
  }
  EXPECT_EQ(UnitsOf(cover), expected);
}

}  // namespace
}  // namespace tessary
