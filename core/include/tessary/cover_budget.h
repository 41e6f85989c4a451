// Covers on a budget: the cheapest coarser cover with at most K cells or K
// ranges, and the largest part of an interior that K cells hold.
//
//   tessary::Cover overlap;                    // MakeCover with kOverlap
//   const tessary::Cover coarse = tessary::BudgetCells(overlap, 32);
//   tessary::CoverArea(coarse) - tessary::CoverArea(overlap);  // area added
//   const tessary::Cover joined = tessary::BudgetRanges(overlap, 8);
//   tessary::Cover inside;                     // MakeCover with kInside
//   const tessary::Cover core = tessary::BudgetInterior(inside, 16);
//
// Inputs are covers in normal form (cover_algebra.h); K is at least 1.
// Areas are counted in unit cells of the quadtree, 4^(quits - level) for a
// code: on a grid whose divisions are not a power of two, a coarse cell may
// reach past the grid's last row or column, and the unit cells it holds
// there count as added area like any other. Every answer is exact (an
// optimum, not an estimate) and one fixed optimum: each function says which.
//
// Ties. The two cell budgets choose among equal optima by the code lists'
// text order: the lists are compared code by code, each code by its text
// form (CellCode::ToString), a shorter list that is a beginning of a longer
// one first. For BudgetCells two optima differ first where one holds a cell
// and the other a cell inside it, so the rule reads: at the first place in
// code order where they differ, the larger cell. For BudgetInterior it
// reads: of codes of one size, the earliest.
//
// Errors (cover_error.h): a budget of 0, an invalid grid, and a cover not in
// normal form (codes out of order, nested, finer than the grid, four
// siblings) throw a CoverError with the reason.
#ifndef TESSARY_CORE_COVER_BUDGET_H_
#define TESSARY_CORE_COVER_BUDGET_H_

#include <cstdint>
#include <optional>

#include "tessary/cover.h"
#include "tessary/feature_cover.h"

namespace tessary {

// The unit cells of the quadtree that a cover's codes hold (disjoint codes
// of any level, the whole quadtree included): at most 2^60. O(n).
uint64_t CoverArea(const Cover& cover);

// The cover's ranges: its maximal runs of consecutive unit-cell numbers (a
// unit cell's quits read as one base-four number), adjacent codes joined, as
// the program's "ranges" format writes them. O(n).
uint64_t RangeCount(const Cover& cover);

// The cover with at most `max_cells` codes that holds every unit cell of
// `cover` and adds the fewest unit cells; among those the fewest codes, then
// the first in text order (above). The codes are disjoint, ascending, of
// 0 .. grid.Quits() quits, each holding some unit cell of `cover`, and never
// four siblings (their parent would be one code fewer for the same area):
// the normal form of the cells they hold, except that the whole quadtree is
// the one code of 0 quits (when the budget is 1 and the cover reaches into
// two quarters, say), which the algebra takes as input. When
// max_cells >= cover.codes.size() the result is `cover` itself (a cover of
// the whole quadtree gives its root code).
//
// How: a dynamic programme over the tree of the cover's codes and the
// cells where they branch (the smallest cell holding two codes of different
// quarters), the only cells an optimum holds: for each such cell and each
// k up to min(K, codes inside), the least area added with at most k codes,
// the cell whole or its branches merged by a (min, +) knapsack.
// Cost, for n codes, K = max_cells and q = grid.Quits(): O(n) when K >= n;
// otherwise time O(n K) for the knapsacks, each tie between two equal
// candidates settled by comparing their lists in O(q), so O(n K q) at worst;
// memory O(n) for the tree (fewer than 2n nodes of 64 bytes) plus, kept
// for reading the answer out, at most three tables of min(K, codes inside)
// + 1 entries of 24 bytes per branch cell: O(n K) at worst, far less when
// the codes spread out (a table only reaches K entries above K codes).
// Throws CoverError as above and, when the budget is below the code count,
// for covers of 2^31 codes or more.
Cover BudgetCells(const Cover& cover, uint64_t max_cells);

// The cover with at most `max_ranges` ranges (RangeCount) that holds every
// unit cell of `cover` and adds the fewest unit cells, in normal form. With
// R ranges and K = max_ranges < R, any such cover fills at least R - K of
// the R - 1 gaps between consecutive ranges wholly, and filling exactly the
// R - K smallest gaps (by unit cells) and nothing else is optimal; among
// equal gaps the earliest in code order are filled: of the optima, the one
// whose unit-cell numbers, listed ascending, come first. The gaps hold the
// quadtree's unit cells between the ranges, those past the grid included
// when its divisions are not a power of two. `cover` itself when K >= R.
// Time O(n) for the runs plus O(R log R) at worst to pick the gaps (the
// selection is linear on average), and the result's codes; memory O(R).
Cover BudgetRanges(const Cover& cover, uint64_t max_ranges);

// The largest area that at most `max_cells` disjoint quadtree cells, each
// wholly inside `interior`, can hold, and those cells: the max_cells
// largest codes of `interior`, among codes of one size the first in code
// order, returned ascending (a subset of the normal form, so in it). Exact:
// a cell wholly inside a cover in normal form lies inside one of its codes,
// the largest cells whose unit cells all belong, so any choice of cells is
// outdone by the codes that hold them. The one exception is a cover of the
// whole quadtree (its four quarters), whose answer is the one root code for
// every budget. Ties as above (the same choice). Time O(n) on average,
// O(n log n) at worst; memory O(n).
Cover BudgetInterior(const Cover& interior, uint64_t max_cells);

// A budget for the cover of each feature, and the mode whose cover it takes:
// kCells and kRanges coarsen the kOverlap cover (BudgetCells, BudgetRanges),
// kInterior keeps the largest cells of the kInside cover (BudgetInterior).
struct CoverBudget {
  enum class Kind { kCells, kRanges, kInterior };
  Kind kind = Kind::kCells;
  uint64_t limit = 1;  // K, at least 1

  // kOverlap for kCells and kRanges, kInside for kInterior.
  ContainmentMode Mode() const;
};

// A FeatureCoverSink that passes on each feature's cover within `budget`:
// it gathers the feature's codes until FinishFeature, then passes on the
// budgeted cover in batches, with the flag its codes came with (a feature's
// codes must all have one flag, or CoverError is thrown). Memory: one
// feature's cover, 8 bytes a code, besides what the budget itself takes.
// Throws CoverError on construction for an invalid grid or a limit of 0.
class BudgetSink final : public FeatureCoverSink {
 public:
  BudgetSink(FeatureCoverSink& next, Grid grid, CoverBudget budget);

  void Put(uint32_t feature, CellFlag flag, std::span<const CellCode> codes) override;
  void FinishFeature(uint32_t feature) override;
  void Finish(bool complete) override;

 private:
  FeatureCoverSink& next_;
  CoverBudget budget_;
  Cover gathered_;  // the feature's codes so far
  CellFlag flag_ = CellFlag::kNone;
};

// The budget, if any, then the levels, if any, as one stage of feature
// covers (feature_cover.h), so that both run on the feature threads;
// neither: no stage. Its sinks throw CoverError when made, as BudgetSink
// and LevelSink do.
FeatureStage BudgetThenLevels(Grid grid, std::optional<CoverBudget> budget,
                              std::optional<LevelControl> levels);

}  // namespace tessary

#endif  // TESSARY_CORE_COVER_BUDGET_H_
