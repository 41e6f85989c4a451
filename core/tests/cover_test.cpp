/*
 * Checks that MakeCover and StreamCover turn outlines into the right ascending list of cell codes,
 * by comparing them with three references: the list of a finished Region, a plain cell-marking
 * model, and small lists written out by hand. Most tests build rings from a seeded generator, wrap
 * them with OutlineOf, run CoverCodes and compare whole vectors, so order counts as much as
 * content. RecordingSink watches the streaming side, where batches must come before a single
 * Finish. The later tests reuse one star with many codes to check batch sizes, progress calls,
 * cancelling and thread counts. A cancelled stream must leave a prefix of the full list, while a
 * cancelled or refused MakeCover must leave no codes.
 */
#include "tessary/cover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "plain_cover.h"
#include "tessary/demo_outline.h"
#include "tessary/qcreg.h"

namespace tessary {
namespace {

// Held as int64_t so that kInt32Max + 1 and kInt32Min - 1 in the bad-input cases are real values
// just out of range, not overflows.
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

using Ring = std::vector<Vertex>;

// All rings go into one outline, where crossings of different rings are paired together in each
// row. For a union of shapes, pass several outlines instead.
Outline OutlineOf(const std::vector<Ring>& rings) {
  Outline outline;
  for (const Ring& ring : rings) outline.AddRing(ring);
  return outline;
}

// Records everything a sink is told.
class RecordingSink : public CoverSink {
 public:
  // The checks are EXPECT, so recording goes on after a failure and the test can still compare the
  // codes. An empty batch counts as an error: a build without codes should call only Finish.
  void Put(std::span<const CellCode> codes) override {
    EXPECT_FALSE(finished) << "codes after Finish";
    EXPECT_FALSE(codes.empty());
    ++batches;
    batch_sizes.push_back(codes.size());
    // The span is copied out, so the recording doesn't depend on the sender's buffer after Put
    // returns.
    codes_.insert(codes_.end(), codes.begin(), codes.end());
  }
  void Finish(bool complete_build) override {
    // The flag is tested before it is set. Together with the check in Put this enforces the order:
    // any number of Put calls, then one Finish.
    EXPECT_FALSE(finished) << "Finish twice";
    finished = true;
    complete = complete_build;
  }

  std::vector<CellCode> codes_;
  int batches = 0;
  std::vector<size_t> batch_sizes;
  bool finished = false;
  bool complete = false;
};

// Runs one whole build and checks the report against the cover. One thread is the default, so that
// the threaded tests have a fixed result to compare with.
std::vector<CellCode> CoverCodes(std::span<const Outline> outlines, int64_t ndiv, int threads = 1) {
  CoverOptions options;
  options.grid = Grid(ndiv);
  options.threads = threads;
  tessary::Cover cover;
  const CoverReport report = MakeCover(outlines, options, cover);
  // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
  EXPECT_EQ(report.status, CoverStatus::kComplete);
  EXPECT_EQ(report.codes, cover.codes.size());
  EXPECT_EQ(cover.grid, options.grid);
  return cover.codes;
}

std::vector<CellCode> CoverCodes(const Outline& outline, int64_t ndiv) {
  // Views the single outline as a span of length one, without copying it.
  return CoverCodes(std::span<const Outline>(&outline, 1), ndiv);
}

std::vector<std::string> Texts(const std::vector<CellCode>& codes) {
  std::vector<std::string> texts;
  for (const CellCode code : codes) texts.push_back(code.ToString());
  return texts;
}

// The list of a finished Region build of one ring, as CellCodes.
std::vector<CellCode> RegionList(const Ring& ring, int32_t ndiv) {
  // Region takes 32-bit points and an int16_t count, so a ring passed here must have at most 32767
  // vertices, all within 32 bits. The header holds a pointer into this vector, which therefore
  // stays alive until the function ends.
  std::vector<Point> points;
  for (const Vertex& v : ring)
    points.push_back({static_cast<int32_t>(v.i), static_cast<int32_t>(v.j)});
  PointListHeader header{static_cast<int16_t>(points.size()), ndiv, points.data()};
  Region region(header);
  std::vector<CellCode> codes;
  // Walks the linked list in its own order and converts each node through its printed form. The
  // result is neither sorted nor merged, so a comparison with it also tests the order of the
  // cover.
  for (const QCNode* node = region.first_qcnode; node != nullptr; node = node->next) {
    std::ostringstream text;
    text << *node;
    codes.push_back(*CellCode::FromString(text.str()));
  }
  return codes;
}

// Ascending, pairwise disjoint, no four siblings, no zero-quit code unless
// the grid is one cell.
void ExpectWellFormed(const std::vector<CellCode>& codes, int nquits) {
  // The ASSERT macros return from this helper only; the calling test carries on after a failure
  // here.
  for (size_t k = 0; k < codes.size(); ++k) {
    ASSERT_TRUE(codes[k].IsValid());
    ASSERT_LE(codes[k].Level(), nquits);
    // On a grid of more than one cell a full cover is written as the four codes 0, 1, 2, 3 and not
    // as the root, so level 0 is allowed only when nquits is 0.
    if (nquits > 0) {
      ASSERT_GE(codes[k].Level(), 1);
    }
    if (k > 0) {
      // A code stands for a range of finest cells. Requiring the end of one range to lie strictly
      // below the start of the next proves both the order and that no two codes overlap, since the
      // order carries over from pair to pair.
      ASSERT_LT(codes[k - 1].RangeMax(), codes[k].RangeMin()) << "order or overlap at " << k;
    }
    // Four siblings would be adjacent in an ascending list, so it is enough to look at the four
    // codes ending at k. Level 1 is left out because 0, 1, 2, 3 is the proper list for a whole
    // grid.
    if (k >= 3 && codes[k].Level() >= 2) {
      const CellCode parent = codes[k].Parent();
      bool siblings = true;
      for (int quit = 0; quit < 4; ++quit)
        siblings = siblings && codes[k - 3 + static_cast<size_t>(quit)] == parent.Child(quit);
      ASSERT_FALSE(siblings) << "four siblings left at " << k;
    }
  }
}

// --- Seeded random outlines ---------------------------------------------

// Vertices with rows in [row_lo, row_hi] and columns in [col_lo, col_hi].
struct Box {
  // Both ends of each range are included. A box may reach outside the grid, which is how the
  // clipping tests get their vertices.
  int64_t row_lo, row_hi, col_lo, col_hi;
};

// True when all vertices lie on one line through the first.
bool OnOneLine(const Ring& ring) {
  // Tries all pairs rather than measuring against ring[1], which may equal ring[0] and would then
  // give zero for any other vertex. An empty ring and one of fewer than three vertices count as
  // lying on one line.
  for (const Vertex& a : ring) {
    for (const Vertex& b : ring) {
      // With vertices at both ends of the 32-bit range a difference comes near 2^32 and a product
      // near 2^64, which is too large for int64_t.
      const __int128 cross = static_cast<__int128>(a.i - ring[0].i) * (b.j - ring[0].j) -
                             static_cast<__int128>(a.j - ring[0].j) * (b.i - ring[0].i);
      if (cross != 0) return false;
    }
  }
  return true;
}

// A ring that encloses something (the Region scans rings on one line too,
// covers leave them out).
Ring RandomRing(std::mt19937_64& random, size_t vertices, const Box& box) {
  std::uniform_int_distribution<int64_t> row(box.row_lo, box.row_hi);
  std::uniform_int_distribution<int64_t> column(box.col_lo, box.col_hi);
  Ring ring;
  // Draws whole rings until one has an area. This ends only if vertices is at least 3 and the box
  // spans more than one row and more than one column.
  do {
    ring.clear();
    // A braced list is evaluated from left to right, so the row is drawn before the column. That
    // keeps the rings the same from run to run for a given seed and standard library.
    for (size_t v = 0; v < vertices; ++v) ring.push_back({row(random), column(random)});
  } while (OnOneLine(ring));
  return ring;
}

// A star around (ci, cj): spikes alternate between the two radii.
Ring Star(std::mt19937_64& random, int64_t ci, int64_t cj, int64_t inner, int64_t outer,
          int spikes) {
  Ring ring;
  std::uniform_real_distribution<double> jitter(0.8, 1.0);
  // Makes 2 * spikes vertices at equal angles over one full turn, even ones at the outer radius
  // and odd ones at the inner. With 50 spikes that is 100 vertices, 3.6 degrees apart.
  for (int k = 0; k < 2 * spikes; ++k) {
    const double angle = 3.14159265358979 * k / spikes;
    // The jitter only shortens a radius, to between 0.8 and 1.0 of its length, and the casts below
    // cut towards zero. So no vertex lies farther than outer from the centre in row or column, and
    // callers can size a star to fit the grid.
    const double radius = (k % 2 == 0 ? outer : inner) * jitter(random);
    ring.push_back({ci + static_cast<int64_t>(radius * std::sin(angle)),
                    cj + static_cast<int64_t>(radius * std::cos(angle))});
  }
  return ring;
}

// One line of the size table: count rings of the given number of vertices on a grid of ndiv
// divisions. ndiv is 32-bit here because RegionList takes it so.
struct RandomCase {
  const char* name;
  int32_t ndiv;
  size_t vertices;
  int count;
};

std::string CaseName(const testing::TestParamInfo<RandomCase>& info) { return info.param.name; }

// Rings inside the grid: rows 0 .. ndiv - 1 and columns 1 .. ndiv - 1, so
// that even a pair of equal crossings stays inside.
class CoverEqualsRegion : public testing::TestWithParam<RandomCase> {};

TEST_P(CoverEqualsRegion, OnSeededRandomRings) {
  const RandomCase& c = GetParam();
  // The seed comes from the case's own numbers, so a case draws the same rings whether it runs
  // alone or with the others, and "ring n" in a failure can be found again.
  std::mt19937_64 random(static_cast<uint64_t>(c.ndiv) * 1000 + c.vertices);
  const Box inside{0, c.ndiv - 1, 1, c.ndiv - 1};
  for (int n = 0; n < c.count; ++n) {
    const Ring ring = RandomRing(random, c.vertices, inside);
    const std::vector<CellCode> codes = CoverCodes(OutlineOf({ring}), c.ndiv);
    ASSERT_EQ(codes, RegionList(ring, c.ndiv)) << "ring " << n;
  }
}

// The sizes mix powers of two with 100 and 1000, where the quadtree is wider than the grid. The
// largest vertex count, 1000, stays well below the int16_t limit of RegionList.
INSTANTIATE_TEST_SUITE_P(Sizes, CoverEqualsRegion,
                         testing::Values(RandomCase{"Grid8Triangles", 8, 3, 300},
                                         RandomCase{"Grid16Vertices6", 16, 6, 300},
                                         RandomCase{"Grid100Vertices10", 100, 10, 100},
                                         RandomCase{"Grid128Vertices40", 128, 40, 60},
                                         RandomCase{"Grid1000Vertices25", 1000, 25, 20},
                                         RandomCase{"Grid4096Vertices200", 4096, 200, 4},
                                         RandomCase{"Grid16384Vertices1000", 16384, 1000, 1}),
                         CaseName);

TEST(CoverEqualsRegionTest, OnStars) {
  std::mt19937_64 random(31);
  for (const int32_t ndiv : {64, 200, 1024, 8192}) {
    // The outer radius leaves a margin at the border. For ndiv 64 the centre is 32 and the radius
    // 30, so coordinates stay within 2 and 62 and no clipping is involved in the comparison with
    // Region.
    const Ring ring = Star(random, ndiv / 2, ndiv / 2, ndiv / 20, ndiv / 2 - 2, 50);
    ASSERT_EQ(CoverCodes(OutlineOf({ring}), ndiv), RegionList(ring, ndiv)) << "ndiv " << ndiv;
  }
}

TEST(CoverEqualsRegionTest, OnTheDemoOutline) {
  const Ring ring = [] {
    Ring r;
    for (int16_t v = 0; v < demo_outline_length; ++v)
      r.push_back({demo_outline[v].i, demo_outline[v].j});
    return r;
  }();
  const std::vector<CellCode> codes = CoverCodes(OutlineOf({ring}), demo_outline_ndiv);
  // The fixed count adds something the comparison below can't see: a change that alters both
  // builds, or the outline, in the same way.
  EXPECT_EQ(codes.size(), 482u);
  EXPECT_EQ(codes, RegionList(ring, demo_outline_ndiv));
}

// --- Known small covers -----------------------------------------------------

struct KnownCase {
  // The expected codes are written as quits, each giving one row bit and one column bit as 2 * row
  // + column. On 8 divisions "012" has row bits 0, 0, 1 and column bits 0, 1, 0, so it is the cell
  // at row 1, column 2; the shorter "02" is the block of rows 2 to 3 and columns 0 to 1.
  const char* name;
  std::vector<Ring> rings;
  int64_t ndiv;
  std::vector<std::string> codes;
};

class KnownCover : public testing::TestWithParam<KnownCase> {};

TEST_P(KnownCover, IsExactlyTheList) {
  const KnownCase& c = GetParam();
  // Compares texts rather than CellCodes, so a failure prints the quits in the same form as the
  // table.
  EXPECT_EQ(Texts(CoverCodes(OutlineOf(c.rings), c.ndiv)), c.codes);
}

std::string KnownName(const testing::TestParamInfo<KnownCase>& info) { return info.param.name; }

// An edge counts in the rows after its lower end up to and including its upper end, so the square
// from 0 to 4 covers rows 1 to 4 but columns 0 to 3. This is why WholeGridOf4 starts at row -1:
// from row 0 it would miss the first row. A pair of equal crossings at column c still marks c - 1
// and c, as at the tip of Triangle, where row 4 holds "201" and "210", columns 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, KnownCover,
    testing::Values(
        KnownCase{"Triangle",
                  {{{0, 0}, {4, 2}, {0, 4}}},
                  8,
                  {"003", "012", "013", "021", "030", "032", "201", "210"}},
        KnownCase{"Square",
                  {{{0, 0}, {0, 4}, {4, 4}, {4, 0}}},
                  8,
                  {"002", "003", "012", "013", "02", "03", "200", "201", "210", "211"}},
        KnownCase{"WholeGridOf4", {{{-1, 0}, {-1, 4}, {3, 4}, {3, 0}}}, 4, {"0", "1", "2", "3"}},
        KnownCase{"WholeGridFarOutside",
                  {{{kInt32Min, kInt32Min},
                    {kInt32Min, kInt32Max},
                    {kInt32Max, kInt32Max},
                    {kInt32Max, kInt32Min}}},
                  4,
                  {"0", "1", "2", "3"}},
        KnownCase{"LargestGridFromFarOutside",
                  {{{kInt32Min, kInt32Min},
                    {kInt32Min, kInt32Max},
                    {kInt32Max, kInt32Max},
                    {kInt32Max, kInt32Min}}},
                  kMaxDivisions,
                  {"0", "1", "2", "3"}},
        KnownCase{"OneCellGrid", {{{-5, -5}, {-5, 5}, {5, 5}, {5, -5}}}, 1, {""}},
        KnownCase{"OneCellGridMissed", {{{2, 2}, {2, 5}, {5, 5}, {5, 2}}}, 1, {}},
        // Three divisions: the grid's own cells only, never the fourth row
        // or column of the 4 x 4 quadtree.
        KnownCase{"ClippedToThreeDivisions",
                  {{{-10, -10}, {-10, 10}, {10, 10}, {10, -10}}},
                  3,
                  {"0", "10", "12", "20", "21", "30"}},
        // A vertex at column 0 reaches column -1 by a pair of equal
        // crossings; that cell is dropped, not wrapped round.
        KnownCase{"EqualCrossingsAtColumnZero", {{{0, 0}, {2, 0}, {0, 2}}}, 4, {"02", "20"}},
        KnownCase{"TwoVertices", {{{0, 1}, {3, 1}}}, 4, {}},
        KnownCase{"AllOnOneLine", {{{0, 0}, {1, 1}, {3, 3}, {2, 2}}}, 4, {}},
        // Every row reads 0, 0, 4, 4: two pairs of equal crossings, giving
        // columns -1 and 0, 3 and 4.
        KnownCase{
            "SameRingTwiceLeavesEqualPairs",
            {{{0, 0}, {0, 4}, {4, 4}, {4, 0}}, {{0, 0}, {0, 4}, {4, 4}, {4, 0}}},
            8,
            {"002", "013", "020", "022", "031", "033", "102", "120", "122", "200", "211", "300"}},
        KnownCase{"DegenerateRingsAddNothing",
                  {{{0, 0}, {0, 4}, {4, 4}, {4, 0}}, {{1, 1}, {3, 3}}, {{0, 1}, {2, 1}, {4, 1}}},
                  8,
                  {"002", "003", "012", "013", "02", "03", "200", "201", "210", "211"}}),
    KnownName);

// --- Many rings, many outlines ------------------------------------------

// Rings whose first vertices share one row, and the single ring that joins
// them there by horizontal bridges: a0 .. a(n-1) a0 b0 .. b(m-1) b0 ...
Ring Bridged(const std::vector<Ring>& rings) {
  Ring joined;
  for (const Ring& ring : rings) {
    joined.insert(joined.end(), ring.begin(), ring.end());
    // Repeating the first vertex closes the ring before the path moves on. The step to the next
    // ring then runs along the shared row, and an edge within one row meets no row's scan, so the
    // joined ring has the crossings of the separate rings and no others.
    joined.push_back(ring.front());
  }
  return joined;
}

std::vector<Ring> RingsFromOneRow(std::mt19937_64& random, int count, size_t vertices,
                                  const Box& box) {
  std::uniform_int_distribution<int64_t> row(box.row_lo, box.row_hi);
  const int64_t shared_row = row(random);
  std::vector<Ring> rings;
  for (int k = 0; k < count; ++k) {
    Ring ring = RandomRing(random, vertices, box);
    // Only the first vertex is moved to the shared row, since that is the one Bridged joins at.
    // Its column stays as drawn.
    ring.front().i = shared_row;
    rings.push_back(ring);
  }
  return rings;
}

TEST(CoverManyRings, EqualsTheBridgedRing) {
  std::mt19937_64 random(14);
  for (const int32_t ndiv : {16, 100, 512, 3000}) {
    for (int n = 0; n < 20; ++n) {
      const Box box{-ndiv / 4, ndiv + ndiv / 4, -ndiv / 4, ndiv + ndiv / 4};
      // The ring count runs through 2 to 6 and the vertex count through 3 to 9. As 5 and 7 have no
      // common factor, the 20 rounds give 20 different pairs.
      const std::vector<Ring> rings = RingsFromOneRow(random, 2 + n % 5, 3 + n % 7, box);
      // Both sides come from the cover itself, so this shows only that separate rings and a joined
      // ring agree. The next test ties the joined ring to Region, but only for rings inside the
      // grid.
      ASSERT_EQ(CoverCodes(OutlineOf(rings), ndiv), CoverCodes(OutlineOf({Bridged(rings)}), ndiv))
          << "ndiv " << ndiv << ", case " << n;
    }
  }
}

TEST(CoverManyRings, BridgedRingInsideTheGridEqualsRegion) {
  std::mt19937_64 random(1414);
  const int32_t ndiv = 256;
  for (int n = 0; n < 30; ++n) {
    // Columns start at 1 because Region is only compared on shapes that need no clipping: equal
    // crossings at column 1 mark columns 0 and 1, while at column 0 they would reach -1.
    const std::vector<Ring> rings = RingsFromOneRow(random, 3, 5, Box{0, ndiv - 1, 1, ndiv - 1});
    ASSERT_EQ(CoverCodes(OutlineOf(rings), ndiv), RegionList(Bridged(rings), ndiv)) << "case " << n;
  }
}

TEST(CoverManyRings, HoleInsideAShape) {
  const Ring outer{{0, 0}, {0, 16}, {16, 16}, {16, 0}};
  const Ring hole{{4, 4}, {4, 8}, {8, 8}, {8, 4}};
  const std::vector<CellCode> codes = CoverCodes(OutlineOf({outer, hole}), 16);
  std::vector<bool> marked(16 * 16, false);
  for (int i = 1; i <= 15; ++i) {
    // The expected cells follow the row rule. The outer ring covers rows 1 to 16, of which 16 lies
    // off the grid, and the hole from 4 to 8 takes out rows 5 to 8 and columns 4 to 7.
    for (int j = 0; j < 16; ++j)
      marked[static_cast<size_t>(i * 16 + j)] = !(i >= 5 && i <= 8 && j >= 4 && j < 8);
  }
  EXPECT_EQ(codes, plain::LargestBlocks(marked, 16));
}

TEST(CoverUnion, OverlappingOutlinesDoNotCancel) {
  const Outline square = OutlineOf({{{0, 0}, {0, 4}, {4, 4}, {4, 0}}});
  // Two outlines here, not two rings of one outline. Each is filled by itself and the results are
  // joined, so the square stays full, whereas the case SameRingTwiceLeavesEqualPairs leaves only
  // the border columns.
  const std::vector<Outline> twice{square, square};
  EXPECT_EQ(CoverCodes(twice, 8), CoverCodes(square, 8));
}

// Marks the cells of every code (codes of a grid of ndiv divisions).
void MarkCodes(const std::vector<CellCode>& codes, int64_t ndiv, std::vector<bool>& marked) {
  // Counts the quits of the quadtree that holds the grid, the smallest n with 2^n at least ndiv: 3
  // for 8 divisions, 6 for 60, 10 for 1000.
  int nquits = 0;
  while ((int64_t{1} << nquits) < ndiv) ++nquits;
  for (const CellCode code : codes) {
    // A code that stops short of the finest level stands for a square block. On 8 divisions "02"
    // has level 2, so shift is 1 and size 2; its row 1 and column 0 become rows 2 to 3 and columns
    // 0 to 1.
    const int shift = nquits - code.Level();
    const int64_t size = int64_t{1} << shift;
    const int64_t row = int64_t{code.Row()} << shift;
    const int64_t column = int64_t{code.Column()} << shift;
    for (int64_t i = row; i < row + size; ++i) {
      for (int64_t j = column; j < column + size; ++j) {
        // Must come before the write: marked is ndiv cells wide, so a column past the edge would
        // silently mark a cell of the next row. Cells already marked stay marked, so repeated
        // calls build up a union.
        ASSERT_TRUE(i < ndiv && j < ndiv) << "cell outside the grid";
        marked[static_cast<size_t>(i * ndiv + j)] = true;
      }
    }
  }
}

TEST(CoverUnion, EqualsTheUnionOfTheSeparateCovers) {
  std::mt19937_64 random(77);
  for (const int32_t ndiv : {8, 60, 256, 1000}) {
    for (int n = 0; n < 10; ++n) {
      std::vector<Outline> outlines;
      const Box box{-ndiv / 8, ndiv + ndiv / 8, -ndiv / 8, ndiv + ndiv / 8};
      for (int k = 0; k < 1 + n % 4; ++k) {
        outlines.push_back(OutlineOf(
            {RandomRing(random, 3 + static_cast<size_t>(n), box), RandomRing(random, 4, box)}));
      }
      // Cells rather than code lists are joined, because the union may fill blocks that none of
      // the outlines fills alone. LargestBlocks then gives the one list with the largest blocks to
      // compare with.
      std::vector<bool> marked(static_cast<size_t>(ndiv) * static_cast<size_t>(ndiv), false);
      for (const Outline& outline : outlines) MarkCodes(CoverCodes(outline, ndiv), ndiv, marked);
      ASSERT_EQ(CoverCodes(outlines, ndiv), plain::LargestBlocks(marked, ndiv))
          << "ndiv " << ndiv << ", case " << n;
    }
  }
}

// --- Clipping against the plain model -----------------------------------

struct ClipCase {
  // Here ndiv is 64-bit and the box is free, unlike in RandomCase, because the plain model accepts
  // vertices outside the grid where the comparison with Region keeps to the inside.
  const char* name;
  int64_t ndiv;
  Box box;
  size_t vertices;
  int rings;
  int count;
};

class CoverEqualsPlainModel : public testing::TestWithParam<ClipCase> {};

TEST_P(CoverEqualsPlainModel, OnSeededRandomOutlines) {
  const ClipCase& c = GetParam();
  // Cases with the same ndiv and vertices share a seed and differ in their box or number of rings.
  std::mt19937_64 random(static_cast<uint64_t>(c.ndiv) * 31 + c.vertices);
  for (int n = 0; n < c.count; ++n) {
    std::vector<Ring> rings;
    for (int k = 0; k < c.rings; ++k) rings.push_back(RandomRing(random, c.vertices, c.box));
    const std::vector<Outline> outlines{OutlineOf(rings)};
    const std::vector<CellCode> codes = CoverCodes(outlines, c.ndiv);
    ASSERT_EQ(codes, plain::PlainCover(outlines, c.ndiv)) << "case " << n;
    int nquits = 0;
    while ((int64_t{1} << nquits) < c.ndiv) ++nquits;
    // Checked on top of the equality, so that a flaw shared by the cover and the plain model in
    // order, overlap or merging would still show.
    ExpectWellFormed(codes, nquits);
  }
}

constexpr Box kNear100{-40, 140, -40, 140};
// Edges here can span nearly 2^32 rows and columns, while the grid takes in only a tiny part of
// them. kTall and kWide stretch one direction at a time, giving very steep and very flat edges.
constexpr Box kFar{kInt32Min, kInt32Max, kInt32Min, kInt32Max};
constexpr Box kTall{kInt32Min, kInt32Max, -20, 120};
constexpr Box kWide{-20, 120, kInt32Min, kInt32Max};

// The grids of 1 and 2 divisions test the two shallowest quadtrees, with 0 and 1 quits. The sizes
// 97, 100, 300 and 1000 make the grid end inside the quadtree, so clipping at the far side matters
// too.
INSTANTIATE_TEST_SUITE_P(
    Clipping, CoverEqualsPlainModel,
    testing::Values(ClipCase{"Grid100AroundTheGrid", 100, kNear100, 8, 1, 200},
                    ClipCase{"Grid100ThreeRings", 100, kNear100, 6, 3, 100},
                    ClipCase{"Grid97AroundTheGrid", 97, kNear100, 12, 1, 100},
                    ClipCase{"Grid1AroundTheGrid", 1, Box{-3, 3, -3, 3}, 5, 1, 200},
                    ClipCase{"Grid2AroundTheGrid", 2, Box{-3, 4, -3, 4}, 5, 1, 200},
                    ClipCase{"Grid100FarVertices", 100, kFar, 6, 1, 100},
                    ClipCase{"Grid100TallEdges", 100, kTall, 6, 1, 100},
                    ClipCase{"Grid100WideEdges", 100, kWide, 6, 1, 100},
                    ClipCase{"Grid300ManyEdges", 300, Box{-50, 350, -50, 350}, 300, 1, 4},
                    ClipCase{"Grid1000FarVertices", 1000, kFar, 20, 2, 5}),
    [](const testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

// Small vertex ranges give many equal crossings, vertices on tile borders
// and edges along them.
TEST(CoverEqualsPlainModelTest, OnCoarseOutlinesWithManyTies) {
  std::mt19937_64 random(64);
  for (int n = 0; n < 200; ++n) {
    // Takes the values 64, 128, 192 and 256 in turn. With steps from -1 to 5 the vertices lie on
    // rows from -64 to 320, so the ring can stick out on either side of each grid.
    const int64_t ndiv = 64 + 64 * (n % 4);
    std::uniform_int_distribution<int64_t> step(-1, 5);
    Ring ring;
    // Rows fall on multiples of 64, and columns one before, on, or one after such a multiple,
    // depending on v % 3. The second ring, drawn freely, mixes ordinary crossings into the same
    // rows.
    for (int v = 0; v < 12; ++v)
      ring.push_back({64 * step(random), 64 * step(random) + (v % 3) - 1});
    const std::vector<Outline> outlines{OutlineOf({ring, RandomRing(random, 4, kNear100)})};
    ASSERT_EQ(CoverCodes(outlines, ndiv), plain::PlainCover(outlines, ndiv)) << "case " << n;
  }
}

// --- Bad input ---------------------------------------------------------

struct BadCase {
  // The ring is added beside a good square, so a case fails for its one stated reason. For the
  // ndiv and threads cases it is empty.
  const char* name;
  int64_t ndiv;
  Ring ring;
  const char* error_part;  // a word the error names
  int threads = 1;
};

class CoverRefuses : public testing::TestWithParam<BadCase> {};

TEST_P(CoverRefuses, WithAClearErrorAndNoCodes) {
  const BadCase& c = GetParam();
  // The good square comes first, so the bad vertex is found although a valid ring stands before
  // it.
  const std::vector<Outline> outlines{OutlineOf({{{0, 0}, {0, 4}, {4, 4}, {4, 0}}, c.ring})};
  CoverOptions options;
  // Sits outside the try block: a Grid may be built with a bad ndiv, and the refusal has to come
  // from the build.
  options.grid = Grid(c.ndiv);
  options.threads = c.threads;
  RecordingSink sink;
  // This text contains none of the expected words, so a build that throws no error fails the check
  // below with a readable message.
  std::string error = "nothing thrown";
  try {
    StreamCover(outlines, options, sink);
  } catch (const CoverError& thrown) {
    error = thrown.what();
  }
  EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
  EXPECT_TRUE(sink.codes_.empty());
  // A refused build must still end the sink, with complete false, so that a receiver can rely on
  // Finish to close what it opened.
  EXPECT_TRUE(sink.finished);
  EXPECT_FALSE(sink.complete);

  // Starts with a code in it, so that the empty list afterwards proves the failed call cleared the
  // cover and didn't just leave it alone.
  tessary::Cover cover{Grid(4), {CellCode::Root()}};
  EXPECT_THROW(MakeCover(outlines, options, cover), CoverError);
  EXPECT_TRUE(cover.codes.empty());
}

// Some values would look harmless if cut to 32 bits before the check: 2^40 would turn into column
// 0, and kInt32Max + 1 would wrap to kInt32Min.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CoverRefuses,
    testing::Values(BadCase{"NdivZero", 0, {}, "ndiv"}, BadCase{"NdivNegative", -8, {}, "ndiv"},
                    BadCase{"NdivAboveTwoTo30", kMaxDivisions + 1, {}, "ndiv"},
                    BadCase{"RowAbove32Bits", 8, {{0, 0}, {kInt32Max + 1, 0}, {0, 3}}, "32-bit"},
                    BadCase{"RowBelow32Bits", 8, {{0, 0}, {kInt32Min - 1, 0}, {0, 3}}, "32-bit"},
                    BadCase{
                        "ColumnAbove32Bits", 8, {{0, 0}, {1, int64_t{1} << 40}, {0, 3}}, "32-bit"},
                    BadCase{"ColumnBelow32Bits", 8, {{0, kInt32Min - 1}, {1, 0}, {0, 3}}, "32-bit"},
                    // A ring that would be left out still has its vertices
                    // checked.
                    BadCase{"TwoVerticesOutOfRange", 8, {{kInt32Max + 1, 0}, {0, 0}}, "32-bit"},
                    BadCase{"NegativeThreads", 8, {}, "threads", -1}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(CoverOutline, RingOutOfRangeIsRefused) {
  const Outline outline = OutlineOf({{{0, 0}, {0, 4}, {4, 0}}, {{1, 1}, {1, 2}, {2, 1}}});
  EXPECT_EQ(outline.Ring(1).size(), 3u);
  // The index 2 is one past the last ring. 2^40 would become ring 0 if cut to 32 bits, and the
  // largest value would wrap to 0 in a check that adds one to the index.
  for (const uint64_t r : {uint64_t{2}, uint64_t{1} << 40, std::numeric_limits<uint64_t>::max()}) {
    EXPECT_THROW(outline.Ring(r), std::out_of_range) << r;
  }
  EXPECT_THROW(Outline().Ring(0), std::out_of_range);
}

// --- Streaming, progress and cancelling ---------------------------------

// A shape with many codes: a star at 4096 divisions.
std::vector<Outline> ManyCodeOutlines() {
  // The seed is fixed, so each call returns the same star. Tests can therefore compare a result
  // with one made from another call. The radius of 2040 around 2048 keeps it inside the 4096
  // divisions.
  std::mt19937_64 random(5);
  return {OutlineOf({Star(random, 2048, 2048, 300, 2040, 200)})};
}

TEST(CoverStreaming, DeliversAscendingBatchesThenFinishes) {
  const std::vector<Outline> outlines = ManyCodeOutlines();
  CoverOptions options;
  options.grid = Grid(4096);
  RecordingSink sink;
  const CoverReport report = StreamCover(outlines, options, sink);
  EXPECT_EQ(report.status, CoverStatus::kComplete);
  EXPECT_TRUE(sink.finished);
  EXPECT_TRUE(sink.complete);
  // More than one batch is needed for the comparisons below to test the joins between batches.
  EXPECT_GT(sink.batches, 1);
  EXPECT_EQ(report.codes, sink.codes_.size());
  EXPECT_EQ(sink.codes_, CoverCodes(outlines, 4096));
  EXPECT_EQ(sink.codes_, plain::PlainCover(outlines, 4096));
  // 4096 is 2^12, so no code may have more than 12 quits.
  ExpectWellFormed(sink.codes_, 12);
}

// A tile's codes are written a block at a time and may run past the end of
// a batch: the rest waits for the next one, so that on one thread every
// batch but the last is full, in every mode.
TEST(CoverStreaming, EveryBatchButTheLastIsFull) {
  const std::vector<Outline> outlines = ManyCodeOutlines();
  for (const ContainmentMode mode : {ContainmentMode::kScan, ContainmentMode::kCentre,
                                     ContainmentMode::kOverlap, ContainmentMode::kInside}) {
    CoverOptions options;
    options.grid = Grid(4096);
    options.threads = 1;
    options.mode = mode;
    RecordingSink sink;
    const CoverReport report = StreamCover(outlines, options, sink);
    EXPECT_EQ(report.codes, sink.codes_.size());
    ExpectWellFormed(sink.codes_, 12);
    // At least three batches means at least two that have to be full; with fewer the loop would
    // show little or nothing.
    ASSERT_GT(sink.batch_sizes.size(), 2u) << static_cast<int>(mode);
    // Written as b + 1 < size to leave out the last batch, which may be short, without subtracting
    // from an unsigned size.
    for (size_t b = 0; b + 1 < sink.batch_sizes.size(); ++b) {
      EXPECT_EQ(sink.batch_sizes[b], cover_internal::SinkBatcher::kBatchCodes)
          << "mode " << static_cast<int>(mode) << ", batch " << b;
    }
  }
}

TEST(CoverStreaming, ThroughAnOutputIteratorGivesTheCoverOrAPrefix) {
  const std::vector<Outline> outlines = ManyCodeOutlines();
  const std::vector<CellCode> whole = CoverCodes(outlines, 4096);
  CoverOptions options;
  options.grid = Grid(4096);
  std::vector<CellCode> codes;
  const CoverReport report = StreamCover(outlines, options, std::back_inserter(codes));
  EXPECT_EQ(report.status, CoverStatus::kComplete);
  EXPECT_EQ(report.codes, codes.size());
  EXPECT_EQ(codes, whole);

  int calls = 0;
  // Answers true 49 times and false on the 50th call, which asks for the cancel. The lambda refers
  // to calls, so calls must outlive the build.
  options.progress = [&calls](double) { return ++calls < 50; };
  codes.clear();
  const CoverReport cancelled = StreamCover(outlines, options, std::back_inserter(codes));
  EXPECT_EQ(cancelled.status, CoverStatus::kCancelled);
  EXPECT_EQ(cancelled.codes, codes.size());
  // Has to stop the test on failure: the three-iterator std::equal below reads as many codes from
  // whole as there are in codes, and a longer list would run past its end.
  ASSERT_LT(codes.size(), whole.size());
  EXPECT_TRUE(std::equal(codes.begin(), codes.end(), whole.begin()));
}

// On one thread and on several: the calling thread reports each percent.
class CoverProgress : public testing::TestWithParam<int> {};

TEST_P(CoverProgress, ReportsEachPercentOnceAndEndsAtOne) {
  const std::vector<Outline> outlines = ManyCodeOutlines();
  CoverOptions options;
  options.grid = Grid(4096);
  options.threads = GetParam();
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<double> fractions;
  bool on_caller = true;
  options.progress = [&](double fraction) {
    fractions.push_back(fraction);
    // The vector and the flag are changed without a lock, which is sound only if the callback runs
    // on the calling thread; this is the condition being recorded.
    on_caller = on_caller && std::this_thread::get_id() == caller;
    return true;
  };
  tessary::Cover cover;
  EXPECT_EQ(MakeCover(outlines, options, cover).status, CoverStatus::kComplete);
  EXPECT_EQ(cover.codes, CoverCodes(outlines, 4096));
  ASSERT_FALSE(fractions.empty());
  // At most one call for each percent gives the upper limit of 100. The lower one leaves room for
  // percents that are passed together.
  EXPECT_LE(fractions.size(), 100u);
  EXPECT_GE(fractions.size(), 10u);
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
  EXPECT_EQ(fractions.back(), 1.0);
  EXPECT_TRUE(on_caller);
}

INSTANTIATE_TEST_SUITE_P(Count, CoverProgress, testing::Values(1, 4),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Threads" + std::to_string(info.param);
                         });

// Cancels at the given share of the progress calls that a whole build
// makes.
class CoverCancel : public testing::TestWithParam<double> {};

TEST_P(CoverCancel, EndsCleanlyWithAPrefix) {
  const std::vector<Outline> outlines = ManyCodeOutlines();
  CoverOptions options;
  options.grid = Grid(4096);
  int calls = 0;
  // Never cancels; it only counts the calls of a complete build, from which the stopping point is
  // worked out.
  options.progress = [&calls](double) { return ++calls > 0; };
  tessary::Cover whole;
  MakeCover(outlines, options, whole);
  // The share 0.0 is raised to 1, so the very first call cancels. At 1.0 the last call does, which
  // checks that a cancel counts even at the end; if a build made 80 calls, 0.5 would stop it at
  // the 40th.
  const int stop_at = std::max(1, static_cast<int>(GetParam() * calls));
  calls = 0;
  options.progress = [&calls, stop_at](double) { return ++calls < stop_at; };
  RecordingSink sink;
  const CoverReport report = StreamCover(outlines, options, sink);
  EXPECT_EQ(report.status, CoverStatus::kCancelled);
  // Equality means the callback isn't called again once it has returned false.
  EXPECT_EQ(calls, stop_at);
  EXPECT_TRUE(sink.finished);
  EXPECT_FALSE(sink.complete);
  EXPECT_EQ(report.codes, sink.codes_.size());
  // Less or equal, since a cancel at the last call may come after the whole list was passed on.
  ASSERT_LE(sink.codes_.size(), whole.codes.size());
  EXPECT_TRUE(std::equal(sink.codes_.begin(), sink.codes_.end(), whole.codes.begin()));

  // Without the reset the first call would already be past stop_at, and the second build would be
  // cancelled at once instead of at the chosen share.
  calls = 0;
  tessary::Cover cover;
  EXPECT_EQ(MakeCover(outlines, options, cover).status, CoverStatus::kCancelled);
  // A stream can't take back the codes it has handed over, but MakeCover owns its list until it
  // returns and so leaves none after a cancel.
  EXPECT_TRUE(cover.codes.empty());
}

INSTANTIATE_TEST_SUITE_P(AtShare, CoverCancel, testing::Values(0.0, 0.02, 0.5, 1.0),
                         [](const testing::TestParamInfo<double>& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // share is written as a whole percent: 0.02 becomes Percent2.
                           return "Percent" + std::to_string(static_cast<int>(info.param * 100));
                         });

// A build whose work all lies in the grid's first percent: a dense ring near
// the corner of the largest grid. The callback still hears from it before
// that percent is done, and can cancel it there.
struct WithinPercentCase {
  // The mode varies as well as the thread count, so that polling within a percent is tested for
  // each of the four containment modes.
  const char* name;
  ContainmentMode mode;
  int threads;
};

class CoverProgressWithinOnePercent : public testing::TestWithParam<WithinPercentCase> {};

TEST_P(CoverProgressWithinOnePercent, PollsAndCanCancel) {
  std::mt19937_64 random(77);
  // 8000 vertices in a box of 512 by 512 cells give many crossings in each row, yet the box ends
  // at row 1511 of 2^30, far below one percent of the grid.
  const std::vector<Outline> outlines{
      OutlineOf({RandomRing(random, 8000, Box{1000, 1511, 1000, 1511})})};
  CoverOptions options;
  options.grid = Grid(kMaxDivisions);
  options.mode = GetParam().mode;
  options.threads = GetParam().threads;
  std::vector<double> fractions;
  options.progress = [&fractions](double fraction) {
    fractions.push_back(fraction);
    return true;
  };
  tessary::Cover whole;
  ASSERT_EQ(MakeCover(outlines, options, whole).status, CoverStatus::kComplete);
  ASSERT_FALSE(fractions.empty());
  // A first report below 0.01 shows that the callback is reached during the work and not only when
  // a full percent is done.
  EXPECT_LT(fractions.front(), 0.01);
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
  EXPECT_EQ(fractions.back(), 1.0);

  // Cleared so that the count of one below belongs to the cancelled build alone.
  fractions.clear();
  options.progress = [&fractions](double fraction) {
    fractions.push_back(fraction);
    return false;
  };
  RecordingSink sink;
  const CoverReport report = StreamCover(outlines, options, sink);
  EXPECT_EQ(report.status, CoverStatus::kCancelled);
  ASSERT_EQ(fractions.size(), 1u);
  EXPECT_LT(fractions.front(), 0.01);
  EXPECT_TRUE(sink.finished);
  EXPECT_FALSE(sink.complete);
  // One thread stops building at the poll. With workers, the poll comes
  // when the calling thread passes codes on, and the workers may have built
  // every code by then: the codes passed on are a prefix, the whole at most.
  if (GetParam().threads == 1) {
    ASSERT_LT(sink.codes_.size(), whole.codes.size());
  } else {
    ASSERT_LE(sink.codes_.size(), whole.codes.size());
  }
  EXPECT_TRUE(std::equal(sink.codes_.begin(), sink.codes_.end(), whole.codes.begin()));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CoverProgressWithinOnePercent,
    testing::Values(WithinPercentCase{"ScanThreads1", ContainmentMode::kScan, 1},
                    WithinPercentCase{"ScanThreads4", ContainmentMode::kScan, 4},
                    WithinPercentCase{"Centre", ContainmentMode::kCentre, 1},
                    WithinPercentCase{"Overlap", ContainmentMode::kOverlap, 1},
                    WithinPercentCase{"Inside", ContainmentMode::kInside, 1},
                    WithinPercentCase{"CentreThreads4", ContainmentMode::kCentre, 4},
                    WithinPercentCase{"InsideThreads4", ContainmentMode::kInside, 4}),
    [](const testing::TestParamInfo<WithinPercentCase>& info) {
      return std::string(info.param.name);
    });

// --- The largest grid -----------------------------------------------------

TEST(CoverLargestGrid, WholeGridIsItsFourQuarters) {
  // The outline starts at row -1 so that row 0 is covered, and its far corner has column n, one
  // past the last cell. The result must still be four codes, although the grid has 2^60 cells.
  const int64_t n = kMaxDivisions;
  const Outline outline = OutlineOf({{{-1, 0}, {-1, n}, {n - 1, n}, {n - 1, 0}}});
  EXPECT_EQ(Texts(CoverCodes(outline, n)), (std::vector<std::string>{"0", "1", "2", "3"}));
}

TEST(CoverLargestGrid, SmallShapeFarIntoTheGridEqualsTheShiftedSmallGrid) {
  // The same ring moved by a multiple of 2^12 into a grid of 2^30 gives the
  // codes of the small grid, behind the eighteen quits of the way there.
  std::mt19937_64 random(30);
  // The small grid has 2^12 divisions, which leaves 18 of the 30 quits for the way to it. Both way
  // numbers are below 2^18, so the moved ring stays inside the large grid.
  constexpr int kSmallQuits = 12;
  const int64_t way_row = 0x2AB3F;
  const int64_t way_column = 0x1C0DE;
  for (int n = 0; n < 10; ++n) {
    const int64_t small_side = int64_t{1} << kSmallQuits;
    const Ring ring = RandomRing(random, 12, Box{0, small_side - 1, 0, small_side - 1});
    Ring moved = ring;
    for (Vertex& v : moved) {
      v.i += way_row << kSmallQuits;
      v.j += way_column << kSmallQuits;
    }
    const std::vector<CellCode> small = CoverCodes(OutlineOf({ring}), small_side);
    const std::vector<CellCode> large = CoverCodes(OutlineOf({moved}), kMaxDivisions);
    ASSERT_EQ(small.size(), large.size());
    const CellCode way =
        CellCode::FromCell(static_cast<uint32_t>(way_row), static_cast<uint32_t>(way_column),
                           CellCode::kMaxLevel - kSmallQuits);
    for (size_t k = 0; k < small.size(); ++k) {
      // Putting the same quits in front of all codes doesn't change their order, so the k-th codes
      // of both lists belong together.
      ASSERT_EQ(large[k].ToString(), way.ToString() + small[k].ToString()) << k;
    }
  }
}

// --- Threads ----------------------------------------------------------------

struct ThreadCase {
  const char* name;
  int64_t ndiv;
  std::vector<Outline> outlines;
};

std::vector<ThreadCase> ThreadCases() {
  // One generator serves all the cases in turn, so adding, removing or reordering a case changes
  // the shapes of those after it.
  std::mt19937_64 random(8);
  const Box around{-300, 5000, -300, 5000};
  std::vector<ThreadCase> cases;
  // The cases differ in how the work is spread: rings that reach past the grid, a star clipped at
  // its tips (radius up to 2000 around 1500 on 3000 divisions), several outlines at once, a full
  // largest grid that needs only four codes, and a tiny star deep inside the largest grid.
  cases.push_back({"RandomRing4096", 4096, {OutlineOf({RandomRing(random, 400, around)})}});
  cases.push_back(
      {"Star3000Clipped", 3000, {OutlineOf({Star(random, 1500, 1500, 100, 2000, 300)})}});
  cases.push_back({"ThreeOutlines5000",
                   5000,
                   {OutlineOf({RandomRing(random, 50, around), RandomRing(random, 50, around)}),
                    OutlineOf({Star(random, 2500, 2500, 500, 2400, 100)}),
                    OutlineOf({RandomRing(random, 30, around)})}});
  cases.push_back({"WholeGrid2To30",
                   kMaxDivisions,
                   {OutlineOf({{{-1, 0},
                                {-1, kMaxDivisions},
                                {kMaxDivisions - 1, kMaxDivisions},
                                {kMaxDivisions - 1, 0}}})}});
  cases.push_back({"SmallStar2To30",
                   kMaxDivisions,
                   {OutlineOf({Star(random, int64_t{3} << 28, int64_t{5} << 27, 200, 900, 40)})}});
  return cases;
}

class CoverThreads : public testing::TestWithParam<int> {};

TEST_P(CoverThreads, GiveTheCodesOfOneThread) {
  for (const ThreadCase& c : ThreadCases()) {
    const std::vector<CellCode> one = CoverCodes(c.outlines, c.ndiv, 1);
    // The whole lists are compared, so codes built by different workers must also come out in the
    // order one thread would give.
    ASSERT_EQ(CoverCodes(c.outlines, c.ndiv, GetParam()), one) << c.name;
  }
}

// The value 0 is passed on unchanged as the thread count and named Default. Negative counts are
// refused, as the case NegativeThreads checks.
INSTANTIATE_TEST_SUITE_P(Count, CoverThreads, testing::Values(0, 2, 3, 8),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("Default")
                                                  : "Threads" + std::to_string(info.param);
                         });

TEST(CoverThreadsTest, FourThreadsEqualThePlainModel) {
  std::mt19937_64 random(88);
  const std::vector<Outline> outlines{
      OutlineOf({RandomRing(random, 60, Box{-50, 1200, -50, 1200})})};
  // Compares with the plain model directly, so this doesn't rest on the one-thread result as the
  // tests above do. The box reaches from -50 to 1200 around 1100 divisions, so clipping takes
  // part.
  EXPECT_EQ(CoverCodes(outlines, 1100, 4), plain::PlainCover(outlines, 1100));
}

TEST(CoverThreadsTest, CancelEndsCleanlyWithAPrefix) {
  const std::vector<Outline> outlines = ManyCodeOutlines();
  const std::vector<CellCode> whole = CoverCodes(outlines, 4096, 1);
  // The stopping points are fixed here and must not exceed the number of calls a whole build
  // makes, otherwise it would end as complete.
  for (const int stop_at : {1, 10, 60}) {
    CoverOptions options;
    options.grid = Grid(4096);
    options.threads = 4;
    // A plain int is enough, since the callback runs on the calling thread even when workers build
    // the codes.
    int calls = 0;
    options.progress = [&calls, stop_at](double) { return ++calls < stop_at; };
    RecordingSink sink;
    const CoverReport report = StreamCover(outlines, options, sink);
    EXPECT_EQ(report.status, CoverStatus::kCancelled);
    EXPECT_EQ(calls, stop_at);
    EXPECT_TRUE(sink.finished);
    EXPECT_FALSE(sink.complete);
    // Workers may have built codes that were never passed on; what reached the sink must still be
    // the start of the one-thread list, without gaps.
    ASSERT_LE(sink.codes_.size(), whole.size());
    EXPECT_TRUE(std::equal(sink.codes_.begin(), sink.codes_.end(), whole.begin()));
  }
}

}  // namespace
}  // namespace tessary
