/*
 * Checks the writers of covers by the text they produce. Helpers turn digit strings into cell
 * codes, run one writer on them and return what it wrote. The plain formats are compared whole,
 * while SVG drawings are mostly searched for the squares, paths and colours that matter, so their
 * other markup may change. The flag for a complete cover matters throughout, since a writer must
 * not present a cover that broke off as a finished one. The last test counts codes through a tally
 * placed in front of a writer.
 */
#include "cover_formats.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "written_output.h"

namespace tessary {
namespace {

// A writer of `format` on the codes of `texts`.
std::string Written(CoverFormat format, int nquits, const std::vector<std::string>& texts,
                    bool complete = true, const SvgScene& scene = {}) {
  return WrittenByFormat(format, nquits, Codes(texts), complete, scene);
}

// The codes given to one writer and the exact text expected; nquits is the number of digits of a
// unit cell's code.
struct FormatCase {
  const char* name;
  CoverFormat format;
  int nquits;
  std::vector<std::string> codes;
  bool complete;
  std::string written;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FormatWrites : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatWrites, Text) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(Written(c.format, c.nquits, c.codes, c.complete), c.written);
}

// An empty list says "(empty)" only when the cover is complete. With nquits 0 the grid is one cell
// whose code has no digits, so just the separating space is written. An incomplete range cover
// drops its last range, which might have gone on: 32 to 47 is missing after 3 to 7. At 30 digits,
// "3" starts at 3 * 4^29 and ends at 4^30 - 1, which needs 64-bit numbers.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatWrites,
    testing::Values(
        FormatCase{"ListEmpty", CoverFormat::kList, 3, {}, true, "(empty)"},
        FormatCase{"ListCodes", CoverFormat::kList, 3, {"003", "01", "2"}, true, "003 01 2 "},
        FormatCase{"ListIncompleteEmpty", CoverFormat::kList, 3, {}, false, ""},
        FormatCase{"ListWholeGridOfOneCell", CoverFormat::kList, 0, {""}, true, " "},
        FormatCase{"CodesLines", CoverFormat::kCodes, 3, {"003", "01"}, true, "003\n01\n"},
        FormatCase{"CodesEmpty", CoverFormat::kCodes, 3, {}, true, ""},
        FormatCase{"CodesOfThirtyAndTwentyNineQuits",
                   CoverFormat::kCodes,
                   30,
                   {"012301230123012301230123012332", "30123012301230123012301230121"},
                   true,
                   "012301230123012301230123012332\n30123012301230123012301230121\n"},
        // 003 is unit cell 3; 01 holds 4..7; 02 holds 8..11; 2 holds 32..47.
        FormatCase{"RangesJoinAdjacent",
                   CoverFormat::kRanges,
                   3,
                   {"003", "01", "02", "2"},
                   true,
                   "3 11\n32 47\n"},
        FormatCase{"RangesIncompleteLeavesOpenRangeOut",
                   CoverFormat::kRanges,
                   3,
                   {"003", "01", "2"},
                   false,
                   "3 7\n"},
        FormatCase{"RangesOfThirtyQuits",
                   CoverFormat::kRanges,
                   30,
                   {"3"},
                   true,
                   "864691128455135232 1152921504606846975\n"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(SvgWriter, SquaresAtTheirCellsAndTheOutlineOnTop) {
  Outline outline;
  const std::vector<Vertex> ring = {{0, 0}, {4, 2}, {0, 4}};
  outline.AddRing(ring);
  const std::vector<Outline> outlines = {outline};
  const std::string svg = Written(CoverFormat::kSvg, 3, {"003", "21"}, true, SvgScene{8, outlines});
  // 003: row 1, column 1 of one unit; 21: row 4, column 2, two units a side.
  EXPECT_NE(svg.find(R"(<rect x="1" y="1" width="1" height="1")"), std::string::npos) << svg;
  EXPECT_NE(svg.find(R"(<rect x="2" y="4" width="2" height="2")"), std::string::npos) << svg;
  // SVG puts x first, so the vertex of row 4, column 2 appears as "2 4".
  EXPECT_NE(svg.find("M0 0 2 4 4 0 Z"), std::string::npos) << svg;
  // Later elements are painted over earlier ones, so the outline has to follow the last square.
  EXPECT_LT(svg.rfind("<rect"), svg.find("M0 0 2 4 4 0 Z"));
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
}

// Vertices that rounding onto a coarse grid made equal are drawn once, and
// the ring's return to its start is the path's Z.
TEST(SvgWriter, RepeatedVerticesAreDrawnOnce) {
  Outline outline;
  const std::vector<Vertex> ring = {{0, 0}, {0, 0}, {4, 2}, {4, 2}, {4, 2}, {0, 4}, {0, 0}};
  outline.AddRing(ring);
  const std::vector<Outline> outlines = {outline};
  const std::string svg = Written(CoverFormat::kSvg, 3, {"003"}, true, SvgScene{8, outlines});
  // The closing quote is part of the pattern, so the match also shows that nothing follows the
  // ring in its path.
  EXPECT_NE(svg.find("d=\"M0 0 2 4 4 0 Z\n\""), std::string::npos) << svg;
}

// Positions are drawn at their places in grid units: through the extent,
// or as grid units already without one.
TEST(SvgWriter, PositionsAtTheirPlacesInGridUnits) {
  Outline outline;
  const std::vector<Position> ring = {{10, 5}, {12.5, 0}, {20, 5}, {20, 5}, {15, -5}};
  outline.AddRing(ring);
  const std::vector<Outline> outlines = {outline};
  // The extent maps x from 10 to 20 and y from 5 down to -5 onto 8 divisions. For (12.5, 0) that
  // is 2.5 / 10 * 8 = 2 across and 5 / 10 * 8 = 4 down, the "2 4" in the path.
  const GridExtent north_up{10, 5, 20, -5, 8};
  EXPECT_NE(Written(CoverFormat::kSvg, 3, {"003"}, true, SvgScene{8, outlines, north_up})
                .find("d=\"M0 0 2 4 8 0 4 8 Z\n\""),
            std::string::npos);
  EXPECT_NE(Written(CoverFormat::kSvg, 3, {"003"}, true, SvgScene{8, outlines})
                .find("d=\"M10 5 12.5 0 20 5 15 -5 Z\n\""),
            std::string::npos);
}

// The outline's paths after the squares: the vertices of each.
std::vector<std::size_t> OutlinePathVertices(const std::string& svg) {
  std::vector<std::size_t> vertices;
  const std::string start = "<path d=\"";
  // The search starts after the group of squares is closed, so that only the outline's paths are
  // counted.
  for (std::size_t at = svg.find(start, svg.find("</g>")); at != std::string::npos;
       at = svg.find(start, at + 1)) {
    const std::size_t begin = at + start.size();
    std::istringstream d(svg.substr(begin, svg.find('"', begin) - begin));
    std::size_t numbers = 0;
    // The M is written against its first number, so "M0" counts as a number and only Z is left
    // out: "M0 0 2 4 4 0 Z" has 6 numbers, or 3 vertices.
    for (std::string word; d >> word;) numbers += word != "Z";
    vertices.push_back(numbers / 2);
  }
  return vertices;
}

// A drawing too large for one path is cut between rings; a ring of a single
// point draws nothing and is left out.
TEST(SvgWriter, LargeOutlinesAreSeveralPathsOfWholeRings) {
  // One more than half the limit: a single ring fits in a path, but two together pass the limit,
  // so each of the three rings must get its own.
  const std::size_t ring_size = kSvgPathVertices / 2 + 1;
  Outline outline;
  for (int r = 0; r < 3; ++r) {
    std::vector<Vertex> ring;
    // Neighbouring vertices differ in their row, so none is dropped as a repeat and the counts
    // stay exact.
    for (std::size_t k = 0; k < ring_size; ++k) ring.push_back({static_cast<int64_t>(k), r});
    outline.AddRing(ring);
  }
  const std::vector<Vertex> point = {{5, 5}, {5, 5}};
  outline.AddRing(point);
  const std::vector<Outline> outlines = {outline};
  const std::string svg =
      Written(CoverFormat::kSvg, 17, {"0"}, true, SvgScene{int64_t{1} << 17, outlines});
  // Three paths and no fourth: the ring of the single point has left no trace.
  EXPECT_EQ(OutlinePathVertices(svg), std::vector<std::size_t>(3, ring_size));
  EXPECT_TRUE(svg.ends_with("</g>\n</svg>\n"));
}

TEST(SvgWriter, ShadesEachLevelApart) {
  const std::string svg = Written(CoverFormat::kSvg, 3, {"0", "10", "111"}, true, SvgScene{8, {}});
  std::vector<std::string> fills;
  for (std::size_t at = svg.find("fill=\"#"); at != std::string::npos;
       at = svg.find("fill=\"#", at + 1)) {
    // Skips the six characters of fill=" and takes the # with its six digits.
    fills.push_back(svg.substr(at + 6, 7));
  }
  // Must stop the test on a mismatch, because the lines below index into fills.
  ASSERT_EQ(fills.size(), 4u);  // the background and three squares
  EXPECT_NE(fills[1], fills[2]);
  EXPECT_NE(fills[2], fills[3]);
  EXPECT_NE(fills[1], fills[3]);
}

TEST(SvgWriter, IncompleteCoverWritesNothingBeforeTheFirstCode) {
  // Not even the opening markup may appear, as it would look like a drawing of an empty cover.
  EXPECT_EQ(Written(CoverFormat::kSvg, 3, {}, false, SvgScene{8, {}}), "");
}

// With three digits for a unit cell, 003 holds 1 cell, 01 and 02 hold 4 each and 2 holds 16. The
// levels are indexed by the number of digits, so the two codes of two digits are counted at index
// 2. The written text is ignored.
TEST(CoverTally, CountsCodesUnitCellsAndLevels) {
  CodeCounts counts(3);
  WrittenThrough([&](OutputBuffer& out) {
    const auto writer = MakeFormatWriter(CoverFormat::kCodes, 3, out, {});
    CoverTally tally(*writer, counts);
    const std::vector<CellCode> codes = Codes({"003", "01", "02", "2"});
    tally.Put(codes);
    tally.Finish(true);
  });
  EXPECT_EQ(counts.Codes(), 4u);
  EXPECT_EQ(counts.UnitCells(), 1u + 4 + 4 + 16);
  EXPECT_EQ(counts.CodesPerLevel()[1], 1u);
  EXPECT_EQ(counts.CodesPerLevel()[2], 2u);
  EXPECT_EQ(counts.CodesPerLevel()[3], 1u);
}

}  // namespace
}  // namespace tessary
