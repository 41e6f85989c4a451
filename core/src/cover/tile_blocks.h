// The set cells of one tile of at most 64 x 64 cells, one bit mask a row,
// written out as the largest aligned blocks that hold only set cells, in
// ascending code order. The tile is taken in blocks of 8 x 8 cells, one
// 64-bit word each with the cells in depth-first order, so that the blocks
// of up to 8 x 8 cells come from bit operations on the word.
#ifndef TESSARY_CORE_TILE_BLOCKS_H_
#define TESSARY_CORE_TILE_BLOCKS_H_

#include <array>
#include <bit>
#include <cstdint>

#include "tessary/cell_code.h"

namespace tessary {

inline constexpr int kTileBits = 64;

// The cells of a tile, one mask per row (bit k: the tile's column k).
using TileRows = std::array<uint64_t, kTileBits>;

namespace tile_blocks_internal {

constexpr int kBlockSide = 8;
constexpr int kBlocksPerSide = kTileBits / kBlockSide;
constexpr int kBlockCells = kBlockSide * kBlockSide;
constexpr int kQuitBits = 2;
constexpr int kByteBits = 8;
constexpr uint64_t kByte = 0xFF;
constexpr int kTileBlockLevels = 3;  // 8 x 8 blocks up to the 64 x 64 tile

// Bits 0 .. count - 1, count 0 .. 64.
constexpr uint64_t LowBits(int64_t count) {
  return count >= kTileBits ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

// Bit k of x moved to bit 2k.
constexpr uint64_t Spread(uint64_t x) {
  uint64_t spread = 0;
  for (int k = 0; k < kByteBits; ++k) spread |= ((x >> k) & 1) << (2 * k);
  return spread;
}

// For the eight cells of one row of an 8 x 8 square (bit c: column c) their
// bits among its depth-first numbers, for its row 0: the cells of a block
// or the blocks of a tile.
constexpr std::array<uint32_t, 256> kRowSpread = [] {
  std::array<uint32_t, 256> table{};
  for (uint64_t byte = 0; byte < table.size(); ++byte) {
    for (uint64_t c = 0; c < kByteBits; ++c) {
      if ((byte >> c) & 1) table[byte] |= static_cast<uint32_t>(1) << Spread(c);
    }
  }
  return table;
}();

// Of the eight bytes of x, a bit each (bit k: byte k) for those not zero.
constexpr uint64_t NonZeroBytes(uint64_t x) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  constexpr uint64_t kGather = 0x0102040810204080ull;  // bit 8k + 7 to bit 56 + k
  const uint64_t high = (((x & kLow7) + kLow7) | x) & kHigh;
  return ((high >> 7) * kGather) >> 56;
}

// Where row k (0 .. 7) of an 8 x 8 square starts among the depth-first
// numbers of its cells: the cells of its column c are at BlockRowShift(k) +
// Spread(c).
constexpr int BlockRowShift(int k) {
  return static_cast<int>(Spread(static_cast<uint64_t>(k)) << 1);
}

// Per depth-first block number: its block row (high three bits) and
// column (low three bits).
constexpr std::array<uint8_t, kBlocksPerSide* kBlocksPerSide> kBlockPlace = [] {
  std::array<uint8_t, kBlocksPerSide * kBlocksPerSide> table{};
  for (int br = 0; br < kBlocksPerSide; ++br) {
    for (int bc = 0; bc < kBlocksPerSide; ++bc) {
      table[static_cast<size_t>(BlockRowShift(br) |
                                static_cast<int>(Spread(static_cast<uint64_t>(bc))))] =
          static_cast<uint8_t>(br * kBlocksPerSide + bc);
    }
  }
  return table;
}();

constexpr uint64_t kQuarterBlocks = 0xFFFF;  // 16 blocks: a quarter of the tile
constexpr uint64_t kSixteenthBlocks = 0xF;   // 4 blocks: a quarter of a quarter
constexpr int kQuarterAlign = 16;
constexpr int kSixteenthAlign = 4;

}  // namespace tile_blocks_internal

// The most codes one block of 8 x 8 cells gives: three of each 2 x 2 block.
inline constexpr int kMostBlockCodes = 48;

class TileBlocks {
 public:
  enum class Content { kEmpty, kMixed, kFull };

  // Whether all cells of the tile of side `size` (1 .. 64) are set, none
  // or some; readies Emit. O(size).
  Content Summarize(const TileRows& rows, int size) {
    using namespace tile_blocks_internal;
    full_blocks_ = any_blocks_ = 0;
    for (int br = 0; br < kBlocksPerSide; ++br) {
      uint64_t all = ~uint64_t{0};
      uint64_t any = 0;
      for (int r = br * kBlockSide; r < (br + 1) * kBlockSide; ++r) {
        all &= rows[static_cast<size_t>(r)];
        any |= rows[static_cast<size_t>(r)];
      }
      full_blocks_ |= uint64_t{kRowSpread[NonZeroBytes(~all)]} << BlockRowShift(br);
      any_blocks_ |= uint64_t{kRowSpread[NonZeroBytes(any)]} << BlockRowShift(br);
    }
    full_blocks_ = ~full_blocks_;  // the blocks with no byte missing a cell
    if (any_blocks_ == 0) return Content::kEmpty;
    if (size == kTileBits) return full_blocks_ == ~uint64_t{0} ? Content::kFull : Content::kMixed;
    const uint64_t own = LowBits(size);
    bool full = true;
    for (int r = 0; r < size; ++r) full = full && (rows[static_cast<size_t>(r)] & own) == own;
    return full ? Content::kFull : Content::kMixed;
  }

  // Writes the largest blocks of set cells of the summarized `rows`, in
  // ascending order, straight into `output`: output.Tail() is where up to
  // kMostBlockCodes codes may go, output.Extend(end) keeps those before
  // end. first_cell is the code of the tile's first cell at the grid's
  // finest level. The tile must be mixed, so that no block of its own size
  // or larger is sent. O(size + blocks).
  template <class Output>
  void Emit(const TileRows& rows, CellCode first_cell, Output& output) const {
    using namespace tile_blocks_internal;
    // Cells of the finest level lie 2 * unit apart (unit: their lowest bit),
    // so the block of m levels at depth-first cell number z of the tile has
    // the id first_id + z * 2 * unit + unit * 4^m - 1.
    const uint64_t unit = first_cell.LowestBit();
    const int cell_shift = std::countr_zero(unit) + 1;  // z * 2 * unit = z << cell_shift
    const uint64_t base = first_cell.RangeMin().id() - 1;
    for (uint64_t todo = any_blocks_; todo != 0;) {
      const int block = std::countr_zero(todo);
      const uint64_t at = base + (static_cast<uint64_t>(block * kBlockCells) << cell_shift);
      // The largest aligned run of full blocks from this one on: a quarter
      // of the tile, a quarter of that, or the block alone.
      int levels = -1;
      uint64_t blocks = 1;
      if (block % kQuarterAlign == 0 &&
          ((full_blocks_ >> block) & kQuarterBlocks) == kQuarterBlocks) {
        levels = kTileBlockLevels + 2;
        blocks = kQuarterBlocks;
      } else if (block % kSixteenthAlign == 0 &&
                 ((full_blocks_ >> block) & kSixteenthBlocks) == kSixteenthBlocks) {
        levels = kTileBlockLevels + 1;
        blocks = kSixteenthBlocks;
      } else if ((full_blocks_ >> block) & 1) {
        levels = kTileBlockLevels;
      }
      CellCode* out = output.Tail();
      if (levels >= 0) {
        *out++ = CellCode::FromId(at + (unit << (kQuitBits * levels)));
      } else {
        out = WriteEightByEight(BlockWord(rows, block), at, unit, out);
      }
      output.Extend(out);
      todo &= ~(blocks << block);
    }
  }

 private:
  // The cells of the 8 x 8 block of depth-first number `block` as one word
  // in depth-first order.
  static uint64_t BlockWord(const TileRows& rows, int block) {
    using namespace tile_blocks_internal;
    const int place = kBlockPlace[static_cast<size_t>(block)];
    const uint64_t* row = rows.data() + (place / kBlocksPerSide) * kBlockSide;
    const int shift = kByteBits * (place % kBlocksPerSide);
    uint64_t word = 0;
    for (int r = 0; r < kBlockSide; ++r) {
      word |= uint64_t{kRowSpread[(row[r] >> shift) & kByte]} << BlockRowShift(r);
    }
    return word;
  }

  // Writes the largest blocks of the set cells of `word`, an 8 x 8 block in
  // depth-first order whose first cell's id less one is `at`, from `out` on;
  // returns one past the last written.
  static CellCode* WriteEightByEight(uint64_t word, uint64_t at, uint64_t unit, CellCode* out) {
    // Leaders: the first cell of each full 4 x 4 block, of each full 2 x 2
    // block not inside one, and each set cell inside neither; ends: the
    // last cell of each. A block from z to e has the id at + (z + e + 1)
    // unit, the two taken in step, one pair a block.
    constexpr uint64_t kNibbleStarts = 0x1111111111111111ull;
    constexpr uint64_t kQuarterStarts = 0x0001000100010001ull;
    constexpr int kNibbleEnd = 3;
    constexpr int kQuarterEnd = 15;
    const uint64_t full2 = word & (word >> 1) & (word >> 2) & (word >> 3) & kNibbleStarts;
    const uint64_t full4 = full2 & (full2 >> 4) & (full2 >> 8) & (full2 >> 12) & kQuarterStarts;
    const uint64_t lead2 = full2 & ~(full4 * 0xFFFF);
    const uint64_t lead1 = word & ~(full2 * 0xF);
    uint64_t ends = lead1 | lead2 << kNibbleEnd | full4 << kQuarterEnd;
    const uint64_t first = at + unit;
    for (uint64_t leaders = full4 | lead2 | lead1; leaders != 0; leaders &= leaders - 1) {
      const uint64_t z = static_cast<uint64_t>(std::countr_zero(leaders));
      const uint64_t e = static_cast<uint64_t>(std::countr_zero(ends));
      *out++ = CellCode::FromId(first + (z + e) * unit);
      ends &= ends - 1;
    }
    return out;
  }

  // After Summarize: bit b for the 8 x 8 block b in depth-first order, set
  // when all its cells are set, or any.
  uint64_t full_blocks_ = 0;
  uint64_t any_blocks_ = 0;
};

}  // namespace tessary

#endif  // TESSARY_CORE_TILE_BLOCKS_H_
