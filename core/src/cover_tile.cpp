#include "cover_tile.h"

#include <algorithm>
#include <bit>

namespace tessary {
namespace {

// Bit k of the result: the exclusive or of bits 0 .. k of x.
uint64_t PrefixParity(uint64_t x) {
  for (int shift = 1; shift < kTileBits; shift *= 2) x ^= x << shift;
  return x;
}

uint64_t LowBits(int64_t count) {
  return count >= kTileBits ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

// Counts one more occurrence into three masks saturating at three.
void CountTo3(uint64_t bit, uint64_t& once, uint64_t& twice, uint64_t& thrice) {
  thrice |= twice & bit;
  twice |= once & bit;
  once |= bit;
}

// Tiles are taken in blocks of 8 x 8 cells, one 64-bit word each, the cells
// in depth-first order: bit 2 * spread(row) + spread(column), spread moving
// bit k to bit 2k.
constexpr int kBlockSide = 8;
constexpr int kBlocksPerSide = kTileBits / kBlockSide;
constexpr int kBlockCells = kBlockSide * kBlockSide;
constexpr int kQuitBits = 2;
constexpr int kByteBits = 8;
constexpr uint64_t kByte = 0xFF;

constexpr uint64_t Spread(uint64_t x) {
  uint64_t spread = 0;
  for (int k = 0; k < kByteBits; ++k) spread |= ((x >> k) & 1) << (2 * k);
  return spread;
}

// For the eight cells of one row of a block (bit c: column c) their bits in
// the block's word, for the block's row 0.
constexpr std::array<uint32_t, 256> kRowSpread = [] {
  std::array<uint32_t, 256> table{};
  for (uint64_t byte = 0; byte < table.size(); ++byte) {
    for (uint64_t c = 0; c < kByteBits; ++c) {
      if ((byte >> c) & 1) table[byte] |= static_cast<uint32_t>(1) << Spread(c);
    }
  }
  return table;
}();

// Depth-first number of the block at block row br, block column bc.
constexpr int BlockIndex(int br, int bc) {
  return static_cast<int>(Spread(static_cast<uint64_t>(br)) << 1 |
                          Spread(static_cast<uint64_t>(bc)));
}

// Bits of the 4^levels blocks from `first` on.
constexpr uint64_t RegionMask(int first, int levels) {
  const int count = 1 << (kQuitBits * levels);
  return (count >= kTileBits ? ~uint64_t{0} : (uint64_t{1} << count) - 1) << first;
}

constexpr int kTileBlockLevels = 3;  // 8 x 8 blocks up to the 64 x 64 tile

// How far the id of the tile's cell number z lies from the first's.
constexpr uint64_t CellOffset(int z, uint64_t unit) { return static_cast<uint64_t>(z) * 2 * unit; }

}  // namespace

TileSweep::TileSweep(int64_t r0, int64_t c0, int size, int64_t row_limit, int64_t column_limit)
    : r0_(r0),
      c0_(c0),
      size_(size),
      scanned_rows_(static_cast<int>(std::clamp<int64_t>(row_limit - r0, 0, size))),
      columns_(LowBits(std::clamp<int64_t>(column_limit - c0, 0, size))) {}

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
  if (at.once & bit) {
    CountTo3(bit, at.once, at.twice, at.thrice);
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
  bool base = parity;  // crossings <= c0 in the row, mod 2
  const uint64_t last_column = uint64_t{1} << (size_ - 1);
  for (int row = 0; row < scanned_rows_; ++row) {
    if ((parity_flips_ >> row) & 1) base = !base;
    // Bit k: crossings <= c0 + k odd.
    RowCrossings& at = crossings_[static_cast<size_t>(row)];
    const uint64_t odd = PrefixParity(at.toggles & ~uint64_t{1}) ^ (base ? ~uint64_t{0} : 0);
    // Bit k: crossings < c0 + k odd.
    const uint64_t odd_below = odd << 1 | ((base ? 1u : 0u) ^ (at.toggles & 1));
    const uint64_t equal_pairs = at.thrice | (at.twice & ~odd_below);
    uint64_t cells = odd | equal_pairs | (equal_pairs >> 1);
    const uint64_t row_bit = uint64_t{1} << row;
    const bool odd_below_right = (odd & last_column) != 0;
    if ((right_thrice_ & row_bit) || ((right_twice_ & row_bit) && !odd_below_right)) {
      cells |= last_column;
    }
    rows_[row] |= cells & columns_;
    at = RowCrossings{};
  }
  right_once_ = right_twice_ = right_thrice_ = parity_flips_ = 0;
}

TileSweep::Content TileSweep::Summarize() {
  full_blocks_ = any_blocks_ = 0;
  for (int br = 0; br < kBlocksPerSide; ++br) {
    uint64_t all = ~uint64_t{0};
    uint64_t any = 0;
    for (int r = br * kBlockSide; r < (br + 1) * kBlockSide; ++r) {
      all &= rows_[static_cast<size_t>(r)];
      any |= rows_[static_cast<size_t>(r)];
    }
    for (int bc = 0; bc < kBlocksPerSide; ++bc) {
      const uint64_t bit = uint64_t{1} << BlockIndex(br, bc);
      if (((all >> (kByteBits * bc)) & kByte) == kByte) full_blocks_ |= bit;
      if (((any >> (kByteBits * bc)) & kByte) != 0) any_blocks_ |= bit;
    }
  }
  if (any_blocks_ == 0) return Content::kEmpty;
  const uint64_t own = LowBits(size_);
  bool full = true;
  for (int r = 0; r < size_; ++r) full = full && (rows_[static_cast<size_t>(r)] & own) == own;
  return full ? Content::kFull : Content::kMixed;
}

void TileSweep::EmitBlocks(CellCode first_cell, CodeOutput& output) const {
  // Cells of the finest level lie 2 * unit apart (unit: their lowest bit),
  // so the block of m levels at depth-first cell number z of the tile has
  // the id first_id + z * 2 * unit + unit * 4^m - 1.
  const uint64_t unit = first_cell.LowestBit();
  EmitRegion(0, kTileBlockLevels, first_cell.RangeMin().id(), unit, output);
}

void TileSweep::EmitRegion(int first_block, int levels, uint64_t first_id, uint64_t unit,
                           CodeOutput& output) const {
  const uint64_t mask = RegionMask(first_block, levels);
  if ((any_blocks_ & mask) == 0) return;
  if ((full_blocks_ & mask) == mask) {
    const uint64_t size = unit << (kQuitBits * (levels + kTileBlockLevels));
    output.Emit(
        CellCode::FromId(first_id + CellOffset(first_block * kBlockCells, unit) + size - 1));
    return;
  }
  if (levels == 0) {
    EmitEightByEight(first_block, first_id, unit, output);
    return;
  }
  const int step = 1 << (kQuitBits * (levels - 1));
  for (int quit = 0; quit < 4; ++quit) {
    EmitRegion(first_block + quit * step, levels - 1, first_id, unit, output);
  }
}

void TileSweep::EmitEightByEight(int block, uint64_t first_id, uint64_t unit,
                                 CodeOutput& output) const {
  // The block's cells as one word in depth-first order.
  int br = 0, bc = 0;
  for (int k = 0; k < kTileBlockLevels; ++k) {
    br |= ((block >> (2 * k + 1)) & 1) << k;
    bc |= ((block >> (2 * k)) & 1) << k;
  }
  uint64_t word = 0;
  for (int r = 0; r < kBlockSide; ++r) {
    const uint64_t byte =
        (rows_[static_cast<size_t>(br * kBlockSide + r)] >> (kByteBits * bc)) & kByte;
    word |= uint64_t{kRowSpread[byte]} << (Spread(static_cast<uint64_t>(r)) << 1);
  }
  // Leaders: the first cell of each full 4 x 4 block, of each full 2 x 2
  // block not inside one, and each set cell inside neither.
  constexpr uint64_t kNibbleStarts = 0x1111111111111111ull;
  constexpr uint64_t kQuarterStarts = 0x0001000100010001ull;
  const uint64_t full2 = word & (word >> 1) & (word >> 2) & (word >> 3) & kNibbleStarts;
  const uint64_t full4 = full2 & (full2 >> 4) & (full2 >> 8) & (full2 >> 12) & kQuarterStarts;
  const uint64_t in4 = full4 * 0xFFFF;
  const uint64_t lead2 = full2 & ~in4;
  const uint64_t lead1 = word & ~(full2 * 0xF);
  const uint64_t base = first_id + CellOffset(block * kBlockCells, unit) - 1;
  const int cell_shift = std::countr_zero(unit) + 1;  // CellOffset(z, unit) = z << cell_shift
  for (uint64_t leaders = full4 | lead2 | lead1; leaders != 0; leaders &= leaders - 1) {
    const int z = std::countr_zero(leaders);
    const int levels = static_cast<int>(2 * ((full4 >> z) & 1) + ((lead2 >> z) & 1));
    output.Emit(CellCode::FromId(base + (static_cast<uint64_t>(z) << cell_shift) +
                                 (unit << (kQuitBits * levels))));
  }
}

void TileSweep::FillAll() {
  for (int row = 0; row < scanned_rows_; ++row) rows_[static_cast<size_t>(row)] = columns_;
}

}  // namespace tessary
