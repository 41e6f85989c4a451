// The region engine against a plain model of the list process it must
// reproduce: every row's unit cells inserted into one sorted list, one
// merging pass whenever more than 100 columns were added since the last, and
// repeated passes at the end. The list must match node for node after a
// finished build and after an abort at every row.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tessary/demo_outline.h"
#include "tessary/qcreg.h"
#include "scan_model.h"

namespace {

class ListProcess {
 public:
  explicit ListProcess(int nquits) : nquits_(nquits) {}

  // Runs the whole process; snapshots()[k] is the list after k + 1 rows,
  // final() the list after the closing passes.
  void Run(const std::vector<Point>& outline) {
    const uint64_t side = uint64_t{1} << nquits_;
    int64_t columns = 0;
    for (const model::RowCrossings& row : model::Crossings(outline)) {
      for (size_t k = 0; k + 1 < row.columns.size(); k += 2) {
        const int64_t left = row.columns[k], right = row.columns[k + 1];
        int64_t first = std::min(left, right - 1), last = std::max(left, right - 1);
        last = std::min<int64_t>(last, first + static_cast<int64_t>(side) - 1);
        for (int64_t j = last; j >= first; --j) {
          Insert(model::Digits(static_cast<uint32_t>(static_cast<uint64_t>(row.row) % side),
                               static_cast<uint32_t>(static_cast<uint64_t>(j) % side), nquits_));
        }
        columns += std::abs(right - left);
      }
      if (columns > 100) {
        columns = 0;
        Pass();
      }
      snapshots_.push_back(list_);
    }
    while (Pass()) {
    }
  }

  const std::vector<std::vector<std::string>>& snapshots() const { return snapshots_; }
  const std::vector<std::string>& final() const { return list_; }

 private:
  void Insert(const std::string& code) {
    auto at = std::lower_bound(list_.begin(), list_.end(), code);
    if (at == list_.end() || *at != code) list_.insert(at, code);
  }

  static bool Siblings(const std::string& a, const std::string& b) {
    return !a.empty() && a.size() == b.size() && a != b &&
           a.compare(0, a.size() - 1, b, 0, b.size() - 1) == 0;
  }

  bool Pass() {
    bool changed = false;
    std::vector<std::string> out;
    for (size_t k = 0; k < list_.size(); ++k) {
      if (list_[k].size() >= 2 && k + 3 < list_.size() && Siblings(list_[k], list_[k + 1]) &&
          Siblings(list_[k + 1], list_[k + 2]) && Siblings(list_[k + 2], list_[k + 3])) {
        out.push_back(list_[k].substr(0, list_[k].size() - 1));
        k += 3;
        changed = true;
      } else {
        out.push_back(list_[k]);
      }
    }
    list_ = out;
    return changed;
  }

  int nquits_;
  std::vector<std::string> list_;
  std::vector<std::vector<std::string>> snapshots_;
};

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
  ListProcess process(probe.MaxQuits());
  process.Run(points);
  const auto& snapshots = process.snapshots();
  for (size_t k = 0; k < snapshots.size(); ++k) {
    int16_t aborted = 0;
    ASSERT_EQ(BuildCodes(points, ndiv, static_cast<int>(k + 1), &aborted), snapshots[k])
        << "abort after row " << k + 1;
    ASSERT_EQ(aborted, 1);
  }
  ASSERT_EQ(BuildCodes(points, ndiv, -1), process.final()) << "finished build";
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
