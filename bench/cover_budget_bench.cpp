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
// Then, where the benchmark is built with S2 (Debian's libs2-dev), S2's
// region coverer with max_cells K on the same shape (s2_peer.h), the grid
// placed on a deep cell of one face of S2's cube and on the whole face: how
// far S2's geodesic edges stray from the shape's, uncut and cut into the
// pieces that S2 is given (each within a hundredth of a unit cell), the
// cells S2 gives, the unit cells it adds beyond the overlap cover and those
// of the cover it misses, counted on the grid, the area of its cells beyond
// the grid (where a shape crosses the grid's border), and its median time, the
// polygon built and covered (the optimum's time does not count the overlap
// cover's build, printed beside it). Where S2's cover holds the overlap
// cover in at most K cells, the optimum must add no more than it does.
//
// Build and run: bench/run_budget [SHAPE...], or cmake --build build-bench
// --target tessary_cover_budget_bench (Release), then
// build-bench/bench/tessary_cover_budget_bench [SHAPE...], SHAPE a name of
// the suite, e.g. "star 1000" (a default few when none is named).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "s2_peer.h"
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

// a / b to three places; 1 when they are equal, both 0 too.
std::string Ratio(uint64_t a, uint64_t b) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f",
                a == b ? 1.0 : static_cast<double>(a) / static_cast<double>(b));
  return text;
}

// The unit cells of `result` outside `cover`.
uint64_t AddedArea(const Cover& result, const Cover& cover) {
  return tessary::CoverArea(tessary::Combine(tessary::SetOperation::kDifference, result, cover));
}

bool Holds(const Cover& result, const Cover& cover) { return AddedArea(cover, result) == 0; }

// The largest stray, in grid units, of an edge that S2 is given from the
// straight edge of the shape (s2_peer.h): well within a unit cell.
constexpr double kMaxStray = 0.01;

// S2's lines of the shape at one placement, one per budget, and whether the
// optimum adds no more than S2 wherever S2's cover holds the overlap cover
// in the budget.
bool CompareWithS2(const tessary::bench::Shape& shape, const char* where,
                   const tessary::bench::S2Placement& placement, const Cover& cover,
                   const std::vector<uint64_t>& optimum_added) {
  const double edge_stray = tessary::bench::S2RingOf(shape, placement, 0).stray;
  const tessary::bench::S2Ring ring = tessary::bench::S2RingOf(shape, placement, kMaxStray);
  bool ok = true;
  for (std::size_t k = 0; k < std::size(kBudgets); ++k) {
    const uint64_t budget = kBudgets[k];
    std::optional<tessary::bench::S2Covering> s2;
    const double seconds = MedianSeconds([&] {
      s2 = tessary::bench::S2Cover(ring, shape.ndiv, placement, static_cast<int>(budget));
    });
    std::printf("%-16s %-5s %5d %9.2g %8zu %8.2g %5llu ", shape.name.c_str(), where,
                placement.level, edge_stray, ring.points.size(), ring.stray,
                static_cast<unsigned long long>(budget));
    if (!s2->invalid.empty()) {
      std::printf("not compared, not a valid S2 loop: %s\n", s2->invalid.c_str());
      continue;
    }
    const Cover s2_cover = tessary::Normalized(cover.grid, s2->codes);
    const uint64_t added = AddedArea(s2_cover, cover);
    const uint64_t missed = AddedArea(cover, s2_cover);
    const bool comparable = missed == 0 && s2->cells <= budget;
    std::printf("%8zu %16llu %12llu %16llu %7s %8.2f\n", s2->cells,
                static_cast<unsigned long long>(added), static_cast<unsigned long long>(missed),
                static_cast<unsigned long long>(s2->outside_area),
                comparable ? Ratio(added, optimum_added[k]).c_str() : "-", seconds * 1e3);
    if (comparable && optimum_added[k] > added) {
      std::printf("FAIL: %s at %llu: the optimum adds more than S2\n", shape.name.c_str(),
                  static_cast<unsigned long long>(budget));
      ok = false;
    }
  }
  return ok;
}

// A shape's overlap cover and the area the optimum adds to it at each budget.
struct ShapeRun {
  const tessary::bench::Shape* shape;
  Cover cover;
  std::vector<uint64_t> optimum_added;
};

// The optimum's, the greedy's and the ranges' lines of the shape, and its
// run for the comparison with S2.
bool RunShape(const tessary::bench::Shape& shape, ShapeRun& run) {
  std::vector<tessary::Vertex> ring;
  for (const Point point : shape.points) ring.push_back({point.i, point.j});
  tessary::Outline outline;
  outline.AddRing(ring);
  tessary::CoverOptions options;
  options.grid = tessary::Grid(shape.ndiv);
  options.mode = tessary::ContainmentMode::kOverlap;
  run.shape = &shape;
  Cover& cover = run.cover;
  const double cover_seconds = MedianSeconds([&] {
    tessary::MakeCover({&outline, 1}, options, cover);
  });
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
    run.optimum_added.push_back(tessary::CoverArea(optimum) - area);
    const uint64_t greedy_added = tessary::CoverArea(greedy) - area;
    const uint64_t ranges_added = tessary::CoverArea(ranges) - area;
    std::printf(
        "%-16s %9zu %8.2f %5llu %16llu %16llu %8.3f %9.2f %9.2f %16llu %9.2f\n", shape.name.c_str(),
        cover.codes.size(), cover_seconds * 1e3, static_cast<unsigned long long>(budget),
        static_cast<unsigned long long>(run.optimum_added.back()),
        static_cast<unsigned long long>(greedy_added),
        run.optimum_added.back() == 0
            ? 1.0
            : static_cast<double>(greedy_added) / static_cast<double>(run.optimum_added.back()),
        optimum_seconds * 1e3, greedy_seconds * 1e3, static_cast<unsigned long long>(ranges_added),
        ranges_seconds * 1e3);
    const bool checked = optimum.codes.size() <= budget && greedy.codes.size() <= budget &&
                         tessary::RangeCount(ranges) <= budget && Holds(optimum, cover) &&
                         Holds(greedy, cover) && Holds(ranges, cover) &&
                         run.optimum_added.back() <= greedy_added;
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
  std::printf("%-16s %9s %8s %5s %16s %16s %8s %9s %9s %16s %9s\n", "shape", "codes", "cover ms",
              "K", "optimum added", "greedy added", "greedy/", "opt ms", "greedy ms",
              "ranges added", "ranges ms");
  bool ok = true;
  std::vector<ShapeRun> runs(names.size());
  for (const std::string& name : names) {
    const auto shape =
        std::find_if(suite.begin(), suite.end(),
                     [&name](const tessary::bench::Shape& s) { return s.name == name; });
    if (shape == suite.end()) {
      std::fprintf(stderr, "no shape \"%s\" in the suite\n", name.c_str());
      return 2;
    }
    ok &= RunShape(*shape, runs[&name - names.data()]);
  }
  if (!tessary::bench::S2Available()) {
    std::printf("\nS2's region coverer: not compared, built without S2 (libs2-dev)\n");
    return ok ? 0 : 1;
  }
  std::printf(
      "\nS2's region coverer, max_cells K; strays in grid units (the edges', and the "
      "pieces' S2 is given); added and missed: the grid's unit cells beyond and of the "
      "overlap cover; outside: those of the grid's size that S2's cells hold beyond "
      "the grid\n");
  std::printf("%-16s %-5s %5s %9s %8s %8s %5s %8s %16s %12s %16s %7s %8s\n", "shape", "place",
              "level", "edges", "vertices", "pieces", "K", "S2 cells", "S2 added", "S2 missed",
              "outside", "S2/opt", "S2 ms");
  for (const ShapeRun& run : runs) {
    ok &= CompareWithS2(*run.shape, "deep", tessary::bench::DeepPlacement(run.shape->ndiv),
                        run.cover, run.optimum_added);
    ok &=
        CompareWithS2(*run.shape, "face", tessary::bench::kWholeFace, run.cover, run.optimum_added);
  }
  return ok ? 0 : 1;
}
