/*
 * Builds quadtree regions from outlines of grid points and checks their nodes, counts, queries and
 * progress calls, against literal results or the plain scan in scan_model.h. A test wraps a vector
 * of points in a header, and the Region constructor does the whole build, working from max_i down
 * to the row above min_i and calling the yield hook as it goes. The hook talks to the tests
 * through two globals, hook_calls and abort_at_call, so both have to be set before a Region is
 * constructed. A last group links nodes by hand instead, to give the normal-form check lists that
 * a build would not leave behind.
 */
#include "tessary/qcreg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scan_model.h"
#include "tessary/demo_outline.h"

namespace tessary {
namespace {

// Hook that records its arguments and aborts at a chosen call.
std::vector<int> hook_calls;
// Counts calls from 1. The value -1 matches no call, since the size it is compared with is not
// negative.
int abort_at_call = -1;

// The call is recorded before the comparison, so abort_at_call = 4 makes the fourth call return 1,
// and hook_calls then holds four entries, the aborting one included. A nonzero result is what
// stops the build.
int16_t RecordingHook(int16_t pct_complete) {
  hook_calls.push_back(pct_complete);
  return static_cast<int>(hook_calls.size()) == abort_at_call ? 1 : 0;
}

class RegionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hook_calls.clear();
    abort_at_call = -1;
    // The hook is global to the process, so TearDown has to put the default back; otherwise the
    // recorder would stay installed for whichever tests run next in the same binary.
    SetRegionYieldFunc(RecordingHook);
  }
  void TearDown() override { SetRegionYieldFunc(DefaultRegionYieldFunc); }
};

// A listing writes a space after each code, the last one too, while a region without nodes prints
// as "(empty)". Expected strings have to match this exactly.
std::string Listing(const Region& reg) {
  std::ostringstream out;
  out << reg;
  return out.str();
}

// The header keeps a pointer into the caller's vector, not a copy. The vector must outlive the
// header's use and must not be resized in between, which is why it is taken by reference and not
// as a temporary. The count is narrowed to 16 bits.
PointListHeader Header(std::vector<Point>& points, int32_t ndiv) {
  return PointListHeader{static_cast<int16_t>(points.size()), ndiv, points.data()};
}

std::vector<Point> DemoPoints() {
  return std::vector<Point>(demo_outline, demo_outline + demo_outline_length);
}

TEST_F(RegionTest, DemoOutlineGivesItsKnownRegion) {
  std::vector<Point> points = DemoPoints();
  PointListHeader header = Header(points, demo_outline_ndiv);
  Region reg(header);
  EXPECT_EQ(reg.MaxQuits(), 7);
  EXPECT_EQ(reg.min_i, 5);
  EXPECT_EQ(reg.max_i, 124);
  // Rows are built downwards, so a finished build leaves current_i at min_i. Row min_i itself is
  // not filled: the rows are 6 to 124, 119 in all.
  EXPECT_EQ(reg.current_i, reg.min_i);
  EXPECT_EQ(reg.aborted, 0);
  EXPECT_EQ(reg.NumQC(), 482);

  std::map<int, int> per_level;
  int64_t unit_cells = 0;
  for (const QCNode* qcn = reg.first_qcnode; qcn != nullptr; qcn = qcn->next) {
    ++per_level[qcn->nquits];
    // With 7 quits at the finest level, a node of q quits covers 4^(7-q) unit cells: a node of 5
    // quits counts 1 << 4 = 16. Summed over the levels, 1024 + 2560 + 1984 + 832 + 480 + 268 =
    // 7148, the same number the model scans.
    unit_cells += int64_t{1} << (2 * (7 - qcn->nquits));
  }
  const std::map<int, int> expected_levels{{2, 1}, {3, 10}, {4, 31}, {5, 52}, {6, 120}, {7, 268}};
  EXPECT_EQ(per_level, expected_levels);
  EXPECT_EQ(unit_cells, 7148);
  EXPECT_EQ(model::ScanCells(points, 7).size(), 7148u);

  // rfind with position 0 can match at the start alone, so this is a prefix test that does not
  // search the rest of the long listing.
  EXPECT_EQ(Listing(reg).rfind("010122 010123 010132 010133 0103 011022 ", 0), 0u);
}

TEST_F(RegionTest, DemoOutlineCallsTheHookOncePerRow) {
  std::vector<Point> points = DemoPoints();
  PointListHeader header = Header(points, demo_outline_ndiv);
  Region reg(header);
  ASSERT_EQ(hook_calls.size(), 119u);
  // The percentage counts the row just finished and rounds down: call 1 gives 100 / 119 = 0, call
  // 60 gives 6000 / 119 = 50, and call 119 gives exactly 100.
  for (int k = 1; k <= 119; ++k) EXPECT_EQ(hook_calls[k - 1], 100 * k / 119) << k;
  EXPECT_EQ(hook_calls.front(), 0);
  EXPECT_EQ(hook_calls.back(), 100);
}

TEST_F(RegionTest, DemoOutlineSpurTriangleIsAHole) {
  std::vector<Point> points = DemoPoints();
  PointListHeader header = Header(points, demo_outline_ndiv);
  Region reg(header);
  for (int32_t j = 0; j < 128; ++j) {
    // On row 62 the columns 112 to 116 between the two runs are the hole; columns 0 to 11 and 127
    // lie outside the outline.
    const bool inside = (j >= 12 && j <= 111) || (j >= 117 && j <= 126);
    EXPECT_EQ(reg.InRegion(QuadCode(62, j, 7)), inside ? 1 : 0) << "column " << j;
  }
}

TEST_F(RegionTest, SmallOutlinesGiveTheirListings) {
  struct Case {
    const char* name;
    std::vector<Point> points;
    int32_t ndiv;
    const char* listing;
    std::vector<int> hook;
  };
  // The lowest row of an outline is left out, so the square from row 0 to row 4 fills rows 1 to 4,
  // and the whole grid of four rows needs an outline that starts at -1. The four quarters then
  // stay as "0 1 2 3" and are not merged any further.
  const Case cases[] = {
      {"triangle",
       {{0, 0}, {4, 2}, {0, 4}},
       8,
       "003 012 013 021 030 032 201 210 ",
       {25, 50, 75, 100}},
      {"square",
       {{0, 0}, {0, 4}, {4, 4}, {4, 0}},
       8,
       "002 003 012 013 02 03 200 201 210 211 ",
       {25, 50, 75, 100}},
      {"whole grid", {{-1, 0}, {-1, 4}, {3, 4}, {3, 0}}, 4, "0 1 2 3 ", {25, 50, 75, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once per test, not once per case, so the calls of the previous case have to be
    // dropped here.
    hook_calls.clear();
    std::vector<Point> points = c.points;
    PointListHeader header = Header(points, c.ndiv);
    Region reg(header);
    EXPECT_EQ(Listing(reg), c.listing);
    EXPECT_EQ(hook_calls, c.hook);
    EXPECT_EQ(reg.NumQC(), static_cast<int32_t>(model::ListCodes(reg).size()));
  }
}

TEST_F(RegionTest, InRegionAsksForOneNodeHoldingTheCell) {
  std::vector<Point> points{{0, 0}, {0, 4}, {4, 4}, {4, 0}};
  PointListHeader header = Header(points, 8);
  Region reg(header);
  EXPECT_EQ(reg.InRegion(QuadCode("02")), 1);   // a node equals it
  EXPECT_EQ(reg.InRegion(QuadCode("021")), 1);  // inside a merged block
  EXPECT_EQ(reg.InRegion(QuadCode("0")), 0);    // covered only by several nodes
  EXPECT_EQ(reg.InRegion(QuadCode(4, 3, 3)), 1);
  EXPECT_EQ(reg.InRegion(QuadCode(5, 3, 3)), 0);
  // Row 0 is the square's lowest row, which the build does not fill, although the outline has
  // vertices on it.
  EXPECT_EQ(reg.InRegion(QuadCode(0, 0, 3)), 0);
}

// An abort keeps the rows built so far, without the final compression: the
// square's 16 columns never reach a merging pass during the build.
TEST_F(RegionTest, AbortKeepsTheRowsBuiltSoFar) {
  struct Case {
    int abort_at;
    std::string listing;
  };
  // Stopping at call 1 leaves just the top row, row 4. Call 4 comes after the last row, yet it
  // still counts as an abort: all 16 cells are there, but 020 to 023 have not become 02.
  const Case cases[] = {
      {1, "200 201 210 211 "},
      {4, "002 003 012 013 020 021 022 023 030 031 032 033 200 201 210 211 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.abort_at);
    hook_calls.clear();
    abort_at_call = c.abort_at;
    std::vector<Point> points{{0, 0}, {0, 4}, {4, 4}, {4, 0}};
    PointListHeader header = Header(points, 8);
    Region reg(header);
    EXPECT_EQ(reg.aborted, 1);
    // An aborted region reports a count of 0 even though its list holds nodes, so the kept cells
    // have to be read from the list.
    EXPECT_EQ(reg.NumQC(), 0);
    EXPECT_EQ(Listing(reg), c.listing);
    EXPECT_EQ(hook_calls.size(), static_cast<size_t>(c.abort_at));
  }
}

TEST_F(RegionTest, OutlinesWithoutRowsGiveAnEmptyRegion) {
  struct Case {
    const char* name;
    std::vector<Point> points;
    int32_t ndiv;
  };
  // In the "one row" case min_i equals max_i, which leaves no row above min_i to fill.
  const Case cases[] = {
      {"no vertices", {}, 8},
      {"one vertex", {{3, 3}}, 8},
      {"one row", {{2, 0}, {2, 5}, {2, 7}}, 8},
      {"no grid", {{0, 0}, {4, 2}, {0, 4}}, 0},
      {"negative grid", {{0, 0}, {4, 2}, {0, 4}}, -8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hook_calls.clear();
    std::vector<Point> points = c.points;
    PointListHeader header = Header(points, c.ndiv);
    Region reg(header);
    EXPECT_EQ(reg.aborted, 0);
    EXPECT_EQ(reg.NumQC(), 0);
    EXPECT_EQ(Listing(reg), "(empty)");
    EXPECT_EQ(reg.PctComplete(), 0);
    EXPECT_TRUE(hook_calls.empty());
  }
}

TEST_F(RegionTest, UnreadableHeadersGiveAnEmptyRegion) {
  std::vector<Point> points{{0, 0}, {4, 2}, {0, 4}};
  // The fields are the count, the divisions and the points. One header has a negative count with
  // valid points, the other a valid count with null points, so the two conditions are tested
  // separately.
  PointListHeader negative{-3, 8, points.data()};
  PointListHeader null_points{3, 8, nullptr};
  for (PointListHeader* header : {&negative, &null_points}) {
    Region reg(*header);
    EXPECT_EQ(reg.aborted, 0);
    EXPECT_EQ(reg.first_qcnode, nullptr);
    EXPECT_TRUE(hook_calls.empty());
  }
}

TEST_F(RegionTest, MaxQuitsIsTheSmallestPowerOfTwoCoveringTheGrid) {
  const std::pair<int32_t, int16_t> cases[] = {
      {-5, 0},  {0, 0},      {1, 0},      {2, 1},        {100, 7},       {128, 7},
      {129, 8}, {16384, 14}, {16385, 15}, {1 << 30, 30}, {INT32_MAX, 31}};
  // The result is the smallest q with 2^q >= ndiv: 128 gives 7 and 129 gives 8. INT32_MAX needs
  // 31, and 2^31 itself does not fit in an int32_t. Sizes of zero or less give 0.
  for (const auto& [ndiv, quits] : cases) {
    Region reg;
    reg.ndiv = ndiv;
    EXPECT_EQ(reg.MaxQuits(), quits) << ndiv;
  }
}

// Scan conversion seen through the cells of each row: two edges that share
// a start, a steep edge and its mirror, and a two-vertex outline whose edges
// coincide.
TEST_F(RegionTest, RowsHoldTheCellsOfTheirCrossings) {
  struct Case {
    const char* name;
    std::vector<Point> points;
    std::map<int32_t, std::vector<int32_t>> cells_by_row;
  };
  const Case cases[] = {
      {"triangle", {{0, 0}, {4, 2}, {0, 4}}, {{4, {1, 2}}, {3, {2}}, {2, {1, 2}}, {1, {1, 2, 3}}}},
      {"square",
       {{0, 0}, {0, 4}, {4, 4}, {4, 0}},
       {{4, {0, 1, 2, 3}}, {3, {0, 1, 2, 3}}, {2, {0, 1, 2, 3}}, {1, {0, 1, 2, 3}}}},
      {"steep edge", {{2, 0}, {0, 7}, {0, 0}}, {{2, {0, 7}}, {1, {0, 1, 2, 3}}}},  // -1 wraps to 7
      {"mirrored steep edge", {{2, 7}, {0, 0}, {0, 7}}, {{2, {6, 7}}, {1, {4, 5, 6}}}},
      {"two vertices", {{0, 1}, {3, 4}}, {{3, {3, 4}}, {2, {2, 3}}, {1, {1, 2}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    abort_at_call = 1 << 30;
    std::vector<Point> points = c.points;
    std::map<int32_t, std::vector<int32_t>> seen;
    // Stop the build after every row in turn to see each row's cells before
    // any merging.
    for (int rows = 1; rows <= static_cast<int>(c.cells_by_row.size()); ++rows) {
      hook_calls.clear();
      abort_at_call = rows;
      PointListHeader header = Header(points, 8);
      Region reg(header);
      for (const QCNode* qcn = reg.first_qcnode; qcn != nullptr; qcn = qcn->next) {
        int32_t i, j;
        int16_t nq;
        qcn->ToIJ(i, j, nq);
        ASSERT_EQ(nq, 3);
        // current_i has already stepped below the row just finished, so current_i + 1 is the
        // newest row. For the triangle stopped at call 2, the list holds rows 4 and 3 and
        // current_i is 2, so row 3 is taken; row 4 was collected in the pass before.
        if (i == reg.current_i + 1) seen[i].push_back(j);
      }
    }
    for (auto& [row, columns] : seen) std::sort(columns.begin(), columns.end());
    EXPECT_EQ(seen, c.cells_by_row);
  }
}

TEST_F(RegionTest, AddQCIgnoresACellAlreadyThere) {
  Region reg;
  reg.ndiv = 8;
  // Each digit of a code is twice the row bit plus the column bit, highest bits first: row 1 = 001
  // and column 2 = 010 give 012, and (5, 5) gives 303.
  reg.AddQC(1, 2, 3);
  reg.AddQC(5, 5, 3);
  reg.AddQC(1, 2, 3);
  EXPECT_EQ(Listing(reg), "012 303 ");
}

// Random outlines inside the grid limits against the plain model: the
// finished region is the set of largest blocks over the rows' unit cells.
TEST_F(RegionTest, RandomOutlinesMatchTheLargestBlocksModel) {
  // With the default hook installed, hook_calls stays empty and abort_at_call has no effect on
  // these builds.
  SetRegionYieldFunc(DefaultRegionYieldFunc);
  std::mt19937 rng(12345);
  for (int n = 0; n < 300; ++n) {
    const int32_t ndiv = 1 + static_cast<int32_t>(rng() % 64);
    std::vector<Point> points(1 + rng() % 12);
    for (Point& p : points) {
      p.i = static_cast<int32_t>(rng() % ndiv);
      // A column may equal ndiv, since a right border at column 4 ends its cells at column 3, as
      // the square cases show. Rows stop at ndiv - 1 because the top row of an outline is itself
      // filled.
      p.j = static_cast<int32_t>(rng() % (ndiv + 1));
    }
    PointListHeader header = Header(points, ndiv);
    Region reg(header);
    const int nquits = reg.MaxQuits();
    const auto cells = model::ScanCells(points, nquits);
    std::vector<std::string> expected;
    if (nquits == 0) {
      if (!cells.empty()) expected.push_back("");  // every cell is the one empty code
    } else {
      expected = model::LargestBlocks(cells, nquits);
    }
    ASSERT_EQ(model::ListCodes(reg), expected) << "case " << n << " ndiv " << ndiv;
    ASSERT_TRUE(tessary::IsNormalizedRegion(reg));
    ASSERT_EQ(reg.NumQC(), static_cast<int32_t>(expected.size()));
  }
}

TEST_F(RegionTest, ExtremeColumnsStepWithoutOverflow) {
  // The columns lie 2^32 - 1 apart, a difference that does not fit in 32 bits.
  std::vector<Point> points{{0, INT32_MIN}, {0, INT32_MAX}, {3, INT32_MAX}, {3, INT32_MIN}};
  PointListHeader header = Header(points, 8);
  Region reg(header);
  // Every row spans more columns than the grid has, so rows 1-3 are full.
  EXPECT_EQ(model::ListCodes(reg), model::LargestBlocks(model::ScanCells(points, 3), 3));
  EXPECT_EQ(reg.InRegion(QuadCode(2, 5, 3)), 1);
  EXPECT_EQ(reg.InRegion(QuadCode(0, 5, 3)), 0);
}

TEST_F(RegionTest, ExtremeRowsStepWithoutOverflow) {
  abort_at_call = 1;  // the full build would scan four billion rows
  std::vector<Point> points{{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MAX, INT32_MIN}};
  PointListHeader header = Header(points, 64);
  Region reg(header);
  EXPECT_EQ(reg.aborted, 1);
  EXPECT_EQ(reg.current_i, INT32_MAX - 1);
  // The first row spans every column; a single row has nothing to merge.
  std::vector<std::string> expected;
  // The extra argument 1 keeps the model to the top row, to match the build stopped at its first
  // call.
  for (const auto& [i, j] : model::ScanCells(points, 6, 1))
    expected.push_back(model::Digits(i, j, 6));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected.size(), 64u);
  EXPECT_EQ(model::ListCodes(reg), expected);
}

// Outlines taller than the grid are built cell by cell, and rows wider than
// it hold every one of its columns: 2^30 cells a row on the largest grid,
// however far outside it the outline lies. The hook is called within such a
// row, and an abort there ends the build with the row's cells added so far.
TEST_F(RegionTest, HookIsCalledWithinLongRowsAndCanAbortThere) {
  constexpr int32_t kNdiv = 1 << 30;
  // Makes the strip 2^30 + 5 rows tall, five more than the grid has, while its top still lies at
  // the negative row -2^30 + 5.
  constexpr int32_t kStripTop = INT32_MIN + kNdiv + 5;
  struct Case {
    const char* name;
    std::vector<Point> points;
    int abort_at;
  };
  const Case cases[] = {
      {"square of the 32-bit range",
       {{INT32_MIN, INT32_MIN},
        {INT32_MIN, INT32_MAX},
        {INT32_MAX, INT32_MAX},
        {INT32_MAX, INT32_MIN}},
       1},
      {"strip far below the grid",
       {{INT32_MIN, 0}, {INT32_MIN, INT32_MAX}, {kStripTop, INT32_MAX}, {kStripTop, 0}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hook_calls.clear();
    abort_at_call = c.abort_at;
    std::vector<Point> points = c.points;
    PointListHeader header = Header(points, kNdiv);
    Region reg(header);
    EXPECT_EQ(hook_calls.size(), static_cast<size_t>(c.abort_at));
    EXPECT_EQ(reg.aborted, 1);
    EXPECT_EQ(reg.NumQC(), 0);
    ASSERT_EQ(reg.current_i, reg.max_i - 1);  // within the first row
    ASSERT_NE(reg.first_qcnode, nullptr);
    ASSERT_TRUE(tessary::IsNormalizedRegion(reg));
    // Rows wrap around the grid, and as kNdiv is a power of two the mask does this for negative
    // rows too: the strip's top row -2^30 + 5 becomes row 5, and INT32_MAX becomes 2^30 - 1.
    const int32_t first_row = reg.max_i & (kNdiv - 1);
    for (const QCNode* qcn = reg.first_qcnode; qcn != nullptr; qcn = qcn->next) {
      int32_t i, j;
      int16_t nq;
      qcn->ToIJ(i, j, nq);
      ASSERT_EQ(nq, 30);
      ASSERT_EQ(i, first_row);
    }
  }
}

struct NormalizedCase {
  const char* name;
  std::vector<const char*> codes;  // the list, in this order
  int16_t aborted;
  bool normalized;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NormalizedCase. Without it, a failing case would be printed as raw bytes and not by name.
void PrintTo(const NormalizedCase& c, std::ostream* out) { *out << c.name; }

class NormalizedRegionTest : public ::testing::TestWithParam<NormalizedCase> {};

// Links the case's codes into a region of 8 divisions (three quits).
TEST_P(NormalizedRegionTest, ChecksTheListInvariants) {
  const NormalizedCase& c = GetParam();
  Region reg;
  reg.ndiv = 8;
  reg.aborted = c.aborted;
  // Appends through a pointer to the last link, which keeps the case's order as written. AddQC
  // would not do here: it puts codes in order and drops duplicates, so the faulty lists could not
  // be made.
  QCNode** tail = &reg.first_qcnode;
  for (const char* code : c.codes) {
    *tail = new QCNode();
    (*tail)->Init(code);
    tail = &(*tail)->next;
  }
  EXPECT_EQ(tessary::IsNormalizedRegion(reg), c.normalized);
}

// A normal list ascends strictly, has no code inside another, uses no more quits than the grid has
// (three for 8 divisions) and holds no four siblings that could merge. An abort lifts the last
// rule, as the same list 020 to 023 shows with both flags. The lambda's names become part of the
// test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Lists, NormalizedRegionTest,
    ::testing::Values(
        NormalizedCase{"Empty", {}, 0, true},
        NormalizedCase{"Ascending", {"003", "01", "1", "21"}, 0, true},
        NormalizedCase{"Duplicate", {"003", "003"}, 0, false},
        NormalizedCase{"Descending", {"01", "003"}, 0, false},
        NormalizedCase{"ParentBeforeChild", {"01", "012"}, 0, false},
        NormalizedCase{"TooManyQuits", {"0123"}, 0, false},
        NormalizedCase{"FourSiblingsLeft", {"020", "021", "022", "023"}, 0, false},
        NormalizedCase{"FourSiblingsOfAnAbort", {"020", "021", "022", "023"}, 1, true},
        NormalizedCase{"FourQuarters", {"0", "1", "2", "3"}, 0, true},
        NormalizedCase{"ThreeSiblingsAndACousin", {"020", "021", "022", "030"}, 0, true}),
    [](const ::testing::TestParamInfo<NormalizedCase>& info) { return info.param.name; });

TEST_F(RegionTest, NumQCCountsPastSixteenBits) {
  Region reg;
  reg.ndiv = 256;
  // Cells of a checkerboard never form a group of four; inserting them in
  // descending order keeps every insertion at the head of the list.
  std::vector<std::pair<std::string, std::pair<int32_t, int32_t>>> cells;
  // Half of the 256 x 256 cells are taken, 32768, which is one more than a signed 16-bit count can
  // hold. A block of 2 x 2 holds two of them, so there is nothing for Compress to merge.
  for (int32_t i = 0; i < 256; ++i) {
    for (int32_t j = (i % 2); j < 256; j += 2) cells.push_back({model::Digits(i, j, 8), {i, j}});
  }
  // Sorting through reverse iterators leaves the vector in descending order. The digit strings are
  // the leading key and all have 8 digits, so their text order is the order of the codes.
  std::sort(cells.rbegin(), cells.rend());
  for (const auto& cell : cells) reg.AddQC(cell.second.first, cell.second.second, 8);
  EXPECT_EQ(reg.NumQC(), 32768);
  EXPECT_EQ(reg.Compress(), 0);
}

}  // namespace
}  // namespace tessary
