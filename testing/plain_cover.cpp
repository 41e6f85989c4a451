/*
 * Builds a cover in two steps: a row-by-row scan marks unit cells, then a recursive search gathers
 * them into quadtree blocks. RowCrossings gives the sorted columns for one outline and row, and
 * MarkRow turns consecutive pairs into marked cells. Outlines are paired separately but share one
 * bitmap that is only ever set, which yields their union. BlockFinder sums that bitmap once, so
 * that each block's count takes four lookups.
 */
#include "plain_cover.h"

#include <algorithm>

namespace tessary::plain {
namespace {

// Smallest integer >= num / den, den > 0.
__int128 CeilDiv(__int128 num, __int128 den) {
  // Division truncates toward zero, which already rounds a negative quotient up: -7 / 2 stays at
  // -3, while 7 / 2 gives 3 and is raised to 4.
  __int128 q = num / den;
  if (q * den < num) ++q;
  return q;
}

// True when the vertices do not all lie on one line. All pairs are tried against vertex 0, since
// repeated or collinear vertices give a zero cross product. A ring without this property would
// still yield pairs of equal crossings, for which MarkRow marks cells.
bool Encloses(std::span<const Vertex> ring) {
  if (ring.size() < 3) return false;
  for (size_t a = 1; a < ring.size(); ++a) {
    for (size_t b = a + 1; b < ring.size(); ++b) {
      const __int128 cross =
          static_cast<__int128>(ring[a].i - ring[0].i) * (ring[b].j - ring[0].j) -
          static_cast<__int128>(ring[a].j - ring[0].j) * (ring[b].i - ring[0].i);
      if (cross != 0) return true;
    }
  }
  return false;
}

// The crossing columns of row r of one outline, ascending.
std::vector<__int128> RowCrossings(const Outline& outline, int64_t r) {
  std::vector<__int128> columns;
  for (uint64_t k = 0; k < outline.RingCount(); ++k) {
    const std::span<const Vertex> ring = outline.Ring(k);
    if (!Encloses(ring)) continue;
    for (size_t v = 0; v < ring.size(); ++v) {
      Vertex top = ring[v];
      Vertex bottom = ring[v == 0 ? ring.size() - 1 : v - 1];
      if (bottom.i > top.i) std::swap(top, bottom);
      // The half-open range counts a vertex on row r only for edges coming from smaller rows, and
      // drops horizontal edges. Each closed ring thus adds an even number of crossings, which the
      // pairing relies on.
      if (!(bottom.i < r && r <= top.i)) continue;
      const __int128 height = top.i - bottom.i;
      // The edge's column at row r, as a fraction over height. From (0, 0) to (4, 6) at r = 1: 6 *
      // 4 + 3 * -6 = 6, and 6 / 4 rounds up to 2.
      const __int128 num = static_cast<__int128>(top.j) * height +
                           static_cast<__int128>(top.i - r) * (bottom.j - top.j);
      columns.push_back(CeilDiv(num, height));
    }
  }
  std::sort(columns.begin(), columns.end());
  return columns;
}

void MarkRow(const std::vector<__int128>& crossings, int64_t ndiv, std::vector<bool>& marked,
             int64_t r) {
  for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
    __int128 first = crossings[k];
    __int128 last = crossings[k + 1] - 1;
    // Crossings 2 and 5 mark columns 2 to 4. An equal pair would give an empty range, so it marks
    // the cells on both sides instead: 5 and 5 mark 4 and 5.
    if (crossings[k] == crossings[k + 1]) {
      first = crossings[k] - 1;
      last = crossings[k];
    }
    // Vertices may lie outside the grid; clipping keeps the index within this row, and a pair
    // wholly outside leaves first > last.
    first = std::max<__int128>(first, 0);
    last = std::min<__int128>(last, ndiv - 1);
    for (__int128 j = first; j <= last; ++j)
      marked[static_cast<size_t>(r * ndiv + static_cast<int64_t>(j))] = true;
  }
}

class BlockFinder {
 public:
  BlockFinder(const std::vector<bool>& marked, int64_t ndiv) : ndiv_(ndiv) {
    while ((int64_t{1} << nquits_) < ndiv) ++nquits_;
    const size_t side = static_cast<size_t>(ndiv + 1);
    // The extra first row and column stay zero, so the sums need no special case at the border.
    sums_.assign(side * side, 0);
    for (int64_t i = 0; i < ndiv; ++i) {
      for (int64_t j = 0; j < ndiv; ++j) {
        sums_[Index(i + 1, j + 1)] = sums_[Index(i, j + 1)] + sums_[Index(i + 1, j)] -
                                     sums_[Index(i, j)] +
                                     (marked[static_cast<size_t>(i * ndiv + j)] ? 1 : 0);
      }
    }
  }

  std::vector<CellCode> Blocks() {
    std::vector<CellCode> blocks;
    const int64_t side = int64_t{1} << nquits_;
    if (nquits_ == 0) {
      if (Count(0, 0, 1) == 1) blocks.push_back(CellCode::Root());
      return blocks;
    }
    // The search starts at level 1, so a fully marked grid with ndiv > 1 gives four codes, not the
    // root.
    for (int quit = 0; quit < 4; ++quit) {
      Collect((quit >> 1) * side / 2, (quit & 1) * side / 2, side / 2, 1, blocks);
    }
    return blocks;
  }

 private:
  size_t Index(int64_t i, int64_t j) const { return static_cast<size_t>(i * (ndiv_ + 1) + j); }

  // Marked cells of the block at (i, j) of side `size`, clipped to the grid.
  int64_t Count(int64_t i, int64_t j, int64_t size) const {
    const int64_t i2 = std::min(i + size, ndiv_);
    const int64_t j2 = std::min(j + size, ndiv_);
    if (i >= i2 || j >= j2) return 0;
    return sums_[Index(i2, j2)] - sums_[Index(i, j2)] - sums_[Index(i2, j)] + sums_[Index(i, j)];
  }

  void Collect(int64_t i, int64_t j, int64_t size, int level, std::vector<CellCode>& blocks) {
    const int64_t count = Count(i, j, size);
    if (count == 0) return;
    // Count is clipped to the grid but size * size is not, so a block reaching past the edge never
    // counts as full and is split. A single cell counts 0 or 1, which ends the recursion.
    if (count == size * size) {
      // size is 1 << shift here. With nquits_ 3, the block of side 2 at (4, 2) has level 2 and
      // shift 1, giving row 2, column 1.
      const int shift = nquits_ - level;
      blocks.push_back(CellCode::FromCell(static_cast<uint32_t>(i >> shift),
                                          static_cast<uint32_t>(j >> shift), level));
      return;
    }
    const int64_t half = size / 2;
    for (int quit = 0; quit < 4; ++quit) {
      Collect(i + (quit >> 1) * half, j + (quit & 1) * half, half, level + 1, blocks);
    }
  }

  int64_t ndiv_;
  int nquits_ = 0;
  std::vector<int64_t> sums_;
};

}  // namespace

std::vector<bool> MarkedCells(std::span<const Outline> outlines, int64_t ndiv) {
  std::vector<bool> marked(static_cast<size_t>(ndiv * ndiv), false);
  for (const Outline& outline : outlines) {
    for (int64_t r = 0; r < ndiv; ++r) MarkRow(RowCrossings(outline, r), ndiv, marked, r);
  }
  return marked;
}

std::vector<CellCode> LargestBlocks(const std::vector<bool>& marked, int64_t ndiv) {
  return BlockFinder(marked, ndiv).Blocks();
}

std::vector<CellCode> PlainCover(std::span<const Outline> outlines, int64_t ndiv) {
  return LargestBlocks(MarkedCells(outlines, ndiv), ndiv);
}

}  // namespace tessary::plain
