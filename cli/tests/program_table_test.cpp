// The real program's tables, read back by Python's csv module: each
// feature's rows against the library's cover of that feature alone, the
// flags against their definitions, the ids as the input writes them; and
// the levels against plain sets of unit cells.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

std::string GeoJsonOf(const std::vector<TestFeature>& features) {
  std::string json = R"({"type":"FeatureCollection","features":[)";
  for (std::size_t f = 0; f < features.size(); ++f) {
    json += std::string(f > 0 ? "," : "") + R"({"type":"Feature","id":)" + features[f].json_id +
            R"(,"properties":{"name":"n)" + std::to_string(f) +
            R"("},"geometry":{"type":"Polygon","coordinates":[)";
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
  std::vector<Row> TableOf(std::vector<std::string> args, const std::string& kind) const {
    const std::string table = (directory_ / "table").string();
    args.insert(args.end(), {"--output", table});
    const ProgramResult result = RunTessary(args);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const std::string script = WriteFile("read_table.py", kReadTable);
    const std::string command = std::string(kPython) + " " + script + " " + table + " " + kind;
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    for (int c; (c = std::fgetc(pipe)) != EOF;) text += static_cast<char>(c);
    EXPECT_EQ(pclose(pipe), 0);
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

}  // namespace
}  // namespace tessary
