/*
 * Tests the reduction of covers to a limited number of cells or ranges by comparing it with
 * slower, plainer searches for the best answer. On small grids the tests list each possible cut of
 * the quadtree, or each superset of the unit cells, and expect exactly the best one, ties
 * included. On larger grids dynamic programmes give the least added area. Outlines too big for
 * either are checked for properties such as holding the whole cover and changing steadily with the
 * budget. Covers are expanded to flags per unit cell, which the searches and the inclusion checks
 * share.
 */
#include "tessary/cover_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "shapes.h"
#include "tessary/cover_algebra.h"

namespace tessary {
namespace {

constexpr uint64_t kMaxBudget = 6;

// A set of the quadtree's unit cells, indexed by unit-cell number (the
// unit cell's quits read in base four).
using Units = std::vector<bool>;

// Each quit splits a cell in four, so 3 quits give 1 << 6 = 64 unit cells. This counts the whole
// quadtree, which is larger than the grid when the divisions are no power of two.
uint64_t UnitCount(int nquits) { return uint64_t{1} << (CellCode::kQuitBits * nquits); }

// Expanding also checks that the codes are disjoint: a unit cell met twice is reported as a test
// failure.
Units UnitsOf(const Cover& cover) {
  const int nquits = cover.grid.Quits();
  Units units(UnitCount(nquits), false);
  for (const CellCode code : cover.codes) {
    for (uint64_t u = code.FirstUnitCell(nquits); u <= code.LastUnitCell(nquits); ++u) {
      EXPECT_FALSE(units[u]) << "codes overlap at unit cell " << u;
      units[u] = true;
    }
  }
  return units;
}

uint64_t Held(const Units& units, CellCode cell, int nquits) {
  // LastUnitCell is inclusive, so 1 is added to make the end that std::count expects.
  return static_cast<uint64_t>(std::count(units.begin() + cell.FirstUnitCell(nquits),
                                          units.begin() + cell.LastUnitCell(nquits) + 1, true));
}

// A cell of level 1 in a quadtree of 3 quits covers 4^2 = 16 unit cells.
uint64_t AreaOf(CellCode cell, int nquits) { return UnitCount(nquits - cell.Level()); }

bool Includes(const Units& outer, const Units& inner) {
  for (std::size_t u = 0; u < inner.size(); ++u) {
    if (inner[u] && !outer[u]) return false;
  }
  return true;
}

// A seeded random cover: each unit cell of the grid with one chance, of a
// chance that varies from cover to cover.
Cover RandomCover(Grid grid, std::mt19937& random) {
  const double chance = std::uniform_real_distribution<double>(0.05, 0.95)(random);
  std::bernoulli_distribution take(chance);
  std::vector<CellCode> units;
  // Runs over the grid's divisions, not the quadtree's side, so on a grid of 3 the last row and
  // column of the 4 x 4 quadtree stay empty. The cover can come out empty.
  for (int64_t i = 0; i < grid.Divisions(); ++i) {
    for (int64_t j = 0; j < grid.Divisions(); ++j) {
      if (take(random)) {
        units.push_back(
            CellCode::FromCell(static_cast<uint32_t>(i), static_cast<uint32_t>(j), grid.Quits()));
      }
    }
  }
  return Normalized(grid, units);
}

// Ascending, disjoint codes of 0 .. quits quits, never four siblings.
void ExpectBudgetForm(const Cover& result) {
  for (std::size_t k = 0; k < result.codes.size(); ++k) {
    const CellCode code = result.codes[k];
    ASSERT_TRUE(code.IsValid());
    ASSERT_LE(code.Level(), result.grid.Quits());
    if (k > 0) {
      // Each id range ending before the next begins proves ascending order and disjointness in one
      // comparison.
      ASSERT_LT(result.codes[k - 1].RangeMax(), code.RangeMin());
    }
    // The first test keeps k + quit inside the list, and the second keeps the root out, as it has
    // no parent. Looking at four neighbours is enough because siblings in an ascending, disjoint
    // list stand side by side.
    if (k + 4 <= result.codes.size() && code.Level() > 0) {
      const CellCode parent = code.Parent();
      bool siblings = true;
      for (int quit = 0; quit < 4; ++quit) siblings &= result.codes[k + quit] == parent.Child(quit);
      ASSERT_FALSE(siblings) << "four children of " << parent.ToString();
    }
  }
}

// Text makes failures readable and gives the lexicographic order that breaks ties in BestWithin.
std::vector<std::string> TextsOf(const std::vector<CellCode>& codes) {
  std::vector<std::string> texts;
  for (const CellCode code : codes) texts.push_back(code.ToString());
  return texts;
}

using Cut = std::vector<CellCode>;

// Each cut of `first` followed by each cut of `second`.
std::vector<Cut> Joined(const std::vector<Cut>& first, const std::vector<Cut>& second) {
  // The number of cuts is the product of the two counts. A list with one empty cut leaves the
  // other unchanged, while a list with no cut at all would wipe it out.
  std::vector<Cut> joined;
  for (const Cut& head : first) {
    for (const Cut& tail : second) {
      joined.push_back(head);
      joined.back().insert(joined.back().end(), tail.begin(), tail.end());
    }
  }
  return joined;
}

// The cuts of a cell's four quarters, each quarter's from `cuts_of`.
template <typename CutsOf>
std::vector<Cut> QuarterCuts(CellCode cell, const CutsOf& cuts_of) {
  // Starts from one empty cut, the neutral element of Joined. Taking the quarters in order 0 to 3
  // keeps the codes of each cut ascending.
  std::vector<Cut> cuts = {{}};
  for (int quit = 0; quit < 4; ++quit) cuts = Joined(cuts, cuts_of(cell.Child(quit)));
  return cuts;
}

// Every set of disjoint cells inside `cell` that holds all of `units`
// there, each of its cells holding some of them (a cell holding none only
// adds), ascending.
std::vector<Cut> Coarsenings(CellCode cell, const Units& units, int nquits) {
  // An empty cell has one way to be covered, by nothing. Returning no cut here would remove all
  // cuts of the parent through the product.
  if (Held(units, cell, nquits) == 0) return {{}};
  std::vector<Cut> cuts;
  if (cell.Level() < nquits) {
    cuts = QuarterCuts(cell, [&](CellCode quarter) { return Coarsenings(quarter, units, nquits); });
  }
  // The cell itself is an option at each level. A 2 x 2 cell with two units held has two cuts:
  // those two units, or the cell.
  cuts.push_back({cell});
  return cuts;
}

// Every set of disjoint cells inside `cell`, each wholly in `units`.
std::vector<Cut> Interiors(CellCode cell, const Units& units, int nquits) {
  std::vector<Cut> cuts = {{}};
  if (cell.Level() < nquits) {
    cuts = QuarterCuts(cell, [&](CellCode quarter) { return Interiors(quarter, units, nquits); });
  }
  // A cell can be taken whole only when all its units are held. A full 2 x 2 cell has 2^4 = 16
  // cuts from its quarters and one from itself, 17 in all; a full 4 x 4 one has 17^4 + 1 = 83522,
  // which is why the interior search stays on tiny grids.
  if (Held(units, cell, nquits) == AreaOf(cell, nquits)) cuts.push_back({cell});
  return cuts;
}

// A cut and what budgets compare it by: the smaller the better.
struct Scored {
  int64_t area_score;  // added area, or minus the area held
  uint64_t cells;
  Cut cut;
};

// The best cut of at most `budget` cells: the least score, then the fewest
// cells, then the first list of codes in text order.
Cut BestWithin(const std::vector<Scored>& scored, uint64_t budget) {
  const Scored* best = nullptr;
  for (const Scored& candidate : scored) {
    if (candidate.cells > budget) continue;
    const auto key = std::tie(candidate.area_score, candidate.cells);
    // Score and cell count are compared first, and the texts only on a tie, so the winner does not
    // depend on the order in which the cuts were listed.
    if (best == nullptr || key < std::tie(best->area_score, best->cells) ||
        (key == std::tie(best->area_score, best->cells) &&
         TextsOf(candidate.cut) < TextsOf(best->cut))) {
      best = &candidate;
    }
  }
  // For covers to be coarsened this cannot happen with a budget of 1 or more, since the root
  // alone, or the empty cut of an empty cover, always fits.
  if (best == nullptr) {
    ADD_FAILURE() << "no cut within " << budget << " cells";
    return {};
  }
  return best->cut;
}

uint64_t AreaOfCut(const Cut& cut, int nquits) {
  uint64_t area = 0;
  for (const CellCode code : cut) area += AreaOf(code, nquits);
  return area;
}

// The cuts that hold all of `cover`, scored by the area they add.
std::vector<Scored> ScoredCoarsenings(const Cover& cover) {
  const int nquits = cover.grid.Quits();
  const uint64_t area = CoverArea(cover);
  std::vector<Scored> scored;
  for (Cut& cut : Coarsenings(CellCode::Root(), UnitsOf(cover), nquits)) {
    // Each of these cuts holds the whole cover, so the unsigned subtraction cannot wrap.
    const int64_t added = static_cast<int64_t>(AreaOfCut(cut, nquits) - area);
    // Braced initializers are evaluated from left to right, so the size is read before the cut is
    // moved away.
    scored.push_back({added, cut.size(), std::move(cut)});
  }
  return scored;
}

// The cuts of cells wholly inside `interior`, scored by the area they hold.
std::vector<Scored> ScoredInteriors(const Cover& interior) {
  const int nquits = interior.grid.Quits();
  std::vector<Scored> scored;
  for (Cut& cut : Interiors(CellCode::Root(), UnitsOf(interior), nquits)) {
    const int64_t held = static_cast<int64_t>(AreaOfCut(cut, nquits));
    // The area is negated so that the least score stands for the most area, and BestWithin serves
    // both kinds of search.
    scored.push_back({-held, cut.size(), std::move(cut)});
  }
  return scored;
}

struct SmallGrid {
  int64_t divisions;
  int covers;
};

// Grids small enough to try every cut: whole quadtrees and ones whose last
// rows and columns lie outside the grid.
constexpr SmallGrid kSmallGrids[] = {{2, 20}, {3, 30}, {4, 60}, {6, 15}, {7, 15}, {8, 25}};

TEST(BudgetCells, IsTheBestCutOfEverySmallCover) {
  std::mt19937 random(20270101);
  for (const SmallGrid& small : kSmallGrids) {
    const Grid grid(small.divisions);
    for (int c = 0; c < small.covers; ++c) {
      const Cover cover = RandomCover(grid, random);
      // The list of cuts does not depend on the budget, so it is built once for each cover.
      const std::vector<Scored> scored = ScoredCoarsenings(cover);
      for (uint64_t budget = 1; budget <= kMaxBudget; ++budget) {
        SCOPED_TRACE(testing::Message()
                     << small.divisions << " divisions, cover " << c << ", " << budget << " cells");
        const Cover result = BudgetCells(cover, budget);
        ExpectBudgetForm(result);
        EXPECT_EQ(result.grid, grid);
        EXPECT_TRUE(Includes(UnitsOf(result), UnitsOf(cover)));
        EXPECT_EQ(TextsOf(result.codes), TextsOf(BestWithin(scored, budget)));
        // A second call must give the same codes, which guards against a choice between equal cuts
        // that varies from run to run.
        EXPECT_EQ(BudgetCells(cover, budget), result);
      }
    }
  }
}

// The least added area and then the fewest cells at each budget 0 .. top,
// by a plain programme over every cell of the quadtree.
std::vector<std::pair<uint64_t, uint64_t>> LeastAdded(const Units& units, CellCode cell, int nquits,
                                                      uint64_t top) {
  // Each entry is capped at this value by the minimum below, so adding two of them cannot wrap.
  constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max() / 4;
  const uint64_t held = Held(units, cell, nquits);
  std::vector<std::pair<uint64_t, uint64_t>> best(top + 1, {kNever, 0});
  if (held == 0) {
    // Nothing to hold costs nothing, even with a budget of 0.
    std::fill(best.begin(), best.end(), std::pair<uint64_t, uint64_t>{0, 0});
    return best;
  }
  if (cell.Level() < nquits) {
    std::vector<std::pair<uint64_t, uint64_t>> merged(top + 1, {0, 0});
    for (int quit = 0; quit < 4; ++quit) {
      const auto child = LeastAdded(units, cell.Child(quit), nquits, top);
      std::vector<std::pair<uint64_t, uint64_t>> next(top + 1, {kNever, 0});
      for (uint64_t k = 0; k <= top; ++k) {
        // Gives j cells to this quarter and the other k - j to the quarters already merged. Pairs
        // compare area first and cells second, so the minimum settles ties on area by the fewer
        // cells.
        for (uint64_t j = 0; j <= k; ++j) {
          next[k] = std::min(next[k], {merged[k - j].first + child[j].first,
                                       merged[k - j].second + child[j].second});
        }
      }
      merged = next;
    }
    best = merged;
  }
  // The other choice is the cell itself, at the price of its empty units and one cell. For a 2 x 2
  // cell with three units held, budgets 1 and 2 add 1 with one cell, and budget 3 adds 0 with
  // three. Budget 0 keeps kNever, as held units cannot be left out.
  for (uint64_t k = 1; k <= top; ++k) best[k] = std::min(best[k], {AreaOf(cell, nquits) - held, 1});
  return best;
}

TEST(BudgetCells, AddsTheLeastAreaWithTheFewestCellsOnLargerGrids) {
  constexpr uint64_t kTop = 40;
  std::mt19937 random(7);
  for (const int64_t divisions : {16, 23, 32}) {
    for (int c = 0; c < 4; ++c) {
      const Cover cover = RandomCover(Grid(divisions), random);
      const auto least = LeastAdded(UnitsOf(cover), CellCode::Root(), cover.grid.Quits(), kTop);
      for (uint64_t budget = 1; budget <= kTop; ++budget) {
        SCOPED_TRACE(testing::Message() << divisions << " divisions, " << budget << " cells");
        const Cover result = BudgetCells(cover, budget);
        ExpectBudgetForm(result);
        EXPECT_TRUE(Includes(UnitsOf(result), UnitsOf(cover)));
        // The programme gives area and cell count but no codes, so which of several equal cuts is
        // chosen is checked only on the small grids.
        EXPECT_EQ(std::pair(CoverArea(result) - CoverArea(cover), uint64_t{result.codes.size()}),
                  least[budget]);
      }
    }
  }
}

// The exact overlap and inside covers of seeded random outlines.
std::vector<Cover> ShapeCovers(ContainmentMode mode) {
  constexpr int32_t kDivisions = 1000;
  std::vector<Cover> covers;
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    std::vector<Vertex> ring;
    for (const Point point : shapes::Random(kDivisions, 12, seed))
      ring.push_back({point.i, point.j});
    Outline outline;
    outline.AddRing(ring);
    CoverOptions options;
    options.grid = Grid(kDivisions);
    options.mode = mode;
    // The cover is made in place in the vector, so its slot must exist before MakeCover fills it.
    covers.emplace_back();
    MakeCover({&outline, 1}, options, covers.back());
  }
  return covers;
}

// Kept ascending: the overlap test walks it backwards and the inside test forwards, and both
// compare each result with the one before.
constexpr uint64_t kShapeBudgets[] = {1, 2, 8, 32, 128, 1000};

TEST(BudgetCells, CoarsensOverlapCoversOfOutlinesAsBudgetsShrink) {
  for (const Cover& cover : ShapeCovers(ContainmentMode::kOverlap)) {
    uint64_t previous_added = 0;
    for (auto budget = std::rbegin(kShapeBudgets); budget != std::rend(kShapeBudgets); ++budget) {
      SCOPED_TRACE(testing::Message() << *budget << " cells");
      const Cover result = BudgetCells(cover, *budget);
      ExpectBudgetForm(result);
      EXPECT_LE(result.codes.size(), *budget);
      EXPECT_TRUE(Combine(SetOperation::kDifference, cover, result).codes.empty());
      const uint64_t added = CoverArea(result) - CoverArea(cover);
      // Any cut that fits a smaller budget also fits a larger one, so the added area must not fall
      // as the budget shrinks.
      EXPECT_GE(added, previous_added);
      previous_added = added;
      EXPECT_EQ(BudgetCells(cover, *budget), result);
    }
  }
}

TEST(BudgetCells, KeepsACoverWithinItsBudgetAndTakesAWholeQuadtreeAsItsRoot) {
  std::mt19937 random(11);
  const Cover cover = RandomCover(Grid(16), random);
  EXPECT_EQ(BudgetCells(cover, cover.codes.size()), cover);
  const Cover whole = Normalized(Grid(8), {CellCode::Root()});
  // The input lists four quarters. The root covers the same area with one cell, so it must win
  // even when the budget has room for four.
  for (const uint64_t budget : {uint64_t{1}, uint64_t{4}, uint64_t{100}}) {
    EXPECT_EQ(BudgetCells(whole, budget).codes, std::vector{CellCode::Root()});
  }
  const Cover empty{Grid(8), {}};
  EXPECT_EQ(BudgetCells(empty, 1), empty);
}

TEST(BudgetCells, TakesTheSmallestCellHoldingAllForOneCellOnTheLargestGrid) {
  const Grid grid = Grid::OfQuits(CellCode::kMaxLevel);
  std::mt19937 random(30);
  std::uniform_int_distribution<uint32_t> place(0, (uint32_t{1} << CellCode::kMaxLevel) - 1);
  std::uniform_int_distribution<int> level(1, CellCode::kMaxLevel);
  for (int c = 0; c < 50; ++c) {
    std::vector<CellCode> codes;
    for (int k = 0; k < 2 + c % 5; ++k)
      codes.push_back(CellCode::FromCell(place(random), place(random), level(random)));
    const Cover cover = Normalized(grid, codes);
    // Climbs from the first code until the last one is inside too. The codes are ascending and a
    // cell's range has no gaps, so those in between are then inside as well. The climb ends at the
    // root at the latest.
    CellCode holder = cover.codes.front();
    while (!holder.Contains(cover.codes.back())) holder = holder.Parent();
    EXPECT_EQ(BudgetCells(cover, 1).codes, std::vector{holder});
  }
}

// The unit cells of a quadtree of at most 4 x 4 as bits.
uint32_t MaskOf(const Units& units) {
  uint32_t mask = 0;
  // Unit cell u becomes bit u. At most 16 unit cells fit easily in the 32 bits.
  for (std::size_t u = 0; u < units.size(); ++u) mask |= static_cast<uint32_t>(units[u]) << u;
  return mask;
}

// Counts the set bits whose lower neighbour is clear, each of which starts a run. Bits 0, 2, 4 and
// 5 give the starts 0, 2 and 4, so three runs.
int RunsOfMask(uint32_t mask) { return std::popcount(mask & ~(mask << 1)); }

// True when the ascending unit-cell numbers of a come before those of b:
// the first number in one but not the other is in a.
bool UnitsBefore(uint32_t a, uint32_t b) {
  const uint32_t differ = a ^ b;
  // The bracket with + 1 isolates the lowest differing bit. For a = 0110 and b = 0101 that is bit
  // 0, which b holds, so a does not come first. Equal masks give false.
  return (differ & (~differ + 1) & a) != 0;
}

TEST(BudgetRanges, IsTheBestSupersetOfEverySmallCover) {
  std::mt19937 random(5);
  for (const int64_t divisions : {2, 3, 4}) {
    for (int c = 0; c < 60; ++c) {
      const Cover cover = RandomCover(Grid(divisions), random);
      const uint32_t units = MaskOf(UnitsOf(cover));
      // Takes in the unit cells of the quadtree outside the grid, since a range may run across
      // them.
      const uint32_t all = (uint32_t{1} << UnitCount(cover.grid.Quits())) - 1;
      for (uint64_t budget = 1; budget <= kMaxBudget; ++budget) {
        SCOPED_TRACE(testing::Message()
                     << divisions << " divisions, cover " << c << ", " << budget << " ranges");
        // Every superset, by added area and then by its unit cells' order.
        uint32_t best = all;
        // Walks all subsets of the free cells from the largest down. With free cells 101 the steps
        // are 101, 100, 001 and 000.
        for (uint32_t extra = all & ~units;; extra = (extra - 1) & all & ~units) {
          const uint32_t set = units | extra;
          if (static_cast<uint64_t>(RunsOfMask(set)) <= budget &&
              (std::popcount(set) < std::popcount(best) ||
               (std::popcount(set) == std::popcount(best) && UnitsBefore(set, best)))) {
            best = set;
          }
          // The empty subset is the last one; another step would wrap round to the full set and
          // never end.
          if (extra == 0) break;
        }
        const Cover result = BudgetRanges(cover, budget);
        EXPECT_TRUE(IsNormalized(result));
        EXPECT_EQ(MaskOf(UnitsOf(result)), best);
        EXPECT_EQ(BudgetRanges(cover, budget), result);
      }
    }
  }
}

// The least added area with at most `top` runs, by a plain programme over
// the unit cells in order (runs so far, and whether the last cell is in).
uint64_t LeastAddedForRanges(const Units& units, uint64_t top) {
  constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max() / 2;
  std::vector<uint64_t> out(top + 1, kNever), in(top + 1, kNever);
  out[0] = 0;
  for (const bool held : units) {
    std::vector<uint64_t> next_out(top + 1, kNever), next_in(top + 1, kNever);
    // A held cell adds no area, while an empty one taken into a run adds one unit.
    const uint64_t cost = held ? 0 : 1;
    for (uint64_t runs = 0; runs <= top; ++runs) {
      // A held cell must lie in a run, so only an empty one may be passed over.
      if (!held) next_out[runs] = std::min(out[runs], in[runs]);
      // Extending a run keeps the count of runs, and the next line opens a new one. For the cells
      // held, empty, held, one run bridges the gap and adds 1, while two runs add 0.
      next_in[runs] = std::min(next_in[runs], in[runs] + cost);
      if (runs > 0) next_in[runs] = std::min(next_in[runs], out[runs - 1] + cost);
    }
    out = next_out;
    in = next_in;
  }
  return std::min(*std::min_element(out.begin(), out.end()),
                  *std::min_element(in.begin(), in.end()));
}

TEST(BudgetRanges, AddsTheLeastAreaOnLargerGrids) {
  constexpr uint64_t kTop = 24;
  std::mt19937 random(9);
  for (const int64_t divisions : {8, 13, 16}) {
    for (int c = 0; c < 6; ++c) {
      const Cover cover = RandomCover(Grid(divisions), random);
      for (uint64_t budget = 1; budget <= kTop; ++budget) {
        SCOPED_TRACE(testing::Message() << divisions << " divisions, " << budget << " ranges");
        const Cover result = BudgetRanges(cover, budget);
        EXPECT_TRUE(IsNormalized(result));
        EXPECT_LE(RangeCount(result), budget);
        EXPECT_TRUE(Includes(UnitsOf(result), UnitsOf(cover)));
        // Only the least area is fixed by the programme, so equal results with other cells would
        // pass here; the small grids pin that choice.
        EXPECT_EQ(CoverArea(result) - CoverArea(cover),
                  LeastAddedForRanges(UnitsOf(cover), budget));
      }
    }
  }
}

TEST(BudgetInterior, IsTheLargestCutOfEverySmallCover) {
  std::mt19937 random(3);
  for (const int64_t divisions : {2, 3, 4}) {
    for (int c = 0; c < 60; ++c) {
      const Cover interior = RandomCover(Grid(divisions), random);
      const std::vector<Scored> scored = ScoredInteriors(interior);
      for (uint64_t budget = 1; budget <= kMaxBudget; ++budget) {
        SCOPED_TRACE(testing::Message()
                     << divisions << " divisions, cover " << c << ", " << budget << " cells");
        const Cover result = BudgetInterior(interior, budget);
        // BestWithin settles equal areas by fewer cells and then by text, so the result is fixed
        // down to its codes.
        EXPECT_EQ(TextsOf(result.codes), TextsOf(BestWithin(scored, budget)));
        EXPECT_TRUE(Includes(UnitsOf(interior), UnitsOf(result)));
        EXPECT_EQ(BudgetInterior(interior, budget), result);
      }
    }
  }
}

TEST(BudgetInterior, HoldsMoreOfInsideCoversOfOutlinesAsBudgetsGrow) {
  for (const Cover& interior : ShapeCovers(ContainmentMode::kInside)) {
    uint64_t previous_area = 0;
    for (const uint64_t budget : kShapeBudgets) {
      SCOPED_TRACE(testing::Message() << budget << " cells");
      const Cover result = BudgetInterior(interior, budget);
      EXPECT_TRUE(IsNormalized(result));
      // Disjoint cells each add area, so the budget is used in full until the interior runs out of
      // codes.
      EXPECT_EQ(result.codes.size(), std::min<uint64_t>(budget, interior.codes.size()));
      // Nothing of the result may lie outside the interior: the difference is taken the other way
      // round than for overlap covers.
      EXPECT_TRUE(Combine(SetOperation::kDifference, result, interior).codes.empty());
      EXPECT_GE(CoverArea(result), previous_area);
      previous_area = CoverArea(result);
    }
  }
}

TEST(BudgetInterior, TakesAWholeQuadtreeAsItsRoot) {
  const Cover whole = Normalized(Grid(4), {CellCode::Root()});
  // The input lists four quarters, so keeping the largest of its codes would hold 4 unit cells;
  // the root holds all 16.
  EXPECT_EQ(BudgetInterior(whole, 1).codes, std::vector{CellCode::Root()});
}

TEST(CoverMeasures, CountUnitCellsAndRangesOfTheQuadtree) {
  const Grid grid(5);  // 8 x 8 unit cells in the quadtree
  const Cover cover{grid,
                    {*CellCode::FromString("0"), *CellCode::FromString("10"),
                     *CellCode::FromString("111"), *CellCode::FromString("3")}};
  EXPECT_EQ(CoverArea(cover), uint64_t{16 + 4 + 1 + 16});
  // As unit-cell numbers the codes are 0 to 15, 16 to 19, 21, and 48 to 63. The gap at 20
  // separates the second range from the third.
  EXPECT_EQ(RangeCount(cover), uint64_t{3});  // 0 and 10 touch; 111 stands alone, as does 3
  EXPECT_EQ(CoverArea({Grid::OfQuits(30), {CellCode::Root()}}), uint64_t{1} << 60);
  EXPECT_EQ(RangeCount({grid, {}}), uint64_t{0});
}

using BudgetFunction = Cover (*)(const Cover&, uint64_t);

struct Refusal {
  const char* what;
  Cover cover;
  uint64_t budget;
};

TEST(CoverBudget, RefusesAZeroBudgetAndCoversNotInNormalForm) {
  const CellCode zero = *CellCode::FromString("0");
  const CellCode one = *CellCode::FromString("1");
  // Each entry is meant to break one rule, with a budget of 1 wherever the budget is not the
  // subject. The last one shows that the root is refused as input on a grid of quits, although
  // BudgetCells and BudgetInterior may return it, so such a result cannot be passed back in as it
  // is.
  const Refusal refusals[] = {
      {"a budget of 0", {Grid(4), {zero}}, 0},
      {"an invalid grid", {Grid(0), {}}, 1},
      {"codes out of order", {Grid(4), {one, zero}}, 1},
      {"nested codes", {Grid(4), {zero, *CellCode::FromString("01")}}, 1},
      {"a code finer than the grid", {Grid(4), {*CellCode::FromString("012")}}, 1},
      {"four siblings", {Grid(4), {zero.Child(0), zero.Child(1), zero.Child(2), zero.Child(3)}}, 1},
      {"the root on a grid of quits", {Grid(4), {CellCode::Root()}}, 1},
  };
  const BudgetFunction functions[] = {&BudgetCells, &BudgetRanges, &BudgetInterior};
  for (const Refusal& refusal : refusals) {
    for (const BudgetFunction function : functions) {
      SCOPED_TRACE(refusal.what);
      EXPECT_THROW(function(refusal.cover, refusal.budget), CoverError);
    }
  }
}

}  // namespace
}  // namespace tessary
