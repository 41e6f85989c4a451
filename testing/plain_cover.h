// A plain model of a cover, written from the rule rather than from the
// engine, for tests and benchmarks to check covers against: for every row of
// the grid it works out each edge's crossing column directly (the exact
// position rounded up, in 128-bit arithmetic), sorts and pairs them per
// outline, marks the cells of the pairs that lie in the grid, and then finds
// the largest quadtree blocks of marked cells from a table of cell counts.
// Cost O(ndiv * edges + ndiv^2): for grids of up to a few thousand cells.
#ifndef TESSARY_TESTING_PLAIN_COVER_H_
#define TESSARY_TESTING_PLAIN_COVER_H_

#include <cstdint>
#include <span>
#include <vector>

#include "tessary/cell_code.h"
#include "tessary/cover.h"

namespace tessary::plain {

// The marked cells: row-major, ndiv x ndiv, cell (i, j) at i * ndiv + j.
std::vector<bool> MarkedCells(std::span<const Outline> outlines, int64_t ndiv);

// The largest blocks of marked cells (ndiv x ndiv as above), ascending.
std::vector<CellCode> LargestBlocks(const std::vector<bool>& marked, int64_t ndiv);

// Both steps: the cover of the union of the outlines.
std::vector<CellCode> PlainCover(std::span<const Outline> outlines, int64_t ndiv);

}  // namespace tessary::plain

#endif  // TESSARY_TESTING_PLAIN_COVER_H_
