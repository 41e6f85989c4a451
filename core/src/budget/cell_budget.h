// The cheapest coarsening of a cover to at most K codes (BudgetCells in
// cover_budget.h): the dynamic programme over the cover's branch cells.
#ifndef TESSARY_CORE_CELL_BUDGET_H_
#define TESSARY_CORE_CELL_BUDGET_H_

#include <cstdint>
#include <span>
#include <vector>

#include "tessary/cell_code.h"

namespace tessary::budget_internal {

// The optimum of BudgetCells for ascending, disjoint codes of a grid of
// `nquits` quits, fewer than 2^31 of them, and 1 <= max_cells < codes.size().
std::vector<CellCode> CheapestCoarsening(std::span<const CellCode> codes, int nquits,
                                         uint32_t max_cells);

}  // namespace tessary::budget_internal

#endif  // TESSARY_CORE_CELL_BUDGET_H_
