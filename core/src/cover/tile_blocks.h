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

// How far the id of the tile's cell number z lies from the first's.
constexpr uint64_t CellOffset(int z, uint64_t unit) { return static_cast<uint64_t>(z) * 2 * unit; }

}  // namespace tile_blocks_internal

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
      for (int bc = 0; bc < kBlocksPerSide; ++bc) {
        const uint64_t bit = uint64_t{1} << BlockIndex(br, bc);
        if (((all >> (kByteBits * bc)) & kByte) == kByte) full_blocks_ |= bit;
        if (((any >> (kByteBits * bc)) & kByte) != 0) any_blocks_ |= bit;
      }
    }
    if (any_blocks_ == 0) return Content::kEmpty;
    const uint64_t own = LowBits(size);
    bool full = true;
    for (int r = 0; r < size; ++r) full = full && (rows[static_cast<size_t>(r)] & own) == own;
    return full ? Content::kFull : Content::kMixed;
  }

  // Sends the largest blocks of set cells of the summarized `rows`, in
  // ascending order, to output.Emit(CellCode); first_cell is the code of the
  // tile's first cell at the grid's finest level. The tile must be mixed,
  // so that no block of its own size or larger is sent. O(size + blocks).
  template <class Output>
  void Emit(const TileRows& rows, CellCode first_cell, Output& output) const {
    // Cells of the finest level lie 2 * unit apart (unit: their lowest bit),
    // so the block of m levels at depth-first cell number z of the tile has
    // the id first_id + z * 2 * unit + unit * 4^m - 1.
    const uint64_t unit = first_cell.LowestBit();
    EmitRegion(rows, 0, tile_blocks_internal::kTileBlockLevels, first_cell.RangeMin().id(), unit,
               output);
  }

 private:
  template <class Output>
  void EmitRegion(const TileRows& rows, int first_block, int levels, uint64_t first_id,
                  uint64_t unit, Output& output) const {
    using namespace tile_blocks_internal;
    const uint64_t mask = RegionMask(first_block, levels);
    if ((any_blocks_ & mask) == 0) return;
    if ((full_blocks_ & mask) == mask) {
      const uint64_t size = unit << (kQuitBits * (levels + kTileBlockLevels));
      output.Emit(
          CellCode::FromId(first_id + CellOffset(first_block * kBlockCells, unit) + size - 1));
      return;
    }
    if (levels == 0) {
      EmitEightByEight(rows, first_block, first_id, unit, output);
      return;
    }
    const int step = 1 << (kQuitBits * (levels - 1));
    for (int quit = 0; quit < 4; ++quit) {
      EmitRegion(rows, first_block + quit * step, levels - 1, first_id, unit, output);
    }
  }

  template <class Output>
  void EmitEightByEight(const TileRows& rows, int block, uint64_t first_id, uint64_t unit,
                        Output& output) const {
    using namespace tile_blocks_internal;
    // The block's cells as one word in depth-first order.
    int br = 0, bc = 0;
    for (int k = 0; k < kTileBlockLevels; ++k) {
      br |= ((block >> (2 * k + 1)) & 1) << k;
      bc |= ((block >> (2 * k)) & 1) << k;
    }
    uint64_t word = 0;
    for (int r = 0; r < kBlockSide; ++r) {
      const uint64_t byte =
          (rows[static_cast<size_t>(br * kBlockSide + r)] >> (kByteBits * bc)) & kByte;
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

  // After Summarize: bit b for the 8 x 8 block b in depth-first order, set
  // when all its cells are set, or any.
  uint64_t full_blocks_ = 0;
  uint64_t any_blocks_ = 0;
};

}  // namespace tessary

#endif  // TESSARY_CORE_TILE_BLOCKS_H_
