#include "cover/scan/scan_tile.h"

#include <algorithm>
#include <bit>

namespace tessary {
namespace {

// Bit k of the result: the exclusive or of bits 0 .. k of x.
uint64_t PrefixParity(uint64_t x) {
  for (int shift = 1; shift < kTileBits; shift *= 2) x ^= x << shift;
  return x;
}

using tile_blocks_internal::LowBits;

// Counts one more occurrence into three masks saturating at three.
void CountTo3(uint64_t bit, uint64_t& once, uint64_t& twice, uint64_t& thrice) {
  thrice |= twice & bit;
  twice |= once & bit;
  once |= bit;
}

}  // namespace

void TileSweep::Start(int64_t r0, int64_t c0, int size, int64_t row_limit, int64_t column_limit) {
  r0_ = r0;
  c0_ = c0;
  size_ = size;
  scanned_rows_ = static_cast<int>(std::clamp<int64_t>(row_limit - r0, 0, size));
  columns_ = LowBits(std::clamp<int64_t>(column_limit - c0, 0, size));
  rows_.fill(0);
}

inline void TileSweep::AddCrossing(int row, int64_t column) {
  const uint64_t k = static_cast<uint64_t>(column - c0_);  // columns left of c0 wrap high
  if (k >= static_cast<uint64_t>(size_)) {
    if (k == static_cast<uint64_t>(size_)) {
      CountTo3(uint64_t{1} << row, right_once_, right_twice_, right_thrice_);
    }
    return;
  }
  const uint64_t bit = uint64_t{1} << k;
  RowCrossings& at = crossings_[static_cast<size_t>(row)];
  at.toggles ^= bit;
  at.odd_after_first ^= 0 - (bit & ~uint64_t{1});  // columns k .. 63, none for k = 0
  if (at.once & bit) {
    CountTo3(bit, at.once, at.twice, at.thrice);
    repeated_ = true;
  } else {
    at.once |= bit;
  }
}

void TileSweep::AddVertical(int64_t first_row, int64_t last_row, int64_t column) {
  if (column < c0_ || column > c0_ + size_) return;
  for (int64_t h = first_row; h <= last_row; ++h) AddCrossing(static_cast<int>(h - r0_), column);
}

void TileSweep::AddEdge(const CoverEdge& edge) {
  const int64_t first_row = r0_;
  const int64_t last_row = r0_ + scanned_rows_ - 1;
  if (edge.Horizontal()) {
    // Crossing column c0 + 1/2 at its row: the parity at c0 differs above.
    const int64_t h = edge.top_row;
    if (h >= first_row && h < last_row && edge.LeftColumn() <= c0_ && c0_ < edge.RightColumn()) {
      parity_flips_ ^= uint64_t{1} << (h + 1 - r0_);
    }
    return;
  }
  // Wholly left of c0 + 1/2 or right of the tile: neither crossings nor flips.
  if (edge.RightColumn() < c0_ || edge.LeftColumn() > c0_ + size_) return;
  const int64_t lo = std::max<int64_t>(edge.bottom_row, first_row);
  const int64_t hi = std::min<int64_t>(edge.top_row, last_row);
  if (lo > hi) return;
  if (edge.Width() == 0) {  // one column: no flips
    AddVertical(std::max<int64_t>(lo, edge.bottom_row + 1), hi, edge.top_column);
    return;
  }
  if (edge.Leftward()) {
    AddSloped<true>(edge, lo, hi);
  } else {
    AddSloped<false>(edge, lo, hi);
  }
}

template <bool kLeftward>
void TileSweep::AddSloped(const CoverEdge& edge, int64_t lo, int64_t hi) {
  EdgeStepper stepper(edge, lo);
  int64_t column = stepper.Column<kLeftward>();
  bool left = column <= c0_;
  if (lo > edge.bottom_row) AddCrossing(static_cast<int>(lo - r0_), column);
  for (int64_t h = lo + 1; h <= hi; ++h) {
    stepper.Up();
    column = stepper.Column<kLeftward>();
    const bool now_left = column <= c0_;
    parity_flips_ ^= static_cast<uint64_t>(now_left != left) << (h - r0_);
    left = now_left;
    AddCrossing(static_cast<int>(h - r0_), column);
  }
}

void TileSweep::FinishOutline(bool parity) {
  // Bit r: crossings <= c0 in row r odd.
  const uint64_t bases = PrefixParity(parity_flips_) ^ (parity ? ~uint64_t{0} : 0);
  if (!repeated_ && right_twice_ == 0) {
    // No pair of equal crossings: the cells are those of odd parity.
    for (int row = 0; row < scanned_rows_; ++row) {
      RowCrossings& at = crossings_[static_cast<size_t>(row)];
      rows_[static_cast<size_t>(row)] |=
          (at.odd_after_first ^ (0 - ((bases >> row) & 1))) & columns_;
      at = RowCrossings{};
    }
  } else {
    FinishWithPairs(bases);
  }
  repeated_ = false;
  right_once_ = right_twice_ = right_thrice_ = parity_flips_ = 0;
}

void TileSweep::FinishWithPairs(uint64_t bases) {
  const int last = size_ - 1;
  for (int row = 0; row < scanned_rows_; ++row) {
    const uint64_t base = 0 - ((bases >> row) & 1);
    // Bit k: crossings <= c0 + k odd.
    RowCrossings& at = crossings_[static_cast<size_t>(row)];
    const uint64_t odd = at.odd_after_first ^ base;
    // Bit k: crossings < c0 + k odd.
    const uint64_t odd_below = odd << 1 | ((base ^ at.toggles) & 1);
    const uint64_t equal_pairs = at.thrice | (at.twice & ~odd_below);
    // The pairs of equal crossings at c0 + size give the last column.
    const uint64_t right_pair =
        (right_thrice_ | (right_twice_ & ~(((odd >> last) & 1) << row))) >> row & 1;
    const uint64_t cells = odd | equal_pairs | (equal_pairs >> 1) | right_pair << last;
    rows_[static_cast<size_t>(row)] |= cells & columns_;
    at = RowCrossings{};
  }
}

void TileSweep::FillAll() {
  for (int row = 0; row < scanned_rows_; ++row) rows_[static_cast<size_t>(row)] = columns_;
}

}  // namespace tessary
