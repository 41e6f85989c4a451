// The quadtree blocks that a region's list holds, made from the rows a build
// scanned (row_spans.h) without going through the list cell by cell.
//
// The list process inserts each row's unit cells and, at chosen rows, makes
// one merging pass that turns every group of four siblings present at the
// start of the pass into its parent. A block of side 2^m whose rows are all
// scanned and full therefore appears in the pass numbered
// PassesBefore(its lowest row) + m - 1 (counting passes from 0): its last
// row is scanned last, and each level of merging takes one more pass. So
// after `passes_made` passes the list holds the largest blocks of one or
// more quits made of scanned cells whose pass has come; after the repeated
// passes that end a finished build, simply the largest such blocks.
#ifndef TESSARY_CORE_BLOCK_COVER_H_
#define TESSARY_CORE_BLOCK_COVER_H_

#include <cstdint>
#include <vector>

#include "row_spans.h"

struct CoverBlock {
  int32_t i;  // row at the block's own level
  int32_t j;  // column at the block's own level
  int16_t nquits;
};

// Appends the blocks of the list in depth-first (QuadCode) order.
// passes_made < 0 stands for a finished build. nquits is 1 .. 31.
void CollectCoverBlocks(const RowSpans& rows, int16_t nquits, int64_t passes_made,
                        std::vector<CoverBlock>& blocks);

#endif  // TESSARY_CORE_BLOCK_COVER_H_
