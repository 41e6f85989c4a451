/*
 * Tests set operations on covers against a plain model that works on sets of unit cells. Random
 * covers of small grids are expanded to unit cells, combined with the standard set algorithms,
 * merged back to the largest blocks and compared code by code with the library's result. Grids too
 * large to expand are checked through set identities instead, which works because a normalized
 * cover has one form for one area. The last part streams codes from single-pass inputs into
 * iterators and batch sinks, and pins what a sink is told when an input or the sink itself fails.
 */
#include "tessary/cover_algebra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "scan_model.h"

namespace tessary {
namespace {

using UnitCells = std::set<std::pair<uint32_t, uint32_t>>;

// The unit cells of a cover's codes, from each code's row, column and level.
UnitCells UnitsOf(const Cover& cover) {
  // A code at level L covers a square of 2^(quits - L) unit cells a side. At row 1, column 0,
  // level 2 on a grid of 3 quits the shift is 1, so the code gives rows 2 and 3, columns 0 and 1.
  // No code may be finer than the grid, or the shift would be negative.
  UnitCells units;
  for (const CellCode code : cover.codes) {
    const int shift = cover.grid.Quits() - code.Level();
    const uint32_t side = uint32_t{1} << shift;
    for (uint32_t di = 0; di < side; ++di) {
      for (uint32_t dj = 0; dj < side; ++dj) {
        units.insert({(code.Row() << shift) + di, (code.Column() << shift) + dj});
      }
    }
  }
  return units;
}

// The normal form of a set of unit cells, by the plain model's merging.
Cover ModelCover(const UnitCells& units, int nquits) {
  Cover cover{Grid::OfQuits(nquits), {}};
  for (const std::string& digits : model::LargestBlocks(units, nquits)) {
    cover.codes.push_back(*CellCode::FromString(digits));
  }
  // Covers are compared as lists, so the model's blocks are put in ascending code order to match
  // what Combine returns.
  std::sort(cover.codes.begin(), cover.codes.end());
  return cover;
}

// Keeps the codes in the order given, without sorting, merging or checking, so the refusal tests
// can build malformed covers with it. Each text must name a cell, since the parse result is
// dereferenced unchecked.
Cover CoverOf(int nquits, std::initializer_list<const char*> texts) {
  Cover cover{Grid::OfQuits(nquits), {}};
  for (const char* text : texts) cover.codes.push_back(*CellCode::FromString(text));
  return cover;
}

// Random unit cells: a few rectangles and quadtree blocks, so that large
// blocks, holes and ragged borders all occur.
UnitCells RandomUnits(std::mt19937_64& random, int nquits) {
  const uint32_t side = uint32_t{1} << nquits;
  UnitCells units;
  // From 0 to 4 shapes, so empty sets occur as inputs too.
  const int shapes = static_cast<int>(random() % 5);
  for (int s = 0; s < shapes; ++s) {
    const uint32_t i0 = static_cast<uint32_t>(random() % side);
    const uint32_t j0 = static_cast<uint32_t>(random() % side);
    // The end is exclusive and stays on the grid: with side 8 and i0 = 5 the remainder is 0 to 2,
    // so i1 is 6 to 8 and the rectangle has at least one row.
    uint32_t i1 = i0 + static_cast<uint32_t>(random() % (side - i0)) + 1;
    uint32_t j1 = j0 + static_cast<uint32_t>(random() % (side - j0)) + 1;
    if (random() % 2 == 0) {  // an aligned block instead of a rectangle
      const int level = static_cast<int>(random() % (nquits + 1));
      const uint32_t block = side >> level;
      // Rounds down to the block holding i0, then steps to its end. With side 8 and level 2 a
      // block is 2 wide, so i0 = 5 gives i1 = 6 and the rows 4 and 5. Level 0 takes the whole
      // grid.
      i1 = (i0 / block) * block + block;
      j1 = (j0 / block) * block + block;
      for (uint32_t i = i1 - block; i < i1; ++i) {
        for (uint32_t j = j1 - block; j < j1; ++j) units.insert({i, j});
      }
      continue;
    }
    for (uint32_t i = i0; i < i1; ++i) {
      for (uint32_t j = j0; j < j1; ++j) units.insert({i, j});
    }
  }
  return units;
}

// The unit cells themselves, ascending: a valid input that is not merged.
Cover UnmergedCover(const UnitCells& units, int nquits) {
  Cover cover{Grid::OfQuits(nquits), {}};
  for (const auto& [i, j] : units) cover.codes.push_back(CellCode::FromCell(i, j, nquits));
  // The set runs row by row, which is not the quadtree order of the codes, so they must be sorted
  // to be a valid input.
  std::sort(cover.codes.begin(), cover.codes.end());
  return cover;
}

// The standard algorithms need sorted ranges, which the sets give by their own order. The result
// is again a set, ready for ModelCover or an emptiness check.
UnitCells ModelOperation(SetOperation operation, const UnitCells& a, const UnitCells& b) {
  UnitCells result;
  auto out = std::inserter(result, result.end());
  switch (operation) {
    case SetOperation::kUnion:
      std::set_union(a.begin(), a.end(), b.begin(), b.end(), out);
      break;
    case SetOperation::kIntersection:
      std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), out);
      break;
    case SetOperation::kDifference:
      std::set_difference(a.begin(), a.end(), b.begin(), b.end(), out);
      break;
    case SetOperation::kSymmetricDifference:
      std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), out);
      break;
  }
  return result;
}

// At most 64 x 64 = 4096 unit cells, small enough to expand each cover in full.
constexpr int kMaxModelQuits = 6;
constexpr int kRandomCases = 400;

class CombineAgainstModel : public testing::TestWithParam<SetOperation> {};

TEST_P(CombineAgainstModel, SeededRandomCoversOfSmallGrids) {
  // The seed depends on the operation, so each one gets its own repeatable sequence of covers.
  std::mt19937_64 random(1000 + static_cast<int>(GetParam()));
  for (int n = 0; n < kRandomCases; ++n) {
    // Cycles through grids of 0 to 6 quits, so the grid of one single cell is tried as often as
    // the larger ones.
    const int nquits = n % (kMaxModelQuits + 1);
    const UnitCells units_a = RandomUnits(random, nquits);
    const UnitCells units_b = RandomUnits(random, nquits);
    const Cover expected = ModelCover(ModelOperation(GetParam(), units_a, units_b), nquits);
    const Cover result =
        Combine(GetParam(), ModelCover(units_a, nquits), ModelCover(units_b, nquits));
    ASSERT_EQ(result, expected) << "case " << n;
    ASSERT_TRUE(IsNormalized(result)) << "case " << n;
    // Inputs that are only ascending and disjoint give the same result.
    ASSERT_EQ(Combine(GetParam(), UnmergedCover(units_a, nquits), ModelCover(units_b, nquits)),
              expected)
        << "case " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, CombineAgainstModel,
                         testing::Values(SetOperation::kUnion, SetOperation::kIntersection,
                                         SetOperation::kDifference,
                                         SetOperation::kSymmetricDifference),
                         [](const testing::TestParamInfo<SetOperation>& info) {
                           // GoogleTest needs a unique name of letters and digits for each
                           // instance; the return after the switch covers a value outside the
                           // enumeration.
                           switch (info.param) {
                             case SetOperation::kUnion:
                               return "Union";
                             case SetOperation::kIntersection:
                               return "Intersection";
                             case SetOperation::kDifference:
                               return "Difference";
                             case SetOperation::kSymmetricDifference:
                               return "SymmetricDifference";
                           }
                           return "Unknown";
                         });

struct NamedCombination {
  const char* name;
  SetOperation operation;
  Cover a;
  Cover b;
  Cover expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages in place
// of the raw bytes of the struct.
void PrintTo(const NamedCombination& c, std::ostream* os) { *os << c.name; }

class CombineExamples : public testing::TestWithParam<NamedCombination> {};

TEST_P(CombineExamples, GivesTheNormalForm) {
  const NamedCombination& c = GetParam();
  EXPECT_EQ(Combine(c.operation, c.a, c.b), c.expected);
}

// In the cascade, 003 completes 000, 001 and 002 into 00, which then completes 01, 02 and 03 into
// 0. Merging stops there: the four quarters of a grid with quits are not joined into the root,
// which stands alone only on a grid of no quits. The intersection keeps 012 out of 0 and 123 out
// of 1. In the symmetric difference 13 cancels a quarter of 1, leaving 10, 11 and 12, while 2 lies
// in one input only.
INSTANTIATE_TEST_SUITE_P(
    Cases, CombineExamples,
    testing::Values(
        NamedCombination{"MergeCascadesUpToOneQuit", SetOperation::kUnion,
                         CoverOf(3, {"000", "001", "002", "01", "02", "03"}), CoverOf(3, {"003"}),
                         CoverOf(3, {"0"})},
        NamedCombination{"FourQuartersStayFour", SetOperation::kUnion, CoverOf(2, {"0", "1"}),
                         CoverOf(2, {"2", "3"}), CoverOf(2, {"0", "1", "2", "3"})},
        NamedCombination{"HoleSplitsItsCell", SetOperation::kDifference, CoverOf(2, {"0"}),
                         CoverOf(2, {"02"}), CoverOf(2, {"00", "01", "03"})},
        NamedCombination{"IntersectionKeepsTheSmaller", SetOperation::kIntersection,
                         CoverOf(3, {"0", "123"}), CoverOf(3, {"012", "1"}),
                         CoverOf(3, {"012", "123"})},
        NamedCombination{"XorOfNestedCells", SetOperation::kSymmetricDifference, CoverOf(2, {"1"}),
                         CoverOf(2, {"13", "2"}), CoverOf(2, {"10", "11", "12", "2"})},
        NamedCombination{"WholeGridOfNoQuits", SetOperation::kUnion, CoverOf(0, {""}),
                         CoverOf(0, {}), CoverOf(0, {""})},
        NamedCombination{"EmptyDifferenceOfEqualCovers", SetOperation::kDifference,
                         CoverOf(3, {"01", "3"}), CoverOf(3, {"01", "3"}), CoverOf(3, {})}),
    [](const testing::TestParamInfo<NamedCombination>& info) { return info.param.name; });

// This grid has 2^60 unit cells, too many for the model, so the operations are checked against one
// another. Exact equality is a fair test because each result must be in normal form.
TEST(CoverAlgebra, IdentitiesOnTheLargestGrid) {
  constexpr int kCases = 200;
  constexpr int kCodesPerCover = 60;
  std::mt19937_64 random(30);
  const auto random_cover = [&random] {
    std::vector<CellCode> codes;
    for (int k = 0; k < kCodesPerCover; ++k) {
      // Levels weighted to the top so that cells nest and touch.
      const int level = static_cast<int>(random() % 4) + static_cast<int>(random() % 27);
      // The level is between 0 and 29. About one draw in 108 is level 0, the root, so some covers
      // fill the whole grid.
      codes.push_back(CellCode::FromCell(static_cast<uint32_t>(random()),
                                         static_cast<uint32_t>(random()), level));
    }
    // The drawn codes may nest or repeat and come in no order, which Normalized accepts and
    // Combine would refuse.
    return Normalized(Grid::OfQuits(CellCode::kMaxLevel), std::move(codes));
  };
  for (int n = 0; n < kCases; ++n) {
    const Cover a = random_cover();
    const Cover b = random_cover();
    const Cover both = Combine(SetOperation::kIntersection, a, b);
    const Cover either = Combine(SetOperation::kUnion, a, b);
    const Cover a_only = Combine(SetOperation::kDifference, a, b);
    const Cover xor_ab = Combine(SetOperation::kSymmetricDifference, a, b);
    for (const Cover* c : {&a, &b, &both, &either, &a_only, &xor_ab}) ASSERT_TRUE(IsNormalized(*c));
    // What a has alone plus what it shares with b must give back a, with the pieces merged into
    // the same codes. The next two checks build the symmetric difference and the union by a second
    // route in the same way.
    ASSERT_EQ(Combine(SetOperation::kUnion, a_only, both), a) << "case " << n;
    ASSERT_EQ(Combine(SetOperation::kDifference, either, both), xor_ab) << "case " << n;
    ASSERT_EQ(Combine(SetOperation::kUnion, Combine(SetOperation::kDifference, b, a), a), either);
    ASSERT_EQ(Intersects(a, b), !both.codes.empty()) << "case " << n;
  }
}

TEST(CoverAlgebra, WholeGridLessOneUnitCell) {
  const Cover whole = CoverOf(CellCode::kMaxLevel, {"0", "1", "2", "3"});
  const Cover unit{Grid::OfQuits(CellCode::kMaxLevel),
                   {CellCode::FromCell(12345, 67890, CellCode::kMaxLevel)}};
  const Cover rest = Combine(SetOperation::kDifference, whole, unit);
  // Three siblings at every level from 30 quits to 2, and three quarters.
  EXPECT_EQ(rest.codes.size(), 3u * 29 + 3);
  EXPECT_TRUE(IsNormalized(rest));
  EXPECT_FALSE(Contains(rest, unit.codes[0]));
  // Putting the cell back must set off a merge at each level from the unit cell up to its quarter,
  // and leave four quarters, not the root.
  EXPECT_EQ(Combine(SetOperation::kUnion, rest, unit), whole);
}

TEST(CoverAlgebra, ContainsAndIntersectsAgreeWithTheUnitCells) {
  std::mt19937_64 random(77);
  for (int n = 0; n < kRandomCases; ++n) {
    const int nquits = n % (kMaxModelQuits + 1);
    const UnitCells units = RandomUnits(random, nquits);
    const Cover cover = ModelCover(units, nquits);
    const uint32_t side = uint32_t{1} << nquits;
    for (uint32_t i = 0; i < side; ++i) {
      for (uint32_t j = 0; j < side; ++j) {
        ASSERT_EQ(Contains(cover, i, j), units.count({i, j}) == 1) << n << ": " << i << "," << j;
      }
    }
    for (int level = 0; level <= nquits; ++level) {
      // Picks a unit cell and shifts it up to the block of this level that holds it: on a grid of
      // 6 quits at level 2, row 45 becomes 45 >> 4 = 2. The code is therefore on the grid at each
      // level.
      const uint32_t i = static_cast<uint32_t>(random()) % side;
      const uint32_t j = static_cast<uint32_t>(random()) % side;
      const CellCode code = CellCode::FromCell(i >> (nquits - level), j >> (nquits - level), level);
      // Going through the model puts the code in normal form: on a grid with quits the root
      // becomes its four quarters.
      const Cover single = ModelCover(UnitsOf(Cover{Grid::OfQuits(nquits), {code}}), nquits);
      const bool all_inside =
          ModelOperation(SetOperation::kDifference, UnitsOf(single), units).empty();
      // A full cover of a grid with quits lists four quarters, yet it must contain the root,
      // although no single code of the cover does.
      ASSERT_EQ(Contains(cover, code), all_inside) << n << ": " << code.ToString();
      ASSERT_EQ(Intersects(cover, single),
                !ModelOperation(SetOperation::kIntersection, UnitsOf(single), units).empty())
          << n << ": " << code.ToString();
    }
  }
}

TEST(CoverAlgebra, ContainsOutsideTheGridAndFinerCodes) {
  // The grid is 4 x 4, so row or column 4 lies just outside and is answered with false, not an
  // error. Code 1 is held only in part, through 13, and that is not enough. An invalid code is
  // contained in nothing.
  const Cover cover = CoverOf(2, {"0", "13"});
  EXPECT_FALSE(Contains(cover, 4, 0));
  EXPECT_FALSE(Contains(cover, 0, 4));
  EXPECT_TRUE(Contains(cover, *CellCode::FromString("0123")));  // finer than a unit cell
  EXPECT_TRUE(Contains(cover, *CellCode::FromString("130")));
  EXPECT_FALSE(Contains(cover, *CellCode::FromString("1")));
  EXPECT_FALSE(Contains(cover, CellCode()));
}

TEST(CoverAlgebra, NormalizedAgreesWithTheModel) {
  std::mt19937_64 random(5);
  for (int n = 0; n < kRandomCases; ++n) {
    const int nquits = n % (kMaxModelQuits + 1);
    const UnitCells units = RandomUnits(random, nquits);
    // The model's cells and the unit cells together, shuffled, with repeats.
    std::vector<CellCode> codes = ModelCover(units, nquits).codes;
    const std::vector<CellCode> unmerged = UnmergedCover(units, nquits).codes;
    codes.insert(codes.end(), unmerged.begin(), unmerged.end());
    // The first half of the unit cells goes in a second time, so exact repeats occur besides cells
    // nested in the model's larger blocks.
    codes.insert(codes.end(), unmerged.begin(), unmerged.begin() + unmerged.size() / 2);
    std::shuffle(codes.begin(), codes.end(), random);
    ASSERT_EQ(Normalized(Grid::OfQuits(nquits), codes), ModelCover(units, nquits)) << "case " << n;
  }
  // The root is accepted as input but comes out as the four quarters, the normal form of a full
  // grid that has quits.
  EXPECT_EQ(Normalized(Grid::OfQuits(3), {CellCode::Root()}), CoverOf(3, {"0", "1", "2", "3"}));
}

struct NamedCover {
  const char* name;
  Cover cover;
  bool normal;
};

void PrintTo(const NamedCover& c, std::ostream* os) { *os << c.name; }

class NormalFormCheck : public testing::TestWithParam<NamedCover> {};

TEST_P(NormalFormCheck, Judges) { EXPECT_EQ(IsNormalized(GetParam().cover), GetParam().normal); }

// The nephew 030 is only a quarter of 03, so the three siblings beside it cannot merge and the
// cover is normal. The root is normal on a grid of no quits, where it is the one unit cell, but
// not on a grid of quits. The oversized grid holds a valid code, so the size of the grid alone
// decides that case.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalFormCheck,
    testing::Values(
        NamedCover{"Empty", CoverOf(5, {}), true},
        NamedCover{"FourQuarters", CoverOf(2, {"0", "1", "2", "3"}), true},
        NamedCover{"WholeGridOfNoQuits", CoverOf(0, {""}), true},
        NamedCover{"ThreeSiblingsAndANephew", CoverOf(3, {"00", "01", "02", "030"}), true},
        NamedCover{"FourSiblingsUnmerged", CoverOf(3, {"00", "01", "02", "03"}), false},
        NamedCover{"WholeGridOnAGridOfQuits", CoverOf(2, {""}), false},
        NamedCover{"Descending", CoverOf(3, {"01", "00"}), false},
        NamedCover{"Repeated", CoverOf(3, {"01", "01"}), false},
        NamedCover{"Nested", CoverOf(3, {"0", "01"}), false},
        NamedCover{"FinerThanTheGrid", CoverOf(2, {"012"}), false},
        NamedCover{"InvalidCode", Cover{Grid::OfQuits(2), {CellCode()}}, false},
        NamedCover{"GridTooLarge", Cover{Grid(kMaxDivisions + 1), {CellCode::FromCell(0, 0, 1)}},
                   false},
        NamedCover{"GridOfNoDivisions", Cover{Grid(), {}}, false}),
    [](const testing::TestParamInfo<NamedCover>& info) { return info.param.name; });

struct NamedBadInput {
  const char* name;
  Cover a;
  Cover b;
};

void PrintTo(const NamedBadInput& c, std::ostream* os) { *os << c.name; }

class CombineRefuses : public testing::TestWithParam<NamedBadInput> {};

TEST_P(CombineRefuses, WithACoverError) {
  // These two operations need both inputs to their end, so a fault anywhere must be met. An
  // intersection may stop once one input is used up, as the single-pass test below expects, and
  // could miss a later one.
  for (SetOperation operation : {SetOperation::kUnion, SetOperation::kSymmetricDifference}) {
    EXPECT_THROW(Combine(operation, GetParam().a, GetParam().b), CoverError);
  }
}

// Faults sit in the first input in some cases and in the second in others, beside a well-formed or
// empty partner. The oversized grids are equal, so that case cannot be refused for differing
// grids.
INSTANTIATE_TEST_SUITE_P(
    Cases, CombineRefuses,
    testing::Values(NamedBadInput{"DifferentGrids", CoverOf(3, {"0"}), CoverOf(4, {"0"})},
                    NamedBadInput{"GridTooLarge", Cover{Grid(kMaxDivisions + 1), {}},
                                  Cover{Grid(kMaxDivisions + 1), {}}},
                    NamedBadInput{"InvalidCode", Cover{Grid::OfQuits(3), {CellCode()}},
                                  CoverOf(3, {})},
                    NamedBadInput{"FinerThanTheGrid", CoverOf(3, {"0"}), CoverOf(3, {"1230"})},
                    NamedBadInput{"OutOfOrder", CoverOf(3, {"1", "0"}), CoverOf(3, {})},
                    NamedBadInput{"Repeated", CoverOf(3, {}), CoverOf(3, {"2", "2"})},
                    NamedBadInput{"Nested", CoverOf(3, {"2", "21"}), CoverOf(3, {"3"})}),
    [](const testing::TestParamInfo<NamedBadInput>& info) { return info.param.name; });

TEST(CoverAlgebra, IntersectsRefusesDifferentGrids) {
  EXPECT_THROW(Intersects(CoverOf(3, {"0"}), CoverOf(4, {"0"})), CoverError);
}

TEST(CoverAlgebra, NormalizedRefusesCodesFinerThanTheGrid) {
  EXPECT_THROW(Normalized(Grid::OfQuits(2), {*CellCode::FromString("012")}), CoverError);
}

// A single-pass input of codes that counts how many were read; reading code
// number fails_at (from 1; 0: none) throws.
class CountingInput {
 public:
  using value_type = CellCode;
  using difference_type = std::ptrdiff_t;

  CountingInput() = default;
  // Borrows the codes and the counter, which must outlive the iterator. Copies share the counter
  // but keep their own position.
  CountingInput(const std::vector<CellCode>& codes, int& reads, std::size_t fails_at = 0)
      : codes_(&codes), reads_(&reads), fails_at_(fails_at) {}

  CellCode operator*() const {
    // Positions count from 0 and fails_at from 1, so fails_at = 0 matches no position and never
    // throws.
    if (at_ + 1 == fails_at_) throw std::runtime_error("input");
    return (*codes_)[at_];
  }
  CountingInput& operator++() {
    ++at_;
    // The count goes up when the iterator steps past a code, not when the code is looked at.
    ++*reads_;
    return *this;
  }
  // Returns nothing, as C++20 allows for an input iterator: a single-pass source has no old
  // position to hand back.
  void operator++(int) { ++*this; }
  bool operator==(std::default_sentinel_t) const { return at_ == codes_->size(); }

 private:
  const std::vector<CellCode>* codes_ = nullptr;
  int* reads_ = nullptr;
  std::size_t fails_at_ = 0;
  std::size_t at_ = 0;
};

TEST(CoverAlgebra, StreamsFromSinglePassInputs) {
  const Cover a = CoverOf(3, {"00", "01", "021", "1", "3"});
  const Cover b = CoverOf(3, {"013", "02", "2"});
  for (SetOperation operation : {SetOperation::kUnion, SetOperation::kIntersection,
                                 SetOperation::kDifference, SetOperation::kSymmetricDifference}) {
    int reads_a = 0;
    int reads_b = 0;
    std::vector<CellCode> result;
    Combine(operation, Grid::OfQuits(3), CountingInput(a.codes, reads_a), std::default_sentinel,
            CountingInput(b.codes, reads_b), std::default_sentinel, std::back_inserter(result));
    // The iterator form must give the same codes as the form taking whole covers, though it can
    // neither go back nor ask for a size.
    EXPECT_EQ(result, Combine(operation, a, b).codes);
  }
  // An intersection with nothing reads no more than the first code of the other input.
  int reads_a = 0;
  int reads_none = 0;
  const std::vector<CellCode> none;
  std::vector<CellCode> result;
  Combine(SetOperation::kIntersection, Grid::OfQuits(3), CountingInput(a.codes, reads_a),
          std::default_sentinel, CountingInput(none, reads_none), std::default_sentinel,
          std::back_inserter(result));
  EXPECT_TRUE(result.empty());
  // With the other input empty no code can be in the result, so reading on would be wasted work.
  EXPECT_LE(reads_a, 1);
}

// Records what it is told; Put number put_throws (from 1; 0: none) throws,
// and so does Finish when finish_throws says so.
class RecordingSink : public CoverSink {
 public:
  explicit RecordingSink(int put_throws = 0, bool finish_throws = false)
      : put_throws_(put_throws), finish_throws_(finish_throws) {}

  void Put(std::span<const CellCode> codes) override {
    // Batches are counted before the throw, so a refused batch shows in the count but none of its
    // codes reach `received`.
    if (++batches == put_throws_) throw std::runtime_error("put");
    received.insert(received.end(), codes.begin(), codes.end());
  }
  void Finish(bool complete) override {
    // The call and its argument are recorded before the throw, so a test can still check them when
    // Finish fails.
    ++finishes;
    completed = complete;
    if (finish_throws_) throw std::runtime_error("finish");
  }

  std::vector<CellCode> received;
  int batches = 0;
  int finishes = 0;
  bool completed = false;

 private:
  int put_throws_;
  bool finish_throws_;
};

constexpr int kCheckerboardQuits = 7;

// Every other unit cell of a 128 x 128 grid: 8192 codes, two batches.
Cover Checkerboard() {
  constexpr uint32_t kSide = 1u << kCheckerboardQuits;
  Cover checkerboard{Grid::OfQuits(kCheckerboardQuits), {}};
  for (uint32_t i = 0; i < kSide; ++i) {
    // Even rows start at column 0 and odd rows at column 1, so each 2 x 2 block holds two of its
    // four cells. Nothing can merge, and a union with an empty cover returns the same 8192 codes.
    for (uint32_t j = i % 2; j < kSide; j += 2) {
      checkerboard.codes.push_back(CellCode::FromCell(i, j, kCheckerboardQuits));
    }
  }
  // The loops run row by row, so the codes need sorting into quadtree order.
  std::sort(checkerboard.codes.begin(), checkerboard.codes.end());
  return checkerboard;
}

TEST(CoverAlgebra, StreamsIntoASinkInBatches) {
  constexpr int kQuits = kCheckerboardQuits;
  const Cover checkerboard = Checkerboard();
  const Cover none{Grid::OfQuits(kQuits), {}};
  RecordingSink sink;
  Combine(SetOperation::kUnion, Grid::OfQuits(kQuits), checkerboard.codes.begin(),
          checkerboard.codes.end(), none.codes.begin(), none.codes.end(), sink);
  EXPECT_EQ(sink.received, checkerboard.codes);
  EXPECT_GT(sink.batches, 1);
  EXPECT_EQ(sink.finishes, 1);
  EXPECT_TRUE(sink.completed);
}

// Errors of the sink and of the inputs reach the caller after Finish(false),
// called once; an error of that Finish gives way to the first one.
struct SinkFailure {
  const char* name;
  int put_throws;
  std::size_t input_fails;
  bool finish_throws;
  const char* thrown;  // what the caller sees
};

class CombineIntoAFailingSink : public testing::TestWithParam<SinkFailure> {};

TEST_P(CombineIntoAFailingSink, HearsOfTheFirstError) {
  const SinkFailure& c = GetParam();
  // 6000 codes: one batch of 4096, then the rest when the result is done.
  Cover a = Checkerboard();
  // The front part of an ascending list is still ascending and disjoint, so the shortened cover
  // stays a valid input. The second batch holds 6000 - 4096 = 1904 codes.
  a.codes.resize(6000);
  const std::vector<CellCode> none;
  int reads_a = 0;
  int reads_none = 0;
  RecordingSink sink(c.put_throws, c.finish_throws);
  std::string thrown = "nothing";
  try {
    Combine(SetOperation::kUnion, Grid::OfQuits(kCheckerboardQuits),
            CountingInput(a.codes, reads_a, c.input_fails), std::default_sentinel,
            CountingInput(none, reads_none), std::default_sentinel, sink);
  } catch (const std::runtime_error& error) {
    thrown = error.what();
  }
  EXPECT_EQ(thrown, c.thrown);
  EXPECT_EQ(sink.finishes, 1);
  // A throwing Finish does not count against this: with no earlier error the sink was told
  // Finish(true) and failed only then.
  const bool whole = c.put_throws == 0 && c.input_fails == 0;
  EXPECT_EQ(sink.completed, whole);
  if (whole) {
    EXPECT_EQ(sink.received, a.codes);
  }
  // The codes received must be an unbroken front part of the result. The length is checked first,
  // because std::equal would otherwise read past the end of a.codes.
  ASSERT_LE(sink.received.size(), a.codes.size());
  EXPECT_TRUE(std::equal(sink.received.begin(), sink.received.end(), a.codes.begin()));
}

// Failing at code 5000 comes after the first full batch, and failing at code 10 before it. Where
// both a put or input and Finish throw, the earlier error must win; in the last case Finish throws
// alone and its error must reach the caller.
INSTANTIATE_TEST_SUITE_P(Failures, CombineIntoAFailingSink,
                         testing::Values(SinkFailure{"FirstPut", 1, 0, false, "put"},
                                         SinkFailure{"LastPut", 2, 0, false, "put"},
                                         SinkFailure{"Input", 0, 5000, false, "input"},
                                         SinkFailure{"PutThenFinish", 2, 0, true, "put"},
                                         SinkFailure{"InputThenFinish", 0, 10, true, "input"},
                                         SinkFailure{"FinishOfTheWhole", 0, 0, true, "finish"}),
                         [](const testing::TestParamInfo<SinkFailure>& info) {
                           return std::string(info.param.name);
                         });

// The fault is in the second code of the second input, so it is found during the combination, and
// the sink must still hear Finish(false) once.
TEST(CoverAlgebra, SinkHearsOfARefusedInput) {
  const Cover bad = CoverOf(3, {"1", "0"});
  const Cover good = CoverOf(3, {"2"});
  RecordingSink sink;
  EXPECT_THROW(Combine(SetOperation::kUnion, Grid::OfQuits(3), good.codes.begin(), good.codes.end(),
                       bad.codes.begin(), bad.codes.end(), sink),
               CoverError);
  EXPECT_EQ(sink.finishes, 1);
  EXPECT_FALSE(sink.completed);
}

}  // namespace
}  // namespace tessary
