// Plain models of what a region build should produce, written from the
// geometry rather than from the engine: exact crossing columns per row, the
// unit cells of the spans, the largest quadtree blocks that cover them, and
// the list process step by step (rows inserted into one sorted list, merging
// passes). Codes are digit strings, whose lexicographic order is the
// quadtree's depth-first order. Shared by the core's tests and its fuzzer.
#ifndef TESSARY_TESTING_SCAN_MODEL_H_
#define TESSARY_TESTING_SCAN_MODEL_H_

#include <cstdint>
#include <list>
#include <map>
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
std::set<std::pair<uint32_t, uint32_t>> ScanCells(const std::vector<Point>& outline, int nquits,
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
// cells, right to left, inserted into one list before the first code not
// below them (a cell already there is not added again), one merging pass
// whenever more than kColumnsPerPass columns were added since the last, and
// repeated passes at the end until nothing merges. A pass turns every run
// of four siblings present at its start into their parent, in their place.
class ListProcess {
 public:
  static constexpr int64_t kColumnsPerPass = 100;

  explicit ListProcess(int nquits) : nquits_(nquits) {}

  // Runs the whole process; snapshots()[k] is the list after k + 1 rows,
  // list() the list after the closing passes.
  void Run(const std::vector<Point>& outline);

  // Runs only the first `rows` rows, as a build aborted after them does
  // (the whole process when `rows` is negative), keeping no snapshots;
  // list() is the list at that point.
  void RunRows(const std::vector<Point>& outline, int64_t rows);

  const std::vector<std::vector<std::string>>& snapshots() const { return snapshots_; }
  std::vector<std::string> list() const { return {list_.begin(), list_.end()}; }

 private:
  // The first `rows` rows, as a build aborted after them; every row and the
  // closing passes when `rows` is negative.
  void Process(const std::vector<Point>& outline, int64_t rows, bool keep_snapshots);
  // Inserts the unit cells of one row, adding its columns to `columns`.
  void InsertRow(const RowCrossings& row, int64_t& columns);
  void Insert(std::string code);
  static bool Siblings(const std::string& a, const std::string& b);
  // Codes compare digit by digit here rather than through memcmp, whose
  // interception in fuzz builds would make the model the slow part.
  struct DigitsBefore {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  static bool SameDigits(const std::string& a, const std::string& b, std::size_t count);
  bool Pass();

  // Where the code goes: before the first listed code not below it.
  std::list<std::string>::iterator PlaceFor(const std::string& code);
  void Listed(std::list<std::string>::iterator at);
  void Unlisted(std::list<std::string>::iterator at);

  int nquits_;
  // In list order. A merge may give a parent that is in the list already;
  // then both stay, as in the region's list, and the list is no longer
  // strictly ascending from there on.
  std::list<std::string> list_;
  // While the list is strictly ascending (always, for rows inside the
  // grid), every code and its place, so that a place is found without
  // walking the list; dropped at the first merge that repeats a code.
  std::map<std::string, std::list<std::string>::iterator, DigitsBefore> index_;
  bool ascending_ = true;
  std::vector<std::vector<std::string>> snapshots_;
};

}  // namespace tessary::model

#endif  // TESSARY_TESTING_SCAN_MODEL_H_
