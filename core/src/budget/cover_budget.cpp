/*
 * Shrinks a normal-form cover to a budget of cells or of ranges, and puts that step into a stream
 * of features. When the budget already suffices, the budget functions hand back an equivalent
 * cover; otherwise BudgetCells leaves the choice to CheapestCoarsening, BudgetRanges fills the
 * smallest gaps between runs, and BudgetInterior drops the smallest codes. BudgetSink gathers a
 * feature's codes until FinishFeature, since the choice depends on all of them, and
 * BudgetThenLevels builds sinks that run the budget ahead of the levels.
 */
#include "tessary/cover_budget.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "budget/cell_budget.h"
#include "tessary/cover_algebra.h"
#include "tessary/normal_form.h"

namespace tessary {
namespace {

using normal_form_internal::Run;
using normal_form_internal::RunOf;

// Covers of more codes need wider node indices than the cell budget keeps;
// below it, a budget smaller than the code count fits 32 bits.
constexpr std::size_t kMaxBudgetedCodes = std::size_t{1} << 31;

void CheckBudgetInput(const Cover& cover, uint64_t budget, const char* unit) {
  cover_internal::CheckGrid(cover.grid);
  if (budget == 0) throw CoverError(std::string("a budget of at least one ") + unit);
  if (!IsNormalized(cover)) {
    throw CoverError(
        "the cover is not in normal form (ascending, disjoint, no four siblings, none finer than "
        "the grid)");
  }
}

bool IsWholeQuadtree(const Cover& cover) {
  const int nquits = cover.grid.Quits();
  // Disjoint codes reach this sum only by filling the quadtree: with three quits, four quarters of
  // 16 cells make 64. A grid of no quits is left out because its one cell is the root code
  // already.
  return nquits > 0 && CoverArea(cover) == uint64_t{1} << (CellCode::kQuitBits * nquits);
}

// The cover itself as the fewest codes: its normal form, with the whole
// quadtree as the root code.
Cover FewestCodes(const Cover& cover) {
  if (IsWholeQuadtree(cover)) return {cover.grid, {CellCode::Root()}};
  return cover;
}

// The cover's maximal runs of unit positions.
std::vector<Run> RunsOf(const Cover& cover) {
  std::vector<Run> runs;
  for (const CellCode code : cover.codes) {
    const Run run = RunOf(code);
    // Ends are exclusive, so equal positions mean that the two runs touch; ascending order makes
    // the last run the only one to compare with.
    if (!runs.empty() && runs.back().end == run.begin) {
      runs.back().end = run.end;
    } else {
      runs.push_back(run);
    }
  }
  return runs;
}

// Which of the gaps between consecutive runs to fill: the `count`
// smallest, the earlier of two equal ones first.
std::vector<bool> SmallestGaps(const std::vector<Run>& runs, std::size_t count) {
  const std::size_t gaps = runs.size() - 1;
  const auto size = [&runs](std::size_t gap) { return runs[gap + 1].begin - runs[gap].end; };
  std::vector<std::size_t> order(gaps);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), order.end(),
                   [&size](std::size_t a, std::size_t b) {
                     // The index settles ties, so the choice does not depend on how nth_element
                     // treats equals: of gaps 7, 2, 2, 9 a count of 1 fills the second, not the
                     // third.
                     return size(a) != size(b) ? size(a) < size(b) : a < b;
                   });
  std::vector<bool> filled(gaps, false);
  for (std::size_t k = 0; k < count; ++k) filled[order[k]] = true;
  return filled;
}

}  // namespace

uint64_t CoverArea(const Cover& cover) {
  const int nquits = cover.grid.Quits();
  uint64_t area = 0;
  for (const CellCode code : cover.codes) {
    area += uint64_t{1} << (CellCode::kQuitBits * (nquits - code.Level()));
  }
  return area;
}

uint64_t RangeCount(const Cover& cover) {
  uint64_t ranges = 0;
  uint64_t previous_end = 0;
  for (const CellCode code : cover.codes) {
    const Run run = RunOf(code);
    // The first code needs its own test, since a run beginning at 0 equals the initial
    // previous_end.
    if (ranges == 0 || run.begin != previous_end) ++ranges;
    previous_end = run.end;
  }
  return ranges;
}

Cover BudgetCells(const Cover& cover, uint64_t max_cells) {
  CheckBudgetInput(cover, max_cells, "cell");
  // An empty cover also ends here, and whatever goes on meets CheapestCoarsening's demand for a
  // budget below the code count.
  if (max_cells >= cover.codes.size()) return FewestCodes(cover);
  if (cover.codes.size() >= kMaxBudgetedCodes) {
    throw CoverError("a cell budget below the code count of a cover of 2^31 codes or more");
  }
  return {cover.grid, budget_internal::CheapestCoarsening(cover.codes, cover.grid.Quits(),
                                                          static_cast<uint32_t>(max_cells))};
}

Cover BudgetRanges(const Cover& cover, uint64_t max_ranges) {
  CheckBudgetInput(cover, max_ranges, "range");
  const std::vector<Run> runs = RunsOf(cover);
  if (max_ranges >= runs.size()) return cover;
  // Each filled gap joins two runs into one, so this many leave exactly max_ranges: 5 runs and a
  // budget of 3 fill 2 gaps.
  const std::vector<bool> filled = SmallestGaps(runs, runs.size() - max_ranges);
  Cover result{cover.grid, {}};
  normal_form_internal::NormalFormWriter writer(std::back_inserter(result.codes), cover.grid);
  for (std::size_t k = 0; k < runs.size(); ++k) {
    writer.Put(runs[k]);
    if (k < filled.size() && filled[k]) writer.Put({runs[k].end, runs[k + 1].begin});
  }
  writer.Finish();
  return result;
}

Cover BudgetInterior(const Cover& interior, uint64_t max_cells) {
  CheckBudgetInput(interior, max_cells, "cell");
  if (max_cells >= interior.codes.size() || IsWholeQuadtree(interior)) {
    return FewestCodes(interior);
  }
  // The largest codes (the lowest levels), the earlier of two equal first.
  const std::vector<CellCode>& codes = interior.codes;
  std::vector<std::size_t> order(codes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto chosen_end = order.begin() + static_cast<std::ptrdiff_t>(max_cells);
  std::nth_element(order.begin(), chosen_end, order.end(), [&codes](std::size_t a, std::size_t b) {
    return codes[a].Level() != codes[b].Level() ? codes[a].Level() < codes[b].Level() : a < b;
  });
  // nth_element leaves the chosen indices in no set order; sorting them puts the codes back in
  // ascending order. Levels 3, 1, 2, 1 with a budget of 2 give indices 1 and 3.
  std::sort(order.begin(), chosen_end);
  Cover result{interior.grid, {}};
  result.codes.reserve(max_cells);
  for (auto index = order.begin(); index != chosen_end; ++index) {
    result.codes.push_back(codes[*index]);
  }
  return result;
}

// BudgetInterior only drops codes, so a cover that lies inside stays inside; filling gaps or
// coarsening adds cells, which suits an overlap cover.
ContainmentMode CoverBudget::Mode() const {
  return kind == Kind::kInterior ? ContainmentMode::kInside : ContainmentMode::kOverlap;
}

BudgetSink::BudgetSink(FeatureCoverSink& next, Grid grid, CoverBudget budget)
    : next_(next), budget_(budget) {
  cover_internal::CheckGrid(grid);
  if (budget.limit == 0) throw CoverError("a budget of at least one cell or range");
  gathered_.grid = grid;
}

// The feature number is not used: codes belong to one feature until FinishFeature clears them, and
// the first codes after that may bring a new flag.
void BudgetSink::Put(uint32_t, CellFlag flag, std::span<const CellCode> codes) {
  if (!gathered_.codes.empty() && flag != flag_) {
    throw CoverError("a budget takes the codes of one flag a feature");
  }
  flag_ = flag;
  gathered_.codes.insert(gathered_.codes.end(), codes.begin(), codes.end());
}

void BudgetSink::FinishFeature(uint32_t feature) {
  const Cover budgeted =
      budget_.kind == CoverBudget::Kind::kCells    ? BudgetCells(gathered_, budget_.limit)
      : budget_.kind == CoverBudget::Kind::kRanges ? BudgetRanges(gathered_, budget_.limit)
                                                   : BudgetInterior(gathered_, budget_.limit);
  gathered_.codes.clear();
  // A feature without codes has no flag of its own, so only its end is passed on.
  if (!budgeted.codes.empty()) next_.Put(feature, flag_, budgeted.codes);
  next_.FinishFeature(feature);
}

void BudgetSink::Finish(bool complete) {
  gathered_.codes.clear();
  next_.Finish(complete);
}

namespace {

// A feature's codes through the budget, then the levels, then on.
class BudgetThenLevelsSink final : public FeatureCoverSink {
 public:
  BudgetThenLevelsSink(FeatureCoverSink& next, Grid grid, const std::optional<CoverBudget>& budget,
                       const std::optional<LevelControl>& levels) {
    if (levels) levels_.emplace(next, grid, *levels);
    FeatureCoverSink& after_budget = levels_ ? static_cast<FeatureCoverSink&>(*levels_) : next;
    if (budget) budget_.emplace(after_budget, grid, *budget);
    first_ = budget_ ? &*budget_ : &after_budget;
  }

  void Put(uint32_t feature, CellFlag flag, std::span<const CellCode> codes) override {
    first_->Put(feature, flag, codes);
  }
  void FinishFeature(uint32_t feature) override { first_->FinishFeature(feature); }
  void Finish(bool complete) override { first_->Finish(complete); }

 private:
  // Declared before budget_, which may refer to it, and so destroyed after it. first_ may point
  // into this same object, so the object has to stay where it was built.
  std::optional<LevelSink> levels_;
  std::optional<BudgetSink> budget_;
  FeatureCoverSink* first_ = nullptr;
};

}  // namespace

FeatureStage BudgetThenLevels(Grid grid, std::optional<CoverBudget> budget,
                              std::optional<LevelControl> levels) {
  // With neither step the stage is empty; otherwise each call builds a new sink from the captured
  // copies, and `next` must outlive that sink.
  if (!budget && !levels) return {};
  return [grid, budget, levels](FeatureCoverSink& next) -> std::unique_ptr<FeatureCoverSink> {
    return std::make_unique<BudgetThenLevelsSink>(next, grid, budget, levels);
  };
}

}  // namespace tessary
