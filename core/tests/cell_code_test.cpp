/*
 * Checks the packed quadtree cell ids against QuadCode, an independent packing of the same row,
 * column and level, on seeded random cells so that a failure repeats. Digit text is the common
 * ground: both packings are written out as strings of quits, and the order test builds its
 * QuadCodes from those strings. Fixed examples then pin family relations, unit-cell numbers on a
 * grid, and the text and ids that name no cell.
 */
#include "tessary/cell_code.h"

#include <gtest/gtest.h>

#include <random>

#include "tessary/qc.h"

namespace tessary {
namespace {

// The text of the QuadCode of the same cell: the independent packing of the
// Region's codes.
std::string QuadCodeText(uint32_t i, uint32_t j, int level) {
  QuadCode code(static_cast<int32_t>(i), static_cast<int32_t>(j), static_cast<int16_t>(level));
  std::string text;
  // The first digit is the coarsest split, so the text has one digit per level and dropping its
  // last digit gives the parent.
  for (int k = 0; k < level; ++k)
    text += static_cast<char>('0' + code.GetQuit(static_cast<int16_t>(k)));
  return text;
}

TEST(CellCode, AgreesWithQuadCodeOnRandomCells) {
  std::mt19937_64 random(20261222);
  for (int n = 0; n < 20000; ++n) {
    const int level = static_cast<int>(random() % (CellCode::kMaxLevel + 1));
    // Rows and columns at a level run from 0 to 2^level - 1, so only the low `level` bits are
    // kept; level 3 gives the mask 7.
    const uint32_t mask = level == 0 ? 0 : static_cast<uint32_t>((uint64_t{1} << level) - 1);
    const uint32_t i = static_cast<uint32_t>(random()) & mask;
    const uint32_t j = static_cast<uint32_t>(random()) & mask;
    const CellCode code = CellCode::FromCell(i, j, level);
    ASSERT_TRUE(code.IsValid());
    ASSERT_EQ(code.Level(), level);
    ASSERT_EQ(code.Row(), i);
    ASSERT_EQ(code.Column(), j);
    ASSERT_EQ(code.ToString(), QuadCodeText(i, j, level));
    ASSERT_EQ(CellCode::FromString(code.ToString()), code);
  }
}

TEST(CellCode, OrderOfDisjointCellsIsQuadCodeOrder) {
  std::mt19937_64 random(7);
  for (int n = 0; n < 20000; ++n) {
    const int la = 1 + static_cast<int>(random() % 12);
    const int lb = 1 + static_cast<int>(random() % 12);
    const CellCode a =
        CellCode::FromCell(static_cast<uint32_t>(random()), static_cast<uint32_t>(random()), la);
    const CellCode b =
        CellCode::FromCell(static_cast<uint32_t>(random()), static_cast<uint32_t>(random()), lb);
    // Cells that share ground are skipped: the two orders are compared only for disjoint cells.
    if (a.Intersects(b)) continue;
    QuadCode qa(a.ToString().c_str());
    QuadCode qb(b.ToString().c_str());
    ASSERT_EQ(a < b, qa.Compare(qb) < 0) << a.ToString() << " " << b.ToString();
  }
}

TEST(CellCode, FamilyRelations) {
  const CellCode cell = *CellCode::FromString("2130");
  EXPECT_EQ(cell.Parent().ToString(), "213");
  EXPECT_EQ(cell.Ancestor(4), CellCode::Root());
  for (int quit = 0; quit < 4; ++quit) {
    const CellCode child = cell.Child(quit);
    EXPECT_EQ(child.ToString(), "2130" + std::to_string(quit));
    EXPECT_EQ(child.Parent(), cell);
    EXPECT_TRUE(cell.Contains(child));
    EXPECT_FALSE(child.Contains(cell));
    EXPECT_TRUE(child.Intersects(cell));
  }
  EXPECT_FALSE(cell.Child(0).Intersects(cell.Child(1)));
  // The last child, 21303, must end before the next cell of the same size, 2131, begins, so the id
  // ranges of neighbours do not overlap.
  EXPECT_LT(cell.Child(3).RangeMax(), cell.Parent().Child(1).RangeMin());
}

TEST(CellCode, UnitCellRanges) {
  // "21" on a grid of 3 quits holds the unit cells 210 .. 213 (base four).
  const CellCode cell = *CellCode::FromString("21");
  EXPECT_EQ(cell.FirstUnitCell(3), 2u * 16 + 1 * 4);
  EXPECT_EQ(cell.LastUnitCell(3), 2u * 16 + 1 * 4 + 3);
  // The deepest grid has 30 quits and so 4^30 = 2^60 unit cells, numbered from 0.
  EXPECT_EQ(CellCode::Root().LastUnitCell(CellCode::kMaxLevel), (uint64_t{1} << 60) - 1);
}

TEST(CellCode, TextThatIsNoCode) {
  for (const char* text : {"4", "01a", " 0", "0000000000000000000000000000000"}) {
    EXPECT_FALSE(CellCode::FromString(text).has_value()) << text;
  }
  EXPECT_EQ(CellCode::FromString(""), CellCode::Root());
  EXPECT_FALSE(CellCode().IsValid());
}

// Ids that name no cell: the default, markers beyond the position bits or at
// an odd bit. Their text names none either, and reads back as nothing.
TEST(CellCode, TextOfAnInvalidIdIsNoCode) {
  EXPECT_EQ(CellCode::Root().ToString(), "");
  for (const uint64_t id : {uint64_t{0}, uint64_t{1} << 61, uint64_t{1} << 62, uint64_t{1} << 63,
                            ~uint64_t{0}, uint64_t{2}, uint64_t{1} << 59}) {
    const CellCode code = CellCode::FromId(id);
    ASSERT_FALSE(code.IsValid()) << id;
    // This text holds characters other than the digits 0 to 3, so it cannot be read back as a
    // cell.
    EXPECT_EQ(code.ToString(), "(invalid)") << id;
    EXPECT_FALSE(CellCode::FromString(code.ToString()).has_value()) << id;
  }
}

}  // namespace
}  // namespace tessary
