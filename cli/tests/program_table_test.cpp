// The real program's tables, read back by Python's csv module: each
// feature's rows against the library's cover of that feature alone, the
// flags against their definitions, the ids as the input writes them; the
// levels against plain sets of unit cells; and the GeoJSON of feature
// covers, read back by Python's json module, against the csv of the same run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "tessary/cover.h"
#include "tessary/cover_algebra.h"
#include "tessary/cover_budget.h"

namespace tessary {
namespace {

constexpr int64_t kNdiv = 32;
constexpr int kNquits = 5;
constexpr const char* kPython = "/usr/bin/python3";

// Prints each row's fields apart by 0x1f, each row ended by 0x1e.
constexpr const char* kReadTable = R"(
import csv, sys
tabs = sys.argv[2] == "tsv"
with open(sys.argv[1], newline="") as table:
    rows = csv.reader(table, delimiter="\t" if tabs else ",",
                      quoting=csv.QUOTE_NONE if tabs else csv.QUOTE_MINIMAL)
    for row in rows:
        sys.stdout.write("\x1f".join(row) + "\x1e")
)";

// Prints each Feature of GeoJSON of feature covers as a row, as above: its
// id's kind (string, number or null) and text (a number as written), then
// for geojson-cells its code, level, flag and square ("X Y SIDE"), for
// geojson-outline its flag, area, polygons and holes. Asserts the shape:
// the properties in the tables' order, rings closed, squares and exteriors
// counter-clockwise, holes clockwise.
constexpr const char* kReadGeoJson = R"(
import json, sys
class Number(str):
    pass
def id_fields(value):
    if value is None:
        return ["null", ""]
    if isinstance(value, Number):
        return ["number", value]
    assert isinstance(value, str)
    return ["string", value]
def area(ring):
    assert len(ring) >= 4 and ring[0] == ring[-1]
    doubled = sum(int(a[0]) * int(b[1]) - int(b[0]) * int(a[1]) for a, b in zip(ring, ring[1:]))
    assert doubled % 2 == 0
    return doubled // 2
with open(sys.argv[1], encoding="utf-8") as text:
    collection = json.load(text, parse_int=Number, parse_float=Number)
assert collection["type"] == "FeatureCollection"
for feature in collection["features"]:
    assert feature["type"] == "Feature"
    properties, geometry = feature["properties"], feature["geometry"]
    row = id_fields(properties["feature"])
    if sys.argv[2] == "geojson-cells":
        assert list(properties) == ["feature", "code", "level", "flag"]
        assert geometry["type"] == "Polygon" and len(geometry["coordinates"]) == 1
        ring = geometry["coordinates"][0]
        xs, ys = [int(p[0]) for p in ring], [int(p[1]) for p in ring]
        side = max(xs) - min(xs)
        assert len(ring) == 5 and max(ys) - min(ys) == side and area(ring) == side * side
        row += [properties["code"], properties["level"], properties["flag"],
                f"{min(xs)} {min(ys)} {side}"]
    else:
        assert list(properties) == ["feature", "flag"]
        assert geometry["type"] == "MultiPolygon"
        total, holes = 0, 0
        for polygon in geometry["coordinates"]:
            areas = [area(ring) for ring in polygon]
            assert areas[0] > 0 and all(a < 0 for a in areas[1:])
            total, holes = total + sum(areas), holes + len(areas) - 1
        row += [properties["flag"], str(total), str(len(geometry["coordinates"])), str(holes)]
    sys.stdout.write("\x1f".join(row) + "\x1e")
)";

using Row = std::vector<std::string>;
using Ring = std::vector<Vertex>;

struct TestFeature {
  std::string json_id;  // as the GeoJSON writes it
  std::string csv_id;   // as csv reads it back
  std::string tsv_id;   // as tsv writes it
  std::vector<Ring> polygon;
};

// Slanted triangles and a square with a hole, overlapping, so that every
// feature has inside and boundary cells.
const std::vector<TestFeature> kFeatures = {
    {R"("a,\"b\"")", "a,\"b\"", "a,\"b\"", {{{1, 1}, {3, 20}, {19, 9}}}},
    {"7", "7", "7", {{{4, 4}, {4, 28}, {28, 28}, {28, 4}}, {{10, 10}, {12, 20}, {20, 12}}}},
    {R"("two\nlines\tand tab")",
     "two\nlines\tand tab",
     "two\\nlines\\tand tab",
     {{{30, 2}, {9, 31}, {31, 31}}}},
};

// Each feature with its properties: "name", "n" and its position, and for
// odd positions "size", that position.
std::string GeoJsonOf(const std::vector<TestFeature>& features) {
  std::string json = R"({"type":"FeatureCollection","features":[)";
  for (std::size_t f = 0; f < features.size(); ++f) {
    json += std::string(f > 0 ? "," : "") + R"({"type":"Feature","id":)" + features[f].json_id +
            R"(,"properties":{"name":"n)" + std::to_string(f) + "\"" +
            (f % 2 == 1 ? ",\"size\":" + std::to_string(f) : "") +
            R"(},"geometry":{"type":"Polygon","coordinates":[)";
    for (std::size_t r = 0; r < features[f].polygon.size(); ++r) {
      const Ring& ring = features[f].polygon[r];
      json += r > 0 ? ",[" : "[";
      for (const Vertex& v : ring)
        json += "[" + std::to_string(v.j) + "," + std::to_string(v.i) + "],";
      json += "[" + std::to_string(ring[0].j) + "," + std::to_string(ring[0].i) + "]]";
    }
    json += "]}}";
  }
  return json + "]}";
}

// The feature's cover, its coordinates the data's of `extent` when there is
// one.
Cover LibraryCover(const TestFeature& feature, ContainmentMode mode,
                   const std::optional<Extent>& extent = std::nullopt) {
  Outline outline;
  for (const Ring& ring : feature.polygon) outline.AddRing(ring);
  CoverOptions options;
  options.grid = Grid(kNdiv);
  options.mode = mode;
  options.extent = extent;
  Cover cover;
  MakeCover({&outline, 1}, options, cover);
  return cover;
}

struct Flagged {
  CellCode code;
  std::string flag;
};

// The feature's codes with their flags: the mode's cover, or with flags the
// inside cover and the overlap cover less it, in code order.
std::vector<Flagged> ExpectedCodes(const TestFeature& feature, ContainmentMode mode,
                                   const std::string& mode_name, bool flags,
                                   const std::optional<Extent>& extent) {
  std::vector<Flagged> codes;
  if (!flags) {
    for (const CellCode code : LibraryCover(feature, mode, extent).codes)
      codes.push_back({code, mode_name});
    return codes;
  }
  const Cover inside = LibraryCover(feature, ContainmentMode::kInside, extent);
  const Cover boundary = Combine(SetOperation::kDifference,
                                 LibraryCover(feature, ContainmentMode::kOverlap, extent), inside);
  for (const CellCode code : inside.codes) codes.push_back({code, "inside"});
  for (const CellCode code : boundary.codes) codes.push_back({code, "boundary"});
  std::sort(codes.begin(), codes.end(),
            [](const Flagged& a, const Flagged& b) { return a.code < b.code; });
  return codes;
}

// Rows of codes, or of ranges of unit cells, adjacent ones of one flag joined.
std::vector<Row> ExpectedRows(const std::string& id, const std::vector<Flagged>& codes,
                              bool ranges) {
  std::vector<Row> rows;
  uint64_t last = 0;
  for (const Flagged& f : codes) {
    if (!ranges) {
      rows.push_back({id, f.code.ToString(), std::to_string(f.code.Level()), f.flag});
      continue;
    }
    const uint64_t first = f.code.FirstUnitCell(kNquits);
    if (!rows.empty() && rows.back()[3] == f.flag && first == last + 1) {
      last = f.code.LastUnitCell(kNquits);
      rows.back()[2] = std::to_string(last);
      continue;
    }
    last = f.code.LastUnitCell(kNquits);
    rows.push_back({id, std::to_string(first), std::to_string(last), f.flag});
  }
  return rows;
}

class ProgramTables : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tessary-tables-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string WriteFile(const std::string& name, const std::string& text) const {
    const std::string path = (directory_ / name).string();
    std::ofstream(path) << text;
    return path;
  }

  // Runs tessary with `args` and the output file, and reads the table back.
  std::vector<Row> TableOf(const std::vector<std::string>& args, const std::string& kind) const {
    return RowsOf(args, kReadTable, kind);
  }

  // Runs tessary with `args` and --format `format`, a GeoJSON format, and
  // reads its Features back as rows (kReadGeoJson).
  std::vector<Row> FeatureRowsOf(std::vector<std::string> args, const std::string& format) const {
    args.insert(args.end(), {"--format", format});
    return RowsOf(args, kReadGeoJson, format);
  }

  // Runs tessary with `args` and the output file, and the Python `script`
  // on that file and `argument`; returns the rows it prints.
  std::vector<Row> RowsOf(std::vector<std::string> args, const char* script,
                          const std::string& argument) const {
    const std::string output = (directory_ / "output").string();
    args.insert(args.end(), {"--output", output});
    const ProgramResult result = RunTessary(args);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const std::string script_path = WriteFile("read.py", script);
    const std::string command =
        std::string(kPython) + " " + script_path + " " + output + " " + argument;
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    for (int c; (c = std::fgetc(pipe)) != EOF;) text += static_cast<char>(c);
    EXPECT_EQ(pclose(pipe), 0) << argument;
    std::vector<Row> rows;
    std::istringstream records(text);
    for (std::string record; std::getline(records, record, '\x1e');) {
      Row& row = rows.emplace_back();
      std::istringstream fields(record);
      for (std::string field; std::getline(fields, field, '\x1f');) row.push_back(field);
      if (record.ends_with('\x1f')) row.emplace_back();
    }
    return rows;
  }

  std::filesystem::path directory_;
};

struct TableRun {
  const char* format;
  const char* mode;  // nullptr: --flags
  ContainmentMode mode_value;
};

constexpr TableRun kRuns[] = {
    {"csv", "centre", ContainmentMode::kCentre},
    {"csv", nullptr, ContainmentMode::kOverlap},
    {"csv-ranges", nullptr, ContainmentMode::kOverlap},
    {"tsv", "boundary", ContainmentMode::kBoundary},
    {"tsv-ranges", "inside", ContainmentMode::kInside},
};

// In grid units, and through an extent that puts the features' vertices
// inside cells (grid units of 0.8 data units): positions covered exactly.
TEST_F(ProgramTables, EachFeaturesRowsAreItsCoverAlone) {
  const std::string input = WriteFile("features.json", GeoJsonOf(kFeatures));
  const std::optional<Extent> through_extent = Extent{0, 0, 40, 40};
  for (const std::optional<Extent>& extent : {std::optional<Extent>(), through_extent}) {
    for (const TableRun& run : kRuns) {
      const std::string format = run.format;
      const bool tabs = format.starts_with("tsv");
      const bool ranges = format.ends_with("ranges");
      std::vector<std::string> args = {"cover",    "--per-feature", "--ndiv", std::to_string(kNdiv),
                                       "--format", format,          input};
      if (run.mode) {
        args.insert(args.end(), {"--mode", run.mode});
      } else {
        args.emplace_back("--flags");
      }
      if (extent) args.insert(args.end(), {"--extent", "0,0,40,40"});
      std::vector<Row> expected = {ranges ? Row{"feature", "first", "last", "flag"}
                                          : Row{"feature", "code", "level", "flag"}};
      for (const TestFeature& feature : kFeatures) {
        const std::vector<Row> rows = ExpectedRows(
            tabs ? feature.tsv_id : feature.csv_id,
            ExpectedCodes(feature, run.mode_value, run.mode ? run.mode : "", !run.mode, extent),
            ranges);
        expected.insert(expected.end(), rows.begin(), rows.end());
      }
      EXPECT_EQ(TableOf(args, tabs ? "tsv" : "csv"), expected)
          << format << " " << run.mode << (extent ? " through the extent" : "");
    }
  }
}

// Each feature's rows under a budget are the library's budget of that
// feature's cover alone, in the budget's mode.
TEST_F(ProgramTables, EachFeaturesBudgetIsItsCoverOnTheBudget) {
  const std::string input = WriteFile("features.json", GeoJsonOf(kFeatures));
  constexpr uint64_t kLimit = 5;
  const struct {
    const char* option;
    const char* mode_name;
    ContainmentMode mode;
    Cover (*budget)(const Cover&, uint64_t);
  } runs[] = {{"--max-cells", "overlap", ContainmentMode::kOverlap, BudgetCells},
              {"--max-ranges", "overlap", ContainmentMode::kOverlap, BudgetRanges},
              {"--interior-cells", "inside", ContainmentMode::kInside, BudgetInterior}};
  for (const auto& run : runs) {
    std::vector<Row> expected = {Row{"feature", "code", "level", "flag"}};
    for (const TestFeature& feature : kFeatures) {
      for (const CellCode code : run.budget(LibraryCover(feature, run.mode), kLimit).codes) {
        expected.push_back(
            {feature.csv_id, code.ToString(), std::to_string(code.Level()), run.mode_name});
      }
    }
    EXPECT_EQ(TableOf({"cover", "--per-feature", "--ndiv", std::to_string(kNdiv), "--format", "csv",
                       run.option, std::to_string(kLimit), input},
                      "csv"),
              expected)
        << run.option;
  }
}

// The first column's distinct values, in order.
std::vector<std::string> IdsOf(const std::vector<Row>& rows) {
  std::vector<std::string> ids;
  for (std::size_t k = 1; k < rows.size(); ++k) {
    if (ids.empty() || ids.back() != rows[k][0]) ids.push_back(rows[k][0]);
  }
  return ids;
}

TEST_F(ProgramTables, IdsFromAPropertyByPositionOrOne) {
  std::vector<TestFeature> no_ids = kFeatures;
  for (TestFeature& feature : no_ids) feature.json_id = "null";
  const std::string with_ids = WriteFile("ids.json", GeoJsonOf(kFeatures));
  const std::string without_ids = WriteFile("no-ids.json", GeoJsonOf(no_ids));
  const std::string text = WriteFile("triangle.txt", "0 0\n4 2\n0 4\n");
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> ids;
  } cases[] = {
      {{"--per-feature", "--id-property", "name", with_ids}, {"n0", "n1", "n2"}},
      {{"--per-feature", without_ids}, {"0", "1", "2"}},
      {{"--per-feature", text}, {"0"}},
      {{with_ids}, {"0"}},  // the union, one feature
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"cover", "--format", "csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(IdsOf(TableOf(args, "csv")), c.ids) << c.args.back();
  }
}

using Cells = std::set<std::pair<uint64_t, uint64_t>>;

// The unit cells of codes of the grid.
Cells UnitCellsOf(const std::vector<CellCode>& codes) {
  Cells cells;
  for (const CellCode code : codes) {
    const int shift = kNquits - code.Level();
    for (uint64_t di = 0; di < (uint64_t{1} << shift); ++di) {
      for (uint64_t dj = 0; dj < (uint64_t{1} << shift); ++dj) {
        cells.insert(
            {(uint64_t{code.Row()} << shift) + di, (uint64_t{code.Column()} << shift) + dj});
      }
    }
  }
  return cells;
}

std::vector<CellCode> CodesOfLines(const std::string& text) {
  std::vector<CellCode> codes;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) codes.push_back(*CellCode::FromString(line));
  return codes;
}

TEST_F(ProgramTables, LevelsGiveTheSameCellsOrThoseThatHoldThem) {
  const std::string input = WriteFile("features.json", GeoJsonOf(kFeatures));
  std::vector<Outline> outlines;
  for (const TestFeature& feature : kFeatures) {
    Outline& outline = outlines.emplace_back();
    for (const Ring& ring : feature.polygon) outline.AddRing(ring);
  }
  CoverOptions options;
  options.grid = Grid(kNdiv);
  options.mode = ContainmentMode::kCentre;
  Cover cover;
  MakeCover(outlines, options, cover);
  const Cells cells = UnitCellsOf(cover.codes);
  for (int level = 0; level <= kNquits; ++level) {
    const std::vector<std::string> base = {"cover",    "--ndiv", std::to_string(kNdiv),
                                           "--format", "codes",  input};
    std::vector<std::string> min_args = base;
    min_args.insert(min_args.end(), {"--min-level", std::to_string(level)});
    const ProgramResult split = RunTessary(min_args);
    ASSERT_EQ(split.exit_status, 0) << split.err;
    const std::vector<CellCode> split_codes = CodesOfLines(split.out);
    EXPECT_EQ(UnitCellsOf(split_codes), cells) << level;
    for (const CellCode code : split_codes) EXPECT_GE(code.Level(), level);
    EXPECT_TRUE(std::is_sorted(split_codes.begin(), split_codes.end()));

    std::vector<std::string> level_args = base;
    level_args.insert(level_args.end(), {"--level", std::to_string(level)});
    const ProgramResult fixed = RunTessary(level_args);
    ASSERT_EQ(fixed.exit_status, 0) << fixed.err;
    std::set<CellCode> holding;
    const int shift = kNquits - level;
    for (const auto& [i, j] : cells) {
      holding.insert(CellCode::FromCell(static_cast<uint32_t>(i >> shift),
                                        static_cast<uint32_t>(j >> shift), level));
    }
    const std::vector<CellCode> fixed_codes = CodesOfLines(fixed.out);
    EXPECT_EQ(fixed_codes, std::vector<CellCode>(holding.begin(), holding.end())) << level;
  }
}

constexpr int kPaddedSide = static_cast<int>(kNdiv) + 2;  // the grid in a border of no cells

// The groups of cells joined by edges among those of the padded grid (index
// row * kPaddedSide + column) where `in` holds: each one's group from 0, and
// -1 where it does not hold.
std::vector<int> GroupsOf(const std::function<bool(int)>& in, int& count) {
  std::vector<int> group(kPaddedSide * kPaddedSide, -1);
  count = 0;
  for (int start = 0; start < kPaddedSide * kPaddedSide; ++start) {
    if (group[start] >= 0 || !in(start)) continue;
    std::vector<int> stack = {start};
    group[start] = count;
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      const int i = at / kPaddedSide, j = at % kPaddedSide;
      for (const auto& [di, dj] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const int ni = i + di, nj = j + dj, next = ni * kPaddedSide + nj;
        if (ni < 0 || nj < 0 || ni >= kPaddedSide || nj >= kPaddedSide) continue;
        if (group[next] >= 0 || !in(next)) continue;
        group[next] = count;
        stack.push_back(next);
      }
    }
    ++count;
  }
  return group;
}

// The polygons and holes of the union of unit cells as the outline has
// them: polygons the groups of cells joined by edges (cells meeting at a
// corner only are apart), and each polygon's holes the groups of the other
// cells, joined by edges, closed off by it from the grid's border.
std::pair<int, int> PolygonsAndHoles(const Cells& cells) {
  const auto covered = [&cells](int at) {
    const int i = at / kPaddedSide - 1, j = at % kPaddedSide - 1;
    return i >= 0 && j >= 0 &&
           cells.count({static_cast<uint64_t>(i), static_cast<uint64_t>(j)}) != 0;
  };
  int polygons = 0;
  const std::vector<int> polygon_of = GroupsOf(covered, polygons);
  int holes = 0;
  for (int p = 0; p < polygons; ++p) {
    int outside = 0;
    GroupsOf([&](int at) { return polygon_of[at] != p; }, outside);
    holes += outside - 1;  // the group of the border is no hole
  }
  return {polygons, holes};
}

// The kind of JSON value each id of the csv should be in the GeoJSON.
using IdKinds = std::map<std::string, std::string>;

// The Feature rows kReadGeoJson should print for `format`, from the rows of
// the csv of the same run: for cells one per row, with the code's square;
// for the outline one per feature and flag that has rows, features in their
// order and a feature's flags unflagged, inside, boundary, with the area,
// polygons and holes of their cells.
std::vector<Row> ExpectedFeatureRows(const std::vector<Row>& csv, const std::string& format,
                                     const IdKinds& kinds) {
  std::vector<Row> expected;
  const auto flag_rank = [](const std::string& flag) {
    return flag == "inside" ? 1 : flag == "boundary" ? 2 : 0;
  };
  std::vector<std::pair<int, std::string>> flags;  // of the feature being gathered, ranked
  std::map<std::string, std::vector<CellCode>> codes_by_flag;
  const auto write_feature = [&](const std::string& id) {
    std::sort(flags.begin(), flags.end());
    for (const auto& [rank, flag] : flags) {
      const Cells cells = UnitCellsOf(codes_by_flag[flag]);
      const auto [polygons, holes] = PolygonsAndHoles(cells);
      expected.push_back({kinds.at(id), id, flag, std::to_string(cells.size()),
                          std::to_string(polygons), std::to_string(holes)});
    }
    flags.clear();
    codes_by_flag.clear();
  };
  for (std::size_t k = 1; k < csv.size(); ++k) {
    const Row& row = csv[k];
    const CellCode code = *CellCode::FromString(row[1]);
    if (format == "geojson-cells") {
      const uint64_t side = uint64_t{1} << (kNquits - code.Level());
      expected.push_back({kinds.at(row[0]), row[0], row[1], row[2], row[3],
                          std::to_string(code.Column() * side) + " " +
                              std::to_string(code.Row() * side) + " " + std::to_string(side)});
      continue;
    }
    if (codes_by_flag.count(row[3]) == 0) flags.emplace_back(flag_rank(row[3]), row[3]);
    codes_by_flag[row[3]].push_back(code);
    if (k + 1 == csv.size() || csv[k + 1][0] != row[0]) write_feature(row[0]);
  }
  return expected;
}

// Ids that JSON must escape, a number as written and a position; two
// neighbours in one property never share an id, so the csv's runs of one id
// are the features.
const std::string kEscapedId = "q\"b\\s \x01\x1b\n\t\x7f";
const std::string kUnicodeId = "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc3\xa9t\xc3\xa9";
const std::vector<TestFeature> kEscapedFeatures = {
    {R"("q\"b\\s \u0001\u001b\n\t)"
     "\x7f\"",
     kEscapedId, "", kFeatures[0].polygon},
    {"1.50", "1.50", "", kFeatures[1].polygon},
    {R"("\u00e9t\u00e9 \u20ac \ud83d\ude00 )"
     "\xc3\xa9t\xc3\xa9\"",
     kUnicodeId, "", kFeatures[2].polygon},
    {"null", "3", "", kFeatures[0].polygon},
};
const IdKinds kEscapedIdKinds = {
    {kEscapedId, "string"}, {"1.50", "number"}, {kUnicodeId, "string"}, {"3", "number"}};

// Each Feature of either GeoJSON format against the csv of the same run:
// the same codes, features (as JSON values of their kinds) and flags, and
// the outline of each feature and flag of the area of its cells, their
// polygons and holes kept.
TEST_F(ProgramTables, GeoJsonOfFeatureCoversIsTheirTable) {
  const std::string input = WriteFile("features.json", GeoJsonOf(kEscapedFeatures));
  const struct {
    std::vector<std::string> options;
    IdKinds kinds;
  } runs[] = {
      {{"--per-feature"}, kEscapedIdKinds},
      {{"--per-feature", "--flags"}, kEscapedIdKinds},
      {{"--per-feature", "--level", "3", "--threads", "1"}, kEscapedIdKinds},
      {{"--per-feature", "--max-cells", "5"}, kEscapedIdKinds},
      {{"--flags"}, {{"0", "number"}}},  // the union, feature 0
      {{"--per-feature", "--id-property", "name", "--mode", "inside"},
       {{"n0", "string"}, {"n1", "string"}, {"n2", "string"}, {"n3", "string"}}},
      {{"--per-feature", "--id-property", "size", "--flags"},
       {{"", "null"}, {"1", "number"}, {"3", "number"}}},
  };
  for (const auto& run : runs) {
    std::vector<std::string> args = {"cover", "--ndiv", std::to_string(kNdiv), input};
    args.insert(args.end(), run.options.begin(), run.options.end());
    std::vector<std::string> csv_args = args;
    csv_args.insert(csv_args.end(), {"--format", "csv"});
    const std::vector<Row> csv = TableOf(csv_args, "csv");
    ASSERT_GT(csv.size(), 1u);
    for (const std::string format : {"geojson-cells", "geojson-outline"}) {
      EXPECT_EQ(FeatureRowsOf(args, format), ExpectedFeatureRows(csv, format, run.kinds))
          << format << " " << testing::PrintToString(run.options);
    }
  }
}

}  // namespace
}  // namespace tessary
