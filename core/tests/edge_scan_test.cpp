// The edge scanner against the plain crossing model: every row's active
// edges, read one row at a time or a steady stretch at a time, must cross
// the row at the model's columns, in ascending order.
#include "region/edge_scan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <span>
#include <vector>

#include "scan_model.h"
#include "shapes.h"

namespace tessary {
namespace {

// The active edges' columns, which the columns kept beside them must equal.
std::vector<int64_t> Columns(const EdgeScan& scan) {
  std::vector<int64_t> columns;
  for (const EdgeState* edge : scan.Active()) columns.push_back(edge->j);
  const std::span<const int32_t> kept = scan.ActiveColumns();
  EXPECT_EQ(std::vector<int64_t>(kept.begin(), kept.end()), columns);
  return columns;
}

// Scans the outline and checks each row against the model; with
// `stretches`, rows whose crossings stay are taken together.
void ExpectModelCrossings(const std::vector<Point>& points, bool stretches) {
  const std::vector<model::RowCrossings> rows = model::Crossings(points);
  std::vector<std::byte> buffer(EdgeScan::BufferBytes(static_cast<int32_t>(points.size())));
  EdgeScan scan;
  int32_t min_i = 0, max_i = 0;
  scan.BuildGET(points.data(), static_cast<int32_t>(points.size()), buffer.data(), min_i, max_i);
  std::size_t next_row = 0;
  for (int64_t row = max_i; !scan.Finished();) {
    scan.MoveJSortedToAET(static_cast<int32_t>(row));
    const int64_t steady = stretches ? scan.SteadyRows(static_cast<int32_t>(row)) : 1;
    for (int64_t k = 0; k < steady; ++k, ++next_row) {
      ASSERT_LT(next_row, rows.size());
      ASSERT_EQ(rows[next_row].row, row - k);
      ASSERT_EQ(Columns(scan), rows[next_row].columns) << "row " << row - k;
    }
    scan.AdvanceRows(steady);
    row -= steady;
  }
  EXPECT_EQ(next_row, rows.size());
}

TEST(EdgeScan, RandomOutlinesCrossAtTheModelsColumns) {
  std::mt19937 rng(5150);
  for (int n = 0; n < 300; ++n) {
    SCOPED_TRACE(n);
    const int32_t ndiv = 2 + static_cast<int32_t>(rng() % 300);
    std::vector<Point> points(1 + rng() % 40);
    for (Point& p : points) {
      p = {static_cast<int32_t>(rng() % ndiv) - ndiv / 4,
           static_cast<int32_t>(rng() % (2 * ndiv)) - ndiv / 2};
    }
    ExpectModelCrossings(points, n % 2 == 0);
  }
}

TEST(EdgeScan, ShapeFamiliesCrossAtTheModelsColumns) {
  const std::vector<std::vector<Point>> outlines = {
      shapes::Comb(512, 60),  shapes::Zigzag(512, 40), shapes::Star(512, 30),
      shapes::WholeGrid(512), shapes::Ring(512, 80),   shapes::Random(512, 400, 7),
      shapes::Demo(4, -100)};
  for (std::size_t k = 0; k < outlines.size(); ++k) {
    SCOPED_TRACE(k);
    ExpectModelCrossings(outlines[k], false);
    ExpectModelCrossings(outlines[k], true);
  }
}

TEST(EdgeScan, SteadyRowsStopWhereAnEdgeJoinsOrEnds) {
  // Two vertical edges from row 10 to row 0; a second square joins at row 6.
  const std::vector<Point> points{{10, 0}, {10, 4}, {0, 4},  {0, 6},  {6, 6},
                                  {6, 8},  {2, 8},  {2, 10}, {0, 10}, {0, 0}};
  std::vector<std::byte> buffer(EdgeScan::BufferBytes(static_cast<int32_t>(points.size())));
  EdgeScan scan;
  int32_t min_i = 0, max_i = 0;
  scan.BuildGET(points.data(), static_cast<int32_t>(points.size()), buffer.data(), min_i, max_i);
  scan.MoveJSortedToAET(10);
  EXPECT_EQ(scan.SteadyRows(10), 4);  // rows 10 .. 7; row 6 gets the new edges
  scan.AdvanceRows(4);
  scan.MoveJSortedToAET(6);
  EXPECT_EQ(Columns(scan), (std::vector<int64_t>{0, 4, 6, 8}));
  EXPECT_EQ(scan.SteadyRows(6), 4);  // rows 6 .. 3; the edge at column 8 ends at row 2
}

}  // namespace
}  // namespace tessary
