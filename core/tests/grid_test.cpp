/*
 * Checks the validity and equality of grids and the quadtree each one reports. A table pairs
 * division counts with the expected quits and side, the side being two to the power of the quits,
 * and one parameterised test runs over it. Plain tests cover counts outside the valid range and
 * comparison.
 */
#include "tessary/grid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace tessary {
namespace grid_test {

struct GridCase {
  int64_t divisions;
  int quits;
  int64_t side;
};

void PrintTo(const GridCase& c, std::ostream* os) { *os << "divisions " << c.divisions; }

class GridOf : public testing::TestWithParam<GridCase> {};

TEST_P(GridOf, HasTheQuitsAndSideOfTheSmallestQuadtreeHoldingIt) {
  const Grid grid(GetParam().divisions);
  EXPECT_TRUE(grid.IsValid());
  EXPECT_EQ(grid.Divisions(), GetParam().divisions);
  EXPECT_EQ(grid.Quits(), GetParam().quits);
  EXPECT_EQ(grid.Side(), GetParam().side);
  EXPECT_EQ(Grid::QuitsFor(GetParam().divisions), GetParam().quits);
  // Going back from the quits yields the full side, not the original count: 100 divisions need 7
  // quits, and OfQuits(7) has 128.
  EXPECT_EQ(Grid::OfQuits(grid.Quits()).Divisions(), GetParam().side);
}

// Counts on and beside a power of two pin the rounding up: 128 stays at 7 quits, 129 needs 8.
INSTANTIATE_TEST_SUITE_P(Cases, GridOf,
                         testing::Values(GridCase{1, 0, 1}, GridCase{2, 1, 2}, GridCase{3, 2, 4},
                                         GridCase{100, 7, 128}, GridCase{128, 7, 128},
                                         GridCase{129, 8, 256}, GridCase{16384, 14, 16384},
                                         GridCase{kMaxDivisions - 1, 30, kMaxDivisions},
                                         GridCase{kMaxDivisions, 30, kMaxDivisions}),
                         [](const testing::TestParamInfo<GridCase>& info) {
                           return "Divisions" + std::to_string(info.param.divisions);
                         });

TEST(Grid, IsValidFromOneToTheLargestGrid) {
  for (const int64_t divisions : {int64_t{0}, int64_t{-1}, kMaxDivisions + 1}) {
    EXPECT_FALSE(Grid(divisions).IsValid()) << divisions;
  }
  EXPECT_FALSE(Grid().IsValid());
}

TEST(Grid, IsTheSameGridWhenItsDivisionsAre) {
  EXPECT_EQ(Grid(100), Grid(100));
  EXPECT_NE(Grid(100), Grid(128));  // one quadtree, two grids
}

}  // namespace grid_test
}  // namespace tessary
