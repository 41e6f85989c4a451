/*
 * Finds the blocks by descending the quadtree instead of visiting every cell. Each block is
 * classified against the scanned rows: an empty one is dropped, a full one whose merging pass has
 * come is appended, and the others are split into four.
 */
#include "block_cover.h"

#include <algorithm>

namespace {

enum class Coverage { kEmpty, kPartial, kFull };

struct BlockWalk {
  const RowSpans& rows;
  int16_t nquits;
  int64_t passes_made;
  std::vector<CoverBlock>& blocks;

  // How the block of side `side` at unit row r0, column c0 is covered,
  // stopping as soon as the answer is partial.
  Coverage Classify(int64_t r0, int64_t c0, int64_t side) const {
    const int64_t top = std::min(r0 + side - 1, rows.HighestRow());
    const int64_t bottom = std::max(r0, rows.LowestRow());
    if (bottom > top) return Coverage::kEmpty;
    const bool all_rows_scanned = bottom == r0 && top == r0 + side - 1;
    bool any = false;
    // A block reaching past the scanned rows cannot be full, so its first touched row settles it
    // as partial.
    bool all = all_rows_scanned;
    for (int64_t row = bottom; row <= top; ++row) {
      if (rows.Covers(row, c0, c0 + side - 1)) {
        any = true;
      } else {
        all = false;
        any = any || rows.Touches(row, c0, c0 + side - 1);
      }
      if (any && !all) return Coverage::kPartial;
    }
    if (!any) return Coverage::kEmpty;
    return all ? Coverage::kFull : Coverage::kPartial;
  }

  // A full block of side 2^m is in the list once its merging pass has come.
  bool Merged(int64_t r0, int m) const {
    // With 3 passes before r0 and m = 2, passes_made must be at least 5.
    return passes_made < 0 || rows.PassesBefore(r0) + m <= passes_made;
  }

  void Visit(int64_t r0, int64_t c0, int level) {
    const int m = nquits - level;
    const int64_t side = int64_t{1} << m;
    const Coverage coverage = Classify(r0, c0, side);
    if (coverage == Coverage::kEmpty) return;
    if (coverage == Coverage::kFull && (m == 0 || Merged(r0, m))) {
      blocks.push_back({static_cast<int32_t>(r0 >> m), static_cast<int32_t>(c0 >> m),
                        static_cast<int16_t>(level)});
      return;
    }
    const int64_t half = side / 2;
    // The high bit of quit moves the row, the low bit the column: quit 2 of a side-8 block at (0,
    // 0) starts at (4, 0).
    for (int quit = 0; quit < 4; ++quit) {
      Visit(r0 + (quit >> 1) * half, c0 + (quit & 1) * half, level + 1);
    }
  }
};

}  // namespace

void CollectCoverBlocks(const RowSpans& rows, int16_t nquits, int64_t passes_made,
                        std::vector<CoverBlock>& blocks) {
  BlockWalk walk{rows, nquits, passes_made, blocks};
  const int64_t half = rows.Side() / 2;
  // Starting at level 1 keeps even a full grid from becoming a single block.
  for (int quit = 0; quit < 4; ++quit) walk.Visit((quit >> 1) * half, (quit & 1) * half, 1);
}
