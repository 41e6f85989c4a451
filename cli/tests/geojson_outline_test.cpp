/*
 * Checks how GeoJSON text is read into outlines: the rings each geometry gives, their mapping
 * through an extent, the repairs made or refused, the errors with their places, and the ids
 * features keep. Tables of JSON texts go through the parser, mostly by way of Parse, and
 * OutlinesOf turns the result into nested lists of number pairs, y before x, that compare with ==.
 * Error texts are compared with their line and column, so the exact spelling of the JSON helpers
 * matters: one character more in such a prefix moves the columns expected in the tables.
 */
#include "geojson_outline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "input_source.h"

namespace tessary {
namespace {

// Outlines, each a list of rings of (i, j) vertices, or of (y, x) positions.
using Ring = std::vector<std::pair<double, double>>;
using Outlines = std::vector<std::vector<Ring>>;

// An outline holds either grid vertices or positions as written, and HoldsPositions decides which
// accessor applies. Both end up as pairs of doubles with the row or y first, so one type serves
// the expectations of both kinds.
Outlines OutlinesOf(const OutlineSet& set) {
  Outlines outlines;
  for (const Outline& outline : set.outlines) {
    auto& rings = outlines.emplace_back();
    for (uint64_t r = 0; r < outline.RingCount(); ++r) {
      Ring& ring = rings.emplace_back();
      if (outline.HoldsPositions()) {
        for (const Position& p : outline.PositionRing(r)) ring.emplace_back(p.y, p.x);
      } else {
        for (const Vertex& v : outline.Ring(r)) ring.emplace_back(v.i, v.j);
      }
    }
  }
  return outlines;
}

// Without an extent the positions must be whole grid units. The features' ids are not asked for
// here, so the tests about ids call ParseGeoJsonOutlines themselves.
OutlineSet Parse(const std::string& json, const std::optional<GridExtent>& extent = std::nullopt,
                 const ReadChecks& checks = {}) {
  return ParseGeoJsonOutlines("in.json", simdjson::padded_string(json), extent, checks);
}

// Two squares as GeoJSON rings (closed) and as the outline's vertices (i = y, j = x).
constexpr const char* kSquare = "[[0,0],[4,0],[4,2],[0,2],[0,0]]";
// A triangle, three vertices and the first again, which is the fewest positions a closed ring may
// have.
constexpr const char* kHole = "[[1,1],[1,2],[2,2],[1,1]]";
// The pairs are swapped and the closing position is gone: [4,0] in the text is x 4, y 0 and
// becomes {0, 4}. The vertices keep the order of the text.
const Ring kSquareRing = {{0, 0}, {0, 4}, {2, 4}, {2, 0}};
const Ring kHoleRing = {{1, 1}, {2, 1}, {2, 2}};

// `rings` is pasted in as it is, so callers put the commas between rings and may pass broken text.
// The prefix is 33 characters long, which is why a first ring is reported at column 34 in the
// messages below.
std::string Polygon(const std::string& rings) {
  return R"({"type":"Polygon","coordinates":[)" + rings + "]}";
}

// Kept as one constant because its length also gives the place of the error in PastTheDepthLimit.
constexpr std::string_view kCollectionOpening = R"({"type":"GeometryCollection","geometries":[)";

// `geometry` inside `depth` GeometryCollections, one in the other.
std::string Nested(int depth, const std::string& geometry) {
  // Depth 0 gives the geometry alone, and an empty `geometry` leaves the innermost collection
  // without members.
  std::string json;
  for (int k = 0; k < depth; ++k) json += kCollectionOpening;
  json += geometry;
  for (int k = 0; k < depth; ++k) json += "]}";
  return json;
}

// Where the collection nested one level too deep starts.
std::string PastTheDepthLimit() {
  // Each opening is 43 characters, and as many as the limit stand before the one that is refused.
  // Columns count from 1, so with a limit of 64 this is 64 * 43 + 1 = 2753.
  return "1:" + std::to_string(kMaxCollectionDepth * kCollectionOpening.size() + 1);
}

// One row of the table of readable inputs: the text and the outlines it must give, in the order of
// the text.
struct GeoJsonCase {
  const char* name;
  std::string json;
  Outlines outlines;
};

// GoogleTest prints the case through this, by its name and not as raw bytes; it has to stay in the
// type's namespace.
void PrintTo(const GeoJsonCase& c, std::ostream* os) { *os << c.name; }

class GeoJsonReads : public testing::TestWithParam<GeoJsonCase> {};

TEST_P(GeoJsonReads, Outlines) {
  EXPECT_EQ(OutlinesOf(Parse(GetParam().json)), GetParam().outlines);
}

// Used both alone and as a member of a collection, to show that the wrapping makes no difference
// to the outline.
const std::string kSquareFeature =
    R"({"type":"Feature","properties":{},"geometry":)" + Polygon(kSquare) + "}";

// The braces nest as outlines, rings, vertices. Holes stay in the outline of their polygon, while
// each polygon of a MultiPolygon becomes an outline of its own. Points, lines and null geometries
// add nothing and are no error. A third number in a position is ignored, 4.0 and 2e0 count as
// whole numbers, and a ring left open gives the same vertices as the closed one.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeoJsonReads,
    testing::Values(
        GeoJsonCase{"Polygon", Polygon(kSquare), {{kSquareRing}}},
        GeoJsonCase{"HoleInTheSameOutline",
                    Polygon(std::string(kSquare) + "," + kHole),
                    {{kSquareRing, kHoleRing}}},
        GeoJsonCase{"MultiPolygonOutlinePerPolygon",
                    std::string(R"({"type":"MultiPolygon","coordinates":[[)") + kSquare + "],[" +
                        kSquare + "," + kHole + "]]}",
                    {{kSquareRing}, {kSquareRing, kHoleRing}}},
        GeoJsonCase{"TypeAfterCoordinates",
                    std::string(R"({"coordinates":[)") + kSquare + R"(],"type":"Polygon"})",
                    {{kSquareRing}}},
        GeoJsonCase{"Feature", kSquareFeature, {{kSquareRing}}},
        GeoJsonCase{"FeatureCollection",
                    R"({"type":"FeatureCollection","features":[)" + kSquareFeature + "," +
                        kSquareFeature + "]}",
                    {{kSquareRing}, {kSquareRing}}},
        GeoJsonCase{"NullGeometryAndPointAddNothing",
                    R"({"type":"FeatureCollection","features":[{"type":"Feature","geometry":null},)"
                    R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]}}]})",
                    {}},
        GeoJsonCase{"GeometryCollection",
                    R"({"type":"GeometryCollection","geometries":[)" + Polygon(kSquare) +
                        R"(,{"type":"LineString","coordinates":[[0,0],[1,1]]}]})",
                    {{kSquareRing}}},
        GeoJsonCase{"UnclosedRingAndAltitudeAndWholeDecimals",
                    Polygon("[[0,0,9],[4.0,0,9],[4,2,9],[0,2e0,9]]"),
                    {{kSquareRing}}},
        GeoJsonCase{"ByteOrderMark", "\xEF\xBB\xBF" + Polygon(kSquare), {{kSquareRing}}},
        GeoJsonCase{"CollectionsAtTheDepthLimit",
                    Nested(kMaxCollectionDepth, Polygon(kSquare)),
                    {{kSquareRing}}}),
    [](const testing::TestParamInfo<GeoJsonCase>& info) { return std::string(info.param.name); });

// x from 10 to 20 onto 8 columns, y from 5 down to -5 onto 8 rows.
const std::string kFractionalPolygon =
    Polygon("[[10,5],[20,5],[20,-5],[11.8749,-0.625],[11.875,0.624]]");

TEST(GeoJsonExtent, SnapsOntoTheGridRoundingToNearest) {
  // The last member of the extent turns snapping on. A column is 10 / 8 wide: x 11.8749 is column
  // 1.49992 and goes to 1, while 11.875 is exactly 1.5 and goes up to 2. Rows count down from y 5:
  // -0.625 is row 4.5 and goes to 5, and 0.624 is row 3.5008 and goes to 4.
  const OutlineSet set = Parse(kFractionalPolygon, GridExtent{10, 5, 20, -5, 8, true});
  const Outlines expected = {{{{0, 0}, {0, 8}, {8, 8}, {5, 1}, {4, 2}}}};
  EXPECT_EQ(OutlinesOf(set), expected);
  // The largest row or column after snapping, here the extent's far edge at 8.
  EXPECT_EQ(set.max_coordinate, 8);
}

// The positions as written, for the core to cover through the extent.
TEST(GeoJsonExtent, KeepsThePositionsAsTheyAre) {
  // The same extent without snapping, so the data's own numbers must come back unrounded.
  const OutlineSet set = Parse(kFractionalPolygon, GridExtent{10, 5, 20, -5, 8});
  // Has to stop the test on failure, since the next check takes the first outline.
  ASSERT_EQ(set.outlines.size(), 1u);
  EXPECT_TRUE(set.outlines[0].HoldsPositions());
  const Outlines expected = {{{{5, 10}, {5, 20}, {-5, 20}, {-0.625, 11.8749}, {0.624, 11.875}}}};
  EXPECT_EQ(OutlinesOf(set), expected);
  EXPECT_EQ(set.vertices, 5u);
  EXPECT_EQ(set.max_coordinate, std::nullopt);  // no grid points
}

// The largest row or column of outlines of grid points; nothing without
// vertices.
std::optional<int64_t> LargestCoordinate(const Outlines& outlines) {
  // Stays empty until a vertex is seen, so that no vertices and a largest coordinate of 0 can be
  // told apart.
  std::optional<int64_t> largest;
  for (const auto& rings : outlines) {
    for (const auto& ring : rings) {
      for (const auto& [i, j] : ring) {
        // The pairs are doubles only for the sake of the shared type; for grid points they hold
        // whole numbers, so the cast loses nothing.
        const auto larger = static_cast<int64_t>(std::max(i, j));
        // The first vertex stands in for the missing maximum, which lets a negative coordinate be
        // the largest as well. Vertices outside the grid count here too: a column of 10 on a grid
        // of 8 gives 10.
        largest = std::max(largest.value_or(larger), larger);
      }
    }
  }
  return largest;
}

// In the order in which RepairCase lists its counts.
std::vector<uint64_t> CountsOf(const InputRepairs& repairs) {
  return {repairs.short_rings, repairs.unclosed_rings, repairs.outside_vertices};
}

// One input with the outcome of both ways of reading it: repaired and counted, or refused with
// --strict. An input that needs no repair has three zero counts and an empty refusal.
struct RepairCase {
  const char* name;
  std::string json;
  // Nothing for grid units; otherwise its snap member decides between rounded vertices and
  // positions as written.
  std::optional<GridExtent> extent;
  // When it is missing, only negative rows and columns count as outside. When it is given, 0 up to
  // and including this number is inside, so a vertex on the far edge needs no repair.
  std::optional<int64_t> ndiv;   // the grid known before reading
  std::vector<uint64_t> counts;  // short rings left out, unclosed rings closed, vertices outside
  Outlines outlines;             // as repaired
  std::string refusal;           // with --strict; nothing when there is nothing to repair
};

// Shows the case by its name when a test fails.
void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.name; }

class GeoJsonRepairs : public testing::TestWithParam<RepairCase> {};

TEST_P(GeoJsonRepairs, CountedOrRefusedWithStrict) {
  const RepairCase& c = GetParam();
  // The lenient reading comes first: it must not throw, whatever there is to repair.
  const OutlineSet set = Parse(c.json, c.extent, ReadChecks{c.ndiv, false});
  EXPECT_EQ(CountsOf(set.repairs), c.counts);
  EXPECT_EQ(OutlinesOf(set), c.outlines);
  // What is left out counts nowhere, nor sets the grid; positions have no
  // grid row or column.
  const bool positions = c.extent && !c.extent->snap;
  // The expected maximum is worked out from the expected outlines, so a ring that is left out must
  // not raise it: the 900 in ShortRingsLeftOut must not appear here.
  EXPECT_EQ(set.max_coordinate, positions ? std::nullopt : LargestCoordinate(c.outlines));
  try {
    // Either this returns, and then the case must expect no refusal and the same outlines, or it
    // throws, and then the message must be the expected one. A throw where none is expected fails
    // too, as its text is compared with the empty string.
    const OutlineSet strict = Parse(c.json, c.extent, ReadChecks{c.ndiv, true});
    EXPECT_EQ(c.refusal, "") << "no error";
    EXPECT_EQ(OutlinesOf(strict), c.outlines);
  } catch (const InputError& error) {
    EXPECT_EQ(std::string(error.what()), c.refusal);
  }
}

// Maps x and y onto themselves on a grid of 8, so the numbers in a case can be read as rows and
// columns directly.
const GridExtent kIdentity{0, 0, 8, 8, 8};
// Differs from kIdentity in the snapping alone; the pair shows what rounding changes for the same
// text.
const GridExtent kSnappedIdentity{0, 0, 8, 8, 8, true};
// y falls from 90 to -90, so a range check that took the first bound for the smaller one would
// find every position outside.
const GridExtent kNorthUp{-180, 90, 180, -90, 8};

// Closure is judged on the positions as written: [0.2,0.1] doesn't close a ring that starts at
// [0,0], though it snaps onto that vertex. Snapped, the doubled vertex is dropped; unsnapped, the
// position stays. Being outside is judged after snapping, so 8.4 goes back to 8 and is inside
// while 9.6 goes to 10 and is not. Vertices outside are counted but kept. A closing position isn't
// counted a second time, and an open ring of three positions is a triangle, not a short ring.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeoJsonRepairs,
    testing::Values(
        RepairCase{
            "ClosedRingNeedsNothing", Polygon(kSquare), {}, {}, {0, 0, 0}, {{kSquareRing}}, ""},
        RepairCase{"UnclosedRingClosed",
                   Polygon("[[0,0],[4,0],[4,2],[0,2]]"),
                   {},
                   {},
                   {0, 1, 0},
                   {{kSquareRing}},
                   "in.json:1:34: invalid GeoJSON: expected a closed ring, whose last position "
                   "is its first (--strict)"},
        RepairCase{"ThreePositionsClosedAreATriangle",
                   Polygon("[[0,0],[4,0],[4,2]]"),
                   {},
                   {},
                   {0, 1, 0},
                   {{{{0, 0}, {0, 4}, {2, 4}}}},
                   "in.json:1:34: invalid GeoJSON: expected a closed ring, whose last position "
                   "is its first (--strict)"},
        RepairCase{
            "ShortRingsLeftOut",
            Polygon(std::string(kSquare) + ",[[1,1],[900,1],[1,1]],[[1,1],[2,2]],[[3,3]],[]"),
            {},
            {},
            {4, 0, 0},
            {{kSquareRing}},
            "in.json:1:66: invalid GeoJSON: expected a ring of at least four positions, "
            "not 3 (--strict)"},
        RepairCase{"NegativeColumnOutsideAnyGrid",
                   Polygon("[[-2,0],[4,0],[4,2],[-2,0]]"),
                   {},
                   {},
                   {0, 0, 1},  // the closing position is the first one again
                   {{{{0, -2}, {0, 4}, {2, 4}}}},
                   "in.json:1:35: row 0, column -2 lies outside the grid, which starts at row "
                   "and column 0 (--strict)"},
        RepairCase{"BeyondTheKnownGrid",
                   Polygon(kSquare),
                   {},
                   2,
                   {0, 0, 2},
                   {{kSquareRing}},
                   "in.json:1:41: row 0, column 4 lies outside the grid of 2, rows and columns 0 "
                   "to 2 (--strict)"},
        RepairCase{"OnTheGridsEdge", Polygon(kSquare), {}, 4, {0, 0, 0}, {{kSquareRing}}, ""},
        RepairCase{"UnclosedInTheDataThoughRoundedOntoTheFirst",
                   Polygon("[[0,0],[4,0],[4,2],[0,2],[0.2,0.1]]"),
                   kSnappedIdentity,
                   8,
                   {0, 1, 0},
                   {{kSquareRing}},
                   "in.json:1:34: invalid GeoJSON: expected a closed ring, whose last position "
                   "is its first (--strict)"},
        RepairCase{"UnclosedRingOfPositionsKeepsItsLast",
                   Polygon("[[0,0],[4,0],[4,2],[0,2],[0.2,0.1]]"),
                   kIdentity,
                   8,
                   {0, 1, 0},
                   {{{{0, 0}, {0, 4}, {2, 4}, {2, 0}, {0.1, 0.2}}}},
                   "in.json:1:34: invalid GeoJSON: expected a closed ring, whose last position "
                   "is its first (--strict)"},
        RepairCase{"SnappedBeyondTheExtent",
                   Polygon("[[0,0],[9.6,0],[4,2],[0,0]]"),
                   kSnappedIdentity,
                   8,
                   {0, 0, 1},
                   {{{{0, 0}, {0, 10}, {2, 4}}}},
                   "in.json:1:41: row 0, column 10 lies outside the grid of 8, rows and columns 0 "
                   "to 8 (--strict)"},
        RepairCase{"SnappedBackOntoTheGridsEdge",
                   Polygon("[[0,0],[8.4,0],[4,2],[0,0]]"),
                   kSnappedIdentity,
                   8,
                   {0, 0, 0},
                   {{{{0, 0}, {0, 8}, {2, 4}}}},
                   ""},
        RepairCase{"PositionsOnTheExtentsEdgeAreInside",
                   Polygon("[[0,0],[8,0],[8,8],[0.5,8],[0,0]]"),
                   kIdentity,
                   8,
                   {0, 0, 0},
                   {{{{0, 0}, {0, 8}, {8, 8}, {8, 0.5}}}},
                   ""},
        RepairCase{"PositionOneStepBeyondTheExtent",
                   Polygon("[[0,0],[8.000000000000002,0],[4,2],[0,0]]"),
                   kIdentity,
                   8,
                   {0, 0, 1},
                   {{{{0, 0}, {0, 8.000000000000002}, {2, 4}}}},
                   "in.json:1:41: x 8.000000000000002, y 0 lies outside the grid's extent, x 0 "
                   "to 8 and y 0 to 8 (--strict)"},
        RepairCase{"PositionBeyondANorthUpExtent",
                   Polygon("[[-180,90],[180,-90],[10,90.5],[-180,90]]"),
                   kNorthUp,
                   8,
                   {0, 0, 1},
                   {{{{90, -180}, {-90, 180}, {90.5, 10}}}},
                   "in.json:1:55: x 10, y 90.5 lies outside the grid's extent, x -180 to 180 and "
                   "y 90 to -90 (--strict)"},
        RepairCase{"StrictRefusesTheFirstInTheText",
                   R"({"type":"MultiPolygon","coordinates":[[[[0,0],[-1,0],[0,2],[0,0]]],)"
                   R"([[[0,0],[4,0],[4,2]]]]})",
                   {},
                   {},
                   {0, 1, 1},
                   {{{{0, 0}, {0, -1}, {2, 0}}}, {{{0, 0}, {0, 4}, {2, 4}}}},
                   "in.json:1:47: row 0, column -1 lies outside the grid, which starts at row "
                   "and column 0 (--strict)"},
        RepairCase{"RingRefusedBeforeItsPositions",
                   Polygon("[[-1,0],[4,0],[4,2]]"),
                   {},
                   {},
                   {0, 1, 1},
                   {{{{0, -1}, {0, 4}, {2, 4}}}},
                   "in.json:1:34: invalid GeoJSON: expected a closed ring, whose last position "
                   "is its first (--strict)"}),
    [](const testing::TestParamInfo<RepairCase>& info) { return std::string(info.param.name); });

// A text that must be refused in the lenient reading too, with the whole message expected.
struct GeoJsonErrorCase {
  const char* name;
  std::string json;
  std::string message;
};

// Names the case in a failure's output.
void PrintTo(const GeoJsonErrorCase& c, std::ostream* os) { *os << c.name; }

class GeoJsonRefuses : public testing::TestWithParam<GeoJsonErrorCase> {};

TEST_P(GeoJsonRefuses, WithPosition) {
  try {
    // The result is of no interest, as returning at all is the failure. An exception other than
    // InputError isn't caught here and so fails the test as well.
    Parse(GetParam().json);
    FAIL() << "no error";
  } catch (const InputError& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

// Lines and columns count from 1 and point at the smallest thing that is wrong. A position with
// too few numbers is reported at its bracket, column 41, but a bad number inside one at the number
// itself, column 42. Text that breaks off is reported one past its end: 40 characters give column
// 41. An unknown type is quoted up to 40 bytes and never cut within a character, so 39 letters and
// a two-byte one show the 39 letters. Twenty thousand nested collections are refused at the same
// place as one too many.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeoJsonRefuses,
    testing::Values(
        GeoJsonErrorCase{"NotAnObject", "true",
                         "in.json:1:1: invalid GeoJSON: expected a GeoJSON object"},
        GeoJsonErrorCase{"ArrayOfObjects", "[" + Polygon(kSquare) + "]",
                         "in.json:1:1: invalid GeoJSON: expected a GeoJSON object (a geometry, "
                         "Feature or FeatureCollection), not an array"},
        GeoJsonErrorCase{"ArrayRefusedBeforeItIsParsed", " \n [1,",
                         "in.json:2:2: invalid GeoJSON: expected a GeoJSON object (a geometry, "
                         "Feature or FeatureCollection), not an array"},
        GeoJsonErrorCase{"TextSequence",
                         "\x1e" + Polygon(kSquare) + "\n\x1e" + Polygon(kSquare) + "\n",
                         "in.json:1:1: invalid GeoJSON: expected one GeoJSON object, not a text "
                         "sequence of them (records after the byte \\x1e)"},
        GeoJsonErrorCase{"ObjectPerLine", Polygon(kSquare) + "\n" + Polygon(kSquare) + "\n",
                         "in.json:2:1: invalid GeoJSON: expected the end of the input after the "
                         "GeoJSON object (an input holds one object, not a sequence)"},
        GeoJsonErrorCase{"UnclosedString", "{\"type\":\"Polygon\",\n \"name\": \"lake",
                         "in.json:2:10: invalid GeoJSON: expected a closing quote for the string "
                         "that starts here"},
        GeoJsonErrorCase{"UnclosedStringAfterEscapes", R"({"type":"Pol\"y\\", "x": "a\")",
                         "in.json:1:26: invalid GeoJSON: expected a closing quote for the string "
                         "that starts here"},
        GeoJsonErrorCase{"RawControlCharacterInAString", "{\"type\":\"Poly\ngon\"}",
                         "in.json:1:14: invalid GeoJSON: expected control characters in strings "
                         "escaped, not the raw byte \\x0a"},
        GeoJsonErrorCase{"NotUtf8", "{\"type\":\"Poly\xff\xffgon\"}",
                         "in.json:1:1: invalid GeoJSON: expected a JSON document (The input is not "
                         "valid UTF-8)"},
        GeoJsonErrorCase{"NoType", R"({"coordinates": []})",
                         "in.json:1:1: invalid GeoJSON: expected an object with a \"type\" string"},
        GeoJsonErrorCase{"UnknownType", "{\n  \"type\": \"Circle\"\n}",
                         "in.json:1:1: invalid GeoJSON: expected a GeoJSON geometry, Feature or "
                         "FeatureCollection, not \"Circle\""},
        GeoJsonErrorCase{"ControlCharactersInType", R"({"type":"Poly\ngon\u0007"})",
                         "in.json:1:1: invalid GeoJSON: expected a GeoJSON geometry, Feature or "
                         "FeatureCollection, not \"Poly\\x0agon\\x07\""},
        GeoJsonErrorCase{"LongType", R"({"type":")" + std::string(50, 'x') + "\"}",
                         "in.json:1:1: invalid GeoJSON: expected a GeoJSON geometry, Feature or "
                         "FeatureCollection, not \"" +
                             std::string(40, 'x') + "\"..."},
        GeoJsonErrorCase{"LongTypeCutBeforeACharacter",
                         R"({"type":")" + std::string(39, 'x') + "\u00e9\"}",
                         "in.json:1:1: invalid GeoJSON: expected a GeoJSON geometry, Feature or "
                         "FeatureCollection, not \"" +
                             std::string(39, 'x') + "\"..."},
        GeoJsonErrorCase{"FeatureAsGeometry",
                         R"({"type":"Feature","geometry":{"type":"Feature","geometry":null}})",
                         "in.json:1:30: invalid GeoJSON: expected a GeoJSON geometry, not "
                         "\"Feature\""},
        GeoJsonErrorCase{"GeometryAmongFeatures",
                         R"({"type":"FeatureCollection","features":[)" + Polygon(kSquare) + "]}",
                         "in.json:1:41: invalid GeoJSON: expected a Feature in \"features\""},
        GeoJsonErrorCase{"FractionWithoutExtent",
                         "{\"type\":\"Polygon\",\n\"coordinates\":[[[0,0],[1.5,0],[0,1]]]}",
                         "in.json:2:24: invalid GeoJSON: expected an integer position (grid "
                         "units), not 1.5; --extent maps the data's coordinates onto the grid"},
        GeoJsonErrorCase{"BeyondThirtyTwoBits", Polygon("[[0,0],[4294967296,0],[0,1]]"),
                         "in.json:1:42: invalid GeoJSON: expected a position within the 32-bit "
                         "grid range, not 4294967296"},
        GeoJsonErrorCase{"PositionOfOneNumber", Polygon("[[0,0],[1],[0,1]]"),
                         "in.json:1:41: invalid GeoJSON: expected a position of at least two "
                         "numbers [x, y]"},
        GeoJsonErrorCase{"StringInPosition", Polygon("[[0,0],[\"a\",1],[0,1]]"),
                         "in.json:1:42: invalid GeoJSON: expected a number in a position"},
        GeoJsonErrorCase{"MissingCoordinates", R"({"type":"Polygon"})",
                         "in.json:1:1: invalid GeoJSON: expected a member \"coordinates\""},
        GeoJsonErrorCase{"Truncated", Polygon(kSquare).substr(0, 40),
                         "in.json:1:41: invalid GeoJSON: expected a GeoJSON object (JSON document "
                         "ended early in "
                         "the middle of an object or array.)"},
        GeoJsonErrorCase{"CollectionsPastTheDepthLimit",
                         Nested(kMaxCollectionDepth + 1, Polygon(kSquare)),
                         "in.json:" + PastTheDepthLimit() +
                             ": invalid GeoJSON: expected GeometryCollections nested at most 64 "
                             "deep"},
        GeoJsonErrorCase{"CollectionsTwentyThousandDeep", Nested(20000, ""),
                         "in.json:" + PastTheDepthLimit() +
                             ": invalid GeoJSON: expected GeometryCollections nested at most 64 "
                             "deep"},
        GeoJsonErrorCase{"TrailingText", Polygon(kSquare) + " x",
                         "in.json:1:69: invalid GeoJSON: expected a GeoJSON object (JSON document "
                         "ended early in the middle of an object or array.)"}),
    [](const testing::TestParamInfo<GeoJsonErrorCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace tessary

namespace tessary {
namespace {

// Features kept with their ids: from "id", from a property, or by position.
struct FeatureIdCase {
  // The lists ids, kinds and outline_counts run side by side, with one entry per feature.
  const char* name;
  std::string json;
  // Nothing takes each feature's "id" member; a name takes the property of that name instead.
  std::optional<std::string> id_property;
  std::vector<std::string> ids;
  std::vector<IdKind> kinds;
  // How many outlines each feature contributes; 0 is a valid count, for a feature whose geometry
  // is null.
  std::vector<std::size_t> outline_counts;
};

// Failures show the case's name through this.
void PrintTo(const FeatureIdCase& c, std::ostream* os) { *os << c.name; }

class GeoJsonFeatures : public testing::TestWithParam<FeatureIdCase> {};

TEST_P(GeoJsonFeatures, KeepTheirIdsAndOutlines) {
  const FeatureIdCase& c = GetParam();
  // The last argument asks for the features to be kept and says where their ids come from.
  const OutlineSet set = ParseGeoJsonOutlines("in.json", simdjson::padded_string(c.json),
                                              std::nullopt, {}, {true, c.id_property});
  std::vector<std::string> ids;
  std::vector<IdKind> kinds;
  std::vector<std::size_t> counts;
  // The features must divide up the list of outlines without gaps or overlaps: each starts where
  // the one before it ended. Counts of 1, 2 and 0 need first outlines 0, 1 and 3.
  std::size_t next_outline = 0;
  for (const InputFeature& feature : set.features) {
    ids.push_back(feature.id);
    kinds.push_back(feature.id_kind);
    counts.push_back(feature.outline_count);
    EXPECT_EQ(feature.first_outline, next_outline);
    next_outline += feature.outline_count;
  }
  // Catches outlines behind the last feature's share, which would belong to none.
  EXPECT_EQ(next_outline, set.outlines.size());
  EXPECT_EQ(ids, c.ids);
  EXPECT_EQ(kinds, c.kinds);
  EXPECT_EQ(counts, c.outline_counts);
}

// `members` is either empty or ends with its own comma, because the geometry follows it directly.
// As the geometry is last here, the case with an id behind it spells its text out.
std::string FeatureWith(const std::string& members, const std::string& geometry) {
  return R"({"type":"Feature",)" + members + R"("geometry":)" + geometry + "}";
}

// The opening is 40 characters long, so the first feature starts at column 41.
std::string Collection(const std::vector<std::string>& features) {
  std::string json = R"({"type":"FeatureCollection","features":[)";
  for (std::size_t k = 0; k < features.size(); ++k) json += (k > 0 ? "," : "") + features[k];
  return json + "]}";
}

// The square and the triangle as two separate polygons, so that one feature owns two outlines.
const std::string kTwoPolygons =
    R"({"type":"MultiPolygon","coordinates":[[)" + std::string(kSquare) + "],[" + kHole + "]]}";

// Text ids are unescaped, while numbers keep their spelling, 12.50, without the space around them.
// A missing or null "id" is replaced by the feature's position, counted from 0 and marked as a
// number. With a property named there is no such fallback: a feature that lacks it gets an empty
// id of kind kNone, even if it has an "id" member.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeoJsonFeatures,
    testing::Values(
        FeatureIdCase{"IdsAsWritten",
                      Collection({FeatureWith(R"("id":"a,\"b\"\n",)", Polygon(kSquare)),
                                  FeatureWith(R"("id": 12.50 ,)", kTwoPolygons),
                                  FeatureWith(R"("id":null,)", "null")}),
                      std::nullopt,
                      {"a,\"b\"\n", "12.50", "2"},
                      {IdKind::kText, IdKind::kNumber, IdKind::kNumber},
                      {1, 2, 0}},
        // The id may come after the geometry.
        FeatureIdCase{"IdAfterTheGeometry",
                      R"({"type":"Feature","geometry":)" + Polygon(kSquare) + R"(,"id":-3})",
                      std::nullopt,
                      {"-3"},
                      {IdKind::kNumber},
                      {1}},
        FeatureIdCase{"PositionsWithoutIds",
                      Collection({FeatureWith("", "null"), FeatureWith("", Polygon(kSquare))}),
                      std::nullopt,
                      {"0", "1"},
                      {IdKind::kNumber, IdKind::kNumber},
                      {0, 1}},
        FeatureIdCase{
            "FromAProperty",
            Collection({FeatureWith(R"("id":1,"properties":{"name":"lake"},)", Polygon(kSquare)),
                        FeatureWith(R"("properties":{"name":7},)", Polygon(kSquare)),
                        FeatureWith(R"("properties":{"other":7},)", Polygon(kSquare)),
                        FeatureWith(R"("properties":null,)", Polygon(kSquare)),
                        FeatureWith("", Polygon(kSquare))}),
            "name",
            {"lake", "7", "", "", ""},
            {IdKind::kText, IdKind::kNumber, IdKind::kNone, IdKind::kNone, IdKind::kNone},
            {1, 1, 1, 1, 1}}),
    [](const testing::TestParamInfo<FeatureIdCase>& info) { return info.param.name; });

// The parser takes any atom that starts like a number for one; an id is
// kept only when JSON's grammar writes it so, else refused at its place.
TEST(GeoJsonFeatureIds, NumbersOnlyAsJsonWritesThem) {
  // `written` goes into the JSON unquoted, and `kept` says whether it is a number in JSON's
  // grammar: no leading zeros, and digits on both sides of the point and after the exponent.
  const struct {
    const char* written;
    bool kept;
  } numbers[] = {{"0", true},   {"-0", true},   {"12.50", true}, {"1.5e+3", true}, {"1E-2", true},
                 {"01", false}, {"1x", false},  {"-", false},    {"2.", false},    {".5", false},
                 {"1e", false}, {"0x1", false}, {"1e+", false},  {"-01", false}};
  for (const auto& number : numbers) {
    const std::string json =
        Collection({FeatureWith(std::string(R"("id":)") + number.written + ",", Polygon(kSquare))});
    // Shared by both outcomes, so that the kept and the refused numbers take exactly the same way
    // in.
    const auto parse = [&] {
      return ParseGeoJsonOutlines("in.json", simdjson::padded_string(json), std::nullopt, {},
                                  {true, std::nullopt});
    };
    if (number.kept) {
      // The spelling survives unchanged, so -0 doesn't become 0 and 1.5e+3 is not worked out.
      EXPECT_EQ(parse().features.at(0).id, number.written);
      continue;
    }
    try {
      parse();
      // Records the failure without leaving the loop, so the numbers after it are still tried.
      ADD_FAILURE() << number.written << " kept";
    } catch (const InputError& error) {
      // ".5" the parser refuses itself, and says why.
      EXPECT_TRUE(std::string_view(error.what())
                      .starts_with("in.json:1:64: invalid GeoJSON: expected a string or number "
                                   "as the feature id \"id\""))
          << number.written << ": " << error.what();
    }
  }
}

// Bytes outside the JSON grammar that the parser's first pass lets through,
// in a Feature whose id is sought: refused, never read past. Also brackets
// where a geometry's next member should be, which only a reading that stops
// within the geometry sees, as the reading without ids does.
TEST(GeoJsonFeatureIds, StrayBytesInTheFeatureAreRefused) {
  // The brackets balance in this text, but commas stand where values should be, and a bracket
  // follows a number without a comma between them. Finding the end of the geometry by counting
  // brackets alone would miss that.
  const std::string broken_geometry =
      R"({"type":"Feature","geometry":{"type":"MultiPolygon","coordinates":)"
      R"([[[[1,0],[4,0],[4,4],[0,0]]]][,[,1[1,[2,1],[1,2],[1,1]]]]}})";
  for (const std::string& feature :
       {std::string("{\"type\":\"Feature\"\xef\xbb\xbf,\"geometry\":null}"), broken_geometry}) {
    // The broken feature comes second, behind a good one, so the error has to be raised after a
    // feature has already been read.
    const std::string json = Collection({FeatureWith("", Polygon(kSquare)), feature});
    // The reading without ids sets the standard: it refuses the text, and asking for ids must not
    // make the parser more lenient.
    EXPECT_THROW(ParseGeoJsonOutlines("in.json", simdjson::padded_string(json), std::nullopt, {}),
                 InputError);
    // Once with the id taken from "id" and once from a property, since the text has neither and
    // the search for them runs through the whole feature.
    for (const std::optional<std::string>& property :
         {std::optional<std::string>(), std::optional<std::string>("name")}) {
      EXPECT_THROW(ParseGeoJsonOutlines("in.json", simdjson::padded_string(json), std::nullopt, {},
                                        {true, property}),
                   InputError);
    }
  }
}

}  // namespace
}  // namespace tessary
