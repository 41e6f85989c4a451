// Plain models of what a region build should produce, written from the
// geometry rather than from the engine: exact crossing columns per row, the
// unit cells of the spans, the largest quadtree blocks that cover them, and
// the list process step by step (rows inserted into one sorted list, merging
// passes). Codes are digit strings, whose lexicographic order is the
// quadtree's depth-first order. Shared by the core's tests and its fuzzer.
#ifndef TESSARY_TESTING_SCAN_MODEL_H_
#define TESSARY_TESTING_SCAN_MODEL_H_

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tessary/qcreg.h"

namespace tessary::model {

struct RowCrossings {
  int64_t row;
  std::vector<int64_t> columns;  // ascending
};

// For every row from the largest vertex row down to one above the smallest
// (at most row_limit rows when it is not negative): the columns where the
// edges cross it, each exact position rounded up.
std::vector<RowCrossings> Crossings(const std::vector<Point>& outline, int64_t row_limit = -1);

// Unit cells of the spans of the rows up to (and including) the row_limit-th
// scanned row (all rows when row_limit is negative), as (row, column) pairs
// wrapped to the low nquits bits.
std::set<std::pair<uint32_t, uint32_t>> UnitCells(const std::vector<Point>& outline, int nquits,
                                                  int row_limit = -1);

// Digit string of the cell at row i, column j of level n.
std::string Digits(uint32_t i, uint32_t j, int n);

// The text form of every node of the region's list, in list order.
std::vector<std::string> ListCodes(const Region& reg);

// The largest blocks of one or more quits made only of the given unit
// cells, ascending.
std::vector<std::string> LargestBlocks(const std::set<std::pair<uint32_t, uint32_t>>& cells,
                                       int nquits);

// The list process of a region build, run on digit strings: every row's unit
// cells inserted into one sorted list (right to left), one merging pass
// whenever more than kColumnsPerPass columns were added since the last, and
// repeated passes at the end until nothing merges.
class ListProcess {
 public:
  static constexpr int64_t kColumnsPerPass = 100;

  explicit ListProcess(int nquits) : nquits_(nquits) {}

  // Runs the whole process; snapshots()[k] is the list after k + 1 rows,
  // final() the list after the closing passes.
  void Run(const std::vector<Point>& outline);

  const std::vector<std::vector<std::string>>& snapshots() const { return snapshots_; }
  const std::vector<std::string>& final() const { return list_; }

 private:
  void Insert(const std::string& code);
  static bool Siblings(const std::string& a, const std::string& b);
  bool Pass();

  int nquits_;
  std::vector<std::string> list_;
  std::vector<std::vector<std::string>> snapshots_;
};

}  // namespace tessary::model

#endif  // TESSARY_TESTING_SCAN_MODEL_H_
