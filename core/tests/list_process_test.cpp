// The region engine against the plain model of the list process it must
// reproduce (ListProcess): the list must match node for node after a
// finished build and after an abort at every row.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "demo_outline.h"
#include "qcreg.h"
#include "scan_model.h"

namespace tessary {
namespace {

int abort_at_call = -1;
int calls = 0;

int16_t AbortAtChosenCall(int16_t) { return ++calls == abort_at_call ? 1 : 0; }

std::vector<std::string> BuildCodes(std::vector<Point>& points, int32_t ndiv, int abort_at,
                                    int16_t* aborted = nullptr) {
  calls = 0;
  abort_at_call = abort_at;
  SetRegionYieldFunc(AbortAtChosenCall);
  PointListHeader header{static_cast<int16_t>(points.size()), ndiv, points.data()};
  Region reg(header);
  SetRegionYieldFunc(DefaultRegionYieldFunc);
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

TEST(ListProcess, DemoOutlineMatchesAtEveryRow) {
  ExpectSameListAtEveryRow(ScaledDemo(1), 128);
}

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

}  // namespace
}  // namespace tessary
