// The tables of per-feature covers: their fields, rows and joined ranges.
#include "feature_formats.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "written_output.h"

namespace tessary {
namespace {

// CSV quotes a field with a comma, a quote or a line break and doubles the quotes inside it. TSV
// has no quoting and writes tabs, line breaks and backslashes as escapes. Each leaves the other's
// separator as it is.
TEST(TableFields, QuotedOrEscapedOnlyWhereTheyMustBe) {
  struct Field {
    std::string text, csv, tsv;
  };
  const Field fields[] = {
      {"lake", "lake", "lake"},
      {"", "", ""},
      {"a,b", "\"a,b\"", "a,b"},
      {"say \"hi\"", "\"say \"\"hi\"\"\"", "say \"hi\""},
      {"two\nlines", "\"two\nlines\"", "two\\nlines"},
      {"cr\r", "\"cr\r\"", "cr\\r"},
      {"tab\there", "tab\there", "tab\\there"},
      {"back\\slash", "back\\slash", "back\\\\slash"},
  };
  for (const Field& f : fields) {
    EXPECT_EQ(CsvField(f.text), f.csv) << f.text;
    EXPECT_EQ(TsvField(f.text), f.tsv) << f.text;
  }
}

// What a table writer of `format` writes for the batches.
std::string Table(CoverFormat format, int nquits, const std::vector<Batch>& batches,
                  bool complete = true) {
  // Batches name a feature by its index here: 0 is "a,b", whose comma forces quotes in CSV, and 1
  // is "7".
  const std::vector<std::string> ids = {"a,b", "7"};
  return WrittenByFeatureWriter(
      [&](OutputBuffer& out) { return MakeTableWriter(format, nquits, out, ids, "centre"); },
      batches, complete);
}

// Each batch holds a feature's index, a flag and codes; written is the whole table expected,
// header included.
struct TableCase {
  const char* name;
  CoverFormat format;
  std::vector<Batch> batches;
  bool complete;
  std::string written;
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class TableWrites : public testing::TestWithParam<TableCase> {};

TEST_P(TableWrites, Text) {
  const TableCase& c = GetParam();
  // All cases use two digits for a unit cell, so "0" covers cells 0 to 3 and "10" is cell 4.
  EXPECT_EQ(Table(c.format, 2, c.batches, c.complete), c.written);
}

// In the joined ranges, 0 to 3 and 4 become "0,4", but 5 to 6 stays apart because its flag
// differs, and 7 because its feature does. In the tab-separated case, "2" and "3" are 8 to 11 and
// 12 to 15, written as 8 to 15. A complete cover without codes still writes its header, while an
// incomplete one writes nothing, so the two can be told apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableWrites,
    testing::Values(
        TableCase{"CodesWithIdsAndFlags",
                  CoverFormat::kCsv,
                  {{0, CellFlag::kInside, {"0"}},
                   {0, CellFlag::kBoundary, {"10", "11"}},
                   {1, CellFlag::kNone, {"3"}}},
                  true,
                  "feature,code,level,flag\n\"a,b\",0,1,inside\n\"a,b\",10,2,boundary\n"
                  "\"a,b\",11,2,boundary\n7,3,1,centre\n"},
        TableCase{"TabsApart",
                  CoverFormat::kTsv,
                  {{1, CellFlag::kNone, {"3"}}},
                  true,
                  "feature\tcode\tlevel\tflag\n7\t3\t1\tcentre\n"},
        // Touching ranges join only within one feature and one flag.
        TableCase{"RangesJoinWithinOneFeatureAndFlag",
                  CoverFormat::kCsvRanges,
                  {{0, CellFlag::kInside, {"0", "10"}},
                   {0, CellFlag::kBoundary, {"11", "12"}},
                   {1, CellFlag::kBoundary, {"13"}}},
                  true,
                  "feature,first,last,flag\n\"a,b\",0,4,inside\n\"a,b\",5,6,boundary\n"
                  "7,7,7,boundary\n"},
        TableCase{"RangesTabsApart",
                  CoverFormat::kTsvRanges,
                  {{1, CellFlag::kNone, {"2", "3"}}},
                  true,
                  "feature\tfirst\tlast\tflag\n7\t8\t15\tcentre\n"},
        TableCase{
            "EmptyCoverIsTheHeader", CoverFormat::kCsv, {}, true, "feature,code,level,flag\n"},
        TableCase{"IncompleteEmptyCoverIsNothing", CoverFormat::kCsvRanges, {}, false, ""}),
    [](const testing::TestParamInfo<TableCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tessary
