// The GeoJSON formats: small covers written out in full, the shape RFC 7946
// asks for read back with simdjson, the extent's mapping, and the outline
// against GEOS's union of the cells' squares on seeded random covers.
#include "geojson_cover_format.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cover_formats.h"
#include "geos_geometry.h"
#include "written_output.h"

namespace tessary {
namespace {

using Position = std::pair<double, double>;  // x, y
using Ring = std::vector<Position>;          // closed: the last is the first
using Polygon = std::vector<Ring>;           // exterior first, then holes

// The unit cells drawn as '#' in `rows`, row 0 the first line, as codes of
// a grid of `nquits` quits.
std::vector<CellCode> CellsDrawn(const std::vector<std::string>& rows, int nquits) {
  // Cells come out row by row, not in Z order: with four columns drawn, row 0's column 2 (code
  // "10") comes before row 1's column 0 (code "02"). Rows may be short or empty, so {"", "..#"}
  // gives the one cell at row 1, column 2.
  std::vector<CellCode> codes;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < rows[i].size(); ++j) {
      // Any other character is a gap; the drawings use '.' for it, and the end of a short row
      // counts the same.
      if (rows[i][j] == '#') {
        codes.push_back(
            CellCode::FromCell(static_cast<uint32_t>(i), static_cast<uint32_t>(j), nquits));
      }
    }
  }
  return codes;
}

// A writer of `format` on the codes, through the extent when there is one.
std::string Written(CoverFormat format, int nquits, const std::vector<CellCode>& codes,
                    const std::optional<GridExtent>& extent = std::nullopt, bool complete = true) {
  // The extent travels as the last member of the scene; the GeoJSON cases leave the members before
  // it at zero and empty. With `complete` false the writer is ended as for a cover that broke off,
  // which is how the cases get texts without their closing brackets.
  return WrittenByFormat(format, nquits, codes, complete, SvgScene{0, {}, extent});
}

// One row of the table below: the arguments for Written, then the text they must give. The name
// becomes the end of the test's name, so it has to be unique in the table and made of letters,
// digits and underscores.
struct WrittenCase {
  const char* name;
  CoverFormat format;
  int nquits;
  std::vector<CellCode> codes;
  // Without an extent the coordinates written are grid units, x the column and y the row.
  std::optional<GridExtent> extent;
  bool complete;
  // Compared byte for byte, so the line breaks and the order of the members are part of what is
  // fixed.
  std::string written;
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of WrittenCase.
// Without it a failing case would be shown as a dump of the struct's bytes instead of its name.
void PrintTo(const WrittenCase& c, std::ostream* os) { *os << c.name; }

// Empty, since the cases share no set-up; the class binds the suite's name to its parameter type.
class GeoJsonWrites : public testing::TestWithParam<WrittenCase> {};

TEST_P(GeoJsonWrites, Text) {
  const WrittenCase& c = GetParam();
  EXPECT_EQ(Written(c.format, c.nquits, c.codes, c.extent, c.complete), c.written);
}

// Short names for the tables; Labelled also compares with kCells to choose its writer.
constexpr CoverFormat kCells = CoverFormat::kGeoJsonCells;
constexpr CoverFormat kOutline = CoverFormat::kGeoJsonOutline;
// "03" is the unit cell at row 1, column 1 of the grid of 4; "1" the
// square of side 2 at row 0, column 2.
const GridExtent kDoubledColumns{0, 0, 8, 4, 4};
// The members are x0, y0, x1, y1 and the number of divisions. Here a column is 360 / 4 = 90 wide
// and a row goes 45 down from y 90, so the unit cell at row 1, column 1 has x from -90 to 0 and y
// from 45 to 0.
const GridExtent kNorthUp{-180, 90, 180, -90, 4};
// Maps column c to x = 4 - c and row r to y = 4 - r, so the corner (1, 1) lands on (3, 3). One
// flipped axis mirrors a ring and turns its direction round; two are a rotation, which keeps it.
const GridExtent kBothAxesFlipped{4, 4, 0, 0, 4};

// A code's digits go from the coarsest split down, each digit being twice the row half plus the
// column half, so "03" is row 1, column 1 of the grid of 4. In the raw strings the line breaks
// count: a complete text ends with one, while an incomplete one stops right behind its last
// feature, without a comma or line break. An empty incomplete cover gives no text, not even the
// opening.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeoJsonWrites,
    testing::Values(
        WrittenCase{"CellsSquaresCounterClockwise", kCells, 2, Codes({"03", "1"}), std::nullopt,
                    true,
                    R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"code":"03","level":2},"geometry":{"type":"Polygon","coordinates":[[[1,1],[2,1],[2,2],[1,2],[1,1]]]}},
{"type":"Feature","properties":{"code":"1","level":1},"geometry":{"type":"Polygon","coordinates":[[[2,0],[4,0],[4,2],[2,2],[2,0]]]}}
]}
)"},
        WrittenCase{"CellsWholeGrid", kCells, 2, Codes({""}), std::nullopt, true,
                    R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"code":"","level":0},"geometry":{"type":"Polygon","coordinates":[[[0,0],[4,0],[4,4],[0,4],[0,0]]]}}
]}
)"},
        WrittenCase{"CellsEmpty",
                    kCells,
                    2,
                    {},
                    std::nullopt,
                    true,
                    "{\"type\":\"FeatureCollection\",\"features\":[\n]}\n"},
        WrittenCase{"CellsIncompleteLeavesTheEndOut", kCells, 2, Codes({"03"}), std::nullopt, false,
                    R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"code":"03","level":2},"geometry":{"type":"Polygon","coordinates":[[[1,1],[2,1],[2,2],[1,2],[1,1]]]}})"},
        WrittenCase{"CellsIncompleteEmptyWritesNothing", kCells, 2, {}, std::nullopt, false, ""},
        WrittenCase{"CellsThroughAnExtent", kCells, 2, Codes({"03"}), kDoubledColumns, true,
                    R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"code":"03","level":2},"geometry":{"type":"Polygon","coordinates":[[[2,1],[4,1],[4,2],[2,2],[2,1]]]}}
]}
)"},
        // Rows downward: the ring reversed to stay counter-clockwise.
        WrittenCase{"CellsNorthUp", kCells, 2, Codes({"03"}), kNorthUp, true,
                    R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"code":"03","level":2},"geometry":{"type":"Polygon","coordinates":[[[-90,45],[-90,0],[0,0],[0,45],[-90,45]]]}}
]}
)"},
        // Both axes flipped turn the square half round: the order stays.
        WrittenCase{"CellsBothAxesFlipped", kCells, 2, Codes({"03"}), kBothAxesFlipped, true,
                    R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"code":"03","level":2},"geometry":{"type":"Polygon","coordinates":[[[3,3],[2,3],[2,2],[3,2],[3,3]]]}}
]}
)"},
        WrittenCase{
            "OutlineOneCell", kOutline, 2, CellsDrawn({"", "..#"}, 2), std::nullopt, true,
            R"({"type":"Feature","properties":{},"geometry":{"type":"MultiPolygon","coordinates":[
[[[2,1],[3,1],[3,2],[2,2],[2,1]]]
]}}
)"},
        // The joints along the straight edges are left out.
        WrittenCase{
            "OutlineMergedWithoutCollinearVertices", kOutline, 2, CellsDrawn({"##", "#"}, 2),
            std::nullopt, true,
            R"({"type":"Feature","properties":{},"geometry":{"type":"MultiPolygon","coordinates":[
[[[0,0],[2,0],[2,1],[1,1],[1,2],[0,2],[0,0]]]
]}}
)"},
        WrittenCase{
            "OutlineOfMixedLevels", kOutline, 2, Codes({"01", "1"}), std::nullopt, true,
            R"({"type":"Feature","properties":{},"geometry":{"type":"MultiPolygon","coordinates":[
[[[1,0],[4,0],[4,2],[2,2],[2,1],[1,1],[1,0]]]
]}}
)"},
        // Cells meeting at a corner only are two polygons touching there.
        WrittenCase{
            "OutlineCornerTouchingCellsApart", kOutline, 2, CellsDrawn({"#.", ".#"}, 2),
            std::nullopt, true,
            R"({"type":"Feature","properties":{},"geometry":{"type":"MultiPolygon","coordinates":[
[[[0,0],[1,0],[1,1],[0,1],[0,0]]],
[[[1,1],[2,1],[2,2],[1,2],[1,1]]]
]}}
)"},
        // Cells joined round a hole that meet themselves at a corner: the
        // exterior and a hole touching it at (1, 1).
        WrittenCase{
            "OutlineSelfTouchingCutIntoExteriorAndHole", kOutline, 2,
            CellsDrawn({".##", "#.#", "###"}, 2), std::nullopt, true,
            R"({"type":"Feature","properties":{},"geometry":{"type":"MultiPolygon","coordinates":[
[[[1,0],[3,0],[3,3],[0,3],[0,1],[1,1],[1,0]],[[1,1],[1,2],[2,2],[2,1],[1,1]]]
]}}
)"},
        WrittenCase{
            "OutlineIslandInALake", kOutline, 3,
            CellsDrawn({"#####", "#...#", "#.#.#", "#...#", "#####"}, 3), std::nullopt, true,
            R"({"type":"Feature","properties":{},"geometry":{"type":"MultiPolygon","coordinates":[
[[[0,0],[5,0],[5,5],[0,5],[0,0]],[[1,1],[1,4],[4,4],[4,1],[1,1]]],
[[[2,2],[3,2],[3,3],[2,3],[2,2]]]
]}}
)"},
        WrittenCase{
            "OutlineNorthUpReversesExteriorsAndHoles", kOutline, 2,
            CellsDrawn({"###", "#.#", "###"}, 2), kNorthUp, true,
            R"({"type":"Feature","properties":{},"geometry":{"type":"MultiPolygon","coordinates":[
[[[-180,90],[-180,-45],[90,-45],[90,90],[-180,90]],[[-90,45],[0,45],[0,0],[-90,0],[-90,45]]]
]}}
)"},
        WrittenCase{
            "OutlineWholeGrid", kOutline, 2, Codes({""}), std::nullopt, true,
            R"({"type":"Feature","properties":{},"geometry":{"type":"MultiPolygon","coordinates":[
[[[0,0],[4,0],[4,4],[0,4],[0,0]]]
]}}
)"},
        WrittenCase{"OutlineEmpty",
                    kOutline,
                    2,
                    {},
                    std::nullopt,
                    true,
                    "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":"
                    "\"MultiPolygon\",\"coordinates\":[\n]}}\n"},
        WrittenCase{"OutlineIncompleteWritesNothing", kOutline, 2, Codes({"03"}), std::nullopt,
                    false, ""}),
    [](const testing::TestParamInfo<WrittenCase>& info) { return std::string(info.param.name); });

TEST(GeoJsonLabels, StringsEscapedAndIdsAsTheyWereWritten) {
  const struct {
    std::string text, json;
  } strings[] = {
      {"lake", R"("lake")"},
      {"", R"("")"},
      {R"(say "hi" \o/)", R"("say \"hi\" \\o/")"},
      {"\x01\x1f\n\t\r", R"("\u0001\u001f\u000a\u0009\u000d")"},
      {"\x7f", "\"\x7f\""},  // not a control character to JSON
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
  };
  for (const auto& s : strings) EXPECT_EQ(JsonString(s.text), s.json) << s.text;
  // The kind decides the form, not the look of the id: "12" as text keeps its quotes. A number is
  // repeated digit for digit, so 12.50 keeps its trailing zero and -1E+3 its exponent, and a
  // feature without an id gets null.
  const struct {
    InputFeature feature;
    std::string json;
  } ids[] = {
      {{"a\"b", IdKind::kText}, R"("a\"b")"}, {{"12", IdKind::kText}, R"("12")"},
      {{"12.50", IdKind::kNumber}, "12.50"},  {{"-1E+3", IdKind::kNumber}, "-1E+3"},
      {{"", IdKind::kNone}, "null"},
  };
  for (const auto& id : ids) EXPECT_EQ(JsonIdOf(id.feature), id.json) << id.feature.id;
}

// What a labelled writer of `format` writes for the batches: feature 0 of
// id "a", feature 1 of id 7.
std::string Labelled(CoverFormat format, const std::vector<Batch>& batches, bool complete = true) {
  // The ids are JSON texts already, quotes included, and a batch's feature number is the index
  // into them. Feature 0 is therefore written as "a" in quotes and feature 1 as the bare number 7.
  const std::vector<std::string> ids = {R"("a")", "7"};
  return WrittenByFeatureWriter(
      [&](OutputBuffer& out) {
        // The second label is the flag's name for cells that carry none: the cell "3", batched
        // with CellFlag::kNone, is written with "flag":"centre".
        const FeatureLabels labels{ids, "centre"};
        // Both writers are made for 2 quits, a grid of 4, and without an extent, so the expected
        // coordinates are grid units from 0 to 4. A format other than kCells gets the outline
        // writer.
        return format == kCells ? MakeGeoJsonFeatureCellsWriter(2, out, std::nullopt, labels)
                                : MakeGeoJsonFeatureOutlineWriter(2, out, std::nullopt, labels);
      },
      batches, complete);
}

// As WrittenCase, but the input is batches, each a feature number, a flag and the codes under that
// flag.
struct LabelledCase {
  const char* name;
  CoverFormat format;
  std::vector<Batch> batches;
  bool complete;
  std::string written;
};

// As for WrittenCase: found by argument type, so that failures show the case's name.
void PrintTo(const LabelledCase& c, std::ostream* os) { *os << c.name; }

class GeoJsonLabelledWrites : public testing::TestWithParam<LabelledCase> {};

TEST_P(GeoJsonLabelledWrites, Text) {
  const LabelledCase& c = GetParam();
  EXPECT_EQ(Labelled(c.format, c.batches, c.complete), c.written);
}

// Feature 0's inside cell "00" and boundary cells "01" and "1"; feature 1's
// unflagged cell "3".
const std::vector<Batch> kLabelledBatches = {{0, CellFlag::kInside, {"00"}},
                                             {0, CellFlag::kBoundary, {"01", "1"}},
                                             {1, CellFlag::kNone, {"3"}}};

// The outline cases fix what is merged and what is kept apart. Feature 0's cells "01" and "1"
// share the boundary flag and become one polygon of area 1 + 4 = 5, while "00" next to them is
// inside and stays a Feature of its own. Cells of different flags or features are not joined, even
// where their squares share an edge.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeoJsonLabelledWrites,
    testing::Values(
        LabelledCase{"CellsWithTheTablesColumns", kCells, kLabelledBatches, true,
                     R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"feature":"a","code":"00","level":2,"flag":"inside"},"geometry":{"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,1],[0,0]]]}},
{"type":"Feature","properties":{"feature":"a","code":"01","level":2,"flag":"boundary"},"geometry":{"type":"Polygon","coordinates":[[[1,0],[2,0],[2,1],[1,1],[1,0]]]}},
{"type":"Feature","properties":{"feature":"a","code":"1","level":1,"flag":"boundary"},"geometry":{"type":"Polygon","coordinates":[[[2,0],[4,0],[4,2],[2,2],[2,0]]]}},
{"type":"Feature","properties":{"feature":7,"code":"3","level":1,"flag":"centre"},"geometry":{"type":"Polygon","coordinates":[[[2,2],[4,2],[4,4],[2,4],[2,2]]]}}
]}
)"},
        LabelledCase{
            "CellsEmpty", kCells, {}, true, "{\"type\":\"FeatureCollection\",\"features\":[\n]}\n"},
        // One Feature per feature and flag, the boundary's two cells merged.
        LabelledCase{"OutlinePerFeatureAndFlag", kOutline, kLabelledBatches, true,
                     R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"feature":"a","flag":"inside"},"geometry":{"type":"MultiPolygon","coordinates":[
[[[0,0],[1,0],[1,1],[0,1],[0,0]]]
]}},
{"type":"Feature","properties":{"feature":"a","flag":"boundary"},"geometry":{"type":"MultiPolygon","coordinates":[
[[[1,0],[4,0],[4,2],[2,2],[2,1],[1,1],[1,0]]]
]}},
{"type":"Feature","properties":{"feature":7,"flag":"centre"},"geometry":{"type":"MultiPolygon","coordinates":[
[[[2,2],[4,2],[4,4],[2,4],[2,2]]]
]}}
]}
)"},
        // The flags in their order, whatever order their codes came in.
        LabelledCase{"OutlineFlagsInTheirOrder",
                     kOutline,
                     {{1, CellFlag::kBoundary, {"0"}}, {1, CellFlag::kNone, {"3"}}},
                     true,
                     R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"feature":7,"flag":"centre"},"geometry":{"type":"MultiPolygon","coordinates":[
[[[2,2],[4,2],[4,4],[2,4],[2,2]]]
]}},
{"type":"Feature","properties":{"feature":7,"flag":"boundary"},"geometry":{"type":"MultiPolygon","coordinates":[
[[[0,0],[2,0],[2,2],[0,2],[0,0]]]
]}}
]}
)"},
        LabelledCase{"OutlineEmpty",
                     kOutline,
                     {},
                     true,
                     "{\"type\":\"FeatureCollection\",\"features\":[\n]}\n"},
        // A finished feature is written; the end waits for a complete cover.
        LabelledCase{"OutlineIncompleteKeepsFinishedFeatures",
                     kOutline,
                     {{1, CellFlag::kNone, {"3"}}},
                     false,
                     R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"feature":7,"flag":"centre"},"geometry":{"type":"MultiPolygon","coordinates":[
[[[2,2],[4,2],[4,4],[2,4],[2,2]]]
]}})"}),
    [](const testing::TestParamInfo<LabelledCase>& info) { return std::string(info.param.name); });

// Twice the signed area of a closed ring, positive counter-clockwise.
double DoubledArea(const Ring& ring) {
  // The shoelace sum, left undivided because the callers look at its sign alone. The unit square
  // (0,0), (1,0), (1,1), (0,1), (0,0) adds 0 + 1 + 1 + 0 = 2; walked the other way it gives -2.
  double sum = 0;
  // Stops one short of the end, as the last position repeats the first and so closes the sum.
  // Writing the bound as k + 1 keeps an empty ring from wrapping the unsigned size; its area is 0.
  for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
    sum += ring[k].first * ring[k + 1].second - ring[k + 1].first * ring[k].second;
  }
  return sum;
}

// A linear ring as RFC 7946 asks: positions of two numbers, at least four,
// the last the first; and here every vertex a corner (no collinear ones).
Ring ParseRing(simdjson::dom::array positions) {
  // The checks here are EXPECT, not ASSERT, because an ASSERT needs a function returning void and
  // this one returns the ring. A failure is recorded and the reading goes on.
  Ring ring;
  for (simdjson::dom::array position : positions) {
    EXPECT_EQ(position.size(), 2u);
    // The conversion to double takes whole numbers such as 2 as well as fractions. On a value that
    // is no number simdjson throws, which ends the test as failed.
    ring.emplace_back(double(position.at(0)), double(position.at(1)));
  }
  EXPECT_GE(ring.size(), 4u);
  EXPECT_EQ(ring.front(), ring.back());
  for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
    // The vertex before the first one is the last but one, since the last position is the first
    // again. In a ring of five positions vertex 0 is checked against ring[3] and ring[1].
    const Position& before = ring[k == 0 ? ring.size() - 2 : k - 1];
    const Position& next = ring[k + 1];
    // The cross product of the edge into the vertex and the edge out of it. For (0,0), (1,0),
    // (2,0) it is 1 * 0 - 0 * 1 = 0, a joint the writer should have left out; for (0,0), (1,0),
    // (1,1) it is 1, a corner. An edge that turns straight back on itself gives 0 too.
    const double cross = (ring[k].first - before.first) * (next.second - ring[k].second) -
                         (ring[k].second - before.second) * (next.first - ring[k].first);
    EXPECT_NE(cross, 0) << "collinear vertex " << k;
  }
  return ring;
}

// The polygons of rings, exteriors counter-clockwise and holes clockwise.
std::vector<Polygon> ParsePolygons(simdjson::dom::array polygons) {
  std::vector<Polygon> parsed;
  for (simdjson::dom::array rings : polygons) {
    Polygon polygon;
    for (simdjson::dom::array positions : rings) {
      polygon.push_back(ParseRing(positions));
      // The ring is already pushed, so a size of 1 means the exterior. The comparison asks both
      // ways at once: the exterior's area must be positive, and that of a later ring must not be.
      EXPECT_EQ(DoubledArea(polygon.back()) > 0, polygon.size() == 1);
    }
    EXPECT_FALSE(polygon.empty());
    parsed.push_back(std::move(polygon));
  }
  return parsed;
}

// The outline's Feature, read back: a MultiPolygon's polygons.
std::vector<Polygon> ParseOutline(const std::string& text) {
  // The parser owns the memory its elements point into, so it has to live until the polygons have
  // been copied out. The padded string gives simdjson the spare bytes behind the text that it may
  // read.
  simdjson::dom::parser parser;
  const simdjson::dom::element feature = parser.parse(simdjson::padded_string(text));
  // A missing member or one of another type makes these conversions throw, so a malformed text
  // fails the test without further checks here.
  EXPECT_EQ(std::string_view(feature["type"]), "Feature");
  EXPECT_TRUE(feature["properties"].is_object());
  EXPECT_EQ(std::string_view(feature["geometry"]["type"]), "MultiPolygon");
  return ParsePolygons(feature["geometry"]["coordinates"]);
}

// What a cell's Feature says of itself, copied out of the parser's memory so that it outlasts
// ParseCells.
struct CellFeature {
  std::string code;
  int64_t level;
  Ring ring;
};

std::vector<CellFeature> ParseCells(const std::string& text) {
  simdjson::dom::parser parser;
  const simdjson::dom::element collection = parser.parse(simdjson::padded_string(text));
  EXPECT_EQ(std::string_view(collection["type"]), "FeatureCollection");
  std::vector<CellFeature> cells;
  for (simdjson::dom::element feature : simdjson::dom::array(collection["features"])) {
    EXPECT_EQ(std::string_view(feature["type"]), "Feature");
    EXPECT_EQ(std::string_view(feature["geometry"]["type"]), "Polygon");
    simdjson::dom::array rings = feature["geometry"]["coordinates"];
    // A cell is a plain square, so its polygon has one ring, the exterior, and no holes.
    EXPECT_EQ(rings.size(), 1u);
    Ring ring = ParseRing(rings.at(0));
    EXPECT_GT(DoubledArea(ring), 0);
    // The code goes through a string_view into the parser's buffer and is copied to a string
    // before the parser is destroyed on return.
    cells.push_back({std::string(std::string_view(feature["properties"]["code"])),
                     int64_t(feature["properties"]["level"]), std::move(ring)});
  }
  return cells;
}

// A cell's square in grid units: x0, y0, side.
struct Square {
  double x, y, side;
};

Square SquareOf(CellCode code, int nquits) {
  // A square is halved once per level, so its side is 2 to the power of the levels left below it:
  // with 3 quits, code "13" of level 2 has side 2. The level must not exceed nquits, or the shift
  // count would be negative.
  const double side = static_cast<double>(int64_t{1} << (nquits - code.Level()));
  // Column and Row count squares of the code's own level, so they are scaled by the side to get
  // grid units. Code "13" is row 1, column 3 of its level, which gives x 6, y 2 with 3 quits.
  return {code.Column() * side, code.Row() * side, side};
}

// The code as the writer spells it, quit 0 first; the whole grid, at level 0, gives the empty
// text.
std::string DigitsOf(CellCode code) {
  std::string digits;
  for (int k = 0; k < code.Level(); ++k) digits += static_cast<char>('0' + code.Quit(k));
  return digits;
}

// Every feature is its code's square through the extent, counter-clockwise
// from its lowest corner in grid units, each number read back exactly.
TEST(GeoJsonCells, EachFeatureIsItsCodesSquareThroughTheExtent) {
  // Levels 1 to 3 are mixed, and "333" is the last unit cell, whose far corner lies on the
  // extent's own end.
  const std::vector<CellCode> codes = Codes({"0", "102", "13", "2", "333"});
  // No axis flipped, then y alone, then both, the last with numbers that binary fractions can't
  // hold exactly, so that rounding shows in the comparison.
  const GridExtent extents[] = {{0, 0, 1, 1, 8}, {-180, 90, 180, -90, 8}, {0.1, 7e5, -3, 2.5, 8}};
  for (const GridExtent& extent : extents) {
    const std::vector<CellFeature> cells = ParseCells(Written(kCells, 3, codes, extent));
    ASSERT_EQ(cells.size(), codes.size());
    // True when exactly one axis falls. The mapping is then a mirror image, and the ring has to be
    // walked the other way to stay counter-clockwise.
    const bool flips = (extent.x1 < extent.x0) != (extent.y1 < extent.y0);
    for (std::size_t k = 0; k < codes.size(); ++k) {
      EXPECT_EQ(cells[k].code, DigitsOf(codes[k]));
      EXPECT_EQ(cells[k].level, codes[k].Level());
      const Square s = SquareOf(codes[k], 3);
      const Position corners[] = {
          {s.x, s.y}, {s.x + s.side, s.y}, {s.x + s.side, s.y + s.side}, {s.x, s.y + s.side}};
      ASSERT_EQ(cells[k].ring.size(), 5u);
      for (std::size_t c = 0; c < 5; ++c) {
        // Both orders start and end at corner 0: unflipped c runs over 0, 1, 2, 3, 0 and flipped
        // over 0, 3, 2, 1, 0.
        const Position& grid = corners[flips ? (4 - c) % 4 : c % 4];
        // The equality is exact, so the number written must round just as this expression does,
        // product before quotient and the origin added last. With the second extent x = 6 gives
        // -180 + 6 * 360 / 8 = 90.
        EXPECT_EQ(cells[k].ring[c].first, extent.x0 + grid.first * (extent.x1 - extent.x0) / 8);
        EXPECT_EQ(cells[k].ring[c].second, extent.y0 + grid.second * (extent.y1 - extent.y0) / 8);
      }
      // Counter-clockwise in the coordinates written, whatever the axes do.
      EXPECT_GT(DoubledArea(cells[k].ring), 0) << k;
    }
  }
}

// The GEOS operations the outline is checked against, on the context of the base class. Results of
// GEOS calls go through Own, which turns the raw pointer into a Geometry that releases it.
class Geos : public model::GeosContext {
 public:
  Geometry UnionOfSquares(const std::vector<CellCode>& codes, int nquits) const {
    std::vector<GEOSGeometry*> squares;
    for (const CellCode code : codes) {
      const Square s = SquareOf(code, nquits);
      squares.push_back(
          GEOSGeom_createRectangle_r(Context(), s.x, s.y, s.x + s.side, s.y + s.side));
    }
    // The squares share edges, so the collection is only input for the union, which dissolves
    // those edges. The temporary that holds it lives until the end of the statement, which is long
    // enough for the call.
    return Own(GEOSUnaryUnion_r(Context(), MultiPolygon(squares).get()));
  }

  std::string InvalidReason(const GEOSGeometry* geometry) const {
    // GEOS answers 1 for valid, 0 for invalid and 2 when the check itself failed, so comparing
    // with 1 sends both other answers on to the reason.
    if (GEOSisValid_r(Context(), geometry) == 1) return "";
    char* reason = GEOSisValidReason_r(Context(), geometry);
    // The reason is memory that GEOS allocated: it is copied first and then given back through the
    // same context.
    std::string text = reason;
    GEOSFree_r(Context(), reason);
    return text;
  }

  double SymmetricDifferenceArea(const GEOSGeometry* a, const GEOSGeometry* b) const {
    // An area of 0 means the two cover the same points, apart from lines and points without area.
    // It doesn't show whether the rings are well formed, which is why validity is asked
    // separately.
    return Area(Own(GEOSSymDifference_r(Context(), a, b)).get());
  }
};

uint64_t UnitCellsOf(const std::vector<CellCode>& codes, int nquits) {
  uint64_t cells = 0;
  // A square holds four times as many unit cells for each level above the finest, hence the
  // doubled shift: with 3 quits a code of level 2 counts 4, and the whole grid 64.
  for (const CellCode code : codes) cells += uint64_t{1} << (2 * (nquits - code.Level()));
  return cells;
}

// The outline of `codes` is valid, of one unit of area per unit cell, and
// the union of the cells' squares; returns its holes.
std::size_t ExpectOutlineIsTheUnion(const Geos& geos, const std::vector<CellCode>& codes,
                                    int nquits, const std::string& what) {
  const std::vector<Polygon> polygons = ParseOutline(Written(kOutline, nquits, codes));
  const Geos::Geometry outline = geos.MultiPolygonOf(polygons);
  EXPECT_EQ(geos.InvalidReason(outline.get()), "") << what;
  // Vertices without an extent are small whole numbers, so the area carries no rounding and can be
  // compared exactly.
  EXPECT_EQ(geos.Area(outline.get()), static_cast<double>(UnitCellsOf(codes, nquits))) << what;
  // An empty cover has no squares to unite; its outline must still parse, be valid and have area
  // 0.
  if (!codes.empty()) {
    const Geos::Geometry cells = geos.UnionOfSquares(codes, nquits);
    EXPECT_EQ(geos.SymmetricDifferenceArea(outline.get(), cells.get()), 0) << what;
  }
  std::size_t holes = 0;
  // A polygon's first ring is its exterior, so the rest are holes.
  for (const Polygon& polygon : polygons) holes += polygon.size() - 1;
  return holes;
}

// A random cover in Z order: each square is whole with chance `full`, empty
// with chance `empty`, and otherwise split; unit cells are whole with chance
// `unit_full`.
struct CoverDice {
  // `full` and `empty` share one roll and must not add up to more than 1; what they leave is the
  // chance of a split. {0.1, 0.1, 0.5} splits 8 squares in 10. At the unit level these two no
  // longer count.
  double full, empty, unit_full;
};

void AddRandomCodes(std::mt19937& random, const CoverDice& dice, int nquits, int level, uint32_t i,
                    uint32_t j, std::vector<CellCode>& codes) {
  std::uniform_real_distribution<double> roll(0, 1);
  // One roll per square settles its fate, so the cover follows from the seed and the order of the
  // visits. Another roll, or children visited in another order, would change the covers for the
  // same seeds.
  const double r = roll(random);
  if (level == nquits) {
    if (r < dice.unit_full) codes.push_back(CellCode::FromCell(i, j, level));
    return;
  }
  // With {0.1, 0.1, 0.5} a roll below 0.1 takes the whole square, one from 0.1 up to 0.2 leaves it
  // empty, and the rest split it.
  if (r < dice.full) {
    codes.push_back(CellCode::FromCell(i, j, level));
  } else if (r >= dice.full + dice.empty) {
    for (uint32_t quit = 0; quit < 4; ++quit) {
      // A child doubles the row and column and adds its own half: quit 3 of the square (1, 0) is
      // (3, 1). Going depth first from quit 0 to 3 yields Z order, and a square that is taken is
      // not split, so the codes never overlap. Four whole children are not merged into their
      // parent.
      AddRandomCodes(random, dice, nquits, level + 1, 2 * i + quit / 2, 2 * j + quit % 2, codes);
    }
  }
}

TEST(GeoJsonOutline, IsTheValidUnionOfRandomCovers) {
  const Geos geos;
  const CoverDice dice[] = {{0.05, 0.05, 0.3}, {0.1, 0.1, 0.5}, {0.05, 0.2, 0.7}, {0.3, 0.0, 0.9}};
  std::size_t holes = 0;
  for (int nquits = 1; nquits <= 6; ++nquits) {
    for (const CoverDice& d : dice) {
      for (uint32_t seed = 1; seed <= 20; ++seed) {
        // A fresh generator for each cover, so that one failing case can be repeated alone from
        // its message. The message names the unit chance because it differs between the four dice
        // and so tells which one was used.
        std::mt19937 random(seed);
        std::vector<CellCode> codes;
        AddRandomCodes(random, d, nquits, 0, 0, 0, codes);
        holes += ExpectOutlineIsTheUnion(geos, codes, nquits,
                                         "nquits " + std::to_string(nquits) + " seed " +
                                             std::to_string(seed) + " unit chance " +
                                             std::to_string(d.unit_full));
      }
    }
  }
  // Guards the test itself: if the dice stopped making holes, the checks above would still pass
  // without having tried the harder rings.
  EXPECT_GT(holes, 100u);  // the dice make holes often
}

// Corners everywhere: a checkerboard, the same inside a frame (holes that
// touch each other and the frame at corners), and the whole grid.
TEST(GeoJsonOutline, IsTheValidUnionOfCornerTouchingCovers) {
  const Geos geos;
  const std::vector<std::string> checkerboard = {"#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#",
                                                 "#.#.#.#.", ".#.#.#.#", "#.#.#.#.", ".#.#.#.#"};
  const std::vector<std::string> framed = {"########", "##.#.#.#", "#.#.#.##", "##.#.#.#",
                                           "#.#.#.##", "##.#.#.#", "#.#.#.##", "########"};
  ExpectOutlineIsTheUnion(geos, CellsDrawn(checkerboard, 3), 3, "checkerboard");
  ExpectOutlineIsTheUnion(geos, CellsDrawn(framed, 3), 3, "framed checkerboard");
  ExpectOutlineIsTheUnion(geos, Codes({""}), 3, "whole grid");
  // Eight rows of four cells, none sharing an edge with another: meeting at corners must not join
  // them.
  EXPECT_EQ(ParseOutline(Written(kOutline, 3, CellsDrawn(checkerboard, 3))).size(), 32u);
}

}  // namespace
}  // namespace tessary
