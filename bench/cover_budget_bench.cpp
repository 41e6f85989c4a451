// Cell budget benchmark.
//
// For the overlap cover of shapes of the suite (shape_suite.h) and budgets of
// 8, 32 and 128 cells, compares BudgetCells, the exact optimum, with a
// greedy coarsening that merges the cheapest sibling group first: of the
// parents all of whose cells in the cover are their own children, the one
// whose merge adds the fewest unit cells (the first in code order of equal
// ones), until the budget holds. Prints per shape and budget the codes, the
// unit cells each adds, the greedy's excess over the optimum, and the median
// time of each; beside them, the area BudgetRanges adds for the same number
// of ranges and its time. Every result must hold the cover and keep its
// budget, and the optimum must add no more than the greedy; a failed check
// exits with status 1, bad arguments with 2.
//
// Build and run: cmake --build build-bench --target tessary_cover_budget_bench
// (Release), then build-bench/bench/tessary_cover_budget_bench [SHAPE...],
// SHAPE a name of the suite, e.g. "star 1000" (a default few when none is
// named).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <queue>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "shape_suite.h"
#include "tessary/cover.h"
#include "tessary/cover_algebra.h"
#include "tessary/cover_budget.h"

namespace {

using tessary::CellCode;
using tessary::Cover;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;
constexpr uint64_t kBudgets[] = {8, 32, 128};
const char* const kDefaultShapes[] = {"demo x64", "random 10000", "star 1000"};

double MedianSeconds(const std::function<void()>& step) {
  std::vector<double> times;
  for (int run = 0; run < kRuns; ++run) {
    const Clock::time_point start = Clock::now();
    step();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[kRuns / 2];
}

uint64_t AreaOf(CellCode code, int nquits) {
  return uint64_t{1} << (CellCode::kQuitBits * (nquits - code.Level()));
}

// The greedy coarsening: sibling groups, cheapest merge first.
class GreedyCoarsening {
 public:
  GreedyCoarsening(const Cover& cover, uint64_t max_cells)
      : nquits_(cover.grid.Quits()), cells_(cover.codes.begin(), cover.codes.end()) {
    for (const CellCode code : cover.codes) {
      if (code.Level() > 0) OfferGroup(code.Parent());
    }
    while (cells_.size() > max_cells && !groups_.empty()) {
      const CellCode parent = std::get<1>(groups_.top());
      groups_.pop();
      Merge(parent);
    }
  }

  Cover Result(tessary::Grid grid) const { return {grid, {cells_.begin(), cells_.end()}}; }

 private:
  using Group = std::tuple<uint64_t, CellCode>;  // unit cells a merge adds, the parent

  // Queues the group under `parent` once all its cells are its children.
  void OfferGroup(CellCode parent) {
    if (offered_.count(parent) != 0) return;
    uint64_t held = 0;
    for (auto cell = cells_.lower_bound(parent.RangeMin());
         cell != cells_.end() && *cell <= parent.RangeMax(); ++cell) {
      if (cell->Level() != parent.Level() + 1) return;
      held += AreaOf(*cell, nquits_);
    }
    offered_.insert(parent);
    groups_.push({AreaOf(parent, nquits_) - held, parent});
  }

  void Merge(CellCode parent) {
    cells_.erase(cells_.lower_bound(parent.RangeMin()), cells_.upper_bound(parent.RangeMax()));
    cells_.insert(parent);
    if (parent.Level() > 0) OfferGroup(parent.Parent());
  }

  int nquits_;
  std::set<CellCode> cells_;
  std::set<CellCode> offered_;
  std::priority_queue<Group, std::vector<Group>, std::greater<Group>> groups_;
};

bool Holds(const Cover& result, const Cover& cover) {
  return tessary::Combine(tessary::SetOperation::kDifference, cover, result).codes.empty();
}

bool RunShape(const tessary::bench::Shape& shape) {
  std::vector<tessary::Vertex> ring;
  for (const Point point : shape.points) ring.push_back({point.i, point.j});
  tessary::Outline outline;
  outline.AddRing(ring);
  tessary::CoverOptions options;
  options.grid = tessary::Grid(shape.ndiv);
  options.mode = tessary::ContainmentMode::kOverlap;
  Cover cover;
  tessary::MakeCover({&outline, 1}, options, cover);
  const uint64_t area = tessary::CoverArea(cover);
  bool ok = true;
  for (const uint64_t budget : kBudgets) {
    Cover optimum, greedy, ranges;
    const double optimum_seconds =
        MedianSeconds([&] { optimum = tessary::BudgetCells(cover, budget); });
    const double greedy_seconds =
        MedianSeconds([&] { greedy = GreedyCoarsening(cover, budget).Result(cover.grid); });
    const double ranges_seconds =
        MedianSeconds([&] { ranges = tessary::BudgetRanges(cover, budget); });
    const uint64_t optimum_added = tessary::CoverArea(optimum) - area;
    const uint64_t greedy_added = tessary::CoverArea(greedy) - area;
    const uint64_t ranges_added = tessary::CoverArea(ranges) - area;
    std::printf("%-16s %9zu %5llu %16llu %16llu %8.3f %9.2f %9.2f %16llu %9.2f\n",
                shape.name.c_str(), cover.codes.size(), static_cast<unsigned long long>(budget),
                static_cast<unsigned long long>(optimum_added),
                static_cast<unsigned long long>(greedy_added),
                optimum_added == 0
                    ? 1.0
                    : static_cast<double>(greedy_added) / static_cast<double>(optimum_added),
                optimum_seconds * 1e3, greedy_seconds * 1e3,
                static_cast<unsigned long long>(ranges_added), ranges_seconds * 1e3);
    const bool checked = optimum.codes.size() <= budget && greedy.codes.size() <= budget &&
                         tessary::RangeCount(ranges) <= budget && Holds(optimum, cover) &&
                         Holds(greedy, cover) && Holds(ranges, cover) &&
                         optimum_added <= greedy_added;
    if (!checked)
      std::printf("FAIL: %s at %llu\n", shape.name.c_str(),
                  static_cast<unsigned long long>(budget));
    ok &= checked;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> names(argv + 1, argv + argc);
  if (names.empty()) names.assign(std::begin(kDefaultShapes), std::end(kDefaultShapes));
  const std::vector<tessary::bench::Shape> suite = tessary::bench::ShapeSuite();
  std::printf("%-16s %9s %5s %16s %16s %8s %9s %9s %16s %9s\n", "shape", "codes", "K",
              "optimum added", "greedy added", "greedy/", "opt ms", "greedy ms", "ranges added",
              "ranges ms");
  bool ok = true;
  for (const std::string& name : names) {
    const auto shape =
        std::find_if(suite.begin(), suite.end(),
                     [&name](const tessary::bench::Shape& s) { return s.name == name; });
    if (shape == suite.end()) {
      std::fprintf(stderr, "no shape \"%s\" in the suite\n", name.c_str());
      return 2;
    }
    ok &= RunShape(*shape);
  }
  return ok ? 0 : 1;
}
