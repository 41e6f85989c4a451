/*
 * Checks ParseTextOutline, which reads lines of 'i j' vertices into an OutlineSet, from three
 * sides. One table gives texts and the rings they must yield, one gives vertices outside the grid,
 * which are counted or, under strict reading, refused, and one gives malformed texts with the
 * exact InputError message. RingsOf flattens a parsed set into nested vectors so that the first
 * two can compare geometry with ==.
 */
#include "text_outline.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "input_source.h"

namespace tessary {
namespace {

using Rings = std::vector<std::vector<std::pair<int64_t, int64_t>>>;

// Rings come out in outline order, then ring order, and the borders between outlines are lost, so
// a test that cares about the number of outlines must check it separately.
Rings RingsOf(const OutlineSet& set) {
  Rings rings;
  for (const Outline& outline : set.outlines) {
    for (uint64_t r = 0; r < outline.RingCount(); ++r) {
      auto& ring = rings.emplace_back();
      for (const Vertex& v : outline.Ring(r)) ring.emplace_back(v.i, v.j);
    }
  }
  return rings;
}

struct TextCase {
  const char* name;
  const char* text;
  Rings rings;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextOutlineReads : public testing::TestWithParam<TextCase> {};

// An empty text still has to give one outline, one without rings. The totals kept in the set are
// compared with sums over the expected rings: BlankLineEndsRing must report 4 vertices and 2
// rings.
TEST_P(TextOutlineReads, Rings) {
  const OutlineSet set = ParseTextOutline("in.txt", GetParam().text);
  ASSERT_EQ(set.outlines.size(), 1u);  // every ring in one even-odd outline
  EXPECT_EQ(RingsOf(set), GetParam().rings);
  uint64_t vertices = 0;
  for (const auto& ring : GetParam().rings) vertices += ring.size();
  EXPECT_EQ(set.vertices, vertices);
  EXPECT_EQ(set.rings, GetParam().rings.size());
}

// A blank line, even one holding spaces and tabs, ends the ring, and a run of them makes no empty
// rings; a line with only a comment does not end it. The byte order mark stands in a literal of
// its own because \xBF would otherwise take the following 0 as a further hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextOutlineReads,
    testing::Values(
        TextCase{"Empty", "", {}}, TextCase{"OnlyComments", "# nothing\n\n  # here\n", {}},
        TextCase{"OneRing", "0 0\n4 2\n0 4\n", {{{0, 0}, {4, 2}, {0, 4}}}},
        TextCase{"NoFinalLineEnd", "0 0\n4 2\n0 4", {{{0, 0}, {4, 2}, {0, 4}}}},
        TextCase{
            "BlankLineEndsRing", "0 0\n1 1\n\n5 5\n6 6\n", {{{0, 0}, {1, 1}}, {{5, 5}, {6, 6}}}},
        TextCase{"SeveralBlankLinesEndOneRing", "0 0\n\n \t\n\n5 5\n", {{{0, 0}}, {{5, 5}}}},
        TextCase{"CommentLineKeepsRing", "0 0\n# between\n1 1\n", {{{0, 0}, {1, 1}}}},
        TextCase{"TrailingComment", "3 4 # corner\n", {{{3, 4}}}},
        TextCase{"CarriageReturnsAndTabs", "1\t2\r\n\r\n-3  +4\r\n", {{{1, 2}}, {{-3, 4}}}},
        TextCase{"ByteOrderMark",
                 "\xEF\xBB\xBF"
                 "0 0\n1 1\n",
                 {{{0, 0}, {1, 1}}}},
        TextCase{"ThirtyTwoBitLimits", "-2147483648 2147483647\n", {{{-2147483648, 2147483647}}}}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

struct OutsideCase {
  const char* name;
  const char* text;
  std::optional<int64_t> ndiv;  // the grid known before reading
  uint64_t outside;             // vertices outside the grid, kept
  std::string refusal;          // with --strict; nothing when none is outside
};

void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.name; }

class TextOutlineOutsideTheGrid : public testing::TestWithParam<OutsideCase> {};

// The same text is read twice, differing only in the last ReadChecks field. The lenient read
// stands outside the try block, so an InputError there fails the test.
TEST_P(TextOutlineOutsideTheGrid, CountedOrRefusedWithStrict) {
  const OutsideCase& c = GetParam();
  const OutlineSet set = ParseTextOutline("in.txt", c.text, ReadChecks{c.ndiv, false});
  EXPECT_EQ(set.repairs.outside_vertices, c.outside);
  try {
    const OutlineSet strict = ParseTextOutline("in.txt", c.text, ReadChecks{c.ndiv, true});
    // Reached only when the strict read succeeds, so a case that expects a refusal fails here.
    // Strictness must not alter the rings it accepts.
    EXPECT_EQ(c.refusal, "") << "no error";
    EXPECT_EQ(RingsOf(strict), RingsOf(set));
  } catch (const InputError& error) {
    // An unexpected refusal fails here too, since its message differs from the empty string.
    EXPECT_EQ(std::string(error.what()), c.refusal);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextOutlineOutsideTheGrid,
    testing::Values(
        OutsideCase{"NegativeWithoutAGrid",
                    "0 0\n-1 4\n4 -2\n",
                    {},
                    2,
                    "in.txt:2: row -1, column 4 lies outside the grid, which starts at row and "
                    "column 0 (--strict)"},
        OutsideCase{"LargeWithoutAGrid", "0 0\n900 4\n0 4\n", {}, 0, ""},
        OutsideCase{"BeyondTheKnownGrid", "# head\n0 0\n0 4\n5 4\n\n4 4\n6 6\n", 4, 2,
                    "in.txt:4: row 5, column 4 lies outside the grid of 4, rows and columns 0 to "
                    "4 (--strict)"},
        OutsideCase{"OnTheGridsEdge", "4 4\n0 0\n0 4\n", 4, 0, ""}),
    [](const testing::TestParamInfo<OutsideCase>& info) { return std::string(info.param.name); });

struct TextErrorCase {
  const char* name;
  std::string text;
  std::string message;
};

void PrintTo(const TextErrorCase& c, std::ostream* os) { *os << c.name; }

class TextOutlineRefuses : public testing::TestWithParam<TextErrorCase> {};

TEST_P(TextOutlineRefuses, WithFileAndLine) {
  try {
    ParseTextOutline("in.txt", GetParam().text);
    // Without this, a text that parses without an error would pass the test unnoticed.
    FAIL() << "no error";
  } catch (const InputError& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextOutlineRefuses,
    testing::Values(
        TextErrorCase{"OneNumber", "1 1\n7\n", "in.txt:2: expected a vertex 'i j', found '7'"},
        TextErrorCase{"ThreeNumbers", "1 2 3\n",
                      "in.txt:1: expected a vertex 'i j', found '1 2 3'"},
        TextErrorCase{"Word", "# head\n\nx 2\n",
                      "in.txt:3: expected an integer coordinate, found 'x'"},
        TextErrorCase{"Fraction", "1.5 2\n",
                      "in.txt:1: expected an integer coordinate, found '1.5'"},
        TextErrorCase{"TrailingLetters", "1 2x\n",
                      "in.txt:1: expected an integer coordinate, found '2x'"},
        TextErrorCase{"LoneSign", "- 2\n", "in.txt:1: expected an integer coordinate, found '-'"},
        TextErrorCase{"BeyondThirtyTwoBits", "0 2147483648\n",
                      "in.txt:1: a coordinate must lie in the 32-bit range, found '2147483648'"},
        TextErrorCase{"BeyondSixtyFourBits", "99999999999999999999 0\n",
                      "in.txt:1: a coordinate must lie in the 32-bit range, found "
                      "'99999999999999999999'"},
        TextErrorCase{"TerminalEscapesShownEscaped", "0 0\n\x1b]0;title\x07\x1b[2J 1\n",
                      "in.txt:2: expected an integer coordinate, found "
                      "'\\x1b]0;title\\x07\\x1b[2J'"},
        TextErrorCase{
            "LongLineCutShort", "1 2 " + std::string(100, '3') + "\n",
            "in.txt:1: expected a vertex 'i j', found '1 2 " + std::string(36, '3') + "'..."}),
    [](const testing::TestParamInfo<TextErrorCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessary
