// The region engine against the plain model of the list process it must
// reproduce (ListProcess): the list must match node for node after a
// finished build and after an abort at every row.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "scan_model.h"
#include "shapes.h"
#include "tessary/demo_outline.h"
#include "tessary/qcreg.h"

namespace tessary {
namespace {

int abort_at_call = -1;
int calls = 0;

int16_t AbortAtChosenCall(int16_t) { return ++calls == abort_at_call ? 1 : 0; }

// Rows outside the grid wrap onto rows scanned before, whose cells may have
// merged already; a wrapped cell then lands inside a block of the list.
bool RowsStayInsideGrid(const std::vector<Point>& points, int nquits) {
  return std::all_of(points.begin(), points.end(), [&](const Point& p) {
    return p.i >= 0 && int64_t{p.i} < (int64_t{1} << nquits);
  });
}

std::vector<std::string> BuildCodes(std::vector<Point>& points, int32_t ndiv, int abort_at,
                                    int16_t* aborted = nullptr) {
  calls = 0;
  abort_at_call = abort_at;
  SetRegionYieldFunc(AbortAtChosenCall);
  PointListHeader header{static_cast<int16_t>(points.size()), ndiv, points.data()};
  Region reg(header);
  SetRegionYieldFunc(DefaultRegionYieldFunc);
  if (RowsStayInsideGrid(points, reg.MaxQuits())) {
    EXPECT_TRUE(tessary::IsNormalizedRegion(reg));
  }
  if (aborted != nullptr) *aborted = reg.aborted;
  return model::ListCodes(reg);
}

void ExpectSameListAtEveryRow(std::vector<Point> points, int32_t ndiv) {
  Region probe;
  probe.ndiv = ndiv;
  model::ListProcess process(probe.MaxQuits());
  process.Run(points);
  const auto& snapshots = process.snapshots();
  for (size_t k = 0; k < snapshots.size(); ++k) {
    int16_t aborted = 0;
    ASSERT_EQ(BuildCodes(points, ndiv, static_cast<int>(k + 1), &aborted), snapshots[k])
        << "abort after row " << k + 1;
    ASSERT_EQ(aborted, 1);
  }
  ASSERT_EQ(BuildCodes(points, ndiv, -1), process.list()) << "finished build";
}

std::vector<Point> ScaledDemo(int32_t factor) {
  std::vector<Point> points(demo_outline, demo_outline + demo_outline_length);
  for (Point& p : points) {
    p.i *= factor;
    p.j *= factor;
  }
  return points;
}

TEST(ListProcess, DemoOutlineMatchesAtEveryRow) { ExpectSameListAtEveryRow(ScaledDemo(1), 128); }

TEST(ListProcess, ScaledDemoOutlineMatchesAtEveryRow) {
  ExpectSameListAtEveryRow(ScaledDemo(4), 512);
}

TEST(ListProcess, RandomOutlinesMatchAtEveryRow) {
  std::mt19937 rng(424242);
  for (int n = 0; n < 150; ++n) {
    SCOPED_TRACE(n);
    const int32_t ndiv = 2 + static_cast<int32_t>(rng() % 200);
    std::vector<Point> points(2 + rng() % 14);
    for (Point& p : points) {
      p.i = static_cast<int32_t>(rng() % ndiv);
      p.j = static_cast<int32_t>(rng() % (ndiv + 1));
    }
    ExpectSameListAtEveryRow(points, ndiv);
  }
}

// Rows outside the grid wrap onto other rows; such outlines take the
// cell-by-cell path and must still follow the process.
TEST(ListProcess, OutlinesLeavingTheGridMatchAtEveryRow) {
  std::mt19937 rng(99);
  for (int n = 0; n < 60; ++n) {
    SCOPED_TRACE(n);
    const int32_t ndiv = 2 + static_cast<int32_t>(rng() % 30);
    std::vector<Point> points(2 + rng() % 8);
    for (Point& p : points) {
      p.i = static_cast<int32_t>(rng() % (3 * ndiv)) - ndiv;
      p.j = static_cast<int32_t>(rng() % (3 * ndiv)) - ndiv;
    }
    ExpectSameListAtEveryRow(points, ndiv);
  }
}

// The hook's percentages for a build of `rows` rows, as the build computes
// them after each row.
std::vector<int16_t> ExpectedPercentages(const std::vector<Point>& points, int64_t rows) {
  const auto [low, high] = std::minmax_element(
      points.begin(), points.end(), [](const Point& a, const Point& b) { return a.i < b.i; });
  const double span = double(high->i) - double(low->i);
  std::vector<int16_t> percentages;
  for (int64_t k = 1; k <= rows; ++k) {
    percentages.push_back(static_cast<int16_t>(100.0 * double(k) / span));
  }
  return percentages;
}

std::vector<int16_t> hook_values;
int64_t abort_at_row = -1;

int16_t RecordingHook(int16_t pct_complete) {
  hook_values.push_back(pct_complete);
  return static_cast<int64_t>(hook_values.size()) == abort_at_row ? 1 : 0;
}

struct FamilyCase {
  const char* name;
  std::vector<Point> points;
  int32_t ndiv;
};

void PrintTo(const FamilyCase& c, std::ostream* out) { *out << c.name; }

class ShapeFamilyTest : public ::testing::TestWithParam<FamilyCase> {
 protected:
  void TearDown() override { SetRegionYieldFunc(DefaultRegionYieldFunc); }
};

// Builds the case with the hook aborting after `abort_at` rows (never when
// negative) and compares everything the caller sees with the process.
void ExpectBuildFollowsProcess(const FamilyCase& c, const model::ListProcess& process,
                               int64_t abort_at) {
  const int64_t rows = static_cast<int64_t>(process.snapshots().size());
  const bool aborts = abort_at > 0;
  std::vector<Point> points = c.points;
  PointListHeader header{static_cast<int16_t>(points.size()), c.ndiv, points.data()};
  hook_values.clear();
  abort_at_row = abort_at;
  SetRegionYieldFunc(RecordingHook);
  Region reg(header);
  const std::vector<std::string>& expected =
      aborts ? process.snapshots()[static_cast<size_t>(abort_at - 1)] : process.list();
  EXPECT_EQ(model::ListCodes(reg), expected);
  EXPECT_EQ(reg.aborted, aborts ? 1 : 0);
  EXPECT_EQ(reg.NumQC(), aborts ? 0 : static_cast<int32_t>(expected.size()));
  std::vector<int16_t> percentages = ExpectedPercentages(c.points, rows);
  if (aborts) percentages.resize(static_cast<size_t>(abort_at));
  EXPECT_EQ(hook_values, percentages);
}

// Every family against the list process: the finished build, and aborts
// after the first row, the last row and seeded random rows.
TEST_P(ShapeFamilyTest, BuildFollowsTheListProcess) {
  const FamilyCase& c = GetParam();
  Region probe;
  probe.ndiv = c.ndiv;
  model::ListProcess process(probe.MaxQuits());
  process.Run(c.points);
  const int64_t rows = static_cast<int64_t>(process.snapshots().size());
  ASSERT_GT(rows, 0);
  constexpr int kRandomAborts = 12;
  std::mt19937 rng(static_cast<uint32_t>(rows * 7919 + c.ndiv));
  std::vector<int64_t> abort_rows{1, rows};
  for (int n = 0; n < kRandomAborts; ++n)
    abort_rows.push_back(1 + static_cast<int64_t>(rng() % rows));
  for (int64_t abort_at : abort_rows) {
    SCOPED_TRACE(abort_at);
    ExpectBuildFollowsProcess(c, process, abort_at);
  }
  ExpectBuildFollowsProcess(c, process, -1);
}

std::vector<Point> ShiftedColumns(std::vector<Point> points, int32_t shift) {
  for (Point& p : points) p.j += shift;
  return points;
}

std::vector<Point> ShiftedRows(std::vector<Point> points, int32_t shift) {
  for (Point& p : points) p.i += shift;
  return points;
}

INSTANTIATE_TEST_SUITE_P(
    Families, ShapeFamilyTest,
    ::testing::Values(
        FamilyCase{"Demo", shapes::Demo(2), 256},
        FamilyCase{"DemoWrappedUp", shapes::Demo(2, -100), 256},
        FamilyCase{"DemoWrappedDown", shapes::Demo(2, 100), 256},
        FamilyCase{"Circle", shapes::Circle(256, 100), 256},
        FamilyCase{"CircleColumnsWrapped", ShiftedColumns(shapes::Circle(256, 60), -100), 256},
        FamilyCase{"Star", shapes::Star(256, 24), 256},
        FamilyCase{"Comb", shapes::Comb(256, 40), 256},
        FamilyCase{"Zigzag", shapes::Zigzag(256, 30), 256},
        FamilyCase{"Sliver", shapes::Sliver(512), 512},
        FamilyCase{"Random", shapes::Random(256, 60, 60), 256},
        FamilyCase{"RandomWrapped", ShiftedRows(shapes::Random(200, 40, 40), -120), 256},
        FamilyCase{"WholeGrid", shapes::WholeGrid(256), 256},
        FamilyCase{"WholeGridOfOddSide", shapes::WholeGrid(200), 200},
        FamilyCase{"WholeGridWrapped", ShiftedRows(shapes::WholeGrid(64), -32), 64},
        FamilyCase{"Diamond", shapes::Diamond(256), 256},
        FamilyCase{"Ring", shapes::Ring(256, 60), 256}),
    [](const ::testing::TestParamInfo<FamilyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessary
