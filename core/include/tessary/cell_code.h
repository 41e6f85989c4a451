// CellCode: one quadtree cell of a grid of up to 2^30 divisions per side,
// as one 64-bit number.
//
// Bit layout. A cell of level L (0 .. kMaxLevel) with quits q0 (top level)
// .. q(L-1) is stored as
//
//   id = (Q << 1 | 1) << 2 * (kMaxLevel - L),   Q = q0 q1 .. q(L-1) in base four
//
//   bit  60 59 58 57 ...                       2(30-L)  below
//        [ q0 ][ q1 ] ... [ q(L-1) ]           1        0 ... 0
//
// so the lowest set bit marks the level and every valid id lies in
// 1 .. 2^61 - 1. Quit k is 2 * (bit L-1-k of the row) + (bit L-1-k of the
// column), as in QuadCode: the row and column bits are interleaved, row bit
// first.
//
// Order. Comparing ids as numbers compares two disjoint cells in QuadCode
// (depth-first) order; a cell's descendants occupy RangeMin() .. RangeMax(),
// which contains the cell's own id. The covers of this library never hold a
// cell together with one of its descendants, so their ascending order is the
// order of a Region's list.
//
// Invariants: IsValid() holds for every id made by the functions below.
// Operations are O(1) unless said otherwise; none allocates.
#ifndef TESSARY_CORE_CELL_CODE_H_
#define TESSARY_CORE_CELL_CODE_H_

#include <bit>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessary {

class CellCode {
 public:
  static constexpr int kMaxLevel = 30;
  static constexpr int kQuitBits = 2;
  static constexpr int kPositionBits = kQuitBits * kMaxLevel + 1;

  // The invalid id 0; IsValid() is false.
  constexpr CellCode() = default;

  // The cell of the given raw id, unchecked.
  static constexpr CellCode FromId(uint64_t id) { return CellCode(id); }

  // The cell at row i, column j of level `level` (0 .. kMaxLevel), both
  // counted at that level (0 .. 2^level - 1). Bits of i and j at or above
  // `level` are ignored.
  static constexpr CellCode FromCell(uint32_t i, uint32_t j, int level) {
    const uint64_t mask = level == 0 ? 0 : (uint64_t{1} << level) - 1;
    const uint64_t quits = Spread(i & mask) << 1 | Spread(j & mask);
    return CellCode((quits << 1 | 1) << (kQuitBits * (kMaxLevel - level)));
  }

  // Bit k of x moved to bit 2k (x below 2^32): the step that
  // interleaves a row and a column into quits, shared with QuadCode.
  static constexpr uint64_t Spread(uint64_t x) {
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
    x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | (x << 2)) & 0x3333333333333333ull;
    x = (x | (x << 1)) & 0x5555555555555555ull;
    return x;
  }

  // The whole grid (level 0).
  static constexpr CellCode Root() { return FromCell(0, 0, 0); }

  constexpr uint64_t id() const { return id_; }

  // True for the ids of real cells: nonzero, below 2^61, and the marker bit
  // at an even position.
  constexpr bool IsValid() const {
    return id_ != 0 && id_ < (uint64_t{1} << kPositionBits) && (std::countr_zero(id_) % 2) == 0;
  }

  // 0 .. kMaxLevel.
  constexpr int Level() const { return kMaxLevel - std::countr_zero(id_) / kQuitBits; }

  // Row and column of the cell at its own level.
  constexpr uint32_t Row() const { return static_cast<uint32_t>(Compact(Quits() >> 1)); }
  constexpr uint32_t Column() const { return static_cast<uint32_t>(Compact(Quits())); }

  // Quit k (0 .. Level() - 1), 0-3.
  constexpr int Quit(int k) const {
    return static_cast<int>((id_ >> (kPositionBits - kQuitBits * (k + 1))) & 3);
  }

  // The lowest set bit: the marker of the level.
  constexpr uint64_t LowestBit() const { return id_ & (~id_ + 1); }

  // The first and the last id of the cell's descendants at level kMaxLevel.
  constexpr CellCode RangeMin() const { return CellCode(id_ - (LowestBit() - 1)); }
  constexpr CellCode RangeMax() const { return CellCode(id_ + (LowestBit() - 1)); }

  // The cell one level up; Level() must be at least 1.
  constexpr CellCode Parent() const {
    const uint64_t new_lsb = LowestBit() << kQuitBits;
    return CellCode((id_ & (~new_lsb + 1)) | new_lsb);
  }

  // The cell `levels` levels up (0 .. Level()).
  constexpr CellCode Ancestor(int levels) const {
    const uint64_t new_lsb = LowestBit() << (kQuitBits * levels);
    return CellCode((id_ & (~new_lsb + 1)) | new_lsb);
  }

  // Child `quit` (0-3); Level() must be below kMaxLevel.
  constexpr CellCode Child(int quit) const {
    const uint64_t new_lsb = LowestBit() >> kQuitBits;
    return CellCode(id_ + (static_cast<uint64_t>(2 * quit + 1) - 4) * new_lsb);
  }

  // True when `other` is this cell or lies inside it.
  constexpr bool Contains(CellCode other) const {
    return other.id_ >= RangeMin().id_ && other.id_ <= RangeMax().id_;
  }

  // True when the two cells share a unit cell: one contains the other.
  constexpr bool Intersects(CellCode other) const {
    return other.RangeMin().id_ <= RangeMax().id_ && other.RangeMax().id_ >= RangeMin().id_;
  }

  // The first and the last unit cell of the cell on a grid of `nquits`
  // quits (Level() .. kMaxLevel), numbered by reading a unit cell's quits as
  // a base-four number: the key range that the cell occupies.
  constexpr uint64_t FirstUnitCell(int nquits) const {
    return Quits() << (kQuitBits * (nquits - Level()));
  }
  constexpr uint64_t LastUnitCell(int nquits) const {
    return FirstUnitCell(nquits) + ((uint64_t{1} << (kQuitBits * (nquits - Level()))) - 1);
  }

  // The text form of QuadCode: one digit 0-3 per quit, top level first (the
  // empty text for the whole grid, Root()). An invalid id, such as the
  // default 0, names no cell: its text is "(invalid)", which FromString
  // refuses.
  std::string ToString() const;

  // The cell of a text of 0 .. kMaxLevel digits 0-3; nothing for any other
  // text. O(length).
  static std::optional<CellCode> FromString(std::string_view text);

  friend constexpr auto operator<=>(CellCode a, CellCode b) = default;

 private:
  constexpr explicit CellCode(uint64_t id) : id_(id) {}

  // The quits as one base-four number.
  constexpr uint64_t Quits() const { return id_ >> (std::countr_zero(id_) + 1); }

  // Bit 2k of x moved to bit k; the odd bits are ignored.
  static constexpr uint64_t Compact(uint64_t x) {
    x &= 0x5555555555555555ull;
    x = (x | (x >> 1)) & 0x3333333333333333ull;
    x = (x | (x >> 2)) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | (x >> 4)) & 0x00FF00FF00FF00FFull;
    x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
    x = (x | (x >> 16)) & 0x00000000FFFFFFFFull;
    return x;
  }

  uint64_t id_ = 0;
};

}  // namespace tessary

#endif  // TESSARY_CORE_CELL_CODE_H_
